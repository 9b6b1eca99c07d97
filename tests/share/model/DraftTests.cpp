// The per-server draft and its store, read and written through a real defaults suite (SQLite
// in a private Tarvo home): lenient defaults, strict types, the all-or-nothing load, and the
// writer's text read back equal.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TarvoShareExtension/Share/Model/Draft.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"

namespace tarvo::share {
namespace {

using platform::Json;
using platform::PropertyList;
using platform::UserDefaults;
using E = ShareRunNotificationEvent;
using Kind = ShareReadinessRule::Kind;

// The expectedStatus default of 200 matches the shape of a stored "none" rule, so rule(Kind::none,
// 0) equals what a fresh draft holds.
ShareReadinessRule rule(Kind kind, std::int64_t seconds, std::string pattern = "", std::string url = "",
                        std::int64_t expectedStatus = 200) {
    ShareReadinessRule r;
    r.kind = kind;
    r.seconds = seconds;
    r.pattern = std::move(pattern);
    r.url = std::move(url);
    r.expectedStatus = expectedStatus;
    return r;
}

// What an empty stored object stands for, spelled out rather than taken from the code.
Draft emptyObjectDraft() {
    Draft d;
    d.serverId = "";
    d.action = ShareAction::emit;
    d.kind = "clipboard";
    d.replyTo = "";
    d.onlyAgents = "";
    d.destFolder = "";
    d.openOnNextLaunch = false;
    d.postUploadAction = PostUploadAction::none;
    d.deployWorkingDirectory = PostUploadWorkingDirectory::uploadFolder;
    d.deployCustomWorkingDirectory = "";
    d.deployCommand = "";
    d.selectedScriptPaths = {};
    d.expectedLifetime = ShareExpectedLifetime::finite;
    // Three events make up the default policy of a finite draft. A persistent one adds two more.
    d.notificationPolicy = {{E::waitingForInput, E::degraded, E::failed}};
    d.notificationPolicyCustomized = false;
    d.readinessRule = rule(Kind::none, 0);
    return d;
}

// Decodes a single draft straight from JSON text, without going through the stored-store format.
Draft decode(const std::string& text) { return Draft::fromJson(platform::parseJson(text)); }

// Each test reads and writes a real defaults suite through the home given by HomeTest. A null
// suite stops the test before any access.
class DraftStoreTest : public tarvo_test::HomeTest {
protected:
    void SetUp() override {
        suite_ = UserDefaults::suite("group.test.tarvo");
        ASSERT_NE(suite_, nullptr);
    }

    // Writes raw text under the store's key, so load has to parse whatever was put there, well
    // formed or not.
    void storeText(const std::string& text) { suite_->set(ServerDraftStore::defaultsKey, PropertyList(text)); }
    ServerDraftStore load() const { return ServerDraftStore::load(*suite_); }

    std::shared_ptr<UserDefaults> suite_;
};

TEST(DraftDecoding, MissingAndNullKeysTakeTheirDefaults) {
    EXPECT_EQ(decode("{}"), emptyObjectDraft());
    // Null counts as missing, and an unknown key such as "somethingNewer" is ignored rather than
    // rejected.
    EXPECT_EQ(decode(R"({"serverId":null,"action":null,"kind":null,"openOnNextLaunch":null,
                         "postUploadAction":null,"deployWorkingDirectory":null,"selectedScriptPaths":null,
                         "expectedLifetime":null,"notificationPolicy":null,"readinessRule":null,
                         "somethingNewer":{"x":1}})"),
              emptyObjectDraft());

    // A persistent lifetime changes two defaults. The policy gains stoppedUnexpectedly and lost,
    // and the rule becomes "survived" for 3 seconds.
    Draft persistent = emptyObjectDraft();
    persistent.expectedLifetime = ShareExpectedLifetime::persistent;
    persistent.notificationPolicy = {{E::waitingForInput, E::degraded, E::failed, E::stoppedUnexpectedly, E::lost}};
    persistent.readinessRule = rule(Kind::survived, 3);
    EXPECT_EQ(decode(R"({"expectedLifetime":"persistent"})"), persistent);

