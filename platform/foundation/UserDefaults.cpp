#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unistd.h>

#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"

namespace platform {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kWriteAttempts = 3;

// Connections inherited through fork() belong to the parent: the child must neither use nor
// close them (closing could release the parent's locks or checkpoint under it). They are
// parked here, still reachable, and the child opens its own.
std::mutex& abandonedMutex() {
    static std::mutex m;
    return m;
}
std::vector<sqlite3*>& abandonedConnections() {
    static std::vector<sqlite3*> v;
    return v;
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    bool bindText(int index, std::string_view text) {
        return sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
    }
    int step() { return sqlite3_step(stmt_); }
    std::string_view columnText(int index) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        int n = sqlite3_column_bytes(stmt_, index);
        return p ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The value of a stored row, or why it cannot be decoded.
std::optional<PropertyList> decodeStored(std::string_view text, std::string* problem = nullptr) {
    auto json = tryParseJson(text);
    if (!json) {
        if (problem) *problem = "its stored form is not JSON";
        return std::nullopt;
    }
    try {
        return PropertyList::fromTaggedJson(*json);
    } catch (const std::exception&) {
        if (problem) *problem = "its stored form is not one the store writes";
        return std::nullopt;
    }
}

std::string trimmedAscii(std::string_view s) { return text::trimmed(s); }

std::optional<std::int64_t> parseInteger(std::string_view s) {
    std::int64_t v = 0;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

std::optional<double> parseDouble(std::string_view s) {
    double v = 0;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

std::int64_t clampToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::string formatDouble(double d) {
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
    if (ec != std::errc()) return "0";
    return std::string(buf, ptr);
}

}  // namespace

struct UserDefaults::Db {
    std::mutex mutex;
    sqlite3* handle = nullptr;
    pid_t pid = 0;
    bool writable = false;  // the handle may write (else it only reads)
};

UserDefaults::ReadError::ReadError(std::string path, std::string key, std::string reason)
    : std::runtime_error(!key.empty() ? "the setting " + key + " in " + path + " cannot be decoded: " + reason
                         : reason.starts_with(diskFullReason)
                             ? "the settings store " + path + " cannot be opened: " + reason
                             : "the settings store " + path + " cannot be read: " + reason),
      path_(std::move(path)),
      key_(std::move(key)),
      reason_(std::move(reason)) {}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)), db_(std::make_unique<Db>()) {}

UserDefaults::~UserDefaults() {
    if (db_->handle && db_->pid == getpid()) sqlite3_close_v2(db_->handle);
}

namespace {

// The settings hold the servers' tokens: a store and the files the database keeps beside it
// are the user's alone. SQLite gives its journal files the mode of the store itself.
constexpr const char* kCompanionSuffixes[] = {"", "-wal", "-shm", "-journal"};

std::string folderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// Why the store's files may not be used: one that is a link, another user's or open to others'
// writes (a log planted beside the store would receive what is written to it). Files of the
// user's that others may only read are closed to them.
std::optional<std::string> filesProblem(const std::string& path) {
    for (const char* suffix : kCompanionSuffixes) {
        if (auto problem = paths::privateFileProblem(path + suffix)) return problem;
    }
    return std::nullopt;
}

// The store's file, made empty and private when there is none yet; the reason when it cannot be.
std::optional<std::string> createPrivateFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return std::nullopt;
        return "the store cannot be made: " + std::string(std::strerror(errno));
    }
    // The umask may have taken more than the others' bits: the owner reads and writes.
    const bool ok = ::fchmod(fd, 0600) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) return "the store cannot be made private: " + std::string(std::strerror(error));
    return std::nullopt;
}

bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// Why the database refused, in words that say where to look.
std::string failureReason(sqlite3* db, int rc, const std::string& path) {
    if (isBusy(rc)) {
        const int seconds = (kBusyTimeoutMs * kWriteAttempts + 999) / 1000;
        return "it is busy: another program has kept it locked for writing for " + std::to_string(seconds) + " s";
    }
    const int primary = rc & 0xFF;
    // A database in WAL mode makes its index file beside the store to read it at all: on a
    // full disk even a read fails, with an I/O error that says nothing of why.
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    if (primary == SQLITE_FULL ||
        ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && (systemError == ENOSPC || systemError == EDQUOT))) {
        return std::string(UserDefaults::diskFullReason) +
               (systemError == EDQUOT ? " (" + std::string(std::strerror(EDQUOT)) + ")" : std::string());
    }
    if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM) {
        const std::string folder = folderOf(path);
        if (::access(folder.c_str(), W_OK) != 0) return "its folder " + folder + " cannot be written";
        if (::access(path.c_str(), W_OK) != 0) return "the file cannot be written";
    }
    const char* message = db ? sqlite3_errmsg(db) : nullptr;
    return message && *message ? message : sqlite3_errstr(rc);
}

