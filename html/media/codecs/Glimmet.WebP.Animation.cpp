/*
 * Turns an animated WebP into full-canvas frames. Both decode entries end in
 * DecodeWebPAnimationBytes, which walks the RIFF chunks once and gathers canvas size, loop count
 * and frames in a TWebPAnimation. The VP8X chunk has to come before the first ANMF, because
 * AddFrame needs the canvas size to place a frame. The canvas carries over from frame to frame, so
 * frames are composed in file order, and a bad one ends the walk with the earlier ones kept.
 */
#include "html/media/codecs/Glimmet.WebP.Animation.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "html/media/codecs/Glimmet.CodecInput.h"
#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::html {

namespace {

// 12 bytes of RIFF header, 8 of chunk header and the 4 flag bytes that start the VP8X payload.
constexpr size_t kHeadLength = 24;
constexpr int64_t kMinFileLength = 21;
constexpr int64_t kMaxFileLength = 2147483647;
constexpr uint32_t kAnimationFlag = 0x02;
constexpr uint8_t kAlphaFlag = 0x10;
// The standalone file around a frame's data: RIFF header, VP8X chunk.
constexpr uint64_t kFrameFileOverhead = 30;
// Keeps the wrapped file within kMaxFileLength, so its RIFF size fits the 32-bit field.
constexpr uint64_t kMaxFrameData = kMaxFileLength - kFrameFileOverhead;
constexpr uint8_t kNoBlendFlag = 0x02;
constexpr uint8_t kDisposeFlag = 0x01;

// The low half is read in a statement of its own because the operands of | have no fixed
// evaluation order.
uint32_t U24LE(rtl::TByteReader& in) {
    const uint32_t low = in.U16LE();
    return low | uint32_t{in.U8()} << 16;
}

void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The ANMF header: position (stored halved), size, duration and flags.
struct TAnmfHeader {
    int64_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    int32_t duration = 0;
    uint8_t flags = 0;
};

// Takes 16 bytes: five 3-byte fields and the flags. Width and height are stored less one, so a raw
// 99 means 100; the largest, 0xFFFFFF + 1, still fits an int32_t.
TAnmfHeader ReadAnmfHeader(std::span<const uint8_t> payload) {
    rtl::TByteReader in(payload);
    TAnmfHeader h;
    h.x = int64_t{U24LE(in)} * 2;
    h.y = int64_t{U24LE(in)} * 2;
    h.width = static_cast<int32_t>(U24LE(in) + 1);
    h.height = static_cast<int32_t>(U24LE(in) + 1);
    h.duration = static_cast<int32_t>(U24LE(in));
    h.flags = in.U8();
    return h;
}

// Wraps a frame's chunks (an optional ALPH and its VP8 or VP8L) into a standalone WebP file
// of width x height with the alpha flag set, and decodes it: nil unless it gives exactly
// that size.
// The codec's buffer is drawn from directly, not copied.
[[nodiscard]] std::unique_ptr<uint8_t[]> DecodeFrame(std::span<const uint8_t> data, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || data.empty() || data.size() > kMaxFrameData) return nullptr;
    std::vector<uint8_t> file;
    file.reserve(data.size() + kFrameFileOverhead);
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the first 8 bytes of the file: 100 bytes of data make a 130-byte
    // file and the field holds 122.
    PutLE(file, static_cast<uint32_t>(data.size() + kFrameFileOverhead - 8), 4);
    file.insert(file.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'});
    PutLE(file, 10, 4);
    // ParseWebPHeaders takes alpha from this flag alone; without it a lossy frame's ALPH chunk
    // would be passed over.
    file.insert(file.end(), {kAlphaFlag, 0, 0, 0});
    PutLE(file, static_cast<uint32_t>(width - 1), 3);
    PutLE(file, static_cast<uint32_t>(height - 1), 3);
    file.insert(file.end(), data.begin(), data.end());
    int32_t w = 0, h = 0;
    std::unique_ptr<uint8_t[]> decoded = DecodeWebP(file.data(), file.size(), w, h);
    // AddFrame sizes its pixel span from the ANMF header, so a smaller picture would be read past
    // its end.
    if (!decoded || w != width || h != height) return nullptr;
    return decoded;
}

struct TWebPAnimation {
    bool seenVp8x = false;
    bool animated = false;
    int32_t width = 0, height = 0;
    int32_t loopCount = 0;
    TGlimmetPixelBuffer canvas;
    std::vector<TGlimmetRawAnimFrame> frames;
};

// Composes one ANMF chunk; false ends the walk.
[[nodiscard]] bool AddFrame(std::span<const uint8_t> payload, TWebPAnimation& a, const TGlimmetAnimationLimits& limits) {
    // 17 is the 16-byte header plus at least one byte of frame data.
    if (!a.seenVp8x || !a.animated || payload.size() < 17) return false;
    const TAnmfHeader h = ReadAnmfHeader(payload);
    // Added in 64 bits and checked before x and y are narrowed below; a frame that sticks out is
    // refused, not clipped.
    if (h.x + h.width > a.width || h.y + h.height > a.height) return false;
    if (a.canvas.empty() && !AllocPixelBuffer(a.canvas, a.width, a.height, limits.maxPixels)) return false;
    const std::unique_ptr<uint8_t[]> frame = DecodeFrame(payload.subspan(16), h.width, h.height);
    if (!frame) return false;
    const auto x = static_cast<int32_t>(h.x), y = static_cast<int32_t>(h.y);
    const std::span<const uint8_t> pixels(frame.get(), static_cast<size_t>(h.width) * static_cast<size_t>(h.height) * 4);
    BlendPixelRect(a.canvas, a.width, pixels, x, y, h.width, h.height, (h.flags & kNoBlendFlag) == 0);
    // The frame is stored before the dispose step, which would otherwise wipe it from its own
    // snapshot.
    if (!AppendRawFrame(a.canvas, h.duration, a.frames, limits)) return false;
    if ((h.flags & kDisposeFlag) != 0) ClearPixelRect(a.canvas, a.width, a.height, x, y, h.width, h.height);
    return true;
}

}  // namespace

