/*
 * Turns the compressed rows of a PNG into blue, green, red, alpha pixels in three steps: inflate
 * to the exact size that the picture's dimensions call for, undo the scanline filters in place,
 * then convert row by row. The format record steers all of it, so palette and transparency have to
 * be read into it before decoding, the palette first. Rows that are already inflated can enter at
 * the second step, which is how interlaced passes are decoded one at a time from a single stream.
 */
#include "html/media/codecs/Glimmet.PngImageData.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::html {

namespace {

// DEFLATE cannot expand data more than about 1032 times; an expected size beyond this many
// times the input cannot come out, so it is refused before the output is allocated.
constexpr uint64_t kMaxInflateRatio = 1100;

// Gives 0 for an unknown colour type; the decoders take that as a refusal before they compute any
// size from it.
int32_t ChannelCount(uint8_t colorType) {
    switch (static_cast<TPngColorType>(colorType)) {
    case TPngColorType::Gray:
    case TPngColorType::Palette: return 1;
    case TPngColorType::Rgb: return 3;
    case TPngColorType::GrayAlpha: return 2;
    case TPngColorType::Rgba: return 4;
    }
    return 0;
}

uint16_t Sample16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Sample j of a row of sub-byte samples, the first in the most significant bits.
uint32_t PackedSample(const uint8_t* row, uint64_t j, uint32_t depth) {
    // With depth 2 and j = 5 there are 4 samples to a byte, so the sample is in byte 1, shifted
    // down by 2 * (4 - 1 - 1) = 4 and masked with 3.
    const uint32_t perByte = 8 / depth;
    const uint32_t shift = depth * (perByte - 1 - static_cast<uint32_t>(j % perByte));
    return (row[j / perByte] >> shift) & ((1u << depth) - 1);
}

// Takes red first but stores blue first, the byte order of the pixel buffer.
void Put(uint8_t* d, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    d[0] = b;
    d[1] = g;
    d[2] = r;
    d[3] = a;
}

// Converts one unfiltered row of samples to pixels.
bool ConvertRow(const uint8_t* row, uint64_t width, const TGlimmetPngFormat& f, uint8_t* out) {
    const uint32_t depth = f.bitDepth;
    const bool wide = depth == 16;
    switch (static_cast<TPngColorType>(f.colorType)) {
    case TPngColorType::Gray:
        for (uint64_t j = 0; j < width; ++j) {
            uint32_t s;
            uint8_t value;
            if (depth < 8) {
                s = PackedSample(row, j, depth);
                // Stretches the sample to the full range; 1, 3 and 15 all divide 255, so nothing
                // is lost to rounding. At depth 2 a sample of 2 gives 510 / 3 = 170.
                value = static_cast<uint8_t>(s * 255 / ((1u << depth) - 1));
            } else if (wide) {
                // The whole 16-bit sample is kept for the key comparison while the pixel gets only
                // its high byte: 0x1234 and 0x1235 both show as 0x12, yet only one of them can
                // match the key.
                s = Sample16(row + j * 2);
                value = row[j * 2];
            } else {
                s = row[j];
                value = row[j];
            }
            // The key is compared with the sample as stored, not with the value scaled to 8 bits.
            Put(out + j * 4, value, value, value, f.hasGrayKey && s == f.grayKey ? 0 : 255);
        }
        return true;
    case TPngColorType::Rgb:
        for (uint64_t j = 0; j < width; ++j) {
            const uint8_t* p = row + j * (wide ? 6 : 3);
            uint32_t r, g, b;
            if (wide) {
                r = Sample16(p), g = Sample16(p + 2), b = Sample16(p + 4);
                Put(out + j * 4, p[0], p[2], p[4], 255);
            } else {
                r = p[0], g = p[1], b = p[2];
                Put(out + j * 4, p[0], p[1], p[2], 255);
            }
            // The pixel was written opaque above; a match on all three samples clears just its
            // alpha and leaves the colour.
            if (f.hasRgbKey && r == f.keyRed && g == f.keyGreen && b == f.keyBlue) out[j * 4 + 3] = 0;
        }
        return true;
    case TPngColorType::Palette:
        if (!f.hasPalette) return false;
        for (uint64_t j = 0; j < width; ++j) {
            const uint32_t index = depth < 8 ? PackedSample(row, j, depth) : row[j];
            if (index < static_cast<uint32_t>(f.paletteCount)) {
                const auto& e = f.palette[index];
                Put(out + j * 4, e[0], e[1], e[2], e[3]);
            } else {
                // An index past the palette gives a transparent black pixel rather than failing
                // the picture.
                Put(out + j * 4, 0, 0, 0, 0);
            }
        }
        return true;
    case TPngColorType::GrayAlpha:
        for (uint64_t j = 0; j < width; ++j) {
            const uint8_t* p = row + j * (wide ? 4 : 2);
            const uint8_t grey = p[0];
            // In 16-bit rows p[0] and p[2] are the high bytes of grey and alpha.
            Put(out + j * 4, grey, grey, grey, wide ? p[2] : p[1]);
        }
        return true;
    case TPngColorType::Rgba:
        for (uint64_t j = 0; j < width; ++j) {
            const uint8_t* p = row + j * (wide ? 8 : 4);
            if (wide) {
                Put(out + j * 4, p[0], p[2], p[4], p[6]);
            } else {
                Put(out + j * 4, p[0], p[1], p[2], p[3]);
            }
        }
        return true;
    }
    return false;
}

}  // namespace

