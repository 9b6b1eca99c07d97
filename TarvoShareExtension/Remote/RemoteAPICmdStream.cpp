// RemoteAPI's command-stream operations: opening with the path fallback, running one command to
// its end, creating a folder, and starting a detached run.
#include <functional>
#include <stdexcept>

#include "TarvoShareExtension/Remote/CmdStream.h"
#include "TarvoShareExtension/Remote/RemoteAPI.h"
#include "TarvoShareExtension/Remote/RemoteTransferError.h"
#include "TarvoShareExtension/Remote/StreamTransport.h"
#include "platform/concurrency/Task.h"
#include "platform/foundation/Text.h"

namespace tarvo {

using platform::Async;
using platform::Json;
using platform::URLQueryItem;

namespace {

// openCmdStream tries these in this order, so a server that accepts the first path is never asked
// about the second.
const char* const kCmdStreamPaths[] = {"/ws/cmd", "/api/ws/cmd"};
const char* const kOutputTooLongText = "command output is longer than 64 KiB";
// Changing kKeptBytes stops the build until the text above names the new bound.
static_assert(CmdStreamOutput::kKeptBytes == 64 * 1024, "the text names the bound");

// Decides whether an optional JSON setting is sent. Null and an empty object both return false, so
// {} is never sent. Anything else that is not an object, such as [1], throws invalid_argument
// naming what, before any channel opens.
bool hasEntries(const Json& value, const char* what) {
    if (value.is_null()) return false;
    if (!value.is_object()) throw std::invalid_argument(std::string(what) + " must be a JSON object.");
    return !value.empty();
}

// The RemoteAPI is taken by value, so the coroutine frame holds its own copy of the config and
// transports instead of referring to the caller's object across suspensions.
Async<std::shared_ptr<StreamChannel>> openWSCall(RemoteAPI api, std::vector<std::string> paths,
                                                 std::vector<URLQueryItem> query) {
    if (!api.streams) throw std::logic_error("RemoteAPI has no stream transport");
    std::optional<TransportError> firstFailure;
    bool tokenRefused = false;
    std::shared_ptr<StreamChannel> channel;
    for (const auto& path : paths) {
        // buildWSURL is outside the try, so a badURL leaves at once without trying the later
        // paths.
        StreamRequest request{api.buildWSURL(path, query), api.authHeader()};
        std::exception_ptr failure;
        try {
            channel = co_await api.streams->open(std::move(request));
        } catch (...) {
            failure = std::current_exception();
        }
        if (channel) break;
        // The failure is rethrown only to sort it by type. A RemoteFailure ends the loop at once.
        // A TransportError is kept if it is the first and is checked for 401 or 403. Any other
        // std::exception becomes a network TransportError with its description. Anything not
        // derived from std::exception propagates unchanged.
        try {
            std::rethrow_exception(failure);
        } catch (const RemoteFailure&) {
            throw;
        } catch (const TransportError& e) {
            if (!firstFailure) firstFailure = e;
            tokenRefused = tokenRefused || (e.kind() == TransportError::Kind::httpStatus &&
                                            (e.statusCode() == 401 || e.statusCode() == 403));
        } catch (const std::exception& e) {
            if (!firstFailure) firstFailure = TransportError::network(platform::describeError(e));
        }
    }
    if (channel) co_return channel;
    // An empty paths list ends here, since no path recorded a failure.
    if (!firstFailure) throw RemoteFailure::transport(TransportError::network("WebSocket open failed."));
    // A token refused at any of the paths reads as it does for every REST call: a server that
    // has only the second path answers the first with 404.
    if (tokenRefused) throw RemoteFailure::auth();
    // Example: if the paths answer 404 and then 401, the result is auth. If they answer 404 and
    // then 500, the result is transport carrying the first path's 404.
    throw RemoteFailure::transport(*firstFailure);
}

// operation names what the command was run for in its failures ("<operation> failed: ...").
Async<std::string> runCommandCall(RemoteAPI api, std::string cmd, std::vector<std::string> args, std::string cwd,
                                  std::string operation) {
    // The command is trimmed before the check and is sent trimmed, so a blank one fails before any
    // channel opens.
    const std::string command = platform::text::trimmed(cmd);
    if (command.empty()) throw RemoteFailure::server("Missing command.");
    auto channel = co_await api.openCmdStream();
    // Declared right after the open, so the channel's close is started on every way out below,
    // including throws from send and receive.
    ChannelCloseGuard closer(channel);

    const std::string start = encodeCmdFrame(cmdStartFrame(command, args, cwd, false));
    co_await channel->send(start);

    // Bounded by receiveSeconds and commandSeconds from cmdStreamLimits. "Command timed out." is
    // the text its timeout reports.
    CmdStreamWait wait{api.cmdStreamLimits.receiveSeconds, api.cmdStreamLimits.commandSeconds, "Command timed out."};
    CmdStreamOutput output;
    // Returning true ends receiveCmdFramesUntil. The references to output and operation stay valid
    // because both live in this coroutine frame until that await completes.
    std::function<bool(const StreamMessage&)> take = [&output, &operation](const StreamMessage& message) {
        bool exited = false;
        try {
            exited = takeFrameUntilExit(message, output);
        } catch (const RemoteTransferError& e) {
            // The exit code's failure, told as what it ended.
            if (e.kind() != RemoteTransferError::Kind::uploadFailed) throw;
            throw RemoteTransferError::commandFailed(operation, e.message(), e.serverOutput());
        }
        // Once the front of the output is gone, what is left is no result: the caller would
        // take the tail for the whole. Waiting for the end would only read more of it.
        if (!output.stdoutWhole()) throw RemoteTransferError::commandFailed(operation, kOutputTooLongText);
        return exited;
    };
    co_await receiveCmdFramesUntil(channel, std::move(wait), std::move(take));
    // This is reached only after take has returned true, and the stdoutWhole check means the text
    // runs from the output's first byte.
    co_return output.stdoutText;
}

Async<void> createDirectoryCall(RemoteAPI api, std::string path) {
    // The path is normalized first, so a path that normalizes to nothing is refused as an invalid
    // destination before any channel opens.
    const std::string p = normalizeCommandPath(path);
    if (p.empty()) throw RemoteTransferError::invalidDestination();
    // "--" makes mkdir read the path as an operand even when it begins with "-". "-p" makes an
    // existing folder or missing parents no failure.
    std::vector<std::string> args{"-p", "--", p};
    // cwd stays empty. The operation name makes failures read "Folder creation failed: ...".
    std::string command = "mkdir", cwd, operation = "Folder creation";
    // The command's output is discarded; only whether it succeeded matters.
    co_await runCommandCall(api, command, args, cwd, operation);
}

Async<RemoteCommandLaunchResult> startDetachedCall(RemoteAPI api, std::string shellLine, std::string cwd,
                                                   std::map<std::string, std::string> env, Json runPolicy, Json llm) {
    const std::string line = platform::text::trimmed(shellLine);
    if (line.empty()) throw RemoteFailure::server("Missing command.");
    // Both settings are checked before the channel opens, so a malformed one throws with nothing
    // sent.
    const bool sendPolicy = hasEntries(runPolicy, "A run policy");
    const bool sendLLM = hasEntries(llm, "Language-model settings");
    auto channel = co_await api.openCmdStream();
    ChannelCloseGuard closer(channel);

    // The start frame names bash and carries the trimmed line under shell_line, with shell,
    // persist and from_beginning set to true.
    Json frame = cmdStartFrame("bash", {}, cwd, false);
    frame["shell"] = true;
    frame["shell_line"] = line;
    frame["persist"] = true;
    frame["from_beginning"] = true;
    if (!env.empty()) {
        frame["env"] = Json::object();
        // Each env pair becomes a string member of "env". An empty map leaves the key out
        // entirely.
        for (const auto& [k, v] : env) frame["env"][k] = v;
    }
    if (sendPolicy) frame["run_policy"] = runPolicy;
    if (sendLLM) frame["llm"] = llm;
    const std::string start = encodeCmdFrame(frame);
    co_await channel->send(start);

    DetachedRunReplies replies;
    CmdStreamWait wait{api.cmdStreamLimits.receiveSeconds, api.cmdStreamLimits.runMetadataSeconds,
                       "Timed out waiting for durable run metadata."};
    // DetachedRunReplies decides from each message when the wait ends. Once the receive returns,
    // the result is read from launched().
    std::function<bool(const StreamMessage&)> take = [&replies](const StreamMessage& message) {
        return replies.take(message);
    };
    co_await receiveCmdFramesUntil(channel, std::move(wait), std::move(take));
    co_return *replies.launched();
}

}  // namespace

Async<std::shared_ptr<StreamChannel>> RemoteAPI::openWS(std::vector<std::string> paths,
                                                        std::vector<URLQueryItem> query) const {
    return openWSCall(*this, std::move(paths), std::move(query));
}

Async<std::shared_ptr<StreamChannel>> RemoteAPI::openCmdStream() const {
    // The token travels both as this query item and, through openWSCall, in the bearer header of
    // each upgrade request.
    return openWSCall(*this, std::vector<std::string>(std::begin(kCmdStreamPaths), std::end(kCmdStreamPaths)),
                      {URLQueryItem{"token", cfg.token}});
}

Async<std::string> RemoteAPI::runCommandAndWait(std::string cmd, std::vector<std::string> args, std::string cwd) const {
    // "Command" is the operation named in this call's failures, for example "exit <code>:
    // <detail>" under it for a nonzero exit.
    return runCommandCall(*this, std::move(cmd), std::move(args), std::move(cwd), "Command");
}

Async<void> RemoteAPI::createDirectory(std::string path) const { return createDirectoryCall(*this, std::move(path)); }

Async<RemoteCommandLaunchResult> RemoteAPI::startCommandDetached(std::string shellLine, std::string cwd,
                                                                 std::map<std::string, std::string> env, Json runPolicy,
                                                                 Json llm) const {
    return startDetachedCall(*this, std::move(shellLine), std::move(cwd), std::move(env), std::move(runPolicy),
                             std::move(llm));
}

}  // namespace tarvo
