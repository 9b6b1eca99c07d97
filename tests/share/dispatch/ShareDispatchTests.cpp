// The send part on its own, over loopback sockets: a frozen request carried out against the
// loopback server (emit, upload with its recipe, several servers, a linked deployment), what the
// server recorded beside what the part shows (status, progress, run states, ledger), refusals
// that send nothing, and Cancel in the middle of a send.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "TarvoShareExtension/Remote/URLSessionHTTPTransport.h"
#include "TarvoShareExtension/Remote/URLSessionStreamTransport.h"
#include "TarvoShareExtension/Share/Dispatch/ShareDispatch.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentApproval.h"
#include "TarvoShareExtension/Share/Model/PostUploadJob.h"
#include "TarvoShareExtension/Share/Model/SendState.h"
#include "platform/concurrency/BackgroundQueue.h"
#include "platform/extension/NSItemProvider.h"
#include "tests/peer/PeerServer.h"
#include "tests/share/ShareTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

namespace tarvo::share {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using share_test::unordered;

// The threads and the upload engine of these tests. Never destroyed: a network thread may still
// be finishing with them when a test has ended.
platform::BackgroundQueue& backgroundQueue() {
    // The queue is created on first use through a static pointer and is never deleted, so no
    // destructor runs at exit. It has two threads, shared by every test.
    static auto* background = new platform::BackgroundQueue(2);
    return *background;
}
RemoteTransfer& remoteTransfer() {
    // The transfer engine runs on that same background queue, so the two share one process-long
    // lifetime across all tests.
    static auto* engine = new RemoteTransfer(backgroundQueue());
    return *engine;
}

// Parses the body the loopback server recorded as text. at() throws when the request has no
// body_text.
Json bodyOf(const Json& request) { return platform::parseJson(request.at("body_text").get<std::string>()); }

// What the screen would draw at a change: everything the part shows.
struct Shown {
    // The fields mirror what ShareDispatch exposes: busy, status, progress, run states per server
    // id, and the ledger.
    bool busy = false;
    std::string status;
    UploadProgressShown progress;
    std::map<std::string, std::string> runStates;
    SendLedger ledger;
    // Defaulted equality lets waitForEnd compare the snapshot taken at the last change with the
    // current state, field by field.
    bool operator==(const Shown&) const = default;
};

class ShareDispatchTest : public ::testing::Test {
protected:
    // The item-file helper gets the test's main queue for its callbacks and the shared background
    // queue for work, and zips folders into temp/items. That folder is created before the first
    // send can use it.
    ShareDispatchTest() {
        files = std::make_shared<SharedItemFiles>(SharedItemFiles::World{
            platform::Executor(queue.executor()), platform::Executor(backgroundQueue().executor()),
            (temp / "items").string(), FolderZipOptions{}});
        fs::create_directories(temp / "items");
        dispatch = makeDispatch();
    }
    // A send part of its own (a cancelled one starts nothing more), telling this fixture.
    std::shared_ptr<ShareDispatch> makeDispatch() {
        ShareDispatch::World world{queue, remoteTransfer(), session(), files};
        // With no parseable URL or an empty token there is no file API. That is how the "no usable
        // token" upload case ends with "Invalid server URL or token." without a request. Each API
        // takes a fresh session from session(), so the destructor can fence it.
        world.makeFileAPI = [this](const ServerProfile& server) -> std::optional<RemoteAPI> {
            const auto url = server.urlValue();
            if (!url || server.token.empty()) return std::nullopt;
            return RemoteAPI(RemoteConfig{*url, server.token}, std::make_shared<URLSessionHTTPTransport>(session()),
                             std::make_shared<URLSessionStreamTransport>());
        };
        // Every server gets the same delivery with a fixed relay token and device id. The
        // end-to-end upload test rebuilds it with the same call to check the notify fields the job
        // carried.
        world.notificationDelivery = [](const ServerProfile& server) {
            return notificationDelivery(server, "", "relay-token", "device-1");
        };
        // Records "title | message" first, then runs onQuestion, so a test can cancel while the
        // question is open. It then takes the next queued answer. Once the queue is empty every
        // answer is Skip (false), and the coroutine completes without suspending.
        world.askToDeploy = [this](std::string title, std::string message) -> platform::Async<bool> {
            questions.push_back(title + " | " + message);
            if (onQuestion) onQuestion();
            bool deploy = false;
            if (!answers.empty()) {
                deploy = answers.front();
                answers.pop_front();
            }
            co_return deploy;
        };
        // Records each server id as its draft is dispatched, including servers whose send then
        // fails.
        world.sending = [this](const Draft& d) { sent.push_back(d.serverId); };
        // Learned recipes are kept as "server folder scriptCount", so "a sites/demo 1" means one
        // selected script.
        world.learn = [this](const tarvo::SmartShareLearnedRecipe& recipe) {
            learned.push_back(recipe.serverID + " " + recipe.draftFolder + " " +
                              std::to_string(recipe.selectedScriptPaths.size()));
        };
        world.saveHandoff = [this](const ShareLaunchHandoff& handoff) { handoffs.push_back(handoff); };
        world.completeRequest = [this] { ++completions; };
        world.requestCancelled = [this] { return requestCancelled; };
        ShareDispatch::Events events;
        // Every change snapshots the whole shown state, so a state that changed without a change
        // event shows up as a mismatch in waitForEnd.
        events.changed = [this] {
            ++changes;
            lastShown = shown();
        };
        events.endedWithoutCompleting = [this] { ++endedWithoutCompleting; };
        return ShareDispatch::make(std::move(world), std::move(events));
    }
    // The dispatch is released first, then its tasks get 30 s to end (a task still running fails
    // the test), then the queue is drained before the session fences below.
    ~ShareDispatchTest() override {
        dispatch.reset();
        EXPECT_TRUE(queue.endTasks(30000ms)) << "a task of the send did not end once cancelled";
        queue.drain();
        // A network thread's last act for an exchange is to post the reply to this queue, and it
        // may still be inside that post (waking the queue) after the reply has run here. A
        // session's strand runs one handler at a time: once a no-op posted to each strand has
        // run, no thread is still posting, and the queue may go.
        for (const auto& s : sessions) {
            // The no-op and the wait are per session, one after another. Each waits on that
            // session's strand, so every session the test made is quiet before the queue is
            // destroyed.
            std::promise<void> passed;
            boost::asio::post(s->delegateExecutor(), [&passed] { passed.set_value(); });
            passed.get_future().wait();
        }
    }
    // A session for the send, fenced when the test ends.
    std::shared_ptr<platform::URLSession> session() {
        // Each call makes a new session and keeps it. Sessions pile up over every makeDispatch and
        // file API call, and all of them are fenced.
        sessions.push_back(platform::URLSession::make());
        return sessions.back();
    }

