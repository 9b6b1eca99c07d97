/*
 * Turns one shared item into one file of the caller's temporary folder. materializeSteps probes
 * the provider's types in order and tries a loader for each, while placeInTemp and the text and
 * data writers make the file; a folder goes to archiveDirectoryToTemp. Within a step most failures
 * let the next representation be tried, but a file system failure ends the item through
 * rethrowCopyFailure. A folder or file reached by URL goes through copyToTemp, which runs on the
 * options' executor and ties the zip's stop to the caller's cancellation.
 */
#include "TarvoShareExtension/Intake/ItemMaterializer.h"

#include <optional>

#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/Intake/LeftOutMember.h"
#include "TarvoShareExtension/Intake/PayloadKeys.h"
#include "TarvoShareExtension/Intake/RenamedMember.h"
#include "TarvoShareExtension/Intake/ShareIntakeError.h"
#include "TarvoShareExtension/Intake/TemporaryFileName.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/concurrency/Task.h"
#include "platform/filesystem/FileAttributes.h"
#include "platform/filesystem/FileManager.h"
#include "platform/filesystem/FileSystemError.h"
#include "platform/filesystem/SecurityScope.h"
#include "platform/foundation/Text.h"

namespace tarvo {

using platform::UTType;

namespace {

constexpr int kFileReadUnsupportedSchemeError = 262;

// The base name of an image written from data: the suggested name trimmed, or "image".
std::string imageBaseName(const platform::NSItemProvider& provider) {
    std::string base = platform::text::trimmed(provider.suggestedName().value_or(""));
    return base.empty() ? std::string("image") : base;
}

bool conforms(const platform::NSItemProvider& provider, const UTType& type) {
    return provider.hasItemConformingToTypeIdentifier(type.identifier());
}

// In a handler of a step that falls through to the next representation: a failure to copy or
// write is of the file or of the temporary folder, not of the representation, and another
// representation of the item would only copy the same file again. It ends the item (rethrown);
// any other failure is passed over.
void rethrowCopyFailure() {
    // This must be called inside a catch handler: the bare throw rethrows the exception being
    // handled. A FileSystemError leaves the caller; anything else is swallowed, so the caller's
    // optional stays empty and it moves on.
    try {
        throw;
    } catch (const platform::FileSystemError&) {
        throw;
    } catch (...) {}
}

}  // namespace

std::string pickBestTypeIdentifier(const platform::NSItemProvider& provider, const std::vector<UTType>& preferred,
                                   std::string fallback) {
    // For example, a provider holding PNG and HEIC gets the PNG identifier, since the preferred
    // list is tried in its own order, not in the provider's.
    for (const auto& type : preferred)
        if (conforms(provider, type)) return type.identifier();
    // Only then are the registered identifiers scanned, in registration order, keeping one only
    // when UTType knows it and it conforms to image.
    for (const auto& id : provider.registeredTypeIdentifiers()) {
        auto type = UTType::fromIdentifier(id);
        if (type && type->conforms(UTType::image())) return id;
    }
    return fallback;
}

namespace {

// How a shared file reaches its place in the temporary directory.
enum class Placing {
    copy,  // the person's own file: copied, as it was when opened
    take,  // a provider's temporary copy, removed once its callback returns: given a second name
};

TempItem placeInTemp(const platform::URL& url, const std::string& temporaryDirectory, const FolderZipOptions& zip,
                     Placing placing) {
    // The scoped access lives until return, so it spans the directory check, the archive and the
    // copy alike.
    platform::SecurityScopedAccess access(url);
    // Only file URLs can be placed; any other scheme fails with Cocoa's unsupported-scheme read
    // error before anything is touched.
    if (!url.isFileURL()) {
        throw platform::NSError(platform::kCocoaErrorDomain, kFileReadUnsupportedSchemeError,
                                "The file couldn't be opened because the specified URL type isn't supported.");
    }
    const std::string source = url.path();
    std::string displayName = lastPathComponent(source);
    if (displayName.empty()) displayName = "shared.bin";

    auto& fm = platform::FileManager::defaultManager();
    bool isDirectory = false;
    // A folder leaves here for the zip writer with the options given. For a handed folder these
    // are the defaults, so the zip reports no progress and cannot be stopped.
    if (fm.fileExists(source, &isDirectory) && isDirectory) {
        return archiveDirectoryToTemp(url, displayName, temporaryDirectory, zip);
    }

    // The lowercased extension shapes the temporary path and picks the MIME type; for example,
    // "Scan.PDF" gives "pdf".
    const std::string ext = platform::text::lowercased(pathExtension(displayName));
    const std::string destination = makeTemporaryFilePath(temporaryDirectory, ".", ext);
    // Any file already at the destination is removed first. A failed removal is ignored and left
    // for the placing below to meet.
    if (fm.fileExists(destination)) {
        try {
            fm.removeItem(destination);
        } catch (...) {}
    }
    // The copy here is the person's alone; on the server the file has its own bits again (the
    // owner's alone when they cannot be told). Read before the file is placed: a second name
    // makes the one file the owner's alone.
    std::uint32_t permissions = 0600;
    try {
        // Only the permission bits are kept: 04755 becomes 0755, so no set-id or sticky bit
        // travels. If the attributes cannot be read, 0600 stays.
        permissions = platform::attributesOfItemFollowingLinks(source).permissions & 0777;
    } catch (const std::exception&) {}
    bool placed = false;
    // Only a provider's temporary copy is given a second name; the person's own file is always
    // copied.
    if (placing == Placing::take) {
        // A copy of a copy would need the file's size twice in the folder, and twice the time.
        try {
            fm.linkItem(source, destination, platform::FileAccess::ownerOnly);
            placed = true;
        } catch (const std::exception&) {
            // Another file system, or no second names there: copied after all.
        }
    }
    if (!placed) fm.copyItem(source, destination, platform::FileAccess::ownerOnly);

    std::string contentType = "application/octet-stream";
    // The MIME type comes from the extension's type when it conforms to data. An unknown or empty
    // extension, or a type with no MIME type, leaves application/octet-stream.
    if (auto type = UTType::fromFilenameExtension(ext, UTType::data())) {
        if (auto mime = type->preferredMIMEType()) contentType = *mime;
    }
    std::vector<RenamedMember> renamed;
    // The travelling name may differ from the displayName on disk; renamed receives what
    // travellingItemName reports.
    std::string filename = travellingItemName(displayName, renamed);
    return TempItem{
        platform::URL::fileURL(destination), std::move(filename), contentType, {}, std::move(renamed), permissions};
}

}  // namespace

TempItem copySecurityScopedToTemp(const platform::URL& url, const std::string& temporaryDirectory,
                                  const FolderZipOptions& zip) {
    return placeInTemp(url, temporaryDirectory, zip, Placing::copy);
}

TempItem takeHandedFileToTemp(const platform::URL& url, const std::string& temporaryDirectory) {
    // A handed folder is archived with default zip options: standard limits, no hooks, no progress
    // and no stop.
    return placeInTemp(url, temporaryDirectory, FolderZipOptions{}, Placing::take);
}

TempItem writeTextToTemp(std::string_view text, std::string_view suggestedName, std::string_view contentType,
                         const std::string& temporaryDirectory) {
    if (!platform::text::isValidUTF8(text)) throw shareIntakeError(ShareIntakeErrorCode::textNotUTF8);
    std::vector<RenamedMember> renamed;
    std::string name = travellingItemName(suggestedName, renamed);
    // Unlike placeInTemp, the path here is made from the whole travelling name, not from an
    // extension alone.
    const std::string path = makeTemporaryFilePath(temporaryDirectory, "_", name);
    platform::FileManager::defaultManager().writeAtomically(path, text, platform::FileAccess::ownerOnly);
    return TempItem{platform::URL::fileURL(path), std::move(name), std::string(contentType), {}, std::move(renamed)};
}

TempItem writeDataToTemp(std::span<const std::uint8_t> data, std::string_view suggestedName,
                         std::string_view contentType, const std::string& temporaryDirectory) {
    std::vector<RenamedMember> renamed;
    // A blank or all-whitespace name becomes "shared.bin" without passing through
    // travellingItemName, so renamed stays empty.
    std::string name = platform::text::trimmed(suggestedName).empty() ? std::string("shared.bin")
                                                                      : travellingItemName(suggestedName, renamed);
    const std::string path = makeTemporaryFilePath(temporaryDirectory, "_", name);
    platform::FileManager::defaultManager().writeAtomically(path, data, platform::FileAccess::ownerOnly);
    return TempItem{platform::URL::fileURL(path), name, std::string(contentType), {}, std::move(renamed)};
}

platform::Async<TempItem> materializeImageToTempFile(ProviderPtr provider, std::string temporaryDirectory) {
    if (!provider) throw shareIntakeError(ShareIntakeErrorCode::expectedImage);
    const std::string picked = pickBestTypeIdentifier(
        *provider,
        {UTType::jpeg(), UTType::png(), UTType::heic(), UTType::heif(), UTType::gif(), UTType::tiff(), UTType::bmp()},
        UTType::image().identifier());

    std::optional<TempItem> item;
    try {
        // This is the first step, the provider's file. A file system failure ends the item;
        // anything else falls through to the raw data.
        item = co_await loadFileRepresentation(provider, picked, temporaryDirectory);
    } catch (...) {
        rethrowCopyFailure();
    }
    if (item) co_return std::move(*item);

    try {
        platform::ProviderData data = co_await loadDataRepresentation(provider, picked);
        // For an identifier UTType does not know, the generic image type is used. "img" and
        // application/octet-stream cover a type with no extension or MIME type.
        const UTType type = UTType::fromIdentifier(picked).value_or(UTType::image());
        const std::string ext = type.preferredFilenameExtension().value_or("img");
        const std::string contentType = type.preferredMIMEType().value_or("application/octet-stream");
        std::string name = imageBaseName(*provider);
        // An extension is added only to a name with no dot: "Sunset" with PNG becomes
        // "Sunset.png", while "photo.v2" stays as it is.
        if (name.find('.') == std::string::npos) name += "." + ext;
        item = writeDataToTemp(data, name, contentType, temporaryDirectory);
    } catch (...) {
        rethrowCopyFailure();
    }
    if (item) co_return std::move(*item);

    // This last step is unguarded: a non-image object (code 7) or a failed encoding (code 8) ends
    // the item.
    platform::ProviderData jpeg = co_await loadUIImageAsJPEGData(provider);
    std::string name = imageBaseName(*provider);
    if (name.find('.') == std::string::npos) name += ".jpg";
    co_return writeDataToTemp(jpeg, name, "image/jpeg", temporaryDirectory);
}

namespace {

// The copy (or zip) of a shared file URL, where the options say. A zip stops when the caller
// is cancelled or options.zip.stop is requested, whichever comes first.
platform::Async<TempItem> copyToTemp(platform::URL url, std::string temporaryDirectory, MaterializeOptions options) {
    // The options are copied, so zipProgress, when set, can replace the zip's own progress
    // callback without touching the caller's options.
    FolderZipOptions zip = options.zip;
    if (options.zipProgress) zip.progress = options.zipProgress;
    auto copy = [url, temporaryDirectory, zip = std::move(zip)](std::stop_token callerStopped) mutable {
        // One stop source gathers both stops. Each stop_callback requests it when its token fires,
        // or at once if that token was already stopped, and the zip sees only the merged token.
        std::stop_source stop;
        // Because the callbacks are declared after stop, they are destroyed first, and neither can
        // reach stop once it is gone.
        const std::stop_callback byCaller(callerStopped, [&stop] { stop.request_stop(); });
        const std::stop_callback byOptions(zip.stop, [&stop] { stop.request_stop(); });
        zip.stop = stop.get_token();
        try {
            return copySecurityScopedToTemp(url, temporaryDirectory, zip);
        } catch (const FolderZipStopped&) {
            // A stop from either side surfaces as the caller's cancellation, not as
            // FolderZipStopped.
            throw platform::CancellationError();
        }
    };
    // Without fileWork, the caller's token is an empty stop_token, so only options.zip.stop can
    // halt the zip.
    return onStoppableFileWork(options.fileWork, std::move(copy));
}

}  // namespace

platform::Async<TempItem> materializeToTempFile(ProviderPtr provider, std::string temporaryDirectory) {
    // With the defaults there is no fileWork, so the copy runs on the caller's executor, with no
    // progress and no stop.
    return materializeToTempFile(std::move(provider), std::move(temporaryDirectory), MaterializeOptions{});
}

namespace {

platform::Async<TempItem> materializeSteps(ProviderPtr provider, std::string temporaryDirectory,
                                           MaterializeOptions options);

}  // namespace

platform::Async<TempItem> materializeToTempFile(ProviderPtr provider, std::string temporaryDirectory,
                                                MaterializeOptions options) {
    std::exception_ptr failure;
    // The translated failure is captured in the handler and thrown after it; a successful
    // co_return never reaches the rethrow. Exceptions not derived from std::exception pass through
    // unchanged.
    try {
        co_return co_await materializeSteps(std::move(provider), std::move(temporaryDirectory), std::move(options));
    } catch (const std::exception& e) {
        // Said in the share's words where the file system's would name a file of ours.
        if (auto said = temporaryFileFailure(e)) {
            failure = std::make_exception_ptr(*said);
        } else {
            failure = std::current_exception();
        }
    }
    std::rethrow_exception(failure);
}

namespace {

platform::Async<TempItem> materializeSteps(ProviderPtr provider, std::string temporaryDirectory,
                                           MaterializeOptions options) {
    if (!provider) throw shareIntakeError(ShareIntakeErrorCode::unsupportedItemType);
    const platform::NSItemProvider& p = *provider;
    std::optional<TempItem> item;

    if (conforms(p, UTType::folder())) {
        std::optional<platform::URL> url;
        // A folder's URL is tried first. Any failure of that load is swallowed so the handed-file
        // route can be tried instead.
        try {
            url = co_await loadItemURL(provider, UTType::folder().identifier());
        } catch (...) {}
        if (url) {
            // By URL, the folder goes through copyToTemp, so the options' executor, progress and
            // stop all apply. The handed-file route below archives with default options only.
            platform::Async<TempItem> copying = copyToTemp(*url, temporaryDirectory, options);
            co_return co_await std::move(copying);
        }
        try {
            item = co_await loadFileRepresentation(provider, UTType::folder().identifier(), temporaryDirectory);
        } catch (...) {
            rethrowCopyFailure();
        }
        if (item) co_return std::move(*item);
    }

    if (conforms(p, UTType::fileURL())) {
        // Unlike the folder branch, a failure to load the file URL is not caught and ends the
        // item.
        platform::URL url = co_await loadItemURL(provider, UTType::fileURL().identifier());
        platform::Async<TempItem> copying = copyToTemp(std::move(url), temporaryDirectory, options);
        co_return co_await std::move(copying);
    }

    // Only the image branch's file system failures end the item here; its other failures let the
    // item and data steps run.
    if (conforms(p, UTType::image())) {
        try {
            item = co_await materializeImageToTempFile(provider, temporaryDirectory);
        } catch (...) {
            rethrowCopyFailure();
        }
        if (item) co_return std::move(*item);
    }

    const std::vector<UTType> fileSteps{UTType::item(), UTType::data()};
    for (const UTType& type : fileSteps) {
        if (!conforms(p, type)) continue;
        try {
            item = co_await loadFileRepresentation(provider, type.identifier(), temporaryDirectory);
        } catch (...) {
            rethrowCopyFailure();
        }
        if (item) co_return std::move(*item);
    }

    if (conforms(p, UTType::url())) {
        platform::URL url = co_await loadItemURL(provider, UTType::url().identifier());
        co_return writeTextToTemp(url.absoluteString(), "link.txt", kPlainTextUTF8ContentType, temporaryDirectory);
    }

    if (conforms(p, UTType::plainText())) {
        std::string text = co_await loadItemString(provider, UTType::plainText().identifier());
        co_return writeTextToTemp(text, "note.txt", kPlainTextUTF8ContentType, temporaryDirectory);
    }

    // As a last resort, only the first registered identifier is tried. With none, or when its file
    // fails for a reason other than the file system, the item is unsupported.
    const auto registered = p.registeredTypeIdentifiers();
    if (registered.empty()) throw shareIntakeError(ShareIntakeErrorCode::unsupportedItemType);
    try {
        item = co_await loadFileRepresentation(provider, registered.front(), temporaryDirectory);
    } catch (...) {
        rethrowCopyFailure();
    }
    if (item) co_return std::move(*item);
    throw shareIntakeError(ShareIntakeErrorCode::unsupportedItemType);
}

}  // namespace

}  // namespace tarvo
