/*
 * Tests the encoding helpers and the error and clock utilities against known answers. Base64 is
 * checked against fixed vectors and a slow bit-by-bit reference, SHA-256 against known digests,
 * and UUID strings for form and uniqueness. The clock tests cover the process-wide time that a
 * Clock::fixedAt object pins while it lives. The last test checks that describeError gives the
 * expected text for each kind of error.
 */
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crypto/Sha256.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ErrorInfo.h"
#include "platform/foundation/Uuid.h"

namespace {

TEST(Base64, Rfc4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00\x01", 4), "//4AAQ=="},
    };
    // Each vector must encode to its text and decode back to the same bytes, from the empty string
    // up to bytes 0x00 and 0xFF.
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(platform::base64Encode(plain), encoded);
        auto decoded = platform::base64Decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
}

// Six bits at a time, the slow way: what every faster path must match.
std::string referenceBase64(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t bits = 0;
    std::uint32_t acc = 0;
    for (const unsigned char c : bytes) {
        // bits counts the bits in acc that are not yet written. It is below 6 after each byte, so
        // only the low 14 bits of acc matter, and the higher bits may wrap away in the unsigned
        // value.
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(acc >> bits) & 63];
        }
    }
    // Trace for "f" (0x66, 102): the loop emits 102 >> 2 = 25, which is 'Z', and leaves 2 bits.
    // Here (102 << 4) & 63 = 32 gives 'g', and the padding makes "Zg==".
    if (bits > 0) out += alphabet[(acc << (6 - bits)) & 63];
    while (out.size() % 4 != 0) out += '=';
    return out;
}

TEST(Base64, EncodesEveryLengthAndAlignmentAsTheReference) {
    std::mt19937 random(46);
    auto bytes = [&random](std::size_t n) {
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(random());
        return s;
    };
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 1000; ++n) lengths.push_back(n);
    for (const std::size_t n : {4095, 32768, 32769, 1 << 20, (1 << 20) + 7}) lengths.push_back(n);
    for (const std::size_t n : lengths) {
        // Three spare bytes let the start slide by up to two places without reading past the
        // input.
        const std::string input = bytes(n + 3);
        // Lengths up to 1000 are tried from start offsets 0, 1 and 2; the large ones are tried
        // once.
        for (std::size_t skew = 0; skew < (n <= 1000 ? 3u : 1u); ++skew) {
            const char* source = input.data() + skew;
            const std::string plain(source, n);
            const std::string expected = referenceBase64(plain);
            // Written in place with a guard after it: nothing beyond the encoded size is touched.
            std::string out(platform::base64EncodedSize(n) + 40, '#');
            // The output goes at offset skew % 2 in a '#'-filled buffer with 40 spare bytes. The
            // returned end must sit right after the encoded text.
            char* end = platform::base64EncodeTo(source, n, out.data() + skew % 2);
            ASSERT_EQ(end, out.data() + skew % 2 + expected.size()) << n;
            ASSERT_EQ(out.substr(skew % 2, expected.size()), expected) << n << " bytes, skew " << skew;
            // Everything after the encoded text is still '#', so the encoder wrote nothing beyond
            // its size.
            ASSERT_EQ(out.find_first_not_of('#', skew % 2 + expected.size()), std::string::npos) << n;
            ASSERT_EQ(platform::base64Encode(plain), expected) << n;
        }
    }
    // Every byte value in every place of a group of three.
    std::string all;
    // Adding a fixed 0, 85 or 170 to 0..255, modulo 256, gives each byte value once. So each place
    // in a group of three sees all 256 values; for example, i = 4 puts 1 + 85 = 86 in the middle
    // place.
    for (int i = 0; i < 3 * 256; ++i) all += static_cast<char>(i / 3 + (i % 3) * 85);
    EXPECT_EQ(platform::base64Encode(all), referenceBase64(all));
    const auto decoded = platform::base64Decode(platform::base64Encode(all));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), all);
}

TEST(Base64, RefusesMalformedText) {
    // Bad padding of any kind, padding in mid-text, a character outside the alphabet, or even a
    // trailing newline makes decoding fail.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v!", "Zg==Zg==", "Zm=v", "Zm9v\n", "=Zm9"})
        EXPECT_FALSE(platform::base64Decode(bad)) << bad;
}

