#include "TarvoShareExtension/Remote/RemoteReply.h"

#include <array>
#include <charconv>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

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

// How much of a message is decoded: far more than a person is shown (displayText looks at no more
// than 32 bytes a character), so what is shown is what the whole message would have shown, while
// a message as long as the reply's bound costs no copy of it.
constexpr std::size_t kKeptMessageBytes = std::size_t(64) << 10;
static_assert(kKeptMessageBytes > 32 * (kDisplayTextLimit + 2), "a kept message is cut where the whole one would be");

// The keys whose text values are messages, in the order they are looked at.
constexpr std::string_view kMessageKeys[] = {"error", "detail", "message"};
constexpr int kNoKey = -1;

using MessageSlots = std::array<std::optional<std::string>, 3>;

std::optional<std::string> firstMessage(const MessageSlots& slots) {
    for (const auto& text : slots) {
        if (text) return text;
    }
    return std::nullopt;
}

// What one pass over a reply body found: whether it is a JSON object and a whole JSON text, and
// at its top level the last value under each message key that is a text (a later value that is
// not one leaves that key without a message).
struct MessageScan {
    bool isObject = false;
    bool whole = false;
    MessageSlots slots;
    // The body ended, with nothing wrong before, inside a text under a message key at the top
    // level: that key and what of the text came before the end (an escape the end split left out).
    std::optional<std::pair<int, std::string>> atEnd;
};

// A reply body read as a strict JSON parser reads it (the same texts accepted and refused: RFC
// 8259 with a UTF-8 byte order mark allowed, no comments, numbers that stay finite) in one pass
// over its bytes, keeping nothing but what MessageScan holds. A body as large as a call's bound
// costs no copy of it; nesting costs one bit a level.
class MessageScanner {
public:
    explicit MessageScanner(std::string_view text) : s_(text) {}

    MessageScan run() {
        enum class Expect { value, valueOrClose, keyOrClose, key, colon, commaOrClose, nothing };
        Expect expect = Expect::value;
        if (s_.size() >= 1 && static_cast<unsigned char>(s_[0]) == 0xEF) {
            const std::string_view bom = "\xEF\xBB\xBF";
            if (s_.substr(0, 3) != bom.substr(0, std::min<std::size_t>(3, s_.size()))) return std::move(out_);
            i_ = std::min<std::size_t>(3, s_.size());
        }
        int keySlot = kNoKey;  // the message key the value about to be read belongs to
        for (;;) {
            while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
            if (i_ == s_.size()) {
                out_.whole = expect == Expect::nothing;
                return std::move(out_);
            }
            const char c = s_[i_];
            switch (expect) {
                case Expect::nothing: return std::move(out_);
                case Expect::colon:
                    if (c != ':') return std::move(out_);
                    ++i_;
                    expect = Expect::value;
                    continue;
                case Expect::commaOrClose:
                    if (c == ',') {
                        ++i_;
                        expect = open_.back() ? Expect::key : Expect::value;
                        continue;
                    }
                    if (c != (open_.back() ? '}' : ']')) return std::move(out_);
                    ++i_;
                    open_.pop_back();
                    expect = open_.empty() ? Expect::nothing : Expect::commaOrClose;
                    continue;
                case Expect::keyOrClose:
                case Expect::key: {
                    if (c == '}' && expect == Expect::keyOrClose) {
                        ++i_;
                        open_.pop_back();
                        expect = open_.empty() ? Expect::nothing : Expect::commaOrClose;
                        continue;
                    }
                    if (c != '"') return std::move(out_);
                    Decoded key{8};
                    if (scanString(key) != Scanned::whole) return std::move(out_);
                    keySlot = kNoKey;
                    if (open_.size() == 1 && !key.full) {
                        for (int k = 0; k < 3; ++k) {
                            if (key.text == kMessageKeys[k]) keySlot = k;
                        }
                    }
                    expect = Expect::colon;
                    continue;
                }
                case Expect::value:
                case Expect::valueOrClose: break;
            }
            if (c == ']' && expect == Expect::valueOrClose) {
                ++i_;
                open_.pop_back();
                expect = open_.empty() ? Expect::nothing : Expect::commaOrClose;
                continue;
            }
            // A value. Only one directly under a message key at the top level is looked at.
            const int slot = open_.size() == 1 && open_.back() ? keySlot : kNoKey;
            keySlot = kNoKey;
            if (c == '"') {
                Decoded text{slot == kNoKey ? 0 : kKeptMessageBytes};
                const Scanned scanned = scanString(text);
                if (scanned == Scanned::fault) return std::move(out_);
                if (scanned == Scanned::ended) {
                    if (slot != kNoKey) out_.atEnd.emplace(slot, std::move(text.text));
                    return std::move(out_);
                }
                if (slot != kNoKey) out_.slots[static_cast<std::size_t>(slot)] = std::move(text.text);
            } else {
                if (slot != kNoKey) out_.slots[static_cast<std::size_t>(slot)].reset();
                if (c == '{' || c == '[') {
                    if (open_.empty() && c == '{') out_.isObject = true;
                    open_.push_back(c == '{');
                    ++i_;
                    expect = c == '{' ? Expect::keyOrClose : Expect::valueOrClose;
                    continue;
                }
                const Scanned scanned = c == '-' || (c >= '0' && c <= '9') ? scanNumber() : scanLiteral();
                if (scanned != Scanned::whole) return std::move(out_);
            }
            expect = open_.empty() ? Expect::nothing : Expect::commaOrClose;
        }
    }

private:
    enum class Scanned { whole, ended, fault };

