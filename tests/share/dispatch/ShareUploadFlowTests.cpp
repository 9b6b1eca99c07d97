// The upload flow over loopback sockets: a shared project folder zipped, uploaded over the
// command stream, verified, its recipe registered as a job that the server runs, the observation
// reported, the hand-off stored and the share completed; and each way it can fail.
#include "Shared/ShareLaunchHandoff.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "tests/share/dispatch/SendFlowFixture.h"
#include "tests/share/linked/NVKTicketFixtures.h"
#include "tests/support/CopyOpenedHook.h"

namespace share_test {
namespace {

using namespace platform;
using tarvo::share::PostUploadAction;
using tarvo::share::ServerDraftStore;

// Each test here starts from one loopback server named "a" shown as "Box"; the helpers set it up,
// wait for its jobs and read back what the share stored for the next launch.
class UploadFlowTest : public SendFlowTest {
protected:
    // One server "a" (the loopback server), the project shared (with the extra items), the
    // draft stored.
    tarvo::ShareViewController& startRecipeShare(tarvo::share::Draft d,
                                                 std::vector<std::shared_ptr<NSItemProvider>> extra = {}) {
        // The server list is replaced on every call, so a test that calls this twice ends up with
        // just the one server "a".
        env.setServers(Json::array({env.server("a", "Box")}));
        storeDraft(std::move(d));
        // The project folder goes first and the extra items after it, so the project keeps the
        // first place in the shared list.
        std::vector<std::shared_ptr<NSItemProvider>> items{pathItem(makeProject())};
        items.insert(items.end(), extra.begin(), extra.end());
        auto& c = *env.start(std::move(items));
        // Counting outcomes starts only after the controller exists, so what `outcomes` counts
        // belongs to this share alone.
        watchOutcomes();
        return c;
    }
    // Waits until the server's first job has ended; its record.
    Json waitForJob() {
        Json job;
        // Polls on the main queue for up to 20 s; on a timeout the server's log is printed with
        // the failed expectation and an empty record is returned.
        EXPECT_TRUE(env.mainQueue().runUntil(
            [&] {
                const Json jobs = server().jobs();
                // A job that is listed but has a null exit code is still running, so the wait goes
                // on until the first job has an exit code.
                if (jobs.empty() || jobs[0]["exit_code"].is_null()) return false;
                job = jobs[0];
                return true;
            },
            20000ms))
            << server().log();
        return job;
    }
    // Empty when the share stored no hand-off, which several tests below check for directly.
    std::optional<std::string> storedHandoff() { return env.appGroupDefaults().string("share.launchHandoff.json"); }
};

// The full happy path: a reply ticket among the items, then upload, verification, one submission,
// a job the server really runs, the observation, the hand-off and one completion.
TEST_F(UploadFlowTest, ARecipeRunsEndToEnd) {
    // A reply ticket came with the share, and the result returns to it.
    const auto ticket = std::filesystem::path(env.home().path()) / "shared/reply.nvk-return.json";
    // The ticket is a real file among the shared items; the switch being on afterwards shows the
    // share recognised it as a reply ticket.
    tarvo_test::writeFile(ticket, encodeCompact(nvkReplyTicket()));
    auto& c = startRecipeShare(recipeDraft("a"), {pathItem(ticket)});
    ASSERT_TRUE(control<platform::UISwitch>(c, "returnResultSwitch")->on) << env.dump();
    sendAndWait();

    // Upload (its stream and its verification), then one submission, then one observation.
    const auto order = requestPaths({"/ws/cmd", "/api/stat", "/api/jobs/submit", "/api/jobs/artifact-observation"});
    // Each of the four steps appears exactly once and in this order: the upload's stream, its
    // verification, the submission, then the observation.
    EXPECT_EQ(order,
              (std::vector<std::string>{"/ws/cmd", "/api/stat", "/api/jobs/submit", "/api/jobs/artifact-observation"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(filesRoot() / "sites/demo/project.zip"));

    // The job: its exact key set, shell line and run policy.
    const Json submit = parseJson(server().requestsTo("/api/jobs/submit")[0]["body_text"].get<std::string>());
    // The whole key set is compared, so a field added to or dropped from the submission fails here
    // and not silently on the server.
    std::set<std::string> keys;
    for (const auto& item : submit.items()) keys.insert(item.key());
    EXPECT_EQ(keys,
              (std::set<std::string>{"title", "source", "script_path", "script_relative_path", "script_fingerprint",
                                     "selected_scripts", "destination", "working_directory", "expected_lifetime",
                                     "readiness", "notification_events", "project_signature", "execution"}));
    EXPECT_EQ(submit["destination"], "sites/demo");
    EXPECT_EQ(submit["working_directory"], "sites/demo/project");
    const Json& execution = submit["execution"];
    const std::string line = execution["shell_line"];
    // Both paths in the unzip command are relative to the files root and single-quoted; the script
    // is run with bash from inside the extracted folder.
    EXPECT_NE(line.find("unzip -o -- 'sites/demo/project.zip' -d 'sites/demo/project'"), std::string::npos) << line;
    EXPECT_NE(line.find("bash './deploy.sh'"), std::string::npos) << line;
    EXPECT_EQ(execution["run_policy"]["recipe"], "unzipThenRun");
    EXPECT_EQ(execution["run_policy"]["working_directory_kind"], "extractedFolder");
    EXPECT_EQ(execution["run_policy"]["expected_lifetime"], "finite");
    EXPECT_EQ(execution["run_policy"]["readiness"], Json::parse(R"({"kind":"none"})"));
    EXPECT_TRUE(execution["run_policy"]["notify"].contains("events"));
    // The reply ticket from the share is carried into the run policy as its interaction_reply, so
    // the run's result can go back to it.
    EXPECT_EQ(unordered(execution["run_policy"]["interaction_reply"]), unordered(nvkReplyTicket()));

    // The server ran it.
    const Json job = waitForJob();
    EXPECT_EQ(job["exit_code"], 0) << tarvo_test::readFile(job["log_path"].get<std::string>()) << line;
    EXPECT_EQ(tarvo_test::readFile(filesRoot() / "sites/demo/project/deployed.txt"), "deployed\n");

    // The observation names where it landed and what was chosen.
    const Json observation =
        parseJson(server().requestsTo("/api/jobs/artifact-observation")[0]["body_text"].get<std::string>());
    EXPECT_EQ(observation["destination"], "sites/demo");
    EXPECT_EQ(observation["remote_path"], "sites/demo/project.zip");
    EXPECT_EQ(observation["filename"], "project.zip");
    // The project's signature, as the scan found it (the card's details show its start).
    const std::string digest = observation["project_signature"]["exact_digest"];
    EXPECT_EQ(digest, submit["project_signature"]["exact_digest"]);
    EXPECT_NE(control<platform::UILabel>(c, "artifactDetailsLabel")->text.find("tree " + digest.substr(0, 12)),
              std::string::npos)
        << control<platform::UILabel>(c, "artifactDetailsLabel")->text;

    // The hand-off, the stored draft and last server, the final status, one completion.
    const auto handoff = tarvo::ShareLaunchHandoff::fromJson(parseJson(storedHandoff().value_or("{}")));
    EXPECT_EQ(handoff.kind, "open_dir");
    EXPECT_EQ(handoff.path, "sites/demo");
    EXPECT_EQ(handoff.serverId, "a");
    EXPECT_EQ(handoff.title, "Open Box /sites/demo");
    EXPECT_EQ(handoff.createdAtEpoch, 1738315800.0);
    // The draft saved for server "a" equals the one on screen, and "a" is stored as the last
    // server used.
    EXPECT_EQ(ServerDraftStore::load(env.appGroupDefaults()).byServer.at("a"), c.snapshot().draft);
    EXPECT_EQ(env.appGroupDefaults().string("share.lastServerId"), "a");
    // With a job API the status names both ids, joined by a middle dot (U+00B7): "Run accepted ·
    // <run_id> · <job_id>".
    EXPECT_EQ(statusText(c), "Run accepted \u00b7 " + job["run_id"].get<std::string>() + " \u00b7 " +
                                 job["job_id"].get<std::string>());
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::completed);
    EXPECT_EQ(outcomes, 1);
    EXPECT_TRUE(c.transferFinished());
    // After a full transfer the progress bar stands at 1.0.
    EXPECT_EQ(control<platform::UIProgressView>(c, "uploadProgressView")->progress(), 1.0);
    // The smart-share memory learned the recipe.
    EXPECT_TRUE(env.appGroupDefaults().object("share.smartPresetMemory.v1"));
}

TEST_F(UploadFlowTest, WithoutAJobAPITheRecipeRunsDetachedOverTheCommandStream) {
    // Both 404 and 405 from the jobs endpoint are read as "no job API", and each passes through
    // the same fallback.
    for (int status : {404, 405}) {
        SCOPED_TRACE(status);
        server().reset();
        auto& c = startRecipeShare(recipeDraft("a"));
        server().addRule(Json{{"path", "/api/jobs/submit"}, {"status", status}, {"times", 0}});
        sendAndWait();

        // The submission is still tried once; its body is the reference for what the detached run
        // must carry.
        const std::string submitted = parseJson(
            server().requestsTo("/api/jobs/submit")[0]["body_text"].get<std::string>())["execution"]["shell_line"];
        const Json streams = server().requestsTo("/ws/cmd");
        // Two command streams are expected: the first carries the upload, the second starts the
        // run with persist set.
        ASSERT_EQ(streams.size(), 2u) << "the upload, then the detached run";
        const Json& start = streams[1]["ws"]["start"];
        EXPECT_EQ(start["persist"], true);
        EXPECT_EQ(start["shell_line"], submitted) << "the same shell line";
        const Json submittedPolicy = parseJson(
            server().requestsTo("/api/jobs/submit")[0]["body_text"].get<std::string>())["execution"]["run_policy"];
        EXPECT_EQ(start["run_policy"], submittedPolicy) << "the same run policy";
        const std::string runID = streams[1]["ws"]["run_id"];
        // Without a job the status holds only the run id taken from the detached stream.
        EXPECT_EQ(statusText(c), "Run accepted \u00b7 " + runID) << "no job id without a job";
        EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::completed);
        // Proves the detached run really ran the script, not only that it was accepted.
        ASSERT_TRUE(env.mainQueue().runUntil(
            [&] { return std::filesystem::exists(filesRoot() / "sites/demo/project/deployed.txt"); }, 20000ms));
        env.releaseController();
        // Clears the upload and its extraction so the second status starts with nothing from the
        // first.
        std::filesystem::remove_all(filesRoot() / "sites");
    }
}

TEST_F(UploadFlowTest, ASubmissionAnswered500IsListedAndNothingFollows) {
    auto& c = startRecipeShare(recipeDraft("a"));
    // The 500 and its body go into the item's error line; the observation and the hand-off must
    // not follow a refused submission.
    server().addRule(Json{{"path", "/api/jobs/submit"}, {"status", 500}, {"body", "database locked"}});
    sendAndWait();

    EXPECT_FALSE(c.transferFinished());
    // The text on screen and the dispatch's own status must agree.
    EXPECT_EQ(statusText(c), c.dispatch()->status());
    EXPECT_EQ(statusText(c).rfind("Done with 1 error(s):\n1/1: ", 0), 0u) << statusText(c);
    EXPECT_NE(statusText(c).find("500"), std::string::npos) << statusText(c);
    EXPECT_TRUE(server().requestsTo("/api/jobs/artifact-observation").empty());
    EXPECT_FALSE(storedHandoff());
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::pending);
    EXPECT_EQ(outcomes, 0);
    EXPECT_FALSE(c.isBusy());
    EXPECT_TRUE(control<platform::UIButton>(c, "sendButton")->enabled);
    // A failed submission does not remove the uploaded zip.
    EXPECT_TRUE(std::filesystem::is_regular_file(filesRoot() / "sites/demo/project.zip")) << "the upload stays";
}

TEST_F(UploadFlowTest, AnUnzipRecipeOnAFileThatIsNotAZip) {
    env.setServers(Json::array({env.server("a", "Box")}));
    // An unzip recipe on a plain text file is checked before any network traffic.
    auto d = uploadDraft("a", "inbox", PostUploadAction::unzip);
    storeDraft(d);
    const auto note = std::filesystem::path(env.home().path()) / "shared/note.txt";
    tarvo_test::writeFile(note, "hello\n");
    auto& c = *env.start({pathItem(note)});
    sendAndWait();
    // Refused before anything is sent: no stray file left in the deploy folder.
    EXPECT_EQ(statusText(c), "The recipe needs a zip: note.txt is not one.");
    EXPECT_TRUE(server().requestsTo("/api/jobs/submit").empty());
    EXPECT_TRUE(server().requestsTo("/ws/cmd").empty());
    // The refusal comes before the upload, so nothing lands in the destination folder.
    EXPECT_FALSE(std::filesystem::exists(filesRoot() / "inbox/note.txt"));
}

TEST_F(UploadFlowTest, OneOfThreeItemsRefused) {
    env.setServers(Json::array({env.server("a", "Box")}));
    // The destination " /drop/ " has spaces and slashes around it, yet the files land in drop/, so
    // the folder is trimmed before use.
    storeDraft(uploadDraft("a", " /drop/ ", PostUploadAction::none));
    std::vector<std::shared_ptr<NSItemProvider>> items;
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        const auto path = std::filesystem::path(env.home().path()) / "shared" / name;
        tarvo_test::writeFile(path, name);
        items.push_back(pathItem(path));
    }
    auto& c = *env.start(items);
    watchOutcomes();
    // With skip 1 the first command stream passes and the second gets an error frame, so only the
    // second of the three items fails while the first and third arrive.
    server().addRule(Json{{"path", "/ws/cmd"},
                          {"skip", 1},
                          {"script", Json::array({Json{{"json", Json{{"stream", "error"}, {"data", "disk full"}}}}})}});
    sendAndWait();

