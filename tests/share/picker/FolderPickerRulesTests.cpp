// The folder picker's rules as tables: canonical paths, which folders show and in what order,
// the stored sort mode, the row subtitle with the folder's age, and which buttons are usable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Picker/FolderListing.h"
#include "TarvoShareExtension/Share/Picker/FolderPickerControls.h"
#include "TarvoShareExtension/Share/Picker/FolderSortMode.h"
#include "TarvoShareExtension/Share/Picker/FolderSubtitle.h"
#include "TarvoShareExtension/Share/Picker/RemoteFolderPath.h"
#include "platform/foundation/DateStyleFormatter.h"

namespace share_test {
namespace {

using namespace tarvo::share;
using tarvo::Entry;
using ::testing::ElementsAre;

// normalizeFolderInput trims the whole input and each segment, drops empty, "." and ".." segments
// outright (".." never climbs, so "a/./b/../c" keeps a, b and c), and a segment written in quotes,
// as in the last check below, is taken exactly.
TEST(RemoteFolderPathTest, CanonicalFormAndChildPaths) {
    const std::pair<const char*, const char*> cases[] = {
        {" /a//b/ ", "a/b"},
        {"a/./b/../c", "a/b/c"},
        {"../x", "x"},
        {"  /  ", ""},
        {"", ""},
        {"\n/uploads/2024/\t", "uploads/2024"},
        {"a/ b /c", "a/b/c"},
        {"./.", ""},
        {"caf\u00E9/r\u00E9sum\u00E9", "caf\u00E9/r\u00E9sum\u00E9"},
        {"uploads/2024", "uploads/2024"},  // clean paths come back unchanged
    };
    // Streaming the input makes a failing case name itself.
    for (const auto& [input, canonical] : cases) EXPECT_EQ(normalizeFolderInput(input), canonical) << input;

    // childPath strips the parent's slashes but appends the name untouched; a name of ".." or ""
    // leaves the parent as it was.
    EXPECT_EQ(childPath("", "x"), "x");
    EXPECT_EQ(childPath("a", ".."), "a");
    EXPECT_EQ(childPath("/a/", " b/c "), "a/ b/c ") << "a listed name is kept as the server wrote it";
    EXPECT_EQ(childPath("a", ""), "a");
    // displayedFolderPath prefixes "/" (the root alone is "/") and quotes a segment with a leading
    // blank, a form normalizeFolderInput reads back as the same path.
    EXPECT_EQ(displayedFolderPath(""), "/");
    EXPECT_EQ(displayedFolderPath("a/b"), "/a/b");
    EXPECT_EQ(displayedFolderPath(" lead/x"), "/\" lead\"/x");
    EXPECT_EQ(normalizeFolderInput("\" lead\"/x"), " lead/x") << "typed in quotes, taken exactly";
}

// Missing, empty, unknown or differently cased values fall back to name; only surrounding
// whitespace is forgiven, so " sizeLargest\n" still matches.
TEST(FolderSortModeTest, StoredValuesAndMenuTexts) {
    EXPECT_EQ(folderSortModeFromStored(std::nullopt), FolderSortMode::name);
    EXPECT_EQ(folderSortModeFromStored(""), FolderSortMode::name);
    EXPECT_EQ(folderSortModeFromStored("size"), FolderSortMode::name);
    EXPECT_EQ(folderSortModeFromStored("SIZELARGEST"), FolderSortMode::name);
    EXPECT_EQ(folderSortModeFromStored(" sizeLargest\n"), FolderSortMode::sizeLargest);
    EXPECT_EQ(folderSortModeFromStored("modifiedNewest"), FolderSortMode::modifiedNewest);
    std::vector<std::string> menu;
    // kFolderSortModes fixes the menu's order; rawValue is the string kept in the app group's
    // "share.folderSortMode".
    for (auto mode : kFolderSortModes) {
        menu.push_back(std::string(rawValue(mode)) + "|" + std::string(menuTitle(mode)) + "|" +
                       std::string(menuImage(mode)));
    }
    EXPECT_THAT(menu, ElementsAre("name|Name|textformat.abc", "modifiedNewest|Latest modified|clock.arrow.circlepath",
                                  "sizeLargest|Largest|arrow.down.right.and.arrow.up.left"));
}

// Builds an Entry that is a directory unless a type is given, never executable.
Entry dir(std::string name, std::int64_t size = 0, std::int64_t mtime = 0, std::string type = "dir") {
    return Entry{std::move(name), std::move(type), size, mtime, false};
}

// Reduces entries to names so ElementsAre can compare orders.
std::vector<std::string> names(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// Only the exact type "dir" survives ("DIR", symlinks and files go), and the kept entries stay in
// the server's order, b before a.
TEST(FolderListingTest, OnlyDirectoriesInTheServersOrder) {
    const auto kept = directoriesOf(
        {dir("b"), dir("link", 0, 0, "symlink"), dir("notes.txt", 3, 0, "file"), dir("a"), dir("Dir", 0, 0, "DIR")});
    EXPECT_THAT(names(kept), ElementsAre("b", "a"));
}

TEST(FolderListingTest, HiddenNamesAndSearch) {
    // The third argument shows hidden names; " .cache" counts as hidden too, so the leading dot is
    // found past blanks.
    const FolderListing listing({dir("Website"), dir(".git"), dir(" .cache"), dir("apps"), dir("docs")});
    // Name order ignores case: "Website" sorts after "docs".
    EXPECT_THAT(names(listing.visibleEntries("", "", false, FolderSortMode::name)),
                ElementsAre("apps", "docs", "Website"));
    EXPECT_THAT(names(listing.visibleEntries("", "", true, FolderSortMode::name)),
                ElementsAre(" .cache", ".git", "apps", "docs", "Website"));
    EXPECT_THAT(names(listing.visibleEntries("", "WEB", false, FolderSortMode::name)), ElementsAre("Website"));
    // A search that matches nothing yields an empty list.
    EXPECT_THAT(names(listing.visibleEntries("", "zzz", false, FolderSortMode::name)), ElementsAre());

    // In projects/web every entry's path contains "proj", whatever its name.
    const FolderListing inner({dir("css"), dir("js")});
    // The search matches the entry's full path under the base, so "projects/web/css" contains
    // "proj" though "css" does not, and "web/j" picks only "projects/web/js".
    EXPECT_THAT(names(inner.visibleEntries("projects/web", "proj", false, FolderSortMode::name)),
                ElementsAre("css", "js"));
    EXPECT_THAT(names(inner.visibleEntries("projects/web", "web/j", false, FolderSortMode::name)), ElementsAre("js"));
    // The same listing asked about another folder searches that folder's paths.
    EXPECT_THAT(names(inner.visibleEntries("other", "proj", false, FolderSortMode::name)), ElementsAre());
    // Lower-casing is Unicode's, not only ASCII's.
    const FolderListing accents({dir("\u00C9T\u00C9"), dir("ete")});
    // Upper-case "ÉTÉ" folds to the query "été", while "ete" stays out: case is folded, accents
    // are not.
    EXPECT_THAT(names(accents.visibleEntries("", "\u00E9t\u00E9", false, FolderSortMode::name)),
                ElementsAre("\u00C9T\u00C9"));
}

TEST(FolderListingTest, StableOrdersPerMode) {
    const FolderListing listing(
        {dir("beta", 10, 100), dir("Alpha", 10, 300), dir("alpha", 5, 300), dir("gamma", 20, 200)});
    // The sort is stable: "Alpha" and "alpha" lower-case alike, so they keep the server's order.
    EXPECT_THAT(names(listing.visibleEntries("", "", false, FolderSortMode::name)),
                ElementsAre("Alpha", "alpha", "beta", "gamma"));  // equal lower-cased names keep the server's order
    // Sizes 20, 10, 10, 5: gamma first, then Alpha before beta at 10 by name, then alpha.
    EXPECT_THAT(names(listing.visibleEntries("", "", false, FolderSortMode::sizeLargest)),
                ElementsAre("gamma", "Alpha", "beta", "alpha"));  // equal sizes by name
    // Times 300, 300, 200, 100: Alpha and alpha tie and keep their order, then gamma, then beta.
    EXPECT_THAT(names(listing.visibleEntries("", "", false, FolderSortMode::modifiedNewest)),
                ElementsAre("Alpha", "alpha", "gamma", "beta"));
    // Filtering keeps the order of the whole.
    EXPECT_THAT(names(listing.visibleEntries("", "a", false, FolderSortMode::sizeLargest)),
                ElementsAre("gamma", "Alpha", "beta", "alpha"));
    // "ph" drops beta and gamma but leaves the two alphas where the full sort put them.
    EXPECT_THAT(names(listing.visibleEntries("", "ph", false, FolderSortMode::modifiedNewest)),
                ElementsAre("Alpha", "alpha"));

    // A composed and a decomposed é are the same name; "é" sorts after "z" by scalar value.
    const FolderListing accents({dir("z"), dir("e\u0301b"), dir("\u00E9a"), dir("a")});
    EXPECT_THAT(names(accents.visibleEntries("", "", false, FolderSortMode::name)),
                ElementsAre("a", "z", "\u00E9a", "e\u0301b"));
}

// One listing is asked again and again, with growing, shrinking and rebased queries; each answer
// must equal that of a fresh listing, so nothing kept from an earlier query may change a later
// result.
TEST(FolderListingTest, TypingOnNarrowsTheSameWayAsAFreshSearch) {
    const std::vector<Entry> dirs{dir("alpha", 3), dir("Alps", 9), dir("beta", 1), dir("ALPINE", 5), dir("palp", 7)};
    const FolderListing typed(dirs);
    const std::pair<const char*, const char*> steps[] = {
        {"", "x"},  {"a", ""},       {"al", ""}, {"alp", ""}, {"alpi", "base"},
        {"lp", ""}, {"lp", "other"}, {"", ""},   {"p", ""},
    };
    // Every step runs in every sort mode.
    for (auto mode : kFolderSortModes) {
        for (const auto& [query, base] : steps) {
            const FolderListing fresh(dirs);
            EXPECT_EQ(names(typed.visibleEntries(base, query, false, mode)),
                      names(fresh.visibleEntries(base, query, false, mode)))
                << query << " in " << base << " by " << rawValue(mode);
        }
    }
    // The base is part of the question: "base/alpi..." matches by path only inside base.
    EXPECT_THAT(names(typed.visibleEntries("base", "base/al", false, FolderSortMode::name)),
                ElementsAre("alpha", "ALPINE", "Alps"));
    // "base/al" matches only when the base passed in is "base".
    EXPECT_THAT(names(typed.visibleEntries("other", "base/al", false, FolderSortMode::name)), ElementsAre());
}

// relativeAge steps: under 60 s, and any future time, reads "just now"; whole minutes below an
// hour, hours below 172800 s (48 h), days below 2592000 s (30 d), then the writer.
TEST(FolderSubtitleTest, RelativeAgesAtTheirThresholds) {
    const double now = 1'800'000'000;
    // The stub echoes its argument, showing the writer gets the timestamp: 1800000000 − 2592000 =
    // 1797408000.
    const FolderDateWriter writer = [](double t) { return "date " + std::to_string(static_cast<long long>(t)); };
    const std::pair<double, const char*> cases[] = {
        {59, "just now"},   {60, "1m ago"},       {3599, "59m ago"}, {3600, "1h ago"},   {172799, "47h ago"},
        {172800, "2d ago"}, {2591999, "29d ago"}, {-10, "just now"}, {59.9, "just now"}, {2592000, "date 1797408000"},
    };
    for (const auto& [age, text] : cases) EXPECT_EQ(relativeAge(now - age, now, writer), text) << age;

    // A real medium-date, short-time formatter in en_US and UTC makes the output predictable.
    const platform::DateStyleFormatter dates(platform::DateStyleFormatter::Style::medium,
                                             platform::DateStyleFormatter::Style::shortStyle, "en_US", "UTC");
    // 1700000000 is 100000000 s, over 1000 days, before now, so the writer is used.
    const std::string written = relativeAge(1'700'000'000, now, [&](double t) { return dates.string(t); });
    // ICU puts a narrow no-break space before PM.
    EXPECT_THAT(written, ::testing::StartsWith("Nov 14, 2023"));
    EXPECT_THAT(written, ::testing::EndsWith("10:13\u202FPM"));
}

// An mtime of 0 or below gives the displayed path alone; otherwise " · modified " and the age
// follow.
TEST(FolderSubtitleTest, PathAndModificationTimeInSecondsOrMilliseconds) {
    const double now = 1'700'000'300;
    const FolderDateWriter writer = [](double) { return std::string("a date"); };
    // Above the threshold mtime is divided by 1000: 2500000000000 becomes 2500000000 s, after now,
    // so "just now"; 1700000000000 taken as seconds is far ahead too. An mtime of 1 is decades old
    // and goes to the writer.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "/projects/web"},
        {-5, "/projects/web"},
        {1'700'000'000, "/projects/web \u00B7 modified 5m ago"},
        {1'700'000'000'000, "/projects/web \u00B7 modified just now"},  // seconds: far in the future
        {2'000'000'000'000, "/projects/web \u00B7 modified just now"},
        {2'500'000'000'000, "/projects/web \u00B7 modified just now"},  // milliseconds: 2049
        {1, "/projects/web \u00B7 modified a date"},
    };
    for (const auto& [mtime, text] : cases) {
        EXPECT_EQ(folderSubtitle("projects/web", dir("web", 0, mtime), now, writer), text) << mtime;
    }
    // The threshold is two million million: at it, seconds; above it, milliseconds.
    EXPECT_EQ(folderSubtitle("a", dir("a", 0, 2'000'000'000'000), 2'000'000'100.0, writer),
              "/a \u00B7 modified just now");
    // 2000000000001 ms is 2000000000.001 s; now is 2000000100, so 99.999 s old reads "1m ago".
    EXPECT_EQ(folderSubtitle("a", dir("a", 0, 2'000'000'000'001), 2'000'000'100.0, writer),
              "/a \u00B7 modified 1m ago");
    // Milliseconds that are an hour old.
    EXPECT_EQ(folderSubtitle("", dir("x", 0, 2'100'000'000'000), 2'100'000'000.0 + 3600, writer),
              "/ \u00B7 modified 1h ago");
    // Milliseconds become seconds by dividing by 1000.
    EXPECT_EQ(folderModificationSeconds(2'500'000'000'000), 2'500'000'000.0);
    // Even the largest int64 converts to a positive time.
    EXPECT_EQ(folderModificationSeconds(INT64_MAX) > 0, true);
}

// A folder whose listing failed can still be chosen (briefly unreachable, one the upload makes,
// one too large to list); only a folder being created holds the trailing buttons.
TEST(FolderPickerControlsTest, UseHereOffersEveryFolderButWaitsForACreation) {
    // Each case pairs a load state and the creating flag with the three buttons expected.
    struct Case {
        FolderLoadState folder;
        bool creating;
        FolderPickerControls controls;
    };
    // All six combinations: creating disables Use Here, New Folder and sort whatever the state;
    // otherwise all three stay usable, loading and failed included.
    const Case cases[] = {
        {FolderLoadState::loading, false, {.useHere = true, .newFolder = true, .sort = true}},
        {FolderLoadState::listed, false, {.useHere = true, .newFolder = true, .sort = true}},
        {FolderLoadState::failed, false, {.useHere = true, .newFolder = true, .sort = true}},
        {FolderLoadState::loading, true, {.useHere = false, .newFolder = false, .sort = false}},
        {FolderLoadState::listed, true, {.useHere = false, .newFolder = false, .sort = false}},
        {FolderLoadState::failed, true, {.useHere = false, .newFolder = false, .sort = false}},
    };
    for (const auto& c : cases) {
        const FolderPickerControls got = folderPickerControls({.folder = c.folder, .creating = c.creating});
        // The message prints the state and every flag, since comparing whole structs names no
        // field.
        EXPECT_EQ(got, c.controls) << "folder state " << static_cast<int>(c.folder) << (c.creating ? ", creating" : "")
                                   << ": got useHere=" << got.useHere << " newFolder=" << got.newFolder
                                   << " sort=" << got.sort;
    }
}

}  // namespace
}  // namespace share_test
