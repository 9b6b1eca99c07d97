// The project insight on its own, driven as the screen's coordinator drives it: the scan of real
// items, the tickets set aside, the servers' recommendations over the loopback server, the
// smart-share plans and what the memory keeps, read back through the store.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/Remote/RemoteAPI.h"
#include "TarvoShareExtension/Remote/URLSessionHTTPTransport.h"
#include "TarvoShareExtension/Share/Insight/ArtifactInsightScan.h"
#include "TarvoShareExtension/Share/Insight/ProjectInsight.h"
#include "TarvoShareExtension/Share/Model/FolderPathText.h"
#include "TarvoShareExtension/Share/Model/LearnedRecipe.h"
#include "platform/concurrency/BackgroundQueue.h"
#include "platform/extension/NSItemProvider.h"
#include "platform/foundation/Url.h"
#include "platform/net/URLSession.h"
#include "tests/peer/PeerServer.h"
#include "tests/share/ShareTestSupport.h"
#include "tests/share/linked/NVKTicketFixtures.h"
#include "tests/support/TempHome.h"

namespace share_test {
namespace {

using namespace std::chrono_literals;
using namespace platform;
using tarvo::share::ArtifactInsightState;
using tarvo::share::Draft;
using tarvo::share::ProjectInsight;
using tarvo::share::RecommendationQuestion;
using ::testing::UnorderedElementsAre;
using Files = std::map<std::string, std::string>;

// The background threads of these tests. Never destroyed: a network thread may still be
// finishing with them when a test has ended.
BackgroundQueue& backgroundQueue() {
    // Built on first use and shared by every test in this file. The pointer is never deleted, so
    // no destructor tears the queue down at exit.
    static auto* background = new BackgroundQueue(2);
    return *background;
}

// Each part is handed this function as its way to reach a server. A profile whose URL does not
// parse, or whose token is empty, gets no API, so that server is never asked. Otherwise each API
// gets its own transport on a fresh URL session.
std::optional<tarvo::RemoteAPI> makeAPI(const tarvo::ServerProfile& server) {
    const std::optional<URL> url = server.urlValue();
    if (!url || server.token.empty()) return std::nullopt;
    return tarvo::RemoteAPI(tarvo::RemoteConfig{*url, server.token},
                            std::make_shared<tarvo::URLSessionHTTPTransport>(URLSession::make()), nullptr);
}

// What the part reported, in order.
struct Reports {
    // Counts scanPublished calls. A scan that is superseded before it ends adds nothing here.
    int scans = 0;
    // The tickets each published scan found among the items, appended across scans.
    std::vector<tarvo::share::DecodedNVKSidecar> ticketsAmongItems;
    // Tickets delivered through ticketLoaded, deployment and reply kinds mixed, in the order they
    // arrived.
    std::vector<tarvo::share::DecodedNVKSidecar> loaded;
    int unreadable = 0;
    // Server ids whose recommendation arrived, in arrival order. A failed request adds nothing.
    std::vector<std::string> arrived;
    int resolved = 0;
};

// Tests build their parts through makePart, so the fixture holds every part until its destructor
// cancels them and checks the queue.
class ProjectInsightTest : public ::testing::Test {
protected:
    // The tmp folder must exist before SharedItemFiles is given it. The files object works on this
    // test's main queue and the shared background queue.
    ProjectInsightTest() {
        std::filesystem::create_directories(home / "tmp");
        files = std::make_shared<tarvo::SharedItemFiles>(
            tarvo::SharedItemFiles::World{queue.executor(), backgroundQueue().executor(), (home / "tmp").string(), {}});
    }
    // The parts are released first so their tasks can be cancelled. endTasks then waits up to 30
    // seconds for those tasks to end, and drain runs whatever is still queued.
    ~ProjectInsightTest() override {
        parts.clear();
        EXPECT_TRUE(queue.endTasks(30000ms)) << "a task of the part did not end once cancelled";
        queue.drain();
    }