TEST(Sha256, KnownVectors) {
    EXPECT_EQ(platform::SHA256::hexDigest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(platform::SHA256::hexDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    platform::SHA256 h;
    const std::string million(1000000, 'a');
    // The input goes in as 4096-byte pieces, the last only 576 bytes long (244 × 4096 = 999424).
    // The digest must still be the one for the whole text.
    for (std::size_t i = 0; i < million.size(); i += 4096) h.update(std::string_view(million).substr(i, 4096));
    EXPECT_EQ(h.finalizeHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // The object starts over after finalising.
    h.update("abc");
    // After finalizeHex the hasher starts over, so "abc" alone gives the plain "abc" digest again.
    EXPECT_EQ(h.finalizeHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Uuid, UpperCaseVersion4AndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        std::string u = platform::makeUUIDString();
        ASSERT_TRUE(platform::isUUIDString(u)) << u;
        // Position 14 holds the version digit; position 19 starts the fourth group, where only 8,
        // 9, A or B may stand.
        EXPECT_EQ(u[14], '4');
        EXPECT_NE(std::string("89AB").find(u[19]), std::string::npos) << u;
        for (char c : u) EXPECT_FALSE(c >= 'a' && c <= 'z') << u;
        EXPECT_TRUE(seen.insert(u).second);
    }
    // The checker takes lower case; only the maker must write upper case.
    EXPECT_TRUE(platform::isUUIDString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    // Refused: empty, no hyphens, one digit short, a non-hex letter, and an underscore in place of
    // a hyphen.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC_0C247A3E6E5F"})
        EXPECT_FALSE(platform::isUUIDString(bad)) << bad;
}

TEST(Clock, AFixedClockFixesTheOneClockWhileItLives) {
    const double real = platform::nowEpochSeconds();
    EXPECT_GT(real, 1.6e9);
    EXPECT_FALSE(platform::Clock::real().isFixed());
    EXPECT_THROW(platform::Clock::real().advance(1), std::logic_error);
    {
        const auto clock = platform::Clock::fixedAt(1000.5);
        EXPECT_TRUE(clock.isFixed());
        EXPECT_EQ(platform::nowEpochSeconds(), 1000.5);
        clock.advance(2.25);
        EXPECT_EQ(platform::nowEpochSeconds(), 1002.75);
        EXPECT_EQ(platform::Clock::real().now(), 1002.75);  // one clock, whoever reads it
        clock.set(5);
        double seenOnOtherThread = 0;
        // The fixed time holds for the whole process, not only the thread that fixed it.
        std::thread([&] { seenOnOtherThread = platform::nowEpochSeconds(); }).join();
        EXPECT_EQ(seenOnOtherThread, 5);
        {
            // Fixed again inside: the inner time wins, and the outer one comes back after it.
            const auto inner = platform::Clock::fixedAt(9);
            EXPECT_EQ(platform::nowEpochSeconds(), 9);
            // Advancing the copy moves inner as well, because both share one fixed time.
            const auto copy = inner;  // copies share the fixed time and keep it alive
            copy.advance(1);
            EXPECT_EQ(inner.now(), 10);
        }
        // When the inner clock ends, the outer one's time of 5 comes back.
        EXPECT_EQ(platform::nowEpochSeconds(), 5);
    }
    // With no fixed clock left, the time is real again and not before the first reading.
    EXPECT_GE(platform::nowEpochSeconds(), real);
}

// Another thread may be reading the clock (a network callback, a timer) at the moment a fixed
// clock goes away; that read must see the fixed or the real time, never freed memory.
TEST(Clock, AFixedClockCanEndWhileAnotherThreadReadsIt) {
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        while (!stop) {
            const double t = platform::nowEpochSeconds();
            if (t == 7 || t > 1.6e9) ++reads;
        }
    });
    // Keep fixing the clock and letting it go while the reader runs: in a fast build 3,000 of
    // them can be over before the reader thread has even started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Runs at least 3000 turns, and until the reader has counted 1000 reads, but stops after ten
    // seconds whatever the counts.
    for (int i = 0; (i < 3000 || reads.load() < 1000) && std::chrono::steady_clock::now() < deadline; ++i)
        const auto clock = platform::Clock::fixedAt(7);
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
}

TEST(ErrorInfo, DescribesEachKindOfError) {
    platform::NSError ns(platform::kURLErrorDomain, -1001, "The request timed out.");
    EXPECT_EQ(ns.code(), -1001);
    EXPECT_EQ(platform::describeError(ns), "The request timed out.");
    struct Failure : platform::LocalizedError {
        Failure() : LocalizedError("Fixed text") {}
    };
    // A LocalizedError subclass is described by the text given to its constructor, and a
    // std::runtime_error by its own message.
    EXPECT_EQ(platform::describeError(Failure()), "Fixed text");
    EXPECT_EQ(platform::describeError(std::runtime_error("plain")), "plain");
}

}  // namespace
