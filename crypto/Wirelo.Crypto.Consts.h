#pragma once
// Error codes of the crypto library and the fixed English text of each.

#include <array>
#include <cstdint>
#include <string_view>

namespace quenvail::crypto {

enum class TWireloCryptoErrorCode : uint8_t {
    seInternalError = 0,
    seInvalidInputArgs = 1,
    seNegativeUnderflow = 2,
    sePositiveOverflow = 3,
    seValueHasNoInverse = 4,
    seInvalidIntegerRadix = 5,
    seNegativeExponent = 6,
    seWnafFailure = 7,
    sePointAtInfinity = 8,
    seEcNotInitialized = 9,
    seInvalidEcPointFormat = 10,
    seInvalidEllipticCurveParameters = 11,
    seUnsupportedPreHashType = 12,
    seInvalidDataFormat = 13,
    seCannotConvert = 14,
    seChoiceElementNotDefined = 15,
    seDataTypeAlreadySet = 16,
    seElementNotFound = 17,
};

inline constexpr std::size_t CryptoErrorCodeCount = 18;

// Indexed by the code's value.
extern const std::array<std::string_view, CryptoErrorCodeCount> CryptoErrorText;

// The text of a code; a value outside the enumeration gets the internal-error text.
std::string_view CryptoErrorTextOf(TWireloCryptoErrorCode code);

}  // namespace quenvail::crypto