// Why an open store cannot be trusted: a page or index that is damaged. Writing into such a
// store could lose what the damage still hides.
std::optional<std::string> damage(sqlite3* db, const std::string& path) {
    Statement st(db, "PRAGMA integrity_check(1)");
    if (!st) return failureReason(db, sqlite3_errcode(db), path);
    const int rc = st.step();
    if (rc != SQLITE_ROW) return failureReason(db, rc, path);
    std::string result(st.columnText(0));
    if (result == "ok") return std::nullopt;
    // The report names the schema first ("*** in database main ***"), then what is wrong.
    if (const auto header = result.find("***\n"); header != std::string::npos) result.erase(0, header + 4);
    std::replace(result.begin(), result.end(), '\n', ' ');
    return "the database is damaged (" + result + ")";
}

// The store's path as an SQLite URI, every byte outside a plain path's spelled as an escape.
std::string fileURI(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}

// A connection that reads what is there and writes nothing: read-write without creating, so
// that the files WAL mode keeps beside the store go again when it closes, and read-only where
// the user may not write. nullptr when there is no store file yet (problem stays empty), or
// when it cannot be read (problem says why).
sqlite3* openForReading(const std::string& path, std::string& problem) {
    problem.clear();
    if (auto refused = paths::settingsLocationProblem(path)) {
        problem = *refused;
        return nullptr;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) problem = "it cannot be looked at: " + std::string(std::strerror(errno));
        return nullptr;
    }
    if (auto refused = filesProblem(path)) {
        problem = *refused;
        return nullptr;
    }
    sqlite3* db = nullptr;
    int rc = SQLITE_OK;
    const bool folderWritable = ::access(folderOf(path).c_str(), W_OK) == 0;
    std::error_code ec;
    if (!folderWritable && !std::filesystem::exists(path + "-wal", ec)) {
        // Reading a WAL store makes its index file beside it, which a folder the user may not
        // write refuses. Nobody can write the store there either, and no log is left to replay:
        // it is read as the file stands.
        rc = sqlite3_open_v2((fileURI(path) + "?immutable=1").c_str(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    } else {
        rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_close_v2(db);
            db = nullptr;
            rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        }
    }
    if (rc != SQLITE_OK) {
        problem = failureReason(db, rc, path);
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    exec(db, "PRAGMA query_only=1");
    if (auto damaged = damage(db, path)) {
        problem = *damaged;
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

// The store in WAL mode. A new store is switched by every program that opens it to write, and
// programs started together switch it together: the one that finds the file claimed for the
// switch while it reads the file's header is refused at once, the busy wait skipped (waiting
// while it holds its read lock would keep the other from ever finishing). Its attempt has let go
// of that lock, so it tries again, within the busy time-out: by then the other has switched the
// store and the switch finds nothing left to do.
bool switchToWal(sqlite3* db) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs * kWriteAttempts);
    for (int pause = 1;; pause = std::min(pause * 2, 50)) {
        if (exec(db, "PRAGMA journal_mode=WAL")) return true;
        if (!isBusy(sqlite3_extended_errcode(db)) || std::chrono::steady_clock::now() >= deadline) return false;
        sqlite3_sleep(pause);
    }
}

// A connection that may write, creating the store (private, in private folders) when there is
// none yet; nullptr when it cannot be written, problem saying why. A store that cannot be read
// is never written.
sqlite3* openForWriting(const std::string& path, std::string& problem) {
    problem.clear();
    if (auto refused = paths::settingsLocationProblem(path)) {
        problem = *refused;
        return nullptr;
    }
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (!parent.empty() && !paths::createPrivateDirectories(parent, &problem)) return nullptr;
    if (auto refused = filesProblem(path)) {
        problem = *refused;
        return nullptr;
    }
    if (auto notMade = createPrivateFile(path)) {
        problem = *notMade;
        return nullptr;
    }

    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        problem = failureReason(db, rc, path);
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    auto fail = [&] {
        problem = failureReason(db, sqlite3_extended_errcode(db), path);
        sqlite3_close_v2(db);
        return nullptr;
    };
    if (auto damaged = damage(db, path)) {
        problem = *damaged;
        sqlite3_close_v2(db);
        return nullptr;
    }
    // WAL lets readers and one writer work at once across processes; NORMAL sync is safe with
    // WAL (a power cut can only drop the latest commits, never corrupt the file).
    if (!switchToWal(db)) return fail();
    exec(db, "PRAGMA synchronous=NORMAL");
    if (!exec(db,
              "CREATE TABLE IF NOT EXISTS defaults ("
              " key TEXT PRIMARY KEY NOT NULL,"
              " value TEXT NOT NULL)")) {
        return fail();
    }
    return db;
}

// The connection of a store for a read or a write, opened (or re-opened after fork) on first
// use; the store's mutex is held. A read never creates the store: without its file, reads find
// nothing (nullptr, problem empty). The first write replaces a reading connection with a writing
// one. nullptr with problem set when the store cannot be read (or, forWriting, written).
sqlite3* connection(const std::string& path, sqlite3*& handle, pid_t& pid, bool& writable, bool forWriting,
                    std::string& problem) {
    problem.clear();
    if (handle && pid == getpid()) {
        if (writable || !forWriting) return handle;
        sqlite3_close_v2(handle);
        handle = nullptr;
    }
    if (handle) {
        std::lock_guard lock(abandonedMutex());
        abandonedConnections().push_back(handle);
        handle = nullptr;
    }
    sqlite3* db = forWriting ? openForWriting(path, problem) : openForReading(path, problem);
    if (!db) return nullptr;
    handle = db;
    pid = getpid();
    writable = forWriting;
    return db;
}

// The reading connection of a store, its mutex held: nullptr when the store has no file yet.
// Throws ReadError when it cannot be read.
sqlite3* readingConnection(const std::string& path, sqlite3*& handle, pid_t& pid, bool& writable) {
    std::string problem;
    sqlite3* db = connection(path, handle, pid, writable, false, problem);
    if (!db && !problem.empty()) throw UserDefaults::ReadError(path, "", problem);
    return db;
}

// Whether the store has its table yet: a store made by a first write that never finished
// holds none, and reads as empty.
bool hasDefaultsTable(sqlite3* db, const std::string& path) {
    Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'defaults'");
    if (!st) throw UserDefaults::ReadError(path, "", failureReason(db, sqlite3_errcode(db), path));
    const int rc = st.step();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw UserDefaults::ReadError(path, "", failureReason(db, rc, path));
}

// A statement that reads the table; an empty one (no statement) when the store has no table yet.
// Throws when the store cannot be read.
std::unique_ptr<Statement> readStatement(sqlite3* db, const char* sql, const std::string& path) {
    auto st = std::make_unique<Statement>(db, sql);
    if (*st) return st;
    // Why it failed, before the look at the table replaces the database's message.
    const std::string reason = failureReason(db, sqlite3_errcode(db), path);
    if (!hasDefaultsTable(db, path)) return nullptr;
    throw UserDefaults::ReadError(path, "", reason);
}

// The next row of a read: true for a row, false at the end; throws when the store cannot be read.
bool nextRow(Statement& st, sqlite3* db, const std::string& path) {
    const int rc = st.step();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw UserDefaults::ReadError(path, "", failureReason(db, rc, path));
}

// The value stored under key in db, or nothing; throws ReadError when it cannot be read or decoded.
std::optional<PropertyList> readValue(sqlite3* db, std::string_view key, const std::string& path) {
    auto st = readStatement(db, "SELECT value FROM defaults WHERE key = ?1", path);
    if (!st) return std::nullopt;
    if (!st->bindText(1, key)) throw UserDefaults::ReadError(path, "", failureReason(db, sqlite3_errcode(db), path));
    if (!nextRow(*st, db, path)) return std::nullopt;
    std::string problem;
    auto value = decodeStored(st->columnText(0), &problem);
    if (!value) throw UserDefaults::ReadError(path, std::string(key), problem);
    return value;
}

bool readContains(sqlite3* db, std::string_view key, const std::string& path) {
    auto st = readStatement(db, "SELECT 1 FROM defaults WHERE key = ?1", path);
    if (!st) return false;
    if (!st->bindText(1, key)) throw UserDefaults::ReadError(path, "", failureReason(db, sqlite3_errcode(db), path));
    return nextRow(*st, db, path);
}

// The length in bytes of the stored form under key, learnt from the row's header without reading
// the value (a value of a hundred megabytes costs nothing here); nothing when there is none, or
// when the database cannot tell that way (the caller then reads the value as usual).
std::optional<std::size_t> storedLength(sqlite3* db, std::string_view key, const std::string& path) {
    sqlite3_int64 row = 0;
    {
        // The key's index holds the row's number: the table itself is not looked at.
        auto st = readStatement(db, "SELECT rowid FROM defaults WHERE key = ?1", path);
        if (!st) return std::nullopt;
        if (!st->bindText(1, key))
            throw UserDefaults::ReadError(path, "", failureReason(db, sqlite3_errcode(db), path));
        if (!nextRow(*st, db, path)) return std::nullopt;
        row = sqlite3_column_int64(st->get(), 0);
    }
    sqlite3_blob* blob = nullptr;
    std::optional<std::size_t> length;
    if (sqlite3_blob_open(db, "main", "defaults", "value", row, 0, &blob) == SQLITE_OK)
        length = static_cast<std::size_t>(sqlite3_blob_bytes(blob));
    sqlite3_blob_close(blob);
    return length;
}

// One moment of the store for several reads: a read transaction from the first read to the end
// of the scope, so that what the reads find belongs together whatever other programs write.
class ReadSnapshot {
public:
    explicit ReadSnapshot(sqlite3* db) : db_(db), open_(exec(db, "BEGIN")) {}
    ~ReadSnapshot() {
        if (open_) exec(db_, "COMMIT");
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    sqlite3* db_;
    bool open_;
};

// The most bytes a text of maxBytes bytes takes in the store: the string's frame, and each byte
// as the six of an escape at worst.
std::size_t largestStoredText(std::size_t maxBytes) {
    constexpr std::size_t frame = std::string_view(R"({"t":"string","v":""})").size();
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    return maxBytes > (most - frame) / 6 ? most : frame + 6 * maxBytes;
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    // The standard store always exists; if its file cannot be read, reads throw and writes
    // report their failure.
    return std::shared_ptr<UserDefaults>(new UserDefaults(paths::standardDatabasePath(paths::programName())));
}

std::optional<std::string> UserDefaults::suiteNameProblem(std::string_view suiteName) {
    if (suiteName.empty()) return "it is empty";
    if (!paths::isSafeFileName(suiteName)) return "it cannot be a file name (it holds / or NUL, or is . or ..)";
    // The name gains ".sqlite-journal" for the database's own file beside the store.
    if (suiteName.size() > 240) return "it is longer than 240 bytes";
    return std::nullopt;
}

std::shared_ptr<UserDefaults> UserDefaults::suite(std::string_view suiteName) {
    if (suiteNameProblem(suiteName)) return nullptr;
    return atPath(paths::suiteDatabasePath(suiteName));
}

std::shared_ptr<UserDefaults> UserDefaults::atPath(const std::string& databasePath) {
    if (databasePath.empty()) return nullptr;
    return std::shared_ptr<UserDefaults>(new UserDefaults(databasePath));
}

std::optional<std::string> UserDefaults::openingProblem(const std::string& databasePath) {
    std::string problem;
    sqlite3* db = openForReading(databasePath, problem);
    sqlite3_close_v2(db);
    if (db || problem.empty()) return std::nullopt;
    return problem;
}

std::optional<std::string> UserDefaults::readProblem() const {
    std::lock_guard lock(db_->mutex);
    std::string problem;
    connection(path_, db_->handle, db_->pid, db_->writable, false, problem);
    if (problem.empty()) return std::nullopt;
    return problem;
}

std::optional<PropertyList> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(db_->mutex);
    sqlite3* db = readingConnection(path_, db_->handle, db_->pid, db_->writable);
    if (!db) return std::nullopt;
    return readValue(db, key, path_);
}

bool UserDefaults::contains(std::string_view key) const {
    std::lock_guard lock(db_->mutex);
    sqlite3* db = readingConnection(path_, db_->handle, db_->pid, db_->writable);
    if (!db) return false;
    return readContains(db, key, path_);
}

UserDefaults::Contents UserDefaults::contents() const {
    return contents([](std::string_view) { return true; });
}

UserDefaults::Contents UserDefaults::contents(const std::function<bool(std::string_view)>& among) const {
    Contents out;
    std::lock_guard lock(db_->mutex);
    sqlite3* db = readingConnection(path_, db_->handle, db_->pid, db_->writable);
    if (!db) return out;
    const ReadSnapshot snapshot(db);
    // The keys come from the key's index alone; only the values asked for are read.
    std::vector<std::string> chosen;
    {
        auto st = readStatement(db, "SELECT key FROM defaults ORDER BY key", path_);
        if (!st) return out;
        while (nextRow(*st, db, path_)) {
            if (among(st->columnText(0))) chosen.emplace_back(st->columnText(0));
        }
    }
    for (const std::string& key : chosen) {
        auto st = readStatement(db, "SELECT value FROM defaults WHERE key = ?1", path_);
        if (!st) return out;
        if (!st->bindText(1, key)) throw ReadError(path_, "", failureReason(db, sqlite3_errcode(db), path_));
        if (!nextRow(*st, db, path_)) continue;
        std::string why;
        if (auto value = decodeStored(st->columnText(0), &why)) {
            out.values.emplace(key, std::move(*value));
        } else {
            out.undecodable.emplace_back(key, std::move(why));
        }
    }
    return out;
}

std::optional<std::string> UserDefaults::string(std::string_view key, std::size_t maxBytes, bool& tooLarge) const {
    tooLarge = false;
    std::optional<PropertyList> value;
    {
        std::lock_guard lock(db_->mutex);
        sqlite3* db = readingConnection(path_, db_->handle, db_->pid, db_->writable);
        if (!db) return std::nullopt;
        // The length is learnt and the value read at one moment of the store: a value another
        // program makes larger in between is not read all the same.
        const ReadSnapshot snapshot(db);
        if (const auto length = storedLength(db, key, path_); length && *length > largestStoredText(maxBytes)) {
            tooLarge = true;
            return std::nullopt;
        }
        value = readValue(db, key, path_);
    }
    if (!value) return std::nullopt;
    std::optional<std::string> text = stringFrom(*value);
    if (text && text->size() > maxBytes) {
        tooLarge = true;
        return std::nullopt;
    }
    return text;
}

PropertyList::Dictionary UserDefaults::dictionaryRepresentation() const {
    Contents all = contents();
    if (!all.undecodable.empty()) {
        throw ReadError(path_, all.undecodable.front().first, all.undecodable.front().second);
    }
    return std::move(all.values);
}

std::vector<std::string> UserDefaults::keys() const {
    std::vector<std::string> out;
    std::lock_guard lock(db_->mutex);
    sqlite3* db = readingConnection(path_, db_->handle, db_->pid, db_->writable);
    if (!db) return out;
    auto st = readStatement(db, "SELECT key FROM defaults ORDER BY key", path_);
    if (!st) return out;
    while (nextRow(*st, db, path_)) out.emplace_back(st->columnText(0));
    return out;
}

std::optional<std::string> UserDefaults::stringFrom(const PropertyList& value) {
    if (auto s = value.asString()) return *s;
    if (auto i = value.asInteger()) return std::to_string(*i);
    if (auto d = value.asReal()) return formatDouble(*d);
    if (auto b = value.asBool()) return std::string(*b ? "1" : "0");
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    return stringFrom(*v);
}

bool UserDefaults::boolValue(std::string_view key) const {
    auto v = object(key);
    if (!v) return false;
    if (auto b = v->asBool()) return *b;
    if (auto i = v->asInteger()) return *i != 0;
    if (auto d = v->asReal()) return *d != 0;
    if (auto s = v->asString()) {
        std::string t = text::lowercased(trimmedAscii(*s));
        return t == "true" || t == "yes" || t == "1";
    }
    return false;
}

std::int64_t UserDefaults::integer(std::string_view key) const {
    auto v = object(key);
    if (!v) return 0;
    if (auto i = v->asInteger()) return *i;
    if (auto d = v->asReal()) return clampToInt64(*d);
    if (auto b = v->asBool()) return *b ? 1 : 0;
    if (auto s = v->asString()) {
        std::string t = trimmedAscii(*s);
        if (auto i = parseInteger(t)) return *i;
        if (auto d = parseDouble(t)) return clampToInt64(*d);
    }
    return 0;
}

double UserDefaults::doubleValue(std::string_view key) const {
    auto v = object(key);
    if (!v) return 0;
    if (auto d = v->asReal()) return *d;
    if (auto i = v->asInteger()) return static_cast<double>(*i);
    if (auto b = v->asBool()) return *b ? 1 : 0;
    if (auto s = v->asString()) {
        if (auto d = parseDouble(trimmedAscii(*s))) return *d;
    }
    return 0;
}

std::optional<PropertyList::Data> UserDefaults::data(std::string_view key) const {
    auto v = object(key);
    if (!v || !v->asData()) return std::nullopt;
    return *v->asData();
}

std::optional<PropertyList::Array> UserDefaults::array(std::string_view key) const {
    auto v = object(key);
    if (!v || !v->asArray()) return std::nullopt;
    return *v->asArray();
}

std::optional<PropertyList::Dictionary> UserDefaults::dictionary(std::string_view key) const {
    auto v = object(key);
    if (!v || !v->asDictionary()) return std::nullopt;
    return *v->asDictionary();
}

namespace {

// One write as its own IMMEDIATE transaction: it takes the write lock up front, so it waits
// for another writer (busy time-out) instead of failing halfway. Nothing when it was written,
// else why not.
std::optional<std::string> writeTransaction(sqlite3* db, const char* sql, std::string_view key,
                                            const std::string* value, const std::string& path) {
    int rc = SQLITE_BUSY;
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (!exec(db, "BEGIN IMMEDIATE")) {
            rc = sqlite3_extended_errcode(db);
            if (isBusy(rc)) continue;
            return failureReason(db, rc, path);
        }
        bool ok = false;
        {
            Statement st(db, sql);
            ok = st && st.bindText(1, key) && (!value || st.bindText(2, *value)) && st.step() == SQLITE_DONE;
        }
        if (ok && exec(db, "COMMIT")) return std::nullopt;
        rc = sqlite3_extended_errcode(db);  // before ROLLBACK replaces it
        const std::string reason = failureReason(db, rc, path);
        exec(db, "ROLLBACK");
        if (!isBusy(rc)) return reason;
    }
    return failureReason(db, rc, path);
}

}  // namespace

