// tarvo-share against a server that says no, or is asked for something it cannot do: what the
// screen and the end line say is what the server received and did. A job or an event refused
// with "ok": false, a refused token on every road, a recipe that needs a zip, a destination that
// reads like an option, the kind the last share was sent with.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "tests/peer/PeerServer.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/RunTask.h"

namespace share_test {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using tarvo_test::ProcessResult;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// How a refused recipe reads: the project arrived, and the server's refusal after it.
const std::string kRecipeRefused = "project.zip arrived on Staging box (verified); the recipe could not be started: ";

class ShareRepliesTest : public ShareSampleSendFixture {
protected:
    ShareRepliesTest() : ShareSampleSendFixture("share-replies") {}

    // tarvo-share with the steps, then the items.
    ProcessResult run(const std::vector<std::string>& steps, const std::vector<std::string>& items) {
        std::vector<std::string> args = doSteps(steps);
        args.insert(args.end(), items.begin(), items.end());
        return share(args);
    }
    ProcessResult sendProject(const std::vector<std::string>& steps = {}) {
        std::vector<std::string> all = steps;
        all.push_back("tap:sendButton");
        return run(all, {source("samples/share/project")});
    }
    std::size_t count(const std::string& path) { return peer.requestsTo(path).size(); }
    static std::string header(const Json& request, const std::string& name) {
        for (const auto& h : request["headers"]) {
            if (platform::text::lowercased(h[0].get<std::string>()) == platform::text::lowercased(name)) {
                return h[1].get<std::string>();
            }
        }
        return "";
    }
    // The status the screen showed in the first dump of the output.
    static std::string firstStatus(const std::string& out) {
        const std::string tag = "Label #statusLabel ";
        const auto at = out.find(tag);
        if (at == std::string::npos) return "";
        const auto end = out.find('\n', at);
        return platform::parseJson(out.substr(at + tag.size(), end - at - tag.size())).get<std::string>();
    }
};

// "ok": false is a refusal, whatever identities come with it, and reads in the server's words;
// nothing is started in its place.
TEST_F(ShareRepliesTest, AJobRefusedWithOkFalseIsAFailure) {
    struct Case {
        Json reply;
        std::string end;
    };
    const std::vector<Case> cases = {
        {Json::parse(R"({"ok": false, "error": "script not allowed by policy", "job_id": "job-9", "run_id": ""})"),
         "\nfailed: Done with 1 error(s):\\n1/1: " + kRecipeRefused + "Server error: script not allowed by policy\n"},
        {Json::parse(R"({"ok": false, "error": "disk quota exceeded"})"),
         "\nfailed: Done with 1 error(s):\\n1/1: " + kRecipeRefused + "Server error: disk quota exceeded\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        peer.reset();
        peer.addRule(Json{{"path", "/api/jobs/submit"}, {"status", 200}, {"json", c.reply}});
        const ProcessResult r = sendProject();
        ASSERT_EQ(r.exitCode, 4) << r.out << r.err;
        EXPECT_THAT(r.out, EndsWith(c.end));
        EXPECT_EQ(count("/api/jobs/submit"), 1u);
        EXPECT_EQ(count("/ws/cmd"), 1u) << "the upload, and no run in the job's place";
        EXPECT_TRUE(peer.jobs().empty());
        EXPECT_EQ(stored("share.launchHandoff.json"), "");
    }
}

// A receptionist that stores an event with 201 and still says no: that item failed, in its
// words; the other item went through and is not reported as failed.
TEST_F(ShareRepliesTest, AnEventRefusedWithOkFalseIsThatItemsFailure) {
    peer.addRule(Json{{"path", "/emit"}, {"status", 201}, {"json", {{"ok", false}, {"error", "quota exceeded"}}}});
    const ProcessResult r =
        run({"segment:actionControl=Emit", "tap:sendButton"}, {"--text", "first", "--text", "second"});
    ASSERT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_THAT(r.out, EndsWith("\nfailed: Done with 1 error(s):\\nReceptionist error: quota exceeded\n"));
    EXPECT_EQ(count("/emit"), 2u);
}

// A token the server refuses reads the same on every road, with the server's name: at the
// command stream's upgrade, at the receptionist.
TEST_F(ShareRepliesTest, ARefusedTokenSaysAuthenticationFailedWithTheServersName) {
    Json servers = platform::parseJson(tarvo_test::readFile(source("samples/share/servers.json")));
    for (auto& s : servers) {
        s["urlString"] = peer.baseURL();
        s["token"] = "not-the-token";
    }
    write("servers.json", servers.dump());

    ProcessResult r = sendProject();
    ASSERT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_THAT(r.out, EndsWith("\nfailed: Done with 1 error(s):\\n1/1: Authentication failed for Staging box\n"));
    EXPECT_EQ(count("/api/stat"), 0u) << "nothing was uploaded";

    r = run({"segment:actionControl=Emit", "tap:sendButton"}, {"--text", "hello"});
    ASSERT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_THAT(r.out, EndsWith("\nfailed: Done with 1 error(s):\\nAuthentication failed for Staging box\n"));
}

// The remembered recipe unzips, and a text is shared: the screen says so before Send, and Send
// sends nothing.
TEST_F(ShareRepliesTest, ARecipeThatNeedsAZipIsRefusedBeforeAnythingIsSent) {
    const ProcessResult r = run({"wait", "dump", "tap:sendButton"}, {"--text", "buy milk"});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    const std::string before = firstStatus(r.out);
    EXPECT_EQ(before.rfind("The recipe needs a zip: ", 0), 0u) << before;
    EXPECT_THAT(r.out, EndsWith("\nopen: " + before + "\n"));
    EXPECT_TRUE(peer.requestsTo("/ws/cmd").empty() && peer.requestsTo("/api/ws/cmd").empty()) << "nothing uploaded";
    EXPECT_EQ(count("/api/jobs/submit"), 0u);
    EXPECT_THAT(r.out, Not(HasSubstr("Preparing upload"))) << "no upload is under way";
}

// In multi mode the recipe that needs a zip may be another selected server's, not the one on
// the form: the screen names that server before Send, and Send sends nothing to any of them.
TEST_F(ShareRepliesTest, AnotherSelectedServersRecipeThatNeedsAZipIsNamedBeforeSend) {
    const ProcessResult r = run({"segment:serverModeControl=Multi", "tap:otherServersDisclosure",
                                 "tap:serverSelect:prod", "tap:serverPlan:prod", "wait", "dump", "tap:sendButton"},
                                {"--text", "buy milk"});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    const std::string before = firstStatus(r.out);
    EXPECT_EQ(before, "Staging box: The recipe needs a zip: note.txt is not one.");
    EXPECT_THAT(r.out, EndsWith("\nopen: " + before + "\n"));
    EXPECT_TRUE(peer.requestsTo("/ws/cmd").empty() && peer.requestsTo("/api/ws/cmd").empty()) << "nothing uploaded";
    EXPECT_THAT(r.out, Not(HasSubstr("Preparing upload"))) << "no upload is under way";
}

// Two shared files and the remembered recipe: it runs on one package, and neither is one, so it
// would not run at all. The screen says so before Send (not "Upload + Run", then "Uploaded"),
// and Send sends nothing.
TEST_F(ShareRepliesTest, ARecipeWithoutOnePackageToRunOnIsRefusedBeforeSend) {
    tarvo_test::writeFile(home / "a.txt", "a\n");
    tarvo_test::writeFile(home / "b.txt", "b\n");
    const ProcessResult r =
        run({"wait", "dump", "tap:sendButton"}, {(home / "a.txt").string(), (home / "b.txt").string()});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    const std::string before = firstStatus(r.out);
    EXPECT_EQ(before, "The recipe needs one package to run on: there is not one among the 2 shared items.");
    EXPECT_THAT(r.out, EndsWith("\nopen: " + before + "\n"));
    EXPECT_TRUE(peer.requestsTo("/ws/cmd").empty() && peer.requestsTo("/api/ws/cmd").empty()) << "nothing uploaded";
}

// The kind a share was sent with is remembered as it stands, whatever word it is: "photo" typed
// for a text comes back with the next text, not the text's default "clipboard". Only a kind left
// blank gives each payload its own default.
TEST_F(ShareRepliesTest, TheKindSentIsTheNextSharesKind) {
    const struct {
        std::string typed;
        std::vector<std::string> nextItem;
        std::string firstSent;
        std::string nextShown;
        std::string nextSent;
    } cases[] = {
        {"photo", {"--text", "again"}, "photo", "photo", "photo"},
        {"", {"--url", "https://example.com/page"}, "clipboard", "links", "links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("typed \"" + c.typed + "\"");
        useSampleDrafts();
        peer.reset();
        ProcessResult r =
            run({"segment:actionControl=Emit", "replace:kindField=" + c.typed, "tap:sendButton"}, {"--text", "note"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        r = run({"dump", "tap:sendButton"}, c.nextItem);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("TextField #kindField \"" + c.nextShown + "\"")) << r.out;
        const Json emits = peer.requestsTo("/emit");
        ASSERT_EQ(emits.size(), 2u);
        EXPECT_EQ(header(emits[0], "X-Event-Kind"), c.firstSent);
        EXPECT_EQ(header(emits[1], "X-Event-Kind"), c.nextSent);
    }
}

// A destination that begins with "-": the server unzips and runs the recipe there, and the end
// line's "Run accepted" is true.
TEST_F(ShareRepliesTest, ADestinationThatBeginsWithADashIsNoOption) {
    const ProcessResult r = sendProject({"replace:destFolderField=-x/y"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, EndsWith("\ncompleted: Run accepted \u00b7 run-1 \u00b7 job-1\n"));
    const platform::Json job = finishedJob(peer);
    ASSERT_EQ(job["exit_code"], 0) << tarvo_test::readFile(job["log_path"].get<std::string>());
    EXPECT_TRUE(fs::is_regular_file(fs::path(peer.filesRoot()) / "-x/y/project/public/index.html"));
}

// A job answered with blank identities: the run was accepted, and the end says only that.
TEST_F(ShareRepliesTest, AJobAnsweredWithoutIdentitiesIsAcceptedWithoutEmptyParts) {
    peer.addRule(Json{{"path", "/api/jobs/submit"}, {"json", {{"ok", true}, {"job_id", ""}, {"run_id", ""}}}});
    const ProcessResult r = sendProject();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, EndsWith("\ncompleted: Run accepted\n"));
}

// A carriage return in what the server says is shown as one, on the progress lines and the end
// line alike, not as a line break.
TEST_F(ShareRepliesTest, ACarriageReturnInAReplyIsShownAsOne) {
    peer.addRule(Json{{"path", "/api/jobs/submit"}, {"status", 500}, {"json", {{"error", "disk\rfull"}}}});
    const ProcessResult r = run({"tap:sendButton"}, {"--progress", source("samples/share/project")});
    ASSERT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nprogress: Done with 1 error(s):\n          1/1: " + kRecipeRefused +
                                 "Server error: disk\\rfull"));
    EXPECT_THAT(r.out,
                EndsWith("\nfailed: Done with 1 error(s):\\n1/1: " + kRecipeRefused + "Server error: disk\\rfull\n"));
}

// "HTTP endpoint responds" without an address would be sent as a readiness check of nothing: it
// is refused before Send, and nothing goes.
TEST_F(ShareRepliesTest, AReadinessCheckWithoutAnAddressIsRefusedBeforeSend) {
    const ProcessResult r =
        sendProject({"tap:advancedUploadOptionsButton", "segment:expectedLifetimeControl=Keep running",
                     "menu:readinessButton=HTTP endpoint responds", "dump"});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    const std::string before = firstStatus(r.out);
    EXPECT_EQ(before, "The readiness check \"HTTP endpoint responds\" needs an address to probe.");
    EXPECT_THAT(r.out, EndsWith("\nopen: " + before + "\n"));
    EXPECT_TRUE(peer.requestsTo("/ws/cmd").empty() && peer.requestsTo("/api/ws/cmd").empty()) << "nothing uploaded";
    EXPECT_EQ(count("/api/jobs/submit"), 0u);
}

// Two project folders and the remembered recipe: the card says several runnable packages were
// shared, and so does the refusal before Send.
TEST_F(ShareRepliesTest, TwoProjectsAreOneAccountOnTheCardAndInTheStatus) {
    for (const char* name : {"one", "two"}) {
        tarvo_test::writeFile(home / "projects" / name / "deploy.sh", "#!/bin/sh\necho deployed\n");
    }
    const ProcessResult r =
        run({"wait", "dump", "tap:sendButton"}, {(home / "projects/one").string(), (home / "projects/two").string()});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    const std::string screen = r.out.substr(0, r.out.find("\nWindow ", 1));
    EXPECT_THAT(screen, HasSubstr("Multiple runnable packages were shared."));
    EXPECT_EQ(firstStatus(r.out), "The recipe needs one package to run on: multiple runnable packages were shared.");
    EXPECT_TRUE(peer.requestsTo("/ws/cmd").empty() && peer.requestsTo("/api/ws/cmd").empty()) << "nothing uploaded";
}

}  // namespace
}  // namespace share_test