    // The five fields are read in the order Shown declares them, so the aggregate initialisation
    // matches.
    Shown shown() const {
        return Shown{dispatch->isBusy(), dispatch->status(), dispatch->progress(), dispatch->runStates(),
                     dispatch->ledger()};
    }

    // A server at the loopback server, its receptionist included.
    ServerProfile server(const std::string& id, const std::string& name) const {
        // Both tokens come from the loopback server's options. Tests blank or replace them to
        // provoke failures.
        ServerProfile s;
        s.id = id;
        s.name = name;
        s.urlString = peer.baseURL();
        s.token = peer.options().token;
        s.receptionistToken = peer.options().receptionistToken;
        return s;
    }
    static Draft emitDraft(const std::string& serverId) {
        Draft d;
        d.serverId = serverId;
        d.action = ShareAction::emit;
        // The kind names its server, so emittedKinds tells which server's draft was posted.
        d.kind = "kind-" + serverId;
        return d;
    }
    static std::shared_ptr<platform::NSItemProvider> textItem(const std::string& text) {
        return platform::NSItemProvider::withItem(text, "public.plain-text");
    }
    static std::shared_ptr<platform::NSItemProvider> pathItem(const fs::path& path) {
        return platform::NSItemProvider::contentsOf(path.string());
    }
    // A project folder: deploy.sh writes deployed.txt beside itself.
    fs::path makeProject() const {
        // Unlike the shared fixture, the script prints nothing after writing deployed.txt. The
        // end-to-end test waits for that file.
        const fs::path dir = temp / "shared/project";
        tarvo_test::writeFile(dir / "deploy.sh", "#!/bin/sh\necho deployed > deployed.txt\n");
        tarvo_test::writeFile(dir / "site/index.html", "<h1>demo</h1>\n");
        return dir;
    }
    // What the scan of the project's archive would have found.
    static ArtifactInsight projectInsight() {
        ArtifactInsight insight;
        insight.state = ArtifactInsightState::ready();
        insight.filename = "project.zip";
        insight.isZip = true;
        // The fingerprint string is the same in the signature and in the candidate, so the
        // candidate matches the signature's script.
        insight.projectSignature = ArtifactProjectSignature{
            "exact", "paths", "content", {"deploy.sh", "site/index.html"}, {}, {{"deploy.sh", "0badf00d:55"}}};
        insight.baseShellCandidates = {share_test::candidate("deploy.sh", "deploy.sh", std::string("0badf00d:55"))};
        insight.shellCandidates = insight.baseShellCandidates;
        return insight;
    }
    // A single send keeps the request's default kind, and its screen action comes from the draft.
    SendRequest single(const ServerProfile& s, Draft d, ProviderList items) const {
        SendRequest r;
        r.screenAction = d.action;
        r.servers = {{s, std::move(d)}};
        r.items = std::move(items);
        return r;
    }
    // The screen action follows the first server's draft and stays at its default when no server
    // is given, as in the "no server selected" refusal.
    SendRequest multi(MultiDispatchMode mode, std::vector<ServerSend> servers, ProviderList items) const {
        SendRequest r;
        r.kind = SendRequest::Kind::multi;
        r.dispatchMode = mode;
        if (!servers.empty()) r.screenAction = servers.front().draft.action;
        r.servers = std::move(servers);
        r.items = std::move(items);
        return r;
    }
    // A deployment ticket of three targets at the loopback server: t1 and t2 can be approved.
    NVKLinkedDeployment deployment(const std::string& capability = "cap-1") const {
        // t3 cannot be approved, so selecting all three posts only t1 and t2 and the ledger
        // addresses two.
        NVKLinkedDeployment d;
        d.schema = "nvk.deployment.shareTicket.v1";
        d.capabilityURL = peer.nvkApprovalURL(capability);
        for (const char* id : {"t1", "t2", "t3"}) {
            NVKLinkedTarget t;
            t.id = id;
            t.label = std::string("Target ") + id;
            t.serverName = std::string("Server ") + id;
            t.canApprove = std::string(id) != "t3";
            t.execution.destination = std::string("apps/") + id;
            t.execution.action = "deploy";
            d.targets.push_back(t);
        }
        return d;
    }
    // A linked send carries no items; the targets are the work, and all three are selected.
    SendRequest linked(MultiDispatchMode mode, const std::string& capability = "cap-1") const {
        SendRequest r;
        r.kind = SendRequest::Kind::linked;
        r.dispatchMode = mode;
        r.linkedDeployment = deployment(capability);
        r.selectedLinkedTargetIDs = {"t1", "t2", "t3"};
        return r;
    }
    static NVKInteractionReplyTicket replyTicket() {
        NVKInteractionReplyTicket t;
        t.schema = "nvk.interaction.reply-ticket.v1";
        t.targetId = "browser-3";
        t.targetLabel = "NVK Browser";
        t.capabilityURL = "https://nvk.example/reply/abc";
        return t;
    }

