/*
 * Walks the chunks of an animated PNG held in memory and composes its frames on one canvas, with a
 * full snapshot per frame. DecodeApngAnimation reads the stream into a buffer for DecodeApngBytes,
 * whose loop gives each chunk to ReadChunk. A frame opens at its fcTL, gathers compressed data,
 * and is decoded by DecodeFrame only when the next fcTL or IEND arrives. Canvas, palette, pending
 * frame and finished snapshots are shared through one TGlimmetApngContext, so chunks must be
 * handled in file order. IsAnimatedPngStream is a separate look ahead that decodes no pixels.
 */
#include "html/media/codecs/Glimmet.ApngDecode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "html/media/codecs/Glimmet.CodecInput.h"
#include "html/media/codecs/Glimmet.PngImageData.h"
#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::html {

namespace {

constexpr std::array<uint8_t, 8> kPngSignature{137, 80, 78, 71, 13, 10, 26, 10};
// Bounds the search in IsAnimatedPngStream: an acTL that is the 33rd chunk is no longer found.
constexpr int kChunksBeforeAnimation = 32;

bool IsPngSignature(std::span<const uint8_t> head) {
    // The size test comes first because std::equal would read past the end of a shorter head.
    return head.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), head.begin());
}

std::string_view ChunkType(std::span<const uint8_t> type) {
    // A view into the caller's bytes, not a copy: it is valid only until that buffer is refilled.
    return {reinterpret_cast<const char*>(type.data()), type.size()};
}

enum class TApngDispose : uint8_t { None = 0, Background = 1, Previous = 2 };
enum class TApngBlend : uint8_t { Source = 0, Over = 1 };

// The fields of the latest fcTL. Parsing ensures only a positive frame size; whether the rectangle
// lies on the canvas is tested in DecodeFrame, and the two operation bytes are kept raw, so they
// may hold values outside the enums.
struct TGlimmetApngFrameControl {
    int32_t frameWidth = 0, frameHeight = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t delayMs = 0;
    uint8_t disposeOp = 0;
    uint8_t blendOp = 0;
};

// The decoder's state for one file.
struct TGlimmetApngContext {
    bool hasHeader = false;
    int32_t width = 0, height = 0;
    TGlimmetPngFormat format;
    int32_t numPlays = 0;
    bool defaultIsFrame = false;  // an fcTL came before the first IDAT
    bool limitHit = false;        // a snapshot was refused
    // Carries the composed picture from one frame to the next; saved holds its state from before a
    // frame whose disposal is Previous.
    TGlimmetPixelBuffer canvas;
    TGlimmetPixelBuffer saved;
    // The pending frame.
    bool pending = false;
    // Stays true until the first frame has been composed, and is cleared when the following fcTL
    // arrives.
    bool firstFrame = true;
    TGlimmetApngFrameControl control;
    std::vector<uint8_t> data;  // its compressed data
    TGlimmetPixelBuffer region;  // its decoded pixels, memory kept from frame to frame
    TGlimmetPngWorkBuffers work;
    bool seenIdat = false;
    bool seenActl = false;
    uint32_t frameCount = 0;
    std::vector<TGlimmetRawAnimFrame> frames;
};

[[nodiscard]] bool ParseHeader(std::span<const uint8_t> chunk, TGlimmetApngContext& png) {
    // 13 bytes are two 4-byte sizes and five single bytes.
    if (chunk.size() < 13) return false;
    rtl::TByteReader in(chunk);
    const auto width = static_cast<int32_t>(in.U32BE());
    const auto height = static_cast<int32_t>(in.U32BE());
    const uint8_t depth = in.U8();
    const uint8_t colorType = in.U8();
    in.Skip(2);  // compression and filter methods: there is only one of each
    const uint8_t interlace = in.U8();
    // Sizes of 2^31 and more turn negative in the casts above, so the test for <= 0 refuses them
    // too.
    if (width <= 0 || height <= 0 || interlace != 0 || !IsValidPngSampleFormat(colorType, depth)) return false;
    png.width = width;
    png.height = height;
    png.format.bitDepth = depth;
    png.format.colorType = colorType;
    return true;
}

