#pragma once
// Lossless WebP ("VP8L") decoding: the payload of a "VP8L" chunk into R,G,B,A bytes, and
// the lossless alpha plane of an "ALPH" chunk into one byte per pixel.
//
// Every input is outside data. The public entries answer a false or empty result and never
// raise; the checked forms say why a stream was refused (kind and byte offset) and report
// how many bytes of prefix tables the decode held at its peak.
//
// Two limits of our own guard the memory a small file can claim: the prefix tables kept for
// one decode total at most kLosslessTableBudget bytes (groups that no block of the entropy
// image names are read and checked but not kept), and the full picture, after pixel
// bundling is undone, holds at most kLosslessMaxPixels pixels, like every image stream.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::html {

enum class TLosslessKind : uint8_t {
    Ok = 0,
    BadHeader = 1,          // too short, wrong signature, or an alpha frame without size
    BadVersion = 2,         // the header's version field is not 0
    Truncated = 3,          // more bits were needed than the data holds
    TooManyTransforms = 4,  // a fifth transform
    BadCacheBits = 5,       // colour cache size 0 or above 11 bits
    BadPrefixCode = 6,      // a prefix code that cannot be decoded
    BadBackReference = 7,   // a copy reaching before the first pixel or past the last
    BadCacheSymbol = 8,     // a colour cache symbol without a cache or beyond it
    PixelLimit = 9,         // an image stream or the full picture above kLosslessMaxPixels
    TableBudget = 10,       // the kept prefix tables would exceed kLosslessTableBudget
};
using TLosslessResult = rtl::TParseResultOf<TLosslessKind>;

// Name of a kind, for logs and test messages.
const char* LosslessKindName(TLosslessKind kind);

inline constexpr uint64_t kLosslessMaxPixels = uint64_t{1} << 26;
inline constexpr uint64_t kLosslessTableBudget = uint64_t{64} << 20;

// What one decode held: the table bytes kept at the peak and the groups read and kept.
struct TLosslessStats {
    uint64_t peakTableBytes = 0;
    uint64_t groupsRead = 0;
    uint64_t groupsKept = 0;
};

// A decoded lossless picture: width × height pixels of R, G, B, A bytes, rows top to bottom.
struct TLosslessPicture {
    std::unique_ptr<uint8_t[]> rgba;
    int32_t width = 0;
    int32_t height = 0;
};

// Decodes a "VP8L" payload. The picture's width and height are set once the header was read
// and stay set when a later step fails; rgba is set only on success.
TLosslessResult DecodeLosslessImageChecked(std::span<const uint8_t> payload, TLosslessPicture& out,
                                           TLosslessStats* stats = nullptr);

// Decodes the whole "ALPH" payload (its first byte, the alpha header, is skipped) of a frame
// of width × height: plane gets one alpha byte per pixel, the green of the coded picture.
TLosslessResult DecodeLosslessAlphaChecked(std::span<const uint8_t> alphPayload, int32_t width, int32_t height,
                                           std::unique_ptr<uint8_t[]>& plane, TLosslessStats* stats = nullptr);

// The plain entries: true / a plane on success, false / empty on any failure.
bool DecodeLosslessImage(const uint8_t* data, uint64_t size, std::unique_ptr<uint8_t[]>& pixels, int32_t& width,
                         int32_t& height);
std::unique_ptr<uint8_t[]> DecodeLosslessAlpha(const uint8_t* data, uint64_t size, int32_t width, int32_t height);

}  // namespace quenvail::html
