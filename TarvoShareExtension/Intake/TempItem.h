#pragma once
// One shared item turned into a file of the extension's temporary directory.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TarvoShareExtension/Intake/LeftOutMember.h"
#include "TarvoShareExtension/Intake/RenamedMember.h"
#include "platform/foundation/Url.h"

namespace tarvo {

struct TempItem {
    platform::URL url;        // where the temporary file lies
    std::string filename;     // the name the item travels under (not necessarily the file's own)
    std::string contentType;  // a MIME type
    // What of the shared item the file does not hold (a folder's links, unreadable files...),
    // by name.
    std::vector<LeftOutMember> leftOut;
    // What of it arrives under another name than it has on disk (a folder's members).
    std::vector<RenamedMember> renamed;
    // The permission bits the file arrives with on a server (within 0777: never a set-id bit):
    // a shared file's own, an archive's no wider than any file it holds. None for what the
    // share wrote itself (a note, a link, data): the server gives it its usual mode.
    std::optional<std::uint32_t> permissions;
    bool operator==(const TempItem&) const = default;
};

}  // namespace tarvo
