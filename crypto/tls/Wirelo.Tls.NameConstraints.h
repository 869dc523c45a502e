#pragma once
// nameConstraints (RFC 5280 section 4.2.1.10) on the two name forms a TLS server is known
// by: dNSName and iPAddress. A CA's constraints bind every certificate below it in the path.

#include "crypto/tls/Wirelo.Tls.Certificate.h"

namespace quenvail::crypto::tls {

// True when every dNSName and iPAddress of the subject's subjectAltName lies inside the
// permitted subtrees of its form (when the constraints permit any of that form) and
// outside every excluded subtree. A dNSName constraint "example.com" covers the name itself
// and every name ending in ".example.com"; an iPAddress constraint covers the addresses of
// the same family equal to its address under its mask, and an excluded IPv4 one also their
// IPv4-mapped IPv6 form. The caller refuses constraints with
// HasUnsupportedForm before asking.
[[nodiscard]] bool NameConstraintsAllow(const TWireloTlsNameConstraints& constraints,
                                        const TWireloTlsCertificate& subject);

}  // namespace quenvail::crypto::tls
