/*
 * Builds the share extension in-process for tests. The constructor sets up a private home, bundle
 * info, a fixed or real clock, a temporary directory and a URL session. environment() packs these,
 * with the shared background queue and transfer engine, into the ShareEnvironment a controller is
 * made from. open attaches the items to a new extension context and puts a controller in the
 * window; start also runs the main queue until the insight scan ends. Teardown drops the
 * controller before waiting for its tasks, so no work reports into a destroyed queue or window.
 */
#include "tests/share/ShareTestEnvironment.h"

#include "Core/PushShared.h"
#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/Remote/ShareFileAPI.h"
#include "TarvoShareExtension/Share/Insight/ArtifactInsightScan.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "platform/foundation/Paths.h"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

namespace share_test {

using platform::Json;

namespace {

Json bundleInfo(const ShareTestEnvironment::Options& options) {
    Json info = Json::object();
    info["CFBundleIdentifier"] = "nolvek.Tarvo.TarvoShareExtension";
    // APP_GROUP_ID is present only when options.appGroup is set, so a test can run the extension
    // with no app group at all.
    if (options.appGroup) info["APP_GROUP_ID"] = options.appGroupID;
    return info;
}

}  // namespace

ShareTestEnvironment::ShareTestEnvironment() : ShareTestEnvironment(Options{}) {}

namespace {

// The background threads and the upload engine of every share test. Like the test queue of the
// network tests they are never destroyed: a network thread may still be finishing with them when
// a test has ended.
platform::BackgroundQueue& backgroundQueue() {
    static auto* background = new platform::BackgroundQueue(2);
    return *background;
}

tarvo::RemoteTransfer& remoteTransfer() {
    // Made on first use and tied to the leaked background queue, so both outlive every test.
    static auto* engine = new tarvo::RemoteTransfer(backgroundQueue());
    return *engine;
}

}  // namespace

ShareTestEnvironment::ShareTestEnvironment(Options options)
    : home_("share"),
      bundle_(bundleInfo(options)),
      clock_(options.now ? platform::Clock::fixedAt(*options.now) : platform::Clock::real()),
      temporaryDirectory_((home_ / "tmp").string()),
      urlSession_(tarvo::share::makeShareEmitSession()) {
    platform::paths::setProgramName("tarvo-share");
    std::filesystem::create_directories(temporaryDirectory_);
    // Without a loopback server, server() falls back to a placeholder URL and token.
    if (options.loopbackServer) server_ = std::make_unique<peer::PeerServer>();
    appGroup_ = tarvo::PushShared::defaults();
    standard_ = platform::UserDefaults::standard();
}

ShareTestEnvironment::~ShareTestEnvironment() {
    // The window gives up its reference before controller_ is reset, so neither keeps the
    // controller alive while its tasks are awaited.
    window_.setRootViewController(nullptr);
    controller_.reset();
    // What the controller started (a scan, a plan, a zip, a send) is cancelled and has ended,
    // its work on the background threads included, before the queue it reports to and the
    // window go.
    using namespace std::chrono_literals;
    EXPECT_TRUE(queue_.endTasks(30000ms)) << "a task of the share did not end once cancelled";
    // Whatever is still queued after the tasks end is run here, before the queue is destroyed.
    queue_.drain();
}

void ShareTestEnvironment::setServers(const Json& servers) {
    // Stored as compact JSON text under the same key the program fixture writes.
    appGroup_->set("servers.json", platform::PropertyList(platform::encodeCompact(servers)));
}

Json ShareTestEnvironment::server(const std::string& id, const std::string& name, bool runCompletionPushes) const {
    Json s = Json::object();
    s["id"] = id;
    s["name"] = name;
    // For example, with no loopback server, server("a", "A", true) gives the placeholder URL, the
    // token "token" and pushes enabled.
    s["urlString"] = server_ ? server_->baseURL() : "http://127.0.0.1:9";
    s["token"] = server_ ? server_->options().token : "token";
    s["runCompletionPushEnabled"] = runCompletionPushes;
    return s;
}

std::shared_ptr<platform::NSItemProvider> ShareTestEnvironment::textItem(const std::string& text) {
    return platform::NSItemProvider::withItem(text, "public.plain-text");
}

std::shared_ptr<platform::NSItemProvider> ShareTestEnvironment::fileItem(const std::string& typeIdentifier,
                                                                         const std::string& suggestedName) {
    auto provider = platform::NSItemProvider::withItem(platform::ProviderData{'x'}, typeIdentifier);
    provider->setSuggestedName(suggestedName);
    // Insight scan: the bytes can also be loaded as data, so the item becomes a file like a real
    // one and stays part of the payload.
    provider->registerDataRepresentation(typeIdentifier, platform::ProviderData{'x'});
    return provider;
}

tarvo::ShareEnvironment ShareTestEnvironment::environment() {
    // A fresh environment is built on each call. makeFileAPI captures a copy of sendLimits_ as it
    // is now, so later setSendLimits calls reach only controllers made after them.
    tarvo::ShareEnvironment env{queue_, backgroundQueue(), urlSession_, remoteTransfer(), clock_, temporaryDirectory_};
    env.folderZip = folderZip_;
    env.window = &window_;
    env.defaults = appGroup_;
    env.standardDefaults = standard_;
    env.appGroupSuiteName = tarvo::PushShared::suiteName();
    // A suite is opened only when a suite name exists.
    if (!env.appGroupSuiteName.empty()) env.appGroupSuite = platform::UserDefaults::suite(env.appGroupSuiteName);
    // ---- Time limits of the sends.
    env.makeFileAPI = [limits = sendLimits_](const tarvo::ServerProfile& server) {
        return tarvo::share::makeShareFileAPI(server, limits);
    };
    return env;
}

std::shared_ptr<tarvo::ShareViewController> ShareTestEnvironment::open(
    std::vector<std::shared_ptr<platform::NSItemProvider>> items, std::optional<std::string> sourceApp) {
    // Each open makes a new context and replaces any earlier controller.
    context_ = std::make_shared<platform::NSExtensionContext>();
    auto item = std::make_shared<platform::NSExtensionItem>();
    item->attachments = std::move(items);
    context_->inputItems.push_back(item);
    // The source application is recorded only when one is given.
    if (sourceApp) context_->setValueForKey("sourceApplicationBundleIdentifier", platform::PropertyList(*sourceApp));
    controller_ = tarvo::ShareViewController::make(environment());
    controller_->setExtensionContext(context_);
    window_.setRootViewController(controller_);
    return controller_;
}

std::shared_ptr<tarvo::ShareViewController> ShareTestEnvironment::start(
    std::vector<std::shared_ptr<platform::NSItemProvider>> items, std::optional<std::string> sourceApp) {
    open(std::move(items), std::move(sourceApp));
    runUntilIdle();
    // The scan of the shared items lists archives off the main queue; a test starts from its
    // published insight, as a person would see the screen once it settles.
    using namespace std::chrono_literals;
    // If the scan is still running after 20 s the wait just stops; the test goes on without a
    // failure here.
    queue_.runUntil([&] { return !controller_->projectInsight().isScanning(); }, 20000ms);
    runUntilIdle();
    return controller_;
}

tarvo::share::ArtifactInsight ShareTestEnvironment::insightOf(const std::string& path) {
    const std::filesystem::path source(path);
    const std::string name = source.filename().string();
    // A plain file is inspected where it lies, typed as a zip. A directory is first zipped into a
    // scratch folder under the home.
    if (!std::filesystem::is_directory(source)) {
        return tarvo::share::inspectArtifact(
            tarvo::TempItem{platform::URL::fileURL(path), name, "application/zip", {}});
    }
    const std::filesystem::path out = std::filesystem::path(home_.path()) / ("insight-of-" + name);
    std::filesystem::create_directories(out);
    const tarvo::TempItem archive = tarvo::archiveDirectoryToTemp(platform::URL::fileURL(path), name, out.string());
    tarvo::share::ArtifactInsight insight = tarvo::share::inspectArtifact(archive);
    // The scratch folder is removed only after the scan has returned its insight.
    std::filesystem::remove_all(out);
    return insight;
}

namespace {
void collectNamed(const std::shared_ptr<platform::UIView>& v, std::string_view name, bool byRole,
                  std::vector<std::shared_ptr<platform::UIView>>& out) {
    // byRole chooses whether role or accessibilityIdentifier is compared with name.
    if ((byRole ? v->role : v->accessibilityIdentifier) == name) out.push_back(v);
    for (const auto& s : v->subviews()) collectNamed(s, name, byRole, out);
}
}  // namespace

std::shared_ptr<platform::UIView> viewNamed(const tarvo::ShareViewController& c, std::string_view role) {
    const auto& root = c.viewIfLoaded();
    if (!root) throw std::logic_error("the share's screen is not loaded");
    std::vector<std::shared_ptr<platform::UIView>> found;
    collectNamed(root, role, true, found);
    // Identifiers are searched only when no view has that role, so a role match always wins over
    // an identifier match.
    if (found.empty()) collectNamed(root, role, false, found);
    if (found.empty()) throw std::logic_error("no view on the share's screen is named \"" + std::string(role) + "\"");
    // More than one match throws rather than picking one, so a test never acts on an ambiguous
    // view.
    if (found.size() > 1) {
        throw std::logic_error(std::to_string(found.size()) + " views on the share's screen are named \"" +
                               std::string(role) + "\"");
    }
    return found.front();
}

std::string statusText(const tarvo::ShareViewController& c) {
    return control<platform::UILabel>(c, "statusLabel")->text;
}

bool cardShowsScanUnderWay(const tarvo::ShareViewController& c) {
    const std::string scanning = tarvo::share::artifactStateSubtitle(tarvo::share::ArtifactInsightState::scanning());
    // The subtitle must be both visible and equal to the scanning state's subtitle.
    return !control<platform::UILabel>(c, "artifactSubtitleLabel")->hidden &&
           control<platform::UILabel>(c, "artifactSubtitleLabel")->text == scanning;
}

bool cardShowsProject(const tarvo::ShareViewController& c) {
    return !control<platform::UIButton>(c, "artifactDetailsButton")->hidden;
}

namespace {
void collectShownTexts(const platform::UIView& v, std::vector<std::string>& out) {
    // A hidden view hides its whole subtree, so nothing below it is collected.
    if (v.hidden) return;
    if (const auto* l = dynamic_cast<const platform::UILabel*>(&v)) out.push_back(l->text);
    if (const auto* b = dynamic_cast<const platform::UIButton*>(&v)) out.push_back(b->displayedTitle());
    for (const auto& s : v.subviews()) collectShownTexts(*s, out);
}
}  // namespace

std::vector<std::string> shownTexts(const platform::UIView& view) {
    std::vector<std::string> out;
    collectShownTexts(view, out);
    return out;
}

// ---- Time limits of the sends.
void ShareTestEnvironment::setSendLimits(const tarvo::ShareSendLimits& limits) {
    sendLimits_ = limits;
    // The session is rebuilt with the same limits. The file API picks them up at the next
    // environment() call.
    urlSession_ = tarvo::share::makeShareEmitSession(limits);
}

tarvo::ShareSendLimits ShareTestEnvironment::quickSendLimits() {
    tarvo::ShareSendLimits limits;
    // Short for a stall, long enough for a loaded machine's server to do the real work (start
    // the upload's writer, answer a request) within them.
    limits.requestSeconds = 3;
    limits.resourceSeconds = 30;
    limits.emitReplySeconds = 30;
    limits.streamOpenSeconds = 3;
    // The command stream's receive wait is a tenth of a second.
    limits.cmdStream.receiveSeconds = 0.1;
    limits.cmdStream.commandSeconds = 10;
    limits.cmdStream.runMetadataSeconds = 3;
    limits.cmdStream.uploadExitSeconds = 15;
    return limits;
}

void ShareTestEnvironment::releaseController() {
    window_.setRootViewController(nullptr);
    controller_.reset();
}

void ShareTestEnvironment::storeDrafts(const std::vector<tarvo::share::Draft>& drafts) {
    tarvo::share::ServerDraftStore store;
    // Drafts are keyed by serverId, so a later draft for the same server replaces an earlier one.
    for (const auto& d : drafts) store.byServer[d.serverId] = d;
    store.save(*appGroup_);
}

bool ShareTestEnvironment::endShare() {
    releaseController();
    using namespace std::chrono_literals;
    // Unlike the destructor, this returns false when tasks outlast 30 s rather than failing the
    // test, and it does not drain the queue.
    return queue_.endTasks(30000ms);
}

void ShareTestEnvironment::runUntilIdle() {
    using namespace std::chrono_literals;
    // Runs the main queue until it is idle, for at most 10 s.
    queue_.runUntilIdle(10000ms);
}

}  // namespace share_test
