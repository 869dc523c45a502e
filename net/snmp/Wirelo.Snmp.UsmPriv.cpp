// Encryption of the scoped PDU: salts, initialisation vectors, DES and 3DES in CBC mode,
// AES in CFB-128 mode.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "net/snmp/Wirelo.Snmp.Usm.h"
#include "net/snmp/Wirelo.Snmp.UsmTables.h"
#include "platform/rtl/Rtl.Format.h"

#include <cstring>

namespace quenvail::net {

namespace {

// Size of the salt for both cipher families, and of the DES initialisation vector made from it.
constexpr std::size_t kSaltLength = 8;

// The checks both directions share; raises for a configuration fault.
const usm::TPrivTypeParams& CheckPrivInput(TWireloSnmpPrivType privType, const TSnmpBytes& localizedKey,
                                           int64_t length) {
    // Must come before the table lookup, which is meant for real algorithms.
    if (privType == TWireloSnmpPrivType::sptNone) throw EWireloException("No SNMPv3 privacy algorithm is configured");
    const usm::TPrivTypeParams& params = usm::PrivTypeParams(privType);
    // Only a short key is refused. A longer one passes, and its surplus bytes are ignored, since
    // offsets are taken from the table's length and not from the key's size.
    if (localizedKey.size() < std::size_t(params.LocalizedKeyLength))
        throw EWireloException(rtl::Format("SNMPv3 %s requires a %d-byte privacy key; received %d bytes", params.Name,
                                           params.LocalizedKeyLength, int64_t(localizedKey.size())));
    if (length < 0) throw EWireloException("SNMPv3 payload is too large");
    return params;
}

// DES and 3DES: the salt XOR the last 8 bytes of the localized key; AES: engine boots,
// engine time and the salt.
TSnmpBytes MakeIv(TWireloSnmpPrivType privType, const usm::TPrivTypeParams& params, const TSnmpBytes& localizedKey,
                  int32_t engineBoots, int32_t engineTime, const TSnmpBytes& salt) {
    TSnmpBytes iv;
    if (usm::IsDesFamily(privType)) {
        iv = salt;
        // With a 16-byte localized key preIv is 8, so key bytes 8 to 15 are mixed in. The indexing
        // relies on CheckPrivInput having checked the key and on the callers having checked the
        // salt size.
        const std::size_t preIv = std::size_t(params.LocalizedKeyLength) - kSaltLength;
        for (std::size_t i = 0; i < kSaltLength; ++i) iv[i] ^= localizedKey[preIv + i];
    } else {
        // Boots 1 and time 2 give 00 00 00 01 00 00 00 02, and the 8 salt bytes complete the
        // 16-byte AES block.
        iv.resize(2 * sizeof(uint32_t));
        crypto::PutUInt32BE(uint32_t(engineBoots), iv.data(), 0);
        crypto::PutUInt32BE(uint32_t(engineTime), iv.data(), 4);
        iv.insert(iv.end(), salt.begin(), salt.end());
    }
    return iv;
}

// Shared by both directions and checks nothing itself: key length and salt size must have been
// verified before the call.
TSnmpBytes RunCipher(TWireloSnmpPrivType privType, const TSnmpBytes& localizedKey, int32_t engineBoots,
                     int32_t engineTime, const TSnmpBytes& salt, TSnmpBytes& input, bool encrypt) {
    const usm::TPrivTypeParams& params = usm::PrivTypeParams(privType);
    TSnmpBytes cipherKey(localizedKey.begin(), localizedKey.begin() + params.CipherKeyLength);
    TSnmpBytes iv = MakeIv(privType, params, localizedKey, engineBoots, engineTime, salt);
    // The vector is wiped along with the key copy because for DES it is derived from key bytes.
    crypto::TWipeBytesOnExit wipe(cipherKey, iv);
    if (input.empty()) return {};
    crypto::TWireloCryptoCipher cipher(params.Cipher, params.Mode, cipherKey);
    return encrypt ? cipher.Encrypt(input, iv) : cipher.Decrypt(input, iv);
}

}  // namespace

// Each call uses up one counter value, so consecutive messages get different salts. DES keeps only
// the low 32 bits beside the boots: boots 3 and counter 0x100000005 give 00 00 00 03 00 00 00 05,
// while AES gets all 64 bits, 00 00 00 01 00 00 00 05.
TSnmpBytes UsmNextSalt(uint64_t& saltCounter, TWireloSnmpPrivType privType, int32_t engineBoots) {
    const uint64_t value = saltCounter++;
    TSnmpBytes salt(kSaltLength);
    if (usm::IsDesFamily(privType)) {
        crypto::PutUInt32BE(uint32_t(engineBoots), salt.data(), 0);
        crypto::PutUInt32BE(uint32_t(value), salt.data(), 4);
    } else {
        crypto::PutUInt64BE(value, salt.data(), 0);
    }
    return salt;
}

// Starting at a random point makes it unlikely that a restarted program repeats salts already used
// with the same key.
void UsmInitSaltCounter(uint64_t& saltCounter) {
    const TSnmpBytes random = crypto::GenerateRandomBytes(int64_t(sizeof(uint64_t)));
    saltCounter = crypto::GetUInt64BE(random.data());
}

TSnmpBytes UsmEncrypt(TWireloSnmpPrivType privType, const TSnmpBytes& localizedKey, int32_t engineBoots,
                      int32_t engineTime, const TSnmpBytes& salt, const uint8_t* plaintext, int64_t length) {
    CheckPrivInput(privType, localizedKey, length);
    if (salt.size() != kSaltLength)
        throw EWireloException(rtl::Format("SNMPv3 msgPrivacyParameters must be %d bytes; received %d bytes",
                                           int32_t(kSaltLength), int64_t(salt.size())));
    auto size = std::size_t(length);
    // CBC takes whole blocks: zero bytes up to the next multiple of 8.
    if (usm::IsDesFamily(privType)) size = (size + 7) / 8 * 8;
    TSnmpBytes input(size);
    crypto::TWipeBytesOnExit wipe(input);
    // The vector starts zeroed, so the bytes past length are the padding. The test also permits a
    // null plaintext of length 0, which memcpy must not be given.
    if (length > 0) std::memcpy(input.data(), plaintext, std::size_t(length));
    return RunCipher(privType, localizedKey, engineBoots, engineTime, salt, input, true);
}

// Raises for a configuration fault, as encryption does, but answers malformed received data with
// an empty result, which UsmProcessIncoming reports as DecryptionFailed.
TSnmpBytes UsmDecrypt(TWireloSnmpPrivType privType, const TSnmpBytes& localizedKey, int32_t engineBoots,
                      int32_t engineTime, const TSnmpBytes& salt, const uint8_t* ciphertext, int64_t length) {
    CheckPrivInput(privType, localizedKey, length);
    if (salt.size() != kSaltLength) return {};
    if (usm::IsDesFamily(privType) && (length == 0 || length % 8 != 0)) return {};
    TSnmpBytes input(ciphertext, ciphertext + length);
    return RunCipher(privType, localizedKey, engineBoots, engineTime, salt, input, false);
}

}  // namespace quenvail::net