    // A part on this test's store and queue, reporting into `reports`.
    std::shared_ptr<ProjectInsight> makePart(Clock clock = Clock::real()) {
        // Every callback writes into the fixture's reports and captures this. The fixture keeps
        // each part in parts until its destructor, so the callbacks do not outlive it.
        ProjectInsight::Events events;
        events.scanPublished = [this](std::vector<tarvo::share::DecodedNVKSidecar> tickets) {
            ++reports.scans;
            for (auto& t : tickets) reports.ticketsAmongItems.push_back(std::move(t));
        };
        events.ticketLoaded = [this](tarvo::share::DecodedNVKSidecar t) { reports.loaded.push_back(std::move(t)); };
        events.deploymentTicketUnreadable = [this](std::optional<std::string>) { ++reports.unreadable; };
        events.recommendationArrived = [this](const std::string& id) { reports.arrived.push_back(id); };
        events.plansResolved = [this] { ++reports.resolved; };
        // The same background executor fills both background slots of the World. The clock is real
        // time unless a test pins it, as the ticket tests do with kNowSeconds.
        auto part =
            ProjectInsight::make(ProjectInsight::World{queue, backgroundQueue().executor(),
                                                       backgroundQueue().executor(), clock, files, makeAPI, settings},
                                 std::move(events));
        // Kept so the destructor can release every part before it waits on the queue.
        parts.push_back(part);
        return part;
    }
    // A part that has scanned the items to the end.
    std::shared_ptr<ProjectInsight> scanned(std::vector<std::shared_ptr<NSItemProvider>> items) {
        auto part = makePart();
        // separateSidecars splits the tickets it can tell by name from the payload before
        // setItems. run() then lets the scan publish, so the part returned is fully scanned.
        part->setItems(tarvo::share::separateSidecars(items), std::nullopt);
        part->startScan();
        run();
        return part;
    }
    // Waits up to 20 seconds for the main queue to go idle. A timeout fails the test but does not
    // stop it.
    void run() { EXPECT_TRUE(queue.runUntilIdle(20000ms)); }

    // A zip archive of the files (path -> contents) named `name`.
    std::shared_ptr<NSItemProvider> zipItem(const std::string& name, const Files& contents) {
        // The counter gives each source folder and each output folder its own name, so two zips
        // with the same name in one test do not collide.
        const std::filesystem::path folder = home / ("src-" + std::to_string(counter_++));
        for (const auto& [path, text] : contents) {
            std::filesystem::create_directories((folder / path).parent_path());
            std::ofstream(folder / path, std::ios::binary) << text;
        }
        const std::filesystem::path out = home / ("zips-" + std::to_string(counter_++));
        std::filesystem::create_directories(out);
        // archiveDirectoryToTemp writes the zip under a temporary name in out. The rename gives it
        // the name the scan will report as the filename.
        const tarvo::TempItem item = tarvo::archiveDirectoryToTemp(URL::fileURL(folder.string()), name, out.string());
        std::filesystem::rename(item.url.path(), out / name);
        return NSItemProvider::contentsOf((out / name).string());
    }
    // A file shared under its own name, or under `suggestedName` when given.
    std::shared_ptr<NSItemProvider> fileItem(const std::string& name, const std::string& contents,
                                             const std::optional<std::string>& suggestedName = std::nullopt) {
        // Each file sits in its own numbered folder, so its last path component is exactly `name`
        // even when names repeat.
        const std::filesystem::path path = home / ("file-" + std::to_string(counter_++)) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        auto provider = NSItemProvider::contentsOf(path.string());
        // Only the shown name changes, and the file on disk keeps `name`. This is how the first
        // test's ticket is still told by its file name while its suggested name hides it.
        if (suggestedName) provider->setSuggestedName(*suggestedName);
        return provider;
    }
    // Every load of its data completes with no bytes and an NSError. The scan leaves the item out
    // and lists it under the suggested name broken.bin.
    static std::shared_ptr<NSItemProvider> failingItem() {
        auto provider = NSItemProvider::make();
        provider->setSuggestedName("broken.bin");
        provider->registerDataRepresentation("public.data", [](NSItemProvider::DataCompletion done) {
            done(std::nullopt, std::make_exception_ptr(NSError("TestDomain", 9, "disk gone")));
        });
        return provider;
    }

