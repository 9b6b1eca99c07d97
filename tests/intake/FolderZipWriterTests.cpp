// The folder zip writer: exact bytes, what goes in and in which order, the transport limits,
// members that change while archiving, and acceptance by other zip tools.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>

#include "IntakeTestSupport.h"
#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/Intake/LeftOutMember.h"
#include "TarvoShareExtension/Intake/RenamedMember.h"
#include "TarvoShareExtension/Intake/ShareIntakeError.h"
#include "TarvoShareExtension/Intake/ZipListingReader.h"
#include "platform/filesystem/FileSystemError.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Uuid.h"

using namespace intake_test;
using tarvo::ArtifactArchiveEntry;
using tarvo::FolderZipOptions;

namespace {

// The local time zone of this process and of the programs it starts, for one scope.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : env_(std::in_place, "TZ", zone) { ::tzset(); }
    ~ScopedTimeZone() {
        env_.reset();
        ::tzset();
    }

private:
    std::optional<tarvo_test::ScopedEnv> env_;
};

class FolderZipWriterTest : public IntakeTest {
protected:
    tarvo::TempItem archive(const std::string& folder, const std::string& displayName = "Project",
                            const FolderZipOptions& options = {}) {
        return tarvo::archiveDirectoryToTemp(platform::URL::fileURL(folder, true), displayName, outDir(), options);
    }

    // Runs the archiver expecting a "ShareExtension" failure; returns its code. Its text is the
    // code's (exactly, for the transport's limits, 21 to 26), or the code's naming what it is
    // about.
    std::int64_t failureCode(const std::string& folder, const FolderZipOptions& options = {}) {
        try {
            archive(folder, "Project", options);
        } catch (const platform::NSError& e) {
            EXPECT_EQ(e.domain(), "ShareExtension");
            const std::string text = tarvo::shareIntakeErrorText(static_cast<tarvo::ShareIntakeErrorCode>(e.code()));
            const std::string named = text.substr(0, text.size() - 1) + ": ";
            if (e.code() >= 21 && e.code() <= 26) {
                EXPECT_EQ(e.localizedDescription(), text);
            } else {
                EXPECT_TRUE(e.localizedDescription() == text || e.localizedDescription().rfind(named, 0) == 0)
                    << e.localizedDescription();
            }
            return e.code();
        }
        ADD_FAILURE() << "the archive was written";
        return -1;
    }

    // Runs the archiver expecting a "ShareExtension" failure that names what it is about;
    // returns "<code>: <text>".
    std::string failure(const std::string& folder, const FolderZipOptions& options = {}) {
        try {
            const auto item = archive(folder, "Project", options);
            std::string members;
            for (const auto& e : tarvo::listZipEntries(item.url, 100)) members += " " + e.path;
            ADD_FAILURE() << "the archive was written with" << members;
        } catch (const platform::NSError& e) {
            EXPECT_EQ(e.domain(), "ShareExtension");
            return std::to_string(e.code()) + ": " + e.localizedDescription();
        }
        return "";
    }
};

// Layout of a folder holding one file hello.txt = "Hello" (CRC-32 0xF7D18982), modified at
// 2024-03-15 13:45:30 UTC, worked out field by field from the header tables.
const char* kOneMemberArchive =
    // local header; time 13:45:30 = 0x6DAF, date 2024-03-15 = 0x586F
    "504b0304 1400 0008 0000 af6d 6f58 8289d1f7 05000000 05000000 0900 0000"
    "68656c6c6f2e747874"  // hello.txt
    "48656c6c6f"          // Hello
    // central directory header: made by Unix, mode 0100640 (the file's own)
    "504b0102 1403 1400 0008 0000 af6d 6f58 8289d1f7 05000000 05000000 0900 0000 0000 0000 0000"
    "0000a081 00000000"
    "68656c6c6f2e747874"
    // end of central directory: 1 record, directory of 55 bytes at offset 44
    "504b0506 0000 0000 0100 0100 37000000 2c000000 0000";

// A folder that holds no file, only sub/deeper/, both of the same time: an entry for each
// folder, the one above first, mode 040755 with the MS-DOS folder bit, no bytes.
const char* kTwoFolderArchive =
    "504b0304 1400 0008 0000 af6d 6f58 00000000 00000000 00000000 0400 0000"
    "7375622f"  // sub/
    "504b0304 1400 0008 0000 af6d 6f58 00000000 00000000 00000000 0b00 0000"
    "7375622f6465657065722f"  // sub/deeper/, at offset 34
    "504b0102 1403 1400 0008 0000 af6d 6f58 00000000 00000000 00000000 0400 0000 0000 0000 0000"
    "1000ed41 00000000"
    "7375622f"
    "504b0102 1403 1400 0008 0000 af6d 6f58 00000000 00000000 00000000 0b00 0000 0000 0000 0000"
    "1000ed41 22000000"
    "7375622f6465657065722f"
    // end of central directory: 2 records, directory of 107 bytes at offset 75
    "504b0506 0000 0000 0200 0200 6b000000 4b000000 0000";