    // A stored persistent draft keeps its "none" rule; only the initialiser upgrades it.
    const std::string storedNone =
        R"({"expectedLifetime":"persistent","readinessRule":{"kind":"none","seconds":0,"pattern":"","url":"","expectedStatus":200}})";
    // Decoding keeps the stored "none" rule, while Draft::normalized turns it into the persistent
    // default.
    EXPECT_EQ(decode(storedNone).readinessRule, rule(Kind::none, 0));
    EXPECT_EQ(Draft::normalized(decode(storedNone)).readinessRule, rule(Kind::survived, 3));

    // Present values are taken as read: an empty event set, a command with its blanks.
    Draft read = decode(R"({"notificationPolicy":{"events":[]},"deployCommand":"  bash './x.sh'\r\n",
                            "readinessRule":{"kind":"log_contains","seconds":0,"pattern":"ready","url":"","expectedStatus":0}})");
    EXPECT_TRUE(read.notificationPolicy.events.empty());
    EXPECT_EQ(read.deployCommand, "  bash './x.sh'\r\n");
    EXPECT_EQ(read.readinessRule, rule(Kind::logContains, 0, "ready", "", 0));
}

// A stored extractedFolder is kept only when the action unzips, and it is also the default for the
// unzip actions. With run or none it falls back to uploadFolder. Explicit custom and uploadFolder
// choices stay as read.
TEST(DraftDecoding, WorkingDirectoryFollowsTheActionRead) {
    using W = PostUploadWorkingDirectory;
    struct Case {
        const char* json;
        W expected;
    };
    const std::vector<Case> cases = {
        {R"({"postUploadAction":"run","deployWorkingDirectory":"extractedFolder"})", W::uploadFolder},
        {R"({"postUploadAction":"none","deployWorkingDirectory":"extractedFolder"})", W::uploadFolder},
        {R"({"postUploadAction":"unzip","deployWorkingDirectory":"extractedFolder"})", W::extractedFolder},
        {R"({"postUploadAction":"unzipThenRun","deployWorkingDirectory":"extractedFolder"})", W::extractedFolder},
        {R"({"postUploadAction":"unzipThenRun"})", W::extractedFolder},
        {R"({"postUploadAction":"unzip"})", W::extractedFolder},
        {R"({"postUploadAction":"run"})", W::uploadFolder},
        {R"({"postUploadAction":"run","deployWorkingDirectory":"custom"})", W::custom},
        {R"({"postUploadAction":"unzip","deployWorkingDirectory":"uploadFolder"})", W::uploadFolder},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.json).deployWorkingDirectory, c.expected) << c.json;
}

TEST(DraftDecoding, CustomDirectoryAndScriptPathsAreCleanedOnRead) {
    // The custom directory is trimmed and its NUL character is dropped, even mid-word. Script
    // paths get backslashes turned into slashes and outer slashes removed, and blank entries are
    // dropped. Duplicates are compared without regard to case, and the first spelling is kept, so
    // "scripts/run.sh/" and "TOOLS\\B.SH" are removed.
    Draft d = decode(R"({"deployCustomWorkingDirectory":" {extract}/bu\u0000ild\n",
                         "selectedScriptPaths":["\\Scripts\\Run.sh","scripts/run.sh/"," ","tools/b.sh","TOOLS\\B.SH"]})");
    EXPECT_EQ(d.deployCustomWorkingDirectory, "{extract}/build");
    EXPECT_EQ(d.selectedScriptPaths, (std::vector<std::string>{"Scripts/Run.sh", "tools/b.sh"}));
}

