#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

using platform::DecodingError;
using platform::Json;
using platform::JsonParseError;
namespace json = platform::json;

namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Json, KeepsIntegersFloatsAndBooleansApart) {
    Json j = platform::parseJson(R"({"i":1,"f":1.0,"b":true,"n":-3,"big":18446744073709551615,"e":1e2})");
    EXPECT_TRUE(j["i"].is_number_integer());
    EXPECT_TRUE(j["f"].is_number_float());
    EXPECT_TRUE(j["b"].is_boolean());
    EXPECT_TRUE(j["e"].is_number_float());
    EXPECT_EQ(json::asInt(j["n"]), -3);
    EXPECT_THROW(json::asInt(j["b"]), DecodingError);    // a bool is not a number
    EXPECT_THROW(json::asBool(j["i"]), DecodingError);   // nor a number a bool
    EXPECT_THROW(json::asInt(j["big"]), DecodingError);  // does not fit
    EXPECT_EQ(json::asInt(j["f"]), 1);                   // a float without fraction is accepted
    EXPECT_EQ(json::asDouble(j["i"]), 1.0);
}

TEST(Json, RefusesNestingBeyondTheLimit) {
    EXPECT_NO_THROW(platform::parseJson(nested(platform::kJsonMaxDepth)));
    EXPECT_THROW(platform::parseJson(nested(platform::kJsonMaxDepth + 1)), JsonParseError);
    // Deep enough to overflow a recursive reader or destructor if it got through.
    EXPECT_THROW(platform::parseJson(std::string(200000, '[')), JsonParseError);
    EXPECT_THROW(platform::parseJson(std::string(200000, '{')), JsonParseError);
    // Brackets inside strings are text, not nesting.
    std::string inString = "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]";
    EXPECT_NO_THROW(platform::parseJson(inString));
}

TEST(Json, ParseErrorsAreCocoa3840) {
    const std::string bad[] = {"",         "{",     "[1,]",    "{'a':1}", "[1] x",   "nul",
                               "\"\xFF\"", "[NaN]", "// c\n1", "1e999",   "[-1e400]"};
    for (const auto& text : bad) {
        try {
            platform::parseJson(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const JsonParseError& e) {
            EXPECT_EQ(e.domain(), "NSCocoaErrorDomain");
            EXPECT_EQ(e.code(), 3840);
            EXPECT_EQ(e.localizedDescription(), "The data couldn't be read because it isn't in the correct format.");
            EXPECT_EQ(platform::describeError(e), e.localizedDescription());
        }
        EXPECT_FALSE(platform::tryParseJson(text).has_value());
    }
    EXPECT_EQ(platform::parseJson("  \"x\" ").get<std::string>(), "x");  // any top-level value
}

TEST(Json, EncodersKeepOrderOrSortAndDoNotEscapeSlashes) {
    Json j = platform::parseJson(R"({"z":1,"a":{"y":"a/b","b":[{"d":1,"c":2}]},"B":null})");
    EXPECT_EQ(platform::encodeCompact(j), R"({"z":1,"a":{"y":"a/b","b":[{"d":1,"c":2}]},"B":null})");
    EXPECT_EQ(platform::encodeSorted(j), R"({"B":null,"a":{"b":[{"c":2,"d":1}],"y":"a/b"},"z":1})");
    EXPECT_EQ(platform::encodePretty(platform::parseJson(R"({"b":1,"a":[]})")), "{\n  \"a\": [],\n  \"b\": 1\n}");
    // Sorting is by bytes: "é" (0xC3...) after "z".
    EXPECT_EQ(platform::encodeSorted(platform::parseJson(R"({"é":1,"z":2})")), R"({"z":2,"é":1})");
}

TEST(Json, WholeDoublesAreWrittenAsIntegersLikeThePlatform) {
    Json j = platform::parseJson(R"({"a":2.0,"b":[0.5,-3.0,1e300],"c":1700000000.25})");
    j["z"] = -0.0;
    EXPECT_EQ(platform::encodeCompact(j), R"({"a":2,"b":[0.5,-3,1e+300],"c":1700000000.25,"z":-0.0})");
    EXPECT_EQ(platform::encodeSorted(j), R"({"a":2,"b":[0.5,-3,1e+300],"c":1700000000.25,"z":-0.0})");
    EXPECT_TRUE(j["a"].is_number_float());  // the value itself is left alone
}

TEST(Json, EncodersReplaceInvalidUtf8InsteadOfThrowing) {
    Json j = Json::object();
    j["k"] = std::string(
        "a\xFF"
        "b");
    EXPECT_EQ(platform::encodeCompact(j),
              "{\"k\":\"a\xEF\xBF\xBD"
              "b\"}");
    EXPECT_NO_THROW(platform::encodeSorted(j));
    EXPECT_NO_THROW(platform::encodePretty(j));
}

TEST(Json, StrictDecodingReportsWhatIsWrong) {
    Json obj = platform::parseJson(R"({"s":"x","n":null,"i":5,"o":{},"a":[]})");
    EXPECT_EQ(json::requireString(obj, "s"), "x");
    EXPECT_EQ(json::requireInt(obj, "i"), 5);
    EXPECT_TRUE(json::requireObject(obj, "o").is_object());
    EXPECT_TRUE(json::requireArray(obj, "a").is_array());
    struct Case {
        std::function<void()> call;
        DecodingError::Kind kind;
        std::string description;
    };
    const std::string missing = "The data couldn't be read because it is missing.";
    const std::string format = "The data couldn't be read because it isn't in the correct format.";
    const Case cases[] = {
        {[&] { json::requireString(obj, "absent"); }, DecodingError::Kind::keyNotFound, missing},
        {[&] { json::requireString(obj, "n"); }, DecodingError::Kind::valueNotFound, missing},
        {[&] { json::requireString(obj, "i"); }, DecodingError::Kind::typeMismatch, format},
        {[&] { json::requireInt(obj, "s"); }, DecodingError::Kind::typeMismatch, format},
        {[&] { json::requireBool(obj, "i"); }, DecodingError::Kind::typeMismatch, format},
        {[&] { json::requireArray(obj, "o"); }, DecodingError::Kind::typeMismatch, format},
        {[&] { json::requireString(Json::array(), "s"); }, DecodingError::Kind::typeMismatch, format},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.domain(), "NSCocoaErrorDomain");
            EXPECT_EQ(e.localizedDescription(), c.description);
        }
    }
}

