/*
 * Runs one widget request from the command line. parseOptions turns the arguments into Options.
 * The widgetExtensionMain that takes streams then checks the --html target, serves the bundle's
 * first widget, builds one JSON object from the response and prints it. The overload on the
 * standard streams wraps that one and turns a standard-output problem into a failure status. Text
 * from the user, the widget or the bundle passes through text::terminalSafe before it is printed.
 */
#include "platform/widgetkit/WidgetExtensionMain.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileData.h"
#include "platform/foundation/StandardStreams.h"
#include "platform/foundation/Text.h"
#include "platform/widgetkit/WidgetProblems.h"
#include "platform/widgetkit/WidgetRenderer.h"

namespace platform {
namespace {

// After "usage: " and the program's name.
constexpr const char* kUsage =
    " placeholder|snapshot|timeline [--family NAME] [--now ISO-8601] [--html FILE]\n"
    "  families: systemSmall (default), systemMedium, systemLarge, systemExtraLarge,\n"
    "            accessoryCircular, accessoryRectangular, accessoryInline\n"
    "  --now     serve the request as of this moment, e.g. 2025-01-31T09:30:00Z\n"
    "  --html    also write the first entry's views to FILE as an HTML page\n"
    "  --help    this text\n";

// A page goes only to a file; "-" would be a file of that name, which nobody means.
constexpr const char* kStandardOutputPage =
    "--html - is refused: the page is written only to a file (./- names a file called -)\n";

// The defaults give a snapshot for systemSmall at the real time with no page. A command line
// without a request word is still rejected after the loop.
struct Options {
    bool help = false;
    WidgetRequestKind request = WidgetRequestKind::snapshot;
    WidgetFamily family = WidgetFamily::systemSmall;
    std::optional<double> now;
    std::optional<std::string> htmlPath;
};

// Parses the command line; on failure writes the reason to err, after the program's name, and
// returns nullopt.
std::optional<Options> parseOptions(int argc, const char* const* argv, const std::string& program, std::ostream& err) {
    Options o;
    // Set by the first request word; a second one falls through to the unexpected-argument branch,
    // so "snapshot timeline" fails.
    bool haveRequest = false;
    const std::string prefix = program + ": ";
    for (int i = 1; i < argc; ++i) {
        // A null argv entry is read as the empty string, so it ends up as an unexpected argument.
        const std::string_view arg = argv[i] ? argv[i] : "";
        // Consumes the next argument by advancing i, so the loop skips it. A flag given as the
        // last argument gets the missing-value message instead.
        auto value = [&](std::string_view name) -> std::optional<std::string_view> {
            if (i + 1 >= argc || !argv[i + 1]) {
                err << prefix << "missing value for " << name << "\n";
                return std::nullopt;
            }
            return std::string_view(argv[++i]);
        };
        // Help wins over everything after it: the rest of the command line is not parsed, even if
        // it would fail.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return o;
        }
        if (arg == "--family") {
            auto v = value(arg);
            if (!v) return std::nullopt;
            auto f = widgetFamilyFromRawValue(*v);
            if (!f) {
                err << prefix << "unknown family: " << text::terminalSafe(*v) << "\n";
                return std::nullopt;
            }
            o.family = *f;
        } else if (arg == "--now") {
            auto v = value(arg);
            if (!v) return std::nullopt;
            auto t = DateFormatter::parseISO8601(*v);
            if (!t) {
                err << prefix << "not an ISO-8601 date-time to the second: " << text::terminalSafe(*v) << "\n";
                return std::nullopt;
            }
            o.now = *t;
        } else if (arg == "--html") {
            auto v = value(arg);
            if (!v) return std::nullopt;
            if (v->empty()) {
                err << prefix << "empty file name for --html\n";
                return std::nullopt;
            }
            if (*v == "-") {
                err << prefix << kStandardOutputPage;
                return std::nullopt;
            }
            o.htmlPath = std::string(*v);
        } else if (!haveRequest && (arg == "placeholder" || arg == "snapshot" || arg == "timeline")) {
            o.request = arg == "placeholder" ? WidgetRequestKind::placeholder
                        : arg == "snapshot"  ? WidgetRequestKind::snapshot
                                             : WidgetRequestKind::timeline;
            haveRequest = true;
        } else {
            err << prefix << "unexpected argument: " << text::terminalSafe(arg) << "\n";
            return std::nullopt;
        }
    }
    // An empty command line lands here and gives exit status 2 with the usage.
    if (!haveRequest) {
        err << prefix << "missing request (placeholder, snapshot or timeline)\n";
        return std::nullopt;
    }
    return o;
}

// The program's file name, as its messages begin.
std::string programName(int argc, const char* const* argv) {
    // Falls back to "widget" when argv is empty or its first entry is null or empty.
    std::string name = argc > 0 && argv[0] && *argv[0] ? argv[0] : "widget";
    // Keeps only the part after the last slash, and only if something follows it: "./build/widget"
    // gives "widget", but "tools/" stays "tools/".
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos && slash + 1 < name.size()) {
        name = name.substr(slash + 1);
    }
    return text::terminalSafe(name);
}

