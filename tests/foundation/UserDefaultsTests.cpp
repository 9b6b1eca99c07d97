#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempHome.h"

extern char** environ;

using platform::PropertyList;
using platform::UserDefaults;

namespace {

class UserDefaultsTest : public tarvo_test::HomeTest {};

void execSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST_F(UserDefaultsTest, EveryPropertyListTypeRoundTrips) {
    auto store = UserDefaults::suite("group.test.tarvo");
    ASSERT_TRUE(store);
    // Every character a stored text escapes, and some it keeps as they are.
    std::string escaped;
    for (char c = 0; c < 0x20; ++c) escaped += c;
    escaped += "\\\"/\x7F é✓ \\u0041";
    // The same at every offset from a word boundary, between runs of plain text.
    std::string shifted;
    for (std::size_t k = 0; k <= 8; ++k) shifted += std::string(k, 'a') + escaped + std::string(19, 'b');
    const std::pair<std::string, PropertyList> values[] = {
        {"string", PropertyList("héllo\n\"world\"")},
        {"escaped", PropertyList(escaped)},
        {"shifted", PropertyList(shifted)},
        {"controls", PropertyList(std::string(1000, '\x01') + "end")},  // six times as long stored
        {"empty", PropertyList("")},
        {"int", PropertyList(std::int64_t{-9007199254740993})},
        {"double", PropertyList(2.5)},
        {"wholeDouble", PropertyList(3.0)},
        {"bool", PropertyList(false)},
        {"data", PropertyList(PropertyList::Data{'a', 'b', 0, 0xFF})},
        {"date", PropertyList(PropertyList::Date{1700000000.5})},
        {"array", PropertyList(PropertyList::Array{PropertyList("a"), PropertyList(1)})},
        {"dict", PropertyList(PropertyList::Dictionary{{"k", PropertyList(PropertyList::Data{1})}})},
    };
    for (const auto& [key, value] : values) store->set(key, value);
    // A second object on the same suite reads the file, not a cache.
    auto other = UserDefaults::suite("group.test.tarvo");
    for (const auto& [key, value] : values) {
        auto back = other->object(key);
        ASSERT_TRUE(back) << key;
        EXPECT_EQ(*back, value) << key;
        EXPECT_EQ(back->type(), value.type()) << key;
    }
    // Data is not a string and a string is not data.
    EXPECT_FALSE(other->string("data").has_value());
    EXPECT_FALSE(other->data("string").has_value());
    EXPECT_EQ(other->data("data"), (PropertyList::Data{'a', 'b', 0, 0xFF}));
    EXPECT_EQ(other->keys().size(), std::size(values));

    store->set("string", PropertyList(7));
    EXPECT_EQ(other->object("string"), PropertyList(7));
    other->removeObject("string");
    EXPECT_FALSE(store->object("string"));
    EXPECT_TRUE(store->synchronize());
}

TEST_F(UserDefaultsTest, AnEscapeWhereTheOutputRunsShortIsWrittenWhole) {
    // A text is written into room reserved from its length; escapes use that room up, and the
    // last escape can fall just where it runs out.
    auto store = UserDefaults::suite("group.test.tarvo");
    ASSERT_TRUE(store);
    for (std::size_t controls = 0; controls <= 6; ++controls) {
        for (std::size_t plain = 0; plain <= 16; ++plain) {
            for (std::size_t after = 0; after <= 2; ++after) {
                const std::string text =
                    std::string(controls, '\x01') + std::string(plain, 'a') + '\x1b' + std::string(after, 'z');
                store->set("text", PropertyList(text));
                EXPECT_EQ(store->string("text"), text) << controls << " controls, " << plain << " plain, " << after;
            }
        }
    }
}

TEST_F(UserDefaultsTest, ValueTooDeepToReadBackIsNotReportedAsWritten) {
    auto store = UserDefaults::suite("deep");
    ASSERT_TRUE(store);
    auto nestedArrays = [](int depth) {
        PropertyList v("leaf");
        for (int i = 0; i < depth; ++i) v = PropertyList(PropertyList::Array{v});
        return v;
    };
    const PropertyList fits = nestedArrays(200);
    ASSERT_TRUE(store->trySet("fits", fits));
    EXPECT_EQ(store->object("fits"), fits);
    EXPECT_FALSE(store->trySet("tooDeep", nestedArrays(400)));
    EXPECT_FALSE(store->object("tooDeep"));
}

TEST_F(UserDefaultsTest, TextThatIsNotUTF8IsNotReportedAsWritten) {
    // The store keeps text as JSON, which would silently turn such bytes into U+FFFD (and merge
    // dictionary keys that differ only there); the write is refused instead.
    auto store = UserDefaults::suite("utf8");
    ASSERT_TRUE(store);
    const std::string bad = "caf\xE9";
    const PropertyList refused[] = {
        PropertyList(bad),
        PropertyList(std::string(13, 'a') + bad + std::string(20, 'b')),
        PropertyList(PropertyList::Array{PropertyList("ok"), PropertyList(bad)}),
        PropertyList(PropertyList::Dictionary{{bad, PropertyList(1)}}),
    };
    for (const auto& value : refused) {
        EXPECT_FALSE(store->trySet("k", value));
        EXPECT_FALSE(store->object("k"));
    }
    // Raw bytes belong in data, which keeps them exactly.
    const PropertyList bytes(PropertyList::Data(bad.begin(), bad.end()));
    ASSERT_TRUE(store->trySet("k", bytes));
    EXPECT_EQ(store->object("k"), bytes);
}

TEST_F(UserDefaultsTest, ConvertsLikeThePlatform) {
    auto s = UserDefaults::suite("conv");
    ASSERT_TRUE(s);
    s->set("int", PropertyList(42));
    s->set("real", PropertyList(2.75));
    s->set("t", PropertyList(true));
    s->set("yes", PropertyList("YES"));
    s->set("num", PropertyList(" 12 "));
    s->set("realText", PropertyList("3.5"));
    s->set("word", PropertyList("abc"));
    s->set("data", PropertyList(PropertyList::Data{'1'}));

    EXPECT_EQ(s->string("int"), "42");
    EXPECT_EQ(s->string("real"), "2.75");
    EXPECT_EQ(s->string("t"), "1");
    EXPECT_FALSE(s->string("absent"));

    EXPECT_TRUE(s->boolValue("t"));
    EXPECT_TRUE(s->boolValue("yes"));
    EXPECT_TRUE(s->boolValue("int"));
    EXPECT_FALSE(s->boolValue("word"));
    EXPECT_FALSE(s->boolValue("absent"));
    EXPECT_FALSE(s->boolValue("data"));

    EXPECT_EQ(s->integer("real"), 2);
    EXPECT_EQ(s->integer("num"), 12);
    EXPECT_EQ(s->integer("realText"), 3);
    EXPECT_EQ(s->integer("word"), 0);
    EXPECT_EQ(s->integer("t"), 1);
    EXPECT_EQ(s->doubleValue("int"), 42.0);
    EXPECT_EQ(s->doubleValue("realText"), 3.5);
    EXPECT_EQ(s->doubleValue("absent"), 0.0);
    EXPECT_FALSE(s->array("int"));
    EXPECT_FALSE(s->dictionary("int"));
}

TEST_F(UserDefaultsTest, SuiteNamesMustBeFileNames) {
    for (const char* bad : {"", ".", "..", "a/b", "/abs"}) EXPECT_EQ(UserDefaults::suite(bad), nullptr) << bad;
    EXPECT_EQ(UserDefaults::suite(std::string("a\0b", 3)), nullptr);
    EXPECT_EQ(UserDefaults::suite(std::string(300, 'x')), nullptr);
    auto ok = UserDefaults::suite("group.com.example.tarvo");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->databasePath(), home_.path() + "/defaults/group.com.example.tarvo.sqlite");
}

