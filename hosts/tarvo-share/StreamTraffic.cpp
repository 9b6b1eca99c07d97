/*
 * Wraps a stream transport so that each successful open, each message sent, each batch written and
 * each message received adds one to a shared atomic count. CountedStreamTransport::open hands the
 * inner open to openedCounted, which counts the connection and wraps its channel in
 * CountedStreamChannel. That channel passes each operation to a small coroutine that awaits the
 * inner one and only then increments the count it shares with the transport.
 */
#include "hosts/tarvo-share/StreamTraffic.h"

#include <string>
#include <utility>
#include <vector>

namespace tarvo::share_host {

namespace {

// Adds one only after the inner send completes; if it throws, the error propagates and the count
// is unchanged.
platform::Async<void> sentCounted(platform::Async<void> sending, std::shared_ptr<TrafficCount> count) {
    co_await std::move(sending);
    count->fetch_add(1, std::memory_order_relaxed);
}

platform::Async<std::vector<std::string>> batchSentCounted(platform::Async<std::vector<std::string>> sending,
                                                           std::shared_ptr<TrafficCount> count) {
    std::vector<std::string> texts = co_await std::move(sending);
    // Relaxed ordering is enough: the count orders no other data, and readers on other threads
    // only compare its value.
    count->fetch_add(1, std::memory_order_relaxed);
    co_return texts;
}

platform::Async<StreamMessage> receivedCounted(platform::Async<StreamMessage> receiving,
                                               std::shared_ptr<TrafficCount> count) {
    StreamMessage message = co_await std::move(receiving);
    count->fetch_add(1, std::memory_order_relaxed);
    co_return message;
}

// A channel whose traffic is counted; everything else is the channel's own.
class CountedStreamChannel : public StreamChannel {
public:
    CountedStreamChannel(std::shared_ptr<StreamChannel> inner, std::shared_ptr<TrafficCount> count)
        : inner_(std::move(inner)), count_(std::move(count)) {}

    platform::Async<void> send(std::string text) override { return sentCounted(inner_->send(std::move(text)), count_); }
    // The channel queues the batch at this call (the next one is built while it is written): so
    // does this one, which only counts once it has been written.
    platform::Async<std::vector<std::string>> sendAll(std::vector<std::string> texts) override {
        return batchSentCounted(inner_->sendAll(std::move(texts)), count_);
    }
    platform::Async<StreamMessage> receive() override { return receivedCounted(inner_->receive(), count_); }
    // Closing is passed straight through and adds nothing to the count.
    void close() noexcept override { inner_->close(); }

private:
    std::shared_ptr<StreamChannel> inner_;
    std::shared_ptr<TrafficCount> count_;
};

// A successful open adds one, so a connection that opens but never exchanges a message still moves
// the count.
platform::Async<std::shared_ptr<StreamChannel>> openedCounted(platform::Async<std::shared_ptr<StreamChannel>> opening,
                                                              std::shared_ptr<TrafficCount> count) {
    std::shared_ptr<StreamChannel> channel = co_await std::move(opening);
    count->fetch_add(1, std::memory_order_relaxed);
    co_return std::make_shared<CountedStreamChannel>(std::move(channel), std::move(count));
}

}  // namespace

CountedStreamTransport::CountedStreamTransport(std::shared_ptr<const StreamTransport> inner,
                                               std::shared_ptr<TrafficCount> count)
    : inner_(std::move(inner)), count_(std::move(count)) {}

platform::Async<std::shared_ptr<StreamChannel>> CountedStreamTransport::open(StreamRequest request) const {
    // The inner open starts at this call; the count changes only once the returned task is awaited
    // and succeeds.
    return openedCounted(inner_->open(std::move(request)), count_);
}

}  // namespace tarvo::share_host
