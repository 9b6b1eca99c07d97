/*
 * Turns one server message at a time into a step of a command wait. takeFrameUntilExit feeds a
 * CmdStreamOutput until the exit frame; DetachedRunReplies keeps its own output tails until the
 * run's metadata or an early exit arrives. Both decode with decodeCmdFrame and skip what it cannot
 * decode. Error frames and nonzero exits leave as exceptions, so the caller's loop only ever sees
 * false (wait on) or true (done).
 */
#include "TarvoShareExtension/Remote/CmdStreamReplies.h"

#include "TarvoShareExtension/Remote/RemoteFailure.h"
#include "TarvoShareExtension/Remote/RemoteTransferError.h"
#include "platform/foundation/Text.h"

namespace tarvo {

bool takeFrameUntilExit(const StreamMessage& message, CmdStreamOutput& output) {
    auto frame = decodeCmdFrame(message);
    if (!frame) return false;
    if (frame->kind == CmdStreamFrame::Kind::error) throw RemoteFailure::server(frame->text);
    if (frame->kind != CmdStreamFrame::Kind::exit) {
        output.append(*frame);
        return false;
    }
    // The detail and serverOutput come from what `output` gathered from earlier frames, so they
    // reflect every frame taken before this exit.
    if (frame->code != 0) {
        throw RemoteTransferError::uploadFailed("exit " + std::to_string(frame->code) + ": " + output.failureDetail(),
                                                output.failureOutput());
    }
    return true;
}

bool DetachedRunReplies::take(const StreamMessage& message) {
    auto frame = decodeCmdFrame(message);
    if (!frame) return false;
    switch (frame->kind) {
        case CmdStreamFrame::Kind::standardOutput:
        case CmdStreamFrame::Kind::standardError:
        case CmdStreamFrame::Kind::meta: {
            std::string t = platform::text::trimmed(frame->text);
            // A blank frame leaves lastOutput_ as it was, so the detail names the last frame that
            // had text; lastOutput_ holds only that latest non-blank frame, trimmed.
            if (!t.empty()) {
                lastOutput_.clear();
                appendKeepingEnd(lastOutput_, t);
            }
            appendKeepingEnd(output_, frame->text);
            return false;
        }
        case CmdStreamFrame::Kind::runMeta:
            launched_ = RemoteCommandLaunchResult{frame->runID, frame->logPath};
            return true;
        case CmdStreamFrame::Kind::error: throw RemoteFailure::server(frame->text);
        case CmdStreamFrame::Kind::exit:
            // A quick run can be over before the server names it: with 0 it ran, and that is
            // its outcome; any other code is its failure, told with what it printed last.
            if (frame->code == 0) {
                launched_ = RemoteCommandLaunchResult{"", std::nullopt, frame->code};
                return true;
            }
            {
                // Its last line says why; all it printed is kept beside it.
                const std::string detail = platform::text::shortenedKeepingEnd(lastMeaningfulLine(lastOutput_),
                                                                               CmdStreamOutput::kDetailCharacters);
                // When the whole output is just the detail line, serverOutput is left empty rather
                // than repeating it.
                const std::string all = platform::text::trimmed(output_);
                throw RemoteTransferError::commandFailed(
                    "Run",
                    "command exited before run metadata arrived (exit " + std::to_string(frame->code) + "): " + detail,
                    all == detail ? std::string() : all);
            }
    }
    return false;
}

}  // namespace tarvo
