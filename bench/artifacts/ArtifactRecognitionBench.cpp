// Listings of thousands of entries must be fingerprinted and ranked in roughly linear time.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactCandidateRanker.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactProjectSignature.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"

namespace {

using tarvo::ArtifactArchiveEntry;

// A project tree: nested source folders, one shell script in twenty entries, some noise.
std::vector<ArtifactArchiveEntry> listing(std::size_t count) {
    std::vector<ArtifactArchiveEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Folders repeat with i % 37 and i % 11, giving 407 combinations. For example, i = 40
        // gives Project-1.0/src/module3/sub7/ followed by scripts/deploy_40.sh.
        std::string path = "Project-1.0/src/module" + std::to_string(i % 37) + "/sub" + std::to_string(i % 11) + "/";
        // Multiples of 20 are checked first, so i = 0 is a script and so is i = 1940, even though
        // it is also a multiple of 97. i = 194 lands in node_modules.
        if (i % 20 == 0) {
            path += "scripts/deploy_" + std::to_string(i) + ".sh";
        } else if (i % 97 == 0) {
            path += "node_modules/dep/index.js";
        } else {
            path += "File" + std::to_string(i) + ".swift";
        }
        // The last two fields are a 32-bit value derived from i and i * 17.
        entries.push_back({path, static_cast<std::uint32_t>(i * 2654435761u), i * 17});
    }
    // One root entry is added after the loop, so listing(n) returns n + 1 entries.
    entries.push_back({"Project-1.0/Package.swift", 1, 1});
    return entries;
}

void BM_SignatureMake(benchmark::State& state) {
    auto entries = listing(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarvo::ArtifactProjectSignature::make(entries));
    }
    // Complexity is fitted against the requested count, not the n + 1 entries actually listed.
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// A multiplier of 4 over this range runs 256, 1024, 4096 and 16384 entries.
BENCHMARK(BM_SignatureMake)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oNLogN);

void BM_Candidates(benchmark::State& state) {
    auto entries = listing(static_cast<std::size_t>(state.range(0)));
    // The signature is built once outside the loop, so only candidates is timed.
    auto signature = tarvo::ArtifactProjectSignature::make(entries);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            tarvo::ArtifactCandidateRanker::candidates(entries, signature.markers, signature.scriptFingerprints));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Candidates)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oNLogN);

void BM_Merge(benchmark::State& state) {
    auto entries = listing(static_cast<std::size_t>(state.range(0)));
    // Candidates come with no markers or fingerprints; each one then gets a single recommendation
    // naming its own path twice.
    auto candidates = tarvo::ArtifactCandidateRanker::candidates(entries, {}, {});
    tarvo::ArtifactRecommendationResponse response;
    for (const auto& c : candidates) {
        response.recommendations.push_back({c.relativePath, c.relativePath, 5.5, {"seen"}, 2, 1, std::nullopt});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarvo::ArtifactCandidateRanker::merge(candidates, response));
    }
    // N here is the number of candidates, which can differ from the listing size.
    state.SetComplexityN(static_cast<std::int64_t>(candidates.size()));
}
BENCHMARK(BM_Merge)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oNLogN);

void BM_ResolvePlan(benchmark::State& state) {
    std::vector<tarvo::SmartSharePreset> presets;
    for (int i = 0; i < state.range(0); ++i) {
        tarvo::SmartSharePreset p;
        p.id = std::to_string(i);
        p.serverID = "srv";
        // Preset i holds the signature of a listing of 200 + i entries. With 100 presets, preset
        // 20's listing matches the 220 entries shared below; with 10 presets, none does.
        p.signature = tarvo::ArtifactProjectSignature::make(listing(200 + static_cast<std::size_t>(i)));
        presets.push_back(std::move(p));
    }
    tarvo::SmartSharePresetMemoryStore store(std::move(presets), {});
    auto shared = tarvo::ArtifactProjectSignature::make(listing(220));
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.resolve("srv", shared, "uploads"));
    }
}
BENCHMARK(BM_ResolvePlan)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
