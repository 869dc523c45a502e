#pragma once
// The user-based security model of SNMPv3 (RFC 3414) on the manager side: pass phrases to
// master keys and their localisation to an agent's engine ID, the authentication
// parameters of a whole message (HMAC-MD5-96, HMAC-SHA-96, the HMAC-SHA-2 protocols of
// RFC 7860), encryption of the scoped PDU (CBC-DES, 3DES-EDE, AES in CFB-128 mode of
// RFC 3826 with the two key-extension schemes for longer AES keys), outgoing messages and
// the check of incoming ones, and the outcomes of a request with their texts.
//
// Configuration and key errors raise EWireloException; an incoming message never raises:
// its check answers a result code. Keys and pass phrases are zero-filled when dropped and
// never appear in an error text.

#include "net/snmp/Wirelo.Snmp.Protocol.h"
#include "crypto/Wirelo.Crypto.h"

#include <cstdint>
#include <span>
#include <string>

namespace quenvail::net {

enum class TWireloSnmpAuthType : uint8_t { satNone, satMd5, satSha1, satSha224, satSha256, satSha384, satSha512 };

enum class TWireloSnmpPrivType : uint8_t {
    sptNone,
    sptDes,
    spt3Des,
    sptAes128,
    sptAes192,
    sptAes192Cisco,  // AES-192 with the repeated-localisation key extension
    sptAes256,
    sptAes256Cisco,  // AES-256 with the repeated-localisation key extension
};

// The localized keys of one user for one agent engine; zero-filled when the record goes.
struct TWireloSnmpUsmKeys {
    TWireloSnmpAuthType AuthType = TWireloSnmpAuthType::satNone;
    TWireloSnmpPrivType PrivType = TWireloSnmpPrivType::sptNone;
    TSnmpBytes AuthKey;
    TSnmpBytes PrivKey;
    TWireloSnmpUsmKeys() = default;
    TWireloSnmpUsmKeys(const TWireloSnmpUsmKeys&) = delete;
    TWireloSnmpUsmKeys& operator=(const TWireloSnmpUsmKeys&) = delete;
    TWireloSnmpUsmKeys(TWireloSnmpUsmKeys&&) noexcept = default;
    // Wipes this record's keys before it takes the other's.
    TWireloSnmpUsmKeys& operator=(TWireloSnmpUsmKeys&&) noexcept;
    ~TWireloSnmpUsmKeys();
};

// The result of an SNMP request.
enum class TWireloSnmpOutcome : uint8_t {
    soOk,
    soTimeout,
    soTransportError,
    soMalformed,
    soUnknownUser,
    soWrongDigest,
    soNotInTimeWindow,
    soDecryptionError,
    soUnsupportedSecLevel,
    soUnknownEngineId,
    soReport,
    soErrorStatus,
};

// The check of an incoming message.
enum class TSnmpUsmCheck : uint8_t {
    Accepted = 0,
    WrongDigest = 1,
    WrongSecurityLevel = 2,
    DecryptionFailed = 3,
    Malformed = 4,
};

// "ok", "no response", ...
std::string UsmOutcomeName(TWireloSnmpOutcome outcome);
// The usmStats counter a Report names, by its exact OID text; soReport for any other.
TWireloSnmpOutcome UsmReportOutcome(const std::string& oid);

// Privacy without authentication raises.
void UsmCheckSecurityLevel(TWireloSnmpAuthType authType, TWireloSnmpPrivType privType);
crypto::TWireloCryptoHashAlgorithm UsmAuthDigest(TWireloSnmpAuthType authType);
// 0, 12, 12, 16, 24, 32 or 48.
int32_t UsmAuthParamLength(TWireloSnmpAuthType authType);

// RFC 3414 A.2.1: the digest of the first 1 MiB of the pass phrase repeated.
TSnmpBytes UsmPasswordToMasterKey(TWireloSnmpAuthType authType, const std::string& passPhrase);
// RFC 3414 A.2.2: digest of master key, engine ID, master key.
TSnmpBytes UsmLocalizeKey(TWireloSnmpAuthType authType, const TSnmpBytes& masterKey, const TSnmpBytes& engineId);
// The localized privacy key at its type's length, extended when the digest is short.
TSnmpBytes UsmLocalizePrivKey(TWireloSnmpAuthType authType, TWireloSnmpPrivType privType,
                              const TSnmpBytes& privMasterKey, const TSnmpBytes& engineId);

// The truncated HMAC over the first length bytes of data; empty for satNone.
TSnmpBytes UsmComputeMac(TWireloSnmpAuthType authType, const TSnmpBytes& localizedKey, const uint8_t* data,
                         int64_t length);
// Checks the parameters at offset inside the message in place: they are zeroed for the
// computation and put back afterwards, whatever happens; compared without early exit.
bool UsmVerifyMac(TWireloSnmpAuthType authType, const TSnmpBytes& localizedKey, uint8_t* buffer, int64_t length,
                  int64_t paramOffset, int64_t paramLength);

// The next 8-byte salt; the counter moves on by one.
TSnmpBytes UsmNextSalt(uint64_t& saltCounter, TWireloSnmpPrivType privType, int32_t engineBoots);
void UsmInitSaltCounter(uint64_t& saltCounter);

TSnmpBytes UsmEncrypt(TWireloSnmpPrivType privType, const TSnmpBytes& localizedKey, int32_t engineBoots,
                      int32_t engineTime, const TSnmpBytes& salt, const uint8_t* plaintext, int64_t length);
// Empty on failure.
TSnmpBytes UsmDecrypt(TWireloSnmpPrivType privType, const TSnmpBytes& localizedKey, int32_t engineBoots,
                      int32_t engineTime, const TSnmpBytes& salt, const uint8_t* ciphertext, int64_t length);

// The SNMPv3 message with its security parameters, encrypted and authenticated as the
// keys say.
TSnmpBytes UsmEncodeMessage(TWireloSnmpMessage& message, const TWireloSnmpUsmKeys& keys, uint64_t& saltCounter,
                            bool reportable);
// Decodes and checks one incoming datagram (which is restored after the MAC check).
[[nodiscard]] TSnmpUsmCheck UsmProcessIncoming(TWireloSnmpMessage& message, uint8_t* buffer, int64_t length,
                                               const TWireloSnmpUsmKeys& keys, bool& authenticated);

}  // namespace quenvail::net
