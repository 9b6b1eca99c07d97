// The folder picker on a folder of 100,000 entries (90,000 folders, 10,000 files) served by the
// loopback server: the listing (request, decoding, keeping the folders, the table's reload), one
// keystroke of the search (filter, order, reload) and a change of the sort order (the setting
// written, the order worked out, reload). A frame lasts 16 ms: a keystroke should fit in one.
// Beside them, the memory a listing takes against the size of its body (the peak growth of
// resident memory while the picker opens on the folder), and a listing past the bound on its
// body, refused having read no more than the bound.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "TarvoShareExtension/Share/Picker/RemoteFolderPickerViewController.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "bench/support/ResidentMemory.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UINavigationController.h"
#include "tests/share/ShareTestEnvironment.h"

namespace {

using platform::Json;
using tarvo::RemoteFolderPickerViewController;

const bool kSmoke = std::getenv("TARVO_BENCH_SMOKE") != nullptr;
// TARVO_PICKER_ENTRIES overrides the size, for quick looks; the smoke run (TARVO_BENCH_SMOKE) takes 1,000.
const int kEntries = [] {
    const char* v = std::getenv("TARVO_PICKER_ENTRIES");
    if (v && *v) return std::atoi(v);
    return kSmoke ? 1'000 : 100'000;
}();
constexpr double kNow = 1'700'000'000;

using tarvo_bench::PeakSampler;

// Writes a listing of `entries` entries to `file` as the server would send it, a line at a time
// (no document is built: its memory would be reused by the listing measured next); its size.
std::uintmax_t writeListing(const std::string& file, int entries) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    std::fputs("{\"path\": \"big\", \"entries\": [", out);
    for (int i = 0; i < entries; ++i) {
        // Names like a real folder of builds: "build-04711-Release", some files among them.
        std::fprintf(out,
                     "%s{\"name\": \"%s-%05d-%s\", \"type\": \"%s\", \"size\": %d, \"mtime\": %lld, "
                     "\"executable\": false}",
                     i == 0 ? "" : ", ", i % 3 == 0 ? "Build" : "build", (i * 7919) % std::max(entries, 1),
                     i % 2 ? "Release" : "debug", i % 10 == 9 ? "file" : "dir", (i * 104729) % 1'000'003,
                     static_cast<long long>(kNow) - (i * 37) % 5'000'000);
    }
    std::fputs("]}", out);
    std::fclose(out);
    return std::filesystem::file_size(file);
}

struct Bench {
    // limits: the client's bounds, when not its own.
    explicit Bench(int entries = kEntries, std::optional<tarvo::DirListLimits> limits = std::nullopt) {
        env.setServers(Json::array({env.server("a", "Big box")}));
        const std::string file = env.home().path() + "/big-listing.json";
        bodyBytes = writeListing(file, entries);
        env.server()->addRule({{"path", "/api/list"}, {"query", {{"path", "big"}}}, {"times", 0}, {"json_file", file}});
        if (limits) {
            tarvo::ShareSendLimits sendLimits;
            sendLimits.listing = *limits;
            env.setSendLimits(sendLimits);
        }

        env.start({share_test::ShareTestEnvironment::fileItem("public.zip-archive", "site.zip")});
        auto& driver = env.driver();
        driver.replaceText(std::string(tarvo::share::roles::destFolderField), "big");
        PeakSampler sampler;
        driver.tap(std::string(tarvo::share::roles::browseFolderButton));
        env.runUntilIdle();
        openGrowthMiB = sampler.growthMiB();
        auto nav = std::dynamic_pointer_cast<platform::UINavigationController>(env.window().topViewController());
        if (!nav) {
            for (auto& c : env.window().presentedViewControllers()) {
                if (auto n = std::dynamic_pointer_cast<platform::UINavigationController>(c)) nav = n;
            }
        }
        picker = std::dynamic_pointer_cast<RemoteFolderPickerViewController>(nav->topViewController());
    }
    share_test::ShareTestEnvironment env{
        share_test::ShareTestEnvironment::Options{.loopbackServer = true, .now = kNow}};
    std::shared_ptr<RemoteFolderPickerViewController> picker;
    std::uintmax_t bodyBytes = 0;
    double openGrowthMiB = 0;
};

