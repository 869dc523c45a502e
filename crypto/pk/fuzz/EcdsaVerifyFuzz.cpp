// ECDSA signatures and public points from outside: verification answers true or false
// and never raises or crashes, and the DER reader accepts a signature only in its one
// canonical encoding.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/pk/Wirelo.Crypto.EcCryptography.h"
#include "crypto/pk/Wirelo.Crypto.EcdsaVerify.h"
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace EcdsaVerifyFuzz {

using quenvail::crypto::TBigInteger;
using quenvail::crypto::TBytes;

// The shortest DER of a non-negative INTEGER or of a length.
void PutLength(TBytes& out, std::size_t length) {
    if (length >= 0x100) out.insert(out.end(), {0x82, uint8_t(length >> 8), uint8_t(length)});
    else if (length >= 0x80) out.insert(out.end(), {0x81, uint8_t(length)});
    else out.push_back(uint8_t(length));
}

void PutInteger(TBytes& out, const TBigInteger& value) {
    TBytes magnitude = value.ToBytes();
    if (magnitude[0] & 0x80) magnitude.insert(magnitude.begin(), 0x00);
    out.push_back(0x02);
    PutLength(out, magnitude.size());
    out.insert(out.end(), magnitude.begin(), magnitude.end());
}

// The base point of the curve, a valid key for inputs that bring none.
TBytes BasePoint(quenvail::crypto::TWireloCryptoCurve curve) {
    const auto ec = quenvail::crypto::NewCurve(curve);
    return ec->EncodePoint(*static_cast<const quenvail::crypto::TWireloCryptoECCryptographyBI&>(*ec).G());
}

}  // namespace EcdsaVerifyFuzz

// Input: a control byte (curve, and whether a public point follows), a digest length, the
// digest, [a point length and the point,] the signature.
QUENVAIL_FUZZ_TARGET(EcdsaVerifyFuzz) {
    using namespace quenvail::crypto;
    if (size < 2) return 0;
    const auto curve = static_cast<TWireloCryptoCurve>(data[0] % 3);
    const bool ownPoint = (data[0] & 0x80) != 0;
    std::size_t pos = 1;
    const std::size_t digestLength = std::min<std::size_t>(data[pos], size - pos - 1);
    ++pos;
    const TBytes digest(data + pos, data + pos + digestLength);
    pos += digestLength;
    TBytes point = BasePoint(curve);
    if (ownPoint && pos < size) {
        const std::size_t pointLength = std::min<std::size_t>(data[pos], size - pos - 1);
        ++pos;
        point.assign(data + pos, data + pos + pointLength);
        pos += pointLength;
    }
    const TBytes signature(data + pos, data + size);

    const std::optional<TEcdsaSignatureValues> values = ParseDerSignature(signature);
    if (values) {
        if (values->R.IsNegative() || values->S.IsNegative()) std::abort();
        TBytes content;
        PutInteger(content, values->R);
        PutInteger(content, values->S);
        TBytes canonical{0x30};
        PutLength(canonical, content.size());
        canonical.insert(canonical.end(), content.begin(), content.end());
        if (canonical != signature) std::abort();
    }
    try {
        (void)EcdsaVerify(curve, digest, signature, point);
    } catch (...) {
        std::abort();
    }
    return 0;
}
