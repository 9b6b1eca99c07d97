/*
 * Turns a zip listing into a project signature that stays the same whatever the archive's
 * top-level folder is called and whatever order its entries come in. make first runs each entry
 * path through normalizeStablePath, keeping the first fingerprint for each stable path. It then
 * strips a shared top folder with commonArchiveRoot and artifactPathStrippingRoot. From the
 * resulting sorted paths it derives markers, three digests and the shell-script fingerprints.
 * toJson and fromJson carry the result under the field names.
 */
#include "TarvoShareExtension/ArtifactRecognition/ArtifactProjectSignature.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactPathPieces.h"
#include "platform/crypto/Sha256.h"
#include "platform/foundation/Text.h"

namespace tarvo {

namespace text = platform::text;
using platform::Json;

// Eight zero-padded lowercase hex digits, a colon, then the decimal size: crc32 0x1F with size 0
// gives "0000001f:0".
std::string artifactEntryFingerprint(std::uint32_t crc32, std::uint64_t uncompressedSize) {
    // The longest text is 8 hex digits, a colon and 20 decimal digits plus the terminator, 30
    // bytes, so 48 always fits.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%08" PRIx32 ":%" PRIu64, crc32, uncompressedSize);
    return buffer;
}

std::string artifactEntryFingerprint(const ArtifactArchiveEntry& entry) {
    return artifactEntryFingerprint(entry.crc32, entry.uncompressedSize);
}

std::string artifactSHA256Hex(std::string_view text) { return platform::SHA256::hexDigest(text); }

// Entries are lowercase because every lookup lowercases the path piece first; the static is built
// once on first call.
const std::set<std::string>& ArtifactProjectSignature::ignoredComponents() {
    static const std::set<std::string> names{".git",         ".build", "__macosx", "deriveddata",
                                             "node_modules", "pods",   "vendor",   ".swiftpm"};
    return names;
}

const std::set<std::string>& ArtifactProjectSignature::knownMarkers() {
    static const std::set<std::string> names{"package.swift", "package.json",       "cargo.toml",  "pyproject.toml",
                                             "dockerfile",    "docker-compose.yml", "compose.yml", "makefile",
                                             "podfile",       "requirements.txt"};
    return names;
}

// Example: "\Proj\.\src\run.sh " becomes "Proj/./src/run.sh" after replacing separators, then
// trimming gives "Proj/./src/run.sh", and dropping "." gives "Proj/src/run.sh".
std::optional<std::string> ArtifactProjectSignature::normalizeStablePath(std::string_view rawPath) {
    std::string path(rawPath);
    // Backslash separators are turned into '/' first so that trimming and splitting see one
    // separator.
    std::replace(path.begin(), path.end(), '\\', '/');
    path = text::trimmingCharacters(text::trimmed(path), "/");

    std::vector<std::string> kept;
    for (auto& piece : artifactPathPieces(path)) {
        // "." and ".." pieces are dropped, not resolved, so "a/../b" gives "a/b".
        if (piece != "." && piece != "..") {
            kept.push_back(std::move(piece));
        }
    }
    if (kept.empty()) {
        return std::nullopt;
    }
    // Every kept piece is checked, the last one too, so a file literally named "vendor" is dropped
    // like the folder.
    const auto& ignored = ignoredComponents();
    for (const auto& piece : kept) {
        if (ignored.count(artifactLowercased(piece)) != 0) {
            return std::nullopt;
        }
    }
    // Only a literal trailing "/" of the stored name marks a directory entry.
    if (!rawPath.empty() && rawPath.back() == '/') {
        return std::nullopt;
    }
    return artifactJoinPieces(kept);
}

// Example: {"App/a.sh", "app/b"} gives "App", the spelling of the first path. {"App"} alone gives
// nothing because no path has a '/'. {"App/a", "Other/b"} gives nothing.
std::optional<std::string> ArtifactProjectSignature::commonArchiveRoot(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> root;
    bool anyNested = false;
    for (const auto& path : paths) {
        std::optional<std::string> first = artifactFirstPiece(path);
        // A path with no first piece means there is no shared folder at all.
        if (!first) {
            return std::nullopt;
        }
        if (!root) {
            root = std::move(first);
        } else if (!artifactEqualsIgnoringCase(*first, *root)) {
            return std::nullopt;
        }
        if (path.find('/') != std::string::npos) {
            anyNested = true;
        }
    }
    // Without a nested path every entry is a loose top-level file, and stripping its name would
    // leave nothing.
    if (!anyNested) {
        return std::nullopt;
    }
    return root;
}

std::string artifactPathStrippingRoot(const std::string& path, const std::optional<std::string>& root) {
    if (!root || root->empty()) {
        return path;
    }
    // Matching is done on lowercased copies, so "APP/x" loses its root when root is "app".
    std::string prefix = artifactLowercased(*root) + "/";
    // A path equal to the root itself (no trailing '/') does not match the prefix and is returned
    // whole.
    if (!text::hasPrefix(artifactLowercased(path), prefix)) {
        return path;
    }
    // Characters, not bytes, are cut, using the root's length plus one for the '/'. Root "App" on
    // "App/src/x" drops 4 and leaves "src/x".
    return artifactDroppingCharacters(path, artifactCharacterCount(*root) + 1);
}

std::vector<std::string> ArtifactProjectSignature::stripSingleArchiveRoot(const std::vector<std::string>& paths) {
    std::optional<std::string> root = commonArchiveRoot(paths);
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const auto& path : paths) {
        out.push_back(artifactPathStrippingRoot(path, root));
    }
    // Sorting again is needed because stripping can reorder paths. "APP/z" sorts before "App/a" in
    // byte order, but after stripping "a" must come before "z".
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// Only one marker is taken per path, and known file names are checked first.
// "tarvoserver/package.json" therefore gives "package.json", not "tarvoserver".
std::optional<std::string> markerOf(const std::string& path) {
    std::string lower = artifactLowercased(path);
    std::vector<std::string> pieces = artifactPathPieces(lower);
    if (pieces.empty()) {
        return std::nullopt;
    }
    const std::string& last = pieces.back();
    if (ArtifactProjectSignature::knownMarkers().count(last) != 0) {
        return last;
    }
    // "ios/App.xcodeproj/project.pbxproj" gives "app.xcodeproj/project.pbxproj", keeping the
    // project folder's lowercased name.
    if (text::hasSuffix(lower, ".xcodeproj/project.pbxproj") && pieces.size() >= 2) {
        return pieces[pieces.size() - 2] + "/project.pbxproj";
    }
    if (text::hasSuffix(lower, "/scripts/deploy.sh") || lower == "scripts/deploy.sh") {
        return std::string("scripts/deploy.sh");
    }
    // Matches a whole path that is "tarvoserver" or any path with that folder strictly inside it.
    // A leading "tarvoserver/" is not covered by this test.
    if (lower == "tarvoserver" || lower.find("/tarvoserver/") != std::string::npos) {
        return std::string("tarvoserver");
    }
    return std::nullopt;
}

// Joins with '\n' and no trailing newline, so an empty list gives "" and one line gives itself.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) {
            out += '\n';
        }
        out += lines[i];
    }
    return out;
}

}  // namespace

