#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunTemporaryFolder.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

namespace paths = platform::paths;
namespace fs = std::filesystem;

namespace {

class PathsTest : public tarvo_test::HomeTest {};

using tarvo_test::ScopedEnv;
using tarvo_test::writeFile;

TEST_F(PathsTest, HomeComesFromTheEnvironment) {
    EXPECT_EQ(paths::tarvoHome(), home_.path());
    EXPECT_EQ(paths::suiteDatabasePath("g"), home_.path() + "/defaults/g.sqlite");
    EXPECT_EQ(paths::standardDatabasePath("tarvo-share"), home_.path() + "/defaults/standard/tarvo-share.sqlite");
    ScopedEnv noHome("TARVO_HOME", nullptr);
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
        EXPECT_EQ(paths::tarvoHome(), "/xdg/data/tarvo");
    }
    ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(paths::tarvoHome(), "/home/someone/.local/share/tarvo");
}

// Whoever may write in a folder above the home may move the home away and put another in its
// place: a home below such a folder is refused, saying which, unless the folder is sticky as /tmp
// is, where each user moves only what is theirs. A link on the way is judged where it leads.
TEST_F(PathsTest, AHomeBelowAFolderOthersMayWriteIsRefused) {
    const std::string base = home_.path();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, fs::perms>> folders;  // made in order, with these modes
        std::string home;
        std::string refusedFor;  // the folder named, "" when the home is accepted
    };
    const auto mode = [](unsigned bits) { return static_cast<fs::perms>(bits); };
    const std::vector<Case> cases = {
        {"parent open to all", {{"/x", mode(0777)}}, "/x/home", "/x"},
        {"parent open to its group", {{"/x", mode(0775)}}, "/x/home", "/x"},
        {"parent open to all and sticky", {{"/x", mode(01777)}}, "/x/home", ""},
        {"parent only read by others", {{"/x", mode(0755)}}, "/x/home", ""},
        {"grandparent open to all", {{"/x", mode(0777)}, {"/x/y", mode(0755)}}, "/x/y/home/", "/x"},
        {"home not made yet, its parent neither", {{"/x", mode(0777)}}, "/x/y/home", "/x"},
        {"reached through a link", {{"/x", mode(0777)}, {"/x/y", mode(0755)}}, "/link/home", "/x"},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(base + "/x", ec);
        fs::remove(base + "/link", ec);
        for (const auto& [folder, perms] : c.folders) {
            fs::create_directory(base + folder);
            fs::permissions(base + folder, perms);
        }
        fs::create_directory_symlink(base + "/x/y", base + "/link");
        ScopedEnv home("TARVO_HOME", base + c.home);
        const auto problem = paths::tarvoHomeProblem();
        if (c.refusedFor.empty()) {
            EXPECT_EQ(problem, std::nullopt) << c.what;
            continue;
        }
        ASSERT_TRUE(problem) << c.what;
        EXPECT_EQ(*problem, "other users may write in the folder " + base + c.refusedFor + " above the home " + base +
                                c.home +
                                ", and it is not sticky: they could move the home away and put another in "
                                "its place")
            << c.what;
        EXPECT_FALSE(paths::appGroupContainer("group.x")) << c.what;
    }
    // The temporary folder is sticky: the test's own home is accepted.
    ScopedEnv home("TARVO_HOME", base);
    EXPECT_EQ(paths::tarvoHomeProblem(), std::nullopt);
}

