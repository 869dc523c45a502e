#pragma once
// Pictures as pixels in memory: decoding PNG data once into premultiplied 32-bit pixels,
// and resampling a picture to another size.
//
// Pixel layout (the layout of cairo's ARGB32 image surfaces): one 32-bit word per pixel,
// alpha in bits 24-31, red 16-23, green 8-15, blue 0-7, colour premultiplied by alpha;
// in memory on a little-endian machine the bytes are blue, green, red, alpha. Rows run top
// to bottom, pixels left to right, with no padding between rows.
//
// Premultiplying rounds to the nearest: c * a / 255 rounded, which equals
// (c * a + 127) / 255 in integers (the exact half never occurs).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quenvail::widgets {

struct TImagePixels {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;  // Width * Height words

    bool Empty() const { return Width <= 0 || Height <= 0; }
    uint32_t At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)]; }
    // The pixel words as bytes (native byte order), for comparing a picture's state.
    std::span<const uint8_t> Bytes() const {
        return {reinterpret_cast<const uint8_t*>(Pixels.data()), Pixels.size() * sizeof(uint32_t)};
    }
    friend bool operator==(const TImagePixels&, const TImagePixels&) = default;
};

constexpr uint32_t PackPixel(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) {
    return (static_cast<uint32_t>(alpha) << 24) | (static_cast<uint32_t>(red) << 16) |
           (static_cast<uint32_t>(green) << 8) | blue;
}
constexpr uint8_t PixelAlpha(uint32_t p) { return static_cast<uint8_t>(p >> 24); }
constexpr uint8_t PixelRed(uint32_t p) { return static_cast<uint8_t>(p >> 16); }
constexpr uint8_t PixelGreen(uint32_t p) { return static_cast<uint8_t>(p >> 8); }
constexpr uint8_t PixelBlue(uint32_t p) { return static_cast<uint8_t>(p); }

// The premultiplied form of one straight-alpha colour channel.
constexpr uint8_t Premultiply(uint8_t channel, uint8_t alpha) {
    return static_cast<uint8_t>((static_cast<unsigned>(channel) * alpha + 127) / 255);
}

// Decodes a PNG file's bytes (any colour type and depth); a picture without alpha comes
// out opaque. Data that is no PNG raises EWidgetError.
TImagePixels DecodePng(std::span<const uint8_t> bytes);

// DecodePng of an embedded resource; a missing resource raises EResNotFound.
TImagePixels LoadPngResource(std::string_view name);

// The picture resampled to width x height (both above 0): each target pixel averages the
// source area it covers, so shrinking keeps thin lines as lighter lines; growing repeats
// pixels. The same size gives a copy.
TImagePixels ScalePixels(const TImagePixels& source, int32_t width, int32_t height);

}  // namespace quenvail::widgets
