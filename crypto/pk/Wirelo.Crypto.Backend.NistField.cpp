// Curve records from the parameter texts, their Montgomery preparation, and the
// record-level arithmetic and byte conversions of the NIST curve code.

#include "crypto/pk/Wirelo.Crypto.Backend.NistField.h"

#include "crypto/pk/Wirelo.Crypto.NistCurveTexts.h"

namespace quenvail::crypto::nist {
namespace {

// Turns curve texts into word records and gives callers record-level entry points to the templated
// field arithmetic. NistCurveParams must fill a record first; PrepareCurve then moves it to
// Montgomery form, and PrepareScalarField derives a second record from its order. Each arithmetic
// wrapper goes through WithField, which picks the 8, 12 or 17 word instance from the record. The
// byte conversions take no record, so range checks and Montgomery conversion stay with the caller.
int HexNibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

const TNistCurveTexts& TextsOf(TWireloCryptoCurve curve) {
    switch (curve) {
        case TWireloCryptoCurve::ecP256: return NistP256Texts;
        case TWireloCryptoCurve::ecP384: return NistP384Texts;
        case TWireloCryptoCurve::ecP521: return NistP521Texts;
    }
    // Reached when the enum holds a value outside the three enumerators, which its uint8_t base
    // allows.
    throw EWireloCryptoError("Unsupported NIST elliptic curve");
}

// Sets the Montgomery constant and R mod m of the record's modulus.
void PrepareModulus(NistCurveRecord& record) {
    record.montConstant = MontConstant(record.modulus.words[0]);
    const TNistNumber plainOne{{1}};
    // Doubling 1 modulo m 32·w times gives R mod m. The field view points at record.one while it
    // is being written, which works because ToMontgomery never reads f.one.
    WithField(record, [&record, &plainOne](const auto& f) { ToMontgomery(f, record.one, plainOne); });
}

}  // namespace

// WithField sends every count except 8 and 12 to its 17-word case, so this check must run before
// that switch.
uint32_t CheckedLimbs(const NistCurveRecord& record) {
    if (record.limbs != 8 && record.limbs != 12 && record.limbs != 17)
        throw EWireloCryptoError("Unsupported NIST elliptic curve");
    return record.limbs;
}

void LoadCurveHex(std::string_view text, TNistNumber& number) {
    number = TNistNumber{};
    if (text.size() % 2 != 0) throw EWireloCryptoError("Curve parameters must contain complete bytes");
    const std::size_t count = text.size() / 2;
    for (std::size_t k = 0; k < count; ++k) {
        // Pairs are read from the end of the text: "0102" puts 02 in bits 0 to 7 and 01 in bits 8
        // to 15, giving 0x0102.
        const std::size_t at = text.size() - 2 * (k + 1);
        const int high = HexNibble(text[at]);
        const int low = HexNibble(text[at + 1]);
        if (high < 0 || low < 0) throw EWireloCryptoError("Invalid hexadecimal curve parameter");
        const uint32_t byte = uint32_t(high << 4 | low);
        if (k >= MaxBytes) {
            // Leading zero bytes beyond the widest number are harmless; anything else is not.
            if (byte != 0) throw EWireloCryptoError("Curve parameter is wider than 17 words");
            continue;
        }
        number.words[k / 4] |= byte << (8 * (k % 4));
    }
}

uint32_t MontConstant(uint32_t lowestWord) {
    if ((lowestWord & 1u) == 0) throw EWireloCryptoError("Montgomery modulus must be odd");
    // Newton's iteration doubles the correct low bits each time: 1, 2, 4, ... 32.
    uint32_t x = 1;
    // For a lowest word of 0xFFFFFFFF, x runs 1, 3, 15, 255, 65535, 0xFFFFFFFF, and the negated
    // result is 1.
    for (int i = 0; i < 5; ++i) x *= 2u - lowestWord * x;
    return 0u - x;
}

void NistCurveParams(TWireloCryptoCurve curve, NistCurveRecord& record) {
    record = NistCurveRecord{};
    const TNistCurveTexts& texts = TextsOf(curve);
    record.byteLength = uint32_t(texts.byteLength);
    // Rounds up to whole words: 32, 48 and 66 bytes give 8, 12 and 17.
    record.limbs = (record.byteLength + 3) / 4;
    LoadCurveHex(texts.p, record.modulus);
    LoadCurveHex(texts.n, record.order);
    LoadCurveHex(texts.b, record.b);
    LoadCurveHex(texts.gx, record.gx);
    LoadCurveHex(texts.gy, record.gy);
}

// Run once per loaded record: a second call would multiply b, gx and gy by R again. The order
// stays a plain number, as PrepareScalarField needs it.
void PrepareCurve(NistCurveRecord& record) {
    PrepareModulus(record);
    WithField(record, [&record](const auto& f) {
        ToMontgomery(f, record.b, record.b);
        ToMontgomery(f, record.gx, record.gx);
        ToMontgomery(f, record.gy, record.gy);
    });
}

void PrepareScalarField(const NistCurveRecord& curve, NistCurveRecord& field) {
    // Clearing comes before the copies, so field and curve must be different objects.
    field = NistCurveRecord{};
    field.limbs = curve.limbs;
    field.byteLength = curve.byteLength;
    field.modulus = curve.order;
    PrepareModulus(field);
}

void MontMul(const NistCurveRecord& record, TNistNumber& r, const TNistNumber& a, const TNistNumber& b) {
    // The field argument selects the template overload, so this does not call itself.
    WithField(record, [&](const auto& f) { MontMul(f, r, a, b); });
}

void ModAdd(const NistCurveRecord& record, TNistNumber& r, const TNistNumber& a, const TNistNumber& b) {
    WithField(record, [&](const auto& f) { ModAdd(f, r, a, b); });
}

void ToMontgomery(const NistCurveRecord& record, TNistNumber& r, const TNistNumber& x) {
    WithField(record, [&](const auto& f) { ToMontgomery(f, r, x); });
}

void FromMontgomery(const NistCurveRecord& record, TNistNumber& r, const TNistNumber& x) {
    WithField(record, [&](const auto& f) { FromMontgomery(f, r, x); });
}

void MontInvert(const NistCurveRecord& record, TNistNumber& r, const TNistNumber& x) {
    // The accumulator starts from record.one, so the record must be prepared first.
    WithField(record, [&](const auto& f) { MontInvert(f, r, x); });
}

void BytesToNumber(const uint8_t* bytes, std::size_t count, TNistNumber& number) {
    number = TNistNumber{};
    if (count > MaxBytes) throw EWireloCryptoError("Number is wider than 17 words");
    for (std::size_t k = 0; k < count; ++k) number.words[k / 4] |= uint32_t(bytes[count - 1 - k]) << (8 * (k % 4));
}

// Writes the words as they stand, so a Montgomery form needs FromMontgomery first. A larger count
// pads with leading zeros; a smaller one silently drops the high bytes.
void NumberToBytes(const TNistNumber& number, std::size_t count, uint8_t* bytes) {
    if (count > MaxBytes) throw EWireloCryptoError("Number is wider than 17 words");
    for (std::size_t k = 0; k < count; ++k) bytes[count - 1 - k] = uint8_t(number.words[k / 4] >> (8 * (k % 4)));
}

uint32_t BitLength(const TNistNumber& number) {
    // Stops at the highest nonzero word, so its timing depends on the value. The test also keeps
    // zero from __builtin_clz, where the result is undefined. With 0x1FF in word 16: 512 + 32 - 23
    // = 521.
    for (uint32_t i = MaxLimbs; i-- > 0;)
        if (number.words[i] != 0) return 32 * i + 32 - uint32_t(__builtin_clz(number.words[i]));
    return 0;
}

}  // namespace quenvail::crypto::nist
