// The share screen's model as a pure function of the share's facts: the status line's
// precedence, what shows for each kind of send, and the server controls.
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Screen/ShareScreenModel.h"

namespace {

using namespace tarvo::share;

// Upload draft with server id "a" and the given recipe; every other field is left at its default.
Draft uploadWith(PostUploadAction recipe) {
    Draft d;
    d.serverId = "a";
    d.action = ShareAction::upload;
    d.postUploadAction = recipe;
    return d;
}

// Baseline facts for one item on one server out of two. f.draft stores the caller's draft by
// address, so the draft must outlive the facts.
ShareScreenFacts factsFor(const Draft& draft) {
    ShareScreenFacts f;
    f.draft = &draft;
    f.serverCount = 2;
    f.itemCount = 1;
    f.targetCount = 1;
    f.addressedServers = 1;
    f.idleStatus = "Alpha · server root · no script";
    f.dockSummary = "site.zip · Upload → Alpha";
    return f;
}

// The cases show the status precedence, highest first: cancelled, then a busy send status, then a
// notice, then empty items (worded for a linked batch). The idle line comes last, with the
// left-out and then renamed summaries placed on lines above it.
TEST(ShareScreenModel, TheStatusSaysOneThingInOrder) {
    const Draft draft = uploadWith(PostUploadAction::none);
    struct Case {
        const char* name;
        // Captureless lambdas in the table convert to this plain function pointer.
        void (*change)(ShareScreenFacts&);
        std::string status;
    } cases[] = {
        {"idle", [](ShareScreenFacts&) {}, "Alpha · server root · no script"},
        {"left out, before the line", [](ShareScreenFacts& f) { f.leftOutSummary = "Left out: a.lnk"; },
         "Left out: a.lnk\nAlpha · server root · no script"},
        {"renamed, before the line", [](ShareScreenFacts& f) { f.renamedSummary = "Renamed: a\\b"; },
         "Renamed: a\\b\nAlpha · server root · no script"},
        {"left out, then renamed",
         [](ShareScreenFacts& f) {
             f.leftOutSummary = "Left out: a.lnk";
             f.renamedSummary = "Renamed: a\\b";
         },
         "Left out: a.lnk\nRenamed: a\\b\nAlpha · server root · no script"},
        {"no items", [](ShareScreenFacts& f) { f.itemCount = 0; }, "Nothing to share."},
        {"no items for a linked batch",
         [](ShareScreenFacts& f) {
             f.itemCount = 0;
             f.linked = true;
         },
         "Choose one or more exact targets."},
        {"a notice stands over the idle line",
         [](ShareScreenFacts& f) {
             f.notice = "Remembered.";
             f.leftOutSummary = "Left out: a.lnk";
             f.renamedSummary = "Renamed: a\\b";
         },
         "Remembered."},
        {"a send under way over a notice",
         [](ShareScreenFacts& f) {
             f.busy = true;
             f.sendStatus = "Uploading 1/1…";
             f.notice = "Remembered.";
         },
         "Uploading 1/1…"},
        {"cancelled over everything",
         [](ShareScreenFacts& f) {
             f.cancelled = true;
             f.busy = true;
             f.sendStatus = "Uploading 1/1…";
             f.notice = "Remembered.";
         },
         "Cancelled."},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh baseline facts, so no change leaks into the next.
        ShareScreenFacts f = factsFor(draft);
        c.change(f);
        EXPECT_EQ(shareScreenModel(f).status, c.status) << c.name;
    }
}

// Each row gives the expected hidden flags for one recipe. Emit shows only emit fields. Uploads
// show the upload fields and the artifact card. Command controls appear only for run, and the
// notification disclosure for unzip and run.
TEST(ShareScreenModel, WhatShowsForEachRecipe) {
    struct Case {
        const char* name;
        Draft draft;
        bool emitHidden, uploadHidden, commandHidden, notifyHidden, artifactHidden, makeAutomaticHidden;
    } cases[] = {
        {"emit", Draft{}, false, true, true, true, true, true},
        {"plain upload", uploadWith(PostUploadAction::none), true, false, true, true, false, false},
        {"upload + unzip", uploadWith(PostUploadAction::unzip), true, false, true, false, false, false},
        {"upload + run", uploadWith(PostUploadAction::run), true, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const ShareScreenModel m = shareScreenModel(factsFor(c.draft));
        EXPECT_EQ(m.emitFieldsHidden, c.emitHidden) << c.name;
        EXPECT_EQ(m.uploadFieldsHidden, c.uploadHidden) << c.name;
        EXPECT_EQ(m.commandControlsHidden, c.commandHidden) << c.name;
        EXPECT_EQ(m.notificationDisclosureHidden, c.notifyHidden) << c.name;
        EXPECT_EQ(m.artifactCardHidden, c.artifactHidden) << c.name;
        EXPECT_EQ(m.makeAutomaticHidden, c.makeAutomaticHidden) << c.name;
    }
    // A persistent run asks when it is ready, and a rule that takes a value shows its field.
    Draft persistent = uploadWith(PostUploadAction::run);
    persistent.expectedLifetime = tarvo::ShareExpectedLifetime::persistent;
    EXPECT_FALSE(shareScreenModel(factsFor(persistent)).readinessHidden);
    EXPECT_TRUE(shareScreenModel(factsFor(persistent)).readinessValueHidden);
    persistent.readinessRule.kind = tarvo::ShareReadinessRule::Kind::logContains;
    EXPECT_FALSE(shareScreenModel(factsFor(persistent)).readinessValueHidden);
    // Choosing the custom folder shows the custom folder field.
    persistent.deployWorkingDirectory = PostUploadWorkingDirectory::custom;
    EXPECT_FALSE(shareScreenModel(factsFor(persistent)).customFolderHidden);
}

// Single mode shows the server button and hides the stack and dispatch. Multi mode reverses that,
// with the segments set to 1 for multi and one-by-one.
TEST(ShareScreenModel, ServerControlsFollowTheModeAndALinkedBatch) {
    const Draft draft = uploadWith(PostUploadAction::none);
    ShareScreenFacts f = factsFor(draft);
    ShareScreenModel single = shareScreenModel(f);
    EXPECT_FALSE(single.serverButtonHidden);
    EXPECT_TRUE(single.serverStackHidden);
    EXPECT_TRUE(single.dispatchHidden);
    EXPECT_EQ(single.serverModeSegment, 0);
    EXPECT_EQ(single.serversSectionTitle, "Servers");

    f.serverMode = ServerMode::multi;
    f.dispatchMode = MultiDispatchMode::oneByOne;
    ShareScreenModel multi = shareScreenModel(f);
    EXPECT_TRUE(multi.serverButtonHidden);
    EXPECT_FALSE(multi.serverStackHidden);
    EXPECT_FALSE(multi.dispatchHidden);
    EXPECT_EQ(multi.serverModeSegment, 1);
    EXPECT_EQ(multi.dispatchSegment, 1);

    // A linked batch hides the mode control, the emit and upload fields and the artifact card, and
    // retitles the section. Dispatch appears only with more than one target.
    f.linked = true;
    f.linkedTargets = 1;
    ShareScreenModel linked = shareScreenModel(f);
    EXPECT_TRUE(linked.serverModeHidden);
    EXPECT_TRUE(linked.dispatchHidden) << "one target: nothing to dispatch one by one";
    EXPECT_FALSE(linked.linkedCardHidden);
    EXPECT_TRUE(linked.emitFieldsHidden && linked.uploadFieldsHidden && linked.artifactCardHidden);
    EXPECT_EQ(linked.serversSectionTitle, "EXACT OSTREL TARGETS");
    f.linkedTargets = 3;
    EXPECT_FALSE(shareScreenModel(f).dispatchHidden);
    // The enabled rules are the one rule for each control: a batch under way locks the fallback.
    f.busy = true;
    EXPECT_FALSE(shareScreenModel(f).enabled.regularDeployEnabled);
    EXPECT_FALSE(shareScreenModel(f).enabled.sendEnabled);
}

}  // namespace
