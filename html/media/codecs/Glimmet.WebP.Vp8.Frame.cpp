// The lossy decoder's frame driver and its entries: header, macroblock loop with the
// per-row checks for running out of data, the loop filter in raster order and the colour
// conversion, both following the decoded rows.

#include <cstring>
#include <new>
#include <string>

#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"
#include "html/media/codecs/Glimmet.WebP.Vp8.State.h"

namespace quenvail::html {

using namespace vp8;

namespace {

// Row start: the left borders are 129; in the first row the whole above rows are 127, in
// later rows only the corners (left of the picture) are 129.
void PrepareRow(TVP8Decoder& dec, int y) {
    // Row 0 of the work buffer holds the pixels above luma and rows 1-16 the luma, with the left
    // border in column 7 and pixels from column 8. Row 17 is above chroma and rows 18-25 hold U
    // from column 8 and V from column 24, with borders in columns 7 and 23.
    uint8_t* w = dec.work;
    for (int r = 1; r <= 16; ++r) w[r * kWorkStride + 7] = 129;
    for (int r = 18; r <= 25; ++r) {
        w[r * kWorkStride + 7] = 129;
        w[r * kWorkStride + 23] = 129;
    }
    if (y == 0) {
        std::memset(w + 7, 127, 21);                     // Y corner, 16 above, 4 above-right
        std::memset(w + 17 * kWorkStride + 7, 127, 9);   // U corner and 8 above
        std::memset(w + 17 * kWorkStride + 23, 127, 9);  // V corner and 8 above
        // Rows 4, 8 and 12 are the last pixel rows of the upper three sub-block rows.
        // PrepareMacroblock fills these columns only when y > 0, so the first row sets them here
        // once.
        for (int r = 4; r <= 12; r += 4) std::memset(w + r * kWorkStride + 24, 127, 4);
    } else {
        w[7] = 129;
        w[17 * kWorkStride + 7] = 129;
        w[17 * kWorkStride + 23] = 129;
    }
}

// Before macroblock (x, y): the previous macroblock's right column (with the pixel above it)
// becomes the left border and corner; the above rows come from the saved bottom rows.
void PrepareMacroblock(TVP8Decoder& dec, int x, int y) {
    uint8_t* w = dec.work;
    if (x > 0) {
        // This has to run before the above rows are replaced below: row 0, column 23 still holds
        // the pixel above the previous macroblock, which is the corner of this one. The same goes
        // for row 17 in the chroma loop.
        for (int r = 0; r <= 16; ++r) w[r * kWorkStride + 7] = w[r * kWorkStride + 23];
        for (int r = 17; r <= 25; ++r) {
            w[r * kWorkStride + 7] = w[r * kWorkStride + 15];
            w[r * kWorkStride + 23] = w[r * kWorkStride + 31];
        }
    }
    if (y > 0) {
        std::memcpy(w + 8, dec.savedY + 16 * x, 16);
        // The above-right pixels belong to the next column, whose saved row must still be that of
        // the macroblock row above.
        if (x < dec.mbCols - 1) {
            std::memcpy(w + 24, dec.savedY + 16 * (x + 1), 4);
        } else {
            // The last column has no above-right neighbour, so its final saved pixel is repeated.
            std::memset(w + 24, dec.savedY[16 * x + 15], 4);
        }
        std::memcpy(w + 17 * kWorkStride + 8, dec.savedU + 8 * x, 8);
        std::memcpy(w + 17 * kWorkStride + 24, dec.savedV + 8 * x, 8);
        // The right-hand sub-blocks of every sub-block row see the macroblock's above-right.
        for (int r = 4; r <= 12; r += 4) std::memcpy(w + r * kWorkStride + 24, w + 24, 4);
    }
}

void StoreMacroblock(TVP8Decoder& dec, int x, int y) {
    const uint8_t* w = dec.work;
    // The planes are sized in whole macroblocks, so blocks on the right and bottom borders are
    // stored without clipping.
    uint8_t* yp = dec.yPlane + static_cast<int64_t>(16 * y) * dec.yStride + 16 * x;
    for (int r = 0; r < 16; ++r) std::memcpy(yp + static_cast<int64_t>(r) * dec.yStride, w + kWorkY + r * kWorkStride, 16);
    uint8_t* up = dec.uPlane + static_cast<int64_t>(8 * y) * dec.uvStride + 8 * x;
    uint8_t* vp = dec.vPlane + static_cast<int64_t>(8 * y) * dec.uvStride + 8 * x;
    for (int r = 0; r < 8; ++r) {
        std::memcpy(up + static_cast<int64_t>(r) * dec.uvStride, w + kWorkU + r * kWorkStride, 8);
        std::memcpy(vp + static_cast<int64_t>(r) * dec.uvStride, w + kWorkV + r * kWorkStride, 8);
    }
}

// Converts output rows as soon as the loop filter can no longer change them.
class TRowConverter {
public:
    // Keeps a reference to the decoder, which must outlive the converter and have its planes and
    // sizes set before RowDone is called.
    TRowConverter(const TVP8Decoder& dec, const TVP8Kernels& kernels, uint8_t* out)
        : dec_(dec), convert_(kernels.convertRowPair), out_(out) {}

