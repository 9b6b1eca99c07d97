// The upload engine against the loopback server: whole files of every size arrive byte for byte
// with the progress the engine promises, failures carry their texts, and a broken or cancelled
// upload never damages what the server already had.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "TarvoShareExtension/Remote/RemoteTransfer.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/filesystem/FileSystemError.h"
#include "tests/cmdstream/CmdStreamTestSupport.h"

namespace {

using namespace cmdstream_test;
using platform::Async;
using platform::Json;
using remote_test::failureText;
using tarvo::RemoteTransfer;
using tarvo::TransferProgress;

// Collects the progress reports of one upload. The mutex guards the report list, while lastDone is
// atomic so a test can poll it from its wait loop without the lock. callerThread is fixed when the
// log is built, so onCallerThread turns true only if a report arrives on the thread that built the
// log.
struct ProgressLog {
    std::mutex mutex;
    std::vector<TransferProgress> reports;
    std::atomic<std::int64_t> lastDone{0};
    std::atomic<bool> onCallerThread{false};
    std::thread::id callerThread = std::this_thread::get_id();

    // The callback captures this, so the log must outlive the upload that calls it. The thread
    // check runs before the lock and sets a flag that is never cleared again.
    RemoteTransfer::ProgressCallback callback() {
        return [this](const TransferProgress& p) {
            if (std::this_thread::get_id() == callerThread) onCallerThread = true;
            std::lock_guard lock(mutex);
            reports.push_back(p);
            lastDone = p.doneBytes;
        };
    }
};

class RemoteTransferUpload : public ::testing::Test {
protected:
    // Each test gets its own directory, named after the process id and the test name. Removing it
    // first clears anything a run with the same pid and test name left behind.
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("tarvo-upload-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes a pattern file of exactly size bytes under the test directory and returns its path.
    // Different seeds give different contents.
    std::string file(const std::string& name, std::size_t size, std::uint32_t seed = 7) {
        return remote_test::writePatternFile(dir_ + "/" + name, size, seed);
    }
    static platform::URL url(const std::string& path) { return platform::URL::fileURL(path); }

    std::string dir_;
};

// The parameters are taken by value, so the coroutine frame holds its own copies while it is
// suspended. The content type is fixed, and the work goes to the shared test environment's engine.
Async<std::string> upload(tarvo::RemoteAPI api, platform::URL local, std::string folder,
                          std::optional<std::string> name, RemoteTransfer::ProgressCallback progress = nullptr) {
    co_return co_await testEnvironment().remoteTransfer.uploadLocalFileStreaming(api, local, folder, name,
                                                                                 "application/octet-stream", progress);
}

TEST_F(RemoteTransferUpload, UploadsFilesOfEverySizeByteForByte) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    // The 32 KiB file replaces a larger one already there.
    std::filesystem::create_directories(server.filesRoot() + "/in/box");
    // A 100000-byte file is already at the target, so the later size check of 32768 bytes proves
    // the old contents were replaced, not overwritten in place.
    remote_test::writePatternFile(server.filesRoot() + "/in/box/exact.bin", 100000, 3);

