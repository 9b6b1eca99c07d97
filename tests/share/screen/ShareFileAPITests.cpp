// The remote client the share builds per server, against the loopback server.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "TarvoShareExtension/Remote/ShareFileAPI.h"
#include "TarvoShareExtension/Remote/URLSessionHTTPTransport.h"
#include "TarvoShareExtension/Remote/URLSessionStreamTransport.h"
#include "TarvoShareExtension/Share/Picker/RemoteFolderPickerViewController.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "platform/uikit/UINavigationController.h"
#include "tests/share/ShareTestEnvironment.h"
#include "tests/support/Files.h"

namespace share_test {
namespace {

using namespace std::chrono_literals;
using tarvo::ServerProfile;

// Sets a fixed id of "a" and then the URL and token. normalizeConnectionTargets runs last, so it
// works on the values just given, and makeShareFileAPI receives the profile in that state.
ServerProfile profile(std::string url, std::string token) {
    ServerProfile p;
    p.id = "a";
    p.urlString = std::move(url);
    p.token = std::move(token);
    p.normalizeConnectionTargets();
    return p;
}

// Three profiles are refused: an empty address, a non-http scheme, and a token that is only
// whitespace. The accepted profile shows that the token reaches cfg.token trimmed ("  secret "
// becomes "secret") and that the base URL keeps its path.
TEST(ShareFileAPITest, NeedsAnHttpAddressAndAToken) {
    EXPECT_FALSE(tarvo::share::makeShareFileAPI(profile("", "t")));
    EXPECT_FALSE(tarvo::share::makeShareFileAPI(profile("ftp://host", "t")));
    EXPECT_FALSE(tarvo::share::makeShareFileAPI(profile("https://host", " \n ")));
    const auto api = tarvo::share::makeShareFileAPI(profile("https://host/base", "  secret "));
    ASSERT_TRUE(api);
    EXPECT_EQ(api->cfg.token, "secret");
    EXPECT_EQ(api->cfg.baseURL.absoluteString(), "https://host/base");
}

// ---- Time limits of the sends.
// Programs keep today's limits; a harness's own limits reach both sessions and the command
// stream.
TEST(ShareFileAPITest, TheSendLimitsReachBothSessionsAndTheCommandStream) {
    // Each quick limit differs from its default (3 against 60, 30 against 600, 4 against 15, 5
    // against 600). A value taken from the wrong source would therefore fail the case.
    tarvo::ShareSendLimits quick;
    quick.requestSeconds = 3;
    quick.resourceSeconds = 30;
    quick.streamOpenSeconds = 4;
    quick.cmdStream.uploadExitSeconds = 5;
    // Each case holds the client that was built and the four values its transports and command
    // stream must carry.
    struct Case {
        const char* name;
        std::optional<tarvo::RemoteAPI> api;
        double request, resource, open, uploadExit;
    };
    // The first case passes no limits, so it expects the defaults. The second passes quick and
    // expects exactly its values.
    const std::vector<Case> cases = {
        {"today's", tarvo::share::makeShareFileAPI(profile("https://host", "t")), 60, 600, 15, 600},
        {"given", tarvo::share::makeShareFileAPI(profile("https://host", "t"), quick), 3, 30, 4, 5},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(k.api);
        // dynamic_pointer_cast gives null if a transport is of another type. The ASSERT then stops
        // the case before either one is dereferenced.
        const auto http = std::dynamic_pointer_cast<const tarvo::URLSessionHTTPTransport>(k.api->http);
        const auto streams = std::dynamic_pointer_cast<const tarvo::URLSessionStreamTransport>(k.api->streams);
        ASSERT_TRUE(http && streams);
        EXPECT_EQ(http->session->configuration().timeoutIntervalForRequest, k.request);
        EXPECT_EQ(http->session->configuration().timeoutIntervalForResource, k.resource);
        // The stream transport is checked for the request limit and the open timeout. The resource
        // limit is checked only on the HTTP session.
        EXPECT_EQ(streams->configuration.timeoutIntervalForRequest, k.request);
        EXPECT_EQ(streams->openTimeoutSeconds, k.open);
        EXPECT_EQ(k.api->cmdStreamLimits.uploadExitSeconds, k.uploadExit);
    }
}

// The controller's client, as the folder picker uses it: the picker lists the server's folders.
TEST(ShareFileAPITest, TheControllersClientReachesTheServer) {
    ShareTestEnvironment env(ShareTestEnvironment::Options{true, true});
    // Writing a file under filesRoot creates a "site" folder on the loopback server for the picker
    // to list.
    tarvo_test::writeFile(std::filesystem::path(env.server()->filesRoot()) / "site/index.html", "<h1>hi</h1>");
    env.setServers(platform::Json::array({env.server("a", "Alpha")}));
    env.start({env.textItem("note")});
    // Choosing Upload shows the upload fields, which is where the browse button is.
    env.driver().chooseSegment(std::string(tarvo::share::roles::actionControl), "Upload");
    env.driver().tap(std::string(tarvo::share::roles::browseFolderButton));
    // Returns an empty list until a navigation controller topped by the folder picker is
    // presented. This lets the poll below start before the picker exists.
    auto folders = [&] {
        std::vector<std::string> out;
        auto nav = std::dynamic_pointer_cast<platform::UINavigationController>(env.window().topViewController());
        auto picker = nav ? std::dynamic_pointer_cast<tarvo::RemoteFolderPickerViewController>(nav->topViewController())
                          : nullptr;
        if (!picker) return out;
        for (const auto& cell : picker->tableView()->visibleCells()) out.push_back(cell->contentConfiguration->text);
        return out;
    };
    // Runs the main queue until "site" is among the visible cells, for up to 10 s. If it never
    // appears, the dump of the screen is printed.
    ASSERT_TRUE(env.mainQueue().runUntil(
        [&] {
            const auto shown = folders();
            return std::find(shown.begin(), shown.end(), "site") != shown.end();
        },
        10000ms))
        << env.dump();
}

}  // namespace
}  // namespace share_test
