#pragma once
// What the share knows of the project it carries, and the work that finds it out: the shared
// items and the scan that turns them into an insight (the one project package, its scripts and
// fingerprint), the NVK tickets among and beside them, the servers' recommendations, the
// smart-share plans the memory resolves for the project, and the memory itself.
//
// It owns that state and the tasks that fill it. The coordinator asks it to scan, to load the
// tickets, to ask the servers and to resolve the plans; each result is reported through its
// events, on the main queue, after its state has changed. It never touches the screen, the
// drafts or the selection: what a result does to them is the coordinator's to decide.
//
// Main queue only. Made by make(); its tasks hold it weakly and end when it goes, and the
// destructor cancels them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactRecommendationResponse.h"
#include "TarvoShareExtension/Intake/ItemLoaders.h"
#include "TarvoShareExtension/Intake/LeftOutMember.h"
#include "TarvoShareExtension/Intake/SharedItemFiles.h"
#include "TarvoShareExtension/Remote/RemoteAPI.h"
#include "TarvoShareExtension/Share/Insight/SmartSharePlan.h"
#include "TarvoShareExtension/Share/Linked/NVKSidecarTickets.h"
#include "TarvoShareExtension/Share/Model/ArtifactInsight.h"
#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"
#include "TarvoShareExtension/Share/Settings/ShareSettings.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/Task.h"
#include "platform/foundation/Clock.h"

namespace tarvo::share {

// One server to ask, about the folder its draft goes to (as the draft holds it; the question's
// key and the request's "destination" are made from it).
struct RecommendationQuestion {
    ServerProfile server;
    std::string destFolder;
};

// The insight as the screen shows it while `serverID` is on the screen: the scan's insight with
// that server's reply merged into its candidates (ArtifactCandidateRanker::merge) and set as its
// recommendation, and the indexes every server row and the mood ask of it. Built once for each
// list of candidates and kept while it stays the same; a new list has a new generation.
class ShownInsight {
public:
    ShownInsight(ArtifactInsight insight, std::uint64_t generation);
    ShownInsight(const ShownInsight&) = delete;
    ShownInsight& operator=(const ShownInsight&) = delete;

    const ArtifactInsight& insight() const { return insight_; }
    // The candidates a draft selects among the shown ones (selectedArtifactCandidates).
    ShellCandidates selected(const Draft& draft) const { return selector_.select(draft); }
    // Whether a command fits the archive's own candidates (commandMatchesCandidates).
    const CommandMatcher& baseMatcher() const { return baseMatcher_; }
    std::uint64_t generation() const { return generation_; }

private:
    const ArtifactInsight insight_;
    const CandidateSelector selector_;
    const CommandMatcher baseMatcher_;
    const std::uint64_t generation_;
};

class ProjectInsight : public std::enable_shared_from_this<ProjectInsight> {
public:
    struct World {
        platform::MainQueue& mainQueue;
        // Where archives are listed and plans resolved: never the main queue.
        platform::Executor background;
        // Where the recommendation requests run (their task group).
        platform::Executor network;
        // Tickets are judged at this clock's present.
        platform::Clock clock;
        std::shared_ptr<SharedItemFiles> files;
        // The remote client of a server; nothing when it has no usable URL or token.
        std::function<std::optional<RemoteAPI>(const ServerProfile&)> makeFileAPI;
        // The app group: the memory is read from and written to its store; what cannot be read
        // is set aside and told through it.
        ShareSettings& settings;
    };

    // Each is called on the main queue after the state it reports has changed; unset ones are
    // skipped.
    struct Events {
        // The scan published (insight(), items(), typeKey(), leftOut() and primaryIndex() are
        // the new ones); the tickets found among the shared items come with it, in item order.
        std::function<void(std::vector<DecodedNVKSidecar> ticketsAmongItems)> scanPublished;
        // A ticket set aside at start-up was read (the first deployment ticket that decodes as
        // one, the first reply ticket that decodes as one).
        std::function<void(DecodedNVKSidecar ticket)> ticketLoaded;
        // No deployment ticket set aside at start-up could be read; why, when the first one
        // refused was malformed (NVKSidecarReading).
        std::function<void(std::optional<std::string> malformed)> deploymentTicketUnreadable;
        // A server's reply was stored (recommendationFor(serverID) is it).
        std::function<void(const std::string& serverID)> recommendationArrived;
        // A server's reply was set aside (setAsideLine() names it); a reply it stored before, if
        // any, stays.
        std::function<void(const std::string& serverID)> replySetAside;
        // The plans of the project were resolved for the current memory and servers (plans()).
        std::function<void()> plansResolved;
    };

    static std::shared_ptr<ProjectInsight> make(World world, Events events = {});
    ProjectInsight(World world, Events events);  // use make()
    ~ProjectInsight();
    ProjectInsight(const ProjectInsight&) = delete;
    ProjectInsight& operator=(const ProjectInsight&) = delete;

