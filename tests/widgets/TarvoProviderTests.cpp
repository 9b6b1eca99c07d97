/*
 * Tests TarvoProvider and the TarvoWidget configuration against a feed file written into a
 * WidgetHome's app-group container, with nowEpochSeconds fixed. The placeholder builds three
 * sample events from the clock and ignores any feed. Snapshot and timeline read the feed on every
 * call; with no feed they return an empty schema-1 snapshot dated now. The timeline asks for a
 * reload 900 seconds after its entry. The last test goes through the bundle's serve, checking
 * payloads, the views' visible texts and the reload date.
 */
#include "TarvoWidgets/WidgetDefinition.h"

#include <gtest/gtest.h>

#include "TarvoWidgets/TarvoWidgets.h"
#include "TarvoWidgets/WidgetView.h"
#include "platform/foundation/Clock.h"
#include "tests/widgets/WidgetTestSupport.h"

namespace tarvo {
namespace {

using testing::WidgetHome;

// Must match the group the WidgetHome is built with, since that group names the container the feed
// is written to.
constexpr const char* kProviderGroup = "group.test.widgets";
const platform::TimelineProviderContext kContext{};

// Schema 2 and the single event "live" tell a read feed apart from the schema-1 fallback and the
// sample events.
std::string feedWithOneEvent() {
    return R"({"schema": 2, "updatedAt": "2025-01-31T09:00:00Z", "events": [
        {"id": "live", "title": "Live", "subtitle": "", "kind": "cmd",
         "timestamp": "2025-01-31T08:59:00Z"}]})";
}

TEST(TarvoProviderTest, PlaceholderShowsThreeSampleEventsAndNeverReadsTheFeed) {
    WidgetHome home(kProviderGroup);
    // The feed is written only so the test can show the placeholder ignores it: the result is
    // still schema 1 with the samples.
    home.writeFeedFile(kProviderGroup, feedWithOneEvent());
    const auto clock = platform::Clock::fixedAt(1738315800);

    const TarvoEntry e = TarvoProvider().placeholder(kContext);
    EXPECT_EQ(e.date, 1738315800);
    EXPECT_EQ(e.snapshot.schema, 1);
    EXPECT_EQ(e.snapshot.updatedAt, 1738315800);
    // The sample times are now, now - 120 and now - 420.
    const std::vector<WidgetEvent> expected = {
        WidgetEvent("preview-1", "Build finished", "cmd \u2022 0 errors", "cmd", 1738315800),
        WidgetEvent("preview-2", "Clipboard updated", "clipboard", "clipboard", 1738315800 - 120),
        WidgetEvent("preview-3", "Voice note received", "voice", "voice", 1738315800 - 420),
    };
    EXPECT_EQ(e.snapshot.events, expected);
    EXPECT_EQ(e.snapshot.events[0].subtitle, "cmd \xE2\x80\xA2 0 errors");  // U+2022 between spaces
}

// The sample rows as a person reads them on the large widget: each names its kind once.
TEST(TarvoProviderTest, PlaceholderRowsNameTheirKindOnce) {
    const auto clock = platform::Clock::fixedAt(1738315800);
    const TarvoEntry e = TarvoProvider().placeholder(kContext);
    const auto texts = TarvoWidgetView(platform::WidgetFamily::systemLarge, e).body().visibleTexts(e.date);
    // Each row shows title, subtitle and relative time: 120 s reads "2 min" and 420 s reads "7
    // min". The kind appears only through the subtitle.
    EXPECT_EQ(texts, (std::vector<std::string>{"Build finished", "cmd \u2022 0 errors", "0 sec", "Clipboard updated",
                                               "clipboard", "2 min", "Voice note received", "voice", "7 min"}));
}