// Depths below 8 occur only with one sample per pixel, which is why ConvertRow unpacks bits for
// grey and palette rows alone. A palette index never exceeds 8 bits.
bool IsValidPngSampleFormat(uint8_t colorType, uint8_t bitDepth) {
    switch (colorType) {
    case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 2:
    case 4:
    case 6: return bitDepth == 8 || bitDepth == 16;
    case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    default: return false;
    }
}

bool InflateBytes(std::span<const uint8_t> compressed, std::vector<uint8_t>& result, uint64_t expectedSize) {
    // For 100 input bytes, sizes up to 111099 pass the ratio test and 111100 is refused. The
    // UINT_MAX bound is there because avail_out is a uInt and would cut a larger size short.
    if (compressed.empty() || expectedSize == 0 || expectedSize / kMaxInflateRatio > compressed.size() ||
        expectedSize > UINT_MAX) {
        result.clear();
        return false;
    }
    // Kept memory is reused as it is: inflate writes every byte before anything reads it.
    result.resize(static_cast<size_t>(expectedSize));
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        result.clear();
        return false;
    }
    z.next_out = result.data();
    z.avail_out = static_cast<uInt>(expectedSize);
    size_t fed = 0;
    bool ok = false;
    for (;;) {
        // avail_in is a uInt as well, so input longer than UINT_MAX is handed over in pieces, each
        // once the last is used up.
        if (z.avail_in == 0 && fed < compressed.size()) {
            const size_t piece = std::min<size_t>(compressed.size() - fed, UINT_MAX);
            z.next_in = const_cast<Bytef*>(compressed.data() + fed);
            z.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        const int rc = inflate(&z, Z_NO_FLUSH);
        // Tested before the return code, so that a stream ending exactly on the last byte wanted
        // counts as success.
        if (z.avail_out == 0) {
            ok = true;  // the exact size came out; whatever follows is ignored
            break;
        }
        // The output still has room here, so the end of the stream means too little data.
        // Z_BUF_ERROR is not fatal by itself: the loop goes on as long as there is input left to
        // feed.
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) break;
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && fed == compressed.size()) break;  // input ended early
    }
    inflateEnd(&z);
    if (!ok) result.clear();
    return ok;
}

// Bytes in one row without its filter byte, which callers add themselves. Rows are padded to whole
// bytes: 5 pixels of 1 bit take (5 + 7) / 8 = 1 byte, 3 pixels of 8-bit RGB take 9.
uint64_t PngRowLength(int32_t width, const TGlimmetPngFormat& format) {
    const auto bitsPerPixel = uint64_t{format.bitDepth} * static_cast<uint64_t>(ChannelCount(format.colorType));
    return (static_cast<uint64_t>(width) * bitsPerPixel + 7) / 8;
}

