// What a server's draft holds the first time it is needed in a share, and the intent that
// follows the person to another server.
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Drafts/FreshDraft.h"
#include "tests/share/ShareTestSupport.h"

namespace {

using namespace tarvo;
using namespace tarvo::share;
using platform::PropertyList;
using Event = ShareRunNotificationEvent;

// With no remembered draft, the payload type alone picks action and kind: "text" gives emit with
// kind "clipboard", and "image" gives upload with kind "photo". The notification events come from
// the server's profile. So the same call for "quiet", or with an empty server list, yields an
// empty event set.
TEST(FreshDraft, FreshDraftWithoutPriorTakesPayloadDefaultsAndServerPushEvents) {
    // "a" is built with flags that give it the five push events checked below; "quiet" uses the
    // helper's defaults, which give it none.
    const Servers servers{share_test::serverProfile("a", "A", true, false), share_test::serverProfile("quiet")};

    // The second argument lands in replyTo unchanged, and working directory and readiness rule
    // take their defaults for a finite run.
    const Draft text = freshInvocationDraft("a", "inbox", std::nullopt, "text", servers);
    EXPECT_EQ(text.serverId, "a");
    EXPECT_EQ(text.action, ShareAction::emit);
    EXPECT_EQ(text.kind, "clipboard");
    EXPECT_EQ(text.replyTo, "inbox");
    EXPECT_EQ(text.deployWorkingDirectory, PostUploadWorkingDirectory::uploadFolder);
    EXPECT_EQ(text.readinessRule, Draft::defaultReadinessRule(ShareExpectedLifetime::finite));
    EXPECT_EQ(text.notificationPolicy.events, (std::set<Event>{Event::accepted, Event::waitingForInput,
                                                               Event::succeeded, Event::degraded, Event::failed}));

    const Draft image = freshInvocationDraft("quiet", "", std::nullopt, "image", servers);
    EXPECT_EQ(image.action, ShareAction::upload);
    EXPECT_EQ(image.kind, "photo");
    EXPECT_TRUE(image.notificationPolicy.events.empty()) << "pushes off";

    // An empty server id with no profiles at all still yields a draft, just one with no events.
    EXPECT_TRUE(freshInvocationDraft("", "", std::nullopt, "file", {}).notificationPolicy.events.empty());
}

// A remembered draft for the same server is carried over but normalised. Strings are trimmed, and
// paths are made relative with forward slashes. Multi-line fields are cut or rejoined. Fields that
// contradict the payload or the recipe are reset.
TEST(FreshDraft, FreshDraftCleansTheRememberedDraft) {
    const Servers servers{share_test::serverProfile("a", "A", true, true)};
    Draft prior;
    prior.serverId = "a";
    prior.action = ShareAction::emit;
    // Expected back as "notes": the kind is trimmed, unlike onlyAgents on the next line, which is
    // kept with its spaces.
    prior.kind = "  notes ";
    prior.onlyAgents = " keep as stored ";
    // "  /sites/app/ " comes back as "sites/app": the outer spaces, the leading slash and the
    // trailing slash all go.
    prior.destFolder = "  /sites/app/ ";
    prior.openOnNextLaunch = true;
    prior.postUploadAction = PostUploadAction::run;
    prior.deployWorkingDirectory = PostUploadWorkingDirectory::extractedFolder;
    // Only the first line survives, trimmed: "{extract}/app".
    prior.deployCustomWorkingDirectory = "  {extract}/app\nsecond line";
    // CRLF becomes LF and the blank edges are dropped, giving "./a.sh\n./b.sh".
    prior.deployCommand = "\r\n./a.sh\r\n./b.sh\r";
    // Backslashes become slashes and the trailing slash goes, so "APP/RUN.SH/" matches
    // "app/run.sh" regardless of case and is dropped as a duplicate. The blank entry is dropped
    // too, leaving one path.
    prior.selectedScriptPaths = {"\\app\\run.sh", "APP/RUN.SH/", " "};
    prior.expectedLifetime = ShareExpectedLifetime::persistent;
    prior.notificationPolicy.events = {Event::cancelled};                              // not customised: replaced
    prior.readinessRule = Draft::defaultReadinessRule(ShareExpectedLifetime::finite);  // kind none

    // The "file" payload forces upload even though the prior said emit; the extractedFolder above
    // is reset because the recipe is run.
    const Draft d = freshInvocationDraft("a", "me", prior, "file", servers);
    EXPECT_EQ(d.action, ShareAction::upload) << "a file payload always uploads";
    EXPECT_EQ(d.kind, "notes");
    EXPECT_EQ(d.onlyAgents, " keep as stored ");
    EXPECT_EQ(d.destFolder, "sites/app");
    EXPECT_TRUE(d.openOnNextLaunch);
    EXPECT_EQ(d.deployWorkingDirectory, PostUploadWorkingDirectory::uploadFolder) << "run does not unzip";
    EXPECT_EQ(d.deployCustomWorkingDirectory, "{extract}/app");
    EXPECT_EQ(d.deployCommand, "./a.sh\n./b.sh");
    EXPECT_EQ(d.selectedScriptPaths, std::vector<std::string>{"app/run.sh"});
    // This set differs from the first test's: it has stoppedUnexpectedly and lost, and lacks
    // accepted and succeeded.
    EXPECT_EQ(d.notificationPolicy.events, (std::set<Event>{Event::waitingForInput, Event::degraded, Event::failed,
                                                            Event::stoppedUnexpectedly, Event::lost}));
    // Built by the normalising initialiser: a persistent run gets a readiness check.
    EXPECT_EQ(d.readinessRule, Draft::persistentReadinessDefault());

    // Once marked customised, the remembered {cancelled} survives as it is.
    prior.notificationPolicyCustomized = true;
    EXPECT_EQ(freshInvocationDraft("a", "", prior, "text", servers).notificationPolicy.events,
              std::set<Event>{Event::cancelled});
    // Only "file" forced upload above; a "url" payload keeps the remembered emit.
    EXPECT_EQ(freshInvocationDraft("a", "", prior, "url", servers).action, ShareAction::emit) << "text keeps emit";
    prior.kind = "   ";
    // A blank kind falls back to the payload's default, which for "zip" is "archive".
    EXPECT_EQ(freshInvocationDraft("a", "", prior, "zip", servers).kind, "archive");
}

// The remembered kind stays, trimmed, whatever the payload and whatever word it is (one the
// share gives some payload by default included); only a blank one gives this payload's default.
TEST(FreshDraft, TheRememberedKindStaysUnlessItIsBlank) {
    // Each case is remembered kind, payload type, expected kind. "Links" keeps its capital, and a
    // blank or whitespace kind gives "links" for url and "photo" for image.
    const Servers servers{share_test::serverProfile("a", "A", false, false)};
    Draft prior;
    prior.serverId = "a";
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"photo", "text", "photo"},  // typed for a text: the image default's word
        {" photo ", "text", "photo"}, {"clipboard", "url", "clipboard"}, {"archive", "image", "archive"},
        {"notes", "url", "notes"},    {"Links", "text", "Links"},        {"", "url", "links"},
        {" \n ", "image", "photo"},
    };
    for (const auto& [priorKind, type, kind] : cases) {
        prior.kind = priorKind;
        EXPECT_EQ(freshInvocationDraft("a", "", prior, type, servers).kind, kind) << priorKind << " then " << type;
    }
}

