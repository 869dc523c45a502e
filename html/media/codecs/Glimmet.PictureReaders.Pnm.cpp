// The Netpbm formats: P1 to P6 (bitmap, grey and colour, in text or binary) and P7 (PAM with
// 1 to 4 channels: grey, grey and alpha, RGB, RGB and alpha). Samples up to the maxval
// (1 to 65535; two big-endian bytes above 255) are scaled to 8 bits, v x 255 / maxval
// rounded to the nearest with halves to even, as python's imaging library reads them.
// P1 and P4 write 1 for black.

#include <charconv>
#include <string_view>

#include "html/media/codecs/Glimmet.PictureReaders.h"
#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::html {

namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads header tokens and text samples, skipping white space and comments.
class TPnmText {
public:
    explicit TPnmText(std::span<const uint8_t> file) : file_(file) {}

    // The next token; empty at the end.
    std::string_view Token() {
        SkipSpace();
        const size_t start = pos_;
        while (pos_ < file_.size() && !IsSpace(file_[pos_]) && file_[pos_] != '#') ++pos_;
        return {reinterpret_cast<const char*>(file_.data()) + start, pos_ - start};
    }
    // A decimal number of at most kMaxField; -1 if none.
    int64_t Number() {
        const std::string_view t = Token();
        uint32_t value = 0;
        const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
        if (t.empty() || error != std::errc() || end != t.data() + t.size() || value > kMaxField) return -1;
        return value;
    }
    // One P1 digit, which may stand without white space around it; -1 if none.
    int Bit() {
        SkipSpace();
        if (pos_ >= file_.size() || (file_[pos_] != '0' && file_[pos_] != '1')) return -1;
        return file_[pos_++] - '0';
    }
    // After the header of a binary format: the one white-space byte, then the samples.
    std::span<const uint8_t> BinaryData() {
        if (pos_ >= file_.size()) return {};
        return file_.subspan(pos_ + 1);
    }
    // A PAM header line's rest (the tuple type).
    void SkipLine() {
        while (pos_ < file_.size() && file_[pos_] != '\n') ++pos_;
    }
    std::span<const uint8_t> AfterLine() {
        SkipLine();
        return pos_ < file_.size() ? file_.subspan(pos_ + 1) : std::span<const uint8_t>();
    }

    // Header numbers other than sizes are at most this; sizes get the same cap, far above
    // what the pixel limit lets through in a square.
    static constexpr uint32_t kMaxField = 0x7FFFFFFF;

private:
    void SkipSpace() {
        while (pos_ < file_.size()) {
            if (IsSpace(file_[pos_])) {
                ++pos_;
            } else if (file_[pos_] == '#') {
                while (pos_ < file_.size() && file_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    std::span<const uint8_t> file_;
    size_t pos_ = 0;
};

struct TPnmHeader {
    char kind = 0;
    int64_t width = 0, height = 0, depth = 0, maxval = 1;
};

[[nodiscard]] bool ReadPamHeader(TPnmText& text, TPnmHeader& h) {
    h.depth = -1;
    h.maxval = -1;
    for (;;) {
        const std::string_view key = text.Token();
        if (key.empty()) return false;
        if (key == "ENDHDR") break;
        if (key == "WIDTH") {
            h.width = text.Number();
        } else if (key == "HEIGHT") {
            h.height = text.Number();
        } else if (key == "DEPTH") {
            h.depth = text.Number();
        } else if (key == "MAXVAL") {
            h.maxval = text.Number();
        } else if (key == "TUPLTYPE") {
            text.SkipLine();
        } else {
            return false;
        }
    }
    return h.depth >= 1 && h.depth <= 4;
}

uint8_t Scale(uint32_t v, uint32_t maxval) {
    if (v > maxval) v = maxval;
    const uint32_t scaled = v * 255;
    uint32_t q = scaled / maxval;
    const uint32_t twiceRest = scaled % maxval * 2;
    if (twiceRest > maxval || (twiceRest == maxval && (q & 1) != 0)) ++q;
    return static_cast<uint8_t>(q);
}

// Puts one pixel of channels samples (grey, grey alpha, RGB, RGBA) already scaled.
void Put(uint8_t* d, const uint8_t* s, int64_t channels) {
    const bool colour = channels >= 3;
    d[2] = s[0];
    d[1] = colour ? s[1] : s[0];
    d[0] = colour ? s[2] : s[0];
    d[3] = channels == 2 ? s[1] : channels == 4 ? s[3] : 255;
}

}  // namespace

bool ReadPnmPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture) {
    TPnmText text(file);
    TPnmHeader h;
    const std::string_view magic = text.Token();
    if (magic.size() != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '7') return false;
    h.kind = magic[1];
    const bool bitmap = h.kind == '1' || h.kind == '4';
    std::span<const uint8_t> binary;
    if (h.kind == '7') {
        if (!ReadPamHeader(text, h)) return false;
        binary = text.AfterLine();
    } else {
        h.width = text.Number();
        h.height = text.Number();
        h.maxval = bitmap ? 1 : text.Number();
        h.depth = (h.kind == '3' || h.kind == '6') ? 3 : 1;
        if (h.kind >= '4') binary = text.BinaryData();
    }
    if (h.maxval < 1 || h.maxval > 65535 || !StillPictureSizeAllowed(h.width, h.height)) return false;
    const bool isText = h.kind <= '3';
    const uint64_t sampleBytes = h.maxval > 255 ? 2 : 1;
    const auto pixels = static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height);
    // Binary samples must all be there before anything is allocated.
    const uint64_t needed = h.kind == '4' ? (static_cast<uint64_t>(h.width) + 7) / 8 * static_cast<uint64_t>(h.height)
                                          : pixels * static_cast<uint64_t>(h.depth) * sampleBytes;
    if (!isText && needed > binary.size()) return false;
    // A text sample takes at least two bytes: a digit and a separator (P1: one digit).
    if (isText && pixels * static_cast<uint64_t>(h.depth) > file.size()) return false;
    if (!AllocPixelBuffer(picture.pixels, static_cast<int32_t>(h.width), static_cast<int32_t>(h.height),
                          kMaxStillPicturePixels))
        return false;
    picture.width = static_cast<int32_t>(h.width);
    picture.height = static_cast<int32_t>(h.height);
    const auto maxval = static_cast<uint32_t>(h.maxval);
    rtl::TByteReader in(binary);
    uint8_t* d = picture.pixels.data();
    for (int64_t y = 0; y < h.height; ++y) {
        std::span<const uint8_t> packedRow;
        if (h.kind == '4') packedRow = in.Bytes((static_cast<uint64_t>(h.width) + 7) / 8);
        for (int64_t x = 0; x < h.width; ++x, d += 4) {
            std::array<uint8_t, 4> s{};
            for (int64_t c = 0; c < h.depth; ++c) {
                int64_t v;
                if (h.kind == '1') {
                    v = text.Bit();
                } else if (h.kind == '4') {
                    v = (packedRow[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
                } else if (isText) {
                    v = text.Number();
                } else {
                    v = sampleBytes == 2 ? in.U16BE() : in.U8();
                }
                if (v < 0) return false;
                // Bitmaps: 1 is black.
                s[static_cast<size_t>(c)] = bitmap ? (v != 0 ? 0 : 255) : Scale(static_cast<uint32_t>(v), maxval);
            }
            Put(d, s.data(), h.depth);
        }
    }
    return !in.Failed();
}

}  // namespace quenvail::html
