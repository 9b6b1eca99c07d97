// Learning presets from uploads and the make-automatic action.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "platform/foundation/Clock.h"
#include "tests/smart_share_memory/SmartShareTestSupport.h"

namespace tarvo {
namespace {

using testing::entry;
using Lines = std::vector<std::string>;
using Outcome = SmartSharePresetEvidence::Outcome;

ArtifactProjectSignature project(const std::string& name, const std::string& marker = "Package.swift") {
    return ArtifactProjectSignature::make({entry(name + "/" + marker, 1, 10), entry(name + "/" + name + ".c", 2, 20),
                                           entry(name + "/scripts/build-" + name + ".sh", 3, 30)});
}

// defaults() is storage shared by every store a test builds, so constructing a new store from it
// acts as a reload of what earlier stores saved.
class SmartShareLearning : public testing::TempDefaults {
protected:
    // Although the member is const, tests move it with set. The creation and update times the
    // store stamps follow it, so the first upload is stamped 1000.
    const platform::Clock clock = platform::Clock::fixedAt(1000);

    // An upload of a project with the given recipe.
    void upload(SmartSharePresetMemoryStore& store, const std::string& server,
                const std::optional<ArtifactProjectSignature>& signature, const std::string& folder,
                const std::string& command = "bash './build.sh'", Lines scripts = {"scripts/build.sh"},
                std::optional<std::string> single = std::string("scripts/build.sh")) {
        // Every upload here has score 0.9, the same fingerprint and the same evidence text. Only
        // server, signature, folder, command and scripts vary. The list of set-aside settings that
        // learn returns is ignored.
        store.learn({.serverID = server,
                     .draftFolder = folder,
                     .signature = signature,
                     .draftPostAction = "unzipThenRun",
                     .workingDirectory = "extractedFolder",
                     .deployCommand = command,
                     .selectedScriptPath = std::move(single),
                     .selectedScriptFingerprint = "00000003:30",
                     .selectedScriptPaths = std::move(scripts),
                     .selectedScriptFingerprints = {"00000003:30"},
                     .score = 0.9,
                     .evidence = {"exact tree match"}},
                    defaults());
    }
};

TEST_F(SmartShareLearning, SecondUploadOfOneProjectRefreshesItsPreset) {
    SmartSharePresetMemoryStore store(defaults());
    // The first upload of a signature creates a preset named and categorised from the signature's
    // marker.
    upload(store, "srv", project("app"), "apps/app");
    ASSERT_EQ(store.presets().size(), 1u);
    const SmartSharePreset first = store.presets()[0];
    EXPECT_EQ(first.name, "Swift Upload");
    EXPECT_EQ(first.category, "swift");
    EXPECT_EQ(first.destinationFolder, "apps/app");
    EXPECT_EQ(first.selectedScriptPaths, (Lines{"scripts/build.sh"}));
    EXPECT_FALSE(first.isExplicitAutomatic);
    ASSERT_EQ(first.evidence.size(), 1u);
    EXPECT_EQ(first.evidence[0].outcome, Outcome::uploaded);
    EXPECT_EQ(first.evidence[0].evidence, (Lines{"exact tree match"}));

    // Moving the clock lets the test tell the kept creation time from the refreshed update time.
    clock.set(2000);
    // Same server and equal signature: the existing preset is refreshed with the new folder and
    // command instead of a second preset being added.
    upload(store, "srv", project("app"), "apps/app2", "make");
    ASSERT_EQ(store.presets().size(), 1u);
    const SmartSharePreset& second = store.presets()[0];
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.createdAtEpoch, 1000);
    EXPECT_EQ(second.updatedAtEpoch, 2000);
    EXPECT_EQ(second.destinationFolder, "apps/app2");
    EXPECT_EQ(second.deployCommand, "make");
    ASSERT_EQ(second.evidence.size(), 2u);
    // The newest evidence goes first, so entry 0 belongs to the second upload.
    EXPECT_EQ(second.evidence[0].destinationFolder, "apps/app2");