    // Every profile points at the one loopback peer with that peer's token, so makeAPI yields an
    // API for any id. Only the id and the name tell these servers apart.
    tarvo::ServerProfile server(const std::string& id) const {
        tarvo::ServerProfile s;
        s.id = id;
        s.name = "Server " + id;
        s.urlString = peer.baseURL();
        s.token = peer.options().token;
        return s;
    }
    // The requests the peer recorded to the recommend path since its last reset. Tests count them
    // and parse each body_text.
    Json recommendRequests() const { return peer.requestsTo("/api/jobs/recommend"); }
    // A draft that unzips into `folder` and runs deploy.sh, and the candidate it selects.
    static Draft deployDraft(const std::string& serverID, const std::string& folder) {
        // Starts from uploadDraft with unzipThenRun. The working directory and command run
        // deploy.sh from the extracted folder, matching the single selected script path.
        Draft d = uploadDraft(serverID, folder, tarvo::share::PostUploadAction::unzipThenRun);
        d.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::extractedFolder;
        d.deployCommand = "bash './deploy.sh'";
        d.selectedScriptPaths = {"deploy.sh"};
        return d;
    }
    static tarvo::share::ShellCandidates deployScript(const ProjectInsight& part) {
        // Returns deploy.sh alone from the scanned base candidates. A part that has not scanned
        // has no candidates, so the call records a failure and returns an empty list.
        for (const auto& c : part.insight().baseShellCandidates) {
            if (c.path == "deploy.sh") return {c};
        }
        ADD_FAILURE() << "no deploy.sh among the candidates";
        return {};
    }
    const tarvo::SmartSharePreset* storedPreset(const std::string& serverID) {
        // A new store is built on every call, so presets are read back from the UserDefaults as
        // written, not from a part's copy. The store is kept in stored_ because the returned
        // pointer points into it, and that pointer holds only until the next call.
        stored_ = std::make_unique<tarvo::SmartSharePresetMemoryStore>(*store);
        for (const auto& p : stored_->presets()) {
            if (p.serverID == serverID) return &p;
        }
        return nullptr;
    }

