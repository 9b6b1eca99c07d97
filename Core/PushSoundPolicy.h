#pragma once
// Which sound a push plays: the user's sound map and default token from the app group, the
// push's own sound key and standard sound name, and the sound files the program carries.
// Nothing here fails: every missing or unreadable input falls back to a default. What was
// there but could not be used (settings that cannot be read, a sound map that is no map) is
// told in problems, when given, so that the person learns why a push plays the default.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/usernotifications/UNNotificationSound.h"

namespace tarvo {

struct PushSoundPolicy {
    // A null store reads as a store without settings.
    using Store = const platform::UserDefaults*;

    // The stored map when it is a JSON object with at least one usable member (stored as its
    // JSON text, or as a dictionary), else the built-in one; never empty.
    static std::map<std::string, std::string> soundMap(Store store, std::vector<std::string>* problems = nullptr);
    // "default", "none", a sound file name, or nullopt for no token ("", "null").
    static std::optional<std::string> normalizeToken(const std::optional<std::string>& raw);
    // The stored default token, trimmed, or "default"; not normalised.
    static std::string defaultToken(Store store, std::vector<std::string>* problems = nullptr);
    // The first source that yields a token: the map's entry for the sound key, the explicit
    // token, the map's entry for the kind, then the default token. When the push falls to a
    // default token that names a sound the given bundle does not hold, that is told in problems
    // (the push then plays the system's default sound, as without the setting).
    static std::optional<std::string> resolveToken(const std::optional<std::string>& explicitToken,
                                                   const std::optional<std::string>& soundKey,
                                                   const std::optional<std::string>& fallbackKind, Store store,
                                                   std::vector<std::string>* problems = nullptr,
                                                   const platform::Bundle* sounds = nullptr);
    // The sound file a name stands for in the bundle's resource folder: the file of exactly
    // that name, else the file whose name without its extension is the name ("chime" finds
    // chime.caf, "alert.old" finds alert.old.caf). Where several have that name with different
    // extensions, the first in byte order wins (chime.aiff before chime.caf before chime.wav), so
    // the same folder always gives the same sound whatever order the system lists it in. Only
    // a bare file name can name one: anything with "/", "\", NUL, or that is "." or "..", names
    // nothing.
    static std::optional<std::string> resourceFileName(std::string_view fileName, const platform::Bundle& bundle);
    // True when resourceFileName finds a file.
    static bool bundleHasResource(std::string_view fileName, const platform::Bundle& bundle);
    // The sound for a token, named by its file in full; nullopt means silence.
    static std::optional<platform::UNNotificationSound> notificationSound(const std::optional<std::string>& tokenRaw,
                                                                          const platform::Bundle& bundle);
};

}  // namespace tarvo
