/*
 * Parses JSON text into Json values and checks that its numbers fit, encodes Json back to text,
 * hashes object keys, and reads typed fields the way a Codable decoder reports failures. Every
 * parse first passes nestingWithinLimit, so the library and the builders below never meet deep
 * nesting. Parsing with a keep callback runs through KeptValueBuilder, and jsonNumberProblem runs
 * through NumberChecker; both are SAX handlers driven by Json::sax_parse. All three encoders go
 * through dumpAsPlatform, which writes whole doubles as integers. The json:: readers throw
 * DecodingError, with the key or the path named.
 */
#include "platform/foundation/Json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <system_error>
#include <vector>

namespace platform {
namespace {

// Used for JsonParseError and for the typeMismatch and dataCorrupted kinds of DecodingError.
constexpr const char* kNotCorrectFormat = "The data couldn't be read because it isn't in the correct format.";
// Used for the keyNotFound and valueNotFound kinds of DecodingError.
constexpr const char* kMissing = "The data couldn't be read because it is missing.";

// Finds nesting deeper than the limit before the parser sees the text, so no later step
// (building, copying, dumping, destroying) ever meets an unbounded depth.
bool nestingWithinLimit(std::string_view text) {
    // Brackets inside strings are skipped by tracking inString and escaped, so the text
    // "[\"[[[\"]" reaches a depth of 1, not 4.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                // Openings are counted whether or not they are ever matched, so with a limit of
                // 512 the 513th open bracket fails at once.
                if (++depth > kJsonMaxDepth) return false;
                break;
            case ']':
            case '}':
                // A stray closer never drives depth below zero, so "]]]" earns no credit for later
                // openings.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    // Also true for text that is malformed in other ways; the parser reports those.
    return true;
}

[[noreturn]] void mismatch(std::string_view path) {
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string(path));
}

const Json& objectOrThrow(const Json& obj) {
    // The path is empty because the key the caller holds names a member, not the object that is
    // not one.
    if (!obj.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, "");
    return obj;
}

// nullptr when missing or null.
const Json* presentValue(const Json& obj, std::string_view key) {
    const Json& o = objectOrThrow(obj);
    auto it = o.find(key);
    // A null member counts as absent, so the optional readers give nullopt for "key": null.
    if (it == o.end() || it->is_null()) return nullptr;
    return &*it;
}

const Json& requiredValue(const Json& obj, std::string_view key) {
    const Json& o = objectOrThrow(obj);
    auto it = o.find(key);
    // Missing is reported before null, so a key that is absent is never reported as valueNotFound.
    if (it == o.end()) throw DecodingError(DecodingError::Kind::keyNotFound, std::string(key));
    if (it->is_null()) throw DecodingError(DecodingError::Kind::valueNotFound, std::string(key));
    return *it;
}

// The platform's encoder writes a double with no fraction as an integer ("2", not "2.0");
// readers accept either, but texts compared or hashed elsewhere must match.
template <class J>
bool hasWholeDouble(const J& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::number_float: {
            double d = v.template get<double>();
            // The value is whole, its magnitude is below 2^53, and it is not -0.0, because writing
            // "0" would lose the sign. 2.0 qualifies; 1e300 and -0.0 stay floats.
            return std::trunc(d) == d && std::fabs(d) < 9007199254740992.0 && !(d == 0 && std::signbit(d));
        }
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::object:
            // Walks nested arrays and objects, so that dumpAsPlatform copies the value only when
            // some double inside it will be rewritten.
            for (const auto& item : v)
                if (hasWholeDouble(item)) return true;
            return false;
        default: return false;
    }
}

template <class J>
void writeWholeDoublesAsIntegers(J& v) {
    if (v.is_number_float()) {
        double d = v.template get<double>();
        // This must stay the same test as in hasWholeDouble, or the copy would be made when
        // nothing changes, or skipped when something should.
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0 && !(d == 0 && std::signbit(d)))
            v = static_cast<std::int64_t>(d);
    } else if (v.is_structured()) {
        for (auto& item : v) writeWholeDoublesAsIntegers(item);
    }
}

template <class J>
std::string dumpAsPlatform(const J& value, int indent) {
    // Nothing to rewrite, so no copy is made. The replace handler writes U+FFFD for invalid UTF-8
    // instead of throwing.
    if (!hasWholeDouble(value)) return value.dump(indent, ' ', false, J::error_handler_t::replace);
    // The copy is needed because value is const and may be large.
    J copy = value;
    writeWholeDoublesAsIntegers(copy);
    return copy.dump(indent, ' ', false, J::error_handler_t::replace);
}