    // Members are built in declaration order. home must come before store, whose initializer uses
    // its path, and store must come before settings.
    tarvo_test::TempHome home{"insight"};
    peer::PeerServer peer;
    // The queue the parts and the files object run on. run() and the destructor drive it.
    MainQueue queue;
    std::shared_ptr<tarvo::SharedItemFiles> files;
    // Backed by a sqlite file inside home, so memory one part writes is read by the next part in
    // the same test.
    std::shared_ptr<UserDefaults> store = UserDefaults::atPath((home / "group.sqlite").string());
    std::vector<std::string> notices;
    // The last argument collects each notice into notices. The unreadable-memory test expects
    // exactly one.
    tarvo::share::ShareSettings settings{store, nullptr, "group.test.Tarvo", nullptr,
                                         [this](const std::string& notice) { notices.push_back(notice); }};
    Reports reports;
    std::vector<std::shared_ptr<ProjectInsight>> parts;
    // Two scripts and one other file. A scan finds two shell candidates in it, as the first test
    // checks.
    const Files project{{"deploy.sh", "echo deploy\n"}, {"build.sh", "echo build\n"}, {"package.json", "{}"}};

private:
    int counter_ = 0;
    // Holds the store behind the last pointer storedPreset returned.
    std::unique_ptr<tarvo::SmartSharePresetMemoryStore> stored_;
};

// ---- The scan.

TEST_F(ProjectInsightTest, TheScanPublishesTheProjectLeavesOutWhatCannotBeReadAndReportsTickets) {
    const Clock clock = Clock::fixedAt(kNowSeconds);
    // A ticket whose suggested name does not give it away: only its file's name does.
    writeFile((home / "inner.nvk-deploy.json").string(), encodeCompact(nvkDeploymentTicket()));
    auto ticket = NSItemProvider::contentsOf((home / "inner.nvk-deploy.json").string());
    ticket->setSuggestedName("handoff");
    auto zip = zipItem("app.zip", project);

    auto part = makePart(clock);
    // separateSidecars cannot tell this ticket by its suggested name, so it stays among the items
    // until the scan reads it. The source string becomes the second half of biasKey.
    part->setItems(tarvo::share::separateSidecars({failingItem(), zip, ticket}), std::string("com.example.files"));
    EXPECT_EQ(part->items().size(), 3u) << "every item until the scan publishes";
    part->startScan();
    EXPECT_TRUE(part->isScanning());
    EXPECT_TRUE(part->insight().state.is(ArtifactInsightState::Case::scanning));
    // While scanning, the filename counts the items, so three items show as "3 shared items".
    EXPECT_EQ(part->insight().filename, "3 shared items");
    run();

    EXPECT_FALSE(part->isScanning());
    EXPECT_EQ(reports.scans, 1);
    ASSERT_EQ(reports.ticketsAmongItems.size(), 1u);
    EXPECT_EQ(std::get<tarvo::share::NVKLinkedDeployment>(reports.ticketsAmongItems[0]).changeId, "chg-42");
    // After the scan only the zip is carried. The failing item moves to leftOut, and the ticket is
    // published with the scan instead.
    ASSERT_EQ(part->items().size(), 1u) << "neither the unreadable item nor the ticket is carried";
    EXPECT_EQ(part->items()[0], zip);
    EXPECT_EQ(part->primaryIndex(), 0u);
    EXPECT_TRUE(part->insight().state.is(ArtifactInsightState::Case::ready)) << part->insight().state.message();
    EXPECT_EQ(part->insight().filename, "app.zip");
    ASSERT_TRUE(part->insight().projectSignature);
    EXPECT_EQ(part->insight().baseShellCandidates.size(), 2u);
    ASSERT_EQ(part->leftOut().size(), 1u);
    EXPECT_EQ(part->leftOut()[0].name, "broken.bin");
    EXPECT_EQ(part->typeKey(), "zip");
    EXPECT_EQ(part->biasKey(), "zip@com.example.files");
}

TEST_F(ProjectInsightTest, NoItemsNoScanAndANewerScanSilencesAnOlderOne) {
    auto empty = makePart();
    // With no items, startScan sets the state to unavailable at once and never begins scanning, so
    // no scan is published even after the queue runs.
    empty->setItems({}, std::nullopt);
    empty->startScan();
    EXPECT_FALSE(empty->isScanning());
    EXPECT_EQ(empty->insight().state,
              ArtifactInsightState::unavailable(std::string(tarvo::share::kNoSharedItemsMessage)));
    run();
    EXPECT_EQ(reports.scans, 0);

    auto part = makePart();
    part->setItems(tarvo::share::separateSidecars({fileItem("note.txt", "hello")}), std::nullopt);
    part->startScan();
    // New items and a second start before the queue runs supersede the first scan. Only the second
    // scan publishes, and its items replace the first.
    part->setItems(tarvo::share::separateSidecars({zipItem("second.zip", project)}), std::nullopt);
    part->startScan();
    run();
    EXPECT_EQ(reports.scans, 1) << "the first scan never publishes";
    EXPECT_EQ(part->insight().filename, "second.zip");
    ASSERT_EQ(part->items().size(), 1u);
    EXPECT_EQ(part->items()[0]->suggestedName(), "second.zip");
}

// ---- The tickets set aside.

TEST_F(ProjectInsightTest, TheFirstTicketOfEachKindThatReadsIsLoaded) {
    const Clock clock = Clock::fixedAt(kNowSeconds);
    const auto deployment = fileItem("a.nvk-deploy.json", encodeCompact(nvkDeploymentTicket()));
    const auto reply = fileItem("r.nvk-return.json", encodeCompact(nvkReplyTicket()));
    const auto unreadable = fileItem("bad.nvk-deploy.json", "{\"schema\": 1}");

    auto part = makePart(clock);
    // Both deployment tickets and the reply ticket are taken out by their file names, leaving only
    // the zip. The unreadable deployment ticket comes first, yet the load takes the first one that
    // reads, so no unreadable report follows.
    part->setItems(tarvo::share::separateSidecars({unreadable, zipItem("app.zip", project), deployment, reply}),
                   std::nullopt);
    EXPECT_EQ(part->items().size(), 1u);
    EXPECT_TRUE(part->hasDeploymentTickets());
    EXPECT_TRUE(part->hasReturnTickets());
    // Both loads go through the queue, so nothing is reported until run.
    part->loadLinkedDeploymentSidecar();
    part->loadInteractionReplySidecar();
    run();
    EXPECT_EQ(reports.unreadable, 0);
    ASSERT_EQ(reports.loaded.size(), 2u);
    int deployments = 0, replies = 0;
    for (const auto& t : reports.loaded) {
        if (const auto* d = std::get_if<tarvo::share::NVKLinkedDeployment>(&t)) {
            ++deployments;
            EXPECT_EQ(d->batchId, "batch-9");
        } else {
            ++replies;
            EXPECT_EQ(std::get<tarvo::share::NVKInteractionReplyTicket>(t).targetId, "browser-3");
        }
    }
    EXPECT_EQ(deployments, 1);
    EXPECT_EQ(replies, 1);
    part->dropDeploymentTickets();
    EXPECT_FALSE(part->hasDeploymentTickets());

    // Only a deployment ticket that does not read: that is told; no reply ticket, nothing.
    reports = {};
    auto other = makePart(clock);
    // "not json" is set aside as a deployment ticket by its file name. Its load fails and is
    // reported once through deploymentTicketUnreadable. The reply load finds no reply ticket and
    // reports nothing.
    other->setItems(tarvo::share::separateSidecars({fileItem("c.nvk-deploy.json", "not json")}), std::nullopt);
    other->loadLinkedDeploymentSidecar();
    other->loadInteractionReplySidecar();
    run();
    EXPECT_EQ(reports.unreadable, 1);
    EXPECT_TRUE(reports.loaded.empty());
}

// ---- Recommendations.

TEST_F(ProjectInsightTest, ServersAreAskedAboutTheFolderOfTheirDraftAndAgainWhenItChanges) {
    // Every recommend request gets this reply. The proof line sums counts across servers: a and b
    // each answer 2 successes and 1 failure, giving "proof 4× · 2 failed".
    peer.setRecommendation(recommendationReply("deploy.sh", 2, 1));
    auto part = scanned({zipItem("app.zip", project)});
    ASSERT_TRUE(part->insight().projectSignature);
    const auto& signature = *part->insight().projectSignature;

    // Each pair is a server and its draft's destination folder. The empty string is the root.
    part->askRecommendations({{server("a"), ""}, {server("b"), "sites/web"}});
    run();
    Json requests = recommendRequests();
    ASSERT_EQ(requests.size(), 2u);
    // Requests may arrive in either order, so the bodies are compared as a set, each made
    // order-free by unordered.
    std::set<nlohmann::json> bodies;
    for (const auto& r : requests) bodies.insert(unordered(parseJson(r["body_text"].get<std::string>())));
    const auto& base = part->insight().baseShellCandidates;
    EXPECT_EQ(bodies, (std::set<nlohmann::json>{
                          unordered(tarvo::RemoteAPI::recommendationRequestBody(signature, base, "")),
                          unordered(tarvo::RemoteAPI::recommendationRequestBody(signature, base, "sites/web"))}));
    EXPECT_THAT(reports.arrived, UnorderedElementsAre("a", "b"));
    ASSERT_NE(part->recommendationFor("a"), nullptr);
    EXPECT_EQ(part->proofLine(), "proof 4\u00D7 \u00B7 2 failed");

    // The same questions, even spelled with other blanks and slashes, ask nothing.
    peer.reset();
    // " / " reduces to the root and "/sites/web/ " to sites/web. Both questions match ones already
    // answered, so no request goes out.
    part->askRecommendations({{server("a"), " / "}, {server("b"), "/sites/web/ "}});
    run();
    EXPECT_EQ(recommendRequests().size(), 0u);

    // Another folder is another question, for that server only.
    part->askRecommendations({{server("a"), "sites/app"}, {server("b"), "sites/web"}});
    run();
    requests = recommendRequests();
    // Only a's folder changed, so only a is asked. Its reply adds a third arrival, and b's earlier
    // answer stands.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(parseJson(requests[0]["body_text"].get<std::string>())["destination"], "sites/app");
    EXPECT_EQ(reports.arrived.size(), 3u);
}

TEST_F(ProjectInsightTest, AFailedReplyIsDroppedAndTheQuestionAskedAgain) {
    peer.setRecommendation(recommendationReply("deploy.sh", 1, 0));
    auto part = scanned({zipItem("app.zip", project)});
    // The next recommend request answers 500 once. Later requests get the reply set above.
    peer.addRule(Json{{"path", "/api/jobs/recommend"}, {"status", 500}, {"times", 1}});
    part->askRecommendations({{server("a"), ""}});
    run();
    EXPECT_EQ(recommendRequests().size(), 1u);
    EXPECT_TRUE(reports.arrived.empty());
    EXPECT_EQ(part->recommendationFor("a"), nullptr);
    EXPECT_EQ(part->proofLine(), "");

    // The failed question was not kept as answered, so asking the same thing again sends a second
    // request.
    part->askRecommendations({{server("a"), ""}});
    run();
    EXPECT_EQ(recommendRequests().size(), 2u);
    EXPECT_EQ(reports.arrived, std::vector<std::string>{"a"});
    // One server with one success and no failure: the failed part is left out of the proof line.
    EXPECT_EQ(part->proofLine(), "proof 1\u00D7");
}

TEST_F(ProjectInsightTest, EachServerIsShownTheInsightWithItsOwnReply) {
    peer.setRecommendation(recommendationReply("build.sh", 3, 0));
    auto part = scanned({zipItem("app.zip", project)});
    part->askRecommendations({{server("a"), ""}, {server("b"), ""}});
    run();
    // The insight server a's screen shows: the base insight with a's reply applied, so the
    // candidates are reranked.
    const tarvo::share::ShownInsight& a = part->shownFor("a");
    ASSERT_TRUE(a.insight().recommendation);
    ASSERT_FALSE(a.insight().shellCandidates.empty());
    EXPECT_EQ(a.insight().shellCandidates.front().path, "build.sh") << "the reply's script is ranked first";
    EXPECT_EQ(a.insight().baseShellCandidates, part->insight().baseShellCandidates);
    // Both servers got identical replies, so they share one shown insight and its generation.
    EXPECT_EQ(part->shownFor("b").generation(), a.generation()) << "the same list is one shown insight";

    // c was never asked. Its shown insight equals the base insight but carries a generation of its
    // own.
    const tarvo::share::ShownInsight& none = part->shownFor("c");
    EXPECT_FALSE(none.insight().recommendation);
    EXPECT_EQ(none.insight(), part->insight());
    EXPECT_NE(none.generation(), a.generation());
    // Asking again for c returns the same object while nothing changes, so a caller may keep the
    // reference.
    EXPECT_EQ(&part->shownFor("c"), &none) << "kept while it stays the same";

    // Another reply for one server is a new list for it alone.
    const std::uint64_t before = a.generation();
    peer.setRecommendation(recommendationReply("deploy.sh", 5, 0));
    // Only a's folder changes, so only a is asked and gets the deploy.sh reply. b keeps its list
    // and its generation.
    part->askRecommendations({{server("a"), "elsewhere"}, {server("b"), ""}});
    run();
    EXPECT_NE(part->shownFor("a").generation(), before);
    EXPECT_EQ(part->shownFor("a").insight().shellCandidates.front().path, "deploy.sh");
    EXPECT_EQ(part->shownFor("b").generation(), before);
}

// ---- Plans.

TEST_F(ProjectInsightTest, PlansAreResolvedForTheServersAndKeptWhileANewResolutionIsUnderWay) {
    auto part = scanned({zipItem("app.zip", project)});
    // Only a gets an automatic preset, so a's plan carries a preset and b's does not.
    part->rememberAutomaticPreset("a", deployDraft("a", "sites/app"), deployScript(*part));
    part->resolvePlans({server("a"), server("b")});
    // Resolution finishes on the queue, so plans stays null until run lets it land.
    EXPECT_EQ(part->plans(), nullptr) << "before the first resolution lands";
    run();
    EXPECT_EQ(reports.resolved, 1);
    const auto first = part->plans();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->serverIDs, (std::vector<std::string>{"a", "b"}));
    // With a preset, the plan takes the preset's folder and ignores the draft folder passed in.
    auto planA = part->planFor("a", "ignored");
    ASSERT_TRUE(planA && planA->preset);
    EXPECT_EQ(planA->destinationFolder, "sites/app");
    // Without a preset, the draft's folder is used, reduced from "/web/" to web.
    auto planB = part->planFor("b", "/web/");
    ASSERT_TRUE(planB);
    EXPECT_FALSE(planB->preset);
    EXPECT_EQ(planB->destinationFolder, "web") << "a plan without a preset takes the draft's folder";
    // A server outside the resolution has no plan.
    EXPECT_FALSE(part->planFor("c", ""));