// Reading settings writes nothing: a suite that is not there reads as empty and stays absent
// until its first write.
TEST_F(UserDefaultsTest, ReadsCreateNothing) {
    auto store = UserDefaults::suite("group.never.written");
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->object("k"));
    EXPECT_TRUE(store->dictionaryRepresentation().empty());
    EXPECT_FALSE(platform::UserDefaults::openingProblem(store->databasePath()));
    EXPECT_FALSE(std::filesystem::exists(home_.path() + "/defaults")) << "nothing made under the home";

    ASSERT_TRUE(store->trySet("k", PropertyList(1)));
    // Another reader of the written store leaves no file beside it once it is gone.
    {
        auto reader = UserDefaults::suite("group.never.written");
        EXPECT_EQ(reader->integer("k"), 1);
    }
    store.reset();
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(home_.path() + "/defaults")) {
        files.push_back(e.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"group.never.written.sqlite"});
}

// The stores hold tokens: their folders and files, the database's own included, are the
// user's alone whatever the umask, and a store others could read is closed to them on opening.
TEST_F(UserDefaultsTest, StoresAndTheirFoldersAreTheUsersAlone) {
    auto mode = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    const mode_t before = ::umask(0);
    auto store = UserDefaults::suite("group.private");
    ASSERT_TRUE(store->trySet("servers.json", PropertyList(R"([{"token":"secret"}])")));
    const std::string db = store->databasePath();
    EXPECT_EQ(mode(home_.path() + "/defaults"), 0700u);
    EXPECT_EQ(mode(db), 0600u);
    // While the store is open the database keeps its write-ahead log and index beside it.
    EXPECT_EQ(mode(db + "-wal"), 0600u);
    EXPECT_EQ(mode(db + "-shm"), 0600u);
    platform::paths::setProgramName("foundation-private");
    ASSERT_TRUE(UserDefaults::standard()->trySet("k", PropertyList(1)));
    EXPECT_EQ(mode(home_.path() + "/defaults/standard"), 0700u);
    platform::paths::setProgramName("tarvo");
    store.reset();

    // A store made open to others (by hand, or before stores were private) is closed on a read.
    ASSERT_EQ(::chmod(db.c_str(), 0644), 0);
    EXPECT_EQ(UserDefaults::suite("group.private")->string("servers.json"), "[{\"token\":\"secret\"}]");
    EXPECT_EQ(mode(db), 0600u);
    ::umask(before);
}

