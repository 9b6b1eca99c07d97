#pragma once
// A defaults store: the program's standard store or an app-group suite. Each store is one
// SQLite file under the Tarvo home (WAL, busy time-out); every write is one BEGIN IMMEDIATE
// transaction and every read goes to the file, so two processes writing different keys at
// the same time never lose a write and each sees the other's latest values.
//
// A store that cannot be read (a damaged file, one that is not a store, one in a folder another
// user owns or may write) and a value that cannot be decoded are errors, never missing values:
// reads throw ReadError, and writes fail, saying why, rather than write over settings that
// could not be read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/PropertyList.h"

namespace platform {

class UserDefaults {
public:
    // The reason a store's reads and writes give when the disk the store is on has no room
    // left (or the user's quota of it is used up): nothing is wrong with the store itself, but
    // the database cannot even open it to read.
    static constexpr std::string_view diskFullReason = "the disk it is on is full";

    // A store that cannot be read, or one value in it that cannot be decoded (key then names
    // it). what() says it all: "the settings store PATH cannot be read: REASON", "the setting
    // KEY in PATH cannot be decoded: REASON"; "the settings store PATH cannot be opened: the
    // disk it is on is full" when that is why.
    class ReadError : public std::runtime_error {
    public:
        ReadError(std::string path, std::string key, std::string reason);
        const std::string& path() const noexcept { return path_; }
        const std::string& key() const noexcept { return key_; }
        const std::string& reason() const noexcept { return reason_; }
        // Whether the store could not be opened for want of room on its disk.
        bool diskFull() const noexcept { return key_.empty() && reason_.starts_with(diskFullReason); }

    private:
        std::string path_;
        std::string key_;
        std::string reason_;
    };

    // The running program's standard store ("standard:<program name>").
    static std::shared_ptr<UserDefaults> standard();
    // The suite of that name, or nullptr for a name that cannot name a suite (suiteNameProblem).
    // A suite whose file cannot be read is returned all the same: its reads throw ReadError.
    static std::shared_ptr<UserDefaults> suite(std::string_view suiteName);
    // Why a name cannot name a suite: empty, not a file name ("/", NUL, "." or ".."), or too
    // long for the store's files (over 240 bytes); nullopt when it can.
    static std::optional<std::string> suiteNameProblem(std::string_view suiteName);
    // Opens a store at an explicit database path (tools and tests); nullptr for an empty path.
    static std::shared_ptr<UserDefaults> atPath(const std::string& databasePath);
    // Why the store at databasePath cannot be read (a damaged file, one that is not a store, a
    // folder or file that is refused), in a person's or the database's words; nullopt when it
    // can or does not exist yet.
    static std::optional<std::string> openingProblem(const std::string& databasePath);

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Why this store cannot be read, nullopt when it can (or is not there yet). Reads that
    // follow throw for the same reason.
    std::optional<std::string> readProblem() const;

