/*
 * Turns each shared item into an insight and picks the one item the share presents.
 * inspectArtifact accepts only zip-named items and summarises the archive with a bounded listing,
 * while a TopLevelFolderRule sees every entry name as it is read. It then derives the project
 * signature and the ranked script candidates from that listing. decideScanPublication takes the
 * insights of all inspected items and either names one primary item, labelled with its position
 * when there are several, or builds a message insight saying why none was chosen.
 */
#include "TarvoShareExtension/Share/Insight/ArtifactInsightScan.h"

#include <algorithm>
#include <cstdint>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactCandidateRanker.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactProjectSignature.h"
#include "TarvoShareExtension/Intake/ZipListingReader.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

namespace {

// The name is trimmed and lowercased first, so " App.ZIP " counts as a zip.
bool endsInZip(std::string_view name) { return text::hasSuffix(text::lowercased(text::trimmed(name)), ".zip"); }

ArtifactInsight emptyInsight(ArtifactInsightState state, std::string filename) {
    ArtifactInsight insight;
    insight.state = std::move(state);
    insight.filename = std::move(filename);
    return insight;
}

}  // namespace

// The item's own name is tried first, then the last component of its URL, so a zip file with an
// unrelated display name still counts.
bool isZipItem(const TempItem& item) { return endsInZip(item.filename) || endsInZip(item.url.lastPathComponent()); }

ArtifactInsight inspectArtifact(const TempItem& item) {
    if (!isZipItem(item))
        return emptyInsight(ArtifactInsightState::unavailable(std::string(kNotAZipMessage)), item.filename);

    // The count, the size and the root folder are the whole archive's; the fingerprint and the
    // scripts come from a bounded listing that keeps the files nearest the root.
    ZipArchiveSummary summary;
    TopLevelFolderRule roots;
    try {
        summary =
            summarizeZipArchive(item.url, kInsightEntryLimit, [&roots](std::string_view name) { roots.add(name); });
    } catch (const std::exception&) {
        // An archive that cannot be read is looked at as an empty one: still the zip of the share.
        summary = {};
        // The callback may have recorded names before the throw; clearing the rule keeps a
        // half-read archive from giving the empty insight a root folder.
        roots = {};
    }
    const std::vector<ArtifactArchiveEntry>& entries = summary.listing;

    ArtifactInsight insight;
    insight.state = ArtifactInsightState::ready();
    insight.filename = item.filename;
    insight.isZip = true;
    insight.rootFolder = roots.folder();
    // fileCount is unsigned 64-bit; clamping to INT64_MAX keeps a huge count from wrapping
    // negative in the signed field.
    insight.entryCount = static_cast<std::int64_t>(std::min<std::uint64_t>(summary.fileCount, INT64_MAX));
    insight.totalUncompressedBytes = summary.totalBytes;
    ArtifactProjectSignature signature = ArtifactProjectSignature::make(entries);
    insight.baseShellCandidates =
        ArtifactCandidateRanker::candidates(entries, signature.markers, signature.scriptFingerprints);
    // shellCandidates starts as a copy of the base ranking; decideScanPublication tests
    // baseShellCandidates to find runnable items.
    insight.shellCandidates = insight.baseShellCandidates;
    insight.projectSignature = std::move(signature);
    return insight;
}

void TopLevelFolderRule::add(std::string_view raw) {
    // Once a top-level file or a second root has been seen, no later name can change the answer,
    // so normalising is skipped.
    if (topLevelFile_ || roots_ >= 2) return;  // the answer is known: no single folder
    const std::string path = normalizeZipEntryPath(raw);
    if (path.empty()) return;
    const std::size_t slash = path.find('/');
    if (slash != std::string::npos) {
        const std::string_view first(path.data(), slash);
        // For example, "app/run.sh" then "app/lib/x" keep roots_ at 1 with root "app"; a later
        // "docs/a" sets roots_ to 2.
        if (roots_ == 0) {
            root_ = first;
            roots_ = 1;
        } else if (first != root_) {
            roots_ = 2;
        }
    } else if (!text::hasSuffix(raw, "/")) {
        topLevelFile_ = true;
    }
}

std::optional<std::string> TopLevelFolderRule::folder() const {
    // With no names added, roots_ stays 0 and there is no folder.
    if (topLevelFile_ || roots_ != 1) return std::nullopt;
    return root_;
}

std::optional<std::string> singleTopLevelFolder(const std::vector<std::string>& paths) {
    TopLevelFolderRule rule;
    for (const auto& raw : paths) rule.add(raw);
    return rule.folder();
}

std::string scanningDisplayName(const std::vector<std::optional<std::string>>& suggestedNames) {
    // An empty list gives "0 shared items".
    if (suggestedNames.size() == 1) return suggestedNames.front().value_or("Shared item");
    return std::to_string(suggestedNames.size()) + " shared items";
}

ScanPublication decideScanPublication(const std::vector<ArtifactInsight>& results, std::size_t sidecarCount,
                                      const std::vector<std::string>& failures,
                                      const std::vector<LeftOutMember>& failedItems) {
    std::vector<std::size_t> runnable, zips;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!results[i].baseShellCandidates.empty()) runnable.push_back(i);
        if (results[i].isZip) zips.push_back(i);
    }
    // Precedence: exactly one runnable item wins even among several zips; with none runnable, a
    // lone zip; with none runnable and a single item, that item even if it is not a zip. For
    // example, [zip without scripts, text file] makes index 0 primary, and two runnable items give
    // no primary.
    std::optional<std::size_t> primary;
    if (runnable.size() == 1) {
        primary = runnable.front();
    } else if (runnable.empty() && zips.size() == 1) {
        primary = zips.front();
    } else if (runnable.empty() && results.size() == 1) {
        primary = 0;
    }

    ScanPublication out;
    if (primary) {
        out.primaryIndex = primary;
        out.insight = results[*primary];
        // For example, the primary at index 1 of 3 becomes "app.zip · project item 2/3"; a primary
        // that is not ready keeps its name.
        if (results.size() >= 2 && out.insight.state.is(ArtifactInsightState::Case::ready)) {
            out.insight.filename +=
                " \u00B7 project item " + std::to_string(*primary + 1) + "/" + std::to_string(results.size());
        }
        return out;
    }

    std::string message;
    if (runnable.size() >= 2) {
        message = kMultipleRunnableMessage;
    } else if (results.empty() && sidecarCount > 0) {
        message = kOnlySidecarMessage;
    } else if (!results.empty() || failures.empty()) {
        message = kNoSingleRunnableMessage;
    } else {
        message = failures.front();
        if (failures.size() >= 2) message += "\n" + failures[1];
    }
    // Items that could not be made into files are not "0 shared items": the title says what
    // became of them (left out, whatever the reason: a folder that changed was read), counting
    // folders as folders.
    std::string label = std::to_string(results.size()) + " shared items";
    // For example, no results and two failures with no failedItems give "2 items left out".
    if (results.empty() && !failures.empty()) {
        label = failedItems.empty() ? std::to_string(failures.size()) + (failures.size() == 1 ? " item" : " items")
                                    : leftOutCount(failedItems);
        label += " left out";
    }
    // Any failure makes the state failed; otherwise it is unavailable.
    out.insight = emptyInsight(failures.empty() ? ArtifactInsightState::unavailable(std::move(message))
                                                : ArtifactInsightState::failed(std::move(message)),
                               label);
    return out;
}

}  // namespace tarvo::share
