/*
 * Moves a stored setting that cannot be read aside, within a defaults transaction, to a free key
 * of its own, and formats the line that tells the person about it.
 */
#include "TarvoShareExtension/SetAsideSetting.h"

namespace tarvo {

std::optional<SetAsideSetting> setAside(platform::UserDefaults::Transaction& transaction, std::string_view key,
                                        std::string problem) {
    std::optional<std::string> keptUnder = transaction.copyToFreeKey(key, kSetAsideSuffix);
    // Nothing to set aside means the key is left exactly as it was.
    if (!keptUnder) return std::nullopt;
    // The key is removed only after the copy has succeeded.
    transaction.removeObject(key);
    return SetAsideSetting{std::string(key), std::move(*keptUnder), std::move(problem)};
}

std::string setAsideNotice(const SetAsideSetting& setting, std::string_view group) {
    std::string line = "the setting " + setting.key;
    if (!group.empty()) line += " of " + std::string(group);
    return line + " cannot be read: " + setting.problem + "; it is kept as it was under " + setting.keptUnder;
}

}  // namespace tarvo
