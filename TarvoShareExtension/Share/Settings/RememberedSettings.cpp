/*
 * Caches each key the first time it is read from defaults_, and stores there what this share
 * writes, so later reads return the cached value and never the store's newer contents.
 */
#include "TarvoShareExtension/Share/Settings/RememberedSettings.h"

namespace tarvo::share {

std::optional<platform::PropertyList> RememberedSettings::object(std::string_view key) {
    // A key that was read once returns its cached value, even when that value is an absent one.
    if (auto known = read_.find(key); known != read_.end()) return known->second;
    std::optional<platform::PropertyList> value = defaults_ ? defaults_->object(key) : std::nullopt;
    // An absent value is cached too, so a missing key is not asked of the store again.
    read_.emplace(std::string(key), value);
    return value;
}

std::optional<std::string> RememberedSettings::string(std::string_view key) {
    const std::optional<platform::PropertyList> value = object(key);
    return value ? platform::UserDefaults::stringFrom(*value) : std::nullopt;
}

bool RememberedSettings::set(std::string_view key, const platform::PropertyList& value) {
    // Only a key already held with an equal value skips the write; a key never read is always
    // written.
    if (auto known = read_.find(key); known != read_.end() && known->second == value) return false;
    if (defaults_) defaults_->set(key, value);
    read_.insert_or_assign(std::string(key), value);
    return true;
}

}  // namespace tarvo::share
