/*
 * Tests SubstrateRoute's three ways in and out. tokenize splits free text into a list of names.
 * fromUI builds an optional route from two list fields and an optional single-agent field. toJson
 * and fromJson convert a route to and from JSON. The tests check trimming, deduplication, which
 * members stay absent, header-ready encoding, and strict type checks when decoding.
 */
#include "Shared/SubstrateRoute.h"

#include "platform/foundation/Text.h"
#include "tests/shared/SharedTestEnvironment.h"

namespace tarvo {
namespace {

using platform::DecodingError;
using platform::Json;
using Tokens = std::vector<std::string>;

// Adds nothing of its own, so each test runs with the shared environment's setup and teardown.
class SubstrateRouteTest : public testing::SharedTestEnvironment {};

TEST_F(SubstrateRouteTest, Tokenize) {
    // Pairs one input text with the tokens expected from it, in order.
    struct Case {
        const char* text;
        Tokens tokens;
    };
    // Commas, tabs, CR, no-break space, em space and line separator all split tokens. Empty pieces
    // vanish. A later duplicate is dropped only on an exact match: "alice " still matches "alice"
    // after trimming, but "Agent", "agent" and "AGENT" are all kept. Semicolons and @ do not
    // split.
    const Case cases[] = {
        {"alice, bob\tcarol\n\ndave,alice ,, bob", {"alice", "bob", "carol", "dave"}},
        {"  , ,\n\t ,", {}},
        {"", {}},
        {"Agent agent AGENT agent", {"Agent", "agent", "AGENT"}},
        {"a\r\nb\u00A0c\u2003d\u2028e", {"a", "b", "c", "d", "e"}},
        {"ops@example.com;dev", {"ops@example.com;dev"}},
        {"\u00E9quipe,\u00E9quipe", {"\u00E9quipe"}},
    };
    // Streams the input text so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(SubstrateRoute::tokenize(c.text), c.tokens) << c.text;
}

TEST_F(SubstrateRouteTest, RouteFromTheScreenFields) {
    EXPECT_FALSE(SubstrateRoute::fromUI("", "", std::nullopt));
    // Fields holding only separators count as empty, the agent field included, so no route is
    // made.
    EXPECT_FALSE(SubstrateRoute::fromUI(" ,\n", "\t", std::string_view("  \n")));

    // A blank list field yields an absent list rather than an empty one. The agent name loses its
    // surrounding spaces and newline.
    auto single = SubstrateRoute::fromUI(" ", "", std::string_view("  builder-7 \n"));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->schema, 1);
    EXPECT_FALSE(single->replyTo);
    EXPECT_FALSE(single->onlyAgents);
    EXPECT_EQ(single->agentOnly, "builder-7");
    // Absent members are left out of the encoded JSON entirely.
    EXPECT_EQ(platform::encodeCompact(single->toJson()), R"({"schema":1,"agent_only":"builder-7"})");

    // The repeated "me@x" is dropped and the newline separates "a" from "b". With no agent field,
    // agentOnly stays absent.
    auto lists = SubstrateRoute::fromUI("me@x, you@x me@x", "a\nb", std::nullopt);
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->replyTo, (Tokens{"me@x", "you@x"}));
    EXPECT_EQ(lists->onlyAgents, (Tokens{"a", "b"}));
    EXPECT_FALSE(lists->agentOnly);
    EXPECT_EQ(platform::encodeCompact(lists->toJson()),
              R"({"schema":1,"reply_to":["me@x","you@x"],"only_agents":["a","b"]})");
}

TEST_F(SubstrateRouteTest, AgentTextIsSafeToSendInAHeader) {
    // The agent text carries CR LF and the invalid byte 0xff.
    auto route = SubstrateRoute::fromUI("", "", std::string_view("evil\r\nX-Injected: 1 \xff"));
    ASSERT_TRUE(route);
    ASSERT_TRUE(route->agentOnly);
    // The invalid byte is replaced or removed so the stored name is valid UTF-8.
    EXPECT_TRUE(platform::text::isValidUTF8(*route->agentOnly));
    std::string header = platform::encodeCompact(route->toJson());
    EXPECT_EQ(header.find('\r'), std::string::npos);
    EXPECT_EQ(header.find('\n'), std::string::npos);
    // Decoding the encoded form gives back an equal route, so whatever replaced the bad characters
    // survives the round trip.
    EXPECT_EQ(SubstrateRoute::fromJson(platform::parseJson(header)), *route);
}

TEST_F(SubstrateRouteTest, Json) {
    // fromJson does not limit schema to 1, and missing members read as absent.
    auto onlySchema = SubstrateRoute::fromJson(platform::parseJson(R"({"schema":3})"));
    EXPECT_EQ(onlySchema.schema, 3);
    EXPECT_FALSE(onlySchema.replyTo || onlySchema.onlyAgents || onlySchema.agentOnly);
    // Explicit nulls read as absent. The default-constructed route has schema 1.
    EXPECT_EQ(SubstrateRoute::fromJson(platform::parseJson(R"({"schema":1,"reply_to":null,"agent_only":null})")),
              SubstrateRoute{});

    // An empty list and an empty string are present values, unlike absent ones, so they are
    // written out and read back as such.
    SubstrateRoute full{1, Tokens{"r"}, Tokens{}, std::string("")};
    EXPECT_EQ(platform::encodeCompact(full.toJson()),
              R"({"schema":1,"reply_to":["r"],"only_agents":[],"agent_only":""})");
    EXPECT_EQ(SubstrateRoute::fromJson(full.toJson()), full);

    // Rejected in turn: no schema, null schema, string schema, a string where a list belongs, a
    // non-string list item, a list where a string belongs, and a top level that is not an object.
    for (const char* bad : {R"({})", R"({"schema":null})", R"({"schema":"1"})", R"({"schema":1,"reply_to":"a"})",
                            R"({"schema":1,"only_agents":[1]})", R"({"schema":1,"agent_only":["a"]})", R"([1])"}) {
        EXPECT_THROW(SubstrateRoute::fromJson(platform::parseJson(bad)), DecodingError) << bad;
    }
}

}  // namespace
}  // namespace tarvo
