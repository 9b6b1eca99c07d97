/*
 * Tests for TarvoWidgetView. Each test builds a view for a widget family from an entry dated
 * referenceNow(), then checks the node tree it returns: row identities, visible texts, the tap
 * URL, the background and the colour-scheme override. Other tests call the static text helpers
 * directly: displaySubtitle, shortKind, cardText and cardEvent. A golden test compares each
 * family's whole text dump with a checked-in file. The unknown family value is included wherever a
 * family list is built here, so the fallback layout is covered too.
 */
#include "TarvoWidgets/WidgetView.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "platform/foundation/Text.h"
#include "platform/widgetkit/WidgetRenderer.h"
#include "tests/support/Files.h"
#include "tests/widgets/WidgetTestSupport.h"

namespace tarvo {
namespace {

using platform::ColorScheme;
using platform::ColorToken;
using platform::WidgetFamily;
using platform::WidgetNode;
using testing::referenceNow;
using testing::sampleEvents;

// A family value this widget does not know (a newer platform's).
const auto kUnknownFamily = static_cast<WidgetFamily>(99);

// Both the entry date and the snapshot date are referenceNow(), and texts() renders at the same
// instant, so every relative time in these tests is fixed.
TarvoEntry entryWith(std::vector<WidgetEvent> events) {
    return TarvoEntry{referenceNow(), WidgetFeedSnapshot(1, referenceNow(), std::move(events))};
}

std::vector<WidgetEvent> manyEvents(int n) {
    std::vector<WidgetEvent> out;
    for (int i = 1; i <= n; ++i) {
        out.emplace_back("id" + std::to_string(i), "Event " + std::to_string(i), "s", "k", referenceNow() - i * 60,
                         "tarvo://e/" + std::to_string(i));
    }
    return out;
}

// Depth-first, pre-order walk, so ids come out in the order the rows are drawn; nodes without an
// identity add nothing.
void collectIds(const WidgetNode& n, std::vector<std::string>& out) {
    if (n.identity) out.push_back(*n.identity);
    for (const auto& c : n.children) collectIds(c, out);
}

// The ids of the rows a family actually draws, used to check how many events become rows and in
// which order.
std::vector<std::string> rowIds(WidgetFamily family, std::vector<WidgetEvent> events) {
    std::vector<std::string> ids;
    collectIds(TarvoWidgetView(family, entryWith(std::move(events))).body(), ids);
    return ids;
}

// Renders at referenceNow(), matching entryWith, so strings such as "2 min, 5 sec" come out the
// same on every run.
std::vector<std::string> texts(WidgetFamily family, std::vector<WidgetEvent> events) {
    return TarvoWidgetView(family, entryWith(std::move(events))).body().visibleTexts(referenceNow());
}

// The out-of-range family has no raw value of its own, so a fixed name stands in; it names both
// the golden file and the failure messages.
std::string familyName(WidgetFamily f) { return f == kUnknownFamily ? "otherFamily" : platform::rawValue(f); }

// ---- The text dumps of every family for zero, one and many events, against checked-in files.
// Run with TARVO_UPDATE_GOLDEN=1 to rewrite them after an intended change.
TEST(WidgetViewGoldenTest, EveryFamilyWithZeroOneAndManyEvents) {
    // The unknown value is added so the golden files also pin the fallback layout.
    auto families = platform::allWidgetFamilies();
    families.push_back(kUnknownFamily);
    // Any value of the variable switches to update mode, even an empty one, because only its
    // presence is checked.
    const bool update = std::getenv("TARVO_UPDATE_GOLDEN") != nullptr;
    for (WidgetFamily family : families) {
        std::string actual;
        // The header says "event" only for a count of 1: "== 0 events", "== 1 event", "== 9
        // events".
        for (std::size_t count : {0u, 1u, 9u}) {
            actual += "== " + std::to_string(count) + (count == 1 ? " event\n" : " events\n");
            const auto view = TarvoWidgetView(family, entryWith(sampleEvents(count))).body();
            actual += platform::WidgetRenderer::textDump(view, referenceNow());
        }
        const std::string path = std::string(TARVO_SOURCE_DIR) + "/tests/widgets/golden/" + familyName(family) + ".txt";
        if (update) {
            // Update mode truncates and rewrites the file, then skips the comparison, so an update
            // run always passes.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << actual;
            continue;
        }
        EXPECT_EQ(actual, tarvo_test::readFile(path)) << "golden file " << path;
    }
}

// Every system family and the unknown family show the same two-line empty card; the accessories
// show one text, and the circular one shows only a dash.
TEST(WidgetViewTest, EmptyFeedInEveryFamily) {
    const std::vector<std::string> card = {"No Events", "Waiting for activity"};
    for (auto f : {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge,
                   WidgetFamily::systemExtraLarge, kUnknownFamily}) {
        EXPECT_EQ(texts(f, {}), card) << familyName(f);
    }
    EXPECT_EQ(texts(WidgetFamily::accessoryRectangular, {}), std::vector<std::string>{"No Events"});
    EXPECT_EQ(texts(WidgetFamily::accessoryInline, {}), std::vector<std::string>{"No Events"});
    EXPECT_EQ(texts(WidgetFamily::accessoryCircular, {}), std::vector<std::string>{"\u2014"});
    // Only the known families are checked here: an empty feed has no first event, so no family
    // carries a widget URL.
    for (WidgetFamily f : platform::allWidgetFamilies()) {
        EXPECT_FALSE(TarvoWidgetView(f, entryWith({})).body().findWidgetURL()) << familyName(f);
    }
}

// The small card shows the first event's title, subtitle and time, then a counter of the remaining
// events: with 5 events the texts are "Event 1", its subtitle, its time and "+4".
TEST(WidgetViewTest, SmallShowsTheFirstEventWithACounterOfTheOthers) {
    EXPECT_EQ(texts(WidgetFamily::systemSmall, sampleEvents(1)),
              (std::vector<std::string>{"Build finished", "cmd \u2022 0 errors", "2 min, 5 sec"}));
    struct Case {
        int events;
        const char* counter;
    };
    for (const Case& c : {Case{2, "+1"}, Case{3, "+2"}, Case{5, "+4"}, Case{20, "+19"}}) {
        auto t = texts(WidgetFamily::systemSmall, manyEvents(c.events));
        // Asserted before indexing, so a missing counter stops this case instead of reading past
        // the end.
        ASSERT_EQ(t.size(), 4u);
        EXPECT_EQ(t[0], "Event 1");
        EXPECT_EQ(t[3], c.counter);
    }
}

// Rows are the first events in stored order, capped per family: medium 3, large 6, extra large 8,
// unknown 2. A shorter feed shows all its events, so large with 5 gives id1 to id5.
TEST(WidgetViewTest, ListsShowTheFirstEventsInStoredOrderUpToTheFamilyLimit) {
    auto ids = [](int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back("id" + std::to_string(i));
        return out;
    };
    struct Case {
        WidgetFamily family;
        int events;
        int rows;
    };
    const Case cases[] = {
        {WidgetFamily::systemMedium, 5, 3},      {WidgetFamily::systemLarge, 5, 5},
        {WidgetFamily::systemExtraLarge, 5, 5},  {kUnknownFamily, 5, 2},
        {WidgetFamily::systemMedium, 20, 3},     {WidgetFamily::systemLarge, 20, 6},
        {WidgetFamily::systemExtraLarge, 20, 8}, {kUnknownFamily, 20, 2},
        {WidgetFamily::systemMedium, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rowIds(c.family, manyEvents(c.events)), ids(c.rows)) << familyName(c.family) << " with " << c.events;
    }
    // A row: title, subtitle, relative time.
    EXPECT_EQ(texts(WidgetFamily::systemMedium, sampleEvents(2)),
              (std::vector<std::string>{"Build finished", "cmd \u2022 0 errors", "2 min, 5 sec", "Clipboard updated",
                                        "clipboard", "10 min"}));
}

// Each accessory draws only the first event. The circular one shows shortKind of "cmd" ("CM") and
// the time.
TEST(WidgetViewTest, AccessoriesShowTheFirstEvent) {
    const auto events = sampleEvents(3);
    EXPECT_EQ(texts(WidgetFamily::accessoryRectangular, events),
              (std::vector<std::string>{"Build finished", "cmd \u2022 0 errors", "2 min, 5 sec"}));
    EXPECT_EQ(texts(WidgetFamily::accessoryInline, events), std::vector<std::string>{"Build finished"});
    EXPECT_EQ(texts(WidgetFamily::accessoryCircular, events), (std::vector<std::string>{"CM", "2 min, 5 sec"}));
    // The ring is always there, around the content.
    const auto circular = TarvoWidgetView(WidgetFamily::accessoryCircular, entryWith({})).content();
    ASSERT_EQ(circular.kind, WidgetNode::Kind::zstack);
    // The ring is the first layer inside the zstack's first child, under whatever text is drawn on
    // it.
    const auto& layers = circular.children.at(0).children;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].kind, WidgetNode::Kind::circle);
    EXPECT_EQ(layers[0].strokeColor, ColorToken::quaternary);
    EXPECT_EQ(layers[0].strokeWidth, 1);
}

