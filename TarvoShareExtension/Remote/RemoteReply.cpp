#include "TarvoShareExtension/Remote/RemoteReply.h"

#include <optional>

#include "Core/DisplayText.h"
#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/Text.h"

namespace tarvo {

namespace {

using platform::Json;

std::optional<platform::Json> bodyObject(const std::vector<std::uint8_t>& data) {
    auto parsed = platform::tryParseJson(std::string(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

std::optional<std::string> messageOf(const platform::Json& object) {
    for (const char* key : {"error", "detail", "message"}) {
        auto it = object.find(key);
        if (it != object.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
}

// The top level of a reply's JSON object as the parser meets it: under "error", "detail" and
// "message" the last value of each, kept only when it is a text. Nothing else is kept, so an
// error body costs no document.
class TopLevelMessages : public nlohmann::json_sax<Json> {
public:
    bool null() override { return other(); }
    bool boolean(bool) override { return other(); }
    bool number_integer(number_integer_t) override { return other(); }
    bool number_unsigned(number_unsigned_t) override { return other(); }
    bool number_float(number_float_t, const string_t&) override { return other(); }
    bool binary(binary_t&) override { return other(); }
    bool string(string_t& s) override {
        if (auto* slot = slotHere()) {
            *slot = std::move(s);
            return true;
        }
        return other();
    }
    bool start_object(std::size_t) override {
        if (depth_ == 0) isObject = true;
        other();
        ++depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        other();
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& k) override {
        if (depth_ == 1) key_ = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        whole = false;
        return false;
    }

    // The first of the three that holds a text.
    std::optional<std::string> message() const {
        for (const auto* text : {&error_, &detail_, &message_}) {
            if (*text) return *text;
        }
        return std::nullopt;
    }

    bool isObject = false;
    bool whole = true;

private:
    std::optional<std::string>* slotHere() {
        if (depth_ != 1) return nullptr;
        if (key_ == "error") return &error_;
        if (key_ == "detail") return &detail_;
        if (key_ == "message") return &message_;
        return nullptr;
    }
    // A value that is not a text: under one of the three keys, that key holds no message.
    bool other() {
        if (auto* slot = slotHere()) slot->reset();
        return true;
    }

    int depth_ = 0;
    std::string key_;
    std::optional<std::string> error_, detail_, message_;
};

TopLevelMessages readMessages(std::string_view text) {
    TopLevelMessages messages;
    try {
        // Nesting is no concern: nothing below the top level is kept.
        Json::sax_parse(text.begin(), text.end(), &messages);
    } catch (const std::exception&) {
        messages.whole = false;
    }
    return messages;
}

// A JSON text cut inside a string, closed where it was cut: the string ends there (an escape
// the cut split is left out), then every array and object still open. Nothing when the cut
// did not fall inside a string.
std::optional<std::string> closedInsideString(std::string_view text) {
    std::string open;
    bool inString = false;
    std::size_t stringEnd = 0;  // where the string's text may be cut: before a split escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '"') {
                inString = false;
            } else if (c == '\\') {
                const std::size_t length = i + 1 < text.size() && text[i + 1] == 'u' ? 6 : 2;
                if (i + length > text.size()) {
                    stringEnd = i;
                    break;
                }
                i += length - 1;
            }
            stringEnd = i + 1;
        } else if (c == '"') {
            inString = true;
            stringEnd = i + 1;
        } else if (c == '{' || c == '[') {
            open += c;
        } else if ((c == '}' || c == ']') && !open.empty()) {
            open.pop_back();
        }
    }
    if (!inString) return std::nullopt;
    std::string closed(text.substr(0, stringEnd));
    closed += '"';
    for (auto it = open.rbegin(); it != open.rend(); ++it) closed += *it == '{' ? '}' : ']';
    return closed;
}

// The body's message, read as the parser meets it. Of a body that was cut, the part before the
// cut; when the message is the text the cut fell in, its beginning with "…".
std::optional<std::string> serverMessage(const std::vector<std::uint8_t>& data, bool cut) {
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (!cut) {
        const TopLevelMessages whole = readMessages(text);
        if (!whole.whole || !whole.isObject) return std::nullopt;
        return whole.message();
    }
    text = withoutSplitLastCharacter(text);
    const TopLevelMessages before = readMessages(text);
    if (!before.isObject) return std::nullopt;
    if (const auto closed = closedInsideString(text)) {
        const TopLevelMessages atCut = readMessages(*closed);
        // A message of which nothing was read is none.
        if (atCut.whole && atCut.message() && !atCut.message()->empty() && atCut.message() != before.message()) {
            const std::string begun = *atCut.message();
            // Cut again for the person; the mark says once that there was more.
            const std::string shown = displayText(begun);
            return shown == begun ? begun + "\u2026" : shown;
        }
    }
    return before.message();
}

}  // namespace

ReplyTooLarge::ReplyTooLarge(std::int64_t limitBytes)
    : LocalizedError(
          "The server's reply is larger than " +
          platform::ByteCountFormatter::string(limitBytes, platform::ByteCountFormatter::CountStyle::memory) +
          ": too large to read."),
      limitBytes_(limitBytes) {}

void throwIfServerError(const HTTPResponse& response) {
    const int status = response.status;
    if (status >= 200 && status <= 299) return;
    if (status == 401 || status == 403) throw RemoteFailure::auth();
    auto message = serverMessage(response.data, response.bodyCut);
    if (status == 404 || status == 405) {
        throw RemoteFailure::transport(TransportError::httpStatus(status, message));
    }
    if (message && !message->empty()) throw RemoteFailure::server(*message);
    throw RemoteFailure::transport(TransportError::httpStatus(status, std::nullopt));
}

void throwIfRefused(const HTTPResponse& response, std::string_view withoutMessage) {
    const auto parsed = bodyObject(response.data);
    if (!parsed) return;
    const auto ok = parsed->find("ok");
    if (ok == parsed->end() || !ok->is_boolean() || ok->get<bool>()) return;
    const auto message = messageOf(*parsed);
    throw RemoteFailure::server(message && !message->empty() ? *message : std::string(withoutMessage));
}

}  // namespace tarvo
