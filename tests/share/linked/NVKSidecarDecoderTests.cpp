// Ticket decoding and validation against a fixed present: expiry, the size limit (with the
// bounded read for files whose size is not reported), capability URLs, required and unknown
// keys, empty and blank identifiers, and the name that picks the kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "TarvoShareExtension/Share/Linked/NVKSidecarDecoder.h"
#include "tests/share/linked/NVKTicketFixtures.h"
#include "tests/support/TempHome.h"

namespace share_test {
namespace {

using namespace tarvo::share;
using platform::Json;

// The suffix of the name chooses the ticket kind; these are the two suffixes used throughout.
constexpr const char* kDeployName = "batch.nvk-deploy.json";
constexpr const char* kReplyName = "reply.nvk-return.json";

// Reports only whether the compact encoding of the ticket decodes at now, which defaults to the
// fixtures' present.
bool decodes(const std::string& name, const Json& ticket, std::int64_t now = kNowMs) {
    return decodeNVKSidecarContents(name, platform::encodeCompact(ticket), now).has_value();
}

// One rule check: change edits a fresh valid ticket in place, and accepted is the outcome expected
// at kNowMs.
struct Case {
    const char* what;
    std::function<void(Json&)> change;
    bool accepted;
};

// Expiry must lie strictly after now, so expiresAtMs equal to kNowMs fails and kNowMs + 1 passes.
// Ids may be blank but not empty, unknown keys are ignored, and the schema text is matched
// exactly. Times must be integral and fit in 64 bits (5.0 passes, 5.5 and text fail), booleans
// must be JSON booleans and target ids must be unique. At least one target is needed, though none
// has to be approvable.
TEST(NVKSidecarDecoder, DeploymentTicketRules) {
    const std::vector<Case> cases = {
        {"as written", [](Json&) {}, true},
        {"expires at the present millisecond", [](Json& t) { t["expiresAtMs"] = kNowMs; }, false},
        {"expires one millisecond later", [](Json& t) { t["expiresAtMs"] = kNowMs + 1; }, true},
        {"scheme in capitals", [](Json& t) { t["capabilityURL"] = "HTTPS://ostrel.example/x"; }, true},
        {"scheme in mixed case, http", [](Json& t) { t["capabilityURL"] = "hTtP://127.0.0.1:9/x#frag"; }, true},
        {"ftp scheme", [](Json& t) { t["capabilityURL"] = "ftp://ostrel.example/x"; }, false},
        {"user name", [](Json& t) { t["capabilityURL"] = "https://me@ostrel.example/x"; }, false},
        {"user and password", [](Json& t) { t["capabilityURL"] = "https://me:pw@ostrel.example/x"; }, false},
        {"password only", [](Json& t) { t["capabilityURL"] = "https://:pw@ostrel.example/x"; }, false},
        {"relative URL", [](Json& t) { t["capabilityURL"] = "/nvk/approve/x"; }, false},
        {"not a URL", [](Json& t) { t["capabilityURL"] = "https://exa mple/ x"; }, false},
        {"unknown key",
         [](Json& t) {
             t["comment"] = Json::array({1, 2});
         },
         true},
        {"unknown key in a target", [](Json& t) { t["targets"][0]["zone"] = "eu"; }, true},
        {"schema in another case", [](Json& t) { t["schema"] = "NVK.deployment.shareTicket.v1"; }, false},
        {"empty changeId", [](Json& t) { t["changeId"] = ""; }, false},
        {"blank changeId", [](Json& t) { t["changeId"] = " "; }, true},
        {"empty batchId", [](Json& t) { t["batchId"] = ""; }, false},
        {"blank batchId", [](Json& t) { t["batchId"] = "\n"; }, true},
        {"no targets", [](Json& t) { t["targets"] = Json::array(); }, false},
        {"no approvable target",
         [](Json& t) {
             for (auto& x : t["targets"]) x["canApprove"] = false;
         },
         true},
        {"time as integral float", [](Json& t) { t["issuedAtMs"] = 5.0; }, true},
        {"time with a fraction", [](Json& t) { t["issuedAtMs"] = 5.5; }, false},
        {"time beyond 64 bits", [](Json& t) { t["expiresAtMs"] = 18446744073709551615ULL; }, false},
        {"time as text", [](Json& t) { t["expiresAtMs"] = std::to_string(kExpiresAtMs); }, false},
        {"boolean as number", [](Json& t) { t["targets"][1]["canApprove"] = 1; }, false},
        {"target not an object", [](Json& t) { t["targets"][1] = "t2"; }, false},
        {"top level not an object", [](Json& t) { t = Json::array({t}); }, false},
        {"two targets of one id", [](Json& t) { t["targets"][2]["id"] = "t1"; }, false},
    };
    // Each case starts from a fresh ticket, so edits never add up between cases.
    for (const auto& c : cases) {
        Json ticket = nvkDeploymentTicket();
        c.change(ticket);
        EXPECT_EQ(decodes(kDeployName, ticket), c.accepted) << c.what;
    }
    // Only the defect a person can act on is named: the id given to two targets.
    Json twice = nvkDeploymentTicket();
    twice["targets"][2]["id"] = "t1";
    // The reading form returns the ticket and a malformed text side by side; a duplicate id yields
    // no ticket and a text that names the repeated id.
    const NVKSidecarReading reading = readNVKSidecarContents(kDeployName, platform::encodeCompact(twice), kNowMs);
    EXPECT_FALSE(reading.ticket);
    EXPECT_EQ(reading.malformed, "target t1 is listed twice");
    // An expired ticket is refused with no malformed text at all.
    Json expired = nvkDeploymentTicket();
    expired["expiresAtMs"] = kNowMs;
    EXPECT_EQ(readNVKSidecarContents(kDeployName, platform::encodeCompact(expired), kNowMs).malformed, std::nullopt);
}

// Every key of every record is required: missing, null and of another JSON type each fail.
TEST(NVKSidecarDecoder, EveryKeyIsRequiredWithItsType) {
    // Each key of the top level, of the first target and of its execution object is removed, set
    // to null and given another type in turn, each time on its own copy of the base.
    const Json base = nvkDeploymentTicket();
    std::vector<std::vector<std::string>> paths;
    // The key list is read from the fixture, so a key added there is checked here with no change
    // to the test.
    for (auto it = base.begin(); it != base.end(); ++it) paths.push_back({it.key()});
    for (auto it = base["targets"][0].begin(); it != base["targets"][0].end(); ++it)
        paths.push_back({"targets", it.key()});
    for (auto it = base["targets"][0]["execution"].begin(); it != base["targets"][0]["execution"].end(); ++it) {
        paths.push_back({"targets", "execution", it.key()});
    }
    // Returns the object that holds the key: every path element but the last is followed, and
    // "targets" always means the first target.
    auto at = [](Json& ticket, const std::vector<std::string>& path) -> Json& {
        Json* node = &ticket;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            node = path[i] == "targets" ? &(*node)["targets"][0] : &(*node)[path[i]];
        }
        return *node;
    };
    for (const auto& path : paths) {
        const std::string& key = path.back();
        SCOPED_TRACE(key);
        Json missing = base;
        at(missing, path).erase(key);
        EXPECT_FALSE(decodes(kDeployName, missing)) << "missing";
        Json null = base;
        at(null, path)[key] = nullptr;
        EXPECT_FALSE(decodes(kDeployName, null)) << "null";
        Json mistyped = base;
        Json& value = at(mistyped, path)[key];
        // A string becomes the number 7 and any other value becomes the string "7", so each key
        // meets a type unlike its own.
        value = value.is_string() ? Json(7) : Json("7");
        EXPECT_FALSE(decodes(kDeployName, mistyped)) << "wrong type";
    }
}

// The expiry and capability URL rules are the same as for the deployment ticket. targetId may be
// blank but not empty, the label may be empty, and projection may be an empty map but each of its
// values must be a string.
TEST(NVKSidecarDecoder, ReplyTicketRules) {
    const std::vector<Case> cases = {
        {"as written", [](Json&) {}, true},
        {"expires at the present millisecond", [](Json& t) { t["expiresAtMs"] = kNowMs; }, false},
        {"expires one millisecond later", [](Json& t) { t["expiresAtMs"] = kNowMs + 1; }, true},
        {"empty targetId", [](Json& t) { t["targetId"] = ""; }, false},
        {"blank targetId", [](Json& t) { t["targetId"] = "  "; }, true},
        {"empty label", [](Json& t) { t["targetLabel"] = ""; }, true},
        {"empty projection", [](Json& t) { t["projection"] = Json::object(); }, true},
        {"projection value not text", [](Json& t) { t["projection"]["n"] = 3; }, false},
        {"user in capability URL", [](Json& t) { t["capabilityURL"] = "http://u@host/"; }, false},
        {"other schema", [](Json& t) { t["schema"] = "nvk.deployment.shareTicket.v1"; }, false},
        {"missing artifactName", [](Json& t) { t.erase("artifactName"); }, false},
        {"missing projection", [](Json& t) { t.erase("projection"); }, false},
    };
    for (const auto& c : cases) {
        Json ticket = nvkReplyTicket();
        c.change(ticket);
        EXPECT_EQ(decodes(kReplyName, ticket), c.accepted) << c.what;
    }
}

// The name the item travels under picks the kind, in any letter case; a ticket under the other
// kind's name is no ticket at all.
TEST(NVKSidecarDecoder, NameDecidesTheKind) {
    // Names are matched without regard to letter case, both here and in the reply check below.
    const Json deployment = nvkDeploymentTicket();
    const Json reply = nvkReplyTicket();
    const std::string deploymentText = platform::encodeCompact(deployment);
    auto decoded = decodeNVKSidecarContents("Batch.NVK-Deploy.JSON", deploymentText, kNowMs);
    ASSERT_TRUE(decoded && std::holds_alternative<tarvo::share::NVKLinkedDeployment>(*decoded));
    const auto& d = std::get<tarvo::share::NVKLinkedDeployment>(*decoded);
    EXPECT_EQ(d.changeId, "chg-42");
    ASSERT_EQ(d.targets.size(), 3u);
    // The command keeps its surrounding spaces and newline; trimming is left to the display texts.
    EXPECT_EQ(d.targets[0].execution.command, "  ./deploy.sh --exact\n") << "kept as written";
    // Encoding the decoded record again must give back the source JSON, so every field and its
    // JSON type survive.
    EXPECT_EQ(encodeJson(d), deployment) << "the record carries every field unchanged";

    // A reply under a mixed-case reply suffix decodes to a reply ticket; both sides are then
    // parsed into nlohmann::json, whose object comparison does not depend on key order.
    auto r = decodeNVKSidecarContents("x.NVK-RETURN.json", platform::encodeCompact(reply), kNowMs);
    ASSERT_TRUE(r && std::holds_alternative<tarvo::share::NVKInteractionReplyTicket>(*r));
    // The projection is a map: its key order carries no meaning.
    EXPECT_EQ(nlohmann::json::parse(encodeJson(std::get<tarvo::share::NVKInteractionReplyTicket>(*r)).dump()),
              nlohmann::json::parse(reply.dump()));

    // The suffix alone decides: a deployment ticket under the reply suffix is not tried as a
    // deployment.
    EXPECT_FALSE(decodeNVKSidecarContents(kReplyName, deploymentText, kNowMs)) << "not tried as the other kind";
    // A name without the suffix, or with more text after it, is no ticket.
    EXPECT_FALSE(decodeNVKSidecarContents("batch.json", deploymentText, kNowMs));
    EXPECT_FALSE(decodeNVKSidecarContents("batch.nvk-deploy.json.txt", deploymentText, kNowMs));
    // Truncated JSON and empty text decode to nothing rather than throwing.
    EXPECT_FALSE(decodeNVKSidecarContents(kDeployName, "{\"schema\":", kNowMs)) << "malformed";
    EXPECT_FALSE(decodeNVKSidecarContents(kDeployName, "", kNowMs));
}

// The result is seconds times 1000, truncated toward zero: 1.0009 s is 1000.9 ms and gives 1000,
// -1.0009 gives -1000, a value too large for 64 bits gives INT64_MAX, and NaN gives 0.
TEST(NVKSidecarDecoder, NowIsTruncatedMilliseconds) {
    EXPECT_EQ(epochMilliseconds(kNowSeconds), kNowMs);
    EXPECT_EQ(epochMilliseconds(1.0009), 1000);
    EXPECT_EQ(epochMilliseconds(-1.0009), -1000) << "toward zero";
    EXPECT_EQ(epochMilliseconds(1e300), INT64_MAX);
    EXPECT_EQ(epochMilliseconds(std::nan("")), 0);
}

// Files are written into a folder that belongs to the fixture; ticketFile makes an item whose
// travelling name is given apart from its path.
class NVKSidecarFileTest : public ::testing::Test {
protected:
    // The ticket padded with spaces after its closing brace to exactly `size` bytes.
    tarvo::TempItem ticketFile(const std::string& name, std::size_t size) {
        // resize pads with spaces, which JSON allows after the closing brace; a size below the
        // encoded length would cut the JSON instead.
        std::string text = platform::encodeCompact(nvkDeploymentTicket());
        text.resize(size, ' ');
        const std::string path = (dir / name).string();
        writeFile(path, text);
        // The item's name is passed separately from the path, which lets a test change the name
        // the decoder sees without touching the file.
        return tarvo::TempItem{platform::URL::fileURL(path), name, "application/json"};
    }
    tarvo_test::TempDir dir{"nvk"};
};

// The limit is inclusive: 1,048,576 bytes are read and decoded, while 1,048,577 bytes are refused.
TEST_F(NVKSidecarFileTest, SizeLimitIsOneMebibyte) {
    EXPECT_TRUE(decodeNVKSidecar(ticketFile("at.nvk-deploy.json", 1'048'576), kNowMs)) << "exactly at the limit";
    EXPECT_FALSE(decodeNVKSidecar(ticketFile("over.nvk-deploy.json", 1'048'577), kNowMs)) << "one byte over";
    // The travelling name counts, not the file's own.
    tarvo::TempItem renamed = ticketFile("0A1B.bin", 2000);
    // The file and the item are first both named 0A1B.bin, so there is no ticket; renaming only
    // the item then makes the same bytes decode.
    EXPECT_FALSE(decodeNVKSidecar(renamed, kNowMs));
    renamed.filename = "site.nvk-deploy.json";
    EXPECT_TRUE(decodeNVKSidecar(renamed, kNowMs));
}

// A path that does not exist and a folder under a ticket name both give no ticket instead of an
// error.
TEST_F(NVKSidecarFileTest, UnreadableFilesAreNoTicket) {
    tarvo::TempItem missing{platform::URL::fileURL((dir / "gone.nvk-deploy.json").string()), "gone.nvk-deploy.json",
                            ""};
    EXPECT_FALSE(decodeNVKSidecar(missing, kNowMs));
    std::filesystem::create_directory(dir / "folder.nvk-deploy.json");
    tarvo::TempItem folder{platform::URL::fileURL((dir / "folder.nvk-deploy.json").string()), "folder.nvk-deploy.json",
                           ""};
    EXPECT_FALSE(decodeNVKSidecar(folder, kNowMs));
}

// A file whose size the file system does not report (a device here) is read no further than one
// byte past the limit and refused: an endless source costs a mebibyte, not all memory.
TEST_F(NVKSidecarFileTest, UnreportedSizeIsReadOnlyOnePastTheLimit) {
    // Both devices report no size and never end, so the decoder must stop one byte past the limit
    // and refuse; without that bound the read would never return.
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        tarvo::TempItem endless{platform::URL::fileURL(device), "endless.nvk-deploy.json", ""};
        EXPECT_FALSE(decodeNVKSidecar(endless, kNowMs)) << device;
    }
    // /dev/null yields no bytes, and empty text is no ticket.
    tarvo::TempItem empty{platform::URL::fileURL("/dev/null"), "empty.nvk-return.json", ""};
    EXPECT_FALSE(decodeNVKSidecar(empty, kNowMs));
}

}  // namespace
}  // namespace share_test