    // Macroblock row y is decoded and filtered: the rows the next row's filtering cannot
    // touch (it changes up to 3 pixel rows above its top edge) are final.
    void RowDone(int y) {
        const bool last = y == dec_.mbRows - 1;
        // After row 0 of a taller picture, luma rows 0-12 and chroma rows 0-4 are final. The last
        // row has nothing below it, so everything up to the picture height is final.
        const int finalY = last ? dec_.height : 16 * (y + 1) - 3;
        const int finalC = last ? (dec_.height + 1) / 2 : 8 * (y + 1) - 3;
        const int w = dec_.width, h = dec_.height;
        if (!firstDone_ && finalY > 0 && finalC > 0) {
            // Row 0 has no chroma row above it, so chroma row 0 is passed in both places and no
            // second row is written.
            convert_(YRow(0), nullptr, URow(0), VRow(0), URow(0), VRow(0), out_, nullptr, w, dec_.layout);
            firstDone_ = true;
        }
        // Luma rows 2i − 1 and 2i lie between chroma rows i − 1 and i, so all four must be final.
        // After macroblock row 0 of a tall picture chroma is the tighter bound: i runs from 1 to
        // 4, and luma row 9 waits for the next call.
        for (; 2 * nextPair_ <= h - 1 && 2 * nextPair_ < finalY && nextPair_ < finalC; ++nextPair_) {
            const int i = nextPair_;
            convert_(YRow(2 * i - 1), YRow(2 * i), URow(i - 1), VRow(i - 1), URow(i), VRow(i), Out(2 * i - 1),
                     Out(2 * i), w, dec_.layout);
        }
        // An even height leaves the bottom row without a partner. With h = 16 the pairs end at
        // rows 13 and 14, and row 15 is converted alone with chroma row 7 used twice.
        if (last && (h & 1) == 0 && h > 1) {
            const int c = h / 2 - 1;
            convert_(YRow(h - 1), nullptr, URow(c), VRow(c), URow(c), VRow(c), Out(h - 1), nullptr, w, dec_.layout);
        }
    }

private:
    const uint8_t* YRow(int r) const { return dec_.yPlane + static_cast<int64_t>(r) * dec_.yStride; }
    const uint8_t* URow(int r) const { return dec_.uPlane + static_cast<int64_t>(r) * dec_.uvStride; }
    const uint8_t* VRow(int r) const { return dec_.vPlane + static_cast<int64_t>(r) * dec_.uvStride; }
    // Output rows are packed at the picture width, while the planes use strides padded to whole
    // macroblocks.
    uint8_t* Out(int r) const { return out_ + static_cast<int64_t>(r) * dec_.stride; }

