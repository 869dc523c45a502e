#pragma once
// Helpers of the NIST curve tests: the three curves with their parameter bytes, and
// big-endian arithmetic on byte strings for the expected values.

#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"
#include "crypto/pk/Wirelo.Crypto.NistCurveTexts.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace quenvail::crypto::nisttest {

struct CurveCase {
    TWireloCryptoCurve curve;
    const char* name;        // as the NIST files write it
    const char* pythonName;  // the class name in the Python cryptography package
    const TNistCurveTexts* texts;

    std::size_t Length() const { return std::size_t(texts->byteLength); }
    TBytes P() const { return testsupport::Hex(std::string(texts->p)); }
    TBytes N() const { return testsupport::Hex(std::string(texts->n)); }
    TBytes Gx() const { return testsupport::Hex(std::string(texts->gx)); }
    TBytes Gy() const { return testsupport::Hex(std::string(texts->gy)); }
};

inline void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

inline const std::array<CurveCase, 3>& Curves() {
    static const std::array<CurveCase, 3> curves{{
        {TWireloCryptoCurve::ecP256, "P-256", "SECP256R1", &NistP256Texts},
        {TWireloCryptoCurve::ecP384, "P-384", "SECP384R1", &NistP384Texts},
        {TWireloCryptoCurve::ecP521, "P-521", "SECP521R1", &NistP521Texts},
    }};
    return curves;
}

inline std::string CurveName(const ::testing::TestParamInfo<CurveCase>& info) {
    std::string name = info.param.name;
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
}

// a - b for big-endian a >= b of equal length.
inline TBytes SubtractBE(const TBytes& a, const TBytes& b) {
    TBytes r(a.size());
    int borrow = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        int d = int(a[i]) - int(b[i]) - borrow;
        borrow = d < 0;
        r[i] = uint8_t(d + (borrow << 8));
    }
    return r;
}

// a·b as big-endian bytes of the given length (the product must fit).
inline TBytes MultiplyBE(const TBytes& a, const TBytes& b, std::size_t length) {
    TBytes r(length);
    for (std::size_t i = a.size(); i-- > 0;) {
        uint32_t carry = 0;
        std::size_t k = length - (a.size() - i);
        for (std::size_t j = b.size(); j-- > 0; --k) {
            carry += uint32_t(r[k]) + uint32_t(a[i]) * b[j];
            r[k] = uint8_t(carry);
            carry >>= 8;
        }
        for (; carry != 0; --k) {
            carry += r[k];
            r[k] = uint8_t(carry);
            carry >>= 8;
        }
    }
    return r;
}

// The value right-aligned in `length` bytes (leading zero bytes added or dropped).
inline TBytes Fit(const TBytes& value, std::size_t length) {
    TBytes r(length);
    for (std::size_t i = 0; i < std::min(length, value.size()); ++i) r[length - 1 - i] = value[value.size() - 1 - i];
    return r;
}

using testsupport::Concat;

// Strict DER SEQUENCE { INTEGER r, INTEGER s }: minimal lengths, positive minimal
// integers, nothing after the sequence. Gives r and s without their sign bytes.
struct DerSignatureParts {
    bool longForm = false;  // the sequence length was written as 0x81 nn
    TBytes r, s;
};

inline bool ParseDerSignature(const TBytes& der, DerSignatureParts& parts) {
    std::size_t at = 0;
    const auto next = [&](uint8_t& b) {
        if (at >= der.size()) return false;
        b = der[at++];
        return true;
    };
    uint8_t tag = 0, length = 0;
    if (!next(tag) || tag != 0x30 || !next(length)) return false;
    parts.longForm = length == 0x81;
    if (parts.longForm && (!next(length) || length < 128)) return false;
    if (length >= 128 && !parts.longForm) return false;
    if (der.size() - at != length) return false;
    for (TBytes* value : {&parts.r, &parts.s}) {
        uint8_t size = 0;
        if (!next(tag) || tag != 0x02 || !next(size) || size == 0 || der.size() - at < size) return false;
        const TBytes bytes(der.begin() + long(at), der.begin() + long(at + size));
        at += size;
        if (bytes[0] & 0x80) return false;                                          // negative
        if (bytes.size() > 1 && bytes[0] == 0 && !(bytes[1] & 0x80)) return false;  // not minimal
        *value = bytes.size() > 1 && bytes[0] == 0 ? TBytes(bytes.begin() + 1, bytes.end()) : bytes;
    }
    return at == der.size();
}

}  // namespace quenvail::crypto::nisttest
