// Reading an object of many keys, as a hostile server or file may send one: the platform's Json
// beside nlohmann::ordered_json, whose object finds a key by walking the keys before it (the
// Json of this tree before its object had an index). Each case's argument is the number of keys;
// the text is {"k0":0,"k1":0,...}, about 11 bytes a key, so 1,400,000 keys are 16 MiB. The peer
// grows with the square of the keys: it is run only up to 40,000. Both are also read through a
// keep() callback, on an object whose values are empty objects (the library's own builder looks
// through the whole parent as each object ends). Items per second are keys.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Json.h"

namespace {

const bool kSmoke = std::getenv("TARVO_BENCH_SMOKE") != nullptr;

std::string objectOfKeys(std::int64_t n, const char* value) {
    std::string text = "{";
    for (std::int64_t i = 0; i < n; ++i) {
        text += "\"k";
        text += std::to_string(i);
        text += "\":";
        text += value;
        text += ',';
    }
    if (n == 0) text += ' ';
    text.back() = '}';
    return text;
}

void finish(benchmark::State& state, const std::string& text) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ParseKeys_Json(benchmark::State& state) {
    const std::string text = objectOfKeys(state.range(0), "0");
    for (auto _ : state) benchmark::DoNotOptimize(platform::parseJson(text));
    finish(state, text);
}

void BM_ParseKeys_OrderedJson(benchmark::State& state) {
    const std::string text = objectOfKeys(state.range(0), "0");
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
    finish(state, text);
}

void BM_ParseKeysThroughKeep_Json(benchmark::State& state) {
    const std::string text = objectOfKeys(state.range(0), "{}");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            platform::parseJson(text, [](int, platform::Json::parse_event_t, platform::Json&) { return true; }));
    finish(state, text);
}

void BM_ParseKeysThroughKeep_OrderedJson(benchmark::State& state) {
    const std::string text = objectOfKeys(state.range(0), "{}");
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(
            text, [](int, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) { return true; }));
    finish(state, text);
}

void ours(benchmark::internal::Benchmark* b) {
    if (kSmoke) {
        b->Arg(1'000);
        return;
    }
    for (std::int64_t n : {1'000, 10'000, 40'000, 80'000, 1'400'000}) b->Arg(n);
}

void peer(benchmark::internal::Benchmark* b) {
    if (kSmoke) {
        b->Arg(1'000);
        return;
    }
    for (std::int64_t n : {1'000, 10'000, 40'000}) b->Arg(n);
}

BENCHMARK(BM_ParseKeys_Json)->Apply(ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseKeys_OrderedJson)->Apply(peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseKeysThroughKeep_Json)->Apply(ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseKeysThroughKeep_OrderedJson)->Apply(peer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
