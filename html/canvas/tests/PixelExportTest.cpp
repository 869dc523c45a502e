// PNG and BMP export of premultiplied pixels, read back by an independent decoder (PIL run
// by /usr/bin/python3).

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <sstream>

#include "html/canvas/Glimmet.PixelExport.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

// Prints format, mode, width and height, then R G B A of every step-th pixel (row by row,
// one pixel a line).
constexpr const char* kReadPixels = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
print(im.format, im.mode, im.size[0], im.size[1])
im = im.convert('RGBA')
for p in list(im.getdata())[::int(sys.argv[2])]:
    print(*p)
)";

// What the script printed about one image. Format and mode describe the file as stored, while the
// pixels come after conversion to RGBA, so a BMP also yields four channels.
struct TDecoded {
    std::string format, mode;
    int width = 0, height = 0;
    std::vector<std::array<int, 4>> pixels;  // R, G, B, A
};

// Writes the bytes to a temporary folder, runs the script on them and parses what it prints. A
// failed run is noted with EXPECT, since a function that returns a value cannot use ASSERT;
// callers therefore check pixels.size() before they index.
TDecoded ReadBack(const std::vector<uint8_t>& file, const char* suffix, int step = 1) {
    testsupport::TempFolder folder("qv-export");
    const std::string name = folder / (std::string("image") + suffix);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    const auto result = testsupport::RunProcess({testsupport::kPython3, "-c", kReadPixels, name, std::to_string(step)});
    TDecoded decoded;
    EXPECT_TRUE(result.Ok()) << result.Describe();
    std::istringstream in(result.out);
    in >> decoded.format >> decoded.mode >> decoded.width >> decoded.height;
    // A pixel is stored when all four numbers were read, so the end of the output or a broken line
    // ends the loop.
    std::array<int, 4> p{};
    while (in >> p[0] >> p[1] >> p[2] >> p[3]) decoded.pixels.push_back(p);
    return decoded;
}

std::vector<uint8_t> Png(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t stride) {
    rtl::TMemoryStream stream;
    EXPECT_TRUE(WritePixelsAsPng(stream, pixels.data(), width, height, stride));
    return stream.Bytes();
}

// Reads a big-endian 32-bit number, as PNG stores them: 0, 0, 1, 2 gives 258. There is no bounds
// check, so b must hold at least at + 4 bytes.
uint32_t U32BE(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(PixelExport, PngChunksAreWellFormed) {
    const std::vector<uint8_t> pixels(3 * 2 * 4, 0x80);
    const auto png = Png(pixels, 3, 2, 12);
    // The least possible size: the 8-byte signature, IHDR with 13 bytes of data and 12 of framing,
    // then an IDAT and an IEND of 12 bytes each even when empty.
    ASSERT_GE(png.size(), 8u + 25 + 12 + 12);
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    std::vector<std::string> types;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so the step is 12 +
    // length. IHDR starts at 8 with length 13, which puts the next chunk at 33. Both size checks
    // come before the reads they cover.
    for (size_t at = 8; at < png.size();) {
        ASSERT_LE(at + 12, png.size());
        const uint32_t length = U32BE(png, at);
        ASSERT_LE(at + 12 + length, png.size());
        types.emplace_back(png.begin() + at + 4, png.begin() + at + 8);
        // A PNG chunk's CRC covers the type and the data but not the length field, hence the start
        // at + 4 and the count length + 4.
        const uLong crc = crc32(0, png.data() + at + 4, length + 4);
        EXPECT_EQ(U32BE(png, at + 8 + length), crc) << types.back();
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // The data of IHDR begins at 16: 8 bytes of signature, 4 of length and 4 of type.
    EXPECT_EQ(U32BE(png, 16), 3u);  // width
    EXPECT_EQ(U32BE(png, 20), 2u);  // height
    EXPECT_EQ(png[24], 8);          // bits per channel
    EXPECT_EQ(png[25], 6);          // RGBA
}

// Every alpha 1..254 and a spread of colours at or below it: the straight value read back
// lies within 1 of colour x 255 / alpha.
TEST(PixelExport, PngStraightAlphaAcrossEveryAlpha) {
    // 254 columns give alpha x + 1 = 1..254; the next test covers 0 and 255.
    const int32_t width = 254, height = 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int a = x + 1;
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[3] = static_cast<uint8_t>(a);
            // Premultiplied colours must not exceed their alpha. For a = 100 the four rows give
            // red 0, 33, 66 and 100.
            p[2] = static_cast<uint8_t>(a * y / 3);        // red: 0 .. a
            p[1] = static_cast<uint8_t>(a / 2);            // green
            p[0] = static_cast<uint8_t>(a - (a > 0 ? 1 : 0));  // blue
        }
    const TDecoded d = ReadBack(Png(pixels, width, height, width * 4), ".png");
    ASSERT_EQ(d.format, "PNG");
    EXPECT_EQ(d.mode, "RGBA");
    ASSERT_EQ(d.pixels.size(), static_cast<size_t>(width * height));
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t* p = &pixels[static_cast<size_t>(i) * 4];
        const double a = p[3];
        // Source bytes run B, G, R, A, so the indices are turned round to match the decoder's R,
        // G, B. Red 33 at alpha 100 is exactly 84.15, and the tolerance accepts 84 or 85.
        const double exact[3] = {p[2] * 255.0 / a, p[1] * 255.0 / a, p[0] * 255.0 / a};
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(d.pixels[i][c], std::min(255.0, exact[c]), 1.0) << "pixel " << i << " channel " << c;
        ASSERT_EQ(d.pixels[i][3], p[3]);
    }
}

