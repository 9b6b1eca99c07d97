// The share's copies of its items: one copy per item however many callers ask (also at the same
// time), a new one only when the source changed or the copy is gone, a failure not kept, and
// every copy readable by its owner only.
#include <gtest/gtest.h>

#include <future>

#include "IntakeTestSupport.h"
#include "TarvoShareExtension/Intake/MaterializedItemCache.h"
#include "TarvoShareExtension/Intake/ZipListingReader.h"
#include "platform/concurrency/BackgroundQueue.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/concurrency/TaskGroup.h"

using namespace intake_test;
using platform::NSItemProvider;
using tarvo::MaterializedItemCache;
using tarvo::TempItem;

namespace {

class MaterializedItemCacheTest : public IntakeTest {
protected:
    TempItem ask(const std::shared_ptr<NSItemProvider>& provider) {
        tarvo::MaterializeOptions options;
        options.fileWork = platform::Executor(background.executor());
        return runTask(cache.materialize(provider, outDir(), options, tarvo_test::testQueue().executor()));
    }
    std::size_t filesInTemporary() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(outDir())) ++n;
        return n;
    }

    platform::BackgroundQueue background{2};
    MaterializedItemCache cache;
};

TEST_F(MaterializedItemCacheTest, AFolderIsZippedOnceUntilItChanges) {
    const std::string folder = in("site");
    writeFile(folder + "/index.html", "<h1>one</h1>\n");
    writeFile(folder + "/deploy.sh", "#!/bin/sh\n");
    const auto provider = NSItemProvider::contentsOf(folder);

    const TempItem first = ask(provider);
    EXPECT_EQ(ask(provider), first);
    EXPECT_EQ(ask(provider), first);
    EXPECT_EQ(cache.copiesStarted(), 1u);
    EXPECT_EQ(filesInTemporary(), 1u);
    EXPECT_EQ(permissionsOf(first.url.path()), 0600u);

    // Same size, later modification time: zipped again, with the new bytes.
    writeFile(folder + "/index.html", "<h1>two</h1>\n");
    setModificationTime(folder + "/index.html", 2000000000);
    const TempItem second = ask(provider);
    EXPECT_NE(second.url, first.url);
    EXPECT_EQ(cache.copiesStarted(), 2u);
    EXPECT_NE(readFile(second.url.path()).find("<h1>two</h1>"), std::string::npos);

    // A file added, a file renamed (the folder's time moves), a copy that went away.
    writeFile(folder + "/extra.txt", "x");
    const TempItem third = ask(provider);
    EXPECT_EQ(cache.copiesStarted(), 3u);
    fs::rename(folder + "/extra.txt", folder + "/other.txt");
    setModificationTime(folder, 2100000000);
    const TempItem fourth = ask(provider);
    EXPECT_EQ(cache.copiesStarted(), 4u);
    fs::remove(fourth.url.path());
    EXPECT_NE(ask(provider).url, fourth.url);
    EXPECT_EQ(cache.copiesStarted(), 5u);
    EXPECT_NE(third.url, fourth.url);
}

TEST_F(MaterializedItemCacheTest, CallersAskingAtOnceShareOneCopyAndFollowItsZip) {
    const std::string folder = in("big");
    for (int i = 0; i < 8; ++i) writeFile(folder + "/part" + std::to_string(i), std::string(1 << 18, 'a' + i));
    const auto provider = NSItemProvider::contentsOf(folder);
    // The first caller (like the scan) does not follow the zip; the second (like a send) does.
    std::vector<std::uint64_t> seen;
    auto both = [&]() -> platform::Async<std::pair<TempItem, TempItem>> {
        tarvo::MaterializeOptions quiet;
        quiet.fileWork = platform::Executor(background.executor());
        tarvo::MaterializeOptions watching = quiet;
        watching.zipProgress = [&seen](const tarvo::FolderZipProgress& p) { seen.push_back(p.doneBytes); };
        auto main = tarvo_test::testQueue().executor();
        auto a = platform::startTask(main, [&, quiet]() { return cache.materialize(provider, outDir(), quiet, main); });
        auto b = platform::startTask(main,
                                     [&, watching]() { return cache.materialize(provider, outDir(), watching, main); });
        TempItem first = co_await a.value();
        TempItem second = co_await b.value();
        co_return std::make_pair(first, second);
    };
    const auto [first, second] = runTask(both);
    EXPECT_EQ(first, second);
    EXPECT_EQ(cache.copiesStarted(), 1u);
    EXPECT_EQ(filesInTemporary(), 1u);
    ASSERT_FALSE(seen.empty()) << "the second caller saw the zip it waited for";
}

