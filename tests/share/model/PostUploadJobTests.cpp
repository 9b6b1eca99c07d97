// The job payload, run policy and model settings of a post-upload recipe, built from fixed
// inputs, and the checks that refuse a recipe before anything is sent.
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Model/DeepLinks.h"
#include "TarvoShareExtension/Share/Model/PostUploadJob.h"
#include "TarvoShareExtension/Share/Model/PostUploadShellLine.h"
#include "tests/share/ShareTestSupport.h"

namespace tarvo::share {
namespace {

using platform::Json;
using share_test::candidate;
using share_test::unordered;
using E = ShareRunNotificationEvent;
using Kind = ShareReadinessRule::Kind;

// Collects the keys in the order `items()` yields them. The key-order checks below expect
// insertion order, for example "title" before "source", so they depend on this Json type keeping
// the order in which keys were added.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Several fields carry spaces at both ends, so the expected JSON shows trimming: the token comes
// back as "api-token", the relay URL and model endpoint lose their blanks, and the model name is
// trimmed. The device ID is empty, so the device comes from the delivery instead.
ServerProfile server() {
    ServerProfile s;
    s.id = "srv-1";
    s.name = "Build box";
    s.urlString = "https://build.example:8443/base";
    s.token = " api-token ";
    s.runPushRelayURLString = " https://relay.example/push ";
    s.runPushDeviceID = "";
    s.llmEndpointURLString = " http://gpu:11434 ";
    s.llmModel = " qwen2.5 ";
    return s;
}

// Each digest is 64 copies of one letter, so each can be told apart in the expected JSON. The
// second fingerprint, "0000bbbb:20", appears only under `project_signature`. The selected-script
// entry for seed.sh takes its empty fingerprint from the candidate instead.
ArtifactProjectSignature signature() {
    ArtifactProjectSignature sig;
    sig.exactDigest = std::string(64, 'a');
    sig.pathDigest = std::string(64, 'b');
    sig.contentDigest = std::string(64, 'c');
    sig.normalizedPaths = {"deploy.sh", "tools/seed.sh"};
    sig.markers = {"package.json"};
    sig.scriptFingerprints = {{"deploy.sh", "0000aaaa:10"}, {"tools/seed.sh", "0000bbbb:20"}};
    return sig;
}

// Both candidate lists get the same two candidates. The seed.sh candidate has no fingerprint,
// which is why its `selected_scripts` entry shows "". The delivery gets a shared relay URL, a
// relay token and a device. The server's own relay URL still wins over the shared one, as
// `NotifyBlockFollowsTheDelivery` shows.
PostUploadRecipeContext context() {
    PostUploadRecipeContext c;
    c.insight.state = ArtifactInsightState::ready();
    c.insight.filename = "app.zip";
    c.insight.isZip = true;
    c.insight.shellCandidates = c.insight.baseShellCandidates = {candidate("app/deploy.sh", "deploy.sh", "0000aaaa:10"),
                                                                 candidate("app/tools/seed.sh", "tools/seed.sh")};
    c.insight.projectSignature = signature();
    c.delivery = notificationDelivery(server(), "https://shared-relay.example", "relay-secret", "device-42");
    return c;
}

// `destFolder` holds text that never appears in the output; the payload's "destination" comes from
// the remote path's folder instead. The custom working folder "{extract}/app" resolves against the
// extraction folder. The notification events are given in a different order from the output, which
// lists accepted, failed, lost, waiting_for_input. The rule's `expectedStatus` is set but is
// dropped for a log rule, whose readiness carries only kind and pattern.
Draft recipeDraft(PostUploadAction action) {
    Draft d;
    d.serverId = "srv-1";
    d.action = ShareAction::upload;
    d.destFolder = "not the destination sent";
    d.postUploadAction = action;
    d.deployWorkingDirectory = PostUploadWorkingDirectory::custom;
    d.deployCustomWorkingDirectory = "{extract}/app";
    d.deployCommand = "bash './deploy.sh'\n(cd -- 'tools' && bash './seed.sh')";
    d.selectedScriptPaths = {"app/deploy.sh", "app/tools/seed.sh"};
    d.expectedLifetime = ShareExpectedLifetime::persistent;
    d.notificationPolicy = {{E::lost, E::accepted, E::waitingForInput, E::failed}};
    d.readinessRule.kind = Kind::logContains;
    d.readinessRule.pattern = "listening";
    d.readinessRule.expectedStatus = 200;
    return d;
}

TEST(PostUploadJob, PayloadOfATwoScriptRecipe) {
    const PostUploadRecipe r = makePostUploadRecipe(server(), recipeDraft(PostUploadAction::unzipThenRun),
                                                    "drop/app.zip", "app.zip", context());
    // Remote path "drop/app.zip" gives folder "drop", stem "app" and extraction folder "drop/app".
    // The template "{extract}/app" then becomes "drop/app/app".
    EXPECT_EQ(r.workingDirectory, "drop/app/app");
    EXPECT_EQ(r.shellLine,
              buildPostUploadShellLine(PostUploadAction::unzipThenRun, "drop/app.zip", "drop", "drop/app",
                                       "drop/app/app", "bash './deploy.sh'\n(cd -- 'tools' && bash './seed.sh')"));

    // The server's identity digest. The notify block carries it under "server_identity", so it is
    // added to the expected policy below instead of being written out by hand.
    const Json sid = serverIdentityDigest(server());
    const Json expectedPolicy = Json::parse(R"({
        "source": "share_extension", "recipe": "unzipThenRun", "working_directory": "drop/app/app",
        "working_directory_kind": "custom", "expected_lifetime": "persistent",
        "readiness": {"kind": "log_contains", "pattern": "listening"},
        "selected_scripts": [
            {"path": "app/deploy.sh", "relative_path": "deploy.sh", "fingerprint": "0000aaaa:10"},
            {"path": "app/tools/seed.sh", "relative_path": "tools/seed.sh", "fingerprint": ""}],
        "notify": {"events": ["accepted", "failed", "lost", "waiting_for_input"],
                   "relay_url": "https://relay.example/push", "device_id": "device-42",
                   "auth_token": "relay-secret", "server_label": "Build box"}})");
    Json policy = expectedPolicy;
    policy["notify"]["server_identity"] = sid;
    // `unordered` makes these comparisons ignore key order. Key order is checked separately with
    // `keysOf`.
    EXPECT_EQ(unordered(r.runPolicy), unordered(policy));

