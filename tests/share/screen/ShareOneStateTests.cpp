// The share screen as one state, driven as a person would against the loopback server: the
// screen follows every edit (a fresh share on the same saved state reads the same), the
// servers are asked about the folder the screen shows, the regular-deploy fallback waits for a
// linked approval, a project made automatic at the server root keeps the root, a person's
// empty selection stands, and typing does not rewrite the last server.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIButton.h"
#include "tests/share/ShareTestEnvironment.h"
#include "tests/share/ShareTestSupport.h"
#include "tests/share/linked/NVKTicketFixtures.h"

namespace share_test {
namespace {

namespace roles = tarvo::share::roles;
using namespace platform;
using tarvo::share::PostUploadAction;
using tarvo::share::ServerMode;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Files = std::map<std::string, std::string>;

const Files kProject{{"deploy.sh", "echo deploy\n"}, {"build.sh", "echo build\n"}, {"package.json", "{}"}};

// Shared items made under the environment's home: the same files each time a share starts.
class SharedFiles {
public:
    explicit SharedFiles(const ShareTestEnvironment& env) : home_(env.home().path()) {}

    // The zip archive of the project, made once.
    std::shared_ptr<NSItemProvider> project() {
        if (zipPath_.empty()) {
            const std::filesystem::path folder = home_ / "project-src";
            for (const auto& [path, contents] : kProject) {
                std::filesystem::create_directories((folder / path).parent_path());
                std::ofstream(folder / path, std::ios::binary) << contents;
            }
            const std::filesystem::path out = home_ / "project-zip";
            std::filesystem::create_directories(out);
            const tarvo::TempItem item =
                tarvo::archiveDirectoryToTemp(URL::fileURL(folder.string()), "app.zip", out.string());
            zipPath_ = (out / "app.zip").string();
            std::filesystem::rename(item.url.path(), zipPath_);
        }
        return NSItemProvider::contentsOf(zipPath_);
    }
    // Where project() made the archive.
    const std::string& projectPath() const { return zipPath_; }
    // The zip archive of a project of twelve scripts, more than the entry rail shows at first.
    std::shared_ptr<NSItemProvider> manyScripts() {
        const std::filesystem::path folder = home_ / "scripts-src";
        const std::filesystem::path out = home_ / "scripts-zip";
        if (!std::filesystem::exists(out / "tools.zip")) {
            for (int i = 0; i < 12; ++i) {
                std::filesystem::create_directories(folder);
                std::ofstream(folder / ("s" + std::to_string(i) + ".sh"), std::ios::binary) << "echo " << i << "\n";
            }
            std::filesystem::create_directories(out);
            const tarvo::TempItem item =
                tarvo::archiveDirectoryToTemp(URL::fileURL(folder.string()), "tools.zip", out.string());
            std::filesystem::rename(item.url.path(), out / "tools.zip");
        }
        return NSItemProvider::contentsOf((out / "tools.zip").string());
    }
    // A photo with the deployment ticket of a linked batch that approves at the server.
    std::vector<std::shared_ptr<NSItemProvider>> linkedBatch(ShareTestEnvironment& env) {
        const std::filesystem::path folder = home_ / "linked";
        std::filesystem::create_directories(folder);
        const std::string ticket = (folder / "batch.nvk-deploy.json").string();
        writeFile(ticket, encodeCompact(nvkDeploymentTicket(env.server()->nvkApprovalURL("cap-1"))));
        const std::string photo = (folder / "photo.jpg").string();
        writeFile(photo, "\xFF\xD8\xFF\xE0 not much of a photo");
        return {NSItemProvider::contentsOf(photo), NSItemProvider::contentsOf(ticket)};
    }
    // A file that is not a project.
    std::shared_ptr<NSItemProvider> note() {
        const std::filesystem::path path = home_ / "shared" / "note.bin";
        if (!std::filesystem::exists(path)) {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << "\x01\x02 not a project";
        }
        return NSItemProvider::contentsOf(path.string());
    }

private:
    std::filesystem::path home_;
    std::string zipPath_;
};

Json recommendRequests(ShareTestEnvironment& env) { return env.server()->requestsTo("/api/jobs/recommend"); }

std::string destinationAsked(const Json& request) {
    return parseJson(request["body_text"].get<std::string>())["destination"].get<std::string>();
}

// The project's signature, as the share's scan works it out.
tarvo::ArtifactProjectSignature signatureOf(ShareTestEnvironment& env, SharedFiles& files) {
    files.project();
    const auto signature = env.insightOf(files.projectPath()).projectSignature;
    EXPECT_TRUE(signature);
    return signature.value_or(tarvo::ArtifactProjectSignature{});
}

// The memory's automatic preset of the project on the server: extract and run deploy.sh in folder.
void rememberPreset(ShareTestEnvironment& env, const std::string& server, const std::string& folder,
                    const tarvo::ArtifactProjectSignature& signature) {
    tarvo::SmartSharePresetMemoryStore memory(env.appGroupDefaults());
    memory.setAutomaticPreset(server, folder, signature, "unzipThenRun", "extractedFolder", "", "bash './deploy.sh'",
                              {"deploy.sh"}, {}, env.appGroupDefaults(),
                              tarvo::SmartSharePresetMemoryStore::EmptyFolder::serverRoot);
}

// The texts of a server row's opened details.
std::vector<std::string> detailLines(ShareTestEnvironment& env, const std::string& server) {
    std::vector<std::string> lines;
    auto detail = std::dynamic_pointer_cast<UIStackView>(env.driver().find("serverDetail:" + server));
    if (!detail) return lines;
    for (const auto& view : detail->arrangedSubviews()) {
        if (auto label = std::dynamic_pointer_cast<UILabel>(view)) lines.push_back(label->text);
    }
    return lines;
}

// A server's answer about the project that suggests a folder and no script.
Json suggestingFolder(const std::string& path) {
    Json destination = Json::object();
    destination["path"] = path;
    destination["score"] = 0.9;
    destination["evidence"] = Json::array({"used 3 times"});
    destination["successfulRunCount"] = 3;
    Json reply = recommendationReply("deploy.sh", 0, 0, "suggest", false, Json::array({destination}));
    reply["recommendations"] = Json::array();
    return reply;
}

// ---- The screen follows every edit.

// What only the view holds, which a fresh share is given again: the opened server rows (multi
// mode), the opened "Other servers", advanced options and notification options.
struct ViewChoices {
    std::set<std::string> expandedRows;
    bool otherServers = false;
    bool advanced = false;
    bool notifications = false;
};

// Opens what the choices open and is not open yet, where a person can reach it.
void applyViewChoices(ShareTestEnvironment& env, tarvo::ShareViewController& c, const ViewChoices& view) {
    env.runUntilIdle();
    // Shown, with nothing above it hidden (a row folded under "Other servers" is hidden).
    auto reachable = [&](std::string_view role) {
        std::shared_ptr<UIView> found;
        try {
            found = env.driver().find(role);
        } catch (const UIDriverError&) {
            return false;  // not on the screen at all
        }
        for (auto v = found; v; v = v->superview()) {
            if (v->hidden) return false;
        }
        return found != nullptr;
    };
    if (view.otherServers && !c.snapshot().otherServersExpanded && reachable(roles::otherServersDisclosure)) {
        env.driver().tap(roles::otherServersDisclosure);
    }
    if (c.snapshot().serverMode == ServerMode::multi) {
        for (const auto& id : view.expandedRows) {
            if (c.snapshot().expandedServerIDs.count(id) == 0 && reachable(roles::serverExpand(id))) {
                env.driver().tap(roles::serverExpand(id));
            }
        }
    }
    if (view.advanced && !c.snapshot().advancedUploadOptionsExpanded &&
        !control<platform::UIButton>(c, "advancedUploadOptionsButton")->hidden) {
        env.driver().tap(roles::advancedUploadOptionsButton);
    }
    if (view.notifications && !c.snapshot().notificationOptionsExpanded &&
        !control<platform::UIButton>(c, "notificationDisclosureButton")->hidden) {
        env.driver().tap(roles::notificationDisclosureButton);
    }
    env.runUntilIdle();
}

// An edit through the screen, on a share of two servers, a and b, that starts on a.
struct EditCase {
    enum class Mode { single, multi };  // the mode chosen before the edit (remembered)
    // A file that is no project, a project's zip, a text, a project of twelve scripts, a photo
    // with a linked batch's ticket.
    enum class Shared { file, project, text, scripts, linked };
    const char* name;
    Mode mode;
    Shared shared;
    tarvo::share::Draft stored;  // a's; b's uploads to "beta-drop"
    ViewChoices view;
    std::function<void(UIDriver&)> edit;
    int editedBadges;          // rows the edit marks "edited" (their recipe was edited by hand)
    std::string rowLine = "";  // the line of a's opened row the edit changes, as it reads after
    // What the Tarvo app and the server hold before the first share (route suggestions, the
    // server's answer about the project, its folders).
    std::function<void(ShareTestEnvironment&)> prepare = {};
    // Steps taken once the server has answered the edit (a folder's listing).
    std::vector<std::function<void(UIDriver&)>> afterReplies = {};
    // What the share does not save, which a fresh share is given again: the app group's strings it
    // reads in its place (the reply-to route, taken from the app's default at each share), and
    // the same steps (a linked target taken out, all scripts shown).
    std::map<std::string, std::string> freshDefaults = {};
    std::function<void(UIDriver&)> freshAlso = {};
    // The notice the edit leaves, which stands until the next change (a fresh share has none),
    // and a text the edited screen shows.
    std::string notice = "";
    std::string shows = "";
};

// The status line's text in a dump, and the dump without it.
std::string statusOf(const std::string& dump) {
    const std::string tag = "Label #statusLabel ";
    const auto at = dump.find(tag);
    if (at == std::string::npos) return "";
    const auto end = dump.find('\n', at);
    return parseJson(dump.substr(at + tag.size(), end - at - tag.size())).get<std::string>();
}
std::string withoutStatus(std::string dump) {
    const auto at = dump.find("Label #statusLabel ");
    if (at != std::string::npos) dump.erase(at, dump.find('\n', at) - at);
    return dump;
}

// The edit shows at once, and the screen then reads exactly as a fresh share that starts on what
// was saved, with the same view choices, shows it.
void expectAFreshShareReadsTheSame(const EditCase& c) {
    SCOPED_TRACE(c.name);
    // A linked batch's ticket is judged at a fixed present.
    const std::optional<double> now =
        c.shared == EditCase::Shared::linked ? std::optional<double>(kNowSeconds) : std::nullopt;
    ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true, .now = now}};
    SharedFiles files(env);
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    env.storeDrafts({c.stored, uploadDraft("b", "beta-drop")});
    env.appGroupDefaults().set("share.lastServerId", PropertyList("a"));
    if (c.prepare) c.prepare(env);
    auto items = [&] {
        switch (c.shared) {
            case EditCase::Shared::project: return std::vector{files.project()};
            case EditCase::Shared::text: return std::vector{env.textItem("hello from the clipboard")};
            case EditCase::Shared::scripts: return std::vector{files.manyScripts()};
            case EditCase::Shared::linked: return files.linkedBatch(env);
            case EditCase::Shared::file: break;
        }
        return std::vector{files.note()};
    };

