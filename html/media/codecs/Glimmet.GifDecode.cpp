// The GIF block structure: screen descriptor and colour tables, the block loop with its
// extensions, and each image decoded, drawn onto the screen and disposed.

#include "html/media/codecs/Glimmet.GifDecode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "html/media/codecs/Glimmet.CodecInput.h"
#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::html {

namespace {

constexpr std::string_view kGif87 = "GIF87a";
constexpr std::string_view kGif89 = "GIF89a";
constexpr size_t kSignatureSize = 6;

bool IsGifSignature(std::span<const uint8_t> head) {
    if (head.size() < kSignatureSize) return false;
    const std::string_view text(reinterpret_cast<const char*>(head.data()), kSignatureSize);
    return text == kGif87 || text == kGif89;
}

enum class TGifDisposal : int32_t { None = 0, Keep = 1, Background = 2, Previous = 3 };

using TGifPalette = std::array<uint8_t, 256 * 3>;  // red, green, blue; missing entries 0

// The decoder's state while it reads one file.
struct TGlimmetGifContext {
    int32_t width = 0;   // logical screen, the canvas
    int32_t height = 0;
    bool hasGlobalTable = false;
    TGifPalette globalTable{};
    int32_t loopCount = 1;
    TGlimmetPixelBuffer canvas;
    TGlimmetPixelBuffer saved;  // the canvas before an image with disposal 3
    // The pending graphic control; it applies to the next image only.
    bool hasControl = false;
    int32_t delay = 0;
    int32_t disposal = 0;
    int32_t transparentIndex = -1;
    std::vector<uint8_t> lzwData;  // reused between images
    std::vector<uint8_t> indices;

    void ForgetControl() {
        hasControl = false;
        delay = 0;
        disposal = 0;
        transparentIndex = -1;
    }
};

// A colour table of 2^(size bits + 1) entries; false on a short read.
bool ReadColourTable(rtl::TByteReader& in, uint8_t packed, TGifPalette& table) {
    table.fill(0);
    const uint64_t bytes = (uint64_t{1} << ((packed & 7) + 1)) * 3;
    const std::span<const uint8_t> entries = in.Bytes(bytes);
    if (in.Failed()) return false;
    std::memcpy(table.data(), entries.data(), entries.size());
    return true;
}

// Skips sub-blocks up to and including the zero-length one; a cut file just ends them.
void SkipSubBlocks(rtl::TByteReader& in) {
    while (in.Remaining() > 0) {
        const uint8_t length = in.U8();
        if (length == 0) return;
        in.Skip(length);
    }
}

void ReadGraphicControl(rtl::TByteReader& in, TGlimmetGifContext& gif) {
    const uint8_t size = in.U8();
    if (in.Failed()) return;
    if (size != 4) {
        in.Skip(size);
        SkipSubBlocks(in);
        return;
    }
    const uint8_t packed = in.U8();
    const uint16_t delay = in.U16LE();
    const uint8_t transparent = in.U8();
    in.U8();  // the block terminator, whatever its value
    if (in.Failed()) return;
    gif.hasControl = true;
    gif.disposal = (packed >> 2) & 7;
    gif.delay = int32_t{delay} * 10;
    gif.transparentIndex = (packed & 1) != 0 ? transparent : -1;
}

void ReadApplication(rtl::TByteReader& in, TGlimmetGifContext& gif) {
    constexpr std::string_view kLooping = "NETSCAPE2.0";
    const uint8_t size = in.U8();
    if (in.Failed()) return;
    if (size != kLooping.size()) {
        in.Skip(size);
        SkipSubBlocks(in);
        return;
    }
    const std::span<const uint8_t> name = in.Bytes(size);
    if (in.Failed()) return;
    if (std::string_view(reinterpret_cast<const char*>(name.data()), name.size()) != kLooping) {
        SkipSubBlocks(in);
        return;
    }
    while (in.Remaining() > 0) {
        const uint8_t length = in.U8();
        if (length == 0) return;
        const std::span<const uint8_t> block = in.Bytes(length);
        if (in.Failed()) return;
        if (length == 3 && block[0] == 1) gif.loopCount = block[1] | block[2] << 8;
    }
}

void ReadExtension(rtl::TByteReader& in, TGlimmetGifContext& gif) {
    const uint8_t label = in.U8();
    if (in.Failed()) return;
    switch (label) {
    case 0xF9: ReadGraphicControl(in, gif); break;
    case 0xFF: ReadApplication(in, gif); break;
    default: SkipSubBlocks(in); break;
    }
}

// The image's data sub-blocks, concatenated; a cut file keeps the whole sub-blocks before
// the cut.
void ReadSubBlocks(rtl::TByteReader& in, std::vector<uint8_t>& data) {
    data.clear();
    while (in.Remaining() > 0) {
        const uint8_t length = in.U8();
        if (length == 0 || in.Remaining() < length) return;
        const std::span<const uint8_t> block = in.Bytes(length);
        data.insert(data.end(), block.begin(), block.end());
    }
}

struct TGifImage {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
};

// Writes the decoded indices onto the canvas, clipped to the screen; the transparent index
// leaves the canvas pixel as it was.
void DrawImage(TGlimmetGifContext& gif, const TGifImage& image, const TGifPalette& palette, int32_t transparent) {
    const std::vector<int32_t> rowMap = image.interlaced ? GifInterlaceRowMap(image.height) : std::vector<int32_t>();
    const int64_t firstColumn = std::max<int64_t>(0, -int64_t{image.left});
    const int64_t endColumn = std::min<int64_t>(image.width, int64_t{gif.width} - image.left);
    if (firstColumn >= endColumn) return;
    // Each entry once as the canvas's four bytes, blue, green, red, alpha, so that a pixel is
    // one copy.
    std::array<std::array<uint8_t, 4>, 256> colours{};
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = {palette[i * 3 + 2], palette[i * 3 + 1], palette[i * 3], 255};
    for (int32_t r = 0; r < image.height; ++r) {
        const int64_t row = int64_t{image.top} + (image.interlaced ? rowMap[static_cast<size_t>(r)] : r);
        if (row < 0 || row >= gif.height) continue;
        const uint8_t* src = gif.indices.data() + int64_t{r} * image.width;
        // The image's column 0 lies at this canvas pixel (left of the row when left < 0).
        const int64_t rowStart = row * gif.width + image.left;
        for (int64_t c = firstColumn; c < endColumn; ++c) {
            const uint8_t index = src[c];
            if (index == transparent) continue;
            std::memcpy(gif.canvas.data() + (rowStart + c) * 4, colours[index].data(), 4);
        }
    }
}

// One image, from its descriptor on. False ends the decoding.
bool ReadImage(rtl::TByteReader& in, TGlimmetGifContext& gif, std::vector<TGlimmetRawAnimFrame>& frames,
               const TGlimmetAnimationLimits& limits) {
    TGifImage image;
    image.left = in.U16LE();
    image.top = in.U16LE();
    image.width = in.U16LE();
    image.height = in.U16LE();
    const uint8_t packed = in.U8();
    if (in.Failed()) return false;
    const bool hasLocalTable = (packed & 0x80) != 0;
    image.interlaced = (packed & 0x40) != 0;

    if (image.width == 0 || image.height == 0) {
        // Nothing to draw; the pending control is used up all the same.
        if (hasLocalTable) in.Skip((uint64_t{1} << ((packed & 7) + 1)) * 3);
        in.U8();
        if (in.Failed()) return false;
        SkipSubBlocks(in);
        gif.ForgetControl();
        return true;
    }
    if (int64_t{image.width} * image.height > limits.maxPixels) return false;

    TGifPalette localTable;
    const TGifPalette* palette = &gif.globalTable;
    if (hasLocalTable) {
        if (!ReadColourTable(in, packed, localTable)) return false;
        palette = &localTable;
    } else if (!gif.hasGlobalTable) {
        return false;
    }

    const uint8_t minCodeSize = in.U8();
    if (in.Failed()) return false;
    ReadSubBlocks(in, gif.lzwData);
    gif.indices.assign(static_cast<size_t>(int64_t{image.width} * image.height), 0);
    if (!DecodeGifLzw(gif.lzwData, minCodeSize, gif.indices)) return false;

    const int32_t disposal = gif.hasControl ? gif.disposal : 0;
    const int32_t transparent = gif.hasControl ? gif.transparentIndex : -1;
    if (disposal == static_cast<int32_t>(TGifDisposal::Previous)) CopyPixelBuffer(gif.canvas, gif.saved);
    DrawImage(gif, image, *palette, transparent);
    if (!AppendRawFrame(gif.canvas, gif.delay, frames, limits)) return false;

    if (disposal == static_cast<int32_t>(TGifDisposal::Background)) {
        ClearPixelRect(gif.canvas, gif.width, gif.height, image.left, image.top, image.width, image.height);
    } else if (disposal == static_cast<int32_t>(TGifDisposal::Previous)) {
        RestorePixelBuffer(gif.canvas, gif.saved);
    }
    gif.ForgetControl();
    return true;
}

}  // namespace

