/*
 * Builds the share screen's multi-server stack and caches collapsed rows between drawings. fill
 * first drops kept rows for servers that are gone or made under another basis, then groups the
 * servers. For each server it calls makeCompactServerRow, which gathers RowInputs through
 * rowInputs. That returns the kept control when the inputs compare equal, or builds a new one and
 * records it. Each control's action captures the shared ServerRowActions rather than this object,
 * so taps still reach the coordinator after later fills.
 */
#include "TarvoShareExtension/Share/Screen/ServerRows.h"

#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Screen/BadgeText.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIMenu.h"

namespace tarvo::share {

using namespace platform;

namespace {

// Priority 1000 is the required level, so a badge keeps its natural width. The name and context
// labels, at compression resistance 250, give way first.
void holdBadgeWidth(UIView& badge) {
    badge.horizontalHuggingPriority = 1000;
    badge.horizontalCompressionResistance = 1000;
}

// The rows' controls hold the actions themselves, not the part: a row the screen still shows
// acts even once the part that made it is gone.
using Actions = std::shared_ptr<const ServerRowActions>;

// Wraps a closure as an action with an empty title, for addAction or UIButton::make.
std::shared_ptr<UIAction> act(std::function<void()> f) { return UIAction::make("", std::move(f)); }

}  // namespace

// Adds the insets to the label's own natural size. With the default insets, text 20 by 12 becomes
// 34 by 18.
CGSize PaddingLabel::intrinsicContentSize() const {
    const CGSize base = UILabel::intrinsicContentSize();
    return {base.width + insets.left + insets.right, base.height + insets.top + insets.bottom};
}

std::shared_ptr<PaddingLabel> PaddingLabel::make(std::string text) {
    auto label = std::make_shared<PaddingLabel>();
    label->text = std::move(text);
    return label;
}

std::shared_ptr<UILabel> makeServerSectionHeader(std::string text) {
    auto label = UILabel::make(std::move(text));
    label->font = UIFont::systemFont(11, UIFont::Weight::bold);
    label->textColor = UIColor::secondaryLabel();
    label->numberOfLines = 1;
    return label;
}

// A rounded blue pill with the number of scripts the row's draft runs. The rows add it only when
// that number is above zero.
std::shared_ptr<UILabel> makeScriptCountBadge(std::int64_t count) {
    auto badge = PaddingLabel::make(std::to_string(count));
    badge->font = UIFont::systemFont(10, UIFont::Weight::bold);
    badge->textColor = UIColor::systemBlue();
    badge->backgroundColor = UIColor::systemBlue().withAlphaComponent(0.14);
    badge->cornerRadius = 8;
    badge->borderWidth = 1;
    badge->borderColor = UIColor::systemBlue().withAlphaComponent(0.24);
    badge->clipsToBounds = true;
    badge->numberOfLines = 1;
    holdBadgeWidth(*badge);
    return badge;
}

// A grey pill naming where the server's recipe came from. The context line shows it only when
// there is no success evidence.
std::shared_ptr<UILabel> makeRecipeOriginBadge(std::string text) {
    auto badge = PaddingLabel::make(std::move(text));
    badge->font = UIFont::systemFont(9, UIFont::Weight::bold);
    badge->textColor = UIColor::secondaryLabel();
    badge->backgroundColor = UIColor::secondaryLabel().withAlphaComponent(0.10);
    badge->cornerRadius = 8;
    badge->continuousCorners = true;
    badge->clipsToBounds = true;
    badge->numberOfLines = 1;
    holdBadgeWidth(*badge);
    return badge;
}

// successBadgeSymbolName picks the symbol from exact, and the symbol is fixed at 12 by 12 points.
// Accessibility reads the whole stack as one label from successBadgeAccessibilityLabel.
std::shared_ptr<UIView> makeSuccessCountBadge(std::int64_t count, bool exact) {
    auto symbol = UIImageView::make(successBadgeSymbolName(exact));
    symbol->tintColor = UIColor::systemGreen();
    symbol->contentMode = UIImageView::ContentMode::scaleAspectFit;
    symbol->fixedWidth = 12;
    symbol->fixedHeight = 12;
    auto number = UILabel::make(std::to_string(count));
    number->font = UIFont::monospacedDigitSystemFont(10, UIFont::Weight::bold);
    number->textColor = UIColor::systemGreen();
    number->numberOfLines = 1;
    auto badge = UIStackView::horizontal(3, {symbol, number});
    badge->alignment = UIStackView::Alignment::center;
    badge->isLayoutMarginsRelativeArrangement = true;
    badge->layoutMargins = {3, 5, 3, 6};
    badge->backgroundColor = UIColor::systemGreen().withAlphaComponent(0.13);
    badge->cornerRadius = 9;
    badge->continuousCorners = true;
    badge->borderWidth = 1;
    badge->borderColor = UIColor::systemGreen().withAlphaComponent(0.24);
    holdBadgeWidth(*badge);
    badge->isAccessibilityElement = true;
    badge->accessibilityLabel = successBadgeAccessibilityLabel(count, exact);
    return badge;
}

// The actions are moved into one shared, immutable block that every row's closures hold on their
// own.
ServerRows::ServerRows(ServerRowActions actions)
    : actions_(std::make_shared<const ServerRowActions>(std::move(actions))) {}

void ServerRows::fill(UIStackView& stack, const ServerRowsModel& model) {
    // Every view is removed up front. Kept rows are added back as the same objects, so a reused
    // row just returns to the stack.
    stack.removeAllArrangedSubviews();
    // Rows of servers no longer listed, or made for other candidates or another type of share,
    // are not kept.
    std::set<std::string_view> listed;
    // listed holds views of the ids in model.servers, which stay valid for the whole call. Pruning
    // against it drops rows of servers no longer listed.
    for (const auto& server : model.servers) listed.insert(server.id);
    std::erase_if(kept_, [&](const auto& kept) { return listed.count(kept.first) == 0; });
    // A new candidate generation or share type drops every kept row, because their scripts and
    // context were worked out for the old basis.
    if (basis_ != model.basis) {
        kept_.clear();
        basis_ = model.basis;
    }
    // With no servers, only the hint label is shown. The pruning above has already emptied kept_
    // in this case.
    if (model.servers.empty()) {
        auto none = UILabel::make("No servers configured. Add servers in Tarvo Settings first.");
        none->font = UIFont::systemFont(13);
        none->textColor = UIColor::secondaryLabel();
        none->numberOfLines = 0;
        none->role = "noServersLabel";
        stack.addArrangedSubview(none);
        return;
    }
    // Every row is told whether it shows: a kept one may have been folded at the last drawing.
    const auto addRow = [&](const ServerProfile& server, bool selected, bool folded) {
        auto made = makeCompactServerRow(server, selected, model);
        made->hidden = folded;
        stack.addArrangedSubview(made);
    };
    // groupServers splits the servers into selected, recommended and quiet. The deploy-set card is
    // given only the selected group.
    const ServerGroups groups = groupServers(model.servers, model.selected, model.recommends);
    if (actions_->deploySetCard) {
        if (auto card = actions_->deploySetCard(groups.selected)) stack.addArrangedSubview(card);
    }
    // Example: "Selected" with 2 servers becomes "Selected", then kPartSeparator, then "2".
    const auto counted = [](std::string title, std::size_t count) {
        return title + std::string(kPartSeparator) + std::to_string(count);
    };
    if (!groups.selected.empty()) {
        stack.addArrangedSubview(makeServerSectionHeader(counted("Selected", groups.selected.size())));
        for (const auto& s : groups.selected) addRow(s, true, false);
    }
    if (!groups.recommended.empty()) {
        stack.addArrangedSubview(makeServerSectionHeader(counted("Recommended", groups.recommended.size())));
        for (const auto& s : groups.recommended) addRow(s, false, false);
    }
    if (!groups.quiet.empty()) {
        // Quiet rows follow the disclosure even while folded: they are hidden, not left out.
        stack.addArrangedSubview(makeOtherServersDisclosure(groups.quiet.size(), model.otherServersExpanded));
        for (const auto& s : groups.quiet) addRow(s, false, !model.otherServersExpanded);
    }
}

// Gathers everything a compact row shows. Candidates and context are copied from the kept row when
// its draft equals the one draftFor returns now; otherwise candidatesFor and serverContextText
// work them out. Evidence, origin, run state and tint are always read fresh, since they can change
// while the draft stays the same.
ServerRows::RowInputs ServerRows::rowInputs(const ServerProfile& server, bool selected,
                                            const ServerRowsModel& model) const {
    // Initialised from the server, so no profile is made (with a fresh id) only to be replaced.
    RowInputs in{.server = server, .selected = selected, .current = server.id == model.currentServerID};
    Draft rowDraft = model.draftFor(server);
    // Only fill asks, after it has dropped the kept rows of other candidates or type.
    if (auto kept = kept_.find(server.id); kept != kept_.end() && kept->second.inputs.draft == rowDraft) {
        in.candidates = kept->second.inputs.candidates;
        in.context = kept->second.inputs.context;
    } else {
        in.candidates = model.candidatesFor(rowDraft);
        in.context = serverContextText(rowDraft, in.candidates.empty(), compactScriptSummary(rowDraft, in.candidates),
                                       defaultKind(model.basis.typeKey));
    }
    in.evidence = model.evidenceFor(server.id, in.candidates);
    // Origin is looked up only when there is no evidence; the context line shows one of the two
    // badges, never both.
    if (!in.evidence) in.origin = model.originFor(server.id);
    if (auto state = model.runStates.find(server.id); state != model.runStates.end()) in.runState = state->second;
    // Only the current row carries the Plan tint, so a tint change makes only that row unequal to
    // its kept copy.
    if (in.current) in.planTint = model.currentPlanTint;
    // The draft is moved in last, after every lookup that read rowDraft.
    in.draft = std::move(rowDraft);
    return in;
}

std::shared_ptr<UIControl> ServerRows::makeCompactServerRow(const ServerProfile& server, bool selected,
                                                            const ServerRowsModel& model) {
    // Whether a row is expanded is not part of RowInputs. So expanded rows are removed from the
    // cache and rebuilt at each drawing.
    const bool expanded = model.expanded.count(server.id) != 0;
    RowInputs inputs = rowInputs(server, selected, model);
    if (expanded) {
        // The detail of an expanded row reads more of the screen than the inputs: always built anew.
        kept_.erase(server.id);
    } else if (auto kept = kept_.find(server.id); kept != kept_.end() && kept->second.inputs == inputs) {
        // The same control object comes back, and fill's addRow resets its hidden flag.
        return kept->second.row;
    }
    const bool current = inputs.current;
    const std::vector<ArtifactShellCandidate>& candidates = inputs.candidates;
    const std::string label = server.displayLabel();
    // Closures capture this shared pointer, not this, so a tap after ServerRows is destroyed still
    // reaches the actions.
    const Actions actions = actions_;

    auto select = UIButtonConfiguration::plain();
    select.image = selected ? "checkmark.circle.fill" : "circle";
    select.imageColor = selected ? UIColor::systemBlue() : UIColor::secondaryLabel();
    select.contentInsets = UIEdgeInsets::all(4);
    auto selectButton = UIButton::make(select);
    selectButton->role = roles::serverSelect(server.id);
    selectButton->accessibilityLabel = (selected ? "Remove " : "Add ") + label;
    selectButton->fixedWidth = 28;
    // The select button passes false for expandOnSelect; a tap on the row's body passes true.
    selectButton->addAction(act([actions, id = server.id] {
                                if (actions->select) actions->select(id, false);
                            }),
                            UIControlEvents::touchUpInside);

    auto name = UILabel::make(label);
    name->font = UIFont::systemFont(14, UIFont::Weight::semibold);
    name->textColor = UIColor::label();
    name->numberOfLines = 1;
    // At 250, a long name truncates before the badges (1000) shrink.
    name->horizontalCompressionResistance = 250;
    auto titleLine = UIStackView::horizontal(6, {name});
    titleLine->alignment = UIStackView::Alignment::center;
    if (!candidates.empty())
        titleLine->addArrangedSubview(makeScriptCountBadge(static_cast<std::int64_t>(candidates.size())));
    titleLine->addArrangedSubview(UIView::make());

    auto textColumn =
        UIStackView::vertical(3, {titleLine, makeServerContextLine(server.id, inputs.context, inputs.evidence,
                                                                   inputs.origin, inputs.runState, expanded)});
    // The text column ignores touches, so a tap on the name, context or script list goes to the
    // row control.
    textColumn->userInteractionEnabled = false;
    if (!candidates.empty()) {
        auto list = UIStackView::vertical(2);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            // Scripts are numbered from 1 in candidate order; the second, for example, reads "2",
            // two spaces, then its display name.
            auto line = UILabel::make(std::to_string(i + 1) + "  " + candidateDisplayName(candidates[i]));
            line->font = UIFont::monospacedSystemFont(11, UIFont::Weight::medium);
            line->textColor = UIColor::label();
            line->numberOfLines = 2;
            line->lineBreakMode = NSLineBreakMode::byTruncatingMiddle;
            list->addArrangedSubview(line);
        }
        textColumn->addArrangedSubview(list);
    }