    // A text decoded no further than its first `room` bytes (whole characters only).
    struct Decoded {
        std::size_t room;
        std::string text;
        bool full = false;
        void put(std::string_view bytes) {
            if (full || text.size() + bytes.size() > room) {
                full = true;
                return;
            }
            text.append(bytes);
        }
        // Characters of one byte each: as many as there is room for.
        void putPlain(std::string_view bytes) {
            const std::size_t fits = full ? 0 : std::min(bytes.size(), room - text.size());
            text.append(bytes.substr(0, fits));
            full = full || fits < bytes.size();
        }
        void put(char32_t c) {
            char bytes[4];
            std::size_t n = 0;
            if (c < 0x80) {
                bytes[n++] = static_cast<char>(c);
            } else if (c < 0x800) {
                bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
                bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
                bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
                bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
            }
            put(std::string_view(bytes, n));
        }
    };

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Four hex digits at `at`: the code unit, or ended / fault.
    Scanned hex4(std::size_t at, char32_t& unit) const {
        unit = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            if (at + k == s_.size()) return Scanned::ended;
            const int v = hexValue(s_[at + k]);
            if (v < 0) return Scanned::fault;
            unit = unit * 16 + static_cast<char32_t>(v);
        }
        return Scanned::whole;
    }

    // A string from its opening quote (at i_) to past its closing one.
    Scanned scanString(Decoded& into) {
        ++i_;
        while (i_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return Scanned::whole;
            }
            if (c < 0x20) return Scanned::fault;
            if (c == '\\') {
                if (i_ + 1 == s_.size()) return Scanned::ended;
                const char e = s_[i_ + 1];
                if (e != 'u') {
                    static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
                    const std::size_t k = from.find(e);
                    if (k == std::string_view::npos) return Scanned::fault;
                    into.put(to.substr(k, 1));
                    i_ += 2;
                    continue;
                }
                char32_t unit = 0;
                if (const Scanned h = hex4(i_ + 2, unit); h != Scanned::whole) return h;
                std::size_t length = 6;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return Scanned::fault;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    // Only a low surrogate may follow; one the end cut off leaves the pair out.
                    const std::size_t at = i_ + 6;
                    if (at == s_.size() || (s_[at] == '\\' && at + 1 == s_.size())) return Scanned::ended;
                    if (s_[at] != '\\' || s_[at + 1] != 'u') return Scanned::fault;
                    char32_t low = 0;
                    if (const Scanned h = hex4(at + 2, low); h != Scanned::whole) return h;
                    if (low < 0xDC00 || low > 0xDFFF) return Scanned::fault;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    length = 12;
                }
                into.put(unit);
                i_ += length;
                continue;
            }
            if (c < 0x80) {
                // A run of plain characters at once.
                std::size_t end = i_ + 1;
                while (end < s_.size()) {
                    const auto d = static_cast<unsigned char>(s_[end]);
                    if (d < 0x20 || d >= 0x80 || d == '"' || d == '\\') break;
                    ++end;
                }
                into.putPlain(s_.substr(i_, end - i_));
                i_ = end;
                continue;
            }
            // A character of several bytes, as RFC 3629 allows them.
            std::size_t length = 0;
            unsigned char low = 0x80, high = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                length = 2;
            } else if (c >= 0xE0 && c <= 0xEF) {
                length = 3;
                if (c == 0xE0) low = 0xA0;
                if (c == 0xED) high = 0x9F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                length = 4;
                if (c == 0xF0) low = 0x90;
                if (c == 0xF4) high = 0x8F;
            } else {
                return Scanned::fault;
            }
            for (std::size_t k = 1; k < length; ++k) {
                if (i_ + k == s_.size()) return Scanned::ended;
                const auto d = static_cast<unsigned char>(s_[i_ + k]);
                if (d < (k == 1 ? low : 0x80) || d > (k == 1 ? high : 0xBF)) return Scanned::fault;
            }
            into.put(s_.substr(i_, length));
            i_ += length;
        }
        return Scanned::ended;
    }

    Scanned scanNumber() {
        const std::size_t start = i_;
        auto digits = [this] {
            const std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ - from;
        };
        auto atEnd = [this] { return i_ == s_.size(); };
        if (s_[i_] == '-') ++i_;
        if (atEnd()) return Scanned::ended;
        if (s_[i_] == '0') {
            ++i_;
        } else if (digits() == 0) {
            return Scanned::fault;
        }
        if (!atEnd() && s_[i_] == '.') {
            ++i_;
            if (digits() == 0) return atEnd() ? Scanned::ended : Scanned::fault;
        }
        if (!atEnd() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (!atEnd() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (digits() == 0) return atEnd() ? Scanned::ended : Scanned::fault;
        }
        // A number may end where the body does: what follows decides (a body cut there has ended).
        if (atEnd()) return Scanned::ended;
        return finite(s_.substr(start, i_ - start)) ? Scanned::whole : Scanned::fault;
    }

    // Whether the number stays finite as a double (a parser refuses one that overflows, and
    // takes one that underflows as zero).
    static bool finite(std::string_view number) {
        double value = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (ec != std::errc::result_out_of_range) return true;
        // Out of range: too large when its first significant digit lies above the units.
        std::size_t k = number[0] == '-' ? 1 : 0;
        long long magnitude = 0;
        if (number[k] != '0') {
            const std::size_t integer = number.find_first_not_of("0123456789", k);
            magnitude = static_cast<long long>((integer == std::string_view::npos ? number.size() : integer) - k) - 1;
        } else {
            const std::size_t fraction = number.find_first_not_of('0', k + 2);
            magnitude = -static_cast<long long>(fraction - (k + 1));
        }
        const std::size_t e = number.find_first_of("eE");
        long long exponent = 0;
        if (e != std::string_view::npos) {
            std::size_t d = e + 1;
            const bool negative = number[d] == '-';
            if (number[d] == '+' || number[d] == '-') ++d;
            for (; d < number.size() && exponent < 100'000'000; ++d) exponent = exponent * 10 + (number[d] - '0');
            if (negative) exponent = -exponent;
        }
        return magnitude + exponent < 0;
    }

    Scanned scanLiteral() {
        for (const std::string_view word : {"true", "false", "null"}) {
            if (s_[i_] != word[0]) continue;
            const std::string_view here = s_.substr(i_, word.size());
            if (here != word.substr(0, here.size())) return Scanned::fault;
            if (here.size() < word.size()) return Scanned::ended;
            i_ += word.size();
            return Scanned::whole;
        }
        return Scanned::fault;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::vector<bool> open_;  // the containers open, innermost last: true for an object
    MessageScan out_;
};

// The body's message, read as the parser meets it. Of a body that was cut, the part before the
// cut; when the message is the text the cut fell in, its beginning with "…".
std::optional<std::string> serverMessage(const std::vector<std::uint8_t>& data, bool cut) {
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (!cut) {
        MessageScan whole = MessageScanner(text).run();
        if (!whole.whole || !whole.isObject) return std::nullopt;
        return firstMessage(whole.slots);
    }
    MessageScan before = MessageScanner(withoutSplitLastCharacter(text)).run();
    if (!before.isObject) return std::nullopt;
    std::optional<std::string> message = firstMessage(before.slots);
    // A message of which nothing was read is none.
    if (before.atEnd && !before.atEnd->second.empty()) {
        MessageSlots atCut = before.slots;
        atCut[static_cast<std::size_t>(before.atEnd->first)] = std::move(before.atEnd->second);
        std::optional<std::string> begun = firstMessage(atCut);
        if (begun && !begun->empty() && begun != message) {
            // Cut again for the person; the mark says once that there was more.
            std::string shown = displayText(*begun);
            return shown == *begun ? *begun + "\u2026" : shown;
        }
    }
    return message;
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