// What is read once reads back the same after it is stored: a path with blanks and slashes
// mixed at an end loses all of them at the first read, not some at each.
TEST(DraftDecoding, ADraftReadOnceReadsBackUnchanged) {
    // Blanks and slashes are interleaved at the ends. A cleaner that stopped after one pass would
    // leave some behind, and a second read would change them.
    const char* paths[] = {"p /", "/ p", " \\ p", "p\t/ /", "a/b/ \n", "/\n/ x"};
    for (const char* path : paths) {
        Json stored = Json::parse(R"({"deployCustomWorkingDirectory":" \u0000 {extract}/dir \u0000\n"})");
        stored["selectedScriptPaths"] = Json::array({path});
        const Draft once = Draft::fromJson(stored);
        // Comparing dumped text also catches differences that Draft equality might not see, such
        // as key order.
        EXPECT_EQ(Draft::fromJson(once.toJson()).toJson().dump(), once.toJson().dump()) << path;
        // Every one of these paths keeps a real name, so cleaning must leave exactly one entry
        // rather than dropping it.
        EXPECT_EQ(once.selectedScriptPaths.size(), 1u) << path;
    }
}

// Draft::normalized is the strict initialiser. It applies the working-directory, script-path and
// readiness rules to fields that never came through JSON.
TEST(DraftNormalizedInit, AppliesTheWorkingDirectoryScriptAndReadinessRules) {
    Draft fields = emptyObjectDraft();
    fields.postUploadAction = PostUploadAction::run;
    fields.deployWorkingDirectory = PostUploadWorkingDirectory::extractedFolder;
    fields.selectedScriptPaths = {"/a.sh/", "A.SH", ""};
    fields.expectedLifetime = ShareExpectedLifetime::persistent;
    fields.readinessRule = rule(Kind::none, 0, "kept?", "", 500);
    fields.deployCustomWorkingDirectory = " untouched ";
    Draft d = Draft::normalized(fields);
    // The action is run, so the extractedFolder choice falls back to uploadFolder.
    EXPECT_EQ(d.deployWorkingDirectory, PostUploadWorkingDirectory::uploadFolder);
    // "/a.sh/" becomes "a.sh", "A.SH" is removed as a case-insensitive duplicate, and the empty
    // entry is dropped.
    EXPECT_EQ(d.selectedScriptPaths, std::vector<std::string>{"a.sh"});
    EXPECT_EQ(d.readinessRule, rule(Kind::survived, 3));  // replaced as a whole
    // The initialiser doesn't trim or clean the custom directory. Only decoding does.
    EXPECT_EQ(d.deployCustomWorkingDirectory, " untouched ");

    fields.postUploadAction = PostUploadAction::unzipThenRun;
    fields.readinessRule = rule(Kind::httpResponds, 0, "", "http://x/health", 204);
    d = Draft::normalized(fields);
    EXPECT_EQ(d.deployWorkingDirectory, PostUploadWorkingDirectory::extractedFolder);
    // A persistent draft keeps any rule other than "none" untouched.
    EXPECT_EQ(d.readinessRule, rule(Kind::httpResponds, 0, "", "http://x/health", 204));

    fields.expectedLifetime = ShareExpectedLifetime::finite;
    fields.readinessRule = rule(Kind::none, 0);
    // A finite draft keeps the "none" rule.
    EXPECT_EQ(Draft::normalized(fields).readinessRule, rule(Kind::none, 0));
}

