/*
 * Tells a picture's format from its leading bytes and hands the file to the matching reader. The
 * picture is emptied before the reader runs and again if it fails, so the caller gets either a
 * finished picture or a default one. The pixel limit check lives here too, and GIF goes through
 * the animation decoder.
 */
#include "html/media/codecs/Glimmet.PictureReaders.h"

#include <algorithm>
#include <array>

#include "html/media/codecs/Glimmet.GifDecode.h"

namespace quenvail::html {

namespace {

bool StartsWith(std::span<const uint8_t> file, std::initializer_list<uint8_t> head) {
    return file.size() >= head.size() && std::equal(head.begin(), head.end(), file.begin());
}

// Two characters make a weak signature, so a separator must follow them: "P6" and a newline
// passes, "P65" does not.
bool IsPnmHead(std::span<const uint8_t> file) {
    if (file.size() < 3 || file[0] != 'P' || file[1] < '1' || file[1] > '7') return false;
    const uint8_t next = file[2];
    return next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '#';
}

}  // namespace

// Each side is held to maxPixels before the product is formed: with the default of 2^26 the
// product is at most 2^52, which int64_t holds easily.
bool StillPictureSizeAllowed(int64_t width, int64_t height, int64_t maxPixels) {
    return width > 0 && height > 0 && width <= maxPixels && height <= maxPixels && width * height <= maxPixels;
}

bool ReadGifPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture) {
    // Only the first image is wanted: a limit of one frame stops the decoder after it.
    TGlimmetAnimationLimits limits;
    limits.maxPixels = kMaxStillPicturePixels;
    limits.maxFrames = 1;
    TGlimmetRawAnimation raw;
    uint64_t used = 0;
    if (!DecodeGifBytes(file, raw, used, limits) || raw.frames.empty()) return false;
    picture.width = raw.width;
    picture.height = raw.height;
    picture.pixels = std::move(raw.frames.front().pixels);
    return true;
}

bool ReadStillPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture) {
    picture = {};
    bool ok = false;
    if (StartsWith(file, {137, 'P', 'N', 'G', 13, 10, 26, 10})) {
        ok = ReadPngPicture(file, picture);
    } else if (StartsWith(file, {0xFF, 0xD8, 0xFF})) {
        ok = ReadJpegPicture(file, picture);
    } else if (StartsWith(file, {'G', 'I', 'F', '8', '7', 'a'}) || StartsWith(file, {'G', 'I', 'F', '8', '9', 'a'})) {
        ok = ReadGifPicture(file, picture);
    } else if (StartsWith(file, {'B', 'M'})) {
        ok = ReadBmpPicture(file, picture);
    } else if (StartsWith(file, {'I', 'I', 42, 0}) || StartsWith(file, {'M', 'M', 0, 42})) {
        ok = ReadTiffPicture(file, picture);
    } else if (IsPnmHead(file)) {
        ok = ReadPnmPicture(file, picture);
    }
    // A reader can fail after it has set the size and some pixels, as the PNM one does on a bad
    // sample.
    if (!ok) picture = {};
    return ok;
}

}  // namespace quenvail::html
