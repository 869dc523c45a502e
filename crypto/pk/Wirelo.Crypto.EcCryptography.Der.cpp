// The strict reader of DER ECDSA signatures. Any deviation from the one valid encoding
// makes the signature unreadable, so that a signature has exactly one accepted form.

#include "crypto/pk/Wirelo.Crypto.EcCryptography.h"

namespace quenvail::crypto {
namespace {

constexpr uint8_t SequenceTag = 0x30;
constexpr uint8_t IntegerTag = 0x02;

// Reads the sequence length at pos (short form, or long form with one or two length
// bytes whose first is not zero and whose value needs the long form).
bool ReadSequenceLength(const TBytes& der, std::size_t& pos, std::size_t& length) {
    if (pos >= der.size()) return false;
    const uint8_t first = der[pos++];
    if (first < 0x80) {
        length = first;
        return true;
    }
    const std::size_t lengthBytes = first & 0x7F;
    if (lengthBytes < 1 || lengthBytes > 2 || der.size() - pos < lengthBytes) return false;
    if (der[pos] == 0) return false;
    length = 0;
    for (std::size_t i = 0; i < lengthBytes; ++i) length = (length << 8) | der[pos++];
    return length >= 0x80;
}

// One INTEGER between pos and end: positive length in short form, not negative, minimal.
std::optional<TBigInteger> ReadInteger(const TBytes& der, std::size_t& pos, std::size_t end) {
    if (end - pos < 2 || der[pos] != IntegerTag) return std::nullopt;
    const std::size_t length = der[pos + 1];
    pos += 2;
    if (length == 0 || length >= 0x80 || end - pos < length) return std::nullopt;
    std::size_t start = pos;
    if (der[start] >= 0x80) return std::nullopt;
    if (der[start] == 0x00) {
        // A leading zero only where the next byte would otherwise read as negative.
        if (length < 2 || der[start + 1] < 0x80) return std::nullopt;
        ++start;
    }
    pos += length;
    return TBigInteger::CreateFromBytes(der.data() + start, pos - start);
}

}  // namespace

std::optional<TEcdsaSignatureValues> ParseDerSignature(const TBytes& der) {
    if (der.size() < 2 || der[0] != SequenceTag) return std::nullopt;
    std::size_t pos = 1;
    std::size_t length = 0;
    if (!ReadSequenceLength(der, pos, length) || der.size() - pos != length) return std::nullopt;
    const std::size_t end = der.size();
    std::optional<TBigInteger> r = ReadInteger(der, pos, end);
    if (!r) return std::nullopt;
    std::optional<TBigInteger> s = ReadInteger(der, pos, end);
    if (!s || pos != end) return std::nullopt;
    return TEcdsaSignatureValues{std::move(*r), std::move(*s)};
}

}  // namespace quenvail::crypto
