/*
 * Writes a folder row's subtitle from its displayed path and its mtime, turning milliseconds into
 * seconds first and then bucketing the age into minutes, hours or days, or a full date.
 */
#include "TarvoShareExtension/Share/Picker/FolderSubtitle.h"

#include <cmath>
#include <cstdint>

#include "TarvoShareExtension/Share/Picker/RemoteFolderPath.h"

namespace tarvo::share {

std::string relativeAge(double from, double to, const FolderDateWriter& writeDate) {
    // Truncation toward zero makes 59.9 seconds count as 59, which is still "just now".
    const double difference = std::trunc(to - from);
    // Anything beyond a few hundred years is the date anyway; the clamp keeps the cast defined.
    const std::int64_t s = !std::isfinite(difference) ? (difference > 0 ? INT64_MAX : INT64_MIN)
                           : difference > 9.0e18      ? INT64_MAX
                           : difference < -9.0e18     ? INT64_MIN
                                                      : static_cast<std::int64_t>(difference);
    // A negative difference (an mtime in the future) also lands here.
    if (s < 60) return "just now";
    if (s < 3600) return std::to_string(s / 60) + "m ago";
    // 172800 seconds is 48 hours, so 100000 seconds gives "27h ago" rather than "1d ago".
    if (s < 172800) return std::to_string(s / 3600) + "h ago";
    // 2591999 is one second short of 30 days; 172800 seconds gives "2d ago".
    if (s <= 2591999) return std::to_string(s / 86400) + "d ago";
    // Without a writer, ages of 30 days or more give an empty text.
    return writeDate ? writeDate(from) : std::string();
}

double folderModificationSeconds(std::int64_t mtime) {
    const double value = static_cast<double>(mtime);
    // 2,500,000,000,000 becomes 2,500,000,000 seconds; 1,700,000,000,000 stays as seconds, being
    // under the threshold.
    return mtime > 2'000'000'000'000 ? value / 1000.0 : value;
}

std::string folderSubtitle(std::string_view path, const Entry& entry, double now, const FolderDateWriter& writeDate) {
    std::string out = displayedFolderPath(path);
    // An mtime of 0 or below leaves only the path.
    if (entry.mtime >= 1) {
        out += " \u00B7 modified " + relativeAge(folderModificationSeconds(entry.mtime), now, writeDate);
    }
    return out;
}

}  // namespace tarvo::share
