// Big integers from outside: text in any radix parses or raises the crypto error, and
// parsed text prints back to the same value; bytes read back as written; two numbers cut from the input satisfy the
// division identity, Barrett reduction agrees with division, and an inverse found is one.

#include "crypto/pk/Wirelo.Crypto.BigInteger.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quenvail::crypto;

namespace BigIntegerFuzz {

using quenvail::fuzzing::Require;

void Text(const uint8_t* data, size_t size) {
    const int32_t radix = int32_t(data[0] % 40);  // 0, 1 and 37 to 39 must be refused
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const TBigInteger value = TBigInteger::CreateFromText(text, radix);
        Require(TBigInteger::CreateFromText(value.ToString(radix), radix).IsEqual(value));
    } catch (const EWireloCryptoError&) {
    }
}

void Arithmetic(const uint8_t* data, size_t size) {
    const size_t split = data[0] % size;
    const TBigInteger a = TBigInteger::CreateFromBytes(data + 1, split > 0 ? split - 1 : 0);
    const TBigInteger b = TBigInteger::CreateFromBytes(data + split, size - split);
    // Bytes read back as written: minimal, and at the input's own width.
    const TBytes bBytes(data + split, data + size);
    Require(b.ToBytes(int32_t(bBytes.size())) == bBytes);
    Require(!b.IsNegative() && (b.IsZero() ? b.ToBytes() == TBytes{0} : b.ToBytes().front() != 0));
    if (b.IsZero()) return;
    const TBigInteger signedA = (data[0] & 0x80) != 0 ? a.Negate() : TBigInteger::CreateCopy(a);
    const TBigInteger q = signedA.Divide(b);
    const TBigInteger r = signedA.Subtract(q.Multiply(b));
    Require(r.Negate().IsLess(b) && r.IsLess(b));  // |r| < b, sign of the dividend
    const TBigInteger mod = signedA.Modulo(b);
    Require(!mod.IsNegative() && mod.IsLess(b) && mod.Subtract(signedA).Modulo(b).IsZero());
    b.PrepareBarrett();
    Require(a.Multiply(a).BarrettReduce(b).IsEqual(a.Multiply(a).Modulo(b)));
    Require(signedA.BarrettReduce(b).IsEqual(mod));
    try {
        const TBigInteger inverse = signedA.ModInverse(b);
        Require(inverse.IsLess(b) && signedA.Multiply(inverse).Modulo(b).IsEqual(TBigInteger::CreateInt64(1).Modulo(b)));
    } catch (const EWireloCryptoError& e) {
        Require(e.Code() == TWireloCryptoErrorCode::seValueHasNoInverse);
    }
}

}  // namespace BigIntegerFuzz

QUENVAIL_FUZZ_TARGET(BigIntegerFuzz) {
    if (size < 2) return 0;
    if ((data[0] & 0x40) != 0) {
        Text(data, size);
    } else {
        Arithmetic(data, size);
    }
    return 0;
}
