/*
 * Fixes the results of the small stateless helpers: hexadecimal text, UTF-8 repair, word rotation
 * and byte order, XOR into words, byte comparison and wiping. Each test passes literals to free
 * functions and compares with values worked out by hand, so the tests share nothing and can run in
 * any order. Edge cases such as odd lengths, empty input, null pointers and rotation counts of 32
 * or more are part of what callers may rely on.
 */
#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.Support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quenvail::crypto;

TEST(CryptoFunctions, BytesToHex) {
    EXPECT_EQ(BytesToHex({0x01, 0xAB, 0xFF}, ":"), "01:AB:FF");
    EXPECT_EQ(BytesToHex({0x00}, " "), "00");
    EXPECT_EQ(BytesToHex({}, " "), "");
    // The separator is checked even for a single byte, where none would be printed.
    EXPECT_THROW(BytesToHex({1}, ""), EArgumentException);
    EXPECT_THROW(BytesToHex({1}, "::"), EArgumentException);
    // Repeats the call to read the message. The try block would pass silently if nothing were
    // raised, but the checks above already cover that.
    try {
        BytesToHex({1}, "");
    } catch (const EArgumentException& e) {
        EXPECT_EQ(e.Message(), "Hexadecimal separator must be one character");
    }
}

TEST(CryptoFunctions, HexToBytes) {
    // An odd count is filled up on the left, so "ABC" reads as 0A BC and not as AB C0.
    EXPECT_EQ(HexToBytes("ABC"), (TBytes{0x0A, 0xBC}));
    EXPECT_EQ(HexToBytes("ab"), (TBytes{0xAB}));
    EXPECT_EQ(HexToBytes("F"), (TBytes{0x0F}));
    EXPECT_EQ(HexToBytes("00ff10"), (TBytes{0x00, 0xFF, 0x10}));
    EXPECT_TRUE(HexToBytes("").empty());
    // The separators that BytesToHex writes are not accepted back, and a bad character is found at
    // any position, here also the last.
    for (const char* bad : {"0G", "G", "0 1", "0:1", "abc-"}) EXPECT_THROW(HexToBytes(bad), quenvail::rtl::EConvertError) << bad;
    try {
        HexToBytes("0G");
    } catch (const quenvail::rtl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid hexadecimal character: G");
    }
    // Round trip of every byte value.
    TBytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    // 256 bytes give 512 digits and 255 colons, and the colons must go before the text can be read
    // back.
    std::string hex = BytesToHex(all, ":");
    std::erase(hex, ':');
    EXPECT_EQ(HexToBytes(hex), all);
}

TEST(CryptoFunctions, Utf8BytesToStringReplacesIllFormedSequences) {
    // EF BF BD is the replacement character U+FFFD. A byte that cannot continue the sequence is
    // replaced by itself, so ED A0 80 gives three. A valid beginning that is cut short, E2 82,
    // gives one for both bytes. The split literal keeps "b" out of the hex escape, and the
    // explicit length keeps the zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},            // two-byte
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},                      // three-byte
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},              // four-byte
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                    // invalid lead
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
        {"\xE2\x82", "\xEF\xBF\xBD"},                          // truncated at the end
        {"\xE2\x82z", "\xEF\xBF\xBDz"},                        // broken in the middle
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Utf8BytesToString(in), out);
}

TEST(CryptoFunctions, WordAndByteRoutines) {
    // The top bit comes back in at the bottom: 0x80000001 becomes 2 + 1.
    EXPECT_EQ(RotateLeft32(0x80000001u, 1), 0x00000003u);
    EXPECT_EQ(RotateLeft32(0x12345678u, 0), 0x12345678u);
    EXPECT_EQ(RotateLeft32(0x12345678u, 32), 0x12345678u);  // count mod 32
    // 36 mod 32 is 4, one hexadecimal digit.
    EXPECT_EQ(RotateLeft32(0x12345678u, 36), 0x23456781u);
    EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapBytes64(0x1122334455667788ull), 0x8877665544332211ull);

    uint32_t words[2] = {0x11223344u, 0xAABBCCDDu};
    SwapBytes32Array(words, words, 2);  // in place
    EXPECT_EQ(words[0], 0x44332211u);
    EXPECT_EQ(words[1], 0xDDCCBBAAu);
    uint64_t big[1] = {0x0102030405060708ull}, out[1] = {};
    SwapBytes64Array(big, out, 1);
    EXPECT_EQ(out[0], 0x0807060504030201ull);

    uint8_t buf[12] = {};
    // Offsets are in bytes and need no alignment. This fills bytes 1 to 4, and the next call fills
    // 4 to 11, so the 0x04 at byte 4 gives way to 0x11.
    PutUInt32BE(0x01020304u, buf, 1);
    PutUInt64BE(0x1112131415161718ull, buf, 4);  // overwrites the last byte of the first
    const uint8_t want[12] = {0, 1, 2, 3, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    EXPECT_EQ(0, std::memcmp(buf, want, 12));
}

TEST(CryptoFunctions, XorBytesIntoWords) {
    uint32_t words[5] = {0, 0x11111111u, 0, 0xFFFF0000u, 0x55555555u};
    const uint8_t data[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    // Starts at word 2 and covers one full word and half of word 3. Words 1 and 4 are not zero, so
    // a write outside the range would show.
    XorBytesIntoWords(words, 2, data, 6);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0x11111111u);
    EXPECT_EQ(words[2], 0x04030201u);  // one little-endian group
    EXPECT_EQ(words[3], 0xFFFF0605u);  // the two left over go into the first bytes
    EXPECT_EQ(words[4], 0x55555555u);
    XorBytesIntoWords(nullptr, 0, data, 6);  // nothing for an absent array
}

TEST(CryptoFunctions, DiffBytes) {
    const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4}, c[4] = {1, 2, 3, 0x44}, d[4] = {0x81, 2, 3, 4};
    EXPECT_EQ(DiffBytes(a, b, 4), 0u);
    // Zero means equal, and a difference leaves its bits: 4 ^ 0x44 is 0x40, and below 1 ^ 0x81 is
    // 0x80. The first and last bytes are both tried, so neither end is skipped.
    EXPECT_EQ(DiffBytes(a, c, 4), uint32_t(4 ^ 0x44));
    EXPECT_EQ(DiffBytes(a, d, 4), 0x80u);
    // The difference is in the fourth byte, beyond the length given.
    EXPECT_EQ(DiffBytes(a, c, 3), 0u);
    EXPECT_EQ(DiffBytes(a, c, 0), 0u);
}

TEST(CryptoFunctions, SecureWipeZerosAndReleases) {
    TBytes secret(100, 0x5A);
    SecureWipe(secret);
    EXPECT_TRUE(secret.empty());
    // Clearing a vector keeps its memory, so capacity 0 shows that the block was given up. The
    // zeroing itself is checked on the array below, which can still be read.
    EXPECT_EQ(secret.capacity(), 0u);
    uint8_t raw[16];
    std::memset(raw, 0xA5, sizeof raw);
    SecureZero(raw, sizeof raw);
    for (uint8_t b : raw) EXPECT_EQ(b, 0);
    SecureZero(nullptr, 10);  // harmless
}
