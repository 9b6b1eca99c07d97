// The share screen's presentation driven as a person would: server mode and selection with the
// keys they leave in the app group, the server rows, the dock and send button, the recipe and
// suggestion menus, the mood on the chrome and the artifact card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "platform/uikit/UILabel.h"
#include "tests/share/ShareTestEnvironment.h"
#include "tests/share/ShareTestSupport.h"
#include "tests/support/Files.h"

namespace share_test {
namespace {

namespace roles = tarvo::share::roles;
using namespace platform;
using tarvo::ShareViewController;
using tarvo::share::PostUploadAction;
using tarvo::share::ServerDraftStore;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds an owned string from a role constant, so the driver calls that take a std::string can be
// handed a `roles::` value directly.
std::string role(std::string_view r) { return std::string(r); }

// The texts of the labels under a view, in tree order.
void collectTexts(const UIView& v, std::vector<std::string>& out) {
    // A hidden label or button adds no text, but the recursion below still walks its subviews.
    // Shown text nested under a hidden container is therefore still collected.
    if (const auto* l = dynamic_cast<const UILabel*>(&v); l && !l->hidden) out.push_back(l->text);
    // Buttons contribute displayedTitle(), so chips and menu buttons show up in the same list as
    // label texts. A button with a check mark appears as, for example, "✓ s4.sh".
    if (const auto* b = dynamic_cast<const UIButton*>(&v); b && !b->hidden) out.push_back(b->displayedTitle());
    // Depth-first and in subview order, so a parent's own text always comes before any text of its
    // children.
    for (const auto& s : v.subviews()) collectTexts(*s, out);
}
// Returns a fresh vector on each call, so two snapshots of the same row taken around an edit can
// be compared independently.
std::vector<std::string> texts(const UIView& v) {
    std::vector<std::string> out;
    collectTexts(v, out);
    return out;
}

// The shown arranged views of the server stack by role, or by text for headers.
std::vector<std::string> stackOutline(const UIStackView& stack) {
    // Only arranged subviews are outlined, not nested ones: one entry per card, header or row at
    // the stack's top level.
    std::vector<std::string> out;
    for (const auto& v : stack.arrangedSubviews()) {
        // Hidden arranged views are dropped entirely. For example, the server rows of unselected
        // servers behind a collapsed disclosure do not appear.
        if (v->hidden) continue;
        // A role wins over everything else. That is why rows read "serverRow:a" while headers
        // without a role fall through to their label text, such as "Selected · 1".
        if (!v->role.empty()) {
            out.push_back(v->role);
        } else if (const auto* l = dynamic_cast<const UILabel*>(v.get())) {
            out.push_back(l->text);
        } else {
            // Neither a role nor a label: the view's kind name keeps the entry visible, so an
            // unexpected view still changes the outline and fails the match.
            out.push_back(std::string(v->kindName()));
        }
    }
    return out;
}

// Flattens a menu into one line per entry, marking state and availability in the title. An action
// that is on gets " *", and a disabled one gets " (off)", as in "No suggestions yet (off)".
std::vector<std::string> menuTitles(const UIMenu& menu) {
    std::vector<std::string> out;
    for (const auto& e : menu.children) {
        // Each child is either an action or a submenu. Any non-action entry is taken as a submenu
        // by the std::get in the other branch.
        if (const auto* a = std::get_if<std::shared_ptr<UIAction>>(&e)) {
            out.push_back((*a)->title + ((*a)->state == UIAction::State::on ? " *" : "") +
                          ((*a)->disabled ? " (off)" : ""));
        } else {
            // std::get throws if the entry holds neither alternative, so an unexpected kind of
            // child fails the test loudly rather than being skipped.
            const auto& m = std::get<std::shared_ptr<UIMenu>>(e);
            // A submenu appears as its bracketed title followed by its children, each indented two
            // spaces. A submenu "Add" holding "me" flattens to "[Add]" and "  me", and nested
            // submenus indent further.
            out.push_back("[" + m->title + "]");
            // The recursive call indents its own children, so every extra level of nesting adds
            // another two spaces in front.
            for (auto& t : menuTitles(*m)) out.push_back("  " + t);
        }
    }
    return out;
}

// A shared folder's zip held once the folder is listed, until released (at the latest when it
// goes): what the scan will find is not known yet.
class HeldZip {
public:
    // Releasing in the destructor lets a scan still blocked in beforeCopying return when the test
    // ends, instead of waiting on a promise that is being destroyed.
    ~HeldZip() { release(); }
    tarvo::FolderZipOptions options() {
        tarvo::FolderZipOptions zip;
        // Runs inside the zip step, just before copying starts. It records that the step was
        // reached, then blocks that step until release() is called.
        zip.beforeCopying = [this] {
            // Set before blocking, so a test that polls reached() knows the scan is parked and can
            // inspect the screen in its not-yet-scanned state.
            reached_ = true;
            // Every copy that reaches this point waits on the same shared future. One release()
            // therefore lets all of them go.
            released_.wait();
        };
        return zip;
    }
    bool reached() const { return reached_; }
    // Safe to call more than once, from a test and again from the destructor. The exchange lets
    // only the first caller set the promise's value, since a second set_value would throw.
    void release() {
        if (!releasedOnce_.exchange(true)) release_.set_value();
    }

private:
    std::promise<void> release_;
    // Declared after release_, so the promise is already constructed when its future is taken.
    // Reordering these two members would call get_future on an unconstructed promise.
    std::shared_future<void> released_ = release_.get_future().share();
    // Atomic because it is written on the thread doing the zip and read on the test thread through
    // reached().
    std::atomic<bool> reached_{false};
    // Guards the single set_value, for the same cross-thread reason.
    std::atomic<bool> releasedOnce_{false};
};

class SharePresentationScreenTest : public ::testing::Test {
protected:
    // Every test in this fixture starts with three servers, a/Alpha, b/Beta and c/Gamma. The
    // screen opens on Alpha because the last-server key names "a".
    void SetUp() override {
        Json list = Json::array();
        for (const auto& [id, name] :
             std::vector<std::pair<std::string, std::string>>{{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}}) {
            list.push_back(env.server(id, name));
        }
        env.setServers(list);
        // Later tests rely on this: the screen's draft stays on "a" unless a test switches it
        // explicitly.
        env.appGroupDefaults().set("share.lastServerId", PropertyList(std::string("a")));
    }

