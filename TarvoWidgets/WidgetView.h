#pragma once
// The activity widget's views: a headline card for the small widget, a list for the larger
// ones and compact forms for the lock-screen accessories.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "TarvoWidgets/WidgetDefinition.h"
#include "platform/foundation/Url.h"
#include "platform/widgetkit/WidgetFamily.h"
#include "platform/widgetkit/WidgetNode.h"

namespace tarvo {

class TarvoWidgetView {
public:
    // The most characters of one of an event's texts that a card draws: the widest line of any
    // card (the extra large list's, about 680 points of caption) holds about 250 of the narrowest
    // letters, and no card gives a text more than two lines.
    static constexpr std::size_t kCardTextCharacters = 256;

    // The entry's events are drawn as cardEvent gives them.
    TarvoWidgetView(platform::WidgetFamily family, TarvoEntry entry);

    // text when it has at most kCardTextCharacters characters (grapheme clusters); else its first
    // ones, without the white space they end in, and "…", as a card cuts a line that does not
    // fit: kCardTextCharacters at most in all. Cutting again changes nothing.
    static std::string cardText(std::string_view text);
    // The event with its title, subtitle and kind as cardText gives them; its id and link stay.
    static WidgetEvent cardEvent(WidgetEvent event);

    // content, tapping to primaryURL, on a black background in the dark appearance (clear and
    // in the system's appearance for the accessories).
    platform::WidgetNode body() const;
    // The first event's deep link when it is present, not empty and parses as a URL.
    std::optional<platform::URL> primaryURL() const;
    platform::WidgetNode content() const;

    platform::WidgetNode smallView() const;
    platform::WidgetNode listView(std::size_t limit) const;
    platform::WidgetNode accessoryRectangularView() const;
    platform::WidgetNode accessoryInlineView() const;
    platform::WidgetNode accessoryCircularView() const;
    static platform::WidgetNode emptyView(const std::string& title, const std::string& subtitle);

    // "kind • subtitle" when both are there, else whichever is (untrimmed); a subtitle that is the
    // kind, or begins with "kind • ", is shown as it is, so a row never says its kind twice.
    static std::string displaySubtitle(const WidgetEvent& event);
    // The kind's first two characters in capitals, "EV" for a blank kind.
    static std::string shortKind(std::string_view kind);

    platform::WidgetFamily family() const { return family_; }
    const TarvoEntry& entry() const { return entry_; }

private:
    platform::WidgetFamily family_;
    TarvoEntry entry_;
};

}  // namespace tarvo
