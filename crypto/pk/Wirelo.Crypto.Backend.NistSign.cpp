// ECDSA signing on the NIST prime curves (FIPS 186-4) with a random nonce drawn from
// the system source, and the DER form of the signature. The private key, the nonce and
// every intermediate number stay inside constant-time arithmetic.

#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"

#include "crypto/Wirelo.Crypto.Declassify.h"
#include "crypto/Wirelo.Crypto.Rng.h"
#include "crypto/pk/Wirelo.Crypto.Backend.NistField.h"
#include "crypto/pk/Wirelo.Crypto.Backend.NistPoint.h"

#include <algorithm>

namespace quenvail::crypto {

using namespace nist;

namespace {

// A drawn nonce lies outside 1..n-1 with a chance of about 2^-32 at most (P-256, where n
// is about 2^256 - 2^224), so 128 misses in a row mean a broken random source.
constexpr int MaxNonceDraws = 128;

// x >>= bits for a public shift count.
void ShiftRight(TNistNumber& x, uint32_t bits) {
    const uint32_t wordShift = bits / 32;
    const uint32_t bitShift = bits % 32;
    for (uint32_t i = 0; i < MaxLimbs; ++i) {
        const uint32_t low = i + wordShift < MaxLimbs ? x.words[i + wordShift] : 0;
        const uint32_t high = i + wordShift + 1 < MaxLimbs ? x.words[i + wordShift + 1] : 0;
        x.words[i] = bitShift == 0 ? low : (low >> bitShift) | (high << (32 - bitShift));
    }
}

// e: the leftmost bits of the digest, as many as n has, as a number below n.
void HashToScalar(const NistCurveRecord& field, const TBytes& digest, uint32_t orderBits, TNistNumber& e) {
    const std::size_t length = std::min<std::size_t>(digest.size(), field.byteLength);
    BytesToNumber(digest.data(), length, e);
    if (8 * length > orderBits) ShiftRight(e, uint32_t(8 * length - orderBits));
    // Below 2^bits(n) < 2n, so one subtraction suffices.
    const uint32_t w = CheckedLimbs(field);
    SubWordsMasked(w, e.words, e.words, field.modulus.words, ~LessThanMask(w, e.words, field.modulus.words));
}

// How a number is written as a DER INTEGER: the leading zero bytes dropped (one byte
// kept) and a 0x00 put in front when the first remaining byte has its top bit set.
struct TDerShape {
    std::size_t leadingZeros;
    std::size_t pad;
    std::size_t Size(std::size_t length) const { return length - leadingZeros + pad; }
};

TDerShape DerShape(const uint8_t* bytes, std::size_t length) {
    // Found by masks, without a branch or an index that depends on the value.
    uint32_t leading = 0, stillZero = ~0u;
    for (std::size_t i = 0; i + 1 < length; ++i) {
        stillZero &= ZeroWordMask(bytes[i]);
        leading += stillZero & 1u;
    }
    uint32_t first = 0;
    for (std::size_t i = 0; i < length; ++i) first |= bytes[i] & ZeroWordMask(uint32_t(i) ^ leading);
    // The one place where the shape of a signature integer is made public: the lengths
    // are part of the signature that is handed out.
    const uint32_t shape = Declassify(leading | (first >> 7) << 16);
    return TDerShape{shape & 0xFFFFu, shape >> 16};
}

void AppendDerInteger(TBytes& out, const uint8_t* bytes, std::size_t length, const TDerShape& shape) {
    out.push_back(0x02);
    out.push_back(uint8_t(shape.Size(length)));
    if (shape.pad != 0) out.push_back(0x00);
    out.insert(out.end(), bytes + shape.leadingZeros, bytes + length);
}

// SEQUENCE { INTEGER r, INTEGER s }; the content length takes the 0x81 form from 128
// bytes on (P-521).
TBytes DerSignature(const TNistNumber& r, const TNistNumber& s, std::size_t length) {
    uint8_t rBytes[MaxBytes] = {}, sBytes[MaxBytes] = {};
    const TWipeOnExit wipe(rBytes, sBytes);
    NumberToBytes(r, length, rBytes);
    NumberToBytes(s, length, sBytes);
    const TDerShape rShape = DerShape(rBytes, length);
    const TDerShape sShape = DerShape(sBytes, length);
    const std::size_t content = 2 + rShape.Size(length) + 2 + sShape.Size(length);
    TBytes der;
    der.reserve(3 + content);
    der.push_back(0x30);
    if (content >= 128) der.push_back(0x81);
    der.push_back(uint8_t(content));
    AppendDerInteger(der, rBytes, length, rShape);
    AppendDerInteger(der, sBytes, length, sShape);
    return der;
}

}  // namespace

TBytes NistEcdsaSign(TWireloCryptoCurve curve, const TBytes& digest, const TBytes& privateKey) {
    NistCurveRecord record{}, field{};
    TNistPoint g{}, kg{};
    struct {
        TNistNumber d, e, k, kInv, x, y, r, s, t;
    } v{};
    uint8_t nonce[MaxBytes] = {};
    const TWipeOnExit wipe(record, field, g, kg, v, nonce);
    LoadCurveForKey(curve, privateKey, record);
    PrepareScalarField(record, field);

    const std::size_t length = record.byteLength;
    const uint32_t w = CheckedLimbs(field);
    const uint32_t* n = field.modulus.words;
    const uint32_t orderBits = BitLength(record.order);
    HashToScalar(field, digest, orderBits, v.e);
    BytesToNumber(privateKey.data(), length, v.d);
    ToMontgomery(field, v.d, v.d);
    ToMontgomery(field, v.e, v.e);
    g = BasePoint(record);
    // Only as many bits as n has: 0xFF for P-256 and P-384, 0x01 for P-521.
    const uint8_t topMask = uint8_t(0xFFu >> (8 * length - orderBits));

    for (int draw = 0; draw < MaxNonceDraws; ++draw) {
        RandomFill(nonce, int64_t(length));
        nonce[0] &= topMask;
        BytesToNumber(nonce, length, v.k);
        // The one place where the nonce's range verdict is made public: a nonce outside
        // 1..n-1 is drawn again.
        if (Declassify(~IsZeroMask(w, v.k.words) & LessThanMask(w, v.k.words, n)) == 0) continue;

        ScalarMultiply(record, g, nonce, kg);
        ToAffine(record, kg, v.x, v.y);
        // r = x mod n; x < p < 2n, so one subtraction suffices.
        SubWordsMasked(w, v.r.words, v.x.words, n, ~LessThanMask(w, v.x.words, n));
        // The one place where r = 0 is made public: that nonce is drawn again.
        if (Declassify(IsZeroMask(w, v.r.words)) != 0) continue;

        // s = k^-1·(e + r·d) mod n, in Montgomery form modulo n.
        ToMontgomery(field, v.k, v.k);
        MontInvert(field, v.kInv, v.k);
        ToMontgomery(field, v.t, v.r);
        MontMul(field, v.t, v.t, v.d);
        ModAdd(field, v.t, v.t, v.e);
        MontMul(field, v.s, v.kInv, v.t);
        FromMontgomery(field, v.s, v.s);
        // The one place where s = 0 is made public: that nonce is drawn again.
        if (Declassify(IsZeroMask(w, v.s.words)) != 0) continue;
        return DerSignature(v.r, v.s, length);
    }
    throw EWireloCryptoError("Unable to generate an ECDSA nonce");
}

}  // namespace quenvail::crypto