// The schemes of links the app opens, as its bundle declares them (CFBundleURLTypes).
std::vector<std::string> appURLSchemes() {
    // Malformed parts of the info dictionary are skipped, not reported: a non-array scheme list or
    // a non-string name adds nothing.
    std::vector<std::string> schemes;
    const Json& info = Bundle::main().infoDictionary();
    if (!info.is_object()) return schemes;
    auto types = info.find("CFBundleURLTypes");
    if (types == info.end() || !types->is_array()) return schemes;
    for (const Json& type : *types) {
        if (!type.is_object()) continue;
        auto names = type.find("CFBundleURLSchemes");
        if (names == type.end() || !names->is_array()) continue;
        for (const Json& name : *names) {
            if (name.is_string()) schemes.push_back(name.get<std::string>());
        }
    }
    return schemes;
}

}  // namespace

int widgetExtensionMain(const WidgetBundle& bundle, int argc, const char* const* argv, std::string_view about) {
    const std::string program = programName(argc, argv);
    // The status of the stream-taking overload; program is computed again here only for the
    // message below.
    int status = widgetExtensionMain(bundle, argc, argv, std::cout, std::cerr, about);
    // A script keeps what the request printed: output that did not arrive whole is a failure.
    if (auto problem = standardOutputProblem()) {
        std::cerr << program << ": " << *problem << "\n";
        // A failure status that is already set is kept; only success becomes 1.
        if (status == 0) status = 1;
    }
    return status;
}

int widgetExtensionMain(const WidgetBundle& bundle, int argc, const char* const* argv, std::ostream& out,
                        std::ostream& err, std::string_view about) {
    const std::string program = programName(argc, argv);
    const auto options = parseOptions(argc, argv, program, err);
    // The usage goes to err with status 2 on a bad command line, and to out with status 0 under
    // --help.
    auto usage = [&] { return "usage: " + program + kUsage; };
    if (!options) {
        err << usage();
        return 2;
    }
    if (options->help) {
        out << usage();
        if (!about.empty()) out << "\n" << about;
        out.flush();
        // A stream that failed while writing the help makes the status 1.
        return out ? 0 : 1;
    }
    // A link where the page goes is not the widget's to write through or replace: refused before
    // the request is served.
    if (options->htmlPath) {
        // Checked before the bundle is looked at or served, so a refused path costs no provider
        // work and gives usage status 2.
        if (auto link = linkInPlaceProblem(*options->htmlPath)) {
            err << program << ": cannot write " << text::terminalSafe(*options->htmlPath) << ": "
                << text::terminalSafe(*link) << "\n";
            return 2;
        }
    }
    if (bundle.empty()) {
        err << program << ": the bundle offers no widget\n";
        return 1;
    }
    // Only the first widget of the bundle is served; the others are ignored.
    const WidgetConfiguration& widget = bundle.front();

    try {
        // The request is served as of --now: the process's one clock is fixed while it runs.
        const Clock clock = options->now ? Clock::fixedAt(*options->now) : Clock::real();
        TimelineProviderContext context;
        context.family = options->family;
        context.displaySize = displaySize(options->family);
        // Drops problems left over from earlier, so the list read after serving holds only this
        // request's problems.
        takeWidgetProblems();
        // May throw WidgetRuntimeError when the provider never completes; the catch below turns
        // that into status 1.
        const WidgetResponse response = widget.serve(options->request, context);
        // The widget answers all the same; the person learns what it could not read.
        for (const auto& problem : takeWidgetProblems()) err << program << ": " << text::terminalSafe(problem) << "\n";

        Json entries = Json::array();
        for (const auto& e : response.entries) {
            Json j = Json::object();
            // Set before the payload is merged, and the loop skips a payload key "date", so the
            // formatted date wins. For example, payload {"date": 5, "temp": 3} adds only temp.
            j["date"] = DateFormatter::formatISO8601(e.date);
            if (e.payload.is_object()) {
                for (auto it = e.payload.begin(); it != e.payload.end(); ++it) {
                    if (it.key() != "date") j[it.key()] = it.value();
                }
            }
            const auto url = e.view.findWidgetURL();
            // Set after the payload, so it overrides a payload key named url, and every entry
            // carries the key (null when the views name no URL).
            j["url"] = url ? Json(*url) : Json(nullptr);
            // An entry is drawn from its own date on, so its relative times count from there.
            j["text"] = WidgetRenderer::textDump(e.view, e.date);
            entries.push_back(std::move(j));
        }
        Json result = Json::object();
        result["entries"] = std::move(entries);
        result["reloadAfter"] =
            response.reloadAfter ? Json(DateFormatter::formatISO8601(*response.reloadAfter)) : Json(nullptr);

        if (options->htmlPath) {
            // This runs before any JSON is printed, so a request that yields no page leaves
            // standard output empty.
            if (response.entries.empty()) {
                err << program << ": no entry to draw; " << text::terminalSafe(*options->htmlPath) << " not written\n";
                return 1;
            }
            const auto& first = response.entries.front();
            const std::string page =
                WidgetRenderer::html(first.view, options->family, first.date,
                                     widget.displayName() + " \u00b7 " + rawValue(options->family), appURLSchemes());
            // A failed write also ends with status 1 and no JSON output; the result is printed
            // only once the page is in place.
            if (auto problem = writeFileReplacing(*options->htmlPath, page)) {
                err << program << ": cannot write " << text::terminalSafe(*options->htmlPath) << ": "
                    << text::terminalSafe(*problem) << "\n";
                return 1;
            }
        }
        // Printed as one compact line.
        out << text::terminalSafe(encodeCompact(result)) << "\n";
        out.flush();
        return 0;
    } catch (const std::exception& e) {
        err << program << ": " << text::terminalSafe(describeError(e)) << "\n";
        return 1;
    }
}

}  // namespace platform