// A store that cannot be read is an error wherever it is read, never an empty store, and it is
// never written over.
TEST_F(UserDefaultsTest, AFileThatIsNotAStoreIsAnErrorNeverEmpty) {
    const std::string junk = home_.path() + "/defaults/junk.sqlite";
    const std::string text = "this is not a database, just some text long enough to have a header............";
    tarvo_test::writeFile(junk, text);
    auto store = UserDefaults::suite("junk");
    ASSERT_TRUE(store) << "a suite whose file cannot be read is there all the same";
    EXPECT_EQ(store->readProblem(), "file is not a database");
    EXPECT_EQ(UserDefaults::openingProblem(junk), "file is not a database");
    try {
        (void)store->object("k");
        ADD_FAILURE() << "read as absent";
    } catch (const UserDefaults::ReadError& e) {
        EXPECT_EQ(e.path(), junk);
        EXPECT_EQ(e.key(), "");
        EXPECT_STREQ(e.what(), ("the settings store " + junk + " cannot be read: file is not a database").c_str());
    }
    EXPECT_THROW((void)store->dictionaryRepresentation(), UserDefaults::ReadError);
    EXPECT_THROW((void)store->keys(), UserDefaults::ReadError);
    EXPECT_THROW((void)store->boolValue("k"), UserDefaults::ReadError);
    std::string problem;
    EXPECT_FALSE(store->trySet("k", PropertyList(1), &problem));
    EXPECT_EQ(problem, "file is not a database");
    EXPECT_FALSE(store->update([](UserDefaults::Transaction& t) { t.set("k", PropertyList(1)); }, &problem));
    EXPECT_EQ(tarvo_test::readFile(junk), text);

    // The standard store always exists: a folder in place of its file makes its reads fail.
    platform::paths::setProgramName("foundation-junk");
    const std::string folder = home_.path() + "/defaults/standard/foundation-junk.sqlite";
    std::filesystem::create_directories(folder);
    auto standard = UserDefaults::standard();
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->readProblem(), folder + " is not a regular file");
    EXPECT_THROW((void)standard->object("k"), UserDefaults::ReadError);
    EXPECT_FALSE(standard->trySet("k", PropertyList(1), &problem));
    EXPECT_EQ(problem, folder + " is not a regular file");
    platform::paths::setProgramName("tarvo");
}

