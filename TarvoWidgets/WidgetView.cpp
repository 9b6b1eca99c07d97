/*
 * Turns one TarvoEntry into the node tree for one widget family. The constructor first cuts every
 * event's title, subtitle and kind with cardEvent, so entries built by hand, such as the
 * provider's placeholder, are bounded like live ones. body adds the tap link taken from the first
 * event and the background, and content picks the layout by family. Each layout reads only
 * entry_'s events and falls back to an empty state when there are none. cardText, displaySubtitle
 * and shortKind are static and stateless, so other code can use them without a view.
 */
#include "TarvoWidgets/WidgetView.h"

#include <algorithm>

#include "platform/foundation/Text.h"

namespace tarvo {

using platform::ColorToken;
using platform::FontWeight;
using platform::FrameAlignment;
using platform::HorizontalAlignment;
using platform::TextStyle;
using platform::VerticalAlignment;
using platform::WidgetFamily;
using platform::WidgetNode;

namespace {

// Drawn verbatim through emptyView in the small and list layouts. The rectangular and inline
// accessories pass these texts to WidgetNode::localized, so there they also act as localization
// keys.
constexpr const char* kEmptyTitle = "No Events";
constexpr const char* kEmptySubtitle = "Waiting for activity";

// One line of the list: title and subtitle on the left, the relative time on the right.
WidgetNode eventRow(const WidgetEvent& event) {
    // Each text is held to one line and has already been cut by the view's constructor; the
    // relative date comes last, after the spacer.
    return WidgetNode::hstack(VerticalAlignment::top, 10,
                              {
                                  WidgetNode::vstack(HorizontalAlignment::leading, 3,
                                                     {
                                                         WidgetNode::verbatim(event.title)
                                                             .font(TextStyle::subheadline)
                                                             .fontWeight(FontWeight::semibold)
                                                             .lineLimit(1),
                                                         WidgetNode::verbatim(TarvoWidgetView::displaySubtitle(event))
                                                             .font(TextStyle::caption)
                                                             .foregroundStyle(ColorToken::secondary)
                                                             .lineLimit(1),
                                                     }),
                                  WidgetNode::spacer(8),
                                  WidgetNode::relativeDate(event.timestamp)
                                      .font(TextStyle::caption2)
                                      .foregroundStyle(ColorToken::secondary)
                                      .lineLimit(1),
                              });
}

}  // namespace

// Live entries were already cut in liveEntry, so their texts pass through cardText a second time
// here.
TarvoWidgetView::TarvoWidgetView(WidgetFamily family, TarvoEntry entry) : family_(family), entry_(std::move(entry)) {
    for (auto& event : entry_.snapshot.events) event = cardEvent(std::move(event));
}

std::string TarvoWidgetView::cardText(std::string_view text) {
    // Whether it fits is asked of its first bytes only, as many as the characters kept may take
    // (32 a character, as the cut itself looks at), so a text of megabytes costs no more.
    constexpr std::size_t kBytesLookedAt = (kCardTextCharacters + 1) * 32;
    std::string_view window = text;
    if (window.size() > kBytesLookedAt) {
        // The window is at most 257 × 32 = 8224 bytes. Start at byte 8224 and step back past UTF-8
        // continuation bytes (top bits 10), so the window never splits a code point; text[end]
        // exists because the size exceeds end.
        std::size_t end = kBytesLookedAt;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        window = text.substr(0, end);
    }
    // One grapheme more than the limit is asked for, so a text of exactly 257 clusters shows up as
    // too long.
    const std::string head = platform::text::prefixGraphemes(window, kCardTextCharacters + 1);
    // Kept whole only when the head covers the entire text and holds at most 256 clusters. A text
    // of 256 passes, 257 fails on the count, and any text longer than the window fails on the
    // size.
    if (head.size() == text.size() && platform::text::graphemeCount(head) <= kCardTextCharacters) {
        return std::string(text);
    }
    // The full text is shortened to 255 characters and turned into code points, so the last code
    // point can be dropped on its own.
    std::u32string kept = platform::text::toUTF32(platform::text::shortened(text, kCardTextCharacters - 1));
    kept.pop_back();  // the ellipsis, put back after the white space the kept characters end in
    while (!kept.empty() && platform::text::isWhitespaceOrNewline(kept.back())) kept.pop_back();
    // The ellipsis goes back after the trimmed characters, so a cut that ends in spaces gives
    // "word…" rather than "word …".
    return platform::text::fromUTF32(kept) + "\u2026";
}

// Only the three texts change; id, timestamp and deeplink reach the card as given.
WidgetEvent TarvoWidgetView::cardEvent(WidgetEvent event) {
    event.title = cardText(event.title);
    event.subtitle = cardText(event.subtitle);
    event.kind = cardText(event.kind);
    return event;
}

WidgetNode TarvoWidgetView::body() const {
    // Accessories get a clear background and keep the system's appearance, while every other
    // family is forced dark on black. The link is the same in both cases.
    const bool accessory = platform::isAccessoryFamily(family_);
    std::optional<std::string> url;
    if (auto u = primaryURL()) url = u->absoluteString();
    if (accessory) return content().widgetURL(url).containerBackground(ColorToken::clear);
    // Text on a black background needs the light-on-dark palette, in either appearance.
    return content().colorScheme(platform::ColorScheme::dark).widgetURL(url).containerBackground(ColorToken::black);
}

std::optional<platform::URL> TarvoWidgetView::primaryURL() const {
    const auto& events = entry_.snapshot.events;
    // Only the first event's link counts. An absent or empty link gives no URL even when later
    // events carry one.
    if (events.empty() || !events.front().deeplink || events.front().deeplink->empty()) {
        return std::nullopt;
    }
    return platform::URL::parse(*events.front().deeplink);
}

WidgetNode TarvoWidgetView::content() const {
    auto list = [this](std::size_t limit) {
        return WidgetNode::vstack(HorizontalAlignment::leading, 10, {listView(limit)}).padding();
    };
    switch (family_) {
        case WidgetFamily::systemSmall:
            return WidgetNode::vstack(HorizontalAlignment::leading, 8, {smallView()}).padding();
        case WidgetFamily::systemMedium: return list(3);
        case WidgetFamily::systemLarge: return list(6);
        // Eight matches TarvoProvider::kEventsShown, the most events a live entry carries.
        case WidgetFamily::systemExtraLarge: return list(8);
        // Circular and extra large have layouts here even though TarvoWidget::body does not list
        // them among its supported families.
        case WidgetFamily::accessoryCircular: return WidgetNode::zstack({accessoryCircularView()});
        case WidgetFamily::accessoryRectangular: return accessoryRectangularView();
        case WidgetFamily::accessoryInline: return accessoryInlineView();
    }
    // A family this widget does not know yet gets a short list.
    return list(2);
}

// Fills the available frame and centres its two lines vertically at the leading edge.
WidgetNode TarvoWidgetView::emptyView(const std::string& title, const std::string& subtitle) {
    return WidgetNode::vstack(
               HorizontalAlignment::leading, 4,
               {
                   WidgetNode::verbatim(title).font(TextStyle::headline),
                   WidgetNode::verbatim(subtitle).font(TextStyle::caption).foregroundStyle(ColorToken::secondary),
               })
        .fillFrame(true, true, FrameAlignment{HorizontalAlignment::leading, VerticalAlignment::center});
}

WidgetNode TarvoWidgetView::smallView() const {
    const auto& events = entry_.snapshot.events;
    if (events.empty()) return emptyView(kEmptyTitle, kEmptySubtitle);
    const WidgetEvent& first = events.front();

    std::vector<WidgetNode> footer = {
        WidgetNode::relativeDate(first.timestamp).font(TextStyle::caption2).foregroundStyle(ColorToken::secondary),
        WidgetNode::spacer(8),
    };
    // The feed's other events, also those the entry does not carry.
    const std::size_t count = std::max(entry_.eventCount, events.size());
    // count guards against an eventCount below the carried events. With a feed of 20 of which 8
    // are carried, the footer reads "+19".
    if (count > 1) {
        // The count is cast to long long to match the %lld in the format.
        footer.push_back(WidgetNode::localized("+%lld", static_cast<long long>(count - 1))
                             .font(TextStyle::caption2)
                             .fontWeight(FontWeight::semibold)
                             .foregroundStyle(ColorToken::secondary));
    }
    return WidgetNode::group({
        WidgetNode::verbatim(first.title).font(TextStyle::headline).lineLimit(2),
        WidgetNode::verbatim(displaySubtitle(first))
            .font(TextStyle::caption)
            .foregroundStyle(ColorToken::secondary)
            .lineLimit(2),
        WidgetNode::spacer(0),
        WidgetNode::hstack(VerticalAlignment::center, std::nullopt, std::move(footer)),
    });
}

WidgetNode TarvoWidgetView::listView(std::size_t limit) const {
    const auto& events = entry_.snapshot.events;
    if (events.empty()) return emptyView(kEmptyTitle, kEmptySubtitle);
    std::vector<WidgetNode> rows;
    // Rows are the first min(limit, size) events: a limit of 6 with 4 events draws 4. Each row is
    // keyed by its event's id.
    const std::size_t shown = std::min(limit, events.size());
    for (std::size_t i = 0; i < shown; ++i) rows.push_back(eventRow(events[i]).id(events[i].id));
    rows.push_back(WidgetNode::spacer(0));
    return WidgetNode::group(std::move(rows));
}

WidgetNode TarvoWidgetView::accessoryRectangularView() const {
    const auto& events = entry_.snapshot.events;
    // The empty case here is a single localized caption, not emptyView's two lines.
    if (events.empty()) return WidgetNode::localized(kEmptyTitle).font(TextStyle::caption);
    const WidgetEvent& first = events.front();
    return WidgetNode::vstack(
        HorizontalAlignment::leading, 4,
        {
            WidgetNode::verbatim(first.title).font(TextStyle::headline).lineLimit(1),
            WidgetNode::verbatim(displaySubtitle(first))
                .font(TextStyle::caption)
                .foregroundStyle(ColorToken::secondary)
                .lineLimit(1),
            WidgetNode::relativeDate(first.timestamp).font(TextStyle::caption2).foregroundStyle(ColorToken::secondary),
        });
}

WidgetNode TarvoWidgetView::accessoryInlineView() const {
    const auto& events = entry_.snapshot.events;
    if (events.empty()) return WidgetNode::localized(kEmptyTitle);
    return WidgetNode::verbatim(events.front().title).lineLimit(1);
}

WidgetNode TarvoWidgetView::accessoryCircularView() const {
    const auto& events = entry_.snapshot.events;
    WidgetNode ring = WidgetNode::circleStrokeBorder(ColorToken::quaternary, 1);
    if (events.empty()) {
        return WidgetNode::zstack({ring, WidgetNode::localized("\u2014").font(TextStyle::caption)});
    }
    const WidgetEvent& first = events.front();
    return WidgetNode::zstack({
        ring,
        WidgetNode::vstack(
            HorizontalAlignment::center, 2,
            {
                WidgetNode::verbatim(shortKind(first.kind)).font(TextStyle::caption2).fontWeight(FontWeight::semibold),
                WidgetNode::relativeDate(first.timestamp).font(TextStyle::caption2),
            }),
    });
}

std::string TarvoWidgetView::displaySubtitle(const WidgetEvent& event) {
    // Kind "cmd" with subtitle "0 errors" gives "cmd • 0 errors". Subtitle "cmdline" also gets the
    // prefix, since a match needs the bullet after the kind.
    if (!event.kind.empty() && !event.subtitle.empty()) {
        // A subtitle that already begins with the kind (the placeholder's "cmd \u2022 0 errors",
        // or just "voice") is not given it a second time.
        const std::string prefixed = event.kind + " \u2022 ";
        if (event.subtitle == event.kind || platform::text::hasPrefix(event.subtitle, prefixed)) return event.subtitle;
        return prefixed + event.subtitle;
    }
    if (!event.subtitle.empty()) return event.subtitle;
    return event.kind;
}

std::string TarvoWidgetView::shortKind(std::string_view kind) {
    // Trimming first means "  voice " gives "VO"; "clipboard" gives "CL".
    const std::string trimmed = platform::text::trimmed(kind);
    if (trimmed.empty()) return "EV";
    return platform::text::uppercased(platform::text::prefixGraphemes(trimmed, 2));
}

}  // namespace tarvo
