// Keys, salts, levels, outcome texts and the configuration errors of the user-based
// security model: RFC 3414 appendix A.3 vectors and a plain 1 MiB reference for the
// pass-phrase digest.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crypto/tests/CryptoTestSupport.h"
#include "net/snmp/Wirelo.Snmp.Usm.h"

using namespace quenvail::net;
using quenvail::crypto::TWireloCryptoHashAlgorithm;
using quenvail::crypto::testsupport::Hex;
using quenvail::crypto::testsupport::ToHex;

namespace {

using A = TWireloSnmpAuthType;
using P = TWireloSnmpPrivType;

// Runs the call and hands back the message of the EWireloException it raised, or an empty string
// if it raised none. A case that expects a text therefore fails with a readable mismatch when
// nothing is thrown. An exception of another type is not caught here and reaches the test
// framework.
std::string RaisedText(const std::function<void()>& call) {
    try {
        call();
    } catch (const EWireloException& e) {
        return e.Message();
    }
    return "";
}

// Twelve bytes, eleven zeros and a final 2. The localisation and privacy key tests share it, so
// changing it invalidates their expected hex strings.
const TSnmpBytes kRfcEngineId = Hex("000000000000000000000002");

TEST(SnmpUsmKeys, Rfc3414AppendixA3Vectors) {
    struct Case {
        A auth;
        const char* master;
        const char* localized;
    };
    const Case cases[] = {
        {A::satMd5, "9faf3283884e92834ebc9847d8edd963", "526f5eed9fcce26f8964c2930787d82b"},
        {A::satSha1, "9fb5cc0381497b3793528939ff788d5d79145211", "6695febc9288e36282235fc7151f128497b38f3f"},
    };
    for (const Case& c : cases) {
        // The computed master key, not the expected one, goes into the localisation, so a wrong
        // master key fails both comparisons for that algorithm.
        const TSnmpBytes master = UsmPasswordToMasterKey(c.auth, "maplesyrup");
        EXPECT_EQ(ToHex(master), c.master);
        EXPECT_EQ(ToHex(UsmLocalizeKey(c.auth, master, kRfcEngineId)), c.localized);
    }
}

TEST(SnmpUsmKeys, PassPhraseDigestEqualsTheDigestOfTheWholeStream) {
    // Short, chunk-sized, longer than a chunk and longer than the whole stream.
    for (const std::size_t length : {1u, 7u, 64u, 4095u, 4096u, 4097u, 5000u, 700001u, 1048577u}) {
        std::string pass;
        // The step of 7 has no common factor with 26, so the letters repeat only every 26 bytes,
        // and adding the length shifts the first letter. Since 4096 leaves 14 when divided by 26,
        // restarting a long phrase at a chunk boundary would give different letters and so a
        // different digest.
        for (std::size_t i = 0; i < length; ++i) pass.push_back(char('a' + (i * 7 + length) % 26));
        std::string stream;
        while (stream.size() < 1048576) stream += pass;
        // The loop appends whole copies and may overshoot. A 7-byte phrase needs 149797 copies, or
        // 1048579 bytes, so the last 3 are cut off. The 1048577-byte phrase is appended once and
        // loses its last byte.
        stream.resize(1048576);
        // These two digests work on different block sizes, 64 bytes for MD5 and 128 for SHA-512,
        // so the chunked feeding is compared with the reference for both.
        for (const A auth : {A::satMd5, A::satSha512}) {
            const auto digest = UsmAuthDigest(auth);
            EXPECT_EQ(ToHex(UsmPasswordToMasterKey(auth, pass)),
                      ToHex(quenvail::crypto::ComputeHashBuffer(digest, stream.data(), int64_t(stream.size()))))
                << "pass phrase of " << length << " bytes";
        }
    }
}

TEST(SnmpUsmKeys, DigestsAndParameterLengths) {
    struct Case {
        A auth;
        TWireloCryptoHashAlgorithm digest;
        int32_t paramLength;
    };
    const Case cases[] = {
        {A::satMd5, TWireloCryptoHashAlgorithm::haMD5, 12},       {A::satSha1, TWireloCryptoHashAlgorithm::haSHA1, 12},
        {A::satSha224, TWireloCryptoHashAlgorithm::haSHA224, 16}, {A::satSha256, TWireloCryptoHashAlgorithm::haSHA256, 24},
        {A::satSha384, TWireloCryptoHashAlgorithm::haSHA384, 32}, {A::satSha512, TWireloCryptoHashAlgorithm::haSHA512, 48},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsmAuthDigest(c.auth), c.digest);
        EXPECT_EQ(UsmAuthParamLength(c.auth), c.paramLength);
        // The same 20-byte key serves all six algorithms, so the length of the MAC can only come
        // from the algorithm. The full digest is cut down to it: MD5 from 16 bytes to 12, SHA-512
        // from 64 to 48.
        const TSnmpBytes key(20, 0x11);
        const TSnmpBytes data{1, 2, 3};
        EXPECT_EQ(int32_t(UsmComputeMac(c.auth, key, data.data(), 3).size()), c.paramLength);
    }
    EXPECT_EQ(UsmAuthParamLength(A::satNone), 0);
    // Without authentication the result is empty even for an empty key and null data. With a real
    // algorithm an empty key raises, as the configuration error cases show.
    EXPECT_TRUE(UsmComputeMac(A::satNone, {}, nullptr, 0).empty());
}

