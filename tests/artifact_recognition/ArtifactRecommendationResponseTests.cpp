#include <cstddef>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <malloc.h>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactRecommendationResponse.h"

namespace tarvo {
namespace {

const char* kFullReply = R"({
  "ok": true, "decision": "auto_select", "exactMatch": true, "unknownKey": [1, 2],
  "recommendations": [
    {"scriptPath": "Proj/build.sh", "relativePath": "build.sh", "score": 40, "evidence": ["ran 3 times"],
     "successfulRunCount": 3, "failedRunCount": 0, "lastUsedAt": "2025-01-02T03:04:05Z"},
    {"scriptPath": "Proj/test.sh", "relativePath": null, "score": 12.5, "evidence": [],
     "successfulRunCount": 2.0, "failedRunCount": 1}
  ],
  "destinations": [{"path": "apps/proj", "score": 0.9, "evidence": ["used before"], "successfulRunCount": 4}]
})";

TEST(ArtifactRecommendationResponse, DecodesAFullReply) {
    ArtifactRecommendationResponse r = ArtifactRecommendationResponse::decode(kFullReply);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.decision, ArtifactSelectionKind::autoSelect);
    EXPECT_TRUE(r.exactMatch);
    ASSERT_EQ(r.recommendations.size(), 2u);
    EXPECT_EQ(r.recommendations[0],
              (ArtifactCandidateRecommendation{
                  "Proj/build.sh", "build.sh", 40.0, {"ran 3 times"}, 3, 0, "2025-01-02T03:04:05Z"}));
    EXPECT_EQ(r.recommendations[1],
              (ArtifactCandidateRecommendation{"Proj/test.sh", std::nullopt, 12.5, {}, 2, 1, std::nullopt}));
    ASSERT_TRUE(r.destinations.has_value());
    EXPECT_EQ(*r.destinations,
              (std::vector<ArtifactDestinationRecommendation>{{"apps/proj", 0.9, {"used before"}, 4, std::nullopt}}));

    EXPECT_EQ(ArtifactRecommendationResponse::fromJson(r.toJson()), r);
}

TEST(ArtifactRecommendationResponse, DestinationsAbsentNullOrEmptyStayDistinct) {
    const std::string head = R"({"ok": false, "decision": "none", "exactMatch": false, "recommendations": [])";
    EXPECT_FALSE(ArtifactRecommendationResponse::decode(head + "}").destinations.has_value());
    EXPECT_FALSE(ArtifactRecommendationResponse::decode(head + R"(, "destinations": null})").destinations.has_value());
    auto empty = ArtifactRecommendationResponse::decode(head + R"(, "destinations": []})");
    ASSERT_TRUE(empty.destinations.has_value());
    EXPECT_TRUE(empty.destinations->empty());
    EXPECT_EQ(ArtifactRecommendationResponse::decode(head + R"(, "decision": "suggest"})").decision,
              ArtifactSelectionKind::suggest);
}

TEST(ArtifactRecommendationResponse, RejectsMalformedRepliesWhole) {
    const char* bad[] = {
        "",
        "not json",
        "[]",
        R"({"ok": true, "decision": "none", "exactMatch": false})",
        R"({"ok": true, "decision": "AUTO_SELECT", "exactMatch": false, "recommendations": []})",
        R"({"ok": true, "decision": "autoSelect", "exactMatch": false, "recommendations": []})",
        R"({"ok": true, "decision": null, "exactMatch": false, "recommendations": []})",
        R"({"ok": "true", "decision": "none", "exactMatch": false, "recommendations": []})",
        R"({"ok": true, "decision": "none", "exactMatch": false, "recommendations": {}})",
        R"({"ok": true, "decision": "none", "exactMatch": false, "recommendations": [
            {"scriptPath": "a.sh", "score": 1, "evidence": [], "successfulRunCount": 1.5, "failedRunCount": 0}]})",
        R"({"ok": true, "decision": "none", "exactMatch": false, "recommendations": [
            {"scriptPath": "a.sh", "score": "40", "evidence": [], "successfulRunCount": 1, "failedRunCount": 0}]})",
        R"({"ok": true, "decision": "none", "exactMatch": false, "recommendations": [
            {"score": 1, "evidence": [], "successfulRunCount": 1, "failedRunCount": 0}]})",
        R"({"ok": true, "decision": "none", "exactMatch": false, "recommendations": [
            {"scriptPath": "a.sh", "score": 1, "evidence": [7], "successfulRunCount": 1, "failedRunCount": 0}]})",
        R"({"ok": true, "decision": "none", "exactMatch": false, "recommendations": [
            {"scriptPath": "a.sh", "score": 1, "evidence": [], "successfulRunCount": 1e30, "failedRunCount": 0}]})",
        R"({"ok": true, "decision": "none", "exactMatch": false, "recommendations": [
            {"scriptPath": "a.sh", "score": 1, "evidence": [], "successfulRunCount": 18446744073709551615,
             "failedRunCount": 0}]})",
        R"({"ok": true, "decision": "none", "exactMatch": false, "recommendations": [
            {"scriptPath": "a.sh", "relativePath": 3, "score": 1, "evidence": [], "successfulRunCount": 1,
             "failedRunCount": 0}]})",
        R"({"ok": true, "decision": "none", "exactMatch": false, "recommendations": [],
            "destinations": [{"path": "x", "score": 1, "evidence": []}]})",
        R"({"ok": true, "decision": "none", "exactMatch": false, "recommendations": [], "destinations": {}})",
        R"({"ok": true, "decision": "none", "exactMatch": false, "recommendations": [1e999]})",
    };
    for (const char* body : bad) {
        EXPECT_THROW(ArtifactRecommendationResponse::decode(body), platform::NSError) << body;
    }
}

