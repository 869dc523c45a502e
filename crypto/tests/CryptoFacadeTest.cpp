// The facade's argument checks, object reuse and HKDF limits.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/Wirelo.Crypto.Support.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quenvail::crypto;
using namespace quenvail::crypto::testsupport;
using HA = TWireloCryptoHashAlgorithm;

namespace {

// Returns the message of the crypto error, or an empty text if nothing was raised, which no caller
// expects. The code is checked on the way with a failure that does not stop the test, so the
// message is still compared.
std::string InternalErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EWireloCryptoError& e) {
        EXPECT_EQ(e.Code(), TWireloCryptoErrorCode::seInternalError);
        return e.Message();
    }
    return "";
}

const char* EmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

}  // namespace

TEST(CryptoFacade, ArgumentChecks) {
    const TBytes four = {1, 2, 3, 4};
    // A range may end exactly at the end of the data, and an empty one may start there. These
    // calls pass by not raising.
    CheckBufferRange(four, 4, 0);
    CheckBufferRange(four, 0, 4);
    // Offset 5 is past the end even with nothing to read, and 4 + 1 is one too many. 1 + INT64_MAX
    // does not fit int64_t, so the check cannot rest on a plain sum.
    for (const auto& range : {std::pair<int64_t, int64_t>{5, 0}, {4, 1}, {-1, 1}, {0, -1}, {1, INT64_MAX}}) {
        EXPECT_EQ(InternalErrorOf([&] { CheckBufferRange(four, range.first, range.second); }),
                  "Buffer range is out of bounds")
            << range.first << "," << range.second;
    }
    CheckBuffer(nullptr, 0);
    // Both arguments are wrong here; the message shows that the size is looked at before the
    // pointer.
    EXPECT_EQ(InternalErrorOf([] { CheckBuffer(nullptr, -1); }), "Buffer size must not be negative");
    EXPECT_EQ(InternalErrorOf([] { CheckBuffer(nullptr, 1); }), "Buffer must not be nil");
    // 2^31 is one more than INT32_MAX. The cast comes before the shift so that it is done in 64
    // bits. Only four bytes exist, so the refusal must come before any read.
    EXPECT_EQ(InternalErrorOf([&] { CheckBuffer(four.data(), int64_t(1) << 31); }),
              "Buffer size exceeds the supported limit");
    CheckSizeLimit(four, "Cipher input");

    const int bad = 6;
    // The same bad value goes through the hash object, the one-call hash, the HMAC and the size
    // lookup, and all four must refuse it alike.
    const auto badAlg = HA(bad);
    EXPECT_EQ(InternalErrorOf([&] { TWireloCryptoHash h(badAlg); }), "Unsupported hash algorithm");
    EXPECT_EQ(InternalErrorOf([&] { ComputeHash(badAlg, four); }), "Unsupported hash algorithm");
    EXPECT_EQ(InternalErrorOf([&] { ComputeHmac(badAlg, four, four); }), "Unsupported hash algorithm");
    EXPECT_EQ(InternalErrorOf([&] { HashDigestSize(badAlg); }), "Unsupported hash algorithm");
}