// Normalising is idempotent: a fresh draft fed back as the prior gives the same JSON.
TEST(FreshDraft, AFreshDraftStoredAndReadAgainIsTheSame) {
    const Servers servers{share_test::serverProfile("a", "A", true, true)};
    Draft prior;
    prior.serverId = "a";
    prior.destFolder = "/ sites/app /";
    prior.selectedScriptPaths = {"p /", "\\ q"};
    const Draft once = freshInvocationDraft("a", "", prior, "file", servers);
    EXPECT_EQ(once.destFolder, "sites/app");
    EXPECT_EQ(once.selectedScriptPaths, (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(freshInvocationDraft("a", "", once, "file", servers).toJson().dump(), once.toJson().dump());
}

TEST(FreshDraft, IntentFollowsTheUserToAnotherServer) {
    Draft fresh;
    fresh.action = ShareAction::upload;
    fresh.kind = "media";
    fresh.destFolder = "target/own";
    Draft onScreen;
    onScreen.action = ShareAction::emit;
    onScreen.kind = " photo ";
    onScreen.openOnNextLaunch = true;
    onScreen.destFolder = "mine";

    // Action, kind and openOnNextLaunch come from the draft on screen, while destFolder stays the
    // fresh draft's "target/own".
    const Draft moved = carryingIntent(fresh, onScreen, "image");
    EXPECT_EQ(moved.action, ShareAction::emit);
    EXPECT_EQ(moved.kind, " photo ") << "carried untrimmed";
    EXPECT_TRUE(moved.openOnNextLaunch);
    EXPECT_EQ(moved.destFolder, "target/own");

    onScreen.kind = " ";
    // Only a blank carried kind is replaced, here by the image default "photo".
    EXPECT_EQ(carryingIntent(fresh, onScreen, "image").kind, "photo");
}

}  // namespace