// Each row changes one field. Case matters in serverId and kind, and the order of script paths
// matters, so none of these may compare equal.
TEST(DraftEquality, ComparesEverySixteenFieldsAndEventsAsASet) {
    Draft base = emptyObjectDraft();
    base.selectedScriptPaths = {"a.sh", "b.sh"};
    const std::vector<std::pair<const char*, std::function<void(Draft&)>>> changes = {
        {"serverId", [](Draft& d) { d.serverId = "a"; }},
        {"serverId case", [](Draft& d) { d.serverId = "A"; }},
        {"action", [](Draft& d) { d.action = ShareAction::upload; }},
        {"kind", [](Draft& d) { d.kind = "Clipboard"; }},
        {"replyTo", [](Draft& d) { d.replyTo = "ops"; }},
        {"onlyAgents", [](Draft& d) { d.onlyAgents = "ci"; }},
        {"destFolder", [](Draft& d) { d.destFolder = "uploads"; }},
        {"openOnNextLaunch", [](Draft& d) { d.openOnNextLaunch = true; }},
        {"postUploadAction", [](Draft& d) { d.postUploadAction = PostUploadAction::unzip; }},
        {"deployWorkingDirectory", [](Draft& d) { d.deployWorkingDirectory = PostUploadWorkingDirectory::custom; }},
        {"deployCustomWorkingDirectory", [](Draft& d) { d.deployCustomWorkingDirectory = "x"; }},
        {"deployCommand", [](Draft& d) { d.deployCommand = " "; }},
        {"selectedScriptPaths order",
         [](Draft& d) {
             d.selectedScriptPaths = {"b.sh", "a.sh"};
         }},
        {"expectedLifetime", [](Draft& d) { d.expectedLifetime = ShareExpectedLifetime::persistent; }},
        {"notificationPolicy", [](Draft& d) { d.notificationPolicy.events.insert(E::accepted); }},
        {"notificationPolicyCustomized", [](Draft& d) { d.notificationPolicyCustomized = true; }},
        {"readinessRule", [](Draft& d) { d.readinessRule.expectedStatus = 201; }},
    };
    for (const auto& [name, change] : changes) {
        Draft other = base;
        change(other);
        EXPECT_NE(other, base) << name;
    }
    Draft same = base;
    EXPECT_EQ(same, base);
    // Equal drafts must hash alike, as drafts may be kept in hashed containers.
    EXPECT_EQ(std::hash<Draft>{}(same), std::hash<Draft>{}(base));

    // The notification events form a set, so the order they were stored in doesn't affect
    // equality.
    EXPECT_EQ(decode(R"({"notificationPolicy":{"events":["failed","degraded","waiting_for_input"]}})"),
              decode(R"({"notificationPolicy":{"events":["waiting_for_input","failed","degraded"]}})"));
}

TEST(DraftEncoding, WritesAllSixteenKeysInFieldOrder) {
    Json j = emptyObjectDraft().toJson();
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    // Keys come out in declaration order, which keeps the writer's text stable from save to save.
    EXPECT_EQ(keys, (std::vector<std::string>{"serverId", "action", "kind", "replyTo", "onlyAgents", "destFolder",
                                              "openOnNextLaunch", "postUploadAction", "deployWorkingDirectory",
                                              "deployCustomWorkingDirectory", "deployCommand", "selectedScriptPaths",
                                              "expectedLifetime", "notificationPolicy", "notificationPolicyCustomized",
                                              "readinessRule"}));
    EXPECT_EQ(j["selectedScriptPaths"], Json::array());
    EXPECT_EQ(j["openOnNextLaunch"], false);
    EXPECT_EQ(j["readinessRule"],
              Json::parse(R"({"kind":"none","seconds":0,"pattern":"","url":"","expectedStatus":200})"));

    Draft d = emptyObjectDraft();
    d.postUploadAction = PostUploadAction::unzipThenRun;
    // Enum values are written as their camel-case raw names, while event names and rule kinds use
    // snake case.
    EXPECT_EQ(d.toJson()["postUploadAction"], "unzipThenRun");
}

TEST_F(DraftStoreTest, EmptyStoreIsWrittenAsAStringWithSchemaOne) {
    // An empty store is still written, not removed, and it is written as one compact JSON string
    // rather than a property-list dictionary.
    ServerDraftStore{}.save(*suite_);
    auto stored = suite_->object(ServerDraftStore::defaultsKey);
    ASSERT_TRUE(stored && stored->isString());
    EXPECT_EQ(*stored->asString(), R"({"schema":1,"byServer":{}})");
}