    auto plan = UIButtonConfiguration::tinted();
    plan.title = "Plan";
    plan.image = "slider.horizontal.3";
    plan.imagePadding = 4;
    plan.buttonSize = UIButtonConfiguration::Size::mini;
    plan.contentInsets = UIEdgeInsets{5, 8, 5, 8};
    // Only the current row has a tint, set in rowInputs. Its title is drawn white.
    plan.baseBackgroundColor = inputs.planTint.value_or(UIColor::tertiarySystemGroupedBackground());
    plan.baseForegroundColor = current ? UIColor::white() : UIColor::label();
    auto planButton = UIButton::make(plan);
    planButton->role = roles::serverPlan(server.id);
    planButton->accessibilityLabel = "Configure " + label;
    planButton->horizontalHuggingPriority = 1000;
    planButton->addAction(act([actions, id = server.id] {
                              if (actions->openPlan) actions->openPlan(id);
                          }),
                          UIControlEvents::touchUpInside);

    auto chevron = UIButtonConfiguration::plain();
    chevron.image = expanded ? "chevron.up" : "chevron.down";
    chevron.imageColor = UIColor::secondaryLabel();
    chevron.contentInsets = UIEdgeInsets::all(4);
    auto chevronButton = UIButton::make(chevron);
    chevronButton->role = roles::serverExpand(server.id);
    chevronButton->accessibilityLabel = (expanded ? "Collapse " : "Expand ") + label;
    chevronButton->fixedWidth = 30;
    chevronButton->addAction(act([actions, id = server.id] {
                                 if (actions->toggleExpansion) actions->toggleExpansion(id);
                             }),
                             UIControlEvents::touchUpInside);

