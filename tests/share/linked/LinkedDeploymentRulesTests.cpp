// The approval's rules and the linked texts as tables: the request URL, the body with and
// without the reply ticket, a refusal turned into the error shown, and the counted texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TarvoShareExtension/Share/Linked/LinkedDeploymentApproval.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentText.h"
#include "TarvoShareExtension/Share/Linked/NVKSidecarDecoder.h"
#include "tests/share/linked/NVKTicketFixtures.h"

namespace share_test {
namespace {

using namespace tarvo::share;
using platform::Json;

// Accepted URLs are http or https in any letter case and keep everything but the fragment byte for
// byte, so escapes such as + and %2F are neither decoded nor re-encoded.
TEST(LinkedDeploymentApproval, RequestURLDropsOnlyTheFragment) {
    EXPECT_EQ(linkedApprovalRequestURL("https://o.example/a/b?c=d+e&f=%2F#frag"), "https://o.example/a/b?c=d+e&f=%2F");
    EXPECT_EQ(linkedApprovalRequestURL("HTTP://127.0.0.1:8080/cap"), "HTTP://127.0.0.1:8080/cap");
    // Each form here, the empty string included, must throw instead of returning, and every one
    // gets the same domain, code and message.
    for (const char* bad : {"ftp://o.example/x", "https://u@o.example/x", "https://u:p@o.example/", "/relative", "",
                            "not a url at all"}) {
        SCOPED_TRACE(bad);
        try {
            linkedApprovalRequestURL(bad);
            // Reached only when the call returned, which marks the case as wrongly accepted.
            ADD_FAILURE() << "accepted";
        } catch (const platform::NSError& e) {
            EXPECT_EQ(e.domain(), "ShareExtension");
            EXPECT_EQ(e.code(), 41);
            EXPECT_EQ(e.localizedDescription(), "NVK capability URL is invalid.");
        }
    }
}

// Without a reply the body is the compact action and id list, with its keys in exactly this order;
// with one, the reply is encoded in full under interactionReply.
TEST(LinkedDeploymentApproval, BodyWithAndWithoutTheReplyTicket) {
    EXPECT_EQ(linkedApprovalBody({"t1", "t2"}, std::nullopt), R"({"action":"approve","targetIds":["t1","t2"]})");
    const auto reply = decodeNVKInteractionReplyTicket(nvkReplyTicket());
    const Json body = platform::parseJson(linkedApprovalBody({"t2"}, interactionReplyJson(reply)));
    // The expiry must come back equal to kExpiresAtMs and stored as an integer; an encoding as a
    // double would fail the next check even if the value matched.
    EXPECT_EQ(body.at("interactionReply").at("expiresAtMs"), kExpiresAtMs) << "times as JSON integers";
    EXPECT_TRUE(body.at("interactionReply").at("expiresAtMs").is_number_integer());
    // Decoding the embedded object again must give a ticket equal to the one sent, so no field is
    // dropped or changed on the way.
    EXPECT_EQ(decodeNVKInteractionReplyTicket(body.at("interactionReply")), reply) << "the whole ticket travels";
}

// A refusal keeps the HTTP status as its error code. Its text is the body when that is valid UTF-8
// and not empty, cut to 500 characters, and otherwise a fixed sentence naming the status; 401 and
// 403 get the authentication text whatever the body says.
TEST(LinkedDeploymentApproval, RefusalTexts) {
    auto refusal = [](int status, const std::string& body) {
        return linkedApprovalRefusal(status, std::vector<std::uint8_t>(body.begin(), body.end()));
    };
    struct Case {
        int status;
        std::string body;
        std::string description;
    };
    // 501 clusters of three bytes each make 1503 bytes and 1002 code points; the expected text
    // keeps 500 clusters, so the limit counts characters as a reader sees them, not bytes or code
    // points.
    std::string graphemes;
    for (int i = 0; i < 501; ++i) graphemes += "e\xCC\x81";  // e + combining acute: one character
    std::string expectedGraphemes;
    for (int i = 0; i < 500; ++i) expectedGraphemes += "e\xCC\x81";
    // For example, the 2000-byte body of status 500 is shown as its first 500 bytes, while an
    // empty body, a body that is not UTF-8 and status 0 all fall back to the sentence with the
    // status number.
    const std::vector<Case> cases = {
        {409, "", "NVK Ostrel returned HTTP 409."},
        {500, std::string(2000, 'z'), std::string(500, 'z')},
        {502, graphemes, expectedGraphemes},
        {503, "\xFF\xFE not UTF-8", "NVK Ostrel returned HTTP 503."},
        {0, "", "NVK Ostrel returned HTTP 0."},
        {400, "{\"error\":\"expired\"}", "{\"error\":\"expired\"}"},
        {401, "{\"ok\":false,\"error\":\"unauthorized\"}", "Authentication failed for NVK Ostrel"},
        {403, "", "Authentication failed for NVK Ostrel"},
    };
    for (const auto& c : cases) {
        const platform::NSError e = refusal(c.status, c.body);
        EXPECT_EQ(e.domain(), "ShareExtension");
        EXPECT_EQ(e.code(), c.status);
        EXPECT_EQ(e.localizedDescription(), c.description) << c.status;
    }
    // A body read only in part ends where the reading stopped, maybe inside a character: that
    // piece goes, and what is whole is shown.
    const std::vector<std::pair<std::string, std::string>> cut = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"caf\xC3", "caf"},
        {"\xE2\x86\x92\xE2\x86", "\xE2\x86\x92"},
        {"\xF0\x9F\x99", "NVK Ostrel returned HTTP 500."},
    };
    // The third argument marks the body as cut: a trailing incomplete sequence is dropped and the
    // whole characters before it are kept; when nothing whole remains, as in the last pair, the
    // status sentence is shown.
    for (const auto& [body, description] : cut) {
        EXPECT_EQ(linkedApprovalRefusal(500, std::vector<std::uint8_t>(body.begin(), body.end()), true)
                      .localizedDescription(),
                  description);
    }
}

