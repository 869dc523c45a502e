/*
 * Writes premultiplied 32-bit pixels to a stream as BMP or PNG. Both writers check the picture and
 * its size before the first byte goes out, so a false result leaves the stream untouched. BMP rows
 * are copied as stored, bottom row first. For PNG, each row passes through UnpremultiplyRow,
 * TRowFilter and TDeflater, which sends IDAT chunks through WritePngChunk as its buffer fills. The
 * filter and the deflater carry state from row to row, so rows must be fed once each from the top,
 * with the last one flagged.
 */
#include "html/canvas/Glimmet.PixelExport.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/rtl/Rtl.ByteWriter.h"

namespace quenvail::html {

namespace {

// The 14-byte file header plus the info header; the pixels start right after them.
constexpr uint32_t kBmpHeaderSize = 54;
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr std::array<uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Deflated bytes are written as IDAT chunks of up to this size.
constexpr size_t kIdatChunkSize = 65536;

// Compared in 64 bits because width x 4 can exceed 32 bits. A negative stride is refused as well.
bool ValidImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    return pixels != nullptr && width > 0 && height > 0 && static_cast<int64_t>(stride) >= int64_t{width} * 4;
}

// Widened before multiplying: row 50000 at a stride of 200000 lies 10,000,000,000 bytes in.
const uint8_t* RowAt(const uint8_t* pixels, int32_t row, int32_t stride) {
    return pixels + static_cast<ptrdiff_t>(row) * stride;
}

// A chunk is length, type, data and CRC. The length counts the data alone, while the CRC covers
// type and data.
void WritePngChunk(rtl::TStream& stream, const char type[4], const uint8_t* data, size_t size) {
    rtl::TByteWriter head;
    head.U32BE(static_cast<uint32_t>(size));
    head.Bytes(std::string_view(type, 4));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // zlib's crc32 answers a null buffer with its starting value, so passing IEND's missing data
    // would lose the CRC of the type.
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    stream.WriteBuffer(head.Data());
    if (size > 0) stream.WriteBuffer(data, size);
    rtl::TByteWriter tail;
    tail.U32BE(static_cast<uint32_t>(crc));
    stream.WriteBuffer(tail.Data());
}

// One row of straight R, G, B, A from a row of premultiplied B, G, R, A.
void UnpremultiplyRow(const uint8_t* source, int32_t width, uint8_t* row) {
    for (int32_t x = 0; x < width; ++x, source += 4, row += 4) {
        const uint32_t b = source[0], g = source[1], r = source[2], a = source[3];
        // Zero alpha must not reach the division below, and full alpha leaves the colours
        // unchanged.
        if (a == 0 || a == 255) {
            row[0] = static_cast<uint8_t>(r);
            row[1] = static_cast<uint8_t>(g);
            row[2] = static_cast<uint8_t>(b);
        } else {
            const auto straight = [a](uint32_t c) {
                // Adding half of the alpha rounds to nearest: 64 at alpha 128 gives (16320 + 64) /
                // 128 = 128. A colour above its alpha would pass 255, hence the clamp.
                const uint32_t v = (c * 255 + a / 2) / a;
                return static_cast<uint8_t>(v > 255 ? 255 : v);
            };
            row[0] = straight(r);
            row[1] = straight(g);
            row[2] = straight(b);
        }
        row[3] = static_cast<uint8_t>(a);
    }
}

// Picks the neighbour closest to a + b - c: for 10, 20 and 12 the estimate is 18, so 20 wins. PNG
// readers repeat this choice, so the tie order a, b, c must stay.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The five PNG filters of a row of 4-byte pixels; the line with the smallest sum of bytes
// taken as signed wins (the usual heuristic): smooth pictures shrink many times over.
class TRowFilter {
public:
    // The previous row starts as zeros, which is what PNG prescribes above the first row. Each
    // line has one extra byte for the filter type.
    explicit TRowFilter(size_t rowBytes) : rowBytes_(rowBytes), previous_(rowBytes, 0) {
        for (auto& line : lines_) line.resize(rowBytes + 1);
    }

