// The send choices by their string values, and the artifact insight's starting value.
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Model/ArtifactInsight.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"

namespace tarvo::share {
namespace {

// Walks every case in the order allCases gives and returns their raw strings, so comparing the
// result to a list checks both the spelling and the order of each choice.
template <class E>
std::vector<std::string> rawValues() {
    std::vector<std::string> out;
    for (E e : allCases<E>()) {
        out.emplace_back(rawValue(e));
        // Each string must convert back to the same case, so no two cases share a raw value.
        EXPECT_EQ(fromRawValue<E>(rawValue(e)), e);
    }
    return out;
}

TEST(ShareChoices, StringValuesInMenuOrderAndExactConversion) {
    using V = std::vector<std::string>;
    EXPECT_EQ(rawValues<ShareAction>(), (V{"emit", "upload"}));
    EXPECT_EQ(rawValues<ServerMode>(), (V{"single", "multi"}));
    EXPECT_EQ(rawValues<MultiDispatchMode>(), (V{"all", "oneByOne"}));
    EXPECT_EQ(rawValues<PostUploadAction>(), (V{"none", "unzip", "run", "unzipThenRun"}));
    EXPECT_EQ(rawValues<PostUploadWorkingDirectory>(), (V{"uploadFolder", "extractedFolder", "custom"}));

    // Exact and case-sensitive: the inner capitals are part of the value.
    for (const char* text : {"Unzip", "unzipthenrun", " unzip", "unzip ", ""}) {
        // The leading and trailing blank cases show that fromRawValue does not trim, and an empty
        // string maps to no case.
        EXPECT_EQ(fromRawValue<PostUploadAction>(text), std::nullopt) << text;
    }
    EXPECT_EQ(fromRawValue<MultiDispatchMode>("onebyone"), std::nullopt);
    EXPECT_EQ(fromRawValue<ShareAction>("Upload"), std::nullopt);
    EXPECT_EQ(fromRawValue<ServerMode>("Multi"), std::nullopt);
    EXPECT_EQ(fromRawValue<PostUploadWorkingDirectory>("extracted"), std::nullopt);
}

TEST(ShareChoices, OnlyUnzipAndUnzipThenRunUnzip) {
    EXPECT_FALSE(needsUnzip(PostUploadAction::none));
    EXPECT_TRUE(needsUnzip(PostUploadAction::unzip));
    EXPECT_FALSE(needsUnzip(PostUploadAction::run));
    EXPECT_TRUE(needsUnzip(PostUploadAction::unzipThenRun));
    // runsCommand is checked only for unzip and run here, so unzipThenRun and none are left
    // unasserted.
    EXPECT_FALSE(runsCommand(PostUploadAction::unzip));
    EXPECT_TRUE(runsCommand(PostUploadAction::run));
}

TEST(ArtifactInsight, StartsIdleAndComparesStatesByCaseAndMessage) {
    ArtifactInsight insight;
    EXPECT_EQ(insight.state, ArtifactInsightState::idle());
    EXPECT_TRUE(insight.state.is(ArtifactInsightState::Case::idle));
    // A default-built insight equals ArtifactInsight{}, so every field starts at its default and
    // the state starts idle.
    EXPECT_EQ(insight, ArtifactInsight{});

    EXPECT_EQ(ArtifactInsightState::failed("x"), ArtifactInsightState::failed("x"));
    EXPECT_NE(ArtifactInsightState::failed("x"), ArtifactInsightState::failed("y"));
    // The message alone does not decide equality: failed and unavailable with the same text still
    // differ by case.
    EXPECT_NE(ArtifactInsightState::failed("x"), ArtifactInsightState::unavailable("x"));
    EXPECT_NE(ArtifactInsightState::scanning(), ArtifactInsightState::ready());
    EXPECT_EQ(ArtifactInsightState::unavailable("No shared items.").message(), "No shared items.");

    ArtifactInsight other = insight;
    ArtifactShellCandidate script;
    script.path = "app/run.sh";
    other.shellCandidates.push_back(script);
    EXPECT_NE(other, insight);
    // Resetting to the original before setting recommendation makes the second inequality come
    // from recommendation alone, not the leftover shell candidate.
    other = insight;
    other.recommendation = ArtifactRecommendationResponse{};
    EXPECT_NE(other, insight);
}

}  // namespace
}  // namespace tarvo::share
