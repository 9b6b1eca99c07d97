#include "TarvoShareExtension/Remote/CmdStreamFrame.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Text.h"

namespace tarvo {

using platform::Json;

namespace {

// Swift's Int(text): an optional sign and ASCII digits only; nothing on overflow.
std::optional<std::int64_t> parseDecimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // Accumulated negatively so that the most negative value parses too.
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

bool isPlainWord(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '.' || c == '$' || c == '/' || c >= 0x80;
        if (!plain) return false;
    }
    return true;
}

std::string quotedIfNeeded(const std::string& s) {
    if (isPlainWord(s)) return s;
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out.push_back(c);
        }
    }
    return out + "\"";
}

std::string describeScalar(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "<null>";
        case Json::value_t::boolean: return value.get<bool>() ? "1" : "0";
        case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
        case Json::value_t::number_float: {
            const double d = value.get<double>();
            char buf[64];
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
            if (ec != std::errc()) return "0";
            return std::string(buf, end);
        }
        default: return "";
    }
}

// The description, written into one text that refuses to grow past its limit. Once full, the
// walk stops: the work done is bounded by the limit, not by the value (its depth is bounded by
// the parser).
class Description {
public:
    explicit Description(std::size_t limit) : limit_(limit) {}

    bool full() const { return full_; }

    void put(std::string_view s) {
        if (full_) return;
        if (out_.size() + s.size() <= limit_) {
            out_.append(s);
            return;
        }
        // Cut before the character that crosses the limit, never inside it.
        std::size_t keep = limit_ - out_.size();
        while (keep > 0 && (static_cast<unsigned char>(s[keep]) & 0xC0) == 0x80) --keep;
        out_.append(s.substr(0, keep));
        full_ = true;
    }
    void indent(int depth) {
        if (full_) return;
        const std::size_t n = static_cast<std::size_t>(depth) * 4;
        if (out_.size() + n <= limit_) {
            out_.append(n, ' ');
            return;
        }
        out_.append(limit_ - out_.size(), ' ');
        full_ = true;
    }

    void value(const Json& v, int depth, bool nested) {
        if (full_) return;
        if (v.is_string()) {
            if (nested) {
                put(quotedIfNeeded(v.get_ref<const std::string&>()));
            } else {
                put(v.get_ref<const std::string&>());
            }
            return;
        }
        if (v.is_array()) {
            put("(\n");
            for (std::size_t i = 0; i < v.size() && !full_; ++i) {
                indent(depth + 1);
                value(v[i], depth + 1, true);
                if (i + 1 < v.size()) put(",");
                put("\n");
            }
            indent(depth);
            put(")");
            return;
        }
        if (v.is_object()) {
            put("{\n");
            for (auto it = v.begin(); it != v.end() && !full_; ++it) {
                indent(depth + 1);
                put(quotedIfNeeded(it.key()));
                put(" = ");
                value(it.value(), depth + 1, true);
                put(";\n");
            }
            indent(depth);
            put("}");
            return;
        }
        put(describeScalar(v));
    }

    std::string take() {
        if (full_) out_ += "\u2026";
        return std::move(out_);
    }

private:
    std::string out_;
    std::size_t limit_;
    bool full_ = false;
};

}  // namespace

std::int64_t readExitCode(const Json* code) {
    if (!code) return 0;
    switch (code->type()) {
        case Json::value_t::number_integer: return code->get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            const std::uint64_t u = code->get<std::uint64_t>();
            constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            return u > max ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
        }
        case Json::value_t::number_float: {
            const double d = std::trunc(code->get<double>());
            if (std::isnan(d)) return 0;
            // 2^63 is exact as a double; anything at or beyond it is out of range.
            if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
            if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
            return static_cast<std::int64_t>(d);
        }
        case Json::value_t::string: return parseDecimal(code->get<std::string>()).value_or(0);
        default: return 0;
    }
}