    auto& first = *env.start(items());
    if (c.mode == EditCase::Mode::multi) env.driver().chooseSegment(roles::serverModeControl, "Multi");
    applyViewChoices(env, first, c.view);
    ASSERT_EQ(first.snapshot().draft.serverId, "a");
    if (c.mode == EditCase::Mode::multi) {
        ASSERT_EQ(first.snapshot().selectedServerIDs, (std::set<std::string>{"a"}));
    }
    const std::string before = env.dump();
    if (!c.rowLine.empty()) {
        EXPECT_THAT(detailLines(env, "a"), Not(Contains(c.rowLine)));
    }
    c.edit(env.driver());
    env.runUntilIdle();
    for (const auto& step : c.afterReplies) {
        step(env.driver());
        env.runUntilIdle();
    }
    if (!c.rowLine.empty()) {
        EXPECT_THAT(detailLines(env, "a"), Contains(c.rowLine)) << env.dump();
    }
    applyViewChoices(env, first, c.view);
    std::string edited = env.dump();
    EXPECT_NE(edited, before) << "the edit shows";
    // The one thing a fresh share cannot know: that the person edited a recipe in this one (the
    // row's origin badge). The recipe itself it reads from the saved draft.
    const std::string badge = "\n                      Label \"edited\" padded bg=secondaryLabel@0.1";
    int badges = 0;
    for (auto at = edited.find(badge); at != std::string::npos; at = edited.find(badge)) {
        edited.erase(at, badge.size());
        ++badges;
    }
    EXPECT_EQ(badges, c.editedBadges) << env.dump();
    if (!c.shows.empty()) {
        EXPECT_THAT(edited, HasSubstr(c.shows));
    }
    if (!c.notice.empty()) {
        EXPECT_THAT(statusOf(edited), StartsWith(c.notice)) << edited;
        edited = withoutStatus(edited);
    }
    env.releaseController();