// A damaged page, found on opening, is the store's error: no read finds part of the store, no
// write lands in it.
TEST_F(UserDefaultsTest, ADamagedStoreIsAnErrorAndIsNeverWritten) {
    auto store = UserDefaults::suite("damaged");
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(store->trySet("key" + std::to_string(i), PropertyList(std::string(300, 'v'))));
    store.reset();
    const std::string path = home_.path() + "/defaults/damaged.sqlite";
    {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(4096 + 8);  // the table's first page, past its header
        file.write("ABCDEFGH", 8);
    }
    const std::string damaged = tarvo_test::readFile(path);
    auto reopened = UserDefaults::suite("damaged");
    const auto problem = reopened->readProblem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("the database is damaged ("), std::string::npos) << *problem;
    EXPECT_THROW((void)reopened->object("key3"), UserDefaults::ReadError);
    EXPECT_THROW((void)reopened->contents(), UserDefaults::ReadError);
    std::string why;
    EXPECT_FALSE(reopened->trySet("new", PropertyList(1), &why));
    EXPECT_EQ(why, *problem);
    EXPECT_FALSE(reopened->tryRemoveObject("key3", &why));
    EXPECT_TRUE(tarvo_test::readFile(path) == damaged) << "the damaged store was written";
}

// A value whose stored form cannot be decoded is an error where it is read, never a missing
// value: it is named, listed among the keys, and can be removed or written over.
TEST_F(UserDefaultsTest, ARowThatCannotBeDecodedIsAnErrorNeverAbsent) {
    auto store = UserDefaults::suite("corrupt");
    ASSERT_TRUE(store);
    store->set("good", PropertyList("fine"));
    const std::string rows[] = {
        "('notjson', '{{{')",
        "('wrongtag', '{\"t\":\"nope\",\"v\":1}')",
        "('plain', '\"bare string\"')",
        "('blob', x'00FF00')",
        "('deep', '" + std::string(100000, '[') + "')",
        "('baddata', '{\"t\":\"data\",\"v\":\"***\"}')",
    };
    for (const auto& row : rows) execSql(store->databasePath(), "INSERT INTO defaults (key, value) VALUES " + row);
    const char* keys[] = {"notjson", "wrongtag", "plain", "blob", "deep", "baddata"};
    for (const char* key : keys) {
        try {
            (void)store->object(key);
            ADD_FAILURE() << key << " read as absent";
        } catch (const UserDefaults::ReadError& e) {
            EXPECT_EQ(e.key(), key);
            EXPECT_NE(std::string(e.what()).find("the setting " + std::string(key) + " in " + store->databasePath() +
                                                 " cannot be decoded: its stored form is "),
                      std::string::npos)
                << e.what();
        }
        EXPECT_THROW((void)store->string(key), UserDefaults::ReadError) << key;
        EXPECT_THROW((void)store->integer(key), UserDefaults::ReadError) << key;
        EXPECT_TRUE(store->contains(key)) << key;
    }
    EXPECT_EQ(store->keys(),
              (std::vector<std::string>{"baddata", "blob", "deep", "good", "notjson", "plain", "wrongtag"}));
    const auto contents = store->contents();
    EXPECT_EQ(contents.values, (PropertyList::Dictionary{{"good", PropertyList("fine")}}));
    EXPECT_EQ(contents.undecodable.size(), std::size(keys));
    EXPECT_THROW((void)store->dictionaryRepresentation(), UserDefaults::ReadError);
    EXPECT_THROW((void)store->update("notjson", [](std::optional<PropertyList> now) { return now; }),
                 UserDefaults::ReadError);
    EXPECT_EQ(store->string("good"), "fine");
    // Overwriting a row repairs it; removing it removes it.
    store->set("notjson", PropertyList(1));
    EXPECT_EQ(store->integer("notjson"), 1);
    ASSERT_TRUE(store->tryRemoveObject("wrongtag"));
    EXPECT_FALSE(store->contains("wrongtag"));
}

