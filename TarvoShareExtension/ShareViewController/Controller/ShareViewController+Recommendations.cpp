// The servers' recommendations for the shared project and the destination folders they suggest.
#include "TarvoShareExtension/ShareViewController/Controller/ShareViewController.h"
#include "TarvoShareExtension/ShareViewController/Screen/ShareScreenRoles.h"

#include <algorithm>

#include "TarvoShareExtension/ShareViewController/Smart/ArtifactRecommendationRefresh.h"
#include "TarvoShareExtension/ShareViewController/Screen/DraftResolution.h"
#include "TarvoShareExtension/ShareViewController/Smart/RecipeEvidence.h"
#include "TarvoShareExtension/ShareViewController/Rules/RecipeStaleness.h"
#include "platform/uikit/UIMenu.h"
#include "platform/foundation/Text.h"

namespace tarvo {

using namespace platform;
namespace text = platform::text;

// Asks every server about the folder its own draft would send to now: one question per server goes
// to insight_, which does the asking. A project signature and at least one base shell candidate
// must exist first. It runs when a scan has found a primary item and again each time a destination
// suggestion is tapped.
void ShareViewController::scheduleArtifactRecommendationRefresh() {
    // Nothing to ask about before the scan has found a project with scripts; working out every
    // server's draft for a question that is never asked would cost each keystroke.
    const ArtifactInsight& scanned = insight_->insight();
    if (!scanned.projectSignature || scanned.baseShellCandidates.empty()) return;
    // Each server is asked about the folder its own draft goes to now.
    const std::vector<ServerProfile> ordered =
        share::recommendationServerOrder(servers, draft.serverId, selectedServerIDs);
    std::vector<share::RecommendationQuestion> questions;
    // A draft whose server id is not in the ordered list asks nothing. The destination folder is
    // moved out because each draft here is only used to build its question.
    for (auto& [id, serverDraft] : recommendationDraftsByServer(ordered)) {
        const ServerProfile* server = share::findServer(ordered, id);
        if (!server) continue;
        questions.push_back({*server, std::move(serverDraft.destFolder)});
    }
    insight_->askRecommendations(std::move(questions));
}

// Applies one server's reply. The server's working draft may be rewritten to select the scripts
// the reply holds to be authoritative. The result is stored per server and, for the server on the
// form, copied into the visible fields. Afterwards the plan is refreshed.
void ShareViewController::applyArtifactRecommendation(const std::string& serverID) {
    const ServerProfile* listed = share::findServer(servers, serverID);
    const ArtifactRecommendationResponse* reply = insight_->recommendationFor(serverID);
    const ArtifactInsight& scanned = insight_->insight();
    if (!listed || !reply || !scanned.projectSignature) return;
    // Nothing below stores a reply, starts a scan or reloads the servers before the plan pass at
    // the end, so these stay valid: each reply of 200 servers need not copy 500 candidates.
    const ServerProfile& server = *listed;
    const ArtifactRecommendationResponse& response = *reply;
    const std::string& digest = scanned.projectSignature->exactDigest;
    const std::vector<ArtifactShellCandidate>& base = scanned.baseShellCandidates;
    const bool current = server.id == draft.serverId;

    // The rewrite is skipped for a server that already had scripts auto-selected for this exact
    // project digest, or whose recipe was edited by hand.
    auto alreadySelected = artifactAutoSelectedDigestByServer.find(server.id);
    const bool skip = (alreadySelected != artifactAutoSelectedDigestByServer.end() && alreadySelected->second == digest) ||
                      manuallyEditedRecipeServerIDs.count(server.id) != 0;
    std::optional<Draft> rewritten;
    std::optional<Draft> working;
    if (!skip) working = workingDraft(server, draft);
    // A command the person typed is theirs: a server's history of scripts never replaces it.
    if (working && !share::runsTypedCommand(*working)) {
        const Draft& d = *working;
        auto runsAfterUnzip = [&](const Draft& x) {
            return x.action == ShareAction::upload && x.postUploadAction == PostUploadAction::unzipThenRun;
        };
        std::optional<SmartShareResolvedPlan> plan;
        if (auto p = smartSharePlansByServer.find(server.id); p != smartSharePlansByServer.end()) plan = p->second;
        const share::ShellCandidates set = share::authoritativeAutomaticScriptSet(response, plan, base);
        const share::ShellCandidates selected = selectedArtifactCandidates(d);
        // With two or more authoritative scripts, the draft is rewritten unless it already unzips
        // then runs that same set, compared path by path, in order, ignoring case. For example, a
        // set of Build.sh and run.sh against a selection of build.sh and run.sh under unzipThenRun
        // leaves the draft as it is.
        if (set.size() >= 2) {
            auto lower = [](const share::ShellCandidates& list) {
                std::vector<std::string> out;
                for (const auto& c : list) out.push_back(text::lowercased(c.path));
                return out;
            };
            if (!(runsAfterUnzip(d) && lower(set) == lower(selected))) {
                rewritten = share::draftBySelecting(set, d, server.id);
            }
        } else if (auto c = share::authoritativeAutomaticCandidate(response, base)) {
            std::int64_t runs = 0;
            if (!selected.empty()) {
                if (const auto* r = share::recommendationFor(response, selected.front())) runs = r->successfulRunCount;
            }
            const bool sameScript = !selected.empty() && text::equalsIgnoringCase(selected.front().path, c->path);
            if (!(runsAfterUnzip(d) && sameScript) && !(!selected.empty() && runs != 0)) {
                rewritten = share::draftBySelecting({*c}, d, server.id);
            }
        }
    }
    // Recording the digest makes later replies for the same project on this server leave the draft
    // alone. Only the current server's rewrite reaches the form.
    if (rewritten) {
        resolvedDraftsByServer[server.id] = *rewritten;
        autoAppliedRecipeServerIDs.insert(server.id);
        artifactAutoSelectedDigestByServer[server.id] = digest;
        if (current) {
            draft = *rewritten;
            applyRecipeFieldsToCurrentUI(draft);
        }
    }
    if (current) animateInsightCard = true;
    setNeedsUpdateProperties();
    // The reply changed the candidates the plans are applied with.
    refreshSmartSharePlan();
}

// Rebuilds the stack from nothing on every call, with at most one button. The button is for the
// first destination that destinationSuggestions returns given the folder now in the field. The
// stack is hidden when there is none.
void ShareViewController::rebuildDestinationSuggestions() {
    destinationSuggestionsStack->removeAllArrangedSubviews();
    const std::string current = share::recommendationDestination(destFolderField->text);
    std::vector<ArtifactDestinationRecommendation> offered;
    if (const auto& recommendation = artifactInsight().recommendation; recommendation && recommendation->destinations) {
        offered = share::destinationSuggestions(*recommendation->destinations, current);
    }
    if (offered.empty()) {
        destinationSuggestionsStack->hidden = true;
        return;
    }
    destinationSuggestionsStack->hidden = false;
    const ArtifactDestinationRecommendation& first = offered.front();
    const std::string path = share::recommendationDestination(first.path);
    auto button = UIButton::make(UIButton::ButtonType::system);
    button->role = std::string(share::roles::destinationSuggestionButton);
    auto configuration = UIButtonConfiguration::tinted();
    configuration.title = share::destinationSuggestionTitle(path);
    // The first evidence line, if any, becomes the subtitle; otherwise the subtitle is an empty
    // string.
    configuration.subtitle = first.evidence.empty() ? std::string() : first.evidence.front();
    configuration.image = "folder.badge.clock";
    configuration.imagePlacement = UIButtonConfiguration::ImagePlacement::leading;
    configuration.imagePadding = 8;
    configuration.titleAlignment = UIButtonConfiguration::TitleAlignment::leading;
    configuration.contentInsets = UIEdgeInsets{6, 10, 6, 10};
    button->configuration = configuration;
    button->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::fill;
    // The action holds the controller weakly, so a button left in the stack does not keep it
    // alive. A tap after the controller is gone does nothing.
    std::weak_ptr<ShareViewController> weak = weakSelf();
    button->addAction(UIAction::make(configuration.title.value_or(""),
                                     [weak, path] {
                                         auto self = weak.lock();
                                         if (!self) return;
                                         // The tapped path goes through the same handling as a
                                         // typed edit. Then every server is asked again, about the
                                         // new folder.
                                         self->destFolderField->text = path;
                                         self->draftFieldChanged();
                                         self->setNeedsUpdateProperties();
                                         self->scheduleArtifactRecommendationRefresh();
                                     }),
                      UIControlEvents::touchUpInside);
    destinationSuggestionsStack->addArrangedSubview(button);
}

}  // namespace tarvo
