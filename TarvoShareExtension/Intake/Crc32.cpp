/*
 * Computes CRC-32 checksums over byte buffers, one-shot or in pieces. Every path keeps an
 * uncomplemented running register. crc32Update complements on the way in and out, so calls chain:
 * crc32Update(crc32Update(0, a), b) equals Crc32::of of a followed by b. updateState sends runs of
 * 64 bytes or more, rounded down to a multiple of 16, to the carry-less multiply routine when the
 * CPU has it, and the rest through sixteen lookup tables.
 */
#include "TarvoShareExtension/Intake/Crc32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARVO_CRC32_CLMUL 1
#endif

namespace tarvo {
namespace {

// load32 copies bytes in native order, and the table step needs the first byte in the low eight
// bits.
static_assert(std::endian::native == std::endian::little, "the table path reads words little-endian");

using Tables = std::array<std::array<std::uint32_t, 256>, 16>;

// t[0][i] is the register after shifting byte i through eight bit steps. t[k][i] is that value
// advanced by k more zero bytes, which lets one step handle sixteen bytes.
constexpr Tables makeTables() {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // Example: i = 0 stays 0 through all eight shifts, so t[0][0] is 0.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < 16; ++k)
        for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = makeTables();

inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// state is the running (uncomplemented) register.
std::uint32_t tablesUpdate(std::uint32_t state, const std::uint8_t* p, std::size_t n) {
    const auto& T = kTables;
    while (n >= 16) {
        // Only the first word is combined with the 32-bit register. The byte at offset j of the
        // block then uses table 15 - j, so the first byte is advanced past the fifteen bytes after
        // it.
        std::uint32_t a = load32(p) ^ state;
        std::uint32_t b = load32(p + 4);
        std::uint32_t c = load32(p + 8);
        std::uint32_t d = load32(p + 12);
        state = T[15][a & 0xFF] ^ T[14][(a >> 8) & 0xFF] ^ T[13][(a >> 16) & 0xFF] ^ T[12][a >> 24] ^ T[11][b & 0xFF] ^
                T[10][(b >> 8) & 0xFF] ^ T[9][(b >> 16) & 0xFF] ^ T[8][b >> 24] ^ T[7][c & 0xFF] ^
                T[6][(c >> 8) & 0xFF] ^ T[5][(c >> 16) & 0xFF] ^ T[4][c >> 24] ^ T[3][d & 0xFF] ^
                T[2][(d >> 8) & 0xFF] ^ T[1][(d >> 16) & 0xFF] ^ T[0][d >> 24];
        p += 16;
        n -= 16;
    }
    while (n--) state = (state >> 8) ^ T[0][(state ^ *p++) & 0xFF];
    return state;
}

#ifdef TARVO_CRC32_CLMUL
// Folding with carry-less multiplication (Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction"), constants for the bit-reflected polynomial
// 0x104C11DB7. Needs n >= 64 and n a multiple of 16; state is the running register.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t clmulUpdate(std::uint32_t state, const std::uint8_t* p,
                                                                   std::size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
    // Keeps the low 32 bits of each 64-bit half.
    const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x00));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x10));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x20));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x30));
    // The register is combined with the low 32 bits of the first block, as the table path does
    // with its first word.
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(state)));
    p += 64;
    n -= 64;

    __m128i k = k1k2;
    // Each pass folds the four 128-bit lanes forward by 64 bytes and adds in the next 64 input
    // bytes.
    while (n >= 64) {
        __m128i x5 = _mm_clmulepi64_si128(x1, k, 0x00);
        __m128i x6 = _mm_clmulepi64_si128(x2, k, 0x00);
        __m128i x7 = _mm_clmulepi64_si128(x3, k, 0x00);
        __m128i x8 = _mm_clmulepi64_si128(x4, k, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x00)));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x10)));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x20)));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x30)));
        p += 64;
        n -= 64;
    }

    // Fold the four lanes into one.
    k = k3k4;
    __m128i x5 = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x2), x5);
    x5 = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x3), x5);
    x5 = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x4), x5);

    // Needs n a multiple of 16: each pass folds in one more 16-byte block, with no byte tail left.
    while (n >= 16) {
        x5 = _mm_clmulepi64_si128(x1, k, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), x5);
        p += 16;
        n -= 16;
    }

    // 128 bits to 64.
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_clmulepi64_si128(x1, k5k0, 0x00);
    x1 = _mm_xor_si128(x1, x2);

    // Barrett reduction to 32 bits.
    x2 = _mm_and_si128(x1, mask32);
    x2 = _mm_clmulepi64_si128(x2, poly, 0x10);
    x2 = _mm_and_si128(x2, mask32);
    x2 = _mm_clmulepi64_si128(x2, poly, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // The result sits in the second 32-bit lane after the reduction.
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool detectClmul() {
    // __builtin_cpu_init must run before __builtin_cpu_supports when called during static
    // initialization, which is when kHasClmul is set.
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

const bool kHasClmul = detectClmul();
#endif

std::uint32_t updateState(std::uint32_t state, const std::uint8_t* p, std::size_t n) {
#ifdef TARVO_CRC32_CLMUL
    if (kHasClmul && n >= 64) {
        // Example: n = 100 gives chunk 96 for the fold and leaves 4 bytes for the tables.
        const std::size_t chunk = n & ~std::size_t{15};
        state = clmulUpdate(state, p, chunk);
        p += chunk;
        n -= chunk;
    }
#endif
    return tablesUpdate(state, p, n);
}

}  // namespace

void Crc32::update(const void* data, std::size_t size) {
    // An empty update leaves the register untouched.
    if (size == 0) return;
    state_ = updateState(state_, static_cast<const std::uint8_t*>(data), size);
}

std::uint32_t Crc32::of(const void* data, std::size_t size) { return crc32Update(0, data, size); }

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
    if (size == 0) return crc;
    // Size 0 returns crc unchanged, so it can be chained without special cases.
    return ~updateState(~crc, static_cast<const std::uint8_t*>(data), size);
}

// Same result as crc32Update through the table path only, whatever the CPU supports.
std::uint32_t crc32UpdateTables(std::uint32_t crc, const void* data, std::size_t size) {
    if (size == 0) return crc;
    return ~tablesUpdate(~crc, static_cast<const std::uint8_t*>(data), size);
}

bool crc32UsesCarrylessMultiply() {
#ifdef TARVO_CRC32_CLMUL
    return kHasClmul;
#else
    return false;
#endif
}

}  // namespace tarvo
