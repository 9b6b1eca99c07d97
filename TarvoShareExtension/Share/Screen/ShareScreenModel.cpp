/*
 * Derives the share screen's model from the gathered facts: which stacks and cards show, titles
 * and subtitles, the status line, and every control's enabled state through busyControlStates. The
 * only pointer read is facts.draft, which is dereferenced unchecked. Every other input is a plain
 * value, so equal facts give equal models, and the model's defaulted equality lets a caller tell
 * whether anything changed.
 */
#include "TarvoShareExtension/Share/Screen/ShareScreenModel.h"

#include "TarvoShareExtension/Share/Model/FailureText.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"

namespace tarvo::share {

namespace {

// Only the log-contains and http-responds rules need a value typed in by the person; every other
// kind hides the value field.
bool readinessNeedsValue(const ShareReadinessRule& rule) {
    return rule.kind == ShareReadinessRule::Kind::logContains || rule.kind == ShareReadinessRule::Kind::httpResponds;
}

// A cancelled share says that, and what its send had done (or may have) where, as its end does;
// a send under way says what it does; the outcome of the last send or choice stands until the
// person changes something; what the shared items will not carry, then what they carry under
// other names, is said before anything else.
std::string statusLine(const ShareScreenFacts& f) {
    // Precedence runs cancellation, then a running send's status, then a standing notice, then the
    // idle line. An empty cancelledText falls back to kCancelledText.
    if (f.cancelled) return f.cancelledText.empty() ? std::string(kCancelledText) : f.cancelledText;
    if (f.busy) return f.sendStatus;
    if (f.notice) return *f.notice;
    std::string line =
        f.itemCount == 0 ? (f.linked ? "Choose one or more exact targets." : "Nothing to share.") : f.idleStatus;
    // The renamed summary is prefixed first and the left-out summary second, so the left-out
    // summary ends up on top. For example, left-out "L", renamed "R" and idle "I" give "L\nR\nI".
    // Neither summary is added to a cancel, busy or notice line.
    for (const std::string* before : {&f.renamedSummary, &f.leftOutSummary}) {
        if (!before->empty()) line = *before + "\n" + line;
    }
    return line;
}

}  // namespace

ShareScreenModel shareScreenModel(const ShareScreenFacts& f) {
    // facts.draft must not be null here.
    const Draft& draft = *f.draft;
    const bool upload = draft.action == ShareAction::upload;
    // Both flags require an upload, so an emit draft that still carries a recipe shows none of the
    // recipe's controls.
    const bool hasRecipe = upload && draft.postUploadAction != PostUploadAction::none;
    const bool runsCommand = upload && share::runsCommand(draft.postUploadAction);

    ShareScreenModel m;
    m.enabled = busyControlStates(BusyInputs{
        .busy = f.busy,
        .transferFinished = f.completed,
        .serverCount = f.serverCount,
        .serverMode = f.serverMode,
        .linkedDeployment = f.linked,
        .providerCount = f.itemCount,
        .targetCount = f.targetCount,
        .projectRecognised = f.projectRecognised,
        .addressedServers = f.linked ? 0 : f.addressedServers,
    });
    m.emitFieldsHidden = f.linked || upload;
    m.uploadFieldsHidden = f.linked || !upload;
    m.itemsLine = f.itemCount == 0 ? "No items." : f.dockSummary;
    m.status = statusLine(f);

    // The disclosure button shows for a command-running recipe or a reply ticket. Its stack shows
    // only when the button would show and is also expanded, so losing both reasons hides an
    // expanded stack too.
    const bool advanced = runsCommand || f.interactionReply;
    m.advancedButtonHidden = !advanced;
    m.advancedTitle = f.advancedExpanded ? "Hide advanced" : "Advanced";
    if (runsCommand) m.advancedSubtitle = f.advancedSummary;
    m.advancedImage = f.advancedExpanded ? "chevron.up" : "chevron.down";
    m.advancedStackHidden = !f.advancedExpanded || !advanced;

    m.commandControlsHidden = !runsCommand;
    m.customFolderHidden = !(runsCommand && draft.deployWorkingDirectory == PostUploadWorkingDirectory::custom);
    m.readinessHidden = !(runsCommand && draft.expectedLifetime == ShareExpectedLifetime::persistent);
    m.readinessValueHidden = m.readinessHidden || !readinessNeedsValue(draft.readinessRule);
    m.notificationDisclosureHidden = !hasRecipe;
    m.notificationOptionsHidden = !(hasRecipe && f.notificationOptionsExpanded);
    // Return-result shows only when there is a reply ticket and something to report back on: a
    // linked deployment or an upload with a recipe.
    m.returnResultHidden = !f.interactionReply || !(f.linked || hasRecipe);

    m.serverModeHidden = f.linked;
    m.serverModeSegment = f.serverMode == ServerMode::multi ? 1 : 0;
    m.serversSectionTitle = f.linked ? "EXACT OSTREL TARGETS" : "Servers";
    m.serverButtonHidden = f.linked || f.serverMode == ServerMode::multi;
    // The stack of rows shows in multi mode and in linked mode, where it lists the targets; single
    // mode uses the server button instead.
    m.serverStackHidden = !f.linked && f.serverMode == ServerMode::single;
    m.dispatchSegment = f.dispatchMode == MultiDispatchMode::oneByOne ? 1 : 0;
    // In linked mode the dispatch choice appears only with two or more targets; otherwise it
    // appears only in multi mode.
    m.dispatchHidden = f.linked ? f.linkedTargets < 2 : f.serverMode != ServerMode::multi;

    m.makeAutomaticHidden = f.linked || !upload;
    m.makeAutomaticTitle = f.automaticPresetExists ? "Update automatic preset" : "Make this automatic";
    m.makeAutomaticSubtitle = f.projectRecognised ? "Use this server set and ordered script recipe next time"
                                                  : "Inspecting this project before it can be remembered";
    m.linkedCardHidden = !f.linked;
    m.artifactCardHidden = f.linked || !upload;
    return m;
}

}  // namespace tarvo::share
