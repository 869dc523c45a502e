#pragma once
// What the CBC and AEAD halves of the record protection share: the record limits, the
// failure helper, and the framing of a finished record.
// Used only by the Wirelo.Tls.RecordLayer*.cpp files.

#include "crypto/tls/Wirelo.Tls.Types.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace quenvail::crypto::tls::recordlayer {

inline constexpr std::size_t kMaxPlaintext = 16384;
// A TLS 1.0 to 1.2 protected fragment: plaintext plus 2048 bytes of expansion.
inline constexpr std::size_t kMaxCiphertext = 18432;
// A TLS 1.3 fragment: inner plaintext, content type, up to 255 bytes of padding and the tag.
inline constexpr std::size_t kMaxTls13Ciphertext = 16640;
inline constexpr std::size_t kTagLength = 16;
// The explicit nonce of TLS 1.2 AES-GCM records.
inline constexpr std::size_t kExplicitNonceLength = 8;
inline constexpr std::size_t kHeaderLength = 5;
// 0x0303: the record version of every TLS 1.3 record, and the version that TLS 1.2 AEAD
// records put into their additional data.
inline constexpr uint16_t kRecordVersion12 = 0x0303;

// Alert, handshake and application data: the only types that travel inside protection.
inline bool IsProtectedContentType(uint8_t contentType) {
    return contentType == content::kAlert || contentType == content::kHandshake ||
           contentType == content::kApplicationData;
}

// The padding of an opened CBC block (at least one byte), checked in 256 masked steps
// whatever its padding length byte says: an all-ones mask when the padding is bad or
// leaves no room for a MAC of macLength bytes, and the length of the content before the
// MAC (0 when there is no room).
struct TCbcPadding {
    uint64_t BadMask;
    std::size_t ContentLength;
};
TCbcPadding CheckCbcPadding(const TBytes& block, std::size_t macLength);

// Shortens the array to count bytes, zero-filling the bytes it drops first.
void TruncateWiped(TBytes& bytes, std::size_t count);

// The 5-byte header (content type, version, fragment length) followed by the parts of the
// fragment in order. A fragment above 65535 bytes: "TLS record fragment is too large" (22).
TBytes FrameRecord(uint8_t contentType, uint16_t recordVersion, std::initializer_list<std::span<const uint8_t>> parts);

}  // namespace quenvail::crypto::tls::recordlayer
