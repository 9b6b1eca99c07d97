/*
 * Decodes and encodes the widget's activity feed as JSON and finds it for the widget: first in a
 * file in the app group container, then as text in the group's user defaults. The strict decoders
 * throw platform::DecodingError with a key path. decodeWidgetFeedSnapshot catches that error and
 * turns it into a sentence through decodingProblem. The streaming overload checks every event but
 * keeps only the first few. loadSnapshot tries the two sources in turn, collects a sentence for
 * each source that exists but fails, and falls back to an empty feed, so its callers never see an
 * exception.
 */
#include "Core/WidgetEventStore.h"

#include <exception>
#include <limits>

#include "Shared/HashCombine.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileData.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvo {

namespace json = platform::json;
using platform::Json;

// Only this constructor trims. The JSON decoder fills a default-constructed event and keeps every
// string exactly as read.
WidgetEvent::WidgetEvent(std::string id, std::string title, std::string subtitle, std::string kind, double timestamp,
                         std::optional<std::string> deeplink)
    : id(std::move(id)),
      title(platform::text::trimmed(title)),
      subtitle(platform::text::trimmed(subtitle)),
      kind(platform::text::trimmed(kind)),
      timestamp(timestamp),
      deeplink(deeplink ? std::optional<std::string>(platform::text::trimmed(*deeplink)) : std::nullopt) {}

// updatedAt comes from the clock at construction, so two empty feeds made at different times
// compare unequal.
WidgetFeedSnapshot::WidgetFeedSnapshot() : schema(1), updatedAt(platform::nowEpochSeconds()) {}

WidgetFeedSnapshot::WidgetFeedSnapshot(std::int64_t schema, double updatedAt, std::vector<WidgetEvent> events)
    : schema(schema), updatedAt(updatedAt), events(std::move(events)) {}

namespace {

// The key doubles as the error path, so a bad date in an event becomes "events[2].timestamp" once
// the feed decoder adds its prefix.
double requireDate(const Json& obj, std::string_view key) {
    const std::string text = json::requireString(obj, key);
    auto date = platform::DateFormatter::parseISO8601(text);
    if (!date) {
        throw platform::DecodingError(platform::DecodingError::Kind::dataCorrupted, std::string(key));
    }
    return *date;
}

}  // namespace

WidgetEvent widgetEventFromJson(const Json& j) {
    const Json& obj = json::asObject(j);
    WidgetEvent e;
    e.id = json::requireString(obj, "id");
    e.title = json::requireString(obj, "title");
    e.subtitle = json::requireString(obj, "subtitle");
    e.kind = json::requireString(obj, "kind");
    e.timestamp = requireDate(obj, "timestamp");
    // Of the event's keys, only deeplink may be missing.
    e.deeplink = json::optionalString(obj, "deeplink");
    return e;
}

WidgetFeedSnapshot widgetFeedSnapshotFromJson(const Json& j) {
    const Json& obj = json::asObject(j);
    const std::int64_t schema = json::requireInt(obj, "schema");
    const double updatedAt = requireDate(obj, "updatedAt");
    std::vector<WidgetEvent> events;
    std::size_t index = 0;
    for (const Json& item : json::requireArray(obj, "events")) {
        // The first bad event stops decoding. Its error is thrown again with the same kind and a
        // path that starts with the event's position, for example "events[3].kind".
        try {
            events.push_back(widgetEventFromJson(item));
        } catch (const platform::DecodingError& e) {
            // Where in the feed: the event's place in the list, then its key.
            std::string path = "events[" + std::to_string(index) + "]";
            if (!e.path().empty()) path += "." + e.path();
            throw platform::DecodingError(e.kind(), path);
        }
        ++index;
    }
    return WidgetFeedSnapshot(schema, updatedAt, std::move(events));
}