TEST(CryptoFacade, HashObjectFeedsRangesAndStartsOverAfterFinal) {
    const TBytes abc = Text("xabcx");
    TWireloCryptoHash hash(HA::haSHA256);
    EXPECT_EQ(hash.DigestSize(), 32);
    hash.UpdateRange(abc, 5, 0);  // offset at the end, nothing added
    hash.UpdateBuffer(nullptr, 0);
    // The refused calls come before the real input, so the digest further down would betray any
    // trace they left.
    EXPECT_EQ(InternalErrorOf([&] { hash.UpdateRange(abc, 6, 0); }), "Buffer range is out of bounds");
    EXPECT_EQ(InternalErrorOf([&] { hash.UpdateBuffer(nullptr, 1); }), "Buffer must not be nil");
    // Takes "a" and "b" from offsets 1 and 2, and the next call takes "c" from offset 3. Two
    // pieces must give the digest of the whole.
    hash.UpdateRange(abc, 1, 2);
    hash.UpdateBuffer(abc.data() + 3, 1);
    // A failed check changed nothing: the digest is that of "abc".
    EXPECT_EQ(ToHex(hash.Final()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Nothing was added since the last Final, so the digest of no input proves that Final started
    // over.
    EXPECT_EQ(ToHex(hash.Final()), EmptySha256);
    EXPECT_EQ(ToHex(ComputeHash(HA::haSHA256, {})), EmptySha256);
    EXPECT_EQ(ToHex(ComputeHashBuffer(HA::haSHA256, nullptr, 0)), EmptySha256);
    EXPECT_EQ(ToHex(ComputeHashBuffer(HA::haSHA256, abc.data() + 1, 3)),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The object, the lookup and the real output length must agree for each algorithm, since
    // callers size buffers by them.
    for (HA alg : {HA::haMD5, HA::haSHA1, HA::haSHA224, HA::haSHA256, HA::haSHA384, HA::haSHA512}) {
        EXPECT_EQ(TWireloCryptoHash(alg).DigestSize(), HashDigestSize(alg));
        EXPECT_EQ(int32_t(ComputeHash(alg, abc).size()), HashDigestSize(alg));
    }
}

TEST(CryptoFacade, HmacObjectResetsBetweenMacs) {
    const TBytes key = Text("key"), msg = Text("The quick brown fox jumps over the lazy dog");
    const std::string expected = "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8";
    TWireloCryptoHmac hmac(HA::haSHA256, key);
    EXPECT_EQ(hmac.MacSize(), 32);
    hmac.Update(msg);
    EXPECT_EQ(ToHex(hmac.Final()), expected);
    // If Reset kept these 10 bytes, the next MAC would cover 53 bytes instead of 43. The key is
    // not given again, so Reset has to keep it.
    hmac.UpdateRange(msg, 0, 10);
    hmac.Reset();  // drops the piece
    hmac.UpdateRange(msg, 0, 10);
    // The remaining 33 of the 43 bytes.
    hmac.UpdateBuffer(msg.data() + 10, int64_t(msg.size()) - 10);
    EXPECT_EQ(ToHex(hmac.Final()), expected);
    EXPECT_EQ(ToHex(ComputeHmac(HA::haSHA256, key, msg)), expected);
    EXPECT_EQ(InternalErrorOf([&] { hmac.UpdateRange(msg, 0, 100); }), "Buffer range is out of bounds");
}

TEST(CryptoFacade, HkdfExpandLengths) {
    const TBytes prk(32, 7);
    EXPECT_TRUE(HkdfExpand(HA::haSHA256, prk, {}, 0).empty());
    // 8160 is 255 * 32: HKDF numbers its blocks with one byte starting at 1, so 255 digests are
    // the most it can give.
    const TBytes longest = HkdfExpand(HA::haSHA256, prk, Text("info"), 8160);
    EXPECT_EQ(longest.size(), 8160u);
    // Each output is a prefix of every longer one.
    EXPECT_EQ(HkdfExpand(HA::haSHA256, prk, Text("info"), 33), TBytes(longest.begin(), longest.begin() + 33));
    EXPECT_EQ(InternalErrorOf([&] { HkdfExpand(HA::haSHA256, prk, {}, 8161); }), "HKDF output is too long");
    // The limit follows the digest size: SHA-512 allows 255 * 64 = 16320 bytes, and this asks for
    // one more.
    EXPECT_EQ(InternalErrorOf([&] { HkdfExpand(HA::haSHA512, prk, {}, 255 * 64 + 1); }), "HKDF output is too long");
    EXPECT_EQ(InternalErrorOf([&] { HkdfExpand(HA::haSHA256, prk, {}, -1); }),
              "HKDF output length must not be negative");
}
