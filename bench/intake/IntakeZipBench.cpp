// Throughput of the zip CRC-32 (against zlib's), of the folder zip writer and of the zip
// listing reader.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "TarvoShareExtension/Intake/Crc32.h"
#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/Intake/ZipListingReader.h"
#include "platform/filesystem/FileManager.h"

namespace {

namespace fs = std::filesystem;

// Times CRC-32, folder zipping and zip listing, each over input built once and reused by every
// iteration. A 64 MiB buffer of pseudo-random bytes from a fixed seed feeds three CRC cases: the
// tarvo entry point, its table path alone, and zlib's crc32, so their rates compare over the same
// bytes. The folder case builds a 400-file tree once, archives it each iteration and deletes the
// archive with the timer paused. The listing case gives listZipEntries a synthetic central
// directory of n records with a limit, and counts min(n, limit) items.
const std::vector<std::uint8_t>& buffer64MiB() {
    static const std::vector<std::uint8_t> buf = [] {
        std::vector<std::uint8_t> b(64u << 20);
        std::mt19937_64 rng(1);
        // 64 MiB is a multiple of 8, so the step of 8 bytes per draw fills every byte with none
        // left over.
        for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
            std::uint64_t v = rng();
            std::memcpy(&b[i], &v, 8);
        }
        return b;
    }();
    return buf;
}

void BM_Crc32Ours(benchmark::State& state) {
    const auto& b = buffer64MiB();
    for (auto _ : state) benchmark::DoNotOptimize(tarvo::Crc32::of(b.data(), b.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(b.size()));
    // The label names the path the entry point took on this machine; next to the tables-only case
    // it shows what that path gains.
    state.SetLabel(tarvo::crc32UsesCarrylessMultiply() ? "carry-less multiply" : "tables");
}
BENCHMARK(BM_Crc32Ours)->Unit(benchmark::kMillisecond);

void BM_Crc32OursTablesOnly(benchmark::State& state) {
    const auto& b = buffer64MiB();
    for (auto _ : state) benchmark::DoNotOptimize(tarvo::crc32UpdateTables(0, b.data(), b.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(b.size()));
}
BENCHMARK(BM_Crc32OursTablesOnly)->Unit(benchmark::kMillisecond);

void BM_Crc32Zlib(benchmark::State& state) {
    const auto& b = buffer64MiB();
    // zlib takes a uInt length; 64 MiB fits in it, and both sides start from 0, so the results are
    // the same CRC.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, b.data(), static_cast<uInt>(b.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(b.size()));
}
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMillisecond);

struct BenchFolder {
    std::string root;
    std::string out;
    std::uint64_t bytes = 0;
    BenchFolder() {
        // The pid in the name keeps concurrent runs apart; out lies beside root, not inside it, so
        // nothing written there joins the tree being archived.
        root = (fs::temp_directory_path() / ("tarvo-intake-bench-" + std::to_string(::getpid()))).string();
        out = root + "-out";
        fs::create_directories(out);
        std::mt19937 rng(2);
        std::vector<char> data(64 * 1024);
        // 400 files of 64 KiB are 25 MiB (26,214,400 bytes), spread by i % 10 over dir0 to dir9,
        // 40 each; the data is redrawn per file so no two files match.
        for (int i = 0; i < 400; ++i) {
            for (auto& c : data) c = static_cast<char>(rng());
            fs::path p = fs::path(root) / ("dir" + std::to_string(i % 10)) / ("file" + std::to_string(i) + ".bin");
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
            bytes += data.size();
        }
    }
    ~BenchFolder() {
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::remove_all(out, ec);
    }
};

void BM_ArchiveFolder(benchmark::State& state) {
    // Static: the tree is built on the first run and removed by the destructor at exit.
    static BenchFolder folder;
    for (auto _ : state) {
        auto item = tarvo::archiveDirectoryToTemp(platform::URL::fileURL(folder.root, true), "bench", folder.out);
        state.PauseTiming();
        fs::remove(item.url.path());
        state.ResumeTiming();
    }
    // The bytes counted are the folder's input, not the archive's size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folder.bytes));
}
BENCHMARK(BM_ArchiveFolder)->Unit(benchmark::kMillisecond);

// A central directory of n records named like a project tree, then the end record.
std::vector<std::uint8_t> syntheticArchive(std::size_t n) {
    std::string out;
    auto put16 = [&](std::uint16_t v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8); };
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::string name =
            "project/src/module" + std::to_string(i % 300) + "/file" + std::to_string(i) + ".swift";
        // The standard central directory header signature, then six zero 16-bit fields, a CRC
        // field varying with i, compressed size 100, uncompressed size i, the name length, four
        // zero 16-bit fields and two zero 32-bit fields: 46 bytes before each name.
        put32(0x02014B50);
        for (int k = 0; k < 6; ++k) put16(0);
        put32(static_cast<std::uint32_t>(i * 2654435761u));
        put32(100);
        put32(static_cast<std::uint32_t>(i));
        put16(static_cast<std::uint16_t>(name.size()));
        for (int k = 0; k < 4; ++k) put16(0);
        put32(0);
        put32(0);
        out += name;
    }
    // The records start at offset 0, so everything written so far is the directory's size.
    const std::uint32_t size = static_cast<std::uint32_t>(out.size());
    // The end record: two zero disk numbers, the entry count twice, the directory's size, its
    // offset 0 and an empty comment; 60000 fits in the 16-bit counts.
    put32(0x06054B50);
    put16(0);
    put16(0);
    put16(static_cast<std::uint16_t>(n));
    put16(static_cast<std::uint16_t>(n));
    put32(size);
    put32(0);
    put16(0);
    return {out.begin(), out.end()};
}

void BM_ListZipEntries(benchmark::State& state) {
    const auto archive = syntheticArchive(static_cast<std::size_t>(state.range(0)));
    const auto limit = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(tarvo::listZipEntries(archive, limit));
    // min(n, limit) counts 4000 for the first case and 60000 for the second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * std::min(state.range(0), state.range(1)));
}
// The same 60000-record archive, once with a limit below the count and once equal to it.
BENCHMARK(BM_ListZipEntries)->Args({60000, 4000})->Args({60000, 60000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
