#include "TarvoShareExtension/Remote/URLSessionHTTPTransport.h"

#include <atomic>
#include <functional>
#include <memory>

#include "TarvoShareExtension/Remote/TransportError.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLError.h"

namespace tarvo {
namespace {

constexpr double kRequestTimeoutSeconds = 60;

// Tells, once, that the last piece of the body has been handed to the connection.
class BodySentDelegate : public platform::URLSessionTaskDelegate {
public:
    explicit BodySentDelegate(std::function<void()> sent) : sent_(std::move(sent)) {}
    void didSendBodyData(platform::URLSession&, std::int64_t, std::int64_t totalBytesSent,
                         std::int64_t totalBytesExpectedToSend) override {
        if (totalBytesSent < totalBytesExpectedToSend || told_.exchange(true)) return;
        sent_();
    }

private:
    std::function<void()> sent_;
    std::atomic<bool> told_{false};
};

TransportError mapFailure(std::exception_ptr failure, bool taskCancelled) {
    if (taskCancelled || platform::isCancellationError(failure)) return TransportError::cancelled();
    try {
        std::rethrow_exception(failure);
    } catch (const platform::URLError& e) {
        if (e.urlCode() == platform::URLError::cancelled) return TransportError::cancelled();
        // The platform's own text alone, as the command stream tells it: a person reads it, and
        // the platform's type and code mean nothing to them.
        return TransportError::network(e.localizedDescription());
    } catch (const std::exception& e) {
        return TransportError::network(platform::describeError(e));
    } catch (...) {
        return TransportError::network("An unknown error occurred.");
    }
}

}  // namespace

platform::Async<HTTPResponse> URLSessionHTTPTransport::send(HTTPRequest request) const {
    auto session = this->session;  // the transport value may go away while the call waits
    platform::URLRequest urlRequest(request.url, platform::URLRequest::CachePolicy::useProtocolCachePolicy,
                                    kRequestTimeoutSeconds);
    urlRequest.httpMethod = request.method;
    urlRequest.httpBody = std::move(request.body);
    urlRequest.responseBodyPrefixBytes = request.maximumReplyBytes;
    for (const auto& [name, value] : request.headers) urlRequest.setValue(value, name);
    std::shared_ptr<platform::URLSessionTaskDelegate> delegate;
    if (request.bodySent) delegate = std::make_shared<BodySentDelegate>(std::move(request.bodySent));

    std::exception_ptr failure;
    platform::URLSessionDataResult result;
    try {
        result = co_await session->data(std::move(urlRequest), std::move(delegate));
    } catch (...) {
        failure = std::current_exception();
    }
    // Named, not folded into the throw: g++ 12 destroys a temporary of a full-expression that
    // holds a co_await twice.
    const bool taskCancelled = co_await platform::isCancelled();
    if (failure) throw mapFailure(failure, taskCancelled);
    if (!result.response) throw TransportError::badResponse();

    HTTPResponse response;
    response.status = result.response->statusCode;
    for (const auto& [name, value] : result.response->allHeaderFields) {
        response.headers[platform::text::lowercased(name)] = value;
    }
    response.data = std::move(result.data);
    response.bodyCut = result.bodyCut;
    co_return response;
}

}  // namespace tarvo
