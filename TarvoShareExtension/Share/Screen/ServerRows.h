#pragma once
// The rows of the multi-server stack: the deploy-set card, the servers grouped (selected,
// recommended, then the quiet ones folded behind an "Other servers" disclosure, each group in
// stored order) and one compact row for each: select button, name, script count, context line
// with its success or origin badge and run state, the scripts its draft runs, Plan and the
// chevron, and the detail of an expanded row.
//
// It keeps the collapsed rows it made with the inputs they were made from, and hands a row back
// unchanged while its inputs are the same: an edit changes one server's row at most, and making
// every row anew at each drawing was most of its cost. The scripts and context of a row depend
// only on its draft, the candidates and the share's type, so they are worked out again only when
// the draft changed; everything kept is dropped when the candidates or the type change
// (ServerRowsBasis).
//
// It reads no controller: each drawing hands it the facts (ServerRowsModel) and the stack to
// fill; a tap goes back through ServerRowActions, which also make what only the coordinator
// can (an expanded row's detail, the deploy-set card). Which rows are expanded and whether the
// quiet servers show are the screen's choices and come with the facts. Main queue only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/Share/Model/ArtifactInsight.h"
#include "TarvoShareExtension/Share/Model/Draft.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIStackView.h"

namespace tarvo::share {

// A label with inner margins (top 3, left 7, bottom 3, right 7 unless changed): the text is
// drawn inside the bounds less the margins, and the margins add to its natural size. The rows'
// badges are made of it.
class PaddingLabel : public platform::UILabel {
public:
    PaddingLabel() = default;
    static std::shared_ptr<PaddingLabel> make(std::string text = {});
    platform::UIEdgeInsets insets{3, 7, 3, 7};
    platform::UIEdgeInsets textDrawingInsets() const override { return insets; }
    platform::CGSize intrinsicContentSize() const override;
};

// The pieces of a row and its group headers; each returns a fresh view. Badges never stretch or
// shrink in a row.
std::shared_ptr<platform::UILabel> makeServerSectionHeader(std::string text);
std::shared_ptr<platform::UILabel> makeScriptCountBadge(std::int64_t count);
// A seal for exact evidence, else a check mark, and the count; read as one element.
std::shared_ptr<platform::UIView> makeSuccessCountBadge(std::int64_t count, bool exact);
std::shared_ptr<platform::UILabel> makeRecipeOriginBadge(std::string text);

// What every kept row was made for: the candidates (by the generation of their index) and the
// share's type.
struct ServerRowsBasis {
    std::uint64_t candidateGeneration = 0;
    std::string typeKey;
    bool operator==(const ServerRowsBasis&) const = default;
};

// The facts of one drawing. The references must outlive the call to fill; the functions are
// called while it runs, never later.
struct ServerRowsModel {
    const std::vector<ServerProfile>& servers;  // in stored order
    const std::set<std::string>& selected;
    const std::set<std::string>& expanded;
    bool otherServersExpanded = false;
    std::string currentServerID;                          // the server whose draft is on the screen
    const std::map<std::string, std::string>& runStates;  // by server, from the last send
    std::optional<platform::UIColor> currentPlanTint;     // of the current row's Plan button
    ServerRowsBasis basis;
    std::function<bool(const ServerProfile&)> recommends = [](const ServerProfile&) { return false; };
    // The row's draft: asked once per row and drawing.
    std::function<Draft(const ServerProfile&)> draftFor = [](const ServerProfile& s) {
        Draft d;
        d.serverId = s.id;
        return d;
    };
    // The scripts a draft runs: asked only for a draft no kept row was made from.
    std::function<std::vector<ArtifactShellCandidate>(const Draft&)> candidatesFor = [](const Draft&) {
        return std::vector<ArtifactShellCandidate>{};
    };
    // The runs of the first selected script on the server (count, exact), and else where the
    // server's recipe came from.
    std::function<std::optional<std::pair<std::int64_t, bool>>(const std::string& serverID,
                                                               const std::vector<ArtifactShellCandidate>& selected)>
        evidenceFor = [](const std::string&, const std::vector<ArtifactShellCandidate>&) {
            return std::optional<std::pair<std::int64_t, bool>>{};
        };
    std::function<std::optional<std::string>(const std::string& serverID)> originFor = [](const std::string&) {
        return std::optional<std::string>{};
    };
};

// What the rows ask of the coordinator. Rows outlive the drawing that made them, so these are
// called long after fill returned: they must hold whatever they act on weakly. A missing one
// does nothing (a missing factory adds no view).
struct ServerRowActions {
    // The row was tapped (expandOnSelect) or its select button was.
    std::function<void(const std::string& serverID, bool expandOnSelect)> select;
    std::function<void(const std::string& serverID)> openPlan;
    std::function<void(const std::string& serverID)> toggleExpansion;
    std::function<void()> toggleOtherServers;
    // The detail under an expanded row, for the row's draft; the current row's Plan tint (the
    // drawing's mood) is given with it.
    std::function<std::shared_ptr<platform::UIView>(const std::string& serverID, const Draft& draft,
                                                    const std::optional<platform::UIColor>& planTint)>
        detail;
    // The card above the groups, given the selected servers in stored order.
    std::function<std::shared_ptr<platform::UIView>(const std::vector<ServerProfile>& selected)> deploySetCard;
};

class ServerRows {
public:
    explicit ServerRows(ServerRowActions actions);

    // Empties the stack and fills it for the facts: a line saying there are no servers, else the
    // deploy-set card, the groups' headers and one row per server. Folded rows stay in the
    // stack, hidden, so that a step naming one learns that it is hidden rather than missing.
    void fill(platform::UIStackView& stack, const ServerRowsModel& model);

private:
    // Everything a compact row shows.
    struct RowInputs {
        ServerProfile server;
        bool selected = false;
        bool current = false;
        Draft draft;
        std::vector<ArtifactShellCandidate> candidates;
        std::string context;
        std::optional<std::pair<std::int64_t, bool>> evidence;
        std::optional<std::string> origin;
        std::string runState;
        std::optional<platform::UIColor> planTint;
        bool operator==(const RowInputs&) const = default;
    };
    struct KeptRow {
        RowInputs inputs;
        std::shared_ptr<platform::UIControl> row;
    };

    RowInputs rowInputs(const ServerProfile& server, bool selected, const ServerRowsModel& model) const;
    // A server's compact row: the kept one while its inputs are the same, else made anew.
    std::shared_ptr<platform::UIControl> makeCompactServerRow(const ServerProfile& server, bool selected,
                                                              const ServerRowsModel& model);
    // The line under a row's name: its draft's context, its success or origin badge and the run
    // state of the last send.
    static std::shared_ptr<platform::UIStackView> makeServerContextLine(
        const std::string& serverID, const std::string& context,
        const std::optional<std::pair<std::int64_t, bool>>& evidence, const std::optional<std::string>& origin,
        const std::string& runState, bool expanded);
    std::shared_ptr<platform::UIButton> makeOtherServersDisclosure(std::size_t count, bool expanded) const;

    std::shared_ptr<const ServerRowActions> actions_;
    std::map<std::string, KeptRow> kept_;
    ServerRowsBasis basis_;
};

}  // namespace tarvo::share