// Keeps the last three lowercased pieces: "App/Sources/Core/main.swift" gives
// "sources/core/main.swift". Shorter paths are kept whole.
std::string artifactPathShape(const std::string& path) {
    std::vector<std::string> pieces = artifactPathPieces(artifactLowercased(path));
    std::size_t start = pieces.size() > 3 ? pieces.size() - 3 : 0;
    return artifactJoinPieces(
        std::vector<std::string>(pieces.begin() + static_cast<std::ptrdiff_t>(start), pieces.end()));
}

ArtifactProjectSignature ArtifactProjectSignature::make(const std::vector<ArtifactArchiveEntry>& entries) {
    // Stable path and fingerprint of every entry that counts, in archive order; the first
    // entry wins when two spell the same stable path.
    std::unordered_map<std::string, std::string> fingerprintByPath;
    // Byte-ordered set, so "A.sh" and "a.sh" stay two distinct paths.
    std::set<std::string> distinct;
    for (const auto& entry : entries) {
        std::optional<std::string> stable = normalizeStablePath(entry.path);
        if (!stable) {
            continue;
        }
        fingerprintByPath.try_emplace(*stable, artifactEntryFingerprint(entry));
        distinct.insert(std::move(*stable));
    }
    std::vector<std::string> sorted(distinct.begin(), distinct.end());

    ArtifactProjectSignature signature;
    // normalizedPaths keeps the listing's letter case; only the digests below lowercase.
    signature.normalizedPaths = stripSingleArchiveRoot(sorted);

    std::set<std::string> markers;
    std::vector<std::string> lowered;
    std::vector<std::string> shapes;
    lowered.reserve(signature.normalizedPaths.size());
    shapes.reserve(signature.normalizedPaths.size());
    for (const auto& path : signature.normalizedPaths) {
        if (auto marker = markerOf(path)) {
            markers.insert(std::move(*marker));
        }
        // lowered follows normalizedPaths' case-sensitive order and is not re-sorted after
        // lowercasing.
        lowered.push_back(artifactLowercased(path));
        shapes.push_back(artifactPathShape(path));
    }
    signature.markers.assign(markers.begin(), markers.end());
    // Shapes are sorted so that the pathDigest does not depend on how the original paths ordered.
    std::sort(shapes.begin(), shapes.end());

    // Recomputed from the same sorted list that stripSingleArchiveRoot used, so script keys are
    // stripped exactly as normalizedPaths were.
    std::optional<std::string> root = commonArchiveRoot(sorted);
    for (const auto& path : sorted) {
        if (!text::hasSuffix(artifactLowercased(path), ".sh")) {
            continue;
        }
        auto found = fingerprintByPath.find(path);
        if (found == fingerprintByPath.end()) {
            continue;
        }
        // Plain assignment: when two paths strip to the same key (roots that differ only in case),
        // the later one in byte order wins.
        signature.scriptFingerprints[artifactPathStrippingRoot(path, root)] = found->second;
    }
    std::vector<std::string> contentLines;
    contentLines.reserve(signature.scriptFingerprints.size());
    for (const auto& [path, fingerprint] : signature.scriptFingerprints) {
        // Paths are lowercased and the lines re-sorted because the map's key order is
        // case-sensitive.
        contentLines.push_back(artifactLowercased(path) + "|" + fingerprint);
    }
    std::sort(contentLines.begin(), contentLines.end());

    // An empty listing hashes "" for all three digests, as the header promises.
    signature.exactDigest = artifactSHA256Hex(joinLines(lowered));
    signature.pathDigest = artifactSHA256Hex(joinLines(shapes));
    signature.contentDigest = artifactSHA256Hex(joinLines(contentLines));
    return signature;
}

