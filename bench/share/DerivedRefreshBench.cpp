// One derived refresh of the share screen in multi mode with 200 configured servers, all
// selected and each with a recommendation reply and a resolved draft, and an insight with 500
// shell candidates: the pass that runs after every change (texts, send state, mood over every
// target server, the artifact card's rail), then the server stack rebuilt with its 200 rows,
// which the selection changes run next (once as after an edit, where rows whose draft did not
// change are kept, once from scratch). A frame lasts 16 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/Share/Insight/ArtifactInsightScan.h"
#include "TarvoShareExtension/Share/Insight/RecipeEvidence.h"
#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Screen/ServerRows.h"
#include "platform/foundation/Url.h"
#include "tests/share/ShareTestEnvironment.h"
#include "tests/share/ShareTestSupport.h"

namespace {

using platform::Json;
using platform::PropertyList;
using tarvo::share::Draft;

constexpr int kServers = 200;
constexpr int kCandidates = 500;
constexpr int kEntries = 4000;

std::string scriptPath(int i) { return "site/scripts/step-" + std::to_string(i) + ".sh"; }

// The shared project, made once (kept under the temporary folder): kCandidates scripts under
// site/scripts among kEntries files, the others deeper so that the listing keeps every script.
const std::string& siteArchive() {
    static const std::string path = [] {
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("tarvo-derived-refresh-bench-" + std::to_string(kCandidates));
        const std::filesystem::path archive = root / "site.zip";
        if (std::filesystem::exists(archive)) return archive.string();
        const std::filesystem::path folder = root / "project";
        const std::filesystem::path site = folder / "site";
        std::filesystem::create_directories(site / "scripts");
        for (int i = 0; i < kCandidates; ++i)
            std::ofstream(site / "scripts" / ("step-" + std::to_string(i) + ".sh")) << "echo " << i;
        for (int i = 0; i < kEntries - kCandidates; ++i) {
            const auto dir = site / "assets" / ("group" + std::to_string(i / 100)) / "parts";
            if (i % 100 == 0) std::filesystem::create_directories(dir);
            std::ofstream(dir / ("file" + std::to_string(i) + ".txt")) << i;
        }
        const tarvo::TempItem item =
            tarvo::archiveDirectoryToTemp(platform::URL::fileURL(folder.string()), "site.zip", root.string());
        std::filesystem::rename(item.url.path(), archive);
        std::filesystem::remove_all(folder);
        return archive.string();
    }();
    return path;
}

// Every server's recommendation reply: 50 of the scripts with their runs, suggested.
Json recommendationReply() {
    Json recommendations = Json::array();
    for (int i = 0; i < 50; ++i) {
        Json r = Json::object();
        r["scriptPath"] = scriptPath(i * 7);
        r["score"] = 100;
        r["evidence"] = Json::array({"ran here"});
        r["successfulRunCount"] = i;
        r["failedRunCount"] = 0;
        recommendations.push_back(std::move(r));
    }
    Json reply = Json::object();
    reply["ok"] = true;
    reply["decision"] = "suggest";
    reply["exactMatch"] = false;
    reply["recommendations"] = std::move(recommendations);
    reply["destinations"] = Json::array();
    return reply;
}

// The share of the project in multi mode, every server selected as the last share left it, each
// with the stored draft that runs one of the scripts (as a selection writes it, its command too)
// and with the loopback server's reply.
struct Bench {
    Bench() {
        const tarvo::share::ArtifactInsight scanned = tarvo::share::inspectArtifact(
            tarvo::TempItem{platform::URL::fileURL(siteArchive()), "site.zip", "application/zip"});
        Json servers = Json::array();
        PropertyList::Array selected;
        std::vector<Draft> drafts;
        for (int i = 0; i < kServers; ++i) {
            const std::string id = "server-" + std::to_string(i);
            servers.push_back(env.server(id, "Server " + std::to_string(i)));
            selected.emplace_back(id);
            const std::string script = scriptPath(static_cast<int>(std::hash<std::string>{}(id) % 350));
            for (const auto& candidate : scanned.baseShellCandidates) {
                if (candidate.path == script)
                    drafts.push_back(tarvo::share::draftBySelecting({candidate}, Draft{}, id));
            }
        }
        env.setServers(servers);
        env.storeDrafts(drafts);
        env.appGroupDefaults().set("share.lastServerId", PropertyList(std::string("server-0")));
        env.appGroupDefaults().set("share.serverMode", PropertyList(std::string("multi")));
        env.appGroupDefaults().set("share.multiServerIds", PropertyList(selected));
        env.server()->setRecommendation(recommendationReply());
        auto& c = *env.start({platform::NSItemProvider::contentsOf(siteArchive())});

        // What is measured stands on this state: say so when the share did not reach it.
        const auto share = c.snapshot();
        if (drafts.size() != kServers)
            problem = "the archive lacks scripts";
        else if (share_test::shownInsight(c).shellCandidates.size() != kCandidates)
            problem = "the scan did not list every script";
        else if (share.selectedServerIDs.size() != kServers)
            problem = "not every server is selected";
        else if (c.projectInsight().recommendations().size() != kServers)
            problem = "not every server replied";
        for (std::size_t i = 0; problem.empty() && i < share.servers.size(); ++i) {
            if (c.drafts().rowDraft(share.servers[i]).selectedScriptPaths != drafts[i].selectedScriptPaths) {
                problem = "a server's draft does not run its script";
            }
        }
    }
    share_test::ShareTestEnvironment env{share_test::ShareTestEnvironment::Options{.loopbackServer = true}};
    std::string problem;
};

void BM_DerivedRefresh200Servers500Candidates(benchmark::State& state) {
    Bench b;
    if (!b.problem.empty()) return state.SkipWithError(b.problem.c_str());
    auto& c = b.env.controller();
    for (auto _ : state) share_test::redraw(c);
    state.counters["servers"] = static_cast<double>(c.snapshot().servers.size());
    state.counters["candidates"] = static_cast<double>(share_test::shownInsight(c).shellCandidates.size());
}
BENCHMARK(BM_DerivedRefresh200Servers500Candidates)->Unit(benchmark::kMillisecond);

void BM_ServerStackRebuild200Servers(benchmark::State& state) {
    Bench b;
    if (!b.problem.empty()) return state.SkipWithError(b.problem.c_str());
    auto& c = b.env.controller();
    // No linked deployment: of the drawing's model the rows take only the lock of a linked
    // deployment's targets.
    const tarvo::share::ShareScreenModel model;
    for (auto _ : state) c.rebuildMultiServerStack(model);
    state.counters["rows"] = static_cast<double>(
        share_test::control<platform::UIStackView>(c, "multiServerStack")->arrangedSubviews().size());
}
BENCHMARK(BM_ServerStackRebuild200Servers)->Unit(benchmark::kMillisecond);

// The same rebuild with nothing kept from the last one, as after new candidates: every row's
// scripts, texts and views worked out anew (a new index of the candidates drops the kept rows).
void BM_ServerStackRebuild200ServersFromScratch(benchmark::State& state) {
    Bench b;
    if (!b.problem.empty()) return state.SkipWithError(b.problem.c_str());
    auto& c = b.env.controller();
    // The rows part as the share draws it, made anew for every pass: nothing is kept from the
    // last one. The facts are the share's, as the controller hands them over.
    std::size_t rows = 0;
    const auto share = c.snapshot();
    for (auto _ : state) {
        tarvo::share::ServerRows fresh({});
        auto stack = platform::UIStackView::make();
        fresh.fill(*stack,
                   tarvo::share::ServerRowsModel{
                       .servers = share.servers,
                       .selected = share.selectedServerIDs,
                       .expanded = share.expandedServerIDs,
                       .otherServersExpanded = share.otherServersExpanded,
                       .currentServerID = share.draft.serverId,
                       .runStates = c.serverRunStates(),
                       .currentPlanTint = c.currentShareMood().tint,
                       .basis = {},
                       .recommends = [&](const tarvo::ServerProfile& s) { return c.serverHasRecommendation(s); },
                       .draftFor = [&](const tarvo::ServerProfile& s) { return c.drafts().rowDraft(s); },
                       .candidatesFor =
                           [&](const tarvo::share::Draft& d) {
                               return c.projectInsight().shownFor(share.draft.serverId).selected(d);
                           },
                       .evidenceFor =
                           [&](const std::string& id, const std::vector<tarvo::ArtifactShellCandidate>& selected) {
                               return c.recipeSuccessEvidence(id, selected);
                           },
                       .originFor =
                           [&](const std::string& id) {
                               return tarvo::share::recipeOriginSummary(c.drafts().planFor(id),
                                                                        c.drafts().recipeEdited(id),
                                                                        c.drafts().recipeAutoApplied(id));
                           },
                   });
        rows = stack->arrangedSubviews().size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ServerStackRebuild200ServersFromScratch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
