// Which server a share starts on, what is pre-selected, the payload's default kind and the
// notification events a server's settings derive.
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "tests/share/ShareTestSupport.h"

namespace {

using namespace tarvo;
using namespace tarvo::share;
using platform::PropertyList;
using Event = ShareRunNotificationEvent;

PropertyList list(std::vector<PropertyList> items) { return PropertyList(PropertyList::Array(std::move(items))); }

TEST(ServerResolution, DefaultKindByTypeKey) {
    const std::pair<const char*, const char*> cases[] = {
        {"image", "photo"}, {"IMAGE", "photo"},    {"video", "video"}, {"audio", "voice"},
        {"url", "links"},   {"text", "clipboard"}, {"pdf", "media"},   {"zip", "archive"},
        {"file", "media"},  {"mixed", "media"},    {"", "clipboard"},  {"folder", "clipboard"},
    };
    for (const auto& [type, kind] : cases) EXPECT_EQ(defaultKind(type), kind) << type;
}

TEST(ServerResolution, StartupServerFollowsLastThenActiveThenListOrder) {
    const Servers servers{share_test::serverProfile("a"), share_test::serverProfile("b"),
                          share_test::serverProfile("c")};
    struct Case {
        const char* last;
        const char* active;
        const char* expected;
    } cases[] = {
        {" b ", "c", "b"},      // trimmed last server wins
        {"gone", "c", "c"},     // a removed last server falls to the active one
        {"gone", "gone", "a"},  // neither configured: the first in list order
        {"", "", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(startupServerID(servers, c.last, c.active), c.expected) << c.last;
    EXPECT_EQ(startupServerID({}, "a", "b"), "");
}

// A kind the person typed stays with the server; one the share chose for the last payload
// follows the payload shared now.
// What one share stores, the next reads as it was: a folder or a path with blanks and slashes
// mixed at an end loses all of them at the first read, not some at each.
TEST(ServerResolution, DerivedEventsByLifetimeAndFailuresOnly) {
    const ServerProfile all = share_test::serverProfile("a", "", true, false);
    const ServerProfile failures = share_test::serverProfile("b", "", true, true);
    EXPECT_EQ(derivedNotificationPolicy(&all, ShareExpectedLifetime::persistent).events,
              (std::set<Event>{Event::accepted, Event::ready, Event::waitingForInput, Event::failed,
                               Event::stoppedUnexpectedly, Event::lost}));
    EXPECT_EQ(derivedNotificationPolicy(&failures, ShareExpectedLifetime::finite).events,
              (std::set<Event>{Event::waitingForInput, Event::degraded, Event::failed}));
    EXPECT_TRUE(derivedNotificationPolicy(nullptr, ShareExpectedLifetime::finite).events.empty());
}

TEST(ServerResolution, RememberedSelectionTakesTheFirstNonEmptySource) {
    const Servers servers{share_test::serverProfile("a"), share_test::serverProfile("b"),
                          share_test::serverProfile("c")};
    const auto ids = [](std::initializer_list<const char*> l) {
        std::vector<PropertyList> v;
        for (const char* s : l) v.emplace_back(std::string(s));
        return list(std::move(v));
    };
    struct Case {
        const char* name;
        std::optional<PropertyList> project;
        std::optional<PropertyList> global;
        const char* fallback;
        std::set<std::string> expected;
    } cases[] = {
        {"project wins", ids({"c"}), ids({"a", "b"}), "a", {"c"}},
        {"project of removed servers", ids({"gone"}), ids({" a", "b "}), "c", {"a", "b"}},
        {"global with a number",
         std::nullopt,
         list({PropertyList(std::string("a")), PropertyList(std::int64_t{3})}),
         " b ",
         {"b"}},
        {"global not an array", std::nullopt, PropertyList(std::string("a")), "c", {"c"}},
        {"fallback removed", std::nullopt, std::nullopt, "gone", {}},
        {"nothing", std::nullopt, std::nullopt, "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rememberedSelectedServerIDs(c.project, c.global, c.fallback, servers), c.expected) << c.name;
    }
}

TEST(ServerResolution, RememberedSingleServer) {
    const Servers servers{share_test::serverProfile("a"), share_test::serverProfile("b")};
    using S = std::optional<std::string>;
    struct Case {
        const char* name;
        S project, single, last;
        S expected;
    } cases[] = {
        {"project", S(" b "), S("a"), S("a"), S("b")},
        {"project removed", S("gone"), S("a"), S("b"), S("a")},
        {"single", std::nullopt, S("b"), S("a"), S("b")},
        {"single names a removed server", std::nullopt, S("gone"), S("a"), std::nullopt},
        {"only last", std::nullopt, std::nullopt, S(" a"), S("a")},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rememberedSingleServerID(c.project, c.single, c.last, servers), c.expected) << c.name;
    }
}

TEST(ServerResolution, ProjectKeysNeedADigest) {
    ArtifactProjectSignature signature;
    signature.exactDigest = " abc \n";
    EXPECT_EQ(projectScopedShareKey("multiServerIds", signature), "share.project.multiServerIds.abc");
    signature.exactDigest = "  ";
    EXPECT_EQ(projectScopedShareKey("serverMode", signature), std::nullopt);
    EXPECT_EQ(projectScopedShareKey("serverMode", std::nullopt), std::nullopt);
}

}  // namespace
