#include "hosts/tarvo-share/ShareHost.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "Core/PushShared.h"
#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/Intake/LeftOutMember.h"
#include "TarvoShareExtension/Intake/RenamedMember.h"
#include "TarvoShareExtension/Remote/ShareFileAPI.h"
#include "TarvoShareExtension/Share/Dispatch/ShareDispatch.h"
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "TarvoShareExtension/ShareEnvironment.h"
#include "hosts/tarvo-share/ShareCommandLine.h"
#include "hosts/tarvo-share/StreamTraffic.h"
#include "platform/concurrency/BackgroundQueue.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/TerminalEvents.h"
#include "platform/extension/NSExtensionContext.h"
#include "platform/extension/NSItemProvider.h"
#include "platform/filesystem/FileManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ErrorInfo.h"
#include "platform/foundation/FileData.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunTemporaryFolder.h"
#include "platform/foundation/StandardStreams.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLSessionWebSocketTask.h"
#include "platform/uikit/ScreenRenderer.h"
#include "platform/uikit/UIDriver.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"

namespace tarvo::share_host {

using namespace platform;

namespace {

// The provider of one item, or what is wrong with it.
std::shared_ptr<NSItemProvider> makeProvider(const ItemArgument& item, std::string& problem) {
    std::shared_ptr<NSItemProvider> provider;
    switch (item.kind) {
        case ItemArgument::Kind::path:
            provider = NSItemProvider::contentsOf(item.value);
            if (!provider) problem = "no such file or folder: " + item.value;
            break;
        case ItemArgument::Kind::text:
            provider = NSItemProvider::withItem(ProviderItem(item.value), "public.plain-text");
            break;
        case ItemArgument::Kind::url:
            provider = NSItemProvider::withItem(ProviderItem(*URL::parse(item.value)), "public.url");
            break;
        case ItemArgument::Kind::typed: {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(item.value, ec)) {
                problem = "no such file: " + item.value;
                break;
            }
            const std::string absolute = std::filesystem::absolute(item.value, ec).string();
            provider = NSItemProvider::make();
            provider->setSuggestedName(std::filesystem::path(absolute).filename().string());
            provider->registerItem(item.typeIdentifier, ProviderItem(URL::fileURL(absolute)));
            provider->registerFileRepresentation(item.typeIdentifier, absolute);
            break;
        }
    }
    if (provider && item.suggestedName) provider->setSuggestedName(*item.suggestedName);
    return provider;
}

// What the share extension runs with in this program: the main thread's queue, background
// threads with the upload engine on them and the clock (fixed by --now).
struct ProgramWorld {
    explicit ProgramWorld(std::optional<double> now) : clock(now ? Clock::fixedAt(*now) : Clock::real()) {}

