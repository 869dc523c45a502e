// X25519: the RFC 7748 vectors (section 5.2, the iterated one, and the section 6.1 key
// agreement through the facade), how the u-coordinate and the scalar are read (bit 255
// of u, encodings from p upward, clamped scalar bits), small-order inputs, and the
// facade's size and all-zero checks with their messages.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/pk/Wirelo.Crypto.X25519.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quenvail::crypto {
namespace {

using testsupport::Hex;
using testsupport::ToHex;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

TBytes ScalarMult(const TBytes& scalar, const TBytes& u) {
    TBytes out(32, 0xAA);
    X25519ScalarMult(out.data(), scalar.data(), u.data());
    return out;
}

TBytes NineAsU() {
    TBytes u(32);
    u[0] = 9;
    return u;
}

// p = 2^255 - 19 plus a small number, little-endian: encodings at and above p.
TBytes PPlus(uint8_t small) {
    TBytes u(32, 0xFF);
    u[0] = uint8_t(0xED + small);
    u[31] = 0x7F;
    return u;
}

const TBytes VectorScalar = Hex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4");

TEST(X25519, Rfc7748SingleVectors) {
    const struct {
        const char *scalar, *u, *out;
    } vectors[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        // Its u has bit 255 set, which must be ignored.
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const auto& v : vectors) EXPECT_EQ(ToHex(ScalarMult(Hex(v.scalar), Hex(v.u))), v.out) << v.scalar;
}

// k = u = 9; each round k, u = X25519(k, u), k.
TEST(X25519, Rfc7748IteratedVector) {
    TBytes k = NineAsU(), u = NineAsU();
    for (int round = 1; round <= 1000; ++round) {
        TBytes next = ScalarMult(k, u);
        u = k;
        k = next;
        if (round == 1) {
            EXPECT_EQ(ToHex(k), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
        }
    }
    EXPECT_EQ(ToHex(k), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

TEST(X25519, Rfc7748KeyAgreementThroughFacade) {
    const TBytes alicePrivate = Hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const TBytes bobPrivate = Hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const TBytes alicePublic = X25519PublicKey(alicePrivate);
    const TBytes bobPublic = X25519PublicKey(bobPrivate);
    EXPECT_EQ(ToHex(alicePublic), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(ToHex(bobPublic), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const std::string shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    EXPECT_EQ(ToHex(X25519SharedSecret(alicePrivate, bobPublic)), shared);
    EXPECT_EQ(ToHex(X25519SharedSecret(bobPrivate, alicePublic)), shared);
}

TEST(X25519, BitOfUAbove254IsIgnored) {
    for (const TBytes& cleared : {Hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"), NineAsU()}) {
        TBytes set = cleared;
        set[31] |= 0x80;
        EXPECT_EQ(ScalarMult(VectorScalar, set), ScalarMult(VectorScalar, cleared)) << ToHex(cleared);
    }
}

// Encodings from p to 2^255 - 1 stand for their value minus p.
TEST(X25519, UAtOrAbovePIsReduced) {
    EXPECT_EQ(ScalarMult(VectorScalar, PPlus(9)), ScalarMult(VectorScalar, NineAsU()));
    TBytes twoTo255Minus1(32, 0xFF);
    twoTo255Minus1[31] = 0x7F;  // p + 18
    TBytes eighteen(32);
    eighteen[0] = 18;
    EXPECT_EQ(ScalarMult(VectorScalar, twoTo255Minus1), ScalarMult(VectorScalar, eighteen));
}

// u = 0 and u = 1 (and their encodings p and p + 1) lie in the small-order subgroup that
// clamping multiplies away: the result is zero, and the facade refuses it.
TEST(X25519, SmallOrderPointsGiveZeros) {
    TBytes one(32);
    one[0] = 1;
    for (const TBytes& u : {TBytes(32), PPlus(0), one, PPlus(1)}) {
        EXPECT_EQ(ScalarMult(VectorScalar, u), TBytes(32)) << ToHex(u);
        EXPECT_THAT([&] { (void)X25519SharedSecret(VectorScalar, u); },
                    ThrowsMessage<EWireloCryptoError>(StrEq("X25519 produced an all-zero secret")))
            << ToHex(u);
    }
}

TEST(X25519, ClampedScalarBitsDoNotMatter) {
    const TBytes u = Hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c");
    TBytes clamped = VectorScalar;
    clamped[0] &= 0xF8;
    clamped[31] = uint8_t((clamped[31] & 0x7F) | 0x40);
    const TBytes expected = ScalarMult(clamped, u);
    EXPECT_EQ(ToHex(expected), "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
    // Flips in byte 0 (bits 0-2) and byte 31 (bit 255 set, bit 254 cleared).
    const struct {
        uint8_t flip0, flip31;
    } variants[] = {{0x01, 0x00}, {0x02, 0x00}, {0x04, 0x00}, {0x07, 0x00},
                    {0x00, 0x80}, {0x00, 0x40}, {0x00, 0xC0}, {0x05, 0xC0}};
    for (const auto& v : variants) {
        TBytes scalar = clamped;
        scalar[0] ^= v.flip0;
        scalar[31] ^= v.flip31;
        EXPECT_EQ(ScalarMult(scalar, u), expected) << ToHex(scalar);
    }
}

TEST(X25519Facade, KeySizesAreChecked) {
    const TBytes key(32, 7), peer = X25519PublicKey(TBytes(32, 9));
    const auto throwsMessage = [](const char* message) { return ThrowsMessage<EWireloCryptoError>(StrEq(message)); };
    const char* const privateSize = "X25519 private key must be 32 bytes";
    const char* const publicSize = "X25519 public key must be 32 bytes";
    EXPECT_THAT([] { (void)X25519PublicKey(TBytes(31, 7)); }, throwsMessage(privateSize));
    EXPECT_THAT([] { (void)X25519PublicKey(TBytes()); }, throwsMessage(privateSize));
    EXPECT_THAT([&] { (void)X25519SharedSecret(TBytes(31, 7), peer); }, throwsMessage(privateSize));
    EXPECT_THAT([&] { (void)X25519SharedSecret(TBytes(33, 7), peer); }, throwsMessage(privateSize));
    EXPECT_THAT([&] { (void)X25519SharedSecret(key, TBytes(33, 1)); }, throwsMessage(publicSize));
    EXPECT_THAT([&] { (void)X25519SharedSecret(key, TBytes(31, 1)); }, throwsMessage(publicSize));
    // The private key is checked first.
    EXPECT_THAT([] { (void)X25519SharedSecret(TBytes(31, 7), TBytes(33, 1)); }, throwsMessage(privateSize));
    EXPECT_EQ(X25519SharedSecret(key, peer).size(), 32u);
}

}  // namespace
}  // namespace quenvail::crypto