// A decimal number as sign, significant digits (no leading or trailing zeros) and the power of
// ten of the first of them; zero has no digits. nullopt for text that is not a JSON number.
struct Decimal {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
    bool operator==(const Decimal&) const = default;
};

// Trace "-12.50e-1": negative, mantissa "1250", pointAt 2, exponent -1; first 0, last 2, so digits
// "125" and exponent 2-0-1=1, meaning 0.125×10^1. Likewise "0.05" gives digits "5" and exponent
// -1.
std::optional<Decimal> decimalOf(std::string_view s) {
    Decimal d;
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') d.negative = true, ++i;
    std::string mantissa;
    long long pointAt = -1;
    for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.'); ++i) {
        if (s[i] == '.') {
            pointAt = static_cast<long long>(mantissa.size());
        } else {
            mantissa += s[i];
        }
    }
    if (mantissa.empty()) return std::nullopt;
    // With no decimal point, the point stands after the last digit.
    if (pointAt < 0) pointAt = static_cast<long long>(mantissa.size());
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            // Far beyond any double either way; the comparison fails all the same.
            if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }
    // Any character left over, such as "1x", makes the text not a number.
    if (i != s.size()) return std::nullopt;
    const auto first = mantissa.find_first_not_of('0');
    // A zero has empty digits, exponent 0 and no sign, so "-0.0" and "0" compare equal.
    if (first == std::string::npos) return Decimal{};  // zero, of either sign
    const auto last = mantissa.find_last_not_of('0');
    d.digits = mantissa.substr(first, last - first + 1);
    d.exponent = pointAt - static_cast<long long>(first) + exponent;
    return d;
}

constexpr const char* kBeyondIntegers = "lies beyond the 64-bit integers (\u00b19223372036854775807)";

// Looks at every number as the parser reads it, with the place it stands at.
class NumberChecker : public nlohmann::json_sax<Json> {
public:
    // Set only by fail(), with the first number that cannot be kept.
    std::optional<std::string> problem;

    // Every value callback goes through element(), so each array index counts the values that have
    // started in that array.
    bool null() override { return element(); }
    bool boolean(bool) override { return element(); }
    bool number_integer(number_integer_t) override { return element(); }
    bool number_unsigned(number_unsigned_t value) override {
        // A literal above INT64_MAX, such as 9223372036854775808, parses as unsigned but is
        // refused here.
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return fail(kBeyondIntegers);
        }
        return element();
    }
    bool number_float(number_float_t value, const string_t& text) override {
        char buf[64];
        // to_chars with no format writes the shortest text that reads back as the same double. If
        // both texts decode to the same decimal, the number kept is the number written: "0.1"
        // passes, but "0.10000000000000001" gives digits "10000000000000001" against "1" and
        // fails.
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
        const auto written = decimalOf(text);
        const auto kept =
            ec == std::errc() ? decimalOf(std::string_view(buf, static_cast<std::size_t>(end - buf))) : std::nullopt;
        if (written && kept && *written == *kept) return element();
        // A literal with no point and no exponent became a double only because it does not fit a
        // 64-bit integer, such as -9223372036854775809.
        if (written && text.find_first_of(".eE") == string_t::npos) return fail(kBeyondIntegers);
        // A literal with nonzero digits that read as 0, such as "1e-400", has underflowed.
        if (written && !written->digits.empty() && value == 0) return fail("is too small for a double (it would be 0)");
        return fail("has more digits than a double holds");
    }
    bool string(string_t&) override { return element(); }
    bool binary(binary_t&) override { return element(); }
    bool start_object(std::size_t) override {
        // Counted before the push, so the object is an element of the array that encloses it.
        element();
        places_.push_back(Place{});
        return true;
    }
    bool key(string_t& name) override {
        // The key is remembered, so a failing number's pointer can name its member.
        places_.back().key = name;
        return true;
    }
    bool end_object() override {
        places_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        element();
        places_.push_back(Place{true});
        return true;
    }
    bool end_array() override {
        places_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // 406: a number too large for a double; other errors are not about numbers.
        if (e.id == 406) fail("is beyond the range of a double (about 1.8e308)");
        // Returning false stops the parse; problem is set only for error 406.
        return false;
    }

