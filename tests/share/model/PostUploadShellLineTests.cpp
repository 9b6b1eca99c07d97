// The post-upload shell line: every recipe with every working-folder kind as exact text, the
// templates, and the block that finds the script to run, executed by bash in real folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "TarvoShareExtension/Intake/PayloadKeys.h"
#include "TarvoShareExtension/Share/Model/PostUploadShellLine.h"
#include "tests/share/ShareTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

namespace tarvo::share {
namespace {

namespace fs = std::filesystem;
using share_test::joinLines;
using A = PostUploadAction;
using W = PostUploadWorkingDirectory;

// Every recipe starts with these three lines. The artifact path is single-quoted as a separate
// argument to echo.
const std::vector<std::string> kHeader = {"set -e", "echo 'Tarvo recipe started'", "echo 'artifact: ' 'drop/app.zip'"};
// The extraction folder is removed and created again before unzip writes into it. Each path comes
// after "--", and unzip overwrites without asking.
const std::vector<std::string> kUnzip = {"rm -rf -- 'drop/app'", "mkdir -p -- 'drop/app'",
                                         "unzip -o -- 'drop/app.zip' -d 'drop/app'", "echo 'extracted: ' 'drop/app'"};

// Joins groups of lines in the order given, so each case below can be written as header, unzip,
// cd, tail and command.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The two results each case compares: the resolved working folder and the full shell text.
struct Rendered {
    std::string workingDirectory;
    std::string shellLine;
};

// What the recipe start renders for one draft and one uploaded file.
Rendered render(A action, W directory, const std::string& custom, const std::string& command,
                const std::string& remotePath = "drop/app.zip") {
    Draft draft;
    draft.postUploadAction = action;
    draft.deployWorkingDirectory = directory;
    draft.deployCustomWorkingDirectory = custom;
    draft.deployCommand = command;
    // The steps below follow the recipe start: split the remote path into folder and stem, work
    // out the extraction folder from them, resolve the working folder, fill the command's
    // templates, then build the shell line. For "drop/app.zip" this gives "drop", "app" and
    // "drop/app".
    const std::string folder = parentFolder(remotePath);
    const std::string stem = archiveStem(remotePath);
    const std::string extract = extractPathFor(folder, stem);
    Rendered r;
    r.workingDirectory = resolvePostUploadWorkingDirectory(draft, action, folder, extract, remotePath, stem);
    const std::string rendered = renderDeployCommand(command, remotePath, folder, stem, extract);
    r.shellLine = buildPostUploadShellLine(action, remotePath, folder, extract, r.workingDirectory, rendered);
    return r;
}

TEST(PostUploadShellLine, EveryRecipeWithEveryWorkingFolderKind) {
    struct Case {
        const char* name;
        A action;
        W directory;
        std::string custom;
        std::string command;
        std::string workingDirectory;
        std::vector<std::string> lines;
    };
    // Every shell line prints the working folder after the "cd". A command, when there is one,
    // comes after these lines.
    const std::vector<std::string> tail = {"echo 'working directory:'", "pwd"};
    const std::vector<Case> cases = {
        {"none in the upload folder", A::none, W::uploadFolder, "", "make", "drop",
         concat({kHeader, {"cd -- 'drop'"}, tail})},
        {"none ignores the extracted folder", A::none, W::extractedFolder, "", "", "drop",
         concat({kHeader, {"cd -- 'drop'"}, tail})},
        {"unzip never runs its command", A::unzip, W::extractedFolder, "", "make", "drop/app",
         concat({kHeader, kUnzip, {"cd -- 'drop/app'"}, tail})},
        {"unzip in the upload folder", A::unzip, W::uploadFolder, "", "", "drop",
         concat({kHeader, kUnzip, {"cd -- 'drop'"}, tail})},
        {"run without unzip stays in the upload folder", A::run, W::extractedFolder, "", "./deploy.sh", "drop",
         concat({kHeader, {"cd -- 'drop'"}, tail, {"./deploy.sh"}})},
        {"unzip then run in the extracted folder", A::unzipThenRun, W::extractedFolder, "", "bash './deploy.sh'",
         "drop/app", concat({kHeader, kUnzip, {"cd -- 'drop/app'"}, tail, {"bash './deploy.sh'"}})},
        {"unzip then run in the upload folder", A::unzipThenRun, W::uploadFolder, "", "ls", "drop",
         concat({kHeader, kUnzip, {"cd -- 'drop'"}, tail, {"ls"}})},
        {"custom inside the extracted folder, templates quoted in the command", A::unzipThenRun, W::custom,
         "{extract}/build", "make {file}\r\n  echo {stem} {dir} {extract}  \r\n", "drop/app/build",
         concat({kHeader,
                 kUnzip,
                 {"cd -- 'drop/app/build'"},
                 tail,
                 {"make 'drop/app.zip'\n  echo 'app' 'drop' 'drop/app'"}})},
        {"custom from the file, first line only", A::unzipThenRun, W::custom, " {file}.d \nsecond line", "true",
         "drop/app.zip.d", concat({kHeader, kUnzip, {"cd -- 'drop/app.zip.d'"}, tail, {"true"}})},
        {"blank custom falls back to the extracted folder", A::unzipThenRun, W::custom, "  \n{extract}/x", "true",
         "drop/app", concat({kHeader, kUnzip, {"cd -- 'drop/app'"}, tail, {"true"}})},
        {"blank custom without unzip falls back to the folder", A::run, W::custom, std::string(1, '\0') + " ", "true",
         "drop", concat({kHeader, {"cd -- 'drop'"}, tail, {"true"}})},
        {"custom outside the upload", A::run, W::custom, "/srv/{stem}/{dir}", "true", "/srv/app/drop",
         concat({kHeader, {"cd -- '/srv/app/drop'"}, tail, {"true"}})},
    };
    // Each case's remote path is "drop/app.zip", the default argument of `render`.
    for (const auto& c : cases) {
        const Rendered r = render(c.action, c.directory, c.custom, c.command);
        EXPECT_EQ(r.workingDirectory, c.workingDirectory) << c.name;
        EXPECT_EQ(r.shellLine, joinLines(c.lines)) << c.name;
    }
}

// An upload at the root has an empty folder, so no "cd" line appears at all. When unzipping, the
// stem "app" becomes the extraction folder.
TEST(PostUploadShellLine, RootUploadsQuotesAndTheAutomaticBlock) {
    // An upload into the root: no folder, the stem is the extract path, no "cd" at all.
    Rendered root = render(A::run, W::uploadFolder, "", "true", "app.zip");
    EXPECT_EQ(root.workingDirectory, "");
    EXPECT_EQ(root.shellLine, joinLines({"set -e", "echo 'Tarvo recipe started'", "echo 'artifact: ' 'app.zip'",
                                         "echo 'working directory:'", "pwd", "true"}));
    root = render(A::unzipThenRun, W::extractedFolder, "", "true", "app.zip");
    EXPECT_NE(root.shellLine.find("unzip -o -- 'app.zip' -d 'app'\n"), std::string::npos);
    EXPECT_NE(root.shellLine.find("\ncd -- 'app'\n"), std::string::npos);

    // Single quotes in every value are written as '"'"' inside the quotes.
    const Rendered quoted = render(A::unzipThenRun, W::extractedFolder, "", "ls {file}", "it's/it's.zip");
    // Each single quote in a value closes the quoting, adds a double-quoted quote and opens the
    // quoting again. The same text appears in every path, including the one filled into the
    // command's `{file}`.
    EXPECT_EQ(quoted.shellLine,
              joinLines({"set -e", "echo 'Tarvo recipe started'", "echo 'artifact: ' 'it'\"'\"'s/it'\"'\"'s.zip'",
                         "rm -rf -- 'it'\"'\"'s/it'\"'\"'s'", "mkdir -p -- 'it'\"'\"'s/it'\"'\"'s'",
                         "unzip -o -- 'it'\"'\"'s/it'\"'\"'s.zip' -d 'it'\"'\"'s/it'\"'\"'s'",
                         "echo 'extracted: ' 'it'\"'\"'s/it'\"'\"'s'", "cd -- 'it'\"'\"'s/it'\"'\"'s'",
                         "echo 'working directory:'", "pwd", "ls 'it'\"'\"'s/it'\"'\"'s.zip'"}));

    // A blank command of a recipe that runs ends with the automatic block, last.
    for (const char* blank : {"", "  \r\n\t "}) {
        // Both the empty command and one of only blanks and line breaks count as no command. For a
        // recipe that runs, the automatic block then comes after "pwd", as the last line.
        const Rendered automatic = render(A::unzipThenRun, W::extractedFolder, "", blank);
        EXPECT_EQ(automatic.shellLine, joinLines(concat({kHeader,
                                                         kUnzip,
                                                         {"cd -- 'drop/app'", "echo 'working directory:'", "pwd"},
                                                         {autoResolveShellBlock()}})));
    }
    // 36 is the length of the function name plus "(". The block opens by defining this function,
    // and its last line calls it by name.
    EXPECT_EQ(autoResolveShellBlock().substr(0, 36), "_tarvo_run_single_shell_script_here(");
    EXPECT_EQ(autoResolveShellBlock().substr(autoResolveShellBlock().rfind('\n') + 1),
              "_tarvo_run_single_shell_script_here");
}

// A destination that begins with "-": no path reaches a command where it could read as an
// option (unzip's -d takes "-x/y/app" for its own -x).
TEST(PostUploadShellLine, PathsThatBeginWithADashAreNoOptions) {
    // Every path written into the shell text that starts with "-" gets "./" in front, including
    // the echoed paths and the template values. The stem "app" has no dash, so it is left alone.
    // The working folder returned keeps its plain form, "-x/y/app"; only its shell text is
    // prefixed.
    const Rendered r =
        render(A::unzipThenRun, W::extractedFolder, "", "ls {file} {dir} {stem} {extract}", "-x/y/app.zip");
    EXPECT_EQ(r.workingDirectory, "-x/y/app");
    EXPECT_EQ(r.shellLine, joinLines({"set -e", "echo 'Tarvo recipe started'", "echo 'artifact: ' './-x/y/app.zip'",
                                      "rm -rf -- './-x/y/app'", "mkdir -p -- './-x/y/app'",
                                      "unzip -o -- './-x/y/app.zip' -d './-x/y/app'", "echo 'extracted: ' './-x/y/app'",
                                      "cd -- './-x/y/app'", "echo 'working directory:'", "pwd",
                                      "ls './-x/y/app.zip' './-x/y' 'app' './-x/y/app'"}));
    // In the root, the file and its stem alone.
    EXPECT_NE(render(A::run, W::uploadFolder, "", "sh {file}", "-app.zip").shellLine.find("\nsh './-app.zip'"),
              std::string::npos);
    // An absolute path cannot read as an option, so it is left unchanged. An empty path stays
    // empty.
    EXPECT_EQ(commandPathArgument("/-abs"), "/-abs");
    EXPECT_EQ(commandPathArgument(""), "");
}

TEST(PostUploadShellLine, PathPiecesAndTemplates) {
    // `parentFolder` drops leading slashes ("/srv/app.zip" gives "srv"), collapses repeated
    // slashes and ignores a trailing one. A file at the root, an empty path and "/" all give "".
    const std::vector<std::pair<std::string, std::string>> parents = {
        {"uploads/app/build.zip", "uploads/app"},
        {"/srv/app.zip", "srv"},
        {"app.zip", ""},
        {"", ""},
        {"a//b///c.zip/", "a/b"},
        {"/", ""},
    };
    for (const auto& [path, parent] : parents) EXPECT_EQ(parentFolder(path), parent) << path;

    // Only the first line is used, with NUL and blanks trimmed. An unknown placeholder such as
    // "{u}" is left in place. Path templates, unlike commands, get their values without quotes.
    EXPECT_EQ(renderPathTemplate(std::string(1, '\0') + " {extract}/b{u}ild \r\nnext", "f", "d", "s", "d/s"),
              "d/s/b{u}ild");
    EXPECT_EQ(renderPathTemplate("{dir}/{stem}/{file}", "d/s.zip", "d", "s", "d/s"), "d/s/d/s.zip");
    // Each value goes in as it is: a value holding a placeholder is replaced again by the later
    // steps, as the order file, dir, stem, extract gives.
    EXPECT_EQ(renderPathTemplate("{file}", "{stem}.zip", "d", "s", "d/s"), "s.zip");
    // A command of nothing but blanks and line breaks renders as empty; this is what makes a
    // running recipe fall back to the automatic block.
    EXPECT_EQ(renderDeployCommand("", "f", "d", "s", "x"), "");
    EXPECT_EQ(renderDeployCommand(" \r\n ", "f", "d", "s", "x"), "");
    // Each lone "\r" becomes its own "\n", so "\r\r" makes two line breaks. An empty folder is
    // still substituted, as the quoted empty string ''.
    EXPECT_EQ(renderDeployCommand("a\r\rb {dir}", "f", "", "s", "x"), "a\n\nb ''");
}

// With neither endpoint nor model set, the environment is empty. A trimmed endpoint fills two
// variables and a trimmed model fills two others; each is added only when it is not blank.
TEST(PostUploadShellLine, EnvironmentCarriesTheServersModelSettings) {
    ServerProfile server;
    EXPECT_TRUE(postUploadEnvironment(server).empty());
    server.llmEndpointURLString = "  http://gpu:11434 \n";
    EXPECT_EQ(postUploadEnvironment(server),
              (std::map<std::string, std::string>{{"OLLAMA_HOST", "http://gpu:11434"},
                                                  {"TARVO_LLM_ENDPOINT", "http://gpu:11434"}}));
    server.llmEndpointURLString = " ";
    server.llmModel = " qwen2.5 ";
    EXPECT_EQ(postUploadEnvironment(server),
              (std::map<std::string, std::string>{{"OLLAMA_MODEL", "qwen2.5"}, {"TARVO_LLM_MODEL", "qwen2.5"}}));
}

// The automatic block, run by bash as the server runs it, in a folder laid out per case.
class AutomaticBlockRun : public ::testing::Test {
protected:
    // A temporary folder for each test, in which each case lays out its scripts and folders.
    tarvo_test::TempDir dir_{"autoblock"};
    // The path is made canonical so that the folder passed to "cd" and the one `header` expects
    // "pwd" to print are the same text.
    fs::path root() const { return fs::canonical(dir_.path()); }