TEST(PixelExport, PngKeepsOpaqueAndTransparentPixelsAndSkipsStridePadding) {
    // 2 x 2 with 4 bytes of padding per row, filled with junk that must not show.
    const std::vector<uint8_t> pixels = {
        10, 20, 30, 255, 0, 0, 0, 0,      0xEE, 0xEE, 0xEE, 0xEE,
        5, 6, 7, 0,      64, 64, 64, 128, 0xEE, 0xEE, 0xEE, 0xEE,
    };
    // The stride of 12 is 2 pixels x 4 bytes plus the 4 of padding. Were the padding taken for
    // pixels, the second row would start with 0xEE.
    const TDecoded d = ReadBack(Png(pixels, 2, 2, 12), ".png");
    ASSERT_EQ(d.width, 2);
    ASSERT_EQ(d.height, 2);
    ASSERT_EQ(d.pixels.size(), 4u);
    EXPECT_EQ(d.pixels[0], (std::array<int, 4>{30, 20, 10, 255}));
    EXPECT_EQ(d.pixels[1], (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(d.pixels[2], (std::array<int, 4>{7, 6, 5, 0}));  // alpha 0: as it is
    EXPECT_EQ(d.pixels[3], (std::array<int, 4>{128, 128, 128, 128}));  // (64 x 255 + 64) / 128
}

TEST(PixelExport, LargePngSpansSeveralDataChunks) {
    // Incompressible content: more than one output buffer of deflated data.
    const int32_t side = 200;
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4);
    // A linear congruential generator with a fixed seed, so each run gets the same bytes. The
    // state wraps at 32 bits by design, and its lowest 8 bits are left out because they repeat
    // with a short period.
    uint32_t state = 12345;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        state = state * 1103515245 + 12345;
        pixels[i] = static_cast<uint8_t>(state >> 24);
        pixels[i + 1] = static_cast<uint8_t>(state >> 16);
        pixels[i + 2] = static_cast<uint8_t>(state >> 8);
        // Opaque pixels need no division by alpha, so the colours below can be compared exactly.
        pixels[i + 3] = 255;
    }
    const auto png = Png(pixels, side, side, side * 4);
    // The bound is 131072 bytes, against 160000 bytes of raw pixels; content that deflated well
    // would fall below it.
    EXPECT_GT(png.size(), 2 * 65536u);
    const int step = 97;
    const TDecoded d = ReadBack(png, ".png", step);
    // Rounded up, because the slice starts with pixel 0: 40000 pixels at step 97 give 413 samples,
    // the last being pixel 412 x 97 = 39964.
    ASSERT_EQ(d.pixels.size(), static_cast<size_t>((side * side + step - 1) / step));
    for (size_t k = 0; k < d.pixels.size(); ++k) {
        const size_t i = k * step * 4;
        ASSERT_EQ(d.pixels[k], (std::array<int, 4>{pixels[i + 2], pixels[i + 1], pixels[i], 255})) << k;
    }
}