TEST(TarvoProviderTest, SnapshotAndTimelineReadTheLiveFeedEachTime) {
    WidgetHome home(kProviderGroup);
    const auto clock = platform::Clock::fixedAt(1738315800);
    TarvoProvider provider;

    int calls = 0;
    TarvoEntry snapshot;
    // The completion runs synchronously, before getSnapshot returns, and only once.
    provider.getSnapshot(kContext, [&](TarvoEntry e) {
        ++calls;
        snapshot = e;
    });
    EXPECT_EQ(calls, 1);  // synchronously, once
    EXPECT_EQ(snapshot.date, 1738315800);
    EXPECT_EQ(snapshot.snapshot, WidgetFeedSnapshot(1, 1738315800, {}));  // no feed anywhere

    home.writeFeedFile(kProviderGroup, feedWithOneEvent());
    // The feed now exists and the clock has moved 60 s. The timeline entry is dated 1738315860 and
    // asks for a reload 900 s later.
    clock.advance(60);
    calls = 0;
    std::optional<platform::Timeline<TarvoEntry>> timeline;
    provider.getTimeline(kContext, [&](platform::Timeline<TarvoEntry> t) {
        ++calls;
        timeline = std::move(t);
    });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(timeline.has_value());
    ASSERT_EQ(timeline->entries.size(), 1u);
    EXPECT_EQ(timeline->entries[0].date, 1738315860);
    EXPECT_EQ(timeline->entries[0].snapshot.schema, 2);
    ASSERT_EQ(timeline->entries[0].snapshot.events.size(), 1u);
    EXPECT_EQ(timeline->entries[0].snapshot.events[0].id, "live");
    EXPECT_EQ(timeline->policy.date(), 1738315860 + 900);

    // A preview asks for the same live feed.
    platform::TimelineProviderContext preview;
    // isPreview does not switch to sample data. The event count shows the same live feed is read.
    preview.isPreview = true;
    provider.getSnapshot(preview, [&](TarvoEntry e) { snapshot = e; });
    EXPECT_EQ(snapshot.snapshot.events.size(), 1u);
}

TEST(TarvoWidgetTest, ConfigurationAndBundle) {
    const auto config = TarvoWidget().body();
    EXPECT_EQ(config.kind, "TarvoWidget");
    EXPECT_EQ(config.displayName, "Tarvo Events");
    EXPECT_EQ(config.description, "Recent events projected from Tarvo.");
    using F = platform::WidgetFamily;
    // The bundle's single widget must report the same family list as its configuration.
    EXPECT_EQ(config.supportedFamilies, (std::vector<F>{F::systemSmall, F::systemMedium, F::systemLarge,
                                                        F::accessoryRectangular, F::accessoryInline}));

    const auto bundle = TarvoWidgets().body();
    ASSERT_EQ(bundle.size(), 1u);
    EXPECT_EQ(bundle[0].kind(), "TarvoWidget");
    EXPECT_EQ(bundle[0].supportedFamilies(), config.supportedFamilies);
}

TEST(TarvoWidgetTest, RuntimeServesTimelineWithPayloadViewsAndReloadDate) {
    WidgetHome home(kProviderGroup);
    home.writeFeedFile(kProviderGroup, feedWithOneEvent());
    const auto clock = platform::Clock::fixedAt(1738315800);
    const auto bundle = TarvoWidgets().body();

    platform::TimelineProviderContext context;
    context.family = platform::WidgetFamily::accessoryInline;
    const auto response = bundle[0].serve(platform::WidgetRequestKind::timeline, context);
    ASSERT_EQ(response.entries.size(), 1u);
    // The clock was not advanced, so the reload date is the fixed now + 900.
    EXPECT_EQ(response.reloadAfter, 1738315800 + 900.0);
    const auto& entry = response.entries[0];
    EXPECT_EQ(entry.payload["schema"], 2);
    EXPECT_EQ(entry.payload["events"][0]["id"], "live");
    // On accessoryInline only the event's title is visible. The placeholder's view likewise shows
    // only the first sample title.
    EXPECT_EQ(entry.view.visibleTexts(entry.date), std::vector<std::string>{"Live"});

    const auto placeholder = bundle[0].serve(platform::WidgetRequestKind::placeholder, context);
    EXPECT_FALSE(placeholder.reloadAfter.has_value());
    EXPECT_EQ(placeholder.entries[0].view.visibleTexts(1738315800), std::vector<std::string>{"Build finished"});
}

}  // namespace
}  // namespace tarvo
