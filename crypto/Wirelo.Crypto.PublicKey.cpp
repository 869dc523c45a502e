// The facade's random bytes and the key agreements: argument checks and wiping around
// the constant-time curve code.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.Declassify.h"
#include "crypto/Wirelo.Crypto.Rng.h"
#include "crypto/Wirelo.Crypto.h"
#include "crypto/pk/Wirelo.Crypto.X25519.h"

#include <array>

namespace quenvail::crypto {
namespace {

constexpr std::size_t X25519KeySize = 32;

void CheckX25519Key(const TBytes& key, const char* what) {
    if (key.size() != X25519KeySize) throw EWireloCryptoError(std::string(what) + " must be 32 bytes");
}

void CheckCurve(TWireloCryptoCurve curve) {
    if (uint8_t(curve) > uint8_t(TWireloCryptoCurve::ecP521)) throw EWireloCryptoError("Unsupported elliptic curve");
}

// Runs X25519 on copies of the inputs and wipes them and the work area on every exit.
TBytes RunX25519(const TBytes& privateKey, const uint8_t* uCoordinate) {
    struct TWorkArea {
        std::array<uint8_t, X25519KeySize> scalar{}, u{}, out{};
        ~TWorkArea() {
            SecureZero(scalar.data(), scalar.size());
            SecureZero(u.data(), u.size());
            SecureZero(out.data(), out.size());
        }
    } work;
    std::copy(privateKey.begin(), privateKey.end(), work.scalar.begin());
    std::copy(uCoordinate, uCoordinate + X25519KeySize, work.u.begin());
    X25519ScalarMult(work.out.data(), work.scalar.data(), work.u.data());
    return TBytes(work.out.begin(), work.out.end());
}

}  // namespace

TBytes GenerateRandomBytes(int64_t count) {
    if (count < 0) throw EWireloCryptoError("Random byte count must not be negative");
    TBytes bytes(static_cast<std::size_t>(count));
    if (count > 0) RandomFill(bytes.data(), count);
    return bytes;
}

TBytes X25519PublicKey(const TBytes& privateKey) {
    CheckX25519Key(privateKey, "X25519 private key");
    static constexpr uint8_t basePoint[X25519KeySize] = {9};
    return RunX25519(privateKey, basePoint);
}

TBytes X25519SharedSecret(const TBytes& privateKey, const TBytes& peerPublicKey) {
    CheckX25519Key(privateKey, "X25519 private key");
    CheckX25519Key(peerPublicKey, "X25519 public key");
    TBytes secret = RunX25519(privateKey, peerPublicKey.data());
    // RFC 7748 section 6.1: a small-order peer key gives all zeros. The verdict alone is
    // made public; the secret stays masked.
    static constexpr uint8_t zeros[X25519KeySize] = {};
    const uint8_t zeroMask = uint8_t(DiffBytes(secret.data(), zeros, X25519KeySize) == 0);
    if (Declassify(zeroMask) != 0) {
        WipeBytes(secret);
        throw EWireloCryptoError("X25519 produced an all-zero secret");
    }
    return secret;
}

TBytes EcPublicKey(TWireloCryptoCurve curve, const TBytes& privateKey) {
    CheckCurve(curve);
    return NistPublicKey(curve, privateKey);
}

TBytes EcdhSharedSecret(TWireloCryptoCurve curve, const TBytes& privateKey, const TBytes& peerPoint) {
    CheckCurve(curve);
    return NistEcdh(curve, privateKey, peerPoint);
}

}  // namespace quenvail::crypto