TEST(PixelExport, BmpOfTwoByOneIs62BytesThatPilReads) {
    const std::vector<uint8_t> pixels = {10, 20, 30, 255, 40, 50, 60, 255};
    rtl::TMemoryStream stream;
    ASSERT_TRUE(WritePixelsAsBmp(stream, pixels.data(), 2, 1, 8));
    const auto bmp = stream.Bytes();
    // 54 bytes of headers and 2 pixels x 4 bytes make 62. That fits in one byte, so checking the
    // lowest byte of the size field is enough here.
    ASSERT_EQ(bmp.size(), 62u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bmp[2], 62);   // file size, little-endian
    EXPECT_EQ(bmp[10], 54);  // pixels start
    EXPECT_EQ(bmp[28], 32);  // bits per pixel
    EXPECT_EQ(bmp[34], 8);   // image size
    const TDecoded d = ReadBack(bmp, ".bmp");
    EXPECT_EQ(d.format, "BMP");
    ASSERT_EQ(d.pixels.size(), 2u);
    EXPECT_EQ(d.pixels[0][0], 30);
    EXPECT_EQ(d.pixels[0][1], 20);
    EXPECT_EQ(d.pixels[0][2], 10);
    EXPECT_EQ(d.pixels[1][0], 60);
}

TEST(PixelExport, BmpRowsRunBottomUpWithoutStridePadding) {
    // 1 x 3 with a stride of 8: rows red, green, blue from the top.
    const std::vector<uint8_t> pixels = {
        0, 0, 255, 255, 1, 1, 1, 1,  //
        0, 255, 0, 255, 2, 2, 2, 2,  //
        255, 0, 0, 255, 3, 3, 3, 3,
    };
    rtl::TMemoryStream stream;
    ASSERT_TRUE(WritePixelsAsBmp(stream, pixels.data(), 1, 3, 8));
    const auto bmp = stream.Bytes();
    ASSERT_EQ(bmp.size(), 54u + 12);
    // The file begins with the bottom row, blue, then green, then red, all still in B, G, R, A
    // order. The 1, 2 and 3 bytes of padding must not appear.
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.end()),
              (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
    const TDecoded d = ReadBack(bmp, ".bmp");
    ASSERT_EQ(d.pixels.size(), 3u);
    EXPECT_EQ(d.pixels[0][0], 255);  // the top row is red again
    EXPECT_EQ(d.pixels[1][1], 255);
    EXPECT_EQ(d.pixels[2][2], 255);
}

TEST(PixelExport, WhatCannotBeWrittenIsRefused) {
    const std::vector<uint8_t> pixels(64, 0);
    struct Case {
        const uint8_t* pixels;
        int32_t width, height, stride;
    };
    // Each case breaks one requirement and keeps the rest valid: null pixels, zero width, zero
    // height, negative width, then a stride of 7 where 8 is needed.
    const Case cases[] = {
        {nullptr, 2, 2, 8}, {pixels.data(), 0, 2, 8}, {pixels.data(), 2, 0, 8},
        {pixels.data(), -2, 2, 8}, {pixels.data(), 2, 2, 7},  // stride below width x 4
    };
    for (const Case& c : cases) {
        // Fresh streams for each case, so a size of 0 shows that the refusal came before any
        // header was written.
        rtl::TMemoryStream png, bmp;
        EXPECT_FALSE(WritePixelsAsPng(png, c.pixels, c.width, c.height, c.stride));
        EXPECT_FALSE(WritePixelsAsBmp(bmp, c.pixels, c.width, c.height, c.stride));
        EXPECT_EQ(png.Size(), 0);
        EXPECT_EQ(bmp.Size(), 0);
    }
    // A BMP whose size field would overflow 32 bits is refused before a pixel is read.
    rtl::TMemoryStream bmp;
    // 65536 x 16384 x 4 is exactly 2^32, one more than the field can hold even before the headers.
    // The buffer has just 64 bytes, so the size must be judged from the arguments alone.
    EXPECT_FALSE(WritePixelsAsBmp(bmp, pixels.data(), 65536, 16384, 65536 * 4));
    EXPECT_EQ(bmp.Size(), 0);
}

}  // namespace
}  // namespace quenvail::html