TEST(Json, LenientDecodingTakesDefaultsForMissingOrNull) {
    Json obj = platform::parseJson(R"({"s":"x","n":null,"i":5,"d":2.5,"b":false})");
    EXPECT_EQ(json::stringOr(obj, "absent", "def"), "def");
    EXPECT_EQ(json::stringOr(obj, "n", "def"), "def");
    EXPECT_EQ(json::stringOr(obj, "s", "def"), "x");
    EXPECT_EQ(json::intOr(obj, "i", 0), 5);
    EXPECT_EQ(json::doubleOr(obj, "i", 0), 5.0);
    EXPECT_EQ(json::doubleOr(obj, "d", 0), 2.5);
    EXPECT_EQ(json::boolOr(obj, "b", true), false);
    EXPECT_EQ(json::boolOr(obj, "absent", true), true);
    EXPECT_FALSE(json::optionalInt(obj, "n").has_value());
    EXPECT_EQ(json::optionalObject(obj, "absent"), nullptr);
    // Present with the wrong type is still an error.
    EXPECT_THROW(json::intOr(obj, "s", 0), DecodingError);
    EXPECT_THROW(json::optionalBool(obj, "i"), DecodingError);
    EXPECT_THROW(json::intOr(obj, "d", 0), DecodingError);  // 2.5 has a fraction
}