TEST(SnmpUsmKeys, PrivacyKeyLengthsAndLevelCheck) {
    const TSnmpBytes master = UsmPasswordToMasterKey(A::satMd5, "maplesyrup");
    // MD5 yields only 16 bytes, so the 24- and 32-byte entries also prove that a short localised
    // key is extended to the length the cipher needs.
    const std::pair<P, std::size_t> lengths[] = {{P::sptNone, 0},    {P::sptDes, 16},        {P::spt3Des, 32},
                                                 {P::sptAes128, 16}, {P::sptAes192, 24},     {P::sptAes192Cisco, 24},
                                                 {P::sptAes256, 32}, {P::sptAes256Cisco, 32}};
    for (const auto& [priv, length] : lengths) {
        EXPECT_EQ(UsmLocalizePrivKey(A::satMd5, priv, master, kRfcEngineId).size(), length);
        EXPECT_NO_THROW(UsmCheckSecurityLevel(A::satMd5, priv));
        if (priv != P::sptNone) {
            // A structured binding cannot be captured by a lambda in C++17, hence the plain copy.
            const P privacy = priv;
            EXPECT_EQ(RaisedText([privacy] { UsmCheckSecurityLevel(A::satNone, privacy); }),
                      "SNMPv3 privacy requires authentication; USM does not define privNoAuth");
        }
    }
    EXPECT_NO_THROW(UsmCheckSecurityLevel(A::satNone, P::sptNone));
    // The two extensions agree on the first localisation and differ after it.
    const TSnmpBytes digestExt = UsmLocalizePrivKey(A::satMd5, P::sptAes256, master, kRfcEngineId);
    const TSnmpBytes localisationExt = UsmLocalizePrivKey(A::satMd5, P::sptAes256Cisco, master, kRfcEngineId);
    EXPECT_EQ(ToHex(TSnmpBytes(digestExt.begin(), digestExt.begin() + 16)), "526f5eed9fcce26f8964c2930787d82b");
    EXPECT_EQ(ToHex(TSnmpBytes(localisationExt.begin(), localisationExt.begin() + 16)),
              "526f5eed9fcce26f8964c2930787d82b");
    // Both first halves were just matched to the same constant, so this inequality can only come
    // from the last 16 bytes, where the extension methods part.
    EXPECT_NE(digestExt, localisationExt);
}