    // What was learnt is what the next share resolves to.
    SmartSharePresetMemoryStore reloaded(defaults());
    // Resolving is given "uploads" as a fallback folder, but the matched preset's folder wins.
    SmartShareResolvedPlan plan = reloaded.resolve("srv", project("app"), "uploads");
    ASSERT_TRUE(plan.preset.has_value());
    EXPECT_EQ(plan.preset->id, first.id);
    // Identical signatures score exactly 1.0. Both uploads were recorded with the uploaded
    // outcome, and the history line counts them as two accepted runs.
    EXPECT_DOUBLE_EQ(plan.score, 1.0);
    EXPECT_EQ(plan.evidence,
              (Lines{"exact tree match", "path shape match", "script contents match", "markers 100%",
                     "shared paths 100%", "tree landmarks 100%", "same script byteprint", "history 2 accepted runs"}));
    EXPECT_EQ(plan.destinationFolder, "apps/app2");
    EXPECT_TRUE(plan.shouldAutoApply);
    // Presets are kept per server: the same signature on another server resolves to no preset.
    EXPECT_FALSE(reloaded.resolve("other", project("app"), "uploads").preset.has_value());
}

// Plans resolve off the main thread from a snapshot while the store may learn on the main one:
// the snapshot and the plans made from it share the store's lists until a change, which then
// writes to a copy of its own and leaves what was lent untouched.
TEST_F(SmartShareLearning, SnapshotsAndPlansKeepWhatTheyLentWhileTheStoreLearns) {
    SmartSharePresetMemoryStore store(defaults());
    upload(store, "srv", project("app"), "apps/app");
    // The revision goes up by one per change; two uploads later it is exactly two higher.
    const std::uint64_t revision = store.revision();
    const auto view = store.snapshot();
    // Taken twice at one revision, the snapshot is the same object, compared by identity.
    EXPECT_EQ(store.snapshot(), view) << "one snapshot per revision";
    // Equal element addresses prove the snapshot holds the store's own list and not a copy.
    EXPECT_EQ(&view->presets()[0], &store.presets()[0]) << "the snapshot shares the lists instead of copying them";
    const SmartShareResolvedPlan plan = view->resolve("srv", project("app"), "uploads");
    ASSERT_TRUE(plan.preset.has_value());
    // The plan's preset points into the snapshot's list, and copying the plan keeps pointing
    // there.
    EXPECT_EQ(&*plan.preset, &view->presets()[0]) << "the plan lends the stored preset";
    const SmartShareResolvedPlan copied = plan;
    EXPECT_EQ(&*copied.preset, &*plan.preset);
    // A value copy taken before the store changes, to compare with afterwards.
    const SmartSharePreset before = *plan.preset;

    clock.set(2000);
    // One refresh of the app preset.
    upload(store, "srv", project("app"), "apps/moved", "make");
    // A different marker and name give a new preset, so this is the second change.
    upload(store, "srv", project("lib", "package.json"), "libs");
    EXPECT_EQ(store.revision(), revision + 2);
    EXPECT_NE(store.snapshot(), view);
    ASSERT_EQ(store.presets().size(), 2u);
    EXPECT_EQ(store.snapshot()->presets(), store.presets());
    // The lib preset, learnt last, is inserted in front, which puts the refreshed app preset at
    // index 1.
    EXPECT_EQ(store.presets()[1].destinationFolder, "apps/moved");

    ASSERT_EQ(view->presets().size(), 1u) << "what was lent does not see the change";
    EXPECT_EQ(view->presets()[0], before);
    EXPECT_EQ(*plan.preset, before);
    // The plan's folder was fixed when it was resolved and keeps the old value.
    EXPECT_EQ(plan.destinationFolder, "apps/app");

    // Once nothing else holds them, the store changes its lists in place again.
    SmartSharePresetMemoryStore alone(defaults());
    // Address of the first element, taken before a change, while no snapshot exists.
    const SmartSharePreset* first = &alone.presets()[0];
    { const auto lentAndReturned = alone.snapshot(); }
    upload(alone, "srv", project("app"), "apps/again");
    // A refresh does not change the list's length, so an unchanged address means the list was
    // edited in place and not copied.
    EXPECT_EQ(&alone.presets()[0], first);
}

TEST_F(SmartShareLearning, UploadsWithoutSignatureOrOnAnotherServerCreatePresets) {
    SmartSharePresetMemoryStore store(defaults());
    // Without a signature nothing can match, so two identical uploads make two presets with the
    // fallback name and category.
    upload(store, "srv", std::nullopt, "x");
    upload(store, "srv", std::nullopt, "x");
    ASSERT_EQ(store.presets().size(), 2u);
    EXPECT_EQ(store.presets()[0].name, "Smart Upload");
    EXPECT_EQ(store.presets()[0].category, "unknown");
    EXPECT_FALSE(store.presets()[0].signature.has_value());

    // The same signature on servers A and B never matches across servers. B's preset is new and
    // goes first.
    upload(store, "A", project("app"), "a");
    upload(store, "B", project("app"), "b");
    ASSERT_EQ(store.presets().size(), 4u);
    EXPECT_EQ(store.presets()[0].serverID, "B");
    EXPECT_EQ(store.presets()[1].destinationFolder, "a");
    // B's upload left A's preset alone: it still has its single evidence entry.
    EXPECT_EQ(store.presets()[1].evidence.size(), 1u);
}

TEST_F(SmartShareLearning, EmptyFolderAndEmptyScriptChoice) {
    SmartSharePresetMemoryStore store(defaults());
    // An empty folder is the server root, for a new preset as for its evidence.
    upload(store, "srv", project("app"), "");
    EXPECT_EQ(store.presets()[0].destinationFolder, "");
    EXPECT_EQ(store.presets()[0].evidence[0].destinationFolder, "");

    // A matched preset takes the empty folder as given, and what ran: the command of the
    // person's own and no script, so the script of the earlier upload does not come back.
    ASSERT_EQ(store.presets()[0].selectedScriptPaths, (Lines{"scripts/build.sh"}));
    // Fields left out of the designated initialiser take their defaults, so draftFolder and all
    // four script fields are empty here. The working directory is set to custom, with its own path
    // in customWorkingDirectory.
    store.learn({.serverID = "srv",
                 .signature = project("app"),
                 .draftPostAction = "unzipThenRun",
                 .workingDirectory = "custom",
                 .customWorkingDirectory = "{extract}/scripts",
                 .deployCommand = "echo",
                 .score = 0.9,
                 .evidence = {"exact tree match"}},
                defaults());
    ASSERT_EQ(store.presets().size(), 1u);
    const SmartSharePreset& p = store.presets()[0];
    EXPECT_EQ(p.destinationFolder, "");
    EXPECT_EQ(p.deployCommand, "echo");
    EXPECT_EQ(p.workingDirectoryRaw, "custom");
    EXPECT_EQ(p.customWorkingDirectory, "{extract}/scripts");
    // The single script path and fingerprint are cleared together with both lists.
    EXPECT_EQ(p.selectedScriptPath, std::nullopt);
    EXPECT_EQ(p.selectedScriptFingerprint, std::nullopt);
    EXPECT_TRUE(p.selectedScriptPaths.empty());
    EXPECT_TRUE(p.selectedScriptFingerprints.empty());
    // A fresh store equals p, so the cleared script fields also survive saving and reloading.
    EXPECT_EQ(SmartSharePresetMemoryStore(defaults()).presets()[0], p) << "as stored";
}

TEST_F(SmartShareLearning, EvidenceIsCappedAtEighty) {
    SmartSharePresetMemoryStore store(defaults());
    // 81 uploads at distinct times into folders f0 to f80 all refresh one preset.
    for (int i = 0; i < 81; ++i) {
        clock.set(1000 + i);
        upload(store, "srv", project("app"), "f" + std::to_string(i));
    }
    ASSERT_EQ(store.presets().size(), 1u);
    const auto& evidence = store.presets()[0].evidence;
    ASSERT_EQ(evidence.size(), 80u);
    // The newest comes first and the oldest, f0, is the one dropped, leaving f80 down to f1.
    EXPECT_EQ(evidence.front().destinationFolder, "f80");
    EXPECT_EQ(evidence.back().destinationFolder, "f1");
    // The cap also holds in the stored form.
    EXPECT_EQ(SmartSharePresetMemoryStore(defaults()).presets()[0].evidence.size(), 80u);
}

TEST_F(SmartShareLearning, MatchNeedsAScoreOfAtLeastPointSevenFour) {
    // Same tree as the upload below (0.42), same path shape (0.22), nothing else: 0.64 plus history.
    ArtifactProjectSignature shared = project("app");
    // Shares only the exact and path digests with shared. The content digest differs and every
    // other field keeps its default.
    ArtifactProjectSignature reference;
    reference.exactDigest = shared.exactDigest;
    reference.pathDigest = shared.pathDigest;
    reference.contentDigest = "different";
    // Per the comments, history lifts 0.64 to 0.715 with three earlier uploads and to 0.76 with
    // five, one either side of 0.74.
    for (std::size_t uploads : {3u, 5u}) {
        SmartSharePreset existing;
        existing.id = "old";
        existing.serverID = "srv";
        existing.signature = reference;
        // Only the number of entries matters, so each entry is an uploaded outcome with empty
        // values.
        existing.evidence.assign(uploads, SmartSharePresetEvidence{"e", Outcome::uploaded, "", 1, {}, 0});
        // Built straight from a preset list and an empty configuration list instead of from
        // defaults.
        SmartSharePresetMemoryStore store({existing}, {});
        upload(store, "srv", shared, "apps");
        // Below the threshold the upload creates a new preset in front of "old".
        if (uploads == 3) {  // 0.715
            ASSERT_EQ(store.presets().size(), 2u);
            EXPECT_NE(store.presets()[0].id, "old");
        } else {  // 0.76
            ASSERT_EQ(store.presets().size(), 1u);
            // Above it, the upload joins old's evidence.
            EXPECT_EQ(store.presets()[0].evidence.size(), uploads + 1);
            EXPECT_EQ(store.presets()[0].signature, reference);  // learning never replaces the fingerprint
        }
    }
}

TEST_F(SmartShareLearning, SetAutomaticPresetCreatesANamedExplicitPreset) {
    SmartSharePresetMemoryStore store(defaults());
    // The script list is trimmed and "RUN.sh" is dropped as a case duplicate of "run.sh". The
    // first remaining path and the first fingerprint become the single selections.
    store.setAutomaticPreset("srv", "", project("tool", "requirements.txt"), "run", "uploadFolder", "", "",
                             {" run.sh", "RUN.sh", "b.sh"}, {"f1"}, defaults());
    ASSERT_EQ(store.presets().size(), 1u);
    const SmartSharePreset& p = store.presets()[0];
    EXPECT_EQ(p.name, "Automatic Python Upload");
    EXPECT_EQ(p.category, "python");
    // The empty folder argument becomes "uploads" on the preset, while the evidence records the
    // folder as given, empty. Learning, by contrast, kept an empty folder as is.
    EXPECT_EQ(p.destinationFolder, "uploads");
    EXPECT_TRUE(p.isExplicitAutomatic);
    EXPECT_EQ(p.selectedScriptPath, "run.sh");
    EXPECT_EQ(p.selectedScriptPaths, (Lines{"run.sh", "b.sh"}));
    EXPECT_EQ(p.selectedScriptFingerprint, "f1");
    ASSERT_EQ(p.evidence.size(), 1u);
    EXPECT_EQ(p.evidence[0].outcome, Outcome::accepted);
    EXPECT_EQ(p.evidence[0].score, 1.0);
    EXPECT_EQ(p.evidence[0].evidence, (Lines{"set as automatic by user"}));
    EXPECT_EQ(p.evidence[0].destinationFolder, "");

    // A signature with no recognised marker gives a name without a category word. It is checked at
    // index 0, where the preset set as automatic sits.
    store.setAutomaticPreset("srv", "x", ArtifactProjectSignature::make({entry("readme")}), "none", "uploadFolder", "",
                             "", {}, {}, defaults());
    EXPECT_EQ(store.presets()[0].name, "Automatic Upload");
}

TEST_F(SmartShareLearning, SetAutomaticPresetPrefersTheExplicitMatchAndMovesItFirst) {
    ArtifactProjectSignature current = project("app");
    // Not explicit, scoring 0.88; explicit, scoring 0.57 with path shape and landmarks.
    ArtifactProjectSignature close = current;
    // close differs from current only in its exact digest. loose also differs in content, has no
    // script fingerprints and has one extra path.
    close.exactDigest = "other";
    ArtifactProjectSignature loose = close;
    loose.contentDigest = "other";
    loose.scriptFingerprints.clear();
    loose.normalizedPaths.push_back("more/x.c");
    SmartSharePreset plain, chosen, unrelated;
    plain.id = "plain";
    plain.serverID = "srv";
    plain.signature = close;
    chosen.id = "chosen";
    chosen.serverID = "srv";
    chosen.signature = loose;
    chosen.isExplicitAutomatic = true;
    chosen.selectedScriptPath = "old.sh";
    chosen.selectedScriptPaths = {"old.sh"};
    chosen.createdAtEpoch = 5;
    unrelated.id = "unrelated";
    unrelated.serverID = "other";
    unrelated.signature = current;
    // These assertions guard the premise: the plain preset scores higher, so picking "chosen" can
    // only come from its explicit flag.
    ASSERT_GT(SmartSharePresetMemoryStore::signatureScore(current, close).score, 0.8);
    ASSERT_LT(SmartSharePresetMemoryStore::signatureScore(current, loose).score, 0.7);

    // The order given is plain, unrelated, chosen. Afterwards chosen is moved to the front and the
    // other two keep their relative order.
    SmartSharePresetMemoryStore store({plain, unrelated, chosen}, {});
    clock.set(3000);
    store.setAutomaticPreset("srv", "dest", current, "unzip", "extractedFolder", "", "", {}, {}, defaults());
    ASSERT_EQ(store.presets().size(), 3u);
    const SmartSharePreset& p = store.presets()[0];
    EXPECT_EQ(p.id, "chosen");
    // Setting automatic replaces the stored signature with the current one, unlike learning, which
    // keeps it.
    EXPECT_EQ(p.signature, current);
    EXPECT_EQ(p.destinationFolder, "dest");
    EXPECT_FALSE(p.selectedScriptPath.has_value());  // cleared by an empty choice
    EXPECT_TRUE(p.selectedScriptPaths.empty());
    // Creation time is kept at 5 while the update time comes from the clock, 3000.
    EXPECT_EQ(p.createdAtEpoch, 5);
    EXPECT_EQ(p.updatedAtEpoch, 3000);
    EXPECT_EQ(store.presets()[1].id, "plain");
    // Only the chosen preset is updated; plain stays not explicit.
    EXPECT_FALSE(store.presets()[1].isExplicitAutomatic);
    EXPECT_EQ(store.presets()[2].id, "unrelated");
}

TEST_F(SmartShareLearning, AutomaticPresetOfOneProjectIsNotAppliedToAnotherWithoutScripts) {
    // Each tree has package.json, ten files src/f0.js to src/f9.js and one extra file, all under
    // its own root folder, and no scripts.
    auto tree = [](const std::string& root, const std::string& extra) {
        std::vector<ArtifactArchiveEntry> entries{entry(root + "/package.json")};
        for (int i = 0; i < 10; ++i) {
            entries.push_back(entry(root + "/src/f" + std::to_string(i) + ".js"));
        }
        entries.push_back(entry(root + "/src/" + extra));
        return ArtifactProjectSignature::make(entries);
    };
    SmartSharePresetMemoryStore store(defaults());
    store.setAutomaticPreset("srv", "apps/a", tree("A", "a.js"), "none", "uploadFolder", "", "", {}, {}, defaults());
    // B shares the marker and ten source files with A but has a different root and extra file. The
    // plan falls back to the given folder and does not auto-apply.
    SmartShareResolvedPlan plan = store.resolve("srv", tree("B", "b.js"), "uploads");
    EXPECT_FALSE(plan.preset.has_value());
    EXPECT_FALSE(plan.shouldAutoApply);
    EXPECT_EQ(plan.destinationFolder, "uploads");
    // The same project is still recognised.
    EXPECT_TRUE(store.resolve("srv", tree("A2", "a.js"), "uploads").shouldAutoApply);
}

TEST_F(SmartShareLearning, AutomaticConfigurationsRefreshInPlaceAndKeepForty) {
    SmartSharePresetMemoryStore store(defaults());
    for (int i = 0; i < 41; ++i) {
        clock.set(1000 + i);
        // Projects p0 to p40 are saved at distinct times. In the server list, " A " is trimmed and
        // then dropped as a case duplicate of "a".
        store.setAutomaticConfiguration(project("p" + std::to_string(i)), "multi", {"a", " A ", "b"}, "a", "all", false,
                                        defaults());
    }
    // The cap is 40: p0, the oldest, is dropped and the newest comes first.
    ASSERT_EQ(store.automaticConfigurations().size(), 40u);
    EXPECT_EQ(store.automaticConfigurations().front().signature, project("p40"));
    EXPECT_EQ(store.automaticConfigurations().back().signature, project("p1"));
    EXPECT_EQ(store.automaticConfigurations().front().selectedServerIDs, (Lines{"a", "b"}));

    // Copied by value because the list is reordered below.
    const SmartShareAutomaticConfiguration before = store.automaticConfigurations()[20];
    clock.set(5000);
    // An equal signature refreshes that entry in place: the count stays 40, the entry moves to the
    // front, and its id and creation time are kept.
    store.setAutomaticConfiguration(before.signature, "single", {"b"}, "b", "oneByOne", true, defaults());
    ASSERT_EQ(store.automaticConfigurations().size(), 40u);
    const SmartShareAutomaticConfiguration& after = store.automaticConfigurations().front();
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.createdAtEpoch, before.createdAtEpoch);
    EXPECT_EQ(after.updatedAtEpoch, 5000);
    EXPECT_EQ(after.serverModeRaw, "single");
    EXPECT_TRUE(after.preferRegularForLinkedDeployment);

