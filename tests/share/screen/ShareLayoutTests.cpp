// The share screen as built: its sections in order, a rebuild that changes nothing, the Send
// tap, the server button and its menu, the field rows with their accessory rows, and the small
// builders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "TarvoShareExtension/Share/Screen/BadgeText.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenBuilders.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "platform/uikit/ScreenRenderer.h"
#include "tests/share/ShareTestEnvironment.h"

namespace share_test {
namespace {

namespace roles = tarvo::share::roles;
using namespace platform;
using tarvo::ShareViewController;
using ::testing::ElementsAre;

// Role of each arranged view ("" for a view without one, then its first label's text).
std::vector<std::string> arrangedRoles(const UIStackView& stack) {
    std::vector<std::string> out;
    for (const auto& v : stack.arrangedSubviews()) {
        if (!v->role.empty()) {
            out.push_back(v->role);
        } else if (const auto* l = dynamic_cast<const UILabel*>(v.get())) {
            out.push_back("\"" + l->text + "\"");
        } else {
            // Any other view is recorded by its kind name, which is where the "VStack" and
            // "HStack" entries in the expectations come from.
            out.push_back(std::string(v->kindName()));
        }
    }
    return out;
}

class ShareLayoutTest : public ::testing::Test {
protected:
    // Adds servers with ids "a", "b", "c" ('a' + i) and names from the table. servers must stay
    // between 0 and 3, the size of names. The share starts with one text item.
    ShareViewController& startWith(int servers) {
        Json list = Json::array();
        const char* names[] = {"Alpha", "Beta", "Gamma"};
        for (int i = 0; i < servers; ++i) list.push_back(env.server(std::string(1, char('a' + i)), names[i]));
        env.setServers(list);
        return *env.start({env.textItem("note")});
    }
    ShareTestEnvironment env;
};

TEST_F(ShareLayoutTest, SectionsStandInOrder) {
    auto& c = startWith(2);
    // Lists the full order of the form. The nested stacks below are checked the same way, one
    // level at a time.
    EXPECT_THAT(arrangedRoles(*control<platform::UIStackView>(c, "contentStack")),
                ElementsAre("heroHeaderCard", "linkedDeploymentCard", "serversSectionLabel", "serverModeControl",
                            "serverButton", "multiServerStack", "multiDispatchControl", "makeAutomaticButton",
                            "targetSectionLabel", "actionControl", "emitFieldsStack", "uploadFieldsStack",
                            "returnResultRow", "openOnNextLaunchRow"));
    EXPECT_THAT(arrangedRoles(*control<platform::UIStackView>(c, "emitFieldsStack")),
                ElementsAre("\"Kind\"", "kindField", "\"Reply-to (comma or space separated)\"", "replyToField",
                            "\"Only agents (optional)\"", "onlyAgentsField"));
    EXPECT_THAT(arrangedRoles(*control<platform::UIStackView>(c, "uploadFieldsStack")),
                ElementsAre("artifactCard", "smartPlanCard", "VStack", "destinationSuggestionsStack", "\"Recipe\"",
                            "postUploadButton", "\"Execution lifetime\"", "expectedLifetimeControl",
                            "notificationDisclosureButton", "notificationOptionsStack", "advancedUploadOptionsButton",
                            "advancedUploadOptionsStack"));
    EXPECT_THAT(
        arrangedRoles(*control<platform::UIStackView>(c, "advancedUploadOptionsStack")),
        ElementsAre("readinessButton", "readinessValueField", "workingDirectoryHelpLabel", "workingDirectoryButton",
                    "customWorkingDirectoryField", "deployCommandHelpLabel", "HStack", "deployCommandTextView"));
    // With only a text item, the return-result row and the linked deployment card start hidden,
    // but the switch already reads on.
    EXPECT_TRUE(control<platform::UIStackView>(c, "returnResultRow")->hidden);
    EXPECT_TRUE(control<platform::UISwitch>(c, "returnResultSwitch")->on);
    EXPECT_TRUE(control<platform::UIStackView>(c, "linkedDeploymentCard")->hidden);
    EXPECT_EQ(control<platform::UISegmentedControl>(c, "actionControl")->titleForSegment(0), "Emit");
    EXPECT_EQ(control<platform::UIButton>(c, "makeAutomaticButton")->configuration->title, "Make this automatic");
    // The dock below the form, in the safe area.
    const auto& root = c.view()->subviews();
    // The root holds exactly two views: the scroll view first, then the dock.
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[0], control<platform::UIScrollView>(c, "scrollView"));
    EXPECT_EQ(root[1]->role, "actionDockCard");
    // The form ends above the dock's top. The dock ends at 844 - 34 - 8 = 802, which is the screen
    // height less the bottom safe-area inset and an 8-point gap.
    EXPECT_LT(control<platform::UIScrollView>(c, "scrollView")->frame().maxY(), root[1]->frame().minY());
    EXPECT_EQ(root[1]->frame().maxY(), 844 - 34 - 8);
}

// Walks every subview depth first without checking hidden, so hidden controls count as placed. The
// set collapses duplicate roles.
void collectRoles(const UIView& view, std::set<std::string>& out) {
    if (!view.role.empty()) out.insert(view.role);
    for (const auto& child : view.subviews()) collectRoles(*child, out);
}

// Every control the help names for steps is on the screen (shown or hidden), so a step can
// reach it: the controller holds no control that it never places.
TEST_F(ShareLayoutTest, EveryNamedControlIsPlaced) {
    auto& c = startWith(2);
    std::set<std::string> placed;
    collectRoles(*c.view(), placed);
    // Any role from controlRoles that is missing fails on its own line, with the role streamed as
    // the message.
    for (std::string_view r : roles::controlRoles()) EXPECT_TRUE(placed.count(std::string(r))) << r;
}

TEST_F(ShareLayoutTest, ABuildAgainLeavesOneCopyOfEveryChildAndAction) {
    auto& c = startWith(2);
    // The dump is taken before the renders. A duplicated child or action added by the two rebuilds
    // would make the later dump differ.
    const std::string before = env.dump();
    c.render();
    c.render();
    // A build starts the scan of the items again; compare once it has published.
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return !cardShowsScanUnderWay(c); }, std::chrono::milliseconds(20000)));
    env.runUntilIdle();
    EXPECT_EQ(env.dump(), before);
    using E = UIControlEvents;
    // Exactly one named action per event shows that a rebuild adds no second target to the same
    // control.
    EXPECT_EQ(control<platform::UIButton>(c, "sendButton")->actionNames(E::touchUpInside),
              std::vector<std::string>{"sendTapped"});
    EXPECT_EQ(control<platform::UIButton>(c, "cancelButton")->actionNames(E::touchUpInside),
              std::vector<std::string>{"cancelTapped"});
    EXPECT_EQ(control<platform::UITextField>(c, "kindField")->targetActionCount(), 2u) << "autosave and end of editing";
    EXPECT_EQ(control<platform::UITextField>(c, "readinessValueField")->actionNames(E::editingChanged),
              std::vector<std::string>{"readinessValueChanged"});
    EXPECT_EQ(control<platform::UISegmentedControl>(c, "serverModeControl")->targetActionCount(), 1u);
    EXPECT_EQ(control<platform::UISwitch>(c, "returnResultSwitch")->targetActionCount(), 1u);
    EXPECT_EQ(control<platform::UIButton>(c, "browseFolderButton")->targetActionCount(), 1u);
    EXPECT_EQ(control<platform::UIStackView>(c, "uploadProgressStack")->arrangedSubviews().size(), 2u);
    EXPECT_EQ(control<platform::UIStackView>(c, "openOnNextLaunchRow")->arrangedSubviews().size(), 1u);
}