// A 2xx answer that says "ok": false dispatched nothing, whether it was read whole or only its
// beginning (cut: the rest of the answer was never read).
TEST(LinkedDeploymentApproval, RejectionsOfA2xxAnswer) {
    struct Case {
        std::string body;
        bool cut;
        std::optional<std::string> description;  // nothing: no rejection
    };
    // With the whole body read, only a body that parses as a single JSON object whose last ok key
    // is false is a rejection; its text is error, or message when error is empty. With a cut body
    // the prefix is scanned instead: text after the object no longer matters, a fully read error
    // is used, an error string cut midway gives the fixed sentence, and an ok value cut before its
    // end is no rejection.
    const std::vector<Case> cases = {
        {R"({"ok":false,"error":"batch is frozen"})", false, "batch is frozen"},
        {R"({"ok":false,"error":"","detail":7,"message":"disk full"})", false, "disk full"},
        {R"({"ok":false,"error":"first","ok":true})", false, std::nullopt},  // the later key counts
        {R"({"ok":false,"error":"x"} trailing)", false, std::nullopt},       // not JSON as a whole
        {R"({"ok":true,"dispatched":["t1"]})", false, std::nullopt},
        {R"([{"ok":false}])", false, std::nullopt},
        {R"({"ok":false,"error":"batch is frozen","detail":"dddd)", true, "batch is frozen"},
        {R"({"ok":false,"detail":{"a":[1,2]},"error":"cut in the mid)", true, "NVK Ostrel refused the approval."},
        {R"({"dispatched":["t1"],"ok":fa)", true, std::nullopt},
        {R"({"ok":false,"error":"x"} trailing)", true, "x"},
    };
    for (const auto& c : cases) {
        const auto rejection =
            linkedApprovalRejection(200, std::vector<std::uint8_t>(c.body.begin(), c.body.end()), c.cut);
        // ASSERT ends the case on a mismatch, so the dereference of description below never meets
        // an empty optional.
        ASSERT_EQ(rejection.has_value(), c.description.has_value()) << c.body;
        if (rejection) {
            // The rejection's code is the 2xx status itself, just as a refusal's code is the
            // failing status.
            EXPECT_EQ(rejection->code(), 200);
            EXPECT_EQ(rejection->localizedDescription(), *c.description) << c.body;
        }
    }
}

