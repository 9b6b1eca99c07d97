#include "TarvoShareExtension/Remote/RemoteTransfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TarvoShareExtension/Remote/CmdStream.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/concurrency/Task.h"
#include "platform/filesystem/FileAttributes.h"
#include "platform/filesystem/FileHandle.h"
#include "platform/filesystem/SecurityScope.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Text.h"

namespace tarvo {

using platform::Async;
using platform::Json;

namespace {

// Runs on the server as `python3 -u -c <script> <path> [<mode>]`. The destination is replaced
// only by a complete file: the input goes to a temporary file in the same folder, and only the
// "__END__" line lets it be renamed over the destination, with the mode given (octal, within
// 0777: the file's own bits, as unzip gives a member its own), else an existing file's
// permissions, else the server's usual ones. The
// temporary name keeps at most 40 characters of the destination's (160 bytes of UTF-8), so a
// destination name near the file system's 255-byte limit still fits beside it. An input
// that ends early, bad base64 or a write failure exits non-zero with the reason on standard error
// and removes the temporary file.
const char kWriterScript[] = R"PY(import sys,os,base64,tempfile
p=sys.argv[1]
d=os.path.dirname(p)
if d:os.makedirs(d,exist_ok=True)
m=os.umask(0);os.umask(m)
try:s=int(sys.argv[2],8)&0o777
except IndexError:
 try:s=os.stat(p).st_mode&0o7777
 except OSError:s=0o666&~m
fd,t=tempfile.mkstemp(dir=d or '.',prefix='.'+os.path.basename(p)[:40]+'.',suffix='.part')
try:
 with os.fdopen(fd,'wb') as f:
  for l in sys.stdin.buffer:
   l=l.strip()
   if l==b'__END__':break
   if l:f.write(base64.b64decode(l,validate=True))
  else:sys.exit('upload incomplete: the input ended before __END__')
 os.chmod(t,s)
 os.replace(t,p)
except BaseException:
 try:os.unlink(t)
 except OSError:pass
 raise
print('ok')
)PY";

constexpr const char* kEndFrame = "{\"stdin\":\"__END__\\n\"}";

// The writer runs "interactive" so that the server feeds it the stdin frames, and not
// "persist": the upload lives only as long as its stream.
Json uploadStartFrame(const std::string& destRelPath, std::optional<std::uint32_t> permissions) {
    std::vector<std::string> args{"-u", "-c", RemoteTransfer::writerScript(), destRelPath};
    if (permissions) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", *permissions & 0777u);
        args.emplace_back(mode);
    }
    Json frame = cmdStartFrame("python3", args, "", true);
    frame["persist"] = false;
    return frame;
}

// Writes the stdin frame of one chunk, {"stdin":"<base64>\n"}, over what frame held: a string
// that carried a frame of the same size costs neither an allocation nor a fill of its memory,
// and the line is encoded straight into place (base64 needs no JSON escaping).
void writeStdinFrame(std::string& frame, std::string_view bytes) {
    static constexpr std::string_view head = "{\"stdin\":\"";
    static constexpr std::string_view tail = "\\n\"}";
    frame.resize(head.size() + platform::base64EncodedSize(bytes.size()) + tail.size());
    char* out = frame.data();
    std::memcpy(out, head.data(), head.size());
    char* end = platform::base64EncodeTo(bytes.data(), bytes.size(), out + head.size());
    std::memcpy(end, tail.data(), tail.size());
}