void counters(benchmark::State& state, Bench& b) {
    state.counters["folders"] = static_cast<double>(b.picker->dirs().size());
    state.counters["rows"] = static_cast<double>(b.picker->tableView()->numberOfRows(0));
    state.counters["cells"] = static_cast<double>(b.picker->tableView()->visibleCells().size());
}

void BM_List100k(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        b.picker->loadCurrentPath();
        b.env.runUntilIdle();
    }
    counters(state, b);
}
BENCHMARK(BM_List100k)->Unit(benchmark::kMillisecond);

// One character typed into the search field: "Release" narrows step by step, then starts over.
void BM_SearchKeystroke100k(benchmark::State& state) {
    Bench b;
    auto& driver = b.env.driver();
    const std::string query = "0711-Release";
    std::size_t at = 0;
    driver.search("");
    for (auto _ : state) {
        driver.typeText("pickerSearchField", query.substr(at, 1));
        if (++at == query.size()) {
            state.PauseTiming();
            driver.search("");
            at = 0;
            state.ResumeTiming();
        }
    }
    counters(state, b);
}
BENCHMARK(BM_SearchKeystroke100k)->Unit(benchmark::kMillisecond);

// The first keystroke of a search, which keeps the most rows.
void BM_FirstSearchKeystroke100k(benchmark::State& state) {
    Bench b;
    auto& driver = b.env.driver();
    driver.search("");
    for (auto _ : state) {
        driver.typeText("pickerSearchField", "b");
        state.PauseTiming();
        driver.search("");
        state.ResumeTiming();
    }
    counters(state, b);
}
BENCHMARK(BM_FirstSearchKeystroke100k)->Unit(benchmark::kMillisecond);

// A new sort order chosen from the menu (each order worked out afresh: the listing is new).
void BM_SortChange100k(benchmark::State& state) {
    Bench b;
    auto& driver = b.env.driver();
    const char* modes[] = {"Largest", "Latest modified", "Name"};
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.picker->loadCurrentPath();  // a fresh listing has no order worked out yet
        b.env.runUntilIdle();
        state.ResumeTiming();
        driver.chooseMenuItem("sortButtonItem", {modes[i++ % 3]});
    }
    counters(state, b);
}
BENCHMARK(BM_SortChange100k)->Unit(benchmark::kMillisecond);

// The memory of a listing against its body: how many times the body's size the picker's
// process grows while it opens on the folder (request, reading, keeping the folders, the table).
void BM_ListingMemory(benchmark::State& state) {
    double growth = 0;
    std::uintmax_t body = 0;
    std::size_t folders = 0;
    for (auto _ : state) {
        Bench b;
        growth = b.openGrowthMiB;
        body = b.bodyBytes;
        folders = b.picker->dirs().size();
    }
    state.counters["body_MiB"] = static_cast<double>(body) / (1024.0 * 1024.0);
    state.counters["peak_growth_MiB"] = growth;
    state.counters["growth_per_body"] = growth / (static_cast<double>(body) / (1024.0 * 1024.0));
    state.counters["folders"] = static_cast<double>(folders);
}
BENCHMARK(BM_ListingMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// A listing past the bound on its body (the client's 32 MiB; a quarter of the listing in the
// smoke run): refused in an alert, with the memory and the time that took.
void BM_OversizedListingRefused(benchmark::State& state) {
    const int entries = kSmoke ? kEntries : 400'000;
    std::optional<tarvo::DirListLimits> limits;
    if (kSmoke) limits = tarvo::DirListLimits{.bodyBytes = 16 << 10, .entries = 250'000};
    double growth = 0;
    std::uintmax_t body = 0;
    bool refused = false;
    for (auto _ : state) {
        Bench b(entries, limits);
        growth = b.openGrowthMiB;
        body = b.bodyBytes;
        const auto top = b.env.window().topViewController();
        refused = std::dynamic_pointer_cast<platform::UIAlertController>(top) != nullptr && b.picker->dirs().empty();
    }
    if (!refused) state.SkipWithError("the oversized listing was not refused");
    state.counters["body_MiB"] = static_cast<double>(body) / (1024.0 * 1024.0);
    state.counters["peak_growth_MiB"] = growth;
}
BENCHMARK(BM_OversizedListingRefused)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