    const TVP8Decoder& dec_;
    decltype(TVP8Kernels::convertRowPair) convert_;
    uint8_t* out_;
    // The first pair not yet converted, kept between calls; it starts at 1 because row 0 is
    // handled separately.
    int nextPair_ = 1;
    bool firstDone_ = false;
};

// The loop filter runs on each macroblock row as soon as it is decoded: every macroblock
// is still filtered in raster order, and prediction reads the saved unfiltered rows, never
// the planes, so the result is that of filtering the whole frame afterwards. A converter,
// when given, turns the final rows into output while they are still in the cache.
TVp8Result DecodeVp8Frame(TVP8Decoder& dec, const TVP8Kernels& kernels, TRowConverter* converter) {
    // One record is reused for every macroblock, so whatever the filter needs later must be saved
    // before the next header is read.
    TVP8MacroblockData& mb = dec.mb;
    for (int y = 0; y < dec.mbRows; ++y) {
        PrepareRow(dec, y);
        // Slot 0 is the left context and slot x + 1 the context above column x. Only the left one
        // restarts with each row; the others carry over from the row above.
        dec.nonZero[0] = TVP8NonZeroContext{};
        std::memset(dec.leftModes, 0, sizeof(dec.leftModes));
        // Rows take the token partitions in turn, and index 0 is the partition with the headers
        // and modes. With four partitions, row 5 reads partition 1 + 5 % 4 = 2.
        const int partition = 1 + y % dec.partitionCount;
        TVP8BoolDecoder& tokens = dec.partitions[partition];
        for (int x = 0; x < dec.mbCols; ++x) {
            PrepareMacroblock(dec, x, y);
            ReadMacroblockHeader(dec, x);
            if (mb.skip) {
                std::memset(mb.blockKinds, kBlockEmpty, sizeof(mb.blockKinds));
                mb.lumaHasCoefficients = mb.chromaHasCoefficients = 0;
                TVP8NonZeroContext& left = dec.nonZero[0];
                TVP8NonZeroContext& above = dec.nonZero[x + 1];
                const uint8_t leftY2 = left.y2, aboveY2 = above.y2;
                left = TVP8NonZeroContext{};
                above = TVP8NonZeroContext{};
                // In VP8 a macroblock with 4x4 prediction has no Y2 block, so skipping one must
                // leave both y2 values for the next macroblock that has one.
                if (mb.is4x4) {
                    left.y2 = leftY2;
                    above.y2 = aboveY2;
                }
            } else {
                ParseResiduals(dec, x, tokens);
            }
            ReconstructMacroblock(dec, kernels, x, y > 0, x > 0);
            // Computed now because mb is overwritten by the next macroblock, and stored per
            // position because filtering waits until the row is complete.
            ComputeFilterInfo(dec, mb.segment, mb.is4x4 != 0, !mb.lumaHasCoefficients && !mb.chromaHasCoefficients,
                              dec.filterInfo[static_cast<int64_t>(y) * dec.mbCols + x]);
            StoreMacroblock(dec, x, y);
        }
        // Running out of data is tested once per row, after its macroblocks are decoded but before
        // filtering and conversion, so a failed row never reaches the output. Modes are judged by
        // pastEnd and tokens by pastEnd2.
        if (dec.partitions[0].pastEnd) {
            return TVp8Result(TVp8FailKind::ModesPastEnd,
                              "macroblock row " + std::to_string(y) + " needs data past the first partition",
                              dec.partitionEnd[0]);
        }
        if (tokens.pastEnd2) {
            return TVp8Result(TVp8FailKind::TokensPastEnd,
                              "macroblock row " + std::to_string(y) + " needs data past its token partition",
                              dec.partitionEnd[partition]);
        }
        if (dec.filterKind != 0) {
            // Filtering starts only when the whole row is in the planes; it may also change the
            // lowest rows of the macroblock row above.
            for (int x = 0; x < dec.mbCols; ++x) FilterMacroblock(dec, kernels, x, y);
        }
        // Has to follow the filter, since RowDone counts on this row being filtered.
        if (converter != nullptr) converter->RowDone(y);
    }
    return TVp8Result();
}

// The decode shared by the entries: layout −1 stops before conversion and fills planes.
TVp8Result Decode(const uint8_t* data, uint64_t size, int layout, const TVp8DecodeOptions& options, int32_t& width,
                  int32_t& height, std::unique_ptr<uint8_t[]>* pixels, TVp8Planes* planes) {
    // A failure before or in the header leaves both sizes 0; later failures leave the parsed size
    // in place.
    width = height = 0;
    if (layout > 4) return TVp8Result(TVp8FailKind::BadLayout, "unknown pixel layout", 0);
    // Null data becomes an empty payload, which the header parser rejects as too short.
    if (data == nullptr) size = 0;
    auto decoder = std::unique_ptr<TVP8Decoder>(new (std::nothrow) TVP8Decoder());
    if (!decoder) return TVp8Result(TVp8FailKind::OutOfMemory, "no memory for the decoder state", 0);
    TVP8Decoder& dec = *decoder;
    dec.data = data;
    dec.size = size;
    dec.layout = static_cast<uint8_t>(layout < 0 ? 0 : layout);
    dec.bytesPerPixel = WebPBytesPerPixel(dec.layout);
    // Set before parsing, because ParseSegmentHeader writes it only when the stream updates the
    // segment data.
    dec.segment.absoluteValues = 1;
    if (TVp8Result header = ParseVp8FrameHeader(dec, data, size); !header) return header;
    width = dec.width;
    height = dec.height;
    if (width == 0 || height == 0) return TVp8Result(TVp8FailKind::EmptyPicture, "width or height is 0", 6);
    // The header parser does not report reads past its partition itself, so that is checked here
    // before its values are used to size buffers.
    if (dec.partitions[0].pastEnd) {
        return TVp8Result(TVp8FailKind::HeaderPastEnd, "frame header needs data past the first partition",
                          dec.partitionEnd[0]);
    }
    const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixelCount > kMaxPixels) {
        return TVp8Result(TVp8FailKind::TooLarge,
                          "picture of " + std::to_string(width) + " x " + std::to_string(height) + " is too large", 6);
    }
    // 0 means no filtering, 1 the simple filter and 2 the normal one; level 0 switches filtering
    // off whatever the type.
    dec.filterKind = dec.filter.level == 0 ? 0 : (dec.filter.simple ? 1 : 2);
    // Rounds up to whole macroblocks: a width of 17 gives 2 columns and a luma stride of 32.
    dec.mbCols = (width + 15) >> 4;
    dec.mbRows = (height + 15) >> 4;
    const uint64_t cols = static_cast<uint64_t>(dec.mbCols), rows = static_cast<uint64_t>(dec.mbRows);
    dec.yStride = 16 * dec.mbCols;
    dec.uvStride = 8 * dec.mbCols;
    dec.stride = width * dec.bytesPerPixel;