Json ArtifactProjectSignature::toJson() const {
    Json fingerprints = Json::object();
    for (const auto& [path, fingerprint] : scriptFingerprints) {
        fingerprints[path] = fingerprint;
    }
    Json out = Json::object();
    out["exactDigest"] = exactDigest;
    out["pathDigest"] = pathDigest;
    out["contentDigest"] = contentDigest;
    out["normalizedPaths"] = normalizedPaths;
    out["markers"] = markers;
    out["scriptFingerprints"] = std::move(fingerprints);
    return out;
}

ArtifactProjectSignature ArtifactProjectSignature::fromJson(const Json& json) {
    namespace pj = platform::json;
    // Every key is required. A fingerprint value that is not a string fails with
    // "scriptFingerprints.<path>" as the label.
    const Json& object = pj::asObject(json);
    ArtifactProjectSignature signature;
    signature.exactDigest = pj::requireString(object, "exactDigest");
    signature.pathDigest = pj::requireString(object, "pathDigest");
    signature.contentDigest = pj::requireString(object, "contentDigest");
    signature.normalizedPaths = pj::requireStringArray(object, "normalizedPaths");
    signature.markers = pj::requireStringArray(object, "markers");
    const Json& fingerprints = pj::requireObject(object, "scriptFingerprints");
    for (auto it = fingerprints.begin(); it != fingerprints.end(); ++it) {
        signature.scriptFingerprints[it.key()] = pj::asString(it.value(), "scriptFingerprints." + it.key());
    }
    return signature;
}

}  // namespace tarvo