    EXPECT_EQ(tarvo_test::readFile(filesRoot() / "drop/one.txt"), "one.txt");
    EXPECT_FALSE(std::filesystem::exists(filesRoot() / "drop/two.txt"));
    EXPECT_EQ(tarvo_test::readFile(filesRoot() / "drop/three.txt"), "three.txt");
    ASSERT_FALSE(c.transferFinished());
    // The failed item is numbered by its place among all three, hence "2/3".
    EXPECT_EQ(statusText(c).rfind("Done with 1 error(s):\n2/3: ", 0), 0u) << statusText(c);
    EXPECT_NE(statusText(c).find("disk full"), std::string::npos) << statusText(c);
    // "Done with 1 error(s):" is 21 characters, so the first newline sits at 21 and "2/3: " starts
    // at 22; searching from 25 skips that newline, so any newline found means the error spread
    // over more lines.
    EXPECT_EQ(statusText(c).find('\n', 25), std::string::npos) << "one line";
    EXPECT_TRUE(server().requestsTo("/api/jobs/submit").empty());
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::pending);
    EXPECT_TRUE(control<platform::UIButton>(c, "sendButton")->enabled);
    EXPECT_FALSE(c.isBusy());
}

// A shared file written to while the share copies it would arrive torn, part old and part new,
// and be reported as uploaded: it is refused by its name instead, before Send, and Send sends
// nothing. The file is changed between the copy's open and its first byte: rewritten, or grown by
// far more than it held.
TEST_F(UploadFlowTest, AFileWrittenToWhileItIsCopiedIsRefusedByName) {
    // Two ways to change the file between the copy's open and its first byte: a rewrite with other
    // bytes, or growth by 1 << 40 bytes.
    const struct Case {
        const char* change;
        std::function<void(const std::filesystem::path&)> write;
    } cases[] = {
        {"rewritten", [](const std::filesystem::path& p) { tarvo_test::writeFile(p, std::string(100000, 'n')); }},
        {"grown by a terabyte",
         [](const std::filesystem::path& p) {
             std::filesystem::resize_file(p, std::filesystem::file_size(p) + (std::uintmax_t(1) << 40));
         }},
    };
    env.setServers(Json::array({env.server("a", "Box")}));
    storeDraft(uploadDraft("a", "drop", PostUploadAction::none));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.change);
        // Each case gets its own folder, so the hook's path check matches only the file of the
        // current case.
        const auto path = std::filesystem::path(env.home().path()) / "shared" / k.change / "app.bin";
        tarvo_test::writeFile(path, std::string(100000, 'o'));
        // An hour back: the write shows whatever the grain of the clock.
        tarvo_test::setModificationTime(path, std::time(nullptr) - 3600);
        std::atomic<bool> armed{true};
        // `exchange(false)` lets the write happen only on the first open of this path; later opens
        // of the same file copy it unchanged.
        const tarvo_test::CopyOpenedHook hook([&](const std::string& from) {
            if (std::filesystem::path(from) == path && armed.exchange(false)) k.write(path);
        });
        auto& c = *env.start({pathItem(path)});
        env.runUntilIdle();
        // The flag is cleared only when the hook fired, so this proves the copy reached the file
        // before its status was read.
        EXPECT_FALSE(armed.load()) << "the share copied the file";
        EXPECT_EQ(statusText(c),
                  "1 file left out: app.bin (The shared file changed while it was being copied: app.bin.)\n"
                  "Nothing to share.");
        // Tapping Send with nothing to share must not complete the request, upload anything or
        // open a command stream.
        c.sendTapped();
        env.runUntilIdle();

        EXPECT_NE(env.context().outcome().state, NSExtensionContext::RequestState::completed);
        EXPECT_FALSE(std::filesystem::exists(filesRoot() / "drop/app.bin")) << "nothing was uploaded";
        EXPECT_TRUE(server().requestsTo("/ws/cmd").empty()) << server().log();
        env.releaseController();
    }
}

