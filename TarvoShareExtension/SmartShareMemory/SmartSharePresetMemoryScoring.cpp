// How similar two projects are, and which remembered preset or automatic configuration fits
// the project being shared.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactPathPieces.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "platform/foundation/Text.h"

namespace tarvo {

namespace text = platform::text;

namespace {

// Scores how much one project signature resembles another as a weighted sum of digest matches and
// set overlaps, capped at 1. It uses those scores to pick a remembered preset per server or an
// automatic configuration. PreparedSignature turns the shared project's lists into sets once, and
// resolvePlan reuses them across every preset and, through resolveAll, across every server. Each
// score carries its reasons as strings, and hasIdentityEvidence and the auto-apply rule read those
// exact strings back, so the wording of a reason is part of the logic.
constexpr double kNoSignaturePlanScore = 0.28;
// Given to a preset without a signature. It is below kProposalMinimum and brings no identity
// evidence, so such a preset is never chosen for a plan.
constexpr double kNoReferenceScore = 0.36;
// The score a plan reports when no preset qualifies and the project is treated as new.
constexpr double kNewProjectPlanScore = 0.42;
// Floor for explicitly automatic presets and for configurations, always together with identity
// evidence.
constexpr double kExplicitAutomaticMinimum = 0.56;
// The least score at which the top non-explicit preset is proposed.
constexpr double kProposalMinimum = 0.62;
// The least score for applying a non-explicit preset without asking, and even then only with exact
// tree, script contents or byteprint evidence.
constexpr double kAutoApplyMinimum = 0.86;

// Rounds to a whole percent: 0.456 gives "46".
std::string percent(double fraction) { return std::to_string(static_cast<long long>(std::round(fraction * 100.0))); }

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Only the fingerprint values are kept, so the same script under two paths counts once and a moved
// script still matches.
std::set<std::string> fingerprintValues(const ArtifactProjectSignature& signature) {
    std::set<std::string> out;
    for (const auto& [path, fingerprint] : signature.scriptFingerprints) {
        out.insert(fingerprint);
    }
    return out;
}

// Counts the items of a that are also in b; for a set, b.count is 0 or 1.
std::size_t sharedCount(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::size_t count = 0;
    for (const auto& item : a) {
        count += b.count(item);
    }
    return count;
}

// Later first; a time that is not a number sorts as the oldest rather than breaking the sort.
double recency(double epoch) { return std::isnan(epoch) ? -std::numeric_limits<double>::infinity() : epoch; }

}  // namespace

// Shared size over union size: {a,b,c} against {b,c,d} gives 2/4 = 0.5. Two empty sets give 0
// instead of dividing by zero.
double SmartSharePresetMemoryStore::jaccard(const std::set<std::string>& a, const std::set<std::string>& b) {
    if (a.empty() && b.empty()) {
        return 0;
    }
    std::size_t shared = sharedCount(a, b);
    return static_cast<double>(shared) / static_cast<double>(a.size() + b.size() - shared);
}

namespace {

// The sets of a signature that scoring compares, made once per signature: resolving the plans
// compares the shared project with every remembered preset of every server. A preset's paths
// are then compared as they are listed, each looked up once, without sets of their own.
struct PreparedSignature {
    // Held by reference, so the prepared object must not outlive the signature it was made from.
    const ArtifactProjectSignature& signature;
    std::set<std::string> markers;
    std::set<std::string> paths;
    // Filled in the constructor body, one shape per path, with repeats merged by the set.
    std::set<std::string> shapes;
    std::set<std::string> fingerprints;
    // The project's shapes numbered, and each of its paths with the number of its shape.
    std::unordered_map<std::string_view, std::size_t> shapeNumber;
    // Keys are views into the strings held by paths, and each maps to an index into shapeSeenIn.
    std::unordered_map<std::string_view, std::size_t> shapeOfPath;
    // Which shapes the preset being compared has shown so far (marked with the comparison's
    // number, so nothing is cleared between presets).
    mutable std::vector<std::uint64_t> shapeSeenIn;
    // Raised once per comparison; a slot equal to the current number means that shape was already
    // counted for this preset.
    mutable std::uint64_t comparison = 0;