std::string describeJsonValue(const Json& value, std::size_t maxBytes) {
    Description d(maxBytes);
    d.value(value, 0, false);
    return d.take();
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence at s[i] (a byte of 0x80 or more), 0 when there is
// none: no overlong forms, no surrogates, nothing beyond U+10FFFF.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    auto tail = [&](std::size_t k) { return at(k) >= 0x80 && at(k) <= 0xBF; };
    const unsigned lead = at(0);
    if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return at(1) >= low && at(1) <= high && tail(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return at(1) >= low && at(1) <= high && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

// The power of ten just above a decimal number's first significant digit (123.4 gives 3, 0.05
// gives -1); 0 for zero, which needs none. Saturates far beyond any double.
long long decimalMagnitude(std::string_view token) {
    std::size_t i = token.front() == '-' ? 1 : 0;
    long long magnitude = 0;
    bool found = false;
    long long integerDigits = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        if (!found && token[i] != '0') found = true;
        if (found && integerDigits < 1000000000) ++integerDigits;
    }
    magnitude = integerDigits;
    if (i < token.size() && token[i] == '.') {
        for (++i; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
            if (found) continue;
            if (token[i] != '0') {
                found = true;
            } else if (magnitude > -1000000000) {
                --magnitude;
            }
        }
    }
    if (!found) return 0;
    long long exponent = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
        for (; i < token.size(); ++i) {
            if (exponent < 1000000000) exponent = exponent * 10 + (token[i] - '0');
        }
    }
    return magnitude + (negative ? -exponent : exponent);
}

// Whether the reader keeps the number: as a 64-bit integer, or as a finite double (a number too
// small for one reads as 0).
bool numberFits(std::string_view token, bool whole) {
    const char* first = token.data();
    const char* last = first + token.size();
    if (whole) {
        if (token.front() == '-') {
            std::int64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc()) return true;
        } else {
            std::uint64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc()) return true;
        }
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc()) return std::isfinite(value);
    return decimalMagnitude(token) <= 0;
}

// Hands the text of a JSON string's inside (well-formed, as the scanner found it) to sink in
// pieces: runs of bytes as written (`run` true), and the bytes of one escape each (`run` false).
template <class Sink>
void decodeJsonPieces(std::string_view raw, Sink sink) {
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t slash = raw.find('\\', i);
        const std::size_t runEnd = slash == std::string_view::npos ? raw.size() : slash;
        if (runEnd > i) sink(raw.substr(i, runEnd - i), true);
        if (runEnd == raw.size()) return;
        i = runEnd + 1;
        char out[4];
        std::size_t n = 1;
        switch (raw[i]) {
            case 'b': out[0] = '\b'; break;
            case 'f': out[0] = '\f'; break;
            case 'n': out[0] = '\n'; break;
            case 'r': out[0] = '\r'; break;
            case 't': out[0] = '\t'; break;
            case 'u': {
                auto unit = [&raw](std::size_t at) {
                    int v = 0;
                    for (std::size_t k = 0; k < 4; ++k) v = v * 16 + hexDigit(raw[at + k]);
                    return static_cast<std::uint32_t>(v);
                };
                std::uint32_t cp = unit(i + 1);
                i += 4;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 3) - 0xDC00);
                    i += 6;
                }
                if (cp < 0x80) {
                    out[0] = static_cast<char>(cp);
                } else if (cp < 0x800) {
                    out[0] = static_cast<char>(0xC0 | (cp >> 6));
                    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
                    n = 2;
                } else if (cp < 0x10000) {
                    out[0] = static_cast<char>(0xE0 | (cp >> 12));
                    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
                    n = 3;
                } else {
                    out[0] = static_cast<char>(0xF0 | (cp >> 18));
                    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
                    n = 4;
                }
                break;
            }
            default: out[0] = raw[i]; break;  // '"', '\\' and '/'
        }
        sink(std::string_view(out, n), false);
        ++i;
    }
}

template <class Sink>
void decodeJsonText(std::string_view raw, Sink sink) {
    decodeJsonPieces(raw, [&sink](std::string_view piece, bool) { sink(piece); });
}

