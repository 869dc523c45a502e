#pragma once
// The image data of a PNG picture or animation frame, not interlaced: zlib decompression to
// the exact size the picture needs, the five scanline filters, samples of 1 to 16 bits and
// the five colour types, converted to straight-alpha blue, green, red, alpha pixels. The
// animated PNG decoder calls it per frame; a still-picture reader can call it for IDAT data.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "html/media/Glimmet.AnimatedImage.h"

namespace quenvail::html {

enum class TPngColorType : uint8_t { Gray = 0, Rgb = 2, Palette = 3, GrayAlpha = 4, Rgba = 6 };

// What the header and the palette chunks say about the samples.
struct TGlimmetPngFormat {
    uint8_t bitDepth = 8;
    uint8_t colorType = 0;
    bool hasPalette = false;
    int32_t paletteCount = 0;
    std::array<std::array<uint8_t, 4>, 256> palette{};  // red, green, blue, alpha
    bool hasGrayKey = false;
    uint16_t grayKey = 0;
    bool hasRgbKey = false;
    uint16_t keyRed = 0, keyGreen = 0, keyBlue = 0;
};

// Whether the colour type and bit depth make a valid pair.
[[nodiscard]] bool IsValidPngSampleFormat(uint8_t colorType, uint8_t bitDepth);

// Decompresses a zlib stream, exactly expectedSize bytes of it (what follows is ignored).
// False, result empty, for empty input, data that ends early or a damaged stream.
[[nodiscard]] bool InflateBytes(std::span<const uint8_t> compressed, std::vector<uint8_t>& result,
                                uint64_t expectedSize);

// What a caller that decodes many pictures keeps from one call to the next, so that each
// call reuses the memory of the last instead of allocating and faulting it in again.
struct TGlimmetPngWorkBuffers {
    std::vector<uint8_t> inflated;
};

// Decodes the compressed data of a width x height picture into pixels (width x height x 4
// bytes). Every size is taken in 64 bits and the picture held to maxPixels before anything
// is allocated. False, pixels empty, on any failure.
[[nodiscard]] bool DecodePngImageData(std::span<const uint8_t> compressed, int32_t width, int32_t height,
                                      const TGlimmetPngFormat& format, TGlimmetPixelBuffer& pixels,
                                      int64_t maxPixels = kAnimationLimits.maxPixels);
// The same with the caller's work buffers; pixels keeps its memory from call to call too.
[[nodiscard]] bool DecodePngImageData(std::span<const uint8_t> compressed, int32_t width, int32_t height,
                                      const TGlimmetPngFormat& format, TGlimmetPixelBuffer& pixels,
                                      TGlimmetPngWorkBuffers& work, int64_t maxPixels = kAnimationLimits.maxPixels);

// The bytes of one row of width samples, without its filter type byte.
[[nodiscard]] uint64_t PngRowLength(int32_t width, const TGlimmetPngFormat& format);

// Unfilters (in place) and converts decompressed data of a width x height picture, each row
// behind its filter type byte, into pixels; an interlaced picture calls it once per pass.
// False on any failure, also for data of another length than the picture needs.
[[nodiscard]] bool DecodeInflatedPngRows(std::span<uint8_t> data, int32_t width, int32_t height,
                                         const TGlimmetPngFormat& format, TGlimmetPixelBuffer& pixels,
                                         int64_t maxPixels = kAnimationLimits.maxPixels);

// The PLTE chunk: up to 256 opaque entries.
void ReadPngPalette(std::span<const uint8_t> chunk, TGlimmetPngFormat& format);
// The tRNS chunk: palette alphas, or the grey or RGB key; a chunk too short for its key,
// and one for a colour type with alpha, is ignored.
void ReadPngTransparency(std::span<const uint8_t> chunk, TGlimmetPngFormat& format);

// Undoes the filters of rows of rowLength bytes, each behind its filter type byte, in place;
// bytesPerPixel is the distance of the left neighbour. False for a length other than
// (rowLength + 1) x rows or an unknown filter type.
[[nodiscard]] bool UnfilterPngRows(std::span<uint8_t> data, uint64_t rowLength, uint64_t rows,
                                   uint32_t bytesPerPixel);

}  // namespace quenvail::html