private:
    struct Place {
        bool array = false;
        std::size_t index = 0;
        std::string key;
    };

    // Called as each value starts: an array's next element gets its index.
    bool element() {
        if (!places_.empty() && places_.back().array) ++places_.back().index;
        return true;
    }

    // The number that fails has not been counted in its array yet; the arrays and objects around
    // it were, as they started.
    bool fail(const std::string& what) {
        std::string pointer;
        for (std::size_t n = 0; n < places_.size(); ++n) {
            const Place& place = places_[n];
            pointer += '/';
            if (place.array) {
                // The innermost place has not yet counted the failing number, so its index is used
                // as it is; outer places counted their child when it started, so they subtract
                // one. In [[1, 1e999]] the outer index is 1 and the inner index 1, giving "/0/1".
                pointer += std::to_string(n + 1 == places_.size() ? place.index : place.index - 1);
            } else {
                for (char c : place.key)
                    pointer += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
            }
        }
        problem = "the number at \"" + pointer + "\" " + what;
        return false;
    }

    std::vector<Place> places_;
};

struct SipKey {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

// Drawn once: a process's objects all hash alike, which is all their indexes need.
SipKey processSipKey() noexcept {
    SipKey key;
    try {
        std::random_device device;
        // Each half of the key combines two draws, the first shifted into the high 32 bits.
        // std::random_device may throw when no random source exists.
        key.k0 = (std::uint64_t{device()} << 32) ^ device();
        key.k1 = (std::uint64_t{device()} << 32) ^ device();
    } catch (...) {
        // Without a random source the addresses of a position-independent program still differ
        // between runs.
        static const int marker = 0;
        // Reached only when the random source throws; the key then rests on the addresses of a
        // static and of this function.
        key.k0 = reinterpret_cast<std::uintptr_t>(&marker) * 0x9E3779B97F4A7C15ull;
        key.k1 = reinterpret_cast<std::uintptr_t>(&processSipKey) * 0xC2B2AE3D27D4EB4Full;
    }
    return key;
}

// Called only with shifts from 13 to 32, so the shift by 64-b is never a shift by 64.
constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round() noexcept {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    // One compression round per 8-byte word: the word is XORed into v3 before the round and into
    // v0 after it.
    void absorb(std::uint64_t m) noexcept {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// Up to 8 bytes as a little-endian word.
std::uint64_t littleEndianWord(std::string_view bytes) noexcept {
    // Input shorter than 8 bytes leaves the high bytes zero; the bytes 01 02 give 0x0201.
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return word;
}

// Builds the value of a text as parseJson's keep() decides. Each array or object is built apart
// and joins its parent when it ends and is kept, so dropping one costs nothing however large its
// parent (the library's own builder looks through the whole parent each time an object ends).
// A dropped value takes its member with it, an earlier one of the same key too, as a repeated key
// replaces the earlier value; nothing inside a dropped array or object reaches keep().
class KeptValueBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;
    using Event = Json::parse_event_t;

    explicit KeptValueBuilder(const Json::parser_callback_t& keep) : keep_(keep) {}

    bool null() { return value(Json(nullptr)); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return value(Json(v)); }
    bool string(string_t& v) { return value(Json(v)); }
    bool binary(binary_t& v) { return value(Json(std::move(v))); }
    bool start_object(std::size_t) { return open(Json::value_t::object, Event::object_start); }
    bool start_array(std::size_t) { return open(Json::value_t::array, Event::array_start); }
    bool end_object() { return close(Event::object_end); }
    bool end_array() { return close(Event::array_end); }
    bool key(string_t& name) {
        Frame& frame = open_.back();
        frame.key = name;
        // The key of a dropped object is never shown to keep(), and keyKept stays false, so
        // nothing joins under it.
        frame.keyKept = false;
        if (!frame.dropped) {
            Json shown(name);
            // The depth is the number of arrays and objects open around this key.
            frame.keyKept = keep_(depth(), Event::key, shown);
        }
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        // Rethrown so that parseJson's catch turns it into a JsonParseError.
        throw e;
    }

    // Null when the whole text was dropped.
    Json take() { return std::move(root_); }

private:
    struct Frame {
        // The array or object built so far, which joins its parent only when it ends and is kept.
        Json value;
        bool dropped = false;
        std::string key;
        bool keyKept = false;
    };

    int depth() const { return static_cast<int>(open_.size()); }
    bool insideDropped() const { return !open_.empty() && open_.back().dropped; }

    bool value(Json v) {
        // Values inside a dropped array or object are skipped without consulting keep().
        if (insideDropped()) return true;
        if (keep_(depth(), Event::value, v))
            join(std::move(v));
        else
            dropMember();
        return true;
    }

    bool open(Json::value_t type, Event event) {
        bool kept = false;
        if (!insideDropped()) {
            // At its start the array or object has no contents, so keep() is shown a discarded
            // placeholder.
            Json shown(Json::value_t::discarded);
            kept = keep_(depth(), event, shown);
        }
        // The frame is pushed even when dropped, so the matching close has something to pop.
        // Frames opened inside a dropped one are dropped too, since kept stays false.
        open_.push_back(Frame{Json(type), !kept, {}, false});
        return true;
    }

    bool close(Event event) {
        // The frame is moved out before the pop, so insideDropped() then looks at the parent.
        Frame frame = std::move(open_.back());
        open_.pop_back();
        if (insideDropped()) return true;
        // keep() sees the finished value at the end and can still drop an array or object that it
        // kept at its start.
        if (!frame.dropped && keep_(depth(), event, frame.value))
            join(std::move(frame.value));
        else
            dropMember();
        return true;
    }

    void join(Json&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return;
        }
        Frame& parent = open_.back();
        if (parent.value.is_array()) {
            parent.value.push_back(std::move(v));
        } else if (parent.keyKept) {
            // operator[] replaces the value of a repeated key, so the last kept value wins.
            parent.value[parent.key] = std::move(v);
        }
    }

    void dropMember() {
        if (open_.empty()) return;
        Frame& parent = open_.back();
        // Erased only when the key was kept, since a refused key has no entry.
        if (parent.value.is_object() && parent.keyKept) parent.value.erase(parent.key);
    }

    // A reference: the callback must outlive the builder, as it does for the local builder in
    // parseJson.
    const Json::parser_callback_t& keep_;
    std::vector<Frame> open_;
    Json root_;
};

}  // namespace