// Waits for a batch of frames sent with sendAll and hands them back for the next batch. A send
// that fails because the upload was cancelled reports the cancellation itself, as a cancellation
// between two chunks does.
Async<std::vector<std::string>> chunksWritten(Async<std::vector<std::string>> sending) {
    std::exception_ptr failure;
    std::vector<std::string> written;
    try {
        written = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return written;
    if (co_await platform::isCancelled()) throw platform::CancellationError();
    std::rethrow_exception(failure);
}

// "1 MiB", "64 KiB" or "100 bytes".
std::string byteBound(std::uint64_t bytes) {
    constexpr std::uint64_t kib = 1024, mib = kib * kib;
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    if (bytes >= kib && bytes % kib == 0) return std::to_string(bytes / kib) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// Names the server by where it is, the one name the engine has for it.
std::string tooMuchReplyText(const platform::URL& server, std::uint64_t bound) {
    std::string host = server.host();
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    if (const auto port = server.port()) host += ":" + std::to_string(*port);
    return "the server at " + host + " sent more than " + byteBound(bound) +
           " before the end of its writer, far more than the writer prints";
}

}  // namespace

RemoteTransfer::RemoteTransfer(platform::BackgroundQueue& background) : executor_(background.makeSerialExecutor()) {}

std::string RemoteTransfer::stdinFrame(std::string_view bytes) {
    std::string frame;
    writeStdinFrame(frame, bytes);
    return frame;
}

const std::string& RemoteTransfer::writerScript() {
    static const std::string script(kWriterScript);
    return script;
}

std::string RemoteTransfer::normalizeRelPath(std::string_view text) { return normalizeCommandPath(text); }

std::string RemoteTransfer::remotePathFor(std::string_view destFolder, std::string_view name) {
    const std::string folder = normalizeRelPath(destFolder);
    const std::string safe = safeFileName(name);
    return folder.empty() ? safe : folder + "/" + safe;
}

std::string RemoteTransfer::safeFileName(std::string_view text) {
    // Blanks and line breaks around the name, or around its last component, are no part of it.
    std::string s = platform::text::trimmed(text);
    // The last path component: trailing "/" ignored, a path of slashes only is "/".
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s != "/") {
        const auto slash = s.rfind('/');
        if (slash != std::string::npos) s = s.substr(slash + 1);
    }
    s = platform::text::trimmed(s);
    std::string joined;
    for (const auto& piece : platform::text::components(s, "/")) {
        if (piece.empty()) continue;
        if (!joined.empty()) joined += "-";
        joined += piece;
    }
    std::erase(joined, '\0');
    if (joined.empty() || joined == "." || joined == "..") return "shared.bin";
    return joined;
}

std::int64_t RemoteTransfer::localFileSize(const platform::URL& url) {
    const auto attributes = platform::attributesOfItem(url.path());
    if (attributes.type == platform::FileAttributes::Type::symbolicLink) {
        // The link's own size says nothing about the bytes that will be read through it.
        return platform::fileSizeResourceValue(url).value_or(0);
    }
    return attributes.size;
}

Async<std::optional<StreamMessage>> RemoteTransfer::receiveWithSoftTimeout(std::shared_ptr<StreamChannel> channel,
                                                                           double seconds) {
    return receiveCmdFrameWithSoftTimeout(std::move(channel), seconds);
}

Async<std::string> RemoteTransfer::uploadLocalFileStreaming(RemoteAPI api, platform::URL localURL,
                                                            std::string destFolder, std::optional<std::string> destName,
                                                            std::optional<std::string> contentType,
                                                            ProgressCallback progress,
                                                            std::optional<std::uint32_t> permissions,
                                                            InputEndedCallback inputEnded) const {
    const RemoteTransfer* engine = this;
    auto body = [engine, api, localURL, destFolder, destName, progress, permissions,
                 inputEnded]() -> Async<std::string> {
        const std::string remotePath = remotePathFor(destFolder, destName ? *destName : localURL.lastPathComponent());
        co_await engine->uploadLocalFileViaCmdStream(api, localURL, remotePath, progress, permissions, inputEnded);
        co_await engine->verifyUploadedFile(api, localURL, remotePath);
        co_return remotePath;
    };
    co_return co_await platform::runOn(executor_, std::move(body));
}