namespace {

// JSON escaped for a terminal is the same JSON value: controls became JSON's own escapes.
TEST(Json, TerminalSafeOutputIsTheSameValue) {
    const platform::Json value = {{"t\xc2\x9b", "\x1b[31m\xc2\x9b\xe2\x80\xae\x7f\ttab\nline"}};
    const std::string safe = platform::text::terminalSafe(platform::encodeCompact(value));
    EXPECT_EQ(safe, "{\"t\\u009b\":\"\\u001b[31m\\u009b\\u202e\\u007f\\ttab\\nline\"}");
    EXPECT_EQ(platform::parseJson(safe), value);
}

// The marks that reorder a line and the separators that break it become JSON's escapes in keys and
// values alike, and the output is still the same value.
TEST(Json, TerminalSafeOutputEscapesBidiMarksAndSeparators) {
    const std::pair<const char*, const char*> marks[] = {
        {"\u061C", "\\u061c"}, {"\u200E", "\\u200e"}, {"\u200F", "\\u200f"}, {"\u202B", "\\u202b"},
        {"\u2067", "\\u2067"}, {"\u2028", "\\u2028"}, {"\u2029", "\\u2029"},
    };
    for (const auto& [mark, escape] : marks) {
        const platform::Json value = {{std::string("key") + mark, std::string("a") + mark + "b"}};
        const std::string safe = platform::text::terminalSafe(platform::encodeCompact(value));
        EXPECT_EQ(safe, std::string("{\"key") + escape + "\":\"a" + escape + "b\"}") << escape;
        EXPECT_EQ(platform::parseJson(safe), value) << escape;
    }
}

// Numbers the store cannot keep as written are named with where they are, never quoted.
TEST(Json, NumbersThatCannotBeKeptExactlyAreNamed) {
    const std::pair<const char*, const char*> refused[] = {
        {R"({"a":1e400})", "the number at \"/a\" is beyond the range of a double (about 1.8e308)"},
        {"[12345678901234567890]", "the number at \"/0\" lies beyond the 64-bit integers"},
        {"[1,[2,-99999999999999999999]]", "the number at \"/1/1\" lies beyond the 64-bit integers"},
        {R"({"x":{"y/z":[0,1e-400]}})", "the number at \"/x/y~1z/1\" is too small for a double (it would be 0)"},
        {"[0.12345678901234567890123]", "the number at \"/0\" has more digits than a double holds"},
        {"[12345678901234567.0]", "the number at \"/0\" has more digits than a double holds"},
    };
    for (const auto& [text, message] : refused) {
        const auto problem = platform::jsonNumberProblem(text);
        ASSERT_TRUE(problem) << text;
        EXPECT_EQ(problem->rfind(message, 0), 0u) << *problem;
    }
    for (const char* kept : {"[9223372036854775807,-9223372036854775808]", R"({"a":[0.1,2.5e-3,1e300,-0.0,5e-324]})",
                             "[1.0, 100e-2, 0.000, 1E3]", "not json", "[1,"}) {
        EXPECT_EQ(platform::jsonNumberProblem(kept), std::nullopt) << kept;
    }
}

}  // namespace