TEST_F(ShareLayoutTest, OneSendTapStartsOneSend) {
    auto& c = startWith(2);
    env.driver().tap(std::string(roles::sendButton));
    // A single tap makes the controller busy with "Preparing…" and disables Send. The second tap
    // then throws UIDriverError, because the driver refuses disabled controls.
    EXPECT_TRUE(c.isBusy());
    EXPECT_EQ(statusText(c), "Preparing\u2026");
    EXPECT_FALSE(control<platform::UIButton>(c, "sendButton")->enabled) << "no second send while busy";
    EXPECT_THAT([&] { env.driver().tap(std::string(roles::sendButton)); },
                ::testing::ThrowsMessage<UIDriverError>(::testing::HasSubstr("it is disabled")));
    EXPECT_TRUE(c.isBusy());
    // Drains the queued work of the send that was started.
    env.runUntilIdle();
}

TEST_F(ShareLayoutTest, ServerButtonAndItsMenu) {
    // Three servers give a menu titled "Server" with one action per server. Only Alpha, the
    // current one, is on.
    auto& c = startWith(3);
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->displayedTitle(), "Alpha");
    ASSERT_TRUE(control<platform::UIButton>(c, "serverButton")->menu);
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->menu->title, "Server");
    std::vector<std::string> titles;
    std::vector<UIAction::State> states;
    for (const auto& element : control<platform::UIButton>(c, "serverButton")->menu->children) {
        // std::get throws if a menu child is not an action, which fails the test rather than
        // skipping that child.
        const auto& action = std::get<std::shared_ptr<UIAction>>(element);
        titles.push_back(action->title);
        states.push_back(action->state);
    }
    EXPECT_THAT(titles, ElementsAre("Alpha", "Beta", "Gamma"));
    EXPECT_THAT(states, ElementsAre(UIAction::State::on, UIAction::State::off, UIAction::State::off));
    env.driver().tap(std::string(roles::serverButton));
    ASSERT_TRUE(env.window().openedMenu());
    EXPECT_EQ(env.window().openedMenu()->menu, control<platform::UIButton>(c, "serverButton")->menu);
}

