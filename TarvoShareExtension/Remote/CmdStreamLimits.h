#pragma once
#include <cstdint>

namespace tarvo {

// The limits of the command-stream operations, times in seconds. The defaults are the ones the
// share extension runs with; tests shorten them rather than wait.
struct CmdStreamLimits {
    double receiveSeconds = 2.0;     // each receive's soft wait (never below 0.05)
    double commandSeconds = 60;      // runCommandAndWait, from its start frame
    double runMetadataSeconds = 12;  // startCommandDetached, until the run's metadata
    double uploadExitSeconds = 600;  // an upload, from its end frame until the exit frame
    // What an upload's server may send in all before the writer's exit frame. The writer prints
    // "ok" or why it failed, a few lines at most: a server that sends more is not running it,
    // and the upload fails rather than read on for the whole wait.
    std::uint64_t uploadReplyBytes = std::uint64_t(1) << 20;
};

}  // namespace tarvo
