// tarvo-notify: delivers one push through the notification service the way the platform does,
// and prints what the user would see.
//
//   tarvo-notify [REQUEST.json]     (standard input when no file is given, or for "-")
//
// The request is {"title", "subtitle", "body", "userInfo"}, every key optional. The result is
// one JSON object {"title", "subtitle", "body", "sound"} on standard output, where "sound" is
// "default", "none" or "named:<file>". Sounds come from the program's resource folder beside
// the executable, or from $TARVO_SOUNDS_DIR. Bad input: a message on standard error, exit 2.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "TarvoNotificationExtension/NotificationService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileData.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/StandardStreams.h"
#include "platform/foundation/Text.h"
#include "platform/usernotifications/ServiceProblems.h"
#include "platform/usernotifications/UNNotificationServiceExtension.h"

namespace {

constexpr const char* kProgram = "tarvo-notify";
// Far above any push payload the relay can send (a few kilobytes).
constexpr std::size_t kMaxInputBytes = 1 << 20;

struct InputError {
    std::string message;
};

std::string readAll(std::FILE* file, const std::string& name) {
    std::string data;
    char buf[65536];
    errno = 0;
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, file);
        data.append(buf, n);
        if (data.size() > kMaxInputBytes) {
            throw InputError{name + " is larger than " + std::to_string(kMaxInputBytes) + " bytes"};
        }
        if (n < sizeof buf) break;
    }
    if (std::ferror(file)) {
        throw InputError{"cannot read " + name +
                         (errno != 0 ? ": " + std::string(std::strerror(errno)) : std::string())};
    }
    return data;
}

std::string readInput(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) == "-") return readAll(stdin, "standard input");
    const std::string path = argv[1];
    // A named pipe, a device or a folder is refused at once, as the other programs refuse it: a
    // pipe without a writer would otherwise hold the push for ever.
    platform::FileReadProblem problem;
    auto data = platform::readFileContents(path, problem, kMaxInputBytes);
    if (!data) {
        if (problem.tooLarge) throw InputError{path + " is larger than " + std::to_string(kMaxInputBytes) + " bytes"};
        throw InputError{"cannot open " + path + ": " + problem.reason};
    }
    return std::move(*data);
}

const char* jsonTypeName(const platform::Json& v) {
    return v.is_object()    ? "an object"
           : v.is_array()   ? "an array"
           : v.is_string()  ? "text"
           : v.is_boolean() ? "a boolean"
           : v.is_number()  ? "a number"
                            : "null";
}

platform::UNNotificationRequest parseRequest(const std::string& text) {
    auto parsed = platform::tryParseJson(text);
    if (!parsed) throw InputError{"the request is not valid JSON"};
    if (!parsed->is_object()) {
        throw InputError{std::string("the request must be a JSON object, not ") + jsonTypeName(*parsed)};
    }
    platform::UNMutableNotificationContent content;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        const std::string& key = it.key();
        platform::Json& value = it.value();
        if (key == "title" || key == "subtitle" || key == "body") {
            if (!value.is_string()) {
                throw InputError{"\"" + key + "\" must be text, not " + jsonTypeName(value)};
            }
            std::string s = std::move(value.get_ref<std::string&>());
            if (key == "title")
                content.setTitle(std::move(s));
            else if (key == "subtitle")
                content.setSubtitle(std::move(s));
            else
                content.setBody(std::move(s));
        } else if (key == "userInfo") {
            if (!value.is_object()) {
                throw InputError{std::string("\"userInfo\" must be a JSON object, not ") + jsonTypeName(value)};
            }
            content.setUserInfo(std::move(value));
        } else {
            throw InputError{"unknown key \"" + key + "\" (expected title, subtitle, body, userInfo)"};
        }
    }
    return platform::UNNotificationRequest("tarvo-notify", std::move(content));
}

constexpr const char* kUsage = "usage: tarvo-notify [REQUEST.json]   (reads standard input without a file, or for -)\n";

constexpr const char* kHelp =
    "\n"
    "Delivers one push through the notification service and prints what the person would see.\n"
    "\n"
    "The request is a JSON object {\"title\", \"subtitle\", \"body\", \"userInfo\"}, every key\n"
    "optional, read from REQUEST.json or, without it or for -, from standard input. The result is one\n"
    "JSON object {\"title\", \"subtitle\", \"body\", \"sound\"}, where \"sound\" is \"default\", \"none\"\n"
    "or \"named:FILE\". The sound settings come from the app group under $TARVO_HOME (default\n"
    "$XDG_DATA_HOME/tarvo, else ~/.local/share/tarvo; either must be an absolute path): the sound\n"
    "map push.soundMapJSON, as JSON text or an object, and push.soundDefault. Settings that cannot\n"
    "be read or used are named on standard error, and the push plays as without them (a default\n"
    "sound that is not among the sounds: the system's default sound). The sounds come from\n"
    "tarvo-notify.resources/ beside the program, or $TARVO_SOUNDS_DIR.\n"
    "\n"
    "Exit status: 0 delivered, 2 bad usage or a request that cannot be read, 1 anything else\n"
    "(the output not written whole included).\n";

}  // namespace

// Whether what was printed reached standard output whole; if not, says so and gives the status
// to exit with.
int finished(int status) {
    if (auto problem = platform::standardOutputProblem()) {
        std::cerr << kProgram << ": " << *problem << "\n";
        return status == 0 ? 1 : status;
    }
    return status;
}

int main(int argc, char** argv) {
    platform::holdClosedStandardStreams();
    platform::paths::setProgramName(kProgram);
    using platform::text::terminalSafe;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage << kHelp;
            return finished(0);
        }
        if (arg.size() > 1 && arg.front() == '-') {
            std::cerr << kProgram << ": unknown option: " << terminalSafe(arg) << "\n" << kUsage;
            return 2;
        }
    }
    if (argc > 2) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        const auto request = parseRequest(readInput(argc, argv));

        if (const char* sounds = std::getenv("TARVO_SOUNDS_DIR"); sounds && *sounds) {
            platform::Bundle::main().setResourceDirectory(sounds);
        }

        tarvo::NotificationService service;
        platform::takeNotificationServiceProblems();
        const auto delivery = platform::deliverNotification(service, request);
        const auto& content = delivery.content;
        // The push is delivered all the same; the person learns what it could not use.
        for (const auto& problem : platform::takeNotificationServiceProblems()) {
            std::cerr << kProgram << ": " << terminalSafe(problem) << "\n";
        }

        platform::Json out = platform::Json::object();
        out["title"] = content.title();
        out["subtitle"] = content.subtitle();
        out["body"] = content.body();
        out["sound"] = content.sound() ? content.sound()->description() : std::string("none");
        std::cout << terminalSafe(platform::encodeCompact(out)) << "\n";
        return finished(0);
    } catch (const InputError& e) {
        std::cerr << kProgram << ": " << terminalSafe(e.message) << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << kProgram << ": " << terminalSafe(e.what()) << "\n";
        return 1;
    }
}
