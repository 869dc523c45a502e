/*
 * Checks the path of random bytes from the filling loop up to the generator object and the facade,
 * and the range checks and byte copy of the buffer class. In the fixture's tests a fake entropy
 * call takes the place of the system's; the variables below script its answers and record what it
 * was asked for. SetUp resets them and installs the fake, and TearDown removes it, so the tests
 * without the fixture reach the real source.
 */
#include "crypto/Wirelo.Crypto.Buffer.h"
#include "crypto/Wirelo.Crypto.Rng.h"
#include "crypto/Wirelo.Crypto.Support.h"
#include "crypto/Wirelo.Crypto.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

using namespace quenvail::crypto;

namespace {

// Lengths of the answered requests only; interrupted and failed ones are not recorded.
std::vector<std::size_t> calls;
// Counts down with each EINTR answer.
int interruptions = 0;
std::size_t shortAfter = 0;  // answer at most this many bytes per call (0: all)
bool failNext = false;

// Keeps the contract of a system call: the number of bytes written, or -1 with errno set.
// Interruptions are used up before anything else, so a test can combine them with short answers.
ssize_t FakeEntropy(void* buffer, std::size_t length) {
    if (interruptions > 0) {
        --interruptions;
        errno = EINTR;
        return -1;
    }
    if (failNext) {
        errno = EIO;
        return -1;
    }
    calls.push_back(length);
    // A short answer leaves the rest of the buffer untouched, so a caller that ignored the
    // returned count would keep its old bytes.
    const std::size_t n = shortAfter > 0 ? std::min(length, shortAfter) : length;
    std::memset(buffer, 0xAB, n);
    return ssize_t(n);
}

class RandomFillTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        interruptions = 0;
        shortAfter = 0;
        failNext = false;
        testhooks::SetEntropyCall(&FakeEntropy);
    }
    void TearDown() override { testhooks::SetEntropyCall(nullptr); }
};

// Takes a plain function pointer, so only lambdas without captures fit; that is why they declare
// their own buffers.
std::string ErrorOf(void (*f)()) {
    try {
        f();
    } catch (const EWireloCryptoError& e) {
        return e.Message();
    }
    return "";
}

}  // namespace

TEST_F(RandomFillTest, ArgumentsAndChunks) {
    // A null pointer is allowed only because nothing is asked for.
    RandomFill(nullptr, 0);  // nothing asked, nothing needed
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ErrorOf([] { RandomFill(nullptr, 1); }), "Random buffer must not be nil");
    uint8_t one;
    EXPECT_EQ(ErrorOf([] {
                  uint8_t b;
                  RandomFill(&b, -1);
              }),
              "Random byte count must not be negative");
    RandomFill(&one, 1);
    EXPECT_EQ(one, 0xAB);

    calls.clear();
    // Three full chunks and 5 bytes, which must become four requests with the remainder last.
    std::vector<uint8_t> big(3 * RandomChunkSize + 5);
    RandomFill(big.data(), int64_t(big.size()));
    EXPECT_EQ(calls, (std::vector<std::size_t>{RandomChunkSize, RandomChunkSize, RandomChunkSize, 5}));
    EXPECT_EQ(big.back(), 0xAB);
}

TEST_F(RandomFillTest, ShortReadsAndInterruptionsAreContinued) {
    std::vector<uint8_t> buf(1000, 0);
    // With 300 bytes per answer the loop asks for 1000, 700, 400 and 100, each time only for what
    // is still missing. The two interruptions are retried without a record.
    shortAfter = 300;
    interruptions = 2;
    RandomFill(buf.data(), int64_t(buf.size()));
    EXPECT_EQ(calls, (std::vector<std::size_t>{1000, 700, 400, 100}));
    for (uint8_t b : buf) ASSERT_EQ(b, 0xAB);
}

TEST_F(RandomFillTest, FailureRaises) {
    // The flag stays set, so this also shows that EIO is not retried as EINTR is; the loop would
    // never end.
    failNext = true;
    EXPECT_EQ(ErrorOf([] {
                  uint8_t b[4];
                  RandomFill(b, 4);
              }),
              "System entropy request failed");
}