    // Multi mode on Alpha and Beta with their stored drafts, and a shared folder holding the
    // files whose scan is held once the folder is listed: the rows are first drawn before the
    // scan has found any script, and the test releases the scan with `held`.
    tarvo::ShareViewController& openHeldProject(const std::vector<tarvo::share::Draft>& drafts, const std::string& file,
                                                const std::string& contents) {
        // The drafts are stored before the screen opens, so each row and the current draft load
        // from them on the first build.
        env.storeDrafts(drafts);
        // Multi mode with a and b selected means both rows are shown at once. A change to one row
        // can then be checked against the other.
        env.appGroupDefaults().set("share.serverMode", PropertyList(std::string("multi")));
        env.appGroupDefaults().set(
            "share.multiServerIds",
            PropertyList(PropertyList::Array{PropertyList(std::string("a")), PropertyList(std::string("b"))}));
        const auto folder = std::filesystem::path(shared.path()) / "shared";
        tarvo_test::writeFile(folder / file, contents);
        // The held zip must be installed before open, or the scan would run freely and the rows
        // would never be seen before scripts are found.
        env.setFolderZip(held.options());
        // Opens on the folder itself, so the artifact is a directory and its zip goes through the
        // held step.
        auto& c = *env.open({NSItemProvider::contentsOf(folder.string())});
        // Waits up to 20 seconds for the scan to park. After this the screen has listed the folder
        // but found no scripts yet.
        EXPECT_TRUE(env.mainQueue().runUntil([&] { return held.reached(); }, std::chrono::seconds(20)));
        // Rebuilds the screen from its current state, so the rows checked next reflect the loaded
        // drafts rather than the first build.
        redraw(c);
        return c;
    }

    // Returns nothing when the key is missing or not a string. The comparison with a literal in
    // the tests then fails instead of crashing.
    std::optional<std::string> stored(const char* key) { return env.appGroupDefaults().string(key); }
    // Reads an id list back from the app group, as the screen left it, in stored order.
    std::vector<std::string> storedIDs(const char* key) {
        std::vector<std::string> out;
        // A missing key or a non-array value yields an empty list. The empty selection test
        // depends on this, after the screen has written an empty array or removed the key.
        if (auto v = env.appGroupDefaults().object(key); v && v->asArray()) {
            // Non-string entries become "?" instead of being dropped, so a wrongly typed entry
            // still fails an ElementsAre match at its position.
            for (const auto& e : *v->asArray()) out.push_back(e.asString() ? *e.asString() : "?");
        }
        return out;
    }

