// Feeds arbitrary bytes to the recommendation-reply decoder. A reply either decodes or is
// refused with the platform's JSON errors, exactly where the decoding of its whole document
// would (and then to the same record, but for what the decoder leaves out of replies set aside
// for their size); a decoded reply survives a round trip and can be merged into a ranking
// without undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactCandidateRanker.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactRecommendationResponse.h"
#include "platform/foundation/ErrorInfo.h"
#include "platform/foundation/Json.h"

namespace {

const std::vector<tarvo::ArtifactShellCandidate>& localCandidates() {
    static const auto candidates = tarvo::ArtifactCandidateRanker::candidates({{"Proj/build.sh", 1, 10},
                                                                               {"Proj/scripts/deploy_ios.sh", 2, 20},
                                                                               {"Proj/run.sh", 3, 30},
                                                                               {"Proj/Package.swift", 4, 40}},
                                                                              {"package.swift"}, {});
    return candidates;
}

// The record of the whole document cut as the decoder cuts what it reads (see decode).
template <class Item>
void cutAsRead(std::vector<Item>& items) {
    if (items.size() > tarvo::kMaxRecommendationReplyItems + 1) items.resize(tarvo::kMaxRecommendationReplyItems + 1);
    for (auto& item : items) {
        if (item.evidence.size() > tarvo::kEvidenceOverItemBytes) item.evidence.resize(tarvo::kEvidenceOverItemBytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    std::optional<tarvo::ArtifactRecommendationResponse> document;
    try {
        document = tarvo::ArtifactRecommendationResponse::fromJson(platform::parseJson(body));
        cutAsRead(document->recommendations);
        if (document->destinations) cutAsRead(*document->destinations);
    } catch (const platform::NSError&) {}
    tarvo::ArtifactRecommendationResponse response;
    try {
        response = tarvo::ArtifactRecommendationResponse::decode(body);
    } catch (const platform::NSError&) {
        if (document) std::abort();
        return 0;  // refused as malformed: the expected outcome for most inputs
    }
    if (!document || *document != response) std::abort();
    if (tarvo::ArtifactRecommendationResponse::fromJson(response.toJson()) != response) {
        std::abort();
    }
    auto merged = tarvo::ArtifactCandidateRanker::merge(localCandidates(), response);
    if (merged.size() != localCandidates().size()) {
        std::abort();
    }
    return 0;
}