    // One block for every working buffer, released on every path.
    const uint64_t ySize = 256 * cols * rows, uvSize = 64 * cols * rows;
    const uint64_t savedSize = 32 * cols;
    const uint64_t nonZeroSize = sizeof(TVP8NonZeroContext) * (cols + 1);
    const uint64_t modesSize = 4 * cols + 4;
    const uint64_t filterSize = sizeof(TVP8FilterInfo) * cols * rows;
    // The extra 64 bytes cover the rounding in take. Luma, chroma and savedY sizes are already
    // multiples of 16, savedU and savedV lose at most 8 bytes each and the other three at most 15
    // each, 61 in all. A new buffer must be added to this sum.
    const uint64_t total = ySize + 2 * uvSize + savedSize + nonZeroSize + modesSize + filterSize + 64;
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[total]);
    if (!work) return TVp8Result(TVp8FailKind::OutOfMemory, "no memory for the working buffers", 0);
    uint8_t* p = work.get();
    // Hands out consecutive pieces at offsets that are multiples of 16, so a request for 24 bytes
    // advances by 32.
    auto take = [&p](uint64_t n) {
        uint8_t* q = p;
        p += (n + 15) & ~uint64_t{15};
        return q;
    };
    dec.filterInfo = reinterpret_cast<TVP8FilterInfo*>(take(filterSize));
    dec.nonZero = reinterpret_cast<TVP8NonZeroContext*>(take(nonZeroSize));
    dec.yPlane = take(ySize);
    dec.uPlane = take(uvSize);
    dec.vPlane = take(uvSize);
    dec.savedY = take(16 * cols);
    dec.savedU = take(8 * cols);
    dec.savedV = take(8 * cols);
    dec.aboveModes = take(modesSize);
    std::memset(dec.savedY, 127, 16 * cols);
    std::memset(dec.savedU, 127, 8 * cols);
    std::memset(dec.savedV, 127, 8 * cols);
    // Runs to cols inclusive because slot 0 is the left context; the block comes uninitialised
    // from new.
    for (uint64_t i = 0; i <= cols; ++i) dec.nonZero[i] = TVP8NonZeroContext{};
    std::memset(dec.aboveModes, 0, modesSize);

