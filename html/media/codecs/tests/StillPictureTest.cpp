// Still pictures through the canvas's LoadImagePixels once the engine's decoders are
// registered, against the reference decoders on files made at test time
// (still_pictures.py): pngtopam for PNG (and python's imaging library, which must agree),
// djpeg for JPEG (ImageMagick for CMYK), dwebp for WebP and the imaging library for BMP,
// the Netpbm formats, TIFF and still GIF. The readers truncate when they premultiply, the
// WebP path rounds. Damaged, cut and oversized files give false.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.ImageDecoders.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "html/media/codecs/Glimmet.Encoding.h"
#include "html/media/codecs/tests/AnimationReference.h"
#include "html/media/codecs/tests/LargestAllocation.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {
namespace {

using animtest::Bytes;

struct TStillScript {
    static constexpr const char* kName = "still_pictures.py";
};

enum class TPremultiply : uint8_t { Truncate, Round };

// A stream that is not a memory stream, so that the loader copies it.
class TPlainStream final : public rtl::TStream {
public:
    explicit TPlainStream(std::string bytes) : bytes_(std::move(bytes)) {}
    size_t Read(void* buffer, size_t count) override {
        const size_t n = std::min(count, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
        const int64_t base = origin == rtl::TSeekOrigin::soBeginning ? 0
                             : origin == rtl::TSeekOrigin::soCurrent ? static_cast<int64_t>(position_)
                                                                     : static_cast<int64_t>(bytes_.size());
        position_ = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(bytes_.size())));
        return static_cast<int64_t>(position_);
    }

private:
    std::string bytes_;
    size_t position_ = 0;
};

bool Load(const std::string& file, TGlimmetDecodedPixels& out) {
    rtl::TReadOnlyStream stream(Bytes(file));
    return LoadImagePixels(stream, out);
}

// How our premultiplied pixels differ from the reference's straight red, green, blue, alpha
// premultiplied the given way; empty when every channel is within tolerance.
std::string PremultipliedDifference(const TGlimmetDecodedPixels& ours, const animtest::TReference& ref,
                                    TPremultiply rounding, int tolerance) {
    if (ours.width != ref.width || ours.height != ref.height)
        return "size " + std::to_string(ours.width) + "x" + std::to_string(ours.height) + " vs " +
               std::to_string(ref.width) + "x" + std::to_string(ref.height);
    if (ours.stride != ours.width * 4) return "stride " + std::to_string(ours.stride);
    const std::string& theirs = ref.frames.at(0);
    size_t wrong = 0;
    std::string first;
    for (size_t p = 0; p < theirs.size(); p += 4) {
        const auto a = static_cast<uint32_t>(static_cast<uint8_t>(theirs[p + 3]));
        std::array<int, 4> expected{};  // blue, green, red, alpha
        for (size_t c = 0; c < 3; ++c) {
            const auto v = static_cast<uint32_t>(static_cast<uint8_t>(theirs[2 - c + p]));
            expected[c] = static_cast<int>(rounding == TPremultiply::Round ? (v * a + 127) / 255 : v * a / 255);
        }
        expected[3] = static_cast<int>(a);
        for (size_t c = 0; c < 4; ++c) {
            if (std::abs(ours.pixels[p + c] - expected[c]) <= tolerance) continue;
            if (wrong++ == 0)
                first = "pixel " + std::to_string(p / 4) + " channel " + std::to_string(c) + ": ours " +
                        std::to_string(ours.pixels[p + c]) + ", expected " + std::to_string(expected[c]);
            break;
        }
    }
    return wrong == 0 ? std::string() : std::to_string(wrong) + " pixels differ, first " + first;
}

class StillPictures : public animtest::TPictureSuite<TStillScript> {
protected:
    static void SetUpTestSuite() {
        animtest::TPictureSuite<TStillScript>::SetUpTestSuite();
        RegisterEngineDecoders();
    }

