/*
 * Tests how widget events and feed snapshots are built, compared, hashed, decoded from JSON text
 * and encoded back, and where WidgetEventStore::loadSnapshot takes its feed from. The helpers feed
 * and event assemble feed text, and setDefaultsFeed puts a value into a group's defaults suite.
 * The store tests layer the sources on one group: a readable container file comes first, then a
 * readable defaults string, then an empty feed. A Clock::fixedAt object held in a local fixes
 * "now", so the empty feed's updatedAt can be compared exactly.
 */
#include "Core/WidgetEventStore.h"

#include <filesystem>
#include <unordered_set>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedBundleInfo.h"
#include "tests/widgets/WidgetTestSupport.h"

namespace tarvo {
namespace {

using testing::iso;
using testing::WidgetHome;

// The app group the fixture works in; both the feed file and the defaults value are written under
// it.
constexpr const char* kGroup = "group.test.widgets";

// The schema and updatedAt values are pasted in raw, so a string must arrive already quoted and an
// unquoted value gives a wrong type, e.g. "\"1\"" makes the schema text; an empty events argument
// yields an empty array.
std::string feed(const std::string& events, const char* schema = "1",
                 const char* updatedAt = "\"2025-01-31T09:00:00Z\"") {
    return std::string("{\"schema\": ") + schema + ", \"updatedAt\": " + updatedAt + ", \"events\": [" + events + "]}";
}

// The extra text lands inside the braces just after the timestamp, so it has to start with a
// comma, as in ", \"deeplink\": 5".
std::string event(const char* id, const char* title = "t", const char* extra = "") {
    return std::string("{\"id\": \"") + id + "\", \"title\": \"" + title +
           "\", \"subtitle\": \"s\", \"kind\": \"k\", \"timestamp\": \"2025-01-31T08:00:00Z\"" + extra + "}";
}

// An ASSERT in a void helper only leaves this helper, so a failed suite lookup still lets the
// calling test run on.
void setDefaultsFeed(const std::string& group, const platform::PropertyList& value) {
    auto defaults = platform::UserDefaults::suite(group);
    ASSERT_NE(defaults, nullptr);
    defaults->set(WidgetEventStore::kFeedDefaultsKey, value);
}

TEST(WidgetEventTest, ConstructorTrimsButDecodingKeepsValuesAsRead) {
    // The arguments are id, title, subtitle, kind, timestamp and deeplink; every text except id is
    // trimmed.
    WidgetEvent built(" id ", "  Title\n", "\tsub ", " cmd ", 5, " \n ");
    EXPECT_EQ(built.id, " id ");  // identity untouched
    EXPECT_EQ(built.title, "Title");
    EXPECT_EQ(built.subtitle, "sub");
    EXPECT_EQ(built.kind, "cmd");
    ASSERT_TRUE(built.deeplink.has_value());
    EXPECT_EQ(*built.deeplink, "");                                      // trims to empty, stays present
    // No-break and ideographic spaces are trimmed as well, so the trimming is not limited to ASCII
    // whitespace.
    EXPECT_EQ(WidgetEvent("a", "\u00a0T\u3000", "", "", 0).title, "T");  // Unicode spaces

    // Decoding goes around the trimming constructor: each value keeps the exact bytes of the JSON.
    auto decoded = widgetEventFromJson(
        platform::parseJson(R"({"id":" id ","title":"  Title\n","subtitle":"\tsub ","kind":" cmd ",)"
                            R"("timestamp":"2025-01-31T08:00:00Z","deeplink":" x "})"));
    EXPECT_EQ(decoded.title, "  Title\n");
    EXPECT_EQ(decoded.subtitle, "\tsub ");
    EXPECT_EQ(decoded.kind, " cmd ");
    EXPECT_EQ(decoded.deeplink, std::optional<std::string>(" x "));
}

TEST(WidgetEventTest, EqualityAndHashCoverEveryFieldAndTellAbsentFromEmptyDeeplink) {
    const WidgetEvent a("1", "t", "s", "k", 10);
    const WidgetEvent withEmpty("1", "t", "s", "k", 10, "");
    // An absent deeplink and an empty one are different events.
    EXPECT_NE(a, withEmpty);
    EXPECT_EQ(a, WidgetEvent("1", "t", "s", "k", 10));
    EXPECT_NE(a, WidgetEvent("1", "t", "s", "k", 11));
    EXPECT_NE(a, WidgetEvent("2", "t", "s", "k", 10));
    // Three inserts, two of them equal, leave two elements, so the hash agrees with equality and
    // keeps the deeplink cases apart.
    std::unordered_set<WidgetEvent> set = {a, withEmpty, WidgetEvent("1", "t", "s", "k", 10)};
    EXPECT_EQ(set.size(), 2u);

    const WidgetFeedSnapshot s1(1, 100, {a, withEmpty});
    const WidgetFeedSnapshot s2(1, 100, {withEmpty, a});
    EXPECT_NE(s1, s2);  // element by element
    EXPECT_EQ(s1, WidgetFeedSnapshot(1, 100, {a, withEmpty}));
    EXPECT_EQ(std::hash<WidgetFeedSnapshot>{}(s1),
              std::hash<WidgetFeedSnapshot>{}(WidgetFeedSnapshot(1, 100, {a, withEmpty})));
}

TEST(WidgetFeedSnapshotTest, DefaultIsTheEmptyFeedMadeNow) {
    // The .25 fraction shows the default snapshot copies the clock's time with no rounding.
    const auto clock = platform::Clock::fixedAt(1738315800.25);
    WidgetFeedSnapshot s;
    EXPECT_EQ(s.schema, 1);
    EXPECT_EQ(s.updatedAt, 1738315800.25);
    EXPECT_TRUE(s.events.empty());
}

TEST(WidgetFeedDecodingTest, AcceptsTheFeedFormat) {
    auto s = decodeWidgetFeedSnapshot(
        R"({"schema": 7, "updatedAt": "2025-01-31T10:00:00+01:00", "extra": [1, 2],
            "events": [
              {"id": "a", "title": "A", "subtitle": "", "kind": "", "timestamp": "2025-01-31T08:00:00Z", "other": true},
              {"id": "b", "title": "B", "subtitle": "x", "kind": "cmd", "timestamp": "2025-01-31T08:00:00Z", "deeplink": null},
              {"id": "c", "title": "C", "subtitle": "x", "kind": "cmd", "timestamp": "2025-01-31T08:00:00Z", "deeplink": ""},
              {"id": "c", "title": "C", "subtitle": "x", "kind": "cmd", "timestamp": "2025-01-31T08:00:00Z", "deeplink": "tarvo://x"},
              {"id": "a", "title": "A", "subtitle": "", "kind": "", "timestamp": "2025-01-31T08:00:00Z"}
            ]})");
    ASSERT_TRUE(s.has_value());
    // Any integer schema is accepted.
    EXPECT_EQ(s->schema, 7);  // carried, not checked
    // 10:00 at +01:00 is 09:00Z, so offsets are converted to the same instant.
    EXPECT_EQ(s->updatedAt, iso("2025-01-31T09:00:00Z"));
    ASSERT_EQ(s->events.size(), 5u);  // stored order, duplicates kept
    EXPECT_EQ(s->events[0].id, "a");
    // The unknown key "other" is ignored, and with no deeplink key the deeplink is absent.
    EXPECT_FALSE(s->events[0].deeplink.has_value());
    // A JSON null deeplink also reads as absent, while "" in the next event stays present and
    // empty.
    EXPECT_FALSE(s->events[1].deeplink.has_value());
    EXPECT_EQ(s->events[2].deeplink, std::optional<std::string>(""));
    EXPECT_EQ(s->events[3].deeplink, std::optional<std::string>("tarvo://x"));
    EXPECT_EQ(s->events[4], s->events[0]);

