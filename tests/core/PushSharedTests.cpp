/*
 * Tests of PushShared and SharedDefaultsKeys in a test environment whose info dictionary is set
 * per case. The app-group suite name is read from APP_GROUP_ID and trimmed, and defaults() opens
 * that suite's store or falls back to the standard one. _migrateFromStandardIfNeeded copies the
 * listed app-config keys from the standard store into the suite once, recording a marker key built
 * from a prefix and the suite name. The migration tests write through both stores and, in one
 * case, edit the suite's SQLite file directly to plant a value that cannot be decoded.
 */
#include "Core/PushShared.h"

#include <sqlite3.h>

#include "platform/foundation/Paths.h"
#include "tests/shared/SharedTestEnvironment.h"

namespace tarvo {
namespace {

using platform::Json;
using platform::PropertyList;
using platform::UserDefaults;

class PushSharedTest : public testing::SharedTestEnvironment {
protected:
    // Marker prefix; the marker key is this prefix, a dot and the suite name, as the tests below
    // spell out.
    static constexpr const char* kPrefix = "appcfg.migratedToAppGroup";

    // Runs the migration for the nine-key list with the prefix above.
    static void migrate() { PushShared::_migrateFromStandardIfNeeded(SharedDefaultsKeys::appConfig(), kPrefix); }
};

TEST_F(PushSharedTest, SuiteNameComesFromTheInfoDictionaryTrimmed) {
    struct Case {
        Json info;
        std::string expected;
    };
    // Only a string value counts, trimmed of surrounding whitespace; any other type, a missing key
    // or an info that is not an object gives an empty name.
    const Case cases[] = {
        {Json{{"APP_GROUP_ID", "  group.tarvo.app\n"}}, "group.tarvo.app"},
        {Json{{"APP_GROUP_ID", "group.plain"}}, "group.plain"},
        {Json{{"APP_GROUP_ID", 42}}, ""},
        {Json{{"APP_GROUP_ID", nullptr}}, ""},
        {Json{{"APP_GROUP_ID", Json::array({"group.x"})}}, ""},
        {Json{{"OTHER", "group.x"}}, ""},
        {Json::object(), ""},
        {Json::array(), ""},
    };
    for (const auto& c : cases) {
        setInfo(c.info);
        EXPECT_EQ(PushShared::suiteName(), c.expected) << c.info.dump();
    }
}

TEST_F(PushSharedTest, DefaultsOpenTheSuiteOrFallBackToTheStandardStore) {
    const std::string standardPath = UserDefaults::standard()->databasePath();

    setInfo(Json{{"APP_GROUP_ID", " group.tarvo.app "}});
    auto suite = PushShared::defaults();
    ASSERT_NE(suite, nullptr);
    // The surrounding spaces are trimmed before the suite's database path is built.
    EXPECT_EQ(suite->databasePath(), platform::paths::suiteDatabasePath("group.tarvo.app"));

    // Each call gives a new store object on the same file.
    auto again = PushShared::defaults();
    // Distinct objects, but a write through one is read through the other, so both reach the same
    // database.
    EXPECT_NE(again.get(), suite.get());
    suite->set("k", PropertyList("v"));
    EXPECT_EQ(again->string("k"), "v");

    // A non-string, missing, blank, slash-containing or ".." name each falls back to the standard
    // store's file rather than giving null.
    for (const Json& info : {Json{{"APP_GROUP_ID", 7}}, Json::object(), Json{{"APP_GROUP_ID", "   "}},
                             Json{{"APP_GROUP_ID", "a/b"}}, Json{{"APP_GROUP_ID", ".."}}}) {
        setInfo(info);
        auto store = PushShared::defaults();
        ASSERT_NE(store, nullptr) << info.dump();
        EXPECT_EQ(store->databasePath(), standardPath) << info.dump();
    }
}

TEST_F(PushSharedTest, AppConfigListsTheNineKeysInOrder) {
    const std::vector<std::string> expected{"servers.json",
                                            "activeServerId",
                                            "serverURL",
                                            "authToken",
                                            "emit.configByKind.json",
                                            "emit.defaultReplyTo",
                                            "web.user_js_actions.json",
                                            "browser.surface_mode",
                                            "browser.live_mirroring.enabled"};
    EXPECT_EQ(SharedDefaultsKeys::appConfig(), expected);
    // appConfig() returns a reference to one shared list, at the same address on each call.
    EXPECT_EQ(&SharedDefaultsKeys::appConfig(), &SharedDefaultsKeys::appConfig());
}

TEST_F(PushSharedTest, MigrationCopiesMissingKeysOnceAndMarksTheSuite) {
    setInfo(Json{{"APP_GROUP_ID", "  group.tarvo.app\n"}});
    auto standard = UserDefaults::standard();
    auto suite = UserDefaults::suite("group.tarvo.app");
    ASSERT_NE(suite, nullptr);

    standard->set("servers.json", PropertyList("[{\"id\":\"std\"}]"));
    standard->set("activeServerId", PropertyList("std"));
    standard->set("browser.live_mirroring.enabled", PropertyList(true));
    standard->set("emit.configByKind.json",
                  PropertyList(PropertyList::Dictionary{{"a", PropertyList(std::int64_t{3})}}));
    standard->set("not.in.the.list", PropertyList("stays behind"));
    // The suite already has its own servers.json, which migration must leave alone.
    suite->set("servers.json", PropertyList("[{\"id\":\"group\"}]"));

    migrate();

    // Marker key: kPrefix, a dot, then the trimmed suite name.
    const std::string marker = "appcfg.migratedToAppGroup.group.tarvo.app";
    EXPECT_TRUE(suite->boolValue(marker));
    // The marker is stored as a boolean true, not merely something boolValue reads as true.
    EXPECT_EQ(suite->object(marker), PropertyList(true));
    // The app group's own value wins; values only in the standard store are copied as they are.
    EXPECT_EQ(suite->string("servers.json"), "[{\"id\":\"group\"}]");
    EXPECT_EQ(suite->object("activeServerId"), PropertyList("std"));
    EXPECT_EQ(suite->object("browser.live_mirroring.enabled"), PropertyList(true));
    EXPECT_EQ(suite->object("emit.configByKind.json"), standard->object("emit.configByKind.json"));
    // A key outside the list stays in the standard store only, and a listed key absent from it
    // (serverURL) is not created in the suite.
    EXPECT_FALSE(suite->object("not.in.the.list"));
    EXPECT_FALSE(suite->object("serverURL"));
    // Nothing is taken out of the standard store.
    EXPECT_EQ(standard->string("servers.json"), "[{\"id\":\"std\"}]");
    EXPECT_EQ(standard->string("activeServerId"), "std");

    // Keys that reach the standard store later are never copied, nor are changed ones.
    standard->set("serverURL", PropertyList("https://late.example"));
    standard->set("activeServerId", PropertyList("changed"));
    suite->removeObject("browser.live_mirroring.enabled");
    // With the marker set, this second run copies nothing: the new serverURL, the changed
    // activeServerId and the removed key all stay as they are in the suite.
    migrate();
    EXPECT_FALSE(suite->object("serverURL"));
    EXPECT_EQ(suite->string("activeServerId"), "std");
    EXPECT_FALSE(suite->object("browser.live_mirroring.enabled"));
}

// The app group's own values are looked for, never read: one that cannot be decoded (or is of any
// size) stays as it is stored and keeps the standard store's out, and the others are copied.
TEST_F(PushSharedTest, MigrationOnlyLooksForTheSuitesOwnValues) {
    setInfo(Json{{"APP_GROUP_ID", "group.tarvo.app"}});
    auto standard = UserDefaults::standard();
    auto suite = UserDefaults::suite("group.tarvo.app");
    ASSERT_NE(suite, nullptr);
    standard->set("web.user_js_actions.json", PropertyList("from the standard store"));
    standard->set("authToken", PropertyList("tok"));
    suite->set("web.user_js_actions.json", PropertyList("the app's"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(suite->databasePath().c_str(), &db), SQLITE_OK);
    // Overwrites the suite's stored value with truncated JSON so the suite holds a value that
    // cannot be decoded.
    EXPECT_EQ(sqlite3_exec(db, "UPDATE defaults SET value = '{\"t\":' WHERE key = 'web.user_js_actions.json'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    migrate();

    // The other listed key is still copied alongside the undecodable one.
    EXPECT_EQ(suite->string("authToken"), "tok");
    EXPECT_TRUE(suite->boolValue("appcfg.migratedToAppGroup.group.tarvo.app"));
    const UserDefaults::Contents contents = suite->contents();
    // The planted value survives as the one undecodable entry, not replaced by the standard
    // store's value.
    ASSERT_EQ(contents.undecodable.size(), 1u);
    EXPECT_EQ(contents.undecodable[0].first, "web.user_js_actions.json");
}

TEST_F(PushSharedTest, MigrationSetsTheMarkerEvenWhenNothingIsCopied) {
    auto suite = UserDefaults::suite("group.test.tarvo");
    ASSERT_NE(suite, nullptr);
    // An empty key list still writes the marker under the custom prefix for the environment's
    // suite, and it is then the only key there.
    PushShared::_migrateFromStandardIfNeeded({}, "custom.prefix");
    EXPECT_EQ(suite->object("custom.prefix.group.test.tarvo"), PropertyList(true));
    EXPECT_EQ(suite->keys(), std::vector<std::string>{"custom.prefix.group.test.tarvo"});

    // A marker stored as false means "not migrated yet".
    auto standard = UserDefaults::standard();
    standard->set("authToken", PropertyList("tok"));
    // A marker stored as false does not block migration; this run copies authToken and sets the
    // marker to true.
    suite->set("appcfg.migratedToAppGroup.group.test.tarvo", PropertyList(false));
    migrate();
    EXPECT_EQ(suite->string("authToken"), "tok");
    EXPECT_TRUE(suite->boolValue("appcfg.migratedToAppGroup.group.test.tarvo"));
}

TEST_F(PushSharedTest, MigrationDoesNothingWithoutAUsableSuite) {
    auto standard = UserDefaults::standard();
    standard->set("servers.json", PropertyList("[]"));
    standard->set("authToken", PropertyList("tok"));
    const auto before = standard->keys();

    // None of these infos gives a usable suite name, so migrate() leaves the standard store's keys
    // and values untouched.
    for (const Json& info : {Json::object(), Json{{"APP_GROUP_ID", 12}}, Json{{"APP_GROUP_ID", " \n"}},
                             Json{{"APP_GROUP_ID", "bad/name"}}, Json{{"APP_GROUP_ID", ".."}}}) {
        setInfo(info);
        migrate();
        EXPECT_EQ(standard->keys(), before) << info.dump();
        EXPECT_EQ(standard->string("authToken"), "tok");
    }
}

}  // namespace
}  // namespace tarvo
