#pragma once
// The replies of the server's read-only file API. Decoding is strict about the listed keys
// (a missing or null required key, or a value of the wrong JSON type, fails the whole reply)
// and ignores every other key.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/ErrorInfo.h"
#include "platform/foundation/Json.h"

namespace tarvo {

struct Entry {
    std::string name;
    std::string type;  // the server's word for the kind ("dir" for a folder)
    std::int64_t size = 0;
    std::int64_t mtime = 0;  // seconds or milliseconds since 1970, as the server counts
    bool executable = false;

    // type + ":" + name
    std::string id() const { return type + ":" + name; }
    bool operator==(const Entry&) const = default;

    // Throws platform::DecodingError.
    static Entry fromJson(const platform::Json& json);
};

// How much of a folder listing the client reads: a reply whose body is longer, or that holds
// more entries, is refused (FolderListingTooLarge) rather than taking the memory of a program
// that only shows a table of folders. A listing of 100,000 entries takes about 10 MB.
struct DirListLimits {
    std::int64_t bodyBytes = std::int64_t(32) << 20;
    std::size_t entries = 250'000;
};

// A folder listing past DirListLimits, with a text that says which bound it passed.
class FolderListingTooLarge : public platform::LocalizedError {
public:
    enum class Kind { body, entries };
    // "The folder's listing is larger than <limit>: too large to show." (the limit as a byte
    // count for people, in binary units: "32 MB")
    static FolderListingTooLarge body(std::int64_t limitBytes);
    // "The folder holds more than <n> entries: too many to show." (n with thousands separators)
    static FolderListingTooLarge entries(std::size_t limit);
    Kind kind() const noexcept { return kind_; }

private:
    FolderListingTooLarge(Kind kind, const std::string& description) : LocalizedError(description), kind_(kind) {}
    Kind kind_;
};

struct DirListResponse {
    std::string path;
    std::vector<Entry> entries;

    bool operator==(const DirListResponse&) const = default;
    static DirListResponse fromJson(const platform::Json& json);
    // The reply's body read as fromJson(platform::parseJson(body)) reads it (the same record,
    // or a failure where that fails: platform::JsonParseError, platform::DecodingError), without
    // building the JSON document first, so that a listing costs about its entries rather than
    // many times its body. Throws FolderListingTooLarge::entries as soon as the entries pass
    // maxEntries, reading no further.
    static DirListResponse decode(std::string_view body, std::size_t maxEntries);
};

struct FileStatResponse {
    std::optional<bool> ok;
    std::string path;
    std::string type;  // "file" for a regular file
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> mtime;
    std::optional<std::string> etag;
    std::optional<std::string> mime;

    bool operator==(const FileStatResponse&) const = default;
    static FileStatResponse fromJson(const platform::Json& json);
};

}  // namespace tarvo

template <>
struct std::hash<tarvo::Entry> {
    std::size_t operator()(const tarvo::Entry& e) const noexcept;
};