    const TVP8Kernels& kernels = options.portableKernels ? PortableKernels() : BestKernels();
    std::unique_ptr<uint8_t[]> out;
    // A picture buffer exists only when the caller wants pixels. Without one the converter below
    // gets a null pointer and is never passed on.
    if (planes == nullptr) {
        out.reset(new (std::nothrow) uint8_t[pixelCount * static_cast<uint64_t>(dec.bytesPerPixel)]);
        if (!out) return TVp8Result(TVp8FailKind::OutOfMemory, "no memory for the picture", 0);
    }
    TRowConverter converter(dec, kernels, out.get());
    if (TVp8Result frame = DecodeVp8Frame(dec, kernels, out ? &converter : nullptr); !frame) return frame;

    if (planes != nullptr) {
        // Chroma sizes round up, so a width of 5 gives 3 chroma columns.
        const int cw = (width + 1) / 2, ch = (height + 1) / 2;
        planes->width = width;
        planes->height = height;
        planes->y.resize(pixelCount);
        planes->u.resize(static_cast<size_t>(cw) * ch);
        planes->v.resize(static_cast<size_t>(cw) * ch);
        // Copies only the visible part of each row, which drops the macroblock padding and leaves
        // the planes tightly packed.
        for (int r = 0; r < height; ++r)
            std::memcpy(planes->y.data() + static_cast<size_t>(r) * width,
                        dec.yPlane + static_cast<int64_t>(r) * dec.yStride, width);
        for (int r = 0; r < ch; ++r) {
            std::memcpy(planes->u.data() + static_cast<size_t>(r) * cw, dec.uPlane + static_cast<int64_t>(r) * dec.uvStride, cw);
            std::memcpy(planes->v.data() + static_cast<size_t>(r) * cw, dec.vPlane + static_cast<int64_t>(r) * dec.uvStride, cw);
        }
        return TVp8Result();
    }
    *pixels = std::move(out);
    return TVp8Result();
}

}  // namespace

// Any failure gives null; width and height may still be set if the header was parsed.
std::unique_ptr<uint8_t[]> DecodeVp8Image(const uint8_t* data, uint64_t size, uint8_t layout, int32_t& width,
                                          int32_t& height) {
    std::unique_ptr<uint8_t[]> pixels;
    if (!Decode(data, size, layout, TVp8DecodeOptions{}, width, height, &pixels, nullptr)) return nullptr;
    return pixels;
}

TVp8Result DecodeVp8Checked(const uint8_t* data, uint64_t size, uint8_t layout, TVp8Picture& picture,
                            const TVp8DecodeOptions& options) {
    // Releases the old pixels first, so after a failure the picture holds none.
    picture.pixels.reset();
    return Decode(data, size, layout, options, picture.width, picture.height, &picture.pixels, nullptr);
}

TVp8Result DecodeVp8Planes(const uint8_t* data, uint64_t size, TVp8Planes& planes, const TVp8DecodeOptions& options) {
    planes = TVp8Planes{};
    int32_t width = 0, height = 0;
    // Passing null for pixels is allowed because Decode returns before using it when planes are
    // given.
    TVp8Result result = Decode(data, size, -1, options, width, height, nullptr, &planes);
    // Also set on failure, so the caller sees the parsed size even when the frame could not be
    // decoded.
    planes.width = width;
    planes.height = height;
    return result;
}

}  // namespace quenvail::html
