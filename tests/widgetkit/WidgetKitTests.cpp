// The widget platform on its own: relative times, the renderers and the runtime's contract
// with a provider, with a small widget of the test's own.
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/widgetkit/WidgetExtensionMain.h"
#include "platform/widgetkit/WidgetProblems.h"
#include "platform/widgetkit/WidgetRenderer.h"

namespace platform {
namespace {

// date is in epoch seconds. label is what the rendered view and the payload show.
struct TestEntry {
    double date = 0;
    std::string label;
};

// The runtime's entries carry this as their payload, which the tests read back as
// payload["label"].
Json timelineEntryPayload(const TestEntry& e) { return Json{{"label", e.label}}; }

// Completes as told: not at all, once, or twice with different entries.
class TestProvider : public TimelineProvider<TestEntry> {
public:
    // The number of times each getSnapshot and getTimeline call invokes its completion. 0 drives
    // the runtime's "did not complete" error, and 2 checks that only the first completion is kept.
    int completions = 1;
    // Reads nowEpochSeconds, so under Clock::fixedAt or --now the placeholder's date is the fixed
    // instant.
    TestEntry placeholder(const TimelineProviderContext&) const override { return {nowEpochSeconds(), "placeholder"}; }
    std::vector<std::string> problems;  // reported while a snapshot is served
    void getSnapshot(const TimelineProviderContext& ctx, const SnapshotCompletion& completion) const override {
        // Problems are reported before any completion, while the runtime is serving this request.
        for (const auto& problem : problems) reportWidgetProblem(problem);
        for (int i = 0; i < completions; ++i) completion({nowEpochSeconds(), "snap" + std::to_string(i)});
    }
    void getTimeline(const TimelineProviderContext& ctx, const TimelineCompletion& completion) const override {
        for (int i = 0; i < completions; ++i) {
            // Each completion holds two entries, at now and now+60, and a reload at now+30. With
            // the clock fixed at 1000, reloadAfter comes out as 1000 + 30 = 1030.
            completion(
                Timeline<TestEntry>{{{nowEpochSeconds(), "a" + std::to_string(i)}, {nowEpochSeconds() + 60, "b"}},
                                    TimelineReloadPolicy::after(nowEpochSeconds() + 30)});
        }
    }
};

WidgetBundle testBundle(std::shared_ptr<TestProvider> provider) {
    StaticConfiguration<TestEntry> c;
    c.kind = "TestWidget";
    c.displayName = "Test <Widget>";
    c.provider = provider;
    // The second text is a relative date 90 seconds before the entry. For an entry dated now, it
    // renders "1 min, 30 sec" in the command-line test. The URL holds & and < to exercise
    // escaping.
    c.content = [](const TestEntry& e, const WidgetEnvironment& env) {
        return WidgetNode::vstack(HorizontalAlignment::leading, 4,
                                  {
                                      WidgetNode::verbatim(e.label + " in " + rawValue(env.family)),
                                      WidgetNode::relativeDate(e.date - 90).font(TextStyle::caption2),
                                  })
            .widgetURL(std::string("tarvo://x?a=1&b=<2>"))
            .containerBackground(ColorToken::black);
    };
    // The bundle has a single configuration, which the runtime tests address as bundle[0].
    return {WidgetConfiguration(std::move(c))};
}

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Prepends the program name "test-widget" as argv[0]. This is the name that starts the usage line
// and each problem line on standard error.
RunResult runMain(const WidgetBundle& bundle, std::vector<const char*> args) {
    args.insert(args.begin(), "test-widget");
    std::ostringstream out, err;
    const int status = widgetExtensionMain(bundle, static_cast<int>(args.size()), args.data(), out, err);
    return {status, out.str(), err.str()};
}

// At most two units, largest first, with the remainder truncated. For example, 125 s is "2 min, 5
// sec" and 0.9 s is "0 sec". A time in the future gets "in " in front, except under one second.
TEST(WidgetRendererTest, RelativeTimeUsesAtMostTwoUnits) {
    const std::pair<double, const char*> cases[] = {
        {0, "0 sec"},     {0.9, "0 sec"},           {59, "59 sec"},
        {60, "1 min"},    {125, "2 min, 5 sec"},    {3599, "59 min, 59 sec"},
        {3600, "1 hr"},   {3700, "1 hr, 1 min"},    {86399, "23 hr, 59 min"},
        {86400, "1 day"}, {90000, "1 day, 1 hr"},   {2 * 86400, "2 days"},
        {604800, "1 wk"}, {800000, "1 wk, 2 days"}, {8 * 86400, "1 wk, 1 day"},
    };
    for (const auto& [seconds, text] : cases) {
        // Dates are placed seconds before the fixed now of 1000000, so these are past times.
        EXPECT_EQ(WidgetRenderer::relativeTimeText(1000000 - seconds, 1000000), text) << seconds;
        // A time ahead reads differently from one past.
        EXPECT_EQ(WidgetRenderer::relativeTimeText(1000000 + seconds, 1000000),
                  seconds < 1 ? std::string(text) : "in " + std::string(text))
            << "future " << seconds;
    }
    // Non-finite input renders as an em dash (U+2014) instead of a number.
    EXPECT_EQ(WidgetRenderer::relativeTimeText(std::nan(""), 0), "\u2014");
    EXPECT_EQ(WidgetRenderer::relativeTimeText(INFINITY, 0), "\u2014");
    // Even a span too large for any count must still produce some text.
    EXPECT_FALSE(WidgetRenderer::relativeTimeText(-1e300, 1e300).empty());
}

// From a month on, spans are counted in calendar months and years (UTC).
TEST(WidgetRendererTest, LongSpansReadInMonthsAndYears) {
    // Dereferences the parsed optional, so only valid ISO 8601 strings may be passed here.
    auto at = [](const char* iso) { return *DateFormatter::parseISO8601(iso); };
    const double now = at("2025-01-31T09:30:00Z");
    // Months count in calendar terms. In the 5 March case, 31 January plus one month clamps to 28
    // February, and five more days reach 5 March, giving "in 1 mo, 5 days". 10 January is 21 days
    // back, giving "3 wk".
    const std::pair<const char*, const char*> cases[] = {
        {"2025-01-10T09:30:00Z", "3 wk"},
        {"2024-12-31T09:30:00Z", "1 mo"},
        {"2025-03-05T09:30:00Z", "in 1 mo, 5 days"},  // 31 January and a month is 28 February
        {"2023-11-15T00:00:00Z", "1 yr, 2 mo"},
        {"2100-01-01T00:00:00Z", "in 74 yr, 11 mo"},
        {"0001-01-01T00:00:00Z", "2024 yr"},
    };
    for (const auto& [date, text] : cases) EXPECT_EQ(WidgetRenderer::relativeTimeText(at(date), now), text) << date;
}

// One line per node, indented two spaces per level, with modifiers after the node and texts
// escaped like JSON strings. The inner group without modifiers does not appear: its children sit
// directly under the VStack. A localized text shows both its format and the formatted "+3".
TEST(WidgetRendererTest, TextDumpIsOneIndentedLinePerNodeWithEscapedTexts) {
    const auto tree = WidgetNode::vstack(
                          HorizontalAlignment::leading, 8,
                          {
                              WidgetNode::group({
                                  WidgetNode::verbatim("line\nbreak \"q\"").lineLimit(2),
                                  WidgetNode::spacer(0),
                              }),
                              WidgetNode::hstack(VerticalAlignment::center, std::nullopt,
                                                 {
                                                     WidgetNode::localized("+%lld", 3).fontWeight(FontWeight::semibold),
                                                 })
                                  .id("row"),
                              // An appearance override keeps its group.
                              WidgetNode::group({WidgetNode::verbatim("x")}).colorScheme(ColorScheme::light),
                          })
                          .padding()
                          .colorScheme(ColorScheme::dark)
                          .containerBackground(ColorToken::clear);
    EXPECT_EQ(WidgetRenderer::textDump(tree, 0),
              "VStack(alignment: leading, spacing: 8) padding colorScheme=dark "
              "containerBackground=clear\n"
              "  Text(\"line\\nbreak \\\"q\\\"\") lineLimit=2\n"
              "  Spacer(minLength: 0)\n"
              "  HStack(alignment: center) id=\"row\"\n"
              "    Text(localized: \"+%lld\") \"+3\" weight=semibold\n"
              "  Group colorScheme=light\n"
              "    Text(\"x\")\n");
    // A root group with an override is a node of its own.
    EXPECT_EQ(WidgetRenderer::textDump(WidgetNode::group({WidgetNode::spacer()}).colorScheme(ColorScheme::dark), 0),
              "Group colorScheme=dark\n  Spacer\n");
}

// The 160 passed to html acts as now for relative dates: relativeDate(100) is 60 seconds earlier,
// and it renders ">1 min</span>". The markup in the text, the quote and ampersand in the URL, and
// the title must all arrive escaped.
TEST(WidgetRendererTest, HtmlIsSelfContainedEscapedAndSizedForTheFamily) {
    const auto tree = WidgetNode::vstack(HorizontalAlignment::leading, 4,
                                         {
                                             WidgetNode::verbatim("<script>alert('x')</script> & more"),
                                             WidgetNode::relativeDate(100),
                                         })
                          .widgetURL(std::string("tarvo://open?a=1&b=\"2\""))
                          .containerBackground(ColorToken::black);
    const std::string html = WidgetRenderer::html(tree, WidgetFamily::systemMedium, 160, "Title <b>", {"tarvo"});
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; more"), std::string::npos);
    EXPECT_NE(html.find("href=\"tarvo://open?a=1&amp;b=&quot;2&quot;\""), std::string::npos);
    EXPECT_NE(html.find("Title &lt;b&gt;"), std::string::npos);
    EXPECT_NE(html.find("width:364px;height:170px;"), std::string::npos);
    EXPECT_NE(html.find(">1 min</span>"), std::string::npos);
    // The page carries both a light and a dark scheme section.
    EXPECT_NE(html.find("class=\"scheme light\""), std::string::npos);
    EXPECT_NE(html.find("class=\"scheme dark\""), std::string::npos);
    // Nothing fetched from elsewhere.
    EXPECT_EQ(html.find("http://"), std::string::npos);
    EXPECT_EQ(html.find("https://"), std::string::npos);
    EXPECT_EQ(html.find(" src="), std::string::npos);
}

// The page links only what a tap on a widget can open; any other URL, from data the widget
// shows, is inert text beside it.
TEST(WidgetRendererTest, HtmlLinksOnlyWhatATapCouldOpen) {
    // App schemes match case-insensitively ("TARVO:x"), and http and https always link. There is
    // no trimming or cleanup: a leading space, an embedded tab or a longer scheme such as
    // "tarvo-other" does not match, and an empty URL never links.
    const std::vector<std::string> app{"tarvo"};
    const std::pair<const char*, bool> cases[] = {
        {"tarvo://open?action=open_event", true},
        {"TARVO:x", true},
        {"https://example.com/a", true},
        {"http://h/", true},
        {"javascript:alert(document.domain)", false},
        {"JavaScript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<b>", false},
        {"../etc/passwd", false},
        {"relative/path", false},
        {" tarvo://x", false},
        {"java\tscript:alert(1)", false},
        {"vbscript:x", false},
        {"tarvo-other:x", false},
        {"", false},
    };
    for (const auto& [url, linked] : cases) {
        EXPECT_EQ(WidgetRenderer::opensFromWidget(url, app), linked) << url;
        const auto tree = WidgetNode::verbatim("t").widgetURL(std::string(url));
        const std::string page = WidgetRenderer::html(tree, WidgetFamily::systemSmall, 0, "T", app);
        EXPECT_EQ(page.find("href=") != std::string::npos, linked) << url;
        // A URL that is neither linked nor empty is printed as inert text. *url is false only for
        // the empty string, which shows nothing at all.
        EXPECT_EQ(page.find("Widget URL, not linked:") != std::string::npos, !linked && *url) << url;
    }
    // Without schemes of the app's own, only web addresses are links.
    EXPECT_FALSE(WidgetRenderer::opensFromWidget("tarvo://open", {}));
    const std::string page =
        WidgetRenderer::html(WidgetNode::verbatim("t").widgetURL(std::string("javascript:alert('<x>')")),
                             WidgetFamily::systemSmall, 0, "T", app);
    // The unlinked URL appears inside <code> with its quotes and angle brackets escaped.
    EXPECT_NE(page.find("<code>javascript:alert(&#39;&lt;x&gt;&#39;)</code>"), std::string::npos);
}

// Fixes nowEpochSeconds at 1000. A snapshot yields one entry with no reload date. A second
// completion is dropped. A timeline yields both entries and a reload at 1030. Zero completions
// throw WidgetRuntimeError.
TEST(WidgetRuntimeTest, ServesEachRequestKindOnce) {
    const auto clock = platform::Clock::fixedAt(1000);
    auto provider = std::make_shared<TestProvider>();
    const auto bundle = testBundle(provider);
    TimelineProviderContext ctx;
    ctx.family = WidgetFamily::accessoryInline;

    auto snapshot = bundle[0].serve(WidgetRequestKind::snapshot, ctx);
    ASSERT_EQ(snapshot.entries.size(), 1u);
    EXPECT_EQ(snapshot.entries[0].payload["label"], "snap0");
    EXPECT_FALSE(snapshot.reloadAfter);
    // The first visible text joins the label with the family name passed in the context.
    EXPECT_EQ(snapshot.entries[0].view.visibleTexts(1000)[0], "snap0 in accessoryInline");

    provider->completions = 2;  // a second completion is ignored
    snapshot = bundle[0].serve(WidgetRequestKind::snapshot, ctx);
    EXPECT_EQ(snapshot.entries.size(), 1u);
    EXPECT_EQ(snapshot.entries[0].payload["label"], "snap0");
    auto timeline = bundle[0].serve(WidgetRequestKind::timeline, ctx);
    ASSERT_EQ(timeline.entries.size(), 2u);
    EXPECT_EQ(timeline.entries[0].payload["label"], "a0");
    EXPECT_EQ(timeline.reloadAfter, 1030);

    provider->completions = 0;
    EXPECT_THROW(bundle[0].serve(WidgetRequestKind::snapshot, ctx), WidgetRuntimeError);
    EXPECT_THROW(bundle[0].serve(WidgetRequestKind::timeline, ctx), WidgetRuntimeError);
}

// --now fixes the time. Each entry merges its payload's label with the ISO date, the widget URL
// and the text dump. The relative date 90 seconds before now reads "1 min, 30 sec", and
// reloadAfter is now + 30 s, i.e. 09:30:30.
TEST(WidgetRuntimeTest, CommandLinePrintsOneJsonObject) {
    auto provider = std::make_shared<TestProvider>();
    const auto bundle = testBundle(provider);
    const RunResult r = runMain(bundle, {"timeline", "--family", "systemMedium", "--now", "2025-01-31T09:30:00Z"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Json j = parseJson(r.out);
    ASSERT_EQ(j["entries"].size(), 2u);
    EXPECT_EQ(
        encodeCompact(j["entries"][0]),
        R"({"date":"2025-01-31T09:30:00Z","label":"a0","url":"tarvo://x?a=1&b=<2>",)"
        R"("text":"VStack(alignment: leading, spacing: 4) widgetURL=\"tarvo://x?a=1&b=<2>\" containerBackground=black\n)"
        R"(  Text(\"a0 in systemMedium\")\n)"
        R"(  Text(2025-01-31T09:28:30Z, style: relative) \"1 min, 30 sec\" font=caption2\n"})");
    EXPECT_EQ(j["reloadAfter"], "2025-01-31T09:30:30Z");
    // The one JSON object is printed on a single line that ends in a newline.
    EXPECT_EQ(r.out.back(), '\n');
    // The fixed clock was only for the request.
    EXPECT_GT(nowEpochSeconds(), 1738315800 + 86400);

    // A placeholder has no reload policy, so reloadAfter is printed as null.
    const RunResult p = runMain(bundle, {"placeholder"});
    ASSERT_EQ(p.status, 0);
    EXPECT_TRUE(parseJson(p.out)["reloadAfter"].is_null());
}

// Every malformed command line exits with 2, prints nothing on standard output and prints the
// usage on standard error. The cases cover: no or unknown request kind, two kinds, a flag missing
// its value, an unknown or wrongly cased family, a --now with fractional seconds or that is not a
// date, an empty --html path, an unknown flag, and flags without a kind.
TEST(WidgetRuntimeTest, BadCommandLinesGetUsageAndStatusTwo) {
    const auto bundle = testBundle(std::make_shared<TestProvider>());
    const std::vector<std::vector<const char*>> bad = {
        {},
        {"refresh"},
        {"timeline", "snapshot"},
        {"timeline", "--family"},
        {"timeline", "--family", "systemHuge"},
        {"timeline", "--family", "systemsmall"},
        {"timeline", "--now", "2025-01-31T09:30:00.5Z"},
        {"timeline", "--now", "yesterday"},
        {"timeline", "--now"},
        {"timeline", "--html"},
        {"timeline", "--html", ""},
        {"timeline", "--verbose"},
        {"--family", "systemSmall"},
    };
    for (const auto& args : bad) {
        const RunResult r = runMain(bundle, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: test-widget placeholder|snapshot|timeline"), std::string::npos);
    }
}

// --help and -h work alone or after a kind. Either way the usage goes to standard output with
// status 0.
TEST(WidgetRuntimeTest, HelpIsTheUsageOnStandardOutput) {
    const auto bundle = testBundle(std::make_shared<TestProvider>());
    for (const char* help : {"--help", "-h"}) {
        for (const std::vector<const char*>& args : {std::vector<const char*>{help}, {"timeline", help}}) {
            const RunResult r = runMain(bundle, args);
            EXPECT_EQ(r.status, 0) << help;
            EXPECT_EQ(r.err, "");
            // rfind with position 0 can match only at the start, so this is a starts-with check.
            EXPECT_EQ(r.out.rfind("usage: test-widget placeholder|snapshot|timeline", 0), 0u) << r.out;
        }
    }
}

// What the widget could not read is named, safely, and the request is served all the same.
TEST(WidgetRuntimeTest, ReportedProblemsGoToStandardErrorAndTheWidgetStillAnswers) {
    auto provider = std::make_shared<TestProvider>();
    provider->problems = {"the feed \x1b[2J cannot be read", "and another"};
    const RunResult r = runMain(testBundle(provider), {"snapshot"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "test-widget: the feed \\u001b[2J cannot be read\ntest-widget: and another\n");
    EXPECT_EQ(parseJson(r.out)["entries"][0]["label"], "snap0");
    provider->problems.clear();
    // A fresh request after the list is cleared prints nothing on standard error, so problems do
    // not carry over between requests.
    EXPECT_EQ(runMain(testBundle(provider), {"snapshot"}).err, "") << "each request tells only its own";
}

TEST(WidgetRuntimeTest, FailuresAreReportedWithStatusOne) {
    auto provider = std::make_shared<TestProvider>();
    const auto bundle = testBundle(provider);
    // Failing to write the --html file exits with 1 and names the path.
    const RunResult unwritable = runMain(bundle, {"snapshot", "--html", "/nonexistent-dir/x/card.html"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write /nonexistent-dir/x/card.html"), std::string::npos);

    provider->completions = 0;
    // A provider that never completes exits with 1 and leaves standard output empty.
    const RunResult silent = runMain(bundle, {"snapshot"});
    EXPECT_EQ(silent.status, 1);
    EXPECT_EQ(silent.out, "");
    EXPECT_NE(silent.err.find("did not complete the snapshot request"), std::string::npos);

    // An empty bundle, with no widget to serve, also exits with 1.
    EXPECT_EQ(runMain({}, {"snapshot"}).status, 1);
}

}  // namespace
}  // namespace platform