    // Starts the send and runs the queue until it has ended; the screen drawn at the last change
    // shows what the part holds then.
    void send(SendRequest request, std::chrono::milliseconds limit = 60000ms) {
        // Starts and waits; the request is moved in, so a case table's request is copied at the
        // call.
        dispatch->start(std::move(request));
        waitForEnd(limit);
    }
    void waitForEnd(std::chrono::milliseconds limit = 60000ms) {
        // The send has ended once it is no longer running. The idle run then lets its last posted
        // events land, and the check after it fails when the final state was never reported.
        ASSERT_TRUE(queue.runUntil([&] { return !dispatch->isRunning(); }, limit)) << peer.log();
        queue.runUntilIdle(10000ms);
        EXPECT_EQ(lastShown, shown()) << "a change was not reported";
    }
    // Reads X-Event-Kind from each /emit request in the order the server received them, matching
    // the header name exactly, with case.
    std::vector<std::string> emittedKinds() const {
        std::vector<std::string> kinds;
        for (const auto& r : peer.requestsTo("/emit")) {
            for (const auto& h : r["headers"]) {
                if (h[0].get<std::string>() == "X-Event-Kind") kinds.push_back(h[1].get<std::string>());
            }
        }
        return kinds;
    }

    // Declared before the queue and the dispatch, so it is destroyed after them and outlives the
    // destructor's fences.
    peer::PeerServer peer;
    tarvo_test::TempDir temp{"dispatch"};
    platform::MainQueue queue;
    std::vector<std::shared_ptr<platform::URLSession>> sessions;
    std::shared_ptr<SharedItemFiles> files;
    std::shared_ptr<ShareDispatch> dispatch;

    // What the rest of the share was told or asked.
    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::function<void()> onQuestion;
    std::vector<std::string> sent;
    std::vector<std::string> learned;
    std::vector<ShareLaunchHandoff> handoffs;
    int completions = 0;
    bool requestCancelled = false;
    int changes = 0;
    Shown lastShown;
    int endedWithoutCompleting = 0;
};

TEST_F(ShareDispatchTest, AnEmitPostsEachItemAndCompletesTheShare) {
    // openOnNextLaunch is set on the draft, and exactly one handoff for server a is expected at
    // the end.
    Draft d = emitDraft("a");
    d.openOnNextLaunch = true;
    SendRequest r = single(server("a", "Box"), d, {textItem("one"), textItem("two")});
    r.sourceBundleID = "com.example.notes";
    dispatch->start(r);
    // At once, before the task has run a step.
    EXPECT_TRUE(dispatch->isBusy());
    EXPECT_EQ(dispatch->status(), kPreparingText);
    EXPECT_FALSE(dispatch->progress().shown) << "an emit shows no upload progress";
    waitForEnd();

    // Two items give two posts, each with the single server's kind.
    EXPECT_EQ(emittedKinds(), (std::vector<std::string>{"kind-a", "kind-a"}));
    EXPECT_EQ(dispatch->status(), "Sent");
    EXPECT_TRUE(dispatch->completed());
    EXPECT_FALSE(dispatch->isBusy());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(endedWithoutCompleting, 0);
    // A single emit send addresses one server, and the ledger records it as "Box" with the action
    // "Send".
    EXPECT_EQ(dispatch->ledger(), (SendLedger{false, 1, {{"Box", "Send"}}}));
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].serverId, "a");
    EXPECT_EQ(dispatch->cancelledAfterText(), std::nullopt);
}

// Each way an emit fails: the share stays open, nothing is claimed as done.
TEST_F(ShareDispatchTest, AnEmitThatFails) {
    struct Case {
        const char* name;
        std::string receptionistToken;  // " ": none, the server's token blank too
        std::optional<Json> rule;
        std::string status;  // exact, or the beginning with a "…" at its end
        std::size_t emits;
    };
    // A blank token fails before any request; a refused token and a 500 each make exactly one
    // post.
    const std::vector<Case> cases = {
        {"blank token", " ", std::nullopt, "Missing receptionist token.", 0},
        {"token refused", "wrong", std::nullopt, "Done with 1 error(s):\nAuthentication failed for Box", 1},
        {"server error", "", Json{{"path", "/emit"}, {"status", 500}, {"body", "queue full"}},
         "Done with 1 error(s):\n…", 1},
    };
    // Each case resets the server's requests and the failure counter, so every case must end
    // without completing exactly once.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        peer.reset();
        endedWithoutCompleting = 0;
        if (k.rule) peer.addRule(*k.rule);
        ServerProfile s = server("a", "Box");
        // An empty string keeps the profile's receptionist token. " " sets a blank one and also
        // clears the server token, so no token is left to fall back on.
        if (!k.receptionistToken.empty()) s.receptionistToken = k.receptionistToken;
        if (k.receptionistToken == " ") s.token.clear();
        send(single(s, emitDraft("a"), {textItem("one")}));
        if (k.status.ends_with("…")) {
            // "…" is three bytes in UTF-8, so dropping size-3 bytes strips it, and rfind at 0
            // equal to 0 checks that the status starts with the rest.
            EXPECT_EQ(dispatch->status().rfind(k.status.substr(0, k.status.size() - 3), 0), 0u) << dispatch->status();
        } else {
            EXPECT_EQ(dispatch->status(), k.status);
        }
        EXPECT_EQ(peer.requestsTo("/emit").size(), k.emits);
        EXPECT_FALSE(dispatch->isBusy());
        EXPECT_FALSE(dispatch->completed());
        EXPECT_TRUE(dispatch->ledger().done.empty());
        EXPECT_EQ(endedWithoutCompleting, 1);
    }
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(handoffs.empty());
}

