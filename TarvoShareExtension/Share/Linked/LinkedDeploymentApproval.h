#pragma once
// The approval NVK Ostrel accepts at a deployment ticket's capability URL: where it goes, what
// it carries, and how an answer other than 2xx becomes the "ShareExtension" error shown to the
// user. Pure: the request itself is sent by ShareDispatch.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoShareExtension/Share/Linked/NVKSidecarTickets.h"
#include "platform/foundation/ErrorInfo.h"
#include "platform/foundation/Json.h"

namespace tarvo::share {

inline constexpr std::int64_t kInvalidCapabilityURLCode = 41;
inline constexpr std::string_view kInvalidCapabilityURLText = "NVK capability URL is invalid.";
// Per request (no progress for this long) and for the whole exchange.
inline constexpr double kLinkedApprovalRequestTimeoutSeconds = 45;
inline constexpr double kLinkedApprovalResourceTimeoutSeconds = 60;
inline constexpr std::string_view kLinkedApprovalAuthFailedText = "Authentication failed for NVK Ostrel";
// How much of a refusal's body is shown, in characters.
inline constexpr std::size_t kLinkedApprovalFailureTextCharacters = 500;
// How much of an answer's body is read at all: what is shown, at up to four bytes a character,
// with as much again for characters made of several. A server that answers with an endless
// body costs no more.
inline constexpr std::int64_t kLinkedApprovalAnswerBytes = 4096;

// The capability URL without its fragment, or the code 41 error when it is not an absolute
// http(s) URL free of a user name and password.
std::string linkedApprovalRequestURL(std::string_view capabilityURL);

// The reply ticket as the JSON object that travels with an approval (and in a run policy).
platform::Json interactionReplyJson(const NVKInteractionReplyTicket& reply);

// {"action":"approve","targetIds":[…]} with "interactionReply" when given; compact.
std::string linkedApprovalBody(const std::vector<std::string>& targetIDs,
                               const std::optional<platform::Json>& interactionReply);

// The error for an answer outside 200…299: the status as its code (0 without an HTTP answer);
// "Authentication failed for NVK Ostrel" for 401 and 403, else the first 500 characters of a
// UTF-8 body, else "NVK Ostrel returned HTTP <status>.". A body that was cut (bodyCut: only its
// beginning was read) loses the piece of a character it may end in first.
platform::NSError linkedApprovalRefusal(int status, std::span<const std::uint8_t> body, bool bodyCut = false);

// A 2xx answer whose body is a JSON object saying "ok": false dispatched nothing: the error
// (the status as its code) carries the body's "error", else "detail", else "message" text (its
// first 500 characters), else "NVK Ostrel refused the approval.". Nothing for any other body.
// A body that was cut (bodyCut) is read as far as it goes: an "ok": false before the cut is a
// refusal all the same, and a text the cut falls in is not shown.
std::optional<platform::NSError> linkedApprovalRejection(int status, std::span<const std::uint8_t> body,
                                                         bool bodyCut = false);

}  // namespace tarvo::share