TEST_F(DraftStoreTest, WhatTheWriterStoresLoadsBackEqual) {
    ServerDraftStore store;
    Draft plain = emptyObjectDraft();
    plain.serverId = "srv-1";
    store.byServer[plain.serverId] = plain;

    // This draft exercises escaping. It has non-ASCII text, quotes, newlines, an embedded NUL and
    // a control character, and every one of them must come back from storage equal.
    Draft rich;
    rich.serverId = "Ünïcode \"srv\" ✓";
    rich.action = ShareAction::upload;
    rich.kind = "build.log";
    rich.replyTo = "ops, @me";
    rich.onlyAgents = "agent-a\nagent-b";
    rich.destFolder = " /srv/app/ ";
    rich.openOnNextLaunch = true;
    rich.postUploadAction = PostUploadAction::unzipThenRun;
    rich.deployWorkingDirectory = PostUploadWorkingDirectory::custom;
    rich.deployCustomWorkingDirectory = "{extract}/it's here";
    rich.deployCommand = "bash './it'\"'\"'s.sh'\r\n(cd -- 'tools' && bash './b.sh')\n\tnul:";
    rich.deployCommand += '\0';
    rich.deployCommand += "\u0001";
    rich.selectedScriptPaths = {"app/it's.sh", "app/tools/b.sh"};
    rich.expectedLifetime = ShareExpectedLifetime::persistent;
    rich.notificationPolicy = {};  // customised to nothing
    rich.notificationPolicyCustomized = true;
    rich.readinessRule = rule(Kind::none, 0);  // a persistent draft may hold none when stored so
    store.byServer[rich.serverId] = rich;

    Draft health = plain;
    health.serverId = "srv-2";
    health.readinessRule = rule(Kind::httpResponds, 0, "", "https://example.invalid/health", 204);
    health.notificationPolicy = {{E::accepted, E::ready, E::succeeded, E::cancelled}};
    store.byServer[health.serverId] = health;

    store.save(*suite_);
    // The saved store loads back with all three drafts, each with its own rule and policy, equal
    // to what was saved.
    EXPECT_EQ(load(), store);

    // Saving the same store again writes the same text.
    const auto first = suite_->string(ServerDraftStore::defaultsKey);
    load().save(*suite_);
    EXPECT_EQ(suite_->string(ServerDraftStore::defaultsKey), first);

    // Another handle on the same suite (as the Tarvo app would open it) reads the same store.
    auto again = UserDefaults::suite("group.test.tarvo");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ServerDraftStore::load(*again), store);
}

// One writer is reused across all the steps. Any state it keeps between encodes must follow each
// addition, edit, removal and schema change, and its output must match a full encode.
TEST_F(DraftStoreTest, TheIncrementalWriterWritesWhatSaveWritesAsTheStoreChanges) {
    ServerDraftStoreWriter writer;
    ServerDraftStore store;
    const auto writesLikeSave = [&](const char* step) {
        EXPECT_EQ(writer.encode(store), platform::encodeCompact(store.toJson())) << step;
    };
    writesLikeSave("empty");

    Draft a = emptyObjectDraft();
    a.serverId = "a";
    Draft odd = a;
    odd.serverId = "Ünïcode \"srv\"\t✓";
    odd.deployCommand = "bash './it'\"'\"'s.sh'\r\n\u0001";
    Draft b = a;
    b.serverId = "b";
    b.action = ShareAction::upload;
    for (const Draft& d : {a, odd, b}) store.byServer[d.serverId] = d;
    writesLikeSave("three drafts");

    store.byServer["b"].destFolder = "sites/b/x";
    writesLikeSave("one draft edited");
    store.byServer.erase("a");
    writesLikeSave("one draft removed");
    store.byServer["b"] = b;
    // The schema is written back as held, not reset to 1.
    store.schema = 7;
    writesLikeSave("edit undone, schema as read");
    store.byServer["a"] = a;
    writesLikeSave("a draft back");

    writer.save(store, *suite_);
    EXPECT_EQ(load(), store);
}