// The linked status takes its plural from the target count, and the dispatched status from the
// dispatched count, not from the total.
TEST(LinkedDeploymentText, CountsAndPlurals) {
    EXPECT_EQ(linkedDeploymentStatus(1), "Linked to 1 exact deployment target.");
    EXPECT_EQ(linkedDeploymentStatus(2), "Linked to 2 exact deployment targets.");
    EXPECT_EQ(linkedDispatchedStatus(1, 3), "Dispatched 1/3 exact target");
    EXPECT_EQ(linkedDispatchedStatus(2, 3), "Dispatched 2/3 exact targets")
        << "the plural follows the dispatched count";
    EXPECT_EQ(linkedApprovalTitle(2, 3), "Deploy 2 of 3?");
    auto reply = decodeNVKInteractionReplyTicket(nvkReplyTicket());
    // The reply's label is named only when returning is on and a reply exists; if either is
    // missing, the bare sentence is shown.
    EXPECT_EQ(linkedDispatchSuccessText(true, reply),
              "NVK batch dispatched. The terminal result will return to NVK Browser.");
    EXPECT_EQ(linkedDispatchSuccessText(false, reply), "NVK batch dispatched.");
    EXPECT_EQ(linkedDispatchSuccessText(true, std::nullopt), "NVK batch dispatched.");
    // With the label emptied, the text falls back to the reply's target id.
    reply.targetLabel.clear();
    EXPECT_EQ(linkedDispatchSuccessText(true, reply),
              "NVK batch dispatched. The terminal result will return to browser-3.");
}

// Detail parts are joined by a middle dot: server name, action → destination (an empty destination
// reads "server root"), the trimmed command unless it is blank, then required or optional. An
// empty server name still takes its place, so the text starts with the separator.
TEST(LinkedDeploymentText, TargetDetailAndApprovalMessage) {
    auto target = decodeNVKLinkedTarget(nvkTarget("t2", "", true));
    target.execution.destination.clear();
    target.execution.command = " \t\n";
    EXPECT_EQ(linkedTargetDetail(target), " \u00B7 deploy \u2192 server root \u00B7 optional")
        << "empty server name kept";
    // The approval message puts one part per line instead, so the empty server name leaves a
    // leading newline and the blank command adds no line.
    EXPECT_EQ(linkedApprovalMessage(target), "\ndeploy \u2192 server root");
    target.label.clear();
    target.serverName = "Beta";
    target.required = true;
    target.execution.command = "  make deploy\n";
    // Without a label the title is the server name, and the dispatch label adds the server in
    // parentheses only when a label exists too.
    EXPECT_EQ(linkedTargetTitle(target), "Beta");
    EXPECT_EQ(linkedTargetDispatchLabel(target), "Beta") << "the server is not named twice";
    target.label = "Web 2";
    EXPECT_EQ(linkedTargetDispatchLabel(target), "Web 2 (Beta)");
    target.label.clear();
    EXPECT_EQ(linkedTargetDetail(target), "Beta \u00B7 deploy \u2192 server root \u00B7 make deploy \u00B7 required");
    EXPECT_EQ(linkedApprovalMessage(target), "Beta\ndeploy \u2192 server root\nmake deploy");
    // "succeeded" is exact: another letter case is not done.
    target.state = "Succeeded";
    target.canApprove = false;
    // A target whose state is not exactly "succeeded" and that cannot be approved is waiting; its
    // capsule shows the raw state and is disabled.
    EXPECT_EQ(linkedTargetPresentation(target, {}), LinkedTargetPresentation::waiting);
    const auto capsule = linkedTargetCapsule(target, {}, false);
    EXPECT_EQ(capsule.title, "Succeeded");
    EXPECT_FALSE(capsule.enabled);
}

}  // namespace
}  // namespace share_test
