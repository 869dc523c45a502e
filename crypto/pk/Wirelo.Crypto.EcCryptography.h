#pragma once
// Elliptic curves in short Weierstrass form over a prime field, with coordinates and
// parameters as big integers: an abstract curve and point, a point in Jacobian
// coordinates, a curve with big-integer parameters and its prime-field arithmetic.
// They serve ECDSA verification, scalar multiplication and point encoding. All of it is
// variable-time and meant for public values only: signing is handed to the constant-time
// backend, and key generation is refused.

#include "crypto/Wirelo.Crypto.Types.h"
#include "crypto/pk/Wirelo.Crypto.BigInteger.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenvail::crypto {

class TWireloCryptoCustomECPoint;
class TWireloCryptoCustomECCryptography;

// A curve class: makes a new, uninitialised curve object (the virtual constructor).
using TWireloCryptoECClass = std::unique_ptr<TWireloCryptoCustomECCryptography> (*)();
// A point class: makes a new point without coordinates.
using TWireloCryptoECPointClass = std::unique_ptr<TWireloCryptoCustomECPoint> (*)();
// An integer class: makes a new empty integer.
using TWireloCryptoIntegerClass = std::unique_ptr<TBigInteger> (*)();

// What a curve object is built from.
struct TWireloCryptoECParameters {
    uint8_t CurveNumber = 0;               // 1 P-256, 2 P-384, 3 P-521; the classes do not read it
    TWireloCryptoECClass CurveClass = nullptr;
    int32_t ByteLength = 0;                // field element size: 32, 48, 66
    std::string P, A, B, Gx, Gy, N;        // hexadecimal
    std::string Spare1, Spare2;            // left empty
};

class TWireloCryptoCustomECPoint {
public:
    TWireloCryptoCustomECPoint() = default;
    TWireloCryptoCustomECPoint(const TWireloCryptoCustomECPoint&) = delete;
    TWireloCryptoCustomECPoint& operator=(const TWireloCryptoCustomECPoint&) = delete;
    virtual ~TWireloCryptoCustomECPoint() = default;

    // A null source does nothing; a source of another class raises rtl::EConvertError.
    virtual void Assign(const TWireloCryptoCustomECPoint* source) = 0;
    virtual bool IsEqual(const TWireloCryptoCustomECPoint* other) const = 0;
    virtual const char* ClassName() const = 0;
};

// Jacobian coordinates: x = X/Z², y = Y/Z³; Z = 1 for an affine point, Z = 0 for the
// point at infinity. Each coordinate may be absent.
class TWireloCryptoECPointBI : public TWireloCryptoCustomECPoint {
public:
    TWireloCryptoECPointBI() = default;
    // An affine point (Z = 1) from copies of x and y.
    TWireloCryptoECPointBI(const TBigInteger& x, const TBigInteger& y);
    static std::unique_ptr<TWireloCryptoCustomECPoint> NewInstance();
    // The point at infinity as this class writes it: X = Y = Z = 0.
    static std::unique_ptr<TWireloCryptoECPointBI> Infinity();

    // Replaces every coordinate by a copy of the source's (absent where the source has none).
    void Assign(const TWireloCryptoCustomECPoint* source) override;
    // Other is a point of this class and every coordinate present here equals its own.
    bool IsEqual(const TWireloCryptoCustomECPoint* other) const override;
    const char* ClassName() const override { return "TWireloCryptoECPointBI"; }

    // Z absent or zero.
    bool IsInfinity() const;
    // Z = 1.
    bool IsAffine() const;
    std::unique_ptr<TWireloCryptoECPointBI> Copy() const;

    std::unique_ptr<TBigInteger> X, Y, Z;
};

class TWireloCryptoCustomECCryptography {
public:
    // Create: an uninitialised curve.
    TWireloCryptoCustomECCryptography() = default;
    TWireloCryptoCustomECCryptography(const TWireloCryptoCustomECCryptography&) = delete;
    TWireloCryptoCustomECCryptography& operator=(const TWireloCryptoCustomECCryptography&) = delete;
    virtual ~TWireloCryptoCustomECCryptography() = default;

    // A new object of the record's curve class with the record loaded into it. A record
    // without a class raises seInvalidEllipticCurveParameters.
    static std::unique_ptr<TWireloCryptoCustomECCryptography> CreateFromParameters(
        const TWireloCryptoECParameters& parameters);