    // Members are destroyed in reverse order, so held is released before shared and env go away.
    ShareTestEnvironment env;
    tarvo_test::TempDir shared{"screen-project"};
    HeldZip held;
};

TEST_F(SharePresentationScreenTest, ModeSelectionAndTheKeysTheyLeave) {
    // No drafts are stored and no server mode is set, so the screen starts in single mode on Alpha
    // with a text item named after "note".
    auto& c = *env.start({env.textItem("note")});
    auto& d = env.driver();
    EXPECT_TRUE(control<platform::UIStackView>(c, "multiServerStack")->hidden)
        << "single mode shows the server button instead";
    EXPECT_EQ(control<platform::UIButton>(c, "sendButton")->title(UIControlState::normal), "Send");

    // Nothing is remembered under multiServerIds, so switching to Multi selects only the screen's
    // current server, "a".
    d.chooseSegment(role(roles::serverModeControl), "Multi");
    // Both the mode and the selection are written to the app group as soon as they change, not
    // only on send.
    EXPECT_EQ(c.snapshot().selectedServerIDs, std::set<std::string>{"a"}) << "nothing remembered: the screen's server";
    EXPECT_EQ(stored("share.serverMode"), "multi");
    EXPECT_THAT(storedIDs("share.multiServerIds"), ElementsAre("a"));
    EXPECT_FALSE(control<platform::UIStackView>(c, "multiServerStack")->hidden);
    EXPECT_TRUE(control<platform::UIButton>(c, "serverButton")->hidden);
    // Card, count header, one row per selected server, then the disclosure for the unselected
    // ones. With one selection the header reads "Selected · 1".
    EXPECT_THAT(stackOutline(*control<platform::UIStackView>(c, "multiServerStack")),
                ElementsAre("deploySetCard", "Selected \u00B7 1", "serverRow:a", "otherServersDisclosure"));
    // The send title carries the number of selected servers, and the title label says "1 server"
    // in the singular.
    EXPECT_EQ(control<platform::UIButton>(c, "sendButton")->title(UIControlState::normal), "Send \u2192 1");
    EXPECT_EQ(control<platform::UILabel>(c, "titleLabel")->text, "note.txt \u2192 1 server");

    // The row's body selects and expands; the selection button only selects.
    d.tap("otherServersDisclosure");
    // Tapping the row's body adds b to the selection and expands it.
    d.tap("serverRow:b");
    // The select control only adds c: c ends selected but not expanded.
    d.tap("serverSelect:c");
    // The selection is a set, while the stored list below keeps the order a, b, c.
    EXPECT_EQ(c.snapshot().selectedServerIDs, (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(c.snapshot().expandedServerIDs, std::set<std::string>{"b"});
    EXPECT_THAT(storedIDs("share.multiServerIds"), ElementsAre("a", "b", "c"));
    EXPECT_EQ(c.snapshot().draft.serverId, "a") << "selecting never switches the screen";
    // With several servers selected, the status line lists their names joined by " · ".
    EXPECT_EQ(statusText(c), "Alpha \u00B7 Beta \u00B7 Gamma");
    EXPECT_EQ(control<platform::UIButton>(c, "sendButton")->title(UIControlState::normal), "Send \u2192 3");

    // The dispatch mode is stored as "oneByOne" under its own key, apart from the server mode.
    d.chooseSegment(role(roles::multiDispatchControl), "One by One");
    EXPECT_EQ(stored("share.multiDispatchMode"), "oneByOne");

    // Deselecting everything is allowed; the send is then disabled. Deselecting the server on the
    // screen leaves the screen on it.
    d.tap("serverSelect:a");
    EXPECT_EQ(c.snapshot().draft.serverId, "a");
    // Deselects b and c too, leaving an empty selection.
    for (const char* id : {"b", "c"}) d.tap(std::string("serverSelect:") + id);
    EXPECT_EQ(c.snapshot().draft.serverId, "a") << "with nothing selected the screen stays where it is";
    EXPECT_TRUE(c.snapshot().selectedServerIDs.empty());
    // Expansion is kept apart from selection: b stays expanded after it is deselected.
    EXPECT_EQ(c.snapshot().expandedServerIDs, std::set<std::string>{"b"}) << "deselecting never collapses";
    EXPECT_TRUE(storedIDs("share.multiServerIds").empty());
    // With zero servers the send is disabled and the title reads "Send → 0".
    EXPECT_FALSE(control<platform::UIButton>(c, "sendButton")->enabled);
    EXPECT_EQ(control<platform::UIButton>(c, "sendButton")->title(UIControlState::normal), "Send \u2192 0");
    EXPECT_EQ(statusText(c), "No server selected.");
    // ASSERT rather than EXPECT, because the next check dereferences this same front view. With
    // nothing selected, the card stays first and tells the user to select a server.
    ASSERT_EQ(control<platform::UIStackView>(c, "multiServerStack")->arrangedSubviews().front()->role, "deploySetCard")
        << "also with nothing selected";
    EXPECT_THAT(texts(*control<platform::UIStackView>(c, "multiServerStack")->arrangedSubviews().front()),
                ::testing::Contains(HasSubstr("Select at least one server")));

    // Back in Single, the single server key is written with the screen's server "a". The send is
    // enabled again even though the multi selection is empty.
    d.chooseSegment(role(roles::serverModeControl), "Single");
    EXPECT_EQ(stored("share.serverMode"), "single");
    EXPECT_EQ(stored("share.singleServerId"), "a");
    EXPECT_TRUE(control<platform::UIButton>(c, "sendButton")->enabled);
    EXPECT_EQ(c.snapshot().serverMode, tarvo::share::ServerMode::single);
    // Single is the first segment, index 0.
    EXPECT_EQ(control<platform::UISegmentedControl>(c, "serverModeControl")->selectedSegmentIndex, 0);
}

// The remembered servers are selected, without the screen's server: the screen stays where it
// is, and the send goes to the remembered servers only.
TEST_F(SharePresentationScreenTest, MultiModeTakesTheRememberedSelection) {
    // The remembered list holds an id, "gone", that is not among the servers, in the order c,
    // gone, b.
    env.appGroupDefaults().set(
        "share.multiServerIds",
        PropertyList(PropertyList::Array{PropertyList(std::string("c")), PropertyList(std::string("gone")),
                                         PropertyList(std::string("b"))}));
    auto& c = *env.start({env.textItem("note")});
    // The precondition: the screen opens on Alpha, which is not in the remembered list.
    ASSERT_EQ(c.snapshot().draft.serverId, "a");
    env.driver().chooseSegment(role(roles::serverModeControl), "Multi");
    // The unknown id is dropped and the screen's server "a" is not added: only b and c are
    // selected.
    EXPECT_EQ(c.snapshot().selectedServerIDs, (std::set<std::string>{"b", "c"}));
    EXPECT_EQ(c.snapshot().draft.serverId, "a");
    // The stored list is rewritten without "gone", here as b, c.
    EXPECT_THAT(storedIDs("share.multiServerIds"), ElementsAre("b", "c"));
    // The rows follow the same order, b before c, ahead of the disclosure.
    EXPECT_THAT(
        stackOutline(*control<platform::UIStackView>(c, "multiServerStack")),
        ElementsAre("deploySetCard", "Selected \u00B7 2", "serverRow:b", "serverRow:c", "otherServersDisclosure"));
}

TEST_F(SharePresentationScreenTest, SwitchingServersStoresTheDraftLeftAndRemembersTheNewOne) {
    // b's stored draft has an unzip action and a has none. This lets the switch show a different
    // recipe and a different destination.
    env.storeDrafts({uploadDraft("a", "sites/a"), uploadDraft("b", "sites/b", PostUploadAction::unzip)});
    auto& c = *env.start({env.fileItem("public.zip-archive", "site.zip")});
    auto& d = env.driver();
    // This edit exists only in the screen; it is not stored yet.
    d.replaceText(role(roles::destFolderField), "edited/a");
    // Choosing Beta from the server button's menu first stores a's edited draft, then loads b's.
    d.chooseMenuItem(role(roles::serverButton), {"Beta"});
    EXPECT_EQ(c.snapshot().draft.serverId, "b");
    EXPECT_EQ(control<platform::UITextField>(c, "destFolderField")->text, "sites/b");
    EXPECT_EQ(stored("share.singleServerId"), "b");
    // lastServerId still reads "a", because storing the draft being left is the last write for the
    // server change.
    EXPECT_EQ(stored("share.lastServerId"), "a") << "the draft left was stored last";
    // Reloads from the app group, not from the screen, which proves the edit was persisted under
    // "a".
    EXPECT_EQ(ServerDraftStore::load(env.appGroupDefaults()).byServer.at("a").destFolder, "edited/a");
    EXPECT_EQ(control<platform::UILabel>(c, "titleLabel")->text, "site.zip \u2192 Beta");
    EXPECT_EQ(control<platform::UILabel>(c, "itemsLabel")->text, "site.zip \u00B7 Upload + Unzip \u2192 Beta");
    // The second line warns that unzip replaces the folder named after the zip without its
    // extension: "site.zip" into "/sites/b" replaces "/sites/b/site".
    EXPECT_EQ(statusText(c), "Beta \u00B7 /sites/b \u00B7 no script\nUnzip replaces any folder /sites/b/site on Beta");

    // Back to a: the draft recorded in this share comes back as it was.
    d.chooseMenuItem(role(roles::serverButton), {"Alpha"});
    EXPECT_EQ(control<platform::UITextField>(c, "destFolderField")->text, "edited/a");
    EXPECT_EQ(control<platform::UIButton>(c, "postUploadButton")->displayedTitle(), "None");
}

TEST_F(SharePresentationScreenTest, TheCurrentRowShowsTheStoredDraftFromTheStart) {
    // The first build fills the rows before the draft reaches the controls; the rows are built
    // again afterwards so the current server's row and its recorded draft are the real draft.
    env.storeDrafts({uploadDraft("a", "sites/a", PostUploadAction::unzip)});
    env.appGroupDefaults().set("share.serverMode", PropertyList(std::string("multi")));
    env.appGroupDefaults().set("share.multiServerIds",
                               PropertyList(PropertyList::Array{PropertyList(std::string("a"))}));
    // Starts the screen with one server selected in multi mode, and a zip whose stored recipe is
    // Upload + Unzip.
    env.start({env.fileItem("public.zip-archive", "site.zip")});
    const auto row = env.driver().find("serverRow:a");
    // The collapsed row already shows the stored destination "/sites/a" with a leading slash, and
    // "no script".
    EXPECT_THAT(texts(*row), ::testing::Contains("/sites/a \u00B7 no script"));
    // Expanding shows the detail stack with the draft's destination and recipe.
    env.driver().tap("serverExpand:a");
    const auto detail = texts(*env.driver().find("serverDetail:a"));
    EXPECT_THAT(detail, ::testing::Contains("Destination: /sites/a"));
    EXPECT_THAT(detail, ::testing::Contains("Recipe: Upload + Unzip"));
}

TEST_F(SharePresentationScreenTest, RowsContextRunStatesAndDetails) {
    // a's destination "/" and b's destination " apps/demo/ " exercise normalisation. The first
    // shows as "root" and the second is trimmed to "/apps/demo".
    env.storeDrafts({uploadDraft("a", "/"), uploadDraft("b", " apps/demo/ ")});
    env.appGroupDefaults().set("share.serverMode", PropertyList(std::string("multi")));
    env.appGroupDefaults().set(
        "share.multiServerIds",
        PropertyList(PropertyList::Array{PropertyList(std::string("a")), PropertyList(std::string("b"))}));
    auto& c = *env.start({env.fileItem("public.zip-archive", "site.zip")});
    // No server answers here: each row says its send failed, in red.
    env.driver().tap("sendButton");
    env.runUntilIdle();
    for (const char* id : {"a", "b"}) {
        auto run = std::dynamic_pointer_cast<UILabel>(env.driver().find(std::string("serverRunState:") + id));
        ASSERT_TRUE(run) << id;
        // rfind(prefix, 0) == 0 checks that the run state starts with "Failed" whatever follows.
        EXPECT_EQ(run->text.rfind("Failed", 0), 0u) << run->text;
        EXPECT_EQ(run->textColor, UIColor::systemRed()) << id;
    }
    EXPECT_THAT(texts(*env.driver().find("serverRow:a")), ::testing::Contains("root \u00B7 no script"));

    auto row = env.driver().find("serverRow:a");
    // Only the current server's row gets the blue tint at alpha 0.10 and a 1-point border. Other
    // rows keep the grouped background.
    EXPECT_EQ(row->backgroundColor, UIColor::systemBlue().withAlphaComponent(0.10)) << "the current server";
    EXPECT_EQ(row->borderWidth, 1);
    EXPECT_EQ(env.driver().find("serverRow:b")->backgroundColor, UIColor::secondarySystemGroupedBackground());

    env.driver().tap("serverExpand:b");
    // ElementsAre also fixes the order of the detail lines. A draft with no command or working
    // directory shows "Entry: none" and "Run in: —".
    EXPECT_THAT(texts(*env.driver().find("serverDetail:b")),
                ElementsAre("Destination: /apps/demo", "Entry: none", "Recipe: Upload", "Run in: \u2014", "Notify: off",
                            "Plan"));
    // The detail stack's Plan opens the server: the screen switches to it and keeps it expanded.
    env.driver().tap("serverDetailPlan:b");
    EXPECT_EQ(c.snapshot().draft.serverId, "b");
    EXPECT_TRUE(c.snapshot().expandedServerIDs.count("b"));
    EXPECT_EQ(c.snapshot().selectedServerIDs, (std::set<std::string>{"a", "b"}));

    // A failed run anywhere makes the mood red with an orange send button.
    EXPECT_EQ(control<platform::UIButton>(c, "sendButton")->backgroundColor, UIColor::systemOrange());
    EXPECT_EQ(control<platform::UIStackView>(c, "actionDockCard")->borderColor->token(),
              UIColor::systemRed().withAlphaComponent(0.184).token());
    // Colours are compared by token, so a blend is checked by its inputs: red at 0.1 over the
    // grouped background.
    EXPECT_EQ(control<platform::UIStackView>(c, "actionDockCard")->backgroundColor->token(),
              "blend(systemRed,0.1,secondarySystemGroupedBackground)");
}

TEST_F(SharePresentationScreenTest, TheRowsFollowEveryEditAndEveryNewCandidate) {
    // A row keeps what it worked out while its server's draft and the insight's candidates stay
    // the same; an edit, or candidates that change, must still reach the row they change.
    tarvo::share::Draft b = uploadDraft("b", "apps/b", PostUploadAction::unzipThenRun);
    b.selectedScriptPaths = {"project/deploy.sh"};
    // The rows are drawn with the scan parked, so b's script is still unknown and its row says
    // "script not selected".
    auto& c = openHeldProject({uploadDraft("a", "sites/a"), b}, "project/deploy.sh", "#!/bin/sh\necho deployed\n");
    EXPECT_THAT(texts(*env.driver().find("serverRow:a")), ::testing::Contains("/sites/a \u00B7 no script"));
    EXPECT_THAT(texts(*env.driver().find("serverRow:b")), ::testing::Contains("/apps/b \u00B7 script not selected"));

    // The row views are kept so later lookups can be compared by pointer identity, to tell a
    // rebuilt row from a kept one.
    const auto rowABefore = env.driver().find("serverRow:a");
    const auto rowBBefore = env.driver().find("serverRow:b");
    // Appends "x" to the current draft's destination, which belongs to "a", making it "/sites/ax".
    env.driver().typeText(role(roles::destFolderField), "x");
    EXPECT_THAT(texts(*env.driver().find("serverRow:a")), ::testing::Contains("/sites/ax \u00B7 no script"));
    EXPECT_THAT(texts(*env.driver().find("serverRow:b")), ::testing::Contains("/apps/b \u00B7 script not selected"));
    // Only the edited server's row is made again.
    EXPECT_NE(env.driver().find("serverRow:a"), rowABefore);
    EXPECT_EQ(env.driver().find("serverRow:b"), rowBBefore);

    // The scan finds the script b's draft names: its row lists it instead.
    held.release();
    // Waits up to 60 seconds for the artifact card to show the scanned project, then drains the
    // queue so the rows pick up the new candidates.
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return cardShowsProject(c); }, std::chrono::seconds(60))) << env.dump();
    env.runUntilIdle();
    const auto rowB = texts(*env.driver().find("serverRow:b"));
    EXPECT_THAT(rowB, ::testing::Contains("/apps/b"));
    // Once its script is found, b's row lists it by number and file name ("1  deploy.sh") instead
    // of "script not selected".
    EXPECT_THAT(rowB, ::testing::Contains("1  deploy.sh"));
    // a's row still carries the unsaved edit from before the scan.
    EXPECT_THAT(texts(*env.driver().find("serverRow:a")), ::testing::Contains("/sites/ax \u00B7 no script"));
}

TEST_F(SharePresentationScreenTest, ARowsRecipeIsClearedWhenTheBaseCandidatesNoLongerHoldIt) {
    // Another server's remembered recipe runs a script this project does not have: once the scan
    // has found the project's own scripts, that server's row (and its draft) no longer runs it.
    tarvo::share::Draft b = uploadDraft("b", "apps/b", PostUploadAction::unzipThenRun);
    // b's recipe runs "bash './deploy.sh'" in the extracted folder, but the project written below
    // only has build.sh.
    b.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::extractedFolder;
    b.deployCommand = "bash './deploy.sh'";
    auto& c = openHeldProject({uploadDraft("a", "sites/a"), b}, "project/build.sh", "#!/bin/sh\necho built\n");
    // Before the scan, the row shows b's remembered command as it is.
    EXPECT_THAT(texts(*env.driver().find("serverRow:b")), ::testing::Contains("/apps/b \u00B7 bash './deploy.sh'"));

    held.release();
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return cardShowsProject(c); }, std::chrono::seconds(60))) << env.dump();
    env.runUntilIdle();
    // After the scan finds only build.sh, b's row no longer shows the remembered command.
    EXPECT_THAT(texts(*env.driver().find("serverRow:b")), ::testing::Contains("/apps/b \u00B7 no script"));
    // Opening b's plan moves the screen onto b's draft. An empty command view shows the recipe was
    // cleared in the draft as well.
    env.driver().tap("serverPlan:b");
    EXPECT_EQ(control<platform::UITextView>(c, "deployCommandTextView")->text, "");
}