    // Endpoint and model appear trimmed. `artifact_identity` repeats the three digests and markers
    // of the signature but leaves out its paths and fingerprints.
    const Json llm = Json::parse(R"({
        "endpoint": "http://gpu:11434", "source": "server_profile", "model": "qwen2.5",
        "artifact_identity": {"exact_digest": ")" +
                                 std::string(64, 'a') + R"(", "path_digest": ")" + std::string(64, 'b') +
                                 R"(", "content_digest": ")" + std::string(64, 'c') +
                                 R"(", "markers": ["package.json"], "script_count": 2}})");
    EXPECT_EQ(unordered(r.llm), unordered(llm));

    // Two selected scripts give the title "Run 2 scripts". The `script_*` fields describe only the
    // first selected script. "destination" is "drop", the parent of the remote path, not the
    // draft's `destFolder`.
    Json expected = Json::parse(R"({
        "title": "Run 2 scripts", "source": "share_extension", "script_path": "app/deploy.sh",
        "script_relative_path": "deploy.sh", "script_fingerprint": "0000aaaa:10",
        "destination": "drop", "working_directory": "drop/app/app", "expected_lifetime": "persistent",
        "readiness": {"kind": "log_contains", "pattern": "listening"},
        "notification_events": ["accepted", "failed", "lost", "waiting_for_input"]})");
    expected["selected_scripts"] = policy["selected_scripts"];
    expected["project_signature"] =
        Json::parse(R"({"exact_digest": ")" + std::string(64, 'a') + R"(", "path_digest": ")" + std::string(64, 'b') +
                    R"(", "content_digest": ")" + std::string(64, 'c') + R"(",
        "normalized_paths": ["deploy.sh", "tools/seed.sh"], "markers": ["package.json"],
        "script_fingerprints": {"deploy.sh": "0000aaaa:10", "tools/seed.sh": "0000bbbb:20"}})");
    // "cwd" stays empty even though "working_directory" is "drop/app/app". The environment repeats
    // the trimmed endpoint and model, each under two variable names. The run policy and model
    // settings are nested again inside the execution block.
    expected["execution"] = Json{{"shell_line", r.shellLine},
                                 {"cwd", ""},
                                 {"env", Json{{"OLLAMA_HOST", "http://gpu:11434"},
                                              {"OLLAMA_MODEL", "qwen2.5"},
                                              {"TARVO_LLM_ENDPOINT", "http://gpu:11434"},
                                              {"TARVO_LLM_MODEL", "qwen2.5"}}},
                                 {"run_policy", policy},
                                 {"llm", llm}};
    EXPECT_EQ(unordered(r.payload), unordered(expected));
    // The payload's keys must come in exactly this order, not merely be present.
    EXPECT_EQ(keysOf(r.payload),
              (std::vector<std::string>{"title", "source", "script_path", "script_relative_path", "script_fingerprint",
                                        "selected_scripts", "destination", "working_directory", "expected_lifetime",
                                        "readiness", "notification_events", "project_signature", "execution"}));
    EXPECT_EQ(keysOf(r.payload["execution"]),
              (std::vector<std::string>{"shell_line", "cwd", "env", "run_policy", "llm"}));
    // Without `returnResult` set in the context, no interaction reply is attached. A job ID is
    // never part of the run policy built here.
    EXPECT_FALSE(r.runPolicy.contains("interaction_reply"));
    EXPECT_FALSE(r.runPolicy.contains("job_id"));
}