    struct Case {
        std::string name;
        std::size_t size;
    };
    // Three cases: empty, 32 KiB, and 50 MiB (52,428,800 bytes).
    const Case cases[] = {{"empty.bin", 0}, {"exact.bin", 32768}, {"large.bin", 50u << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the server between cases is what lets streamRequests(server).at(0) below mean
        // this case's stream.
        server.reset();
        // The seed is size + 1, so each case has its own contents; the empty file gets seed 1.
        const std::string local = file(c.name, c.size, static_cast<std::uint32_t>(c.size + 1));
        ProgressLog log;
        const std::string remote = runTask([api, local, cb = log.callback()]() -> Async<std::string> {
            // The untidy folder must come back as "in/box/" plus the name, as the next check
            // expects. The result is relative, with no leading slash.
            co_return co_await upload(api, platform::URL::fileURL(local), "/in//./box/../", std::nullopt, cb);
        });
        EXPECT_EQ(remote, "in/box/" + c.name);
        const std::string remoteFile = server.filesRoot() + "/" + remote;
        EXPECT_EQ(std::filesystem::file_size(remoteFile), c.size);
        EXPECT_EQ(sha256File(remoteFile), sha256File(local));
        // No entry may start with a dot, so no hidden temporary is left beside the final file.
        for (const auto& name : listing(server.filesRoot() + "/in/box")) EXPECT_NE(name.front(), '.') << name;

        // One report per chunk and a repeat of the last one after the end frame.
        const std::size_t chunks = (c.size + RemoteTransfer::kChunkBytes - 1) / RemoteTransfer::kChunkBytes;
        // An empty file has zero chunks, so it gets exactly one report: the repeat after the end
        // frame.
        ASSERT_EQ(log.reports.size(), chunks + 1);
        // For an empty file the total is nullopt, not zero, so its single report is {upload, 0,
        // nullopt}.
        const std::optional<std::int64_t> total =
            c.size ? std::optional<std::int64_t>(static_cast<std::int64_t>(c.size)) : std::nullopt;
        for (std::size_t i = 0; i < chunks; ++i) {
            // min() caps the last chunk's report at the file size, not at the next multiple of
            // kChunkBytes.
            const auto done = std::min<std::int64_t>((i + 1) * RemoteTransfer::kChunkBytes, c.size);
            ASSERT_EQ(log.reports[i], (TransferProgress{tarvo::TransferDirection::upload, done, total}));
        }
        EXPECT_EQ(log.reports.back(),
                  (TransferProgress{tarvo::TransferDirection::upload, static_cast<std::int64_t>(c.size), total}));
        // Every report must come from another thread, never from the test thread that built the
        // log.
        EXPECT_FALSE(log.onCallerThread.load());

        // What went over the wire: the start frame, one line per chunk, the end line.
        const Json record = streamRequests(server).at(0)["ws"];
        const Json start = record["start"];
        // The start frame must have exactly nine keys, so any extra key fails the test. Only some
        // of them are checked by value below.
        EXPECT_EQ(start.size(), 9u);
        EXPECT_EQ(start["cmd"], "python3");
        EXPECT_EQ(start["args"][0], "-u");
        EXPECT_EQ(start["args"][1], "-c");
        EXPECT_EQ(start["args"][2], RemoteTransfer::writerScript());
        // The fourth argument is the same relative path that the upload returns.
        EXPECT_EQ(start["args"][3], remote);
        EXPECT_EQ(start["cwd"], "");
        EXPECT_EQ(start["interactive"], true);
        EXPECT_EQ(start["persist"], false);
        // The frame count is the start frame, one per chunk, and the end line. For the empty file
        // that is 2.
        ASSERT_EQ(record["frames"].size(), chunks + 2);
        EXPECT_EQ(record["frames"].back()["text"], "{\"stdin\":\"__END__\\n\"}");
        // The stdin count leaves out the start frame: the chunks plus the end line.
        EXPECT_EQ(record["stdin_frames"], chunks + 1);
        // Base64 of 32768 bytes is ceil(32768/3) × 4 = 43,692 characters. The wrapper {"stdin":"
        // plus the escaped \n and the closing "} adds 14, giving 43,706. So the whole file went in
        // this one frame.
        if (c.size == 32768) {
            EXPECT_EQ(record["frames"][1]["size"], 43706);  // 43,692 base64 characters in the frame
        }
    }
}

TEST_F(RemoteTransferUpload, NamesComeFromTheGivenNameOrTheLocalFile) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    // The name contains a space, to show it is kept as is.
    const std::string local = file("photo 1.jpg", 10);
    // No name takes the local file's name. An empty name or ".." falls back to "shared.bin". A
    // path keeps only its last part. With folder "/" the result has no folder prefix.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "photo 1.jpg"}, {"", "shared.bin"}, {"..", "shared.bin"}, {"a/b/c.txt", "c.txt"}};
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(runTask([api, local, name = name]() -> Async<std::string> {
                      co_return co_await upload(api, platform::URL::fileURL(local), "/", name);
                  }),
                  expected);
    }
    // A symbolic link uploads (and verifies) with the size of what it points to.
    std::filesystem::create_symlink(local, dir_ + "/link.jpg");
    // An empty folder also uploads to the root. The name comes from the link, not from its target.
    EXPECT_EQ(runTask([api, link = dir_ + "/link.jpg"]() -> Async<std::string> {
                  co_return co_await upload(api, platform::URL::fileURL(link), "", std::nullopt);
              }),
              "link.jpg");
    // Ten bytes is the target's size.
    EXPECT_EQ(std::filesystem::file_size(server.filesRoot() + "/link.jpg"), 10u);
}