TEST_F(ShareLayoutTest, ServerButtonWithFewServers) {
    // With one server there is nothing to choose, so the button has no menu and is disabled but
    // still shows the server's name.
    auto& one = startWith(1);
    EXPECT_EQ(control<platform::UIButton>(one, "serverButton")->displayedTitle(), "Alpha");
    EXPECT_FALSE(control<platform::UIButton>(one, "serverButton")->menu);
    EXPECT_FALSE(control<platform::UIButton>(one, "serverButton")->enabled) << "nothing to choose from";

    // Without a server the button says so (the title's rule is DraftBinding's, the menu's for a
    // server off the list ServerMenu's).
    env.releaseController();
    auto& none = startWith(0);
    EXPECT_EQ(control<platform::UIButton>(none, "serverButton")->displayedTitle(), "No server configured");
    EXPECT_FALSE(control<platform::UIButton>(none, "serverButton")->menu);
}

TEST_F(ShareLayoutTest, FieldRowsShareOneTreatmentAndEachHasItsAccessoryRow) {
    auto& c = startWith(1);
    // Six text fields, each paired with the placeholder it must show. All of them get the same
    // treatment checked in the loop.
    const std::pair<UITextField*, const char*> fields[] = {
        {control<platform::UITextField>(c, "kindField").get(), "e.g. clipboard, links, photo, video, voice, media"},
        {control<platform::UITextField>(c, "replyToField").get(), "e.g. inbox, me, agent_x"},
        {control<platform::UITextField>(c, "onlyAgentsField").get(), "e.g. summarize, clipper"},
        {control<platform::UITextField>(c, "readinessValueField").get(), "Text written to the run log"},
        {control<platform::UITextField>(c, "customWorkingDirectoryField").get(), "e.g. {extract}/app or sites/current"},
        {control<platform::UITextField>(c, "destFolderField").get(), "server root, /aa, uploads\u2026"},
    };
    // Collects every accessory row by pointer. Seven distinct pointers, six fields plus the
    // command view, prove that no row is shared.
    std::set<const UIView*> rows;
    for (const auto& [f, placeholder] : fields) {
        SCOPED_TRACE(f->role);
        EXPECT_EQ(f->placeholder, placeholder);
        EXPECT_EQ(f->borderStyle, UITextField::BorderStyle::roundedRect);
        EXPECT_EQ(f->backgroundColor, UIColor::secondarySystemGroupedBackground());
        EXPECT_EQ(f->autocorrectionType, UITextAutocorrectionType::no);
        EXPECT_EQ(f->autocapitalizationType, UITextAutocapitalizationType::none);
        EXPECT_EQ(f->clearButtonMode, UITextField::ViewMode::whileEditing);
        EXPECT_EQ(f->returnKeyType, UIReturnKeyType::done);
        // The delegate is held weakly; lock() must yield the controller seen as a
        // UITextFieldDelegate.
        EXPECT_EQ(f->delegate.lock().get(), static_cast<UITextFieldDelegate*>(&c));
        auto* bar = dynamic_cast<UIToolbar*>(f->inputAccessoryView.get());
        ASSERT_TRUE(bar);
        ASSERT_EQ(bar->items().size(), 2u);
        // The accessory row is a toolbar with exactly two items: a space item first, then a "Done"
        // button in the done style.
        EXPECT_TRUE(bar->items()[0]->isSpace());
        EXPECT_EQ(bar->items()[1]->displayedTitle(), "Done");
        EXPECT_EQ(bar->items()[1]->style, UIBarButtonItem::Style::done);
        rows.insert(bar);
    }
    rows.insert(control<platform::UITextView>(c, "deployCommandTextView")->inputAccessoryView.get());
    EXPECT_EQ(rows.size(), 7u) << "every field and the command view has its own row";

    // The destination row: the field takes the free width and shrinks first.
    EXPECT_EQ(control<platform::UITextField>(c, "destFolderField")->horizontalHuggingPriority, 250);
    EXPECT_EQ(control<platform::UITextField>(c, "destFolderField")->horizontalCompressionResistance, 250);
    EXPECT_EQ(control<platform::UIButton>(c, "browseFolderButton")->horizontalHuggingPriority, 1000);
    EXPECT_EQ(control<platform::UIButton>(c, "browseFolderButton")->displayedTitle(), "Change");
    EXPECT_EQ(control<platform::UIButton>(c, "browseFolderButton")->displayedImage(), "folder");
    EXPECT_EQ(control<platform::UIButton>(c, "browseFolderButton")->actionNames(UIControlEvents::touchUpInside),
              std::vector<std::string>{"browseFolderTapped"});

    // A build again gives the field a new accessory row and changes nothing else; the treatment
    // given again replaces what it sets.
    UIView* before = control<platform::UITextField>(c, "kindField")->inputAccessoryView.get();
    // A rebuild installs a new accessory row (the pointer changes), while the placeholder and
    // delegate stay the same.
    c.render();
    EXPECT_NE(control<platform::UITextField>(c, "kindField")->inputAccessoryView.get(), before);
    EXPECT_EQ(control<platform::UITextField>(c, "kindField")->placeholder, fields[0].second);
    EXPECT_EQ(control<platform::UITextField>(c, "kindField")->delegate.lock().get(),
              static_cast<UITextFieldDelegate*>(&c));
    auto field = UITextField::make();
    auto row = UIView::make();
    // Configuring the same field twice leaves the second call's accessory row and placeholder.
    // Nothing from the first call survives.
    tarvo::share::configureTextField(*field, "first", {}, UIView::make());
    tarvo::share::configureTextField(*field, "again", {}, row);
    EXPECT_EQ(field->inputAccessoryView, row);
    EXPECT_EQ(field->placeholder, "again");
}

