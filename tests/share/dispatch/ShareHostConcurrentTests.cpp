// Several tarvo-share processes at once on one settings home, as a script sharing builds beside
// a screen left open: two loopback servers, four configured servers (two on each), and small
// projects of their own. What one share learns or stores, another never wipes; every share goes
// to the server and folder its own steps chose; a setting the share cannot read is kept aside.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/peer/PeerServer.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempHome.h"

namespace share_test {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using tarvo::SmartShareAutomaticConfiguration;
using tarvo::SmartSharePreset;
using tarvo::SmartSharePresetEvidence;
using tarvo::SmartSharePresetMemoryStore;
using tarvo::share::ServerDraftStore;
using tarvo_test::ProcessResult;
using tarvo_test::RunningProgram;
using ::testing::EndsWith;
using ::testing::HasSubstr;

constexpr const char* kGroup = "group.nolvek.Tarvo";
// How long one program may take before the test calls it hung.
constexpr auto kHung = 300000ms;

struct Server {
    std::string id;
    std::string name;
    int peer;  // which loopback server it is
};

class ShareConcurrentTest : public ShareProgramFixture {
protected:
    ShareConcurrentTest() : ShareProgramFixture("share-concurrent") {}

    void SetUp() override {
        write("servers.json", serverList(false).dump());
        write("activeServerId", "one");
        rememberDrafts("unzipThenRun");
    }

    Json serverList(bool reversed) const {
        Json list = Json::array();
        for (const auto& s : servers) {
            Json profile{
                {"id", s.id}, {"name", s.name}, {"urlString", peers[s.peer].baseURL()}, {"token", "sample-token"}};
            if (reversed) {
                list.insert(list.begin(), profile);
            } else {
                list.push_back(profile);
            }
        }
        return list;
    }

    // Every server's remembered draft: an upload to "old-<id>" followed by the recipe.
    void rememberDrafts(const std::string& recipe) {
        Json drafts{{"schema", 1}, {"byServer", Json::object()}};
        for (const auto& s : servers) {
            drafts["byServer"][s.id] = Json{{"serverId", s.id},
                                            {"action", "upload"},
                                            {"destFolder", "old-" + s.id},
                                            {"postUploadAction", recipe},
                                            {"deployWorkingDirectory", "extractedFolder"},
                                            {"deployCommand", recipe == "unzipThenRun" ? "bash './deploy.sh'" : ""}};
        }
        write("share.serverDrafts.json", drafts.dump());
    }

    // Project i: its own deploy.sh and a file no other project has.
    std::string project(int i) {
        const std::string folder = (projects / ("proj" + std::to_string(i))).string();
        tarvo_test::writeFile(folder + "/deploy.sh", "#!/bin/sh\necho deployed project " + std::to_string(i) + "\n");
        tarvo_test::writeFile(folder + "/notes-" + std::to_string(i) + ".txt", "project " + std::to_string(i) + "\n");
        return folder;
    }

    // A share running beside the test: the steps, then Send, for the item.
    std::unique_ptr<RunningProgram> start(std::vector<std::string> steps, const std::string& item) {
        steps.push_back("tap:sendButton");
        steps.push_back("wait");
        std::vector<std::string> args = doSteps(steps);
        args.push_back(item);
        return std::make_unique<RunningProgram>(binary("tarvo-share"), args, RunningProgram::Options{});
    }
    // A share to the server with the destination typed in, made automatic first when asked.
    std::unique_ptr<RunningProgram> startSend(const Server& server, const std::string& destination,
                                              const std::string& item, bool makeAutomatic = false) {
        std::vector<std::string> steps = {"menu:serverButton=" + server.name, "replace:destFolderField=" + destination};
        if (makeAutomatic) steps.push_back("tap:makeAutomaticButton");
        return start(steps, item);
    }
    static void expectCompleted(RunningProgram& program, const std::string& what) {
        const ProcessResult r = program.finish(kHung);
        EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("\ncompleted: ")) << what;
    }