// A text read within a bound: a value whose stored form is longer than any text within the bound
// could take is not read at all (one that cannot even be decoded is too large, not undecodable);
// a shorter one is read and its text measured, escapes and all.
TEST_F(UserDefaultsTest, ATextReadWithinABoundIsMeasuredInTheStoreFirst) {
    auto store = UserDefaults::suite("bounded");
    ASSERT_TRUE(store);
    constexpr std::size_t kMax = 10;
    store->set("fits", PropertyList("0123456789"));
    store->set("over", PropertyList("0123456789x"));
    store->set("escaped", PropertyList(std::string(kMax, '\x01')));  // six bytes each in the store
    store->set("number", PropertyList(std::int64_t{12345}));
    store->set("short list", PropertyList(PropertyList::Array{PropertyList(1)}));
    store->set("long list", PropertyList(PropertyList::Array(40, PropertyList("item"))));
    execSql(store->databasePath(),
            "INSERT INTO defaults (key, value) VALUES ('huge', '" + std::string(200, '[') + "'), ('bad', '[[[')");
    const struct {
        const char* key;
        std::optional<std::string> text;
        bool tooLarge;
    } cases[] = {
        {"fits", "0123456789", false},
        {"over", std::nullopt, true},
        {"escaped", std::string(kMax, '\x01'), false},
        {"number", "12345", false},
        {"short list", std::nullopt, false},
        {"long list", std::nullopt, true},
        {"huge", std::nullopt, true},
        {"absent", std::nullopt, false},
    };
    for (const auto& c : cases) {
        bool tooLarge = !c.tooLarge;
        EXPECT_EQ(store->string(c.key, kMax, tooLarge), c.text) << c.key;
        EXPECT_EQ(tooLarge, c.tooLarge) << c.key;
    }
    bool tooLarge = false;
    EXPECT_THROW((void)store->string("bad", kMax, tooLarge), UserDefaults::ReadError);
    // The reads are over: the store takes writes.
    EXPECT_TRUE(store->trySet("after", PropertyList(1)));
}

// The contents of the keys a program uses: the others are not read, and one of them that cannot be
// decoded is not named either.
TEST_F(UserDefaultsTest, TheContentsOfChosenKeysLeaveTheOthersUnread) {
    auto store = UserDefaults::suite("chosen");
    ASSERT_TRUE(store);
    store->set("mine.a", PropertyList("a"));
    store->set("theirs.b", PropertyList("b"));
    execSql(store->databasePath(), "INSERT INTO defaults (key, value) VALUES ('mine.bad', '{{{'), ('theirs.bad', '" +
                                       std::string(100000, '[') + "')");
    const UserDefaults::Contents chosen =
        store->contents([](std::string_view key) { return key.substr(0, 5) == "mine."; });
    EXPECT_EQ(chosen.values, (PropertyList::Dictionary{{"mine.a", PropertyList("a")}}));
    ASSERT_EQ(chosen.undecodable.size(), 1u);
    EXPECT_EQ(chosen.undecodable[0].first, "mine.bad");
    EXPECT_EQ(chosen.undecodable[0].second, "its stored form is not JSON");
    EXPECT_EQ(store->contents().undecodable.size(), 2u);
    EXPECT_TRUE(store->trySet("after", PropertyList(1)));
    EXPECT_TRUE(UserDefaults::suite("none")->contents([](std::string_view) { return true; }).values.empty());
}

// The owner may read a store in a folder the owner may not write (the database would make its
// index file beside the store); a write says that the folder cannot be written.
TEST_F(UserDefaultsTest, AStoreInAFolderTheOwnerMayNotWriteIsReadAndItsWritesSayWhy) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes in any folder";
    auto store = UserDefaults::suite("readonly");
    ASSERT_TRUE(store->trySet("k", PropertyList("v")));
    store.reset();
    const std::string folder = home_.path() + "/defaults";
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    auto reader = UserDefaults::suite("readonly");
    EXPECT_EQ(reader->readProblem(), std::nullopt);
    EXPECT_EQ(reader->string("k"), "v");
    std::string problem;
    EXPECT_FALSE(reader->trySet("k", PropertyList("w"), &problem));
    EXPECT_EQ(problem, "its folder " + folder + " cannot be written");
    ::chmod(folder.c_str(), 0700);
}