TEST_F(ShareDispatchTest, AnUploadWithItsRecipeEndToEnd) {
    Draft d = share_test::uploadDraft("a", "sites/demo", PostUploadAction::unzipThenRun);
    d.deployWorkingDirectory = PostUploadWorkingDirectory::extractedFolder;
    d.deployCommand = "bash './deploy.sh'";
    d.openOnNextLaunch = true;
    d.selectedScriptPaths = {"deploy.sh"};
    SendRequest r = single(server("a", "Box"), d, {pathItem(makeProject())});
    r.insight = projectInsight();
    r.interactionReply = replyTicket();
    r.returnResult = true;
    // The returned result and the reply ticket are frozen into the request at start; the submit
    // below must carry that ticket.
    dispatch->start(r);
    // An upload shows progress at once, with fraction 0 and the preparing detail.
    EXPECT_EQ(dispatch->progress(), (UploadProgressShown{true, 0, "Preparing upload\u2026"}));
    // Clearing does nothing while the send runs; only an ended send's progress can be cleared.
    dispatch->clearFinishedProgress();
    EXPECT_TRUE(dispatch->progress().shown) << "not while the send runs";
    waitForEnd();

    // Uploaded and verified, then the job, then the observation.
    std::vector<std::string> order;
    // Only the upload, the verify and the job paths are kept, to check their order: /ws/cmd
    // uploads, /api/stat verifies, then submit, then the observation.
    for (const auto& request : peer.requests()) {
        const std::string path = request.value("path", "");
        if (path == "/ws/cmd" || path == "/api/stat" || path.starts_with("/api/jobs/")) order.push_back(path);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"/ws/cmd", "/api/stat", "/api/jobs/submit", "/api/jobs/artifact-observation"}));
    // The shared folder arrives zipped, under the insight's filename, inside the draft's folder.
    EXPECT_TRUE(fs::is_regular_file(fs::path(peer.filesRoot()) / "sites/demo/project.zip"));
    const Json submit = bodyOf(peer.requestsTo("/api/jobs/submit").at(0));
    const Json& policy = submit["execution"]["run_policy"];
    EXPECT_EQ(unordered(policy["interaction_reply"]), unordered(interactionReplyJson(replyTicket())))
        << "the frozen reply ticket";
    // Every notify field the job carried equals the delivery the fixture's world builds for this
    // server.
    for (const auto& [key, value] : notificationDelivery(server("a", "Box"), "", "relay-token", "device-1").fields()) {
        EXPECT_EQ(policy["notify"][key], value) << key;
    }
    // The submit's script_path is the draft's one selected script.
    EXPECT_EQ(submit["script_path"], "deploy.sh");
    const Json observation = bodyOf(peer.requestsTo("/api/jobs/artifact-observation").at(0));
    // The observation's remote path is the draft's folder joined with the archive's name.
    EXPECT_EQ(observation["remote_path"], "sites/demo/project.zip");

    // The server ran it.
    ASSERT_TRUE(queue.runUntil(
        [&] { return fs::exists(fs::path(peer.filesRoot()) / "sites/demo/project/deployed.txt"); }, 20000ms))
        << peer.jobs().dump();
    const Json job = peer.jobs().at(0);

    // The status puts the run id before the job id, as uploadCompletionMessage does.
    EXPECT_EQ(dispatch->status(), "Run accepted \u00b7 " + job["run_id"].get<std::string>() + " \u00b7 " +
                                      job["job_id"].get<std::string>());
    EXPECT_TRUE(dispatch->completed());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(dispatch->ledger(), (SendLedger{false, 1, {{"Box", "Upload + Run", "accepted"}}}));
    EXPECT_EQ(learned, (std::vector<std::string>{"a sites/demo 1"}));
    ASSERT_EQ(handoffs.size(), 1u);
    // The handoff opens the draft's destination folder.
    EXPECT_EQ(handoffs[0].kind, "open_dir");
    EXPECT_EQ(handoffs[0].path, "sites/demo");
    // After the end the bar stays shown at 1.0 until it is cleared, which now empties it.
    EXPECT_TRUE(dispatch->progress().shown);
    EXPECT_EQ(dispatch->progress().fraction, 1.0f);
    dispatch->clearFinishedProgress();
    EXPECT_EQ(dispatch->progress(), UploadProgressShown{}) << "the ended send's progress goes";
}

// Each way an upload fails: its text, and what the server never saw.
TEST_F(ShareDispatchTest, AnUploadThatFails) {
    struct Case {
        const char* name;
        bool blankToken;
        PostUploadAction recipe;
        std::optional<Json> rule;
        std::string status;  // exact, or the beginning with a "…" at its end
        bool uploads;        // the item reached the server
    };
    // The token and zip checks fail before any byte is sent. A refused submission fails after the
    // file has arrived. A stream error on /ws/cmd leaves no file.
    const std::vector<Case> cases = {
        {"no usable token", true, PostUploadAction::none, std::nullopt, "Invalid server URL or token.", false},
        {"not a zip to unzip", false, PostUploadAction::unzip, std::nullopt,
         "The recipe needs a zip: note.txt is not one.", false},
        {"submission refused", false, PostUploadAction::run,
         Json{{"path", "/api/jobs/submit"}, {"status", 500}, {"body", "database locked"}},
         "Done with 1 error(s):\n1/1: …", true},
        {"stream error", false, PostUploadAction::none,
         Json{{"path", "/ws/cmd"},
              {"script", Json::array({Json{{"json", Json{{"stream", "error"}, {"data", "disk full"}}}}})}},
         "Done with 1 error(s):\n1/1: …", false},
    };
    const fs::path note = temp / "shared/note.txt";
    tarvo_test::writeFile(note, "hello\n");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        peer.reset();
        // The refused-submission case leaves inbox/note.txt behind, so the folder is removed
        // before each case; otherwise the stream-error case after it would find a file it never
        // sent.
        fs::remove_all(fs::path(peer.filesRoot()) / "inbox");
        if (k.rule) peer.addRule(*k.rule);
        ServerProfile s = server("a", "Box");
        if (k.blankToken) s.token.clear();
        Draft d = share_test::uploadDraft("a", "inbox", k.recipe);
        // A run recipe gets a command; the other cases send none.
        if (k.recipe == PostUploadAction::run) d.deployCommand = "cat note.txt";
        send(single(s, d, {pathItem(note)}));
        if (k.status.ends_with("…")) {
            EXPECT_EQ(dispatch->status().rfind(k.status.substr(0, k.status.size() - 3), 0), 0u) << dispatch->status();
        } else {
            EXPECT_EQ(dispatch->status(), k.status);
        }
        EXPECT_EQ(fs::exists(fs::path(peer.filesRoot()) / "inbox/note.txt"), k.uploads);
        // No failed upload reports an observation, including the one whose file did arrive.
        EXPECT_TRUE(peer.requestsTo("/api/jobs/artifact-observation").empty());
        EXPECT_FALSE(dispatch->isBusy());
        EXPECT_FALSE(dispatch->completed());
        EXPECT_TRUE(dispatch->ledger().done.empty()) << "nothing counts as done";
    }
    EXPECT_EQ(completions, 0);
    // Each failing case ends without completing exactly once, so the count equals the number of
    // cases.
    EXPECT_EQ(endedWithoutCompleting, static_cast<int>(cases.size()));
    EXPECT_TRUE(handoffs.empty());
    EXPECT_TRUE(learned.empty());
}

