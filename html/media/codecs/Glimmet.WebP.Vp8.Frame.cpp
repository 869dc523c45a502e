// The lossy decoder's frame driver and its entries: header, macroblock loop with the
// per-row checks for running out of data, loop filter over the whole frame, colour
// conversion.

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
        for (int r = 0; r <= 16; ++r) w[r * kWorkStride + 7] = w[r * kWorkStride + 23];
        for (int r = 17; r <= 25; ++r) {
            w[r * kWorkStride + 7] = w[r * kWorkStride + 15];
            w[r * kWorkStride + 23] = w[r * kWorkStride + 31];
        }
    }
    if (y > 0) {
        std::memcpy(w + 8, dec.savedY + 16 * x, 16);
        if (x < dec.mbCols - 1) {
            std::memcpy(w + 24, dec.savedY + 16 * (x + 1), 4);
        } else {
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
    uint8_t* yp = dec.yPlane + static_cast<int64_t>(16 * y) * dec.yStride + 16 * x;
    for (int r = 0; r < 16; ++r) std::memcpy(yp + static_cast<int64_t>(r) * dec.yStride, w + kWorkY + r * kWorkStride, 16);
    uint8_t* up = dec.uPlane + static_cast<int64_t>(8 * y) * dec.uvStride + 8 * x;
    uint8_t* vp = dec.vPlane + static_cast<int64_t>(8 * y) * dec.uvStride + 8 * x;
    for (int r = 0; r < 8; ++r) {
        std::memcpy(up + static_cast<int64_t>(r) * dec.uvStride, w + kWorkU + r * kWorkStride, 8);
        std::memcpy(vp + static_cast<int64_t>(r) * dec.uvStride, w + kWorkV + r * kWorkStride, 8);
    }
}

TVp8Result DecodeVp8Frame(TVP8Decoder& dec, const TVP8Kernels& kernels) {
    TVP8MacroblockData& mb = dec.mb;
    for (int y = 0; y < dec.mbRows; ++y) {
        PrepareRow(dec, y);
        dec.nonZero[0] = TVP8NonZeroContext{};
        std::memset(dec.leftModes, 0, sizeof(dec.leftModes));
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
                if (mb.is4x4) {
                    left.y2 = leftY2;
                    above.y2 = aboveY2;
                }
            } else {
                ParseResiduals(dec, x, tokens);
            }
            ReconstructMacroblock(dec, kernels, x, y > 0, x > 0);
            ComputeFilterInfo(dec, mb.segment, mb.is4x4 != 0, !mb.lumaHasCoefficients && !mb.chromaHasCoefficients,
                              dec.filterInfo[static_cast<int64_t>(y) * dec.mbCols + x]);
            StoreMacroblock(dec, x, y);
        }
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
    }
    if (dec.filterKind != 0) {
        for (int y = 0; y < dec.mbRows; ++y)
            for (int x = 0; x < dec.mbCols; ++x) FilterMacroblock(dec, kernels, x, y);
    }
    return TVp8Result();
}

void ConvertFrame(const TVP8Decoder& dec, const TVP8Kernels& kernels, uint8_t* out) {
    const auto convert = kernels.convertRowPair;
    const int w = dec.width, h = dec.height;
    const int64_t stride = dec.stride;
    auto yRow = [&](int r) { return dec.yPlane + static_cast<int64_t>(r) * dec.yStride; };
    auto uRow = [&](int r) { return dec.uPlane + static_cast<int64_t>(r) * dec.uvStride; };
    auto vRow = [&](int r) { return dec.vPlane + static_cast<int64_t>(r) * dec.uvStride; };
    convert(yRow(0), nullptr, uRow(0), vRow(0), uRow(0), vRow(0), out, nullptr, w, dec.layout);
    for (int i = 1; 2 * i <= h - 1; ++i) {
        convert(yRow(2 * i - 1), yRow(2 * i), uRow(i - 1), vRow(i - 1), uRow(i), vRow(i),
                       out + (2 * i - 1) * stride, out + (2 * i) * stride, w, dec.layout);
    }
    if ((h & 1) == 0 && h > 1) {
        const int c = h / 2 - 1;
        convert(yRow(h - 1), nullptr, uRow(c), vRow(c), uRow(c), vRow(c), out + (h - 1) * stride, nullptr, w,
                       dec.layout);
    }
}