    // The mode is a remembered choice: the fresh share finds it, and is given only the view and
    // what the share does not save.
    for (const auto& [key, value] : c.freshDefaults) env.appGroupDefaults().set(key, PropertyList(value));
    auto& fresh = *env.start(items());
    if (c.freshAlso) {
        c.freshAlso(env.driver());
        env.runUntilIdle();
    }
    applyViewChoices(env, fresh, c.view);
    EXPECT_EQ(c.notice.empty() ? env.dump() : withoutStatus(env.dump()), edited);
    env.releaseController();
}

// The drafts the edits start from.
struct StoredDrafts {
    tarvo::share::Draft dropping = uploadDraft("a", "drop");
    tarvo::share::Draft running = withCommand(uploadDraft("a", "drop", PostUploadAction::run));
    tarvo::share::Draft customFolder = inCustomFolder(running);
    tarvo::share::Draft keptRunning = keptRunningDraft(running);
    tarvo::share::Draft emitting = emittingDraft();
    tarvo::share::Draft extracting = extractingDraft();

    static tarvo::share::Draft withCommand(tarvo::share::Draft d) {
        d.deployCommand = "./start.sh";
        return d;
    }
    static tarvo::share::Draft inCustomFolder(tarvo::share::Draft d) {
        d.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::custom;
        d.deployCustomWorkingDirectory = "sites/current";
        return d;
    }
    static tarvo::share::Draft keptRunningDraft(tarvo::share::Draft d) {
        d.expectedLifetime = tarvo::ShareExpectedLifetime::persistent;
        d.notificationPolicy = tarvo::share::Draft::defaultNotificationPolicy(d.expectedLifetime);
        d.readinessRule = tarvo::share::Draft::defaultReadinessRule(d.expectedLifetime);
        return d;
    }
    static tarvo::share::Draft emittingDraft() {
        tarvo::share::Draft d;
        d.serverId = "a";
        d.kind = "memo";
        return d;
    }
    static tarvo::share::Draft extractingDraft() {
        tarvo::share::Draft d = uploadDraft("a", "sites/app", PostUploadAction::unzipThenRun);
        d.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::extractedFolder;
        d.deployCommand = "bash './deploy.sh'";
        d.selectedScriptPaths = {"deploy.sh"};
        return d;
    }
};