// Refused before anything goes anywhere: its text, no upload progress, not a byte sent.
TEST_F(ShareDispatchTest, ARefusedSendSendsNothing) {
    struct Case {
        const char* name;
        SendRequest request;
        std::string status;
    };
    // A refusal set on the request is shown as given, and nothing is sent.
    SendRequest withRefusal = single(server("a", "Box"), share_test::uploadDraft("a", "x"), {textItem("x")});
    withRefusal.refusal = "The recipe needs a zip: x is not one.";
    SendRequest noServer = single(server("a", "Box"), share_test::uploadDraft("a", "x"), {textItem("x")});
    noServer.servers.clear();
    SendRequest noLinkedTicket = linked(MultiDispatchMode::all);
    noLinkedTicket.linkedDeployment.reset();
    // Only t3 is selected, and it cannot be approved, so no target is left to post.
    SendRequest noLinkedTarget = linked(MultiDispatchMode::all);
    noLinkedTarget.selectedLinkedTargetIDs = {"t3"};
    const std::vector<Case> cases = {
        {"no items", single(server("a", "Box"), share_test::uploadDraft("a", "x"), {}), "No items to share."},
        {"a recipe that cannot apply", withRefusal, "The recipe needs a zip: x is not one."},
        {"no server", noServer, "No server configured."},
        {"no server selected", multi(MultiDispatchMode::all, {}, {textItem("x")}), "Select at least one server."},
        {"no linked ticket", noLinkedTicket, "Linked deployment context is unavailable."},
        {"no approvable target", noLinkedTarget, "Select at least one unfinished target."},
    };
    // The same dispatch serves every case; a refused send is not a cancel, so it still takes the
    // next request.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        send(k.request);
        EXPECT_EQ(dispatch->status(), k.status);
        EXPECT_FALSE(dispatch->isBusy());
        EXPECT_FALSE(dispatch->progress().shown);
        EXPECT_TRUE(sent.empty());
    }
    // Across all six cases the loopback server saw no request at all.
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_EQ(endedWithoutCompleting, static_cast<int>(cases.size()));
    EXPECT_EQ(completions, 0);
}

