// The extension host's objects: type identifiers, item providers and the extension request.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/extension/NSExtensionContext.h"
#include "platform/extension/NSItemProvider.h"
#include "platform/extension/UTType.h"
#include "platform/foundation/Text.h"
#include "tests/support/Files.h"
#include "tests/support/PrivateTemporaryDirectoryTest.h"
#include "tests/support/RunTask.h"

using platform::NSItemProvider;
using platform::ProviderData;
using platform::ProviderItem;
using platform::UTType;
using tarvo_test::listNames;
using tarvo_test::readFile;
using tarvo_test::writeFile;
namespace fs = std::filesystem;

namespace {

// Conformance runs up from a specific type through its parents (jpeg to image to data to item) but
// never back down, identifier comparisons ignore case, and an unknown identifier conforms only to
// itself.
TEST(UTTypeTable, ConformanceExtensionsAndMimeTypes) {
    EXPECT_TRUE(UTType::jpeg().conforms(UTType::image()));
    EXPECT_TRUE(UTType::jpeg().conforms(UTType::data()));
    EXPECT_TRUE(UTType::jpeg().conforms(UTType::item()));
    EXPECT_FALSE(UTType::image().conforms(UTType::jpeg()));
    EXPECT_TRUE(UTType::folder().conforms(UTType::item()));
    // A folder is an item but not data, so a check for data conformance never treats a folder as
    // byte content.
    EXPECT_FALSE(UTType::folder().conforms(UTType::data()));
    EXPECT_TRUE(UTType::fileURL().conforms(UTType::url()));
    EXPECT_TRUE(UTType::utf8PlainText().conforms(UTType::plainText()));
    EXPECT_TRUE(UTType::heic().conforms(UTType::image()));
    // The mixed case on each side still matches, because identifier comparison ignores case.
    EXPECT_TRUE(UTType::identifierConforms("COM.PKWARE.ZIP-ARCHIVE", "public.zip-archive"));
    EXPECT_TRUE(UTType::identifierConforms("org.unknown", "ORG.UNKNOWN"));
    EXPECT_FALSE(UTType::identifierConforms("org.unknown", "public.item"));

    struct Case {
        const char* ext;
        const char* identifier;
        const char* mime;
    };
    // Each row pairs an extension with the identifier and preferred MIME type it must resolve to;
    // the "JPEG" row shows that extension lookup ignores case too.
    for (const Case& c : std::vector<Case>{{"jpg", "public.jpeg", "image/jpeg"},
                                           {"JPEG", "public.jpeg", "image/jpeg"},
                                           {"png", "public.png", "image/png"},
                                           {"pdf", "com.adobe.pdf", "application/pdf"},
                                           {"zip", "public.zip-archive", "application/zip"},
                                           {"txt", "public.plain-text", "text/plain"},
                                           {"sh", "public.shell-script", "application/x-sh"},
                                           {"mov", "com.apple.quicktime-movie", "video/quicktime"}}) {
        auto t = UTType::fromFilenameExtension(c.ext);
        // Stops this row before an empty result is dereferenced, and the message names the failing
        // extension.
        ASSERT_TRUE(t) << c.ext;
        EXPECT_EQ(t->identifier(), c.identifier);
        EXPECT_EQ(t->preferredMIMEType(), c.mime);
    }
    EXPECT_FALSE(UTType::fromFilenameExtension("nope"));
    EXPECT_FALSE(UTType::fromFilenameExtension(""));
    // The second argument limits the lookup to types conforming to it, and png is an image rather
    // than text, so nothing is found.
    EXPECT_FALSE(UTType::fromFilenameExtension("png", UTType::text()));
    EXPECT_EQ(UTType::jpeg().preferredFilenameExtension(), "jpeg");
    // An abstract parent such as image has no extension of its own, so callers must handle
    // nullopt.
    EXPECT_EQ(UTType::image().preferredFilenameExtension(), std::nullopt);
    EXPECT_FALSE(UTType::fromIdentifier("dyn.ah62d4rv4ge8"));
}

// Item providers hand their copies into the file manager's temporary directory, a private one
// here (outDir()).
class ItemProviderTest : public tarvo_test::PrivateTemporaryDirectoryTest {
protected:
    ItemProviderTest() : PrivateTemporaryDirectoryTest("extension") {}

