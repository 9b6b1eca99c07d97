// The progress of a send over loopback sockets, every state the screen showed: the overall figure
// follows the bytes of the whole send (items weighed by their size, one server after another),
// and a send's progress goes when the screen moves on to another server.
#include <regex>

#include <gmock/gmock.h>

#include "tests/peer/PeerServer.h"
#include "tests/share/dispatch/SendFlowFixture.h"

namespace share_test {
namespace {

using namespace platform;

class SendProgressTest : public SendFlowTest {
protected:
    struct Shown {
        std::string status;
        std::string detail;
    };

    // Send, then run until the send task has ended, keeping every status and detail line the
    // screen showed while the upload's progress was on it.
    std::vector<Shown> sendAndWatch() {
        auto& c = env.controller();
        std::vector<Shown> shown;
        tapSend();
        EXPECT_TRUE(env.mainQueue().runUntil(
            [&] {
                if (!control<platform::UIStackView>(c, "uploadProgressStack")->hidden) {
                    Shown now{statusText(c), control<platform::UILabel>(c, "uploadProgressLabel")->text};
                    if (shown.empty() || shown.back().status != now.status || shown.back().detail != now.detail) {
                        shown.push_back(std::move(now));
                    }
                }
                return !c.dispatch()->isRunning();
            },
            60000ms))
            << env.dump() << server().log();
        env.runUntilIdle();
        return shown;
    }

    // The overall percent a detail line shows; -1 when it shows none.
    static int overall(const std::string& detail) {
        static const std::regex figure("^Overall ([0-9]+)%");
        std::smatch m;
        return std::regex_search(detail, m, figure) ? std::stoi(m[1]) : -1;
    }
    static std::string lines(const std::vector<Shown>& shown) {
        std::string out;
        for (const auto& s : shown) out += s.status + " | " + s.detail + "\n";
        return out;
    }

