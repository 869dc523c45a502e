#pragma once
// Judging a server's certificates: a path from the leaf to a trust anchor, every signature,
// validity period and CA constraint along it, the leaf's purpose and the host name; or,
// for a server the user vouched for, only its pinned key. Revocation is not checked.
//
// A refusal names its reason in the text and carries the alert to send:
//   unknown_ca (48)               cfUntrusted
//   certificate_expired (45)      cfExpired, cfNotYetValid
//   bad_certificate (42)          cfMalformed, cfBadSignature, cfHostMismatch, cfPinMismatch
//   unsupported_certificate (43)  cfWeakAlgorithm, cfUnsupported
//   certificate_unknown (46)      cfNotCa, cfNameConstraints, cfWrongPurpose

#include "crypto/tls/Wirelo.Tls.TrustStore.h"
#include "crypto/tls/Wirelo.Tls.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {

// What one connection trusts. There is no setting that turns the checks off.
struct TWireloTlsServerTrust {
    // The anchors; the process-wide default store when null.
    std::shared_ptr<const TWireloTlsTrustStore> Anchors;
    // The SHA-256 of the server's DER SubjectPublicKeyInfo the user confirmed (32 bytes).
    // With a pin only the leaf's key is compared: chain, validity and name are not checked.
    std::optional<TBytes> Pin;
    // The time to judge validity at, in seconds since 1970-01-01 UTC; now when absent.
    std::optional<int64_t> VerifyTime;
};

// Limits of path building.
inline constexpr std::size_t kMaxPathCertificates = 8;  // leaf and anchor included

// The verdict on the server's certificates (leaf first, the rest in any order; extras are
// ignored) for the server name the caller gave; keyTransport: the leaf's key will encrypt
// the premaster secret (its keyUsage must allow keyEncipherment, else digitalSignature).
// Never raises for any certificate bytes.
[[nodiscard]] TWireloTlsCertificateVerdict VerifyServerCertificates(const std::vector<TBytes>& certificates,
                                                                    const std::string& serverName, bool keyTransport,
                                                                    const TWireloTlsServerTrust& trust);

// The engine's certificate check for that trust.
TWireloTlsCertificateCheck NewCertificateCheck(TWireloTlsServerTrust trust);

// The alert a refusal of that reason sends (the table above).
uint8_t CertificateFailureAlert(TWireloTlsCertificateFailure reason);

}  // namespace quenvail::crypto::tls
