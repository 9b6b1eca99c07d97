#include "TarvoShareExtension/Share/Dispatch/ZipProgressState.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "TarvoShareExtension/Share/Dispatch/SendFlowText.h"

namespace tarvo::share {

namespace {
using Wide = unsigned __int128;
}  // namespace

UploadProgressRenderState makeZipProgressState(long long itemIndex, long long itemCount,
                                               const FolderZipProgress& progress) {
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    TransferProgress report;
    report.direction = TransferDirection::upload;
    if (progress.totalBytes > 0 && progress.archiveBytes > 0) {
        // The zip's work reads every member once more than it writes, so its own total is about
        // twice the archive: a person preparing a 315 MB archive is told of 315 MB, moved at the
        // pace of the whole work.
        const std::uint64_t done = std::min(progress.doneBytes, progress.totalBytes);
        const std::uint64_t archiveDone =
            static_cast<std::uint64_t>(static_cast<Wide>(done) * progress.archiveBytes / progress.totalBytes);
        report.doneBytes = static_cast<std::int64_t>(std::min(archiveDone, kMax));
        report.totalBytes = static_cast<std::int64_t>(std::min(progress.archiveBytes, kMax));
    }
    // Nothing is sent while an item is zipped: the line tells of the zip, not of the send (whose
    // overall figure starts once the items are ready), and the bar moves through the items'
    // preparation.
    const long long count = std::max(itemCount, 1LL);
    const long long index = std::clamp(itemIndex, 0LL, count - 1);
    const long long shown = index + 1;
    double zipFraction = 0;
    std::string detail = "Zipping item " + std::to_string(shown) + "/" + std::to_string(count);
    if (report.totalBytes) {
        zipFraction =
            std::clamp(static_cast<double>(progress.doneBytes) / static_cast<double>(progress.totalBytes), 0.0, 1.0);
        const std::uint64_t percent = std::min<std::uint64_t>(
            100, static_cast<std::uint64_t>(static_cast<Wide>(std::min(progress.doneBytes, progress.totalBytes)) * 100 /
                                            progress.totalBytes));
        detail += " \u00B7 " + std::to_string(percent) + "% \u00B7 " + report.detailText();
    }
    UploadProgressRenderState state;
    state.fraction = static_cast<float>((static_cast<double>(index) + zipFraction) / static_cast<double>(count));
    state.detail = std::move(detail);
    state.status = preparingItemStatus(static_cast<std::size_t>(shown), static_cast<std::size_t>(count));
    return state;
}

}  // namespace tarvo::share