TEST_F(FolderZipWriterTest, WritesTheExactBytesOfOneMemberOfAnEmptyFolderAndOfNothing) {
    ScopedTimeZone utc("UTC0");
    writeFile(in("one/hello.txt"), "Hello");
    ::chmod(in("one/hello.txt").c_str(), 0640);
    setModificationTime(in("one/hello.txt"), 1710510330);
    auto item = archive(in("one"));
    EXPECT_EQ(hex(readFile(item.url.path())), hex(unhex(kOneMemberArchive)));
    EXPECT_EQ(item.filename, "Project.zip");
    EXPECT_EQ(item.contentType, "application/zip");

    // Only subfolders and a link: the folders arrive as folders, the link is left out.
    fs::create_directories(in("empty/sub/deeper"));
    fs::create_symlink("/etc/hostname", in("empty/link"));
    ::chmod(in("empty/sub").c_str(), 0755);
    ::chmod(in("empty/sub/deeper").c_str(), 0755);
    setModificationTime(in("empty/sub/deeper"), 1710510330);
    setModificationTime(in("empty/sub"), 1710510330);
    auto empty = archive(in("empty"));
    EXPECT_EQ(hex(readFile(empty.url.path())), hex(unhex(kTwoFolderArchive)));
    EXPECT_EQ(empty.leftOut, (std::vector<tarvo::LeftOutMember>{{"link", "a link"}}));

    // Nothing at all: the folder's own entry "./", since unzip refuses an archive without
    // entries ("zipfile is empty"); it unzips to the empty folder.
    fs::create_directories(in("nothing"));
    auto nothing = archive(in("nothing"));
    std::string out;
    ASSERT_EQ(runCommand("unzip -Z1 " + shellQuote(nothing.url.path()), &out), 0) << out;
    EXPECT_EQ(out, "./\n");
    const std::string extracted = tmp_ / "nothing-extracted";
    ASSERT_EQ(runCommand("unzip -q " + shellQuote(nothing.url.path()) + " -d " + shellQuote(extracted), &out), 0)
        << out;
    EXPECT_TRUE(fs::is_empty(extracted));
    EXPECT_TRUE(tarvo::listZipEntries(nothing.url, 10).empty()) << "the folder's own entry is no file";
}

TEST_F(FolderZipWriterTest, StoresRegularFilesInBrowserOrderWithoutLinks) {
    const std::string root = in("proj");
    writeFile(root + "/.env", "KEY=1\n");
    writeFile(root + "/src/file10.txt", std::string(1000, 'x'));
    writeFile(root + "/src/file2.txt", "two");
    writeFile(root + "/.git/HEAD", "ref: refs/heads/main\n");
    fs::create_directories(root + "/empty/inner");
    fs::create_symlink("file2.txt", root + "/src/link.txt");
    fs::create_symlink(root + "/src", root + "/linked-folder");
    writeFile(in("outside/secret.txt"), "not shared");
    fs::create_symlink(in("outside"), root + "/src/outside");

    auto item = archive(root);
    auto entries = tarvo::listZipEntries(item.url, 100);
    std::vector<ArtifactArchiveEntry> expected = {
        {".env", 0x2B9D0CCC, 6},
        {".git/HEAD", 0, 21},
        {"src/file2.txt", 0, 3},
        {"src/file10.txt", 0, 1000},
    };
    // Checksums as Python's zlib computes them.
    for (auto& e : expected) {
        std::string out;
        ASSERT_EQ(runCommand(std::string(TARVO_PYTHON) +
                                 " -c 'import sys,zlib;print(zlib.crc32(open(sys.argv[1],\"rb\").read()))' " +
                                 shellQuote(root + "/" + e.path),
                             &out),
                  0);
        e.crc32 = static_cast<std::uint32_t>(std::stoul(out));
    }
    EXPECT_EQ(entries, expected);

    // The directory records point at local headers laid end to end from offset 0: the folders',
    // then the files'.
    const std::string bytes = readFile(item.url.path());
    std::uint64_t expectedDirectory = 0;
    for (const std::string folder : {".git/", "empty/", "empty/inner/", "src/"})
        expectedDirectory += 30 + folder.size();
    for (const auto& e : expected) expectedDirectory += 30 + e.path.size() + e.uncompressedSize;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::span<const std::uint8_t> span(data, bytes.size());
    EXPECT_EQ(tarvo::readUInt32LE(span, 0), 0x04034B50u);
    EXPECT_EQ(tarvo::readUInt32LE(span, bytes.size() - 6), expectedDirectory);
}

TEST_F(FolderZipWriterTest, InfoZipAndPythonAcceptTheArchiveAndExtractTheSameBytes) {
    const std::string root = in("Site");
    writeFile(root + "/index.html", "<h1>hi</h1>\n");
    writeFile(root + "/assets/app.js", std::string(300000, 'j'));  // several copy chunks
    writeFile(root + "/assets/empty.txt", "");
    writeFile(root + "/names/caf\xc3\xa9 \xe2\x98\x95.txt", "unicode name");
    writeFile(root + "/.hidden", "dot");
    auto item = archive(root, "Site");
    const std::string zip = item.url.path();

    std::string out;
    EXPECT_EQ(runCommand("unzip -t " + shellQuote(zip), &out), 0) << out;
    EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
    EXPECT_EQ(runCommand("zip -T " + shellQuote(zip), &out), 0) << out;
    EXPECT_EQ(runCommand(std::string(TARVO_PYTHON) + " -m zipfile -t " + shellQuote(zip), &out), 0) << out;

    const std::string extracted = tmp_ / "extracted";
    ASSERT_EQ(runCommand("unzip -q " + shellQuote(zip) + " -d " + shellQuote(extracted), &out), 0) << out;
    for (const char* rel :
         {"index.html", "assets/app.js", "assets/empty.txt", "names/caf\xc3\xa9 \xe2\x98\x95.txt", ".hidden"})
        EXPECT_EQ(readFile(extracted + "/" + rel), readFile(root + "/" + rel)) << rel;
}

