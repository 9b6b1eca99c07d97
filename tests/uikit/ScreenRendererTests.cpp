// The two renderers: the text dump against golden files, and the HTML page laid out by a real
// browser in both appearances (skipped when no chromium is installed).

#include <cstdlib>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "platform/uikit/ScreenRenderer.h"
#include "tests/support/Files.h"
#include "tests/support/HeadlessChromium.h"
#include "tests/support/TempHome.h"
#include "tests/uikit/UIKitTestSupport.h"

namespace uikit_test {
namespace {

using ::testing::HasSubstr;

// A busy, edited screen: a typed kind, the keyboard up, a failed run, the server menu open.
void editedScreen(SampleScreen& screen, UIDriver& driver) {
    screen.serverButton->menu =
        UIMenu::make("Server", {UIAction::make(
                                    "Server A", [] {}, std::nullopt, UIAction::State::on),
                                UIAction::make("Server B", [] {}),
                                UIMenu::make("Suggestions", {UIAction::make("inbox", [] {})}, true)});
    screen.serverButton->menu->title = "Server";
    screen.spinner->startAnimating();
    screen.sendButton->enabled = false;
    screen.commandView->text = "bash './deploy.sh'";
    driver.typeText("kindField", "clipboard");
    driver.showKeyboard(508);
    driver.tap("serverButton");
}

// The folder list in its sheet, searched, with its new-folder alert being filled.
void folderSheetWithAlert(SampleScreen& screen, UIDriver& driver) {
    presentFolderList(screen);
    driver.search("up");
    driver.tap("Add");
    driver.fillAlertField(1, "reports");
}

struct Scene {
    const char* name;
    void (*arrange)(SampleScreen&, UIDriver&);
};
const Scene kScenes[] = {{"edited-screen", editedScreen}, {"folder-sheet-alert", folderSheetWithAlert}};

// Run with TARVO_UPDATE_GOLDEN=1 to rewrite the golden files after an intended change.
TEST_F(ScreenTest, TextDumpsMatchTheGoldenFiles) {
    const bool update = std::getenv("TARVO_UPDATE_GOLDEN") != nullptr;
    for (const auto& scene : kScenes) {
        MainQueue q;
        UIWindow w(q);
        auto s = std::make_shared<SampleScreen>();
        w.setRootViewController(s);
        UIDriver d(w);
        scene.arrange(*s, d);
        const std::string actual = textDump(w);
        const std::string path = std::string(TARVO_SOURCE_DIR) + "/tests/uikit/golden/" + scene.name + ".txt";
        if (update) tarvo_test::writeFile(path, actual);
        EXPECT_EQ(actual, tarvo_test::readFile(path)) << "golden file " << path;
        EXPECT_EQ(textDump(w), actual);  // rendering changes nothing
    }
}

// A button line names its configuration's style only for the prominent ones, so the dumps of
// screens without one read as before.
TEST(ButtonDumpTest, OnlyTheProminentStylesAreNamed) {
    auto titled = [](UIButtonConfiguration c) {
        c.title = "Go";
        return c;
    };
    const std::pair<UIButtonConfiguration, const char*> cases[] = {
        {titled(UIButtonConfiguration::plain()), "Button \"Go\"\n"},
        {titled(UIButtonConfiguration::tinted()), "Button \"Go\"\n"},
        {titled(UIButtonConfiguration::gray()), "Button \"Go\"\n"},
        {titled(UIButtonConfiguration::filled()), "Button \"Go\" style=filled\n"},
        {titled(UIButtonConfiguration::borderedProminent()), "Button \"Go\" style=borderedProminent\n"},
    };
    for (const auto& [configuration, line] : cases) EXPECT_EQ(textDump(*UIButton::make(configuration)), line);

    // The style comes before what the configuration adds to the line.
    auto apply = UIButtonConfiguration::borderedProminent();
    apply.title = "Apply plan";
    apply.subtitle = "sites/app";
    apply.image = "wand.and.stars";
    apply.baseBackgroundColor = UIColor::systemGreen();
    apply.baseForegroundColor = UIColor::black();
    auto button = UIButton::make(apply);
    button->role = "applyButton";
    button->enabled = false;
    EXPECT_EQ(textDump(*button),
              "Button #applyButton \"Apply plan\" style=borderedProminent subtitle=\"sites/app\" "
              "image=wand.and.stars bg=systemGreen fg=black disabled\n");
}

// The opening tag of the element with the role, in each phone of the page (light, then dark).
std::vector<std::string> tagsOfRole(const std::string& page, const std::string& role) {
    std::vector<std::string> tags;
    const std::string needle = "data-role=\"" + role + "\"";
    for (std::size_t at = page.find(needle); at != std::string::npos; at = page.find(needle, at + 1)) {
        const std::size_t open = page.rfind('<', at);
        tags.push_back(page.substr(open, page.find('>', at) - open + 1));
    }
    return tags;
}

// A bordered prominent button is drawn in the tint, or its base colours, with white text and
// medium corners, under a class of its own; a filled button looks alike without that class.
TEST_F(ScreenTest, HtmlPageDrawsABorderedProminentButtonInItsColours) {
    auto add = [&](UIButtonConfiguration c, const std::string& role) {
        c.title = role;
        auto b = UIButton::make(c);
        b->role = role;
        screen->contentStack->addArrangedSubview(b);
        return b;
    };
    add(UIButtonConfiguration::borderedProminent(), "prominent");
    add(UIButtonConfiguration::filled(), "filled");
    auto custom = UIButtonConfiguration::borderedProminent();
    custom.baseBackgroundColor = UIColor::systemGreen();
    custom.baseForegroundColor = UIColor::black();
    add(custom, "custom");
    auto capsule = UIButtonConfiguration::borderedProminent();
    capsule.cornerStyle = UIButtonConfiguration::CornerStyle::capsule;
    add(capsule, "capsule");
    add(UIButtonConfiguration::borderedProminent(), "orange")->tintColor = UIColor::systemOrange();

    const std::string page = htmlPage(window, "Buttons");
    const UIUserInterfaceStyle styles[] = {UIUserInterfaceStyle::light, UIUserInterfaceStyle::dark};
    auto css = [](const UIColor& c, UIUserInterfaceStyle style) { return cssColor(c.resolved(style)); };
    for (std::size_t i = 0; i < std::size(styles); ++i) {
        const UIUserInterfaceStyle style = styles[i];
        SCOPED_TRACE(i == 0 ? "light" : "dark");
        const std::string prominent = tagsOfRole(page, "prominent").at(i);
        EXPECT_THAT(prominent, HasSubstr("class=\"v button bordered-prominent\""));
        EXPECT_THAT(prominent, HasSubstr("background:" + css(UIColor::systemBlue(), style) + ";"));
        EXPECT_THAT(prominent, HasSubstr("color:" + css(UIColor::white(), style) + ";"));
        EXPECT_THAT(prominent, HasSubstr("border-radius:8px;"));
        const std::string filled = tagsOfRole(page, "filled").at(i);
        EXPECT_THAT(filled, HasSubstr("class=\"v button\""));
        EXPECT_THAT(filled, HasSubstr("background:" + css(UIColor::systemBlue(), style) + ";"));
        const std::string custom = tagsOfRole(page, "custom").at(i);
        EXPECT_THAT(custom, HasSubstr("background:" + css(UIColor::systemGreen(), style) + ";"));
        EXPECT_THAT(custom, HasSubstr("color:" + css(UIColor::black(), style) + ";"));
        EXPECT_THAT(tagsOfRole(page, "capsule").at(i), HasSubstr("border-radius:999px;"));
        EXPECT_THAT(tagsOfRole(page, "orange").at(i),
                    HasSubstr("background:" + css(UIColor::systemOrange(), style) + ";"));
    }
    EXPECT_NE(css(UIColor::systemBlue(), UIUserInterfaceStyle::light),
              css(UIColor::systemBlue(), UIUserInterfaceStyle::dark));
}

TEST_F(ScreenTest, HtmlPageIsSelfContainedAndEscapesTexts) {
    screen->titleLabel->text = "<b>site</b> & \"more\"";
    const std::string page = htmlPage(window, "Share <preview>");
    EXPECT_THAT(page, HasSubstr("<title>Share &lt;preview&gt;</title>"));
    EXPECT_THAT(page, HasSubstr("&lt;b&gt;site&lt;/b&gt; &amp; &quot;more&quot;"));
    EXPECT_EQ(page.find("<script src"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);
}

// Controls in a text or an attribute reach the page as the terminal shows them: printing the page
// cannot set the terminal's title, nor can a label be reordered in the browser.
TEST_F(ScreenTest, HtmlPageShowsControlsAsVisibleEscapes) {
    const std::string hostile =
        "Deploy \x1b]0;owned\x07\xc2\x9b"
        "31m\xe2\x80\xae"
        "done";
    screen->titleLabel->text = hostile;
    screen->titleLabel->accessibilityLabel = hostile;
    screen->titleLabel->role = "title" + hostile;
    const std::string page = htmlPage(window, hostile);
    EXPECT_EQ(page.find('\x1b'), std::string::npos);
    EXPECT_EQ(page.find('\x07'), std::string::npos);
    EXPECT_EQ(page.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(page.find("\xe2\x80\xae"), std::string::npos);
    const std::string shown = "Deploy \\u001b]0;owned\\u0007\\u009b31m\\u202edone";
    EXPECT_THAT(page, HasSubstr("<title>" + shown + "</title>"));
    EXPECT_THAT(page, HasSubstr("aria-label=\"" + shown + "\""));
    EXPECT_THAT(page, HasSubstr("data-role=\"title" + shown + "\""));
    EXPECT_THAT(page, HasSubstr(">" + shown + "</div>"));
}

// The marks that reorder a line in the browser, and the separators that break it, are shown as
// escapes in texts and attributes alike.
TEST_F(ScreenTest, HtmlPageShowsBidiMarksAndSeparatorsAsVisibleEscapes) {
    const std::string marked = "a\u061Cb\u200Ec\u200Fd\u202Ae\u2068f\u2028g\u2029h";
    const std::string shown = "a\\u061cb\\u200ec\\u200fd\\u202ae\\u2068f\\u2028g\\u2029h";
    screen->titleLabel->text = marked;
    screen->titleLabel->accessibilityLabel = marked;
    const std::string page = htmlPage(window, marked);
    for (const char* raw : {"\u061C", "\u200E", "\u200F", "\u202A", "\u2068", "\u2028", "\u2029"}) {
        EXPECT_EQ(page.find(raw), std::string::npos) << shown;
    }
    EXPECT_THAT(page, HasSubstr("<title>" + shown + "</title>"));
    EXPECT_THAT(page, HasSubstr("aria-label=\"" + shown + "\""));
    EXPECT_THAT(page, HasSubstr(">" + shown + "</div>"));
}

// In a row, what holds its width harder keeps it while a weaker item gives way (a button beside a
// stack whose label yields), and two bare texts side by side are set apart by a hairline.
TEST_F(ScreenTest, HtmlPageRowsKeepTheirButtonsAndSetTextsApart) {
    auto name = UILabel::make(std::string(100, 'n'));
    name->numberOfLines = 1;
    name->horizontalCompressionResistance = 250;
    name->role = "name";
    auto state = UILabel::make("Succeeded");
    state->role = "state";
    auto column = UIStackView::vertical(3, {UIStackView::horizontal(5, {name, state})});
    column->role = "column";
    auto plan = UIButtonConfiguration::tinted();
    plan.title = "Plan";
    auto button = UIButton::make(plan);
    button->role = "plan";
    button->horizontalHuggingPriority = 1000;
    screen->contentStack->addArrangedSubview(UIStackView::horizontal(7, {column, button}));
    const std::string page = htmlPage(window, "Rows");
    for (const auto& tag : tagsOfRole(page, "plan")) EXPECT_THAT(tag, HasSubstr("flex-shrink:0;"));
    for (const auto& tag : tagsOfRole(page, "column")) EXPECT_THAT(tag, HasSubstr("flex-shrink:1;min-width:0;"));
    const std::size_t at = page.find("data-role=\"state\"");
    ASSERT_NE(at, std::string::npos);
    const std::size_t divider = page.rfind("class=\"divider\"", at);
    ASSERT_NE(divider, std::string::npos);
    EXPECT_GT(divider, page.find("data-role=\"name\""));
}

// What the browser laid out, read back per appearance.
platform::Json layOutInChromium(const std::string& page, const std::string& probeBody) {
    tarvo_test::TempDir dir("uikit-html");
    return tarvo_test::readBackPhones(page, probeBody, dir.path());
}

TEST_F(ScreenTest, HtmlPageLaysTheScreenOutInOrderInLightAndDarkWithTheAlertOnTop) {
    if (!tarvo_test::findChromium()) GTEST_SKIP() << "no chromium installed";
    driver.showKeyboard(508);
    auto alert = UIAlertController::make("Deploy now?", "Runs the recipe");
    alert->addAction(UIAlertAction::make("Skip", UIAlertAction::Style::cancel));
    alert->addAction(UIAlertAction::make("Deploy", UIAlertAction::Style::defaultStyle));
    screen->present(alert, true);
    for (auto configuration : {UIButtonConfiguration::borderedProminent(), UIButtonConfiguration::filled()}) {
        const bool prominent = configuration.style == UIButtonConfiguration::Style::borderedProminent;
        configuration.title = prominent ? "Apply" : "Open";
        auto b = UIButton::make(configuration);
        b->role = prominent ? "prominentButton" : "filledButton";
        screen->contentStack->addArrangedSubview(b);
    }

    const auto phones = layOutInChromium(
        htmlPage(window, "Sample"),
        "var p = phone.getBoundingClientRect();"
        "function box(role) { var e = phone.querySelector('[data-role=\"' + role + '\"]');"
        "  if (!e) return null; var r = e.getBoundingClientRect();"
        "  return {top: r.top - p.top, bottom: r.bottom - p.top, left: r.left - p.left, width: r.width, height: "
        "r.height,"
        "          bg: getComputedStyle(e).backgroundColor, color: getComputedStyle(e).color,"
        "          radius: getComputedStyle(e).borderTopLeftRadius, prominent: "
        "e.classList.contains('bordered-prominent')}; }"
        "var roles = ['titleLabel', 'serverModeControl', 'serverButton', 'serverRow:a', 'kindField', 'destFolderField',"
        "             'deployCommandTextView', 'returnResultSwitch', 'actionDock', 'cancelButton', 'sendButton',"
        "             'prominentButton', 'filledButton'];"
        "var boxes = {}; roles.forEach(function (r) { boxes[r] = box(r); });"
        "var alertBox = phone.querySelector('.alert'); alertBox.scrollIntoView();"
        "var a = alertBox.getBoundingClientRect();"
        "var hit = document.elementFromPoint(a.left + a.width / 2, a.top + 20);"
        "out.push({scheme: phone.getAttribute('data-scheme'), width: p.width, height: p.height, boxes: boxes,"
        "          alertOnTop: !!(hit && hit.closest('.alert')), keyboard: !!phone.querySelector('.keyboard'),"
        "          hiddenShown: !!phone.querySelector('[data-role=\"hiddenNote\"]')});");
    ASSERT_EQ(phones.size(), 2u);
    for (const auto& phone : phones) {
        SCOPED_TRACE(phone["scheme"].get<std::string>());
        EXPECT_EQ(phone["width"], 390);
        EXPECT_EQ(phone["height"], 844);
        const auto& b = phone["boxes"];
        const char* order[] = {"titleLabel", "serverModeControl", "serverButton",          "serverRow:a",
                               "kindField",  "destFolderField",   "deployCommandTextView", "returnResultSwitch"};
        for (std::size_t i = 0; i < std::size(order); ++i) {
            ASSERT_FALSE(b[order[i]].is_null()) << order[i];
            EXPECT_GT(b[order[i]]["height"].get<double>(), 0) << order[i];
            if (i > 0) {
                EXPECT_GT(b[order[i]]["top"].get<double>(), b[order[i - 1]]["top"].get<double>()) << order[i];
            }
        }
        // The content column has its 16-point margins; the dock sits above the bottom safe area.
        EXPECT_EQ(b["kindField"]["left"], 16);
        EXPECT_EQ(b["kindField"]["width"], 358);
        EXPECT_EQ(b["actionDock"]["bottom"], 844 - 34 - 8);
        EXPECT_EQ(b["cancelButton"]["width"], b["sendButton"]["width"]);  // equal widths
        EXPECT_TRUE(phone["alertOnTop"]);
        EXPECT_TRUE(phone["keyboard"]);
        EXPECT_FALSE(phone["hiddenShown"]);
        EXPECT_EQ(b["serverRow:a"]["bg"],
                  phone["scheme"] == "light" ? "rgba(0, 122, 255, 0.1)" : "rgba(10, 132, 255, 0.1)");
        EXPECT_EQ(b["sendButton"]["bg"], phone["scheme"] == "light" ? "rgb(0, 122, 255)" : "rgb(10, 132, 255)");
        EXPECT_EQ(b["titleLabel"]["color"], phone["scheme"] == "light" ? "rgb(0, 0, 0)" : "rgb(255, 255, 255)");
        // The bordered prominent button: the tint behind white text, medium corners, and a class
        // that tells it from the filled button beside it.
        ASSERT_FALSE(b["prominentButton"].is_null());
        EXPECT_EQ(b["prominentButton"]["bg"], phone["scheme"] == "light" ? "rgb(0, 122, 255)" : "rgb(10, 132, 255)");
        EXPECT_EQ(b["prominentButton"]["color"], "rgb(255, 255, 255)");
        EXPECT_EQ(b["prominentButton"]["radius"], "8px");
        EXPECT_TRUE(b["prominentButton"]["prominent"]);
        EXPECT_FALSE(b["filledButton"]["prominent"]);
        EXPECT_EQ(b["filledButton"]["bg"], b["prominentButton"]["bg"]);
    }
}

}  // namespace
}  // namespace uikit_test