// Five failed text items: the status gives the count of five but lists only the first three lines.
TEST_F(UploadFlowTest, FiveFailuresShowTheirCountAndThreeLines) {
    env.setServers(Json::array({env.server("a", "Box")}));
    storeDraft(uploadDraft("a", "drop"));
    std::vector<std::shared_ptr<NSItemProvider>> items;
    for (int i = 0; i < 5; ++i) items.push_back(env.textItem("item " + std::to_string(i)));
    auto& c = *env.start(items);
    // Both command-stream paths answer 503, so the second path gives no way around the failure and
    // every item fails.
    for (const char* path : {"/ws/cmd", "/api/ws/cmd"})
        server().addRule(Json{{"path", path}, {"status", 503}, {"times", 0}});
    sendAndWait();
    const std::string text = statusText(c);
    EXPECT_EQ(text.rfind("Done with 5 error(s):\n1/5: ", 0), 0u) << text;
    EXPECT_NE(text.find("\n2/5: "), std::string::npos);
    EXPECT_NE(text.find("\n3/5: "), std::string::npos);
    // A missing "4/5" proves the list stops after three lines even though all five failed.
    EXPECT_EQ(text.find("4/5"), std::string::npos) << text;
}

// The loopback server's fault switches during the upload: each ends in its error line, the share
// open, nothing reported as success.
TEST_F(UploadFlowTest, FaultsDuringTheUpload) {
    // Each case names a fault rule and a piece of text that its error line must contain.
    struct Case {
        const char* name;
        std::vector<Json> rules;
        const char* text;  // in the error line
    };
    const std::vector<Case> cases = {
        {"closed mid-upload",
         {Json{{"path", "/ws/cmd"}, {"close_after_stdin", 2}}},
         "Network error: Socket is not connected"},
        {"error frame",
         {Json{{"path", "/ws/cmd"},
               {"script", Json::array({Json{{"json", Json{{"stream", "error"}, {"data", "no space left"}}}}})}}},
         "no space left"},
        {"stream refused",
         {Json{{"path", "/ws/cmd"}, {"status", 403}}, Json{{"path", "/api/ws/cmd"}, {"status", 403}}},
         "Authentication failed for Box"},
        {"verification refused", {Json{{"path", "/api/stat"}, {"status", 500}, {"body", "stat broke"}}}, "500"},
    };
    env.setServers(Json::array({env.server("a", "Box")}));
    storeDraft(recipeDraft("a"));
    const auto big = std::filesystem::path(env.home().path()) / "shared/app.zip";
    // A 1,048,576-byte zip, shared by every case; the server is reset before each so no rule
    // carries over.
    tarvo_test::writeFile(big, std::string(1 << 20, 'z'));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        server().reset();
        auto& c = *env.start({pathItem(big)});
        watchOutcomes();
        for (const auto& rule : k.rules) server().addRule(rule);
        sendAndWait();
        EXPECT_EQ(statusText(c).rfind("Done with 1 error(s):\n1/1: ", 0), 0u) << statusText(c);
        EXPECT_NE(statusText(c).find(k.text), std::string::npos) << statusText(c);
        EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::pending);
        EXPECT_TRUE(server().requestsTo("/api/jobs/submit").empty());
        // Only in "verification refused" had the upload finished before the fault, so that is the
        // only case where the zip may sit under its final name.
        EXPECT_FALSE(std::filesystem::exists(filesRoot() / "sites/demo/app.zip") &&
                     std::string(k.name) != "verification refused")
            << "no partial file under the final name";
        env.releaseController();
    }
}