Async<void> RemoteTransfer::uploadLocalFileViaCmdStream(RemoteAPI api, platform::URL localURL, std::string destRelPath,
                                                        ProgressCallback progress,
                                                        std::optional<std::uint32_t> permissions,
                                                        InputEndedCallback inputEnded) const {
    auto channel = co_await api.openCmdStream();
    ChannelCloseGuard closer(channel);

    const std::string start = encodeCmdFrame(uploadStartFrame(destRelPath, permissions));
    co_await channel->send(start);

    platform::SecurityScopedAccess scope(localURL);
    const std::int64_t total = localFileSize(localURL);
    std::optional<platform::FileHandle> input;
    try {
        input.emplace(platform::FileHandle::forReading(localURL.path()));
    } catch (const std::exception&) {
        input.reset();
    }
    if (!input) throw RemoteTransferError::uploadFailed("Could not open local file.");

    std::vector<char> buffer(kChunkBytes);
    std::int64_t sent = 0;
    auto report = [&] {
        if (!progress) return;
        TransferProgress p;
        p.direction = TransferDirection::upload;
        p.doneBytes = sent;
        if (total >= 1) p.totalBytes = total;
        progress(p);
    };
    // The chunks go out a batch at a time: one wait for the network per batch rather than per
    // chunk, which is what the upload's CPU time was spent on. Each chunk is still read, framed
    // and reported on its own, and the reports follow the writes of their frames. While one
    // batch is being written the next is read and framed, so the file and the network take
    // turns no more: two batches at most are held, and once written a batch's frames come back
    // from the channel and the batch after next is built in them (fresh memory for every batch
    // was given back to the system and faulted in again each time).
    std::vector<std::string> frames;
    std::vector<std::size_t> chunkSizes, writingSizes;
    chunkSizes.reserve(kChunksPerBatch);
    writingSizes.reserve(kChunksPerBatch);
    std::optional<Async<std::vector<std::string>>> writing;  // the wait for the batch being written
    auto reportWritten = [&] {
        for (const std::size_t n : writingSizes) {
            sent += static_cast<std::int64_t>(n);
            report();
        }
    };
    bool ended = false;
    while (!ended) {
        std::size_t used = 0;
        auto nextFrame = [&frames, &used]() -> std::string& {
            if (used == frames.size()) frames.emplace_back();
            return frames[used++];
        };
        chunkSizes.clear();
        while (chunkSizes.size() < kChunksPerBatch) {
            co_await platform::checkCancellation();
            std::size_t n = 0;
            std::optional<std::string> readFailure;
            try {
                n = input->read(buffer.data(), buffer.size());
            } catch (const std::exception& e) {
                readFailure = platform::describeError(e);
                if (readFailure->empty()) readFailure = "Could not read local file.";
            }
            if (readFailure) throw RemoteTransferError::uploadFailed(*readFailure);
            if (n == 0) {
                nextFrame() = kEndFrame;
                ended = true;
                break;
            }
            writeStdinFrame(nextFrame(), std::string_view(buffer.data(), n));
            chunkSizes.push_back(n);
        }
        frames.resize(used);  // shorter only for the last batch
        // Queued at once, behind the batch being written, and awaited after the next is built.
        auto sending = channel->sendAll(std::move(frames));
        frames.clear();
        if (writing) {
            frames = co_await chunksWritten(std::move(*writing));
            reportWritten();
        }
        writing.emplace(std::move(sending));
        std::swap(chunkSizes, writingSizes);
    }
    if (writing) {
        co_await chunksWritten(std::move(*writing));
        reportWritten();
    }
    // The last batch holds the end: written, it lets the writer put the whole file in place,
    // whatever becomes of the wait for its exit.
    if (inputEnded) inputEnded();
    report();
    input.reset();

    // Success depends on the writer's exit code alone; what it printed only explains a failure.
    // The wait is long, and the server is trusted with nothing but time: everything it sends
    // counts against what the writer can print, and past that the upload fails at once.
    CmdStreamWait wait{api.cmdStreamLimits.receiveSeconds, api.cmdStreamLimits.uploadExitSeconds,
                       "Upload timed out while waiting for the server write to finish."};
    CmdStreamOutput output;
    std::uint64_t received = 0;
    const std::uint64_t bound = api.cmdStreamLimits.uploadReplyBytes;
    std::function<bool(const StreamMessage&)> take = [&](const StreamMessage& message) {
        received += message.payload.size();
        if (received > bound) throw RemoteTransferError::uploadFailed(tooMuchReplyText(api.cfg.baseURL, bound));
        return takeFrameUntilExit(message, output);
    };
    co_await receiveCmdFramesUntil(channel, std::move(wait), std::move(take));
}

Async<void> RemoteTransfer::verifyUploadedFile(RemoteAPI api, platform::URL localURL, std::string destRelPath) const {
    const std::int64_t local = localFileSize(localURL);
    const FileStatResponse stat = co_await api.stat(destRelPath);
    if (stat.type != "file") {
        throw RemoteTransferError::uploadFailed("verification failed: remote path is " + stat.type + ", not file");
    }
    if (!stat.size) throw RemoteTransferError::uploadFailed("verification failed: server did not return remote size");
    if (*stat.size != local) {
        throw RemoteTransferError::uploadFailed("verification failed: local size " + std::to_string(local) +
                                                " bytes, remote size " + std::to_string(*stat.size) + " bytes");
    }
}

}  // namespace tarvo
