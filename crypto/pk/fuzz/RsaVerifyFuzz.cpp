// RSA signatures and keys from outside: verification answers true or false and never
// raises or crashes, whatever the modulus, exponent, digest, salt length and padding.

#include "crypto/Wirelo.Crypto.h"
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace RsaVerifyFuzz {

using namespace quenvail::crypto;

// Takes a length byte and that many bytes (fewer at the end of the input).
TBytes TakeField(const uint8_t*& data, std::size_t& size, std::size_t scale) {
    if (size == 0) return {};
    const std::size_t length = std::min<std::size_t>(std::size_t(data[0]) * scale, size - 1);
    TBytes field(data + 1, data + 1 + length);
    data += 1 + length;
    size -= 1 + length;
    return field;
}

void FuzzRsaVerify(const uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const auto hash = static_cast<TWireloCryptoHashAlgorithm>(data[0] % 6);
    const auto padding = static_cast<TWireloCryptoRsaPadding>(data[0] / 6 % 3);  // 2: an unknown padding
    const int32_t saltLength = int32_t(data[1] % 80) - 2;
    data += 2;
    size -= 2;
    // Moduli up to 510 bytes keep one run short.
    const TBytes modulus = TakeField(data, size, 2);
    const TBytes exponent = TakeField(data, size, 1);
    const TBytes digest = TakeField(data, size, 1);
    const TBytes signature(data, data + size);
    try {
        (void)RsaVerify(hash, padding, digest, signature, modulus, exponent, saltLength);
    } catch (...) {
        std::abort();
    }
}

}  // namespace RsaVerifyFuzz

// Input: hash and padding choice, salt length, then length-prefixed modulus, exponent and
// digest, and the signature.
QUENVAIL_FUZZ_TARGET(RsaVerifyFuzz) {
    FuzzRsaVerify(data, size);
    return 0;
}
