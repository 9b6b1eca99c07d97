#pragma once
// What a person reads when something done on one of their servers fails: the failure's own
// text, except where that text would mislead. A token refused by any of the server's services
// (its REST API, its command stream, its receptionist) reads the same everywhere and names the
// server; a cancelled operation reads as the share's cancel, never as the runtime's own error.
#include <exception>
#include <string>
#include <string_view>

namespace tarvo::share {

inline constexpr std::string_view kCancelledText = "Cancelled.";

// "Authentication failed for <server label>".
std::string authenticationFailedText(std::string_view serverLabel);

// True for a refused token: RemoteFailure::auth, and a receptionist's 401 or 403.
bool isAuthenticationFailure(const std::exception& e);
// True for the runtime's cancellation and a transport cancelled under it.
bool isCancellation(const std::exception& e);

// True for a failure that leaves unknown what the server did with what was sent: the connection
// failed or timed out before an answer came, or the answer could not be read. Not a cancellation.
bool isUnconfirmed(const std::exception& e);

// authenticationFailedText(serverLabel) for a refused token, kCancelledText for a cancellation,
// else the failure's own text (platform::describeError).
std::string failureText(const std::exception& e, std::string_view serverLabel);

}  // namespace tarvo::share
