#pragma once
// When the share asks the servers for recommendations about the shared project, in which
// order, and what a reply may change: the request key of a server (the project and the folder
// it goes to), the order the servers are asked in, the replies too large to be believed, the
// destination suggestion's title and the proof line of the servers' run history. Pure
// functions; ProjectInsight asks the servers and keeps their replies, and the coordinator applies
// what a reply changes.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactProjectSignature.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactRecommendationResponse.h"

namespace tarvo::share {

// The pause that lets a burst of schedulings (typing in the destination field) collapse into one
// batch of requests.
inline constexpr int kRecommendationDelayMilliseconds = 250;

// The folder trimmed of blanks and line breaks, then of "/" at both ends.
std::string recommendationDestination(std::string_view destFolder);

// "<exactDigest>|<destination>": the same key asks the same question.
std::string recommendationRequestKey(const ArtifactProjectSignature& signature, std::string_view destFolder);

// The servers in asking order (stable): the current draft's server, then the selected ones, then
// the rest; each group by display label ignoring case.
std::vector<ServerProfile> recommendationServerOrder(const std::vector<ServerProfile>& servers,
                                                     std::string_view currentServerID,
                                                     const std::set<std::string>& selectedServerIDs);

// Why a decoded reply is not about one archive, nothing when it may be: it lists more scripts or
// more folders than a listing holds (kMaxRecommendationReplyItems: "more than 4000 scripts"), or
// one of them is larger than kMaxRecommendationItemBytes ("a script over 1 KB"). Such a reply is
// set aside, like one too large to read or one that is no recommendation.
std::optional<std::string> unbelievableRecommendationReply(const ArtifactRecommendationResponse& reply);

// "reply of Staging box set aside: larger than 8 MB" for one server (its label and why), "replies
// of Alpha, Beta set aside: larger than 8 MB" for several set aside for one reason, each reason
// after the other ("; "), in the order given; "" for none.
std::string setAsideRepliesLine(const std::vector<std::pair<std::string, std::string>>& labelAndReason);

// "Suggestion: /<path>" or "Suggestion: server root" for a path that trims to nothing.
std::string destinationSuggestionTitle(std::string_view path);

// "proof <S>×", or "proof <S>× · <F> failed" once something failed, over every recommendation
// of every server (negative counts as 0); "" when nothing ran. The counts are the servers' word:
// their sums stop at the largest count rather than wrap.
std::string projectProofLine(const std::map<std::string, ArtifactRecommendationResponse>& recommendationsByServer);

}  // namespace tarvo::share
