#pragma once
// The WebP still-picture container: the RIFF chunk walk, the choice of the image chunk
// ("VP8L" before "VP8 "), and the alpha plane of a lossy picture ("ALPH": raw or lossless,
// with its three filters). The public entries DecodeWebP and DecodeWebPWithLayout are
// declared in Glimmet.WebP.Decoder.h; this header holds the steps they are made of.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::html {

// A chunk found by FindRiffChunk: its identifier (the four bytes read little-endian), its
// payload size and where the payload starts inside the caller's buffer.
struct TWebPChunk {
    uint32_t fourCC = 0;
    uint32_t size = 0;
    const uint8_t* payload = nullptr;
};

// The identifier of a four-character chunk name, as FindRiffChunk compares it.
constexpr uint32_t WebPFourCC(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) | static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24;
}

// Searches the top-level chunk list (the bytes after "RIFF", size and "WEBP") from its
// first chunk for fourCC. False when it is missing or a chunk on the way, or the one found,
// runs past the end. Sizes are rounded up to even in 64 bits.
bool FindRiffChunk(const uint8_t* chunkData, uint64_t chunkDataSize, uint32_t fourCC, TWebPChunk& chunk);

// What ParseWebPHeaders found.
enum class TWebPPayloadKind : uint8_t { None = 0, Lossy = 1, Lossless = 2 };

// Checks "RIFF" and "WEBP", reads the alpha flag of a "VP8X" chunk of at least 10 bytes and
// finds the image chunk, "VP8L" first. The payload and the flags are set on every path.
TWebPPayloadKind ParseWebPHeaders(const uint8_t* data, uint64_t size, const uint8_t*& payload, uint64_t& payloadSize,
                                  bool& lossless, bool& alpha);

// Why a file gave no picture, for the checked entry.
enum class TWebPFailKind : uint8_t {
    Ok = 0,
    NotWebP = 1,         // shorter than 12 bytes, or no "RIFF" ... "WEBP"
    NoImageChunk = 2,    // no "VP8 " or "VP8L" chunk that fits in the buffer
    LossyFailed = 3,     // the lossy decoder refused the payload
    LosslessFailed = 4,  // the lossless decoder refused the payload
    BadLayout = 5,       // a layout code above 4
};
using TWebPResult = rtl::TParseResultOf<TWebPFailKind>;

// A picture from the checked entry, with what became of a lossy picture's alpha plane.
struct TWebPPicture {
    std::unique_ptr<uint8_t[]> pixels;
    int32_t width = 0;
    int32_t height = 0;
    bool lossless = false;
    bool alphaMerged = false;  // an "ALPH" plane was decoded into the pixels
};

// DecodeWebPWithLayout with the reason of a failure.
TWebPResult DecodeWebPChecked(std::span<const uint8_t> file, uint8_t layout, TWebPPicture& picture);

// The alpha plane of a lossy frame from an "ALPH" payload (header byte included): width ×
// height bytes, or nil for a plane that is damaged, short or of an unknown compression.
std::unique_ptr<uint8_t[]> DecodeAlphaPlane(const uint8_t* payload, uint64_t size, int32_t width, int32_t height);

// Undo the plane's filter (0 none, 1 horizontal, 2 vertical, 3 gradient) row by row; the
// previous row is the output row above (nil for the first row). Input and output may be the
// same memory.
void UnfilterAlphaRow(int method, const uint8_t* previous, const uint8_t* in, uint8_t* out, int32_t width);
void UnfilterAlphaPlane(int method, const uint8_t* in, uint8_t* out, int32_t width, int32_t height);

}  // namespace quenvail::html
