/*
 * Finds the image chunk of a WebP file held in memory and returns its pixels in the byte order the
 * caller asks for. DecodeWebP and DecodeWebPWithLayout both go through DecodeWebPChecked, which
 * lets ParseWebPHeaders pick the payload and then takes one of two paths. Lossy data is decoded
 * straight into the layout and may get a separate alpha plane merged in; lossless data arrives as
 * R,G,B,A and is reordered in place. Chunk payloads are pointers into the caller's buffer, so that
 * buffer has to stay alive during the decoding.
 */
#include "html/media/codecs/Glimmet.WebP.Container.h"

#include <bit>
#include <cstring>

#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "html/media/codecs/Glimmet.WebP.Lossless.h"
#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::html {
namespace {

constexpr uint32_t kRiff = WebPFourCC("RIFF");
constexpr uint32_t kWebP = WebPFourCC("WEBP");
constexpr uint32_t kVp8x = WebPFourCC("VP8X");
constexpr uint32_t kVp8l = WebPFourCC("VP8L");
constexpr uint32_t kVp8 = WebPFourCC("VP8 ");
constexpr uint32_t kAlph = WebPFourCC("ALPH");
constexpr uint64_t kRiffHeaderSize = 12;
constexpr uint8_t kVp8xAlphaFlag = 0x10;

// Rewrites the lossless decoder's R,G,B,A bytes in another layout (1 to 4) in place: each
// pixel's bytes are read before they are written, and a 3-byte layout only moves bytes
// towards the start (the buffer keeps its larger size).
void ReorderInPlace(uint8_t* pixels, uint64_t count, uint8_t layout) {
    const uint8_t* src = pixels;
    uint8_t* dst = pixels;
    const int bytes = WebPBytesPerPixel(layout);
    for (uint64_t i = 0; i < count; ++i, src += 4, dst += bytes) {
        // With 3 bytes out, pixel 2 is read from bytes 8 to 11 and written to 6 to 8, so byte 8 is
        // both source and target.
        const uint8_t r = src[0], g = src[1], b = src[2], a = src[3];
        switch (layout) {
        case 1: dst[0] = a, dst[1] = r, dst[2] = g, dst[3] = b; break;
        case 2: dst[0] = b, dst[1] = g, dst[2] = r, dst[3] = a; break;
        case 3: dst[0] = r, dst[1] = g, dst[2] = b; break;
        default: dst[0] = b, dst[1] = g, dst[2] = r; break;
        }
    }
}

// Puts plane[i] into byte `at` of each 4-byte pixel. Whole pixels are read and written as
// words (the byte found by its shift in this machine's order), which compilers turn into
// vector code where byte-strided stores would stay one byte at a time.
void MergeAlphaPlane(uint8_t* pixels, const uint8_t* plane, uint64_t count, int at) {
    // For at = 3 the shift is 24 on a little-endian machine and 0 on a big-endian one; both
    // address the pixel's last byte in memory.
    const int shift = 8 * (std::endian::native == std::endian::little ? at : 3 - at);
    const uint32_t keep = ~(uint32_t{0xFF} << shift);
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, pixels + 4 * i, 4);
        pixel = (pixel & keep) | (uint32_t{plane[i]} << shift);
        std::memcpy(pixels + 4 * i, &pixel, 4);
    }
}