std::string decodedText(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    decodeJsonText(raw, [&text](std::string_view piece) { text.append(piece); });
    return text;
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text's last `keep` bytes, from the first character that starts within them (what
// appendKeepingEnd keeps of it); `cut` is set to the bytes left out in front.
std::string decodedEnd(std::string_view raw, std::size_t decodedBytes, std::size_t keep, std::uint64_t& cut) {
    if (decodedBytes <= keep) {
        cut = 0;
        return decodedText(raw);
    }
    const std::size_t skip = decodedBytes - keep;
    std::string text;
    text.reserve(keep);
    std::size_t at = 0;  // decoded bytes before the piece
    decodeJsonPieces(raw, [&](std::string_view piece, bool run) {
        const std::size_t next = at + piece.size();
        if (at >= skip) {
            text.append(piece);
        } else if (next > skip && run) {
            std::size_t from = skip - at;
            while (from < piece.size() && isContinuationByte(piece[from])) ++from;
            text.append(piece.substr(from));
        }
        at = next;
    });
    cut = decodedBytes - text.size();
    return text;
}

// The text's first characters that fit in maxBytes.
std::string decodedStart(std::string_view raw, std::size_t maxBytes) {
    std::string text;
    bool full = false;
    decodeJsonPieces(raw, [&](std::string_view piece, bool run) {
        if (full) return;
        if (text.size() + piece.size() <= maxBytes) {
            text.append(piece);
            return;
        }
        full = true;
        if (!run) return;
        std::size_t take = maxBytes - text.size();
        while (take > 0 && isContinuationByte(piece[take])) --take;
        text.append(piece.substr(0, take));
    });
    return text;
}

}  // namespace

namespace {

// The bytes of a "data" text that are ever read: the end that CmdStreamOutput keeps, or the
// beginning of an error's text.
constexpr std::size_t kKeptTextBytes = CmdStreamOutput::kKeptBytes;
// A member name longer than this on the wire (escapes included) is none of a frame's names.
constexpr std::size_t kLongestNameOnTheWire = 64;

// Where one top-level member's value lies in the message, and what it is: '"' a text
// (`decodedBytes` long once its escapes are read), '0' a number, '{' or '[' an object or an
// array, 'l' true, false or null. The last of several members of one name counts, as it does for
// the JSON reader.
struct MemberValue {
    char kind = 0;  // 0: absent
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t decodedBytes = 0;
};

// Reads a message as the JSON reader would accept it (the same grammar, the same UTF-8 rule, the
// same nesting limit, a leading byte order mark allowed), keeping nothing but where the top-level
// members of a frame lie. One pass, no copies: a message of many members, of deep or wide
// values or of one endless text costs time in proportion to its size and no memory beyond it.
class FrameScanner {
public:
    explicit FrameScanner(std::string_view text) : s_(text) {}

    void scan() {
        if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
        skipSpace();
        if (i_ < s_.size() && s_[i_] == '{') {
            isObject = true;
            topObject();
        } else {
            value(0);
        }
        skipSpace();
        // The reader takes a NUL byte after the value for the end of its input.
        if (i_ != s_.size() && s_[i_] != '\0') fail("unexpected content after the value");
    }

    bool isObject = false;
    MemberValue stream, data, runID, logPath, code;

private:
    [[noreturn]] void fail(const char* what) const {
        throw platform::JsonParseError(std::string(what) + " at byte " + std::to_string(i_));
    }

    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    void expect(char c) {
        skipSpace();
        if (i_ >= s_.size() || s_[i_] != c) fail("unexpected character");
        ++i_;
    }

    // The member a top-level name stands for, if it is one of a frame's.
    MemberValue* memberNamed(std::size_t begin, std::size_t end) {
        if (end - begin > kLongestNameOnTheWire) return nullptr;
        std::string name;
        decodeJsonText(s_.substr(begin, end - begin), [&name](std::string_view piece) { name.append(piece); });
        if (name == "stream") return &stream;
        if (name == "data") return &data;
        if (name == "run_id") return &runID;
        if (name == "log_path") return &logPath;
        if (name == "code") return &code;
        return nullptr;
    }

