// BMP pictures: the OS/2 core header and the Windows headers of 40 to 124 bytes; 1, 4 and 8
// bits through the palette (also run-length coded, RLE8 and RLE4), 16 and 32 bits by bit
// fields (5-5-5 and no alpha by default), 24 bits; rows bottom-up, or top-down for a
// negative height. Pixels an RLE picture skips keep palette entry 0. A 32-bit picture has
// alpha only when its bit fields give an alpha mask.

#include <array>
#include <bit>

#include "html/media/codecs/Glimmet.PictureReaders.h"
#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::html {

namespace {

// Turns a BMP file held in memory into rows of blue, green, red, alpha pixels. ReadBmpPicture
// takes the pixel offset from the file header, then ReadInfo fills a TBmpInfo with size, depth,
// compression, channel fields and palette, and refuses what the later steps could not handle. With
// the sizes checked and the pixels allocated, either ReadRows or ReadRunLength fills the picture.
// Both rely on those earlier checks and share RowAt for the row order and Entry for palette
// colours.
enum class TBmpCompression : uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

// One channel of a bit-field pixel: its mask, shift and largest value.
struct TBitField {
    // max is the mask moved down to bit 0, so 0x7C00 gives shift 10 and max 31. A zero mask leaves
    // max at 0, which marks the channel as absent.
    uint32_t mask = 0, shift = 0, max = 0;

