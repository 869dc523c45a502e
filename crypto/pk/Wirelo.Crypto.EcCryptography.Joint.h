#pragma once
// The fast path of ECDSA verification on P-256 and P-384: u1·G + u2·Q in one pass of
// interleaved wNAF windows (one run of doublings for both scalars), G's odd multiples from
// a table built once per curve, Jacobian coordinates throughout and the field arithmetic
// of Wirelo.Crypto.EcCryptography.NistField.h. The x-coordinate is compared with r
// projectively, so no inversion is needed at the end. Variable time: public values only.

#include "crypto/pk/Wirelo.Crypto.EcCryptography.h"

#include <optional>

namespace quenvail::crypto {

// Whether x(u1·G + u2·Q) mod n equals r, where the curve (p, a, G, n) is P-256 or P-384
// with its standard base point; empty for any other curve, which takes the general path.
// u1, u2 and r lie in 1 … n-1 and Q is an affine point on the curve. A sum at infinity
// gives false.
[[nodiscard]] std::optional<bool> NistJointVerify(const TWireloCryptoECCryptographyBI& curve, const TBigInteger& u1,
                                                  const TBigInteger& u2, const TWireloCryptoECPointBI& q,
                                                  const TBigInteger& r);

// u1·G + u2·Q in affine coordinates, or empty when the sum is the point at infinity or the
// curve is not one of the two; for the tests of the joint sum's edge cases (u1 or u2 zero,
// Q = ±G, sums at infinity) against the general point arithmetic.
[[nodiscard]] std::optional<std::pair<TBigInteger, TBigInteger>> NistJointSum(
    const TWireloCryptoECCryptographyBI& curve, const TBigInteger& u1, const TBigInteger& u2,
    const TWireloCryptoECPointBI& q);

}  // namespace quenvail::crypto
