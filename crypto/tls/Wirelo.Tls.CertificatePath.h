#pragma once
// A path from the server's leaf certificate to a trust anchor, and the checks on it: every
// signature but the anchor's own, the validity period of every certificate (the anchor's
// too), the CA constraints of every issuer (an extended key usage on a CA must allow TLS
// servers), key sizes, critical extensions and name constraints. The leaf's purpose and
// the host name are judged by the caller.
//
// The server's other certificates may come in any order and extras are ignored. Issuers are
// found by name (their subject's DER bytes equal to the issuer name); candidates whose
// subjectKeyIdentifier equals the certificate's authorityKeyIdentifier come first, anchors
// before the server's certificates; a candidate that fails leads to the next one, within a
// bound of work and of path length.

#include "crypto/tls/Wirelo.Tls.Certificate.h"
#include "crypto/tls/Wirelo.Tls.TrustStore.h"
#include "crypto/tls/Wirelo.Tls.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {

struct TWireloTlsPathResult {
    TWireloTlsCertificateFailure Reason = TWireloTlsCertificateFailure::cfNone;
    std::string Text;  // empty when the path was accepted
    // Accepted: the path, leaf first and the anchor last (one certificate when the leaf is
    // itself an anchor). Refused: the path whose failure is reported, as far as it got.
    std::vector<std::shared_ptr<const TWireloTlsCertificate>> Path;
    bool Accepted() const { return Reason == TWireloTlsCertificateFailure::cfNone; }
};

// certificates[0] is the leaf; time is in seconds since 1970-01-01 UTC. An unreadable leaf
// is cfMalformed; another certificate that cannot be read is ignored unless no path exists.
// Never raises for any certificate bytes.
[[nodiscard]] TWireloTlsPathResult ValidateCertificatePath(const std::vector<TBytes>& certificates,
                                                           const TWireloTlsTrustStore& anchors, int64_t time);

// The same with the leaf already read (certificates[0] is not read again).
[[nodiscard]] TWireloTlsPathResult ValidateCertificatePath(const std::shared_ptr<const TWireloTlsCertificate>& leaf,
                                                           const std::vector<TBytes>& certificates,
                                                           const TWireloTlsTrustStore& anchors, int64_t time);

}  // namespace quenvail::crypto::tls
