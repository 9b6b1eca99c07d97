/*
 * Checks how the notification service rewrites incoming pushes, each delivered through
 * notifytest::receive, which returns the rewritten content and the number of handler calls. A push
 * whose userInfo kind begins with run_, in any letter case, gets a new title and body: these are
 * built from structured fields, or from an artifact recovered from an "artifact:" marker in the
 * body. Every push's texts lose a trailing "/ default@main" tail and are then trimmed. Table tests
 * pass RunCase rows through checkRuns. Further tests cover the handler being called only once,
 * long and invalid text, and tail removal compared against a reference regular expression on
 * generated and very large texts.
 */
#include <cstdint>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "NotifyTestSupport.h"
#include "ServiceHarness.h"
#include "TarvoNotificationExtension/NotificationService.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"

using notifytest::Push;
using notifytest::receive;
using platform::Json;

namespace {

// Adds nothing to AppGroupFixture, so each TEST_F below runs with that fixture's setup.
class NotificationServiceTest : public notifytest::AppGroupFixture {};

// A row for checkRuns: userInfo carries the structured fields, body is the incoming text, and
// title and expectedBody are what the delivered content must show.
struct RunCase {
    const char* name;
    Json userInfo;
    const char* body;  // the push's body before rewriting
    const char* title;
    const char* expectedBody;
};

// Every push gets the title "Original title" and the subtitle "Sub", so a row whose title is left
// alone expects "Original title". SCOPED_TRACE names the row in any failure.
void checkRuns(const RunCase* begin, const RunCase* end) {
    for (auto c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        auto delivered = receive({"Original title", "Sub", c->body, c->userInfo});
        EXPECT_EQ(delivered.content.title(), c->title);
        EXPECT_EQ(delivered.content.body(), c->expectedBody);
        EXPECT_EQ(delivered.content.subtitle(), "Sub") << "the rewriting never touches the subtitle";
        EXPECT_EQ(delivered.handlerCalls, 1);
    }
}

}  // namespace

