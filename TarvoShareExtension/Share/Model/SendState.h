#pragma once
// The send entry's fixed texts and the rule that decides which controls a send locks (whom a send
// goes to is sendServers, in ServerChoice.h).
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/Share/Model/FailureText.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"

namespace tarvo::share {

inline constexpr std::string_view kAuthorizingLinkedDeploymentText = "Authorizing exact deployment batch\u2026";
inline constexpr std::string_view kPreparingText = "Preparing\u2026";
inline constexpr std::string_view kPreparingUploadText = "Preparing upload\u2026";
inline constexpr std::string_view kNoItemsText = "No items to share.";
inline constexpr std::string_view kNoServerText = "No server configured.";
// kCancelledText ("Cancelled.") is FailureText.h's.
inline constexpr std::string_view kShareErrorDomain = "ShareExtension";

// What the screen's controls allow, idle, while a send runs and after the share completed: the
// one rule for each control's enabled state.
struct BusyControlStates {
    bool formEnabled = true;           // the action, dispatch, lifetime and readiness controls,
                                       // the text fields and switches, the recipe buttons
    bool serverModeEnabled = false;    // needs more than one server, and no linked deployment
    bool serverButtonEnabled = false;  // single mode with more than one server
    bool browseEnabled = false;        // needs a server
    bool sendEnabled = false;          // not after the share completed; needs something to send
                                       // and, in multi mode or for a linked deployment, a target
    bool spinnerAnimating = false;
    bool regularDeployEnabled = false;  // "Use regular Tarvo deploy": not while the batch goes
    bool makeAutomaticEnabled = false;  // needs the project and a server to remember

    bool operator==(const BusyControlStates&) const = default;
};

struct BusyInputs {
    bool busy = false;
    bool transferFinished = false;
    std::size_t serverCount = 0;
    ServerMode serverMode = ServerMode::single;
    bool linkedDeployment = false;
    std::size_t providerCount = 0;
    std::size_t targetCount = 0;       // selected servers (multi) or approved targets (linked)
    bool projectRecognised = false;    // the scan found the project's signature
    std::size_t addressedServers = 0;  // the servers "Make this automatic" would remember
};

BusyControlStates busyControlStates(const BusyInputs& in);

}  // namespace tarvo::share
