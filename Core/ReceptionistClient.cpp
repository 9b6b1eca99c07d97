/*
 * Posts one local file to the receptionist and turns the reply into its record. emitFile fixes the
 * endpoint to "/emit" and awaits uploadFileData. uploadFileData joins the endpoint to the base URL
 * and rejects anything that is not http(s) with a host. It then builds a POST whose headers carry
 * the file's name, device, kind, flavour, token and optional meta and route JSON. It streams the
 * file over the caller's session with a progress delegate and reads at most kEmitReplyBytes of the
 * reply. The status, the body and whether the body was cut go to decodeEmitReply, which alone
 * decides success or failure.
 */
#include "Core/ReceptionistClient.h"

#include <memory>
#include <stdexcept>

#include "platform/filesystem/FileAttributes.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLSession.h"

namespace tarvo {

using platform::Async;
using platform::Json;

namespace {

// Passed as the URLRequest's time-out.
constexpr double kRequestTimeoutSeconds = 60;

// Whitespace-only counts as absent, so a blank token sends no auth headers at all, and blank meta
// or route JSON sends no header.
std::optional<std::string> trimmedIfNotEmpty(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string t = platform::text::trimmed(*value);
    if (t.empty()) return std::nullopt;
    return t;
}

}  // namespace

platform::URL ReceptionistClient::joinURL(const platform::URL& base, std::string_view path) {
    // A base that does not parse gives empty components, which the path is still joined onto. If
    // the components yield no URL, the plain path append below is the fallback.
    auto components = platform::URLComponents::parse(base.absoluteString()).value_or(platform::URLComponents{});
    components.path = platform::joinURLPath(components.path, path);
    if (auto url = components.url()) return *url;
    return base.appendingPathComponent(path);
}

Async<ReceptionistClient::UploadReply> ReceptionistClient::uploadFileData(
    std::shared_ptr<platform::URLSession> session, platform::URL baseURL, std::string endpointPath,
    std::optional<std::string> authToken, platform::URL fileURL, std::string filename, std::string deviceID,
    std::string kind, std::string contentType, std::string appFlavor, std::optional<std::string> metaJSON,
    std::optional<std::string> routeJSON, ProgressCallback progress) {
    const platform::URL url = joinURL(baseURL, endpointPath);
    const std::string scheme = url.scheme();
    if ((scheme != "http" && scheme != "https") || url.host().empty()) {
        // The platform would only say "unsupported URL"; name the setting that is wrong.
        throw ReceptionistClientError::invalidBaseURL(baseURL.absoluteString());
    }

    platform::URLRequest request(url, platform::URLRequest::CachePolicy::useProtocolCachePolicy,
                                 kRequestTimeoutSeconds);
    request.httpMethod = "POST";
    request.setValue(contentType, "Content-Type");
    request.setValue(filename, "X-File-Name");
    request.setValue(deviceID, "X-Device-ID");
    request.setValue(kind, "X-Event-Kind");
    request.setValue(appFlavor, "X-App-Flavor");
    // The same trimmed token goes out twice, as X-Auth-Token and as a Bearer Authorization header.
    if (auto token = trimmedIfNotEmpty(authToken)) {
        request.setValue(*token, "X-Auth-Token");
        request.setValue("Bearer " + *token, "Authorization");
    }
    if (auto meta = trimmedIfNotEmpty(metaJSON)) request.setValue(*meta, "X-Substrate-Meta");
    if (auto route = trimmedIfNotEmpty(routeJSON)) request.setValue(*route, "X-Substrate-Route");
    // Caps the body read at 64 KiB; the result's bodyCut reports when the reply went on past that.
    request.responseBodyPrefixBytes = kEmitReplyBytes;

    std::optional<std::int64_t> totalHint;
    // A size of 0 or one that cannot be read leaves the total unknown rather than claiming an
    // empty file.
    if (auto size = platform::fileSizeResourceValue(fileURL); size && *size > 0) totalHint = size;
    auto delegate =
        std::make_shared<URLSessionProgressDelegate>(TransferDirection::upload, totalHint, std::move(progress));

    // Checked after the URL, so a bad base URL is reported even when the session is also missing.
    if (!session) throw std::invalid_argument("The emit client needs a URL session.");
    auto result = co_await session->upload(std::move(request), fileURL, delegate);
    UploadReply reply;
    // A reply without an HTTP response gets status -1, which decodeEmitReply turns into an http
    // error.
    reply.status = result.response ? result.response->statusCode : -1;
    reply.body = std::move(result.data);
    reply.bodyCut = result.bodyCut;
    co_return reply;
}

Async<EmitHTTPResponse> ReceptionistClient::emitFile(std::shared_ptr<platform::URLSession> session,
                                                     platform::URL baseURL, std::optional<std::string> authToken,
                                                     platform::URL fileURL, std::string filename, std::string deviceID,
                                                     std::string kind, std::string contentType, std::string appFlavor,
                                                     std::optional<std::string> metaJSON,
                                                     std::optional<std::string> routeJSON, ProgressCallback progress) {
    // The endpoint is a named local: g++ 12 destroys a temporary of a full-expression that holds
    // a co_await twice.
    std::string endpoint = "/emit";
    UploadReply reply = co_await uploadFileData(
        std::move(session), std::move(baseURL), std::move(endpoint), std::move(authToken), std::move(fileURL),
        std::move(filename), std::move(deviceID), std::move(kind), std::move(contentType), std::move(appFlavor),
        std::move(metaJSON), std::move(routeJSON), std::move(progress));
    // Any status, including 200, reaches the decoder, which throws for everything but a valid 201
    // record.
    co_return decodeEmitReply(reply.status, reply.body, reply.bodyCut);
}

}  // namespace tarvo