    // A server whose address nothing listens on.
    Json unreachable(const std::string& id, const std::string& name) {
        Json s = env.server(id, name);
        s["urlString"] = "http://127.0.0.1:" + std::to_string(peer::PeerServer::unusedPort());
        return s;
    }
};

// A 5-byte note beside a larger file: the note is almost nothing of the send.
TEST_F(SendProgressTest, TheOverallFigureWeighsTheItemsByTheirBytes) {
    const auto dir = std::filesystem::path(env.home().path()) / "shared";
    tarvo_test::writeFile(dir / "note.txt", "hello");
    tarvo_test::writeFile(dir / "big.bin", std::string(3 << 20, 'b'));
    env.setServers(Json::array({env.server("a", "Box")}));
    storeDraft(uploadDraft("a", "inbox"));
    auto& c = *env.start({pathItem(dir / "note.txt"), pathItem(dir / "big.bin")});
    watchOutcomes();
    const std::vector<Shown> shown = sendAndWatch();
    ASSERT_EQ(statusText(c), "Uploaded") << lines(shown);

    bool sawNoteVerified = false;
    bool sawBigBegin = false;
    int last = 0;
    for (const auto& s : shown) {
        const int p = overall(s.detail);
        if (p < 0) continue;
        EXPECT_GE(p, last) << "the overall figure never goes back\n" << lines(shown);
        last = p;
        if (s.detail.find("uploaded + verified 1/2") != std::string::npos) {
            sawNoteVerified = true;
            EXPECT_EQ(p, 0) << "5 bytes of 3 MiB\n" << lines(shown);
        }
        if (s.detail.find("item 2/2") != std::string::npos) {
            EXPECT_EQ(s.status, "Uploading 2/2\u2026");
            static const std::regex file(" file ([0-9]+)%");
            std::smatch m;
            if (std::regex_search(s.detail, m, file)) {
                // The note adds almost nothing: the two figures are the same but for rounding.
                EXPECT_LE(std::abs(p - std::stoi(m[1])), 1) << s.detail;
            } else {
                sawBigBegin = true;
                EXPECT_EQ(p, 0) << "the large file begins at the start of the send\n" << lines(shown);
            }
        }
    }
    EXPECT_TRUE(sawNoteVerified) << lines(shown);
    EXPECT_TRUE(sawBigBegin) << lines(shown);
    EXPECT_EQ(last, 100);
}

// A note, then a large file whose connection the server closes part-way, then a third file: the
// overall figure is how far the send has gone, and the failed file's bytes do not go back out of
// it when the third one starts.
TEST_F(SendProgressTest, AnItemThatFailsPartWayTakesNothingBackFromTheOverallFigure) {
    const auto dir = std::filesystem::path(env.home().path()) / "shared";
    tarvo_test::writeFile(dir / "note.txt", "hello");
    tarvo_test::writeFile(dir / "big.bin", std::string(3 << 20, 'b'));
    tarvo_test::writeFile(dir / "last.bin", std::string(1 << 20, 'l'));
    env.setServers(Json::array({env.server("a", "Box")}));
    storeDraft(uploadDraft("a", "inbox"));
    auto& c = *env.start({pathItem(dir / "note.txt"), pathItem(dir / "big.bin"), pathItem(dir / "last.bin")});
    // The note's upload goes through; the large file's stream is closed after 40 of its 96 chunks.
    server().addRule(Json{{"path", "/ws/cmd"}, {"skip", 1}, {"close_after_stdin", 40}});
    const std::vector<Shown> shown = sendAndWatch();
    ASSERT_THAT(statusText(c), ::testing::StartsWith("Done with 1 error(s):\n2/3: ")) << lines(shown);
    ASSERT_TRUE(std::filesystem::is_regular_file(filesRoot() / "inbox/last.bin")) << lines(shown);

    int last = 0;
    int highestOfTheFailedFile = -1;
    for (const auto& s : shown) {
        const int p = overall(s.detail);
        if (p < 0) continue;
        EXPECT_GE(p, last) << "the overall figure never goes back\n" << lines(shown);
        last = p;
        if (s.detail.find("item 2/3 \u00b7 file ") != std::string::npos) highestOfTheFailedFile = p;
    }
    // The large file was under way (about a third of the send) when it failed.
    EXPECT_GT(highestOfTheFailedFile, 0) << lines(shown);
    EXPECT_THAT(control<platform::UILabel>(c, "uploadProgressLabel")->text,
                ::testing::HasSubstr("uploaded + verified 2/3 \u00b7 last.bin"));
}

// Two servers: the second carries on from the first, and when the second fails the share ends on
// how far the whole send got, not on the failed server's 0%.
TEST_F(SendProgressTest, TheSecondServerCarriesOnAndTheEndKeepsTheWholeSendsFigure) {
    env.setServers(Json::array({env.server("a", "Alpha"), unreachable("b", "Beta")}));
    for (const char* id : {"a", "b"}) storeDraft(uploadDraft(id, "inbox"));
    env.appGroupDefaults().set("share.lastServerId", PropertyList(std::string("a")));
    // The share opens on the mode and servers remembered from the last one.
    env.appGroupDefaults().set("share.serverMode", PropertyList(std::string("multi")));
    env.appGroupDefaults().set(
        "share.multiServerIds",
        PropertyList(PropertyList::Array{PropertyList(std::string("a")), PropertyList(std::string("b"))}));
    auto& c = *env.start({pathItem(makeProject())});
    watchOutcomes();
    const std::vector<Shown> shown = sendAndWatch();
    ASSERT_EQ(c.serverRunStates().at("a"), "Succeeded") << lines(shown);
    ASSERT_EQ(c.serverRunStates().at("b").rfind("Failed", 0), 0u) << lines(shown);

    int last = 0;
    // The server the send turned to last, as the status said it ("Alpha · 1/2").
    std::string onServer;
    for (const auto& s : shown) {
        for (const char* label : {"Alpha", "Beta"}) {
            if (s.status.rfind(std::string(label) + " \u00b7 ", 0) == 0) onServer = label;
        }
        const int p = overall(s.detail);
        if (p < 0) continue;
        EXPECT_GE(p, last) << "the overall figure never starts again\n" << lines(shown);
        last = p;
        if (onServer == "Alpha") {
            EXPECT_LE(p, 50) << lines(shown);
        }
        // Beta refuses the connection at once: its turn may begin and end within one turn of the
        // main queue, and the screen is drawn once per turn, so its own lines are not always
        // drawn. When they are, Alpha's half is behind them; the end line names Beta either way.
        if (onServer == "Beta") {
            EXPECT_EQ(p, 50) << "Alpha's half is behind\n" << lines(shown);
        }
    }
    EXPECT_THAT(statusText(c), ::testing::StartsWith("1 succeeded \u00b7 1 failed\nBeta: "));
    EXPECT_THAT(statusText(c), ::testing::EndsWith("\nDone: Upload \u2192 Alpha"));
    EXPECT_EQ(overall(control<platform::UILabel>(c, "uploadProgressLabel")->text), 50)
        << control<platform::UILabel>(c, "uploadProgressLabel")->text;
}

// A failed send's progress stays while its server is on the screen, and goes once the screen
// switches to another server: it tells nothing of the send that would go there.
TEST_F(SendProgressTest, AFailedSendsProgressGoesWhenTheScreenMovesToAnotherServer) {
    env.setServers(Json::array({unreachable("a", "Alpha"), env.server("b", "Beta")}));
    for (const char* id : {"a", "b"}) storeDraft(uploadDraft(id, "inbox"));
    env.appGroupDefaults().set("share.lastServerId", PropertyList(std::string("a")));
    auto& c = *env.start({pathItem(makeProject())});
    sendAndWait();
    ASSERT_THAT(statusText(c), ::testing::StartsWith("Done with 1 error(s):"));
    EXPECT_FALSE(control<platform::UIStackView>(c, "uploadProgressStack")->hidden) << "where the failed send stopped";
    EXPECT_THAT(control<platform::UILabel>(c, "uploadProgressLabel")->text,
                ::testing::StartsWith("Overall 0% \u00b7 item 1/1"));

    env.driver().chooseMenuItem(std::string(tarvo::share::roles::serverButton), {"Beta"});
    env.runUntilIdle();
    ASSERT_EQ(c.snapshot().draft.serverId, "b");
    EXPECT_TRUE(control<platform::UIStackView>(c, "uploadProgressStack")->hidden) << env.dump();
    EXPECT_EQ(control<platform::UILabel>(c, "uploadProgressLabel")->text, "");
}

// The same on the same server when the screen turns to Emit: an upload's progress tells nothing
// of an emit.
TEST_F(SendProgressTest, AFailedSendsProgressGoesWhenTheScreenTurnsToAnotherAction) {
    env.setServers(Json::array({unreachable("a", "Alpha")}));
    storeDraft(uploadDraft("a", "inbox"));
    auto& c = *env.start({pathItem(makeProject())});
    sendAndWait();
    ASSERT_THAT(statusText(c), ::testing::StartsWith("Done with 1 error(s):"));
    ASSERT_FALSE(control<platform::UIStackView>(c, "uploadProgressStack")->hidden);

    env.driver().chooseSegment(std::string(tarvo::share::roles::actionControl), "Emit");
    env.runUntilIdle();
    ASSERT_EQ(c.snapshot().draft.action, tarvo::share::ShareAction::emit);
    EXPECT_TRUE(control<platform::UIStackView>(c, "uploadProgressStack")->hidden) << env.dump();
    EXPECT_EQ(control<platform::UILabel>(c, "uploadProgressLabel")->text, "");
}

}  // namespace
}  // namespace share_test