TEST_F(DraftStoreTest, SchemaIsTakenAsReadAndBothKeysAreRequired) {
    // The schema is kept as read, even a negative one, and unknown top-level keys are ignored.
    storeText(R"({"schema":7,"byServer":{}})");
    EXPECT_EQ(load().schema, 7);
    storeText(R"({"byServer":{},"schema":-2,"extra":[1,2]})");
    EXPECT_EQ(load().schema, -2);
    storeText(R"({"schema":1,"byServer":{"a":{}}})");
    ASSERT_EQ(load().byServer.size(), 1u);
    // An empty draft object decodes to the same defaults as a missing one.
    EXPECT_EQ(load().byServer.at("a"), emptyObjectDraft());

    // Both keys are required. The schema must be an integer and byServer must be an object. A
    // missing key, any other type, a root that isn't an object, or text that isn't JSON all give
    // the empty store.
    for (const char* text : {R"({"byServer":{}})", R"({"schema":1})", R"({"schema":"1","byServer":{}})",
                             R"({"schema":1.5,"byServer":{}})", R"({"schema":1,"byServer":[]})",
                             R"({"schema":null,"byServer":{}})", "[]", "null", "7", "", "{", "not json"}) {
        storeText(text);
        EXPECT_EQ(load(), ServerDraftStore{}) << text;
    }
}

// Decoding is all or nothing, so one bad draft drops the good one beside it too.
TEST_F(DraftStoreTest, OneUndecodableDraftEmptiesTheWholeStore) {
    const std::string good = R"("good":{"serverId":"good","action":"upload","destFolder":"keep me"})";
    // Enum raw values are matched with case, and unknown values fail. Types are strict: no number
    // for text, and no 1 or "true" for a bool. A readiness rule must carry all its keys. A draft
    // that is null, an array or a string fails, even though an empty object decodes.
    const std::vector<std::string> badDrafts = {
        R"({"action":"Upload"})",
        R"({"postUploadAction":"Unzip"})",
        R"({"deployWorkingDirectory":"extracted"})",
        R"({"expectedLifetime":"forever"})",
        R"({"kind":5})",
        R"({"openOnNextLaunch":1})",
        R"({"openOnNextLaunch":"true"})",
        R"({"selectedScriptPaths":"a.sh"})",
        R"({"selectedScriptPaths":["a.sh",2]})",
        R"({"notificationPolicy":{"events":["failed","nope"]}})",
        R"({"notificationPolicy":{}})",
        R"({"notificationPolicy":["failed"]})",
        R"({"readinessRule":{"kind":"none"}})",
        R"({"readinessRule":{"kind":"sometimes","seconds":0,"pattern":"","url":"","expectedStatus":200}})",
        R"({"readinessRule":{"kind":"survived","seconds":"3","pattern":"","url":"","expectedStatus":200}})",
        "null",
        "[]",
        R"("a draft")",
    };
    storeText("{\"schema\":1,\"byServer\":{" + good + "}}");
    ASSERT_EQ(load().byServer.at("good").destFolder, "keep me");
    for (const auto& bad : badDrafts) {
        storeText("{\"schema\":1,\"byServer\":{" + good + ",\"bad\":" + bad + "}}");
        EXPECT_EQ(load(), ServerDraftStore{}) << bad;
    }
}

TEST_F(DraftStoreTest, ValuesThatAreNotJsonTextGiveTheEmptyStore) {
    EXPECT_EQ(load(), ServerDraftStore{});  // never stored

    const std::string text = R"({"schema":1,"byServer":{"a":{}}})";
    // Bytes holding valid JSON text still count as unreadable, because only a string value is
    // accepted.
    suite_->set(ServerDraftStore::defaultsKey, PropertyList(PropertyList::Data(text.begin(), text.end())));
    EXPECT_EQ(load(), ServerDraftStore{});
    suite_->set(ServerDraftStore::defaultsKey, PropertyList(std::int64_t{1}));
    EXPECT_EQ(load(), ServerDraftStore{});
    suite_->set(ServerDraftStore::defaultsKey,
                PropertyList(PropertyList::Dictionary{{"schema", PropertyList(std::int64_t{1})}}));
    EXPECT_EQ(load(), ServerDraftStore{});

    // Deep nesting and a huge value end in the empty store, not in a crash or a hang.
    storeText(std::string(100000, '[') + std::string(100000, ']'));
    EXPECT_EQ(load(), ServerDraftStore{});
    // A 4 MiB command is valid and loads whole, so there is no length cap that cuts it.
    std::string huge = R"({"schema":1,"byServer":{"a":{"deployCommand":")" + std::string(4 << 20, 'x') + R"("}}})";
    storeText(huge);
    ASSERT_EQ(load().byServer.size(), 1u);
    EXPECT_EQ(load().byServer.at("a").deployCommand.size(), std::size_t{4} << 20);
}

