#pragma once
// A stored setting the share cannot read (a form it does not know, a value written by something
// else) is never written over: it is kept, as it was, under a key of its own, and the person is
// told which setting, why and where it went. The smart-share memory and the remembered drafts
// both do this before they store anything of their own under the key.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/UserDefaults.h"

namespace tarvo {

struct SetAsideSetting {
    std::string key;        // where the value was
    std::string keptUnder;  // where it is now
    std::string problem;    // why it could not be read

    bool operator==(const SetAsideSetting&) const = default;
};

// Added to the key: "share.serverDrafts.json.unreadable", then ".unreadable.2" and so on when an
// earlier one is kept already.
inline constexpr std::string_view kSetAsideSuffix = ".unreadable";

// Moves what key holds to the first free key of key + kSetAsideSuffix (..., ".2", ...) inside the
// transaction and leaves key empty; nothing when key holds nothing.
std::optional<SetAsideSetting> setAside(platform::UserDefaults::Transaction& transaction, std::string_view key,
                                        std::string problem);

// The line that tells it: the setting <key> of <group> cannot be read: <problem>; it is kept as
// it was under <keptUnder>. Without a group name the group's words are left out.
std::string setAsideNotice(const SetAsideSetting& setting, std::string_view group);

}  // namespace tarvo
