#pragma once
// Points of a NIST prime curve in Jacobian coordinates: scalar multiplication with one
// doubling and one complete addition per scalar bit, and the way back to affine numbers.

#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"

#include <cstdint>

namespace quenvail::crypto::nist {

// Fills and prepares the record of the curve and checks the private key against it.
void LoadCurveForKey(TWireloCryptoCurve curve, const TBytes& privateKey, NistCurveRecord& record);
// The base point G of a prepared curve record, with Z = 1.
[[nodiscard]] TNistPoint BasePoint(const NistCurveRecord& curve);
// result = k·point for the L big-endian scalar bytes; every bit of all L bytes is
// processed, so the time does not depend on the scalar's value.
void ScalarMultiply(const NistCurveRecord& curve, const TNistPoint& point, const uint8_t* scalar, TNistPoint& result);
// Raises EWireloCryptoError with the message when the point is at infinity.
void RequireFinite(const NistCurveRecord& curve, const TNistPoint& point, const char* message);
// The affine coordinates as plain numbers below p (zeros for the point at infinity).
void ToAffine(const NistCurveRecord& curve, const TNistPoint& point, TNistNumber& x, TNistNumber& y);
// The affine coordinates of k·point; a product at infinity raises the message.
void MultiplyToAffine(const NistCurveRecord& curve, const TNistPoint& point, const uint8_t* scalar,
                      const char* infinityMessage, TNistNumber& x, TNistNumber& y);

}  // namespace quenvail::crypto::nist
