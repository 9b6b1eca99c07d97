/*
 * Builds URLError values in the URL error domain, with the enumerator's numeric value as the error
 * code. The one-argument constructor takes its text from defaultDescription, and the two-argument
 * one lets a caller give its own text, as the WebSocket task does for its framing failure.
 */
#include "platform/net/URLError.h"

namespace platform {

URLError::URLError(Code code) : URLError(code, defaultDescription(code)) {}

URLError::URLError(Code code, std::string description)
    : NSError(kURLErrorDomain, static_cast<std::int64_t>(code), std::move(description)) {}

// Maps each code to a fixed English text.
std::string URLError::defaultDescription(Code code) {
    switch (code) {
        case cancelled: return "cancelled";
        case badURL: return "bad URL";
        case timedOut: return "The request timed out.";
        case unsupportedURL: return "unsupported URL";
        case cannotFindHost: return "A server with the specified hostname could not be found.";
        case cannotConnectToHost: return "Could not connect to the server.";
        case networkConnectionLost: return "The network connection was lost.";
        case badServerResponse: return "The server returned a response the client cannot use.";
        case cannotParseResponse: return "cannot parse response";
        case fileDoesNotExist: return "The requested URL was not found on this server.";
        case noPermissionsToReadFile: return "You do not have permission to access the requested resource.";
        case dataLengthExceedsMaximum: return "resource exceeds maximum size";
        case secureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case serverCertificateUntrusted: return "The certificate for this server is invalid.";
        // unknown leaves the switch without a case of its own, as does any value no case matches.
        // Both get the generic text below.
        case unknown: break;
    }
    return "An unknown error occurred.";
}

}  // namespace platform