// Multi mode on Alpha and Beta against the loopback server, Beta remembering a recipe that runs
// deploy.sh, and a shared project that holds build.sh alone: a Send made once the scan has found
// the project's scripts, before the remembered plans are resolved, takes the drafts the rows
// show, so Beta runs no script the project no longer holds.
class StaleRecipeSendTest : public ::testing::Test {
protected:
    // The loopback server accepts real uploads and records jobs, so this test can check what
    // actually reached the server.
    ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true}};
    tarvo_test::TempDir shared{"stale-recipe-project"};
    HeldZip held;
};

TEST_F(StaleRecipeSendTest, ASendBeforeThePlansAreResolvedTakesTheDraftsTheRowsShow) {
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    env.appGroupDefaults().set("share.lastServerId", PropertyList(std::string("a")));
    tarvo::share::Draft b = uploadDraft("b", "apps/b", PostUploadAction::unzipThenRun);
    b.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::extractedFolder;
    b.deployCommand = "bash './deploy.sh'";
    env.storeDrafts({uploadDraft("a", "sites/a"), b});
    env.appGroupDefaults().set("share.serverMode", PropertyList(std::string("multi")));
    env.appGroupDefaults().set(
        "share.multiServerIds",
        PropertyList(PropertyList::Array{PropertyList(std::string("a")), PropertyList(std::string("b"))}));
    const auto folder = std::filesystem::path(shared.path()) / "shared";
    // The project holds build.sh only, so b's remembered deploy.sh has no match once the scan
    // runs.
    tarvo_test::writeFile(folder / "project/build.sh", "#!/bin/sh\necho built\n");
    env.setFolderZip(held.options());
    auto& c = *env.open({NSItemProvider::contentsOf(folder.string())});
    // The zip is parked first and released right away. The test then stops the queue at the first
    // moment the scan's result is visible.
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return held.reached(); }, std::chrono::seconds(20)));
    held.release();
    // The plans are resolved off the main queue and adopted on it: stopped as soon as the scan
    // is published, the queue has not adopted them.
    ASSERT_TRUE(env.mainQueue().runUntil(
        [&] { return shownInsight(c).state.is(tarvo::share::ArtifactInsightState::Case::ready); },
        std::chrono::seconds(60)))
        << env.dump();
    // Confirms the window this test is about: the scan is published, but the remembered plans are
    // not adopted yet.
    ASSERT_FALSE(c.projectInsight().plansAreCurrent());
    redraw(c);
    EXPECT_THAT(texts(*env.driver().find("serverRow:b")), ::testing::Contains("/apps/b \u00B7 no script"));
    // The title says "Upload", not "Upload + Run", with two servers. The rows' drafts already
    // dropped b's run.
    EXPECT_EQ(control<platform::UIButton>(c, "sendButton")->title(UIControlState::normal), "Upload \u2192 2");

    // Calls the send directly, inside that window, rather than through a tap.
    c.sendTapped();
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return !c.isBusy(); }, std::chrono::seconds(60))) << env.dump();
    env.runUntilIdle();
    // b received the zip, named after the shared folder, under its destination "apps/b".
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::path(env.server()->filesRoot()) / "apps/b/shared.zip"))
        << env.dump();
    // The server recorded no job, so b's stale recipe did not run.
    EXPECT_EQ(env.server()->jobs(), Json::array()) << "no recipe ran: " << env.server()->jobs().dump();
}