    // Bit length of the field prime.
    virtual int32_t FieldBits() const = 0;
    // The constructor part of CreateFromParameters: Initialized = 1 and the byte length;
    // subclasses add their values.
    virtual void LoadParameters(const TWireloCryptoECParameters& parameters);
    // A null source does nothing; another class than this object's exact one raises
    // rtl::EConvertError "Cannot assign <source class> to <own class>".
    virtual void Assign(const TWireloCryptoCustomECCryptography* source);
    virtual bool IsEqual(const TWireloCryptoCustomECCryptography* other) const = 0;
    virtual TWireloCryptoECPointClass PointClass() const = 0;
    virtual TWireloCryptoIntegerClass IntegerClass() const = 0;
    // scalar · point, affine.
    virtual std::unique_ptr<TWireloCryptoCustomECPoint> MultiplyPoint(const TWireloCryptoCustomECPoint& point,
                                                                      const TBigInteger& scalar) = 0;
    // Every refusal raises seInvalidEcPointFormat.
    virtual std::unique_ptr<TWireloCryptoCustomECPoint> DecodePoint(const TBytes& bytes, int64_t offset,
                                                                    int64_t count) = 0;
    virtual TBytes EncodePoint(const TWireloCryptoCustomECPoint& point) = 0;
    virtual void GenerateKeyPair(std::unique_ptr<TBigInteger>& privateKey,
                                 std::unique_ptr<TWireloCryptoCustomECPoint>& publicPoint) = 0;
    // ECDSA signature in DER.
    virtual TBytes SignDigest(const TBytes& digest, const TBigInteger& privateKey) = 0;
    // False for every malformed or out-of-range signature.
    virtual bool VerifyDigest(const TBytes& digest, const TBytes& signature,
                              const TWireloCryptoCustomECPoint& publicPoint) = 0;
    virtual const char* ClassName() const = 0;

    uint8_t Initialized() const { return initialized_; }
    int32_t ByteLength() const { return byteLength_; }

protected:
    uint8_t initialized_ = 0;
    int32_t byteLength_ = 0;
};

// Curve parameters as big integers; the field arithmetic is the subclass's.
class TWireloCryptoECCryptographyBI : public TWireloCryptoCustomECCryptography {
public:
    // Bit length of P; without P raises seEcNotInitialized.
    int32_t FieldBits() const override;
    // Parses p, a, b and n (base 16), builds G from Gx and Gy with Z = 1, then
    // PrepareField. Malformed texts raise the big integer's errors.
    void LoadParameters(const TWireloCryptoECParameters& parameters) override;
    // Also replaces P, A, B, N and G by copies of the source's, then PrepareField.
    void Assign(const TWireloCryptoCustomECCryptography* source) override;
    // Same class, byte length, P, A, B, N and base point.
    bool IsEqual(const TWireloCryptoCustomECCryptography* other) const override;
    TWireloCryptoECPointClass PointClass() const override;
    TWireloCryptoIntegerClass IntegerClass() const override;
    // The point must be a TWireloCryptoECPointBI with Z = 1 and X, Y inside the field,
    // else seInvalidInputArgs. Width-5 wNAF; a product at infinity raises
    // sePointAtInfinity.
    std::unique_ptr<TWireloCryptoCustomECPoint> MultiplyPoint(const TWireloCryptoCustomECPoint& point,
                                                              const TBigInteger& scalar) override;
    // The single byte 0x00 is the point at infinity; otherwise 0x04 || X || Y with X, Y
    // below p and on the curve.
    std::unique_ptr<TWireloCryptoCustomECPoint> DecodePoint(const TBytes& bytes, int64_t offset,
                                                            int64_t count) override;
    // The coordinates of 0x04 || X || Y (each of this curve's byte length) without raising,
    // not yet checked against the field or the curve (VerifyDigest checks both); nullptr
    // for bytes of another form or a curve without parameters.
    std::unique_ptr<TWireloCryptoECPointBI> ReadUncompressedPoint(const TBytes& bytes) const;
    // 0x00 for Z = 0, else 0x04 || X || Y as stored (callers pass affine points). A point
    // of another class or without coordinates raises seInvalidInputArgs.
    TBytes EncodePoint(const TWireloCryptoCustomECPoint& point) override;
    // Always raises: key generation belongs to the constant-time backend.
    void GenerateKeyPair(std::unique_ptr<TBigInteger>& privateKey,
                         std::unique_ptr<TWireloCryptoCustomECPoint>& publicPoint) override;
    // Signed by the constant-time backend of the curve that the byte length selects.
    TBytes SignDigest(const TBytes& digest, const TBigInteger& privateKey) override;
    // FIPS 186-4 section 6.4. Raises only for a point of another class or one that is not
    // affine; a malformed signature, r or s outside 1 … n-1, or a public point outside
    // the field or off the curve give false.
    bool VerifyDigest(const TBytes& digest, const TBytes& signature,
                      const TWireloCryptoCustomECPoint& publicPoint) override;