namespace {

// Nesting of the stored (tagged) form: each container level adds two JSON levels.
int taggedDepth(const PropertyList& value) {
    int inner = 0;
    if (auto a = value.asArray())
        for (const auto& item : *a) inner = std::max(inner, taggedDepth(item));
    else if (auto d = value.asDictionary())
        for (const auto& [k, item] : *d) inner = std::max(inner, taggedDepth(item));
    else
        return 1;
    return inner + 2;
}

// Whether every text in the value (strings and dictionary keys) is well-formed UTF-8; the
// stored JSON can hold nothing else exactly.
bool hasOnlyUTF8Text(const PropertyList& value) {
    if (auto s = value.asString()) return text::isValidUTF8(*s);
    if (auto a = value.asArray()) {
        for (const auto& item : *a)
            if (!hasOnlyUTF8Text(item)) return false;
    } else if (auto d = value.asDictionary()) {
        for (const auto& [k, item] : *d)
            if (!text::isValidUTF8(k) || !hasOnlyUTF8Text(item)) return false;
    }
    return true;
}

}  // namespace

namespace {

bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Writes the escape of c, one of the bytes above, at o and returns where it ends (at most six
// bytes on).
char* writeEscape(char* o, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    *o++ = '\\';
    switch (c) {
        case '"': *o++ = '"'; break;
        case '\\': *o++ = '\\'; break;
        case '\b': *o++ = 'b'; break;
        case '\f': *o++ = 'f'; break;
        case '\n': *o++ = 'n'; break;
        case '\r': *o++ = 'r'; break;
        case '\t': *o++ = 't'; break;
        default:
            *o++ = 'u';
            *o++ = '0';
            *o++ = '0';
            *o++ = hex[c >> 4];
            *o++ = hex[c & 0xF];
    }
    return o;
}

// The stored form of a text, {"t":"string","v":"..."}, written without building a JSON value.
// The share's store of drafts, over a hundred kilobytes of JSON with a quote every few bytes, is
// written at every keystroke: the text is copied sixteen bytes at a time up to the next byte to
// escape, straight into the output. The escapes are the encoder's, for text known to be UTF-8.
std::string storedText(const std::string& text) {
    constexpr std::string_view head = R"({"t":"string","v":")";
    constexpr std::string_view tail = "\"}";
    // One step writes a whole block, or up to fifteen plain bytes and then an escape; the tail
    // comes after the last step.
    constexpr std::size_t room = 15 + 6 + tail.size();
    std::string out(head.size() + text.size() + text.size() / 4 + room, '\0');
    std::memcpy(out.data(), head.data(), head.size());
    std::size_t o = head.size();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (out.size() - o < room) out.resize(out.size() * 2);
#if defined(__SSE2__)
        if (n - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + o), v);
            // A control character is a byte the unsigned minimum with 0x1F leaves unchanged.
            const __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
            if (mask == 0) {
                i += 16;
                o += 16;
                continue;
            }
            // The bytes before the first one to escape are in place already.
            const auto plain = static_cast<std::size_t>(__builtin_ctz(mask));
            i += plain;
            o += plain;
        }
