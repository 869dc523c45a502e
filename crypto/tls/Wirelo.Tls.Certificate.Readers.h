#pragma once
// The certificate reader's own helpers, shared by its source files: the result of reading a
// part of a certificate, and the readers of the signature algorithm and the extensions.
// Neither raises for malformed input.

#include "crypto/tls/Wirelo.Tls.Certificate.h"
#include "platform/rtl/Rtl.ParseResult.h"

#include <cstdint>
#include <span>

namespace quenvail::crypto::tls::certdetail {

// Why a certificate is refused; the result's text is the text the caller gets, its offset
// counts from the start of the part that was read.
enum class TCertificateReadKind : uint8_t { Ok = 0, Unreadable = 1 };
using TCertificateReadResult = rtl::TParseResultOf<TCertificateReadKind>;

// The AlgorithmIdentifier's whole encoding read. An algorithm the client does not verify
// comes back as skUnknown.
[[nodiscard]] TCertificateReadResult ReadSignatureAlgorithm(std::span<const uint8_t> encoding,
                                                            TWireloTlsCertificateSignatureAlgorithm& algorithm);

// The [3] Extensions field's whole encoding read into the certificate's extension members.
[[nodiscard]] TCertificateReadResult ReadExtensions(std::span<const uint8_t> encoding,
                                                    TWireloTlsCertificate& certificate);

}  // namespace quenvail::crypto::tls::certdetail
