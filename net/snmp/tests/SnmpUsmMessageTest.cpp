// Outgoing SNMPv3 messages and the check of incoming ones through the message codec:
// every authentication and privacy pair round-trips, a changed byte fails the digest,
// security levels that differ from the keys are refused unless the PDU is a Report, and
// the received buffer is the same after every check.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/snmp/Wirelo.Snmp.Usm.h"

using namespace quenvail::net;

namespace {

using A = TWireloSnmpAuthType;
using P = TWireloSnmpPrivType;

// satNone is left out because it can only go with sptNone, a pair EveryPairRoundTrips adds by
// hand. Six digests times eight privacy types plus that pair make 49 rounds.
const A kAllAuths[] = {A::satMd5, A::satSha1, A::satSha224, A::satSha256, A::satSha384, A::satSha512};
const P kAllPrivs[] = {P::sptNone,   P::sptDes,    P::spt3Des,         P::sptAes128,
                    P::sptAes192, P::sptAes192Cisco, P::sptAes256, P::sptAes256Cisco};

// The password and the engine id are fixed, so the same pair yields the same keys on each call and
// both sides can build theirs apart. The engine id has to match AuthoritativeEngineId in
// MakeMessage. With satNone both keys stay as constructed.
TWireloSnmpUsmKeys MakeKeys(A auth, P priv) {
    TWireloSnmpUsmKeys keys;
    keys.AuthType = auth;
    keys.PrivType = priv;
    if (auth != A::satNone) {
        const TSnmpBytes master = UsmPasswordToMasterKey(auth, "maplesyrup");
        const TSnmpBytes engine{0x80, 0, 0x1f, 0x88, 0x04, 'l', 'a', 'b'};
        keys.AuthKey = UsmLocalizeKey(auth, master, engine);
        keys.PrivKey = UsmLocalizePrivKey(auth, priv, master, engine);
    }
    return keys;
}

TWireloSnmpMessage MakeMessage(uint8_t pduType) {
    TWireloSnmpMessage m;
    m.PduType = pduType;
    m.MsgId = 4242;
    m.RequestId = 77;
    m.AuthoritativeEngineId = {0x80, 0, 0x1f, 0x88, 0x04, 'l', 'a', 'b'};
    m.EngineBoots = 3;
    m.EngineTime = 123456;
    m.UserName = "monitor-user";
    m.ContextEngineId = m.AuthoritativeEngineId;
    m.AddNullVarBind("1.3.6.1.2.1.1.5.0", kSnmpTagNull);
    return m;
}

// The counter is local and starts at the same value on each call, so equal keys give the same salt
// and the same ciphertext in each run.
TSnmpBytes Encode(uint8_t pduType, const TWireloSnmpUsmKeys& keys) {
    TWireloSnmpMessage m = MakeMessage(pduType);
    uint64_t counter = 0x0102030405060708ull;
    return UsmEncodeMessage(m, keys, counter, true);
}

struct Checked {
    TSnmpUsmCheck result;
    bool authenticated;
    TWireloSnmpMessage message;
};

// The check, with the buffer compared before and after.
Checked Check(TSnmpBytes bytes, const TWireloSnmpUsmKeys& keys) {
    // The digest is computed with the authentication field zeroed, so a check that zeroed it in
    // place and did not put it back, or that decrypted in place, would differ from this copy.
    const TSnmpBytes before = bytes;
    // The flag starts out true, so that a path refusing the message without writing it shows up in
    // the tests that expect false.
    Checked c{TSnmpUsmCheck::Malformed, true, {}};
    c.result = UsmProcessIncoming(c.message, bytes.data(), int64_t(bytes.size()), keys, c.authenticated);
    EXPECT_EQ(bytes, before) << "the received buffer changed";
    return c;
}

TEST(SnmpUsmMessage, EveryPairRoundTrips) {
    std::vector<std::pair<A, P>> pairs{{A::satNone, P::sptNone}};
    for (const A a : kAllAuths)
        for (const P p : kAllPrivs) pairs.emplace_back(a, p);
    for (const auto& [auth, priv] : pairs) {
        SCOPED_TRACE("auth " + std::to_string(int(auth)) + " priv " + std::to_string(int(priv)));
        const TWireloSnmpUsmKeys keys = MakeKeys(auth, priv);
        TWireloSnmpMessage sent = MakeMessage(kSnmpPduGetRequest);
        uint64_t counter = 0xfffffffffffffffeull;
        const TSnmpBytes bytes = UsmEncodeMessage(sent, keys, counter, true);
        // Encrypting takes one salt and moves the counter from 2^64 - 2 to 2^64 - 1; without
        // privacy no salt is taken and it stays at 2^64 - 2.
        EXPECT_EQ(counter, 0xffffffffffffffffull - (priv == P::sptNone ? 1 : 0));
        EXPECT_EQ(sent.MsgFlags, uint8_t(kSnmpFlagReportable | (auth != A::satNone ? kSnmpFlagAuth : 0) |
                                         (priv != P::sptNone ? kSnmpFlagPriv : 0)));
        EXPECT_EQ(sent.PrivParameters.size(), priv == P::sptNone ? 0u : 8u);
        const Checked got = Check(bytes, keys);
        ASSERT_EQ(got.result, TSnmpUsmCheck::Accepted);
        EXPECT_EQ(got.authenticated, auth != A::satNone);
        EXPECT_EQ(got.message.UserName, "monitor-user");
        EXPECT_EQ(got.message.RequestId, 77);
        ASSERT_EQ(got.message.VarBinds.size(), 1u);
        EXPECT_EQ(got.message.VarBinds[0].Oid, "1.3.6.1.2.1.1.5.0");
        if (priv != P::sptNone) {
            // The scoped PDU travelled encrypted only.
            const TSnmpBytes plain = sent.EncodeScopedPdu();
            // std::search returns the end iterator when nothing matches, so equality means the
            // plain bytes are absent and the inequality below means the ciphertext is there.
            EXPECT_EQ(std::search(bytes.begin(), bytes.end(), plain.begin(), plain.end()), bytes.end());
            EXPECT_NE(std::search(bytes.begin(), bytes.end(), sent.EncryptedPdu.begin(), sent.EncryptedPdu.end()),
                      bytes.end());
        }
    }
}

TEST(SnmpUsmMessage, ChangedByteFailsTheDigest) {
    for (const A auth : kAllAuths) {
        for (const P priv : {P::sptNone, P::sptAes128, P::spt3Des}) {
            const TWireloSnmpUsmKeys keys = MakeKeys(auth, priv);
            TWireloSnmpMessage sent = MakeMessage(kSnmpPduGetRequest);
            uint64_t counter = 1;
            const TSnmpBytes bytes = UsmEncodeMessage(sent, keys, counter, true);
            const std::string user = "monitor-user";
            const auto userAt = std::search(bytes.begin(), bytes.end(), user.begin(), user.end()) - bytes.begin();
            // Bytes whose change leaves a well-formed message: the parameters, the user name
            // and, with privacy, the ciphertext.
            std::vector<int64_t> positions{int64_t(sent.AuthOffset),
                                           int64_t(sent.AuthOffset) + UsmAuthParamLength(auth) - 1, int64_t(userAt)};
            // The scoped PDU ends the message, so its last byte is ciphertext. Without privacy
            // that byte is the zero length of the null value, and making it 1 would break the
            // encoding instead of the digest.
            if (priv != P::sptNone) positions.push_back(int64_t(bytes.size()) - 1);
            for (const int64_t at : positions) {
                TSnmpBytes tampered = bytes;
                // Flipping one bit changes the byte whatever it held and keeps the length: the m
                // of the user name, 0x6d, becomes 0x6c, an l. The copy is fresh in each round, so
                // exactly one byte differs.
                tampered[std::size_t(at)] ^= 0x01;
                const Checked got = Check(tampered, keys);
                EXPECT_EQ(got.result, TSnmpUsmCheck::WrongDigest) << "byte " << at;
                EXPECT_FALSE(got.authenticated);
            }
        }
    }
}

TEST(SnmpUsmMessage, SecurityLevelsOtherThanTheKeysAreRefused) {
    struct Case {
        A sentAuth;
        P sentPriv;
        A keyAuth;
        P keyPriv;
        TSnmpUsmCheck expected;
    };
    // The first two columns are the sender, the next two the receiving keys. The result of the
    // last row depends on what the wrong key makes of the ciphertext; the fixed password, engine
    // id and counter give the same bytes in each run.
    const Case cases[] = {
        {A::satNone, P::sptNone, A::satSha1, P::sptNone, TSnmpUsmCheck::WrongSecurityLevel},
        {A::satSha1, P::sptNone, A::satNone, P::sptNone, TSnmpUsmCheck::WrongSecurityLevel},
        {A::satSha1, P::sptNone, A::satSha1, P::sptAes128, TSnmpUsmCheck::WrongSecurityLevel},
        {A::satNone, P::sptNone, A::satMd5, P::sptDes, TSnmpUsmCheck::WrongSecurityLevel},
        // Privacy the keys cannot undo.
        {A::satSha256, P::sptAes128, A::satSha256, P::sptNone, TSnmpUsmCheck::DecryptionFailed},
        // Another key decrypts to bytes that are not a scoped PDU.
        {A::satSha256, P::sptAes128, A::satSha256, P::sptAes256, TSnmpUsmCheck::Malformed},
    };
    for (const Case& c : cases) {
        const TWireloSnmpUsmKeys sentKeys = MakeKeys(c.sentAuth, c.sentPriv);
        TWireloSnmpUsmKeys keys = MakeKeys(c.keyAuth, c.keyPriv);
        // Both sides need the same authentication key here, so that the verdict comes from the
        // level or the privacy key and not from a failed digest.
        if (c.sentAuth == c.keyAuth) keys.AuthKey = sentKeys.AuthKey;
        EXPECT_EQ(Check(Encode(kSnmpPduResponse, sentKeys), keys).result, c.expected)
            << int(c.sentAuth) << "/" << int(c.sentPriv) << " against " << int(c.keyAuth) << "/" << int(c.keyPriv);
    }
    // The privacy flag without the authentication flag.
    const TWireloSnmpUsmKeys none = MakeKeys(A::satNone, P::sptNone);
    TWireloSnmpMessage m = MakeMessage(kSnmpPduResponse);
    uint64_t counter = 0;
    (void)UsmEncodeMessage(m, none, counter, false);
    // Set by hand on the finished message, because UsmEncodeMessage throws for privacy without
    // authentication. The verdict has to come from the flags, so the ciphertext can be arbitrary
    // bytes.
    m.MsgFlags = kSnmpFlagPriv;
    m.EncryptedPdu = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(Check(m.Encode(), MakeKeys(A::satSha1, P::sptAes128)).result, TSnmpUsmCheck::WrongSecurityLevel);
}

TEST(SnmpUsmMessage, ReportPassesAtAnyLevel) {
    const TWireloSnmpUsmKeys keys = MakeKeys(A::satSha1, P::sptAes128);
    const std::pair<A, P> levels[] = {{A::satNone, P::sptNone}, {A::satSha1, P::sptNone}, {A::satSha1, P::sptAes128}};
    for (const auto& [auth, priv] : levels) {
        const Checked got = Check(Encode(kSnmpPduReport, MakeKeys(auth, priv)), keys);
        EXPECT_EQ(got.result, TSnmpUsmCheck::Accepted) << int(auth) << "/" << int(priv);
        // Accepted alone does not vouch for the sender of a Report: the one sent with satNone
        // passes too, and only this flag tells it from a verified one.
        EXPECT_EQ(got.authenticated, auth != A::satNone);
        EXPECT_EQ(got.message.PduType, kSnmpPduReport);
    }
}

TEST(SnmpUsmMessage, MalformedInputIsRefused) {
    const TWireloSnmpUsmKeys keys = MakeKeys(A::satSha1, P::sptNone);
    TWireloSnmpMessage m;
    bool authenticated = true;
    // A sequence that announces 3 bytes while 2 follow, and those 2 start an integer whose single
    // value byte is absent.
    TSnmpBytes garbage{0x30, 0x03, 0x02, 0x01};
    EXPECT_EQ(UsmProcessIncoming(m, garbage.data(), int64_t(garbage.size()), keys, authenticated),
              TSnmpUsmCheck::Malformed);
    EXPECT_FALSE(authenticated);
    EXPECT_EQ(UsmProcessIncoming(m, garbage.data(), 0, keys, authenticated), TSnmpUsmCheck::Malformed);
    EXPECT_EQ(UsmProcessIncoming(m, nullptr, 4, keys, authenticated), TSnmpUsmCheck::Malformed);
    // A message cut short anywhere is refused, never read past.
    const TSnmpBytes whole = Encode(kSnmpPduResponse, keys);
    for (std::size_t length = 1; length < whole.size(); length += 7) {
        // The cut is a vector of exactly this length, 1, 8, 15 and so on, so a read past it leaves
        // the buffer instead of finding the rest of the message.
        TSnmpBytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        EXPECT_EQ(Check(cut, keys).result, TSnmpUsmCheck::Malformed) << length;
    }
}

TEST(SnmpUsmMessage, EncodingRefusesPrivacyWithoutAuthentication) {
    TWireloSnmpUsmKeys keys;
    keys.PrivType = P::sptAes128;
    // The key has the 16 bytes AES-128 takes, so its length cannot be what makes the encoder
    // throw.
    keys.PrivKey = TSnmpBytes(16, 1);
    TWireloSnmpMessage m;
    uint64_t counter = 0;
    EXPECT_THROW((void)UsmEncodeMessage(m, keys, counter, true), EWireloException);
}

}  // namespace
