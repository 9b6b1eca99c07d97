/*
 * Opens WebSockets through URL-session tasks and wraps the open socket as a channel. Each open
 * makes its own session and a gate, and the gate is finished by the first delegate event: open,
 * close or completion with an error. The opener waits on the gate, racing a timer, and only then
 * hands out a channel that owns both the task and the session. Every failure, whether in the open
 * or in later sends and receives, is mapped to a TransportError, and cancellation of the calling
 * task always takes precedence.
 */
#include "TarvoShareExtension/Remote/URLSessionStreamTransport.h"

#include <chrono>
#include <functional>

#include "platform/concurrency/Cancellation.h"
#include "platform/concurrency/Deadline.h"
#include "platform/concurrency/TaskGroup.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"

namespace tarvo {

using platform::Async;
using platform::URLError;

namespace {

// The platform's per-request limit on the upgrade request, while openTimeoutSeconds bounds the
// whole open through the gate.
constexpr double kHandshakeRequestTimeoutSeconds = 60;
// A floor for the open wait, so that a zero, negative or NaN limit still allows a short wait
// instead of failing at once.
constexpr double kMinimumOpenWaitSeconds = 0.2;

// The platform's failure for an upgrade the server answered with something else.
bool refusedUpgrade(const std::exception_ptr& failure) {
    // Only badServerResponse counts as a refusal, and anything else, including a failure that is
    // not a URLError, returns false.
    try {
        std::rethrow_exception(failure);
    } catch (const URLError& e) {
        return e.urlCode() == URLError::badServerResponse;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Checks cancellation first, so a task cancelled while its send was failing reports cancelled
// rather than a network error. A TransportError is passed through unchanged.
TransportError streamTransportError(std::exception_ptr failure, bool callerCancelled) {
    if (callerCancelled || platform::isCancellationError(failure)) return TransportError::cancelled();
    try {
        std::rethrow_exception(failure);
    } catch (const URLError& e) {
        if (e.urlCode() == URLError::cancelled) return TransportError::cancelled();
        return TransportError::network(e.localizedDescription());
    } catch (const TransportError& e) {
        return e;
    } catch (const std::exception& e) {
        return TransportError::network(platform::describeError(e));
    } catch (...) {
        return TransportError::network("An unknown error occurred.");
    }
}

// ---- gate

bool WebSocketOpenGate::isFinished() const {
    std::lock_guard lock(condition_->mutex);
    return finished_;
}

void WebSocketOpenGate::finish(std::exception_ptr error) {
    {
        std::lock_guard lock(condition_->mutex);
        // A later event, such as a close after didOpen, returns here without touching the stored
        // result.
        if (finished_) return;
        finished_ = true;
        storedError_ = std::move(error);
    }
    // Notifies after the lock is released, so that woken waiters can take the mutex at once.
    condition_->notifyAll();
}

Async<void> WebSocketOpenGate::waitIndefinitely() {
    // Holding a strong reference keeps the condition and the stored error alive while the
    // coroutine is suspended.
    auto self = shared_from_this();
    // Named, not a temporary: GCC 12 destroys closures made inside a co_await expression twice.
    std::function<bool()> finished = [this] { return finished_; };
    co_await condition_->waitUntil(std::move(finished));
    std::exception_ptr error;
    {
        std::lock_guard lock(condition_->mutex);
        // The error is copied under the lock, and rethrown only after the lock is released.
        error = storedError_;
    }
    if (error) std::rethrow_exception(error);
}

Async<void> WebSocketOpenGate::waitOpen(double timeoutSeconds) {
    {
        std::lock_guard lock(condition_->mutex);
        if (finished_) {
            // A late waiter gets the stored result without starting a timer.
            if (storedError_) std::rethrow_exception(storedError_);
            co_return;
        }
    }
    // A NaN fails the comparison and so becomes 0.2. For example, 0.05 becomes 0.2, while the
    // default of 15 stays 15.
    const double seconds = timeoutSeconds >= kMinimumOpenWaitSeconds ? timeoutSeconds : kMinimumOpenWaitSeconds;
    // The waiter receives only a weak reference. If the gate is gone by the time the waiter
    // starts, the waiter fails as cancelled.
    std::weak_ptr<WebSocketOpenGate> weakGate = weak_from_this();
    auto waiter = [](std::weak_ptr<WebSocketOpenGate> weak) -> Async<void> {
        auto gate = weak.lock();
        if (!gate) throw URLError(URLError::cancelled);
        co_await gate->waitIndefinitely();
    };
    auto timer = [](double limit) -> Async<void> {
        co_await platform::sleepFor(std::chrono::duration<double>(limit));
        throw URLError(URLError::timedOut);
    };
    // The first to end decides; its error leaves unchanged.
    co_await platform::race(waiter(weakGate), timer(seconds));
}

// ---- delegate

platform::NSError WebSocketOpenDelegate::closeError(int closeCode, const std::optional<std::string>& reason) {
    std::string reasonText;
    // A reason that is not valid UTF-8 is treated as empty rather than passed into the message.
    if (reason && platform::text::isValidUTF8(*reason)) reasonText = *reason;
    // Trimming drops the trailing space when there is no reason. For example, 1006 gives "Closed
    // (1006)", and 1008 with "bad" gives "Closed (1008) bad".
    const std::string message = platform::text::trimmed("Closed (" + std::to_string(closeCode) + ") " + reasonText);
    return platform::NSError("WebSocketClose", closeCode, message);
}

void WebSocketOpenDelegate::didOpenWithProtocol(platform::URLSession&, platform::URLSessionWebSocketTask&,
                                                const std::optional<std::string>&) {
    gate->finish(nullptr);
}

void WebSocketOpenDelegate::didCloseWith(platform::URLSession&, platform::URLSessionWebSocketTask&,
                                         platform::URLSessionWebSocketCloseCode closeCode,
                                         const std::optional<std::string>& reason) {
    gate->finish(std::make_exception_ptr(closeError(static_cast<int>(closeCode), reason)));
}

void WebSocketOpenDelegate::didCompleteWithError(platform::URLSession&, platform::URLSessionWebSocketTask&,
                                                 std::exception_ptr error) {
    // A completion without an error leaves the gate alone, so a successful open is reported only
    // by didOpenWithProtocol.
    if (error) gate->finish(std::move(error));
}

// ---- channel

URLSessionWebSocketChannel::~URLSessionWebSocketChannel() {
    // Runs when the last reference goes, which ends the connection even if close() was never
    // called.
    ownerSession->invalidateAndCancel();
    task->cancel();
}

Async<void> URLSessionWebSocketChannel::send(std::string text) {
    // A local copy, so the task stays alive across the suspension even if the channel is released
    // meanwhile.
    auto task = this->task;
    std::exception_ptr failure;
    try {
        co_await task->send(StreamMessage::string(std::move(text)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Awaited on its own: GCC 12 destroys a temporary made in a co_await expression twice.
    const bool cancelled = co_await platform::isCancelled();
    // The cancellation state is read after the failure, so a cancel of the calling task turns any
    // send error into TransportError::cancelled.
    throw streamTransportError(failure, cancelled);
}

namespace {

// Pairs each returned message payload with the text at the same index, up to the shorter of the
// two lists. A failure returns no texts.
Async<std::vector<std::string>> batchSent(Async<std::vector<StreamMessage>> sending, std::vector<std::string> texts) {
    std::vector<StreamMessage> messages;
    std::exception_ptr failure;
    try {
        messages = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The strings go back with the memory they had, for the caller's next batch.
        for (std::size_t i = 0; i < messages.size() && i < texts.size(); ++i) texts[i] = std::move(messages[i].payload);
        co_return texts;
    }
    const bool cancelled = co_await platform::isCancelled();
    throw streamTransportError(failure, cancelled);
}

}  // namespace

// Not a coroutine: the task queues the batch at once (see StreamChannel::sendAll).
Async<std::vector<std::string>> URLSessionWebSocketChannel::sendAll(std::vector<std::string> texts) {
    std::vector<StreamMessage> messages;
    messages.reserve(texts.size());
    for (auto& text : texts) messages.push_back(StreamMessage::string(std::move(text)));
    // Calling task->send before returning is what queues the batch. The returned Async only waits
    // for the result and maps its failure.
    return batchSent(task->send(std::move(messages)), std::move(texts));
}

Async<StreamMessage> URLSessionWebSocketChannel::receive() {
    auto task = this->task;
    std::exception_ptr failure;
    std::optional<StreamMessage> message;
    try {
        message.emplace(co_await task->receive());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const bool cancelled = co_await platform::isCancelled();
        // Same mapping as send, and a failed receive yields no message.
        throw streamTransportError(failure, cancelled);
    }
    // Only reached when the receive succeeded, so message holds a value.
    co_return std::move(*message);
}

void URLSessionWebSocketChannel::close() noexcept {
    // The task is cancelled with 1001 before the session is invalidated, so the close frame is
    // handed over before the session is torn down.
    task->cancel(platform::URLSessionWebSocketCloseCode::goingAway, std::nullopt);
    ownerSession->invalidateAndCancel();
}

// ---- transport

Async<std::shared_ptr<StreamChannel>> URLSessionStreamTransport::open(StreamRequest request) const {
    platform::URLRequest urlRequest(request.url, platform::URLRequest::CachePolicy::useProtocolCachePolicy,
                                    kHandshakeRequestTimeoutSeconds);
    // Each header from the request, such as Authorization, goes on the upgrade request.
    for (const auto& [name, value] : request.headers) urlRequest.setValue(value, name);

    // A fresh gate, delegate and session for each open, so events from one open can never finish
    // another open's gate.
    auto gate = WebSocketOpenGate::make();
    auto delegate = std::make_shared<WebSocketOpenDelegate>(gate);
    auto session = platform::URLSession::make(configuration);
    auto task = platform::URLSessionWebSocketTask::make(session, std::move(urlRequest), delegate);
    // The task must be resumed before waiting, otherwise no delegate event would ever finish the
    // gate and only the timer would end the wait.
    task->resume();

    std::exception_ptr failure;
    try {
        co_await gate->waitOpen(openTimeoutSeconds);
    } catch (...) {
        failure = std::current_exception();
    }
    // On success the channel takes the session along with the task, and from then on it alone ends
    // them.
    if (!failure) co_return std::make_shared<URLSessionWebSocketChannel>(std::move(task), std::move(session));

    // Cleanup runs for every failure, time-out included, before the error is mapped.
    task->cancel(platform::URLSessionWebSocketCloseCode::goingAway, std::nullopt);
    session->invalidateAndCancel();
    const bool cancelled = co_await platform::isCancelled();
    // A server that refused the upgrade with a status of its own (401 for a refused token) said
    // why: that status, not the platform's "cannot use the response". Only for that failure: a
    // time-out or a cancel says nothing about what the server may have answered meanwhile.
    if (!cancelled && refusedUpgrade(failure)) {
        const std::optional<int> status = task->responseStatusCode();
        // 101 is the status of a successful upgrade, so only another status, such as 401, is
        // reported as the server's refusal.
        if (status && *status != 101) throw TransportError::httpStatus(*status, std::nullopt);
    }
    throw streamTransportError(failure, cancelled);
}

}  // namespace tarvo
