/*
 * Builds and reads the approval exchange of a linked deployment. A checked capability reference
 * becomes the request URL, and target IDs plus an optional interaction reply become a compact JSON
 * body. A response refused by HTTP status, or rejected in its JSON, becomes an NSError in the
 * share's error domain with a short description that can be shown.
 */
#include "TarvoShareExtension/ShareViewController/Linked/LinkedDeploymentApproval.h"

#include "TarvoShareExtension/ShareViewController/Linked/NVKSidecarDecoder.h"
#include "TarvoShareExtension/ShareViewController/Screen/SendState.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"

namespace tarvo::share {

std::string linkedApprovalRequestURL(std::string_view capabilityURL) {
    const auto components = platform::URLComponents::parse(capabilityURL);
    const bool valid = components && components->url() && isValidNVKCapabilityURL(capabilityURL);
    if (!valid) {
        throw platform::NSError(std::string(kShareErrorDomain), kInvalidCapabilityURLCode,
                                std::string(kInvalidCapabilityURLText));
    }
    // The text itself, cut at the fragment: rebuilding it from components could re-encode the
    // query, and the capability may live there. In a valid reference "#" only opens the fragment.
    const std::size_t hash = capabilityURL.find('#');
    return std::string(capabilityURL.substr(0, hash));
}

platform::Json interactionReplyJson(const NVKInteractionReplyTicket& reply) { return encodeJson(reply); }

std::string linkedApprovalBody(const std::vector<std::string>& targetIDs,
                               const std::optional<platform::Json>& interactionReply) {
    platform::Json body = platform::Json::object();
    body["action"] = "approve";
    body["targetIds"] = targetIDs;
    // When there is no reply the key is left out, not written as null.
    if (interactionReply) body["interactionReply"] = *interactionReply;
    return platform::encodeCompact(body);
}

platform::NSError linkedApprovalRefusal(int status, std::span<const std::uint8_t> body, bool bodyCut) {
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    // Example: a body cut after E2 82 of a three-byte character. At back 1 the byte is
    // continuation 0x82; at back 2 it is lead 0xE2 with length 3 > 2, so both bytes go. A last
    // ASCII byte or a complete final character removes nothing.
    if (bodyCut) {
        // The cut may fall inside a character: up to three bytes of one that starts at most
        // three from the end.
        for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            const auto byte = static_cast<unsigned char>(text[text.size() - back]);
            if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (length > back) text.remove_suffix(back);
            break;
        }
    }
    std::string description;
    // Authorisation failures get a fixed text whatever the body says.
    if (status == 401 || status == 403) {
        description = std::string(kLinkedApprovalAuthFailedText);
    } else if (!text.empty() && platform::text::isValidUTF8(text)) {
        // Server text is shown only when it is valid UTF-8, cut to a bounded number of grapheme
        // clusters so no character is split.
        description = platform::text::prefixGraphemes(text, kLinkedApprovalFailureTextCharacters);
    } else {
        description = "NVK Ostrel returned HTTP " + std::to_string(status) + ".";
    }
    return platform::NSError(std::string(kShareErrorDomain), status, std::move(description));
}

// Returns nothing unless the body is a JSON object whose "ok" is the boolean false; a missing,
// non-boolean or true "ok" is not a rejection. The first non-empty string among error, detail and
// message, in that order, replaces the generic text.
std::optional<platform::NSError> linkedApprovalRejection(int status, std::span<const std::uint8_t> body) {
    const auto parsed =
        platform::tryParseJson(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto ok = parsed->find("ok");
    if (ok == parsed->end() || !ok->is_boolean() || ok->get<bool>()) return std::nullopt;
    std::string description = "NVK Ostrel refused the approval.";
    for (const char* key : {"error", "detail", "message"}) {
        const auto it = parsed->find(key);
        if (it != parsed->end() && it->is_string() && !it->get<std::string>().empty()) {
            description = platform::text::prefixGraphemes(it->get<std::string>(), kLinkedApprovalFailureTextCharacters);
            break;
        }
    }
    return platform::NSError(std::string(kShareErrorDomain), status, std::move(description));
}

}  // namespace tarvo::share