// The app's list of servers may hold one server twice. Send goes to it once, and the mood (the
// send button's colour) weighs the runs it has recorded once: 13 successful runs of the selected
// script are teal, where twice as many would be green.
TEST(ShareMoodTargetsTest, AServerListedTwiceWeighsInTheMoodOnceAsSendGoesToItOnce) {
    ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true}};
    tarvo_test::TempDir shared{"mood-targets-project"};
    // The server list holds "a" twice with the same name; the selection below lists it once.
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("a", "Alpha")}));
    tarvo::share::Draft a = uploadDraft("a", "apps/a", PostUploadAction::unzipThenRun);
    a.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::extractedFolder;
    a.deployCommand = "bash './deploy.sh'";
    a.selectedScriptPaths = {"deploy.sh"};
    env.storeDrafts({a});
    env.appGroupDefaults().set("share.serverMode", PropertyList(std::string("multi")));
    env.appGroupDefaults().set("share.multiServerIds",
                               PropertyList(PropertyList::Array{PropertyList(std::string("a"))}));
    // The server's recommendation reports 13 runs of deploy.sh, with 0 as the third argument.
    env.server()->setRecommendation(recommendationReply("deploy.sh", 13, 0));
    const auto folder = std::filesystem::path(shared.path()) / "site";
    tarvo_test::writeFile(folder / "deploy.sh", "#!/bin/sh\necho deployed\n");
    auto& c = *env.start({NSItemProvider::contentsOf(folder.string())});
    // Waits up to 60 seconds until the recommendation for "a" has arrived, so the mood can take
    // its runs into account.
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return c.projectInsight().recommendationFor("a") != nullptr; },
                                         std::chrono::seconds(60)))
        << env.dump();
    env.runUntilIdle();
    redraw(c);
    const auto send = control<platform::UIButton>(c, "sendButton");
    // The count is 1: the duplicate entry does not add a second target.
    EXPECT_EQ(send->title(UIControlState::normal), "Upload + Run \u2192 1");
    ASSERT_TRUE(send->backgroundColor);
    // Teal matches 13 runs counted once. Counting the duplicate would double them to 26 and, per
    // the test's header, turn the button green.
    EXPECT_EQ(send->backgroundColor->token(), UIColor::systemTeal().token());
}