// A repeated key replaces the earlier value where the earlier one stood, in small objects and in
// ones large enough to be looked up through their index.
TEST(Json, ARepeatedKeyReplacesTheEarlierValueInItsPlace) {
    EXPECT_EQ(platform::encodeCompact(platform::parseJson(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
    std::string text = "{";
    std::string expected = "{";
    for (int i = 0; i < 100; ++i) {
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        expected += "\"k" + std::to_string(i) + "\":" + std::to_string(i == 7 ? -1 : i == 93 ? -2 : i) + ",";
    }
    text += R"("k7":-1,"k93":-2})";
    expected.back() = '}';
    const Json j = platform::parseJson(text);
    EXPECT_EQ(platform::encodeCompact(j), expected);
    EXPECT_EQ(j.size(), 100u);
    EXPECT_EQ(j.at("k93"), -2);
    EXPECT_EQ(j.count("k100"), 0u);
}

TEST(Json, WhatKeepRefusesLeavesNoMember) {
    using Event = Json::parse_event_t;
    // Drops the members whose key starts with "x": values as read, objects as they end, arrays
    // as they start (whose contents are then never shown).
    bool dropNext = false;
    std::vector<std::string> keysSeen;
    auto keep = [&](int depth, Event event, Json& parsed) {
        if (event == Event::key) {
            keysSeen.push_back(parsed.get<std::string>());
            if (depth == 1) dropNext = keysSeen.back().starts_with("x");
            return true;
        }
        if (depth == 1 && (event == Event::value || event == Event::object_end || event == Event::array_start))
            return !dropNext;
        return true;
    };
    const std::string text =
        R"({"a":{},"x1":5,"b":[1,{"c":2}],"x2":{"inner":{"deep":1}},"x3":[{"hidden":1}],"d":"e","a":{"f":1},"x4":0})";
    EXPECT_EQ(platform::encodeCompact(platform::parseJson(text, keep)), R"({"a":{"f":1},"b":[1,{"c":2}],"d":"e"})");
    EXPECT_EQ(std::count(keysSeen.begin(), keysSeen.end(), "hidden"), 0);
    EXPECT_EQ(std::count(keysSeen.begin(), keysSeen.end(), "deep"), 1);
    // A dropped value takes an earlier member of its key with it.
    EXPECT_EQ(platform::encodeCompact(platform::parseJson(R"({"x":1,"y":2,"x":{"g":[]}})", keep)), R"({"y":2})");
    // A whole text dropped reads as null.
    EXPECT_TRUE(platform::parseJson("[1,2]", [](int, Event, Json&) { return false; }).is_null());
    // The same text read whole is what a keep that keeps everything gives.
    const auto all = [](int, Event, Json&) { return true; };
    EXPECT_EQ(platform::parseJson(text, all), platform::parseJson(text));
    EXPECT_THROW(platform::parseJson(R"({"a":1,})", all), JsonParseError);
    EXPECT_THROW(platform::parseJson(R"({"a":1} x)", all), JsonParseError);
}

// The object map on its own, with a hash and a comparison that count their calls: a member is
// found by its hash, never by walking the members before it.
struct CountingKeyTraits {
    static inline std::size_t comparisons = 0;
    static inline std::size_t hashes = 0;
    static std::uint64_t hash(std::string_view key) noexcept {
        ++hashes;
        return platform::jsonKeyHash(key);
    }
    static bool equal(std::string_view a, std::string_view b) noexcept {
        ++comparisons;
        return a == b;
    }
};
using CountingMap = platform::IndexedOrderedMap<std::string, int, std::less<>,
                                                std::allocator<std::pair<const std::string, int>>, CountingKeyTraits>;

TEST(JsonObjectMap, FindsEachKeyWithoutWalkingTheOthers) {
    constexpr int n = 20000;
    CountingMap map;
    CountingKeyTraits::comparisons = 0;
    for (int i = 0; i < n; ++i) ASSERT_TRUE(map.emplace("k" + std::to_string(i), int{i}).second);
    // Walking would take n²/2 = 200,000,000 comparisons; the index takes one for the few keys
    // whose 32 bits of hash meet another's.
    EXPECT_LT(CountingKeyTraits::comparisons, std::size_t{n / 100});
    CountingKeyTraits::comparisons = 0;
    for (int i = 0; i < n; ++i) {
        const auto it = map.find("k" + std::to_string(i));
        ASSERT_NE(it, map.end());
        ASSERT_EQ(it->second, i);
    }
    EXPECT_LT(CountingKeyTraits::comparisons, std::size_t{n + n / 100});
    EXPECT_FALSE(map.emplace("k5", 0).second);  // the first value stays
    EXPECT_EQ(map.at("k5"), 5);
    EXPECT_EQ(map.count("k20000"), 0u);
    EXPECT_THROW((void)map.at("k20000"), std::out_of_range);
}

TEST(JsonObjectMap, KeepsOrderAndIndexThroughEraseCopyAndClear) {
    CountingMap map;
    for (int i = 0; i < 40; ++i) map["k" + std::to_string(i)] = i;
    EXPECT_EQ(map.erase("k3"), 1u);
    EXPECT_EQ(map.erase("k3"), 0u);
    map.erase(map.find("k10"), map.find("k20"));  // ten at once
    map.erase(std::prev(map.end()));              // k39
    std::vector<int> order;
    for (const auto& [key, value] : map) order.push_back(value);
    std::vector<int> expected;
    for (int i = 0; i < 39; ++i)
        if (i != 3 && (i < 10 || i >= 20)) expected.push_back(i);
    EXPECT_EQ(order, expected);
    const CountingMap copy = map;
    for (int i = 0; i < 40; ++i) {
        const bool kept = i != 3 && (i < 10 || i >= 20) && i != 39;
        EXPECT_EQ(copy.count("k" + std::to_string(i)), kept ? 1u : 0u) << i;
        EXPECT_EQ(map.find("k" + std::to_string(i)) != map.end(), kept) << i;
    }
    EXPECT_EQ(copy, map);
    map["k3"] = 3;  // back, at the end
    EXPECT_EQ(std::prev(map.end())->first, "k3");
    EXPECT_NE(copy, map);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find("k0"), map.end());
    map["k0"] = 1;
    EXPECT_EQ(map.at("k0"), 1);
}

}  // namespace