    // Every file whose name starts with prefix and ends with suffix, loaded and compared.
    static void ExpectAllMatch(const std::string& prefix, const std::string& suffix, TPremultiply rounding,
                               int tolerance, size_t atLeast) {
        size_t seen = 0;
        for (const auto& [name, bytes] : Set().Files()) {
            if (name.rfind(prefix, 0) != 0 || name == "png_rgbkey16.png" || name.size() < suffix.size() ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            SCOPED_TRACE(name);
            ++seen;
            const auto ref = Set().References().find(name);
            ASSERT_NE(ref, Set().References().end()) << "the reference did not read it";
            TGlimmetDecodedPixels ours;
            ASSERT_TRUE(Load(bytes, ours));
            EXPECT_EQ(PremultipliedDifference(ours, ref->second, rounding, tolerance), "");
        }
        EXPECT_GE(seen, atLeast) << prefix << "*" << suffix;
    }
};

TEST_F(StillPictures, PngtopamEqualsEveryColourTypeDepthAndFilter) {
    // Colour types 0, 2, 3, 4 and 6 at every depth, plain and Adam7, keys, palette alphas and
    // the six pngcrush filter choices. (RGB keys are compared with the imaging library:
    // pngtopam leaves their pixels opaque.)
    ExpectAllMatch("png_", ".png", TPremultiply::Truncate, 0, 49);
}

TEST_F(StillPictures, PngtopamSixteenBitRgbKeyIsApplied) {
    // Neither reference applies a 16-bit RGB key (the library reads the file as 8-bit); the
    // key is pixel (2, 4) of the picture, which must come out transparent, the rest as the
    // library reads it.
    animtest::TReference ref = Set().References().at("png_rgbkey16.png");
    const size_t key = (4 * 13 + 2) * 4;
    ASSERT_EQ(ref.frames[0][key + 3], '\xff');
    ref.frames[0][key + 3] = 0;
    TGlimmetDecodedPixels ours;
    ASSERT_TRUE(Load(File("png_rgbkey16.png"), ours));
    EXPECT_EQ(PremultipliedDifference(ours, ref, TPremultiply::Truncate, 0), "");
}

TEST_F(StillPictures, PngtopamAgreesWithThePythonImagingLibrary) {
    // The library reads 16-bit grey as 32-bit integers, which its RGBA conversion clips, and
    // ignores keys of 16-bit and sub-byte samples; those files are left to pngtopam. RGB
    // keys are the library's reference already.
    for (const auto& [name, bytes] : Set().Files()) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".pil") != 0) continue;
        const std::string png = name.substr(0, name.size() - 4);
        const auto pil = Set().References().find(name);
        const auto netpbm = Set().References().find(png);
        if (pil == Set().References().end() || netpbm == Set().References().end()) continue;
        if (png.find("grey16") != std::string::npos || png.find("greykey16") != std::string::npos ||
            png.find("rgbkey") != std::string::npos || png.find("greykey1") != std::string::npos ||
            png.find("greykey2") != std::string::npos || png.find("greykey4") != std::string::npos)
            continue;
        SCOPED_TRACE(png);
        EXPECT_TRUE(pil->second.frames == netpbm->second.frames);
    }
}

TEST_F(StillPictures, PngtopamRefusesCutAndDamagedFiles) {
    const std::string& file = File("png_rgba8_adam7.png");
    TGlimmetDecodedPixels out;
    ASSERT_TRUE(Load(file, out));
    // pngtopam refuses every cut copy too: no IEND, or data short of the picture.
    for (size_t length = 0; length < file.size(); length += 7) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(Load(file.substr(0, length), out));
        EXPECT_TRUE(out.pixels.empty());
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.stride, 0);
    }
    // A wrong CRC on a critical chunk (the header's) is refused; on an ancillary one the
    // chunk is dropped.
    std::string badCrc = file;
    badCrc[8 + 8 + 13] ^= 1;
    EXPECT_FALSE(Load(badCrc, out));
}

// A PNG signature and an IHDR chunk (with its CRC) for width x height, 8-bit RGBA.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
    std::string chunk = "IHDR";
    for (const uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>(v >> shift));
    chunk += std::string("\x08\x06\x00\x00\x00", 5);
    const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), 17));
    std::string file("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    file += chunk;
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>(crc >> shift));
    // A little image data, so that only the size stops the reader.
    file += std::string("\x00\x00\x00\x02IDAT\x78\x9c\x00\x00\x00\x00\x00\x00\x00\x00IEND\xae\x42\x60\x82", 26);
    return file;
}

// A little-endian TIFF of one 8-bit grey strip whose tags name width x height.
std::string TiffHeaderOnly(uint32_t width, uint32_t height) {
    auto le = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
        return out;
    };
    // Tag, type (3 short, 4 long), count 1, value.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        return le(tag, 2) + le(type, 2) + le(1, 4) + le(value, 4);
    };
    return std::string("II*\0", 4) + le(8, 4) + le(9, 2) + entry(256, 4, width) + entry(257, 4, height) +
           entry(258, 3, 8) + entry(259, 3, 1) + entry(262, 3, 1) + entry(273, 4, 8) + entry(277, 3, 1) +
           entry(278, 4, height) + entry(279, 4, 16) + le(0, 4) + std::string(16, '\0');
}

TEST_F(StillPictures, PngtopamHugeHeadersAllocateNothingLarge) {
    if (!testing::TLargestAllocation::Available()) GTEST_SKIP() << "needs the address sanitizer's allocation hook";
    // Every reader names its size in the header; 70,000 x 70,000 (4.9e9 pixels) and
    // 65,535 x 65,535 are refused before any pixel buffer exists.
    std::string jpeg = File("jpeg_baseline.jpg");
    const size_t sof = jpeg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    jpeg.replace(sof + 5, 4, "\xff\xff\xff\xff");
    const std::string bmp = std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18) +
                            std::string("\x70\x11\x01\0\x70\x11\x01\0\x01\0\x18\0", 12) + std::string(24, '\0');
    const std::string pnm = "P6\n70000 70000\n255\n" + std::string(64, 'x');
    const std::string gif = std::string("GIF89a\xff\xff\xff\xff\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 29);
    TGlimmetDecodedPixels small;
    ASSERT_TRUE(Load(TiffHeaderOnly(4, 4), small));  // the same TIFF at 4 x 4 reads
    for (const std::string& file : {PngHeaderOnly(70000, 70000), jpeg, bmp, pnm, gif, TiffHeaderOnly(70000, 70000)}) {
        const testing::TLargestAllocation largest;
        TGlimmetDecodedPixels out;
        EXPECT_FALSE(Load(file, out));
        EXPECT_LT(largest.Bytes(), size_t{1} << 20) << file.substr(0, 2);
    }
}