TEST_F(SharePresentationScreenTest, NoServersAndNoItems) {
    // Empty server list and an empty item list together: every control that needs a server or an
    // item must be inactive.
    env.setServers(Json::array());
    env.appGroupDefaults().set("share.serverMode", PropertyList(std::string("multi")));
    auto& c = *env.start({});
    // The server stack holds only the label saying there are no servers, with no card, header or
    // disclosure.
    EXPECT_THAT(stackOutline(*control<platform::UIStackView>(c, "multiServerStack")), ElementsAre("noServersLabel"));
    EXPECT_EQ(control<platform::UILabel>(c, "itemsLabel")->text, "No items.");
    EXPECT_EQ(statusText(c), "Nothing to share.");
    EXPECT_FALSE(control<platform::UIButton>(c, "sendButton")->enabled);
    EXPECT_FALSE(control<platform::UISegmentedControl>(c, "serverModeControl")->enabled);
    EXPECT_FALSE(control<platform::UIButton>(c, "browseFolderButton")->enabled);
    // Counts are zero and plural for both items and servers.
    EXPECT_EQ(control<platform::UILabel>(c, "titleLabel")->text, "0 items \u2192 0 servers");
}

TEST_F(SharePresentationScreenTest, RecipeMenusAndCommandTokens) {
    env.storeDrafts({uploadDraft("a", "sites/a")});
    auto& c = *env.start({env.fileItem("public.zip-archive", "site.zip")});
    auto& d = env.driver();
    // The recipe menu lists its four choices with the current one, None, marked " *".
    EXPECT_THAT(menuTitles(*control<platform::UIButton>(c, "postUploadButton")->menu),
                ElementsAre("None *", "Unzip", "Run", "Unzip + Run"));
    EXPECT_EQ(control<platform::UIButton>(c, "postUploadButton")->menu->title, "After upload recipe");

    // Choosing Unzip + Run sets the run folder to the extracted folder.
    d.chooseMenuItem(role(roles::postUploadButton), {"Unzip + Run"});
    EXPECT_EQ(c.snapshot().draft.deployWorkingDirectory, tarvo::share::PostUploadWorkingDirectory::extractedFolder);
    EXPECT_EQ(control<platform::UIButton>(c, "workingDirectoryButton")->displayedTitle(), "Run in: Extracted folder");
    // Three working-directory choices are offered while the recipe unzips.
    EXPECT_THAT(menuTitles(*control<platform::UIButton>(c, "workingDirectoryButton")->menu),
                ElementsAre("Upload folder", "Extracted folder *", "Custom path"));
    EXPECT_EQ(control<platform::UIButton>(c, "sendButton")->title(UIControlState::normal), "Upload + Run");
    // The advanced button appears once the recipe runs something. Its subtitle sums up the run
    // folder and that the command is automatic.
    EXPECT_FALSE(control<platform::UIButton>(c, "advancedUploadOptionsButton")->hidden);
    EXPECT_EQ(control<platform::UIButton>(c, "advancedUploadOptionsButton")->configuration->subtitle,
              "Extracted folder \u00B7 auto command");

    // Opens the advanced section, so the custom path field can be shown once its option is chosen.
    d.tap(role(roles::advancedUploadOptionsButton));
    EXPECT_EQ(control<platform::UIButton>(c, "advancedUploadOptionsButton")->displayedTitle(), "Hide advanced");
    d.chooseMenuItem(role(roles::workingDirectoryButton), {"Custom path"});
    EXPECT_FALSE(control<platform::UITextField>(c, "customWorkingDirectoryField")->hidden);
    // Choosing the same recipe again keeps the custom folder rather than resetting it to the
    // extracted one.
    d.chooseMenuItem(role(roles::postUploadButton), {"Unzip + Run"});
    EXPECT_EQ(c.snapshot().draft.deployWorkingDirectory, tarvo::share::PostUploadWorkingDirectory::custom)
        << "the same recipe keeps a custom folder";
    // Run without unzip has no extracted folder: the working directory falls back to the upload
    // folder, and that option leaves the menu.
    d.chooseMenuItem(role(roles::postUploadButton), {"Run"});
    EXPECT_EQ(c.snapshot().draft.deployWorkingDirectory, tarvo::share::PostUploadWorkingDirectory::uploadFolder);
    EXPECT_THAT(menuTitles(*control<platform::UIButton>(c, "workingDirectoryButton")->menu),
                ElementsAre("Upload folder *", "Custom path"));
    // The recipe change is stored in a's draft in the app group straight away.
    EXPECT_EQ(ServerDraftStore::load(env.appGroupDefaults()).byServer.at("a").postUploadAction, PostUploadAction::run);

    // A token replaces the selected text of the command.
    d.replaceText(role(roles::deployCommandTextView), "bash run.sh X");
    // The range {12, 1} selects "X", the character at index 12 of "bash run.sh X".
    control<platform::UITextView>(c, "deployCommandTextView")->selectedRange = {12, 1};
    // Tapping the token replaces exactly that selection, making "bash run.sh {extract}", and the
    // draft and status follow.
    d.tap("commandToken:{extract}");
    EXPECT_EQ(control<platform::UITextView>(c, "deployCommandTextView")->text, "bash run.sh {extract}");
    EXPECT_EQ(c.snapshot().draft.deployCommand, "bash run.sh {extract}");
    EXPECT_EQ(statusText(c), "Alpha \u00B7 /sites/a \u00B7 bash run.sh {extract}");
    // The recipe is marked as edited by hand: its row says so (the rows show in multi mode).
    d.chooseSegment(role(roles::serverModeControl), "Multi");
    EXPECT_THAT(texts(*d.find("serverRow:a")), ::testing::Contains("edited"));
}