const ViewChoices kNothingOpened{};
const ViewChoices kRowA{.expandedRows = {"a"}};
const ViewChoices kAdvancedA{.expandedRows = {"a"}, .advanced = true};
const ViewChoices kNotificationsA{.expandedRows = {"a"}, .notifications = true};
const ViewChoices kAdvancedOnly{.advanced = true};
const ViewChoices kBothRows{.expandedRows = {"a", "b"}, .otherServers = true, .advanced = true};

// Types the text into the field and ends editing there.
std::function<void(UIDriver&)> typed(std::string_view field, std::string text, bool replacing = false) {
    return [field, text, replacing](UIDriver& d) {
        if (replacing) {
            d.replaceText(field, text);
        } else {
            d.typeText(field, text);
        }
        d.endEditing();
    };
}

// Every control that changes what is saved (a draft or a remembered choice), one edit each, and
// edits in sequence over both servers. Server a's row is opened, so the rows are compared in full.
// A control that changes only this share's screen (a linked target's capsule, the more chips, the
// card's details, the regular-deploy fallback) has its row too, the fresh share given the same
// tap. The disclosures (advanced and notification options, "Other servers", a row's chevron) are
// the view choices every row opens again. The return-result switch has no row: it shows only with
// a reply ticket and saves nothing; the only-agents suggestion menu has none (the start-up removes
// the setting it reads, which nothing writes again); the memory card's "Apply plan" has none of its
// own: the scan applies the project's automatic preset already, so a tap leaves the screen as it
// was. Send and Cancel end the share.
TEST(ShareOneStateTest, TheScreenFollowsEveryEdit) {
    using Mode = EditCase::Mode;
    using Shared = EditCase::Shared;
    const StoredDrafts s;
    const EditCase cases[] =
        {
            {"the recipe menu", Mode::multi, Shared::file, s.dropping, kRowA,
             [](UIDriver& d) { d.chooseMenuItem(roles::postUploadButton, {"Run"}); }, 1, "Recipe: Upload + Run"},
            {"the run-folder menu", Mode::multi, Shared::file, s.running, kAdvancedA,
             [](UIDriver& d) { d.chooseMenuItem(roles::workingDirectoryButton, {"Custom path"}); }, 1,
             "Run in: Custom path"},
            {"the lifetime control", Mode::multi, Shared::file, s.running, kAdvancedA,
             [](UIDriver& d) { d.chooseSegment(roles::expectedLifetimeControl, "Keep running"); }, 0},
            {"a notification switch", Mode::multi, Shared::project, s.extracting, kNotificationsA,
             [](UIDriver& d) { d.toggle("succeeded"); }, 0, "Notify: on"},
            {"the action segment, to Emit", Mode::multi, Shared::text, s.dropping, kRowA,
             [](UIDriver& d) { d.chooseSegment(roles::actionControl, "Emit"); }, 1},
            {"the action segment, to Upload", Mode::multi, Shared::text, s.emitting, kRowA,
             [](UIDriver& d) { d.chooseSegment(roles::actionControl, "Upload"); }, 1},
            {"the destination field", Mode::multi, Shared::file, s.dropping, kRowA,
             typed(roles::destFolderField, "//new/ "), 1, "Destination: /drop/new"},
            {"the kind field", Mode::multi, Shared::text, s.emitting, kRowA, typed(roles::kindField, " note", true), 0},
            {"the only-agents field", Mode::multi, Shared::text, s.emitting, kRowA,
             typed(roles::onlyAgentsField, " builder,,ops "), 0},
            {"the custom run folder", Mode::multi, Shared::file, s.customFolder, kAdvancedA,
             typed(roles::customWorkingDirectoryField, " {extract}//app/ ", true), 1},
            {"the deploy command", Mode::multi, Shared::file, s.running, kAdvancedA,
             typed(roles::deployCommandTextView, "\n./after.sh"), 1},
            {"a command token", Mode::multi, Shared::file, s.running, kAdvancedA,
             [](UIDriver& d) {
                 d.typeText(roles::deployCommandTextView, " ");
                 d.tap(roles::commandToken("{dir}"));
                 d.endEditing();
             },
             1},
            {"the readiness menu", Mode::multi, Shared::file, s.keptRunning, kAdvancedA,
             [](UIDriver& d) { d.chooseMenuItem(roles::readinessButton, {"Process survives 10 seconds"}); }, 0},
            {"the readiness value", Mode::multi, Shared::file, s.keptRunning, kAdvancedA,
             [](UIDriver& d) {
                 d.chooseMenuItem(roles::readinessButton, {"HTTP endpoint responds"});
                 typed(roles::readinessValueField, "http://127.0.0.1:8080/health")(d);
             },
             0},
            {.name = "a readiness text with spaces",
             .mode = Mode::multi,
             .shared = Shared::file,
             .stored = s.keptRunning,
             .view = kAdvancedA,
             .edit =
                 [](UIDriver& d) {
                     d.chooseMenuItem(roles::readinessButton, {"Log contains text"});
                     typed(roles::readinessValueField, "Server started on port")(d);
                 },
             .editedBadges = 0,
             .shows = "TextField #readinessValueField \"Server started on port\""},
            {"the open-on-next-launch switch", Mode::multi, Shared::file, s.dropping, kRowA,
             [](UIDriver& d) { d.toggle(roles::openOnNextLaunchSwitch); }, 0},
            {"an entry chip", Mode::multi, Shared::project, s.extracting, kRowA,
             [](UIDriver& d) { d.tap(roles::entryChip("build.sh")); }, 1},
            {"the server mode", Mode::single, Shared::file, s.dropping, kRowA,
             [](UIDriver& d) { d.chooseSegment(roles::serverModeControl, "Multi"); }, 0},
            {"the dispatch mode", Mode::multi, Shared::file, s.dropping, kRowA,
             [](UIDriver& d) { d.chooseSegment(roles::multiDispatchControl, "One by One"); }, 0},
            {"selecting a server", Mode::multi, Shared::file, s.dropping, kBothRows,
             [](UIDriver& d) { d.tap(roles::serverSelect("b")); }, 0},
            {"the server button's menu", Mode::single, Shared::file, s.running, kAdvancedOnly,
             [](UIDriver& d) { d.chooseMenuItem(roles::serverButton, {"Beta"}); }, 0},
            // The reply-to route, typed and taken from its suggestions (the app's default routes):
            // each share takes the route from the app's default, so the fresh share is given the
            // route the edit left.
            {.name = "the reply-to field",
             .mode = Mode::multi,
             .shared = Shared::text,
             .stored = s.emitting,
             .view = kRowA,
             .edit = typed(roles::replyToField, " me,, you "),
             .editedBadges = 0,
             .freshDefaults = {{"emit.defaultReplyTo", "me, you"}}},
            {.name = "a suggestion menu",
             .mode = Mode::multi,
             .shared = Shared::text,
             .stored = s.emitting,
             .view = kRowA,
             .edit =
                 [](UIDriver& d) {
                     d.chooseMenuItem(roles::replyToSmartButton, {"Replace", "me"});
                 },
             .editedBadges = 0,
             .prepare =
                 [](ShareTestEnvironment& env) {
                     env.appGroupDefaults().set("emit.defaultReplyTo", PropertyList("inbox, me"));
                 },
             .freshDefaults = {{"emit.defaultReplyTo", "me"}}},
            // A server's plan, from its row and from its opened details: the screen goes to b,
            // which joins the send; a is taken out, so a fresh share starts on b.
            {.name = "the row's Plan button",
             .mode = Mode::multi,
             .shared = Shared::file,
             .stored = s.dropping,
             .view = kBothRows,
             .edit =
                 [](UIDriver& d) {
                     d.tap(roles::serverPlan("b"));
                     d.tap(roles::serverSelect("b"));
                     d.tap(roles::serverSelect("a"));
                 },
             .editedBadges = 0},
            {.name = "the detail's Plan button",
             .mode = Mode::multi,
             .shared = Shared::file,
             .stored = s.running,
             .view = kBothRows,
             .edit =
                 [](UIDriver& d) {
                     d.tap(roles::serverDetailPlan("b"));
                     d.tap(roles::serverSelect("b"));
                     d.tap(roles::serverSelect("a"));
                 },
             .editedBadges = 0},
            // The folder a server suggests, and the folder picked on the server.
            {.name = "the destination suggestion",
             .mode = Mode::multi,
             .shared = Shared::project,
             .stored = s.extracting,
             .view = kRowA,
             .edit = [](UIDriver& d) { d.tap(roles::destinationSuggestionButton); },
             .editedBadges = 0,
             .rowLine = "Destination: /sites/suggested",
             .prepare =
                 [](ShareTestEnvironment& env) {
                     env.server()->setRecommendation(suggestingFolder("sites/suggested"));
                 }},
            {.name = "the picker's Use Here",
             .mode = Mode::multi,
             .shared = Shared::file,
             .stored = s.dropping,
             .view = kRowA,
             .edit = [](UIDriver& d) { d.tap(roles::browseFolderButton); },
             .editedBadges = 1,
             .rowLine = "Destination: /drop/sub",
             .prepare =
                 [](ShareTestEnvironment& env) {
                     std::filesystem::create_directories(std::filesystem::path(env.server()->filesRoot()) / "drop/sub");
                 },
             .afterReplies = {[](UIDriver& d) { d.tap("sub"); }, [](UIDriver& d) { d.tap("Use Here"); }}},
            // What a share keeps for itself: a linked target taken out, all scripts shown.
            {.name = "a linked target's capsule",
             .mode = Mode::single,
             .shared = Shared::linked,
             .stored = s.dropping,
             .view = kNothingOpened,
             .edit = [](UIDriver& d) { d.tap(roles::linkedTarget("t2")); },
             .editedBadges = 0,
             .freshAlso = [](UIDriver& d) { d.tap(roles::linkedTarget("t2")); }},
            {.name = "the entry rail's more chip",
             .mode = Mode::multi,
             .shared = Shared::scripts,
             .stored = s.dropping,
             .view = kRowA,
             .edit = [](UIDriver& d) { d.tap(roles::moreEntriesChip); },
             .editedBadges = 0,
             .freshAlso = [](UIDriver& d) { d.tap(roles::moreEntriesChip); }},
            // The script chips of a's opened row, as the card's.
            {"a row's entry chip", Mode::multi, Shared::project, s.extracting, kRowA,
             [](UIDriver& d) { d.tap(roles::serverEntryChip("a", "build.sh")); }, 1},
            {.name = "a row's more chip",
             .mode = Mode::multi,
             .shared = Shared::scripts,
             .stored = s.dropping,
             .view = kRowA,
             .edit = [](UIDriver& d) { d.tap(roles::serverMoreEntriesChip("a")); },
             .editedBadges = 0,
             .freshAlso =
                 [](UIDriver& d) {
                     d.tap(roles::serverExpand("a"));
                     d.tap(roles::serverMoreEntriesChip("a"));
                 }},
            {.name = "the card's details",
             .mode = Mode::multi,
             .shared = Shared::project,
             .stored = s.extracting,
             .view = kRowA,
             .edit = [](UIDriver& d) { d.tap(roles::artifactDetailsButton); },
             .editedBadges = 0,
             .freshAlso = [](UIDriver& d) { d.tap(roles::artifactDetailsButton); }},
            {.name = "the regular-deploy fallback",
             .mode = Mode::single,
             .shared = Shared::linked,
             .stored = s.dropping,
             .view = kNothingOpened,
             .edit = [](UIDriver& d) { d.tap(roles::linkedDeploymentFallbackButton); },
             .editedBadges = 0,
             .freshAlso = [](UIDriver& d) { d.tap(roles::linkedDeploymentFallbackButton); },
             .notice = "Regular Tarvo deploy enabled."},
            // Made automatic, the setup is the project's preset: the button offers to update it.
            {.name = "making the setup automatic",
             .mode = Mode::single,
             .shared = Shared::project,
             .stored = s.extracting,
             .view = kNothingOpened,
             .edit = [](UIDriver& d) { d.tap(roles::makeAutomaticButton); },
             .editedBadges = 0,
             .notice = "Automatic preset updated",
             .shows = "Button #makeAutomaticButton \"Update automatic preset\""},
            // a's recipe, b joins, a leaves (the screen moves to b), then b's destination.
            {
                "edits in sequence over both servers", Mode::multi, Shared::file, s.dropping, kBothRows,
                [](UIDriver& d) {
                    d.chooseMenuItem(roles::postUploadButton, {"Run"});
                    d.tap(roles::advancedUploadOptionsButton);
                    typed(roles::deployCommandTextView, "./serve.sh")(d);
                    d.chooseSegment(roles::expectedLifetimeControl, "Keep running");
                    d.chooseMenuItem(roles::readinessButton, {"Log contains text"});
                    typed(roles::readinessValueField, "listening")(d);
                    d.toggle(roles::openOnNextLaunchSwitch);
                    d.tap(roles::serverSelect("b"));
                    d.tap(roles::serverSelect("a"));
                    d.tap(roles::serverPlan("b"));
                    typed(roles::destFolderField, "/beta")(d);
                },
                2},
        };
    for (const auto& c : cases) expectAFreshShareReadsTheSame(c);
}