TEST_F(RemoteTransferUpload, FailuresCarryTheirTexts) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    const std::string local = file("data.bin", 5000);
    // Each call builds a fresh coroutine factory for one name, so every failure case starts a new
    // upload.
    auto send = [api, local](std::string name) {
        return [api, local, name]() -> Async<void> { co_await upload(api, platform::URL::fileURL(local), "", name); };
    };

    // A directory already sits at the target name, so the writer cannot create a file there.
    std::filesystem::create_directories(server.filesRoot() + "/taken");
    const std::string inTheWay = failureText<tarvo::RemoteTransferError>(send("taken"));
    // rfind with position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(inTheWay.rfind("Upload failed: exit 1: ", 0), 0u) << inTheWay;
    EXPECT_NE(inTheWay.find("Is a directory"), std::string::npos) << inTheWay;
    // Only the directory remains, so the failed writer left no file behind.
    EXPECT_EQ(listing(server.filesRoot()), std::vector<std::string>{"taken"});

    struct StatCase {
        Json reply;
        std::string text;
    };
    const StatCase stats[] = {
        {{{"path", "d.bin"}, {"type", "file"}, {"size", 1}},
         "Upload failed: verification failed: local size 5000 bytes, remote size 1 bytes"},
        {{{"path", "d.bin"}, {"type", "dir"}, {"size", 5000}},
         "Upload failed: verification failed: remote path is dir, not file"},
        {{{"path", "d.bin"}, {"type", "file"}},
         "Upload failed: verification failed: server did not return remote size"},
    };
    for (const auto& s : stats) {
        // The stat reply is replaced, so the upload itself succeeds and only the check after it
        // fails. The cases are a size of 1 against 5000, a type of dir, and a missing size.
        server.addRule(Json{{"path", "/api/stat"}, {"json", s.reply}});
        EXPECT_EQ(failureText<tarvo::RemoteTransferError>(send("d.bin")), s.text);
    }

    struct ScriptCase {
        Json steps;
        std::string text;
    };
    // Whitespace-only stderr is skipped in favour of the stdout line. No output at all gives
    // "unknown". A meta frame's run id and log path fill in when there is no output. An error
    // frame gives "Server error" without the upload prefix, which is why the next loop catches
    // std::exception.
    const ScriptCase scripts[] = {
        {Json::array({frame("stderr", {{"data", " \n"}}), frame("stdout", {{"data", "quota exceeded\n"}}),
                      frame("exit", {{"code", 1}})}),
         "Upload failed: exit 1: quota exceeded"},
        {Json::array({frame("exit", {{"code", 2}})}), "Upload failed: exit 2: unknown"},
        {Json::array({frame("meta", {{"run_id", "r"}, {"log_path", "/l"}}), frame("exit", {{"code", 3}})}),
         "Upload failed: exit 3: run_id=r log=/l"},
        {Json::array({frame("error", {{"data", "read-only"}})}), "Server error: read-only"},
    };
    for (const auto& s : scripts) {
        script(server, s.steps);
        EXPECT_EQ(failureText<std::exception>(send("d.bin")), s.text);
    }

    // A local file that is not there fails before anything is written.
    auto missing = [api, path = dir_ + "/nope.bin"]() -> Async<void> {
        co_await upload(api, platform::URL::fileURL(path), "", std::nullopt);
    };
    // Only the error type and a non-empty text are required here.
    EXPECT_FALSE(failureText<platform::FileSystemError>(missing).empty());
}

TEST_F(RemoteTransferUpload, TheExitFrameIsAwaitedAcrossSoftTimeOutsAndWithinItsLimit) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    // A 0.05-second receive limit makes the 0.6-second sleep below span about twelve soft
    // time-outs.
    api.cmdStreamLimits.receiveSeconds = 0.05;
    const std::string local = file("slow.bin", 70000);
    // The scripted server does not write the file, so a remote file of the same size has to be
    // there already for verification to pass.
    remote_test::writePatternFile(server.filesRoot() + "/slow.bin", 70000);  // for the size check
    auto send = [api, local]() -> Async<std::string> {
        co_return co_await upload(api, platform::URL::fileURL(local), "", std::nullopt);
    };
    // The server answers after many soft time-outs have passed: the exit frame is still seen.
    script(server, Json::array({Json{{"sleep", 0.6}}, frame("exit", {{"code", 0}})}));
    // The upload still completes with its name, so soft time-outs did not end the wait for the
    // exit frame.
    EXPECT_EQ(runTask(send), "slow.bin");

    // The writer never reports back: the limit after the end frame ends the wait.
    api.cmdStreamLimits.uploadExitSeconds = 0.3;
    // Suppressing the exit frame leaves only uploadExitSeconds to end the wait. It fails as a
    // TransportError with a fixed text.
    server.addRule(Json{{"path", "/ws/cmd"}, {"suppress_exit", true}});
    EXPECT_EQ(failureText<tarvo::TransportError>([api, local]() -> Async<void> {
                  co_await upload(api, platform::URL::fileURL(local), "", std::nullopt);
              }),
              "Network error: Upload timed out while waiting for the server write to finish.");
}