    EXPECT_TRUE(decodeWidgetFeedSnapshot(feed("")).has_value());  // no events is fine
}

// A single bad event among good ones, or a fractional or numeric date, rejects the whole text, and
// no partial snapshot comes back.
TEST(WidgetFeedDecodingTest, AnyFaultAnywhereMakesTheWholeTextUnreadable) {
    const std::string good = event("ok");
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        "null",
        "{\"schema\": 1, \"updatedAt\": \"2025-01-31T09:00:00Z\", \"events\": [",  // truncated
        R"({"updatedAt": "2025-01-31T09:00:00Z", "events": []})",                  // no schema
        R"({"schema": 1, "events": []})",                                          // no updatedAt
        R"({"schema": 1, "updatedAt": "2025-01-31T09:00:00Z"})",                   // no events
        feed(good, "\"1\""),                                                       // schema as text
        feed(good, "null"),
        feed(good, "1.5"),
        feed(good, "1", "\"2025-01-31T09:00:00.250Z\""),  // fraction
        feed(good, "1", "1738314000"),                    // number date
        feed(good, "1", "null"),
        R"({"schema": 1, "updatedAt": "2025-01-31T09:00:00Z", "events": {}})",
        feed(good + ", 5"),
        feed(good + R"(, {"id": "x", "title": "t", "kind": "k", "timestamp": "2025-01-31T08:00:00Z"})"),
        feed(good + ", " + event("x", "t", R"(, "deeplink": 5)")),
        feed(good + R"(, {"id": 1, "title": "t", "subtitle": "", "kind": "k", "timestamp": "2025-01-31T08:00:00Z"})"),
        feed(good +
             R"(, {"id": "x", "title": "t", "subtitle": null, "kind": "k", "timestamp": "2025-01-31T08:00:00Z"})"),
        feed(good +
             R"(, {"id": "x", "title": "t", "subtitle": "", "kind": "k", "timestamp": "2025-01-31T08:00:00.5Z"})"),
        feed(good + R"(, {"ID": "x", "title": "t", "subtitle": "", "kind": "k", "timestamp": "2025-01-31T08:00:00Z"})"),
        "{\"schema\": 1, \"updatedAt\": \"2025-01-31T09:00:00Z\", \"events\": [{\"id\": \"\xff\"}]}",
    };
    for (const auto& text : cases) {
        // The text is streamed out so a failure names the case that decoded.
        EXPECT_FALSE(decodeWidgetFeedSnapshot(text).has_value()) << text;
    }
}