[[nodiscard]] bool ParseFrameControl(std::span<const uint8_t> chunk, TGlimmetApngFrameControl& control) {
    // 26 bytes: the sequence number, four 4-byte rectangle values, two 2-byte delay parts and two
    // operation bytes. A delay of 1/30 gives 1000 / 30 = 33 ms, and 5/0 counts as 5/100, which is
    // 50 ms.
    if (chunk.size() < 26) return false;
    rtl::TByteReader in(chunk);
    in.Skip(4);  // sequence number, not checked
    control.frameWidth = static_cast<int32_t>(in.U32BE());
    control.frameHeight = static_cast<int32_t>(in.U32BE());
    control.offsetX = static_cast<int32_t>(in.U32BE());
    control.offsetY = static_cast<int32_t>(in.U32BE());
    const uint16_t delayNum = in.U16BE();
    const uint16_t delayDen = in.U16BE();
    control.disposeOp = in.U8();
    control.blendOp = in.U8();
    // A denominator of 0 means hundredths of a second.
    control.delayMs = static_cast<int32_t>(int64_t{delayNum} * 1000 / (delayDen == 0 ? 100 : delayDen));
    return control.frameWidth > 0 && control.frameHeight > 0;
}

// Decodes the pending frame and composes it; false fails the whole file.
[[nodiscard]] bool DecodeFrame(TGlimmetApngContext& png, const TGlimmetAnimationLimits& limits) {
    const TGlimmetApngFrameControl& c = png.control;
    // Compared by subtraction, as offset plus size could overflow an int32_t. On a canvas 100
    // wide, a frame 40 wide fits at offset 60 (100 - 40 >= 60) but not at 61.
    const bool fits = c.offsetX >= 0 && c.offsetY >= 0 && c.frameWidth <= png.width &&
                      png.width - c.frameWidth >= c.offsetX && c.frameHeight <= png.height &&
                      png.height - c.frameHeight >= c.offsetY;
    // An empty canvas means no IHDR came before this frame; empty data means its fcTL was followed
    // by no usable image data.
    if (!fits || png.data.empty() || png.canvas.empty()) return false;
    TGlimmetPixelBuffer& region = png.region;
    if (!DecodePngImageData(png.data, c.frameWidth, c.frameHeight, png.format, region, png.work, limits.maxPixels))
        return false;

    uint8_t dispose = c.disposeOp;
    // Nothing to go back to before the first frame: its region is cleared instead.
    if (dispose == static_cast<uint8_t>(TApngDispose::Previous) && png.firstFrame)
        dispose = static_cast<uint8_t>(TApngDispose::Background);
    // Must run before the blend, since the copy has to show the canvas without this frame.
    if (dispose == static_cast<uint8_t>(TApngDispose::Previous)) CopyPixelBuffer(png.canvas, png.saved);
    BlendPixelRect(png.canvas, png.width, region, c.offsetX, c.offsetY, c.frameWidth, c.frameHeight,
                   c.blendOp == static_cast<uint8_t>(TApngBlend::Over));
    // The snapshot is taken between blend and disposal: disposal only prepares the canvas for the
    // next frame and must not show in this one.
    if (!AppendRawFrame(png.canvas, c.delayMs, png.frames, limits)) {
        // A refused snapshot is no failure: the caller stops the walk and the frames already
        // stored are kept.
        png.limitHit = true;
        return true;
    }
    if (dispose == static_cast<uint8_t>(TApngDispose::Background)) {
        ClearPixelRect(png.canvas, png.width, png.height, c.offsetX, c.offsetY, c.frameWidth, c.frameHeight);
    } else if (dispose == static_cast<uint8_t>(TApngDispose::Previous)) {
        RestorePixelBuffer(png.canvas, png.saved);
    }
    return true;
}

// Stop ends the walk and keeps the finished frames; Fail makes DecodeApngBytes return false
// whatever was decoded before.
enum class TChunkStep : uint8_t { Next, Stop, Fail };