bool IsGifStream(rtl::TStream& stream) { return IsGifSignature(PeekStreamBytes(stream, kSignatureSize)); }

bool DecodeGifBytes(std::span<const uint8_t> file, TGlimmetRawAnimation& raw, uint64_t& used,
                    const TGlimmetAnimationLimits& limits) {
    raw = {};
    used = 0;
    rtl::TByteReader in(file);
    if (!IsGifSignature(in.Bytes(kSignatureSize))) return false;
    TGlimmetGifContext gif;
    gif.width = in.U16LE();
    gif.height = in.U16LE();
    const uint8_t packed = in.U8();
    in.Skip(2);  // background colour index and aspect ratio: the canvas starts transparent
    if (in.Failed()) return false;
    if ((packed & 0x80) != 0) {
        if (!ReadColourTable(in, packed, gif.globalTable)) return false;
        gif.hasGlobalTable = true;
    }
    if (!AllocPixelBuffer(gif.canvas, gif.width, gif.height, limits.maxPixels)) return false;

    std::vector<TGlimmetRawAnimFrame> frames;
    bool more = true;
    while (more && in.Remaining() > 0) {
        switch (in.U8()) {
        case 0x00: break;
        case 0x21: ReadExtension(in, gif); break;
        case 0x2C: more = ReadImage(in, gif, frames, limits); break;
        default: more = false; break;  // the trailer, or bytes that are no block
        }
    }
    used = in.Failed() ? file.size() : in.Offset();
    if (frames.empty()) return false;
    raw.width = gif.width;
    raw.height = gif.height;
    raw.loopCount = gif.loopCount;
    raw.frames = std::move(frames);
    return true;
}

bool DecodeGifAnimation(rtl::TStream& stream, TGlimmetRawAnimation& raw, const TGlimmetAnimationLimits& limits) {
    raw = {};
    if (!IsGifStream(stream)) return false;
    const int64_t start = stream.Position();
    const std::vector<uint8_t> file = ReadRemainingBytes(stream);
    uint64_t used = 0;
    const bool ok = DecodeGifBytes(file, raw, used, limits);
    stream.SetPosition(start + static_cast<int64_t>(used));
    return ok;
}

}  // namespace quenvail::html