// With no selected script and no project signature, the payload still has every key, filled with
// empty values. The run policy drops `selected_scripts` altogether, and the model settings drop
// `artifact_identity`.
TEST(PostUploadJob, NothingSelectedAndNoProject) {
    Draft d = recipeDraft(PostUploadAction::unzipThenRun);
    d.selectedScriptPaths = {};
    d.deployCommand = "make";
    PostUploadRecipeContext c = context();
    c.insight.projectSignature.reset();
    const PostUploadRecipe r = makePostUploadRecipe(server(), d, "drop/app.zip", "App Bundle.zip", c);
    // The title falls back to the action's label and the display filename passed in ("App
    // Bundle.zip"), not the remote path's name.
    EXPECT_EQ(r.payload["title"], "Unzip + Run App Bundle.zip");
    EXPECT_EQ(r.payload["script_path"], "");
    EXPECT_EQ(r.payload["script_relative_path"], "");
    EXPECT_EQ(r.payload["script_fingerprint"], "");
    EXPECT_EQ(r.payload["selected_scripts"], Json::array());
    EXPECT_EQ(r.payload["project_signature"], Json::object());
    // Unlike the payload, which keeps an empty array, the policy leaves the key out.
    EXPECT_FALSE(r.runPolicy.contains("selected_scripts"));
    EXPECT_FALSE(r.llm.contains("artifact_identity"));

    // One script: its relative path names the job.
    d.selectedScriptPaths = {"app/tools/seed.sh"};
    // With exactly one selected script, the title uses that candidate's relative path,
    // "tools/seed.sh", not its full path "app/tools/seed.sh".
    EXPECT_EQ(makePostUploadRecipe(server(), d, "drop/app.zip", "app.zip", c).payload["title"], "Run tools/seed.sh");
    // With no scripts, each action's label is put in front of the filename; even `none` gives
    // "None a.zip".
    EXPECT_EQ(postUploadJobTitle({}, PostUploadAction::unzip, "a.zip"), "Unzip a.zip");
    EXPECT_EQ(postUploadJobTitle({}, PostUploadAction::run, "a.zip"), "Run a.zip");
    EXPECT_EQ(postUploadJobTitle({}, PostUploadAction::none, "a.zip"), "None a.zip");
}