TEST(WidgetFeedDecodingTest, EncodingWritesTheSameKeysAndOmitsAnAbsentDeeplink) {
    const WidgetFeedSnapshot s(3, iso("2025-01-31T09:00:00Z"),
                               {WidgetEvent("a", "A", "", "cmd", iso("2025-01-31T08:00:00Z")),
                                WidgetEvent("b", "B", "x", "", iso("2025-01-31T08:00:01Z"), "")});
    const auto j = toJson(s);
    // Keys come out in a fixed order, an absent deeplink is left out entirely, and an empty one is
    // written as "".
    EXPECT_EQ(platform::encodeCompact(j),
              R"({"schema":3,"updatedAt":"2025-01-31T09:00:00Z","events":[)"
              R"({"id":"a","title":"A","subtitle":"","kind":"cmd","timestamp":"2025-01-31T08:00:00Z"},)"
              R"({"id":"b","title":"B","subtitle":"x","kind":"","timestamp":"2025-01-31T08:00:01Z","deeplink":""}]})");
    // Decoding the encoded text gives back an equal snapshot, deeplink state included.
    EXPECT_EQ(decodeWidgetFeedSnapshot(platform::encodeCompact(j)), s);
}

// ---- Where the feed is read from.

class WidgetEventStoreTest : public ::testing::Test {
protected:
    // Each test builds its own WidgetHome for kGroup, and writes feed files and gets feed paths
    // through it.
    WidgetHome home{kGroup};
    const std::string fileFeed = feed(event("from-file"));
    const std::string defaultsFeed = feed(event("from-defaults"));

    // Ids are kept in order, so a comparison checks both which source won and the order of its
    // events.
    std::vector<std::string> loadedIds() {
        std::vector<std::string> ids;
        for (const auto& e : WidgetEventStore::loadSnapshot().events) ids.push_back(e.id);
        return ids;
    }
};

TEST_F(WidgetEventStoreTest, ContainerFileComesFirstThenDefaultsThenTheEmptyFeed) {
    const auto clock = platform::Clock::fixedAt(1738315800);
    auto empty = WidgetEventStore::loadSnapshot();
    // With neither source present the store returns schema 1 stamped with the fixed clock time.
    EXPECT_EQ(empty, WidgetFeedSnapshot(1, 1738315800, {}));

    setDefaultsFeed(kGroup, platform::PropertyList(defaultsFeed));
    EXPECT_EQ(loadedIds(), std::vector<std::string>{"from-defaults"});

    home.writeFeedFile(kGroup, fileFeed);
    EXPECT_EQ(loadedIds(), std::vector<std::string>{"from-file"});

    // A readable file with no events still wins over a defaults value with events.
    home.writeFeedFile(kGroup, feed(""));
    EXPECT_TRUE(WidgetEventStore::loadSnapshot().events.empty());
    // The updatedAt is the feed helper's 09:00Z, not the clock, so the empty file was really read
    // and not passed over.
    EXPECT_EQ(WidgetEventStore::loadSnapshot().updatedAt, iso("2025-01-31T09:00:00Z"));
}

TEST_F(WidgetEventStoreTest, AnUnusableFileFallsBackToTheDefaultsValue) {
    setDefaultsFeed(kGroup, platform::PropertyList(defaultsFeed));
    // Bad JSON, an event missing its subtitle, a fractional updatedAt and an empty file each fall
    // back to defaults rather than to the empty feed.
    const std::string unusable[] = {
        "not json at all",
        feed(event("good") + R"(, {"id": "bad", "title": "t", "kind": "k", "timestamp": "2025-01-31T08:00:00Z"})"),
        feed(event("frac"), "1", "\"2025-01-31T09:00:00.250Z\""),
        "",
    };
    for (const auto& text : unusable) {
        home.writeFeedFile(kGroup, text);
        EXPECT_EQ(loadedIds(), std::vector<std::string>{"from-defaults"}) << text;
    }
}