#endif
        const auto c = static_cast<unsigned char>(text[i++]);
        if (needsEscape(c)) {
            o = static_cast<std::size_t>(writeEscape(out.data() + o, c) - out.data());
        } else {
            out[o++] = static_cast<char>(c);
        }
    }
    std::memcpy(out.data() + o, tail.data(), tail.size());
    out.resize(o + tail.size());
    return out;
}

}  // namespace

namespace {

constexpr const char* kUpsert =
    "INSERT INTO defaults (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// The stored form of a value, or nothing (and why) for a value that could not be read back as
// it is.
std::optional<std::string> storedForm(const PropertyList& value, std::string* problem = nullptr) {
    // A value too deep to be read back would be lost while the write claimed success.
    if (taggedDepth(value) > kJsonMaxDepth) {
        if (problem) *problem = "the value is nested too deeply to be stored";
        return std::nullopt;
    }
    // Text that is not UTF-8 would come back altered.
    if (!hasOnlyUTF8Text(value)) {
        if (problem) *problem = "the value holds text that is not UTF-8";
        return std::nullopt;
    }
    const std::string* text = value.asString();
    return text ? storedText(*text) : encodeCompact(value.toTaggedJson());
}

}  // namespace

std::size_t UserDefaults::largestValueBytes() {
    // The library's limit as built, read from a connection of its own (every store's connection
    // keeps it); its usual value where none can be opened.
    static const std::size_t largest = [] {
        constexpr std::size_t kUsualLimit = 1000000000;
        sqlite3* db = nullptr;
        int limit = -1;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
            limit = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
        sqlite3_close(db);
        return limit > 0 ? static_cast<std::size_t>(limit) : kUsualLimit;
    }();
    return largest;
}