    explicit PreparedSignature(const ArtifactProjectSignature& s)
        : signature(s),
          markers(s.markers.begin(), s.markers.end()),
          paths(s.normalizedPaths.begin(), s.normalizedPaths.end()),
          fingerprints(fingerprintValues(s)) {
        std::vector<std::pair<std::string_view, const std::string*>> shapeByPath;
        shapeByPath.reserve(paths.size());
        // insert returns the existing element for a repeated shape, so paths with the same shape
        // share one pointer.
        for (const auto& path : paths) shapeByPath.emplace_back(path, &*shapes.insert(artifactPathShape(path)).first);
        shapeNumber.reserve(shapes.size());
        // Numbers follow the set's sorted order, from 0 to the shape count minus one.
        for (const auto& shape : shapes) shapeNumber.emplace(shape, shapeNumber.size());
        shapeOfPath.reserve(paths.size());
        for (const auto& [path, shape] : shapeByPath) shapeOfPath.emplace(path, shapeNumber.at(*shape));
        shapeSeenIn.assign(shapes.size(), 0);
    }
    // A copy would keep views into the source's strings, so copying is not allowed.
    PreparedSignature(const PreparedSignature&) = delete;
    PreparedSignature& operator=(const PreparedSignature&) = delete;
};

// |A ∩ B| / |A ∪ B| from the sizes of both sets and of what they share; 0 for two empty sets.
double jaccardOfCounts(std::size_t a, std::size_t b, std::size_t shared) {
    if (a == 0 && b == 0) {
        return 0;
    }
    return static_cast<double>(shared) / static_cast<double>(a + b - shared);
}

// The Jaccard indexes of the project's paths and of their shapes against a preset's paths.
std::pair<double, double> pathAndShapeOverlap(const PreparedSignature& prepared,
                                              const std::vector<std::string>& paths) {
    // A sorted list without repeats (as signatures are made) needs no set to count it.
    const bool distinctAlready = std::adjacent_find(paths.begin(), paths.end(), [](const auto& x, const auto& y) {
                                     // Finds any neighbour pair that is not strictly ascending,
                                     // which catches both repeats and disorder. When none exists
                                     // every path is distinct and seenPaths is skipped.
                                     return !(x < y);
                                 }) == paths.end();
    // Views into the preset's own strings, which live through the loop.
    std::unordered_set<std::string_view> seenPaths;
    std::unordered_set<std::string> otherShapes;
    // A fresh number makes every shapeSeenIn slot stale at once, instead of clearing the vector.
    const std::uint64_t comparison = ++prepared.comparison;
    std::size_t distinctPaths = 0, sharedPaths = 0, distinctShapes = 0, sharedShapes = 0;
    for (const auto& path : paths) {
        if (!distinctAlready && !seenPaths.insert(path).second) continue;
        ++distinctPaths;
        std::size_t shape = 0;
        // A path the project also has is shared and already has a shape number, so its shape is
        // not made again.
        if (auto known = prepared.shapeOfPath.find(path); known != prepared.shapeOfPath.end()) {
            ++sharedPaths;
            shape = known->second;
        } else {
            std::string made = artifactPathShape(path);
            auto number = prepared.shapeNumber.find(made);
            if (number == prepared.shapeNumber.end()) {
                // A shape the project lacks counts toward the union only, once per distinct
                // string, and never as shared.
                if (otherShapes.insert(std::move(made)).second) ++distinctShapes;
                continue;
            }
            shape = number->second;
        }
        // A shape the project has counts once per comparison toward both union and shared, however
        // many preset paths have it.
        if (prepared.shapeSeenIn[shape] != comparison) {
            prepared.shapeSeenIn[shape] = comparison;
            ++distinctShapes;
            ++sharedShapes;
        }
    }
    // With 4 project paths, 5 distinct preset paths and 3 shared, the paths give 3/(4+5−3) = 0.5.
    return {jaccardOfCounts(prepared.paths.size(), distinctPaths, sharedPaths),
            jaccardOfCounts(prepared.shapes.size(), distinctShapes, sharedShapes)};
}

// The weights are: exact digest 0.42, path digest 0.22, script contents 0.18, markers up to 0.14,
// shared paths up to 0.10, shapes up to 0.18, and 0.06 per shared fingerprint up to 0.18. The
// total is capped at 1. For example, equal path digests with half the shapes shared give 0.22 +
// 0.09 = 0.31 before markers.
SmartShareScore preparedSignatureScore(const PreparedSignature& prepared,
                                       const std::optional<ArtifactProjectSignature>& reference) {
    if (!reference) {
        return {kNoReferenceScore, {"preset has no DNA yet"}};
    }
    const ArtifactProjectSignature& signature = prepared.signature;
    const ArtifactProjectSignature& r = *reference;
    SmartShareScore result;
    auto add = [&](double weight, std::string reason) {
        result.score += weight;
        result.evidence.push_back(std::move(reason));
    };
    if (signature.exactDigest == r.exactDigest) {
        add(0.42, "exact tree match");
    }
    if (signature.pathDigest == r.pathDigest) {
        add(0.22, "path shape match");
    }
    // Two projects without scripts share the digest of nothing; that is not a match.
    if (signature.contentDigest == r.contentDigest && !signature.contentDigest.empty() &&
        !signature.scriptFingerprints.empty() && !r.scriptFingerprints.empty()) {
        add(0.18, "script contents match");
    }
    // The reference's markers are made into a set on each call; only the project's side is
    // prepared.
    double markers = SmartSharePresetMemoryStore::jaccard(prepared.markers,
                                                          std::set<std::string>(r.markers.begin(), r.markers.end()));
    if (markers > 0) {
        add(0.14 * markers, "markers " + percent(markers) + "%");
    }
    const auto [paths, shape] = pathAndShapeOverlap(prepared, r.normalizedPaths);
    if (paths > 0) {
        add(0.10 * paths, "shared paths " + percent(paths) + "%");
    }
    if (shape > 0) {
        add(0.18 * shape, "tree landmarks " + percent(shape) + "%");
    }
    std::size_t sameScripts = sharedCount(prepared.fingerprints, fingerprintValues(r));
    if (sameScripts > 0) {
        // Three or more shared fingerprints give the full 0.18.
        add(std::min(0.06 * static_cast<double>(sameScripts), 0.18), "same script byteprint");
    }
    result.score = std::min(result.score, 1.0);
    return result;
}

// A preset without a signature gets the fixed 0.36 and no history bonus. Otherwise each uploaded
// or accepted entry adds 0.025, at most 0.12, so five entries give 0.125 capped to 0.12. The sum
// is capped at 1 again.
SmartShareScore preparedScore(const PreparedSignature& prepared, const SmartSharePreset& preset) {
    if (!preset.signature) {
        return {kNoReferenceScore, {"preset has no DNA yet"}};
    }
    SmartShareScore result = preparedSignatureScore(prepared, preset.signature);
    std::size_t accepted = 0;
    for (const auto& entry : preset.evidence) {
        using O = SmartSharePresetEvidence::Outcome;
        if (entry.outcome == O::uploaded || entry.outcome == O::accepted) {
            ++accepted;
        }
    }
    if (accepted > 0) {
        result.score += std::min(0.025 * static_cast<double>(accepted), 0.12);
        result.evidence.push_back("history " + std::to_string(accepted) + " accepted run" + (accepted == 1 ? "" : "s"));
    }
    result.score = std::min(result.score, 1.0);
    return result;
}

}  // namespace

// Prepares the signature on every call; resolve, resolveAll and resolveAutomaticConfiguration
// prepare it once instead.
SmartShareScore SmartSharePresetMemoryStore::signatureScore(const ArtifactProjectSignature& signature,
                                                            const std::optional<ArtifactProjectSignature>& reference) {
    return preparedSignatureScore(PreparedSignature(signature), reference);
}

SmartShareScore SmartSharePresetMemoryStore::score(const ArtifactProjectSignature& signature,
                                                   const SmartSharePreset& preset) {
    return preparedScore(PreparedSignature(signature), preset);
}

// Identity means an exact tree, script contents or shared fingerprints. A path shape match counts
// only together with some tree landmark overlap, and matching is on the exact reason strings
// preparedSignatureScore writes.
bool SmartSharePresetMemoryStore::hasIdentityEvidence(const std::vector<std::string>& evidence) {
    if (contains(evidence, "exact tree match") || contains(evidence, "script contents match") ||
        contains(evidence, "same script byteprint")) {
        return true;
    }
    if (!contains(evidence, "path shape match")) {
        return false;
    }
    return std::any_of(evidence.begin(), evidence.end(),
                       [](const std::string& item) { return text::hasPrefix(item, "tree landmarks "); });
}

// Markers are lowercased and checked in a fixed order, so a project with both package.json and
// Podfile is "swift". No signature or no known marker gives "unknown".
std::string SmartSharePresetMemoryStore::category(const std::optional<ArtifactProjectSignature>& signature) {
    std::set<std::string> markers;
    if (signature) {
        for (const auto& marker : signature->markers) {
            markers.insert(artifactLowercased(marker));
        }
    }
    auto has = [&](const char* marker) { return markers.count(marker) != 0; };
    if (has("package.swift") || has("podfile")) return "swift";
    if (has("package.json")) return "node";
    if (has("pyproject.toml") || has("requirements.txt")) return "python";
    if (has("dockerfile")) return "container";
    return "unknown";
}

namespace {

// One server's plan; the project's sets are prepared at the first preset that needs them and
// kept for the next server. Owner is the store's (private) lists, of which the plan's preset
// shares the ownership.
template <class Owner>
SmartShareResolvedPlan resolvePlan(const std::shared_ptr<Owner>& owner, const std::string& serverID,
                                   const ArtifactProjectSignature* signature, const std::string& fallbackFolder,
                                   std::optional<PreparedSignature>& prepared) {
    // No signature means no preset, the fallback folder and no auto-apply.
    if (!signature) {
        return {std::nullopt, kNoSignaturePlanScore, {"no structural signature available"}, fallbackFolder, false};
    }
    struct Scored {
        const SmartSharePreset* preset;
        SmartShareScore score;
    };
    std::vector<Scored> scored;
    for (const auto& preset : owner->presets) {
        if (preset.serverID == serverID) {
            // Prepared only once some preset for a server exists, then reused for later servers
            // through the caller's optional.
            if (!prepared) prepared.emplace(*signature);
            scored.push_back({&preset, preparedScore(*prepared, preset)});
        }
    }
    // Ranked by higher score, then explicit automatic first, then most recently updated, with
    // non-number times last.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.score.score != b.score.score) {
            return a.score.score > b.score.score;
        }
        if (a.preset->isExplicitAutomatic != b.preset->isExplicitAutomatic) {
            return a.preset->isExplicitAutomatic;
        }
        return recency(a.preset->updatedAtEpoch) > recency(b.preset->updatedAtEpoch);
    });

    // An explicit automatic preset that clears 0.56 with identity evidence wins over any
    // higher-scoring plain preset.
    const Scored* explicitMatch = nullptr;
    for (const auto& item : scored) {
        if (item.preset->isExplicitAutomatic && item.score.score >= kExplicitAutomaticMinimum &&
            SmartSharePresetMemoryStore::hasIdentityEvidence(item.score.evidence)) {
            explicitMatch = &item;
            break;
        }
    }
    const Scored* chosen = explicitMatch != nullptr ? explicitMatch : (scored.empty() ? nullptr : &scored.front());
    // Without an explicit match the top preset needs 0.62. Otherwise the plan reports a new
    // project, listing up to the first four markers.
    if (chosen == nullptr || (explicitMatch == nullptr && chosen->score.score < kProposalMinimum)) {
        std::string markers = "markers: ";
        for (std::size_t i = 0; i < signature->markers.size() && i < 4; ++i) {
            markers += (i == 0 ? "" : ", ") + signature->markers[i];
        }
        return {std::nullopt, kNewProjectPlanScore, {"new filetree DNA", markers}, fallbackFolder, false};
    }

    const std::vector<std::string>& evidence = chosen->score.evidence;
    bool autoApply = false;
    // For an explicit preset this repeats the explicit-match test, so it holds only when the
    // preset came from explicitMatch.
    if (chosen->preset->isExplicitAutomatic) {
        autoApply = chosen->score.score >= kExplicitAutomaticMinimum &&
                    SmartSharePresetMemoryStore::hasIdentityEvidence(evidence);
    } else {
        // A matching path shape alone is not enough to act without asking.
        autoApply = chosen->score.score >= kAutoApplyMinimum &&
                    (contains(evidence, "exact tree match") || contains(evidence, "script contents match") ||
                     contains(evidence, "same script byteprint"));
    }
    // The aliasing shared_ptr points at the chosen preset while sharing ownership of the whole
    // lists, keeping them alive as long as the plan holds it.
    return {SharedImmutable<SmartSharePreset>(std::shared_ptr<const SmartSharePreset>(owner, chosen->preset)),
            chosen->score.score, evidence, chosen->preset->destinationFolder, autoApply};
}

}  // namespace