    auto rowLine = UIStackView::horizontal(7, {selectButton, textColumn, planButton, chevronButton});
    rowLine->alignment = UIStackView::Alignment::center;
    auto body = UIStackView::vertical(7, {rowLine});
    // The detail factory runs only for expanded rows. Those are never cached, so it runs at every
    // drawing of such a row.
    if (expanded && actions->detail) {
        if (auto detail = actions->detail(server.id, inputs.draft, inputs.planTint)) body->addArrangedSubview(detail);
    }

    auto made = UIControl::make();
    made->role = roles::serverRow(server.id);
    made->layoutMargins = UIEdgeInsets::all(8);
    made->addSubview(body);
    body->edgesInSuperview = UIEdgeInsets::all(8);
    made->backgroundColor =
        current ? UIColor::systemBlue().withAlphaComponent(0.10) : UIColor::secondarySystemGroupedBackground();
    made->cornerRadius = 14;
    made->continuousCorners = true;
    // A selected server shows a 1-point blue border; the current server shows a light blue fill.
    made->borderWidth = selected ? 1 : 0;
    made->borderColor = UIColor::systemBlue().withAlphaComponent(0.28);
    made->accessibilityIdentifier = server.id;
    // A tap on the row outside its buttons selects the server and asks for expansion.
    made->addAction(act([actions, id = server.id] {
                        if (actions->select) actions->select(id, true);
                    }),
                    UIControlEvents::touchUpInside);
    // The inputs are moved into the cache only after every use above. Only collapsed rows are
    // stored.
    if (!expanded) kept_.insert_or_assign(server.id, KeptRow{std::move(inputs), made});
    return made;
}