// The kind and subtitle are joined with " • ", and an empty part drops the bullet too. Nothing is
// trimmed, so the kind "   " with "x" gives three spaces plus " • x". The kind is left out only
// when the subtitle is exactly the kind or starts with "kind •"; the check is case-sensitive, so
// "cmdline" and "Cmd" still get the prefix.
TEST(WidgetViewTest, DisplaySubtitleJoinsKindAndSubtitleWithoutTrimming) {
    struct Case {
        const char* kind;
        const char* subtitle;
        const char* expected;
    };
    const Case cases[] = {
        {"cmd", "0 errors", "cmd \u2022 0 errors"},
        {"", "x", "x"},
        {"cmd", "", "cmd"},
        {"", "", ""},
        {"   ", "x", "    \u2022 x"},
        {"cmd", " ", "cmd \u2022  "},
        // A row never says its kind twice (the placeholder's subtitles hold it already).
        {"cmd", "cmd \u2022 0 errors", "cmd \u2022 0 errors"},
        {"voice", "voice", "voice"},
        {"cmd", "cmdline", "cmd \u2022 cmdline"},
        {"cmd", "Cmd", "cmd \u2022 Cmd"},
    };
    for (const auto& c : cases) {
        // Only the kind and subtitle are set; the other fields stay at their defaults, since
        // displaySubtitle reads only these two.
        WidgetEvent e;  // as decoded: untrimmed
        e.kind = c.kind;
        e.subtitle = c.subtitle;
        EXPECT_EQ(TarvoWidgetView::displaySubtitle(e), c.expected) << c.kind << "|" << c.subtitle;
    }
}