TEST_F(UserDefaultsTest, StandardStoreIsPerProgram) {
    platform::paths::setProgramName("tarvo-share");
    UserDefaults::standard()->set("k", PropertyList("share"));
    platform::paths::setProgramName("tarvo-notify");
    EXPECT_FALSE(UserDefaults::standard()->object("k"));
    EXPECT_EQ(UserDefaults::standard()->databasePath(), home_.path() + "/defaults/standard/tarvo-notify.sqlite");
    platform::paths::setProgramName("tarvo-share");
    EXPECT_EQ(UserDefaults::standard()->string("k"), "share");
    platform::paths::setProgramName("tarvo");
}

TEST_F(UserDefaultsTest, ThreadsSharingOneStoreLoseNothing) {
    auto store = UserDefaults::suite("threads");
    ASSERT_TRUE(store);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
                store->set(key, PropertyList(i));
                EXPECT_EQ(store->integer(key), i);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(store->keys().size(), 200u);
}

TEST_F(UserDefaultsTest, StoreOpenedBeforeForkWorksInTheChild) {
    auto store = UserDefaults::suite("forked");
    ASSERT_TRUE(store);
    store->set("parent", PropertyList(1));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool ok = store->integer("parent") == 1 && store->trySet("child", PropertyList(2));
        _exit(ok ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(store->integer("child"), 2);
    store->set("after", PropertyList(3));
    EXPECT_EQ(store->integer("after"), 3);
}

pid_t spawnWriter(const std::string& suite, const std::string& prefix, int count) {
    std::string countText = std::to_string(count);
    std::vector<char*> argv{const_cast<char*>(FOUNDATION_DEFAULTS_WRITER), const_cast<char*>(suite.c_str()),
                            const_cast<char*>(prefix.c_str()), countText.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, FOUNDATION_DEFAULTS_WRITER, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

TEST_F(UserDefaultsTest, TwoProcessesWritingOneSuiteLoseNothing) {
    constexpr int kWrites = 400;
    // Neither writer finds the file: both create it at the same moment.
    pid_t a = spawnWriter("group.shared", "app.", kWrites);
    pid_t b = spawnWriter("group.shared", "ext.", kWrites);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    for (pid_t pid : {a, b}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    auto store = UserDefaults::suite("group.shared");
    auto all = store->dictionaryRepresentation();
    EXPECT_EQ(all.size(), 2u * kWrites);
    for (const char* prefix : {"app.", "ext."})
        for (int i = 0; i < kWrites; ++i) {
            auto it = all.find(prefix + std::to_string(i));
            ASSERT_NE(it, all.end()) << prefix << i;
            EXPECT_EQ(it->second, PropertyList(i));
        }
}

// A read-modify-write by two processes at once: every increment of each is kept.
TEST_F(UserDefaultsTest, UpdatesFromTwoProcessesLoseNoChange) {
    constexpr int kUpdates = 300;
    auto start = [] {
        return std::make_unique<tarvo_test::RunningProgram>(
            FOUNDATION_DEFAULTS_WRITER,
            std::vector<std::string>{"group.shared", "--increment", "count", std::to_string(kUpdates)},
            tarvo_test::RunningProgram::Options{});
    };
    auto a = start();
    auto b = start();
    for (auto* writer : {a.get(), b.get()}) {
        const tarvo_test::ProcessResult r = writer->finish(std::chrono::minutes(5));
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    auto store = UserDefaults::suite("group.shared");
    EXPECT_EQ(store->integer("count"), 2 * kUpdates);
    EXPECT_EQ(store->integer("count.copy"), 2 * kUpdates);
}

// Programs that start at once on a new home meet a store that none of them has finished making:
// let go at one moment, each of them writes, however their opening steps interleave.
TEST_F(UserDefaultsTest, ProgramsMakingANewStoreAtOnceEachWrite) {
    constexpr int kRounds = 40;
    constexpr int kWriters = 4;
    for (int round = 0; round < kRounds; ++round) {
        const std::string suite = "new." + std::to_string(round);
        std::vector<std::unique_ptr<tarvo_test::RunningProgram>> writers;
        for (int i = 0; i < kWriters; ++i) {
            writers.push_back(std::make_unique<tarvo_test::RunningProgram>(
                FOUNDATION_DEFAULTS_WRITER, std::vector<std::string>{"--gate", suite, "--increment", "count", "1"},
                tarvo_test::RunningProgram::Options{}));
        }
        for (auto& writer : writers) ASSERT_TRUE(writer->waitFor("ready\n", std::chrono::minutes(1))) << writer->err();
        for (auto& writer : writers) writer->closeInput();
        for (auto& writer : writers) {
            const tarvo_test::ProcessResult r = writer->finish(std::chrono::minutes(1));
            EXPECT_EQ(r.exitCode, 0) << "round " << round << ": " << r.err;
        }
        EXPECT_EQ(UserDefaults::suite(suite)->integer("count"), kWriters) << "round " << round;
        if (HasFailure()) break;
    }
}

// What one update reads it writes back as one: all of it or, when anything in it fails, none.
TEST_F(UserDefaultsTest, AnUpdateIsAllOrNothing) {
    auto store = UserDefaults::suite("update");
    ASSERT_TRUE(store);
    store->set("kept", PropertyList("before"));

    EXPECT_THROW((void)store->update([](UserDefaults::Transaction& t) {
        t.set("kept", PropertyList("during"));
        throw std::runtime_error("the change gives up");
    }),
                 std::runtime_error);
    EXPECT_FALSE(store->update([](UserDefaults::Transaction& t) {
        t.set("kept", PropertyList("during"));
        t.set("other", PropertyList("caf\xE9"));  // refused: not UTF-8
    }));
    EXPECT_EQ(store->string("kept"), "before");
    EXPECT_FALSE(store->object("other"));

    // One key: the value stored now in, the value to store (or nothing: removed) out.
    ASSERT_TRUE(store->update("kept", [](std::optional<PropertyList> now) -> std::optional<PropertyList> {
        return PropertyList((now ? UserDefaults::stringFrom(*now).value_or("") : "") + " and after");
    }));
    EXPECT_EQ(store->string("kept"), "before and after");
    ASSERT_TRUE(store->update("kept", [](std::optional<PropertyList>) { return std::nullopt; }));
    EXPECT_FALSE(store->object("kept"));

    // A copy under the first free key, exactly as stored, also when the value reads as nothing.
    store->set("value", PropertyList(PropertyList::Data{0, 1, 2}));
    store->set("value.aside", PropertyList("taken"));
    execSql(store->databasePath(), "INSERT INTO defaults (key, value) VALUES ('broken', '{{{')");
    std::optional<std::string> first, second, none;
    ASSERT_TRUE(store->update([&](UserDefaults::Transaction& t) {
        first = t.copyToFreeKey("value", ".aside");
        second = t.copyToFreeKey("broken", ".aside");
        none = t.copyToFreeKey("absent", ".aside");
    }));
    EXPECT_EQ(first, "value.aside.2");
    EXPECT_EQ(store->object("value.aside.2"), PropertyList(PropertyList::Data{0, 1, 2}));
    EXPECT_EQ(store->string("value.aside"), "taken");
    EXPECT_EQ(second, "broken.aside");
    EXPECT_TRUE(store->update([](UserDefaults::Transaction& t) { EXPECT_TRUE(t.contains("broken.aside")); }));
    EXPECT_EQ(none, std::nullopt);
}

// A writer killed at any moment of its updates leaves the store sound, holding one whole update
// or the next: never a count without its copy.
TEST_F(UserDefaultsTest, AWriterKilledInTheMiddleOfItsUpdatesLeavesEveryUpdateWhole) {
    for (int kill = 1; kill <= 20; ++kill) {
        const std::string key = "count" + std::to_string(kill);
        tarvo_test::RunningProgram writer(FOUNDATION_DEFAULTS_WRITER, {"group.killed", "--increment", key, "0"},
                                          tarvo_test::RunningProgram::Options{});
        // Killed once it has counted past a different point each time.
        ASSERT_TRUE(writer.waitFor("\n" + std::to_string(kill * 7) + "\n", std::chrono::minutes(2))) << writer.err();
        writer.signal(SIGKILL);
        (void)writer.finish(std::chrono::minutes(1));
        auto store = UserDefaults::suite("group.killed");
        ASSERT_TRUE(store);
        ASSERT_GE(store->integer(key), kill * 7);
        ASSERT_EQ(store->integer(key), store->integer(key + ".copy")) << "kill " << kill;
    }
    EXPECT_EQ(UserDefaults::openingProblem(UserDefaults::suite("group.killed")->databasePath()), std::nullopt);
}

}  // namespace
