/*
 * Loads the info dictionary from a JSON file and finds resources in a resource folder. The info
 * file is the one $TARVO_BUNDLE_INFO names, else one beside the executable. The resource folder is
 * the one setResourceDirectory set, else $TARVO_RESOURCES_DIR, else one beside the executable.
 * main() builds its Bundle once, on first use.
 */
#include "platform/foundation/Bundle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/Paths.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string infoFilePath() {
    // An empty variable counts as unset.
    if (const char* p = std::getenv("TARVO_BUNDLE_INFO"); p && *p) return p;
    return paths::executableDirectory() + "/" + paths::programName() + ".info.json";
}

Json readInfo() {
    std::ifstream in(infoFilePath(), std::ios::binary);
    if (!in) return Json::object();
    std::ostringstream buffer;
    buffer << in.rdbuf();
    auto parsed = tryParseJson(buffer.str());
    // An unreadable file, bad JSON or a non-object all give an empty dictionary, so every lookup
    // simply misses.
    if (!parsed || !parsed->is_object()) return Json::object();
    return std::move(*parsed);
}

}  // namespace

Bundle::Bundle() : info_(readInfo()) {}

Bundle& Bundle::main() {
    static Bundle bundle;
    return bundle;
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    auto it = info_.find("CFBundleIdentifier");
    if (it == info_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string Bundle::resourceDirectory() const {
    // Worked out on each call, so a changed environment moves resource lookups without reload();
    // only the info dictionary needs reload().
    if (!resourceDir_.empty()) return resourceDir_;
    if (const char* p = std::getenv("TARVO_RESOURCES_DIR"); p && *p) return p;
    return paths::executableDirectory() + "/" + paths::programName() + ".resources";
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view ext) const {
    std::string file(name);
    if (!ext.empty()) {
        file += '.';
        file += ext;
    }
    // Both the bare name and the joined one are checked: name "a" with ext "b" checks "a" and
    // "a.b".
    if (name.empty() || !paths::isSafeFileName(name) || !paths::isSafeFileName(file)) return std::nullopt;
    std::string path = resourceDirectory() + "/" + file;
    std::error_code ec;
    // A folder or a missing entry gives nullopt; the error_code keeps the check from throwing.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

std::vector<std::string> Bundle::resourceFileNames() const {
    std::vector<std::string> names;
    std::error_code ec;
    // The first failing step, such as a missing folder, ends the walk with whatever names were
    // already gathered.
    for (fs::directory_iterator it(resourceDirectory(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void Bundle::setInfoDictionaryForTesting(Json info) { info_ = std::move(info); }

void Bundle::setResourceDirectory(std::string dir) { resourceDir_ = std::move(dir); }

void Bundle::reload() { info_ = readInfo(); }

}  // namespace platform