    MainQueue& queue = MainQueue::shared();
    BackgroundQueue background{2};
    RemoteTransfer transfer{background};
    Clock clock;
};

// The environment of the program's controller: the world above, the window, the program's
// temporary folder, the app group's defaults (appGroupSuite, opened by the caller) and the
// remote client factory, whose command streams count their traffic into streamTraffic.
ShareEnvironment programEnvironment(ProgramWorld& world, UIWindow& window, std::shared_ptr<UserDefaults> appGroupSuite,
                                    std::shared_ptr<TrafficCount> streamTraffic) {
    ShareEnvironment env{world.queue,    world.background, share::makeShareEmitSession(),
                         world.transfer, world.clock,      FileManager::defaultManager().temporaryDirectory()};
    env.window = &window;
    env.standardDefaults = UserDefaults::standard();
    env.appGroupSuiteName = PushShared::suiteName();
    // PushShared::defaults()'s rule, with the suite kept as opened for the one-time copy.
    env.appGroupSuite = std::move(appGroupSuite);
    env.defaults = env.appGroupSuite ? env.appGroupSuite : env.standardDefaults;
    // The command stream's traffic tells the program's time limit that the share still moves.
    env.makeFileAPI = [streamTraffic](const ServerProfile& server) {
        std::optional<RemoteAPI> api = share::makeShareFileAPI(server);
        if (api && api->streams) api->streams = std::make_shared<CountedStreamTransport>(api->streams, streamTraffic);
        return api;
    };
    return env;
}

std::string kindOfValue(const PropertyList& value) {
    if (value.asArray()) return "a JSON array";
    if (value.asDictionary()) return "a JSON object";
    if (value.asData()) return "data";
    if (value.asBool()) return "a boolean";
    return "a number";
}

// Why the settings the share would read from a store cannot be read, each problem one line: a
// store that cannot be read (or, on a full disk, not even opened), or values the share reads or
// writes (uses) that cannot be decoded. Nothing when all of it can. The share stops on any of
// them before it sends or stores anything: settings it could not read would read as none ("No
// server configured") and its own writes would land over them. The values it never uses are not
// read.
struct UnreadableSettings {
    std::vector<std::string> problems;
    bool diskFull = false;  // a store could not be opened for want of room on its disk
};

// The problems of the store (named so for the person) added to found.
void findUnreadableSettings(const std::string& name, const UserDefaults& store,
                            const std::function<bool(std::string_view)>& uses, UnreadableSettings& found) {
    const std::string where = name + " (" + store.databasePath() + ")";
    try {
        for (const auto& [key, reason] : store.contents(uses).undecodable) {
            found.problems.push_back("the setting " + key + " of " + where + " cannot be read: " + reason);
        }
    } catch (const UserDefaults::ReadError& e) {
        found.problems.push_back("the settings of " + where +
                                 (e.diskFull() ? " cannot be opened: " : " cannot be read: ") + e.reason());
        found.diskFull = found.diskFull || e.diskFull();
    }
}

// Settings the share reads as if they were absent when it cannot decode them (its screen then
// says that no server is configured): the person learns here which one and why.
void reportUnreadableSettings(const std::string& program, const std::string& group, const UserDefaults& store,
                              std::ostream& err) {
    if (group.empty()) return;
    const auto servers = store.object("servers.json");
    if (!servers) return;
    const std::string* text = servers->asString();
    if (!text) {
        err << text::terminalSafe(program + ": the setting servers.json of " + group + " cannot be read: it holds " +
                                  kindOfValue(*servers))
            << ", not the JSON text of the list (write it with --string)\n";
        return;
    }
    if (auto problem = SharedServerConfig::decodeProblem(*text)) {
        err << text::terminalSafe(program + ": the setting servers.json of " + group + " cannot be read: " + *problem)
            << "\n";
    }
}

// What shows that the share's work still moves: the command stream's traffic (a batch of an
// upload written, a frame from the server) and the state of the send (its status, its progress,
// each server's state). Two marks that differ mean that something moved in between.
struct WorkMark {
    std::uint64_t traffic = 0;
    bool busy = false;
    std::string status;
    share::UploadProgressShown progress;
    std::map<std::string, std::string> runStates;
    bool operator==(const WorkMark&) const = default;
};

WorkMark workMark(const ShareViewController& controller, const TrafficCount& traffic) {
    WorkMark mark;
    mark.traffic = traffic.load(std::memory_order_relaxed);
    if (const auto& dispatch = controller.dispatch()) {
        mark.busy = dispatch->isBusy();
        mark.status = dispatch->status();
        mark.progress = dispatch->progress();
        mark.runStates = dispatch->runStates();
    }
    return mark;
}

// A time limit in seconds as the person wrote it: "600", "2.5".
std::string formatSeconds(std::chrono::milliseconds limit) {
    std::string text = std::to_string(limit.count() / 1000);
    if (const auto rest = limit.count() % 1000; rest != 0) {
        std::string fraction = std::to_string(1000 + rest).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text;
}

bool requestEnded(const NSExtensionContext& context) {
    return context.outcome().state != NSExtensionContext::RequestState::pending;
}

// The view of the share's screen that holds the role, shown or not, as the screen holds it
// now: the status and progress lines are read as they stand, whatever an alert covers.
std::shared_ptr<UIView> viewWithRole(const std::shared_ptr<UIView>& view, std::string_view role) {
    if (!view) return nullptr;
    if (view->role == role) return view;
    for (const auto& sub : view->subviews()) {
        if (auto found = viewWithRole(sub, role)) return found;
    }
    return nullptr;
}

// The text of the share's label that holds the role; "" when the screen has none.
std::string labelText(const ShareViewController& controller, std::string_view role) {
    const auto label = std::dynamic_pointer_cast<UILabel>(viewWithRole(controller.viewIfLoaded(), role));
    return label ? label->text : std::string();
}

// Whether the view that holds the role is there and not hidden itself.
bool roleShown(const ShareViewController& controller, std::string_view role) {
    const auto view = viewWithRole(controller.viewIfLoaded(), role);
    return view && !view->hidden;
}

}  // namespace

std::string oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // A line break written the other way is still one line break.
            out += "\\n";
            ++i;
        } else if (text[i] == '\n') {
            out += "\\n";
        } else if (text[i] == '\r') {
            // A carriage return alone breaks no line: it is shown as what it is.
            out += "\\r";
        } else {
            out += text[i];
        }
    }
    return text::terminalSafe(out);
}

