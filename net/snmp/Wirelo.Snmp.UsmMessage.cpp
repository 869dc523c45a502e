// Outgoing SNMPv3 messages with their security parameters, and the check of incoming ones.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "net/snmp/Wirelo.Snmp.Usm.h"

#include <cstring>

namespace quenvail::net {

// Encrypts first, then encodes the whole message, then computes the MAC over those bytes and
// writes it into them. The caller's message is changed on the way, but its AuthParameters stay
// zero: the real MAC is found only in the returned bytes.
TSnmpBytes UsmEncodeMessage(TWireloSnmpMessage& message, const TWireloSnmpUsmKeys& keys, uint64_t& saltCounter,
                            bool reportable) {
    UsmCheckSecurityLevel(keys.AuthType, keys.PrivType);
    const bool auth = keys.AuthType != TWireloSnmpAuthType::satNone;
    const bool priv = keys.PrivType != TWireloSnmpPrivType::sptNone;
    message.Version = TWireloSnmpVersion::svV3;
    message.SecurityModel = 3;
    message.MsgFlags = uint8_t((reportable ? kSnmpFlagReportable : 0) | (auth ? kSnmpFlagAuth : 0) |
                               (priv ? kSnmpFlagPriv : 0));
    // The placeholder needs its final length now: the MAC covers the encoding with these zeros in
    // place and later overwrites them without moving a byte.
    message.AuthParameters.assign(std::size_t(UsmAuthParamLength(keys.AuthType)), 0);
    message.PrivParameters.clear();
    message.EncryptedPdu.clear();
    if (priv) {
        // The same salt must reach PrivParameters below, because the receiver rebuilds the
        // initialisation vector from it together with the boots and time sent.
        TSnmpBytes salt = UsmNextSalt(saltCounter, keys.PrivType, message.EngineBoots);
        TSnmpBytes plaintext = message.EncodeScopedPdu();
        crypto::TWipeBytesOnExit wipe(plaintext);
        message.EncryptedPdu = UsmEncrypt(keys.PrivType, keys.PrivKey, message.EngineBoots, message.EngineTime, salt,
                                          plaintext.data(), int64_t(plaintext.size()));
        message.PrivParameters = std::move(salt);
    }
    TSnmpBytes bytes = message.Encode();
    if (!auth) return bytes;
    const TSnmpBytes mac = UsmComputeMac(keys.AuthType, keys.AuthKey, bytes.data(), int64_t(bytes.size()));
    // The sign test comes first because the cast would let -1 through: with a 12-byte MAC the sum
    // wraps round to 11.
    if (message.AuthOffset < 0 || std::size_t(message.AuthOffset) + mac.size() > bytes.size())
        throw EWireloException("SNMP message has no room for its authentication parameters");
    std::memcpy(bytes.data() + message.AuthOffset, mac.data(), mac.size());
    return bytes;
}

namespace {

// The steps of the check that need the decoded message; crypto faults are the caller's to map.
TSnmpUsmCheck CheckDecoded(TWireloSnmpMessage& message, uint8_t* buffer, int64_t length,
                           const TWireloSnmpUsmKeys& keys, bool& authenticated) {
    const bool flagAuth = (message.MsgFlags & kSnmpFlagAuth) != 0;
    const bool flagPriv = (message.MsgFlags & kSnmpFlagPriv) != 0;
    const bool keyAuth = keys.AuthType != TWireloSnmpAuthType::satNone;
    const bool keyPriv = keys.PrivType != TWireloSnmpPrivType::sptNone;
    if (flagPriv && !flagAuth) return TSnmpUsmCheck::WrongSecurityLevel;
    // A message whose auth flag differs from the configured keys skips this block and is left to
    // the later level checks.
    if (keyAuth && flagAuth) {
        bool macOk = false;
        try {
            macOk = UsmVerifyMac(keys.AuthType, keys.AuthKey, buffer, length, message.AuthOffset,
                                 int64_t(message.AuthParameters.size()));
        } catch (const rtl::Exception&) {
            macOk = false;  // a key that cannot compute a MAC verifies nothing
        }
        if (!macOk) return TSnmpUsmCheck::WrongDigest;
        authenticated = true;
    }
    if (flagPriv) {
        // The auth flag is certainly set here, so this means that the keys have no authentication
        // and no MAC was checked; nothing is decrypted in that case.
        if (!authenticated) return TSnmpUsmCheck::WrongSecurityLevel;
        if (!keyPriv || message.EncryptedPdu.empty()) return TSnmpUsmCheck::DecryptionFailed;
        TSnmpBytes plaintext;
        crypto::TWipeBytesOnExit wipe(plaintext);
        try {
            plaintext = UsmDecrypt(keys.PrivType, keys.PrivKey, message.EngineBoots, message.EngineTime,
                                   message.PrivParameters, message.EncryptedPdu.data(),
                                   int64_t(message.EncryptedPdu.size()));
        } catch (const rtl::Exception&) {
            return TSnmpUsmCheck::DecryptionFailed;  // a privacy key of the wrong size
        }
        // UsmDecrypt returns empty, without raising, for a salt of the wrong size or a partial DES
        // block.
        if (plaintext.empty()) return TSnmpUsmCheck::DecryptionFailed;
        // This must precede the level check below, which reads the PduType found inside the
        // decrypted scoped PDU.
        if (message.DecodeScopedPdu(plaintext) != TSnmpDecodeKind::Ok) return TSnmpUsmCheck::Malformed;
    }
    // A Report (usmStats) comes back at whatever level the agent could manage.
    if (message.PduType != kSnmpPduReport && (flagAuth != keyAuth || flagPriv != keyPriv))
        return TSnmpUsmCheck::WrongSecurityLevel;
    // Accepted alone does not prove a verified MAC: a Report without the auth flag also gets here,
    // with authenticated still false.
    return TSnmpUsmCheck::Accepted;
}

}  // namespace

TSnmpUsmCheck UsmProcessIncoming(TWireloSnmpMessage& message, uint8_t* buffer, int64_t length,
                                 const TWireloSnmpUsmKeys& keys, bool& authenticated) {
    // Cleared before the early returns, so true always means that this message's MAC matched, even
    // if decryption or the level check then fails.
    authenticated = false;
    if (buffer == nullptr || length <= 0) return TSnmpUsmCheck::Malformed;
    if (message.Decode(std::span<const uint8_t>(buffer, std::size_t(length))) != TSnmpDecodeKind::Ok)
        return TSnmpUsmCheck::Malformed;
    return CheckDecoded(message, buffer, length, keys, authenticated);
}

}  // namespace quenvail::net
