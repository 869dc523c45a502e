#pragma once
// The facade's curve objects for ECDSA verification: the parameter record of a NIST curve
// and a fresh curve object built from it.

#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"
#include "crypto/pk/Wirelo.Crypto.EcCryptography.h"

#include <memory>

namespace quenvail::crypto {

// Curve number (1, 2, 3), the prime-field class, element size and the hexadecimal
// parameters; a value outside the enumeration raises "Unsupported elliptic curve".
TWireloCryptoECParameters GetCurveParameters(TWireloCryptoCurve curve);
std::unique_ptr<TWireloCryptoCustomECCryptography> NewCurve(TWireloCryptoCurve curve);

}  // namespace quenvail::crypto
