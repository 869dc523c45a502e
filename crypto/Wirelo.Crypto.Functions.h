#pragma once
// Small stateless routines of the crypto library: hexadecimal text, UTF-8 decoding,
// word rotation and byte order, XOR into word arrays, comparison without early exit,
// big-endian stores, and wiping memory that held secrets (also by a guard at scope end).

#include "crypto/Wirelo.Crypto.Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quenvail::crypto {

// 0..15 for 0-9, A-F, a-f; any other character raises EConvertError.
uint8_t HexDigitValue(char c);
// Upper-case pairs with the one-character separator between bytes.
std::string BytesToHex(const TBytes& bytes, std::string_view separator);
// Pairs, high digit first; an odd length makes the first digit a byte of its own.
TBytes HexToBytes(std::string_view text);
// Decodes UTF-8 into the program's text form (UTF-8); every ill-formed sequence
// becomes U+FFFD, so the result is always well-formed.
std::string Utf8BytesToString(std::string_view utf8);

constexpr uint32_t RotateLeft32(uint32_t value, uint32_t count) {
    count &= 31;
    return count == 0 ? value : (value << count) | (value >> (32 - count));
}
constexpr uint32_t SwapBytes32(uint32_t v) { return __builtin_bswap32(v); }
constexpr uint64_t SwapBytes64(uint64_t v) { return __builtin_bswap64(v); }
// Source and destination may be the same array.
void SwapBytes32Array(const uint32_t* source, uint32_t* destination, std::size_t count);
void SwapBytes64Array(const uint64_t* source, uint64_t* destination, std::size_t count);

// XORs count data bytes into the words from startIndex on, in memory order.
void XorBytesIntoWords(uint32_t* words, std::size_t startIndex, const uint8_t* data,
                       std::size_t count);
// OR of the XORs of every byte pair: zero exactly when equal; visits every pair.
uint32_t DiffBytes(const uint8_t* a, const uint8_t* b, std::size_t count);

void PutUInt32BE(uint32_t value, uint8_t* buffer, std::size_t index);
void PutUInt64BE(uint64_t value, uint8_t* buffer, std::size_t index);
inline uint32_t GetUInt32BE(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint64_t GetUInt64BE(const uint8_t* p) {
    return (uint64_t(GetUInt32BE(p)) << 32) | GetUInt32BE(p + 4);
}
inline uint32_t GetUInt32LE(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutUInt32LE(uint32_t value, uint8_t* p) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

// Overwrites memory with zeros in a way the compiler may not drop.
void SecureZero(void* data, std::size_t size);
// Zeros the whole array, then releases its memory.
void SecureWipe(TBytes& bytes);

// What the public-key and TLS code call: zero-fill and empty a secret array, and compare
// two arrays (false at once for different lengths; equal lengths are read in full).
inline void WipeBytes(TBytes& bytes) { SecureWipe(bytes); }
inline bool ConstantTimeEqual(const TBytes& a, const TBytes& b) {
    return a.size() == b.size() && DiffBytes(a.data(), b.data(), a.size()) == 0;
}

// Zero-fills and releases the listed arrays when the scope ends, also when an error
// passes. A listed array that the function returns leaves through ReleaseGuarded.
template <std::size_t N>
class TWipeBytesOnExit {
public:
    template <typename... T>
    explicit TWipeBytesOnExit(T&... arrays) : arrays_{&arrays...} {}
    ~TWipeBytesOnExit() {
        for (TBytes* bytes : arrays_) WipeBytes(*bytes);
    }
    TWipeBytesOnExit(const TWipeBytesOnExit&) = delete;
    TWipeBytesOnExit& operator=(const TWipeBytesOnExit&) = delete;

private:
    std::array<TBytes*, N> arrays_;
};

template <typename... T>
TWipeBytesOnExit(T&...) -> TWipeBytesOnExit<sizeof...(T)>;

// Hands a guarded array to the caller: the guard then wipes an empty array, and the
// bytes are wiped with it only when an error passes before this point.
inline TBytes ReleaseGuarded(TBytes& bytes) noexcept { return std::exchange(bytes, TBytes()); }

}  // namespace quenvail::crypto