std::string labelledLines(std::string_view label, const std::string& text) {
    std::string out;
    const std::string indent(label.size(), ' ');
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A line break written the other way is still one line break.
        if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        // A text that ends with a line break has no empty line after it.
        if (start > 0 && end == std::string::npos && line.empty()) break;
        out += (start == 0 ? std::string(label) : indent) + oneLine(line) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

namespace {

// The share itself (runShareHost), its signals watched in `signals` from just before the screen
// is made: when the share returns they are left to quit at once (quitOnAnySignal), for the
// caller to keep until its last work is done.
int runShare(const std::string& program, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             std::optional<InterruptSignals>& signals) {
    const ParsedCommandLine parsed = parseShareCommandLine(args);
    if (std::holds_alternative<HelpRequested>(parsed)) {
        out << shareHelp(program);
        return 0;
    }
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        err << text::terminalSafe(program + ": " + *problem) << "\n" << shareUsage(program);
        return 2;
    }
    const ShareInvocation& inv = std::get<ShareInvocation>(parsed);
    const StepTimeLimit limit = parseStepTimeLimit(std::getenv(kStepTimeLimitVariable));
    if (const auto* problem = std::get_if<std::string>(&limit)) {
        err << text::terminalSafe(program + ": " + *problem) << "\n";
        return 2;
    }
    const std::chrono::milliseconds stepTimeLimit = std::get<std::chrono::milliseconds>(limit);
    // A link where the page goes is not the share's to write through or replace: refused before
    // anything is shared.
    if (inv.htmlPath) {
        if (auto link = linkInPlaceProblem(*inv.htmlPath)) {
            err << text::terminalSafe(program + ": cannot write " + *inv.htmlPath + ": " + *link) << "\n";
            return 2;
        }
    }

    std::vector<std::shared_ptr<NSItemProvider>> providers;
    for (const auto& item : inv.items) {
        std::string problem;
        auto provider = makeProvider(item, problem);
        if (!provider) {
            err << text::terminalSafe(program + ": " + problem) << "\n";
            return 2;
        }
        // The screen only says that an item failed; the person also learns which and why.
        if (item.kind == ItemArgument::Kind::path || item.kind == ItemArgument::Kind::typed) {
            if (auto reason = FileManager::defaultManager().unreadableReason(item.value)) {
                err << text::terminalSafe(program + ": item " + std::to_string(providers.size() + 1) + " (" +
                                          item.value + ") cannot be read: " + *reason)
                    << "\n";
            }
        }
        providers.push_back(std::move(provider));
    }

    // Opened once: looked at here for what cannot be read, then handed to the share.
    const std::string group = PushShared::suiteName();
    std::shared_ptr<UserDefaults> appGroupSuite = group.empty() ? nullptr : UserDefaults::suite(group);
    {
        using Store = ShareViewController::SettingsStore;
        UnreadableSettings unreadable;
        if (appGroupSuite) {
            findUnreadableSettings(
                group, *appGroupSuite,
                [](std::string_view key) { return ShareViewController::usesSetting(key, Store::settings); },
                unreadable);
        }
        // The program's own store is read too: for the settings copied from it once, and the
        // device id; without a group it holds every setting of the share.
        const bool holdsSettings = !appGroupSuite;
        findUnreadableSettings(
            "standard:" + paths::programName(), *UserDefaults::standard(),
            [&](std::string_view key) {
                return ShareViewController::usesSetting(key, Store::own) ||
                       (holdsSettings && ShareViewController::usesSetting(key, Store::settings));
            },
            unreadable);
        if (!unreadable.problems.empty()) {
            for (const auto& problem : unreadable.problems) err << text::terminalSafe(program + ": " + problem) << "\n";
            err << program << ": nothing was shared, and no setting was changed\n";
            err.flush();
            // The run ends before the screen is there, as a share cancelled at once: a script
            // that reads the last line learns it too.
            out << (unreadable.diskFull ? "cancelled: The settings cannot be opened: their disk is full. Nothing was "
                                          "shared.\n"
                                        : "cancelled: The settings cannot be read. Nothing was shared.\n");
            out.flush();
            return 1;
        }
    }
    if (appGroupSuite) reportUnreadableSettings(program, group, *appGroupSuite, err);

    ProgramWorld world(inv.now);
    MainQueue& queue = world.queue;
    UIWindow window(queue);
    UIDriver driver(window);

    // Ctrl-C (or a termination request) taps Cancel; the run then ends as any cancelled share
    // does, through the same teardown. Watched from before start-up, which may zip a folder.
    // Asked again, the program quits at once without that teardown: the copies of what was
    // shared go with it all the same (removing files that are still open for reading or
    // writing takes nothing from the threads that use them).
    // A termination request is sent once, by a shutdown or a time limit with nobody to send it
    // again: when the main thread cannot wind down (blocked on output nobody reads), the
    // program quits all the same.
    // Once the share is over (this function returns), any signal quits at once the same way:
    // nothing is left to cancel, and the copies must not outlive the program.
    bool interrupted = false;
    signals.emplace(
        queue,
        [&](InterruptSignals::Kind kind) {
            interrupted = true;
            err << program
                << (kind == InterruptSignals::Kind::interrupt
                        ? ": interrupted: cancelling the share (interrupt again to quit at once)\n"
                        : ": asked to terminate: cancelling the share\n");
            err.flush();
        },
        [] { removeRunTemporaryFolder(); });
    struct QuitOnAnySignalAfterTheShare {
        InterruptSignals& signals;
        ~QuitOnAnySignalAfterTheShare() { signals.quitOnAnySignal(); }
    } quitAfterTheShare{*signals};
    // Typed steps arrive while work runs, so that a step such as tap:cancelButton can stop it.
    std::deque<std::string> typed;
    bool inputEnded = !inv.interactive;
    std::optional<InputLines> input;
    if (inv.interactive) {
        input.emplace(queue, [&](std::optional<std::string> line) {
            if (line)
                typed.push_back(std::move(*line));
            else
                inputEnded = true;
        });
    }

    auto context = std::make_shared<NSExtensionContext>();
    auto item = std::make_shared<NSExtensionItem>();
    item->attachments = std::move(providers);
    context->inputItems.push_back(item);
    if (inv.sourceApp) context->setValueForKey("sourceApplicationBundleIdentifier", PropertyList(*inv.sourceApp));

    const auto streamTraffic = std::make_shared<TrafficCount>(0);
    ShareEnvironment environment = programEnvironment(world, window, appGroupSuite, streamTraffic);
    environment.notice = [&err, &program](const std::string& line) {
        // The line names stored settings, which another program may have written: terminal-safe.
        err << program << ": " << oneLine(line) << "\n";
        err.flush();
    };
    auto controller = ShareViewController::make(std::move(environment));
    // However the run ends, the screen goes first, then what it started (a scan, a plan, a zip,
    // a send) is cancelled and waited for, while the queue it reports to, the window and the
    // background threads are all still there.
    struct EndOfShare {
        UIWindow& window;
        std::shared_ptr<ShareViewController>& controller;
        MainQueue& queue;
        ~EndOfShare() {
            window.setRootViewController(nullptr);
            controller.reset();
            using namespace std::chrono_literals;
            queue.endTasks(60s);
            queue.drain();
        }
    } endOfShare{window, controller, queue};
    controller->setExtensionContext(context);

    // ---- Progress lines (--progress): the status and progress lines each time they change
    // while a step's work runs, looked at every few milliseconds.
    // A status of several lines is printed a line each, the lines after the first indented
    // under it; the detail follows its last line. What a failing server printed beyond its
    // failure's text follows once, the same way.
    std::string lastProgress;
    std::size_t serverOutputsTold = 0;
    auto reportProgress = [&] {
        if (!inv.progress) return;
        // What the screen shows is drawn at the end of the turn that changed it.
        window.updatePropertiesIfNeeded();
        std::string line = labelText(*controller, share::roles::statusLabel);
        const std::string progress = labelText(*controller, share::roles::uploadProgressLabel);
        if (roleShown(*controller, share::roles::uploadProgressStack) && !progress.empty()) {
            line += " | " + progress;
        }
        const std::vector<std::string> outputs = controller->sendServerOutputs();
        if (line != lastProgress) {
            lastProgress = line;
            out << labelledLines("progress: ", line);
        }
        for (; serverOutputsTold < outputs.size(); ++serverOutputsTold) {
            out << labelledLines("progress: ", outputs[serverOutputsTold]);
        }
        out.flush();
    };
    // ---- What the share leaves out of what was shared (a folder's links, what cannot be read),
    // and what it carries under another name, each named once on standard error as soon as the
    // screen knows of it.
    std::vector<LeftOutMember> toldLeftOut;
    std::vector<RenamedMember> toldRenamed;
    auto reportLeftOut = [&] {
        bool told = false;
        for (const auto& member : controller->files().leftOut()) {
            if (std::find(toldLeftOut.begin(), toldLeftOut.end(), member) != toldLeftOut.end()) continue;
            toldLeftOut.push_back(member);
            err << program << ": left out of the share: " << oneLine(member.name) << " (" << oneLine(member.reason)
                << ")\n";
            told = true;
        }
        for (const auto& member : controller->renamedMembers()) {
            if (std::find(toldRenamed.begin(), toldRenamed.end(), member) != toldRenamed.end()) continue;
            toldRenamed.push_back(member);
            err << program << ": renamed on the way: " << oneLine(member.name) << " arrives as "
                << oneLine(member.arrivesAs) << "\n";
            told = true;
        }
        if (told) err.flush();
    };
    // Lets the screen react until nothing can go on without the person; returns early when the
    // program is interrupted or (untilTyped) the person has typed the next step. A reply that
    // only adds to the screen (a server's suggestion) is not waited for, unless `everything`.
    // Work that stops moving for the time limit with nobody there to act (a server silent after
    // it took an upload) is cancelled as a stop would: the share then ends saying what may have
    // reached the server, never as one that sent nothing. Work that moves goes on however long
    // it takes: the limit counts from the last sign that it moved (WorkMark), and a reply that
    // comes a byte at a time is no such sign (its request's own deadlines end it). With
    // --interactive, the person is shown the screen instead.
    using namespace std::chrono_literals;
    // Set when the limit ends the share, so that the last line says why it was cancelled.
    std::string silence;
    auto settle = [&](bool untilTyped, bool everything = false) {
        WorkMark lastMark = workMark(*controller, *streamTraffic);
        auto lastMoved = std::chrono::steady_clock::now();
        while (!interrupted && !(untilTyped && !typed.empty())) {
            if (everything ? queue.runUntilIdle(20ms) : queue.runUntilSettled(20ms)) break;
            reportProgress();
            reportLeftOut();
            const auto now = std::chrono::steady_clock::now();
            if (WorkMark mark = workMark(*controller, *streamTraffic); mark != lastMark) {
                lastMark = std::move(mark);
                lastMoved = now;
            } else if (now - lastMoved > stepTimeLimit) {
                if (!untilTyped) {
                    interrupted = true;
                    silence = "Nothing of the share's work moved for " + formatSeconds(stepTimeLimit) + " s.";
                    err << program << ": nothing of the share's work moved for " << formatSeconds(stepTimeLimit)
                        << " s (no byte of an upload sent, no frame from the server, no change of its state): "
                           "cancelling the share\n";
                    err.flush();
                }
                break;
            }
        }
        reportProgress();
        reportLeftOut();
    };

    window.setRootViewController(controller);
    settle(false);

    // Carries out one step and lets the screen react to it (until the next typed step, when
    // given). `wait` is that reaction alone, to its end whatever is typed meanwhile, the
    // servers' suggestions included.
    auto perform = [&](const ScreenStep& step, bool untilTyped) {
        if (step.verb == ScreenStep::Verb::wait) {
            settle(false, true);
            return;
        }
        performScreenStep(driver, step, out);
        settle(untilTyped);
    };
    std::size_t done = 0;
    for (const auto& step : inv.steps) {
        if (interrupted) break;
        if (requestEnded(*context)) {
            // A wait asks for the share's work to end, which it has: only the other steps are
            // left undone.
            const auto left = std::count_if(inv.steps.begin() + static_cast<std::ptrdiff_t>(done), inv.steps.end(),
                                            [](const ScreenStep& s) { return s.verb != ScreenStep::Verb::wait; });
            if (left > 0) err << program << ": the share ended; " << left << " step(s) not carried out\n";
            break;
        }
        try {
            perform(step, false);
            ++done;
        } catch (const UIDriverError& e) {
            err << text::terminalSafe(program + ": " + e.problem() + "\n" + e.screen());
            return 2;
        }
    }
    if (inv.interactive && !interrupted && !requestEnded(*context)) {
        // The screen as it stands, before the first step is read.
        window.updatePropertiesIfNeeded();
        out << text::terminalSafe(textDump(window));
        out.flush();
        while (!interrupted && !requestEnded(*context)) {
            if (typed.empty()) {
                if (inputEnded) break;
                queue.runUntil([&] { return interrupted || !typed.empty() || inputEnded; }, 3600s);
                continue;
            }
            const std::string line = std::move(typed.front());
            typed.pop_front();
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            try {
                perform(parseScreenStep(line), true);
            } catch (const ScreenStepError& e) {
                err << text::terminalSafe(program + ": " + e.what()) << "\n";
                continue;
            } catch (const UIDriverError& e) {
                err << text::terminalSafe(program + ": " + e.problem()) << "\n";
                continue;
            }
            window.updatePropertiesIfNeeded();
            out << text::terminalSafe(textDump(window));
            out.flush();
        }
        // Work that the last steps started goes on to its end.
        settle(false);
    }
    // Nobody is left to answer a Deploy/Skip question still open: it is answered Skip, and the
    // send goes on to its end, which says so.
    if (!interrupted && !requestEnded(*context) && controller->skipUnansweredQuestions()) settle(false);
    if (interrupted && !requestEnded(*context)) {
        // Cancel as a person would tap it; behind an alert or the picker, the button's own action.
        try {
            driver.tap(share::roles::cancelButton);
        } catch (const UIDriverError&) {
            controller->cancelTapped();
        }
        // The send winds down (its channel closed, nothing counted as done) before the output,
        // and whatever else still waits for a server (a suggestion, a listing) is cancelled
        // with it rather than awaited: a stopped program does not wait on the network.
        queue.endTasks(10s);
    }
    input.reset();
    reportLeftOut();

    window.updatePropertiesIfNeeded();
    out << text::terminalSafe(textDump(window));
    // The share has done its work by now: a page that cannot be written fails the run, but the
    // end line still says what was sent.
    bool pageWritten = true;
    if (inv.htmlPath) {
        // A new file moved into place; a link put at the path meanwhile is refused, never followed.
        if (auto problem = writeFileReplacing(*inv.htmlPath, htmlPage(window, "Tarvo Share"))) {
            err << text::terminalSafe(program + ": cannot write " + *inv.htmlPath + ": " + *problem) << "\n";
            pageWritten = false;
        }
    }

    int status = 3;
    const NSExtensionContext::Outcome outcome = context->outcome();
    switch (outcome.state) {
        case NSExtensionContext::RequestState::completed:
            out << "completed: " << oneLine(labelText(*controller, share::roles::statusLabel)) << "\n";
            status = 0;
            break;
        case NSExtensionContext::RequestState::cancelled: {
            // A cancel takes back nothing already sent: what the send had done where is named.
            const std::optional<std::string> after = controller->cancelledSendText();
            std::string line = after                       ? *after
                               : outcome.cancellationError ? outcome.cancellationError->localizedDescription
                                                           : "";
            if (!silence.empty()) line += (line.empty() ? "" : " ") + silence;
            out << "cancelled: " << oneLine(line) << "\n";
            status = 1;
            break;
        }
        case NSExtensionContext::RequestState::pending:
            // A send that ran and failed is no share left open unsent: its outcome ends the run.
            if (const std::optional<std::string> failed = controller->failedSendText()) {
                out << "failed: " << oneLine(*failed) << "\n";
                status = 4;
                break;
            }
            out << "open: " << oneLine(labelText(*controller, share::roles::statusLabel)) << "\n";
            status = 3;
            break;
    }
    out.flush();
    if (!pageWritten && (status == 0 || status == 3 || status == 4)) status = 1;
    return status;
}

}  // namespace

