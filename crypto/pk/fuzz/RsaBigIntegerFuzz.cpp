// RSA signatures and keys, and integer texts and byte strings, from outside: RSA
// verification answers true or false and never raises or crashes; the big-integer
// constructors answer a value or their own error, and the value reads back as written.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/pk/Wirelo.Crypto.BigInteger.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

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

void FuzzBigIntegerText(const uint8_t* data, std::size_t size) {
    if (size < 1) return;
    const int32_t radix = int32_t(data[0] % 40);
    const std::string text(reinterpret_cast<const char*>(data + 1), std::min<std::size_t>(size - 1, 600));
    try {
        const TBigInteger value = TBigInteger::CreateFromText(text, radix);
        const TBigInteger again = TBigInteger::CreateFromText(value.ToString(radix), radix);
        if (!again.IsEqual(value)) std::abort();
    } catch (const EWireloCryptoError&) {
    }
}

void FuzzBigIntegerBytes(const uint8_t* data, std::size_t size) {
    const TBytes bytes(data, data + size);
    const TBigInteger value = TBigInteger::CreateFromBytes(bytes);
    if (value.IsNegative()) std::abort();
    // The minimal big-endian form is the input without its leading zero bytes.
    const auto first = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
    const TBytes expected = first == bytes.end() ? TBytes{0} : TBytes(first, bytes.end());
    if (value.ToBytes() != expected) std::abort();
    if (!bytes.empty() && value.ToBytes(int32_t(bytes.size())) != bytes) std::abort();
}

}  // namespace

// The first byte chooses what the rest is fed to.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    switch (data[0] % 3) {
    case 0:
        FuzzRsaVerify(data + 1, size - 1);
        break;
    case 1:
        FuzzBigIntegerText(data + 1, size - 1);
        break;
    default:
        FuzzBigIntegerBytes(data + 1, size - 1);
        break;
    }
    return 0;
}
