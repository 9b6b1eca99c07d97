// The names an upload's items arrive under in their folder, and the folder an unzipping recipe
// replaces, as the screen names it before Send.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TarvoShareExtension/Share/Dispatch/DestinationNames.h"

namespace tarvo::share {
namespace {

using Names = std::vector<std::string>;

// The first item keeps its name; a later one whose name meets an earlier one's (as the server
// stores it) gets the first free "-<n>" before its extension, never another item's own name.
TEST(DestinationNames, EachItemArrivesUnderANameOfItsOwn) {
    const std::vector<std::pair<Names, Names>> cases = {
        {{}, {}},
        {{"config.txt"}, {"config.txt"}},
        {{"a.txt", "b.txt"}, {"a.txt", "b.txt"}},
        {{"config.txt", "config.txt"}, {"config.txt", "config-2.txt"}},
        {{"note.txt", "note.txt", "link.txt", "note.txt", "link.txt"},
         {"note.txt", "note-2.txt", "link.txt", "note-3.txt", "link-2.txt"}},
        // Another item's own name is never given, wherever that item comes.
        {{"a.txt", "a.txt", "a-2.txt"}, {"a.txt", "a-3.txt", "a-2.txt"}},
        // Names meet as the server stores them, without the blanks around them.
        {{"site.zip", " site.zip "}, {"site.zip", "site-2.zip"}},
        {{"Makefile", "Makefile", ".env", ".env"}, {"Makefile", "Makefile-2", ".env", ".env-2"}},
        {{"app.tar.gz", "app.tar.gz"}, {"app.tar.gz", "app.tar-2.gz"}},
        // Letter case keeps names apart, as on the server's file system.
        {{"Config.txt", "config.txt"}, {"Config.txt", "config.txt"}},
    };
    for (const auto& [filenames, expected] : cases) {
        std::string trace;
        for (const auto& n : filenames) trace += "[" + n + "]";
        EXPECT_EQ(itemDestinationNames(filenames), expected) << trace;
    }
}

TEST(DestinationNames, TheRenamedItemsAreNamedWithTheirPlace) {
    EXPECT_EQ(renamedItems({"note.txt", "note.txt", "link.txt", "link.txt"}, {1, 3, 4, 6}),
              (std::vector<RenamedMember>{{"note.txt (item 3)", "note-2.txt"}, {"link.txt (item 6)", "link-2.txt"}}));
    EXPECT_TRUE(renamedItems({"a.txt", "b.txt"}, {1, 2}).empty());
    // A name with blanks around it arrives without them.
    EXPECT_EQ(renamedItems({" notes.txt "}, {1}), (std::vector<RenamedMember>{{" notes.txt  (item 1)", "notes.txt"}}));
}

// The folder the recipe empties and fills, worked out from the draft's folder text and the name
// the item arrives under, as the recipe works it out; nothing without an unzip.
TEST(DestinationNames, TheFolderUnzipReplacesIsTheExtractFolder) {
    struct Case {
        ShareAction action;
        PostUploadAction recipe;
        std::string destFolder;
        std::string name;
        std::optional<std::string> folder;
    };
    const std::vector<Case> cases = {
        {ShareAction::upload, PostUploadAction::unzip, "", "apps.zip", "/apps"},
        {ShareAction::upload, PostUploadAction::unzipThenRun, " /sites/sample/ ", "webapp.zip", "/sites/sample/webapp"},
        {ShareAction::upload, PostUploadAction::unzip, "drop", "site-2.zip", "/drop/site-2"},
        {ShareAction::upload, PostUploadAction::unzip, "\" lead\"", "app.zip", "/\" lead\"/app"},
        {ShareAction::upload, PostUploadAction::run, "sites", "app.zip", std::nullopt},
        {ShareAction::upload, PostUploadAction::none, "sites", "app.zip", std::nullopt},
        {ShareAction::emit, PostUploadAction::unzip, "sites", "app.zip", std::nullopt},
        // An archive named ".zip" is its own extraction folder: Send refuses it, so no folder is
        // named as replaced.
        {ShareAction::upload, PostUploadAction::unzip, "dz", ".zip", std::nullopt},
    };
    for (const Case& c : cases) {
        Draft d;
        d.action = c.action;
        d.postUploadAction = c.recipe;
        d.destFolder = c.destFolder;
        EXPECT_EQ(folderUnzipReplaces(d, c.name), c.folder) << c.destFolder << " " << c.name;
    }
    Draft unzips;
    unzips.action = ShareAction::upload;
    unzips.postUploadAction = PostUploadAction::unzip;
    unzips.destFolder = "dz";
    EXPECT_EQ(unzipRefusal(unzips, ".zip"),
              "The recipe cannot unzip here: the extraction folder dz/.zip is the uploaded file itself.");
    EXPECT_EQ(unzipRefusal(unzips, "site.zip"), std::nullopt);
    EXPECT_EQ(unzipRefusal(unzips, "notes.txt"), std::nullopt) << "whether it is a zip is the scan's to say";
    EXPECT_EQ(unzipReplacesText({}), "");
    EXPECT_EQ(unzipReplacesText({{"/apps", "Alpha"}}), "Unzip replaces any folder /apps on Alpha");
    EXPECT_EQ(unzipReplacesText({{"/apps", "Alpha"}, {"/www/apps", "Beta"}}),
              "Unzip replaces any folder /apps on Alpha, /www/apps on Beta");
}

}  // namespace
}  // namespace tarvo::share