TEST_F(FolderZipWriterTest, UnzipRestoresEachFilesOwnBitsAndTheTimesAndPythonReadsTheSame) {
    // Three hours east of UTC: a time stored as UTC instead of local would show as a shift.
    ScopedTimeZone zone("XYZ-3");
    struct File {
        const char* path;
        unsigned mode;
        std::int64_t modified;
        unsigned stored;        // the mode the archive keeps
        std::int64_t restored;  // the time unzip gives back (two-second steps, nothing before 1980)
        const char* listed;     // as zipinfo lists the mode
    };
    const File files[] = {
        {"deploy.sh", 0755, 1710510331, 0755, 1710510330, "-rwxr-xr-x"},
        {"scripts/helper.sh", 0700, 1700000000, 0700, 1700000000, "-rwx------"},
        {"scripts/only-group-runs.sh", 0650, 1650000000, 0650, 1650000000, "-rw-r-x---"},
        {"README.md", 0644, 1600000000, 0644, 1600000000, "-rw-r--r--"},
        {"private.env", 0600, 1500000000, 0600, 1500000000, "-rw-------"},
        {"shared.txt", 0666, 1500000000, 0666, 1500000000, "-rw-rw-rw-"},
        // A set-id bit never travels.
        {"setid.sh", 06755, 1500000000, 0755, 1500000000, "-rwxr-xr-x"},
        // 1973: the earliest moment the format holds, 1980-01-01 00:00 local (21:00 UTC before).
        {"old.txt", 0644, 100000000, 0644, 315522000, "-rw-r--r--"},
    };
    const std::string root = in("app");
    for (const File& f : files) {
        writeFile(root + "/" + f.path, std::string("content of ") + f.path);
        ASSERT_EQ(::chmod((root + "/" + f.path).c_str(), f.mode), 0);
        setModificationTime(root + "/" + f.path, f.modified);
    }
    const tarvo::TempItem item = archive(root, "app");
    const std::string zip = item.url.path();
    // The archive itself shows no one what a file in it does not: private.env is the owner's.
    EXPECT_EQ(item.permissions, std::optional<std::uint32_t>(0600));
    writeFile(in("open/a.txt"), "a");
    ::chmod(in("open").c_str(), 0755);
    ::chmod(in("open/a.txt").c_str(), 0644);
    EXPECT_EQ(archive(in("open")).permissions, std::optional<std::uint32_t>(0644));

    std::string out;
    ASSERT_EQ(runCommand("unzip -Z " + shellQuote(zip), &out), 0) << out;
    for (const File& f : files) {
        const std::string line = std::string(f.listed) + "  2.0 unx";
        const auto at = out.find(std::string(" ") + f.path + "\n");
        ASSERT_NE(at, std::string::npos) << out;
        const auto start = out.rfind('\n', at) + 1;
        EXPECT_EQ(out.substr(start, line.size()), line) << out.substr(start, at - start);
    }

    const std::string extracted = tmp_ / "extracted";
    ASSERT_EQ(runCommand("unzip -q " + shellQuote(zip) + " -d " + shellQuote(extracted), &out), 0) << out;
    for (const File& f : files) {
        struct stat st {};
        ASSERT_EQ(::stat((extracted + "/" + f.path).c_str(), &st), 0) << f.path;
        EXPECT_EQ(st.st_mode & 0777, f.stored) << f.path;
        EXPECT_EQ(st.st_mtime, f.restored) << f.path;
    }

    // Python reads the same mode and the same local date and time from the headers.
    ASSERT_EQ(
        runCommand(
            std::string(TARVO_PYTHON) +
                " -c 'import sys,zipfile\n"
                "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                "    print(i.filename, oct(i.external_attr >> 16), \"%04d-%02d-%02d %02d:%02d:%02d\" % i.date_time)' " +
                shellQuote(zip),
            &out),
        0)
        << out;
    for (const File& f : files) {
        const platform::LocalDateTime t = platform::localDateTime(f.restored);
        char when[32];
        std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
        char mode[16];
        std::snprintf(mode, sizeof mode, " 0o100%o ", f.stored);
        const std::string expected = std::string(f.path) + mode + when;
        EXPECT_NE(out.find(expected + "\n"), std::string::npos) << expected << "\n" << out;
    }
}

// The format's time fields hold 1980 to 2107 local: a time outside is stored as the nearest one
// they hold. (Read from the header itself: unzip restores dates past 2100 a day late.)
TEST_F(FolderZipWriterTest, TimesOutsideTheFormatsYearsAreStoredAsTheNearestItHolds) {
    ScopedTimeZone utc("UTC0");
    struct Case {
        std::int64_t modified;
        std::uint16_t time;
        std::uint16_t date;
    };
    const Case cases[] = {
        {100000000, 0x0000, 0x0021},   // 1973: 1980-01-01 00:00:00
        {315532800, 0x0000, 0x0021},   // 1980-01-01 00:00:00 itself
        {4354819198, 0xBF7D, 0xFF9F},  // 2107-12-31 23:59:58 itself
        {7258118400, 0xBF7D, 0xFF9F},  // 2200: 2107-12-31 23:59:58
    };
    for (const Case& c : cases) {
        const std::string folder = in("dated-" + std::to_string(c.modified));
        writeFile(folder + "/a.txt", "a");
        setModificationTime(folder + "/a.txt", c.modified);
        const std::string bytes = readFile(archive(folder).url.path());
        ASSERT_GT(bytes.size(), 14u);
        const auto field = [&bytes](std::size_t at) {
            return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                              static_cast<unsigned char>(bytes[at + 1]) << 8);
        };
        EXPECT_EQ(field(10), c.time) << c.modified;
        EXPECT_EQ(field(12), c.date) << c.modified;
    }
}

TEST_F(FolderZipWriterTest, NamesTheArchiveFromTheDisplayName) {
    writeFile(in("f/a.txt"), "a");
    // The folder's name travels as every shared name does: blanks kept, a control character as
    // "_", and such a change named before Send.
    struct Case {
        std::string displayName, archiveName;
        std::vector<tarvo::RenamedMember> renamed;
    };
    for (const Case& c : std::vector<Case>{{"Project", "Project.zip", {}},
                                           {"Build.ZIP", "Build.ZIP", {}},
                                           {"   ", "shared-folder.zip", {}},
                                           {" My App ", " My App .zip", {}},
                                           {"My\tApp\n", "My_App_.zip", {{"My\\x09App\\x0a/", "My_App_.zip"}}},
                                           {"release.zip", "release.zip", {}}}) {
        EXPECT_EQ(tarvo::folderArchiveName(c.displayName), c.archiveName);
        auto item = archive(in("f"), c.displayName);
        EXPECT_EQ(item.filename, c.archiveName);
        EXPECT_EQ(item.renamed, c.renamed);
        const std::string onDisk = fs::path(item.url.path()).filename().string();
        ASSERT_GT(onDisk.size(), 37u);
        EXPECT_TRUE(platform::isUUIDString(onDisk.substr(0, 36))) << onDisk;
        EXPECT_EQ(onDisk.substr(36), "_" + c.archiveName);
    }
    // Two archives of the same folder never share a file.
    EXPECT_NE(archive(in("f")).url, archive(in("f")).url);
}