int runShareHost(const std::string& program, const std::vector<std::string>& args, std::ostream& out,
                 std::ostream& err) {
    std::optional<InterruptSignals> signals;
    return runShare(program, args, out, err, signals);
}

int shareHostMain(int argc, const char* const* argv) {
    const std::string program =
        text::terminalSafe(argc > 0 && argv[0] ? std::filesystem::path(argv[0]).filename().string() : "tarvo-share");
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    // Watched until the run folder is gone: after the last line the program still waits for its
    // connections to close, and a signal then (a second Ctrl-C) removes the copies of what was
    // shared before it ends the process, rather than killing it with them left behind.
    std::optional<InterruptSignals> signals;
    int status = 1;
    try {
        status = runShare(program, args, std::cout, std::cerr, signals);
    } catch (const std::exception& e) {
        std::cerr << text::terminalSafe(program + ": " + describeError(e)) << "\n";
        status = 1;
    }
    // What was printed is the share's record for a script: output that did not arrive whole
    // fails the run, whatever the share did.
    if (auto problem = standardOutputProblem()) {
        std::cerr << text::terminalSafe(program) << ": " << *problem << "\n";
        if (status == 0 || status == 3 || status == 4) status = 1;
    }
    // A cancelled send's channel is closing on the network threads, which end with the process:
    // its close frame ("going away") reaches the server first.
    using namespace std::chrono_literals;
    if (!URLSessionWebSocketTask::waitUntilAllEnded(5s)) {
        std::cerr << program << ": a connection to a server was still closing when the share ended\n";
    }
    // However the share ended, the copies of what was shared go with it.
    removeRunTemporaryFolder();
    return status;
}

}  // namespace tarvo::share_host