// ---- The recommendation asks about the folder on the screen.

TEST(ShareOneStateTest, TheServerIsAskedAboutTheFolderTheRememberedPlanShows) {
    ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true}};
    SharedFiles files(env);
    env.setServers(Json::array({env.server("a", "Alpha")}));
    const tarvo::ArtifactProjectSignature signature = signatureOf(env, files);
    rememberPreset(env, "a", "apps/p", signature);
    env.appGroupDefaults().removeObject(tarvo::share::ServerDraftStore::defaultsKey);
    env.server()->reset();

    auto& c = *env.start({files.project()});
    EXPECT_EQ(control<platform::UITextField>(c, "destFolderField")->text, "apps/p") << env.dump();
    const Json requests = recommendRequests(env);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(destinationAsked(requests[requests.size() - 1]), "apps/p");
}

// ---- The regular-deploy fallback waits for a linked approval.

// One by one, each target's approval waits for the person's answer: while it is asked, the send
// goes on and the fallback is off; once the send has ended, it is offered again.
TEST(ShareOneStateTest, TheRegularDeployFallbackIsOffWhileTheApprovalRuns) {
    ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true, .now = kNowSeconds}};
    env.setServers(Json::array({env.server("a", "Alpha server")}));
    env.appGroupDefaults().set("share.multiDispatchMode", PropertyList(std::string("oneByOne")));
    tarvo_test::TempDir folder{"one-state-nvk"};
    const std::string ticketPath = (folder / "batch.nvk-deploy.json").string();
    writeFile(ticketPath, encodeCompact(nvkDeploymentTicket(env.server()->nvkApprovalURL("cap-1"))));
    const std::string photoPath = (folder / "photo.jpg").string();
    writeFile(photoPath, "\xFF\xD8\xFF\xE0 not much of a photo");
    auto& c = *env.start({NSItemProvider::contentsOf(photoPath), NSItemProvider::contentsOf(ticketPath)});
    ASSERT_TRUE(c.snapshot().linkedDeployment.has_value());
    // The button as the turn left it (beneath an alert the driver cannot reach it).
    auto fallback = [&] {
        env.driver().dump();
        return control<platform::UIButton>(c, "linkedDeploymentFallbackButton");
    };
    ASSERT_TRUE(fallback()->enabled);

    env.driver().tap(roles::sendButton);
    env.runUntilIdle();
    for (const char* asked : {"Deploy 1 of 2?", "Deploy 2 of 2?"}) {
        SCOPED_TRACE(asked);
        auto alert = std::dynamic_pointer_cast<UIAlertController>(c.presentedViewController());
        ASSERT_TRUE(alert) << env.dump();
        EXPECT_EQ(alert->title, asked);
        EXPECT_TRUE(c.isBusy());
        EXPECT_FALSE(fallback()->enabled) << env.dump();
        env.driver().answerAlert("Skip");
        env.runUntilIdle();
    }
    EXPECT_FALSE(c.isBusy());
    EXPECT_EQ(statusText(c), "No target was approved.");
    EXPECT_TRUE(fallback()->enabled) << env.dump();
    env.driver().tap(roles::linkedDeploymentFallbackButton);
    env.runUntilIdle();
    EXPECT_FALSE(c.snapshot().linkedDeployment.has_value());
}