    // ---- What the settings home holds afterwards, read through the stores.
    std::shared_ptr<platform::UserDefaults> suite() const { return platform::UserDefaults::suite(kGroup); }
    std::vector<SmartSharePreset> presets() const { return SmartSharePresetMemoryStore(*suite()).presets(); }
    std::vector<SmartShareAutomaticConfiguration> configurations() const {
        return SmartSharePresetMemoryStore(*suite()).automaticConfigurations();
    }
    ServerDraftStore drafts() const { return ServerDraftStore::load(*suite()); }
    static std::size_t outcomes(const SmartSharePreset& preset, SmartSharePresetEvidence::Outcome outcome) {
        std::size_t n = 0;
        for (const auto& e : preset.evidence) n += e.outcome == outcome;
        return n;
    }
    // The presets of a server whose project is the shared folder named project.
    std::vector<SmartSharePreset> presetsOf(const std::string& serverID, const std::string& project) const {
        std::vector<SmartSharePreset> out;
        for (const auto& p : presets()) {
            if (p.serverID != serverID || !p.signature) continue;
            for (const auto& path : p.signature->normalizedPaths) {
                if (path.find("notes-" + project.substr(4) + ".txt") != std::string::npos) {
                    out.push_back(p);
                    break;
                }
            }
        }
        return out;
    }
    // Whether the upload of the folder landed in that folder of the loopback server.
    bool landed(int peer, const std::string& folder, const std::string& project) const {
        const std::string relative = folder.empty() ? project + ".zip" : folder + "/" + project + ".zip";
        return std::filesystem::is_regular_file(std::filesystem::path(peers[peer].filesRoot()) / relative);
    }
    // The zips on both loopback servers, for a failure's message.
    std::string uploads() const {
        std::string out;
        for (int peer = 0; peer < 2; ++peer) {
            out += servers[static_cast<std::size_t>(peer)].name + "'s loopback server:";
            for (const auto& e : std::filesystem::recursive_directory_iterator(peers[peer].filesRoot())) {
                if (e.path().extension() == ".zip") {
                    out += " " + std::filesystem::relative(e.path(), peers[peer].filesRoot()).string();
                }
            }
            out += "\n";
        }
        return out;
    }
    // The settings file passes the database's own check.
    std::string integrity() const {
        sqlite3* db = nullptr;
        std::string result = "cannot open";
        if (sqlite3_open_v2(platform::paths::suiteDatabasePath(kGroup).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_exec(
                db, "PRAGMA integrity_check",
                [](void* out, int, char** values, char**) {
                    *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                    return 0;
                },
                &result, nullptr);
        }
        sqlite3_close(db);
        return result;
    }

    peer::PeerServer peers[2] = {peer::PeerServer{peer::PeerServer::Options{"sample-token", "sample-token"}},
                                 peer::PeerServer{peer::PeerServer::Options{"sample-token", "sample-token"}}};
    const std::vector<Server> servers = {
        {"one", "Server One", 0}, {"two", "Server Two", 1}, {"three", "Server Three", 0}, {"four", "Server Four", 1}};
    tarvo_test::TempDir projects{"share-concurrent-projects"};
};

// Ten projects shared in rounds of four, four and two, each to its own server (one of four, two
// on each loopback server) with a destination of its own, each made automatic before Send; the
// server list is written again while the first round runs. Afterwards every project has its
// preset with both of its outcomes and its configuration, every server's draft is the one its
// last share stored, and the settings file is sound.
TEST_F(ShareConcurrentTest, SharesInRoundsOfFourKeepEveryPresetConfigurationAndLastDraft) {
    const std::vector<std::vector<int>> rounds = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}};
    std::map<std::string, std::string> lastDestination;  // by server id
    std::map<int, std::string> destinationOf;            // by project
    for (std::size_t round = 0; round < rounds.size(); ++round) {
        std::vector<std::unique_ptr<RunningProgram>> running;
        for (int i : rounds[round]) {
            const Server& server = servers[static_cast<std::size_t>(i) % servers.size()];
            destinationOf[i] = "r" + std::to_string(round) + "-p" + std::to_string(i);
            lastDestination[server.id] = destinationOf[i];
            running.push_back(startSend(server, destinationOf[i], project(i), true));
        }
        if (round == 0) write("servers.json", serverList(true).dump());
        for (std::size_t n = 0; n < running.size(); ++n) {
            expectCompleted(*running[n], "project " + std::to_string(rounds[round][n]));
        }
    }

    for (const auto& [i, destination] : destinationOf) {
        const Server& server = servers[static_cast<std::size_t>(i) % servers.size()];
        const std::string name = "proj" + std::to_string(i);
        EXPECT_TRUE(landed(server.peer, destination, name)) << name << " on " << server.name << " in " << destination;
        const auto learned = presetsOf(server.id, name);
        ASSERT_EQ(learned.size(), 1u) << name;
        EXPECT_EQ(learned[0].destinationFolder, destination) << name;
        EXPECT_TRUE(learned[0].isExplicitAutomatic) << name;
        EXPECT_EQ(outcomes(learned[0], SmartSharePresetEvidence::Outcome::accepted), 1u) << name;
        EXPECT_EQ(outcomes(learned[0], SmartSharePresetEvidence::Outcome::uploaded), 1u) << name;
        std::size_t configured = 0;
        for (const auto& c : configurations()) {
            if (c.signature.exactDigest != learned[0].signature->exactDigest) continue;
            ++configured;
            EXPECT_EQ(c.selectedServerIDs, std::vector<std::string>{server.id}) << name;
        }
        EXPECT_EQ(configured, 1u) << name;
    }
    EXPECT_EQ(presets().size(), destinationOf.size());
    EXPECT_EQ(configurations().size(), destinationOf.size());
    for (const auto& s : servers) {
        ASSERT_EQ(drafts().byServer.count(s.id), 1u) << s.id;
        EXPECT_EQ(drafts().byServer.at(s.id).destFolder, lastDestination[s.id]) << s.id;
    }
    EXPECT_EQ(integrity(), "ok");
}