// Only an action that runs something and is marked persistent keeps its lifetime and readiness
// rule. Unzip is reported as finite with readiness "none" even when the draft says persistent, and
// a finite run also gets readiness "none". Each rule kind carries only its own fields: seconds for
// survived, url and `expected_status` for HTTP.
TEST(PostUploadJob, LifetimeAndReadinessCountOnlyForRunsThatKeepRunning) {
    struct Case {
        const char* name;
        PostUploadAction action;
        ShareExpectedLifetime lifetime;
        ShareReadinessRule rule;
        std::string expectedLifetime;
        Json readiness;
    };
    ShareReadinessRule log;
    log.kind = Kind::logContains;
    log.pattern = "up";
    ShareReadinessRule survived;
    survived.kind = Kind::survived;
    survived.seconds = 10;
    ShareReadinessRule http;
    http.kind = Kind::httpResponds;
    http.url = "http://localhost:8080/health";
    http.expectedStatus = 204;
    const std::vector<Case> cases = {
        {"unzip of a persistent draft", PostUploadAction::unzip, ShareExpectedLifetime::persistent, log, "finite",
         Json{{"kind", "none"}}},
        {"finite run", PostUploadAction::run, ShareExpectedLifetime::finite, log, "finite", Json{{"kind", "none"}}},
        {"persistent run", PostUploadAction::run, ShareExpectedLifetime::persistent, survived, "persistent",
         Json{{"kind", "survived"}, {"seconds", 10}}},
        {"persistent unzip then run", PostUploadAction::unzipThenRun, ShareExpectedLifetime::persistent, http,
         "persistent",
         Json{{"kind", "http_responds"}, {"url", "http://localhost:8080/health"}, {"expected_status", 204}}},
    };
    // Each case is checked in both the payload and the run policy, which must agree.
    for (const auto& c : cases) {
        Draft d = recipeDraft(c.action);
        d.expectedLifetime = c.lifetime;
        d.readinessRule = c.rule;
        const PostUploadRecipe r = makePostUploadRecipe(server(), d, "drop/app.zip", "app.zip", context());
        EXPECT_EQ(r.payload["expected_lifetime"], c.expectedLifetime) << c.name;
        EXPECT_EQ(r.runPolicy["expected_lifetime"], c.expectedLifetime) << c.name;
        EXPECT_EQ(unordered(r.payload["readiness"]), unordered(c.readiness)) << c.name;
        EXPECT_EQ(unordered(r.runPolicy["readiness"]), unordered(c.readiness)) << c.name;
    }
}

// The kind follows the draft's choice, except that a run without unzip turns "extracted folder"
// into "upload folder", since nothing is extracted. A blank custom value keeps the kind "custom"
// but falls back to the extraction folder (unzip then run) or the upload folder (run). "{dir}/bin"
// with folder "drop" gives "drop/bin".
TEST(PostUploadJob, WorkingDirectoryKinds) {
    using W = PostUploadWorkingDirectory;
    struct Case {
        PostUploadAction action;
        W directory;
        std::string custom;
        std::string kind, workingDirectory;
    };
    const std::vector<Case> cases = {
        {PostUploadAction::unzip, W::uploadFolder, "", "uploadFolder", "drop"},
        {PostUploadAction::unzip, W::extractedFolder, "", "extractedFolder", "drop/app"},
        {PostUploadAction::run, W::extractedFolder, "", "uploadFolder", "drop"},
        {PostUploadAction::unzipThenRun, W::custom, " \n", "custom", "drop/app"},
        {PostUploadAction::run, W::custom, "", "custom", "drop"},
        {PostUploadAction::run, W::custom, "{dir}/bin", "custom", "drop/bin"},
    };
    for (const auto& c : cases) {
        Draft d = recipeDraft(c.action);
        d.deployWorkingDirectory = c.directory;
        d.deployCustomWorkingDirectory = c.custom;
        const PostUploadRecipe r = makePostUploadRecipe(server(), d, "drop/app.zip", "app.zip", context());
        EXPECT_EQ(r.runPolicy["working_directory_kind"], c.kind) << c.kind << " " << c.custom;
        EXPECT_EQ(r.runPolicy["working_directory"], c.workingDirectory);
        EXPECT_EQ(r.payload["working_directory"], c.workingDirectory);
    }
}

