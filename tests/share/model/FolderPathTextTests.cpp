// Folders as people read and type them, and the text a failure on a server reads as.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/ReceptionistClient.h"
#include "TarvoShareExtension/Remote/RemoteFailure.h"
#include "TarvoShareExtension/Share/Model/FailureText.h"
#include "TarvoShareExtension/Share/Model/FolderPathText.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/net/URLError.h"

namespace tarvo::share {
namespace {

// The text of a folder reads back as that folder, and only a name the typing rule would change
// is quoted: " lead" and "lead" never read the same.
TEST(FolderPathText, TextReadsBackAsTheFolderItNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"uploads/2024", "uploads/2024"},
        {"caf\u00E9/r\u00E9sum\u00E9", "caf\u00E9/r\u00E9sum\u00E9"},
        {" lead", "\" lead\""},
        {"lead /x", "\"lead \"/x"},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"tab\there", "\"tab\\there\""},
        {"a\\b", "a\\b"},
        {"\u00A0nbsp", "\"\u00A0nbsp\""},
    };
    for (const auto& [path, text] : cases) {
        EXPECT_EQ(folderPathText(path), text) << path;
        EXPECT_EQ(folderPathFromText(text), path) << text;
    }
    EXPECT_NE(folderPathText(" lead"), folderPathText("lead"));
}

TEST(FolderPathText, TypedTextIsTrimmedUnlessQuoted) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" /a//b/ ", "a/b"},
        {"a/ b /c", "a/b/c"},
        {"../x/./y", "x/y"},
        {"\n/uploads/\t", "uploads"},
        {"  \" lead\"  /x", " lead/x"},
        {"\"a/b\"", "a/b"},
        {"\"\"/x", "x"},
        {"\"..\"/x", "x"},
        {"\" \"/x", "x"},                  // nothing but a blank is no name
        {"\"unclosed/x", "\"unclosed/x"},  // not a quoted name: taken as typed
        {"\"a\\u0000b\"", "ab"},
    };
    for (const auto& [typed, path] : cases) EXPECT_EQ(folderPathFromText(typed), path) << typed;
    EXPECT_EQ(canonicalFolderPath("/ lead//./x /../"), " lead/x ");
}

// A destination goes up a level at each "..", as any path does, so the folder used is the one
// the text reads as; the picker's typing keeps dropping it.
TEST(FolderPathText, ADestinationGoesUpAtEachParentName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"b/../c", "c"},     {"\" a \"/b/../c", " a /c"}, {"a/b/../../c/./d", "c/d"},
        {"../x", "x"},                             // the root has no parent: it stays the root
        {"b/..", ""},        {"a/\"..\"/b", "b"},  // quoted, ".." is still no name
        {" /a//b/ ", "a/b"}, {"\" lead\"/x", " lead/x"},
    };
    for (const auto& [typed, path] : cases) EXPECT_EQ(destinationFolderFromText(typed), path) << typed;
    EXPECT_EQ(folderPathFromText("b/../c"), "b/c");
}

// What a field shows after it is cleaned is read back as the same folder: a quote left open must
// not carry a "/" or a "." into a name that the next reading splits or drops.
TEST(FolderPathText, CleanedTextStaysAsItIs) {
    for (const std::string typed : {"\"/.", "a\"/.", "\" /..", "\"x /y", "\"a/ b \"/c", "x\"y/z\"", "\"\\\"/."}) {
        const std::string cleaned = folderPathText(folderPathFromText(typed));
        EXPECT_EQ(folderPathText(folderPathFromText(cleaned)), cleaned) << typed;
    }
    EXPECT_EQ(folderPathFromText("\"/."), "\"");
}

TEST(FailureText, ARefusedTokenNamesTheServerAndACancelIsACancel) {
    const std::string server = "Box";
    EXPECT_EQ(failureText(RemoteFailure::auth(), server), "Authentication failed for Box");
    EXPECT_EQ(failureText(ReceptionistClientError::http(401, R"({"ok": false})"), server),
              "Authentication failed for Box");
    EXPECT_EQ(failureText(ReceptionistClientError::http(403, ""), server), "Authentication failed for Box");
    EXPECT_EQ(failureText(platform::CancellationError(), server), "Cancelled.");
    EXPECT_EQ(failureText(TransportError::cancelled(), server), "Cancelled.");
    EXPECT_EQ(failureText(RemoteFailure::transport(TransportError::cancelled()), server), "Cancelled.");
    EXPECT_EQ(failureText(platform::URLError(platform::URLError::cancelled), server), "Cancelled.");
    // Everything else in its own words.
    EXPECT_EQ(failureText(ReceptionistClientError::http(500, "full"), server), "Receptionist HTTP 500: full");
    EXPECT_EQ(failureText(RemoteFailure::server("db locked"), server), "Server error: db locked");
    EXPECT_EQ(failureText(platform::URLError(platform::URLError::timedOut), server),
              platform::URLError(platform::URLError::timedOut).localizedDescription());
}

}  // namespace
}  // namespace tarvo::share