bool UserDefaults::trySet(std::string_view key, const PropertyList& value, std::string* problem) {
    std::string why;
    const bool written = [&] {
        const std::optional<std::string> stored = storedForm(value, &why);
        if (!stored) return false;
        std::lock_guard lock(db_->mutex);
        sqlite3* db = connection(path_, db_->handle, db_->pid, db_->writable, true, why);
        if (!db) return false;
        auto failed = writeTransaction(db, kUpsert, key, &*stored, path_);
        if (failed) why = std::move(*failed);
        return !failed;
    }();
    if (!written && problem) *problem = std::move(why);
    return written;
}

bool UserDefaults::tryRemoveObject(std::string_view key, std::string* problem) {
    std::string why;
    const bool removed = [&] {
        std::lock_guard lock(db_->mutex);
        sqlite3* db = connection(path_, db_->handle, db_->pid, db_->writable, true, why);
        if (!db) return false;
        auto failed = writeTransaction(db, "DELETE FROM defaults WHERE key = ?1", key, nullptr, path_);
        if (failed) why = std::move(*failed);
        return !failed;
    }();
    if (!removed && problem) *problem = std::move(why);
    return removed;
}

// ---- Transactions

void UserDefaults::Transaction::fail(int code, std::string reason) {
    if (failure_ != 0) return;
    failure_ = code != 0 ? code : -1;
    failureReason_ = std::move(reason);
}