TEST_F(SharePresentationScreenTest, TheLifetimeHeadingShowsExactlyWithItsControl) {
    env.storeDrafts({uploadDraft("a", "sites/a")});
    env.start({env.fileItem("public.zip-archive", "site.zip")});
    // Recipes are chosen in this order so every transition is covered: into and out of a run, and
    // the final "Unzip" after "Unzip + Run" checks the heading is removed again.
    for (const char* recipe : {"Run", "None", "Unzip", "Unzip + Run", "Unzip"}) {
        env.driver().chooseMenuItem(role(roles::postUploadButton), {recipe});
        // The whole screen dump is searched, so a heading or control anywhere on the screen
        // counts.
        const std::string screen = env.dump();
        const bool control = screen.find("#expectedLifetimeControl") != std::string::npos;
        // The lifetime control is present exactly when the recipe's name contains "Run".
        EXPECT_EQ(control, std::string(recipe).find("Run") != std::string::npos) << recipe;
        // The heading must be present if and only if the control is; a heading without its control
        // fails too.
        EXPECT_EQ(screen.find("Label \"Execution lifetime\"") != std::string::npos, control) << recipe << "\n"
                                                                                             << screen;
    }
}

TEST_F(SharePresentationScreenTest, SuggestionMenusReplaceAddAndClear) {
    // The stored default reply route has repeats and nine distinct tokens: inbox, me and t3 to t9.
    env.appGroupDefaults().set("emit.defaultReplyTo",
                               PropertyList(std::string("inbox me inbox, t3 t4 t5 t6 t7 t8 t9")));
    auto& c = *env.start({env.textItem("note")});
    auto& d = env.driver();
    ASSERT_TRUE(control<platform::UIButton>(c, "replyToSmartButton")->menu);
    EXPECT_EQ(control<platform::UITextField>(c, "replyToField")->rightView(),
              control<platform::UIButton>(c, "replyToSmartButton"));
    const auto titles = menuTitles(*control<platform::UIButton>(c, "replyToSmartButton")->menu);
    // Each suggestion appears once per submenu section, so "inbox" is counted twice although the
    // route holds it twice.
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "  inbox"), 2) << "once per section";
    // t8 is the eighth distinct token and is still offered; t9, the ninth, is not, so the
    // suggestions stop at eight.
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "  t8"), 2) << "eight suggestions";
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "  t9"), 0);
    // The other field has no history, so its menu holds one disabled placeholder.
    EXPECT_THAT(menuTitles(*control<platform::UIButton>(c, "onlyAgentsSmartButton")->menu),
                ElementsAre("No suggestions yet (off)"));

    // The field starts with the stored route exactly as written, repeats included.
    EXPECT_EQ(control<platform::UITextField>(c, "replyToField")->text, "inbox me inbox, t3 t4 t5 t6 t7 t8 t9")
        << "the default route, as stored";
    d.chooseMenuItem(role(roles::replyToSmartButton), {"Clear"});
    EXPECT_EQ(control<platform::UITextField>(c, "replyToField")->text, "");
    // Add appends with ", " and skips a token already present: adding "me" a second time leaves
    // "me, inbox".
    d.chooseMenuItem(role(roles::replyToSmartButton), {"Add", "me"});
    d.chooseMenuItem(role(roles::replyToSmartButton), {"Add", "inbox"});
    EXPECT_EQ(control<platform::UITextField>(c, "replyToField")->text, "me, inbox");
    d.chooseMenuItem(role(roles::replyToSmartButton), {"Add", "me"});
    EXPECT_EQ(control<platform::UITextField>(c, "replyToField")->text, "me, inbox");
    // Replace sets the field to the one token, and the draft follows.
    d.chooseMenuItem(role(roles::replyToSmartButton), {"Replace", "t3"});
    EXPECT_EQ(control<platform::UITextField>(c, "replyToField")->text, "t3");
    EXPECT_EQ(c.snapshot().draft.replyTo, "t3");
    // Text that is not a clean list can still be cleared from the menu, and the draft becomes
    // empty too.
    d.replaceText(role(roles::replyToField), "not, a ;; list");
    d.chooseMenuItem(role(roles::replyToSmartButton), {"Clear"});
    EXPECT_EQ(control<platform::UITextField>(c, "replyToField")->text, "");
    EXPECT_EQ(c.snapshot().draft.replyTo, "");
}