// Two shares at once each store their own server's draft into the drafts as stored at that
// moment: both are kept with the drafts of the servers neither touched, also when one stores
// again after the other did.
TEST_F(DraftStoreTest, WritersOfTwoSharesKeepEachOthersDrafts) {
    Draft a = emptyObjectDraft();
    a.serverId = "a";
    Draft b = a;
    b.serverId = "b";
    Draft untouched = a;
    untouched.serverId = "c";
    untouched.destFolder = "stored earlier";
    ServerDraftStore earlier;
    earlier.byServer["c"] = untouched;
    earlier.save(*suite_);

    ServerDraftStoreWriter first;
    ServerDraftStoreWriter second;
    // A return of nullopt means nothing had to be set aside before writing.
    EXPECT_EQ(first.saveDrafts({a}, *suite_), std::nullopt);
    EXPECT_EQ(second.saveDrafts({b}, *suite_), std::nullopt);
    a.destFolder = "typed on";
    EXPECT_EQ(first.saveDrafts({a}, *suite_), std::nullopt);
    b.destFolder = "typed on too";
    EXPECT_EQ(second.saveDrafts({b}, *suite_), std::nullopt);

    ServerDraftStore expected;
    expected.byServer = {{"a", a}, {"b", b}, {"c", untouched}};
    EXPECT_EQ(load(), expected);
    // The merged result is written as the same text that saving the full store would produce.
    EXPECT_EQ(suite_->string(ServerDraftStore::defaultsKey), platform::encodeCompact(expected.toJson()));
}

// A stored value that cannot be read is moved to a key of its own, as it was, before anything is
// stored under the key.
TEST_F(DraftStoreTest, AnUnreadableStoreIsSetAsideNotWrittenOver) {
    Draft a = emptyObjectDraft();
    a.serverId = "a";
    const std::string unreadable = R"({"schema":1,"byServer":{"b":{"action":"Upload"}}})";
    storeText(unreadable);
    ServerDraftStoreWriter writer;
    // The bad "action" casing makes the stored text unreadable. The writer moves it aside
    // unchanged and reports why, naming the failing key in the problem text.
    const std::optional<SetAsideSetting> setAside = writer.saveDrafts({a}, *suite_);
    ASSERT_TRUE(setAside);
    EXPECT_EQ(setAside->key, ServerDraftStore::defaultsKey);
    EXPECT_EQ(setAside->keptUnder, "share.serverDrafts.json.unreadable");
    EXPECT_EQ(setAside->problem, "The data couldn't be read because it isn't in the correct format. (action)");
    EXPECT_EQ(suite_->string("share.serverDrafts.json.unreadable"), unreadable);
    ASSERT_EQ(load().byServer.size(), 1u);
    EXPECT_EQ(load().byServer.at("a"), a);

    // At a share's start: moved away at once, the key left empty; a readable store stays.
    suite_->set(ServerDraftStore::defaultsKey, PropertyList(std::int64_t{1}));
    const std::optional<SetAsideSetting> atStart = ServerDraftStore::setAsideUnreadable(*suite_);
    ASSERT_TRUE(atStart);
    // The first set-aside key is already taken, so this one gets the ".2" suffix.
    EXPECT_EQ(atStart->keptUnder, "share.serverDrafts.json.unreadable.2");
    EXPECT_EQ(atStart->problem, "it does not hold text");
    EXPECT_FALSE(suite_->object(ServerDraftStore::defaultsKey));
    EXPECT_EQ(suite_->integer("share.serverDrafts.json.unreadable.2"), 1);
    writer.saveDrafts({a}, *suite_);
    // Once the key holds a readable store again, nothing is set aside.
    EXPECT_EQ(ServerDraftStore::setAsideUnreadable(*suite_), std::nullopt);
    EXPECT_EQ(load().byServer.size(), 1u);
}

}  // namespace
}  // namespace tarvo::share