// The reply is read without its document, the same way as from its document: the same record or
// a failure for each body, whatever the body does that a strict decoding has to see through
// (keys repeated at every level, values of the wrong kind, large or nested, where a value or a
// list is read, members no one reads).
TEST(ArtifactRecommendationResponse, ReadsAsItsDocumentReads) {
    const std::string head = R"("ok": true, "decision": "suggest", "exactMatch": false)";
    const std::string item = R"({"scriptPath": "a.sh", "score": 1, "evidence": ["e"], "successfulRunCount": 1,
                                 "failedRunCount": 0})";
    const std::string folder = R"({"path": "p", "score": 1, "evidence": [], "successfulRunCount": 1})";
    const std::string bodies[] = {
        "{" + head + R"(, "recommendations": [)" + item + "]}",
        // Repeated keys: the later value counts, with its items and their failure.
        "{" + head + R"(, "recommendations": [{}], "recommendations": [)" + item + "]}",
        "{" + head + R"(, "recommendations": [)" + item + R"(], "recommendations": [{}]})",
        "{" + head + R"(, "recommendations": [)" + item + R"(], "recommendations": null})",
        "{" + head + R"(, "recommendations": null, "recommendations": [)" + item + "]}",
        "{" + head + R"(, "recommendations": [], "destinations": [{}], "destinations": null})",
        "{" + head + R"(, "recommendations": [], "destinations": [{}], "destinations": [)" + folder + "]}",
        "{" + head + R"(, "recommendations": [], "destinations": [)" + folder + R"(], "destinations": [1]})",
        "{" + head + R"(, "recommendations": [], "ok": false})",
        "{" + head + R"(, "recommendations": [{"scriptPath": 1, "scriptPath": "b.sh", "score": 1,
            "evidence": [1], "evidence": ["x", "y"], "successfulRunCount": 1, "failedRunCount": 0}]})",
        "{" + head + R"(, "recommendations": [{"scriptPath": "b.sh", "score": 1, "evidence": ["x"],
            "evidence": [[]], "successfulRunCount": 1, "failedRunCount": 0}]})",
        // Values of the wrong kind, however deep, where a text, a number or a list is read.
        "{" + head + R"(, "ok": {"a": [1, {"b": 2}]}, "recommendations": []})",
        "{" + head + R"(, "recommendations": {"a": [1]}})",
        "{" + head + R"(, "recommendations": [[)" + item + "]]}",
        "{" + head + R"(, "recommendations": [)" + item + R"(, "x"]})",
        "{" + head + R"(, "recommendations": [{"scriptPath": "a.sh", "relativePath": {"x": 1}, "score": 1,
            "evidence": [], "successfulRunCount": 1, "failedRunCount": 0}]})",
        "{" + head + R"(, "recommendations": [{"scriptPath": "a.sh", "lastUsedAt": [], "score": 1,
            "evidence": [], "successfulRunCount": 1, "failedRunCount": 0}]})",
        "{" + head + R"(, "recommendations": [{"scriptPath": "a.sh", "score": 1, "evidence": {"0": "x"},
            "successfulRunCount": 1, "failedRunCount": 0}]})",
        "{" + head + R"(, "recommendations": [{"scriptPath": "a.sh", "score": 1, "evidence": ["x", {"y": ["z"]}],
            "successfulRunCount": 1, "failedRunCount": 0}]})",
        "{" + head + R"(, "recommendations": [], "destinations": [)" + folder + R"(, {"path": "q", "score": 1,
            "evidence": [], "successfulRunCount": [2]}]})",
        // Members no one reads, at every level, are no part of the record.
        "{" + head + R"(, "extra": {"recommendations": [{}]}, "recommendations": [{"scriptPath": "a.sh",
            "score": 1, "evidence": [], "successfulRunCount": 1, "failedRunCount": 0, "path": [{}],
            "notes": {"evidence": [1]}}], "destinations": [{"path": "p", "score": 1, "evidence": [],
            "successfulRunCount": 1, "failedRunCount": "x", "scriptPath": {}}]})",
        R"([{"ok": true}])",
        R"("text")",
        "{" + head + R"(, "recommendations": [)" + item + "}",
    };
    for (const std::string& body : bodies) {
        std::optional<ArtifactRecommendationResponse> whole;
        try {
            whole = ArtifactRecommendationResponse::fromJson(platform::parseJson(body));
        } catch (const platform::NSError&) {}
        if (whole) {
            EXPECT_EQ(ArtifactRecommendationResponse::decode(body), *whole) << body;
        } else {
            EXPECT_THROW(ArtifactRecommendationResponse::decode(body), platform::NSError) << body;
        }
    }
}