TEST_F(RemoteTransferUpload, ABrokenConnectionLeavesTheOldFileIntact) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    // The old 4096-byte file uses seed 99. The 4 MiB upload under the same name has different
    // contents.
    const std::string old = remote_test::writePatternFile(server.filesRoot() + "/keep.bin", 4096, 99);
    const std::string oldSum = sha256File(old);
    const std::string local = file("keep.bin", 4u << 20);

    // The server drops the connection after five stdin frames, well before the end line.
    server.addRule(Json{{"path", "/ws/cmd"}, {"close_after_stdin", 5}});
    const std::string text = failureText<tarvo::TransportError>(
        [api, local]() -> Async<void> { co_await upload(api, platform::URL::fileURL(local), "", std::nullopt); });
    EXPECT_EQ(text.rfind("Network error: ", 0), 0u) << text;
    // The writer saw its input end without "__END__": it removes its temporary file and leaves.
    EXPECT_TRUE(testQueue().runUntil(
        [&] { return listing(server.filesRoot()) == std::vector<std::string>{"keep.bin"}; }, kSettleLimit))
        << ::testing::PrintToString(listing(server.filesRoot()));
    // The old file's hash is unchanged, so nothing of the broken upload reached it.
    EXPECT_EQ(sha256File(old), oldSum);

    // The next upload replaces it whole.
    EXPECT_EQ(runTask([api, local]() -> Async<std::string> {
                  co_return co_await upload(api, platform::URL::fileURL(local), "", std::nullopt);
              }),
              "keep.bin");
    // The old path now hashes like the local file, so it was replaced whole.
    EXPECT_EQ(sha256File(old), sha256File(local));
    // Only keep.bin remains, so no temporary is left beside it.
    EXPECT_EQ(listing(server.filesRoot()), std::vector<std::string>{"keep.bin"});
}

TEST_F(RemoteTransferUpload, CancellingWhileStreamingEndsWithTheCancellationAndClosesTheChannel) {
    peer::PeerServer server;
    // The close frame queues behind the frames already in the socket buffers (1-4 MiB), and
    // this server reads each of those only after its writer process has taken the one before:
    // on a loaded machine that takes seconds, more than the default closing limit.
    platform::URLSessionConfiguration configuration;
    // 20 seconds of closing handshake time and a 10-second open limit give a slow server room, as
    // the comment above explains.
    configuration.closingHandshakeTimeout = 20;
    auto transport = std::make_shared<tarvo::URLSessionStreamTransport>(configuration);
    transport->openTimeoutSeconds = 10;
    auto api = streamAPI(server, transport);
    const std::string local = file("big.bin", 64u << 20);
    ProgressLog log;
    // A reference to the long-lived test queue is used rather than a local one.
    platform::MainQueue& queue = remote_test::testQueue();  // outlives late network completions
    auto task = platform::startTask(queue.executor(), [api, local, cb = log.callback()]() -> Async<std::string> {
        co_return co_await upload(api, platform::URL::fileURL(local), "", std::nullopt, cb);
    });
    // Cancelling only after at least 1 MiB is reported means the cancellation lands mid-stream.
    ASSERT_TRUE(queue.runUntil([&] { return log.lastDone.load() >= (1 << 20); }, 20000ms));
    task.cancel();
    ASSERT_TRUE(queue.runUntil([&] { return task.isDone(); }, 10000ms));
    // The task ends with CancellationError, not with a transport error.
    EXPECT_THROW(task.result(), platform::CancellationError);
    // Fewer than 64 MiB were reported, so the stream stopped before its end.
    EXPECT_LT(log.lastDone.load(), std::int64_t(64) << 20);
    EXPECT_TRUE(
        testQueue().runUntil([&] { return streamRequests(server)[0]["ws"]["client_close_code"] == 1001; }, 20000ms))
        << streamRequests(server)[0]["ws"]["client_close_code"];
    // Nothing is left under the final name, nor beside it.
    EXPECT_TRUE(testQueue().runUntil([&] { return listing(server.filesRoot()).empty(); }, kSettleLimit))
        << ::testing::PrintToString(listing(server.filesRoot()));
}

