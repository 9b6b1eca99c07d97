#pragma once
// The command stream's traffic as a count, for the program's limit on a share that stopped
// moving: a message sent or a batch of an upload written to the connection, and a whole message
// from the server, each add one. Bytes of a message still arriving add nothing: a server that
// trickles a frame a byte at a time never finishes one, and an HTTP reply is not counted at all
// (each request has deadlines of its own).
#include <atomic>
#include <cstdint>
#include <memory>

#include "TarvoShareExtension/Remote/StreamTransport.h"

namespace tarvo::share_host {

using TrafficCount = std::atomic<std::uint64_t>;

// The transport given, its channels counting into `count` (read from any thread).
class CountedStreamTransport : public StreamTransport {
public:
    CountedStreamTransport(std::shared_ptr<const StreamTransport> inner, std::shared_ptr<TrafficCount> count);
    platform::Async<std::shared_ptr<StreamChannel>> open(StreamRequest request) const override;

private:
    std::shared_ptr<const StreamTransport> inner_;
    std::shared_ptr<TrafficCount> count_;
};

}  // namespace tarvo::share_host