// A folder's zip that every caller has stopped waiting for (each cancelled, as a send and the
// scan are when the person cancels) is stopped and leaves nothing; while one caller still waits,
// it goes on. The zip is held once it has read the folder, until the test lets it go on.
TEST_F(MaterializedItemCacheTest, AZipNoOneWaitsForAnyMoreIsStopped) {
    struct Gate {
        std::promise<void> reached, release;
        std::shared_future<void> released = release.get_future().share();
    };
    std::unique_ptr<Gate> gate;
    tarvo::MaterializeOptions options;
    options.fileWork = platform::Executor(background.executor());
    options.zip.beforeCopying = [&gate] {
        gate->reached.set_value();
        gate->released.wait();
    };
    auto& queue = tarvo_test::testQueue();
    const auto main = queue.executor();
    auto start = [&](const std::shared_ptr<NSItemProvider>& provider) {
        return platform::startTask(main,
                                   [&, provider]() { return cache.materialize(provider, outDir(), options, main); });
    };
    auto waitUntilReached = [&] {
        auto reached = gate->reached.get_future();
        ASSERT_TRUE(
            queue.runUntil([&] { return reached.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           tarvo_test::kTaskLimit));
    };

    writeFile(in("kept/a.txt"), "kept");
    writeFile(in("dropped/a.txt"), "dropped");
    const auto kept = NSItemProvider::contentsOf(in("kept"));
    const auto dropped = NSItemProvider::contentsOf(in("dropped"));

    gate = std::make_unique<Gate>();
    auto first = start(kept);
    auto second = start(kept);
    waitUntilReached();
    first.cancel();
    ASSERT_TRUE(queue.runUntil([&] { return first.isDone(); }, tarvo_test::kTaskLimit));
    EXPECT_THROW(first.result(), platform::CancellationError);
    gate->release.set_value();
    const TempItem archive = tarvo_test::runTask(queue, second);
    EXPECT_EQ(tarvo::listZipEntries(archive.url, 10).size(), 1u) << "the second caller still got the whole archive";

    gate = std::make_unique<Gate>();
    auto alone = start(dropped);
    waitUntilReached();
    alone.cancel();
    ASSERT_TRUE(queue.runUntil([&] { return alone.isDone(); }, tarvo_test::kTaskLimit));
    gate->release.set_value();
    // The zip has ended once nothing is left to run.
    ASSERT_TRUE(queue.runUntilIdle(tarvo_test::kTaskLimit));
    EXPECT_EQ(filesInTemporary(), 1u) << "the stopped zip left no archive";
    EXPECT_EQ(cache.copiesStarted(), 2u);
    // Asked again, the item is copied anew.
    EXPECT_EQ(tarvo::listZipEntries(ask(dropped).url, 10).size(), 1u);
    EXPECT_EQ(cache.copiesStarted(), 3u);
}

TEST_F(MaterializedItemCacheTest, AFailedCopyIsTriedAgainAndTextIsWrittenOnce) {
    const std::string file = in("later.txt");
    writeFile(file, "soon");
    const auto provider = NSItemProvider::contentsOf(file);
    fs::remove(file);
    EXPECT_THROW(ask(provider), std::exception);
    writeFile(file, "here now");
    EXPECT_EQ(readFile(ask(provider).url.path()), "here now");
    EXPECT_EQ(cache.copiesStarted(), 2u);

    const auto note = NSItemProvider::withItem(platform::ProviderItem(std::string("a note")), "public.plain-text");
    const TempItem written = ask(note);
    EXPECT_EQ(ask(note), written);
    EXPECT_EQ(written.filename, "note.txt");
    EXPECT_EQ(permissionsOf(written.url.path()), 0600u);
    EXPECT_EQ(cache.copiesStarted(), 3u);
}

}  // namespace
