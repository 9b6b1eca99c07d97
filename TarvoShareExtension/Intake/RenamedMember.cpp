#include "TarvoShareExtension/Intake/RenamedMember.h"

#include <algorithm>

#include "TarvoShareExtension/Intake/LeftOutMember.h"
#include "platform/foundation/Text.h"

namespace tarvo {

std::string travellingName(std::string_view onDisk) {
    std::string name(onDisk);
    if (!platform::text::isValidUTF8(name)) name = platform::text::fromUTF32(platform::text::toUTF32(name));
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    }
    return name;
}

std::string travellingItemName(std::string_view onDisk, std::vector<RenamedMember>& renamed) {
    std::string name = travellingName(onDisk);
    if (name != onDisk) renamed.push_back({displayName(onDisk), name});
    return name;
}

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
