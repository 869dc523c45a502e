/*
 * Builds crypto exceptions so that each has both a text and a code: a missing code becomes
 * seInternalError, a missing text comes from CryptoErrorTextOf.
 */
#include "crypto/Wirelo.Crypto.Support.h"

namespace quenvail::crypto {

EWireloCryptoError::EWireloCryptoError(const std::string& message)
    : rtl::Exception(message), code_(TWireloCryptoErrorCode::seInternalError) {}

EWireloCryptoError::EWireloCryptoError(TWireloCryptoErrorCode code)
    : rtl::Exception(std::string(CryptoErrorTextOf(code))), code_(code) {}

EWireloCryptoError::EWireloCryptoError(const std::string& message, TWireloCryptoErrorCode code)
    : rtl::Exception(message), code_(code) {}

}  // namespace quenvail::crypto
