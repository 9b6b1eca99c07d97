/*
 * Builds the texts and card states of a linked deployment from decoded tickets and the current
 * selection, which is a set of target ids. preselectedLinkedTargetIDs seeds that set with the
 * approvable targets, eligibleLinkedTargets narrows it back to approvable ones in ticket order for
 * the approval questions, and linkedTargetPresentation sorts each target into one of four looks
 * that linkedTargetCapsule turns into a card. Titles fall back from label to server name, and
 * reply names from label to id. No state is kept between calls.
 */
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentText.h"

#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace {

// Separator of the detail and deploy-set lines, a middle dot with a space on each side.
constexpr std::string_view kDot = " \u00B7 ";
constexpr std::string_view kArrow = " \u2192 ";

// Shared by the approval message and the target detail, so both show an empty destination the same
// way: action "deploy" with destination "" gives "deploy → server root".
std::string actionAndDestination(const NVKLinkedExecution& execution) {
    return execution.action + std::string(kArrow) +
           (execution.destination.empty() ? std::string("server root") : execution.destination);
}

}  // namespace

std::string linkedDeploymentSubtitle(const NVKLinkedDeployment& deployment) {
    return "change " + deployment.changeId + "\nbatch " + deployment.batchId +
           "\nApproval dispatches this immutable Ostrel batch. With Return Result enabled, success types a compact "
           "confirmation and any terminal error drops the complete run.log into the source NVK browser.";
}

std::string unreadableDeploymentTicketText(const std::optional<std::string>& malformed) {
    // Without a reason the fixed text comes back unchanged; a reason such as validDeployment's
    // "target t1 is listed twice" is set between the two fixed phrases.
    if (!malformed) return std::string(kUnreadableDeploymentTicketText);
    return "NVK deployment context could not be read: the ticket is malformed, " + *malformed +
           ". This share will remain a legacy Tarvo handoff.";
}

std::string linkedDeploymentStatus(std::size_t targetCount) {
    // The plural follows targetCount alone: 0 gives "targets", 1 gives "target", 2 gives
    // "targets".
    return "Linked to " + std::to_string(targetCount) + " exact deployment target" + (targetCount == 1 ? "" : "s") +
           ".";
}

std::set<std::string> preselectedLinkedTargetIDs(const NVKLinkedDeployment& deployment) {
    std::set<std::string> ids;
    for (const auto& target : deployment.targets) {
        // Only approvable targets enter the starting selection, so a waiting target starts
        // unselected.
        if (target.canApprove) ids.insert(target.id);
    }
    return ids;
}

std::string replyTicketDisplayName(const NVKInteractionReplyTicket& reply) {
    return reply.targetLabel.empty() ? reply.targetId : reply.targetLabel;
}

std::string returnResultLabelText(const NVKInteractionReplyTicket& reply) {
    return "Return result to " + replyTicketDisplayName(reply) +
           "\nSuccess types a compact confirmation. Failure drops the complete run.log.";
}

std::vector<NVKLinkedTarget> eligibleLinkedTargets(const NVKLinkedDeployment& deployment,
                                                   const std::set<std::string>& selected) {
    std::vector<NVKLinkedTarget> eligible;
    for (const auto& target : deployment.targets) {
        // Both tests are needed, because the selection may hold the id of a target that cannot be
        // approved, and linkedTargetCapsule shows such a waiting target as selected. Walking
        // deployment.targets rather than the set keeps ticket order instead of the set's sorted
        // order.
        if (target.canApprove && selected.count(target.id) != 0) eligible.push_back(target);
    }
    return eligible;
}

std::string linkedApprovalTitle(std::size_t ordinal, std::size_t total) {
    return "Deploy " + std::to_string(ordinal) + " of " + std::to_string(total) + "?";
}

std::string linkedApprovalMessage(const NVKLinkedTarget& target) {
    std::string message = target.serverName + "\n" + actionAndDestination(target.execution);
    // Trimmed, so a command of only blanks adds no line.
    const std::string command = platform::text::trimmed(target.execution.command);
    if (!command.empty()) message += "\n" + command;
    return message;
}

std::string linkedDispatchedStatus(std::size_t dispatched, std::size_t total) {
    // The plural follows the dispatched count, not the total: 1 of 3 gives "Dispatched 1/3 exact
    // target", 0 of 3 gives "Dispatched 0/3 exact targets".
    return "Dispatched " + std::to_string(dispatched) + "/" + std::to_string(total) + " exact target" +
           (dispatched == 1 ? "" : "s");
}