TEST_F(FolderZipWriterTest, AnOverlongDisplayNameIsCutOnDiskButTravelsWhole) {
    writeFile(in("f/a.txt"), "a");
    const std::string longName(300, 'n');
    auto item = archive(in("f"), longName);
    EXPECT_EQ(item.filename, longName + ".zip");
    const std::string onDisk = fs::path(item.url.path()).filename().string();
    EXPECT_LE(onDisk.size(), 255u);
    EXPECT_TRUE(onDisk.ends_with(".zip")) << onDisk;
    EXPECT_EQ(tarvo::listZipEntries(item.url, 10).size(), 1u);
}

TEST_F(FolderZipWriterTest, BackslashesInNamesTravelAsSlashes) {
    writeFile(in("w/dir\\file.txt"), "x");
    const auto item = archive(in("w"));
    auto entries = tarvo::listZipEntries(item.url, 10);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, "dir/file.txt");
    EXPECT_EQ(item.renamed, (std::vector<tarvo::RenamedMember>{{"dir\\file.txt", "dir/file.txt"}}));
}

// Every name that will not arrive as it lies on disk is listed with the name it will have (a
// folder once for all it holds, then what below it changes too), and the server's unzip
// leaves exactly those names: a control character, which unzip would drop, travels as "_".
TEST_F(FolderZipWriterTest, NamesThatChangeOnTheWayAreListedWithTheNamesTheyWillHave) {
    const std::string root = in("names");
    for (const char* name : {"ok.txt", "win\\path.txt", "bad\xff.txt", "nl\nname.txt", "tab\tname.txt",
                             "esc\x1b"
                             "name.txt",
                             "del\x7f"
                             "name.txt",
                             "c1\xc2\x85name.txt",
                             "d\x01"
                             "ir/a.txt",
                             "d\x01"
                             "ir/b\x02.txt",
                             "d\x01"
                             "ir/c.txt"}) {
        writeFile(root + "/" + name, name);
    }
    fs::create_directories(root +
                           "/e\x03"
                           "mpty");

    const auto item = archive(root);
    const std::vector<tarvo::RenamedMember> expected = {
        {"bad\\xff.txt", "bad\xef\xbf\xbd.txt"},
        {"d\\x01ir/", "d_ir/"},
        {"d\\x01ir/b\\x02.txt", "d_ir/b_.txt"},
        {"del\\x7fname.txt", "del_name.txt"},
        {"e\\x03mpty/", "e_mpty/"},
        {"esc\\x1bname.txt", "esc_name.txt"},
        {"nl\\x0aname.txt", "nl_name.txt"},
        {"tab\\x09name.txt", "tab_name.txt"},
        {"win\\path.txt", "win/path.txt"},
    };
    EXPECT_EQ(item.renamed, expected);
    EXPECT_TRUE(item.leftOut.empty());
    EXPECT_EQ(tarvo::renamedSummary(item.renamed),
              "9 names change on the way: bad\\xff.txt arrives as bad\xef\xbf\xbd.txt, d\\x01ir/ arrives as d_ir/, "
              "d\\x01ir/b\\x02.txt arrives as d_ir/b_.txt, and 6 more");

    // Info-ZIP's unzip leaves the names the list gave, and a name that changes nothing (a C1
    // control is kept by unzip) is not listed.
    std::string out;
    const std::string extracted = tmp_ / "extracted";
    ASSERT_EQ(runCommand("unzip -q " + shellQuote(item.url.path()) + " -d " + shellQuote(extracted), &out), 0) << out;
    std::vector<std::string> arrived;
    for (const auto& e : fs::recursive_directory_iterator(extracted)) {
        arrived.push_back(fs::relative(e.path(), extracted).string() + (e.is_directory() ? "/" : ""));
    }
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(arrived, (std::vector<std::string>{"bad\xef\xbf\xbd.txt", "c1\xc2\x85name.txt", "d_ir/", "d_ir/a.txt",
                                                 "d_ir/b_.txt", "d_ir/c.txt", "del_name.txt", "e_mpty/", "esc_name.txt",
                                                 "nl_name.txt", "ok.txt", "tab_name.txt", "win/", "win/path.txt"}));
}

// Every folder has an entry of its own, ahead of the files, with its own permission bits: unzip
// gives a folder the bits of its entry only when that entry makes it, so a private folder inside
// a group's arrives private inside the group's, and an empty one arrives at all. The listing (what
// a project is recognised by) still holds the files alone. Folders count toward the member limit,
// and a folder's name meets a file's as a file's would.
TEST_F(FolderZipWriterTest, EveryFolderArrivesWithItsOwnBits) {
    const std::string root = in("tree");
    writeFile(root + "/src/main.c", "int main;");
    writeFile(root + "/conf/app.ini", "[app]");
    writeFile(root + "/conf/secrets/key.txt", "k");
    fs::create_directories(root + "/logs");
    fs::create_directories(root + "/a/b/c");
    fs::create_directories(root + "/src/generated");
    fs::create_directories(root + "/linkonly");
    fs::create_symlink("/etc/hostname", root + "/linkonly/host");
    fs::create_directories(root + "/..\\up");  // a name unsafe in a zip, with nothing below it
    const std::map<std::string, unsigned> modes = {
        {"conf", 0750}, {"conf/secrets", 0700}, {"conf/secrets/key.txt", 0600}, {"logs", 0755},
        {"a", 0711},    {"a/b/c", 0755},        {"src/generated", 0755},        {"linkonly", 0755},
    };
    for (const auto& [path, mode] : modes) ASSERT_EQ(::chmod((root + "/" + path).c_str(), mode), 0) << path;

    const auto item = archive(root);
    std::string out;
    ASSERT_EQ(runCommand("unzip -Z1 " + shellQuote(item.url.path()), &out), 0) << out;
    EXPECT_EQ(out,
              "a/\na/b/\na/b/c/\nconf/\nconf/secrets/\nlinkonly/\nlogs/\nsrc/\nsrc/generated/\n"
              "conf/app.ini\nconf/secrets/key.txt\nsrc/main.c\n");
    EXPECT_EQ(item.leftOut,
              (std::vector<tarvo::LeftOutMember>{{"..\\up/", "a name unsafe in a zip"}, {"linkonly/host", "a link"}}));
    std::vector<std::string> listed;
    for (const auto& entry : tarvo::listZipEntries(item.url, 100)) listed.push_back(entry.path);
    EXPECT_EQ(listed, (std::vector<std::string>{"conf/app.ini", "conf/secrets/key.txt", "src/main.c"}));

    const std::string extracted = tmp_ / "extracted";
    ASSERT_EQ(runCommand("unzip -q " + shellQuote(item.url.path()) + " -d " + shellQuote(extracted), &out), 0) << out;
    for (const auto& [path, mode] : modes) EXPECT_EQ(permissionsOf(extracted + "/" + path), mode) << path;

    FolderZipOptions limits;
    limits.maxMemberCount = 11;  // three files and nine folders
    EXPECT_EQ(failureCode(root, limits), 23);

    const std::string meet = in("meet-folder");
    writeFile(meet + "/x\\y", "a file that travels as x/y");
    fs::create_directories(meet + "/x/y");
    EXPECT_EQ(failure(meet), "29: Two files in the shared folder would have the same name in the ZIP: x\\y and x/y/.");
}

