#include "TarvoShareExtension/Share/Dispatch/UploadProgressRenderState.h"

#include <algorithm>
#include <cstdint>

#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace {

constexpr std::string_view kProgressDot = " \u00B7 ";
constexpr std::string_view kProgressEllipsis = "\u2026";

std::string nameSuffix(const std::optional<std::string>& filename) {
    const std::string name = filename ? platform::text::trimmed(*filename) : std::string();
    if (name.empty()) return "";
    return std::string(kProgressDot) + name;
}

using Wide = unsigned __int128;

// part × 100 / whole rounded down, for 0 <= part and 0 < whole, exactly: in binary floating
// point 29/100 is 0.28999…, which a person reading "29/100" would not expect to show as 28%.
// part × 100 need not fit even in 128 bits (a send's work of 64 bits times a byte total of 63),
// so the hundredfold sum is taken modulo whole, counting how often it wraps.
long long wholePercent(Wide part, Wide whole) {
    if (part >= whole) return 100;
    long long percent = 0;
    Wide rest = 0;
    for (int i = 0; i < 100; ++i) {
        rest += part;  // below 2 × whole, and whole is below 2^127
        if (rest >= whole) {
            rest -= whole;
            ++percent;
        }
    }
    return percent;
}

// The position with everything clamped: the work done before the item and the item's part
// within the send's, and a send's work that is never 0 (by items when nothing else is known).
struct Weighed {
    Wide before = 0;
    Wide item = 0;
    Wide send = 1;
};

Weighed weigh(const UploadSendPosition& at, long long count) {
    Weighed w;
    if (at.sendWork == 0) {
        // Nothing is known of the sizes: each of this server's items weighs the same.
        w.send = static_cast<Wide>(count);
        w.before = static_cast<Wide>(std::clamp(at.itemIndex, 0LL, count));
        w.item = 1;
    } else {
        w.send = at.sendWork;
        w.before = std::min<Wide>(at.doneBefore, w.send);
        w.item = std::min<Wide>(at.itemWork, w.send - w.before);
    }
    w.item = std::min(w.item, w.send - w.before);
    return w;
}

// "Uploading 2/4…", "Uploaded 1/2…".
std::string countedStatus(std::string_view verb, long long shown, long long count) {
    return std::string(verb) + " " + std::to_string(shown) + "/" + std::to_string(count) +
           std::string(kProgressEllipsis);
}

}  // namespace

UploadProgressRenderState makeUploadProgressState(const UploadSendPosition& at,
                                                  const std::optional<std::string>& filename,
                                                  const std::optional<TransferProgress>& progress) {
    const long long count = std::max(at.itemCount, 1LL);
    const Weighed w = weigh(at, count);
    // The item's report in its own bytes: done of total (nothing done without a total).
    Wide total = 1;
    Wide done = 0;
    const bool hasTotal = progress && progress->totalBytes && *progress->totalBytes > 0;
    if (hasTotal) {
        total = static_cast<Wide>(*progress->totalBytes);
        done = static_cast<Wide>(std::clamp<std::int64_t>(progress->doneBytes, 0, *progress->totalBytes));
    }
    // (before + item × done / total) of the send, kept whole: before + item is at most the send's
    // work (below 2^64) and the total is below 2^63, so part <= whole < 2^127.
    const Wide part = w.before * total + w.item * done;
    const Wide whole = w.send * total;
    const long long percent = wholePercent(part, whole);
    // An index below zero counts as the first item: the status never shows item 0 or less.
    const long long shown = at.itemIndex >= count ? count : std::max(at.itemIndex, 0LL) + 1;

    UploadProgressRenderState state;
    state.fraction = static_cast<float>(std::clamp(static_cast<double>(part) / static_cast<double>(whole), 0.0, 1.0));
    std::string detail = "Overall " + std::to_string(percent) + "%" + std::string(kProgressDot) + "item " +
                         std::to_string(shown) + "/" + std::to_string(count);
    if (progress) {
        if (const auto filePercent = progress->percentInt()) {
            detail += std::string(kProgressDot) + "file " + std::to_string(*filePercent) + "%";
        }
        detail += std::string(kProgressDot) + progress->detailText();
    }
    state.detail = detail + nameSuffix(filename);
    state.status = countedStatus("Uploading", shown, count);
    return state;
}

UploadProgressRenderState uploadCompletionState(const UploadSendPosition& at, long long verified,
                                                const std::optional<std::string>& filename) {
    const long long count = std::max(at.itemCount, 1LL);
    const Weighed w = weigh(at, count);
    const long long done = std::clamp(verified, 0LL, count);
    // An index below zero names no item: nothing of one is done. Weighed by items, the items
    // done are the ones verified.
    const Wide part = at.sendWork == 0 ? static_cast<Wide>(done) : w.before + (at.itemIndex < 0 ? 0 : w.item);
    UploadProgressRenderState state;
    state.fraction = static_cast<float>(std::clamp(static_cast<double>(part) / static_cast<double>(w.send), 0.0, 1.0));
    state.detail = "Overall " + std::to_string(wholePercent(part, w.send)) + "%" + std::string(kProgressDot) +
                   "uploaded + verified " + std::to_string(done) + "/" + std::to_string(count) + nameSuffix(filename);
    state.status = countedStatus("Uploaded", done, count);
    return state;
}

}  // namespace tarvo::share
