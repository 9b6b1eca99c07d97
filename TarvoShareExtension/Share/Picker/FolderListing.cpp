/*
 * Builds the per-entry data once in the constructor (lower-cased names, composed sort keys, hidden
 * flags), then answers each visible() call by walking a per-mode order that is sorted on first use
 * and kept. Paths for the search are lower-cased for one base at a time and rebuilt only when the
 * base changes. Each answer is kept in last_, so that the next call with the same base, hidden
 * setting and mode, and a query containing the previous one, filters only those rows. The caches
 * are mutable, so every const query may rewrite them.
 */
#include "TarvoShareExtension/Share/Picker/FolderListing.h"

#include <algorithm>
#include <numeric>

#include "TarvoShareExtension/Share/Picker/RemoteFolderPath.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/TextNormalization.h"

namespace tarvo::share {

namespace text = platform::text;

namespace {

// Tests bytes, not characters: any byte of a multi-byte UTF-8 sequence is 0x80 or above.
bool isASCII(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The default lower-casing; ASCII, most names, without a trip through ICU.
std::string lower(std::string_view s) {
    // Only text with a non-ASCII byte goes through the full mapping; plain names are folded byte
    // by byte, so "Docs" becomes "docs".
    if (!isASCII(s)) return text::lowercased(s);
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::vector<Entry> directoriesOf(std::vector<Entry> entries) {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.type != "dir"; }),
                  entries.end());
    return entries;
}

FolderListing::FolderListing(std::vector<Entry> dirs) : dirs_(std::move(dirs)) {
    lowerNames_.reserve(dirs_.size());
    sortKeys_.reserve(dirs_.size());
    hidden_.reserve(dirs_.size());
    for (const Entry& e : dirs_) {
        lowerNames_.push_back(lower(e.name));
        // UTF-8 byte order is Unicode scalar order.
        sortKeys_.push_back(text::canonicallyComposed(lowerNames_.back()));
        // Trimming first means " .git" counts as hidden, as ".git" does.
        hidden_.push_back(text::hasPrefix(text::trimmed(e.name), ".") ? 1 : 0);
    }
}

const std::vector<std::size_t>& FolderListing::order(FolderSortMode mode) const {
    // The slot index is the enum's value, so the three slots of orders_ match the three modes.
    auto& slot = orders_[static_cast<int>(mode)];
    if (slot) return *slot;
    std::vector<std::size_t> idx(dirs_.size());
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
        const Entry& x = dirs_[a];
        const Entry& y = dirs_[b];
        if (mode == FolderSortMode::sizeLargest && x.size != y.size) return x.size > y.size;
        if (mode == FolderSortMode::modifiedNewest && x.mtime != y.mtime) return x.mtime > y.mtime;
        // Name mode reaches this line for every pair; the other modes reach it only when size or
        // mtime tie.
        return sortKeys_[a] < sortKeys_[b];
    });
    slot = std::move(idx);
    return *slot;
}

const std::vector<std::string>& FolderListing::lowerPaths(std::string_view base) const {
    // Only one base is kept; asking with another base discards the paths and rebuilds them all.
    if (pathsBase_ && *pathsBase_ == base) return lowerPaths_;
    lowerPaths_.clear();
    lowerPaths_.reserve(dirs_.size());
    for (const Entry& e : dirs_) lowerPaths_.push_back(lower(childPath(base, e.name)));
    pathsBase_ = std::string(base);
    return lowerPaths_;
}

std::vector<std::size_t> FolderListing::visible(std::string_view base, std::string_view searchText, bool showHidden,
                                                FolderSortMode mode) const {
    const std::string query = lower(searchText);
    // An empty search never builds the paths, so browsing without typing costs no path work.
    const std::vector<std::string>* paths = query.empty() ? nullptr : &lowerPaths(base);
    const std::vector<std::size_t>* candidates = &order(mode);
    std::optional<LastQuery> narrowing;
    // Containment, not just a longer prefix, allows reuse: after "web", the query "myweb" only
    // needs rows that contain "web". A previous empty query kept every non-hidden row, so it is
    // never narrowed from.
    if (last_ && !query.empty() && !last_->query.empty() && last_->base == base && last_->showHidden == showHidden &&
        last_->mode == mode && query.find(last_->query) != std::string::npos) {
        // Moving the rows out avoids a copy; last_ is overwritten below before this call returns.
        narrowing = std::move(last_);
        candidates = &narrowing->rows;
    }
    std::vector<std::size_t> out;
    for (std::size_t i : *candidates) {
        if (!showHidden && hidden_[i]) continue;
        // The name is tested first, and the path is tested only when the name lacks the query.
        if (paths && lowerNames_[i].find(query) == std::string::npos && (*paths)[i].find(query) == std::string::npos) {
            continue;
        }
        out.push_back(i);
    }
    // Stored even for an empty query, so the base, hidden setting and mode stay current for the
    // next comparison.
    last_ = LastQuery{std::string(base), query, showHidden, mode, out};
    return out;
}

std::vector<Entry> FolderListing::visibleEntries(std::string_view base, std::string_view searchText, bool showHidden,
                                                 FolderSortMode mode) const {
    std::vector<Entry> out;
    for (std::size_t i : visible(base, searchText, showHidden, mode)) out.push_back(dirs_[i]);
    return out;
}

}  // namespace tarvo::share