std::optional<PropertyList> UserDefaults::Transaction::object(std::string_view key) const {
    return readValue(static_cast<sqlite3*>(db_), key, *path_);
}

bool UserDefaults::Transaction::contains(std::string_view key) const {
    return readContains(static_cast<sqlite3*>(db_), key, *path_);
}

bool UserDefaults::Transaction::holds(std::string_view key, const PropertyList& value) const {
    const std::optional<std::string> stored = storedForm(value);
    if (!stored) return false;
    auto* db = static_cast<sqlite3*>(db_);
    auto st = readStatement(db, "SELECT value FROM defaults WHERE key = ?1", *path_);
    if (!st || !st->bindText(1, key)) return false;
    return nextRow(*st, db, *path_) && st->columnText(0) == *stored;
}

void UserDefaults::Transaction::set(std::string_view key, const PropertyList& value) {
    if (failure_ != 0) return;
    std::string refused;
    const std::optional<std::string> stored = storedForm(value, &refused);
    if (!stored) return fail(-1, refused);
    auto* db = static_cast<sqlite3*>(db_);
    Statement st(db, kUpsert);
    if (!st || !st.bindText(1, key) || !st.bindText(2, *stored) || st.step() != SQLITE_DONE) {
        const int rc = sqlite3_extended_errcode(db);
        fail(rc, failureReason(db, rc, *path_));
    }
}

