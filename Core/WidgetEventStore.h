#pragma once
// The activity feed that the Tarvo app publishes into the app group, and its reader.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"

namespace tarvo {

struct WidgetEvent {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string kind;
    double timestamp = 0;  // seconds since 1970
    std::optional<std::string> deeplink;

    // The record as decoded: every value kept exactly as read.
    WidgetEvent() = default;
    // A record built by hand: title, subtitle, kind and a given deeplink are trimmed of white
    // space and line breaks (a deeplink that trims to nothing stays an empty string).
    WidgetEvent(std::string id, std::string title, std::string subtitle, std::string kind, double timestamp,
                std::optional<std::string> deeplink = std::nullopt);

    bool operator==(const WidgetEvent&) const = default;
};

struct WidgetFeedSnapshot {
    std::int64_t schema = 1;
    double updatedAt = 0;  // seconds since 1970
    std::vector<WidgetEvent> events;

    // The empty feed: schema 1, updated now, no events.
    WidgetFeedSnapshot();
    WidgetFeedSnapshot(std::int64_t schema, double updatedAt, std::vector<WidgetEvent> events);

    bool operator==(const WidgetFeedSnapshot&) const = default;
};

// The feed's JSON form. Decoding is strict: a missing key, a value of the wrong type or a
// date that is not an internet date-time to the second throws platform::DecodingError; keys
// not listed are ignored. Encoding writes dates in UTC and leaves out an absent deeplink.
WidgetEvent widgetEventFromJson(const platform::Json& j);
WidgetFeedSnapshot widgetFeedSnapshotFromJson(const platform::Json& j);
platform::Json toJson(const WidgetEvent& event);
platform::Json toJson(const WidgetFeedSnapshot& snapshot);
// The feed decoded from UTF-8 JSON text, or nullopt when any part of it is unreadable; then,
// when problem is given, what is wrong, in a person's words ("it is not JSON", "\"events[1].
// subtitle\" is missing").
std::optional<WidgetFeedSnapshot> decodeWidgetFeedSnapshot(std::string_view text,
                                                           std::string* problem = nullptr) noexcept;
// The same feed with only its first keptEvents events; eventCount tells how many it holds. Every
// event is checked all the same (one bad event makes the feed unreadable), but those left out
// are never held: a feed of many megabytes costs the time to read it, not its events in memory.
std::optional<WidgetFeedSnapshot> decodeWidgetFeedSnapshot(std::string_view text, std::size_t keptEvents,
                                                           std::size_t& eventCount,
                                                           std::string* problem = nullptr) noexcept;

// Where the feed lives and how the widget reads it. No state: every call reads afresh.
class WidgetEventStore {
public:
    static constexpr const char* kFeedFileName = "widget.events.feed.v1.json";
    static constexpr const char* kFeedDefaultsKey = "widget.events.feed.v1";
    static constexpr const char* kFallbackAppGroupID = "group.nolvek.Tarvo";
    // The largest feed read, in bytes, as a push is bounded: thousands of events of the usual few
    // hundred bytes, where the cards show eight; a larger source is named and not read, so the
    // widget never holds more than this of what servers reported.
    static constexpr std::size_t kMaxFeedBytes = std::size_t{1} << 20;

    // The container file when it holds a readable feed (even an empty one), else the
    // defaults string when it does, else the empty feed. A source larger than kMaxFeedBytes
    // cannot be read. Never fails.
    static WidgetFeedSnapshot loadSnapshot();
    // The same feed; each source that is there but cannot be read (the container file, the
    // defaults value, the settings or the container that may hold them) is also named in
    // problems, with the reason, for the program to tell.
    static WidgetFeedSnapshot loadSnapshot(std::vector<std::string>& problems);
    // The same with only the feed's first keptEvents events; eventCount tells how many it holds.
    static WidgetFeedSnapshot loadSnapshot(std::vector<std::string>& problems, std::size_t keptEvents,
                                           std::size_t& eventCount);

    WidgetEventStore() = delete;

private:
    static std::string appGroupID();
    // The feed file's location; when the container cannot be looked in, nothing, and problem
    // says why.
    static std::optional<std::string> snapshotURL(std::string* problem = nullptr);
};

}  // namespace tarvo

template <>
struct std::hash<tarvo::WidgetEvent> {
    std::size_t operator()(const tarvo::WidgetEvent& e) const noexcept;
};

template <>
struct std::hash<tarvo::WidgetFeedSnapshot> {
    std::size_t operator()(const tarvo::WidgetFeedSnapshot& s) const noexcept;
};