    SmartSharePresetMemoryStore reloaded(defaults());
    EXPECT_EQ(reloaded.automaticConfigurations(), store.automaticConfigurations());
    // A reloaded store looks a configuration up by its signature alone.
    auto resolved = reloaded.resolveAutomaticConfiguration(before.signature);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->id, before.id);
}

// Two shares at once, each with the memory as it was when it started: each change is saved into
// the memory as stored then, so neither undoes the other's, while each store keeps showing what
// it loaded plus its own changes.
TEST_F(SmartShareLearning, ChangesOfTwoStoresLoadedTogetherAreAllKept) {
    // Both stores load the same empty memory before either changes anything.
    SmartSharePresetMemoryStore first(defaults());
    SmartSharePresetMemoryStore second(defaults());
    upload(first, "a", project("app"), "apps/app");
    upload(second, "b", project("web"), "sites/web");
    second.setAutomaticPreset("b", "sites/web", project("web"), "unzip", "extractedFolder", "", "", {}, {}, defaults());
    first.setAutomaticConfiguration(project("app"), "single", {"a"}, "a", "all", true, defaults());
    second.setAutomaticConfiguration(project("web"), "single", {"b"}, "b", "all", true, defaults());
    // The same project on the same server: the second upload refreshes the first one's preset.
    upload(second, "a", project("app"), "apps/again");

    SmartSharePresetMemoryStore stored(defaults());
    // The learnt b preset and the one set automatic for it are a single preset, so two presets
    // remain in all.
    ASSERT_EQ(stored.presets().size(), 2u);
    EXPECT_EQ(stored.presets()[0].serverID, "b");
    EXPECT_TRUE(stored.presets()[0].isExplicitAutomatic);
    EXPECT_EQ(stored.presets()[1].serverID, "a");
    EXPECT_EQ(stored.presets()[1].destinationFolder, "apps/again");
    EXPECT_EQ(stored.presets()[1].evidence.size(), 2u) << "both uploads";
    // Each store's configuration survives the other's save.
    EXPECT_EQ(stored.automaticConfigurations().size(), 2u);

    // What each share shows is what it loaded and did itself.
    ASSERT_EQ(first.presets().size(), 1u);
    EXPECT_EQ(first.presets()[0].serverID, "a");
    EXPECT_EQ(first.automaticConfigurations().size(), 1u);
    // second shows its b preset and the a preset its own upload created.
    EXPECT_EQ(second.presets().size(), 2u);
}