    void setEvents(Events events) { events_ = std::move(events); }

    // ---- The shared items.
    // The items of the share with the tickets set aside (separateSidecars), and the app that
    // shared them. Sets the type key and bias key of the payload.
    void setItems(SharedItems items, std::optional<std::string> sourceBundleID);
    // The items the payload carries: all of them until the scan publishes, then those it could
    // read (tickets among them excluded).
    const ProviderList& items() const { return items_; }
    // Each item's suggested name, in order.
    std::vector<std::optional<std::string>> suggestedNames() const;
    const std::string& typeKey() const { return typeKey_; }
    const std::string& biasKey() const { return biasKey_; }
    const std::optional<std::string>& sourceBundleID() const { return sourceBundleID_; }
    // The item a recipe runs against, once the scan chose one.
    std::optional<std::size_t> primaryIndex() const { return primaryIndex_; }
    // What the share does not carry of what was shared.
    const std::vector<LeftOutMember>& leftOut() const { return world_.files->leftOut(); }
    // What of the shared items travels under another name than it has on disk.
    const std::vector<RenamedMember>& renamed() const { return world_.files->renamed(); }
    // Once the scan published: the name each item of items() travels under, and its place among
    // the shared items (from 1); empty before.
    const std::vector<std::string>& itemFilenames() const { return itemFilenames_; }
    const std::vector<std::size_t>& itemOrdinals() const { return itemOrdinals_; }
    bool hasDeploymentTickets() const { return !deploymentTickets_.empty(); }
    bool hasReturnTickets() const { return !returnTickets_.empty(); }

    // ---- The scan.
    // Starts the scan of the items (a newer scan silences an older one): everything derived
    // from the previous payload goes (replies, plans), the insight reads "scanning", or
    // "unavailable" with kNoSharedItemsMessage when there are no items (no scan then). Each item
    // is made a file (SharedItemFiles) and inspected off the main queue (inspectArtifact); an
    // item that cannot be read is named in leftOut() and dropped from items(); a ticket among
    // the items is decoded and reported with the publication, not inspected. The publication
    // (decideScanPublication) sets the insight, the primary item, the items, the type and bias
    // keys, leftOut() and renamed() (the scan's findings), then reports scanPublished.
    void startScan();
    // Stops the scan (Cancel).
    void cancelScan();
    bool isScanning() const;
    // The insight as the scan published it: its own candidates, no server's reply merged in.
    const ArtifactInsight& insight() const { return insight_; }
    // The insight as shown while the server is on the screen (see ShownInsight). It lives until
    // the next scan starts or publishes, or until another reply of the server changes it.
    const ShownInsight& shownFor(const std::string& serverID) const;

    // ---- The tickets set aside at start-up, each kind read by a task of its own (nothing without
    // tickets of the kind).
    // The deployment tickets in order until one decodes as a deployment (ticketLoaded), else
    // deploymentTicketUnreadable.
    void loadLinkedDeploymentSidecar();
    // The reply tickets in order until one decodes as a reply ticket (ticketLoaded), else nothing.
    void loadInteractionReplySidecar();
    // The person chose the regular deploy: the deployment tickets are forgotten.
    void dropDeploymentTickets() { deploymentTickets_.clear(); }
    // The ticket a file holds, judged at the clock's present.
    std::optional<DecodedNVKSidecar> decodeTicket(const TempItem& item) const;
    NVKSidecarReading readTicket(const TempItem& item) const;

    // ---- Recommendations.
    // Asks the servers about the project, once it has a signature and base candidates: after a
    // pause of kRecommendationDelayMilliseconds (a newer call replaces a pending one), one task
    // group asks, in the questions' order, every server whose question changed
    // (recommendationRequestKey of the project and the folder) or that has no reply yet. A
    // failed request is dropped without a word; a reply too large to read, one that is no
    // recommendation or one that is not about one archive (unbelievableRecommendationReply) is set
    // aside and reported (replySetAside) until the server's next reply is stored. Each reply about
    // the current project is stored as it arrives and reported (recommendationArrived). The pause and the
    // sending of the requests (up to a second for a server that does not take them) are the main
    // queue's work; waiting for a reply is optional for it (MainQueue::OptionalWait).
    void askRecommendations(std::vector<RecommendationQuestion> questions);
    const std::map<std::string, ArtifactRecommendationResponse>& recommendations() const { return replies_; }
    const ArtifactRecommendationResponse* recommendationFor(const std::string& serverID) const;
    // "proof <n>×" (· <m> failed) over every server's reply; "" when nothing ran.
    std::string proofLine() const;
    // "reply of Staging box set aside: larger than 8 MB" (setAsideRepliesLine), the servers by
    // id; "" when no reply about the project was set aside.
    std::string setAsideLine() const;