// What the memory records (the preset, each of its outcomes, the automatic configuration) is
// dated at the moment the program was given, not at the machine's.
TEST_F(ShareConcurrentTest, TheMemoryDatesWhatItLearnsAtTheGivenMoment) {
    constexpr double kGiven = 1738315800;  // 2025-01-31T09:30:00Z
    std::vector<std::string> args = doSteps({"menu:serverButton=" + servers[1].name, "replace:destFolderField=dated",
                                             "tap:makeAutomaticButton", "tap:sendButton", "wait"});
    args.insert(args.begin(), {"--now", "2025-01-31T09:30:00Z"});
    args.push_back(project(0));
    RunningProgram share(binary("tarvo-share"), args, RunningProgram::Options{});
    expectCompleted(share, "the dated share");

    const auto learned = presetsOf(servers[1].id, "proj0");
    ASSERT_EQ(learned.size(), 1u);
    EXPECT_EQ(learned[0].createdAtEpoch, kGiven);
    EXPECT_EQ(learned[0].updatedAtEpoch, kGiven);
    ASSERT_EQ(learned[0].evidence.size(), 2u) << "made automatic, then uploaded";
    for (const auto& outcome : learned[0].evidence) EXPECT_EQ(outcome.createdAtEpoch, kGiven);
    ASSERT_EQ(configurations().size(), 1u);
    EXPECT_EQ(configurations()[0].createdAtEpoch, kGiven);
    EXPECT_EQ(configurations()[0].updatedAtEpoch, kGiven);
}

// A screen left open while a whole share of another project runs to its end, then Upload on it:
// the other share's preset and its server's draft stay.
TEST_F(ShareConcurrentTest, AScreenLeftOpenKeepsWhatAShareStoredMeanwhile) {
    RunningProgram open(binary("tarvo-share"), {"--interactive", project(0)}, RunningProgram::Options{});
    ASSERT_TRUE(open.waitFor("Window", kHung)) << open.out() << open.err();

    auto whole = startSend(servers[1], "new-two", project(1));
    expectCompleted(*whole, "the whole share");

    open.write("tap:sendButton\n");
    open.closeInput();
    expectCompleted(open, "the open screen");

    EXPECT_EQ(presetsOf("one", "proj0").size(), 1u);
    EXPECT_EQ(presetsOf("two", "proj1").size(), 1u);
    EXPECT_EQ(drafts().byServer.at("two").destFolder, "new-two");
    EXPECT_TRUE(landed(0, "old-one", "proj0"));
    EXPECT_TRUE(landed(1, "new-two", "proj1"));
}