// The owner of a folder above the home may move anything in it whatever its mode says: a home
// below a folder of another user's is refused, sticky or only readable, also where a link on the
// way leads. Root's folders, /tmp among them, are not.
TEST_F(PathsTest, AHomeBelowAnotherUsersFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    constexpr uid_t other = 12345;
    const std::string base = home_.path();
    struct Folder {
        std::string path;
        unsigned mode;
        uid_t owner;
    };
    struct Case {
        const char* what;
        std::vector<Folder> folders;  // made in order
        std::string home;
        std::string refusedFor;  // the folder named, "" when the home is accepted
    };
    const std::vector<Case> cases = {
        {"parent another's, open to all and sticky", {{"/x", 01777, other}}, "/x/home", "/x"},
        {"parent another's, only read by others", {{"/x", 0755, other}}, "/x/home", "/x"},
        {"grandparent another's", {{"/x", 0755, other}, {"/x/y", 0755, 0}}, "/x/y/home", "/x"},
        {"another's where a link leads", {{"/x", 0755, other}, {"/x/y", 0755, 0}}, "/link/home", "/x"},
        {"parent root's, open to all and sticky", {{"/x", 01777, 0}}, "/x/home", ""},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(base + "/x", ec);
        fs::remove(base + "/link", ec);
        for (const Folder& folder : c.folders) {
            const std::string path = base + folder.path;
            fs::create_directory(path);
            ASSERT_EQ(::chown(path.c_str(), folder.owner, folder.owner), 0) << path;
            ASSERT_EQ(::chmod(path.c_str(), folder.mode), 0) << path;
        }
        fs::create_directory_symlink(base + "/x/y", base + "/link");
        fs::create_directories(base + c.home + "/containers/group.x");
        ScopedEnv home("TARVO_HOME", base + c.home);
        const auto problem = paths::tarvoHomeProblem();
        // The group's container is there: only a home that is refused hides it.
        EXPECT_EQ(paths::appGroupContainer("group.x").has_value(), c.refusedFor.empty()) << c.what;
        if (c.refusedFor.empty()) {
            EXPECT_EQ(problem, std::nullopt) << c.what;
            continue;
        }
        EXPECT_EQ(problem, "the folder " + base + c.refusedFor + " above the home " + base + c.home +
                               " belongs to another user (uid 12345): they could move the home away and put "
                               "another in its place")
            << c.what;
    }
}

// A link on the way to the home, the home itself among them, is judged by its owner: another
// user who owns it may replace it (in the sticky /tmp too) and lead the home elsewhere later, so
// it is refused, saying which link and whose, wherever it points (here at a home of the user's
// own). The user's links and root's are followed, and where they lead is judged in turn.
TEST_F(PathsTest, AHomeReachedThroughAnotherUsersLinkIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const std::string base = home_.path();
    const std::string shared = base + "/shared";  // sticky and root's, as /tmp is
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_directories(base + "/mine/tarvo/containers/group.x");
    const auto link = [&](const std::string& at, const std::string& to, uid_t owner) {
        fs::create_symlink(to, shared + "/" + at);
        ASSERT_EQ(::lchown((shared + "/" + at).c_str(), owner, owner), 0) << at;
    };
    link("theirs", base + "/mine/tarvo", 65534);
    link("theirs-above", base + "/mine", 65534);
    link("mine-to-theirs", "theirs", 0);
    link("mine", base + "/mine/tarvo", 0);
    const struct {
        std::string home;
        std::string problem;  // "" when the home is accepted
    } cases[] = {
        {shared + "/theirs", "the home " + shared +
                                 "/theirs is a link that belongs to another user (uid 65534): they could point it at "
                                 "another folder"},
        {shared + "/theirs-above/tarvo", "the link " + shared + "/theirs-above on the way to the home " + shared +
                                             "/theirs-above/tarvo belongs to another user (uid 65534): they could "
                                             "point it at another folder"},
        {shared + "/mine-to-theirs", "the link " + shared + "/theirs on the way to the home " + shared +
                                         "/mine-to-theirs belongs to another user (uid 65534): they could point it "
                                         "at another folder"},
        {shared + "/mine", ""},
        {base + "/mine/tarvo", ""},
    };
    for (const auto& c : cases) {
        ScopedEnv home("TARVO_HOME", c.home);
        EXPECT_EQ(paths::tarvoHomeProblem().value_or(""), c.problem) << c.home;
        // The group's container is there: only a home that is refused hides it.
        EXPECT_EQ(paths::appGroupContainer("group.x").has_value(), c.problem.empty()) << c.home;
    }
}

// Looking for a container creates nothing: a group the app never made has none.
TEST_F(PathsTest, AppGroupContainersAreFoundNotCreated) {
    EXPECT_FALSE(paths::appGroupContainer("group.com.example.tarvo"));
    EXPECT_FALSE(fs::exists(home_.path() + "/containers"));
    fs::create_directories(home_.path() + "/containers/group.com.example.tarvo");
    auto dir = paths::appGroupContainer("group.com.example.tarvo");
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, home_.path() + "/containers/group.com.example.tarvo");
    for (const char* bad : {"", ".", "..", "../escape", "a/b"}) EXPECT_FALSE(paths::appGroupContainer(bad)) << bad;
    EXPECT_FALSE(fs::exists(home_.path() + "/escape"));
}