TEST_F(NotificationServiceTest, StructuredRunNotifications) {
    // Every body here is empty, so the fields decide. The title is the server label, then " · ",
    // then a subject and a phase. The subject is the action label if there is one; otherwise
    // "Build" for a bare script name starting with build; otherwise "Deployment" when there is an
    // artifact; otherwise "Run". The phase is the kind after run_, with underscores turned into
    // spaces, and lowercase "degraded" becomes "completed with warning". For example, server
    // "lab", script "build.sh" and kind run_failed give "lab · Build failed". Field values are
    // trimmed, and values that are not text count as empty.
    const RunCase cases[] = {
        {"failed with exit code and failure line",
         {{"kind", "run_failed"},
          {"server_label", "lab"},
          {"script_name", "build.sh"},
          {"duration_label", "42s"},
          {"exit_code", 2},
          {"failure_line", "make: Error 2"}},
         "",
         "lab · Build failed",
         "build.sh · 42s\nexit 2 · make: Error 2"},
        {"deployment with location",
         {{"kind", "run_succeeded"}, {"artifact_name", "site.zip"}, {"location_label", "/srv/www"}},
         "",
         "Deployment succeeded",
         "site.zip → /srv/www"},
        {"location without artifact",
         {{"kind", "run_succeeded"}, {"script_name", "x.sh"}, {"location_label", " /srv "}},
         "",
         "Run succeeded",
         "/srv · x.sh"},
        {"started",
         {{"kind", "run_started"}, {"server_label", " lab "}, {"artifact_name", " app.zip "}},
         "",
         "lab · Deployment started",
         "app.zip"},
        {"waiting for input without prompt",
         {{"kind", "run_waiting_for_input"}, {"phase", "waiting_for_input"}, {"script_name", "deploy.sh"}},
         "",
         "Run waiting for input",
         "deploy.sh\nsudo password required"},
        {"waiting for input with prompt",
         {{"kind", "run_waiting_for_input"}, {"script_name", "deploy.sh"}, {"input_prompt", " Continue? [y/N] "}},
         "",
         "Run waiting for input",
         "deploy.sh\nContinue? [y/N]"},
        {"degraded with action label",
         {{"kind", "run_degraded"}, {"server_label", "lab"}, {"action_label", "Sync"}, {"duration_label", "3m"}},
         "",
         "lab · Sync completed with warning",
         "3m\nOne or more optional capabilities are unavailable"},
        {"degraded with summary",
         {{"kind", "run_degraded"}, {"script_name", "sync.sh"}, {"result_summary", "GPU missing"}},
         "",
         "Run completed with warning",
         "sync.sh\nGPU missing"},
        {"lost with exit code 0",
         {{"kind", "run_lost"}, {"script_name", "job.sh"}, {"exit_code", 0}},
         "",
         "Run lost",
         "job.sh"},
        {"lost with text exit code 0",
         {{"kind", "run_lost"}, {"script_name", "job.sh"}, {"exit_code", "0"}},
         "",
         "Run lost",
         "job.sh"},
        {"exit code without failure line",
         {{"kind", "run_failed"}, {"script_name", "job.sh"}, {"exit_code", 137}},
         "",
         "Run failed",
         "job.sh\nexit 137"},
        {"stopped with phase and text exit code",
         {{"kind", "run_stopped_unexpectedly"},
          {"phase", "stopped_unexpectedly"},
          {"script_name", "job.sh"},
          {"exit_code", "143"},
          {"failure_line", " Killed "}},
         "",
         "Run stopped unexpectedly",
         "job.sh\nexit 143 · Killed"},
        {"build script in any letter case",
         {{"kind", "run_succeeded"}, {"script_name", "BUILD-all.sh"}},
         "",
         "Build succeeded",
         "BUILD-all.sh"},
        {"script path is not a build",
         {{"kind", "run_succeeded"}, {"script_name", "/srv/app/build.sh"}},
         "",
         "Run succeeded",
         "/srv/app/build.sh"},
        {"build script beats the artifact",
         {{"kind", "run_succeeded"}, {"script_name", "build.sh"}, {"artifact_name", "a.zip"}},
         "",
         "Build succeeded",
         "a.zip · build.sh"},
        {"action label beats everything",
         {{"kind", "run_succeeded"}, {"script_name", "build.sh"}, {"action_label", " Ship "}},
         "",
         "Ship succeeded",
         "build.sh"},
        {"kind in capitals", {{"kind", "RUN_SUCCEEDED"}, {"duration_label", "1s"}}, "", "Run succeeded", "1s"},
        {"given phase Degraded stays",
         {{"kind", "run_degraded"}, {"phase", "Degraded"}, {"duration_label", "1s"}},
         "",
         "Run Degraded",
         "1s\nOne or more optional capabilities are unavailable"},
        {"given phase degraded is reworded",
         {{"kind", "run_x"}, {"phase", "degraded"}, {"duration_label", "1s"}},
         "",
         "Run completed with warning",
         "1s"},
        {"phase not text is derived",
         {{"kind", "run_cancelled"}, {"phase", 3}, {"duration_label", "1s"}},
         "",
         "Run cancelled",
         "1s"},
        {"degraded row beats failed",
         {{"kind", "run_degraded_failed"}, {"duration_label", "1s"}, {"exit_code", 1}},
         "",
         "Run degraded failed",
         "1s\nOne or more optional capabilities are unavailable"},
        {"values that are not text read as empty",
         {{"kind", "run_failed"}, {"server_label", 7}, {"script_name", "a.sh"}, {"failure_line", Json::array()}},
         "",
         "Run failed",
         "a.sh"},
        {"retired suffix in a field value stays",
         {{"kind", "run_succeeded"}, {"script_name", "a.sh / default@main"}},
         "",
         "Run succeeded",
         "a.sh / default@main"},
    };
    // Each row runs as its own push, traced by its name.
    checkRuns(std::begin(cases), std::end(cases));
}

// An exit code the relay sent as null, a list or an object is no exit code at all.
TEST_F(NotificationServiceTest, ExitCodeThatIsNotANumberOrTextCountsAsAbsent) {
    // Only numbers and non-empty text count as an exit code. Text is used exactly as sent, so " 9"
    // gives "exit  9" with two blanks, and -1 prints as it is.
    const RunCase cases[] = {
        {"null",
         {{"kind", "run_failed"}, {"script_name", "a.sh"}, {"exit_code", nullptr}, {"failure_line", "boom"}},
         "",
         "Run failed",
         "a.sh\nboom"},
        {"array",
         {{"kind", "run_lost"}, {"script_name", "a.sh"}, {"exit_code", Json::array({1})}},
         "",
         "Run lost",
         "a.sh"},
        {"object",
         {{"kind", "run_stopped"}, {"script_name", "a.sh"}, {"exit_code", Json{{"code", 1}}}},
         "",
         "Run stopped",
         "a.sh"},
        {"empty text", {{"kind", "run_failed"}, {"script_name", "a.sh"}, {"exit_code", ""}}, "", "Run failed", "a.sh"},
        {"text kept untrimmed",
         {{"kind", "run_failed"}, {"script_name", "a.sh"}, {"exit_code", " 9"}},
         "",
         "Run failed",
         "a.sh\nexit  9"},
        {"negative number",
         {{"kind", "run_failed"}, {"script_name", "a.sh"}, {"exit_code", -1}},
         "",
         "Run failed",
         "a.sh\nexit -1"},
    };
    checkRuns(std::begin(cases), std::end(cases));
}

