#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tarvo {

// A detached run the server started: its identity and log file as the server reported them,
// or, for a run over before the server named it, how it ended.
struct RemoteCommandLaunchResult {
    std::string runID;                   // untrimmed; empty when the run ended first
    std::optional<std::string> logPath;  // absent when the server sent none
    // The run had already ended, with this code (always 0: any other code is a failure),
    // before the server named it: it ran, and has no identity to follow.
    std::optional<std::int64_t> endedWithCode;
    bool operator==(const RemoteCommandLaunchResult&) const = default;
};

}  // namespace tarvo
