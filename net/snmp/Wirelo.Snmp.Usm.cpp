/*
 * Holds the fixed rules that the rest of the security model looks up, and the lifetime of a user's
 * localized keys. An authentication type leads to a digest and to a MAC length, which
 * UsmComputeMac uses together, and a privacy type leads to a row of cipher parameters, from which
 * UsmLocalizePrivKey takes the key length and the extension scheme. The OID of a Report is turned
 * into an outcome, and an outcome into its text. The tables are constant, so the lookups share no
 * changing state and need no order of calls.
 */
#include "net/snmp/Wirelo.Snmp.Usm.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "net/snmp/Wirelo.Snmp.UsmTables.h"

#include <array>
#include <utility>

namespace quenvail::net {

using crypto::TWireloCryptoCipherAlgorithm;
using crypto::TWireloCryptoCipherMode;
using crypto::TWireloCryptoHashAlgorithm;

// The old keys are wiped first because the vector moves may free their buffers with the bytes
// still inside. Without the self-assignment test, a record moved onto itself would wipe its own
// keys. The types are copied, so the source keeps them after its keys have gone.
TWireloSnmpUsmKeys& TWireloSnmpUsmKeys::operator=(TWireloSnmpUsmKeys&& other) noexcept {
    if (this != &other) {
        crypto::WipeBytes(AuthKey);
        crypto::WipeBytes(PrivKey);
        AuthType = other.AuthType;
        PrivType = other.PrivType;
        AuthKey = std::move(other.AuthKey);
        PrivKey = std::move(other.PrivKey);
    }
    return *this;
}

TWireloSnmpUsmKeys::~TWireloSnmpUsmKeys() {
    crypto::WipeBytes(AuthKey);
    crypto::WipeBytes(PrivKey);
}

std::string UsmOutcomeName(TWireloSnmpOutcome outcome) {
    switch (outcome) {
        case TWireloSnmpOutcome::soOk: return "ok";
        case TWireloSnmpOutcome::soTimeout: return "no response";
        case TWireloSnmpOutcome::soTransportError: return "transport error";
        case TWireloSnmpOutcome::soMalformed: return "malformed reply";
        case TWireloSnmpOutcome::soUnknownUser: return "unknown user name";
        case TWireloSnmpOutcome::soWrongDigest: return "wrong authentication digest";
        case TWireloSnmpOutcome::soNotInTimeWindow: return "not in time window";
        case TWireloSnmpOutcome::soDecryptionError: return "decryption error";
        case TWireloSnmpOutcome::soUnsupportedSecLevel: return "unsupported security level";
        case TWireloSnmpOutcome::soUnknownEngineId: return "unknown engine ID";
        case TWireloSnmpOutcome::soReport: return "report";
        case TWireloSnmpOutcome::soErrorStatus: return "agent reported an error";
    }
    // Reached only by a value outside the enumeration, which then reads like soReport.
    return "report";
}

// The final .0 is part of the match: 1.3.6.1.6.3.15.1.1.3.0 gives soUnknownUser, while the same
// text without .0 or with a leading dot gives soReport. OidBytesToText writes no leading dot, so
// its texts can be compared directly.
TWireloSnmpOutcome UsmReportOutcome(const std::string& oid) {
    // The usmStats counters of RFC 3414 section 5, matched on their exact text.
    static const std::array<std::pair<const char*, TWireloSnmpOutcome>, 6> kCounters{{
        {"1.3.6.1.6.3.15.1.1.1.0", TWireloSnmpOutcome::soUnsupportedSecLevel},
        {"1.3.6.1.6.3.15.1.1.2.0", TWireloSnmpOutcome::soNotInTimeWindow},
        {"1.3.6.1.6.3.15.1.1.3.0", TWireloSnmpOutcome::soUnknownUser},
        {"1.3.6.1.6.3.15.1.1.4.0", TWireloSnmpOutcome::soUnknownEngineId},
        {"1.3.6.1.6.3.15.1.1.5.0", TWireloSnmpOutcome::soWrongDigest},
        {"1.3.6.1.6.3.15.1.1.6.0", TWireloSnmpOutcome::soDecryptionError},
    }};
    for (const auto& [text, outcome] : kCounters)
        if (oid == text) return outcome;
    return TWireloSnmpOutcome::soReport;
}

// Refuses just one combination; authentication without privacy and neither of the two both pass.
// UsmLocalizePrivKey calls it before any key is computed.
void UsmCheckSecurityLevel(TWireloSnmpAuthType authType, TWireloSnmpPrivType privType) {
    if (privType != TWireloSnmpPrivType::sptNone && authType == TWireloSnmpAuthType::satNone)
        throw EWireloException("SNMPv3 privacy requires authentication; USM does not define privNoAuth");
}

// Raises for satNone, so a caller that permits it must return earlier, as UsmComputeMac does.
TWireloCryptoHashAlgorithm UsmAuthDigest(TWireloSnmpAuthType authType) {
    switch (authType) {
        case TWireloSnmpAuthType::satMd5: return TWireloCryptoHashAlgorithm::haMD5;
        case TWireloSnmpAuthType::satSha1: return TWireloCryptoHashAlgorithm::haSHA1;
        case TWireloSnmpAuthType::satSha224: return TWireloCryptoHashAlgorithm::haSHA224;
        case TWireloSnmpAuthType::satSha256: return TWireloCryptoHashAlgorithm::haSHA256;
        case TWireloSnmpAuthType::satSha384: return TWireloCryptoHashAlgorithm::haSHA384;
        case TWireloSnmpAuthType::satSha512: return TWireloCryptoHashAlgorithm::haSHA512;
        case TWireloSnmpAuthType::satNone: break;
    }
    throw EWireloException("No SNMPv3 authentication algorithm is configured");
}

// Unlike UsmAuthDigest this answers satNone, with 0. Each length must stay within its digest,
// since UsmComputeMac resizes the digest to it and a larger value would pad the MAC with zeros:
// SHA-224 gives 28 bytes, of which 16 are kept.
int32_t UsmAuthParamLength(TWireloSnmpAuthType authType) {
    switch (authType) {
        case TWireloSnmpAuthType::satNone: return 0;
        case TWireloSnmpAuthType::satMd5:
        case TWireloSnmpAuthType::satSha1: return 12;
        case TWireloSnmpAuthType::satSha224: return 16;
        case TWireloSnmpAuthType::satSha256: return 24;
        case TWireloSnmpAuthType::satSha384: return 32;
        case TWireloSnmpAuthType::satSha512: return 48;
    }
    return 0;
}

namespace usm {

// The first number in a row is the localized key length and the last flag selects repeated
// localisation. For AES-256-C with SHA-1, the first localisation gives 20 of the 32 bytes, so
// UsmLocalizePrivKey extends once to 40 and cuts to 32. Rows must keep the order of
// TWireloSnmpPrivType.
const TPrivTypeParams& PrivTypeParams(TWireloSnmpPrivType privType) {
    using A = TWireloCryptoCipherAlgorithm;
    using M = TWireloCryptoCipherMode;
    // Indexed by the enumeration's value.
    static const std::array<TPrivTypeParams, 8> kParams{{
        {"none", 0, 0, A::caAES, M::cmCFB128, false},
        {"DES", 16, 8, A::caDES, M::cmCBC, false},
        {"3DES", 32, 24, A::ca3DES, M::cmCBC, true},
        {"AES", 16, 16, A::caAES, M::cmCFB128, false},
        {"AES-192", 24, 24, A::caAES, M::cmCFB128, false},
        {"AES-192-C", 24, 24, A::caAES, M::cmCFB128, true},
        {"AES-256", 32, 32, A::caAES, M::cmCFB128, false},
        {"AES-256-C", 32, 32, A::caAES, M::cmCFB128, true},
    }};
    // A value past the table gets the row for no privacy, whose key length of 0 makes
    // UsmLocalizePrivKey return an empty key.
    const auto index = std::size_t(privType);
    return kParams[index < kParams.size() ? index : 0];
}

// These are the two types whose table rows use CBC; the AES rows use CFB128.
bool IsDesFamily(TWireloSnmpPrivType privType) {
    return privType == TWireloSnmpPrivType::sptDes || privType == TWireloSnmpPrivType::spt3Des;
}

}  // namespace usm

}  // namespace quenvail::net