std::optional<std::string> jsonNumberProblem(std::string_view text) {
    // Too-deep text is left to the parse error; it is not a number problem.
    if (!nestingWithinLimit(text)) return std::nullopt;
    NumberChecker checker;
    try {
        // Parsing stops at the first fail(), so problem names only the first number that cannot be
        // kept.
        Json::sax_parse(text, &checker);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return checker.problem;
}

std::uint64_t jsonKeyHash(std::string_view bytes) noexcept {
    // A function-local static, so the key is drawn once per process, on the first hash.
    static const SipKey key = processSipKey();
    SipState s{0x736f6d6570736575ull ^ key.k0, 0x646f72616e646f6dull ^ key.k1, 0x6c7967656e657261ull ^ key.k0,
               0x7465646279746573ull ^ key.k1};
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) s.absorb(littleEndianWord(bytes.substr(i, 8)));
    // The last word carries the length in its top byte. For 11 bytes, one full word is absorbed,
    // then the remaining 3 bytes ORed with 11<<56.
    s.absorb((std::uint64_t{bytes.size()} << 56) | littleEndianWord(bytes.substr(whole)));
    // The XOR with 0xff and the three rounds below finish the hash.
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// Code 3840 always carries the fixed message; the detail appears only in what(), in parentheses.
JsonParseError::JsonParseError(std::string detail)
    : NSError(kCocoaErrorDomain, 3840, kNotCorrectFormat),
      detail_(std::move(detail)),
      what_(std::string(kNotCorrectFormat) + " (" + detail_ + ")") {}

const char* JsonParseError::what() const noexcept { return what_.c_str(); }

// Missing keys and null values use the "missing" message; the other kinds use the format message.
DecodingError::DecodingError(Kind kind, std::string path)
    : NSError(kCocoaErrorDomain, 4864,
              (kind == Kind::keyNotFound || kind == Kind::valueNotFound) ? kMissing : kNotCorrectFormat),
      kind_(kind),
      path_(std::move(path)) {}

Json parseJson(std::string_view text) { return parseJson(text, nullptr); }

Json parseJson(std::string_view text, const Json::parser_callback_t& keep) {
    // Checked before either parsing path, so the library parser and the builder both see bounded
    // depth.
    if (!nestingWithinLimit(text))
        throw JsonParseError("nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels");
    try {
        // An empty std::function means no callback, so the library's own parser builds the whole
        // value.
        if (!keep) return Json::parse(text.begin(), text.end());
        KeptValueBuilder builder(keep);
        Json::sax_parse(text.begin(), text.end(), &builder);
        return builder.take();
    } catch (const Json::exception& e) {
        // Not only parse_error: a number beyond a double's range ("1e999") is out_of_range.
        throw JsonParseError(e.what());
    }
}

// Every exception, not only JsonParseError, becomes nullopt.
std::optional<Json> tryParseJson(std::string_view text) noexcept {
    try {
        return parseJson(text);
    } catch (...) {
        return std::nullopt;
    }
}

// An indent of -1 writes no whitespace; keys keep Json's insertion order.
std::string encodeCompact(const Json& value) { return dumpAsPlatform(value, -1); }

// nlohmann::json keeps objects in a std::map, whose keys compare bytewise.
std::string encodeSorted(const Json& value) { return dumpAsPlatform(nlohmann::json(value), -1); }

// Converting to nlohmann::json sorts keys at every level before the output is indented by 2.
std::string encodePretty(const Json& value) { return dumpAsPlatform(nlohmann::json(value), 2); }

namespace json {

std::string asString(const Json& v, std::string_view path) {
    if (!v.is_string()) mismatch(path);
    return v.get<std::string>();
}

std::int64_t asInt(const Json& v, std::string_view path) {
    // nlohmann's is_number_integer is also true for unsigned values, so these are excluded here
    // and range-checked below.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // An unsigned value from 2^63 up, such as 9223372036854775808, does not fit.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) mismatch(path);
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 2^63 is exactly representable; anything at or above it does not fit.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    mismatch(path);
}

double asDouble(const Json& v, std::string_view path) {
    if (!v.is_number()) mismatch(path);
    // Integers convert too; one beyond 2^53 may round to the nearest double.
    return v.get<double>();
}

bool asBool(const Json& v, std::string_view path) {
    if (!v.is_boolean()) mismatch(path);
    return v.get<bool>();
}

const Json& asObject(const Json& v, std::string_view path) {
    if (!v.is_object()) mismatch(path);
    return v;
}

const Json& asArray(const Json& v, std::string_view path) {
    if (!v.is_array()) mismatch(path);
    return v;
}

std::vector<std::string> asStringArray(const Json& v, std::string_view path) {
    const Json& array = asArray(v, path);
    std::vector<std::string> out;
    out.reserve(array.size());
    const std::string prefix(path);
    for (std::size_t i = 0; i < array.size(); ++i) {
        // The element's path reads like "tags[2]", so the failing element is named.
        out.push_back(asString(array[i], prefix + "[" + std::to_string(i) + "]"));
    }
    return out;
}

// The key serves as the path, so a type mismatch names the member.
std::string requireString(const Json& obj, std::string_view key) { return asString(requiredValue(obj, key), key); }
std::int64_t requireInt(const Json& obj, std::string_view key) { return asInt(requiredValue(obj, key), key); }
double requireDouble(const Json& obj, std::string_view key) { return asDouble(requiredValue(obj, key), key); }
bool requireBool(const Json& obj, std::string_view key) { return asBool(requiredValue(obj, key), key); }
const Json& requireObject(const Json& obj, std::string_view key) { return asObject(requiredValue(obj, key), key); }
const Json& requireArray(const Json& obj, std::string_view key) { return asArray(requiredValue(obj, key), key); }
std::vector<std::string> requireStringArray(const Json& obj, std::string_view key) {
    return asStringArray(requiredValue(obj, key), key);
}

std::optional<std::string> optionalString(const Json& obj, std::string_view key) {
    const Json* v = presentValue(obj, key);
    if (!v) return std::nullopt;
    // A value that is present but of the wrong type throws; it does not give nullopt.
    return asString(*v, key);
}

std::optional<std::int64_t> optionalInt(const Json& obj, std::string_view key) {
    const Json* v = presentValue(obj, key);
    if (!v) return std::nullopt;
    return asInt(*v, key);
}

std::optional<double> optionalDouble(const Json& obj, std::string_view key) {
    const Json* v = presentValue(obj, key);
    if (!v) return std::nullopt;
    return asDouble(*v, key);
}

std::optional<bool> optionalBool(const Json& obj, std::string_view key) {
    const Json* v = presentValue(obj, key);
    if (!v) return std::nullopt;
    return asBool(*v, key);
}

const Json* optionalObject(const Json& obj, std::string_view key) {
    const Json* v = presentValue(obj, key);
    if (!v) return nullptr;
    return &asObject(*v, key);
}

const Json* optionalArray(const Json& obj, std::string_view key) {
    const Json* v = presentValue(obj, key);
    if (!v) return nullptr;
    return &asArray(*v, key);
}

std::string stringOr(const Json& obj, std::string_view key, std::string def) {
    auto v = optionalString(obj, key);
    // Falls back to def only when the value is missing or null, never on a wrong type.
    return v ? std::move(*v) : std::move(def);
}

std::int64_t intOr(const Json& obj, std::string_view key, std::int64_t def) {
    // A member of the wrong type throws typeMismatch instead of yielding def.
    return optionalInt(obj, key).value_or(def);
}
double doubleOr(const Json& obj, std::string_view key, double def) { return optionalDouble(obj, key).value_or(def); }
bool boolOr(const Json& obj, std::string_view key, bool def) { return optionalBool(obj, key).value_or(def); }

}  // namespace json
}  // namespace platform