// The archive's own failures, each in its fixed words (the limits above throw these, whole).
TEST(FolderZipWriterTexts, EachTransportFailureHasItsText) {
    using Code = tarvo::ShareIntakeErrorCode;
    const std::pair<Code, std::string> cases[] = {
        {Code::folderNotEnumerable, "The shared folder could not be enumerated."},
        {Code::memberTooLarge, "A file in the shared folder is too large for this ZIP transport."},
        {Code::tooManyMembers, "The shared folder contains too many files for this ZIP transport."},
        {Code::archiveTooLargeAtMember, "The generated ZIP exceeds the supported transport size."},
        {Code::archiveTooLargeAtDirectory, "The generated ZIP exceeds the supported transport size."},
        {Code::archiveTooLargeAtEnd, "The generated ZIP exceeds the supported transport size."},
    };
    for (const auto& [code, text] : cases) {
        const platform::NSError e = tarvo::shareIntakeError(code);
        EXPECT_EQ(e.domain(), "ShareExtension");
        EXPECT_EQ(e.code(), static_cast<std::int64_t>(code));
        EXPECT_EQ(e.localizedDescription(), text) << e.code();
    }
}

TEST_F(FolderZipWriterTest, EnforcesEachTransportLimitAndLeavesNoFileOnFailure) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::size_t>> files;  // name, size
        FolderZipOptions options;
        std::int64_t code;  // 0: accepted
    };
    auto limits = [](std::uint64_t size, std::size_t count, std::size_t nameLength, std::uint64_t offset) {
        FolderZipOptions o;
        o.maxMemberSize = size;
        o.maxMemberCount = count;
        o.maxNameLength = nameLength;
        o.maxOffset = offset;
        return o;
    };
    const auto big = 1ull << 40;
    const std::vector<Case> cases = {
        {"size at the limit", {{"a", 5}}, limits(5, 9, 99, big), 0},
        {"size one over", {{"a", 6}}, limits(5, 9, 99, big), 22},
        {"count at the limit", {{"a", 1}, {"b", 1}, {"c", 1}}, limits(big, 3, 99, big), 0},
        {"count one over", {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}, limits(big, 3, 99, big), 23},
        {"name at the limit", {{"abcde", 1}}, limits(big, 9, 5, big), 0},
        {"name one over", {{"abcdef", 1}}, limits(big, 9, 5, big), 24},
        // a (10 bytes) ends at 30 + 1 + 10 = 41: the next local header starts there.
        {"local header past the limit", {{"a", 10}, {"b", 10}}, limits(big, 9, 99, 40), 24},
        {"directory past the limit", {{"a", 10}}, limits(big, 9, 99, 40), 25},
        // The directory of one record named "a" is 47 bytes: it ends at 88.
        {"end past the limit", {{"a", 10}}, limits(big, 9, 99, 87), 26},
        {"end at the limit", {{"a", 10}}, limits(big, 9, 99, 88), 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = in("limits" + std::to_string(n++));
        fs::create_directories(folder);
        for (const auto& [name, size] : c.files) writeFile(folder + "/" + name, std::string(size, 'z'));
        // Every limit is known from the listing: an archive that cannot fit is refused before
        // a byte of it is written.
        bool copied = false;
        FolderZipOptions options = c.options;
        options.beforeCopying = [&copied] { copied = true; };
        if (c.code == 0) {
            auto item = archive(folder, "Project", options);
            EXPECT_EQ(tarvo::listZipEntries(item.url, 100).size(), c.files.size());
            fs::remove(item.url.path());
        } else {
            EXPECT_EQ(failureCode(folder, options), c.code);
            EXPECT_FALSE(copied) << "the copy began";
        }
        EXPECT_TRUE(listNames(outDir()).empty()) << "a file was left in the temporary directory";
    }
}

TEST_F(FolderZipWriterTest, TheWalkStopsAtTheFirstMemberOverTheCount) {
    // Members are counted while the folder is walked (in byte order of the names), so the
    // third file is never reached: its size would have failed it with 22.
    writeFile(in("many/a"), "1");
    writeFile(in("many/b"), "2");
    writeFile(in("many/c"), std::string(6, 'z'));
    FolderZipOptions options;
    options.maxMemberCount = 1;
    options.maxMemberSize = 5;
    EXPECT_EQ(failure(in("many"), options), "23: The shared folder contains too many files for this ZIP transport.");
    EXPECT_TRUE(listNames(outDir()).empty());
}