    // Each script gets a bash first line. Only scripts marked `executable` get the execute bit;
    // the others still run, as the non-executable deploy.sh case shows.
    void script(const std::string& relative, const std::string& body, bool executable = false) {
        tarvo_test::writeFile(root() / relative, "#!/bin/bash\n" + body + "\n");
        if (executable) fs::permissions(root() / relative, fs::perms::owner_exec, fs::perm_options::add);
    }

    // A run recipe with an empty command, so the shell line ends with the automatic block. The
    // working folder is the temporary root. The upload paths appear only in the header.
    tarvo_test::ProcessResult run() {
        const std::string line = buildPostUploadShellLine(A::run, "up/app.zip", "up", "up/app", root().string(), "");
        return share_test::runShellLine(line, root());
    }

    // The "artifact: " text and the path are two echo arguments, so the output has two spaces
    // between them.
    std::string header() const {
        return "Tarvo recipe started\nartifact:  up/app.zip\nworking directory:\n" + root().string() + "\n";
    }
};

// A single script is announced with a "./" prefix and then run in the working folder.
TEST_F(AutomaticBlockRun, OneScriptRunsAndGivesItsStatus) {
    script("deploy.sh", "echo \"deploying from $(basename \"$PWD\")\"");
    fs::create_directories(root() / "docs");  // folders do not matter once a script is found
    auto r = run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, header() + "Tarvo auto-resolved shell script: ./deploy.sh\ndeploying from " +
                         root().filename().string() + "\n");