bool IsAnimatedWebPStream(rtl::TStream& stream) {
    const std::vector<uint8_t> head = PeekStreamBytes(stream, kHeadLength);
    return head.size() == kHeadLength && std::memcmp(head.data(), "RIFF", 4) == 0 &&
           std::memcmp(head.data() + 8, "WEBP", 4) == 0 && std::memcmp(head.data() + 12, "VP8X", 4) == 0 &&
           (head[20] & kAnimationFlag) != 0;
}

bool DecodeWebPAnimationBytes(std::span<const uint8_t> file, TGlimmetRawAnimation& raw,
                              const TGlimmetAnimationLimits& limits) {
    raw = {};
    const auto n = static_cast<int64_t>(file.size());
    if (n < kMinFileLength || n > kMaxFileLength) return false;
    if (std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WEBP", 4) != 0) return false;
    TWebPAnimation a;
    // Offsets and sizes in 64 bits: offset + 8 + size + padding passes 2^31 for a size near it.
    int64_t offset = 12;
    while (offset <= n - 8) {
        rtl::TByteReader in(file.subspan(static_cast<size_t>(offset), 8));
        const std::span<const uint8_t> type = in.Bytes(4);
        // Sizes from 0x80000000 up turn negative here and end the walk.
        const auto size = static_cast<int64_t>(static_cast<int32_t>(in.U32LE()));
        if (size < 0 || size > n - offset - 8) break;
        const std::string_view name(reinterpret_cast<const char*>(type.data()), 4);
        const std::span<const uint8_t> payload = file.subspan(static_cast<size_t>(offset) + 8, static_cast<size_t>(size));
        if (name == "VP8X" && size >= 10 && !a.seenVp8x) {
            rtl::TByteReader p(payload);
            a.animated = (p.U32LE() & kAnimationFlag) != 0;
            a.width = static_cast<int32_t>(U24LE(p) + 1);
            a.height = static_cast<int32_t>(U24LE(p) + 1);
            a.seenVp8x = true;
        } else if (name == "ANIM" && size >= 6) {
            rtl::TByteReader p(payload);
            p.Skip(4);  // the background colour: the canvas starts transparent
            a.loopCount = p.U16LE();
        } else if (name == "ANMF") {
            if (!AddFrame(payload, a, limits)) break;
        }
        // Chunks start at even offsets: a 5-byte payload moves on 8 + 5 + 1 = 14 bytes. If the
        // last pad byte is absent, offset passes n and the loop just ends.
        offset += 8 + size + (size & 1);
    }
    // Reached after a broken walk too: frames completed before the break still count as success.
    if (!a.animated || a.frames.empty()) return false;
    raw.width = a.width;
    raw.height = a.height;
    raw.loopCount = a.loopCount;
    raw.frames = std::move(a.frames);
    return true;
}

bool DecodeWebPAnimation(rtl::TStream& stream, TGlimmetRawAnimation& raw, const TGlimmetAnimationLimits& limits) {
    raw = {};
    TStreamPositionKeeper keeper(stream);
    const int64_t rest = stream.Size() - stream.Position();
    if (rest < kMinFileLength || rest > kMaxFileLength) return false;
    const std::vector<uint8_t> file = ReadRemainingBytes(stream);
    // A short read is refused rather than decoded as a truncated file.
    if (static_cast<int64_t>(file.size()) != rest) return false;
    return DecodeWebPAnimationBytes(file, raw, limits);
}

}  // namespace quenvail::html
