#include "crypto/Wirelo.Crypto.h"

namespace quenvail::crypto {

class TWireloCryptoASN1Compiler {};

// Placeholder until the DER reader lands; every entry refuses.
TWireloCryptoAsn1Document::TWireloCryptoAsn1Document(TWireloCryptoAsn1Format, const TBytes&) {
    throw EWireloCryptoError("ASN.1 documents are not built yet");
}
TWireloCryptoAsn1Document::~TWireloCryptoAsn1Document() = default;

}  // namespace quenvail::crypto