TEST_F(SharePresentationScreenTest, ArtifactCardStatesRailAndDetails) {
    env.storeDrafts({uploadDraft("a", "sites/a", PostUploadAction::unzip)});
    // A project of 40 files under "project", twelve of them scripts s0.sh to s11.sh, more than
    // the entry rail shows at once; its zip for the scan is held at first.
    const auto folder = std::filesystem::path(shared.path()) / "shared";
    // Twelve scripts, s0.sh to s11.sh, and 28 notes make 40 files, more scripts than the entry
    // rail shows in its compact form.
    for (int i = 0; i < 12; ++i) {
        tarvo_test::writeFile(folder / "project" / ("s" + std::to_string(i) + ".sh"),
                              "echo " + std::to_string(i) + "\n");
    }
    for (int i = 0; i < 28; ++i) {
        tarvo_test::writeFile(folder / "project/notes" / ("n" + std::to_string(i) + ".txt"), "note\n");
    }
    // The signature is computed before the held zip is installed, so this call is not parked. The
    // details checked later are compared against it.
    const auto signature = env.insightOf(folder.string()).projectSignature;
    ASSERT_TRUE(signature);
    env.setFolderZip(held.options());
    // Opens with the scan parked, so the card can be checked in its recognising state.
    auto& c = *env.open({NSItemProvider::contentsOf(folder.string())});
    auto& d = env.driver();
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return held.reached(); }, std::chrono::seconds(20)));
    redraw(c);
    // While parked, the card shows the recognising subtitle, hides its details button and uses a
    // blue tint.
    EXPECT_EQ(control<platform::UILabel>(c, "artifactSubtitleLabel")->text,
              "Recognizing project shape and entry points\u2026");
    EXPECT_TRUE(control<platform::UIButton>(c, "artifactDetailsButton")->hidden);
    EXPECT_EQ(control<platform::UIStackView>(c, "artifactCard")->backgroundColor->token(),
              "blend(systemBlue,0.09,secondarySystemGroupedBackground)");

    held.release();
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return cardShowsProject(c); }, std::chrono::seconds(60))) << env.dump();
    env.runUntilIdle();
    EXPECT_TRUE(control<platform::UILabel>(c, "artifactTitleLabel")->hidden);
    // "likely 9/12": nine of the twelve scripts are shown in the compact rail.
    EXPECT_EQ(control<platform::UILabel>(c, "artifactScriptsLabel")->text, "Entry \u00B7 likely 9/12");
    auto rail = std::dynamic_pointer_cast<UIStackView>(d.find("entryRail"));
    ASSERT_TRUE(rail);
    // Compact: three rows of three chips (9) and a chip for the remaining 12 - 9 = 3.
    ASSERT_EQ(rail->arrangedSubviews().size(), 4u) << "three rows of three and the more chip";
    EXPECT_EQ(std::dynamic_pointer_cast<UIButton>(rail->arrangedSubviews()[3])->displayedTitle(),
              "More likely entries \u00B7 +3");
    EXPECT_EQ(control<platform::UILabel>(c, "titleLabel")->text, "project \u2192 Alpha");
    // The hero subtitle begins with the file count, 40. The rest is not fixed by this test.
    EXPECT_EQ(control<platform::UILabel>(c, "heroSubtitleLabel")->text.rfind("40 files \u00B7 ", 0), 0u)
        << control<platform::UILabel>(c, "heroSubtitleLabel")->text;

    // Expanding shows all twelve, and the last chip becomes the one that collapses again.
    d.tap("moreEntriesChip");
    EXPECT_TRUE(c.snapshot().artifactScriptsExpanded);
    rail = std::dynamic_pointer_cast<UIStackView>(d.find("entryRail"));
    // Expanded: four rows of three, that is 12 chips, plus the "Compact entries" chip, making 5.
    ASSERT_EQ(rail->arrangedSubviews().size(), 5u);
    EXPECT_EQ(std::dynamic_pointer_cast<UIButton>(rail->arrangedSubviews()[4])->displayedTitle(), "Compact entries");

    // A chip picks the script: unzip then run it, marked as selected.
    d.tap("entryChip:project/s4.sh");
    EXPECT_EQ(c.snapshot().draft.postUploadAction, PostUploadAction::unzipThenRun);
    EXPECT_THAT(c.snapshot().draft.selectedScriptPaths, ElementsAre("project/s4.sh"));
    auto chip = std::dynamic_pointer_cast<UIButton>(d.find("entryChip:project/s4.sh"));
    EXPECT_EQ(chip->displayedTitle(), "\u2713 s4.sh");
    EXPECT_EQ(chip->borderWidth, 1.2);
    EXPECT_EQ(control<platform::UILabel>(c, "artifactScriptsLabel")->text,
              "Entry \u00B7 1 selected \u00B7 12/12 shown");
    EXPECT_EQ(control<platform::UILabel>(c, "itemsLabel")->text, "project \u00B7 Upload + Run \u2192 Alpha");
    // The unzip warning names the folder after the shared folder: "/sites/a/shared".
    EXPECT_EQ(statusText(c), "Alpha \u00B7 /sites/a \u00B7 s4.sh\nUnzip replaces any folder /sites/a/shared on Alpha");

    EXPECT_TRUE(control<platform::UILabel>(c, "artifactDetailsLabel")->hidden);
    d.tap(role(roles::artifactDetailsButton));
    EXPECT_FALSE(control<platform::UILabel>(c, "artifactDetailsLabel")->hidden);
    const std::string details = control<platform::UILabel>(c, "artifactDetailsLabel")->text;
    // The details start with the entry count and the project root. They end with 12-character
    // prefixes of the tree and script digests from the signature.
    EXPECT_EQ(details.rfind("entries 40\nroot project\nmarkers", 0), 0u) << details;
    EXPECT_TRUE(details.ends_with("\ntree " + signature->exactDigest.substr(0, 12) + " \u00B7 scripts " +
                                  signature->contentDigest.substr(0, 12)))
        << details;
    EXPECT_EQ(control<platform::UIButton>(c, "artifactDetailsButton")->configuration->image, "chevron.down");
    // Opening the details animates the artifact card over 0.18 seconds, the last animation
    // recorded.
    const auto& records = env.window().animator().records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().viewRole, "artifactCard");
    EXPECT_DOUBLE_EQ(records.back().duration, 0.18);

    // A project without a script.
    env.releaseController();
    const auto plain = std::filesystem::path(shared.path()) / "plain";
    tarvo_test::writeFile(plain / "project/index.html", "<h1>demo</h1>\n");
    auto& next = *env.start({NSItemProvider::contentsOf(plain.string())});
    // Started without a held zip, the scan has already finished by the time the card is checked.
    ASSERT_TRUE(cardShowsProject(next)) << env.dump();
    // With no scripts the label is just "Entry". The actions stack says there is no shell entry
    // point and that the upload can go on without a run.
    EXPECT_EQ(control<platform::UILabel>(next, "artifactScriptsLabel")->text, "Entry");
    EXPECT_THAT(texts(*control<platform::UIStackView>(next, "artifactActionsStack")),
                ElementsAre("No shell entry point", "Upload can continue without a run command."));
}

}  // namespace
}  // namespace share_test