TEST_F(WidgetEventStoreTest, AFileThatCannotBeReadFallsBackToTheDefaultsValue) {
    setDefaultsFeed(kGroup, platform::PropertyList(defaultsFeed));
    // A directory where the file should be.
    std::filesystem::create_directories(home.feedPath(kGroup));
    EXPECT_EQ(loadedIds(), std::vector<std::string>{"from-defaults"});
    std::filesystem::remove(home.feedPath(kGroup));

    // A FIFO must not block the widget.
    ASSERT_EQ(mkfifo(home.feedPath(kGroup).c_str(), 0600), 0);
    EXPECT_EQ(loadedIds(), std::vector<std::string>{"from-defaults"});
    std::filesystem::remove(home.feedPath(kGroup));

    // No permission (root reads anyway, so this part only counts for other users).
    home.writeFeedFile(kGroup, fileFeed);
    ASSERT_EQ(chmod(home.feedPath(kGroup).c_str(), 0), 0);
    // Mode 0 stops other users, but root reads past it, so the expected source depends on the
    // effective uid.
    EXPECT_EQ(loadedIds(), std::vector<std::string>{geteuid() == 0 ? "from-file" : "from-defaults"});
}

TEST_F(WidgetEventStoreTest, DefaultsValueMustBeAReadableFeedString) {
    const auto clock = platform::Clock::fixedAt(1738315800);
    // A string without events, an empty string, an integer, the feed's bytes as data, and the feed
    // string inside an array each give the empty feed, so only a string holding a readable feed
    // counts.
    const platform::PropertyList unusable[] = {
        platform::PropertyList("{\"schema\": 1}"),
        platform::PropertyList(""),
        platform::PropertyList(std::int64_t{7}),
        platform::PropertyList(platform::PropertyList::Data(defaultsFeed.begin(), defaultsFeed.end())),
        platform::PropertyList(platform::PropertyList::Array{platform::PropertyList(defaultsFeed)}),
    };
    for (const auto& value : unusable) {
        setDefaultsFeed(kGroup, value);
        EXPECT_EQ(WidgetEventStore::loadSnapshot(), WidgetFeedSnapshot(1, 1738315800, {}));
    }
}

TEST(WidgetEventStoreGroupTest, AppGroupComesTrimmedFromTheBundleWithAFallback) {
    struct Case {
        platform::Json value;  // null: key absent
        const char* group;
    };
    // Only a string that is non-empty after trimming is used as the group; blank, missing, numeric
    // or array values all give group.nolvek.Tarvo.
    const Case cases[] = {
        {platform::Json("  group.custom\n"), "group.custom"},
        {platform::Json("   "), "group.nolvek.Tarvo"},
        {platform::Json(nullptr), "group.nolvek.Tarvo"},
        {platform::Json(42), "group.nolvek.Tarvo"},
        {platform::Json::array({"group.custom"}), "group.nolvek.Tarvo"},
    };
    for (const auto& c : cases) {
        // The home starts with no group, so the group resolved from bundle info decides which file
        // is found.
        WidgetHome home(nullptr);
        platform::Json info = platform::Json::object();
        if (!c.value.is_null()) info["APP_GROUP_ID"] = c.value;
        tarvo_test::ScopedBundleInfo::set(info);
        // The event's id is the expected group, so the loaded id shows whose container file was
        // read.
        home.writeFeedFile(c.group, feed(event(c.group)));
        auto s = WidgetEventStore::loadSnapshot();
        ASSERT_EQ(s.events.size(), 1u) << platform::encodeCompact(c.value);
        EXPECT_EQ(s.events[0].id, c.group);
    }
}

TEST(WidgetEventStoreGroupTest, DefaultsOfTheGroupAreReadWhenTheContainerIsUnavailable) {
    WidgetHome home("group.defaults-only");
    setDefaultsFeed("group.defaults-only", platform::PropertyList(feed(event("d"))));
    // A file where the containers folder should be: no container can be made.
    std::filesystem::remove_all(home / "containers");
    // With a plain file at this path no container folder can exist, yet the group's defaults value
    // is still read.
    tarvo_test::writeFile(home / "containers", "x");
    auto s = WidgetEventStore::loadSnapshot();
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].id, "d");
}

}  // namespace
}  // namespace tarvo