    // Turns a callback-style load into a blocking call: start receives the promise, and the test
    // waits up to ten seconds for a value.
    template <class T, class Start>
    T wait(Start start) {
        std::promise<T> promise;
        auto future = promise.get_future();
        start(std::move(promise));
        // A timeout is recorded as a failure, but get() below still blocks until a value arrives.
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }
};

TEST_F(ItemProviderTest, TypesAndConformance) {
    auto p = NSItemProvider::make();
    p->registerItem("public.png", ProviderItem(std::string("a")));
    p->registerDataRepresentation("public.png", ProviderData{1});
    p->registerItem("public.url", ProviderItem(std::string("b")));
    // Registration order is kept, and png, registered both as an item and as data, is listed once.
    EXPECT_EQ(p->registeredTypeIdentifiers(), (std::vector<std::string>{"public.png", "public.url"}));
    // Conformance is asked of each registered type, so png answers for image and data, in any
    // letter case.
    EXPECT_TRUE(p->hasItemConformingToTypeIdentifier("public.image"));
    EXPECT_TRUE(p->hasItemConformingToTypeIdentifier("PUBLIC.DATA"));
    EXPECT_FALSE(p->hasItemConformingToTypeIdentifier("public.movie"));
    // A string item under public.png does not make an image object loadable; the provider built by
    // withImage can load one even when given null.
    EXPECT_FALSE(p->canLoadObject(NSItemProvider::ObjectClass::image));
    EXPECT_TRUE(NSItemProvider::withImage(nullptr)->canLoadObject(NSItemProvider::ObjectClass::image));
    // contentsOf gives null for a path that does not exist, not an empty provider.
    EXPECT_EQ(NSItemProvider::contentsOf(in("missing")), nullptr);
}

TEST_F(ItemProviderTest, AHandedFileExistsOnlyDuringTheCallback) {
    writeFile(in("a.txt"), "contents");
    auto p = NSItemProvider::contentsOf(in("a.txt"));
    auto [path, contents] = wait<std::pair<std::string, std::string>>([&](auto promise) {
        // The promise goes into a shared_ptr so that the copyable callback can own it and set it
        // after this lambda has returned.
        auto shared = std::make_shared<decltype(promise)>(std::move(promise));
        p->loadFileRepresentation("public.data", [shared](std::optional<platform::URL> url, std::exception_ptr e) {
            // An error still sets a value, so the wait ends at once and the assertions below fail
            // instead of hanging.
            if (e || !url) {
                shared->set_value({"", ""});
                return;
            }
            // The file is read inside the callback, because the handed copy is removed once the
            // callback returns.
            shared->set_value({url->path(), readFile(url->path())});
        });
    });
    EXPECT_EQ(contents, "contents");
    EXPECT_NE(path, in("a.txt")) << "a copy is handed over, never the original";
    // The copy is removed right after the callback, on the provider's own thread.
    tarvo_test::testQueue().runUntil([&] { return listNames(outDir()).empty(); }, std::chrono::seconds(5));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(listNames(outDir()).empty());
    // The original file is left unchanged when the copy is removed.
    EXPECT_EQ(readFile(in("a.txt")), "contents");
}

TEST_F(ItemProviderTest, FileAndDataRepresentationsServeEachOther) {
    writeFile(in("b.bin"), "file bytes");
    auto fileOnly = NSItemProvider::contentsOf(in("b.bin"));
    auto data = wait<ProviderData>([&](auto promise) {
        auto shared = std::make_shared<decltype(promise)>(std::move(promise));
        // A provider built from a file answers a data request with the file's bytes; the error is
        // ignored, and a missing value becomes empty data.
        fileOnly->loadDataRepresentation("public.data", [shared](std::optional<ProviderData> d, std::exception_ptr) {
            shared->set_value(d.value_or(ProviderData{}));
        });
    });
    EXPECT_EQ(std::string(data.begin(), data.end()), "file bytes");

    auto dataOnly = NSItemProvider::make();
    // The suggested name plus the registered type's preferred extension gives "photo.jpeg", even
    // though the request asked for public.image.
    dataOnly->setSuggestedName("photo");
    dataOnly->registerDataRepresentation("public.jpeg", ProviderData{'j', 'p', 'g'});
    auto seen = wait<std::pair<std::string, std::string>>([&](auto promise) {
        auto shared = std::make_shared<decltype(promise)>(std::move(promise));
        dataOnly->loadFileRepresentation(
            "public.image", [shared](std::optional<platform::URL> url, std::exception_ptr) {
                shared->set_value(url ? std::pair{url->lastPathComponent(), readFile(url->path())}
                                      : std::pair{std::string(), std::string()});
            });
    });
    EXPECT_EQ(seen.first, "photo.jpeg");
    EXPECT_EQ(seen.second, "jpg");

    // A long suggested name is shortened for the file system on a character boundary: the
    // handed file's name becomes the name the item travels under.
    std::string longName;
    // 100 repetitions give 300 bytes, more than the 255-byte limit checked below.
    for (int i = 0; i < 100; ++i) longName += "\xe2\x82\xac";  // 300 bytes of three-byte characters
    dataOnly->setSuggestedName(longName);
    auto cut = wait<std::string>([&](auto promise) {
        auto shared = std::make_shared<decltype(promise)>(std::move(promise));
        dataOnly->loadFileRepresentation("public.image",
                                         [shared](std::optional<platform::URL> url, std::exception_ptr) {
                                             shared->set_value(url ? url->lastPathComponent() : std::string());
                                         });
    });
    // A plain byte cut could split a three-byte character: if, for example, 250 bytes are left for
    // the stem, only 83 whole characters (249 bytes) fit.
    EXPECT_TRUE(platform::text::isValidUTF8(cut)) << "cut inside a character";
    EXPECT_LE(cut.size(), 255u);
    // The extension survives the cut, and the stem still ends on a whole character.
    EXPECT_TRUE(cut.ends_with("\xe2\x82\xac.jpeg"));
}

// Only the first of cancelRequest and completeRequest ends the request; a later ending reports
// expiry through its callback and adds no outcome.
TEST(ExtensionContext, TheFirstEndingWins) {
    platform::NSExtensionContext context;
    std::vector<platform::NSExtensionContext::RequestState> seen;
    context.setOutcomeHandler([&](const auto& outcome) { seen.push_back(outcome.state); });
    EXPECT_FALSE(context.respondsToSelector("sourceApplicationBundleIdentifier"));
    context.cancelRequest(platform::NSError("ShareExtension", 0, "Cancelled."));
    bool expired = false;
    // Completing after the cancel calls back with true, and the outcome handler is not called a
    // second time.
    context.completeRequest({}, [&](bool e) { expired = e; });
    EXPECT_TRUE(expired) << "a second ending is refused";
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], platform::NSExtensionContext::RequestState::cancelled);
    // The outcome keeps the error that was passed to the first ending.
    EXPECT_EQ(context.outcome().cancellationError->localizedDescription, "Cancelled.");
}

}  // namespace