Json toJson(const WidgetEvent& e) {
    Json j = Json::object();
    j["id"] = e.id;
    j["title"] = e.title;
    j["subtitle"] = e.subtitle;
    j["kind"] = e.kind;
    // Dates are written back as ISO 8601 text, so requireDate can read them again.
    j["timestamp"] = platform::DateFormatter::formatISO8601(e.timestamp);
    if (e.deeplink) j["deeplink"] = *e.deeplink;
    return j;
}

Json toJson(const WidgetFeedSnapshot& s) {
    Json j = Json::object();
    j["schema"] = s.schema;
    j["updatedAt"] = platform::DateFormatter::formatISO8601(s.updatedAt);
    Json events = Json::array();
    for (const auto& e : s.events) events.push_back(toJson(e));
    j["events"] = std::move(events);
    return j;
}

namespace {

std::string decodingProblem(const platform::DecodingError& e) {
    using Kind = platform::DecodingError::Kind;
    // An empty path with a type mismatch comes from asObject on the root, so the message describes
    // the whole text.
    if (e.path().empty() && e.kind() == Kind::typeMismatch) return "it is not a JSON object";
    const std::string where = e.path().empty() ? std::string("the feed") : "\"" + e.path() + "\"";
    switch (e.kind()) {
        case Kind::keyNotFound: return where + " is missing";
        case Kind::valueNotFound: return where + " is null";
        case Kind::typeMismatch: return where + " has the wrong type";
        case Kind::dataCorrupted: return where + " is not a date and time to the second, such as 2025-01-31T09:30:00Z";
    }
    // This is reached only if the kind holds a value outside the listed cases.
    return where + " cannot be read";
}

// How the feed is written where the widget reads it: the file, when the container is known, or
// the setting as text.
std::string feedWritingHint(const std::string& group, const std::optional<std::string>& feedFile) {
    // Example: with group G and a known file F, the hint begins "the feed is its JSON as text, in
    // the file F or in the setting as tarvo-defaults write G …". Without a file, the file clause
    // is left out.
    std::string hint = "the feed is its JSON as text, ";
    if (feedFile) hint += "in the file " + *feedFile + " or ";
    return hint + "in the setting as tarvo-defaults write " + group + " " + WidgetEventStore::kFeedDefaultsKey +
           " --from FILE writes it (not with --json or --data)";
}

}  // namespace

std::optional<WidgetFeedSnapshot> decodeWidgetFeedSnapshot(std::string_view text, std::string* problem) noexcept {
    try {
        auto parsed = platform::tryParseJson(text);
        if (!parsed) {
            // tryParseJson reports bad syntax by returning nothing rather than by throwing.
            if (problem) *problem = "it is not JSON";
            return std::nullopt;
        }
        return widgetFeedSnapshotFromJson(*parsed);
    } catch (const platform::DecodingError& e) {
        if (problem) *problem = decodingProblem(e);
    } catch (const std::exception&) {
        // Anything else thrown while decoding still yields nullopt, so the noexcept promise holds.
        if (problem) *problem = "it cannot be decoded";
    }
    return std::nullopt;
}

