#pragma once
// The command stream's asynchronous helpers: the receive with a soft time limit, the wait for
// the server's frames that every operation shares, and the close of a channel on every way out
// of the operation that owns it. The frames and their rules are in CmdStreamFrame.h, what they mean to each
// wait in CmdStreamReplies.h.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TarvoShareExtension/Remote/CmdStreamFrame.h"
#include "TarvoShareExtension/Remote/CmdStreamReplies.h"
#include "TarvoShareExtension/Remote/StreamTransport.h"
#include "platform/concurrency/Async.h"

namespace tarvo {

// The next message, or nothing when `seconds` (at least 0.05) ran out first. The channel stays
// open either way. A message that arrives as the time runs out is returned, never dropped.
// Throws the receive's error when the receive fails first.
platform::Async<std::optional<StreamMessage>> receiveCmdFrameWithSoftTimeout(std::shared_ptr<StreamChannel> channel,
                                                                             double seconds);

// How long an operation waits for the server's frames: each receive's soft wait, and the whole
// wait's limit with the text of the network error it ends with.
struct CmdStreamWait {
    double receiveSeconds = 2.0;
    double limitSeconds = 60;
    std::string timeoutText;
};

// Hands each message the server sends to take() until take() returns true (the wait is over) or
// throws (the operation fails with that error). Each turn checks, in this order, the calling
// task's cancellation (platform::CancellationError), the limit counted from the call
// (TransportError::network(timeoutText)), then waits one soft receive; a receive that fails
// ends the wait with its error. Every operation of the command stream waits through this.
platform::Async<void> receiveCmdFramesUntil(std::shared_ptr<StreamChannel> channel, CmdStreamWait wait,
                                            std::function<bool(const StreamMessage&)> take);

// Waits as receiveCmdFramesUntil does, taking each message with takeFrameUntilExit, and
// returns what the command printed once it has exited with 0.
platform::Async<CmdStreamOutput> receiveCmdOutputUntilExit(std::shared_ptr<StreamChannel> channel, CmdStreamWait wait);

// Starts a channel's close when the operation that owns it ends, however it ends (a result, an
// error, a cancellation, or its coroutine dropped with the threads it ran on), and waits for
// nothing. The close is started right here rather than in a task of its own: a task on the
// operation's executor could be dropped, unrun, when a program ends just after the operation,
// and the server would then see the connection vanish instead of "going away".
class ChannelCloseGuard {
public:
    explicit ChannelCloseGuard(std::shared_ptr<StreamChannel> channel) : channel_(std::move(channel)) {}
    ~ChannelCloseGuard() {
        if (channel_) channel_->close();
    }
    ChannelCloseGuard(const ChannelCloseGuard&) = delete;
    ChannelCloseGuard& operator=(const ChannelCloseGuard&) = delete;

private:
    std::shared_ptr<StreamChannel> channel_;
};

}  // namespace tarvo
