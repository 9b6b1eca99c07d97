// The server rows without a controller: the groups and the folded quiet servers, the rows kept
// from one drawing to the next and when they are made anew, the scripts worked out only for a
// changed draft, and the taps coming back as the row actions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TarvoShareExtension/Share/Screen/ServerRows.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/uikit/UIDriver.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

namespace {

using namespace platform;
using namespace tarvo::share;
using tarvo::ArtifactShellCandidate;
using tarvo::ServerProfile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The name is "Server " plus the id, which is the title a row shows.
ServerProfile server(std::string id) {
    ServerProfile s;
    s.id = id;
    s.name = "Server " + id;
    return s;
}

// The path sits under "site/", while the filename and the relative path are the bare name.
ArtifactShellCandidate script(std::string name) {
    ArtifactShellCandidate c;
    c.path = "site/" + name;
    c.filename = name;
    c.relativePath = name;
    return c;
}

// A depth-first search that checks the view itself before its subviews. It returns the first view
// with the role, or null when none has it.
std::shared_ptr<UIView> findRole(const std::shared_ptr<UIView>& view, const std::string& role) {
    if (view->role == role) return view;
    for (const auto& sub : view->subviews()) {
        if (auto found = findRole(sub, role)) return found;
    }
    return nullptr;
}

// The screen's facts as plain fields, the part drawing them into a stack, and what the part asked.
struct Rows {
    std::vector<ServerProfile> servers;
    // Sets of server ids. A selected id need not be among the servers.
    std::set<std::string> selected, expanded, recommended;
    bool otherServersExpanded = false;
    std::string current;
    std::map<std::string, std::string> runStates;
    std::map<std::string, Draft> drafts;  // a server without one has a default draft
    // Candidate generation 1 and type "file"; changing either one remakes every row.
    ServerRowsBasis basis{1, "file"};
    // Empty until a case sets it. A change remakes the current server's row.
    std::optional<UIColor> tint;

    std::vector<std::string> scriptsAskedFor;  // the servers whose draft's scripts were worked out
    std::vector<std::string> taps;
    std::vector<std::string> deploySetCardFor;  // the selected servers the last card was made for
    std::shared_ptr<UIStackView> stack = UIStackView::vertical(0);
    // The callbacks hold this object's address, so taps and cards are recorded into this Rows. The
    // part is built after the fields those callbacks write.
    std::unique_ptr<ServerRows> part = std::make_unique<ServerRows>(actions());

    explicit Rows(std::vector<std::string> ids) {
        for (auto& id : ids) servers.push_back(server(id));
    }

    // Each tap is recorded as text naming its server. The detail is a label tagged "detail:" plus
    // the id that shows the draft's folder. The card records the ids it was handed and is tagged
    // "deploySet".
    ServerRowActions actions() {
        return {
            .select = [this](const std::string& id,
                             bool expand) { taps.push_back((expand ? "row " : "select ") + id); },
            .openPlan = [this](const std::string& id) { taps.push_back("plan " + id); },
            .toggleExpansion = [this](const std::string& id) { taps.push_back("expand " + id); },
            .toggleOtherServers = [this] { taps.push_back("other servers"); },
            .detail = [](const std::string& id, const Draft& d, const auto&) -> std::shared_ptr<UIView> {
                auto detail = UILabel::make("detail of " + d.destFolder);
                detail->role = "detail:" + id;
                return detail;
            },
            .deploySetCard = [this](const std::vector<ServerProfile>& chosen) -> std::shared_ptr<UIView> {
                deploySetCardFor.clear();
                for (const auto& s : chosen) deploySetCardFor.push_back(s.id);
                auto card = UILabel::make("deploy set");
                card->role = "deploySet";
                return card;
            },
        };
    }

    // Hands the current fields to the part, which fills the stack and decides for itself which
    // rows it can keep from the last drawing.
    void draw() {
        part->fill(
            *stack,
            ServerRowsModel{
                .servers = servers,
                .selected = selected,
                .expanded = expanded,
                .otherServersExpanded = otherServersExpanded,
                .currentServerID = current,
                .runStates = runStates,
                .currentPlanTint = tint,
                .basis = basis,
                .recommends = [this](const ServerProfile& s) { return recommended.count(s.id) != 0; },
                .draftFor =
                    [this](const ServerProfile& s) {
                        // A copy of the stored draft, or a default one, with the server's id set
                        // so that candidatesFor can record whose scripts it worked out.
                        Draft d = drafts.count(s.id) ? drafts.at(s.id) : Draft{};
                        d.serverId = s.id;
                        return d;
                    },
                .candidatesFor =
                    [this](const Draft& d) {
                        // Every call is recorded, so a test can tell which drafts had their
                        // scripts worked out on a drawing.
                        scriptsAskedFor.push_back(d.serverId);
                        // A draft with a folder runs one script named after it.
                        return d.destFolder.empty() ? std::vector<ArtifactShellCandidate>{}
                                                    : std::vector{script(d.destFolder + ".sh")};
                    },
                .evidenceFor =
                    [](const std::string&, const std::vector<ArtifactShellCandidate>& s) {
                        // Any draft with scripts has evidence of count 3 with the flag set, and
                        // the row's success badge then reads 3.
                        return s.empty() ? std::nullopt : std::optional<std::pair<std::int64_t, bool>>({3, true});
                    },
            });
    }