// ---- Made automatic at the server root.

TEST(ShareOneStateTest, MadeAutomaticAtTheServerRootTheNextShareShowsTheRoot) {
    for (const char* root : {"", "/"}) {
        SCOPED_TRACE(std::string("folder \"") + root + "\"");
        ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true}};
        SharedFiles files(env);
        env.setServers(Json::array({env.server("a", "Alpha")}));
        tarvo::share::Draft d = uploadDraft("a", "sites/app", PostUploadAction::unzipThenRun);
        d.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::extractedFolder;
        d.deployCommand = "bash './deploy.sh'";
        d.selectedScriptPaths = {"deploy.sh"};
        env.storeDrafts({d});
        {
            auto& c = *env.start({files.project()});
            env.driver().replaceText(roles::destFolderField, root);
            env.driver().endEditing();
            env.runUntilIdle();
            env.driver().tap(roles::makeAutomaticButton);
            env.runUntilIdle();
            EXPECT_THAT(statusText(c), StartsWith("Automatic preset updated")) << env.dump();
            env.releaseController();
        }
        tarvo::SmartSharePresetMemoryStore stored(env.appGroupDefaults());
        ASSERT_EQ(stored.presets().size(), 1u);
        EXPECT_EQ(stored.presets()[0].destinationFolder, "") << "the root, not a folder of uploads";

        // The next share, with no draft of its own, is prepared by the preset: at the root.
        env.appGroupDefaults().removeObject(tarvo::share::ServerDraftStore::defaultsKey);
        auto& next = *env.start({files.project()});
        EXPECT_EQ(control<platform::UITextField>(next, "destFolderField")->text, "") << env.dump();
        EXPECT_EQ(next.snapshot().draft.deployCommand, "bash './deploy.sh'");
        EXPECT_FALSE(control<platform::UIStackView>(next, "smartPlanCard")->hidden);
        EXPECT_THAT(control<platform::UILabel>(next, "smartPlanSubtitleLabel")->text, StartsWith("/ \u00B7 "));
        ASSERT_TRUE(control<platform::UIButton>(next, "smartPlanApplyButton")->configuration);
        EXPECT_EQ(control<platform::UIButton>(next, "smartPlanApplyButton")->configuration->title, "Use /");
        env.releaseController();
    }
}

