// Conversions of TBigInteger to and from text in radix 2..36 and big-endian bytes.

#include "crypto/pk/Wirelo.Crypto.BigInteger.h"

#include "crypto/pk/Wirelo.Crypto.BigInteger.Ops.h"

#include <algorithm>
#include <string>

namespace quenvail::crypto {
namespace {

using limbs::TLimb;
using limbs::TWipedLimbs;
using Code = TWireloCryptoErrorCode;

void RequireRadix(int32_t radix) {
    if (radix < 2 || radix > 36) throw EWireloCryptoError(Code::seInvalidIntegerRadix);
}

// The most digits whose value always fits one limb, and radix to that power.
struct TDigitChunk {
    std::size_t digits;
    TLimb power;
};

// Multiplies while the next power still fits a limb: radix 10 stops at 19 digits and 10^19. The
// power has to fit as well as the digits, so radix 16 stops at 15 digits. The radix must have
// passed RequireRadix, since 1 would loop forever and 0 would divide by zero.
TDigitChunk ChunkFor(int32_t radix) {
    TDigitChunk chunk{0, 1};
    const auto r = static_cast<TLimb>(radix);
    while (chunk.power <= UINT64_MAX / r) {
        chunk.power *= r;
        ++chunk.digits;
    }
    return chunk;
}

// 0..35 for 0-9, A-Z and a-z; -1 for anything else.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// The cast keeps bytes from 128 up out of the blanks where char is signed and they would be
// negative.
bool IsBlank(char c) { return static_cast<unsigned char>(c) < 33; }

}  // namespace

TBigInteger TBigInteger::CreateFromText(std::string_view text, int32_t radix) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    RequireRadix(radix);
    if (text.empty() || text == "-") throw EWireloCryptoError(Code::seInvalidInputArgs);
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    // Checks the whole text before any arithmetic, so the conversion loop can use DigitValue
    // unchecked. A second "-" or a blank between digits fails here.
    for (const char c : text) {
        const int digit = DigitValue(c);
        if (digit < 0 || digit >= radix) throw EWireloCryptoError(Code::seInvalidInputArgs);
    }
    while (!text.empty() && text.front() == '0') text.remove_prefix(1);
    if (text.empty()) {
        if (negative) throw EWireloCryptoError(Code::seNegativeUnderflow);  // "-0" has no sign
        return TBigInteger();
    }

    // Radix 36 needs under 6 bits a digit; one more limb for the chunk's carry.
    TWipedLimbs value(text.size() * 6 / 64 + 2);
    std::size_t length = 0;
    const TDigitChunk chunk = ChunkFor(radix);
    // The leading chunk takes the odd digits so that the later ones are all full: 25 decimal
    // digits are read as 6 and then 19.
    std::size_t first = text.size() % chunk.digits;
    if (first == 0) first = chunk.digits;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t count = pos == 0 ? first : chunk.digits;
        TLimb part = 0;
        TLimb scale = 1;
        for (std::size_t i = 0; i < count; ++i) {
            part = part * static_cast<TLimb>(radix) + static_cast<TLimb>(DigitValue(text[pos + i]));
            scale *= static_cast<TLimb>(radix);
        }
        pos += count;
        // Computes value = value * scale + part in place, where scale is the radix to the power of
        // count. While length is 0 there is nothing to multiply, and the first part comes back as
        // the carry that becomes limb 0.
        const TLimb carry = limbs::MultiplySmall(value.Data(), value.Data(), length, scale, part);
        if (carry != 0) value[length++] = carry;
    }
    return TOps::Make(value, negative);
}

// Splits off chunks of low digits by repeated division, collects the characters from least
// significant to most, and reverses them at the end. For 10^19 + 5 in radix 10 the first
// remainder, 5, gives "5" and 18 zeros, then the quotient 1 gives the leading "1".
std::string TBigInteger::ToString(int32_t radix) const {
    RequireRadix(radix);
    if (length_ == 0) return "0";
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const TDigitChunk chunk = ChunkFor(radix);
    // The division overwrites its input, so it runs on a copy.
    TWipedLimbs work(TOps::Len(*this));
    std::copy(TOps::Mag(*this), TOps::Mag(*this) + TOps::Len(*this), work.Data());
    std::size_t length = work.Size();
    std::string reversed;
    while (length > 0) {
        TLimb part = limbs::DivideSmall(work.Data(), work.Data(), length, chunk.power);
        length = limbs::Trim(work.Data(), length);
        // Every chunk but the most significant one keeps its leading zeros.
        for (std::size_t i = 0; i < chunk.digits && (length > 0 || part != 0); ++i) {
            reversed.push_back(kDigits[part % static_cast<TLimb>(radix)]);
            part /= static_cast<TLimb>(radix);
        }
    }
    if (negative_) reversed.push_back('-');
    return std::string(reversed.rbegin(), reversed.rend());
}

TBytes TBigInteger::ToBytes(int32_t size) const {
    if (size == 0 || size < -1) throw EWireloCryptoError(Code::seInvalidInputArgs);
    const auto bits = static_cast<std::size_t>(BitLength());  // refuses a negative value
    // Zero has no significant bits; only the minimal width raises it to one byte.
    const std::size_t needed = std::max<std::size_t>((bits + 7) / 8, size == -1 ? 1 : 0);
    const std::size_t width = size == -1 ? needed : static_cast<std::size_t>(size);
    if (width < needed) throw EWireloCryptoError(Code::seInvalidInputArgs);
    TBytes out(width, 0);
    const std::size_t significant = (bits + 7) / 8;
    // Fills from the end and stops at the significant bytes, so limbs_ is not read past its top
    // and the front stays zero: 0x1234 with size 4 gives 00 00 12 34.
    for (std::size_t i = 0; i < significant; ++i)
        out[width - 1 - i] = static_cast<uint8_t>(limbs_[i / 8] >> (8 * (i % 8)));
    return out;
}

}  // namespace quenvail::crypto