// The observation is best effort: its failure leaves no trace.
TEST_F(UploadFlowTest, AnObservationAnswered500ChangesNothing) {
    // A refused observation does not change the outcome: the share still completes as accepted.
    auto& c = startRecipeShare(recipeDraft("a"));
    server().addRule(Json{{"path", "/api/jobs/artifact-observation"}, {"status", 500}});
    sendAndWait();
    EXPECT_EQ(server().requestsTo("/api/jobs/artifact-observation").size(), 1u);
    EXPECT_EQ(statusText(c).rfind("Run accepted \u00b7 ", 0), 0u) << statusText(c);
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::completed);
}

TEST_F(UploadFlowTest, NoUsableServerAddressOrToken) {
    Json s = env.server("a", "Box");
    // A token of only spaces counts as no token: the share makes no request at all.
    s["token"] = "  ";
    env.setServers(Json::array({s}));
    storeDraft(uploadDraft("a", "sites/demo"));
    auto& c = *env.start({env.textItem("x")});
    sendAndWait();
    EXPECT_EQ(statusText(c), "Invalid server URL or token.");
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(UploadFlowTest, APlainUploadOpensTheFolderNextTime) {
    env.setServers(Json::array({env.server("a", "Box")}));
    // An empty destination puts the zip at the files root; the hand-off then opens the files tab
    // instead of a folder.
    auto d = uploadDraft("a", "");
    d.openOnNextLaunch = true;
    storeDraft(d);
    auto& c = *env.start({pathItem(makeProject())});
    sendAndWait();
    EXPECT_EQ(statusText(c), "Uploaded");
    EXPECT_TRUE(server().requestsTo("/api/jobs/submit").empty());
    EXPECT_TRUE(server().requestsTo("/api/jobs/artifact-observation").empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(filesRoot() / "project.zip"));
    const auto handoff = tarvo::ShareLaunchHandoff::fromJson(parseJson(storedHandoff().value_or("{}")));
    EXPECT_EQ(handoff.kind, "open_tab") << "the file sits at the root: the files tab";
    EXPECT_EQ(handoff.path, "files");
}

// A menu's choice is made as the draft's own rules make it, so the screen shows what Send runs: a
// run that keeps running always has a readiness check, and the screen never says it has none.
TEST_F(UploadFlowTest, AReadinessChoiceIsSentAsTheScreenShowsIt) {
    // Choosing "Keep running" and then "No readiness check" leaves a survival check of 3 seconds
    // on screen, in the stored draft and in the submission.
    auto& c = startRecipeShare(recipeDraft("a"));
    auto& driver = env.driver();
    driver.tap(std::string(tarvo::share::roles::advancedUploadOptionsButton));
    driver.chooseSegment(std::string(tarvo::share::roles::expectedLifetimeControl), "Keep running");
    driver.chooseMenuItem(std::string(tarvo::share::roles::readinessButton), {"No readiness check"});
    const auto title = [&] {
        return control<platform::UIButton>(c, "readinessButton")->configuration->title.value_or("");
    };
    EXPECT_EQ(title(), "Ready when: Alive for 3 seconds") << env.dump();
    EXPECT_EQ(ServerDraftStore::load(env.appGroupDefaults()).byServer.at("a").readinessRule.title(),
              "Alive for 3 seconds")
        << "stored as shown";
    sendAndWait();

    const Json submit = parseJson(server().requestsTo("/api/jobs/submit").at(0)["body_text"].get<std::string>());
    EXPECT_EQ(submit["expected_lifetime"], "persistent");
    // The persistent run carries a readiness of kind "survived" for 3 seconds, at the top level
    // and in the run policy alike.
    EXPECT_EQ(submit["readiness"], Json::parse(R"({"kind":"survived","seconds":3})"));
    EXPECT_EQ(submit["execution"]["run_policy"]["readiness"], submit["readiness"]);
    EXPECT_EQ(title(), "Ready when: Alive for 3 seconds") << "the screen still says what was sent";
}

// The memory's plan chooses two scripts, remembered in an order of their own: what Send reports
// and what the memory learns are the two scripts the recipe runs, in the order it runs them.
TEST_F(UploadFlowTest, ScriptsChosenByAPlanAreTheScriptsSent) {
    // The scan ranks two scripts, deploy.sh and the added build.sh; the memory remembers them in
    // the opposite order.
    env.setServers(Json::array({env.server("a", "Box")}));
    storeDraft(uploadDraft("a", "sites/demo"));
    const auto dir = makeProject();
    tarvo_test::writeFile(dir / "build.sh", "#!/bin/sh\necho built > built.txt\n");
    // The project as the share's scan sees it.
    const tarvo::share::ArtifactInsight scanned = env.insightOf(dir.string());
    const std::optional<tarvo::ArtifactProjectSignature> signature = scanned.projectSignature;
    const std::vector<tarvo::ArtifactShellCandidate> ranked = scanned.shellCandidates;
    ASSERT_TRUE(signature);
    ASSERT_EQ(ranked.size(), 2u);
    {
        tarvo::SmartSharePresetMemoryStore memory(env.appGroupDefaults());
        // The remembered shell line and paths list ranked[1] before ranked[0], the reverse of the
        // scan's ranking.
        memory.setAutomaticPreset("a", "sites/demo", *signature, "unzipThenRun", "extractedFolder", "",
                                  "bash './" + ranked[1].filename + "'\nbash './" + ranked[0].filename + "'",
                                  {ranked[1].path, ranked[0].path}, {}, env.appGroupDefaults());
    }
    auto& c = *env.start({pathItem(dir)});
    // The draft takes the two scripts in the scan's order, not the order the memory stored them
    // in.
    ASSERT_EQ(c.snapshot().draft.selectedScriptPaths, (std::vector<std::string>{ranked[0].path, ranked[1].path}));
    sendAndWait();

    const Json submit = parseJson(server().requestsTo("/api/jobs/submit").at(0)["body_text"].get<std::string>());
    EXPECT_EQ(submit["script_path"], ranked[0].path);
    ASSERT_EQ(submit["selected_scripts"].size(), 2u) << submit.dump();
    EXPECT_EQ(submit["selected_scripts"][1]["path"], ranked[1].path);
    const std::string line = submit["execution"]["shell_line"];
    // In the shell line, ranked[0]'s bash command comes before ranked[1]'s, as the draft lists
    // them.
    EXPECT_LT(line.find("bash './" + ranked[0].filename + "'"), line.find("bash './" + ranked[1].filename + "'"))
        << line;
    const Json observation =
        parseJson(server().requestsTo("/api/jobs/artifact-observation").at(0)["body_text"].get<std::string>());
    EXPECT_EQ(observation["selected_candidates"].size(), 2u) << observation.dump();
    EXPECT_EQ(observation["selected_candidate"]["path"], ranked[0].path);

    const Json job = waitForJob();
    EXPECT_EQ(job["exit_code"], 0) << tarvo_test::readFile(job["log_path"].get<std::string>());
    tarvo::SmartSharePresetMemoryStore learned(env.appGroupDefaults());
    ASSERT_EQ(learned.presets().size(), 1u);
    // What the memory learns are relative paths in the order the recipe ran them.
    EXPECT_EQ(learned.presets()[0].selectedScriptPaths,
              (std::vector<std::string>{ranked[0].relativePath, ranked[1].relativePath}));
}

// An upload to the server root is reported and learned as the root, and the next share of the
// project, prepared by what was learned, goes to the root again.
TEST_F(UploadFlowTest, ARootUploadIsLearnedAsTheRoot) {
    // An upload to the root, learned as the root and replayed as the root on the next share of the
    // same project.
    env.setServers(Json::array({env.server("a", "Box")}));
    auto d = recipeDraft("a");
    // An empty destination here means the server root, not a value still to be filled in.
    d.destFolder = "";
    storeDraft(d);
    const auto dir = makeProject();
    env.start({pathItem(dir)});
    sendAndWait();
    ASSERT_TRUE(std::filesystem::is_regular_file(filesRoot() / "project.zip"));
    const Json observation =
        parseJson(server().requestsTo("/api/jobs/artifact-observation").at(0)["body_text"].get<std::string>());
    EXPECT_EQ(observation["destination"], "");
    EXPECT_EQ(observation["remote_path"], "project.zip");
    {
        tarvo::SmartSharePresetMemoryStore learned(env.appGroupDefaults());
        ASSERT_EQ(learned.presets().size(), 1u);
        EXPECT_EQ(learned.presets()[0].destinationFolder, "");
    }
    EXPECT_EQ(waitForJob()["exit_code"], 0);
    // The controller is released and the server reset before the second share, so what it shows
    // comes from the memory alone.
    env.releaseController();

    server().reset();
    auto& next = *env.start({pathItem(dir)});
    ASSERT_FALSE(control<platform::UIStackView>(next, "smartPlanCard")->hidden)
        << "the memory has a plan for the project";
    EXPECT_EQ(next.snapshot().draft.destFolder, "");
    EXPECT_EQ(control<platform::UITextField>(next, "destFolderField")->text, "");
    sendAndWait();
    const Json submit = parseJson(server().requestsTo("/api/jobs/submit").at(0)["body_text"].get<std::string>());
    EXPECT_EQ(submit["destination"], "");
    // No default folder such as "uploads" takes the place of the empty destination the memory
    // learned.
    EXPECT_FALSE(std::filesystem::exists(filesRoot() / "uploads"));
}

// Decided: the list of items and the primary artifact are taken together when the run starts:
// the recipe runs on the item the scan found to be the project, wherever it stands in the list.
TEST_F(UploadFlowTest, TheRecipeStaysOnTheItemChosenWhenTheRunStarted) {
    // A note first and the project second: the recipe must follow the project the scan chose, not
    // the first item in the list.
    env.setServers(Json::array({env.server("a", "Box")}));
    auto d = recipeDraft("a");
    // With no deploy command the recipe only unzips, which makes the submission's title "Unzip
    // project.zip".
    d.postUploadAction = PostUploadAction::unzip;
    d.deployCommand.clear();
    storeDraft(d);
    const auto note = std::filesystem::path(env.home().path()) / "shared/readme.txt";
    tarvo_test::writeFile(note, "read me\n");
    // The note first, the project second: the scan picks the second item.
    auto& c = *env.start({pathItem(note), pathItem(makeProject())});
    ASSERT_TRUE(cardShowsProject(c)) << env.dump();
    tapSend();
    // Waits up to 60 s for the dispatch to stop, then drains the main queue so the final status is
    // on screen.
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return !c.dispatch()->isRunning(); }, 60000ms));
    env.runUntilIdle();

    EXPECT_EQ(statusText(c).rfind("Run accepted", 0), 0u) << statusText(c);
    const Json submit = parseJson(server().requestsTo("/api/jobs/submit")[0]["body_text"].get<std::string>());
    EXPECT_EQ(submit["title"], "Unzip project.zip");
    // The note is still uploaded beside the project, only the recipe is tied to the project.
    EXPECT_TRUE(std::filesystem::is_regular_file(filesRoot() / "sites/demo/readme.txt"));
}