    void topObject() {
        ++i_;  // '{'
        skipSpace();
        if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            return;
        }
        for (;;) {
            skipSpace();
            if (i_ >= s_.size() || s_[i_] != '"') fail("a member name was expected");
            const std::size_t nameBegin = i_ + 1;
            text();
            MemberValue* member = memberNamed(nameBegin, i_ - 1);
            expect(':');
            skipSpace();
            const std::size_t begin = i_;
            const char kind = i_ < s_.size() ? s_[i_] : 0;
            const std::size_t decoded = value(1);
            if (member) {
                member->kind = kind == '"'                                     ? '"'
                               : kind == '{' || kind == '['                    ? kind
                               : (kind == '-' || (kind >= '0' && kind <= '9')) ? '0'
                                                                               : 'l';
                member->begin = kind == '"' ? begin + 1 : begin;
                member->end = kind == '"' ? i_ - 1 : i_;
                member->decodedBytes = decoded;
            }
            skipSpace();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            expect('}');
            return;
        }
    }

    // Reads one value at the given depth; returns a text's decoded length (0 for the others).
    std::size_t value(int depth) {
        skipSpace();
        if (i_ >= s_.size()) fail("unexpected end of input");
        switch (s_[i_]) {
            case '"': return text();
            case '{':
            case '[': container(depth + 1); return 0;
            case 't': literal("true"); return 0;
            case 'f': literal("false"); return 0;
            case 'n': literal("null"); return 0;
            default: number(); return 0;
        }
    }

    void container(int depth) {
        if (depth > platform::kJsonMaxDepth) fail("nesting too deep");
        const bool object = s_[i_] == '{';
        const char close = object ? '}' : ']';
        ++i_;
        skipSpace();
        if (i_ < s_.size() && s_[i_] == close) {
            ++i_;
            return;
        }
        for (;;) {
            if (object) {
                skipSpace();
                if (i_ >= s_.size() || s_[i_] != '"') fail("a member name was expected");
                text();
                expect(':');
            }
            value(depth);
            skipSpace();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            expect(close);
            return;
        }
    }

