#pragma once
// The crypto library's exception family: every crypto error carries a code; forged or
// damaged authenticated ciphertext has a class of its own below the general error.

#include "crypto/Wirelo.Crypto.Consts.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <string>

namespace quenvail::crypto {

class EWireloCryptoError : public rtl::Exception {
public:
    // A message alone: the code is seInternalError.
    explicit EWireloCryptoError(const std::string& message);
    // The fixed text of the code.
    explicit EWireloCryptoError(TWireloCryptoErrorCode code);
    // A message already formatted by the raising site, with its code.
    EWireloCryptoError(const std::string& message, TWireloCryptoErrorCode code);

    TWireloCryptoErrorCode Code() const { return code_; }

private:
    TWireloCryptoErrorCode code_;
};

// Raised only when an authenticated decryption finds a tag that does not match.
class EWireloCryptoAuthenticationError : public EWireloCryptoError {
public:
    using EWireloCryptoError::EWireloCryptoError;
};

// The run-time library's argument and range errors, raised by the crypto routines too.
using rtl::EArgumentException;
using rtl::ERangeError;

}  // namespace quenvail::crypto