// The same project shared twice at once, one share to Server One and the other to Server Two
// (recipe Unzip), twenty rounds in a row: each upload lands on the server and in the folder its
// steps chose, whatever the other share remembers for the project meanwhile.
TEST_F(ShareConcurrentTest, TheSameProjectTwiceAtOnceGoesWhereEachShareChose) {
    rememberDrafts("unzip");
    const std::string item = project(0);
    for (int round = 0; round < 20; ++round) {
        const std::string d1 = "d1-" + std::to_string(round);
        const std::string d2 = "d2-" + std::to_string(round);
        auto toOne = startSend(servers[0], d1, item);
        auto toTwo = startSend(servers[1], d2, item);
        expectCompleted(*toOne, "to Server One, round " + std::to_string(round));
        expectCompleted(*toTwo, "to Server Two, round " + std::to_string(round));
        ASSERT_TRUE(landed(0, d1, "proj0") && landed(1, d2, "proj0")) << "round " << round << "\n" << uploads();
        ASSERT_FALSE(landed(0, d2, "proj0") || landed(1, d1, "proj0")) << "round " << round << "\n" << uploads();
        ASSERT_FALSE(landed(0, "", "proj0") || landed(1, "", "proj0")) << "round " << round << "\n" << uploads();
    }
}

// Two shares of one project to one server at once: its preset keeps both uploads.
TEST_F(ShareConcurrentTest, TheSameProjectTwiceAtOnceToOneServerKeepsBothUploads) {
    const std::string item = project(0);
    auto first = startSend(servers[0], "first", item);
    auto second = startSend(servers[0], "second", item);
    expectCompleted(*first, "the first share");
    expectCompleted(*second, "the second share");
    const auto learned = presetsOf("one", "proj0");
    ASSERT_EQ(learned.size(), 1u);
    EXPECT_EQ(outcomes(learned[0], SmartSharePresetEvidence::Outcome::uploaded), 2u);
}

// A memory and drafts in a form the share cannot read: each is named on standard error and kept
// as it was under a key of its own, and the share's own preset and draft are stored anew.
TEST_F(ShareConcurrentTest, UnreadableMemoryAndDraftsAreNamedAndKeptAside) {
    const std::string memoryFile = (projects / "memory.bin").string();
    tarvo_test::writeFile(memoryFile, R"([{"serverID": 7}])");
    defaults({"write", kGroup, "share.smartPresetMemory.v1", "--data", memoryFile});
    write("share.serverDrafts.json", R"({"schema":1,"byServer":)");
    const std::string memoryBefore = storedJSON("share.smartPresetMemory.v1");

    // No draft is left to give the recipe: the person picks it.
    auto share = start({"menu:serverButton=Server One", "replace:destFolderField=fresh", "menu:postUploadButton=Unzip"},
                       project(0));
    const ProcessResult r = share->finish(kHung);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("tarvo-share: the setting share.smartPresetMemory.v1 of group.nolvek.Tarvo cannot be "
                                 "read: record 1 of the list: "));
    EXPECT_THAT(r.err, HasSubstr("; it is kept as it was under share.smartPresetMemory.v1.unreadable\n"));
    EXPECT_THAT(r.err,
                HasSubstr("tarvo-share: the setting share.serverDrafts.json of group.nolvek.Tarvo cannot be read: "
                          "it is not valid JSON; it is kept as it was under share.serverDrafts.json.unreadable\n"));

    EXPECT_EQ(storedJSON("share.smartPresetMemory.v1.unreadable"), memoryBefore);
    EXPECT_EQ(stored("share.serverDrafts.json.unreadable"), R"({"schema":1,"byServer":)");
    EXPECT_EQ(presetsOf("one", "proj0").size(), 1u);
    EXPECT_EQ(drafts().byServer.at("one").destFolder, "fresh");

    // Readable now: the next share says nothing about them.
    auto next = startSend(servers[0], "again", project(0));
    const ProcessResult again = next->finish(kHung);
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_THAT(again.err, ::testing::Not(HasSubstr("cannot be read")));
}

}  // namespace
}  // namespace share_test