std::string linkedDispatchSuccessText(bool returnResult, const std::optional<NVKInteractionReplyTicket>& reply) {
    // Both are needed: returnResult without a reply ticket gives the plain text.
    if (returnResult && reply) {
        return "NVK batch dispatched. The terminal result will return to " + replyTicketDisplayName(*reply) + ".";
    }
    return "NVK batch dispatched.";
}

std::string linkedDeploymentFailureText(std::string_view description) {
    return "Linked deployment failed: " + std::string(description);
}

LinkedTargetPresentation linkedTargetPresentation(const NVKLinkedTarget& target,
                                                  const std::set<std::string>& selected) {
    // The state test comes first, so a succeeded target shows as done whether or not it is
    // selected or approvable. A target that cannot be approved is then waiting, whatever the
    // selection holds.
    if (target.state == "succeeded") return LinkedTargetPresentation::done;
    if (!target.canApprove) return LinkedTargetPresentation::waiting;
    return selected.count(target.id) != 0 ? LinkedTargetPresentation::chosen : LinkedTargetPresentation::notChosen;
}

LinkedTargetCapsule linkedTargetCapsule(const NVKLinkedTarget& target, const std::set<std::string>& selected,
                                        bool locked) {
    LinkedTargetCapsule capsule;
    switch (linkedTargetPresentation(target, selected)) {
        case LinkedTargetPresentation::done: capsule = {"Done", "checkmark.seal.fill", true, true}; break;
        case LinkedTargetPresentation::chosen: capsule = {"Selected", "checkmark.circle.fill", true, false}; break;
        case LinkedTargetPresentation::notChosen: capsule = {"Add", "circle", false, false}; break;
        case LinkedTargetPresentation::waiting:
            // A waiting card's title is the target's own state text, and it is prominent only when
            // its id is in the selection.
            capsule = {target.state, "clock.badge.checkmark", selected.count(target.id) != 0, false};
            break;
    }
    // A done target that can still be approved stays tappable.
    capsule.enabled = target.canApprove && !locked;
    return capsule;
}

std::string linkedTargetTitle(const NVKLinkedTarget& target) {
    // An empty label gives the server name, even if that is empty too.
    return target.label.empty() ? target.serverName : target.label;
}

std::string linkedTargetDispatchLabel(const NVKLinkedTarget& target) {
    const std::string title = linkedTargetTitle(target);
    // The server name is trimmed before the comparison. It is added in parentheses only when it is
    // non-empty and differs from the title: label "Target t1" with server "Alpha" gives "Target t1
    // (Alpha)", and no label gives just the server name.
    const std::string server = platform::text::trimmed(target.serverName);
    if (server.empty() || server == title) return title;
    return title + " (" + server + ")";
}

std::string linkedTargetDetail(const NVKLinkedTarget& target) {
    std::string detail = target.serverName + std::string(kDot) + actionAndDestination(target.execution);
    const std::string command = platform::text::trimmed(target.execution.command);
    if (!command.empty()) detail += std::string(kDot) + command;
    // The required flag always closes the line, after the optional command.
    detail += std::string(kDot) + (target.required ? "required" : "optional");
    return detail;
}

std::string linkedTargetAccessibilityLabel(const NVKLinkedTarget& target, const LinkedTargetCapsule& capsule) {
    const std::string title = linkedTargetTitle(target);
    // Reads, for example, "Alpha, Selected". A capsule with an empty title, such as a waiting
    // target whose state text is empty, falls back to the state.
    return (title.empty() ? target.serverName : title) + ", " + (capsule.title.empty() ? target.state : capsule.title);
}

std::string deploySetTitle(std::size_t selectedCount) { return "Deploy set \u00B7 " + std::to_string(selectedCount); }

std::string deploySetSubtitle(const std::vector<std::string>& selectedLabels) {
    // An empty selection shows a prompt rather than an empty line.
    if (selectedLabels.empty()) return "Select at least one server. Last choice is remembered.";
    std::string subtitle;
    for (const auto& label : selectedLabels) {
        // The separator goes only between labels: ["A", "B"] gives "A · B".
        if (!subtitle.empty()) subtitle += kDot;
        subtitle += label;
    }
    return subtitle;
}

}  // namespace tarvo::share
