// One derived refresh of the share screen in multi mode with 200 configured servers, all
// selected and each with a recommendation reply and a resolved draft, and an insight with 500
// shell candidates: the pass that runs after every change (texts, send state, mood over every
// target server, the artifact card's rail, the server stack's 200 rows, most of them kept); a tap
// on a row's chevron, which a person makes and which the drawing answers with that row made anew;
// and the rows part filling the stack from scratch, as after new candidates, where every row's
// scripts, texts and views are worked out anew. A frame lasts 16 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/Share/Insight/ArtifactInsightScan.h"
#include "TarvoShareExtension/Share/Insight/RecipeEvidence.h"
#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Screen/ServerRows.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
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
        // Every row shows its server's script: what the rows are drawn from is the stored drafts.
        for (std::size_t i = 0; problem.empty() && i < share.servers.size(); ++i) {
            const auto row = share_test::viewNamed(c, tarvo::share::roles::serverRow(share.servers[i].id));
            const std::string& script = drafts[i].selectedScriptPaths.front();
            const std::string name = script.substr(script.rfind('/') + 1);
            const std::vector<std::string> texts = share_test::shownTexts(*row);
            if (std::none_of(texts.begin(), texts.end(),
                             [&](const std::string& t) { return t.find(name) != std::string::npos; }))
                problem = "a server's row does not show its script";
        }
    }
    share_test::ShareTestEnvironment env{share_test::ShareTestEnvironment::Options{.loopbackServer = true}};
    // Each server's stored draft, in list order.
    std::vector<Draft> drafts;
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

// A tap on one row's chevron, opening and closing it in turn: the handler and the drawing that
// follows, in which that row is made anew and the others are kept.
void BM_ServerRowTap200Servers(benchmark::State& state) {
    Bench b;
    if (!b.problem.empty()) return state.SkipWithError(b.problem.c_str());
    auto& c = b.env.controller();
    const std::string chevron = tarvo::share::roles::serverExpand(c.snapshot().servers[7].id);
    for (auto _ : state) b.env.driver().tap(chevron);
    state.counters["rows"] = static_cast<double>(
        share_test::control<platform::UIStackView>(c, "multiServerStack")->arrangedSubviews().size());
}
BENCHMARK(BM_ServerRowTap200Servers)->Unit(benchmark::kMillisecond);

// The rows part with nothing kept from the last fill, as after new candidates: every row's
// scripts, texts and views worked out anew. Its facts are the share's: the servers and the
// selection, the stored drafts, the insight as the screen shows it and each server's reply.
void BM_ServerStackRebuild200ServersFromScratch(benchmark::State& state) {
    Bench b;
    if (!b.problem.empty()) return state.SkipWithError(b.problem.c_str());
    const auto share = b.env.controller().snapshot();
    const tarvo::share::ProjectInsight& insight = b.env.controller().projectInsight();
    const tarvo::share::ShownInsight& shown = insight.shownFor(share.draft.serverId);
    std::map<std::string, Draft> drafts;
    for (const auto& d : b.drafts) drafts[d.serverId] = d;
    const std::map<std::string, std::string> noRuns;
    std::size_t rows = 0;
    for (auto _ : state) {
        tarvo::share::ServerRows fresh({});
        auto stack = platform::UIStackView::make();
        fresh.fill(
            *stack,
            tarvo::share::ServerRowsModel{
                .servers = share.servers,
                .selected = share.selectedServerIDs,
                .expanded = share.expandedServerIDs,
                .otherServersExpanded = share.otherServersExpanded,
                .currentServerID = share.draft.serverId,
                .runStates = noRuns,
                .currentPlanTint = platform::UIColor::systemBlue(),
                .basis = {},
                .recommends = [](const tarvo::ServerProfile&) { return true; },
                .draftFor = [&](const tarvo::ServerProfile& s) { return drafts.at(s.id); },
                .candidatesFor = [&](const Draft& d) { return shown.selected(d); },
                .evidenceFor =
                    [&](const std::string& id, const std::vector<tarvo::ArtifactShellCandidate>& selected) {
                        auto evidence = tarvo::share::recipeSuccessEvidence(insight.recommendationFor(id), selected);
                        return evidence ? std::optional(std::pair(evidence->count, evidence->exact)) : std::nullopt;
                    },
            });
        rows = stack->arrangedSubviews().size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ServerStackRebuild200ServersFromScratch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
