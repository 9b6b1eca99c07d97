#pragma once
// The remote client's API pointed at a server, over the network tests' plumbing
// (tests/net/NetTestSupport.h), which the remote tests share.
#include <memory>
#include <string>

#include "TarvoShareExtension/Remote/RemoteAPI.h"
#include "TarvoShareExtension/Remote/URLSessionHTTPTransport.h"
#include "platform/net/URLSession.h"
#include "tests/net/NetTestSupport.h"
#include "tests/peer/PeerServer.h"

namespace remote_test {

using namespace net_test;

inline tarvo::RemoteAPI makeAPI(const std::string& baseURL, const std::string& token,
                                std::shared_ptr<platform::URLSession> session = platform::URLSession::make()) {
    return tarvo::RemoteAPI(tarvo::RemoteConfig{*platform::URL::parse(baseURL), token},
                            std::make_shared<tarvo::URLSessionHTTPTransport>(std::move(session)), nullptr);
}

inline tarvo::RemoteAPI makeAPI(const peer::PeerServer& server,
                                std::shared_ptr<platform::URLSession> session = platform::URLSession::make()) {
    return makeAPI(server.baseURL(), server.options().token, std::move(session));
}

}  // namespace remote_test