    void literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) fail("invalid literal");
        i_ += word.size();
    }

    bool digitAt(std::size_t i) const { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; }

    void number() {
        const std::size_t begin = i_;
        if (s_[i_] == '-') ++i_;
        if (!digitAt(i_)) fail("invalid number");
        if (s_[i_] == '0') {
            ++i_;
        } else {
            while (digitAt(i_)) ++i_;
        }
        bool whole = true;
        if (i_ < s_.size() && s_[i_] == '.') {
            whole = false;
            ++i_;
            if (!digitAt(i_)) fail("invalid number");
            while (digitAt(i_)) ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            whole = false;
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digitAt(i_)) fail("invalid number");
            while (digitAt(i_)) ++i_;
        }
        // The reader keeps an integer beyond 64 bits as a double, and refuses a number that
        // no double holds.
        if (!numberFits(s_.substr(begin, i_ - begin), whole)) fail("number overflow");
    }

    // A text, from its opening quote to past its closing one; returns its decoded length.
    std::size_t text() {
        ++i_;  // '"'
        std::size_t decoded = 0;
        for (;;) {
            // Plain characters first, in one sweep.
            const std::size_t from = i_;
            while (i_ < s_.size()) {
                const auto c = static_cast<unsigned char>(s_[i_]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++i_;
            }
            decoded += i_ - from;
            if (i_ >= s_.size()) fail("unterminated text");
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return decoded;
            }
            if (c < 0x20) fail("control character in a text");
            if (c == '\\') {
                decoded += escape();
                continue;
            }
            const std::size_t n = utf8SequenceLength(s_, i_);
            if (n == 0) fail("invalid UTF-8 in a text");
            i_ += n;
            decoded += n;
        }
    }

    // One escape, from its backslash; returns the bytes it decodes to.
    std::size_t escape() {
        ++i_;
        if (i_ >= s_.size()) fail("unterminated text");
        switch (s_[i_]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't': ++i_; return 1;
            case 'u': break;
            default: fail("invalid escape");
        }
        ++i_;
        const int unit = hex4();
        if (unit < 0) fail("invalid escape");
        if (unit >= 0xDC00 && unit <= 0xDFFF) fail("a low surrogate without a high one");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (s_.substr(i_, 2) != "\\u") fail("a high surrogate without a low one");
            i_ += 2;
            const int low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("a high surrogate without a low one");
            return 4;
        }
        return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }

    int hex4() {
        if (i_ + 4 > s_.size()) return -1;
        int value = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = hexDigit(s_[i_ + static_cast<std::size_t>(k)]);
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
        i_ += 4;
        return value;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

namespace {

// The value of an exit frame's "code" as readExitCode reads it, from the number as written.
std::int64_t exitCodeOfNumber(std::string_view token) {
    const bool whole = token.find_first_of(".eE") == std::string_view::npos;
    if (whole) {
        if (token.front() == '-') {
            std::int64_t value = 0;
            const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
            if (ec == std::errc() && end == token.data() + token.size()) return value;
        } else {
            std::uint64_t value = 0;
            const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
            if (ec == std::errc() && end == token.data() + token.size()) {
                const Json number(value);
                return readExitCode(&number);
            }
        }
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Out of range here is a number too small for a double (one too large was refused).
    if (ec != std::errc()) value = 0;
    const Json number(value);
    return readExitCode(&number);
}

// The "data" member's value of a meta frame that is not a text, parsed for its description:
// only its first values are kept, since nothing else is ever described. Every value described
// costs at least 6 bytes of description (its indentation, itself and its line break), so fewer
// than kDescriptionBytes / 6 values fill it; the values and names kept past that are never shown.
constexpr std::size_t kKeptDataValues = kDescriptionBytes / 4;

Json parseDescribedValue(std::string_view text) {
    using Event = Json::parse_event_t;
    std::size_t kept = 0;
    auto keep = [&](int depth, Json::parse_event_t event, Json&) {
        if (depth == 0) return true;
        if (event == Event::key) return kept < kKeptDataValues;
        if (event != Event::object_start && event != Event::array_start && event != Event::value) return true;
        return ++kept <= kKeptDataValues;
    };
    return platform::parseJson(text, keep);
}

}  // namespace

std::optional<CmdStreamFrame> decodeCmdFrame(const StreamMessage& message) {
    const std::string_view payload = message.payload;
    FrameScanner frame(payload);
    frame.scan();
    if (!frame.isObject || frame.stream.kind != '"') return std::nullopt;
    auto span = [&payload](const MemberValue& m) { return payload.substr(m.begin, m.end - m.begin); };
    if (frame.stream.end - frame.stream.begin > kLongestNameOnTheWire) return std::nullopt;
    const std::string stream = decodedText(span(frame.stream));
    auto whole = [&](const MemberValue& m) { return decodedText(span(m)); };
    // The end of a "data" text (absent or not a text: empty), as output keeps it.
    auto kept = [&](CmdStreamFrame f) {
        if (frame.data.kind == '"')
            f.text = decodedEnd(span(frame.data), frame.data.decodedBytes, kKeptTextBytes, f.cutBytes);
        return f;
    };

    if (stream == "stdout") return kept(CmdStreamFrame::standardOutput(""));
    if (stream == "stderr") return kept(CmdStreamFrame::standardError(""));
    if (stream == "meta") {
        if (frame.runID.kind == '"') {
            std::string runID = whole(frame.runID);
            if (!platform::text::trimmed(runID).empty()) {
                std::optional<std::string> logPath;
                if (frame.logPath.kind == '"') logPath = whole(frame.logPath);
                return CmdStreamFrame::runMeta(std::move(runID), std::move(logPath));
            }
        }
        if (frame.data.kind == 0 || frame.data.kind == '"') return kept(CmdStreamFrame::meta(""));
        return CmdStreamFrame::meta(describeJsonValue(parseDescribedValue(span(frame.data))));
    }
    if (stream == "error") {
        if (frame.data.kind != '"') return CmdStreamFrame::error("unknown error");
        return CmdStreamFrame::error(decodedStart(span(frame.data), kKeptTextBytes));
    }
    if (stream == "exit") {
        switch (frame.code.kind) {
            case '0': return CmdStreamFrame::exit(exitCodeOfNumber(span(frame.code)));
            case '"': {
                const Json text(whole(frame.code));
                return CmdStreamFrame::exit(readExitCode(&text));
            }
            default: return CmdStreamFrame::exit(readExitCode(nullptr));  // any other value reads as 0 too
        }
    }
    return std::nullopt;
}

std::string normalizeCommandPath(std::string_view path) {
    std::string out;
    for (const auto& piece : platform::text::components(path, "/")) {
        // A name is used as it is written: " lead" is a folder of its own. Only a piece with
        // nothing but blanks is no name.
        if (platform::text::trimmed(piece).empty() || piece == "." || piece == "..") continue;
        if (!out.empty()) out += "/";
        out += piece;
    }
    return out;
}

Json cmdStartFrame(std::string_view command, const std::vector<std::string>& args, std::string_view cwd,
                   bool interactive) {
    Json frame = Json::object();
    frame["cmd"] = std::string(command);
    frame["args"] = Json::array();
    for (const auto& a : args) frame["args"].push_back(a);
    frame["cwd"] = normalizeCommandPath(cwd);
    frame["paths"] = Json::array();
    frame["insert_token"] = "{sel}";
    frame["append_paths"] = false;
    frame["stdin"] = "";
    frame["interactive"] = interactive;
    return frame;
}

std::string encodeCmdFrame(const Json& frame) {
    std::string text = platform::encodeCompact(frame);
    if (!platform::text::isValidUTF8(text)) return "{}";
    return text;
}

void appendKeepingEnd(std::string& text, std::string_view more) {
    constexpr std::size_t kept = CmdStreamOutput::kKeptBytes;
    auto boundaryFrom = [](std::string_view s, std::size_t i) {
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        return i;
    };
    if (text.size() + more.size() <= kept) {
        text.append(more);
        return;
    }
    if (more.size() >= kept) {
        // Nothing before it survives: copy only what is kept of it.
        text = "\u2026";
        text.append(more.substr(boundaryFrom(more, more.size() - kept)));
        return;
    }
    // Drop the front (with any earlier mark) up to a character boundary, and mark the cut.
    text.append(more);
    text.replace(0, boundaryFrom(text, text.size() - kept), "\u2026");
}

void CmdStreamOutput::appendFrameText(std::string& text, const CmdStreamFrame& frame) {
    if (frame.cutBytes == 0) {
        appendKeepingEnd(text, frame.text);
        return;
    }
    // The frame holds its text's end already, cut where appendKeepingEnd would cut it.
    text = "\u2026";
    text.append(frame.text);
}

void CmdStreamOutput::append(const CmdStreamFrame& frame) {
    switch (frame.kind) {
        case CmdStreamFrame::Kind::standardOutput:
            stdoutBytes += frame.cutBytes + frame.text.size();
            appendFrameText(stdoutText, frame);
            break;
        case CmdStreamFrame::Kind::standardError: appendFrameText(stderrText, frame); break;
        case CmdStreamFrame::Kind::meta: appendFrameText(meta, frame); break;
        case CmdStreamFrame::Kind::runMeta: {
            std::string text = "run_id=" + frame.runID;
            if (frame.logPath && !frame.logPath->empty()) text += " log=" + *frame.logPath;
            appendKeepingEnd(meta, text);
            break;
        }
        default: break;
    }
}

std::string lastMeaningfulLine(std::string_view text) {
    while (!text.empty()) {
        const auto newline = text.find_last_of('\n');
        const std::string_view line = newline == std::string_view::npos ? text : text.substr(newline + 1);
        std::string trimmed = platform::text::trimmed(line);
        if (!trimmed.empty()) return trimmed;
        if (newline == std::string_view::npos) break;
        text.remove_suffix(text.size() - newline);
    }
    return "";
}

namespace {

// The first of stderr, stdout and meta that is not blank, trimmed.
std::string firstFailureText(const CmdStreamOutput& output) {
    for (const std::string* text : {&output.stderrText, &output.stdoutText, &output.meta}) {
        std::string t = platform::text::trimmed(*text);
        if (!t.empty()) return t;
    }
    return "";
}

}  // namespace

std::string CmdStreamOutput::failureDetail() const {
    const std::string text = firstFailureText(*this);
    if (text.empty()) return "unknown";
    return platform::text::shortenedKeepingEnd(text, kDetailCharacters);
}

std::string CmdStreamOutput::failureOutput() const {
    std::string text = firstFailureText(*this);
    return text.empty() || text == failureDetail() ? std::string() : text;
}

}  // namespace tarvo
