#include "TarvoShareExtension/Share/Screen/ShareReading.h"

#include <algorithm>

#include "TarvoShareExtension/Intake/LeftOutMember.h"
#include "TarvoShareExtension/Share/Dispatch/DestinationNames.h"
#include "TarvoShareExtension/Share/Dispatch/SendFlowText.h"
#include "TarvoShareExtension/Share/Insight/ArtifactRecommendationRefresh.h"
#include "TarvoShareExtension/Share/Model/PostUploadJob.h"
#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"

namespace tarvo::share {

namespace {

const ShownInsight& shown(const ShareReading& r) { return r.insight.shownFor(r.draft.serverId); }

// The label of the screen's server ("No server" when there is none).
std::string screenServerLabel(const ShareReading& r) {
    return serverLabel(r.state.servers, r.draft.serverId, r.screenServer);
}

bool sendsToEach(const ShareReading& r) { return r.state.serverMode == ServerMode::multi; }

}  // namespace

// ---- The hero header.

std::string payloadDisplayTitle(const ShareReading& r) {
    return payloadDisplayTitle(payloadFacts(shown(r).insight(), r.insight.suggestedNames()));
}

std::string payloadSizeLine(const ShareReading& r) {
    PayloadFacts facts = payloadFacts(shown(r).insight(), {});
    facts.suggestedNames.resize(r.insight.items().size());
    return payloadSizeLine(facts);
}

std::string heroTitleLine(const ShareReading& r) {
    return heroTitleLine(payloadDisplayTitle(r), r.state.linkedDeployment.has_value(), r.state.serverMode,
                         screenServerLabel(r), r.targets.size());
}

std::string heroSubtitleLine(const ShareReading& r) {
    return joinedNonEmptyParts({friendlySourceLabel(r.insight.sourceBundleID()), payloadSizeLine(r),
                                r.insight.proofLine(), r.insight.setAsideLine()});
}

// ---- The dock and the status.

std::optional<std::string> compactScriptSummary(const ShownInsight& candidates, const Draft& d) {
    if (d.action != ShareAction::upload || !runsCommand(d.postUploadAction)) return std::nullopt;
    return compactScriptSummary(d, candidates.selected(d));
}

ServerDetailShown serverDetailShown(const ShownInsight& candidates, const Draft& rowDraft, bool screenServersRow) {
    ServerDetailShown shown{.lines = serverDetailLines(rowDraft, compactScriptSummary(candidates, rowDraft))};
    const ArtifactInsight& insight = candidates.insight();
    if (screenServersRow && insight.state.is(ArtifactInsightState::Case::ready) && !insight.shellCandidates.empty()) {
        shown.entryLine = entrySelectionLine(candidates.selected(rowDraft).size(), insight.shellCandidates.size());
    }
    return shown;
}

std::optional<DestinationSuggestion> destinationSuggestionShown(const ShownInsight& candidates, const Draft& draft) {
    const auto& recommendation = candidates.insight().recommendation;
    if (!recommendation || !recommendation->destinations) return std::nullopt;
    const std::vector<ArtifactDestinationRecommendation> offered =
        destinationSuggestions(*recommendation->destinations, recommendationDestination(draft.destFolder));
    if (offered.empty()) return std::nullopt;
    const ArtifactDestinationRecommendation& first = offered.front();
    std::string path = recommendationDestination(first.path);
    std::string title = destinationSuggestionTitle(path);
    return DestinationSuggestion{.path = std::move(path),
                                 .title = std::move(title),
                                 .evidence = first.evidence.empty() ? std::string() : first.evidence.front()};
}

DockFacts dockFacts(const ShareReading& r) {
    DockFacts f;
    f.payloadTitle = payloadDisplayTitle(r);
    f.linked = r.state.linkedDeployment.has_value();
    f.linkedTargetCount = r.state.selectedLinkedTargetIDs.size();
    f.mode = r.state.serverMode;
    f.draftActionTitle = actionTitle(r.draft);
    f.serverLabel = screenServerLabel(r);
    f.countedSelected = r.targets.size();
    f.destFolder = r.draft.destFolder;
    f.scriptSummary = compactScriptSummary(shown(r), r.draft);
    f.upload = r.draft.action == ShareAction::upload;
    f.defaultKind = defaultKind(r.insight.typeKey());
    std::vector<std::string> labels;
    labels.reserve(r.targets.size());
    for (const auto& target : r.targets) labels.push_back(target.server.displayLabel());
    f.selectedLabels = selectedServerLabels(std::move(labels), 4);
    return f;
}

std::vector<ActionCount> selectedActionsOnScreen(const ShareReading& r) {
    // The drafts a multi-server send takes: the ones the rows show. The send button and the dock
    // count them alike.
    if (r.state.linkedDeployment || !sendsToEach(r)) return {};
    std::vector<std::string> titles;
    titles.reserve(r.targets.size());
    for (const auto& target : r.targets) titles.push_back(actionTitle(target.draft));
    return countActions(titles);
}

std::optional<std::string> recipeRefusalForSend(const ShareReading& r) {
    // Where the item would land can itself stop the unzip (an archive named ".zip" is its own
    // extraction folder): Send would refuse it, so the screen says so first.
    const std::optional<std::string> primaryName =
        primaryDestinationName(r.insight.itemFilenames(), r.insight.primaryIndex());
    auto unzipRefusalOf = [&](const Draft& d) { return primaryName ? unzipRefusal(d, *primaryName) : std::nullopt; };
    const ArtifactInsight& insight = shown(r).insight();
    if (!sendsToEach(r)) {
        if (auto refusal = recipeRefusalBeforeSend(r.draft, insight, r.insight.items().size())) return refusal;
        return unzipRefusalOf(r.draft);
    }
    // The screen asks at every drawing: the servers' drafts are looked at for the package only
    // when the scan found no package in what is shared.
    const bool packageFound = !insight.state.is(ArtifactInsightState::Case::unavailable);
    for (const auto& target : r.targets) {
        auto refusal = packageFound ? readinessRefusalBeforeSend(target.draft)
                                    : recipeRefusalBeforeSend(target.draft, insight, r.insight.items().size());
        if (!refusal) refusal = unzipRefusalOf(target.draft);
        if (refusal) return target.server.displayLabel() + ": " + *refusal;
    }
    return std::nullopt;
}

std::string unzipReplacesNotice(const ShareReading& r) {
    // The item a recipe runs on (the only one, else the one the scan chose), under the name it
    // arrives as.
    const std::optional<std::string> primaryName =
        primaryDestinationName(r.insight.itemFilenames(), r.insight.primaryIndex());
    if (!primaryName) return "";
    std::vector<std::pair<std::string, std::string>> folders;
    if (sendsToEach(r)) {
        for (const auto& target : r.targets) {
            if (auto folder = folderUnzipReplaces(target.draft, *primaryName)) {
                folders.emplace_back(*folder, target.server.displayLabel());
            }
        }
    } else if (auto folder = folderUnzipReplaces(r.draft, *primaryName)) {
        // The screen's draft names its server even when there is none to send to.
        folders.emplace_back(*folder, screenServerLabel(r));
    }
    return unzipReplacesText(folders);
}

std::string statusLineWhenIdle(const ShareReading& r) {
    if (!r.unreadableTicketNotice.empty()) return r.unreadableTicketNotice;
    // Said before Send rather than found out after the upload; in multi mode for every selected
    // server, whose recipes need not be the one on the form.
    if (!r.state.linkedDeployment) {
        if (auto refusal = recipeRefusalForSend(r)) return *refusal;
    }
    std::string line = dockDetailLine(dockFacts(r));
    // The recipe's clean extract takes away whatever a folder of that name held on the server.
    if (!r.state.linkedDeployment) {
        if (std::string replaces = unzipReplacesNotice(r); !replaces.empty()) line += "\n" + replaces;
    }
    return line;
}

bool uploadsItems(const ShareReading& r) {
    if (r.state.linkedDeployment) return false;
    if (!sendsToEach(r)) return r.draft.action == ShareAction::upload;
    return std::any_of(r.targets.begin(), r.targets.end(),
                       [](const ServerSend& target) { return target.draft.action == ShareAction::upload; });
}

std::vector<RenamedMember> renamedMembers(const ShareReading& r) {
    std::vector<RenamedMember> renamed = r.files.renamed();
    // Items meet only in an upload's folder: a receptionist keeps each emitted item apart.
    if (uploadsItems(r)) mergeRenamed(renamed, renamedItems(r.insight.itemFilenames(), r.insight.itemOrdinals()));
    return renamed;
}

// ---- The screen model.

ShareScreenFacts screenFacts(const ShareReading& r, const std::vector<ActionCount>& selectedActions) {
    const ShareState& state = r.state;
    const bool linked = state.linkedDeployment.has_value();
    ShareScreenFacts f;
    f.draft = &r.draft;
    f.linked = linked;
    f.linkedTargets = linked ? state.linkedDeployment->targets.size() : 0;
    f.interactionReply = state.interactionReply.has_value();
    f.serverMode = state.serverMode;
    f.dispatchMode = state.multiDispatchMode;
    f.serverCount = state.servers.size();
    f.itemCount = r.insight.items().size();
    f.targetCount = linked ? state.selectedLinkedTargetIDs.size() : r.targets.size();
    f.addressedServers = linked ? 0 : r.targets.size();
    f.projectRecognised = shown(r).insight().projectSignature.has_value();
    f.automaticPresetExists = r.insight.automaticConfiguration().has_value();
    f.busy = r.dispatch && r.dispatch->isBusy();
    f.completed = r.dispatch && r.dispatch->completed();
    f.cancelled = r.cancelled;
    // What the end of the share says of it: what the send had done, or may have, where.
    if (r.cancelled) f.cancelledText = r.cancelledText;
    f.sendStatus = r.dispatch->status();
    f.notice = r.notice;
    f.leftOutSummary = leftOutSummary(r.files.leftOut());
    f.renamedSummary = renamedSummary(renamedMembers(r));
    if (!f.busy && !f.notice && !f.cancelled && f.itemCount > 0) f.idleStatus = statusLineWhenIdle(r);
    DockFacts dock = dockFacts(r);
    dock.selectedActions = selectedActions;
    f.dockSummary = dockSummaryLine(dock);
    if (r.draft.action == ShareAction::upload && runsCommand(r.draft.postUploadAction)) {
        f.advancedSummary = compactAdvancedSummary(r.draft);
    }
    f.advancedExpanded = state.advancedUploadOptionsExpanded;
    f.notificationOptionsExpanded = state.notificationOptionsExpanded;
    return f;
}

BusyControlStates controlStates(const ShareReading& r) {
    return shareScreenModel(screenFacts(r, selectedActionsOnScreen(r))).enabled;
}

// ---- The mood.

ShareMood currentShareMood(const ShareReading& r) {
    MoodFacts facts;
    static const std::map<std::string, std::string> noRuns;
    facts.failureCount = moodFailureCount(r.dispatch ? r.dispatch->runStates() : noRuns);
    for (const auto& target : r.targets) {
        const ArtifactRecommendationResponse* reply = r.insight.recommendationFor(target.server.id);
        if (!reply) continue;
        if (auto count = recordedSuccessCount(shown(r).selected(target.draft), *reply)) {
            facts.successScore += std::max<std::int64_t>(*count, 0);
        }
    }
    facts.insightReady = shown(r).insight().state.is(ArtifactInsightState::Case::ready);
    facts.draftSelectsCandidate = !shown(r).selected(r.draft).empty();
    facts.draftRunsCommand = runsCommand(r.draft.postUploadAction);
    return decideShareMood(facts);
}

}  // namespace tarvo::share