// A stored list in a form the memory cannot read is moved to a key of its own before anything is
// saved under its key, and the change starts that list anew; the other list is kept as stored.
TEST_F(SmartShareLearning, AnUnreadableStoredListIsSetAsideNotWrittenOver) {
    // Saves one configuration before the presets key is spoiled.
    SmartSharePresetMemoryStore loaded(defaults());
    loaded.setAutomaticConfiguration(project("app"), "single", {"a"}, "a", "all", true, defaults());
    // A number where serverID must be a string.
    const std::string unreadable = R"([{"serverID": 7}])";
    defaults().set(SmartSharePresetMemoryStore::presetsKey,
                   platform::PropertyList(platform::PropertyList::Data(unreadable.begin(), unreadable.end())));
    // The problem text gives the record's position, counting from 1, and the failing field.
    EXPECT_EQ(SmartSharePresetMemoryStore::readProblem(defaults(), SmartSharePresetMemoryStore::presetsKey),
              "record 1 of the list: The data couldn't be read because it isn't in the correct format. (serverID)");

    // learn returns what it had to set aside before saving.
    const std::vector<SetAsideSetting> setAside = loaded.learn({.serverID = "a",
                                                                .draftFolder = "apps",
                                                                .signature = project("app"),
                                                                .draftPostAction = "none",
                                                                .workingDirectory = "uploadFolder",
                                                                .score = 0.4},
                                                               defaults());
    // Only the presets key is set aside; the readable configurations list is not.
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(setAside[0].key, SmartSharePresetMemoryStore::presetsKey);
    EXPECT_EQ(setAside[0].keptUnder, std::string(SmartSharePresetMemoryStore::presetsKey) + ".unreadable");
    const auto kept = defaults().data(setAside[0].keptUnder);
    ASSERT_TRUE(kept);
    // The unreadable bytes are kept unchanged under the new key.
    EXPECT_EQ(std::string(kept->begin(), kept->end()), unreadable);
    SmartSharePresetMemoryStore stored(defaults());
    // The presets list starts anew with just the learnt preset, while the stored configuration is
    // kept.
    ASSERT_EQ(stored.presets().size(), 1u);
    EXPECT_EQ(stored.automaticConfigurations().size(), 1u);

    // At a share's start: moved away at once, the key left empty, a readable list left alone.
    defaults().set(SmartSharePresetMemoryStore::automaticConfigurationsKey, platform::PropertyList("not data"));
    // Called without a store, as at a share's start.
    const std::vector<SetAsideSetting> atStart = SmartSharePresetMemoryStore::setAsideUnreadable(defaults());
    ASSERT_EQ(atStart.size(), 1u);
    EXPECT_EQ(atStart[0].problem, "it holds text, not the data of a JSON list");
    // The key is removed outright.
    EXPECT_FALSE(defaults().object(SmartSharePresetMemoryStore::automaticConfigurationsKey));
    EXPECT_EQ(SmartSharePresetMemoryStore(defaults()).presets().size(), 1u);
    // A second pass finds nothing left to set aside.
    EXPECT_TRUE(SmartSharePresetMemoryStore::setAsideUnreadable(defaults()).empty());
}

}  // namespace
}  // namespace tarvo