TEST_F(PathsTest, SafeFileNames) {
    for (const char* ok : {"a", "group.x", ".hidden", "a b", "..."}) EXPECT_TRUE(paths::isSafeFileName(ok)) << ok;
    for (const char* bad : {"", ".", "..", "a/b", "/"}) EXPECT_FALSE(paths::isSafeFileName(bad)) << bad;
    EXPECT_FALSE(paths::isSafeFileName(std::string("a\0b", 3)));
}

TEST_F(PathsTest, ProgramTemporaryDirectory) {
    // The run's own folder under $TMPDIR, not one shared by every run of the program.
    platform::removeRunTemporaryFolder();
    ScopedEnv tmp("TMPDIR", home_.path().c_str());
    paths::setProgramName("tarvo-share");
    const std::string dir = paths::temporaryDirectory();
    EXPECT_EQ(dir.rfind(home_.path() + "/tarvo-" + std::to_string(platform::currentUserID()) + "/run-", 0), 0u) << dir;
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_FALSE(fs::exists(home_.path() + "/tarvo-tarvo-share"));
    platform::removeRunTemporaryFolder();
    EXPECT_FALSE(fs::exists(dir));
    paths::setProgramName("tarvo");
    EXPECT_TRUE(fs::is_directory(paths::executableDirectory()));
}

TEST_F(PathsTest, BundleInfoFromTheNamedFile) {
    auto& bundle = platform::Bundle::main();
    const std::string info = home_.path() + "/info.json";
    ScopedEnv env("TARVO_BUNDLE_INFO", info.c_str());

    writeFile(info, R"({"CFBundleIdentifier":"com.example.tarvo.share","APP_GROUP_ID":"group.x"})");
    bundle.reload();
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.tarvo.share");
    EXPECT_EQ(bundle.infoDictionary()["APP_GROUP_ID"], "group.x");

    writeFile(info, R"({"APP_GROUP_ID":42})");
    bundle.reload();
    EXPECT_TRUE(bundle.infoDictionary()["APP_GROUP_ID"].is_number_integer());
    EXPECT_FALSE(bundle.bundleIdentifier());

    for (const char* bad : {"not json", "[1,2]", ""}) {
        writeFile(info, bad);
        bundle.reload();
        EXPECT_TRUE(bundle.infoDictionary().is_object());
        EXPECT_TRUE(bundle.infoDictionary().empty()) << bad;
    }
    fs::remove(info);
    bundle.reload();
    EXPECT_TRUE(bundle.infoDictionary().empty());

    bundle.setInfoDictionaryForTesting(platform::Json{{"APP_GROUP_ID", "g"}});
    EXPECT_EQ(bundle.infoDictionary()["APP_GROUP_ID"], "g");
    bundle.setInfoDictionaryForTesting(platform::Json::object());
}

TEST_F(PathsTest, BundleResourcesByNameAndExtension) {
    auto& bundle = platform::Bundle::main();
    const std::string dir = home_.path() + "/res";
    writeFile(dir + "/chime.caf", "x");
    writeFile(dir + "/README", "x");
    fs::create_directories(dir + "/folder.caf");
    writeFile(home_.path() + "/secret.caf", "x");
    {
        ScopedEnv env("TARVO_RESOURCES_DIR", dir.c_str());
        EXPECT_EQ(bundle.resourceDirectory(), dir);
        EXPECT_EQ(bundle.pathForResource("chime", "caf"), dir + "/chime.caf");
        EXPECT_EQ(bundle.pathForResource("README", ""), dir + "/README");
        EXPECT_FALSE(bundle.pathForResource("missing", "caf"));
        EXPECT_FALSE(bundle.pathForResource("folder", "caf"));     // not a file
        EXPECT_FALSE(bundle.pathForResource("../secret", "caf"));  // not a single component
        EXPECT_FALSE(bundle.pathForResource("", "caf"));
        EXPECT_FALSE(bundle.pathForResource("chime", "caf/x"));
    }
    bundle.setResourceDirectory(dir);
    EXPECT_EQ(bundle.pathForResource("chime", "caf"), dir + "/chime.caf");
    bundle.setResourceDirectory("");
}

}  // namespace