std::optional<WidgetFeedSnapshot> decodeWidgetFeedSnapshot(std::string_view text, std::size_t keptEvents,
                                                           std::size_t& eventCount, std::string* problem) noexcept {
    using Event = Json::parse_event_t;
    try {
        // Every event is decoded as the parser finishes it, so that one bad event anywhere still
        // makes the whole feed unreadable; only the first keptEvents stay in the parsed text.
        bool inEvents = false;
        std::size_t count = 0;
        std::optional<platform::DecodingError> firstBadEvent;
        auto keep = [&](int depth, Event event, Json& parsed) {
            // Top-level keys switch the filter on and off, so only values under "events" are
            // looked at.
            if (depth == 1 && event == Event::key) {
                // A repeated key replaces the earlier value: its events are counted afresh.
                inEvents = parsed == "events";
                if (inEvents) {
                    count = 0;
                    firstBadEvent.reset();
                }
                return true;
            }
            if (!inEvents || depth != 2) return true;
            // Only the callback that completes one element of the events array is acted on; every
            // other callback at this depth passes through.
            if (event != Event::object_end && event != Event::array_end && event != Event::value) return true;
            try {
                (void)widgetEventFromJson(parsed);
            } catch (const platform::DecodingError& e) {
                if (!firstBadEvent) {
                    std::string path = "events[" + std::to_string(count) + "]";
                    if (!e.path().empty()) path += "." + e.path();
                    // Only the first failure is kept, so the reported path is the earliest bad
                    // event in the text.
                    firstBadEvent.emplace(e.kind(), path);
                }
            }
            ++count;
            // Returning false drops the finished element from the parsed array. Example: with
            // keptEvents 8, elements 1 to 8 are kept, and the ninth onward are checked, counted
            // and discarded. count still ends at the full number of events.
            return count <= keptEvents;
        };
        Json parsed;
        try {
            parsed = platform::parseJson(text, keep);
        } catch (const platform::JsonParseError&) {
            if (problem) *problem = "it is not JSON";
            return std::nullopt;
        }
        // The schema, the date and the kept events, checked in the order a whole decoding checks
        // them; then the first bad event among those left out.
        WidgetFeedSnapshot snapshot = widgetFeedSnapshotFromJson(parsed);
        // Example: with keptEvents 8 and only the event at index 20 bad, the kept eight decode,
        // and then this throws with a path beginning "events[20]".
        if (firstBadEvent) throw *firstBadEvent;
        // eventCount is written only on success, so a failed decode leaves the caller's value
        // unchanged.
        eventCount = count;
        return snapshot;
    } catch (const platform::DecodingError& e) {
        if (problem) *problem = decodingProblem(e);
    } catch (const std::exception&) {
        if (problem) *problem = "it cannot be decoded";
    }
    return std::nullopt;
}

std::string WidgetEventStore::appGroupID() {
    const Json& info = platform::Bundle::main().infoDictionary();
    std::string value;
    if (info.is_object()) {
        auto it = info.find("APP_GROUP_ID");
        // A missing, non-string or blank value falls back to kFallbackAppGroupID.
        if (it != info.end() && it->is_string()) value = it->get<std::string>();
    }
    value = platform::text::trimmed(value);
    return value.empty() ? kFallbackAppGroupID : value;
}

std::optional<std::string> WidgetEventStore::snapshotURL(std::string* problem) {
    auto container = platform::paths::appGroupContainer(appGroupID(), problem);
    if (!container) return std::nullopt;
    std::string path = *container;
    // A separator is added only when the container path does not already end in one.
    if (path.empty() || path.back() != '/') path += '/';
    return path + kFeedFileName;
}

WidgetFeedSnapshot WidgetEventStore::loadSnapshot() {
    std::vector<std::string> ignored;
    // The problems are collected and then discarded.
    return loadSnapshot(ignored);
}

WidgetFeedSnapshot WidgetEventStore::loadSnapshot(std::vector<std::string>& problems) {
    std::size_t count = 0;
    // With the largest size_t as the limit, every event is kept.
    return loadSnapshot(problems, std::numeric_limits<std::size_t>::max(), count);
}