// Each text is compared in full, so a message that quoted the pass phrase or key bytes would fail.
// The wording is part of the contract: changing a message means changing its row here.
TEST(SnmpUsmKeys, ConfigurationErrorsCarryNoSecret) {
    const TSnmpBytes key(16, 0x42);
    const TSnmpBytes salt(8, 0);
    const uint8_t data[8] = {};
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    // The lambdas written with [&] refer to the key, salt and data above, so the table must be run
    // while those locals are alive. Each row is meant to break one rule and leave its other
    // arguments usable, so that the expected message is the one raised.
    const Case cases[] = {
        {[] { (void)UsmPasswordToMasterKey(A::satSha1, ""); }, "SNMPv3 authentication password is empty"},
        {[] { (void)UsmPasswordToMasterKey(A::satNone, "secret-phrase"); }, "No SNMPv3 authentication algorithm is configured"},
        {[] { (void)UsmAuthDigest(A::satNone); }, "No SNMPv3 authentication algorithm is configured"},
        {[&] { (void)UsmLocalizeKey(A::satMd5, {}, kRfcEngineId); }, "SNMPv3 master key is empty"},
        {[&] { (void)UsmLocalizeKey(A::satMd5, key, {}); }, "SNMPv3 key localisation requires the authoritative engine ID"},
        {[&] { (void)UsmLocalizePrivKey(A::satNone, P::sptAes128, key, kRfcEngineId); },
         "SNMPv3 privacy requires authentication; USM does not define privNoAuth"},
        {[&] { (void)UsmComputeMac(A::satMd5, {}, data, 8); }, "SNMPv3 localised key is empty"},
        {[&] { (void)UsmComputeMac(A::satMd5, key, data, -1); }, "SNMPv3 message is too large"},
        {[&] { (void)UsmEncrypt(P::sptNone, key, 0, 0, salt, data, 8); }, "No SNMPv3 privacy algorithm is configured"},
        {[&] { (void)UsmDecrypt(P::sptNone, key, 0, 0, salt, data, 8); }, "No SNMPv3 privacy algorithm is configured"},
        {[&] { (void)UsmEncrypt(P::spt3Des, key, 0, 0, salt, data, 8); },
         "SNMPv3 3DES requires a 32-byte privacy key; received 16 bytes"},
        {[&] { (void)UsmDecrypt(P::sptAes192Cisco, key, 0, 0, salt, data, 8); },
         "SNMPv3 AES-192-C requires a 24-byte privacy key; received 16 bytes"},
        {[&] { (void)UsmEncrypt(P::sptAes128, key, 0, 0, salt, data, -1); }, "SNMPv3 payload is too large"},
        {[&] { (void)UsmEncrypt(P::sptDes, key, 0, 0, TSnmpBytes(7, 0), data, 8); },
         "SNMPv3 msgPrivacyParameters must be 8 bytes; received 7 bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(RaisedText(c.call), c.text);
}

// Decryption reports bad message content by an empty result and keeps exceptions for bad
// configuration. The same 7-byte salt that makes UsmEncrypt raise only gives an empty buffer here.
TEST(SnmpUsmKeys, DecryptionOfBadInputIsEmpty) {
    const TSnmpBytes key(32, 0x42);
    const uint8_t data[16] = {1};
    EXPECT_TRUE(UsmDecrypt(P::sptDes, key, 0, 0, TSnmpBytes(7, 0), data, 8).empty());
    EXPECT_TRUE(UsmDecrypt(P::sptAes128, key, 0, 0, TSnmpBytes(9, 0), data, 16).empty());
    EXPECT_TRUE(UsmDecrypt(P::sptDes, key, 0, 0, TSnmpBytes(8, 0), data, 0).empty());
    // Twelve bytes is not a multiple of the 8-byte block, so it is refused, while the 16 bytes
    // below are two full blocks. AES accepts the 5-byte payload because it needs no whole blocks.
    EXPECT_TRUE(UsmDecrypt(P::spt3Des, key, 0, 0, TSnmpBytes(8, 0), data, 12).empty());
    EXPECT_EQ(UsmDecrypt(P::spt3Des, key, 0, 0, TSnmpBytes(8, 0), data, 16).size(), 16u);
    EXPECT_EQ(UsmDecrypt(P::sptAes256, key, 0, 0, TSnmpBytes(8, 0), data, 5).size(), 5u);
}

TEST(SnmpUsmKeys, SaltsAndPadding) {
    struct Case {
        P priv;
        uint64_t counter;
        int32_t boots;
        const char* salt;
    };
    // For DES and 3DES the salt is the boots value followed by the low 32 bits of the counter:
    // 0a0b0c0d, then 05060708. A boots value of -1 gives four ff bytes. The AES types write all 64
    // counter bits, high byte first, and ignore boots.
    const Case cases[] = {
        {P::sptDes, 0x0102030405060708ull, 0x0a0b0c0d, "0a0b0c0d05060708"},
        {P::spt3Des, 0xffffffffull, -1, "ffffffffffffffff"},
        {P::sptAes128, 0x0102030405060708ull, 0x0a0b0c0d, "0102030405060708"},
        {P::sptAes256Cisco, 0xffffffffffffffffull, 7, "ffffffffffffffff"},
    };
    for (const Case& c : cases) {
        // UsmNextSalt advances its argument, so it gets a copy and the table keeps the starting
        // value. The salt is built from the value before the increment.
        uint64_t counter = c.counter;
        EXPECT_EQ(ToHex(UsmNextSalt(counter, c.priv, c.boots)), c.salt);
        EXPECT_EQ(counter, c.counter + 1);  // wraps from the top to 0
    }
    // DES pads to whole blocks with zero bytes, which decryption keeps; AES does not pad.
    const TSnmpBytes key(32, 0x24);
    // One 32-byte key serves all three ciphers, although DES takes 16 bytes and AES-192 takes 24:
    // a longer key is accepted, and only a shorter one raises.
    const TSnmpBytes salt(8, 0x5a);
    const uint8_t text[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const auto& [priv, size] : {std::pair{P::sptDes, 16u}, {P::spt3Des, 16u}, {P::sptAes192, 9u}}) {
        const TSnmpBytes cipher = UsmEncrypt(priv, key, 3, 4, salt, text, 9);
        // Asserted rather than expected, because the round trip below relies on this size. Nine
        // bytes become 16 in the 8-byte block ciphers, so decryption returns the text plus seven
        // zeros.
        ASSERT_EQ(cipher.size(), size);
        TSnmpBytes expected(text, text + 9);
        expected.resize(size, 0);
        // Boots and time must be the same 3 and 4 as in the encryption, since AES builds its
        // initialisation vector from them and the salt.
        EXPECT_EQ(UsmDecrypt(priv, key, 3, 4, salt, cipher.data(), int64_t(cipher.size())), expected);
    }
    uint64_t a = 0;
    uint64_t b = 0;
    UsmInitSaltCounter(a);
    UsmInitSaltCounter(b);
    // Both counters start at 0, so this fails if the initialisation leaves them alone or gives
    // every caller the same start.
    EXPECT_NE(a, b);
}

TEST(SnmpUsmKeys, VerifyMacRefusesParametersOutsideTheMessageAndRestoresTheBuffer) {
    const TSnmpBytes key(16, 0x33);
    TSnmpBytes message(40, 0x77);
    // The MAC is computed with its own 12-byte field, bytes 10 to 21, set to zero, and is then
    // copied into that field. Computing it over other filler would make the verification below
    // fail.
    std::fill(message.begin() + 10, message.begin() + 22, 0);
    const TSnmpBytes mac = UsmComputeMac(A::satMd5, key, message.data(), 40);
    std::copy(mac.begin(), mac.end(), message.begin() + 10);
    const TSnmpBytes sent = message;
    EXPECT_TRUE(UsmVerifyMac(A::satMd5, key, message.data(), 40, 10, 12));
    EXPECT_EQ(message, sent);
    struct Case {
        int64_t length, offset, paramLength;
    };
    // In order: an offset before the buffer, two lengths that are not the 12 bytes of MD5, a field
    // ending at 41 in a 40-byte message, an empty message, and a field ending at 22 in a 21-byte
    // one.
    const Case refused[] = {{40, -1, 12}, {40, 10, 11}, {40, 10, 16}, {40, 29, 12}, {0, 10, 12}, {21, 10, 12}};
    for (const Case& c : refused) {
        EXPECT_FALSE(UsmVerifyMac(A::satMd5, key, message.data(), c.length, c.offset, c.paramLength));
        EXPECT_EQ(message, sent);
    }
    // With no authentication there is nothing to verify, so the answer is true even for a null
    // message and an offset of -1 that would otherwise be refused.
    EXPECT_TRUE(UsmVerifyMac(A::satNone, {}, nullptr, 0, -1, 0));
    // A changed byte anywhere, parameters included, fails; the buffer comes back as it was.
    for (const std::size_t at : {std::size_t(0), std::size_t(10), std::size_t(21), std::size_t(39)}) {
        message[at] ^= 1;
        const TSnmpBytes tampered = message;
        EXPECT_FALSE(UsmVerifyMac(A::satMd5, key, message.data(), 40, 10, 12)) << at;
        // The buffer is compared with the altered copy, not with the valid message: a failed check
        // must put back the bytes it received, not the MAC it computed.
        EXPECT_EQ(message, tampered);
        message[at] ^= 1;
    }
    // A raising computation (no key) still puts the received bytes back.
    EXPECT_THROW((void)UsmVerifyMac(A::satMd5, {}, message.data(), 40, 10, 12), EWireloException);
    EXPECT_EQ(message, sent);
}

TEST(SnmpUsmKeys, OutcomeTextsAndReportCounters) {
    using O = TWireloSnmpOutcome;
    const std::pair<O, const char*> names[] = {
        {O::soOk, "ok"},
        {O::soTimeout, "no response"},
        {O::soTransportError, "transport error"},
        {O::soMalformed, "malformed reply"},
        {O::soUnknownUser, "unknown user name"},
        {O::soWrongDigest, "wrong authentication digest"},
        {O::soNotInTimeWindow, "not in time window"},
        {O::soDecryptionError, "decryption error"},
        {O::soUnsupportedSecLevel, "unsupported security level"},
        {O::soUnknownEngineId, "unknown engine ID"},
        {O::soReport, "report"},
        {O::soErrorStatus, "agent reported an error"},
    };
    for (const auto& [outcome, text] : names) EXPECT_EQ(UsmOutcomeName(outcome), text);
    // The identifier must match exactly, including the final .0. A leading dot, a missing
    // instance, a number past the six known counters or an empty string all fall back to the
    // general report outcome.
    const std::pair<const char*, O> reports[] = {
        {"1.3.6.1.6.3.15.1.1.1.0", O::soUnsupportedSecLevel}, {"1.3.6.1.6.3.15.1.1.2.0", O::soNotInTimeWindow},
        {"1.3.6.1.6.3.15.1.1.3.0", O::soUnknownUser},         {"1.3.6.1.6.3.15.1.1.4.0", O::soUnknownEngineId},
        {"1.3.6.1.6.3.15.1.1.5.0", O::soWrongDigest},         {"1.3.6.1.6.3.15.1.1.6.0", O::soDecryptionError},
        {"1.3.6.1.6.3.15.1.1.7.0", O::soReport},              {".1.3.6.1.6.3.15.1.1.2.0", O::soReport},
        {"1.3.6.1.6.3.15.1.1.2", O::soReport},                {"", O::soReport},
    };
    for (const auto& [oid, outcome] : reports) EXPECT_EQ(UsmReportOutcome(oid), outcome) << oid;
}

TEST(SnmpUsmKeys, KeysRecordMovesItsKeys) {
    TWireloSnmpUsmKeys a;
    a.AuthType = A::satSha1;
    a.PrivType = P::sptAes128;
    a.AuthKey = TSnmpBytes(20, 1);
    a.PrivKey = TSnmpBytes(16, 2);
    TWireloSnmpUsmKeys b;
    // The target already holds a key of another length, so the move assignment has to replace old
    // contents and not just fill an empty record.
    b.AuthKey = TSnmpBytes(16, 9);
    b = std::move(a);
    EXPECT_EQ(b.AuthType, A::satSha1);
    EXPECT_EQ(b.PrivType, P::sptAes128);
    EXPECT_EQ(b.AuthKey, TSnmpBytes(20, 1));
    EXPECT_EQ(b.PrivKey, TSnmpBytes(16, 2));
    TWireloSnmpUsmKeys c(std::move(b));
    EXPECT_EQ(c.PrivKey, TSnmpBytes(16, 2));
}

}  // namespace
