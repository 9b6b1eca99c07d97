#pragma once
// A defaults store: the program's standard store or an app-group suite. Each store is one
// SQLite file under the Tarvo home (WAL, busy time-out); every write is one BEGIN IMMEDIATE
// transaction and every read goes to the file, so two processes writing different keys at
// the same time never lose a write and each sees the other's latest values.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PropertyList.h"

namespace platform {

class UserDefaults {
public:
    // The running program's standard store ("standard:<program name>").
    static std::shared_ptr<UserDefaults> standard();
    // The suite of that name, or nullptr when it cannot be opened: an empty name, a name
    // that cannot be a file name ("/", NUL, "." or ".."), or a file that cannot be opened.
    static std::shared_ptr<UserDefaults> suite(std::string_view suiteName);
    // Opens a store at an explicit database path (tools and tests).
    static std::shared_ptr<UserDefaults> atPath(const std::string& databasePath);
    // Why the store at databasePath cannot be opened (a damaged file, one that is not a store),
    // in the database's words; nullopt when it opens or does not exist yet.
    static std::optional<std::string> openingProblem(const std::string& databasePath);

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    std::optional<PropertyList> object(std::string_view key) const;
    // The platform's conversions: string gives strings and the text of numbers; bool gives
    // a bool, a non-zero number, or "true"/"yes"/"1" text (case-insensitive), else false;
    // integer and double convert numbers, bools and numeric text, else 0.
    std::optional<std::string> string(std::string_view key) const;
    bool boolValue(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    double doubleValue(std::string_view key) const;
    std::optional<PropertyList::Data> data(std::string_view key) const;
    std::optional<PropertyList::Array> array(std::string_view key) const;
    std::optional<PropertyList::Dictionary> dictionary(std::string_view key) const;
    std::vector<std::string> keys() const;
    // Every readable value of the store, by key.
    PropertyList::Dictionary dictionaryRepresentation() const;

    // A failed write (the file cannot be written, or stays locked beyond the time-out) is
    // reported on stderr, the way the platform logs it.
    void set(std::string_view key, const PropertyList& value);
    void removeObject(std::string_view key);
    // The same writes, telling whether they reached the file (for tools that must not
    // report success for a lost write).
    [[nodiscard]] bool trySet(std::string_view key, const PropertyList& value);
    [[nodiscard]] bool tryRemoveObject(std::string_view key);
    // Nothing is cached, so there is nothing to flush; kept because callers call it.
    bool synchronize() { return true; }

    // The reads and writes of one update: reads see the store as it is inside the transaction,
    // writes land together when it commits.
    class Transaction {
    public:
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
        explicit Transaction(void* db) : db_(db) {}
        void fail(int code);
        void* db_;     // the store's connection, inside the transaction
        int failure_ = 0;  // why a write failed (a database result code, -1 a refused value)
    };
    // Runs change inside one BEGIN IMMEDIATE transaction, so that a read-modify-write by
    // several threads or processes at once loses nobody's change: no other writer commits
    // between what change reads and what it writes, and its writes land all or none. change
    // uses the transaction only (not this store), and may run more than once when the store
    // stays busy, so it computes only from what it reads. An exception from change rolls back
    // and goes on to the caller. False when the change could not be committed (the file cannot
    // be written, a value is refused, or the store stays locked beyond the time-out), which is
    // also reported on stderr like a failed set().
    [[nodiscard]] bool update(const std::function<void(Transaction&)>& change);
    // The same for one key: change gets the value stored now (nothing when absent) and gives
    // the value to store (nothing removes the key).
    [[nodiscard]] bool update(std::string_view key,
                              const std::function<std::optional<PropertyList>(std::optional<PropertyList>)>& change);

    // The platform's conversion of a value to a string (see string()).
    static std::optional<std::string> stringFrom(const PropertyList& value);

    const std::string& databasePath() const noexcept { return path_; }

private:
    explicit UserDefaults(std::string path);
    struct Db;
    std::string path_;
    std::unique_ptr<Db> db_;
};

}  // namespace platform
