#pragma once
// What the share screen shows while an upload runs: the overall fraction, the detail line and
// the status line. Built on whatever thread reports progress (a plain value, no controls
// touched); ShareDispatch takes it in on the main queue and the coordinator draws it.
//
// "Overall" is the whole send's: every item to every server it is uploaded to, weighed by the
// items' sizes, so a 5-byte note beside a large archive is not half of the send, and a second
// server carries on from where the first ended instead of starting again at 0%. Its percent is
// rounded down, so it never says 100% before the last byte; the file's is the report's own
// (TransferProgress::percentInt).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/TransferProgress.h"

namespace tarvo::share {

struct UploadProgressRenderState {
    float fraction = 0;  // overall progress of the whole send, 0 ... 1
    std::string detail;  // "Overall 31% · item 2/4 · file 25% · 50 bytes / 200 bytes · app.zip"
    std::string status;  // "Uploading 2/4…"

    bool operator==(const UploadProgressRenderState&) const = default;
};

// The detail line the upload starts with, before any item.
inline constexpr std::string_view kPreparingUploadDetail = "Preparing upload\u2026";

// Where one item's upload stands in its send. The send's work is measured in any unit, the same
// throughout: the bytes of each item for each server it goes to (or one part per item when the
// items hold no bytes at all).
struct UploadSendPosition {
    long long itemIndex = 0;       // from 0, among this server's items
    long long itemCount = 1;       // taken as at least 1
    std::uint64_t doneBefore = 0;  // of the send's work, done before this item
    std::uint64_t itemWork = 0;    // this item's part of it
    std::uint64_t sendWork = 0;    // the whole send's; 0 when nothing is known of it
};

// Which of the servers a send uploads to one upload is: `before` of them went first (their whole
// part of the send is behind), `of` in all, this one included.
struct UploadServerSlot {
    std::size_t before = 0;
    std::size_t of = 1;
};

// The item at `at`, its file name and the transfer report when there is one. Out-of-range
// counts and byte totals are clamped, never trusted.
UploadProgressRenderState makeUploadProgressState(const UploadSendPosition& at,
                                                  const std::optional<std::string>& filename,
                                                  const std::optional<TransferProgress>& progress);

// After the item at `at` has been uploaded and verified: its whole part is done, and `verified`
// of the server's items are (this one included; an item that failed before it is not).
UploadProgressRenderState uploadCompletionState(const UploadSendPosition& at, long long verified,
                                                const std::optional<std::string>& filename);

}  // namespace tarvo::share
