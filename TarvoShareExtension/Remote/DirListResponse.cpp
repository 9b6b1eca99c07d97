/*
 * Decodes the replies of the server's file API. DirListResponse::decode streams a listing through
 * ListingReader, a SAX handler that tracks its place in the document with a small state machine
 * and keeps only the record's fields; fromJson builds the same records from a parsed document. The
 * reader collects its failures as it goes and throws them only in result(), in the order the
 * document-based decoder would meet them: syntax, root type, path, entries, then the first failing
 * entry. FolderListingTooLarge builds the user-facing texts for both bounds, and std::hash<Entry>
 * combines all five fields.
 */
#include "TarvoShareExtension/Remote/DirListResponse.h"

#include <cmath>
#include <functional>
#include <limits>

#include "Shared/HashCombine.h"
#include "platform/foundation/ByteCountFormatter.h"

namespace tarvo {

using namespace platform::json;
using platform::DecodingError;

namespace {

// Inserts a comma every three digits from the right. For example, 250000 has 6 digits, so one
// comma goes in at index 3, giving 250,000. The loop stops before index 0, so there is never a
// leading comma.
std::string withThousands(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

// One value read where a field is expected, as the strict decoder judges it.
enum class Found { missing, null, wrongType, present };

// Maps how a field was found to the DecodingError kind the strict decoder raises: an absent key, a
// null value, or anything else as a type mismatch. Callers pass only values other than present.
[[noreturn]] void failFor(Found found, const char* key) {
    switch (found) {
        case Found::missing: throw DecodingError(DecodingError::Kind::keyNotFound, key);
        case Found::null: throw DecodingError(DecodingError::Kind::valueNotFound, key);
        default: throw DecodingError(DecodingError::Kind::typeMismatch, key);
    }
}

// The integer a JSON number stands for where asInt takes it: any integer that fits, or a double
// without a fraction inside the range.
std::optional<std::int64_t> wholeOf(double d) {
    // 2^63 is exact as a double, so the upper bound is exclusive (2^63 itself would overflow
    // int64), while -2^63 fits. For example, 3.0 gives 3; 3.5, NaN and infinities give nothing.
    if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// Reads a listing as the parser meets it, keeping only the fields of the record. Where a key
// comes twice in an object the later value counts, as in the document; a failure of the record
// (a wrong type, a missing key) is therefore only decided at the end of the object that holds it.
class ListingReader {
public:
    using Json = platform::Json;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit ListingReader(std::size_t maxEntries) : maxEntries_(maxEntries) {}

    // Each SAX callback returns true to keep parsing; only parse_error and a too-deep structure
    // return false, which stops the parse.
    bool null() { return scalar(Kind::null); }
    bool boolean(bool b) {
        boolValue_ = b;
        return scalar(Kind::boolean);
    }
    bool number_integer(std::int64_t n) {
        intValue_ = n;
        return scalar(Kind::integer);
    }
    bool number_unsigned(std::uint64_t n) {
        // A value above INT64_MAX is still an integer to the reader but carries no value, so
        // takeField judges it a wrong type.
        intValue_.reset();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            intValue_ = static_cast<std::int64_t>(n);
        }
        return scalar(Kind::integer);
    }
    bool number_float(double d, const string_t&) {
        // Floats are judged as integers: a whole double inside the range fills an int field, and
        // any other double leaves intValue_ empty.
        intValue_ = wholeOf(d);
        return scalar(Kind::integer);
    }
    bool string(string_t& s) {
        // Points at the parser's own string so takeField can move it out instead of copying; the
        // pointer is valid only during this callback.
        stringValue_ = &s;
        return scalar(Kind::string);
    }
    bool binary(binary_t&) { return scalar(Kind::other); }

    bool start_object(std::size_t) { return structure(true); }
    bool start_array(std::size_t) { return structure(false); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }

    bool key(string_t& k) {
        if (state_ == State::root) {
            // Keys are tracked only at the root and inside an entry. Inside a skipped structure
            // state_ is skip, so its keys change nothing.
            rootKey_ = k == "path" ? RootKey::path : k == "entries" ? RootKey::entries : RootKey::other;
        }
        if (state_ == State::entry) entryKey_ = fieldOf(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
        // Keeping the message and returning false stops the parse; result() rethrows it as a
        // JsonParseError before any decoding failure.
        syntaxError_ = e.what();
        return false;
    }

    DirListResponse result() {
        // The checks run in the order a parsed document would fail: syntax first, then a root that
        // is not an object (reported with an empty key), then path, entries, and the first failing
        // entry.
        if (!syntaxError_.empty()) throw platform::JsonParseError(syntaxError_);
        if (!rootIsObject_) throw DecodingError(DecodingError::Kind::typeMismatch, "");
        if (path_ != Found::present) failFor(path_, "path");
        if (entries_ != Found::present) failFor(entries_, "entries");
        if (entriesFailure_) failFor(entriesFailure_->first, entriesFailure_->second);
        return std::move(listing_);
    }

private:
    enum class State { top, root, entries, entry, skip, done };
    enum class RootKey { path, entries, other };
    enum class Kind { null, boolean, integer, string, other };
    enum Field { nameField, typeField, sizeField, mtimeField, executableField, otherField };
    // Indexed by Field, so this order must match the enum; otherField has no name and ends every
    // loop over the fields.
    static constexpr const char* kFieldNames[] = {"name", "type", "size", "mtime", "executable"};

    static Field fieldOf(const string_t& k) {
        for (int f = nameField; f < otherField; ++f) {
            if (k == kFieldNames[f]) return static_cast<Field>(f);
        }
        return otherField;
    }

    // A value that is no object or array.
    bool scalar(Kind kind) {
        switch (state_) {
            case State::top:
                state_ = State::done;  // a document that is not an object
                break;
            case State::root:
                if (rootKey_ == RootKey::path) {
                    // Every value of "path" overwrites the one before, so with a repeated key the
                    // later value counts.
                    path_ = kind == Kind::string ? Found::present : kind == Kind::null ? Found::null : Found::wrongType;
                    if (kind == Kind::string) listing_.path = std::move(*stringValue_);
                } else if (rootKey_ == RootKey::entries) {
                    // A scalar under "entries" is never present, and entries gathered from an
                    // earlier "entries" key are dropped.
                    entries_ = kind == Kind::null ? Found::null : Found::wrongType;
                    listing_.entries.clear();
                }
                break;
            // An array element that is not an object fails the whole listing.
            case State::entries: failEntries(Found::wrongType, "entries"); break;
            case State::entry: takeField(kind); break;
            case State::skip:
            case State::done: break;
        }
        return true;
    }

    void takeField(Kind kind) {
        if (entryKey_ == otherField) return;
        Found& found = fields_[entryKey_];
        if (kind == Kind::null) {
            found = Found::null;
            return;
        }
        // The field is marked wrongType first and raised to present only after its value is
        // stored, so each early return leaves the field failed.
        found = Found::wrongType;
        switch (entryKey_) {
            case nameField:
            case typeField:
                if (kind != Kind::string) return;
                (entryKey_ == nameField ? entry_.name : entry_.type) = std::move(*stringValue_);
                break;
            case sizeField:
            case mtimeField:
                // An integer that did not fit int64 (intValue_ empty) fails as a wrong type.
                if (kind != Kind::integer || !intValue_) return;
                (entryKey_ == sizeField ? entry_.size : entry_.mtime) = *intValue_;
                break;
            case executableField:
                if (kind != Kind::boolean) return;
                entry_.executable = boolValue_;
                break;
            case otherField: return;
        }
        found = Found::present;
    }

    bool structure(bool object) {
        // Depth is counted for every structure, skipped or not, so a deep document fails here just
        // as it would in a parsed one.
        if (++depth_ > platform::kJsonMaxDepth) {
            syntaxError_ = "nesting deeper than " + std::to_string(platform::kJsonMaxDepth) + " levels";
            return false;
        }
        switch (state_) {
            case State::top:
                if (object) {
                    rootIsObject_ = true;
                    state_ = State::root;
                } else {
                    skipFrom(State::done);
                }
                break;
            case State::root:
                if (rootKey_ == RootKey::entries) {
                    listing_.entries.clear();
                    entriesFailure_.reset();
                    // Only an array starts a new entries list; an object under "entries" is marked
                    // wrong and skipped whole.
                    if (!object) {
                        entries_ = Found::present;
                        state_ = State::entries;
                        break;
                    }
                    entries_ = Found::wrongType;
                } else if (rootKey_ == RootKey::path) {
                    path_ = Found::wrongType;
                }
                skipFrom(State::root);
                break;
            case State::entries:
                if (!object) {
                    failEntries(Found::wrongType, "entries");
                    skipFrom(State::entries);
                } else if (entriesFailure_) {
                    skipFrom(State::entries);
                } else {
                    entry_ = Entry{};
                    for (auto& f : fields_) f = Found::missing;
                    entryKey_ = otherField;
                    state_ = State::entry;
                }
                break;
            case State::entry:
                // An object or array as the value of a named entry field makes that field a wrong
                // type, and the nested value is skipped.
                if (entryKey_ != otherField) fields_[entryKey_] = Found::wrongType;
                skipFrom(State::entry);
                break;
            case State::skip: ++skipDepth_; break;
            case State::done: break;
        }
        return true;
    }

    bool end() {
        --depth_;
        switch (state_) {
            case State::skip:
                // skipDepth_ counts the structures opened inside the skipped one, so state_
                // returns to resumeIn_ only at the skipped structure's own end.
                if (--skipDepth_ == 0) state_ = resumeIn_;
                break;
            case State::entry:
                finishEntry();
                state_ = State::entries;
                break;
            case State::entries: state_ = State::root; break;
            case State::root: state_ = State::done; break;
            case State::top:
            case State::done: break;
        }
        return true;
    }

    void finishEntry() {
        for (int f = nameField; f < otherField; ++f) {
            // Fields are checked in kFieldNames order, so, for example, a missing name is reported
            // before a wrong size.
            if (fields_[f] != Found::present) {
                failEntries(fields_[f], kFieldNames[f]);
                return;
            }
        }
        // Thrown at once, out through the parser, when a whole entry would pass maxEntries; with a
        // limit of 2, the third good entry throws.
        if (listing_.entries.size() >= maxEntries_) throw FolderListingTooLarge::entries(maxEntries_);
        listing_.entries.push_back(std::move(entry_));
    }

    void failEntries(Found found, const char* key) {
        // Only the first failure is kept, and the entries are cleared so a failed listing holds
        // none.
        if (!entriesFailure_) entriesFailure_.emplace(found, key);
        listing_.entries.clear();
    }

    void skipFrom(State resume) {
        resumeIn_ = resume;
        skipDepth_ = 1;
        state_ = State::skip;
    }

    const std::size_t maxEntries_;
    State state_ = State::top;
    State resumeIn_ = State::top;
    int depth_ = 0;
    int skipDepth_ = 0;
    RootKey rootKey_ = RootKey::other;
    Field entryKey_ = otherField;
    bool rootIsObject_ = false;
    Found path_ = Found::missing;
    Found entries_ = Found::missing;
    // The first failure among the entries of the "entries" that counts.
    std::optional<std::pair<Found, const char*>> entriesFailure_;
    Entry entry_;
    // One Found per named field of the current entry, reset to missing whenever an entry object
    // opens.
    Found fields_[otherField] = {};
    DirListResponse listing_;
    std::string syntaxError_;
    // The value being read, valid inside the callback that reads it.
    bool boolValue_ = false;
    std::optional<std::int64_t> intValue_;
    string_t* stringValue_ = nullptr;
};

}  // namespace

FolderListingTooLarge FolderListingTooLarge::body(std::int64_t limitBytes) {
    return FolderListingTooLarge(Kind::body, "The folder's listing is larger than " +
                                                 platform::ByteCountFormatter::string(
                                                     limitBytes, platform::ByteCountFormatter::CountStyle::memory) +
                                                 ": too large to show.");
}

FolderListingTooLarge FolderListingTooLarge::entries(std::size_t limit) {
    return FolderListingTooLarge(Kind::entries,
                                 "The folder holds more than " + withThousands(limit) + " entries: too many to show.");
}

// The same five fields are required here as in the streaming reader, and other keys are ignored in
// both, so the two decoders stay in step.
Entry Entry::fromJson(const platform::Json& json) {
    asObject(json);
    Entry e;
    e.name = requireString(json, "name");
    e.type = requireString(json, "type");
    e.size = requireInt(json, "size");
    e.mtime = requireInt(json, "mtime");
    e.executable = requireBool(json, "executable");
    return e;
}

DirListResponse DirListResponse::fromJson(const platform::Json& json) {
    asObject(json);
    DirListResponse r;
    r.path = requireString(json, "path");
    for (const auto& item : requireArray(json, "entries")) r.entries.push_back(Entry::fromJson(item));
    return r;
}

DirListResponse DirListResponse::decode(std::string_view body, std::size_t maxEntries) {
    ListingReader reader(maxEntries);
    try {
        // Syntax errors arrive through parse_error, but anything the parser itself throws also
        // becomes a JsonParseError. FolderListingTooLarge is not a Json::exception, so it passes
        // through unchanged.
        platform::Json::sax_parse(body.begin(), body.end(), &reader);
    } catch (const platform::Json::exception& e) {
        throw platform::JsonParseError(e.what());
    }
    return reader.result();
}

FileStatResponse FileStatResponse::fromJson(const platform::Json& json) {
    asObject(json);
    FileStatResponse r;
    // Only path and type are required; ok, size, mtime, etag and mime may be absent.
    r.ok = optionalBool(json, "ok");
    r.path = requireString(json, "path");
    r.type = requireString(json, "type");
    r.size = optionalInt(json, "size");
    r.mtime = optionalInt(json, "mtime");
    r.etag = optionalString(json, "etag");
    r.mime = optionalString(json, "mime");
    return r;
}

}  // namespace tarvo

std::size_t std::hash<tarvo::Entry>::operator()(const tarvo::Entry& e) const noexcept {
    // All five fields go into the hash, matching the defaulted operator==, which compares them
    // all.
    std::size_t seed = 0;
    tarvo::detail::hashCombine(seed, e.name);
    tarvo::detail::hashCombine(seed, e.type);
    tarvo::detail::hashCombine(seed, e.size);
    tarvo::detail::hashCombine(seed, e.mtime);
    tarvo::detail::hashCombine(seed, e.executable);
    return seed;
}
