#pragma once
// What the share screen shows, worked out from plain facts of the share's state by one pure
// function: which field stacks and cards show, the status line and its precedence, the send
// button, the server controls and each control's enabled state (BusyControlStates, the one rule
// for each). The coordinator gathers the facts and the view sets the controls from the model;
// nothing here reads a control or the controller.
#include <cstddef>
#include <optional>
#include <string>

#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Model/SendState.h"

namespace tarvo::share {

struct ShareScreenFacts {
    const Draft* draft = nullptr;  // the draft on the screen; required
    bool linked = false;           // a linked deployment is in force
    std::size_t linkedTargets = 0;
    bool interactionReply = false;  // a reply ticket was applied
    ServerMode serverMode = ServerMode::single;
    MultiDispatchMode dispatchMode = MultiDispatchMode::all;
    std::size_t serverCount = 0;
    std::size_t itemCount = 0;
    std::size_t targetCount = 0;       // selected servers (multi) or approved targets (linked)
    std::size_t addressedServers = 0;  // what "Make this automatic" would remember
    bool projectRecognised = false;
    bool automaticPresetExists = false;
    // The send and what happened last.
    bool busy = false;
    bool completed = false;
    bool cancelled = false;
    std::string cancelledText;          // a cancelled send's end ("" when it had done nothing)
    std::string sendStatus;             // while busy
    std::optional<std::string> notice;  // stands until the person's next change
    // Lines the controller words from more of the share than these facts.
    std::string leftOutSummary;   // what the share does not carry ("" when it carries everything)
    std::string renamedSummary;   // what it carries under other names ("" when none)
    std::string idleStatus;       // the dock's detail line, a refusal or an unreadable ticket
    std::string dockSummary;      // what each selected server will do
    std::string advancedSummary;  // the recipe's compact summary
    // View-only choices.
    bool advancedExpanded = false;
    bool notificationOptionsExpanded = false;
};

struct ShareScreenModel {
    BusyControlStates enabled;
    bool emitFieldsHidden = true;
    bool uploadFieldsHidden = true;
    std::string itemsLine;
    std::string status;
    // The advanced disclosure of a recipe that runs a command (or a reply ticket's switch).
    bool advancedButtonHidden = true;
    std::string advancedTitle;
    std::optional<std::string> advancedSubtitle;
    std::string advancedImage;
    bool advancedStackHidden = true;
    // The run folder, the command, its help and the lifetime: shown for a recipe that runs one.
    bool commandControlsHidden = true;
    bool customFolderHidden = true;
    bool readinessHidden = true;
    bool readinessValueHidden = true;
    bool notificationDisclosureHidden = true;
    bool notificationOptionsHidden = true;
    bool returnResultHidden = true;
    bool serverModeHidden = false;
    int serverModeSegment = 0;
    std::string serversSectionTitle;
    bool serverButtonHidden = false;
    bool serverStackHidden = true;
    int dispatchSegment = 0;
    bool dispatchHidden = true;
    bool makeAutomaticHidden = true;
    std::string makeAutomaticTitle;
    std::string makeAutomaticSubtitle;
    // A linked deployment's card in place of the regular send's controls.
    bool linkedCardHidden = true;
    bool artifactCardHidden = true;

    bool operator==(const ShareScreenModel&) const = default;
};

ShareScreenModel shareScreenModel(const ShareScreenFacts& facts);

}  // namespace tarvo::share