    // In place: y = p - y unless the point is at infinity or y = 0.
    virtual void NegatePoint(TWireloCryptoECPointBI& point) = 0;
    // result = p1 + p2; result may be p1 or p2.
    virtual void AddPoints(const TWireloCryptoECPointBI& p1, const TWireloCryptoECPointBI& p2,
                           TWireloCryptoECPointBI& result) = 0;
    // result = 2·point; result may be point.
    virtual void DoublePoint(const TWireloCryptoECPointBI& point, TWireloCryptoECPointBI& result) = 0;
    // In place to Z = 1; a missing or zero Z raises sePointAtInfinity.
    virtual void NormalizePoint(TWireloCryptoECPointBI& point) = 0;
    // Whether MultiplyPoint normalises its table of odd multiples; this class does not.
    virtual bool NormalizesPrecomputed() const { return false; }
    virtual bool IsOnCurve(const TWireloCryptoECPointBI& point) = 0;
    // Readies P for repeated reduction; without P raises seEcNotInitialized.
    virtual void PrepareField() = 0;

    const TBigInteger* P() const { return p_.get(); }
    const TBigInteger* A() const { return a_.get(); }
    const TBigInteger* B() const { return b_.get(); }
    const TBigInteger* N() const { return n_.get(); }
    const TWireloCryptoECPointBI* G() const { return g_.get(); }

protected:
    std::unique_ptr<TBigInteger> p_, a_, b_, n_;
    std::unique_ptr<TWireloCryptoECPointBI> g_;
    // Carried along by Assign only.
    TBytes spareBytes_;
    int32_t spareValue_ = 0;
};

// Prime-field arithmetic (IEEE 1363 Jacobian formulas).
class TWireloCryptoECCryptographyFp : public TWireloCryptoECCryptographyBI {
public:
    static std::unique_ptr<TWireloCryptoCustomECCryptography> NewInstance();

    void NegatePoint(TWireloCryptoECPointBI& point) override;
    void AddPoints(const TWireloCryptoECPointBI& p1, const TWireloCryptoECPointBI& p2,
                   TWireloCryptoECPointBI& result) override;
    void DoublePoint(const TWireloCryptoECPointBI& point, TWireloCryptoECPointBI& result) override;
    void NormalizePoint(TWireloCryptoECPointBI& point) override;
    // y² ≡ x³ + a·x + b (mod p) on the stored X and Y; a point lacking X or Y is not on
    // the curve; a curve without P, A or B raises.
    bool IsOnCurve(const TWireloCryptoECPointBI& point) override;
    // Also keeps a reduced modulo p and notes whether it is -3.
    void PrepareField() override;
    const char* ClassName() const override { return "TWireloCryptoECCryptographyFp"; }

private:
    std::unique_ptr<TBigInteger> aModP_;
    bool aIsMinusThree_ = false;
};

// Width-5 non-adjacent form of k, least significant digit first: every digit is 0 or odd
// in -15 … 15, the top digit is positive for positive k, and a negative k negates every
// digit. An inconsistent window raises seWnafFailure.
std::vector<int8_t> WnafDigits(const TBigInteger& k);

struct TEcdsaSignatureValues {
    TBigInteger R, S;
};

// The strict DER form SEQUENCE { INTEGER r, INTEGER s }: definite lengths in the shortest
// form (long form with one or two bytes only for 128 and above), non-negative minimal
// INTEGERs, nothing after the sequence. Empty for anything else.
[[nodiscard]] std::optional<TEcdsaSignatureValues> ParseDerSignature(const TBytes& der);

}  // namespace quenvail::crypto
