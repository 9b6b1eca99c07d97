/*
 * Builds the remote client for one server, and the session used for the receptionist's emit, from
 * a server profile and the send's limits. The REST transport gets a single URL session built here.
 * The stream transport keeps only the configuration, so each command stream it opens has a session
 * of its own with the same time-outs.
 */
#include "TarvoShareExtension/Remote/ShareFileAPI.h"

#include <memory>

#include "TarvoShareExtension/Remote/URLSessionHTTPTransport.h"
#include "TarvoShareExtension/Remote/URLSessionStreamTransport.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLSession.h"

namespace tarvo::share {

std::optional<RemoteAPI> makeShareFileAPI(const ServerProfile& server, const ShareSendLimits& limits,
                                          platform::URLSessionConfiguration base) {
    const std::optional<platform::URL> url = server.urlValue();
    // Any failure to form a client, whether the URL or the blank token below, is reported the same
    // way: as no client at all.
    if (!url) return std::nullopt;
    const std::string token = platform::text::trimmed(server.token);
    if (token.empty()) return std::nullopt;
    // The time-outs are written into `base` before either transport is built, so the HTTP session
    // and every stream session see the same values.
    base.timeoutIntervalForRequest = limits.requestSeconds;
    base.timeoutIntervalForResource = limits.resourceSeconds;
    base.closingHandshakeTimeout = limits.closingHandshakeSeconds;
    // The HTTP transport receives a finished session, while the stream transport receives only the
    // configuration and makes a new session on each open.
    auto http = std::make_shared<URLSessionHTTPTransport>(platform::URLSession::make(base));
    auto streams = std::make_shared<URLSessionStreamTransport>(base);
    streams->openTimeoutSeconds = limits.streamOpenSeconds;
    RemoteAPI api(RemoteConfig{*url, token}, std::move(http), std::move(streams));
    // The command-stream and listing bounds are set after construction, on the value that is
    // returned.
    api.cmdStreamLimits = limits.cmdStream;
    api.listingLimits = limits.listing;
    return api;
}

std::shared_ptr<platform::URLSession> makeShareEmitSession(const ShareSendLimits& limits) {
    // Starts from the default configuration, not an ephemeral one, and sets no resource time-out,
    // so the emit's reply is bounded only by the reply limit.
    platform::URLSessionConfiguration configuration = platform::URLSessionConfiguration::defaultConfiguration();
    configuration.timeoutIntervalForRequest = limits.requestSeconds;
    configuration.timeoutIntervalForReply = limits.emitReplySeconds;
    return platform::URLSession::make(configuration);
}

}  // namespace tarvo::share
