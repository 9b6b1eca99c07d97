/*
 * Builds and sends the REST calls of RemoteAPI. Each public method hands a copy of the API and its
 * arguments to a coroutine in the anonymous namespace. That coroutine builds the URL with
 * buildWith, sends through performREST and decodes the reply. performREST judges the status and
 * turns transport failures into RemoteFailure. Each caller then refuses a cut body before
 * decoding, except the observation call, which never reads the body. Payloads must be JSON objects
 * and are sent compact; the recommendation request body is built from plain records.
 */
#include "TarvoShareExtension/Remote/RemoteAPI.h"

#include <stdexcept>

#include "TarvoShareExtension/Remote/RemoteReply.h"
#include "platform/foundation/Text.h"

namespace tarvo {

using platform::Async;
using platform::Json;
using platform::URLQueryItem;

namespace {

platform::URL buildWith(const RemoteAPI& api, std::string_view path, const std::vector<URLQueryItem>& query,
                        bool webSocket) {
    // The base URL is parsed afresh on every call, so each call starts from the base's own
    // components; a base that cannot be parsed fails as badURL.
    auto components = platform::URLComponents::parse(api.cfg.baseURL.absoluteString());
    if (!components) throw RemoteFailure::badURL();
    if (webSocket) {
        const std::string scheme = platform::text::lowercased(components->scheme.value_or(""));
        // Only http and https are mapped to their socket schemes, compared lowercased; any other
        // scheme is kept as it is.
        if (scheme == "https")
            components->scheme = "wss";
        else if (scheme == "http")
            components->scheme = "ws";
    }
    components->path = RemoteAPI::joinPath(components->path, path);
    // An empty query leaves the base URL's own query in place.
    if (!query.empty()) components->queryItems = query;
    auto url = components->url();
    if (!url) throw RemoteFailure::badURL();
    return *url;
}

// One REST call: build the URL, send with the bearer header, read no more of the reply than
// maximumReplyBytes, judge the status. Transport failures leave as RemoteFailure::transport;
// the caller decodes the body, once it knows the body was not cut.
Async<HTTPResponse> performREST(RemoteAPI api, std::string method, std::string path, std::vector<URLQueryItem> query,
                                std::optional<std::vector<std::uint8_t>> jsonBody, std::int64_t maximumReplyBytes,
                                const std::function<void()>* bodySent = nullptr) {
    if (!api.http) throw std::logic_error("RemoteAPI has no HTTP transport");
    // The request starts with only the bearer header, and the bound on the reply is always set.
    HTTPRequest request{method, api.buildURL(path, query), api.authHeader(), std::nullopt, maximumReplyBytes};
    if (bodySent) request.bodySent = *bodySent;
    if (jsonBody) {
        request.headers["Content-Type"] = "application/json";
        request.body = std::move(jsonBody);
    }
    try {
        HTTPResponse response = co_await api.http->send(std::move(request));
        // Any RemoteFailure, from the status check or elsewhere, passes on unchanged; only a
        // TransportError is wrapped as RemoteFailure::transport.
        throwIfServerError(response);
        co_return response;
    } catch (const RemoteFailure&) {
        throw;
    } catch (const TransportError& e) {
        throw RemoteFailure::transport(e);
    }
}

// A successful reply past the call's bound is no record of it.
void requireWhole(const HTTPResponse& response, std::int64_t limitBytes) {
    if (response.bodyCut) throw ReplyTooLarge(limitBytes);
}

std::vector<std::uint8_t> jsonObjectBody(const Json& payload) {
    // A payload that is not an object is refused before anything is sent, as an invalid_argument
    // rather than a RemoteFailure.
    if (!payload.is_object()) {
        throw std::invalid_argument("A request payload must be a JSON object.");
    }
    const std::string text = platform::encodeCompact(payload);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

Async<DirListResponse> listCall(RemoteAPI api, std::string path) {
    std::vector<URLQueryItem> query{URLQueryItem{"path", path}};
    std::string method = "GET", endpoint = "/api/list";
    std::optional<std::vector<std::uint8_t>> noBody;
    // The limits are read once, so the body bound sent and the bound named in
    // FolderListingTooLarge are the same value.
    const DirListLimits limits = api.listingLimits;
    auto response = co_await performREST(api, method, endpoint, query, noBody, limits.bodyBytes);
    // A cut listing surfaces as the listing's own error rather than ReplyTooLarge, naming the body
    // bound it passed.
    if (response.bodyCut) throw FolderListingTooLarge::body(limits.bodyBytes);
    // Read in place, entry by entry: the document of a large listing would take many times the
    // memory of its body.
    const std::string_view body(reinterpret_cast<const char*>(response.data.data()), response.data.size());
    try {
        co_return DirListResponse::decode(body, limits.entries);
    } catch (const FolderListingTooLarge&) {
        throw;
    } catch (const std::exception&) {
        throw RemoteFailure::decoding();
    }
}

Async<FileStatResponse> statCall(RemoteAPI api, std::string path) {
    std::vector<URLQueryItem> query{URLQueryItem{"path", path}};
    std::string method = "GET", endpoint = "/api/stat";
    std::optional<std::vector<std::uint8_t>> noBody;
    // A stat reply is bounded by kRecordReplyBytes and refused if cut, so a partial record is
    // never decoded.
    auto response = co_await performREST(api, method, endpoint, query, noBody, kRecordReplyBytes);
    requireWhole(response, kRecordReplyBytes);
    co_return decodeReplyBody<FileStatResponse>(response);
}

// Arguments of a call inside a co_await are named locals, never temporaries: g++ 12 destroys a
// temporary of a full-expression that holds a co_await twice.
Async<ShareJobSubmitResponse> submitJobCall(RemoteAPI api, Json payload) {
    std::optional<std::vector<std::uint8_t>> body = jsonObjectBody(payload);
    std::string method = "POST", endpoint = "/api/jobs/submit";
    std::vector<URLQueryItem> noQuery;
    auto response = co_await performREST(api, method, endpoint, noQuery, body, kRecordReplyBytes);
    requireWhole(response, kRecordReplyBytes);
    // A refusal may still carry identities: the job is not accepted for all that.
    throwIfRefused(response, "the server refused the job");
    co_return decodeReplyBody<ShareJobSubmitResponse>(response);
}

Async<void> observationCall(RemoteAPI api, Json payload) {
    std::optional<std::vector<std::uint8_t>> body = jsonObjectBody(payload);
    std::string method = "POST", endpoint = "/api/jobs/artifact-observation";
    std::vector<URLQueryItem> noQuery;
    // Any 2xx is enough: its body, cut or not, is never read.
    co_await performREST(api, method, endpoint, noQuery, body, kRecordReplyBytes);
}

Async<ArtifactRecommendationResponse> recommendationsCall(RemoteAPI api, Json requestBody,
                                                          std::function<void()> asked) {
    std::optional<std::vector<std::uint8_t>> body = jsonObjectBody(requestBody);
    std::string method = "POST", endpoint = "/api/jobs/recommend";
    std::vector<URLQueryItem> noQuery;
    // An empty asked function is passed as no callback at all, so the request's bodySent stays
    // unset.
    const std::function<void()>* bodySent = asked ? &asked : nullptr;
    auto response = co_await performREST(api, method, endpoint, noQuery, body, kRecommendationReplyBytes, bodySent);
    requireWhole(response, kRecommendationReplyBytes);
    // Read in place, keeping only what the record takes (see decode).
    const std::string_view reply(reinterpret_cast<const char*>(response.data.data()), response.data.size());
    try {
        // Any exception from decode, not only decoding errors, becomes RemoteFailure::decoding.
        co_return ArtifactRecommendationResponse::decode(reply);
    } catch (const std::exception&) {
        throw RemoteFailure::decoding();
    }
}

}  // namespace

std::map<std::string, std::string> RemoteAPI::authHeader() const { return {{"Authorization", "Bearer " + cfg.token}}; }

std::string RemoteAPI::joinPath(std::string_view base, std::string_view rel) {
    return platform::joinURLPath(base, rel);
}

platform::URL RemoteAPI::buildURL(std::string_view path, const std::vector<URLQueryItem>& query) const {
    return buildWith(*this, path, query, false);
}

platform::URL RemoteAPI::buildWSURL(std::string_view path, const std::vector<URLQueryItem>& query) const {
    return buildWith(*this, path, query, true);
}

// Each method passes *this by value, so the coroutine works on its own copy of the API's
// configuration and transport handle.
Async<DirListResponse> RemoteAPI::list(std::string path) const { return listCall(*this, std::move(path)); }

Async<FileStatResponse> RemoteAPI::stat(std::string path) const { return statCall(*this, std::move(path)); }

Async<ShareJobSubmitResponse> RemoteAPI::submitJob(Json payload) const {
    return submitJobCall(*this, std::move(payload));
}

Async<void> RemoteAPI::recordArtifactObservation(Json payload) const {
    return observationCall(*this, std::move(payload));
}

Async<ArtifactRecommendationResponse> RemoteAPI::artifactRecommendations(ArtifactProjectSignature signature,
                                                                         std::vector<ArtifactShellCandidate> candidates,
                                                                         std::string destination,
                                                                         std::function<void()> asked) const {
    // The request body is built here, before the coroutine starts, so it is computed in the
    // caller's call.
    return recommendationsCall(*this, recommendationRequestBody(signature, candidates, destination), std::move(asked));
}

Json RemoteAPI::recommendationRequestBody(const ArtifactProjectSignature& signature,
                                          const std::vector<ArtifactShellCandidate>& candidates,
                                          const std::string& destination) {
    // Keys use the server's snake_case names, and every list is always sent, an empty one as []
    // rather than omitted.
    Json sig = Json::object();
    sig["exact_digest"] = signature.exactDigest;
    sig["path_digest"] = signature.pathDigest;
    sig["content_digest"] = signature.contentDigest;
    sig["normalized_paths"] = Json::array();
    for (const auto& p : signature.normalizedPaths) sig["normalized_paths"].push_back(p);
    sig["markers"] = Json::array();
    for (const auto& m : signature.markers) sig["markers"].push_back(m);
    sig["script_fingerprints"] = Json::object();
    for (const auto& [path, fingerprint] : signature.scriptFingerprints) {
        // script_fingerprints becomes an object keyed by script path, with one key per entry of
        // the map.
        sig["script_fingerprints"][path] = fingerprint;
    }
    Json list = Json::array();
    for (const auto& c : candidates) {
        Json item = Json::object();
        item["path"] = c.path;
        item["relative_path"] = c.relativePath;
        // A candidate without a fingerprint omits the key rather than sending null.
        if (c.fingerprint) item["fingerprint"] = *c.fingerprint;
        list.push_back(std::move(item));
    }
    Json body = Json::object();
    body["signature"] = std::move(sig);
    body["candidates"] = std::move(list);
    body["destination"] = destination;
    return body;
}

}  // namespace tarvo
