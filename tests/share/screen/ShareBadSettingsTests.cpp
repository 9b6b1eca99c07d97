// Malformed settings in the app group never crash or hang the share screen: each case below
// starts the controller on a group holding it, and the screen comes up, takes a keystroke
// and stores the draft of the server it shows.
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "tests/share/ShareTestEnvironment.h"

namespace share_test {
namespace {

using platform::Json;
using platform::PropertyList;
using tarvo::share::ServerDraftStore;

// Wraps a string as a property-list string value, so each case can store text under a key.
PropertyList str(std::string s) { return PropertyList(std::move(s)); }

// Builds a property-list array whose i-th element is element(i), for i from 0 to n-1; with n of 0
// it gives an empty array.
PropertyList array(std::size_t n, const std::function<PropertyList(std::size_t)>& element) {
    PropertyList::Array a;
    for (std::size_t i = 0; i < n; ++i) a.push_back(element(i));
    return PropertyList(std::move(a));
}

// One malformed setup: the keys and values written into the app group before the controller
// starts, and what the screen must show afterwards.
struct Case {
    const char* name;
    std::vector<std::pair<std::string, PropertyList>> settings;
    // How many servers the snapshot lists after start-up.
    std::size_t expectedServers;
    // An empty string means no server is shown, and the test then skips the stored-draft check.
    const char* expectedServer;  // the draft's server after start-up
};

// The two-server list is encoded once as compact JSON, and most draft and mode cases reuse it
// unchanged as a valid servers.json.
std::vector<Case> cases(const Json& twoServers) {
    const std::string servers = platform::encodeCompact(twoServers);
    // 1 << 20 gives 1,048,576 'x' characters, used as a megabyte-long server name, draft kind and
    // reply-to.
    const std::string huge(1 << 20, 'x');
    Json many = Json::array();
    // Ids run from s0 to s2999, and the case expects the draft to sit on s0, the first of them.
    for (int i = 0; i < 3000; ++i)
        many.push_back(Json{{"id", "s" + std::to_string(i)}, {"name", "S" + std::to_string(i)}});
    // Values of the wrong property-list type (number, data, dictionary, array, bool, double) sit
    // beside strings that hold broken or wrongly shaped JSON. In the huge-selection case only
    // element 99999 is "b", so the draft is expected there and not on "a".
    return {
        {"servers not JSON", {{"servers.json", str("[{\"id\": ")}}, 0, ""},
        {"servers an object", {{"servers.json", str("{\"id\":\"a\"}")}}, 0, ""},
        {"servers a number", {{"servers.json", PropertyList(std::int64_t{7})}}, 0, ""},
        {"servers as data", {{"servers.json", PropertyList(PropertyList::Data{0xff, 0x00})}}, 0, ""},
        {"one server of the wrong shape", {{"servers.json", str("[{\"id\":\"a\"},{\"id\":5}]")}}, 0, ""},
        {"three thousand servers", {{"servers.json", str(platform::encodeCompact(many))}}, 3000, "s0"},
        {"a server named with a megabyte",
         {{"servers.json", str(platform::encodeCompact(Json::array({Json{{"id", "a"}, {"name", huge}}})))}},
         1,
         "a"},
        {"drafts not JSON", {{"servers.json", str(servers)}, {"share.serverDrafts.json", str("{\"schema\":")}}, 2, "a"},
        {"drafts an array", {{"servers.json", str(servers)}, {"share.serverDrafts.json", str("[]")}}, 2, "a"},
        {"drafts of wrong types",
         {{"servers.json", str(servers)},
          {"share.serverDrafts.json", str("{\"schema\":1,\"byServer\":{\"a\":{\"action\":\"Upload\"},\"b\":7}}")}},
         2,
         "a"},
        {"drafts as a dictionary value",
         {{"servers.json", str(servers)}, {"share.serverDrafts.json", PropertyList(PropertyList::Dictionary{})}},
         2,
         "a"},
        {"a draft with a megabyte kind",
         {{"servers.json", str(servers)},
          {"share.serverDrafts.json",
           str("{\"schema\":1,\"byServer\":{\"a\":{\"serverId\":\"a\",\"kind\":\"" + huge + "\"}}}")}},
         2,
         "a"},
        {"modes of the wrong type",
         {{"servers.json", str(servers)},
          {"share.serverMode", PropertyList(true)},
          {"share.multiDispatchMode", array(2, [](std::size_t) { return str("oneByOne"); })}},
         2,
         "a"},
        {"multi mode with a selection of numbers",
         {{"servers.json", str(servers)},
          {"share.serverMode", str("multi")},
          {"share.multiServerIds", array(3, [](std::size_t i) { return PropertyList(std::int64_t(i)); })}},
         2,
         "a"},
        {"multi mode with a selection that is a text",
         {{"servers.json", str(servers)}, {"share.serverMode", str("multi")}, {"share.multiServerIds", str("b")}},
         2,
         "a"},
        {"multi mode with a huge selection",
         {{"servers.json", str(servers)},
          {"share.serverMode", str("multi")},
          {"share.multiServerIds", array(100000, [](std::size_t i) { return str(i == 99999 ? "b" : "gone"); })}},
         2,
         "b"},
        {"single and last server as arrays and numbers",
         {{"servers.json", str(servers)},
          {"share.singleServerId", array(1, [](std::size_t) { return str("b"); })},
          {"share.lastServerId", PropertyList(std::int64_t{42})},
          {"activeServerId", PropertyList(2.5)}},
         2,
         "a"},
        {"reply-to of a megabyte", {{"servers.json", str(servers)}, {"emit.defaultReplyTo", str(huge)}}, 2, "a"},
    };
}

TEST(ShareBadSettingsTest, MalformedSettingsNeverStopTheScreen) {
    // This environment only builds the server JSON through server(); it is never started.
    ShareTestEnvironment probe;
    const Json twoServers = Json::array({probe.server("a", "Alpha"), probe.server("b", "Beta")});
    for (const auto& c : cases(twoServers)) {
        // Names the case in any failure message, since every case runs inside this one test.
        SCOPED_TRACE(c.name);
        // Each case gets a new environment, so settings from one case never reach the next.
        ShareTestEnvironment env;
        // Settings are written in the listed order before start, so the controller reads them at
        // launch.
        for (const auto& [key, value] : c.settings) env.appGroupDefaults().set(key, value);
        auto& controller = *env.start({env.textItem("note")});
        EXPECT_EQ(controller.snapshot().servers.size(), c.expectedServers);
        EXPECT_EQ(controller.snapshot().draft.serverId, c.expectedServer);
        // One keystroke in the kind field must still work, and it must store the draft of the
        // shown server.
        env.driver().typeText(std::string(tarvo::share::roles::kindField), "!");
        // Dereferencing gives the first character, so the empty string of the no-server cases
        // skips this check.
        if (*c.expectedServer) {
            // Exactly one stored draft keyed by the shown server shows that the keystroke reached
            // the store.
            EXPECT_EQ(ServerDraftStore::load(env.appGroupDefaults()).byServer.count(c.expectedServer), 1u);
        }
        // A non-empty dump shows that the screen still built its views.
        EXPECT_FALSE(env.dump().empty());
    }
}

}  // namespace
}  // namespace share_test