TEST_F(StillPictures, DjpegEqualsBaselineProgressiveGreyAndSubsampled) {
    ExpectAllMatch("jpeg_", ".jpg", TPremultiply::Truncate, 0, 6);
}

TEST_F(StillPictures, DjpegCmykMatchesImageMagickWithinTwo) {
    // A YCCK file (ImageMagick's) and a CMYK one (the imaging library's), both with Adobe's
    // inverted values. ImageMagick converts with its own rounding and colour model; the
    // values times black agree within 2 levels on these files.
    ExpectAllMatch("cmyk_", ".jpg", TPremultiply::Truncate, 2, 2);
}

TEST_F(StillPictures, DwebpEqualsWithRoundedPremultiplication) {
    ExpectAllMatch("webp_", ".webp", TPremultiply::Round, 0, 5);
}

TEST_F(StillPictures, DwebpRoundsWherePngTruncates) {
    // Pixel (0, 0) of the source is red 1 at alpha 200: 200 / 255 rounds to 1, truncates to 0.
    TGlimmetDecodedPixels webp, png;
    ASSERT_TRUE(Load(File("webp_lossless_alpha.webp"), webp));
    ASSERT_TRUE(Load(File("webp_source.png"), png));
    EXPECT_EQ(webp.pixels[2], 1);
    EXPECT_EQ(png.pixels[2], 0);
    EXPECT_EQ(webp.pixels[3], 200);
    EXPECT_EQ(png.pixels[3], 200);
    // Red 255 at alpha 128 gives 128; alpha 0 gives four zero bytes whatever the colour.
    TGlimmetDecodedPixels pair;
    ASSERT_TRUE(Load(File("webp_pair.webp"), pair));
    EXPECT_EQ(pair.pixels, (std::vector<uint8_t>{0, 0, 128, 128, 0, 0, 0, 0}));
    // DecodeWebPPremultiplied directly gives the same pixels.
    TGlimmetDecodedPixels direct;
    ASSERT_TRUE(DecodeWebPPremultiplied(Bytes(File("webp_lossless_alpha.webp")), direct));
    EXPECT_EQ(direct.pixels, webp.pixels);
    EXPECT_EQ(direct.stride, direct.width * 4);
}

TEST_F(StillPictures, LibraryPicturesEqualThePythonImagingLibrary) {
    ExpectAllMatch("bmp_", ".bmp", TPremultiply::Truncate, 0, 15);
    ExpectAllMatch("pnm_", "", TPremultiply::Truncate, 0, 12);
    ExpectAllMatch("gif_", ".gif", TPremultiply::Truncate, 0, 2);
    // libtiff premultiplies unassociated alpha itself, rounding; the library's straight
    // pixels truncated here differ by at most one level.
    ExpectAllMatch("tiff_", ".tif", TPremultiply::Truncate, 1, 8);
}

TEST_F(StillPictures, NonMemoryStreamsAreCopiedOnce) {
    for (const char* name : {"webp_alpha.webp", "png_palette4_adam7.png", "jpeg_grey.jpg"}) {
        SCOPED_TRACE(name);
        TGlimmetDecodedPixels fromMemory, fromCopy;
        ASSERT_TRUE(Load(File(name), fromMemory));
        TPlainStream stream(File(name));
        stream.SetPosition(5);  // the loader reads from the start whatever the position
        ASSERT_TRUE(LoadImagePixels(stream, fromCopy));
        EXPECT_EQ(fromCopy.pixels, fromMemory.pixels);
    }
}

TEST_F(StillPictures, TextEmptyAndDamagedWebPGiveFalse) {
    // The lossy frame's start code broken.
    std::string damaged = File("webp_lossy.webp");
    damaged[24] = static_cast<char>(damaged[24] ^ 0xFF);
    const std::string cut = File("webp_lossless.webp").substr(0, 40);
    for (const std::string& file : {std::string("<html>not a picture</html>\n"), std::string(), damaged, cut,
                                    std::string("RIFF\0\0\0\0WEBP", 12), std::string("P6\n")}) {
        TGlimmetDecodedPixels out;
        EXPECT_FALSE(Load(file, out)) << file.substr(0, 8);
        EXPECT_TRUE(out.pixels.empty());
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.height, 0);
        EXPECT_EQ(out.stride, 0);
        TGlimmetDecodedPixels direct;
        EXPECT_FALSE(DecodeWebPPremultiplied(Bytes(file), direct));
    }
}

}  // namespace
}  // namespace quenvail::html