TEST_F(ShareLayoutTest, DoneOnTheAccessoryRowEndsEditingInFieldsAndTheCommandView) {
    auto& c = startWith(1);
    // destFolderField needs the Upload action, and the command view needs Run with the advanced
    // options open. Doing this setup before destFolderField also covers deployCommandTextView,
    // which comes after it in the loop.
    for (const char* target : {"kindField", "destFolderField", "deployCommandTextView"}) {
        if (std::string_view(target) == "destFolderField") {
            // The upload fields and the command show for an upload that runs a command.
            env.driver().chooseSegment("actionControl", "Upload");
            env.driver().chooseMenuItem("postUploadButton", {"Run"});
            env.driver().tap("advancedUploadOptionsButton");
        }
        env.driver().typeText(target, "x");
        ASSERT_TRUE(env.window().firstResponder()) << target;
        // Tapping Done must leave no first responder, whether the field or the command view was
        // being edited.
        env.driver().tap("Done");
        EXPECT_FALSE(env.window().firstResponder()) << target;
    }
    // The typed "x" stays in the command view after Done ends editing.
    EXPECT_EQ(control<platform::UITextView>(c, "deployCommandTextView")->text, "x");
}

TEST_F(ShareLayoutTest, SmallBuilders) {
    auto& c = startWith(1);
    auto section = tarvo::share::makeSectionLabel("Recipe");
    EXPECT_EQ(section->font, UIFont::systemFont(12, UIFont::Weight::bold));
    EXPECT_EQ(section->textColor, UIColor::secondaryLabel());

    auto label = UILabel::make("Return result");
    auto toggle = UISwitch::make();
    // The toggle row has three arranged views, with the label first and the switch last. The label
    // is allowed two lines.
    auto row = std::dynamic_pointer_cast<UIStackView>(tarvo::share::makeToggleRow(label, toggle));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->arrangedSubviews().size(), 3u);
    EXPECT_EQ(row->arrangedSubviews()[0], label);
    EXPECT_EQ(row->arrangedSubviews()[2], toggle);
    EXPECT_EQ(label->numberOfLines, 2);
    EXPECT_EQ(row->borderColor, UIColor::separator().withAlphaComponent(0.45));

    auto disabled =
        std::dynamic_pointer_cast<UIStackView>(tarvo::share::makeDisabledCompactRow("Beta", "Not selected"));
    ASSERT_TRUE(disabled);
    // In a disabled compact row, the second view is a label in the tertiary label color. A
    // different view type makes the reference cast throw.
    EXPECT_EQ(dynamic_cast<UILabel&>(*disabled->arrangedSubviews()[1]).textColor, UIColor::tertiaryLabel());

    tarvo::ArtifactShellCandidate candidate;
    candidate.evidence = {"Succeeded 4 x here"};
    // The count is taken from the evidence text: "Succeeded 4 x here" becomes "4×".
    EXPECT_EQ(tarvo::share::compactSuccessBadge(candidate.evidence), "4\u00d7");

    // The progress block is the controller's own and a build again never doubles its parts.
    c.render();
    c.render();
    redraw(c);
    EXPECT_THAT(
        control<platform::UIStackView>(c, "uploadProgressStack")->arrangedSubviews(),
        ElementsAre(std::static_pointer_cast<UIView>(control<platform::UIProgressView>(c, "uploadProgressView")),
                    std::static_pointer_cast<UIView>(control<platform::UILabel>(c, "uploadProgressLabel"))));
    EXPECT_TRUE(control<platform::UIStackView>(c, "uploadProgressStack")->hidden);
}

}  // namespace
}  // namespace share_test