TEST_F(FolderZipWriterTest, AFileOver4GiBFailsBeforeAnythingIsRead) {
    // 1 TiB, sparse: takes no space, and the size guard must act before the checksum pass reads
    // it; reading it through would take far longer than the test is allowed to run.
    writeFile(in("huge/small.txt"), "ok");
    int fd = ::open(in("huge/big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1LL << 40), 0);
    ::close(fd);
    EXPECT_EQ(failure(in("huge")), "22: A file in the shared folder is too large for this ZIP transport.");
    EXPECT_TRUE(listNames(outDir()).empty());
}

TEST_F(FolderZipWriterTest, AFolderOver4GiBIsRefusedFromItsListing) {
    // Two sparse files of 2.5 GiB each: each fits a member, together not the archive. The listing
    // knows it; nothing is read or written (writing 4 GB first took seconds).
    for (const char* name : {"a.bin", "b.bin"}) {
        writeFile(in(std::string("two/") + name), "");
        fs::resize_file(in(std::string("two/") + name), (std::uintmax_t(5) << 30) / 2);
    }
    bool copied = false;
    FolderZipOptions options;
    options.beforeCopying = [&copied] { copied = true; };
    EXPECT_EQ(failure(in("two"), options), "25: The generated ZIP exceeds the supported transport size.");
    EXPECT_FALSE(copied);
    EXPECT_TRUE(listNames(outDir()).empty());
}

TEST_F(FolderZipWriterTest, AMemberThatChangesBetweenThePassesFailsAndLeavesNoArchive) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
    };
    const std::vector<Case> cases = {
        {"shrank", [](const std::string& p) { fs::resize_file(p, 10); }},
        {"grew", [](const std::string& p) { writeFile(p, std::string(300000, 'a') + "more"); }},
        {"rewritten at the same size", [](const std::string& p) { writeFile(p, std::string(299999, 'a') + "b"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = in("changing" + std::to_string(n++));
        writeFile(folder + "/before.txt", "stable");
        writeFile(folder + "/data.bin", std::string(300000, 'a'));
        // An hour back, so that a rewrite shows in its time whatever the grain of the clock.
        fs::last_write_time(folder + "/data.bin", fs::file_time_type::clock::now() - std::chrono::hours(1));
        FolderZipOptions options;
        options.beforeCopying = [&] { c.change(folder + "/data.bin"); };
        // Named by the file that changed, not only the folder.
        EXPECT_EQ(failure(folder, options),
                  "27: A file in the shared folder changed while it was being archived: data.bin.");
        EXPECT_TRUE(listNames(outDir()).empty());
    }
    // Unchanged, the same folder archives fine.
    const std::string folder = in("changing0");
    writeFile(folder + "/data.bin", std::string(300000, 'a'));
    EXPECT_EQ(tarvo::listZipEntries(archive(folder).url, 10).size(), 2u);
}

// A member written to while it is being copied would travel torn, part old and part new: the
// archive is abandoned instead. Its time is set an hour back, so that the write shows whatever
// the grain of the file system's clock.
TEST_F(FolderZipWriterTest, AMemberWrittenToWhileItIsReadFailsAndLeavesNoArchive) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
    };
    const std::vector<Case> cases = {
        {"its first byte rewritten",
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.put('z');
         }},
        {"appended to", [](const std::string& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "more"; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = in("written" + std::to_string(n++));
        const std::string big = folder + "/big.bin";
        writeFile(big, std::string(4 << 20, 'a'));
        fs::last_write_time(big, fs::file_time_type::clock::now() - std::chrono::hours(1));
        bool written = false;
        FolderZipOptions options;
        options.progress = [&](const tarvo::FolderZipProgress& p) {
            if (written || p.doneBytes == 0) return;
            written = true;
            c.write(big);
        };
        EXPECT_EQ(failureCode(folder, options), 27);
        EXPECT_TRUE(written);
        EXPECT_TRUE(listNames(outDir()).empty());
    }
}

// The work is known from the listing: every member read for its checksum, then the archive
// written. Reports come in steps of about a mebibyte, grow, and end at that whole work.
TEST_F(FolderZipWriterTest, ReportsItsProgressInStepsEndingAtTheWholeWork) {
    const std::string folder = in("progress");
    std::uint64_t memberBytes = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string bytes(1536 * 1024 + i, static_cast<char>('a' + i));
        writeFile(folder + "/big" + std::to_string(i) + ".bin", bytes);
        memberBytes += bytes.size();
    }
    for (int i = 0; i < 200; ++i) {
        writeFile(folder + "/small/" + std::to_string(i) + ".txt", "tiny");
        memberBytes += 4;
    }
    std::vector<tarvo::FolderZipProgress> reports;
    FolderZipOptions options;
    options.progress = [&](const tarvo::FolderZipProgress& p) { reports.push_back(p); };
    const auto item = archive(folder, "Project", options);

    const std::uint64_t archiveBytes = fs::file_size(item.url.path());
    const std::uint64_t total = memberBytes + archiveBytes;
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front().doneBytes, 0u);
    EXPECT_EQ(reports.back().doneBytes, total);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].totalBytes, total) << i;
        EXPECT_EQ(reports[i].archiveBytes, archiveBytes) << i;
        if (i == 0) continue;
        EXPECT_GT(reports[i].doneBytes, reports[i - 1].doneBytes) << i;
        if (i + 1 < reports.size()) {
            EXPECT_GE(reports[i].doneBytes - reports[i - 1].doneBytes, 1u << 20) << i;
        }
    }
    EXPECT_LE(reports.size(), total / (1u << 20) + 2);

    // A failed archive never reports its work done.
    reports.clear();
    options.beforeCopying = [&] { writeFile(folder + "/big1.bin", "changed"); };
    EXPECT_EQ(failureCode(folder, options), 27);
    ASSERT_FALSE(reports.empty());
    EXPECT_LT(reports.back().doneBytes, reports.back().totalBytes);
}

