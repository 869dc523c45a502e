#pragma once
// The still-picture readers behind LoadImagePixels: the format is chosen by the file's first
// bytes, never by a name or a library's guess. PNG through the PNG image data decoding, GIF
// as the GIF decoder's first frame, BMP and the Netpbm formats by readers of our own, JPEG
// through libjpeg-turbo and TIFF through libtiff. Every reader takes the picture's size from
// its header and refuses more than kMaxStillPicturePixels before it allocates anything.

#include <cstdint>
#include <span>

#include "html/media/Glimmet.AnimatedImage.h"

namespace quenvail::html {

// The largest picture a reader makes: the canvas images' limit.
inline constexpr int64_t kMaxStillPicturePixels = int64_t{1} << 26;

// A decoded still picture: blue, green, red, alpha bytes, rows top-down, stride width x 4.
struct TGlimmetStillPicture {
    int32_t width = 0;
    int32_t height = 0;
    TGlimmetPixelBuffer pixels;
    bool premultiplied = false;  // already premultiplied (or opaque), nothing left to do
};

// Whether the picture's size is allowed: both sides positive, at most maxPixels in all.
[[nodiscard]] bool StillPictureSizeAllowed(int64_t width, int64_t height,
                                           int64_t maxPixels = kMaxStillPicturePixels);

// Reads a picture file held in memory; false for a format none of the readers knows and for
// any damaged file. Never raises for bad data.
[[nodiscard]] bool ReadStillPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture);

[[nodiscard]] bool ReadPngPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture);
[[nodiscard]] bool ReadJpegPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture);
[[nodiscard]] bool ReadBmpPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture);
[[nodiscard]] bool ReadPnmPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture);
[[nodiscard]] bool ReadTiffPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture);
[[nodiscard]] bool ReadGifPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture);

}  // namespace quenvail::html