    fs::remove(root() / "deploy.sh");
    script("fail.sh", "echo failing; exit 3", true);  // executable: run directly
    r = run();
    // The script's own exit status, 3, becomes the status of the whole line.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, header() + "Tarvo auto-resolved shell script: ./fail.sh\nfailing\n");
}

// The scripts were created b first, yet they are listed a then b, and nothing is run. Status 64
// marks that a choice is needed.
TEST_F(AutomaticBlockRun, SeveralScriptsAreListedWithStatus64) {
    script("b.sh", "echo b");
    script("a.sh", "echo a");
    auto r = run();
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.out, header() +
                         "Tarvo found multiple shell scripts. Choose one explicitly in the share sheet:\n"
                         "./a.sh\n./b.sh\n");
}

// Each single nested folder is entered and announced in turn. A file that is not a script, such as
// README, does not stop the search, and the script runs inside the last folder, "inner".
TEST_F(AutomaticBlockRun, SingleFoldersAreDescendedUntilAScript) {
    script("app/inner/run.sh", "echo \"ran in $(basename \"$PWD\")\"");
    tarvo_test::writeFile(root() / "app/inner/README", "not a script");
    auto r = run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, header() +
                         "Tarvo found one nested folder: ./app\nTarvo found one nested folder: ./inner\n"
                         "Tarvo auto-resolved shell script: ./run.sh\nran in inner\n");
}

// With no script and two folders, the folders are listed sorted and none is entered. notes.txt is
// not a script and does not count.
TEST_F(AutomaticBlockRun, SeveralFoldersOrNothingEndWithStatus64) {
    fs::create_directories(root() / "web");
    fs::create_directories(root() / "api");
    tarvo_test::writeFile(root() / "notes.txt", "x");
    auto r = run();
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.out, header() +
                         "Tarvo found no shell script at this level and multiple folders. Choose the "
                         "working folder explicitly:\n./api\n./web\n");

    fs::remove_all(root() / "web");
    r = run();  // one empty folder: descended, then nothing
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.out, header() +
                         "Tarvo found one nested folder: ./api\n"
                         "Tarvo found no shell script to run. Type a command or choose a detected script.\n");

    // An empty root has neither scripts nor folders. It ends with the same "no shell script"
    // message and status 64.
    fs::remove_all(root() / "api");
    r = run();
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.out, header() + "Tarvo found no shell script to run. Type a command or choose a detected script.\n");
}

}  // namespace
}  // namespace tarvo::share