// Predicts a sample as left + top - topLeft, held to a byte: 200 + 100 - 30 gives 255, and 10 + 20
// - 50 gives 0.
inline uint8_t ClampedGradient(int left, int top, int topLeft) {
    const int v = left + top - topLeft;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

bool FindRiffChunk(const uint8_t* chunkData, uint64_t chunkDataSize, uint32_t fourCC, TWebPChunk& chunk) {
    chunk = TWebPChunk{};
    if (chunkData == nullptr) return false;
    rtl::TByteReader reader(std::span<const uint8_t>(chunkData, static_cast<size_t>(chunkDataSize)));
    while (reader.Remaining() >= 8) {
        const uint32_t id = reader.U32LE();
        const uint32_t size = reader.U32LE();
        if (id == fourCC) {
            // The chunk sought needs only its own bytes, while a skipped one needs its pad byte
            // too, so a last chunk of odd size without padding is still found.
            if (size > reader.Remaining()) return false;
            chunk = TWebPChunk{id, size, chunkData + reader.Offset()};
            return true;
        }
        const uint64_t padded = uint64_t{size} + (size & 1);  // 64-bit: 0xFFFFFFFF must not wrap
        if (padded > reader.Remaining()) return false;
        reader.Skip(padded);
    }
    return false;
}

// Each search starts again at the first chunk, so the order of the chunks doesn't matter, but one
// whose size runs past the end hides whatever follows it. Without a VP8X chunk alpha stays false.
TWebPPayloadKind ParseWebPHeaders(const uint8_t* data, uint64_t size, const uint8_t*& payload, uint64_t& payloadSize,
                                  bool& lossless, bool& alpha) {
    payload = nullptr;
    payloadSize = 0;
    lossless = alpha = false;
    if (data == nullptr || size < kRiffHeaderSize) return TWebPPayloadKind::None;
    rtl::TByteReader header(std::span<const uint8_t>(data, kRiffHeaderSize));
    const uint32_t riff = header.U32LE();
    header.Skip(4);  // the RIFF size: the buffer's length bounds every search instead
    if (riff != kRiff || header.U32LE() != kWebP) return TWebPPayloadKind::None;

    const uint8_t* chunks = data + kRiffHeaderSize;
    const uint64_t chunksSize = size - kRiffHeaderSize;
    TWebPChunk chunk;
    if (FindRiffChunk(chunks, chunksSize, kVp8x, chunk) && chunk.size >= 10)
        alpha = (chunk.payload[0] & kVp8xAlphaFlag) != 0;
    TWebPPayloadKind kind = TWebPPayloadKind::None;
    if (FindRiffChunk(chunks, chunksSize, kVp8l, chunk)) {
        kind = TWebPPayloadKind::Lossless;
        lossless = true;
    } else if (FindRiffChunk(chunks, chunksSize, kVp8, chunk)) {
        kind = TWebPPayloadKind::Lossy;
    } else {
        return TWebPPayloadKind::None;
    }
    payload = chunk.payload;
    payloadSize = chunk.size;
    return kind;
}

// The filters store differences modulo 256, so the additions are meant to wrap: with method 1 and
// no row above, 5, 3, 254 become 5, 8, 6. Working in place is possible because in[x] is read
// before out[x] is written and the predictions come from finished output. Methods outside 1 to 3
// copy the row.
void UnfilterAlphaRow(int method, const uint8_t* previous, const uint8_t* in, uint8_t* out, int32_t width) {
    if (width <= 0) return;
    switch (method) {
    case 1: {
        // Later rows start from the sample above their first one, not from 0.
        uint8_t left = previous ? previous[0] : 0;
        for (int32_t x = 0; x < width; ++x) out[x] = left = static_cast<uint8_t>(in[x] + left);
        break;
    }
    case 2:
    case 3:
        if (previous == nullptr) {
            uint8_t left = 0;
            for (int32_t x = 0; x < width; ++x) out[x] = left = static_cast<uint8_t>(in[x] + left);
        } else if (method == 2) {
            for (int32_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(in[x] + previous[x]);
        } else {
            // The first column has no left neighbour, so it is predicted from above alone; the
            // loop starts at 1, where previous[x - 1] exists.
            uint8_t left = out[0] = static_cast<uint8_t>(in[0] + previous[0]);
            for (int32_t x = 1; x < width; ++x)
                out[x] = left = static_cast<uint8_t>(in[x] + ClampedGradient(left, previous[x], previous[x - 1]));
        }
        break;
    default:
        if (in != out) std::memmove(out, in, static_cast<size_t>(width));
        break;
    }
}

// Rows must go top to bottom, since the filters predict from the row above in its unfiltered form.
void UnfilterAlphaPlane(int method, const uint8_t* in, uint8_t* out, int32_t width, int32_t height) {
    const uint8_t* previous = nullptr;
    for (int32_t y = 0; y < height; ++y) {
        const uint64_t at = static_cast<uint64_t>(y) * static_cast<uint64_t>(width);
        UnfilterAlphaRow(method, previous, in + at, out + at, width);
        previous = out + at;
    }
}

std::unique_ptr<uint8_t[]> DecodeAlphaPlane(const uint8_t* payload, uint64_t size, int32_t width, int32_t height) {
    if (payload == nullptr || size == 0 || width <= 0 || height <= 0) return nullptr;
    // Bits 0 and 1 of the header byte give the compression, bits 2 and 3 the filter: 0x05 means a
    // lossless plane with filter 1.
    const int compression = payload[0] & 3;
    const int filter = (payload[0] >> 2) & 3;
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (compression == 1) {
        std::unique_ptr<uint8_t[]> plane = DecodeLosslessAlpha(payload, size, width, height);
        if (plane && filter != 0) UnfilterAlphaPlane(filter, plane.get(), plane.get(), width, height);
        return plane;
    }
    // size is at least 1 here, so size - 1 can't wrap. Raw bytes beyond the plane are ignored.
    if (compression != 0 || size - 1 < count) return nullptr;
    // Left uninitialised because the unfiltering writes all count bytes, with filter 0 as a plain
    // copy.
    auto plane = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(count));
    UnfilterAlphaPlane(filter, payload + 1, plane.get(), width, height);
    return plane;
}

TWebPResult DecodeWebPChecked(std::span<const uint8_t> file, uint8_t layout, TWebPPicture& picture) {
    picture = TWebPPicture{};
    const uint8_t* payload = nullptr;
    uint64_t payloadSize = 0;
    bool lossless = false, alpha = false;
    const TWebPPayloadKind kind = ParseWebPHeaders(file.data(), file.size(), payload, payloadSize, lossless, alpha);
    if (kind == TWebPPayloadKind::None) {
        // None has two causes; the signature is tested again to tell them apart.
        const bool webp = file.size() >= kRiffHeaderSize && std::memcmp(file.data(), "RIFF", 4) == 0 &&
                          std::memcmp(file.data() + 8, "WEBP", 4) == 0;
        return webp ? TWebPResult(TWebPFailKind::NoImageChunk, "no image chunk that fits", kRiffHeaderSize)
                    : TWebPResult(TWebPFailKind::NotWebP, "not a RIFF WebP file", 0);
    }
    const uint64_t payloadOffset = static_cast<uint64_t>(payload - file.data());
    picture.lossless = lossless;

    if (kind == TWebPPayloadKind::Lossy) {
        int32_t width = 0, height = 0;
        std::unique_ptr<uint8_t[]> pixels = DecodeVp8Image(payload, payloadSize, layout, width, height);
        // Set before the check for pixels, so that a failed lossy decode can still report a size,
        // which DecodeWebPWithLayout passes on.
        picture.width = width;
        picture.height = height;
        if (!pixels) {
            return layout >= kWebPLayoutCount ? TWebPResult(TWebPFailKind::BadLayout, "unknown pixel layout", 0)
                                              : TWebPResult(TWebPFailKind::LossyFailed, "lossy data refused", payloadOffset);
        }
        TWebPChunk alph;
        // Layouts 3 and 4 have no alpha byte to fill.
        if (alpha && layout != 3 && layout != 4 &&
            FindRiffChunk(file.data() + kRiffHeaderSize, file.size() - kRiffHeaderSize, kAlph, alph)) {
            // A plane that fails leaves the picture opaque.
            if (std::unique_ptr<uint8_t[]> plane = DecodeAlphaPlane(alph.payload, alph.size, width, height)) {
                const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
                // Layout 1 keeps alpha first, layouts 0 and 2 keep it last.
                MergeAlphaPlane(pixels.get(), plane.get(), count, layout == 1 ? 0 : 3);
                picture.alphaMerged = true;
            }
        }
        picture.pixels = std::move(pixels);
        return {};
    }

    // Checked before decoding, as the switch in ReorderInPlace would take an unknown code for
    // layout 4.
    if (layout >= kWebPLayoutCount) return TWebPResult(TWebPFailKind::BadLayout, "unknown pixel layout", 0);
    TLosslessPicture decoded;
    // The decoder's offset counts from the payload; adding payloadOffset makes it a position in
    // the file.
    if (const TLosslessResult res = DecodeLosslessImageChecked(std::span<const uint8_t>(payload, payloadSize), decoded);
        !res)
        return TWebPResult(TWebPFailKind::LosslessFailed, "lossless data refused: " + res.Text(), payloadOffset + res.Offset());
    picture.width = decoded.width;
    picture.height = decoded.height;
    const uint64_t count = static_cast<uint64_t>(decoded.width) * static_cast<uint64_t>(decoded.height);
    // Layout 0 is the order the lossless decoder already delivers.
    if (layout != 0) ReorderInPlace(decoded.rgba.get(), count, layout);
    picture.pixels = std::move(decoded.rgba);
    return {};
}

std::unique_ptr<uint8_t[]> DecodeWebPWithLayout(const uint8_t* data, uint64_t size, uint8_t layout, int32_t& width,
                                                int32_t& height) {
    width = height = 0;
    if (data == nullptr) return nullptr;
    TWebPPicture picture;
    const TWebPResult res = DecodeWebPChecked(std::span<const uint8_t>(data, static_cast<size_t>(size)), layout, picture);
    if (!res) {
        if (!picture.lossless) {
            width = picture.width;  // the lossy path may leave the frame size it read
            height = picture.height;
        }
        return nullptr;
    }
    width = picture.width;
    height = picture.height;
    // The explicit move is needed because a member of a local object isn't moved by a plain
    // return.
    return std::move(picture.pixels);
}

std::unique_ptr<uint8_t[]> DecodeWebP(const uint8_t* data, uint64_t size, int32_t& width, int32_t& height) {
    return DecodeWebPWithLayout(data, size, static_cast<uint8_t>(TWebPPixelLayout::Bgra), width, height);
}

}  // namespace quenvail::html
