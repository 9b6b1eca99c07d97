#pragma once
// The plain request and reply records of every REST call, and the interface that performs them.
// A transport moves bytes only: every reply with an HTTP status comes back, whatever the status.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/concurrency/Async.h"
#include "platform/foundation/Url.h"

namespace tarvo {

struct HTTPRequest {
    std::string method;
    platform::URL url;
    std::map<std::string, std::string> headers;
    std::optional<std::vector<std::uint8_t>> body;  // absent: no body
    // When set, no more than this many bytes of the reply body are read (see bodyCut).
    std::optional<std::int64_t> maximumReplyBytes;
    // When set, called once the whole body has been handed to the connection (before any reply),
    // off the caller's executor. Never called for a request without a body or one that fails first.
    std::function<void()> bodySent;
};

struct HTTPResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  // names lowercased
    std::vector<std::uint8_t> data;
    // The body went on past the request's maximumReplyBytes: data is its beginning only.
    bool bodyCut = false;
};

class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    // Throws TransportError.
    virtual platform::Async<HTTPResponse> send(HTTPRequest request) const = 0;
};

}  // namespace tarvo