SmartShareResolvedPlan SmartSharePresetMemoryStore::resolve(const std::string& serverID,
                                                            const std::optional<ArtifactProjectSignature>& signature,
                                                            const std::string& fallbackFolder) const {
    std::optional<PreparedSignature> prepared;
    return resolvePlan(lists_, serverID, signature ? &*signature : nullptr, fallbackFolder, prepared);
}

// The signature is prepared at most once for all servers, and a repeated server ID overwrites its
// earlier plan in the map.
std::map<std::string, SmartShareResolvedPlan> SmartSharePresetMemoryStore::resolveAll(
    const std::vector<std::string>& serverIDs, const std::optional<ArtifactProjectSignature>& signature,
    const std::string& fallbackFolder) const {
    std::map<std::string, SmartShareResolvedPlan> plans;
    std::optional<PreparedSignature> prepared;
    for (const auto& id : serverIDs) {
        plans[id] = resolvePlan(lists_, id, signature ? &*signature : nullptr, fallbackFolder, prepared);
    }
    return plans;
}

// Configurations are not tied to a server. The best one at 0.56 with identity evidence wins, ties
// go to the latest updated, and a copy is returned.
std::optional<SmartShareAutomaticConfiguration> SmartSharePresetMemoryStore::resolveAutomaticConfiguration(
    const std::optional<ArtifactProjectSignature>& signature) const {
    if (!signature) {
        return std::nullopt;
    }
    struct Scored {
        const SmartShareAutomaticConfiguration* configuration;
        double score;
    };
    std::vector<Scored> kept;
    std::optional<PreparedSignature> prepared;
    for (const auto& configuration : lists_->automaticConfigurations) {
        // Prepared at the first configuration, so an empty list never prepares anything.
        if (!prepared) prepared.emplace(*signature);
        SmartShareScore s = preparedSignatureScore(*prepared, configuration.signature);
        if (s.score >= kExplicitAutomaticMinimum && hasIdentityEvidence(s.evidence)) {
            kept.push_back({&configuration, s.score});
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score) {
            return a.score > b.score;
        }
        return recency(a.configuration->updatedAtEpoch) > recency(b.configuration->updatedAtEpoch);
    });
    if (kept.empty()) {
        return std::nullopt;
    }
    return *kept.front().configuration;
}

}  // namespace tarvo