// A subfolder swapped for a link to another folder, or for another folder moved in its place,
// after the folder was listed and before its files are read (the checksum pass) or copied: the
// archive fails naming the file, holds nothing from outside, and leaves no file. The shared
// folder itself renamed and replaced is no matter: the folder walked is the one read.
TEST_F(FolderZipWriterTest, AFolderSwappedAfterTheListingFailsTheArchiveInsteadOfReadingOutside) {
    struct Case {
        const char* name;
        bool beforeCopying;  // else right after the listing
        std::function<void(const std::string& shared, const std::string& outside)> swap;
        const char* outcome;  // "" when the archive holds exactly what was listed
    };
    const auto link = [](const std::string& shared, const std::string& outside) {
        fs::rename(shared + "/keys", shared + "/keys.listed");
        fs::create_directory_symlink(outside, shared + "/keys");
    };
    const auto moveIn = [](const std::string& shared, const std::string& outside) {
        fs::rename(shared + "/keys", shared + "/keys.listed");
        fs::rename(outside, shared + "/keys");
    };
    const auto swapTheFolderItself = [](const std::string& shared, const std::string& outside) {
        fs::rename(shared, shared + ".listed");
        fs::create_directory_symlink(outside, shared);
    };
    const std::string replaced =
        "28: A file in the shared folder was moved or replaced while it was being archived: keys/id_ed25519.";
    const std::vector<Case> cases = {
        {"a link, before the checksums", false, link, replaced.c_str()},
        {"a link, before the copy", true, link, replaced.c_str()},
        {"another folder, before the checksums", false, moveIn, replaced.c_str()},
        {"another folder, before the copy", true, moveIn, replaced.c_str()},
        {"the shared folder itself", false, swapTheFolderItself, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shared = in("swap" + std::to_string(n) + "/shared");
        const std::string outside = in("swap" + std::to_string(n++) + "/private");
        writeFile(shared + "/app.txt", "the project");
        writeFile(shared + "/keys/id_ed25519", "public half");
        writeFile(outside + "/id_ed25519", "PRIVATE KEY");  // the same size
        FolderZipOptions options;
        (c.beforeCopying ? options.beforeCopying : options.afterListing) = [&] { c.swap(shared, outside); };
        if (*c.outcome) {
            EXPECT_EQ(failure(shared, options), c.outcome);
            EXPECT_TRUE(listNames(outDir()).empty()) << "a file was left in the temporary directory";
            continue;
        }
        const auto item = archive(shared, "Project", options);
        std::string out;
        ASSERT_EQ(runCommand("unzip -p " + shellQuote(item.url.path()) + " keys/id_ed25519", &out), 0) << out;
        EXPECT_EQ(out, "public half");
        fs::remove(item.url.path());
    }
}

// Two members whose names would meet in the archive (after "\" travels as "/", or once invalid
// UTF-8 is repaired), or a file where another member needs a folder: unzip would keep one of
// them, so the archive fails naming both as they are on disk.
TEST_F(FolderZipWriterTest, NamesThatMeetInTheArchiveFailItNamingBoth) {
    struct Case {
        std::vector<std::string> files;
        const char* named;
    };
    const std::vector<Case> cases = {
        {{"conf/app.ini", "conf\\app.ini"}, "conf/app.ini and conf\\app.ini"},
        {{"bad\xff.txt", "bad\xfe.txt"}, "bad\\xfe.txt and bad\\xff.txt"},
        {{"x", "x\\y"}, "x and x\\y"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const std::string folder = in("meet" + std::to_string(n++));
        for (const auto& name : c.files) writeFile(folder + "/" + name, name);
        EXPECT_EQ(
            failure(folder),
            std::string("29: Two files in the shared folder would have the same name in the ZIP: ") + c.named + ".");
        EXPECT_TRUE(listNames(outDir()).empty());
    }
}

// What the archive leaves out is listed with its reason, in the order the folder was walked;
// the rest is archived.
TEST_F(FolderZipWriterTest, WhatIsLeftOutIsListedWithItsReason) {
    const std::string root = in("web");
    writeFile(root + "/app.js", "app");
    writeFile(root + "/releases/1/run.sh", "run");
    fs::create_symlink("../shared/config.env", root + "/config.env");
    fs::create_directory_symlink("releases/1", root + "/current");
    ASSERT_EQ(::mkfifo((root + "/events").c_str(), 0600), 0);
    writeFile(root + "/..\\escape.txt", "unsafe");
    writeFile(root + "/caf\xe9.txt", "latin-1 name");  // travels repaired; named as it is on disk

    const auto item = archive(root);
    const std::vector<tarvo::LeftOutMember> expected = {
        {"..\\escape.txt", "a name unsafe in a zip"},
        {"config.env", "a link"},
        {"current", "a link"},
        {"events", "not a regular file"},
    };
    EXPECT_EQ(item.leftOut, expected);
    std::vector<std::string> members;
    for (const auto& e : tarvo::listZipEntries(item.url, 10)) members.push_back(e.path);
    EXPECT_EQ(members, (std::vector<std::string>{"app.js", "caf\xef\xbf\xbd.txt", "releases/1/run.sh"}));
    EXPECT_EQ(
        tarvo::leftOutSummary(item.leftOut),
        "4 files left out: ..\\escape.txt (a name unsafe in a zip), config.env (a link), current (a link), and 1 more");
    // A folder (its name ends in "/") is counted as a folder.
    EXPECT_EQ(tarvo::leftOutSummary({{"locked/", "cannot be read"}}), "1 folder left out: locked/ (cannot be read)");
    EXPECT_EQ(tarvo::leftOutSummary({{"a/", "x"}, {"b", "y"}, {"c/", "z"}}, 1),
              "1 file and 2 folders left out: a/ (x), and 2 more");
    EXPECT_EQ(tarvo::displayName("caf\xe9 \xe2\x98\x95"), "caf\\xe9 \xe2\x98\x95");
    EXPECT_EQ(tarvo::displayName("a\tb\x1b[0m\x7f"), "a\\x09b\\x1b[0m\\x7f");
}

// Stopped between two blocks of its work, wherever it is, the archive is abandoned at once: no
// block after the stop is reported, and its file is gone.
TEST_F(FolderZipWriterTest, AStopEndsTheArchiveBetweenBlocksAndLeavesNoFile) {
    const std::string folder = in("stopped");
    for (int i = 0; i < 3; ++i) writeFile(folder + "/big" + std::to_string(i) + ".bin", std::string(3 << 20, 'a' + i));
    const std::uint64_t checksumBytes = 3ull * (3 << 20);
    struct Case {
        const char* when;
        std::function<bool(const tarvo::FolderZipProgress&)> stopAt;  // at the first report it answers true
        bool afterListing = false;
        bool beforeCopying = false;
    };
    const std::vector<Case> cases = {
        {"once listed", nullptr, true, false},
        {"during the checksums", [](const tarvo::FolderZipProgress& p) { return p.doneBytes > 0; }},
        {"before the copy", nullptr, false, true},
        {"during the copy",
         [checksumBytes](const tarvo::FolderZipProgress& p) { return p.doneBytes > checksumBytes + (1u << 20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        std::stop_source stop;
        std::vector<tarvo::FolderZipProgress> reports;
        std::optional<std::size_t> stoppedAt;
        FolderZipOptions options;
        options.stop = stop.get_token();
        options.progress = [&](const tarvo::FolderZipProgress& p) {
            reports.push_back(p);
            if (!stoppedAt && c.stopAt && c.stopAt(p)) {
                stoppedAt = reports.size();
                stop.request_stop();
            }
        };
        if (c.afterListing) options.afterListing = [&] { stop.request_stop(); };
        if (c.beforeCopying)
            options.beforeCopying = [&] {
                stoppedAt = reports.size();
                stop.request_stop();
            };
        EXPECT_THROW(archive(folder, "Project", options), tarvo::FolderZipStopped);
        EXPECT_TRUE(listNames(outDir()).empty()) << "a file was left in the temporary directory";
        if (c.afterListing) {
            EXPECT_TRUE(reports.empty()) << "nothing was read";
        } else {
            ASSERT_TRUE(stoppedAt);
            EXPECT_EQ(reports.size(), *stoppedAt) << "work went on after the stop";
            EXPECT_LT(reports.back().doneBytes, reports.back().totalBytes);
        }
    }
}

TEST_F(FolderZipWriterTest, AFolderThatCannotBeOpenedFailsWith21) {
    EXPECT_EQ(failureCode(in("missing")), 21);
    writeFile(in("plain.txt"), "not a folder");
    EXPECT_EQ(failureCode(in("plain.txt")), 21);
}

// Runs fn in a child process without root's right to read everything; returns its exit
// status. Without root, runs fn in-process.
int runUnprivileged(const std::function<int()>& fn) {
    if (::geteuid() != 0) return fn();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 91;
}

// What the person cannot read is left out and named; the rest is archived.
TEST_F(FolderZipWriterTest, AnUnreadableFileOrSubfolderIsLeftOutAndNamed) {
    const std::string root = in("perm");
    writeFile(root + "/visible.txt", "v");
    writeFile(root + "/locked/inside.txt", "i");
    writeFile(root + "/secret.txt", "s");
    writeFile(root + "/z.txt", "z");
    writeFile(root + "/only-secret/secret.txt", "s");
    // Everything reachable for the unprivileged child, except the locked folder and the secret.
    for (auto& p : fs::recursive_directory_iterator(tmp_.path()))
        fs::permissions(p.path(), p.is_directory()
                                      ? fs::perms::all
                                      : fs::perms::owner_read | fs::perms::others_read | fs::perms::group_read);
    fs::permissions(tmp_.path(), fs::perms::all);
    fs::permissions(root + "/locked", fs::perms::none);
    fs::permissions(root + "/secret.txt", fs::perms::none);
    fs::permissions(root + "/only-secret/secret.txt", fs::perms::none);

    int status = runUnprivileged([&] {
        try {
            const auto item = archive(root);
            auto entries = tarvo::listZipEntries(item.url, 10);
            if (entries.size() != 2 || entries[0].path != "visible.txt" || entries[1].path != "z.txt") return 1;
            const std::vector<tarvo::LeftOutMember> expected = {{"locked/", "cannot be read"},
                                                                {"only-secret/secret.txt", "cannot be read"},
                                                                {"secret.txt", "cannot be read"}};
            return item.leftOut == expected ? 0 : 3;
        } catch (...) {
            return 2;
        }
    });
    EXPECT_EQ(status, 0);
    // The folder whose only file could not be read still arrives, empty; the folder that could
    // not be read does not pass for an empty one.
    const auto archives = listNames(outDir());
    ASSERT_EQ(archives.size(), 1u);
    std::string out;
    ASSERT_EQ(runCommand("unzip -Z1 " + shellQuote(outDir() + "/" + archives[0]), &out), 0) << out;
    EXPECT_EQ(out, "only-secret/\nvisible.txt\nz.txt\n");
}

TEST_F(FolderZipWriterTest, RunningOutOfDescriptorsMidWalkFailsInsteadOfDroppingTheRest) {
    // The walk keeps a descriptor per folder level; when the process runs out, what lies
    // deeper is not unreadable, and an archive without it must not pass for the whole folder.
    std::string deep = in("deep");
    writeFile(deep + "/top.txt", "t");
    for (int i = 0; i < 40; ++i) deep += "/d" + std::to_string(i);
    writeFile(deep + "/bottom.txt", "b");

    pid_t pid = ::fork();
    if (pid == 0) {
        int open = 0;
        for (auto& entry : fs::directory_iterator("/proc/self/fd")) {
            (void)entry;
            ++open;
        }
        // Let the sanitizer runtimes do their one-time look-ups while descriptors remain.
        (void)platform::isResourceExhaustion(platform::posixError(EMFILE, "warm-up"));
        struct rlimit limit {
            static_cast<rlim_t>(open + 12), static_cast<rlim_t>(open + 12)
        };
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(90);
        try {
            archive(in("deep"));
            ::_exit(1);  // an archive without bottom.txt was reported as complete
        } catch (const platform::NSError& e) {
            ::_exit(e.domain() == "ShareExtension" && e.code() == 21 ? 0 : 2);
        } catch (...) {
            ::_exit(3);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FolderZipWriterTest, TheChecksumPassReportsReadFailuresWithErrno) {
    // A folder opens like a file and fails on the first read with EISDIR.
    fs::create_directories(in("dir"));
    try {
        tarvo::crc32OfFile(in("dir"));
        ADD_FAILURE() << "no error";
    } catch (const platform::NSError& e) {
        EXPECT_EQ(e.domain(), platform::kPOSIXErrorDomain);
        EXPECT_EQ(e.code(), EISDIR);
    }
    writeFile(in("f.txt"), "123456789");
    EXPECT_EQ(tarvo::crc32OfFile(in("f.txt")), 0xCBF43926u);
}

}  // namespace