TEST_F(NotificationServiceTest, UnstructuredRunNotificationsRecoverTheArtifactFromTheBody) {
    // Every body here is non-empty, and the body decides: the server label, action label and
    // failure line are not used. The name after a case-insensitive "artifact:" marker loses its
    // quotes and its directories, runs to the end of the line, and gets " · " and the phase
    // appended. For example, "artifact: '/home/u/drop/site.zip'" with kind run_succeeded gives
    // "site.zip · succeeded". A trailing slash leaves the last directory name ("drop"). With no
    // marker, the body is only trimmed and the title is kept.
    const RunCase cases[] = {
        {"quoted path",
         {{"kind", "run_succeeded"}},
         "Upload done. artifact: '/home/u/drop/site.zip'",
         "Original title",
         "site.zip · succeeded"},
        {"double quotes",
         {{"kind", "run_succeeded"}},
         "artifact: \"/tmp/out/a.tar.gz\"",
         "Original title",
         "a.tar.gz · succeeded"},
        {"letter case of the marker", {{"kind", "run_failed"}}, "ARTIFACT: x.zip", "Original title", "x.zip · failed"},
        {"capture runs to the end of the line",
         {{"kind", "run_succeeded"}},
         "artifact: site.zip uploaded\nnext",
         "Original title",
         "site.zip uploaded · succeeded"},
        {"first pattern before the second",
         {{"kind", "run_succeeded"}},
         "artifact: ' '/x/first.zip' then artifact: /y/second.zip",
         "Original title",
         "first.zip · succeeded"},
        {"second pattern finds a later marker",
         {{"kind", "run_succeeded"}},
         "artifact:'' oops\nartifact: /y/second.zip",
         "Original title",
         "second.zip · succeeded"},
        {"trailing slash", {{"kind", "run_succeeded"}}, "artifact: /srv/drop/", "Original title", "drop · succeeded"},
        {"suffix removed before recovery",
         {{"kind", "run_succeeded"}},
         "artifact: site.zip / default@main",
         "Original title",
         "site.zip · succeeded"},
        {"empty phase", {{"kind", "run_"}}, "artifact: a.zip", "Original title", "a.zip"},
        {"other fields are ignored",
         {{"kind", "run_failed"}, {"server_label", "lab"}, {"action_label", "Sync"}, {"failure_line", "x"}},
         "artifact: a.zip",
         "Original title",
         "a.zip · failed"},
        {"no marker: unchanged",
         {{"kind", "run_stopped_unexpectedly"}, {"server_label", "lab"}},
         "  Stopped.  ",
         "Original title",
         "Stopped."},
    };
    checkRuns(std::begin(cases), std::end(cases));
}

// A body that names no file keeps the person's text; a run without a phase keeps its title.
TEST_F(NotificationServiceTest, NoArtifactAndNoPhaseLeaveThePushAsItCame) {
    const Json succeeded = {{"kind", "run_succeeded"}};
    // A marker followed by nothing usable, "(None)", or a preceding word "No" leaves the body
    // untouched. "piano" ends in "no" and does not count as that word. A phase that is blank, or
    // absent from the kind, keeps "Original title" and adds no " · phase" to the body. A given
    // phase is trimmed of blanks and of underscores at its ends, so "_stopped_" reads "stopped".
    const RunCase cases[] = {
        {"empty quotes", succeeded, "Upload done. artifact: ''", "Original title", "Upload done. artifact: ''"},
        {"quoted blanks", succeeded, "artifact: '   '", "Original title", "artifact: '   '"},
        {"says there is none", succeeded, "No artifact: the job had nothing to upload", "Original title",
         "No artifact: the job had nothing to upload"},
        {"named none", succeeded, "artifact: (None)", "Original title", "artifact: (None)"},
        {"a word that ends in no", succeeded, "piano artifact: keys.zip", "Original title", "keys.zip · succeeded"},
        {"blanks after the name", succeeded, "artifact: site.zip   \nmore", "Original title", "site.zip · succeeded"},
        {"blank phase, unstructured",
         {{"kind", "run_succeeded"}, {"phase", "  "}},
         "artifact: a.zip",
         "Original title",
         "a.zip"},
        {"blank phase",
         {{"kind", "run_failed"}, {"phase", " \t "}, {"script_name", "job.sh"}},
         "",
         "Original title",
         "job.sh"},
        {"no phase in the kind", {{"kind", "run_"}, {"script_name", "job.sh"}}, "", "Original title", "job.sh"},
        {"padded phase",
         {{"kind", "run_failed"}, {"phase", "  failed  "}, {"script_name", "job.sh"}},
         "",
         "Run failed",
         "job.sh"},
        {"phase of underscores",
         {{"kind", "run_failed"}, {"phase", "_stopped_"}, {"script_name", "job.sh"}},
         "",
         "Run stopped",
         "job.sh"},
    };
    checkRuns(std::begin(cases), std::end(cases));
}