// Every server in list order with its own draft: what each server's state ends as, and how the
// whole send ends.
TEST_F(ShareDispatchTest, AllServersAtOnce) {
    struct Case {
        const char* name;
        bool blankTokenOnB;
        std::map<std::string, std::string> states;
        std::string status;
        bool completes;
    };
    const std::vector<Case> cases = {
        {"every server",
         false,
         {{"a", "Succeeded"}, {"b", "Succeeded"}, {"c", "Succeeded"}},
         "Deployed to 3 servers: Send \u2192 A, B, C",
         true},
        {"one cannot be reached",
         true,
         {{"a", "Succeeded"}, {"b", "Failed \u00b7 Missing receptionist token."}, {"c", "Succeeded"}},
         "2 succeeded \u00b7 1 failed\nB: Missing receptionist token.\nDone: Send \u2192 A, C",
         false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        peer.reset();
        sent.clear();
        completions = 0;
        std::vector<ServerSend> servers;
        for (const char* id : {"a", "b", "c"}) {
            // Each server is named by its id's capital letter, as the summaries expect ("A, B,
            // C").
            ServerProfile s = server(id, std::string(1, char(std::toupper(id[0]))));
            // With both tokens blank, b fails before any request while a and c still go ahead.
            if (k.blankTokenOnB && std::string(id) == "b") {
                s.token.clear();
                s.receptionistToken = " ";
            }
            servers.push_back({s, emitDraft(id)});
        }
        send(multi(MultiDispatchMode::all, servers, {textItem("note")}));
        // b is recorded even when it fails, so sending marks a server being dispatched, not one
        // that succeeded.
        EXPECT_EQ(sent, (std::vector<std::string>{"a", "b", "c"})) << "each server's draft, as it goes";
        EXPECT_EQ(dispatch->runStates(), k.states);
        EXPECT_EQ(dispatch->status(), k.status);
        EXPECT_EQ(dispatch->completed(), k.completes);
        // The whole send completes once, and only when every server succeeded.
        EXPECT_EQ(completions, k.completes ? 1 : 0) << "one completion for the whole send";
        // addressed counts every server, failed ones included.
        EXPECT_EQ(dispatch->ledger().addressed, 3u);
        EXPECT_FALSE(dispatch->isBusy());
    }
    // The server is reset at the start of each case, so only the second case's posts remain: a and
    // c, b having failed.
    EXPECT_EQ(emittedKinds(), (std::vector<std::string>{"kind-a", "kind-c"}));
}

TEST_F(ShareDispatchTest, AnEmitAndAnUploadInOneSend) {
    const fs::path note = temp / "shared/note.txt";
    // 4096 bytes are checked byte for byte after the upload.
    tarvo_test::writeFile(note, std::string(4096, 'n'));
    send(multi(MultiDispatchMode::all,
               {{server("a", "A"), emitDraft("a")}, {server("b", "B"), share_test::uploadDraft("b", "drop")}},
               {pathItem(note)}));
    EXPECT_EQ(dispatch->status(), "Deployed to 2 servers: Send \u2192 A \u00b7 Upload \u2192 B");
    EXPECT_EQ(tarvo_test::readFile(fs::path(peer.filesRoot()) / "drop/note.txt"), std::string(4096, 'n'));
    EXPECT_EQ(peer.requestsTo("/emit").size(), 1u);
    // Progress appears as soon as any server uploads; an emit shown first does not hide it.
    EXPECT_TRUE(dispatch->progress().shown) << "the upload showed its progress, though the send began with an emit";
    EXPECT_EQ(dispatch->progress().fraction, 1.0f);
}

// One by one: a skipped server does not count toward the next question's ordinal.
TEST_F(ShareDispatchTest, OneByOneAsksBeforeEachServer) {
    std::vector<ServerSend> servers;
    for (const char* id : {"a", "b", "c"})
        servers.push_back({server(id, std::string(1, char(std::toupper(id[0])))), emitDraft(id)});
    // a is skipped, b and c deployed.
    answers = {false, true, true};
    send(multi(MultiDispatchMode::oneByOne, servers, {textItem("note")}));
    // The ordinal is one more than the number deployed so far, over the full count: skipping A
    // leaves B at "1 of 3", and C becomes "2 of 3".
    EXPECT_EQ(questions, (std::vector<std::string>{"Deploy 1 of 3? | A\nEmit \u2192 kind-a",
                                                   "Deploy 1 of 3? | B\nEmit \u2192 kind-b",
                                                   "Deploy 2 of 3? | C\nEmit \u2192 kind-c"}));
    EXPECT_EQ(dispatch->runStates(),
              (std::map<std::string, std::string>{{"a", "Skipped"}, {"b", "Succeeded"}, {"c", "Succeeded"}}));
    EXPECT_EQ(emittedKinds(), (std::vector<std::string>{"kind-b", "kind-c"}));
    EXPECT_EQ(dispatch->status(), "Deployed to 2 servers: Send \u2192 B, C");
    EXPECT_EQ(completions, 1);

    // Every server skipped: nothing deployed, the share stays open.
    peer.reset();
    // The same dispatch takes a second send because the first was not cancelled.
    // endedWithoutCompleting is 1 because the first send completed.
    answers = {false, false, false};
    send(multi(MultiDispatchMode::oneByOne, servers, {textItem("note")}));
    EXPECT_EQ(dispatch->status(), "No server was deployed.");
    EXPECT_TRUE(peer.requestsTo("/emit").empty());
    EXPECT_EQ(endedWithoutCompleting, 1);
}

// A cancel takes back nothing already sent: the server it interrupted failed, the ones after it
// wait, and the end of the share names what went where.
TEST_F(ShareDispatchTest, CancelInTheMiddleOfSeveralServers) {
    // The first /emit is answered and every later one is held, so a finishes and b hangs.
    peer.addRule(Json{{"path", "/emit"}, {"stall", true}, {"skip", 1}});
    std::vector<ServerSend> servers;
    for (const char* id : {"a", "b", "c"})
        servers.push_back({server(id, std::string(1, char(std::toupper(id[0])))), emitDraft(id)});
    dispatch->start(multi(MultiDispatchMode::all, servers, {textItem("note")}));
    // Cancels only once b's post has arrived, so the cancel lands inside b's request.
    ASSERT_TRUE(queue.runUntil([&] { return peer.requestsTo("/emit").size() == 2; }, 20000ms));
    dispatch->cancel();
    // Cancel sets the status and clears busy at once, before the task has stopped.
    EXPECT_EQ(dispatch->status(), "Cancelled.");
    EXPECT_FALSE(dispatch->isBusy());
    waitForEnd();

    EXPECT_EQ(dispatch->status(), "Cancelled.") << "whatever the send said as it stopped";
    EXPECT_EQ(dispatch->runStates().at("a"), "Succeeded");
    // The interrupted server is marked failed, with whatever reason follows the separator.
    EXPECT_EQ(dispatch->runStates().at("b").rfind("Failed \u00b7 ", 0), 0u) << dispatch->runStates().at("b");
    EXPECT_EQ(dispatch->runStates().at("c"), "Waiting") << "nothing runs after the cancel";
    // B's event was posted and never answered: it may have reached B.
    EXPECT_EQ(dispatch->cancelledAfterText(),
              "Cancelled after 1 of 3 servers deployed: Send \u2192 A; item 1/1 may have reached B.");
    EXPECT_TRUE(dispatch->cancelled());
    EXPECT_FALSE(dispatch->completed());
    EXPECT_EQ(completions, 0);
    // Cancelling does not count as ending without completing.
    EXPECT_EQ(endedWithoutCompleting, 0) << "a cancel is no failure";

    // The share has ended: nothing more goes anywhere.
    send(single(server("a", "A"), emitDraft("a"), {textItem("again")}));
    EXPECT_EQ(peer.requestsTo("/emit").size(), 2u);
    EXPECT_EQ(dispatch->status(), "Cancelled.");
}

// A cancel in the middle of one server's work: what had reached it is named, and what the cancel
// cut off before its answer came is said to may have happened: an emit part-way, a recipe start
// after the upload, an approval sent to NVK Ostrel.
TEST_F(ShareDispatchTest, ACancelPartWayNamesWhatWasDoneAndWhatMayHaveBeen) {
    const fs::path archive = temp / "shared/app.zip";
    tarvo_test::writeFile(archive, "PK\x05\x06" + std::string(18, '\0'));
    struct Case {
        const char* name;
        std::function<void()> fault;
        SendRequest request;
        // The server has what the cancel must not be sent before.
        std::function<bool()> reached;
        std::string text;
    };
    Draft run = share_test::uploadDraft("a", "drop", PostUploadAction::run);
    run.deployCommand = "true";
    const std::vector<Case> cases = {
        {"an emit of three items, the second held",
         [&] {
             peer.addRule(Json{{"path", "/emit"}, {"stall", true}, {"skip", 1}});
         },
         single(server("a", "Box"), emitDraft("a"), {textItem("one"), textItem("two"), textItem("three")}),
         [&] { return peer.requestsTo("/emit").size() == 2; },
         "Cancelled after 1 of 3 items sent to Box; item 2/3 may have reached Box."},
        {"an upload whose recipe start is held",
         [&] {
             // Holds the job submission after the upload has finished.
             peer.addRule(Json{{"path", "/api/jobs/submit"}, {"stall", true}});
         },
         single(server("a", "Box"), run, {pathItem(archive)}),
         [&] { return peer.requestsTo("/api/jobs/submit").size() == 1; },
         "Cancelled after 1 of 1 item uploaded to Box; the recipe may have started on Box."},
        {"an approval of two targets held",
         [&] {
             // Holds the single approval post, so both approvable targets may have been
             // dispatched.
             peer.setNVKApprovalReplies("cap-1", Json::array({Json{{"stall", true}}}));
         },
         linked(MultiDispatchMode::all), [&] { return peer.requestsTo("/nvk/approve/cap-1").size() == 1; },
         "Cancelled: Target t1 (Server t1), Target t2 (Server t2) may have been dispatched."},
    };
    // Each case resets the server, installs its hold, and makes a fresh dispatch, because a
    // cancelled one starts nothing more.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        peer.reset();
        k.fault();
        dispatch = makeDispatch();
        dispatch->start(k.request);
        // The cancel waits until the held request has reached the server; cancelling earlier would
        // leave nothing that may have happened.
        ASSERT_TRUE(queue.runUntil(k.reached, 20000ms)) << peer.log();
        dispatch->cancel();
        ASSERT_TRUE(queue.runUntil([&] { return !dispatch->isRunning(); }, 20000ms));
        EXPECT_EQ(dispatch->status(), "Cancelled.");
        EXPECT_EQ(dispatch->cancelledAfterText(), k.text);
    }
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(endedWithoutCompleting, 0);
}