// The filters are undone inside data, so the same bytes cannot be decoded a second time. data must
// hold exactly height rows, each with its filter byte; UnfilterPngRows refuses any other length.
bool DecodeInflatedPngRows(std::span<uint8_t> data, int32_t width, int32_t height, const TGlimmetPngFormat& format,
                           TGlimmetPixelBuffer& pixels, int64_t maxPixels) {
    pixels.clear();
    const int32_t channels = ChannelCount(format.colorType);
    if (channels == 0 || !IsValidPngSampleFormat(format.colorType, format.bitDepth)) return false;
    if (width <= 0 || height <= 0 || int64_t{width} * height > maxPixels) return false;
    const uint64_t bitsPerPixel = uint64_t{format.bitDepth} * static_cast<uint64_t>(channels);
    // The distance the filters look back, in whole bytes: 1 for 1-bit grey, where neighbouring
    // pixels share a byte, and 8 for 16-bit RGBA.
    const auto bytesPerPixel = static_cast<uint32_t>(std::max<uint64_t>(1, (bitsPerPixel + 7) / 8));
    const uint64_t rowLength = PngRowLength(width, format);
    const uint64_t stride = rowLength + 1;
    if (!UnfilterPngRows(data, rowLength, static_cast<uint64_t>(height), bytesPerPixel)) return false;
    if (format.colorType == static_cast<uint8_t>(TPngColorType::Palette) && !format.hasPalette) return false;
    // Every pixel is written below: no need to clear them first.
    pixels.resize(static_cast<size_t>(int64_t{width} * height) * 4);
    for (int64_t r = 0; r < height; ++r) {
        // The + 1 steps over the row's filter byte; the output rows have no such byte.
        if (!ConvertRow(data.data() + static_cast<uint64_t>(r) * stride + 1, static_cast<uint64_t>(width), format,
                        pixels.data() + static_cast<uint64_t>(r) * static_cast<uint64_t>(width) * 4)) {
            pixels.clear();
            return false;
        }
    }
    return true;
}

// Inflates into a buffer that lasts for this call only; the overload below lets a caller keep that
// memory from one picture to the next.
bool DecodePngImageData(std::span<const uint8_t> compressed, int32_t width, int32_t height,
                        const TGlimmetPngFormat& format, TGlimmetPixelBuffer& pixels, int64_t maxPixels) {
    TGlimmetPngWorkBuffers work;
    return DecodePngImageData(compressed, width, height, format, pixels, work, maxPixels);
}

bool DecodePngImageData(std::span<const uint8_t> compressed, int32_t width, int32_t height,
                        const TGlimmetPngFormat& format, TGlimmetPixelBuffer& pixels, TGlimmetPngWorkBuffers& work,
                        int64_t maxPixels) {
    pixels.clear();
    if (ChannelCount(format.colorType) == 0 || !IsValidPngSampleFormat(format.colorType, format.bitDepth)) return false;
    // This has to come before the inflated size is worked out: a negative side cast to uint64_t
    // would become enormous.
    if (width <= 0 || height <= 0 || int64_t{width} * height > maxPixels) return false;
    std::vector<uint8_t>& data = work.inflated;
    if (!InflateBytes(compressed, data, (PngRowLength(width, format) + 1) * static_cast<uint64_t>(height)))
        return false;
    return DecodeInflatedPngRows(data, width, height, format, pixels, maxPixels);
}

// Bytes that do not fill a whole entry are ignored, so 10 bytes give 3 entries. Every entry read
// starts out opaque, which is why transparency has to be read afterwards: a later palette would
// overwrite its alphas.
void ReadPngPalette(std::span<const uint8_t> chunk, TGlimmetPngFormat& format) {
    const size_t entries = std::min<size_t>(chunk.size() / 3, 256);
    for (size_t i = 0; i < entries; ++i) format.palette[i] = {chunk[i * 3], chunk[i * 3 + 1], chunk[i * 3 + 2], 255};
    format.paletteCount = static_cast<int32_t>(entries);
    format.hasPalette = true;
}

// Needs the colour type set already, and for palettes the entry count too. Entries beyond the
// chunk's end keep their alpha. Keys are read as 16 bits at any depth, and a chunk too short for
// its key leaves the format unchanged.
void ReadPngTransparency(std::span<const uint8_t> chunk, TGlimmetPngFormat& format) {
    rtl::TByteReader in(chunk);
    switch (static_cast<TPngColorType>(format.colorType)) {
    case TPngColorType::Palette: {
        const size_t count = std::min<size_t>(static_cast<size_t>(format.paletteCount), chunk.size());
        for (size_t i = 0; i < count; ++i) format.palette[i][3] = chunk[i];
        break;
    }
    case TPngColorType::Gray:
        if (chunk.size() >= 2) {
            format.grayKey = in.U16BE();
            format.hasGrayKey = true;
        }
        break;
    case TPngColorType::Rgb:
        if (chunk.size() >= 6) {
            format.keyRed = in.U16BE();
            format.keyGreen = in.U16BE();
            format.keyBlue = in.U16BE();
            format.hasRgbKey = true;
        }
        break;
    default: break;
    }
}

}  // namespace quenvail::html