// A program that ends while an upload waits for its writer takes the engine's threads with it:
// the upload's coroutine is dropped unrun, and its channel must still leave as "going away"
// rather than vanish (the server then records 1006).
TEST_F(RemoteTransferUpload, AnUploadDroppedWithTheEnginesThreadsStillClosesItsChannel) {
    peer::PeerServer server;
    // times 0 with an empty script keeps the writer from ever replying, so the upload stays
    // waiting for its exit.
    server.addRule(Json{{"path", "/ws/cmd"}, {"times", 0}, {"script", Json::array()}});  // never answers
    auto api = streamAPI(server);
    const std::string local = file("dropped.bin", 70000);
    {
        // The single engine thread and the engine live only inside this block. Leaving the block
        // ends them while the upload still waits.
        platform::BackgroundQueue threads(1);
        const RemoteTransfer engine(threads);
        platform::detach(threads.makeSerialExecutor(), [&engine, api, local]() -> Async<void> {
            // This call takes the remote path directly, with no folder or name resolution.
            co_await engine.uploadLocalFileViaCmdStream(api, platform::URL::fileURL(local), "dropped.bin", nullptr);
        });
        // Waiting for the end line means the block is left only once the upload is waiting on its
        // writer.
        ASSERT_TRUE(testQueue().runUntil([&] { return server.receivedUploadEnd(); }, 20000ms))
            << streamRequests(server).dump();
    }
    // After the threads are gone, the channel must still close with 1001, "going away".
    EXPECT_TRUE(testQueue().runUntil([&] { return streamRequests(server)[0]["ws"]["client_close_code"] == 1001; },
                                     kSettleLimit))
        << streamRequests(server)[0]["ws"].dump();
}

TEST_F(RemoteTransferUpload, UploadsOverTLSByteForByte) {
    // Batches leave through the TLS stream in pieces as it takes them, beside the reader.
    peer::PeerServer::Options options;
    options.tls = true;
    peer::PeerServer server(options);
    platform::URLSessionConfiguration trusting;
    // The server's own certificate is trusted so the TLS handshake succeeds. The HTTP and stream
    // transports below share this configuration.
    trusting.additionalTrustedCertificateFiles = {server.certificateFile()};
    tarvo::RemoteAPI api(tarvo::RemoteConfig{*platform::URL::parse(server.baseURL()), server.options().token},
                         std::make_shared<tarvo::URLSessionHTTPTransport>(platform::URLSession::make(trusting)),
                         std::make_shared<tarvo::URLSessionStreamTransport>(trusting));
    // quickLimits replaces the default stream limits on this hand-built API.
    api.cmdStreamLimits = quickLimits();
    // An odd size, 5,243,003 bytes, with seed 11.
    const std::string local = file("tls.bin", (5u << 20) + 123, 11);
    EXPECT_EQ(runTask([api, local]() -> Async<std::string> {
                  co_return co_await upload(api, platform::URL::fileURL(local), "secure", std::nullopt);
              }),
              "secure/tls.bin");
    EXPECT_EQ(sha256File(server.filesRoot() + "/secure/tls.bin"), sha256File(local));
}

TEST_F(RemoteTransferUpload, TwoUploadsRunAtOnceEachOnItsOwnChannel) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    const std::string a = file("a.bin", 3u << 20, 1);
    const std::string b = file("b.bin", 2u << 20, 2);
    auto both = runTask([api, a, b]() -> Async<std::vector<std::string>> {
        // The current coroutine's executor lets the first upload run as its own task beside the
        // second.
        const platform::Executor ex = co_await boost::asio::this_coro::executor;
        auto sendA = [api, a]() -> Async<std::string> {
            co_return co_await upload(api, platform::URL::fileURL(a), "two", std::nullopt);
        };
        auto first = platform::startTask(ex, std::move(sendA));
        // The second upload is awaited inline while the first runs, so both are in flight
        // together.
        auto second = co_await upload(api, platform::URL::fileURL(b), "two", std::nullopt);
        auto firstName = co_await first.value();
        co_return std::vector<std::string>{firstName, second};
    });
    EXPECT_EQ(both, (std::vector<std::string>{"two/a.bin", "two/b.bin"}));
    EXPECT_EQ(sha256File(server.filesRoot() + "/two/a.bin"), sha256File(a));
    EXPECT_EQ(sha256File(server.filesRoot() + "/two/b.bin"), sha256File(b));
    // Two stream requests reached the server: one channel per upload.
    EXPECT_EQ(streamRequests(server).size(), 2u);
}

}  // namespace
