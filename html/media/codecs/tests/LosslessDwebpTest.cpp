// The lossless decoder against dwebp on files that cwebp makes at test time from generated
// pictures: every pixel must equal dwebp's PAM output.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "html/media/codecs/Glimmet.WebP.Lossless.h"
#include "html/media/codecs/tests/LosslessOracle.h"

namespace quenvail::html {
namespace {

using testing::TPictureStyle;

struct TDwebpCase {
    const char* name;
    TPictureStyle style;
    int width;
    int height;
    bool alpha;
    int colours;
    std::vector<std::string> options;
};

std::vector<TDwebpCase> DwebpCases() {
    std::vector<TDwebpCase> cases;
    for (int z = 0; z <= 9; ++z) {
        cases.push_back({"photo_z", TPictureStyle::Photo, 67, 45, z % 2 == 0, 0, {"-lossless", "-z", std::to_string(z)}});
        cases.push_back({"drawing_z", TPictureStyle::Drawing, 130, 90, z % 2 == 1, 0, {"-lossless", "-z", std::to_string(z)}});
    }
    cases.push_back({"photo_large", TPictureStyle::Photo, 600, 410, true, 0, {"-lossless", "-z", "9"}});
    cases.push_back({"drawing_large", TPictureStyle::Drawing, 700, 500, false, 0, {"-lossless", "-z", "6"}});
    cases.push_back({"near_lossless_0", TPictureStyle::Photo, 120, 80, true, 0, {"-lossless", "-near_lossless", "0"}});
    cases.push_back({"near_lossless_60", TPictureStyle::Photo, 120, 80, false, 0, {"-lossless", "-near_lossless", "60"}});
    cases.push_back({"exact", TPictureStyle::Photo, 90, 70, true, 0, {"-lossless", "-exact"}});
    for (const int colours : {2, 3, 4, 16, 256})
        for (const bool alpha : {false, true})
            cases.push_back({"palette", TPictureStyle::Palette, 101, 37, alpha, colours, {"-lossless", "-z", "6"}});
    for (const bool alpha : {false, true}) {
        cases.push_back({"one_pixel", TPictureStyle::Photo, 1, 1, alpha, 0, {"-lossless"}});
        cases.push_back({"wide_row", TPictureStyle::Photo, 16383, 1, alpha, 0, {"-lossless"}});
        cases.push_back({"wide_row_palette", TPictureStyle::Palette, 16383, 1, alpha, 3, {"-lossless"}});
    }
    return cases;
}

std::string CaseName(const TDwebpCase& c) {
    std::string name = c.name;
    for (size_t i = 0; i < c.options.size(); ++i)
        if (c.options[i] == "-z") name += c.options[i + 1];
    if (c.colours) name += "_" + std::to_string(c.colours);
    return name + (c.alpha ? "_alpha" : "_opaque");
}

class LosslessDwebpTest : public ::testing::TestWithParam<TDwebpCase> {};

TEST_P(LosslessDwebpTest, DecodesLikeDwebp) {
    testsupport::TempFolder folder("qv-vp8l");
    const TDwebpCase& c = GetParam();
    {
        const std::string name = CaseName(c);
        const uint32_t seed = static_cast<uint32_t>(std::hash<std::string>{}(name));
        const testing::TRgbaPicture source = testing::MakePicture(c.style, c.width, c.height, c.alpha, seed, c.colours);
        const std::vector<uint8_t> webp = testing::EncodeWithCwebp(folder, source, c.options, name);
        const testing::TRgbaPicture expected = testing::DecodeWithDwebp(folder, webp, name);
        const std::vector<uint8_t> payload = testing::ChunkPayload(webp, "VP8L");
        ASSERT_FALSE(payload.empty());

        TLosslessPicture picture;
        const TLosslessResult res = DecodeLosslessImageChecked(payload, picture);
        ASSERT_TRUE(res) << res;
        ASSERT_EQ(picture.width, expected.width);
        ASSERT_EQ(picture.height, expected.height);
        const size_t bytes = expected.rgba.size();
        const int differ = std::memcmp(picture.rgba.get(), expected.rgba.data(), bytes);
        if (differ != 0) {
            size_t i = 0;
            while (picture.rgba[i] == expected.rgba[i]) ++i;
            FAIL() << "first difference at pixel " << i / 4 << " channel " << i % 4 << ": "
                   << int(picture.rgba[i]) << " vs " << int(expected.rgba[i]);
        }
        // The -exact option keeps the colour of transparent pixels: the source itself comes back.
        if (name.rfind("exact", 0) == 0) {
            EXPECT_EQ(0, std::memcmp(picture.rgba.get(), source.rgba.data(), bytes));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cwebp, LosslessDwebpTest, ::testing::ValuesIn(DwebpCases()),
                         [](const ::testing::TestParamInfo<TDwebpCase>& info) { return CaseName(info.param); });

// Lossy pictures with a lossless, unfiltered alpha plane: the plane equals dwebp's alpha.
TEST(LosslessAlphaDwebpTest, AlphaPlanesOfLossyFilesMatchDwebp) {
    testsupport::TempFolder folder("qv-vp8l-alpha");
    uint32_t seed = 100;
    for (const auto style : {TPictureStyle::Photo, TPictureStyle::Drawing, TPictureStyle::Palette}) {
        for (const char* quality : {"100", "50"}) {
            const std::string name = "alpha_" + std::to_string(static_cast<int>(style)) + "_" + quality;
            SCOPED_TRACE(name);
            const testing::TRgbaPicture source = testing::MakePicture(style, 77, 51, true, ++seed, 9);
            const std::vector<uint8_t> webp = testing::EncodeWithCwebp(
                folder, source, {"-q", "70", "-alpha_method", "1", "-alpha_filter", "none", "-alpha_q", quality}, name);
            const testing::TRgbaPicture expected = testing::DecodeWithDwebp(folder, webp, name);
            const std::vector<uint8_t> alph = testing::ChunkPayload(webp, "ALPH");
            ASSERT_GE(alph.size(), 2u);
            ASSERT_EQ(alph[0] & 3, 1) << "lossless alpha";
            ASSERT_EQ((alph[0] >> 2) & 3, 0) << "no filter";

            const std::unique_ptr<uint8_t[]> plane =
                DecodeLosslessAlpha(alph.data(), alph.size(), expected.width, expected.height);
            ASSERT_TRUE(plane);
            for (int i = 0; i < expected.width * expected.height; ++i)
                ASSERT_EQ(plane[static_cast<size_t>(i)], expected.rgba[static_cast<size_t>(i) * 4 + 3]) << "pixel " << i;
        }
    }
}

}  // namespace
}  // namespace quenvail::html
