#include "TarvoShareExtension/Intake/RenamedMember.h"

#include <algorithm>

namespace tarvo {

void mergeRenamed(std::vector<RenamedMember>& into, const std::vector<RenamedMember>& more) {
    for (const auto& member : more) {
        if (std::find(into.begin(), into.end(), member) == into.end()) into.push_back(member);
    }
}

std::string renamedSummary(const std::vector<RenamedMember>& members, std::size_t shown) {
    if (members.empty()) return "";
    std::string text =
        std::to_string(members.size()) + (members.size() == 1 ? " name changes" : " names change") + " on the way: ";
    const std::size_t named = std::min(members.size(), std::max<std::size_t>(shown, 1));
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) text += ", ";
        text += members[i].name + " arrives as " + members[i].arrivesAs;
    }
    if (named < members.size()) text += ", and " + std::to_string(members.size() - named) + " more";
    return text;
}

}  // namespace tarvo