// ---- A person's empty selection stands.

// Without a remembered mode, two servers with a plan put the share in multi mode on both; the
// person takes both out, and no later refresh (a reply, plans resolved anew) puts them back.
TEST(ShareOneStateTest, DeselectingEveryServerStaysThroughLaterRefreshes) {
    ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true}};
    SharedFiles files(env);
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    const tarvo::ArtifactProjectSignature signature = signatureOf(env, files);
    for (const char* server : {"a", "b"}) rememberPreset(env, server, "sites/app", signature);
    for (const auto& key : env.appGroupDefaults().keys()) {
        if (key.find("serverMode") != std::string::npos || key.find("ServerId") != std::string::npos) {
            env.appGroupDefaults().removeObject(key);
        }
    }

    auto& c = *env.start({files.project()});
    ASSERT_EQ(c.snapshot().serverMode, ServerMode::multi) << env.dump();
    ASSERT_EQ(c.snapshot().selectedServerIDs, (std::set<std::string>{"a", "b"}));
    env.driver().tap(roles::serverSelect("a"));
    env.runUntilIdle();
    env.driver().tap(roles::serverSelect("b"));
    env.runUntilIdle();
    ASSERT_TRUE(c.snapshot().selectedServerIDs.empty());

    // A new folder is a new question; the reply refreshes the plans.
    env.server()->reset();
    env.driver().typeText(roles::destFolderField, "x");
    env.runUntilIdle();
    EXPECT_FALSE(recommendRequests(env).empty()) << "a reply came";
    EXPECT_TRUE(c.snapshot().selectedServerIDs.empty());
    EXPECT_EQ(c.snapshot().serverMode, ServerMode::multi);

    // The memory changes (Beta, chosen again, is made automatic, then left out once more before
    // the queue turns): the plans are resolved anew and applied.
    env.driver().tap(roles::serverSelect("b"));
    env.driver().tap(roles::makeAutomaticButton);
    env.driver().tap(roles::serverSelect("b"));
    env.runUntilIdle();
    EXPECT_TRUE(c.snapshot().selectedServerIDs.empty());
    EXPECT_THAT(env.dump(), HasSubstr("Deploy set \u00B7 0"));
}

// ---- Typing does not rewrite the last server.

// The draft is stored at every keystroke; the last server is written once at most. Between
// keystrokes another share stores its own last server, which this share must not write over.
TEST(ShareOneStateTest, TypingWritesTheLastServerOnceAtMost) {
    ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true}};
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    env.storeDrafts({uploadDraft("a", "")});
    auto& c = *env.start({env.textItem("hello")});
    ASSERT_EQ(c.snapshot().draft.serverId, "a");
    int writes = 0;
    const std::string typed = "abcde";
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const std::string other = "other-" + std::to_string(i);
        env.appGroupDefaults().set("share.lastServerId", PropertyList(other));
        env.driver().typeText(roles::destFolderField, typed.substr(i, 1));
        env.runUntilIdle();
        if (env.appGroupDefaults().string("share.lastServerId") != other) ++writes;
    }
    EXPECT_EQ(c.snapshot().draft.destFolder, "abcde");
    EXPECT_LE(writes, 1);
}

}  // namespace
}  // namespace share_test
