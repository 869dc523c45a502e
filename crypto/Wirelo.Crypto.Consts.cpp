/*
 * Holds the fixed error texts and looks them up by the numeric value of the code.
 */
#include "crypto/Wirelo.Crypto.Consts.h"

namespace quenvail::crypto {

// The order must follow the enumeration's values. With too few texts the array still compiles and
// its last entries are empty.
const std::array<std::string_view, CryptoErrorCodeCount> CryptoErrorText = {
    "An internal cryptographic operation failed",
    "One or more input arguments are invalid",
    "Integer underflow produced a negative value",
    "Integer overflow produced a positive value",
    "The integer has no modular inverse",
    "Radix must be in the range 2..36",
    "Exponent must not be negative",
    "Failed to compute the width-w non-adjacent form",
    "The elliptic-curve point is at infinity",
    "Elliptic-curve cryptography is not initialized",
    "The elliptic-curve point has an invalid format",
    "The elliptic-curve parameters are invalid",
    "The requested pre-hash type is not supported",
    "The input data has an invalid format",
    "Value cannot be converted to the requested data type",
    "The ASN.1 choice element is not defined",
    "The data type is already set",
    "ASN.1 element was not found",
};

std::string_view CryptoErrorTextOf(TWireloCryptoErrorCode code) {
    const auto index = static_cast<std::size_t>(code);
    // The underlying type is one byte, so a cast can yield up to 255; code 200, for example, is
    // past the 18 entries and gets text 0.
    return index < CryptoErrorText.size() ? CryptoErrorText[index] : CryptoErrorText[0];
}

}  // namespace quenvail::crypto
