// Any bytes given to DecodeVp8Image, in every layout code, either give nil or a picture of
// width x height pixels whose buffer is exactly width x height x bytes per pixel long, and
// the four- and three-byte layouts hold the same pixels in their own byte orders. Layout
// codes above 4 always fail. The committed seeds are small lossy files' "VP8 " payloads.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "tests/fuzz/FuzzTarget.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define VP8_FUZZ_KNOWS_ALLOCATION_SIZE 1
#endif
#endif

using namespace quenvail::html;

namespace Vp8DecodeFuzz {

constexpr int kBytesPerPixel[5] = {4, 4, 4, 3, 3};
// Where R, G, B and A sit in one pixel of each layout (-1: no alpha).
constexpr int kOrder[5][4] = {{0, 1, 2, 3}, {1, 2, 3, 0}, {2, 1, 0, 3}, {0, 1, 2, -1}, {2, 1, 0, -1}};

using quenvail::fuzzing::Require;

}  // namespace Vp8DecodeFuzz

QUENVAIL_FUZZ_TARGET(Vp8DecodeFuzz) {
    std::unique_ptr<uint8_t[]> first;
    int32_t firstWidth = 0, firstHeight = 0;
    for (int layout = 0; layout <= 5; ++layout) {
        int32_t width = -1, height = -1;
        std::unique_ptr<uint8_t[]> pixels = DecodeVp8Image(data, size, static_cast<uint8_t>(layout), width, height);
        if (!pixels) {
            // A failure the first layout did not have can only be the layout code itself.
            Require(layout == 5 || !first);
            continue;
        }
        Require(layout <= 4);
        Require(width > 0 && height > 0 && static_cast<uint64_t>(width) * height <= 0x4000000);
        const size_t bytes = static_cast<size_t>(width) * height * kBytesPerPixel[layout];
#ifdef VP8_FUZZ_KNOWS_ALLOCATION_SIZE
        Require(__sanitizer_get_allocated_size(pixels.get()) == bytes);
#endif
        if (layout == 0) {
            first = std::move(pixels);
            firstWidth = width;
            firstHeight = height;
            for (size_t i = 3; i < bytes; i += 4) Require(first[i] == 255);
            continue;
        }
        Require(first && width == firstWidth && height == firstHeight);
        const size_t count = static_cast<size_t>(width) * height;
        const int bpp = kBytesPerPixel[layout];
        for (size_t p = 0; p < count; ++p) {
            const uint8_t* ours = pixels.get() + p * bpp;
            const uint8_t* rgba = first.get() + p * 4;
            for (int c = 0; c < 4; ++c)
                if (kOrder[layout][c] >= 0) Require(ours[kOrder[layout][c]] == rgba[c]);
        }
    }
    return 0;
}
