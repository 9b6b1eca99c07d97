#include "TarvoShareExtension/Intake/LeftOutMember.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/filesystem/FileSystemError.h"
#include "platform/foundation/ErrorInfo.h"

namespace tarvo {

namespace {

// The length of the valid UTF-8 sequence at the start of s, 0 when there is none.
std::size_t validSequenceLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    std::uint32_t min;
    std::uint32_t value;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string displayName(std::string_view onDisk) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(onDisk.size());
    while (!onDisk.empty()) {
        // A control character would act on the line that shows it: it is shown as its byte.
        const auto first = static_cast<std::uint8_t>(onDisk.front());
        const bool control = first < 0x20 || first == 0x7F;
        if (const std::size_t n = control ? 0 : validSequenceLength(onDisk); n > 0) {
            out.append(onDisk.substr(0, n));
            onDisk.remove_prefix(n);
            continue;
        }
        const auto b = static_cast<std::uint8_t>(onDisk.front());
        out += "\\x";
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
        onDisk.remove_prefix(1);
    }
    return out;
}

bool isPermissionDenial(const std::exception& error) {
    const auto* e = dynamic_cast<const platform::NSError*>(&error);
    if (!e) return false;
    const bool posixDenied = e->domain() == platform::kPOSIXErrorDomain && (e->code() == EACCES || e->code() == EPERM);
    const bool fileDenied =
        e->domain() == platform::kCocoaErrorDomain &&
        (e->code() == platform::kFileReadNoPermissionError || e->code() == platform::kFileWriteNoPermissionError);
    return posixDenied || fileDenied;
}

LeftOutMember leftOutItem(std::string name, const std::exception& error) {
    if (isPermissionDenial(error)) return {std::move(name), std::string(kLeftOutUnreadable)};
    return {std::move(name), platform::describeError(error)};
}

void mergeLeftOut(std::vector<LeftOutMember>& into, const std::vector<LeftOutMember>& more) {
    for (const auto& member : more) {
        if (std::find(into.begin(), into.end(), member) == into.end()) into.push_back(member);
    }
}

std::string leftOutCount(const std::vector<LeftOutMember>& members) {
    const auto folders = static_cast<std::size_t>(
        std::count_if(members.begin(), members.end(), [](const LeftOutMember& m) { return m.name.ends_with('/'); }));
    const std::size_t files = members.size() - folders;
    auto counted = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (folders == 0) return counted(files, "file", "files");
    if (files == 0) return counted(folders, "folder", "folders");
    return counted(files, "file", "files") + " and " + counted(folders, "folder", "folders");
}

std::string leftOutSummary(const std::vector<LeftOutMember>& members, std::size_t shown) {
    if (members.empty()) return "";
    std::string text = leftOutCount(members) + " left out: ";
    const std::size_t named = std::min(members.size(), std::max<std::size_t>(shown, 1));
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) text += ", ";
        text += members[i].name + " (" + members[i].reason + ")";
    }
    if (named < members.size()) text += ", and " + std::to_string(members.size() - named) + " more";
    return text;
}

}  // namespace tarvo