// Decided: a cancelled upload never completes the share, never starts its recipe and never
// leaves the partly sent file under its final name; its late progress changes nothing.
TEST_F(ShareDispatchTest, CancelDuringAnUpload) {
    const fs::path big = temp / "shared/big.zip";
    // 24 << 20 is 25,165,824 bytes, large enough for progress to report file bytes before the
    // upload ends.
    tarvo_test::writeFile(big, std::string(24 << 20, 'z'));
    dispatch->start(single(server("a", "Box"), share_test::uploadDraft("a", "sites/demo", PostUploadAction::unzip),
                           {pathItem(big)}));
    // The detail mentions "file " once the file's bytes are on their way, so the cancel comes
    // mid-transfer.
    ASSERT_TRUE(queue.runUntil([&] { return dispatch->progress().detail.find("file ") != std::string::npos; }, 30000ms))
        << dispatch->progress().detail;
    const UploadProgressShown atCancel = dispatch->progress();
    dispatch->cancel();
    waitForEnd(30000ms);

    EXPECT_EQ(dispatch->status(), "Cancelled.");
    // Progress stays exactly as it was at the cancel; late reports from the transfer do not move
    // it.
    EXPECT_EQ(dispatch->progress(), atCancel);
    EXPECT_TRUE(peer.requestsTo("/api/jobs/submit").empty());
    // The partly sent file is not under its final name, and no recipe was submitted.
    EXPECT_FALSE(fs::exists(fs::path(peer.filesRoot()) / "sites/demo/big.zip"));
    EXPECT_EQ(dispatch->cancelledAfterText(), std::nullopt) << "nothing was done anywhere";
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(endedWithoutCompleting, 0);
}

// The answer to a question may come after the share was cancelled: nothing runs then.
TEST_F(ShareDispatchTest, AnAnswerAfterTheCancelRunsNothing) {
    answers = {true};
    // The answer is Deploy, but onQuestion cancels before the answer is returned.
    onQuestion = [this] { dispatch->cancel(); };
    send(multi(MultiDispatchMode::oneByOne, {{server("a", "A"), emitDraft("a")}}, {textItem("note")}));
    EXPECT_TRUE(peer.requestsTo("/emit").empty());
    EXPECT_EQ(dispatch->runStates().at("a"), "Waiting");
    EXPECT_EQ(dispatch->status(), "Cancelled.");
}

// A share request cancelled elsewhere (the host ended it) is not completed by a send that ends
// after it.
TEST_F(ShareDispatchTest, ASuccessAfterTheRequestWasCancelledIsNotReported) {
    dispatch->start(single(server("a", "Box"), emitDraft("a"), {textItem("x")}));
    // The flag is set before the queue runs, so the send finds it cancelled when it ends, though
    // its post went out.
    requestCancelled = true;
    waitForEnd();
    EXPECT_EQ(peer.requestsTo("/emit").size(), 1u);
    EXPECT_NE(dispatch->status(), "Sent");
    EXPECT_FALSE(dispatch->completed());
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(endedWithoutCompleting, 0);
    // The ledger still names the emit that went out.
    EXPECT_EQ(dispatch->cancelledAfterText(), "Cancelled after 1 of 1 server deployed: Send \u2192 Box.");
}