TEST_F(NotificationServiceTest, OtherPushesOnlyLoseTheRetiredSuffix) {
    struct Case {
        const char* name;
        Json userInfo;
        Push push;
        Push expected;
    };
    // A push that is not a run only loses its tail and is trimmed. The tail may repeat, may come
    // in any letter case, and may be preceded by Unicode blanks, but it must stand at the very
    // end: "default@mainly" and "default@main/ more" stay. A kind with a leading blank is not a
    // run, so its "artifact:" body is left as it came.
    const Case cases[] = {
        {"not a run",
         {{"kind", "cmd"}},
         {"Build ok / default@main / DEFAULT@MAIN", " sub /default@main ", "  body\n", {}},
         {"Build ok", "sub", "body", {}}},
        {"kind with a leading blank",
         {{"kind", " run_failed"}, {"script_name", "a.sh"}},
         {"T", "", "artifact: a.zip", {}},
         {"T", "", "artifact: a.zip", {}}},
        {"no kind", Json::object(), {"x\u3000/\u00A0Default@Main\u2028", "", "", {}}, {"x", "", "", {}}},
        {"suffix only at the end",
         Json::object(),
         {"default@main/ more", "a / default@mainly", "", {}},
         {"default@main/ more", "a / default@mainly", "", {}}},
        {"whole text is the suffix", Json::object(), {"/ default@main", "", "", {}}, {"", "", "", {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Push push = c.push;
        push.userInfo = c.userInfo;
        auto delivered = receive(push);
        EXPECT_EQ(delivered.content.title(), c.expected.title);
        EXPECT_EQ(delivered.content.subtitle(), c.expected.subtitle);
        EXPECT_EQ(delivered.content.body(), c.expected.body);
        // The userInfo reaches the delivered content unchanged.
        EXPECT_EQ(delivered.content.userInfo(), c.userInfo) << "user info passes through";
    }
}

// The platform's handler is good for one delivery: an expiry after the service delivered, or
// before any push arrived, does nothing.
TEST_F(NotificationServiceTest, HandlerIsCalledAtMostOncePerRequest) {
    tarvo::NotificationService service;
    // An expiry before any request has arrived has no handler to call.
    service.serviceExtensionTimeWillExpire();

    int calls = 0;
    std::string lastTitle;
    auto handler = [&](const platform::UNNotificationContent& c) {
        ++calls;
        lastTitle = c.title();
    };
    platform::UNMutableNotificationContent content;
    content.setTitle("one / default@main");
    // The handler is called during didReceive itself, since calls is already 1 on the next line,
    // and the tail has been stripped from the title.
    service.didReceive(platform::UNNotificationRequest("a", content), handler);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastTitle, "one");
    // Expiries after a delivery do not call the handler again.
    service.serviceExtensionTimeWillExpire();
    service.serviceExtensionTimeWillExpire();
    EXPECT_EQ(calls, 1);

    // A second request gets its own single delivery.
    content.setTitle("two");
    service.didReceive(platform::UNNotificationRequest("b", content), handler);
    service.serviceExtensionTimeWillExpire();
    // The second request is delivered once, and its later expiry adds no call: 2 in all.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(lastTitle, "two");

    // deliverNotification runs one request through the service and reports how the content got
    // out; here it came through the handler, with the title "two".
    auto delivery = platform::deliverNotification(service, platform::UNNotificationRequest("c", content));
    EXPECT_EQ(delivery.path, platform::UNNotificationDelivery::Path::handler);
    EXPECT_EQ(delivery.content.title(), "two");
}

TEST_F(NotificationServiceTest, LongAndMalformedTextsAreHandled) {
    // A long run of blanks not followed by the suffix is the slow case of the suffix pattern;
    // far past a push's size it runs into the work limit and the text is only trimmed.
    std::string body = "artifact: big.zip" + std::string(4000, ' ') + "x";
    auto delivered = receive({std::string(100000, '/') + " default@main", "", body, {{"kind", "run_succeeded"}}});
    // 100,000 slashes followed by " default@main": the last slash belongs to the tail "/
    // default@main", so 99,999 slashes remain.
    EXPECT_EQ(delivered.content.title(), std::string(99999, '/'));
    // The capture runs to the end of the line, so the 4,000 blanks stay between the name and the
    // x, and then " · succeeded" follows.
    EXPECT_EQ(delivered.content.body(), "big.zip" + std::string(4000, ' ') + "x · succeeded");
    auto hostile = receive({"", "", "  a" + std::string(300000, ' ') + "b / default@main", Json::object()});
    EXPECT_EQ(hostile.handlerCalls, 1);
    EXPECT_EQ(hostile.content.body().substr(0, 1), "a");
    // "\xff\xfe" is not valid UTF-8. Each byte becomes U+FFFD, and the tail after them is still
    // removed.
    auto invalid = receive({"\xff\xfe / default@main", "", "artifact: \xc3", {{"kind", "run_ok"}}});
    EXPECT_EQ(invalid.content.title(), "\uFFFD\uFFFD");
    EXPECT_EQ(invalid.handlerCalls, 1);
}

// The tail is stripped exactly as the pattern "(?i)(?:\s*/\s*default@main)+\s*$" strips it, then
// trimmed: texts made of tails, blanks of every kind, slashes and near misses, each compared
// with what that pattern leaves.
TEST_F(NotificationServiceTest, TheRetiredTailGoesAsThePatternTakesIt) {
    // The reference: repeated tails with any blanks around them, matched only at the end, in any
    // letter case.
    const platform::RegularExpression pattern("(?i)(?:\\s*/\\s*default@main)+\\s*$");
    const char* pieces[] = {"/",           " ",           "\t",     "\n",     "\r\n",   "\u00A0",       "\u3000",
                            "\u2028",      "\u0085",      "\u000B", "\u200B", "\uFEFF", "default@main", "DEFAULT@Main",
                            "default@mai", "efault@main", "x",      "\u00E9", "@main",  "//",           "d"};
    // A xorshift generator with a fixed seed, so every run builds the same 3,000 texts and a
    // failure can be reproduced.
    std::uint32_t state = 2463534242u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // Each text joins 0 to 8 randomly chosen pieces, so the empty text is among the cases.
        const std::uint32_t count = next() % 9;
        for (std::uint32_t k = 0; k < count; ++k) text += pieces[next() % std::size(pieces)];
        // The expected title is whatever the pattern's removal leaves, then trimmed, just as the
        // service's own result is.
        const std::string expected = platform::text::trimmed(pattern.replacingMatches(text, ""));
        auto delivered = receive({text, "", "", Json::object()});
        // dump() shows the failing text with its blanks escaped, and ASSERT stops at the first
        // mismatch.
        ASSERT_EQ(delivered.content.title(), expected) << Json(text).dump();
    }
}

// A push as large as a push file may be, made of tails: each text loses the tail at its end
// however many tails or near misses stand before it, and only that. (A search for the tail from
// every slash, each reading on to the end, ran into the engine's work limit on such a text and
// left the tail in place.)
TEST_F(NotificationServiceTest, ATailGoesWhateverStandsBeforeIt) {
    std::string tails;
    while (tails.size() < 340 * 1024) tails += "/ default@main";
    auto delivered =
        receive({tails + "Build ok / default@main", tails + " x", "body\n" + tails + " \n", {{"kind", "cmd"}}});
    // "Build ok" separates the tails in front of it from the end, so only the final tail goes.
    // Compared with == inside EXPECT_TRUE, a failure prints only the size, not the strings of
    // several hundred KiB.
    EXPECT_TRUE(delivered.content.title() == tails + "Build ok") << delivered.content.title().size();
    // The text ends in " x", not in a tail, so every tail in it stays.
    EXPECT_TRUE(delivered.content.subtitle() == tails + " x") << delivered.content.subtitle().size();
    // Here the whole run of tails stands at the end of the text, so all of it is removed together
    // with the blanks around it, leaving "body".
    EXPECT_EQ(delivered.content.body(), "body");
}
