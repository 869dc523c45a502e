#pragma once
// The certificate reader's own helpers, shared by its source files: the error that makes a
// certificate unreadable, and the readers of the signature algorithm and the extensions.

#include "crypto/tls/Wirelo.Tls.Certificate.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace quenvail::crypto::tls::certdetail {

// A certificate the reader refuses; what() is the text the caller gets.
class ECertificateUnreadable : public std::runtime_error {
public:
    explicit ECertificateUnreadable(const std::string& text) : std::runtime_error(text) {}
};

// The AlgorithmIdentifier's whole encoding read; raises ECertificateUnreadable when it is
// malformed. An algorithm the client does not verify comes back as skUnknown.
TWireloTlsCertificateSignatureAlgorithm ReadSignatureAlgorithm(std::span<const uint8_t> encoding);

// The [3] Extensions field's whole encoding read into the certificate's extension members.
void ReadExtensions(std::span<const uint8_t> encoding, TWireloTlsCertificate& certificate);

}  // namespace quenvail::crypto::tls::certdetail