TEST(PostUploadJob, NotifyBlockFollowsTheDelivery) {
    const Draft d = recipeDraft(PostUploadAction::run);
    PostUploadRecipeContext c = context();
    const std::string sid = serverIdentityDigest(server());

    // The app group's relay token wins over the server's API token ...
    Json notify = postUploadRunPolicy(d, PostUploadAction::run, "drop", {}, c)["notify"];
    EXPECT_EQ(notify["auth_token"], "relay-secret");
    EXPECT_EQ(keysOf(notify), (std::vector<std::string>{"events", "auth_token", "device_id", "relay_url",
                                                        "server_identity", "server_label"}));

    // ... without one the server's own token is the relay's credential ...
    c.delivery = notificationDelivery(server(), "https://shared-relay.example", "  ", "device-42");
    notify = postUploadRunPolicy(d, PostUploadAction::run, "drop", {}, c)["notify"];
    EXPECT_EQ(notify["auth_token"], "api-token");
    EXPECT_EQ(notify["relay_url"], "https://relay.example/push");  // the server's relay wins

    // ... and with neither, nor a device, those keys are left out.
    ServerProfile bare = server();
    bare.token = "";
    bare.runPushRelayURLString = "";
    c.delivery = notificationDelivery(bare, "https://shared-relay.example", "", "");
    Draft silent = d;
    silent.notificationPolicy = {};
    notify = postUploadRunPolicy(silent, PostUploadAction::run, "drop", {}, c)["notify"];
    EXPECT_EQ(unordered(notify), unordered(Json{{"events", Json::array()},
                                                {"relay_url", "https://shared-relay.example"},
                                                {"server_identity", serverIdentityDigest(bare)},
                                                {"server_label", "Build box"}}));

    // No relay anywhere: the built-in relay.
    c.delivery = notificationDelivery(bare, " ", "", "dev");
    EXPECT_EQ(c.delivery.relayURL, ShareRunNotificationDelivery::defaultRelayURL());
    EXPECT_EQ(c.delivery.deviceID, "dev");
    EXPECT_EQ(c.delivery.serverIdentity, serverIdentityDigest(bare));
    EXPECT_NE(c.delivery.serverIdentity, sid);  // the token is part of the identity
}

// The ticket is copied into the policy unchanged, but only when `returnResult` is set and a ticket
// is present. Each of the three calls drops one of those two conditions, or none of them.
TEST(PostUploadJob, InteractionReplyOnlyWhenAskedForAndPresent) {
    const Draft d = recipeDraft(PostUploadAction::run);
    PostUploadRecipeContext c = context();
    const Json ticket = Json{{"schema", "nvk.interaction.reply-ticket.v1"}, {"reply_url", "https://nvk/reply"}};
    c.interactionReply = ticket;
    EXPECT_FALSE(postUploadRunPolicy(d, PostUploadAction::run, "drop", {}, c).contains("interaction_reply"));
    c.returnResult = true;
    EXPECT_EQ(postUploadRunPolicy(d, PostUploadAction::run, "drop", {}, c)["interaction_reply"], ticket);
    c.interactionReply.reset();
    EXPECT_FALSE(postUploadRunPolicy(d, PostUploadAction::run, "drop", {}, c).contains("interaction_reply"));
}