TChunkStep ReadChunk(std::string_view type, std::span<const uint8_t> chunk, TGlimmetApngContext& png,
                     const TGlimmetAnimationLimits& limits) {
    if (type == "IHDR") {
        // A second header would change the canvas under the frames already made.
        if (png.hasHeader || !ParseHeader(chunk, png)) return TChunkStep::Fail;
        if (!AllocPixelBuffer(png.canvas, png.width, png.height, limits.maxPixels)) return TChunkStep::Fail;
        png.hasHeader = true;
    } else if (type == "PLTE") {
        ReadPngPalette(chunk, png.format);
    } else if (type == "tRNS") {
        ReadPngTransparency(chunk, png.format);
    } else if (type == "acTL") {
        if (chunk.size() < 8) return TChunkStep::Fail;
        rtl::TByteReader in(chunk);
        png.frameCount = in.U32BE();
        png.numPlays = static_cast<int32_t>(in.U32BE());
        png.seenActl = true;
    } else if (type == "fcTL") {
        // A new fcTL is the end mark of the frame before it, which is decoded now that its data is
        // complete.
        if (png.pending) {
            if (!DecodeFrame(png, limits)) return TChunkStep::Fail;
            if (png.limitHit) return TChunkStep::Stop;
            png.firstFrame = false;
            png.pending = false;
            // Without this the next frame's data would be appended to the compressed data of this
            // one.
            png.data.clear();
        }
        // Overwrites png.control, so it has to follow the DecodeFrame call above, which still
        // reads the old frame's rectangle and operations.
        if (!ParseFrameControl(chunk, png.control)) return TChunkStep::Fail;
        png.pending = true;
        if (!png.seenIdat) png.defaultIsFrame = true;
    } else if (type == "IDAT") {
        png.seenIdat = true;
        // A default image outside the animation is not decoded.
        if (png.pending && png.defaultIsFrame) png.data.insert(png.data.end(), chunk.begin(), chunk.end());
    } else if (type == "fdAT") {
        // The first 4 bytes of an fdAT are its sequence number; the rest continues the frame's
        // data just as an IDAT would.
        if (png.pending && chunk.size() > 4) png.data.insert(png.data.end(), chunk.begin() + 4, chunk.end());
    } else if (type == "IEND") {
        // No fcTL follows the last frame, so IEND completes it.
        if (png.pending && !DecodeFrame(png, limits)) return TChunkStep::Fail;
        return TChunkStep::Stop;
    }
    // Chunk types not named above are passed over.
    return TChunkStep::Next;
}

}  // namespace

bool IsAnimatedPngStream(rtl::TStream& stream) {
    // Restores the position on every return below, so a decoder can start from the same place.
    TStreamPositionKeeper keeper(stream);
    std::array<uint8_t, 8> head{};
    if (stream.Read(head.data(), head.size()) != head.size() || !IsPngSignature(head)) return false;
    const int64_t size = stream.Size();
    for (int i = 0; i < kChunksBeforeAnimation; ++i) {
        // The 8 bytes of head now serve as the chunk header: 4 of length, 4 of type.
        if (stream.Read(head.data(), head.size()) != head.size()) return false;
        rtl::TByteReader in(head);
        const uint32_t length = in.U32BE();
        const std::string_view type = ChunkType(in.Bytes(4));
        if (type == "acTL") return true;
        if (type == "IDAT" || type == "IEND") return false;
        // The chunk and its CRC; a chunk that runs past the end ends the search.
        const int64_t next = stream.Position() + int64_t{length} + 4;
        // For an IHDR right after the signature, the position is 16 and the length 13, so next is
        // 16 + 13 + 4 = 33. The sum is 64-bit, so a huge length cannot wrap round to a small
        // position.
        if (next > size) return false;
        stream.SetPosition(next);
    }
    return false;
}

bool DecodeApngBytes(std::span<const uint8_t> file, TGlimmetRawAnimation& raw, const TGlimmetAnimationLimits& limits) {
    raw = {};
    rtl::TByteReader in(file);
    if (!IsPngSignature(in.Bytes(kPngSignature.size()))) return false;
    TGlimmetApngContext png;
    for (;;) {
        const uint32_t length = in.U32BE();
        const std::span<const uint8_t> type = in.Bytes(4);
        // Leaving the loop here drops a frame still pending, as its data may be incomplete; those
        // composed earlier are still returned.
        if (in.Failed() || length > in.Remaining()) break;  // a cut file
        const std::span<const uint8_t> chunk = in.Bytes(length);
        const TChunkStep step = ReadChunk(ChunkType(type), chunk, png, limits);
        if (step == TChunkStep::Fail) return false;
        if (step == TChunkStep::Stop) break;
        in.Skip(4);  // the CRC, not checked
    }
    // A plain PNG without acTL ends here, even if fcTL chunks produced frames.
    if (!png.seenActl || png.frames.empty()) return false;
    // The count in acTL only cuts: with 3 announced and 5 decoded, 3 remain; with 5 announced and
    // 3 decoded, all 3 stay. A count of 0 cuts nothing.
    if (png.frameCount > 0 && png.frameCount < png.frames.size()) png.frames.resize(png.frameCount);
    raw.width = png.width;
    raw.height = png.height;
    raw.loopCount = png.numPlays;
    raw.frames = std::move(png.frames);
    return true;
}

bool DecodeApngAnimation(rtl::TStream& stream, TGlimmetRawAnimation& raw, const TGlimmetAnimationLimits& limits) {
    raw = {};
    const std::vector<uint8_t> head = PeekStreamBytes(stream, kPngSignature.size());
    // The peek put the position back, so the bytes read next begin with the signature again, as
    // DecodeApngBytes expects.
    if (!IsPngSignature(head)) return false;
    return DecodeApngBytes(ReadRemainingBytes(stream), raw, limits);
}

}  // namespace quenvail::html