void UserDefaults::Transaction::removeObject(std::string_view key) {
    if (failure_ != 0) return;
    auto* db = static_cast<sqlite3*>(db_);
    Statement st(db, "DELETE FROM defaults WHERE key = ?1");
    if (!st || !st.bindText(1, key) || st.step() != SQLITE_DONE) {
        const int rc = sqlite3_extended_errcode(db);
        fail(rc, failureReason(db, rc, *path_));
    }
}

std::optional<std::string> UserDefaults::Transaction::copyToFreeKey(std::string_view key, std::string_view suffix) {
    if (failure_ != 0) return std::nullopt;
    auto* db = static_cast<sqlite3*>(db_);
    std::string raw;
    {
        auto st = readStatement(db, "SELECT value FROM defaults WHERE key = ?1", *path_);
        if (!st || !st->bindText(1, key) || !nextRow(*st, db, *path_)) return std::nullopt;
        raw = std::string(st->columnText(0));
    }
    std::string aside = std::string(key) + std::string(suffix);
    for (int n = 2; contains(aside); ++n) aside = std::string(key) + std::string(suffix) + "." + std::to_string(n);
    Statement st(db, "INSERT INTO defaults (key, value) VALUES (?1, ?2)");
    if (!st || !st.bindText(1, aside) || !st.bindText(2, raw) || st.step() != SQLITE_DONE) {
        const int rc = sqlite3_extended_errcode(db);
        fail(rc, failureReason(db, rc, *path_));
        return std::nullopt;
    }
    return aside;
}