// The decode shared by the entries: layout −1 stops before conversion and fills planes.
TVp8Result Decode(const uint8_t* data, uint64_t size, int layout, const TVp8DecodeOptions& options, int32_t& width,
                  int32_t& height, std::unique_ptr<uint8_t[]>* pixels, TVp8Planes* planes) {
    width = height = 0;
    if (layout > 4) return TVp8Result(TVp8FailKind::BadLayout, "unknown pixel layout", 0);
    if (data == nullptr) size = 0;
    auto decoder = std::unique_ptr<TVP8Decoder>(new (std::nothrow) TVP8Decoder());
    if (!decoder) return TVp8Result(TVp8FailKind::OutOfMemory, "no memory for the decoder state", 0);
    TVP8Decoder& dec = *decoder;
    dec.data = data;
    dec.size = size;
    dec.layout = static_cast<uint8_t>(layout < 0 ? 0 : layout);
    dec.bytesPerPixel = WebPBytesPerPixel(dec.layout);
    dec.segment.absoluteValues = 1;
    if (TVp8Result header = ParseVp8FrameHeader(dec, data, size); !header) return header;
    width = dec.width;
    height = dec.height;
    if (width == 0 || height == 0) return TVp8Result(TVp8FailKind::EmptyPicture, "width or height is 0", 6);
    if (dec.partitions[0].pastEnd) {
        return TVp8Result(TVp8FailKind::HeaderPastEnd, "frame header needs data past the first partition",
                          dec.partitionEnd[0]);
    }
    const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixelCount > kMaxPixels) {
        return TVp8Result(TVp8FailKind::TooLarge,
                          "picture of " + std::to_string(width) + " x " + std::to_string(height) + " is too large", 6);
    }
    dec.filterKind = dec.filter.level == 0 ? 0 : (dec.filter.simple ? 1 : 2);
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
    const uint64_t total = ySize + 2 * uvSize + savedSize + nonZeroSize + modesSize + filterSize + 64;
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[total]);
    if (!work) return TVp8Result(TVp8FailKind::OutOfMemory, "no memory for the working buffers", 0);
    uint8_t* p = work.get();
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
    for (uint64_t i = 0; i <= cols; ++i) dec.nonZero[i] = TVP8NonZeroContext{};
    std::memset(dec.aboveModes, 0, modesSize);

    const TVP8Kernels& kernels = options.portableKernels ? PortableKernels() : BestKernels();
    if (TVp8Result frame = DecodeVp8Frame(dec, kernels); !frame) return frame;

    if (planes != nullptr) {
        const int cw = (width + 1) / 2, ch = (height + 1) / 2;
        planes->width = width;
        planes->height = height;
        planes->y.resize(pixelCount);
        planes->u.resize(static_cast<size_t>(cw) * ch);
        planes->v.resize(static_cast<size_t>(cw) * ch);
        for (int r = 0; r < height; ++r)
            std::memcpy(planes->y.data() + static_cast<size_t>(r) * width,
                        dec.yPlane + static_cast<int64_t>(r) * dec.yStride, width);
        for (int r = 0; r < ch; ++r) {
            std::memcpy(planes->u.data() + static_cast<size_t>(r) * cw, dec.uPlane + static_cast<int64_t>(r) * dec.uvStride, cw);
            std::memcpy(planes->v.data() + static_cast<size_t>(r) * cw, dec.vPlane + static_cast<int64_t>(r) * dec.uvStride, cw);
        }
        return TVp8Result();
    }
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[pixelCount * static_cast<uint64_t>(dec.bytesPerPixel)]);
    if (!out) return TVp8Result(TVp8FailKind::OutOfMemory, "no memory for the picture", 0);
    ConvertFrame(dec, kernels, out.get());
    *pixels = std::move(out);
    return TVp8Result();
}

}  // namespace

std::unique_ptr<uint8_t[]> DecodeVp8Image(const uint8_t* data, uint64_t size, uint8_t layout, int32_t& width,
                                          int32_t& height) {
    std::unique_ptr<uint8_t[]> pixels;
    if (!Decode(data, size, layout, TVp8DecodeOptions{}, width, height, &pixels, nullptr)) return nullptr;
    return pixels;
}

TVp8Result DecodeVp8Checked(const uint8_t* data, uint64_t size, uint8_t layout, TVp8Picture& picture,
                            const TVp8DecodeOptions& options) {
    picture.pixels.reset();
    return Decode(data, size, layout, options, picture.width, picture.height, &picture.pixels, nullptr);
}

TVp8Result DecodeVp8Planes(const uint8_t* data, uint64_t size, TVp8Planes& planes, const TVp8DecodeOptions& options) {
    planes = TVp8Planes{};
    int32_t width = 0, height = 0;
    TVp8Result result = Decode(data, size, -1, options, width, height, nullptr, &planes);
    planes.width = width;
    planes.height = height;
    return result;
}

}  // namespace quenvail::html
