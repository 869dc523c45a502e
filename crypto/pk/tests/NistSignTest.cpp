// ECDSA signing with the system random source replaced by scripted nonces: nonces of
// zero or at least n are drawn again, 128 failed draws end the search, and with the
// nonce 1 and the key 1 the whole DER signature is known in advance.

#include "crypto/Wirelo.Crypto.Rng.h"
#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"
#include "crypto/pk/tests/EcTestSupport.h"
#include "crypto/pk/tests/NistTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quenvail::crypto {
namespace {

using namespace nisttest;
using ectest::DerInteger;
using ectest::DerSequence;
using testsupport::ToHex;

// Each entropy call copies the next scripted nonce (the last one again once the script
// ends) into the start of the buffer.
std::vector<TBytes> script;
std::size_t entropyCalls = 0;

ssize_t ScriptedEntropy(void* buffer, std::size_t length) {
    const TBytes& nonce = script[std::min(entropyCalls, script.size() - 1)];
    ++entropyCalls;
    std::memset(buffer, 0, length);
    std::memcpy(buffer, nonce.data(), std::min(length, nonce.size()));
    return ssize_t(length);
}

class NistSign : public ::testing::TestWithParam<CurveCase> {
protected:
    void SetUp() override {
        entropyCalls = 0;
        testhooks::SetEntropyCall(&ScriptedEntropy);
    }
    void TearDown() override { testhooks::SetEntropyCall(nullptr); }

    TBytes Small(uint8_t value) const {
        TBytes b(GetParam().Length() - 1);
        b.push_back(value);
        return b;
    }
};

TEST_P(NistSign, NonceOneAndKeyOneGiveRAndSEqualToGx) {
    const CurveCase& c = GetParam();
    script = {Small(1)};
    // k = 1: R = G and r = Gx (below n on all three curves); d = 1 and e = 0: s = r.
    const TBytes signature = NistEcdsaSign(c.curve, TBytes(c.Length()), Small(1));
    const TBytes gx = DerInteger(c.Gx());
    EXPECT_EQ(ToHex(signature), ToHex(DerSequence(Concat({gx, gx}))));
    EXPECT_EQ(entropyCalls, 1u);
    // P-521 needs the long length form (136 content bytes), the others the short one.
    EXPECT_EQ(signature[1] == 0x81, c.curve == TWireloCryptoCurve::ecP521);
}

TEST_P(NistSign, LeftmostDigestBitsAndASmallSAreEncodedMinimally) {
    const CurveCase& c = GetParam();
    script = {Small(1)};
    // e = n - Gx + 5 makes s = e + Gx = 5 (mod n). On P-521 the digest holds e in its
    // leftmost 521 bits, so it is e·2^7 in 66 bytes.
    TBytes gxMinus5 = c.Gx();
    gxMinus5.back() -= 5;  // no borrow on any of the three
    const TBytes e = SubtractBE(c.N(), gxMinus5);
    const TBytes digest = c.curve == TWireloCryptoCurve::ecP521 ? MultiplyBE(e, {0x80}, c.Length()) : e;
    const TBytes signature = NistEcdsaSign(c.curve, digest, Small(1));
    EXPECT_EQ(ToHex(signature), ToHex(DerSequence(Concat({DerInteger(c.Gx()), {0x02, 0x01, 0x05}}))));
}

TEST_P(NistSign, NoncesOfZeroOrAtLeastNAreDrawnAgain) {
    const CurveCase& c = GetParam();
    script = {TBytes(c.Length(), 0x00), TBytes(c.Length(), 0xFF), c.N(), Small(1)};
    const TBytes signature = NistEcdsaSign(c.curve, TBytes(c.Length()), Small(1));
    EXPECT_EQ(entropyCalls, 4u);
    DerSignatureParts parts;
    ASSERT_TRUE(ParseDerSignature(signature, parts));
    EXPECT_EQ(parts.r, Fit(c.Gx(), parts.r.size()));
}

TEST_P(NistSign, TheSearchEndsAfter128Draws) {
    const CurveCase& c = GetParam();
    // All ones is at least n on every curve, also after P-521 keeps only its top bit.
    for (uint8_t fill : {0x00, 0xFF}) {
        entropyCalls = 0;
        script = {TBytes(c.Length(), fill)};
        try {
            (void)NistEcdsaSign(c.curve, TBytes(32, 0x42), Small(7));
            ADD_FAILURE() << "signed with nonces that are all " << int(fill);
        } catch (const EWireloCryptoError& e) {
            EXPECT_STREQ(e.what(), "Unable to generate an ECDSA nonce");
        }
        EXPECT_EQ(entropyCalls, 128u);
    }
}

INSTANTIATE_TEST_SUITE_P(Curves, NistSign, ::testing::ValuesIn(Curves()), CurveName);

}  // namespace
}  // namespace quenvail::crypto