bool UserDefaults::update(const std::function<void(Transaction&)>& change, std::string* problem) {
    std::string why;
    const bool committed = [&] {
        std::lock_guard lock(db_->mutex);
        sqlite3* db = connection(path_, db_->handle, db_->pid, db_->writable, true, why);
        if (!db) return false;
        int rc = SQLITE_BUSY;
        for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
            // IMMEDIATE takes the write lock before the first read: what change reads stays
            // what the store holds until its writes are committed.
            if (!exec(db, "BEGIN IMMEDIATE")) {
                rc = sqlite3_extended_errcode(db);
                if (isBusy(rc)) continue;
                why = failureReason(db, rc, path_);
                return false;
            }
            Transaction transaction(db, &path_);
            try {
                change(transaction);
            } catch (...) {
                exec(db, "ROLLBACK");
                throw;
            }
            if (transaction.failure_ == 0 && exec(db, "COMMIT")) return true;
            rc = transaction.failure_ != 0 ? transaction.failure_ : sqlite3_extended_errcode(db);
            why = transaction.failure_ != 0 ? transaction.failureReason_ : failureReason(db, rc, path_);
            exec(db, "ROLLBACK");
            if (!isBusy(rc)) return false;
        }
        why = failureReason(db, rc, path_);
        return false;
    }();
    if (!committed) {
        std::fprintf(stderr, "UserDefaults: could not update %s: %s\n", path_.c_str(), why.c_str());
        if (problem) *problem = std::move(why);
    }
    return committed;
}

bool UserDefaults::update(std::string_view key,
                          const std::function<std::optional<PropertyList>(std::optional<PropertyList>)>& change,
                          std::string* problem) {
    return update(
        [&](Transaction& t) {
            std::optional<PropertyList> next = change(t.object(key));
            if (next) {
                t.set(key, *next);
            } else {
                t.removeObject(key);
            }
        },
        problem);
}

void UserDefaults::set(std::string_view key, const PropertyList& value) {
    std::string problem;
    if (!trySet(key, value, &problem))
        std::fprintf(stderr, "UserDefaults: could not write \"%.*s\" to %s: %s\n", static_cast<int>(key.size()),
                     key.data(), path_.c_str(), problem.c_str());
}

void UserDefaults::removeObject(std::string_view key) {
    std::string problem;
    if (!tryRemoveObject(key, &problem))
        std::fprintf(stderr, "UserDefaults: could not remove \"%.*s\" from %s: %s\n", static_cast<int>(key.size()),
                     key.data(), path_.c_str(), problem.c_str());
}

}  // namespace platform
