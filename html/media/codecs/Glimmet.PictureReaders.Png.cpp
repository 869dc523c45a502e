// PNG still pictures: the chunk walk with CRCs checked, the IDAT data gathered once, and
// the decoding of Glimmet.PngImageData, pass by pass for Adam7. 16-bit samples give their
// high byte; gamma and colour profiles are not applied.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "html/media/codecs/Glimmet.PictureReaders.h"
#include "html/media/codecs/Glimmet.PngImageData.h"
#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::html {

namespace {

constexpr size_t kSignatureLength = 8;
constexpr uint8_t kAdam7 = 1;

// The seven passes of Adam7: first column and row, then the steps between them.
struct TAdam7Pass {
    int32_t x0, y0, dx, dy;
};
constexpr std::array<TAdam7Pass, 7> kAdam7Passes{{
    {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
}};

int32_t PassExtent(int32_t size, int32_t start, int32_t step) { return size > start ? (size - start + step - 1) / step : 0; }

struct TPngHeader {
    int32_t width = 0, height = 0;
    uint8_t interlace = 0;
    TGlimmetPngFormat format;
};

[[nodiscard]] bool ParseHeader(std::span<const uint8_t> chunk, TPngHeader& header) {
    if (chunk.size() != 13) return false;
    rtl::TByteReader in(chunk);
    const uint32_t width = in.U32BE();
    const uint32_t height = in.U32BE();
    header.format.bitDepth = in.U8();
    header.format.colorType = in.U8();
    const uint8_t compression = in.U8();
    const uint8_t filter = in.U8();
    header.interlace = in.U8();
    if (width > INT32_MAX || height > INT32_MAX || !StillPictureSizeAllowed(width, height)) return false;
    header.width = static_cast<int32_t>(width);
    header.height = static_cast<int32_t>(height);
    return compression == 0 && filter == 0 && header.interlace <= kAdam7 &&
           IsValidPngSampleFormat(header.format.colorType, header.format.bitDepth);
}

// The chunk's CRC over its type and data.
bool CrcMatches(std::span<const uint8_t> typeAndData, uint32_t stored) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, typeAndData.data(), static_cast<uInt>(typeAndData.size()));
    return static_cast<uint32_t>(crc) == stored;
}

[[nodiscard]] bool DecodeInterlaced(std::span<const uint8_t> compressed, const TPngHeader& h,
                                    TGlimmetStillPicture& picture) {
    // The passes' rows follow one another in one zlib stream.
    uint64_t total = 0;
    for (const TAdam7Pass& p : kAdam7Passes) {
        const int32_t w = PassExtent(h.width, p.x0, p.dx), rows = PassExtent(h.height, p.y0, p.dy);
        if (w > 0 && rows > 0) total += (PngRowLength(w, h.format) + 1) * static_cast<uint64_t>(rows);
    }
    std::vector<uint8_t> data;
    if (!InflateBytes(compressed, data, total)) return false;
    TGlimmetPixelBuffer out;
    if (!AllocPixelBuffer(out, h.width, h.height, kMaxStillPicturePixels)) return false;
    uint64_t offset = 0;
    TGlimmetPixelBuffer pass;
    for (const TAdam7Pass& p : kAdam7Passes) {
        const int32_t w = PassExtent(h.width, p.x0, p.dx), rows = PassExtent(h.height, p.y0, p.dy);
        if (w == 0 || rows == 0) continue;
        const uint64_t size = (PngRowLength(w, h.format) + 1) * static_cast<uint64_t>(rows);
        if (!DecodeInflatedPngRows(std::span<uint8_t>(data).subspan(offset, size), w, rows, h.format, pass,
                                   kMaxStillPicturePixels))
            return false;
        offset += size;
        for (int32_t r = 0; r < rows; ++r) {
            const uint64_t y = static_cast<uint64_t>(p.y0) + static_cast<uint64_t>(r) * static_cast<uint64_t>(p.dy);
            for (int32_t c = 0; c < w; ++c) {
                const uint64_t x = static_cast<uint64_t>(p.x0) + static_cast<uint64_t>(c) * static_cast<uint64_t>(p.dx);
                const uint8_t* s = pass.data() + (static_cast<uint64_t>(r) * static_cast<uint64_t>(w) + static_cast<uint64_t>(c)) * 4;
                std::copy(s, s + 4, out.data() + (y * static_cast<uint64_t>(h.width) + x) * 4);
            }
        }
    }
    picture.pixels = std::move(out);
    return true;
}

// Whether every pixel comes out with alpha 255 or as four zero bytes (a palette index past
// the palette), so that there is nothing to premultiply.
bool NeedsNoPremultiplication(const TGlimmetPngFormat& f) {
    switch (static_cast<TPngColorType>(f.colorType)) {
    case TPngColorType::Gray: return !f.hasGrayKey;
    case TPngColorType::Rgb: return !f.hasRgbKey;
    case TPngColorType::Palette:
        return std::all_of(f.palette.begin(), f.palette.begin() + f.paletteCount,
                           [](const auto& entry) { return entry[3] == 255; });
    default: return false;
    }
}

}  // namespace

bool ReadPngPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture) {
    rtl::TByteReader in(file);
    in.Skip(kSignatureLength);
    TPngHeader header;
    bool hasHeader = false;
    std::vector<uint8_t> compressed;
    for (;;) {
        const uint32_t length = in.U32BE();
        if (in.Failed() || length > INT32_MAX || uint64_t{length} + 8 > in.Remaining()) return false;
        const std::span<const uint8_t> typeAndData = in.Bytes(4 + uint64_t{length});
        const uint32_t crc = in.U32BE();
        const std::string_view type(reinterpret_cast<const char*>(typeAndData.data()), 4);
        const std::span<const uint8_t> chunk = typeAndData.subspan(4);
        const bool critical = (type[0] & 0x20) == 0;
        if (!CrcMatches(typeAndData, crc)) {
            if (critical) return false;
            continue;  // a damaged ancillary chunk is dropped
        }
        if (!hasHeader) {
            // IHDR comes first, and says how large the picture is before anything is kept.
            if (type != "IHDR" || !ParseHeader(chunk, header)) return false;
            hasHeader = true;
        } else if (type == "PLTE") {
            ReadPngPalette(chunk, header.format);
        } else if (type == "tRNS") {
            ReadPngTransparency(chunk, header.format);
        } else if (type == "IDAT") {
            compressed.insert(compressed.end(), chunk.begin(), chunk.end());
        } else if (type == "IEND") {
            break;
        } else if (type == "IHDR" || (critical && type != "PLTE")) {
            return false;  // a second header, or a critical chunk this reader does not know
        }
    }
    picture.width = header.width;
    picture.height = header.height;
    picture.premultiplied = NeedsNoPremultiplication(header.format);
    if (header.interlace == kAdam7) return DecodeInterlaced(compressed, header, picture);
    return DecodePngImageData(compressed, header.width, header.height, header.format, picture.pixels,
                              kMaxStillPicturePixels);
}

}  // namespace quenvail::html