    // ---- Plans.
    // Resolves the project's plans for the servers off the main queue, from a snapshot of the
    // memory (resolveSmartPlans); plansResolved follows when the resolution is current. Nothing
    // without a ready insight with a signature; a resolution for the same project, memory
    // revision and servers already current or under way is not started again.
    void resolvePlans(const std::vector<ServerProfile>& servers);
    // The latest resolution of the current project. It stays while a newer one for the project
    // is under way (after the memory or the servers changed), so the plans never blink out; a
    // resolution of another project is never returned. Null before the first lands.
    std::shared_ptr<const SmartPlanResolution> plans() const;
    // Whether plans() is the resolution for the current project, memory revision and the servers
    // last given to resolvePlans: one that is not may still be shown, but not applied anew.
    bool plansAreCurrent() const { return resolutionIsCurrent(); }
    // The server's plan, with its folder filled in from the draft's when it has no preset
    // (planWithFallbackFolder, planFallbackFolder); nothing without plans() or a plan for the
    // server in them.
    std::optional<SmartShareResolvedPlan> planFor(const std::string& serverID, const std::string& draftFolder) const;
    // The project's automatic configuration: the resolution's while it is current for the memory
    // revision and the servers last given to resolvePlans, else the memory's.
    std::optional<SmartShareAutomaticConfiguration> automaticConfiguration() const;

    // ---- The memory.
    const SmartSharePresetMemoryStore& memory() const { return *memory_; }
    // Learns the recipe that just started on a server (learnedRecipe: as the draft ran it) with
    // the project's signature and the plan's score and evidence (the resolved plan, else the
    // memory's own resolution for the recipe's folder) (SmartSharePresetMemoryStore::learn).
    void learnFromStartedRecipe(SmartShareLearnedRecipe recipe);
    // Stores a server's draft as the project's explicit automatic preset, its folder as learning
    // stores it (the folder the file goes to; the root stays the root). Nothing before the scan
    // found the project.
    void rememberAutomaticPreset(const std::string& serverID, const Draft& draft, const ShellCandidates& selected);
    // Stores the project's automatic configuration (mode, servers, active server, dispatch), and
    // the mode and servers as the project's remembered choices (ShareSettings). serverIDs: the
    // selection in server order for multi, the one configured server for single. Nothing before
    // the scan found the project.
    void rememberAutomaticConfiguration(ServerMode mode, const std::vector<std::string>& serverIDs,
                                        const std::string& activeServerID, MultiDispatchMode dispatch);

private:
    struct ShownCache;

    World world_;
    Events events_;
    ProviderList items_;
    std::vector<std::string> itemFilenames_;
    std::vector<std::size_t> itemOrdinals_;
    ProviderList deploymentTickets_;
    ProviderList returnTickets_;
    std::optional<std::string> sourceBundleID_;
    std::string typeKey_ = "file";
    std::string biasKey_ = "file";
    std::optional<std::size_t> primaryIndex_;
    ArtifactInsight insight_;
    std::string scanGeneration_;
    std::optional<platform::TaskHandle<>> scanTask_;
    std::optional<platform::TaskHandle<>> deploymentTicketTask_;
    std::optional<platform::TaskHandle<>> replyTicketTask_;
    std::map<std::string, ArtifactRecommendationResponse> replies_;
    std::map<std::string, std::string> replyKeys_;
    // By server id: the server's label and why its last reply was set aside.
    std::map<std::string, std::pair<std::string, std::string>> setAside_;
    std::optional<platform::TaskHandle<>> recommendationTask_;
    std::shared_ptr<SmartSharePresetMemoryStore> memory_;
    std::shared_ptr<const SmartPlanResolution> resolution_;
    std::optional<platform::TaskHandle<>> resolutionTask_;
    std::string resolutionKey_;
    std::vector<std::string> resolutionServerIDs_;
    mutable std::unique_ptr<ShownCache> shown_;

    // Calls a copy of the event: its handler may replace the events (setEvents) while it runs.
    template <class F, class... Args>
    static void tell(const F& event, Args&&... args) {
        if (!event) return;
        const F copy = event;
        copy(std::forward<Args>(args)...);
    }
    platform::Executor mainExecutor() const;
    // Reads a ticket's file (readTicket) while the part lives; nothing once it is gone.
    std::function<NVKSidecarReading(const TempItem&)> ticketDecoder() const;
    bool resolutionIsCurrent() const;
    // Lets go of the shown insights: all of them (nullptr), or the one of a server.
    void forgetShown(const std::string* serverID);
    void storeReply(const std::string& serverID, const std::string& projectDigest, const std::string& key,
                    ArtifactRecommendationResponse reply);
    void setReplyAside(const ServerProfile& server, const std::string& projectDigest, std::string why);
};

}  // namespace tarvo::share
