/*
 * Turns tarvo-share's arguments into a ShareInvocation, a help request or an error text, turns the
 * step time limit variable into milliseconds, and builds the usage and help texts.
 * parseShareCommandLine makes one pass over the arguments. An option that takes a value consumes
 * the next argument, and a --name is held until the next item takes it. The first problem found
 * ends the parse as a string in the variant. shareHelp ends with the role lists that the share
 * screen and the folder picker report, wrapped to a fixed width.
 */
#include "hosts/tarvo-share/ShareCommandLine.h"

#include <algorithm>
#include <charconv>

#include "TarvoShareExtension/Share/Picker/RemoteFolderPickerViewController.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Url.h"

namespace tarvo::share_host {

namespace {

// A lone "-" is not an option, so the parser below takes it as a path item.
bool isOption(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

}  // namespace

// Items keep their command-line order, and options may come between them. For example, ["--name",
// "n", "a", "b"] gives item a with suggested name n and item b with none. Since the first problem
// returns at once, an error before a --help wins over it.
ParsedCommandLine parseShareCommandLine(const std::vector<std::string>& args) {
    ShareInvocation inv;
    std::optional<std::string> pendingName;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument whatever it looks like, so "--text -v" shares the text "-v". The
        // index is advanced past the value, and the loop's own increment then moves beyond it.
        auto value = [&](std::string_view name) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        auto missing = [&](std::string_view name) { return "missing value for " + std::string(name); };
        // Moving from an optional leaves it engaged, so the reset is what keeps the name from
        // reaching a later item as well.
        auto addItem = [&](ItemArgument item) {
            item.suggestedName = std::move(pendingName);
            pendingName.reset();
            inv.items.push_back(std::move(item));
        };

        // Help is returned as soon as it is seen, and the arguments after it are never checked.
        if (arg == "--help" || arg == "-h") return HelpRequested{};
        if (arg == "--source-app") {
            auto v = value(arg);
            if (!v) return missing(arg);
            inv.sourceApp = *v;
        } else if (arg == "--now") {
            auto v = value(arg);
            if (!v) return missing(arg);
            auto t = platform::DateFormatter::parseISO8601(*v);
            if (!t) return "not an ISO-8601 date-time: " + *v;
            inv.now = *t;
        } else if (arg == "--html") {
            auto v = value(arg);
            if (!v) return missing(arg);
            // An empty value would name no file, so it is refused here rather than when the page
            // is written.
            if (v->empty()) return std::string("empty file name for --html");
            // A page goes only to a file; "-" would be a file of that name, which nobody means.
            if (*v == "-")
                return std::string(
                    "--html - is refused: the page is written only to a file (./- names a file called -)");
            inv.htmlPath = *v;
        } else if (arg == "--interactive") {
            inv.interactive = true;
        } else if (arg == "--progress") {
            inv.progress = true;
        } else if (arg == "--do") {
            auto v = value(arg);
            if (!v) return missing(arg);
            try {
                // Step syntax errors come back as the step parser's own message, which becomes the
                // whole error text.
                inv.steps.push_back(platform::parseScreenStep(*v));
            } catch (const platform::ScreenStepError& e) {
                return std::string(e.what());
            }
        } else if (arg == "--name") {
            auto v = value(arg);
            if (!v) return missing(arg);
            // A second --name before any item is an error that names the first one, which would
            // otherwise be lost.
            if (pendingName) return "--name " + *pendingName + " names no item";
            pendingName = *v;
        } else if (arg == "--text") {
            auto v = value(arg);
            if (!v) return missing(arg);
            addItem({ItemArgument::Kind::text, *v, {}, {}});
        } else if (arg == "--url") {
            auto v = value(arg);
            if (!v) return missing(arg);
            // Only a value that URL::parse accepts is stored, which is what lets the host
            // dereference the parse result without a check.
            if (!platform::URL::parse(*v)) return "not a URL: " + *v;
            addItem({ItemArgument::Kind::url, *v, {}, {}});
        } else if (arg == "--item") {
            auto v = value(arg);
            if (!v) return missing(arg);
            const auto eq = v->find('=');
            // Splits at the first '=', so the path may contain '=' but the type identifier cannot.
            // "public.png=a.png" gives type public.png and path a.png, while "=a.png",
            // "public.png=" and "a.png" are refused.
            if (eq == std::string::npos || eq == 0 || eq + 1 == v->size()) {
                return "--item wants TYPE-ID=PATH, not " + *v;
            }
            addItem({ItemArgument::Kind::typed, v->substr(eq + 1), v->substr(0, eq), {}});
        } else if (arg == "--") {
            // Every remaining argument becomes a path, even one that begins with '-'. A pending
            // --name goes to the first of them.
            for (++i; i < args.size(); ++i) addItem({ItemArgument::Kind::path, args[i], {}, {}});
        } else if (isOption(arg)) {
            return "unknown option: " + arg;
        } else {
            addItem({ItemArgument::Kind::path, arg, {}, {}});
        }
    }
    // A --name given after the last item has nothing to attach to.
    if (pendingName) return "--name " + *pendingName + " names no item";
    if (inv.items.empty()) return std::string("nothing to share: give at least one ITEM");
    return inv;
}

// An unset or empty variable gives the default of 600000 ms.
StepTimeLimit parseStepTimeLimit(const char* value) {
    if (!value || !*value) return kDefaultStepTimeLimit;
    const std::string_view text(value);
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars must consume the whole text, so "5s" and " 5" are refused. The test !(seconds >
    // 0) also rejects 0, negatives and NaN, and infinity fails the upper bound. For example, "2.5"
    // becomes 2500 ms.
    if (ec != std::errc() || end != text.data() + text.size() || !(seconds > 0) || seconds > 1e6) {
        return std::string(kStepTimeLimitVariable) +
               " is not a number of seconds above 0 and at most 1000000: " + std::string(text);
    }
    // A limit below a millisecond still waits that long: it is a limit, not a request to skip.
    return std::max(std::chrono::milliseconds(1), std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
}

// The second usage line is padded by the program name's length so that its options line up under
// those of the first line.
std::string shareUsage(std::string_view program) {
    const std::string p(program);
    return "usage: " + p +
           " [--source-app BUNDLE-ID] [--now ISO-8601] [--html FILE] [--interactive]\n"
           "       " +
           std::string(p.size(), ' ') + " [--progress] [--do STEP]... ITEM...\n";
}

// The roles are appended last, from the lists the screen and the picker export, so the help text
// follows their sets.
std::string shareHelp(std::string_view program) {
    std::string help = shareUsage(program);
    help +=
        "\n"
        "Runs the share extension on the items as the share sheet would and shows its screen.\n"
        "Nothing is uploaded, emitted or run unless a step taps Send.\n"
        "\n"
        "Items, in order, one shared item each:\n"
        "  PATH                 a file (typed by its extension) or a folder\n"
        "  --text TEXT          plain text\n"
        "  --url URL            a link\n"
        "  --item TYPE-ID=PATH  a file offered under that type identifier\n"
        "  --name NAME          (before an item) the item's suggested name\n"
        "  -- PATH...           paths, also ones that begin with -\n"
        "\n"
        "Options:\n"
        "  --source-app ID      the bundle identifier of the app that shares\n"
        "  --now ISO-8601       fix the clock for the run, e.g. 2025-01-31T09:30:00Z\n"
        "  --html FILE          write the final screen as an HTML page (light and dark)\n"
        "  --interactive        read steps from standard input, one a line, printing the screen\n"
        "                       first and after each; a step that fails is reported and the\n"
        "                       session goes on. Steps are read while work runs: a step typed\n"
        "                       during an upload (tap:cancelButton) is carried out at once\n"
        "  --progress           while steps run, print the status and progress lines as they change\n"
        "                       (\"progress: STATUS | DETAIL\"; a status of several lines a line each,\n"
        "                       indented under the first, and what a failing server printed\n"
        "                       beyond its failure's text after it the same way)\n"
        "  --do STEP            a step, carried out in order before the output\n"
        "\n"
        "Steps:\n"
        "  tap:TARGET  type:TARGET=TEXT  replace:TARGET=TEXT  end  segment:TARGET=TITLE\n"
        "  menu:TARGET=TITLE[/TITLE...]  toggle:TARGET  alert:BUTTON  alert-field:N=TEXT\n"
        "  keyboard:TOP-Y  keyboard:hide  search:TEXT  refresh  wait  dump\n"
        "  Every step already settles: the run goes on until nothing can go on without the\n"
        "  person (or, with --interactive, until the next step is typed); a server's suggestion\n"
        "  is shown when it comes, never waited for. `wait` does that alone, to the end and the\n"
        "  servers' suggestions included, whatever is typed meanwhile.\n"
        "  TARGET is a role, else an accessibility identifier, else a visible text; while an alert\n"
        "  or the picker is presented, targets are looked up there first. In texts \\n is a line\n"
        "  break. A target that is missing, ambiguous, hidden or disabled stops the run (exit 2):\n"
        "  Send among them when every item was left out. A field starts from the server's saved\n"
        "  draft: type: adds to what it holds, replace: puts the text in its place.\n"
        "\n"
        "Output: the screen's text dump after the last step, then one line:\n"
        "  completed: STATUS (exit 0), cancelled: ERROR (exit 1), open: STATUS (exit 3) or\n"
        "  failed: STATUS (exit 4: a send ran and failed, and the share was left open after it).\n"
        "  There the line breaks of a status of several lines are written \\n, so that it stays\n"
        "  one line. A send to several servers ends saying what was done where; a cancelled one\n"
        "  that had already sent something, or may have, names it (\"cancelled: Cancelled after\n"
        "  1 of 2 servers deployed: ...\", \"cancelled: Cancelled: item 1/1 may have reached\n"
        "  Alpha.\"). A Deploy/Skip question still open when the share ends is answered Skip.\n"
        "  Bad usage exits 2. Ctrl-C (SIGINT) or SIGTERM taps Cancel: a send in flight stops, the\n"
        "  screen and \"cancelled: ...\" are printed (exit 1); a second Ctrl-C quits at once\n"
        "  (exit 130), and a SIGTERM while the share is stuck (its output blocked) ends it within a\n"
        "  second (exit 143). A share whose work stops moving for 600 s with nobody to act (no\n"
        "  byte of an upload sent, no frame from the server, no change of the send's state;\n"
        "  TARVO_SHARE_STEP_SECONDS sets another limit) is cancelled as Ctrl-C would, standard\n"
        "  error and the last line saying how long nothing moved; work that moves goes on however\n"
        "  long it takes.\n"
        "  A signal after the last line, while connections close, quits at once. Settings that\n"
        "  cannot be read end the run before the screen is shown: \"cancelled: The settings cannot\n"
        "  be read. Nothing was shared.\" (exit 1), the reason on standard error. Output that\n"
        "  cannot be written whole (a full disk, a closed standard output, an --html page that\n"
        "  is a FIFO or a device) is named on standard error, and the run exits 1 however the\n"
        "  share ended. A link where the page goes (/dev/stdout) is neither followed nor replaced:\n"
        "  it is refused before the share starts (exit 2), as is --html -.\n"
        "\n"
        "Roles:\n";
    // Each list line starts with three spaces, and each role is preceded by one more space. A role
    // that would push the line past 96 characters starts a new line: a 90-character line and a
    // 6-letter role give 90 + 6 + 1 = 97, so the line is written first.
    auto listRoles = [&help](std::string_view heading, const auto& roles) {
        help += "  " + std::string(heading) + "\n";
        std::string line = "   ";
        for (const auto& role : roles) {
            if (line.size() + std::string_view(role).size() + 1 > 96) {
                help += line + "\n";
                line = "   ";
            }
            line += " " + std::string(role);
        }
        help += line + "\n";
    };
    // Roles of the share screen's fixed controls.
    listRoles("The screen:", share::roles::controlRoles());
    listRoles("Built with the server list, the scripts and the suggestions:", share::roles::builtControlRoles());
    listRoles(
        "One per server, script, command token or linked target (ID a server's id, PATH a script's\n"
        "  path in the archive, TOKEN one of {file} {dir} {stem} {extract}):",
        share::roles::perItemRolePatterns());
    // The picker's roles are listed apart, since targets are looked up there first while it is
    // presented.
    listRoles("The folder picker (\"Change\"):", RemoteFolderPickerViewController::controlRoles());
    return help;
}

}  // namespace tarvo::share_host
