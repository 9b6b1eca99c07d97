// The receptionist's replies and errors, apart from the upload that fetches them.
#include "Core/ReceptionistClient.h"

#include <exception>

#include "Core/DisplayText.h"
#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/Text.h"

namespace tarvo {

using platform::Json;

// Every factory comes through here; the description becomes the LocalizedError's message, while
// text and status are kept for callers.
ReceptionistClientError::ReceptionistClientError(Kind kind, int statusCode, std::string text,
                                                 const std::string& description)
    : LocalizedError(description), kind_(kind), statusCode_(statusCode), text_(std::move(text)) {}

ReceptionistClientError ReceptionistClientError::invalidBaseURL(std::string text) {
    // Cut before it is stored, so text() and the description show the same, at most
    // kDisplayTextLimit characters.
    text = displayText(text);
    const std::string description = "Invalid receptionist base URL: " + text;
    return ReceptionistClientError(Kind::invalidBaseURL, 0, std::move(text), description);
}

ReceptionistClientError ReceptionistClientError::http(int statusCode, std::string bodyText) {
    bodyText = displayText(bodyText);
    const std::string description = "Receptionist HTTP " + std::to_string(statusCode) + ": " + bodyText;
    return ReceptionistClientError(Kind::http, statusCode, std::move(bodyText), description);
}

ReceptionistClientError ReceptionistClientError::refused(std::string message) {
    message = displayText(message);
    const std::string description = "Receptionist error: " + message;
    // Only a decoded 201 record can say "ok": false, hence the fixed 201.
    return ReceptionistClientError(Kind::refused, 201, std::move(message), description);
}

ReceptionistClientError ReceptionistClientError::replyTooLarge(std::int64_t limitBytes) {
    const std::string description =
        "The receptionist's reply is larger than " +
        platform::ByteCountFormatter::string(limitBytes, platform::ByteCountFormatter::CountStyle::memory) +
        ": too large to read.";
    // Here text() is the description itself.
    return ReceptionistClientError(Kind::replyTooLarge, 201, description, description);
}

EmitHTTPResponse EmitHTTPResponse::fromJson(const Json& json) {
    using namespace platform::json;
    asObject(json);
    EmitHTTPResponse r;
    r.ok = requireBool(json, "ok");
    r.schema = optionalInt(json, "schema");
    r.ts = optionalString(json, "ts");
    r.via = optionalString(json, "via");
    r.kind = optionalString(json, "kind");
    r.device = optionalString(json, "device");
    r.eventID = optionalString(json, "event_id");
    r.eventDir = optionalString(json, "event_dir");
    r.ref = optionalString(json, "ref");
    r.seq = optionalInt(json, "seq");
    r.bytes = optionalInt(json, "bytes");
    r.basename = optionalString(json, "basename");
    return r;
}

Json EmitHTTPResponse::toJson() const {
    Json j = Json::object();
    j["ok"] = ok;
    // Only present optionals are written, so absent fields are left out of the object rather than
    // written as null.
    auto put = [&j](const char* key, const auto& value) {
        if (value) j[key] = *value;
    };
    put("schema", schema);
    put("ts", ts);
    put("via", via);
    put("kind", kind);
    put("device", device);
    put("event_id", eventID);
    put("event_dir", eventDir);
    put("ref", ref);
    put("seq", seq);
    put("bytes", bytes);
    put("basename", basename);
    return j;
}

EmitHTTPResponse ReceptionistClient::decodeEmitReply(int status, const std::vector<std::uint8_t>& body, bool bodyCut) {
    std::string text(reinterpret_cast<const char*>(body.data()), body.size());
    // A cut 201 is never parsed: a truncated record could not be read whole.
    if (bodyCut) {
        if (status == 201) throw ReceptionistClientError::replyTooLarge(kEmitReplyBytes);
        // A cut may split a character, for example leaving the lead byte E2 and the byte 82 of a
        // three-byte character. That lead byte is two back and wants three bytes, so both are
        // dropped, and the UTF-8 check below does not throw away the whole body over them.
        text.resize(withoutSplitLastCharacter(text).size());
    }
    // A body that is not UTF-8 is shown as empty, not as raw bytes.
    if (!platform::text::isValidUTF8(text)) text.clear();
    if (status != 201) throw ReceptionistClientError::http(status, text);
    Json parsed;
    EmitHTTPResponse record;
    try {
        parsed = platform::parseJson(text);
        record = EmitHTTPResponse::fromJson(parsed);
    } catch (const std::exception&) {
        // A body that is not JSON and a record missing "ok" or holding a wrong type both surface
        // as an http error with status 201 and the body text.
        throw ReceptionistClientError::http(201, text);
    }
    // Stored with a 201 and still a no: the receptionist did not take the event.
    if (!record.ok) {
        // The first non-empty string among error, detail and message, in that order, becomes the
        // refusal's text; values of any other type are skipped.
        for (const char* key : {"error", "detail", "message"}) {
            const auto it = parsed.find(key);
            if (it != parsed.end() && it->is_string() && !it->get<std::string>().empty()) {
                throw ReceptionistClientError::refused(it->get<std::string>());
            }
        }
        throw ReceptionistClientError::refused("the event was refused");
    }
    return record;
}

}  // namespace tarvo