    std::shared_ptr<UIView> row(const std::string& id) const { return findRole(stack, roles::serverRow(id)); }

    // The stack as it reads: a row as its server's id ("(folded)" when hidden), the disclosure as
    // its title, any other view as its text or role.
    std::vector<std::string> reading() const {
        std::vector<std::string> out;
        for (const auto& v : stack->arrangedSubviews()) {
            // Rows are recognised by the role prefix and read by their accessibility identifier,
            // which these tests expect to be the server's id.
            if (v->role.starts_with(std::string(roles::serverRowPrefix) + ":")) {
                out.push_back(v->accessibilityIdentifier + (v->hidden ? " (folded)" : ""));
            } else if (auto button = std::dynamic_pointer_cast<UIButton>(v)) {
                out.push_back(button->configuration->title.value_or("") + " / " +
                              button->configuration->subtitle.value_or(""));
            } else if (v->role == "deploySet") {
                out.push_back("[deploy set]");
            } else if (auto label = std::dynamic_pointer_cast<UILabel>(v)) {
                out.push_back(label->text);
            }
        }
        return out;
    }
};

TEST(ServerRowsTest, GroupsAndFoldsTheServers) {
    struct Case {
        const char* name;
        std::vector<std::string> servers;
        std::set<std::string> selected, recommended;
        bool otherServersExpanded;
        std::vector<std::string> reads;
        std::vector<std::string> deploySet;
    } cases[] = {
        {"no servers", {}, {}, {}, false, {"No servers configured. Add servers in Tarvo Settings first."}, {}},
        {"all selected, in stored order",
         {"b", "a"},
         {"a", "b"},
         {},
         false,
         {"[deploy set]", "Selected \u00B7 2", "b", "a"},
         {"b", "a"}},
        {"each group, the quiet ones folded",
         {"a", "b", "c", "d"},
         {"c", "gone"},
         {"d"},
         false,
         {"[deploy set]", "Selected \u00B7 1", "c", "Recommended \u00B7 1", "d",
          "Other servers \u00B7 2 / Show quiet targets", "a (folded)", "b (folded)"},
         {"c"}},
        {"the quiet ones shown",
         {"a", "b"},
         {},
         {},
         true,
         {"[deploy set]", "Other servers \u00B7 2 / Hide quiet targets", "a", "b"},
         {}},
        {"a selected server that also recommends is selected",
         {"a", "b"},
         {"a"},
         {"a"},
         false,
         {"[deploy set]", "Selected \u00B7 1", "a", "Other servers \u00B7 1 / Show quiet targets", "b (folded)"},
         {"a"}},
    };
    // Servers are drawn as the card, then Selected, Recommended and Other servers, each with a
    // count after a middle dot. A selected id not listed ("gone") is neither counted nor handed to
    // the card. A selected server that recommends appears under Selected only, and the quiet ones
    // stay folded until the disclosure is expanded. With no servers only a message is drawn.
    for (const auto& c : cases) {
        Rows r(c.servers);
        r.selected = c.selected;
        r.recommended = c.recommended;
        r.otherServersExpanded = c.otherServersExpanded;
        r.draw();
        EXPECT_THAT(r.reading(), ElementsAreArray(c.reads)) << c.name;
        EXPECT_THAT(r.deploySetCardFor, ElementsAreArray(c.deploySet)) << c.name;
    }
}

TEST(ServerRowsTest, FoldingAKeptRowHidesTheSameRow) {
    // Server a is quiet and folded, so its row exists but is hidden.
    Rows r({"a"});
    r.draw();
    const auto folded = r.row("a");
    EXPECT_TRUE(folded->hidden);
    r.otherServersExpanded = true;
    r.draw();
    // Expanding the quiet servers shows the same view object rather than a new one.
    EXPECT_EQ(r.row("a"), folded);
    EXPECT_FALSE(folded->hidden);
}

TEST(ServerRowsTest, ACollapsedRowIsKeptUntilOneOfItsInputsChanges) {
    struct Case {
        const char* name;
        std::function<void(Rows&)> change;
        bool aRemade;
        bool bRemade;
    } cases[] = {
        {"nothing", [](Rows&) {}, false, false},
        {"another server's run state", [](Rows& r) { r.runStates["c"] = "Queued"; }, false, false},
        {"a's draft", [](Rows& r) { r.drafts["a"].destFolder = "site"; }, true, false},
        {"a's selection", [](Rows& r) { r.selected.insert("a"); }, true, false},
        {"a's run state", [](Rows& r) { r.runStates["a"] = "Failed: exit 1"; }, true, false},
        {"the current server, from a to b", [](Rows& r) { r.current = "b"; }, true, true},
        {"the current server's tint", [](Rows& r) { r.tint = UIColor::systemGreen(); }, true, false},
        {"the candidates", [](Rows& r) { r.basis.candidateGeneration = 2; }, true, true},
        {"the type of share", [](Rows& r) { r.basis.typeKey = "url"; }, true, true},
    };
    // Each case draws, changes one input, and draws again. A row counts as remade when its role
    // now finds a different view object. Moving the current server from a to b touches both rows,
    // and a basis change touches all of them.
    for (const auto& c : cases) {
        Rows r({"a", "b", "c"});
        r.selected = {"b", "c"};  // a is quiet, and shown: its selection can change
        r.otherServersExpanded = true;
        r.current = "a";
        r.draw();
        const auto a = r.row("a"), b = r.row("b");
        c.change(r);
        r.draw();
        EXPECT_EQ(r.row("a") != a, c.aRemade) << c.name;
        EXPECT_EQ(r.row("b") != b, c.bRemade) << c.name;
    }
}

TEST(ServerRowsTest, AnExpandedRowIsAlwaysMadeAnewWithItsDetail) {
    Rows r({"a"});
    r.selected = {"a"};
    r.drafts["a"].destFolder = "www";
    r.expanded = {"a"};
    r.draw();
    const auto first = r.row("a");
    ASSERT_TRUE(findRole(first, "detail:a"));
    EXPECT_EQ(std::dynamic_pointer_cast<UILabel>(findRole(first, "detail:a"))->text, "detail of www");
    // An expanded row's button shows the up chevron.
    EXPECT_EQ(std::dynamic_pointer_cast<UIButton>(findRole(first, roles::serverExpand("a")))->configuration->image,
              "chevron.up");
    r.draw();
    // Even with nothing changed, an expanded row is a new view on each drawing.
    EXPECT_NE(r.row("a"), first);
    // Collapsed again, it is kept from then on.
    r.expanded.clear();
    r.draw();
    const auto collapsed = r.row("a");
    EXPECT_FALSE(findRole(collapsed, "detail:a"));
    r.draw();
    EXPECT_EQ(r.row("a"), collapsed);
}

TEST(ServerRowsTest, ScriptsAreWorkedOutOnlyForAChangedDraft) {
    Rows r({"a", "b"});
    r.selected = {"a", "b"};
    r.drafts["a"].destFolder = "deploy";
    r.draw();
    // Both selected servers' drafts are worked out on the first drawing, b's even though its empty
    // folder yields no scripts.
    EXPECT_THAT(r.scriptsAskedFor, ElementsAre("a", "b"));

    // The run state changes the row but not its draft: the scripts and context are lent.
    r.scriptsAskedFor.clear();
    r.runStates["a"] = "Queued";
    r.draw();
    EXPECT_THAT(r.scriptsAskedFor, ElementsAre());
    const auto a = r.row("a");
    EXPECT_TRUE(findRole(a, "serverRunState:a"));
    EXPECT_TRUE(findRole(a, "serverRunState:a")->superview()) << "drawn on the context line";

    r.drafts["b"].destFolder = "www";
    r.draw();
    // Only b's draft changed, so only b is asked for.
    EXPECT_THAT(r.scriptsAskedFor, ElementsAre("b"));

    r.scriptsAskedFor.clear();
    r.basis.candidateGeneration = 7;
    r.draw();
    // A new candidate generation works out every draft again.
    EXPECT_THAT(r.scriptsAskedFor, ElementsAre("a", "b"));
}

TEST(ServerRowsTest, ARowShowsItsScriptsContextAndBadges) {
    Rows r({"a"});
    r.selected = {"a"};
    r.drafts["a"].destFolder = "deploy";
    r.draw();
    std::vector<std::string> texts;
    std::function<void(const std::shared_ptr<UIView>&)> collect = [&](const std::shared_ptr<UIView>& v) {
        if (auto label = std::dynamic_pointer_cast<UILabel>(v)) texts.push_back(label->text);
        for (const auto& sub : v->subviews()) collect(sub);
    };
    collect(r.row("a"));
    EXPECT_THAT(texts,
                ::testing::IsSupersetOf({std::string("Server a"), std::string("1"), std::string("1  deploy.sh")}));
    // A line starting with the folder after a slash.
    EXPECT_THAT(texts, ::testing::Contains(::testing::StartsWith("/deploy")));
    EXPECT_THAT(texts, ::testing::Contains("3")) << "the success badge's count";
}

TEST(ServerRowsTest, TapsComeBackAsTheRowActionsWithTheirServer) {
    MainQueue queue;
    UIWindow window(queue);
    auto screen = std::make_shared<UIViewController>();
    window.setRootViewController(screen);
    Rows r({"a", "b"});
    r.selected = {"a"};
    screen->view()->addSubview(r.stack);
    r.draw();
    UIDriver driver(window);
    // The select control passes no expansion and the row itself passes expansion, which the tap
    // texts tell apart.
    driver.tap(roles::serverSelect("a"));
    driver.tap(roles::serverRow("a"));
    driver.tap(roles::serverPlan("a"));
    driver.tap(roles::serverExpand("a"));
    driver.tap(roles::otherServersDisclosure);
    EXPECT_THAT(r.taps, ElementsAre("select a", "row a", "plan a", "expand a", "other servers"));
    // Server b is neither selected nor recommended, so its row is folded and hidden, and the
    // driver refuses to tap it.
    EXPECT_THROW(driver.tap(roles::serverSelect("b")), UIDriverError) << "folded under Other servers";

    // A row still on the screen acts after the part that made it is gone.
    r.part.reset();
    r.taps.clear();
    // The row's handler still reaches the callbacks without the part that built it.
    driver.tap(roles::serverPlan("a"));
    EXPECT_THAT(r.taps, ElementsAre("plan a"));
}

TEST(ServerRowsTest, AServerNoLongerListedLosesItsKeptRow) {
    Rows r({"a", "b"});
    r.selected = {"a", "b"};
    r.draw();
    const auto a = r.row("a"), b = r.row("b");
    // Removing a drops its row, while b's row is kept though its place in the stack moved.
    r.servers.erase(r.servers.begin());
    r.draw();
    EXPECT_FALSE(r.row("a"));
    EXPECT_EQ(r.row("b"), b);
    r.servers.insert(r.servers.begin(), server("a"));
    r.draw();
    // Listing a again makes a new row rather than reusing the old one.
    EXPECT_NE(r.row("a"), a);
    EXPECT_EQ(r.row("b"), b);
}

TEST(ServerRowsTest, RowBadges) {
    auto header = makeServerSectionHeader("Others");
    EXPECT_EQ(header->font, UIFont::systemFont(11, UIFont::Weight::bold));
    EXPECT_EQ(header->numberOfLines, 1);

    auto count = makeScriptCountBadge(12);
    EXPECT_EQ(count->text, "12");
    EXPECT_EQ(count->textColor, UIColor::systemBlue());
    // The hugging priority of 1000 keeps the count badge from stretching in its row.
    EXPECT_EQ(count->horizontalHuggingPriority, 1000);
    EXPECT_TRUE(dynamic_cast<PaddingLabel*>(count.get()));
    auto origin = makeRecipeOriginBadge("history");
    EXPECT_EQ(origin->font, UIFont::systemFont(9, UIFont::Weight::bold));
    // The origin badge has no border.
    EXPECT_EQ(origin->borderWidth, 0);

    struct BadgeCase {
        int count;
        bool exact;
        const char* symbol;
        const char* label;
    } badges[] = {
        {1, false, "checkmark.circle.fill", "Succeeded here once"},
        {3, true, "checkmark.seal.fill", "Succeeded here 3 times with exact evidence"},
    };
    for (const auto& b : badges) {
        // A success badge is a stack of a symbol image then a count label, read as one
        // accessibility element. The exact flag picks the seal symbol and the "exact evidence"
        // wording, and a count of 1 reads as "once".
        auto badge = std::dynamic_pointer_cast<UIStackView>(makeSuccessCountBadge(b.count, b.exact));
        ASSERT_TRUE(badge);
        EXPECT_TRUE(badge->isAccessibilityElement);
        EXPECT_EQ(badge->accessibilityLabel, b.label);
        EXPECT_EQ(dynamic_cast<UIImageView&>(*badge->arrangedSubviews()[0]).image, b.symbol);
        EXPECT_EQ(dynamic_cast<UILabel&>(*badge->arrangedSubviews()[1]).text, std::to_string(b.count));
    }

    // A padding label is its margins larger than a plain one.
    auto plain = UILabel::make("deploy");
    auto padded = PaddingLabel::make("deploy");
    // The sizes are compared against a plain label with the same text, so only the added 14 wide
    // and 6 high is fixed, not the text's own size.
    EXPECT_EQ(padded->intrinsicContentSize().width, plain->intrinsicContentSize().width + 14);
    EXPECT_EQ(padded->intrinsicContentSize().height, plain->intrinsicContentSize().height + 6);
}

}  // namespace