// The address sanitizer keeps freed memory aside for a while, so the resident size then says
// how much was ever allocated rather than how much was held at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeShowsWhatIsHeld = false;
#else
constexpr bool kResidentSizeShowsWhatIsHeld = true;
#endif

// The highest resident size of the process since resetPeak(), in bytes; nothing where the
// system does not keep it.
std::optional<std::size_t> peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return std::nullopt;
}

bool resetPeak() {
    ::malloc_trim(0);  // what was freed before leaves, so that taking it again shows
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// A reply costs what the record keeps of it and the parser's own buffers (which hold a run of
// brackets whole, for its error messages: a few times its size at most), never its document:
// 8 MiB of empty objects under a key no one reads or as the items, of items that are each a
// record, or of one item's evidence, whose documents took 120 to 330 MiB.
TEST(ArtifactRecommendationResponse, AReplyIsNeverHeldAsItsDocument) {
    // Where the peak cannot be measured, a smaller reply still holds more items and a longer item
    // than a reply may keep, at an eighth of the sanitizer's time.
    const std::size_t size = std::size_t(kResidentSizeShowsWhatIsHeld ? 8 : 1) << 20;
    auto filled = [size](const std::string& before, const std::string& unit, const std::string& after) {
        std::string body = before;
        body.reserve(size + unit.size() + after.size());
        while (body.size() + after.size() < size) body += (body.size() > before.size() ? "," : "") + unit;
        return body + after;
    };
    const std::string head = R"({"ok": true, "decision": "none", "exactMatch": false, )";
    struct Case {
        std::string name;
        std::string body;
        bool decodes;
    };
    const Case cases[] = {
        {"an unknown key", filled(head + R"("recommendations": [], "junk": [)", "{}", "]}"), true},
        {"the items", filled(head + R"("recommendations": [)", "{}", "]}"), false},
        {"whole items",
         filled(head + R"("recommendations": [)",
                R"({"scriptPath":"","score":0,"evidence":[],"successfulRunCount":0,"failedRunCount":0})", "]}"),
         true},
        {"one item's evidence",
         filled(head + R"("recommendations": [{"scriptPath":"","score":0,"successfulRunCount":0,)"
                       R"("failedRunCount":0,"evidence":[)",
                R"("")", "]}]}"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool measured = kResidentSizeShowsWhatIsHeld && resetPeak() && peakResidentBytes();
        const std::size_t before = measured ? *peakResidentBytes() : 0;
        std::optional<ArtifactRecommendationResponse> read;
        try {
            read = ArtifactRecommendationResponse::decode(c.body);
        } catch (const platform::NSError&) {}
        if (measured) {
            EXPECT_LT(*peakResidentBytes() - before, 4 * size) << "a reply of " << size << " bytes";
        }
        ASSERT_EQ(read.has_value(), c.decodes);
        if (c.name == "whole items") {
            // Past the most a reply may list, one more is kept: it is set aside for that anyway.
            EXPECT_EQ(read->recommendations.size(), kMaxRecommendationReplyItems + 1);
        }
        if (c.name == "one item's evidence") {
            EXPECT_GT(platform::encodeCompact(read->recommendations.at(0).toJson()).size(),
                      kMaxRecommendationItemBytes);
        }
    }
}

TEST(ArtifactRecommendationResponse, EncodingLeavesOutAbsentOptionals) {
    ArtifactRecommendationResponse r;
    r.recommendations = {ArtifactCandidateRecommendation{"a.sh", std::nullopt, 1, {}, 0, 0, std::nullopt}};
    platform::Json json = r.toJson();
    EXPECT_FALSE(json.contains("destinations"));
    EXPECT_FALSE(json["recommendations"][0].contains("relativePath"));
    EXPECT_FALSE(json["recommendations"][0].contains("lastUsedAt"));
    EXPECT_EQ(json["decision"], "none");
    EXPECT_EQ(ArtifactRecommendationResponse::fromJson(json), r);
}

TEST(ArtifactSelectionKind, RawValues) {
    for (auto kind : allCases<ArtifactSelectionKind>()) {
        EXPECT_EQ(fromRawValue<ArtifactSelectionKind>(rawValue(kind)), kind);
    }
    EXPECT_EQ(rawValue(ArtifactSelectionKind::autoSelect), "auto_select");
    EXPECT_FALSE(fromRawValue<ArtifactSelectionKind>("Suggest").has_value());
    EXPECT_FALSE(fromRawValue<ArtifactSelectionKind>("").has_value());
}

}  // namespace
}  // namespace tarvo
