#include "TarvoWidgets/WidgetDefinition.h"

#include <algorithm>
#include <memory>

#include "TarvoWidgets/WidgetView.h"
#include "platform/foundation/Clock.h"
#include "platform/widgetkit/WidgetProblems.h"

namespace tarvo {

platform::Json timelineEntryPayload(const TarvoEntry& entry) {
    platform::Json payload = toJson(entry.snapshot);
    payload["eventCount"] = std::max(entry.eventCount, entry.snapshot.events.size());
    return payload;
}

TarvoEntry TarvoProvider::placeholder(const platform::TimelineProviderContext&) const {
    const double now = platform::nowEpochSeconds();
    std::vector<WidgetEvent> events = {
        WidgetEvent("preview-1", "Build finished", "cmd \u2022 0 errors", "cmd", platform::nowEpochSeconds()),
        WidgetEvent("preview-2", "Clipboard updated", "clipboard", "clipboard", platform::nowEpochSeconds() - 120),
        WidgetEvent("preview-3", "Voice note received", "voice", "voice", platform::nowEpochSeconds() - 420),
    };
    return TarvoEntry{now, WidgetFeedSnapshot(1, platform::nowEpochSeconds(), std::move(events))};
}

namespace {

// The live feed as of now, as far as the views show it: its first events with their texts cut to
// what a card draws, so that neither the answer nor a page carries more of what a server
// reported. A source that is there but cannot be read is shown as no events, and named to the
// runtime so that the person learns why.
TarvoEntry liveEntry() {
    const double now = platform::nowEpochSeconds();
    std::vector<std::string> problems;
    std::size_t count = 0;
    WidgetFeedSnapshot snapshot = WidgetEventStore::loadSnapshot(problems, TarvoProvider::kEventsShown, count);
    for (auto& problem : problems) platform::reportWidgetProblem(std::move(problem));
    for (auto& event : snapshot.events) event = TarvoWidgetView::cardEvent(std::move(event));
    return TarvoEntry{now, std::move(snapshot), count};
}

}  // namespace

void TarvoProvider::getSnapshot(const platform::TimelineProviderContext&, const SnapshotCompletion& completion) const {
    completion(liveEntry());
}

void TarvoProvider::getTimeline(const platform::TimelineProviderContext&, const TimelineCompletion& completion) const {
    TarvoEntry entry = liveEntry();
    const double reload = platform::nowEpochSeconds() + kReloadInterval;
    completion(platform::Timeline<TarvoEntry>{{std::move(entry)}, platform::TimelineReloadPolicy::after(reload)});
}

platform::StaticConfiguration<TarvoEntry> TarvoWidget::body() const {
    platform::StaticConfiguration<TarvoEntry> config;
    config.kind = kind;
    config.provider = std::make_shared<TarvoProvider>();
    config.content = [](const TarvoEntry& entry, const platform::WidgetEnvironment& env) {
        return TarvoWidgetView(env.family, entry).body();
    };
    config.displayName = "Tarvo Events";
    config.description = "Recent events projected from Tarvo.";
    config.supportedFamilies = {
        platform::WidgetFamily::systemSmall,     platform::WidgetFamily::systemMedium,
        platform::WidgetFamily::systemLarge,     platform::WidgetFamily::accessoryRectangular,
        platform::WidgetFamily::accessoryInline,
    };
    return config;
}

}  // namespace tarvo