// Surrounding white space is trimmed, and then the first two whole characters are upper-cased. An
// empty or all-blank kind gives "EV", and a single character stays a single character.
TEST(WidgetViewTest, ShortKindIsTwoCapitalsOrEV) {
    const std::pair<const char*, const char*> cases[] = {
        {"cmd", "CM"},
        {"  voice \n", "VO"},
        {"x", "X"},
        {"", "EV"},
        {"   ", "EV"},
        {"\u00e9t\u00e9", "\u00c9T"},     // accented letters upper-cased
        {"e\u0301x", "E\u0301X"},         // a combining accent stays with its letter
        {"\U0001F680go", "\U0001F680G"},  // an emoji counts as one character
    };
    for (const auto& [kind, expected] : cases) {
        EXPECT_EQ(TarvoWidgetView::shortKind(kind), expected) << kind;
    }
}

// A card draws at most 256 characters of a text: whole characters (a letter with its accents, an
// emoji family), then "…" without the white space before the cut; a cut text is cut no further.
TEST(WidgetViewTest, CardTextsAreCutToWholeCharactersEndingInAnEllipsis) {
    // Builds a string by repeating one possibly multi-byte character, so that sizes below are
    // counted in characters, not bytes.
    auto repeated = [](const std::string& character, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += character;
        return s;
    };
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character
    const std::string accented = "e\u0301\u0302";                             // one character
    const std::string ellipsis = "\u2026";
    // A text of 257 characters becomes 255 plus "…", which is 256 in all. In the mixed case,
    // characters 251 to 255 are white space; they are dropped before the ellipsis, leaving 250 "a"
    // and "…". A text of 300 spaces keeps only "…".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {repeated("a", 256), repeated("a", 256)},
        {repeated("a", 257), repeated("a", 255) + ellipsis},
        {"  " + repeated("a", 254), "  " + repeated("a", 254)},  // its own white space is kept
        {repeated(family, 300), repeated(family, 255) + ellipsis},
        {repeated(accented, 256), repeated(accented, 256)},
        {repeated(accented, 100000), repeated(accented, 255) + ellipsis},
        {repeated("a", 250) + " \n\t  " + repeated("b", 10), repeated("a", 250) + ellipsis},
        {repeated(" ", 300), ellipsis},
        // One character of endless accents: kept only as far as the characters kept may reach
        // (expected: nothing exact, only the bounds below).
        {"e" + repeated("\u0301", 1000000), ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::string cut = TarvoWidgetView::cardText(text);
        // An empty expected result for a non-empty text marks the unbounded-accent case, which
        // gets only the bounds: at most 256*32 bytes plus the three UTF-8 bytes of "…", ending in
        // "…".
        if (!expected.empty() || text.empty()) {
            EXPECT_EQ(cut, expected);
        } else {
            EXPECT_LE(cut.size(), 256u * 32 + 3);
            EXPECT_TRUE(platform::text::hasSuffix(cut, ellipsis));
        }
        // Every result fits the character limit, and cutting it again changes nothing.
        EXPECT_LE(platform::text::graphemeCount(cut), TarvoWidgetView::kCardTextCharacters);
        EXPECT_EQ(TarvoWidgetView::cardText(cut), cut);
    }

    // The views draw an event's texts cut; its id and link stay whole.
    WidgetEvent e("id-" + repeated("i", 300), repeated("T", 400), repeated("S", 400), repeated("K", 400),
                  referenceNow(), "tarvo://e/" + repeated("x", 300));
    // Only the three displayed texts are cut. The id and the deeplink keep all 300-plus
    // characters, so row identity and the tap target still match the feed.
    const WidgetEvent cut = TarvoWidgetView::cardEvent(e);
    EXPECT_EQ(cut.title, repeated("T", 255) + ellipsis);
    EXPECT_EQ(cut.subtitle, repeated("S", 255) + ellipsis);
    EXPECT_EQ(cut.kind, repeated("K", 255) + ellipsis);
    EXPECT_EQ(cut.id, e.id);
    EXPECT_EQ(cut.deeplink, e.deeplink);
    const auto shown = texts(WidgetFamily::systemSmall, {e});
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], cut.title);
    // The subtitle line joins the already cut kind and subtitle, so it can run to 256 + 3 + 256
    // characters; each part is capped, not the whole line.
    EXPECT_EQ(shown[1], cut.kind + " \u2022 " + cut.subtitle);
}