    // The filtered scan line (filter type byte first) for the row; the row becomes the
    // previous one.
    const std::vector<uint8_t>& Filter(const std::vector<uint8_t>& row) {
        const uint8_t* up = previous_.data();
        for (size_t type = 0; type < lines_.size(); ++type) lines_[type][0] = static_cast<uint8_t>(type);
        for (size_t i = 0; i < rowBytes_; ++i) {
            const int x = row[i];
            // Four bytes back is the same channel of the pixel to the left; the first pixel has
            // none and uses 0.
            const int a = i >= 4 ? row[i - 4] : 0;
            const int b = up[i];
            const int c = i >= 4 ? up[i - 4] : 0;
            lines_[0][i + 1] = static_cast<uint8_t>(x);
            // Differences wrap modulo 256: 5 - 10 is stored as 251, and a reader adding 10 gets
            // back to 5. In the cost below, 251 counts as 5.
            lines_[1][i + 1] = static_cast<uint8_t>(x - a);
            lines_[2][i + 1] = static_cast<uint8_t>(x - b);
            lines_[3][i + 1] = static_cast<uint8_t>(x - ((a + b) >> 1));
            lines_[4][i + 1] = static_cast<uint8_t>(x - Paeth(a, b, c));
        }
        size_t best = 0;
        uint64_t bestCost = std::numeric_limits<uint64_t>::max();
        for (size_t type = 0; type < lines_.size(); ++type) {
            uint64_t cost = 0;
            for (size_t i = 1; i <= rowBytes_; ++i)
                cost += static_cast<uint64_t>(std::abs(static_cast<int8_t>(lines_[type][i])));
            // Strictly less, so on a tie the lower filter type stays.
            if (cost < bestCost) {
                bestCost = cost;
                best = type;
            }
        }
        // Keeps the unfiltered row, since PNG predicts from original bytes. The returned line is
        // overwritten by the next call and must be used before it.
        previous_ = row;
        return lines_[best];
    }

private:
    size_t rowBytes_;
    std::vector<uint8_t> previous_;
    std::array<std::vector<uint8_t>, 5> lines_;
};

// One zlib stream spans the whole picture, so chunk borders need not match rows. Copying is barred
// because two objects would end the same zlib state.
class TDeflater {
public:
    TDeflater() {
        if (deflateInit(&z_, Z_DEFAULT_COMPRESSION) != Z_OK) throw rtl::EStreamError("deflate could not start");
    }
    ~TDeflater() { deflateEnd(&z_); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // Feeds the bytes; full output buffers go out as IDAT chunks.
    void Feed(rtl::TStream& stream, const uint8_t* data, size_t size, bool last) {
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(size);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            z_.next_out = out_.data() + used_;
            z_.avail_out = static_cast<uInt>(out_.size() - used_);
            const int rc = deflate(&z_, flush);
            // Z_BUF_ERROR is let through: it only says that this round could make no progress.
            if (rc == Z_STREAM_ERROR) throw rtl::EStreamError("deflate failed");
            used_ = out_.size() - z_.avail_out;
            if (used_ == out_.size()) Drain(stream);
            // Before the last row, the loop ends once the input is used up and output room was
            // left; a buffer filled to the brim may mean more is waiting. On the last row only
            // Z_STREAM_END will do.
            if (last ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out > 0)) break;
        }
        // Sends the partly filled buffer at the end only; between rows it waits, so small rows
        // share a chunk.
        if (last && used_ > 0) Drain(stream);
    }

private:
    void Drain(rtl::TStream& stream) {
        WritePngChunk(stream, "IDAT", out_.data(), used_);
        used_ = 0;
    }

    z_stream z_{};
    std::vector<uint8_t> out_ = std::vector<uint8_t>(kIdatChunkSize);
    size_t used_ = 0;
};

}  // namespace

bool WritePixelsAsBmp(rtl::TStream& stream, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    if (!ValidImage(pixels, width, height, stride)) return false;
    const uint64_t imageBytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
    // The header's size fields are 32-bit: 32768 x 32768 pixels take 4 GiB and are refused.
    if (imageBytes + kBmpHeaderSize > std::numeric_limits<uint32_t>::max()) return false;

    rtl::TByteWriter header(kBmpHeaderSize);
    header.U8('B');
    header.U8('M');
    header.U32LE(static_cast<uint32_t>(imageBytes + kBmpHeaderSize));
    header.U32LE(0);
    header.U32LE(kBmpHeaderSize);
    header.U32LE(kBmpInfoHeaderSize);
    header.U32LE(static_cast<uint32_t>(width));
    header.U32LE(static_cast<uint32_t>(height));  // positive: rows bottom-up
    header.U16LE(1);                               // planes
    header.U16LE(32);                              // bits per pixel
    header.U32LE(0);                               // no compression
    header.U32LE(static_cast<uint32_t>(imageBytes));
    for (int i = 0; i < 4; ++i) header.U32LE(0);  // resolution and palette counts
    stream.WriteBuffer(header.Data());
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Only the pixels of a row are written, not the stride's padding. Rows of 4-byte pixels
    // already meet BMP's 4-byte row alignment.
    for (int32_t row = height - 1; row >= 0; --row) stream.WriteBuffer(RowAt(pixels, row, stride), rowBytes);
    return true;
}

bool WritePixelsAsPng(rtl::TStream& stream, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    if (!ValidImage(pixels, width, height, stride)) return false;
    // One scan line is handed to zlib at a time, whose counts are 32-bit.
    const uint64_t lineBytes = uint64_t{static_cast<uint32_t>(width)} * 4 + 1;
    // The widest row that passes has 1,073,741,823 pixels.
    if (lineBytes > std::numeric_limits<uInt>::max()) return false;

    stream.WriteBuffer(kPngSignature);
    rtl::TByteWriter ihdr;
    ihdr.U32BE(static_cast<uint32_t>(width));
    ihdr.U32BE(static_cast<uint32_t>(height));
    ihdr.U8(8);  // bits per channel
    ihdr.U8(6);  // colour type: truecolour with alpha
    ihdr.U8(0);  // deflate
    ihdr.U8(0);  // filter method 0: each line names its filter
    ihdr.U8(0);  // not interlaced
    WritePngChunk(stream, "IHDR", ihdr.Data().data(), ihdr.Data().size());

    TDeflater deflater;
    std::vector<uint8_t> straight(static_cast<size_t>(lineBytes) - 1);
    TRowFilter filter(straight.size());
    for (int32_t row = 0; row < height; ++row) {
        UnpremultiplyRow(RowAt(pixels, row, stride), width, straight.data());
        const std::vector<uint8_t>& line = filter.Filter(straight);
        // ValidImage guarantees at least one row, so exactly one call is flagged last and finishes
        // the zlib stream before IEND.
        deflater.Feed(stream, line.data(), line.size(), row == height - 1);
    }
    WritePngChunk(stream, "IEND", nullptr, 0);
    return true;
}

}  // namespace quenvail::html
