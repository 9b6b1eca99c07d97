#include "Core/PushSoundPolicy.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "Core/PushSoundConfig.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

namespace tarvo {

namespace {

using platform::text::lowercased;
using platform::text::trimmed;

void tell(std::vector<std::string>* problems, std::string problem) {
    if (problems && std::find(problems->begin(), problems->end(), problem) == problems->end()) {
        problems->push_back(std::move(problem));
    }
}

// A setting as stored; a settings read never stops a push: what cannot be read counts as absent,
// and is told.
std::optional<platform::PropertyList> readSetting(PushSoundPolicy::Store store, const char* key,
                                                  std::vector<std::string>* problems) {
    if (!store) return std::nullopt;
    try {
        return store->object(key);
    } catch (const std::exception& e) {
        tell(problems, std::string(e.what()) + "; its sound settings are not used");
        return std::nullopt;
    }
}

std::string readText(PushSoundPolicy::Store store, const char* key, std::vector<std::string>* problems) {
    const auto value = readSetting(store, key, problems);
    if (!value) return {};
    return platform::UserDefaults::stringFrom(*value).value_or(std::string());
}

// The text the platform gives for a decoded JSON value: a text as itself, numbers as their
// digits, booleans as 1 or 0 (they decode as numbers).
std::string describeJsonValue(const platform::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_number_integer() && value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_float()) {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value.get<double>());
        return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    if (value.is_null()) return "<null>";
    return platform::encodeCompact(value);
}

std::optional<std::string> mappedToken(const std::map<std::string, std::string>& map,
                                       const std::optional<std::string>& key) {
    if (!key) return std::nullopt;
    const std::string k = trimmed(*key);
    if (k.empty()) return std::nullopt;
    auto it = map.find(k);
    if (it == map.end()) return std::nullopt;
    return PushSoundPolicy::normalizeToken(it->second);
}

// Only a plain name inside the resource folder: never a path, never the folder or its parent.
bool isBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

std::map<std::string, std::string> PushSoundPolicy::soundMap(Store store, std::vector<std::string>* problems) {
    const auto stored = readSetting(store, kPushSoundMapJSONKey, problems);
    if (!stored) return PushSoundDefaults::defaultSoundMap();
    auto unusable = [&](const std::string& why) {
        tell(problems, std::string("the sound map ") + kPushSoundMapJSONKey + " cannot be used: " + why +
                           "; the built-in map is used");
        return PushSoundDefaults::defaultSoundMap();
    };
    // The map's JSON text, as the Tarvo app stores it, or the object itself, as a key named
    // "...JSON" invites writing it (tarvo-defaults write ... --json).
    platform::Json object;
    if (stored->asDictionary()) {
        object = stored->toPlainJson();
    } else if (const auto* text = stored->asString()) {
        const std::string raw = trimmed(*text);
        if (raw.empty()) return PushSoundDefaults::defaultSoundMap();
        auto parsed = platform::tryParseJson(raw);
        if (!parsed) return unusable("it is not JSON");
        if (!parsed->is_object()) return unusable("it is not a JSON object");
        object = std::move(*parsed);
    } else {
        return unusable(stored->asArray() ? "it is a list, not a JSON object" : "it is not a JSON object");
    }
    std::map<std::string, std::string> map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::string key = trimmed(it.key());
        std::string value = trimmed(describeJsonValue(it.value()));
        if (!key.empty() && !value.empty()) map[std::move(key)] = std::move(value);
    }
    // No member at all asks for nothing of its own; members that are all blank are a mistake.
    if (map.empty()) {
        if (object.empty()) return PushSoundDefaults::defaultSoundMap();
        return unusable("every name or sound in it is blank");
    }
    return map;
}

std::optional<std::string> PushSoundPolicy::normalizeToken(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    std::string token = trimmed(*raw);
    if (token.empty()) return std::nullopt;
    const std::string lower = lowercased(token);
    if (lower == "null") return std::nullopt;
    if (lower == "none" || lower == "silent" || lower == "off" || lower == "0" || lower == "false") return "none";
    if (lower == "default") return "default";
    return token;
}

std::string PushSoundPolicy::defaultToken(Store store, std::vector<std::string>* problems) {
    std::string token = trimmed(readText(store, kPushSoundDefaultKey, problems));
    return token.empty() ? std::string("default") : token;
}

std::optional<std::string> PushSoundPolicy::resolveToken(const std::optional<std::string>& explicitToken,
                                                         const std::optional<std::string>& soundKey,
                                                         const std::optional<std::string>& fallbackKind, Store store,
                                                         std::vector<std::string>* problems,
                                                         const platform::Bundle* sounds) {
    const auto map = soundMap(store, problems);
    if (auto token = mappedToken(map, soundKey)) return token;
    if (auto token = normalizeToken(explicitToken)) return token;
    if (auto token = mappedToken(map, fallbackKind)) return token;
    auto token = normalizeToken(defaultToken(store, problems));
    // A default sound the program does not carry was the person's choice for every push: it
    // is named, rather than left to sound like a default nobody set.
    if (token && sounds && *token != "default" && *token != "none" && !resourceFileName(*token, *sounds)) {
        tell(problems, std::string("the default sound ") + kPushSoundDefaultKey +
                           " cannot be used: there is no sound \"" + *token + "\" in " + sounds->resourceDirectory() +
                           "; the system's default sound plays");
    }
    return token;
}

std::optional<std::string> PushSoundPolicy::resourceFileName(std::string_view fileName,
                                                             const platform::Bundle& bundle) {
    const std::string name = trimmed(fileName);
    if (!isBareFileName(name)) return std::nullopt;
    try {
        const auto dot = name.rfind('.');
        if (dot == std::string::npos) {
            if (bundle.pathForResource(name, "")) return name;
        } else {
            // Split at the last dot; a name that starts or ends with it could only be matched
            // inexactly (any file of that type, or the name without its dot), so it names nothing.
            const std::string_view base = std::string_view(name).substr(0, dot);
            const std::string_view ext = std::string_view(name).substr(dot + 1);
            if (base.empty() || ext.empty()) return std::nullopt;
            if (bundle.pathForResource(base, ext)) return name;
        }
        // The name without its extension; the listing is in byte order, so the first wins.
        for (const auto& file : bundle.resourceFileNames()) {
            const auto fileDot = file.rfind('.');
            if (fileDot != std::string::npos && fileDot + 1 < file.size() &&
                std::string_view(file).substr(0, fileDot) == name) {
                return file;
            }
        }
    } catch (const std::exception&) {}
    return std::nullopt;
}

bool PushSoundPolicy::bundleHasResource(std::string_view fileName, const platform::Bundle& bundle) {
    return resourceFileName(fileName, bundle).has_value();
}

std::optional<platform::UNNotificationSound> PushSoundPolicy::notificationSound(
    const std::optional<std::string>& tokenRaw, const platform::Bundle& bundle) {
    const std::string token = normalizeToken(tokenRaw).value_or("default");
    const std::string lower = lowercased(token);
    if (lower == "default") return platform::UNNotificationSound::defaultSound();
    if (lower == "none") return std::nullopt;
    if (auto file = resourceFileName(token, bundle)) return platform::UNNotificationSound::soundNamed(*file);
    return platform::UNNotificationSound::defaultSound();
}

}  // namespace tarvo
