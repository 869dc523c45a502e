#pragma once
// How failure texts name a certificate and a moment: the subject's common name, and a time
// in ISO 8601 UTC.

#include "crypto/tls/Wirelo.Tls.Certificate.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quenvail::crypto::tls {

// The first common name of the certificate's subject; empty when there is none or it cannot
// be read (never raises for any certificate).
[[nodiscard]] std::string SubjectCommonName(const TWireloTlsCertificate& certificate);

// A certificate for a failure text: its common name in quotes with its place, such as
// "\"Example CA\" (certificate 2 sent by the server)"; the place alone without a name.
// position: 1-based in the server's list, 0 for a trust anchor the server did not send.
[[nodiscard]] std::string DescribeCertificate(const TWireloTlsCertificate& certificate, std::size_t position,
                                              bool anchor);

// "TLS server certificate refused: " followed by the detail.
[[nodiscard]] std::string CertificateFailureText(const std::string& detail);

// Seconds since 1970-01-01 UTC as "2026-12-13T19:56:40Z".
[[nodiscard]] std::string IsoUtcTime(int64_t seconds);

}  // namespace quenvail::crypto::tls