// A second start replaces the first: what the first still did as it stopped is not the second's.
TEST_F(ShareDispatchTest, ASecondSendReplacesTheFirst) {
    // Every /emit is held, so the first send stays on a's post.
    peer.addRule(Json{{"path", "/emit"}, {"stall", true}});
    dispatch->start(multi(MultiDispatchMode::all,
                          {{server("a", "A"), emitDraft("a")}, {server("b", "B"), emitDraft("b")}},
                          {textItem("note")}));
    ASSERT_TRUE(queue.runUntil([&] { return peer.requestsTo("/emit").size() == 1; }, 20000ms));
    // Starting again replaces the first send; a's held post still counts among the server's
    // requests, but the ledger and completion belong only to the second send.
    send(single(server("c", "C"), emitDraft("c"), {textItem("note")}));
    EXPECT_EQ(emittedKinds(), (std::vector<std::string>{"kind-a", "kind-c"}));
    EXPECT_EQ(dispatch->status(), "Sent");
    EXPECT_EQ(dispatch->ledger(), (SendLedger{false, 1, {{"C", "Send"}}}));
    // The first send's b keeps its "Waiting" entry in the run states alongside the second send's.
    EXPECT_EQ(dispatch->runStates().count("b"), 1u);
    EXPECT_EQ(dispatch->runStates().at("b"), "Waiting") << "the first send went no further";
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(dispatch->cancelled());
}

// The approved targets posted to the ticket's capability URL: all at once with the reply ticket
// when the result goes back, or one by one after a question each.
TEST_F(ShareDispatchTest, ALinkedDeploymentPostsTheApprovedTargets) {
    SendRequest all = linked(MultiDispatchMode::all);
    all.interactionReply = replyTicket();
    all.returnResult = true;
    dispatch->start(all);
    // The authorizing text is shown at once, with no upload progress.
    EXPECT_EQ(dispatch->status(), kAuthorizingLinkedDeploymentText);
    EXPECT_FALSE(dispatch->progress().shown);
    waitForEnd();
    // One post carries both approvable ids and the frozen reply ticket.
    Json approvals = peer.requestsTo("/nvk/approve/cap-1");
    ASSERT_EQ(approvals.size(), 1u);
    EXPECT_EQ(unordered(bodyOf(approvals[0])),
              unordered(Json({{"action", "approve"},
                              {"targetIds", Json::array({"t1", "t2"})},
                              {"interactionReply", interactionReplyJson(replyTicket())}})));
    EXPECT_EQ(dispatch->status(), "NVK batch dispatched. The terminal result will return to NVK Browser.");
    // The ledger is flagged as linked and addresses two, since t3 cannot be approved. Each done
    // entry is "label (server name)" with an empty action.
    EXPECT_EQ(dispatch->ledger(),
              (SendLedger{true, 2, {{"Target t1 (Server t1)", ""}, {"Target t2 (Server t2)", ""}}}));
    EXPECT_EQ(completions, 1);

    peer.reset();
    // One by one: t1 skipped, t2 approved. Both questions count over the two approvable targets.
    answers = {false, true};
    send(linked(MultiDispatchMode::oneByOne));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions.at(0).rfind("Deploy 1 of 2? | ", 0), 0u) << questions.at(0);
    approvals = peer.requestsTo("/nvk/approve/cap-1");
    ASSERT_EQ(approvals.size(), 1u);
    // Without a reply ticket, the body has no interactionReply key.
    EXPECT_EQ(unordered(bodyOf(approvals[0])),
              unordered(Json({{"action", "approve"}, {"targetIds", Json::array({"t2"})}})))
        << "no reply ticket without one";
    EXPECT_EQ(dispatch->status(), "NVK batch dispatched.");
}

TEST_F(ShareDispatchTest, ALinkedDeploymentWithAnInvalidCapabilityURLFailsBeforeAnyRequest) {
    // Reading a ticket already refuses such an address; the send checks the request it is given.
    SendRequest request = linked(MultiDispatchMode::all);
    // Only the scheme differs; the request is refused before anything is sent.
    request.linkedDeployment->capabilityURL = "ftp://127.0.0.1/nvk/approve/cap-1";
    send(request);
    EXPECT_EQ(dispatch->status(), "Linked deployment failed: NVK capability URL is invalid.");
    EXPECT_FALSE(dispatch->isBusy());
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_EQ(completions, 0);
}

TEST_F(ShareDispatchTest, ALinkedDeploymentThatIsRefusedOrNotApproved) {
    struct Case {
        const char* name;
        std::vector<bool> answers;
        Json replies;
        std::string status;
        std::size_t posts;
        std::size_t dispatched;
    };
    // All mode posts once and a 409 fails it. One by one posts per target, and the 401 on the
    // second stops after one dispatched. Two Skips post nothing and say no target was approved.
    const std::vector<Case> cases = {
        {"refused",
         {},
         Json::array({Json{{"status", 409}}}),
         "Linked deployment failed: NVK Ostrel returned HTTP 409.",
         1,
         0},
        {"stopped at the second",
         {true, true},
         Json::array({Json{{"status", 204}}, Json{{"status", 401}}}),
         "Linked deployment failed: Authentication failed for NVK Ostrel",
         2,
         1},
        {"none approved", {false, false}, Json::array(), "No target was approved.", 0, 0},
    };
    // Each case gets its own capability, because the server is not reset between cases; that keeps
    // reply scripts and request counts apart.
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string capability = "cap-" + std::to_string(++n);
        peer.setNVKApprovalReplies(capability, k.replies);
        answers.assign(k.answers.begin(), k.answers.end());
        // Cases without answers use all mode; the others ask once per target.
        send(linked(k.answers.empty() ? MultiDispatchMode::all : MultiDispatchMode::oneByOne, capability));
        EXPECT_EQ(dispatch->status(), k.status);
        EXPECT_EQ(peer.requestsTo("/nvk/approve/" + capability).size(), k.posts);
        EXPECT_EQ(dispatch->ledger().done.size(), k.dispatched);
        EXPECT_FALSE(dispatch->isBusy());
    }
    EXPECT_EQ(completions, 0);
    // Every case ends without completing, once each, and none completes the share.
    EXPECT_EQ(endedWithoutCompleting, static_cast<int>(cases.size()));
}

}  // namespace
}  // namespace tarvo::share