// Shows at most one badge, with evidence taking precedence over origin, then the run state. The
// run state is red when runStateIsFailure says so. An expanded row gives the context two lines
// instead of one.
std::shared_ptr<UIStackView> ServerRows::makeServerContextLine(
    const std::string& serverID, const std::string& context,
    const std::optional<std::pair<std::int64_t, bool>>& evidence, const std::optional<std::string>& origin,
    const std::string& runState, bool expanded) {
    auto label = UILabel::make(context);
    label->font = UIFont::monospacedSystemFont(11, UIFont::Weight::regular);
    label->textColor = UIColor::secondaryLabel();
    label->numberOfLines = expanded ? 2 : 1;
    label->lineBreakMode = NSLineBreakMode::byTruncatingMiddle;
    label->horizontalCompressionResistance = 250;
    auto line = UIStackView::horizontal(5, {label});
    line->alignment = UIStackView::Alignment::center;
    if (evidence) {
        line->addArrangedSubview(makeSuccessCountBadge(evidence->first, evidence->second));
    } else if (origin) {
        line->addArrangedSubview(makeRecipeOriginBadge(*origin));
    }
    if (!runState.empty()) {
        auto run = UILabel::make(runState);
        run->font = UIFont::systemFont(10, UIFont::Weight::medium);
        run->textColor = runStateIsFailure(runState) ? UIColor::systemRed() : UIColor::secondaryLabel();
        run->numberOfLines = 1;
        run->lineBreakMode = NSLineBreakMode::byTruncatingTail;
        run->horizontalCompressionResistance = 250;
        // The role includes the server id, so each row's run-state label can be found separately.
        run->role = "serverRunState:" + serverID;
        line->addArrangedSubview(run);
    }
    return line;
}

// The title counts the quiet servers: 3 gives "Other servers", the separator, then "3". The
// subtitle and chevron flip with expanded. Like the rows, the action captures actions_, not this.
std::shared_ptr<UIButton> ServerRows::makeOtherServersDisclosure(std::size_t count, bool expanded) const {
    auto configuration = UIButtonConfiguration::tinted();
    configuration.title = "Other servers" + std::string(kPartSeparator) + std::to_string(count);
    configuration.subtitle = expanded ? "Hide quiet targets" : "Show quiet targets";
    configuration.image = expanded ? "chevron.up" : "chevron.down";
    configuration.imagePlacement = UIButtonConfiguration::ImagePlacement::trailing;
    configuration.imagePadding = 8;
    configuration.titleAlignment = UIButtonConfiguration::TitleAlignment::leading;
    configuration.contentInsets = UIEdgeInsets{9, 12, 9, 12};
    auto button = UIButton::make(configuration, act([actions = actions_] {
                                     if (actions->toggleOtherServers) actions->toggleOtherServers();
                                 }));
    button->role = std::string(roles::otherServersDisclosure);
    button->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::fill;
    return button;
}

}  // namespace tarvo::share