// Decided: a cancelled send never completes the share and never counts as a success; the
// partly sent file never appears under its final name.
TEST_F(UploadFlowTest, CancelDuringTheUpload) {
    env.setServers(Json::array({env.server("a", "Box")}));
    storeDraft(recipeDraft("a"));
    const auto big = std::filesystem::path(env.home().path()) / "shared/big.zip";
    // 24 << 20 is 25,165,824 bytes, large enough that the progress label shows the file under way
    // before the cancel.
    tarvo_test::writeFile(big, std::string(24 << 20, 'z'));
    auto& c = *env.start({pathItem(big)});
    watchOutcomes();
    tapSend();
    // Cancel once some of the file is on its way.
    ASSERT_TRUE(env.mainQueue().runUntil(
        [&] { return control<platform::UILabel>(c, "uploadProgressLabel")->text.find("file ") != std::string::npos; },
        30000ms))
        << control<platform::UILabel>(c, "uploadProgressLabel")->text;
    // Cancel is tapped mid-upload: the share ends cancelled with one outcome, no submission and no
    // file under its final name.
    env.driver().tap(std::string(tarvo::share::roles::cancelButton));
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return !c.dispatch()->isRunning(); }, 30000ms));
    env.runUntilIdle();

    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::cancelled);
    EXPECT_EQ(outcomes, 1);
    EXPECT_FALSE(c.transferFinished());
    EXPECT_EQ(statusText(c).find("Run accepted"), std::string::npos);
    EXPECT_TRUE(server().requestsTo("/api/jobs/submit").empty());
    EXPECT_FALSE(std::filesystem::exists(filesRoot() / "sites/demo/big.zip"));
    // Completing afterwards changes nothing: the first end wins.
    env.context().completeRequest({});
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::cancelled);
    EXPECT_EQ(outcomes, 1);
}

}  // namespace
}  // namespace share_test
