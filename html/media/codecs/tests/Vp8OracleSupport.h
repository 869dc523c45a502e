/*
 * Runs one VP8 payload through the checked pixel entry or the plane entry and hands back either
 * the result or the failure as text, so a caller can collect findings instead of stopping at the
 * first. The portable flag goes to both entries unchanged. For a pixel comparison, InLayout first
 * brings the reference into the layout that was decoded, since FirstPixelDifference compares raw
 * bytes and knows nothing of channel order.
 */
#pragma once
// What the lossy decoder's oracle tests share: our decoder's pixels and planes in the
// tool runner's forms, with both kernel paths, and the first pixel where two pictures part.

#include <optional>
#include <sstream>
#include <string>

#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "html/media/codecs/tests/WebPTools.h"

namespace quenvail::html::webptest {

// The pointer views the string's own buffer, so it holds only while that string lives unchanged.
inline const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Our picture in the given layout, or the failure's text.
struct TOursDecoded {
    // Empty exactly when decoding failed; only then is the failure text set.
    std::optional<TPixels> pixels;
    std::string failure;
};

inline TOursDecoded DecodeOurs(const std::string& payload, uint8_t layout, bool portable) {
    TVp8Picture picture;
    const TVp8Result result = DecodeVp8Checked(Bytes(payload), payload.size(), layout, picture, {portable});
    TOursDecoded ours;
    // Success without a pixel buffer counts as a failure too.
    if (!result || !picture.pixels) {
        std::ostringstream text;
        text << result;
        ours.failure = text.str();
        return ours;
    }
    TPixels pixels;
    pixels.width = picture.width;
    pixels.height = picture.height;
    pixels.channels = WebPBytesPerPixel(layout);
    // Widening the first factor makes the whole product size_t.
    const size_t size = static_cast<size_t>(picture.width) * picture.height * pixels.channels;
    pixels.bytes.assign(picture.pixels.get(), picture.pixels.get() + size);
    ours.pixels = std::move(pixels);
    return ours;
}

// The failure text is written only when nullopt is returned; on success it keeps its old value.
inline std::optional<TPlanes> DecodeOurPlanes(const std::string& payload, bool portable, std::string& failure) {
    TVp8Planes planes;
    const TVp8Result result = DecodeVp8Planes(Bytes(payload), payload.size(), planes, {portable});
    if (!result) {
        std::ostringstream text;
        text << result;
        failure = text.str();
        return std::nullopt;
    }
    TPlanes ours;
    ours.width = planes.width;
    ours.height = planes.height;
    ours.y = std::move(planes.y);
    ours.u = std::move(planes.u);
    ours.v = std::move(planes.v);
    return ours;
}

// dwebp's RGBA pixels rearranged into a layout's byte order.
inline TPixels InLayout(const TPixels& rgba, uint8_t layout) {
    // Row is the layout, column the source channel (red, green, blue, alpha), value the
    // destination byte; -1 drops the channel. Layout 1 sends red to byte 1 and alpha to byte 0.
    // The layout must be below 5, as nothing here checks it.
    static constexpr int kOrder[5][4] = {{0, 1, 2, 3}, {1, 2, 3, 0}, {2, 1, 0, 3}, {0, 1, 2, -1}, {2, 1, 0, -1}};
    TPixels out;
    out.width = rgba.width;
    out.height = rgba.height;
    out.channels = WebPBytesPerPixel(layout);
    const size_t count = static_cast<size_t>(rgba.width) * rgba.height;
    out.bytes.resize(count * out.channels);
    for (size_t p = 0; p < count; ++p)
        for (int c = 0; c < 4; ++c)
            if (kOrder[layout][c] >= 0) out.bytes[p * out.channels + kOrder[layout][c]] = rgba.bytes[p * 4 + c];
    return out;
}

// "pixel x 3 y 7 byte 1: 17 vs 18", or empty when the pictures are equal.
inline std::string FirstPixelDifference(const TPixels& ours, const TPixels& theirs) {
    if (ours.width != theirs.width || ours.height != theirs.height || ours.channels != theirs.channels)
        return "size " + std::to_string(ours.width) + "x" + std::to_string(ours.height) + "x" +
               std::to_string(ours.channels) + " vs " + std::to_string(theirs.width) + "x" +
               std::to_string(theirs.height) + "x" + std::to_string(theirs.channels);
    for (size_t i = 0; i < ours.bytes.size(); ++i) {
        if (ours.bytes[i] == theirs.bytes[i]) continue;
        // With width 5 and 4 channels, index 153 is pixel 38: x 3, y 7, byte 1.
        const size_t pixel = i / ours.channels;
        return "pixel x " + std::to_string(pixel % ours.width) + " y " + std::to_string(pixel / ours.width) +
               " byte " + std::to_string(i % ours.channels) + ": " + std::to_string(ours.bytes[i]) + " vs " +
               std::to_string(theirs.bytes[i]);
    }
    return {};
}

}  // namespace quenvail::html::webptest
