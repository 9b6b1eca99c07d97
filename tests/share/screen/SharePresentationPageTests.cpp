// tarvo-share driven through its steps on the sample servers: the stored keys after each mode
// and selection step, the dump of the server rows, and the page in headless chromium in light
// and dark for a multi-server upload with its artifact card and for an emit.
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/UIColor.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
#include "tests/support/HeadlessChromium.h"
#include "tests/support/Process.h"

namespace share_test {
namespace {

using tarvo_test::ProcessResult;
using ::testing::HasSubstr;
using ::testing::Not;

class SharePresentationProgramTest : public ShareProgramFixture {
protected:
    SharePresentationProgramTest() : ShareProgramFixture("share-presentation") {}
    void SetUp() override { useSampleServers(); }
};

TEST_F(SharePresentationProgramTest, ModeAndSelectionStepsLeaveTheirKeys) {
    ProcessResult r = share({"--do", "segment:serverModeControl=Multi", "--text", "hello"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(storedJSON("share.serverMode"), "\"multi\"");
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"staging\"]");
    EXPECT_THAT(r.out, HasSubstr("Label \"Selected \u00B7 1\""));
    EXPECT_THAT(r.out, HasSubstr("Button #otherServersDisclosure \"Other servers \u00B7 1\""));
    EXPECT_THAT(r.out, HasSubstr("Button #sendButton \"Send \u2192 1\""));

    // The next share starts in multi mode with the remembered selection.
    r = share({"--do", "tap:otherServersDisclosure", "--do", "tap:serverRow:prod", "--do",
               "segment:multiDispatchControl=One by One", "--text", "hello"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"staging\",\"prod\"]");
    EXPECT_EQ(storedJSON("share.multiDispatchMode"), "\"oneByOne\"");
    EXPECT_THAT(r.out, HasSubstr("Label #titleLabel \"note.txt \u2192 2 servers\""));
    EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"Staging box \u00B7 Production\""));
    EXPECT_THAT(r.out, HasSubstr("VStack #serverDetail:prod")) << "selected from the row's body: expanded";

    // Deselecting both leaves an empty remembered list; single mode names the screen's server,
    // Staging box, which stayed on the screen when it was deselected.
    r = share({"--do", "tap:serverSelect:staging", "--do", "tap:serverSelect:prod", "--do",
               "segment:serverModeControl=Single", "--text", "hello"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[]");
    EXPECT_EQ(storedJSON("share.serverMode"), "\"single\"");
    EXPECT_EQ(storedJSON("share.singleServerId"), "\"staging\"");

    // Multi mode again after the person picked Staging box: the empty remembered list gives
    // way to the server they picked, which stays on the screen.
    r = share({"--do", "menu:serverButton=Staging box", "--do", "segment:serverModeControl=Multi", "--text", "hello"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"staging\"]");
    EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"Staging box\""));
    EXPECT_THAT(r.out, HasSubstr("Control #serverRow:staging id=\"staging\" bg=systemBlue@0.1")) << "the current row";
    EXPECT_EQ(storedJSON("share.lastServerId"), "\"staging\"") << "the server on the screen when the mode changed";
}

// An edit still open when the screen switches to another server belongs to the draft it was
// made in: the draft left is stored under its own server, which is the last one; the server
// switched to is not stored before its first edit, however the share ends.
TEST_F(SharePresentationProgramTest, SwitchingServerWithAnEditOpenStoresOnlyTheDraftLeft) {
    const std::string note = home.path() + "/note.bin";
    tarvo_test::writeFile(note, "\x01\x02 not a project");
    const ProcessResult r = share({"--do", "type:destFolderField=a", "--do", "menu:serverButton=Production", note});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    const platform::Json drafts = platform::parseJson(stored("share.serverDrafts.json"))["byServer"];
    EXPECT_EQ(drafts["staging"]["destFolder"], "a");
    EXPECT_FALSE(drafts.contains("prod")) << drafts.dump();
    EXPECT_EQ(stored("share.lastServerId"), "staging");
    EXPECT_EQ(stored("share.singleServerId"), "prod");
}

// Three servers, the share starting on Dev in single mode. A mode change keeps the screen on Dev
// and the selection as it is (Dev does not join it in multi mode); Dev stays the last server
// through mode changes and a pick of the server already on the screen, and is what multi mode
// falls back to once the person has emptied the selection.
class ThreeServerChoicesTest : public SharePresentationProgramTest {
protected:
    void SetUp() override {
        platform::Json servers = platform::Json::array();
        for (const auto& [id, name] : {std::pair{"lab", "Lab"}, {"dev", "Dev"}, {"edge", "Edge"}}) {
            servers.push_back({{"id", id}, {"name", name}, {"urlString", "http://127.0.0.1:9"}, {"token", "t"}});
        }
        write("servers.json", servers.dump());
        write("share.lastServerId", "dev");
    }
    void rememberSelection(const std::string& json) {
        defaults({"write", "group.nolvek.Tarvo", "share.multiServerIds", "--json", json});
    }
};

TEST_F(ThreeServerChoicesTest, AnEmptiedSelectionFallsBackToTheServerTheShareStartedOn) {
    rememberSelection(R"(["lab","edge"])");
    const ProcessResult r =
        share({"--do", "segment:serverModeControl=Multi", "--do", "tap:serverRow:edge", "--do", "tap:serverRow:lab",
               "--do", "segment:serverModeControl=Single", "--do", "segment:serverModeControl=Multi", "--text", "hi"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"dev\"]");
    EXPECT_THAT(r.out, HasSubstr("Control #serverRow:dev id=\"dev\" bg=systemBlue@0.1")) << "the current row";
}

// Single mode stores the server on the screen, whatever else multi mode had selected, and leaves
// that selection as it was for the next multi-server send.
TEST_F(ThreeServerChoicesTest, SingleModeStoresTheScreensServerAndKeepsTheSelection) {
    rememberSelection(R"(["lab","edge"])");
    const ProcessResult r = share({"--do", "segment:serverModeControl=Multi", "--do", "dump", "--do",
                                   "segment:serverModeControl=Single", "--text", "hi"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    const std::string multi = r.out.substr(0, r.out.find("\nWindow ", 1));
    EXPECT_THAT(multi, HasSubstr("Label #statusLabel \"Lab \u00B7 Edge\"")) << multi;
    EXPECT_EQ(stored("share.singleServerId"), "dev");
    EXPECT_EQ(storedJSON("share.serverMode"), "\"single\"");
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"lab\",\"edge\"]");
    EXPECT_THAT(r.out.substr(multi.size()), HasSubstr("Button #serverButton \"Dev\""));
}

TEST_F(ThreeServerChoicesTest, TheLastServerIsTheOneLeft) {
    rememberSelection(R"(["edge"])");
    const ProcessResult r =
        share({"--do", "segment:serverModeControl=Multi", "--do", "segment:multiDispatchControl=One by One", "--do",
               "segment:serverModeControl=Single", "--do", "menu:serverButton=Edge", "--text", "hi"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(stored("share.lastServerId"), "dev");
    EXPECT_EQ(stored("share.singleServerId"), "edge");
}

// ---- The page in a browser.

// Per phone (light, then dark): the text, top and background colour of each role, or null.
platform::Json probePage(const std::string& html, const std::vector<std::string>& roles, const std::string& dir) {
    std::string list;
    for (const auto& r : roles) list += std::string(list.empty() ? "" : ",") + "'" + r + "'";
    return tarvo_test::readBackPhones(tarvo_test::readFile(html),
                                      "  var o = {};"
                                      "  [" +
                                          list +
                                          "].forEach(function (role) {"
                                          "    var e = phone.querySelector('[data-role=\"' + role + '\"]');"
                                          "    o[role] = e ? {text: e.innerText, top: e.getBoundingClientRect().top,"
                                          "                   height: e.getBoundingClientRect().height,"
                                          "                   bg: getComputedStyle(e).backgroundColor,"
                                          "                   border: getComputedStyle(e).borderTopColor} : null; });"
                                          "  out.push(o);",
                                      dir);
}

std::string css(const platform::UIColor& c, platform::UIUserInterfaceStyle style) {
    // The browser writes opaque colours as rgb(...).
    std::string s = platform::cssColor(c.resolved(style));
    if (platform::text::hasPrefix(s, "rgba(") && platform::text::hasSuffix(s, ", 1)")) {
        s = "rgb(" + s.substr(5, s.size() - 5 - 4) + ")";
    }
    return s;
}

TEST_F(SharePresentationProgramTest, MultiServerUploadPageInLightAndDark) {
    if (!tarvo_test::findChromium()) GTEST_SKIP() << "no chromium installed";
    const std::string html = home.path() + "/multi.html";
    const ProcessResult r =
        share({"--html", html, "--do", "segment:serverModeControl=Multi", "--do", "tap:otherServersDisclosure", "--do",
               "tap:serverRow:prod", "--do", "menu:postUploadButton=Unzip", source("samples/share/project")});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    const platform::Json phones =
        probePage(html,
                  {"heroHeaderCard", "titleLabel", "multiServerStack", "serverRow:staging", "serverRow:prod",
                   "serverDetail:prod", "artifactCard", "actionDockCard", "itemsLabel", "sendButton", "serverButton"},
                  home.path());
    ASSERT_EQ(phones.size(), 2u) << "light and dark";
    const platform::UIUserInterfaceStyle styles[] = {platform::UIUserInterfaceStyle::light,
                                                     platform::UIUserInterfaceStyle::dark};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& p = phones[i];
        SCOPED_TRACE(i == 0 ? "light" : "dark");
        for (const char* role : {"heroHeaderCard", "serverRow:staging", "serverRow:prod", "serverDetail:prod",
                                 "artifactCard", "sendButton"}) {
            ASSERT_FALSE(p[role].is_null()) << role << " is not on the page";
        }
        EXPECT_TRUE(p["serverButton"].is_null()) << "hidden in multi mode";
        EXPECT_THAT(p["titleLabel"]["text"].get<std::string>(), HasSubstr("\u2192 2 servers"));
        // The recipe was chosen on Staging box's draft; Production keeps its plain upload.
        EXPECT_THAT(p["sendButton"]["text"].get<std::string>(),
                    HasSubstr("Upload + Unzip \u2192 1 \u00b7 Upload \u2192 1"));
        EXPECT_THAT(p["itemsLabel"]["text"].get<std::string>(),
                    HasSubstr("Upload + Unzip \u2192 1 \u00b7 Upload \u2192 1"));
        EXPECT_THAT(p["serverDetail:prod"]["text"].get<std::string>(), HasSubstr("Recipe: Upload"));
        EXPECT_GT(p["artifactCard"]["height"].get<double>(), 20);
        // Order: hero, rows, the artifact card below them.
        EXPECT_LT(p["heroHeaderCard"]["top"].get<double>(), p["serverRow:staging"]["top"].get<double>());
        EXPECT_LT(p["serverRow:staging"]["top"].get<double>(), p["serverRow:prod"]["top"].get<double>());
        EXPECT_LT(p["serverRow:prod"]["top"].get<double>(), p["artifactCard"]["top"].get<double>());
        // The mood: a blue send button, and cards tinted away from the plain grouped background.
        EXPECT_EQ(p["sendButton"]["bg"], css(platform::UIColor::systemBlue(), styles[i]));
        EXPECT_NE(p["heroHeaderCard"]["bg"], css(platform::UIColor::secondarySystemGroupedBackground(), styles[i]));
        EXPECT_EQ(p["serverRow:staging"]["bg"],
                  css(platform::UIColor::systemBlue().withAlphaComponent(0.10), styles[i]))
            << "the current server's row";
    }
    EXPECT_NE(phones[0]["heroHeaderCard"]["bg"], phones[1]["heroHeaderCard"]["bg"]);
    EXPECT_NE(phones[0]["sendButton"]["bg"], phones[1]["sendButton"]["bg"]);
}

TEST_F(SharePresentationProgramTest, EmitPageInLightAndDark) {
    if (!tarvo_test::findChromium()) GTEST_SKIP() << "no chromium installed";
    write("emit.defaultReplyTo", "inbox, me");
    const std::string html = home.path() + "/emit.html";
    const ProcessResult r = share({"--html", html, "--do", "menu:replyToSmartButton=Replace/me", "--text", "hello"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    const platform::Json phones =
        probePage(html,
                  {"titleLabel", "heroSubtitleLabel", "emitFieldsStack", "uploadFieldsStack", "replyToField",
                   "replyToSmartButton", "itemsLabel", "statusLabel", "sendButton", "multiServerStack"},
                  home.path());
    ASSERT_EQ(phones.size(), 2u);
    for (const auto& p : phones) {
        ASSERT_FALSE(p["emitFieldsStack"].is_null());
        EXPECT_TRUE(p["uploadFieldsStack"].is_null());
        EXPECT_TRUE(p["multiServerStack"].is_null()) << "single mode";
        EXPECT_EQ(p["titleLabel"]["text"], "note.txt \u2192 Staging box");
        EXPECT_EQ(p["sendButton"]["text"], "Send");
        EXPECT_EQ(p["itemsLabel"]["text"], "note.txt \u00B7 Send \u2192 Staging box");
        EXPECT_EQ(p["statusLabel"]["text"], "Staging box \u00B7 server root \u00B7 clipboard");
        EXPECT_THAT(p["replyToField"]["text"].get<std::string>(), ::testing::StartsWith("me"));
        EXPECT_THAT(p["replyToField"]["text"].get<std::string>(), Not(HasSubstr("inbox"))) << "replaced";
        ASSERT_FALSE(p["replyToSmartButton"].is_null());
    }
}

// ---- The pages read well at every width and in both schemes.

// The page's colours as a reader sees them: an element's text laid over the backgrounds behind
// it (the phone's own at the bottom), and the WCAG contrast ratio of the two.
constexpr const char* kContrastScript =
    "function rgba(s) { var m = s.match(/[\\d.]+/g).map(Number);"
    "  return {r: m[0], g: m[1], b: m[2], a: m.length > 3 ? m[3] : 1}; }"
    "function over(t, u) { return {r: t.r * t.a + u.r * (1 - t.a), g: t.g * t.a + u.g * (1 - t.a),"
    "                               b: t.b * t.a + u.b * (1 - t.a), a: 1}; }"
    "function behind(e) { var layers = [];"
    "  for (var n = e; n && n.nodeType === 1; n = n.parentElement) {"
    "    var c = rgba(getComputedStyle(n).backgroundColor); if (c.a > 0) layers.push(c); if (c.a >= 1) break; }"
    "  var b = {r: 255, g: 255, b: 255, a: 1};"
    "  for (var i = layers.length - 1; i >= 0; i--) b = over(layers[i], b); return b; }"
    "function lum(c) { function f(v) { v /= 255; return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); "
    "}"
    "  return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b); }"
    "function ratio(a, b) { var x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); }"
    "function contrast(e) { var bg = behind(e), fg = rgba(getComputedStyle(e).color);"
    "  for (var n = e; n && !n.classList.contains('phone'); n = n.parentElement)"
    "    fg.a *= Number(getComputedStyle(n).opacity);"
    "  return ratio(over(fg, bg), bg); }"
    "function edge(e) { var bg = behind(e.parentElement);"
    "  return {width: parseFloat(getComputedStyle(e).borderTopWidth),"
    "          contrast: ratio(over(rgba(getComputedStyle(e).borderTopColor), bg), bg)}; }";

class SharePagesTest : public ShareSampleSendFixture {
protected:
    SharePagesTest() : ShareSampleSendFixture("share-pages") {}

    // The emit form of a text (its fields, placeholders and section labels), before any send.
    std::string emitPage() {
        const std::string html = home.path() + "/emit.html";
        const ProcessResult r = share({"--html", html, "--do", "segment:serverModeControl=Multi", "--do",
                                       "segment:actionControl=Emit", "--text", "hello"});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        return tarvo_test::readFile(html);
    }
    // The upload form of the sample project (the automatic preset's button, the destination),
    // before any send.
    std::string uploadPage() {
        const std::string html = home.path() + "/upload.html";
        const ProcessResult r = share({"--html", html, source("samples/share/project")});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        return tarvo_test::readFile(html);
    }
    // The sample project sent to Staging box and to a server whose name is 100 characters long,
    // in multi mode: the rows with their run states, the project's script chips, the destination.
    std::string sentPage() {
        platform::Json servers = platform::parseJson(tarvo_test::readFile(source("samples/share/servers.json")));
        servers[0]["urlString"] = peer.baseURL();
        servers[1] = {{"id", "long"},
                      {"name", "Long " + std::string(95, 'n')},
                      {"urlString", peer.baseURL()},
                      {"token", "sample-token"}};
        write("servers.json", servers.dump());
        write("share.serverMode", "multi");
        defaults({"write", "group.nolvek.Tarvo", "share.multiServerIds", "--json", R"(["staging","long"])"});
        const std::string html = home.path() + "/sent.html";
        std::vector<std::string> args = {"--html", html};
        for (const auto& a : doSteps({"wait", "tap:sendButton"})) args.push_back(a);
        args.push_back(source("samples/share/project"));
        const ProcessResult r = share(args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return tarvo_test::readFile(html);
    }
};

// At a phone's 360 px the page is drawn smaller rather than scrolled sideways: the right edge of
// the form (Change, Upload, the automatic preset's subtitle) stays in the window; at 768 and
// 1280 px the phones keep their size.
TEST_F(SharePagesTest, PagesFitTheWindowAtEveryWidth) {
    if (!tarvo_test::findChromium()) GTEST_SKIP() << "no chromium installed";
    const std::string page = sentPage();
    for (const int width : {360, 768, 1280}) {
        SCOPED_TRACE(width);
        const platform::Json phones = tarvo_test::readBackPhones(
            page,
            "var view = page.documentElement.clientWidth, rights = {};"
            "['browseFolderButton', 'actionControl', 'makeAutomaticButton', 'sendButton'].forEach(function (role) {"
            "  var e = phone.querySelector('[data-role=\"' + role + '\"]');"
            "  rights[role] = e ? e.getBoundingClientRect().right : null; });"
            "out.push({scheme: phone.getAttribute('data-scheme'), view: view, scroll: page.documentElement.scrollWidth,"
            "          phone: phone.getBoundingClientRect().width, rights: rights});",
            home.path(), width);
        ASSERT_EQ(phones.size(), 2u);
        for (const auto& p : phones) {
            SCOPED_TRACE(p["scheme"].get<std::string>());
            EXPECT_EQ(p["view"], width);
            EXPECT_LE(p["scroll"].get<double>(), width) << "scrolls sideways";
            for (const auto& [role, right] : p["rights"].items()) {
                ASSERT_FALSE(right.is_null()) << role;
                EXPECT_LE(right.get<double>(), width) << role << " is cut at the right";
            }
            if (width > 500) {
                EXPECT_EQ(p["phone"], 390) << "drawn at its size where it fits";
            }
        }
    }
}

// Every text a person reads on the form reaches 4.5:1 on what lies behind it, in both schemes
// (the automatic preset's title and subtitle, Cancel, the section labels, the status lines and
// the fields' placeholders), and every text field draws an edge of 3:1 against its surroundings.
TEST_F(SharePagesTest, TextsAreLegibleAndFieldsReadAsFields) {
    if (!tarvo_test::findChromium()) GTEST_SKIP() << "no chromium installed";
    const std::string probe =
        std::string(kContrastScript) +
        "var texts = {};"
        "function add(name, e) { if (e) texts[name] = contrast(e); }"
        "function role(r, part) { var e = phone.querySelector('[data-role=\"' + r + '\"]');"
        "  return e && part ? e.querySelector(part) : e; }"
        "add('automatic title', role('makeAutomaticButton', '.title'));"
        "add('automatic subtitle', role('makeAutomaticButton', '.subtitle'));"
        "add('Cancel', role('cancelButton', '.title'));"
        "['serversSectionLabel', 'targetSectionLabel', 'itemsLabel', 'statusLabel'].forEach(function (r) {"
        "  add(r, role(r)); });"
        "phone.querySelectorAll('[data-role=\"emitFieldsStack\"] > .label').forEach(function (e) {"
        "  add('section ' + e.textContent, e); });"
        "phone.querySelectorAll('.placeholder').forEach(function (e) { add('placeholder ' + e.textContent, e); });"
        "var fields = {};"
        "phone.querySelectorAll('.field').forEach(function (e) { fields[e.getAttribute('data-role')] = edge(e); });"
        "out.push({scheme: phone.getAttribute('data-scheme'), texts: texts, fields: fields});";
    const platform::Json emit = tarvo_test::readBackPhones(emitPage(), probe, home.path());
    const platform::Json upload = tarvo_test::readBackPhones(uploadPage(), probe, home.path());
    ASSERT_EQ(emit.size(), 2u);
    ASSERT_EQ(upload.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(emit[i]["scheme"].get<std::string>());
        platform::Json texts = emit[i]["texts"];
        texts.update(upload[i]["texts"]);
        platform::Json fields = emit[i]["fields"];
        fields.update(upload[i]["fields"]);
        for (const char* name : {"automatic title", "automatic subtitle", "Cancel", "serversSectionLabel",
                                 "statusLabel", "section Kind", "placeholder e.g. summarize, clipper"}) {
            EXPECT_TRUE(texts.contains(name)) << name << " in " << texts.dump();
        }
        for (const auto& [name, contrast] : texts.items()) {
            EXPECT_GE(contrast.get<double>(), 4.5) << name;
            std::cout << "[contrast] " << emit[i]["scheme"].get<std::string>() << " " << name << " " << contrast
                      << "\n";
        }
        for (const char* field : {"kindField", "replyToField", "onlyAgentsField", "destFolderField"}) {
            ASSERT_TRUE(fields.contains(field)) << fields.dump();
            EXPECT_GE(fields[field]["width"].get<double>(), 1) << field;
            EXPECT_GE(fields[field]["contrast"].get<double>(), 3) << field;
        }
    }
}

// In a row the server's name gives way, not its Plan button, however long the name; the project's
// script chips show their names' ends, shrunk as far as the chip lets them, rather than losing
// them at the edge; a row's run state stands apart from its line.
TEST_F(SharePagesTest, RowsKeepTheirButtonsChipsAndRunStatesReadable) {
    if (!tarvo_test::findChromium()) GTEST_SKIP() << "no chromium installed";
    const platform::Json phones = tarvo_test::readBackPhones(
        sentPage(),
        std::string(kContrastScript) +
            "function role(r) { return phone.querySelector('[data-role=\"' + r + '\"]'); }"
            "var plans = {};"
            "['staging', 'long'].forEach(function (id) {"
            "  var t = role('serverPlan:' + id).querySelector('.title');"
            "  plans[id] = {text: t.textContent, width: t.getBoundingClientRect().width,"
            "               whole: t.scrollWidth <= t.clientWidth + 0.5}; });"
            "var chips = [];"
            "phone.querySelectorAll('[data-role^=\"entryChip:\"] .title').forEach(function (t) {"
            "  chips.push({text: t.textContent, whole: t.scrollWidth <= t.clientWidth + 0.5}); });"
            "var runs = [];"
            "phone.querySelectorAll('[data-role^=\"serverRunState:\"]').forEach(function (r) {"
            "  var d = r.previousElementSibling;"
            "  runs.push({text: r.textContent, divider: !!d && d.classList.contains('divider'),"
            "             dividerWidth: d ? d.getBoundingClientRect().width : 0,"
            "             dividerContrast: d ? ratio(over(rgba(getComputedStyle(d).backgroundColor), "
            "behind(d.parentElement)),"
            "                                             behind(d.parentElement)) : 0,"
            "             gap: d && d.previousElementSibling ? r.getBoundingClientRect().left -"
            "                  d.previousElementSibling.getBoundingClientRect().right : 0});"
            "});"
            "out.push({scheme: phone.getAttribute('data-scheme'), plans: plans, chips: chips, runs: runs});",
        home.path());
    ASSERT_EQ(phones.size(), 2u);
    for (const auto& p : phones) {
        SCOPED_TRACE(p["scheme"].get<std::string>());
        for (const auto& [id, plan] : p["plans"].items()) {
            EXPECT_EQ(plan["text"], "Plan") << id;
            EXPECT_TRUE(plan["whole"].get<bool>()) << id;
            EXPECT_GT(plan["width"].get<double>(), 20) << id;
        }
        EXPECT_EQ(p["plans"]["long"]["width"], p["plans"]["staging"]["width"]);
        ASSERT_EQ(p["chips"].size(), 2u) << p["chips"].dump();
        for (const auto& chip : p["chips"]) {
            const std::string text = chip["text"];
            EXPECT_TRUE(chip["whole"].get<bool>()) << text;
            EXPECT_TRUE(platform::text::hasSuffix(text, "ploy.sh") || platform::text::hasSuffix(text, "eck.sh"))
                << text;
        }
        ASSERT_EQ(p["runs"].size(), 2u) << p["runs"].dump();
        for (const auto& run : p["runs"]) {
            EXPECT_TRUE(run["divider"].get<bool>()) << run["text"];
            EXPECT_GE(run["dividerWidth"].get<double>(), 1) << run["text"];
            EXPECT_GE(run["dividerContrast"].get<double>(), 3) << run["text"];
            EXPECT_GE(run["gap"].get<double>(), 10) << run["text"];
        }
    }
}

}  // namespace
}  // namespace share_test
