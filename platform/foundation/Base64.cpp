#include "platform/foundation/Base64.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kDecode = makeDecodeTable();

// Two characters for each 12-bit value: three input bytes take two look-ups and two stores.
struct PairTable {
    std::array<char, 2 * 4096> chars{};
    constexpr PairTable() {
        for (int i = 0; i < 4096; ++i) {
            chars[2 * i] = kAlphabet[i >> 6];
            chars[2 * i + 1] = kAlphabet[i & 63];
        }
    }
};
constexpr PairTable kPairs;

inline void putPair(char* out, std::uint32_t twelveBits) { std::memcpy(out, &kPairs.chars[2 * twelveBits], 2); }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PLATFORM_BASE64_AVX2 1

// 24 bytes into 32 characters per step, for as long as 28 bytes remain (each half loads 16
// bytes to use 12); returns how many bytes it took. The bytes of each group of three are
// spread over four lanes of six bits (pshufb, then two multiplies that shift the fields
// into place), and each six-bit value is turned into its character by adding the offset of its
// range of the alphabet (A-Z, a-z, 0-9, "+", "/"), looked up with a second pshufb.
__attribute__((target("avx2"))) std::size_t encodeAvx2(const std::uint8_t* p, std::size_t n, char*& out) {
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                             'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    std::size_t i = 0;
    for (; i + 28 <= n; i += 24) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 12));
        __m256i in = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        in = _mm256_shuffle_epi8(in, spread);
        const __m256i ac =
            _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
        const __m256i bd =
            _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
        const __m256i sixBits = _mm256_or_si256(ac, bd);
        // The offset's index: a saturating subtraction of 51 gives 0 for a-z (and A-Z), 1..10 for
        // the digits, 11 for "+" and 12 for "/"; the values of A-Z are then given 13.
        __m256i range = _mm256_subs_epu8(sixBits, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), sixBits);
        range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        const __m256i chars = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), sixBits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
        out += 32;
    }
    return i;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

char* encodeTo(const std::uint8_t* p, std::size_t n, char* out) {
    std::size_t i = 0;
#ifdef PLATFORM_BASE64_AVX2
    if (n >= 28 && hasAvx2()) i = encodeAvx2(p, n, out);
#endif
    // Six bytes at a time from one 8-byte load where the input allows it.
    for (; i + 8 <= n; i += 6) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);  // first byte on top
        putPair(out, static_cast<std::uint32_t>(w >> 52) & 0xFFF);
        putPair(out + 2, static_cast<std::uint32_t>(w >> 40) & 0xFFF);
        putPair(out + 4, static_cast<std::uint32_t>(w >> 28) & 0xFFF);
        putPair(out + 6, static_cast<std::uint32_t>(w >> 16) & 0xFFF);
        out += 8;
    }
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        putPair(out, v >> 12);
        putPair(out + 2, v & 0xFFF);
        out += 4;
    }
    if (n - i == 1) {
        const std::uint32_t v = std::uint32_t(p[i]) << 16;
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = '=';
        *out++ = '=';
    } else if (n - i == 2) {
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8);
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = '=';
    }
    return out;
}

std::string encode(const std::uint8_t* p, std::size_t n) {
    std::string out(base64EncodedSize(n), '\0');
    encodeTo(p, n, out.data());
    return out;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    return encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

char* base64EncodeTo(const void* data, std::size_t n, char* out) {
    return encodeTo(static_cast<const std::uint8_t*>(data), n, out);
}

std::string base64Encode(const std::vector<std::uint8_t>& bytes) { return encode(bytes.data(), bytes.size()); }

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int vals[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=') {
                // Padding only in the last quantum, only in its last two places, and only
                // followed by more padding.
                if (!last || k < 2) return std::nullopt;
                ++padding;
                vals[k] = 0;
                continue;
            }
            if (padding > 0) return std::nullopt;
            int v = kDecode[static_cast<unsigned char>(c)];
            if (v < 0) return std::nullopt;
            vals[k] = v;
        }
        std::uint32_t v = (std::uint32_t(vals[0]) << 18) | (std::uint32_t(vals[1]) << 12) |
                          (std::uint32_t(vals[2]) << 6) | std::uint32_t(vals[3]);
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

}  // namespace platform
