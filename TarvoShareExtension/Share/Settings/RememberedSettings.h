#pragma once
// The remembered choices a share steers by (the server chosen last in single mode, the servers of
// a multi send, the last server, and a project's mode and servers), read once for the share and
// then kept as they were read, apart from the share's own changes. Another share running at the
// same time on the same settings home writes the same keys for its own project and servers; were
// they read again at every change, that share's choice would move this one to its server.
//
// A key is read from the store the first time it is asked for (a project's keys once the
// project is known) and written through here, so what this share chooses is what it reads back.
// A value this share already holds is not written again: the screen stores at every keystroke,
// and a share that did not change a choice leaves what another share stored meanwhile.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvo::share {

class RememberedSettings {
public:
    explicit RememberedSettings(std::shared_ptr<platform::UserDefaults> defaults = nullptr)
        : defaults_(std::move(defaults)) {}

    // The value as this share first read it, or as it last wrote it.
    std::optional<platform::PropertyList> object(std::string_view key);
    // The same with the defaults' conversion to a string.
    std::optional<std::string> string(std::string_view key);
    // Writes the value to the store and keeps it; nothing is written when this share holds that
    // value for the key already. True when it was written.
    bool set(std::string_view key, const platform::PropertyList& value);

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::map<std::string, std::optional<platform::PropertyList>, std::less<>> read_;
};

}  // namespace tarvo::share
