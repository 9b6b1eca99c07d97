/*
 * Sorts a failure by its dynamic type into a refused token, a cancellation or an unconfirmed send,
 * and picks the text shown for it. The checks look through a RemoteFailure to the TransportError
 * it carries, so a wrapped cancelled or dropped transport is judged as the bare one would be.
 * failureText tests authentication before cancellation, so a failure matching both reads as an
 * authentication failure.
 */
#include "TarvoShareExtension/Share/Model/FailureText.h"

#include "Core/ReceptionistClient.h"
#include "TarvoShareExtension/Remote/RemoteFailure.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/foundation/ErrorInfo.h"
#include "platform/net/URLError.h"

namespace tarvo::share {

std::string authenticationFailedText(std::string_view serverLabel) {
    return "Authentication failed for " + std::string(serverLabel);
}

bool isAuthenticationFailure(const std::exception& e) {
    // For a RemoteFailure only its auth kind counts; its transport error is not looked at here.
    if (const auto* remote = dynamic_cast<const RemoteFailure*>(&e)) return remote->kind() == RemoteFailure::Kind::auth;
    if (const auto* receptionist = dynamic_cast<const ReceptionistClientError*>(&e)) {
        // Only an HTTP answer from the receptionist counts, and only 401 or 403; a 404 or 500 is
        // no authentication failure and reaches describeError in failureText.
        return receptionist->kind() == ReceptionistClientError::Kind::http &&
               (receptionist->statusCode() == 401 || receptionist->statusCode() == 403);
    }
    return false;
}

bool isCancellation(const std::exception& e) {
    if (platform::isCancellationError(e)) return true;
    if (const auto* url = dynamic_cast<const platform::URLError*>(&e))
        return url->urlCode() == platform::URLError::cancelled;
    if (const auto* transport = dynamic_cast<const TransportError*>(&e)) {
        return transport->kind() == TransportError::Kind::cancelled;
    }
    if (const auto* remote = dynamic_cast<const RemoteFailure*>(&e)) {
        // A RemoteFailure without a transport error is never a cancellation.
        return remote->transportError() && remote->transportError()->kind() == TransportError::Kind::cancelled;
    }
    return false;
}

namespace {

bool endedWithoutAnswer(const TransportError& e) {
    // Only network and badResponse end without a usable answer; a cancelled transport is neither.
    return e.kind() == TransportError::Kind::network || e.kind() == TransportError::Kind::badResponse;
}

}  // namespace

bool isUnconfirmed(const std::exception& e) {
    // Checked first, so a URLError with the cancelled code returns false here instead of reaching
    // the catch-all URLError test at the end.
    if (isCancellation(e)) return false;
    if (const auto* transport = dynamic_cast<const TransportError*>(&e)) return endedWithoutAnswer(*transport);
    if (const auto* remote = dynamic_cast<const RemoteFailure*>(&e)) {
        // A decoding failure means an answer came but could not be read, so what the server did
        // stays unknown.
        if (remote->kind() == RemoteFailure::Kind::decoding) return true;
        return remote->transportError() && endedWithoutAnswer(*remote->transportError());
    }
    // Any other URLError (cancelled ones already returned false) counts as unconfirmed.
    return dynamic_cast<const platform::URLError*>(&e) != nullptr;
}

std::string failureText(const std::exception& e, std::string_view serverLabel) {
    if (isAuthenticationFailure(e)) return authenticationFailedText(serverLabel);
    if (isCancellation(e)) return std::string(kCancelledText);
    return platform::describeError(e);
}

}  // namespace tarvo::share