    // The value stored under key; nullopt when there is none. Throws ReadError when the store
    // cannot be read or the value cannot be decoded.
    std::optional<PropertyList> object(std::string_view key) const;
    // The platform's conversions (each throws as object() does): string gives strings and the
    // text of numbers; bool gives a bool, a non-zero number, or "true"/"yes"/"1" text
    // (case-insensitive), else false; integer and double convert numbers, bools and numeric
    // text, else 0.
    std::optional<std::string> string(std::string_view key) const;
    // The same text when it is at most maxBytes long. A longer one is not given, and tooLarge
    // tells so; a value whose stored form is longer than any text of maxBytes can be is not even
    // read, so that a value of any size costs next to nothing.
    std::optional<std::string> string(std::string_view key, std::size_t maxBytes, bool& tooLarge) const;
    bool boolValue(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    double doubleValue(std::string_view key) const;
    std::optional<PropertyList::Data> data(std::string_view key) const;
    std::optional<PropertyList::Array> array(std::string_view key) const;
    std::optional<PropertyList::Dictionary> dictionary(std::string_view key) const;
    // Every key, those whose value cannot be decoded included; throws ReadError when the store
    // cannot be read.
    std::vector<std::string> keys() const;
    // Every value of the store, by key; throws ReadError when the store cannot be read or a
    // value cannot be decoded.
    PropertyList::Dictionary dictionaryRepresentation() const;
    // Every value that can be decoded, and each key whose value cannot with the reason; throws
    // ReadError only when the store cannot be read.
    struct Contents {
        PropertyList::Dictionary values;
        std::vector<std::pair<std::string, std::string>> undecodable;  // key, reason
    };
    Contents contents() const;
    // The same for the keys among chooses; the values of the others are never read, whatever
    // their size, and are neither given nor named.
    Contents contents(const std::function<bool(std::string_view)>& among) const;
    // Whether a row is stored under key, decodable or not (throws as keys() does).
    bool contains(std::string_view key) const;

    // A failed write (the store cannot be read or written, or stays locked beyond the
    // time-out) is reported on stderr with its reason, the way the platform logs it.
    void set(std::string_view key, const PropertyList& value);
    void removeObject(std::string_view key);
    // The same writes, telling whether they reached the file (for tools that must not
    // report success for a lost write) and, when they did not, why in problem.
    [[nodiscard]] bool trySet(std::string_view key, const PropertyList& value, std::string* problem = nullptr);
    [[nodiscard]] bool tryRemoveObject(std::string_view key, std::string* problem = nullptr);
    // Nothing is cached, so there is nothing to flush; kept because callers call it.
    bool synchronize() { return true; }

    // The reads and writes of one update: reads see the store as it is inside the transaction,
    // writes land together when it commits.
    class Transaction {
    public:
        // Throws ReadError as UserDefaults::object() does.
        std::optional<PropertyList> object(std::string_view key) const;
        bool contains(std::string_view key) const;
        // Whether key holds exactly this value, compared in its stored form (cheaper than
        // reading a large value back).
        bool holds(std::string_view key, const PropertyList& value) const;
        // A value set() would refuse (too deep, text that is not UTF-8) fails the whole update.
        void set(std::string_view key, const PropertyList& value);
        void removeObject(std::string_view key);
        // Copies the value stored under key, exactly as stored, to the first free key of
        // key + suffix, key + suffix + ".2", ... and returns that key; nothing when key holds
        // nothing.
        std::optional<std::string> copyToFreeKey(std::string_view key, std::string_view suffix);

    private:
        friend class UserDefaults;
        Transaction(void* db, const std::string* path) : db_(db), path_(path) {}
        void fail(int code, std::string reason);
        void* db_;                 // the store's connection, inside the transaction
        const std::string* path_;  // the store's file, for what its errors say
        int failure_ = 0;          // why a write failed (a database result code, -1 a refused value)
        std::string failureReason_;
    };
    // Runs change inside one BEGIN IMMEDIATE transaction, so that a read-modify-write by
    // several threads or processes at once loses nobody's change: no other writer commits
    // between what change reads and what it writes, and its writes land all or none. change
    // uses the transaction only (not this store), and may run more than once when the store
    // stays busy, so it computes only from what it reads. An exception from change rolls back
    // and goes on to the caller. False when the change could not be committed (the file cannot
    // be written, a value is refused, or the store stays locked beyond the time-out), which is
    // also reported on stderr like a failed set(), and then in problem.
    [[nodiscard]] bool update(const std::function<void(Transaction&)>& change, std::string* problem = nullptr);
    // The same for one key: change gets the value stored now (nothing when absent) and gives
    // the value to store (nothing removes the key).
    [[nodiscard]] bool update(std::string_view key,
                              const std::function<std::optional<PropertyList>(std::optional<PropertyList>)>& change,
                              std::string* problem = nullptr);

    // The platform's conversion of a value to a string (see string()).
    static std::optional<std::string> stringFrom(const PropertyList& value);

    // The most bytes a value may take in a store: the database's limit on one text, within
    // which a value's stored form (its text and a frame around it, data as base64) must stay;
    // a write of a larger one fails. No value written from more bytes than this can be stored.
    static std::size_t largestValueBytes();

    const std::string& databasePath() const noexcept { return path_; }

private:
    explicit UserDefaults(std::string path);
    struct Db;
    std::string path_;
    std::unique_ptr<Db> db_;
};

}  // namespace platform