    // The memory changes: until the new resolution lands the last one stands.
    part->rememberAutomaticPreset("b", deployDraft("b", "sites/b"), deployScript(*part));
    // Changing the memory does not discard the current plans. They stand until the next resolution
    // lands.
    EXPECT_EQ(part->plans(), first);
    part->resolvePlans({server("a"), server("b")});
    EXPECT_EQ(part->plans(), first);
    ASSERT_TRUE(part->planFor("a", ""));
    run();
    EXPECT_EQ(reports.resolved, 2);
    // The new resolution sees b's preset, so b's plan now carries it.
    ASSERT_NE(part->plans(), first);
    planB = part->planFor("b", "");
    ASSERT_TRUE(planB && planB->preset);
    EXPECT_EQ(planB->destinationFolder, "sites/b");

    // The servers change: the same.
    const auto second = part->plans();
    // Fewer servers also call for a new resolution, the third one counted.
    part->resolvePlans({server("a")});
    EXPECT_EQ(part->plans(), second);
    run();
    EXPECT_EQ(reports.resolved, 3);
    EXPECT_EQ(part->plans()->serverIDs, std::vector<std::string>{"a"});

    // What is current is not resolved again.
    part->resolvePlans({server("a")});
    // The same servers with nothing changed resolve nothing, so the count stays at three.
    run();
    EXPECT_EQ(reports.resolved, 3);
}

TEST_F(ProjectInsightTest, AResolutionOfAnotherProjectIsNeverReturned) {
    auto part = scanned({zipItem("app.zip", project)});
    const std::string firstDigest = part->insight().projectSignature->exactDigest;
    part->resolvePlans({server("a")});
    run();
    ASSERT_TRUE(part->plans());

    // Another project: the last one's plans go at once, and one under way never lands.
    part->resolvePlans({server("a"), server("b")});
    // A resolution is under way when the new items are set. Starting the scan drops the current
    // plans at once.
    part->setItems(tarvo::share::separateSidecars({zipItem("other.zip", {{"run.sh", "echo run\n"}})}), std::nullopt);
    part->startScan();
    EXPECT_EQ(part->plans(), nullptr);
    // The pending resolution was made for the first project, so it is discarded when it lands, and
    // resolved stays at one.
    run();
    EXPECT_EQ(reports.resolved, 1);
    ASSERT_TRUE(part->insight().projectSignature);
    EXPECT_NE(part->insight().projectSignature->exactDigest, firstDigest);
    EXPECT_EQ(part->plans(), nullptr);

    part->resolvePlans({server("a")});
    run();
    EXPECT_EQ(reports.resolved, 2);
    ASSERT_TRUE(part->plans());
    // A resolution records the digest of the project it was made for.
    EXPECT_EQ(part->plans()->projectDigest, part->insight().projectSignature->exactDigest);
}

// ---- The memory.

TEST_F(ProjectInsightTest, AnAutomaticPresetKeepsTheFolderAsLearningDoes) {
    auto part = scanned({zipItem("app.zip", project)});
    // Each draft folder paired with what both the automatic preset and the learned recipe store.
    // Blanks and outer slashes go, and both "/" and "" store the root as empty.
    const struct {
        const char* draftFolder;
        const char* stored;
    } cases[] = {{"/", ""}, {"", ""}, {" /sites/app/ ", "sites/app"}, {"uploads", "uploads"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draftFolder);
        // Fresh server ids in every case keep each preset apart in the one store.
        const std::string remembered = "r" + std::to_string(n);
        const std::string learnt = "l" + std::to_string(n++);
        part->rememberAutomaticPreset(remembered, deployDraft(remembered, c.draftFolder), deployScript(*part));
        // The upload learns the folder the file went to, as text.
        const std::string folderText = tarvo::share::folderPathText(tarvo::share::folderPathFromText(c.draftFolder));
        part->learnFromStartedRecipe(
            tarvo::share::learnedRecipe(learnt, deployDraft(learnt, c.draftFolder), folderText, deployScript(*part)));
        // Read back through a new store, as a later share would read it.
        const tarvo::SmartSharePreset* preset = storedPreset(remembered);
        ASSERT_TRUE(preset);
        EXPECT_TRUE(preset->isExplicitAutomatic);
        EXPECT_EQ(preset->destinationFolder, c.stored);
        EXPECT_EQ(preset->selectedScriptPaths, std::vector<std::string>{"deploy.sh"});
        const tarvo::SmartSharePreset* lesson = storedPreset(learnt);
        ASSERT_TRUE(lesson);
        EXPECT_EQ(lesson->destinationFolder, c.stored);
    }

    // The next share's plan goes to the root, not to the draft's folder.
    auto next = scanned({zipItem("app.zip", project)});
    // r0 was remembered with "/", stored as the root. Its plan uses that root and ignores
    // "elsewhere".
    next->resolvePlans({server("r0")});
    run();
    const auto plan = next->planFor("r0", "elsewhere");
    ASSERT_TRUE(plan && plan->preset);
    EXPECT_EQ(plan->destinationFolder, "");
}

TEST_F(ProjectInsightTest, TheAutomaticConfigurationIsStoredForTheNextShare) {
    auto before = makePart();
    // This part has not scanned, so it has no project signature, and both calls store nothing.
    before->rememberAutomaticPreset("a", deployDraft("a", "x"), {});
    before->rememberAutomaticConfiguration(tarvo::share::ServerMode::multi, {"a", "b"}, "a",
                                           tarvo::share::MultiDispatchMode::all);
    EXPECT_FALSE(store->object(tarvo::SmartSharePresetMemoryStore::presetsKey))
        << "nothing before the project is known";
    EXPECT_FALSE(store->object(tarvo::SmartSharePresetMemoryStore::automaticConfigurationsKey));

    auto part = scanned({zipItem("app.zip", project)});
    // No configuration has been remembered for this project yet.
    EXPECT_FALSE(part->automaticConfiguration());
    // The on-screen server is not addressed: the first addressed one is the active one.
    part->rememberAutomaticConfiguration(tarvo::share::ServerMode::multi, {"a", "b"}, "z",
                                         tarvo::share::MultiDispatchMode::oneByOne);
    ASSERT_TRUE(part->automaticConfiguration()) << "the memory's while no resolution is current";

    // A new part on the same project finds the configuration through its signature.
    auto next = scanned({zipItem("app.zip", project)});
    const auto configuration = next->automaticConfiguration();
    ASSERT_TRUE(configuration);
    // Modes are stored under their raw names.
    EXPECT_EQ(configuration->serverModeRaw, "multi");
    EXPECT_EQ(configuration->selectedServerIDs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(configuration->activeServerID, "a");
    EXPECT_EQ(configuration->multiDispatchModeRaw, "oneByOne");
    // Reads true, though no argument of rememberAutomaticConfiguration named it.
    EXPECT_TRUE(configuration->preferRegularForLinkedDeployment);
    next->resolvePlans({server("a"), server("b")});
    run();
    ASSERT_TRUE(next->plans());
    // The resolved plans carry the same configuration the memory returned.
    EXPECT_EQ(next->plans()->automaticConfiguration, configuration);

    // The project's remembered choices, as another share reads them.
    tarvo::share::ShareSettings another(store);
    const auto signature = next->insight().projectSignature;
    // A ShareSettings built on the store alone reads what was remembered for this signature. c was
    // never selected, so only a and b come back.
    EXPECT_EQ(another.rememberedProjectMode(signature), tarvo::share::ServerMode::multi);
    EXPECT_EQ(another.rememberedProjectSelection({server("a"), server("b"), server("c")}, signature),
              (std::set<std::string>{"a", "b"}));
}

TEST_F(ProjectInsightTest, AMemoryThatCannotBeReadIsSetAsideAndTold) {
    // Presets stored as a string rather than a list cannot be read.
    store->set(tarvo::SmartSharePresetMemoryStore::presetsKey, PropertyList(std::string("not a list")));
    auto part = makePart();
    // The part starts with an empty memory instead of failing, and one notice goes out through
    // settings.
    EXPECT_TRUE(part->memory().presets().empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_FALSE(store->object(tarvo::SmartSharePresetMemoryStore::presetsKey)) << "moved aside, not written over";
}

}  // namespace
}  // namespace share_test