WidgetFeedSnapshot WidgetEventStore::loadSnapshot(std::vector<std::string>& problems, std::size_t keptEvents,
                                                  std::size_t& eventCount) {
    // Whatever goes wrong with one source, the next one is tried; the widget shows the empty
    // feed rather than an error. A missing source is no problem: the app may write either.
    const std::string group = appGroupID();
    std::optional<std::string> feedFile;
    try {
        std::string unsearched;
        // unsearched is filled only when the container cannot be looked in; an empty reason means
        // there is nothing to report.
        feedFile = snapshotURL(&unsearched);
        if (const auto& path = feedFile) {
            platform::FileReadProblem unread;
            // The read is bounded by kMaxFeedBytes, and unread tells whether the file was simply
            // absent.
            if (auto bytes = platform::readFileContents(*path, unread, kMaxFeedBytes)) {
                std::string problem;
                if (auto snapshot = decodeWidgetFeedSnapshot(*bytes, keptEvents, eventCount, &problem))
                    return *snapshot;
                // A file that exists but does not decode is reported, and the defaults source is
                // still tried.
                problems.push_back("the activity feed " + *path + " cannot be read: " + problem);
            } else if (!unread.missing) {
                problems.push_back("the activity feed " + *path + " cannot be read: " + unread.reason);
            }
        } else if (!unsearched.empty()) {
            problems.push_back("the container of " + group +
                               " cannot be looked in for the activity feed: " + unsearched);
        }
    } catch (const std::exception&) {}
    // This is reached after the file source fails or throws. Any exception from the file source
    // was swallowed, so this source still gets its turn.
    try {
        if (auto defaults = platform::UserDefaults::suite(group)) {
            // The length is looked at in the store first: a larger value is never read.
            bool tooLarge = false;
            // When the stored string exceeds kMaxFeedBytes, tooLarge is set and no text is
            // returned.
            const std::optional<std::string> text = defaults->string(kFeedDefaultsKey, kMaxFeedBytes, tooLarge);
            if (text || tooLarge) {
                std::string problem;
                if (tooLarge) {
                    problem = "it is larger than " + std::to_string(kMaxFeedBytes) + " bytes";
                } else if (auto snapshot = decodeWidgetFeedSnapshot(*text, keptEvents, eventCount, &problem)) {
                    return *snapshot;
                }
                problems.push_back("the activity feed in the setting " + std::string(kFeedDefaultsKey) + " of " +
                                   group + " cannot be read: " + problem);
            } else if (defaults->contains(kFeedDefaultsKey)) {
                // A value that is no text (a JSON value or data) is not the feed, which is its
                // JSON text; what it holds is not read.
                problems.push_back("the activity feed in the setting " + std::string(kFeedDefaultsKey) + " of " +
                                   group + " cannot be read: it is not text; " + feedWritingHint(group, feedFile));
            }
        }
    } catch (const platform::UserDefaults::ReadError& e) {
        // An empty key means the settings store as a whole failed, and the message names its path;
        // otherwise the message names the one setting.
        problems.push_back(e.key().empty() ? "the settings of " + group + " (" + e.path() +
                                                 "), which may hold the activity feed, "
                                                 "cannot be read: " +
                                                 e.reason()
                                           : "the activity feed in the setting " + e.key() + " of " + group +
                                                 " cannot be read: " + e.reason());
    } catch (const std::exception&) {}
    // Both sources failed or were absent, so the count matches the empty feed, whose updatedAt is
    // now.
    eventCount = 0;
    return WidgetFeedSnapshot();
}

}  // namespace tarvo

std::size_t std::hash<tarvo::WidgetEvent>::operator()(const tarvo::WidgetEvent& e) const noexcept {
    using tarvo::detail::hashCombine;
    std::size_t h = 0;
    // Fields are mixed in declaration order, matching the defaulted operator==.
    hashCombine(h, e.id);
    hashCombine(h, e.title);
    hashCombine(h, e.subtitle);
    hashCombine(h, e.kind);
    hashCombine(h, e.timestamp);
    // An absent deeplink differs from an empty one.
    hashCombine(h, e.deeplink.has_value());
    if (e.deeplink) hashCombine(h, *e.deeplink);
    return h;
}

std::size_t std::hash<tarvo::WidgetFeedSnapshot>::operator()(const tarvo::WidgetFeedSnapshot& s) const noexcept {
    using tarvo::detail::hashCombine;
    std::size_t h = 0;
    hashCombine(h, s.schema);
    hashCombine(h, s.updatedAt);
    // Events are mixed one after another, so their order takes part in the hash.
    for (const auto& e : s.events) hashCombine(h, e);
    return h;
}