// A blank endpoint gives an empty object, even though the model is still set. An endpoint alone,
// with no model and no signature, gives just "endpoint" and "source".
TEST(PostUploadJob, ModelSettingsNeedAnEndpoint) {
    ServerProfile s = server();
    ArtifactInsight insight = context().insight;
    s.llmEndpointURLString = "  ";
    EXPECT_EQ(postUploadLLMCapability(s, insight), Json::object());  // a model alone is not enough
    s.llmEndpointURLString = "http://gpu";
    s.llmModel = "";
    insight.projectSignature.reset();
    EXPECT_EQ(unordered(postUploadLLMCapability(s, insight)),
              unordered(Json{{"endpoint", "http://gpu"}, {"source", "server_profile"}}));

    // Seven recommendations with six evidence items each are built to check the limits on the
    // output. Scores are 1.5 × i, so the first is 0.0 and the fifth 6.0. Only the first has a
    // relative path.
    ArtifactRecommendationResponse history;
    history.decision = ArtifactSelectionKind::autoSelect;
    history.exactMatch = true;
    for (int i = 0; i < 7; ++i) {
        ArtifactCandidateRecommendation r;
        r.scriptPath = "s" + std::to_string(i) + ".sh";
        if (i == 0) r.relativePath = "rel/s0.sh";
        r.score = 1.5 * i;
        r.evidence = {"e1", "e2", "e3", "e4", "e5", "e6"};
        history.recommendations.push_back(r);
    }
    insight.recommendation = history;
    Json llm = postUploadLLMCapability(s, insight);
    Json scripts = llm["artifact_history"]["scripts"];
    // The output keeps only the first five scripts, and each script keeps only its first five
    // evidence items.
    ASSERT_EQ(scripts.size(), 5u);
    EXPECT_EQ(unordered(scripts[0]), unordered(Json{{"script_path", "s0.sh"},
                                                    {"relative_path", "rel/s0.sh"},
                                                    {"score", 0.0},
                                                    {"evidence", {"e1", "e2", "e3", "e4", "e5"}}}));
    // A missing relative path is written as "", not left out. The fifth entry's score is 1.5 × 4 =
    // 6.0.
    EXPECT_EQ(scripts[4]["relative_path"], "");
    EXPECT_EQ(scripts[4]["score"], 6.0);
    EXPECT_EQ(llm["artifact_history"]["decision"], "auto_select");
    EXPECT_EQ(llm["artifact_history"]["exact_match"], true);
    EXPECT_EQ(llm["artifact_history"]["destinations"], Json::array());  // none offered counts as empty

    // Six destinations are capped to five, and the first one's six evidence items to five. A
    // destination whose score was never set reports 0.0.
    std::vector<ArtifactDestinationRecommendation> destinations(6);
    for (std::size_t i = 0; i < destinations.size(); ++i) destinations[i].path = "d" + std::to_string(i);
    destinations[0].evidence = {"a", "b", "c", "d", "e", "f"};
    insight.recommendation->destinations = destinations;
    llm = postUploadLLMCapability(s, insight);
    ASSERT_EQ(llm["artifact_history"]["destinations"].size(), 5u);
    EXPECT_EQ(unordered(llm["artifact_history"]["destinations"][0]),
              unordered(Json{{"path", "d0"}, {"score", 0.0}, {"evidence", {"a", "b", "c", "d", "e"}}}));
    EXPECT_EQ(keysOf(llm["artifact_history"]),
              (std::vector<std::string>{"decision", "exact_match", "scripts", "destinations"}));
}

// A refusal is a fixed message, or `nullopt` when the recipe may start. Whether the file is a zip
// ignores case and trailing blanks ("App.ZIP "), yet the message quotes the filename as given; the
// trailing space in "notes.txt " gives two spaces before "is". The filename "app" is not refused
// when its remote path ends in ".zip". The extraction-folder check compares a normalised remote
// path ("/drop//app" reads as "drop/app") with the extraction folder. A name that is only ".zip"
// keeps ".zip" as its extraction folder.
TEST(PostUploadJob, RecipesThatMustNotStart) {
    using A = PostUploadAction;
    struct Case {
        A action;
        std::string filename, remotePath;
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases = {
        {A::unzip, "App.ZIP ", "drop/App.ZIP", std::nullopt},
        {A::unzipThenRun, "app", "drop/app.zip", std::nullopt},
        {A::unzip, "notes.txt ", "drop/notes.txt", "The recipe needs a zip: notes.txt  is not one."},
        {A::run, "notes.txt", "drop/notes.txt", std::nullopt},
        {A::none, "notes.txt", "drop/notes.txt", std::nullopt},
        {A::unzipThenRun, "app.zip", "drop/app",
         "The recipe cannot unzip here: the extraction folder drop/app is the uploaded file itself."},
        {A::unzip, "app.zip", "/drop//app",
         "The recipe cannot unzip here: the extraction folder drop/app is the uploaded file itself."},
        {A::unzip, ".zip", "drop/.zip",
         "The recipe cannot unzip here: the extraction folder drop/.zip is the uploaded file itself."},
        {A::unzip, "app.zip", "app",
         "The recipe cannot unzip here: the extraction folder app is the uploaded file itself."},
        {A::run, "app.zip", "drop/app", std::nullopt},  // nothing is extracted, nothing deleted
    };
    for (const auto& c : cases) {
        EXPECT_EQ(postUploadRecipeRefusal(c.action, c.filename, c.remotePath), c.refusal) << c.remotePath;
    }
}

}  // namespace
}  // namespace tarvo::share
