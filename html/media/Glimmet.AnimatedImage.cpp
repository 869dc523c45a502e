#include "html/media/Glimmet.AnimatedImage.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "html/base/Glimmet.FreshMemory.h"

namespace quenvail::html {

bool AllocPixelBuffer(TGlimmetPixelBuffer& buffer, int32_t width, int32_t height, int64_t maxPixels) {
    if (width <= 0 || height <= 0) return false;
    const int64_t pixels = int64_t{width} * height;
    if (pixels > maxPixels) return false;
    buffer.assign(static_cast<size_t>(pixels) * 4, 0);
    return true;
}

void CopyPixelBuffer(std::span<const uint8_t> source, TGlimmetPixelBuffer& dest) {
    dest.assign(source.begin(), source.end());
}

void ClearPixelRect(TGlimmetPixelBuffer& buffer, int32_t canvasWidth, int32_t canvasHeight, int32_t x, int32_t y,
                    int32_t w, int32_t h) {
    if (canvasWidth <= 0 || w <= 0 || h <= 0) return;
    const int64_t stride = int64_t{canvasWidth} * 4;
    const int64_t rows = std::min<int64_t>(canvasHeight, static_cast<int64_t>(buffer.size()) / stride);
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + w, canvasWidth);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + h, rows);
    if (left >= right) return;
    for (int64_t row = top; row < bottom; ++row)
        std::memset(buffer.data() + row * stride + left * 4, 0, static_cast<size_t>((right - left) * 4));
}

void RestorePixelBuffer(TGlimmetPixelBuffer& buffer, std::span<const uint8_t> saved) {
    if (saved.empty() || saved.size() != buffer.size()) return;
    std::memcpy(buffer.data(), saved.data(), saved.size());
}

bool AppendRawFrame(std::span<const uint8_t> canvas, int32_t delayMs, std::vector<TGlimmetRawAnimFrame>& frames,
                    const TGlimmetAnimationLimits& limits) {
    const uint64_t n = frames.size();
    const uint64_t size = canvas.size();
    if (n > 0) {
        if (n >= static_cast<uint64_t>(limits.maxFrames)) return false;
        // (n + 1) x size <= max, without the product overflowing.
        if (size > static_cast<uint64_t>(limits.maxSnapshotBytes) / (n + 1)) return false;
    }
    try {
        frames.emplace_back();
        std::vector<uint8_t>& pixels = frames.back().pixels;
        pixels.reserve(canvas.size());
        // A snapshot is mostly fresh memory.
        PrepareForWriting(pixels.data(), canvas.size());
        pixels.assign(canvas.begin(), canvas.end());
    } catch (const std::bad_alloc&) {
        // Out of memory mid-animation: keep the first half so that the picture still plays
        // and the process has room again.
        frames.resize(static_cast<size_t>((n + 1) / 2));
        return false;
    }
    frames.back().delay = delayMs;
    return true;
}

namespace {

// Straight-alpha source-over of one source pixel s (alpha strictly between 0 and 255) onto d.
void BlendPixel(const uint8_t* s, uint8_t* d) {
    const uint32_t a = s[3];
    const uint32_t k = 255 - a;
    const uint32_t da = d[3];
    const uint32_t outAlpha = a + (da * k + 127) / 255;
    for (int c = 0; c < 3; ++c) {
        const uint32_t value = ((d[c] * da * k) / 255 + s[c] * a + outAlpha / 2) / outAlpha;
        d[c] = static_cast<uint8_t>(std::min<uint32_t>(value, 255));
    }
    d[3] = static_cast<uint8_t>(outAlpha);
}

// The alpha bytes of two 4-byte pixels read as one 64-bit word in this machine's order.
constexpr uint64_t kAlphaBytes = std::endian::native == std::endian::little ? 0xFF000000FF000000u : 0x000000FF000000FFu;

// Whether the four pixels at p all have alpha 255 (when opaque) or all alpha 0 (when not):
// two words tested at once instead of four bytes one by one.
bool FourAlphasAre(const uint8_t* p, bool opaque) {
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    return opaque ? (a & b & kAlphaBytes) == kAlphaBytes : ((a | b) & kAlphaBytes) == 0;
}

// The end of the run of pixels from j on whose alpha is alpha (255 or 0).
int64_t AlphaRunEnd(const uint8_t* src, int64_t j, int64_t end, uint8_t alpha) {
    while (j + 4 <= end && FourAlphasAre(src + j * 4, alpha == 255)) j += 4;
    while (j < end && src[j * 4 + 3] == alpha) ++j;
    return j;
}

// Source pixels j = first .. end - 1 over canvas pixels x + j of dstRow: opaque runs are
// copied whole and transparent runs skipped, since frames are mostly one or the other.
void BlendRow(const uint8_t* src, uint8_t* dstRow, int64_t x, int64_t first, int64_t end) {
    int64_t j = first;
    while (j < end) {
        const uint8_t alpha = src[j * 4 + 3];
        int64_t runEnd = j + 1;
        if (alpha == 255 || alpha == 0) {
            runEnd = AlphaRunEnd(src, j, end, alpha);
            if (alpha == 255) std::memcpy(dstRow + (x + j) * 4, src + j * 4, static_cast<size_t>((runEnd - j) * 4));
        } else {
            BlendPixel(src + j * 4, dstRow + (x + j) * 4);
        }
        j = runEnd;
    }
}

}  // namespace

void BlendPixelRect(TGlimmetPixelBuffer& canvas, int32_t canvasWidth, std::span<const uint8_t> framePixels,
                    int32_t x, int32_t y, int32_t w, int32_t h, bool blend) {
    if (canvasWidth <= 0 || w <= 0 || h <= 0) return;
    const int64_t canvasStride = int64_t{canvasWidth} * 4;
    const int64_t canvasRows = static_cast<int64_t>(canvas.size()) / canvasStride;
    const int64_t frameStride = int64_t{w} * 4;
    const int64_t frameRows = std::min<int64_t>(h, static_cast<int64_t>(framePixels.size()) / frameStride);
    if ((x < 0 && -int64_t{w} >= x) || (y < 0 && -int64_t{h} >= y) || x >= canvasWidth || y >= canvasRows) return;
    const int64_t firstColumn = x < 0 ? -int64_t{x} : 0;
    const int64_t firstRow = y < 0 ? -int64_t{y} : 0;
    const int64_t endColumn = std::min<int64_t>(w, canvasWidth - int64_t{x});
    const int64_t endRow = std::min<int64_t>(frameRows, canvasRows - int64_t{y});
    for (int64_t i = firstRow; i < endRow; ++i) {
        const uint8_t* src = framePixels.data() + i * frameStride;
        uint8_t* dstRow = canvas.data() + (y + i) * canvasStride;  // source column j lands at x + j
        if (!blend) {
            if (endColumn > firstColumn)
                std::memcpy(dstRow + (x + firstColumn) * 4, src + firstColumn * 4,
                            static_cast<size_t>((endColumn - firstColumn) * 4));
            continue;
        }
        BlendRow(src, dstRow, x, firstColumn, endColumn);
    }
}

}  // namespace quenvail::html