TEST(WidgetViewTest, WidgetURLIsTheFirstEventsDeeplinkOnly) {
    auto urlOf = [](std::vector<WidgetEvent> events) {
        return TarvoWidgetView(WidgetFamily::systemMedium, entryWith(std::move(events))).body().findWidgetURL();
    };
    // The first of the three sample events carries this link; later events are not consulted.
    EXPECT_EQ(urlOf(sampleEvents(3)), "tarvo://open?action=open_event&id=e1");

    // With the first event's link empty, absent or not a URL, there is no widget URL, even though
    // the fourth event has a valid link: there is no fallback to later events.
    auto events = sampleEvents(4);  // the fourth has a deeplink
    events[0].deeplink = "";
    EXPECT_FALSE(urlOf(events).has_value());
    events[0].deeplink.reset();
    EXPECT_FALSE(urlOf(events).has_value());
    events[0].deeplink = "http://[not a host";  // not a URL
    EXPECT_FALSE(urlOf(events).has_value());

    // Only the body carries it; rows have no tap target of their own.
    const auto body = TarvoWidgetView(WidgetFamily::systemLarge, entryWith(sampleEvents(4))).body();
    ASSERT_TRUE(body.tapURL.has_value());
    int withURL = 0;
    // A std::function is used so the lambda can call itself for the children.
    std::function<void(const WidgetNode&)> count = [&](const WidgetNode& n) {
        withURL += n.tapURL.has_value();
        for (const auto& c : n.children) count(c);
    };
    count(body);
    // Exactly one node in the whole tree, the body, has a tap URL.
    EXPECT_EQ(withURL, 1);
}

// Light text on black: the system families pin the dark appearance; the accessories, drawn
// on whatever is behind them, follow the system's.
TEST(WidgetViewTest, SystemFamiliesAreDarkOnBlackAndAccessoriesClearInTheSystemAppearance) {
    // The system families and the unknown family expect a black background with a pinned dark
    // scheme; the accessories expect a clear background and no override.
    struct Case {
        WidgetFamily family;
        ColorToken background;
        std::optional<ColorScheme> scheme;
    };
    const Case cases[] = {
        {WidgetFamily::systemSmall, ColorToken::black, ColorScheme::dark},
        {WidgetFamily::systemMedium, ColorToken::black, ColorScheme::dark},
        {WidgetFamily::systemLarge, ColorToken::black, ColorScheme::dark},
        {WidgetFamily::systemExtraLarge, ColorToken::black, ColorScheme::dark},
        {kUnknownFamily, ColorToken::black, ColorScheme::dark},
        {WidgetFamily::accessoryCircular, ColorToken::clear, std::nullopt},
        {WidgetFamily::accessoryRectangular, ColorToken::clear, std::nullopt},
        {WidgetFamily::accessoryInline, ColorToken::clear, std::nullopt},
    };
    // Counts the nodes of the subtree that set their own colour scheme.
    std::function<int(const WidgetNode&)> overrides = [&](const WidgetNode& n) {
        int count = n.colorSchemeOverride.has_value();
        for (const auto& c : n.children) count += overrides(c);
        return count;
    };
    for (const auto& c : cases) {
        // Checked both empty and with three events, so the appearance does not depend on the feed.
        for (std::size_t n : {0u, 3u}) {
            const auto body = TarvoWidgetView(c.family, entryWith(sampleEvents(n))).body();
            EXPECT_EQ(body.background, c.background) << familyName(c.family);
            // On the outermost node, so every text is inside it.
            EXPECT_EQ(body.colorSchemeOverride, c.scheme) << familyName(c.family);
            // The body's own override must be the only one: one node when a scheme is pinned, and
            // none for the accessories.
            EXPECT_EQ(overrides(body), c.scheme ? 1 : 0) << familyName(c.family);
        }
    }
}

}  // namespace
}  // namespace tarvo