TEST(SystemRandom, RealGeneratorAndRanges) {
    TBytes bytes(64, 0);
    SystemRandom().GetBytes(bytes, 0, 64);
    TBytes again(64, 0);
    SystemRandom().GetBytes(again.data(), 64);
    // Two draws of 512 random bits are equal by chance once in 2^512, so a match means a broken
    // source.
    EXPECT_NE(bytes, again);
    EXPECT_NE(bytes, TBytes(64, 0));

    TBytes small(4, 0);
    SystemRandom().GetBytes(small, 4, 0);  // offset at the end, nothing asked
    EXPECT_EQ(small, TBytes(4, 0));
    // The ranges go past the end, below zero or, with 2 + INT64_MAX, beyond int64_t. A call that
    // returns normally is reported by hand.
    for (auto [offset, count] : {std::pair<int64_t, int64_t>{4, 1}, {-1, 1}, {0, -1}, {0, 5}, {5, 0}, {2, INT64_MAX}}) {
        try {
            SystemRandom().GetBytes(small, offset, count);
            ADD_FAILURE() << offset << "," << count;
        } catch (const EWireloCryptoError& e) {
            EXPECT_EQ(e.Message(), "Random buffer range is out of bounds");
        }
    }
}

TEST(CryptoBuffer, CheckRangeAndCopy) {
    // Offset 8 in 8 bytes is legal as long as the count is 0. The last argument becomes the first
    // word of the error message.
    TWireloCryptoBuffer::CheckRange(8, 8, 0, "X");
    TWireloCryptoBuffer::CheckRange(8, 0, 8, "X");
    for (auto [offset, count] :
         {std::pair<int64_t, int64_t>{9, 0}, {8, 1}, {-1, 0}, {0, -1}, {1, INT64_MAX}, {INT64_MAX, 1}}) {
        try {
            TWireloCryptoBuffer::CheckRange(8, offset, count, "Data");
            ADD_FAILURE() << offset << "," << count;
        } catch (const ERangeError& e) {
            EXPECT_EQ(e.Message(), "Data buffer range is out of bounds");
        }
    }

    TLongWordArr src = {0x04030201u, 0x08070605u}, dst = {0, 0, 0};
    TWireloCryptoBuffer::Copy(src, 1, dst, 2, 0);
    EXPECT_EQ(dst, (TLongWordArr{0, 0, 0}));
    // In little-endian memory the source holds bytes 01 to 08. Bytes 02 to 07 land at offset 2,
    // giving 00 00 02 03 and 04 05 06 07.
    TWireloCryptoBuffer::Copy(src, 1, dst, 2, 6);  // byte offsets, unaligned
    EXPECT_EQ(dst, (TLongWordArr{0x03020000u, 0x07060504u, 0u}));
    // Source and target share seven bytes, so a simple forward copy would spread the first byte
    // over the rest. Each byte moves up by one and 07 crosses into the third word.
    TWireloCryptoBuffer::Copy(dst, 0, dst, 1, 8);  // overlapping move
    EXPECT_EQ(dst, (TLongWordArr{0x02000000u, 0x06050403u, 0x07u}));
    try {
        // The destination has 12 bytes, so offset 13 is refused even with nothing to copy.
        TWireloCryptoBuffer::Copy(src, 0, dst, 13, 0);
        ADD_FAILURE();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), "Destination buffer range is out of bounds");
    }
    try {
        // Nine bytes fit the destination but not the 8-byte source, so the message must name the
        // source.
        TWireloCryptoBuffer::Copy(src, 0, dst, 0, 9);
        ADD_FAILURE();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), "Source buffer range is out of bounds");
    }
}

// The facade's random bytes: the count is checked first, nothing is drawn for an empty
// request, and the bytes come from the system source.
TEST_F(RandomFillTest, FacadeRandomBytesComeFromTheSystemSource) {
    EXPECT_TRUE(GenerateRandomBytes(0).empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ErrorOf([] { (void)GenerateRandomBytes(-1); }), "Random byte count must not be negative");
    // Still no request, so the count was refused before the source was touched.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(GenerateRandomBytes(40), TBytes(40, 0xAB));
    EXPECT_EQ(calls, std::vector<std::size_t>{40});
}