    explicit TBitField(uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        shift = static_cast<uint32_t>(std::countr_zero(m));
        max = m >> shift;
    }
    // Stretches the channel to 0..255, truncating: with mask 0x7C00 the pixel 0x4000 holds 16, and
    // 16 x 255 / 31 gives 131. The product is taken in 64 bits because a wide mask times 255
    // overflows 32. An absent channel returns none, which also avoids dividing by zero.
    uint8_t Scale(uint32_t pixel, uint8_t none) const {
        if (max == 0) return none;
        return static_cast<uint8_t>(uint64_t{(pixel & mask) >> shift} * 255 / max);
    }
};

struct TBmpInfo {
    // Filled by ReadInfo; width and height are set only once the size is accepted, and height is
    // stored positive, with the direction kept in topDown.
    int32_t width = 0, height = 0;
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    std::array<TBitField, 4> fields;  // red, green, blue, alpha
    std::vector<std::array<uint8_t, 4>> palette;  // blue, green, red, alpha
};

bool IsRunLength(const TBmpInfo& info) {
    return info.compression == static_cast<uint32_t>(TBmpCompression::Rle8) ||
           info.compression == static_cast<uint32_t>(TBmpCompression::Rle4);
}

void Put(uint8_t* d, const std::array<uint8_t, 4>& bgra) { std::copy(bgra.begin(), bgra.end(), d); }

// Reads the headers, masks and palette; false for anything this reader does not take.
[[nodiscard]] bool ReadInfo(rtl::TByteReader& in, TBmpInfo& info) {
    const uint32_t headerSize = in.U32LE();
    int64_t width = 0, height = 0;
    uint16_t planes = 0;
    if (headerSize == kCoreHeaderSize) {
        width = in.U16LE();
        height = in.U16LE();
        planes = in.U16LE();
        info.bitCount = in.U16LE();
    } else if (headerSize >= kInfoHeaderSize && headerSize <= 124) {
        // Windows headers store signed sizes, so the cast to int32_t keeps a negative height
        // negative when it widens to 64 bits.
        width = static_cast<int32_t>(in.U32LE());
        height = static_cast<int32_t>(in.U32LE());
        planes = in.U16LE();
        info.bitCount = in.U16LE();
        info.compression = in.U32LE();
        in.Skip(12);  // image size and resolution
        const uint32_t used = in.U32LE();
        in.Skip(4);  // important colours
        std::array<uint32_t, 4> masks{};
        const auto c = static_cast<TBmpCompression>(info.compression);
        const bool fieldsGiven = c == TBmpCompression::BitFields || c == TBmpCompression::AlphaBitFields;
        if (headerSize > kInfoHeaderSize) {
            // Masks inside the header (52 bytes and more); they count only with bit fields.
            const size_t inHeader = std::min<size_t>((headerSize - kInfoHeaderSize) / 4, 4);
            for (size_t i = 0; i < inHeader; ++i) masks[i] = in.U32LE();
            in.Skip(headerSize - kInfoHeaderSize - inHeader * 4);
            if (!fieldsGiven) masks = {};
        } else if (fieldsGiven) {
            // With the 40-byte header the masks follow it and come before any palette, so they
            // must be consumed here to keep the reader in step.
            const size_t count = c == TBmpCompression::AlphaBitFields ? 4 : 3;
            for (size_t i = 0; i < count; ++i) masks[i] = in.U32LE();
        }
        if (fieldsGiven) {
            if (info.bitCount != 16 && info.bitCount != 32) return false;
            for (size_t i = 0; i < 4; ++i) info.fields[i] = TBitField(masks[i]);
        } else if (c != TBmpCompression::Rgb && !(c == TBmpCompression::Rle8 && info.bitCount == 8) &&
                   !(c == TBmpCompression::Rle4 && info.bitCount == 4)) {
            return false;
        }
        if (info.bitCount <= 8) {
            const uint32_t full = 1u << info.bitCount;
            // A count of 0 means a full palette, and a count too large for the depth is cut to it:
            // at 4 bits, 0 and 300 both read 16 entries.
            const uint32_t count = used == 0 || used > full ? full : used;
            for (uint32_t i = 0; i < count && !in.Failed(); ++i) {
                const uint8_t b = in.U8(), g = in.U8(), r = in.U8();
                in.Skip(1);
                info.palette.push_back({b, g, r, 255});
            }
        }
    } else {
        return false;
    }
    // The core header has no colour count, so the table is always full, and its entries are three
    // bytes without the filler byte of the Windows ones.
    if (headerSize == kCoreHeaderSize && info.bitCount <= 8) {
        for (uint32_t i = 0; i < (1u << info.bitCount) && !in.Failed(); ++i) {
            const uint8_t b = in.U8(), g = in.U8(), r = in.U8();
            info.palette.push_back({b, g, r, 255});
        }
    }
    if (info.compression == static_cast<uint32_t>(TBmpCompression::Rgb) && (info.bitCount == 16 || info.bitCount == 32)) {
        // The default fields: 5-5-5 and 8-8-8, never alpha.
        const bool wide = info.bitCount == 32;
        info.fields = {TBitField(wide ? 0xFF0000 : 0x7C00), TBitField(wide ? 0xFF00 : 0x3E0), TBitField(wide ? 0xFF : 0x1F),
                       TBitField(0)};
    }
    const uint16_t bits = info.bitCount;
    // The one check for a short read in all the headers above. It also rejects odd depths such as
    // 3, for which a palette may already have been read.
    if (in.Failed() || planes != 1 || !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return false;
    if (bits <= 8 && info.palette.empty()) return false;
    info.topDown = height < 0;
    // Done in 64 bits, where even the lowest 32-bit height can be negated.
    height = height < 0 ? -height : height;
    // Run-length data is stored bottom-up only.
    if (info.topDown && IsRunLength(info)) return false;
    if (!StillPictureSizeAllowed(width, height)) return false;
    info.width = static_cast<int32_t>(width);
    info.height = static_cast<int32_t>(height);
    return true;
}

// Maps a row in file order to its place in the picture: with height 3 and bottom-up storage,
// stored row 0 is picture row 2. storedRow must be below the height.
uint8_t* RowAt(TGlimmetStillPicture& picture, const TBmpInfo& info, int64_t storedRow) {
    const int64_t y = info.topDown ? storedRow : info.height - 1 - storedRow;
    return picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(info.width) * 4;
}

// A palette may hold fewer entries than the depth can address; an index past its end gives opaque
// black instead of reading outside it.
const std::array<uint8_t, 4>& Entry(const TBmpInfo& info, uint32_t index) {
    static constexpr std::array<uint8_t, 4> kBlack{0, 0, 0, 255};
    return index < info.palette.size() ? info.palette[index] : kBlack;
}

// Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
// words, so 12 bytes for 9 used.
uint64_t RowStride(const TBmpInfo& info) {
    return (uint64_t{info.bitCount} * static_cast<uint64_t>(info.width) + 31) / 32 * 4;
}

[[nodiscard]] bool ReadRows(std::span<const uint8_t> data, const TBmpInfo& info, TGlimmetStillPicture& picture) {
    const uint64_t stride = RowStride(info);
    for (int64_t r = 0; r < info.height; ++r) {
        // Stays inside data only because ReadBmpPicture has compared stride x height with its
        // size.
        const uint8_t* s = data.data() + static_cast<uint64_t>(r) * stride;
        uint8_t* d = RowAt(picture, info, r);
        for (int64_t x = 0; x < info.width; ++x, d += 4) {
            switch (info.bitCount) {
            // The leftmost pixel is in the highest bit: x = 10 reads byte 1 shifted right by 5.
            case 1: Put(d, Entry(info, (s[x / 8] >> (7 - x % 8)) & 1)); break;
            case 4: Put(d, Entry(info, (s[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15)); break;
            case 8: Put(d, Entry(info, s[x])); break;
            case 24: Put(d, {s[x * 3], s[x * 3 + 1], s[x * 3 + 2], 255}); break;
            default: {
                const uint8_t* p = s + x * (info.bitCount / 8);
                const uint32_t v = info.bitCount == 16 ? uint32_t{p[0]} | uint32_t{p[1]} << 8
                                                      : uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                                            uint32_t{p[3]} << 24;
                Put(d, {info.fields[2].Scale(v, 0), info.fields[1].Scale(v, 0), info.fields[0].Scale(v, 0),
                        info.fields[3].Scale(v, 255)});
            }
            }
        }
    }
    return true;
}

// RLE8 and RLE4: runs and absolute blocks, end of line, end of picture and deltas; what
// would land outside the picture is dropped.
[[nodiscard]] bool ReadRunLength(std::span<const uint8_t> data, const TBmpInfo& info, TGlimmetStillPicture& picture) {
    const bool four = info.compression == static_cast<uint32_t>(TBmpCompression::Rle4);
    // Deltas, early line ends and an early end of picture leave pixels unwritten, so every pixel
    // gets entry 0 first.
    for (int64_t r = 0; r < info.height; ++r) {
        uint8_t* d = RowAt(picture, info, r);
        for (int64_t x = 0; x < info.width; ++x) Put(d + x * 4, Entry(info, 0));
    }
    rtl::TByteReader in(data);
    int64_t x = 0, row = 0;
    // x advances even when the pixel is dropped, so a run past the right edge does not wrap into
    // the next row.
    auto put = [&](uint32_t index) {
        if (x < info.width && row < info.height) Put(RowAt(picture, info, row) + x * 4, Entry(info, index));
        ++x;
    };
    while (row < info.height) {
        const uint8_t count = in.U8();
        const uint8_t value = in.U8();
        if (in.Failed()) return false;
        if (count > 0) {
            // An RLE4 run alternates the two halves of its byte: count 5 with value 0x12 gives 1,
            // 2, 1, 2, 1.
            for (int i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
        } else if (value == 0) {
            x = 0, ++row;
        } else if (value == 1) {
            // Leaves the loop with success; rows not reached keep entry 0.
            break;
        } else if (value == 2) {
            // A delta moves relative to the current position, and since rows count from the
            // bottom, it moves up the picture.
            x += in.U8();
            row += in.U8();
        } else {
            const uint32_t bytes = four ? (value + 1u) / 2 : value;
            // Absolute blocks are padded to an even byte count: 5 RLE4 pixels take 3 bytes and 4
            // are read. Without the pad byte the next code pair would be misaligned.
            const std::span<const uint8_t> run = in.Bytes(bytes + (bytes & 1));
            if (in.Failed()) return false;
            for (int i = 0; i < value; ++i) put(four ? (i % 2 == 0 ? run[i / 2] >> 4 : run[i / 2] & 15) : run[i]);
        }
    }
    return true;
}

}  // namespace

bool ReadBmpPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture) {
    rtl::TByteReader in(file);
    in.Skip(10);  // "BM", file size, reserved
    const uint32_t dataOffset = in.U32LE();
    TBmpInfo info;
    if (in.Failed() || !ReadInfo(in, info)) return false;
    // The offset counts from the start of the file, so a gap between palette and pixels is
    // accepted.
    if (dataOffset < kFileHeaderSize || dataOffset > file.size()) return false;
    const std::span<const uint8_t> data = file.subspan(dataOffset);
    const bool runLength = IsRunLength(info);
    // The whole pixel array must be there: a cut file is refused before anything is allocated.
    if (!runLength && RowStride(info) * static_cast<uint64_t>(info.height) > data.size()) return false;
    if (!AllocPixelBuffer(picture.pixels, info.width, info.height, kMaxStillPicturePixels)) return false;
    picture.width = info.width;
    picture.height = info.height;
    return runLength ? ReadRunLength(data, info, picture) : ReadRows(data, info, picture);
}

}  // namespace quenvail::html
