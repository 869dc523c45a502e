#pragma once
// The server name the user gave (a URL's host or the SMTP host) in the form certificates
// name it, and the match against a certificate's subjectAltName. The common name is never
// consulted.

#include "crypto/tls/Wirelo.Tls.Certificate.h"

#include <optional>
#include <string>
#include <string_view>

namespace quenvail::crypto::tls {

struct TWireloTlsHostName {
    // A DNS name: ASCII lower case, one trailing dot dropped, every international label as
    // its A-label ("xn--..."). Empty for an IP literal.
    std::string DnsName;
    // An IP literal (IPv4 dotted quad, or IPv6, with or without brackets): 4 or 16 bytes.
    TBytes IpAddress;
    bool IsIpAddress() const { return !IpAddress.empty(); }
};

// Nothing for a name that is neither a valid DNS name (labels of 1 to 63 letters, digits
// and hyphens after A-label conversion, at most 253 characters) nor an IP literal.
[[nodiscard]] std::optional<TWireloTlsHostName> NormalizeHostName(std::string_view serverName);

// The A-label form of a UTF-8 label ("bücher" gives "xn--bcher-kva"); an ASCII label comes
// back lower-cased. Nothing for invalid UTF-8 or a label that does not fit 63 characters.
[[nodiscard]] std::optional<std::string> ToALabel(std::string_view label);

// True when a subjectAltName entry names the host: an IP literal only an iPAddress entry
// of the same bytes; a DNS name a dNSName entry equal to it (ASCII case ignored, one
// trailing dot dropped) or a wildcard entry "*.rest" whose "*" is the whole left-most label,
// standing for exactly one label, with at least two labels in "rest".
[[nodiscard]] bool CertificateMatchesHost(const TWireloTlsCertificate& certificate, const TWireloTlsHostName& host);

}  // namespace quenvail::crypto::tls
