#include "TarvoShareExtension/Share/Linked/LinkedDeploymentApproval.h"

#include <exception>

#include "Core/DisplayText.h"
#include "TarvoShareExtension/Share/Linked/NVKSidecarDecoder.h"
#include "TarvoShareExtension/Share/Model/SendState.h"
#include "platform/foundation/Json.h"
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
    if (interactionReply) body["interactionReply"] = *interactionReply;
    return platform::encodeCompact(body);
}

platform::NSError linkedApprovalRefusal(int status, std::span<const std::uint8_t> body, bool bodyCut) {
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (bodyCut) text = withoutSplitLastCharacter(text);
    std::string description;
    if (status == 401 || status == 403) {
        description = std::string(kLinkedApprovalAuthFailedText);
    } else if (!text.empty() && platform::text::isValidUTF8(text)) {
        description = platform::text::prefixGraphemes(text, kLinkedApprovalFailureTextCharacters);
    } else {
        description = "NVK Ostrel returned HTTP " + std::to_string(status) + ".";
    }
    return platform::NSError(std::string(kShareErrorDomain), status, std::move(description));
}

namespace {

// What an answer says at the top level of its JSON object, read as the parser meets it: the last
// "ok" and the last "error", "detail" and "message" (each nothing when it is not a boolean, or
// not a text). An answer of which only the beginning was read still tells what that beginning
// says, where a whole document would not parse.
class TopLevelAnswer {
public:
    using Json = platform::Json;

    bool null() { return scalar(); }
    bool boolean(bool b) {
        if (depth_ == 1 && key_ == "ok") {
            ok = b;
            return true;
        }
        return scalar();
    }
    bool number_integer(Json::number_integer_t) { return scalar(); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
    bool string(Json::string_t& s) {
        if (depth_ == 1) {
            if (auto* text = textFor(key_)) {
                *text = std::move(s);
                return true;
            }
        }
        return scalar();
    }
    bool binary(Json::binary_t&) { return scalar(); }
    bool start_object(std::size_t) {
        if (depth_ == 0) isObject = true;
        scalar();
        ++depth_;
        return true;
    }
    bool start_array(std::size_t) {
        scalar();
        ++depth_;
        return true;
    }
    bool end_object() {
        --depth_;
        return true;
    }
    bool end_array() {
        --depth_;
        return true;
    }
    bool key(Json::string_t& k) {
        if (depth_ == 1) key_ = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) {
        whole = false;
        return false;
    }

    // The first of "error", "detail" and "message" that is a text with something in it.
    std::optional<std::string> message() const {
        for (const auto* text : {&error_, &detail_, &message_}) {
            if (*text && !(*text)->empty()) return *text;
        }
        return std::nullopt;
    }

    bool isObject = false;
    bool whole = true;  // the answer parsed to its end
    std::optional<bool> ok;

private:
    std::optional<std::string>* textFor(const std::string& key) {
        if (key == "error") return &error_;
        if (key == "detail") return &detail_;
        if (key == "message") return &message_;
        return nullptr;
    }
    // Any other value: under one of the keys read, it is not what that key should hold.
    bool scalar() {
        if (depth_ != 1) return true;
        if (key_ == "ok") ok.reset();
        if (auto* text = textFor(key_)) text->reset();
        return true;
    }

    int depth_ = 0;
    std::string key_;
    std::optional<std::string> error_, detail_, message_;
};

}  // namespace

std::optional<platform::NSError> linkedApprovalRejection(int status, std::span<const std::uint8_t> body, bool bodyCut) {
    TopLevelAnswer answer;
    try {
        platform::Json::sax_parse(body.begin(), body.end(), &answer);
    } catch (const std::exception&) {
        answer.whole = false;
    }
    // A whole answer that is no JSON says nothing; one read only in part says what it says so far.
    if (!answer.isObject || (!answer.whole && !bodyCut) || answer.ok != false) return std::nullopt;
    std::string description = "NVK Ostrel refused the approval.";
    if (const auto message = answer.message()) {
        description = platform::text::prefixGraphemes(*message, kLinkedApprovalFailureTextCharacters);
    }
    return platform::NSError(std::string(kShareErrorDomain), status, std::move(description));
}

}  // namespace tarvo::share
