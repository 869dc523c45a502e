// The lossless decoder against dwebp on files that cwebp makes at test time from the
// generated pictures (make_test_pictures.py): every byte must equal dwebp's PAM output.
// The cases spread cwebp's lossless efforts, near-lossless preprocessing, -exact and the
// palette sizes that bundle 8, 4, 2 and 1 pixels per coded pixel over opaque and
// transparent pictures of every size, down to 1×1 and up to a 16383×1 row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "html/media/codecs/Glimmet.WebP.Lossless.h"
#include "html/media/codecs/tests/WebPTools.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::webptest {
namespace {

struct TLosslessCase {
    std::string picture;  // a name from make_test_pictures.py or one written here, without ".pam"
    std::vector<std::string> options;
};

std::vector<TLosslessCase> LosslessCases() {
    std::vector<TLosslessCase> cases;
    for (int z = 0; z <= 9; ++z) {
        const std::string effort = std::to_string(z);
        cases.push_back({"photo_257x129", {"-lossless", "-z", effort}});
        cases.push_back({"alpha_drawing_257x129", {"-lossless", "-z", effort}});
    }
    for (const char* picture : {"drawing_257x129", "noise_257x129", "edges_31x33", "gradient_17x1",
                                "alpha_gradient_1x17", "flat_257x129"})
        cases.push_back({picture, {"-lossless", "-z", "9"}});
    for (const char* level : {"0", "60"}) {
        cases.push_back({"photo_257x129", {"-lossless", "-near_lossless", level}});
        cases.push_back({"alpha_photo_257x129", {"-lossless", "-near_lossless", level}});
    }
    cases.push_back({"alpha_photo_257x129", {"-lossless", "-exact"}});
    cases.push_back({"alpha_gradient_31x33", {"-lossless", "-exact", "-z", "9"}});
    for (const int colours : {2, 3, 4, 16, 256}) {
        const std::string pal = "pal" + std::to_string(colours);
        cases.push_back({pal + "_photo_257x129", {"-lossless"}});
        cases.push_back({pal + "_drawing_31x33", {"-lossless", "-z", "9"}});
        cases.push_back({pal + "_alpha_257x129", {"-lossless"}});
        cases.push_back({pal + "_alpha_17x1", {"-lossless", "-z", "0"}});
    }
    for (const char* picture : {"photo_1x1", "alpha_photo_1x1", "pal2_alpha_1x1", "wide_16383x1", "wide_alpha_16383x1"})
        cases.push_back({picture, {"-lossless"}});
    cases.push_back({"wide_alpha_16383x1", {"-lossless", "-z", "9"}});
    return cases;
}

std::string LosslessCaseName(const TLosslessCase& c) {
    std::string name = c.picture;
    for (const std::string& option : c.options)
        if (option != "-lossless") name += "_" + option;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// The payload of the first top-level chunk of that name (empty when there is none).
std::vector<uint8_t> ChunkPayload(const std::string& file, const char* fourcc) {
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = 0;
        for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<uint8_t>(file[at + 4 + static_cast<size_t>(i)]);
        if (file.compare(at, 4, fourcc) == 0) {
            if (size > file.size() - at - 8) return {};
            return std::vector<uint8_t>(file.begin() + static_cast<long>(at + 8),
                                        file.begin() + static_cast<long>(at + 8 + size));
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// A row of the widest size the format allows, opaque or with alpha.
void WriteWideRow(const std::string& path, bool alpha) {
    const int width = 16383, depth = alpha ? 4 : 3;
    std::string pam = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT 1\nDEPTH " + std::to_string(depth) +
                      "\nMAXVAL 255\nTUPLTYPE " + (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
    for (int x = 0; x < width; ++x) {
        pam += static_cast<char>(x * 255 / (width - 1));
        pam += static_cast<char>((x / 64) % 7 == 0 ? 0 : 200);
        pam += static_cast<char>((x * 37) & 0xFF);
        if (alpha) pam += static_cast<char>((x / 100) % 2 == 0 ? 255 : x & 0xFF);
    }
    WriteWholeFile(path, pam);
}

// Compares one case's files: the payload decoded by us against dwebp's pixels.
void CheckLosslessCase(const TLosslessCase& c, const std::string& folder, const std::string& file, const TPixels& expected) {
    ASSERT_EQ(expected.channels, 4);
    const std::vector<uint8_t> payload = ChunkPayload(file, "VP8L");
    ASSERT_FALSE(payload.empty()) << "cwebp wrote no lossless chunk";

    TLosslessPicture picture;
    const TLosslessResult res = DecodeLosslessImageChecked(payload, picture);
    ASSERT_TRUE(res) << res;
    ASSERT_EQ(picture.width, expected.width);
    ASSERT_EQ(picture.height, expected.height);
    const uint8_t* ours = picture.rgba.get();
    for (size_t i = 0; i < expected.bytes.size(); ++i)
        ASSERT_EQ(ours[i], expected.bytes[i]) << "pixel " << i / 4 << " channel " << i % 4;

    // Lossless coding keeps an opaque picture's colours; -exact keeps even those under alpha 0.
    const bool exact = std::find(c.options.begin(), c.options.end(), "-exact") != c.options.end();
    const bool nearLossless = std::find(c.options.begin(), c.options.end(), "-near_lossless") != c.options.end();
    if (exact || (!nearLossless && c.picture.rfind("alpha", 0) != 0 && c.picture.find("_alpha") == std::string::npos)) {
        const TPixels source = ParsePam(ReadWholeFile(folder + "/" + c.picture + ".pam"));
        for (size_t i = 0; i < expected.bytes.size(); ++i) {
            const size_t pixel = i / 4, channel = i % 4;
            const uint8_t want = channel < static_cast<size_t>(source.channels)
                                     ? source.bytes[pixel * static_cast<size_t>(source.channels) + channel]
                                     : 255;
            ASSERT_EQ(ours[i], want) << "pixel " << pixel << " channel " << channel;
        }
    }
}

TEST(LosslessDwebpTest, CwebpFilesDecodeAsDwebpDecodesThem) {
    if (auto missing = MissingTools({"cwebp", "dwebp"})) GTEST_SKIP() << *missing;
    testsupport::TempFolder folder("qv-vp8l");
    MakeTestPictures(folder.Path(), {"small", "alpha", "palette"});
    WriteWideRow(folder.File("wide_16383x1.pam"), false);
    WriteWideRow(folder.File("wide_alpha_16383x1.pam"), true);

    const std::vector<TLosslessCase> cases = LosslessCases();
    const auto made = CwebpThenDwebp(folder.Path(), cases, [](const TLosslessCase& c) { return LosslessCaseName(c); });
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(LosslessCaseName(cases[i]));
        CheckLosslessCase(cases[i], folder.Path(), made[i].file, made[i].expected);
    }
}

// Lossy pictures with a lossless, unfiltered alpha plane: the plane equals dwebp's alpha.
TEST(LosslessAlphaDwebpTest, AlphaPlanesOfLossyFilesMatchDwebp) {
    if (auto missing = MissingTools({"cwebp", "dwebp"})) GTEST_SKIP() << *missing;
    testsupport::TempFolder folder("qv-vp8l-alpha");
    const std::vector<std::string> pictures = MakeTestPictures(folder.Path(), {"alpha"});
    ASSERT_FALSE(pictures.empty());
    int losslessPlanes = 0;
    for (const std::string& picture : pictures) {
        for (const char* quality : {"100", "50"}) {
            SCOPED_TRACE(picture + " alpha_q " + quality);
            const std::string webpPath = folder.File(picture + quality + ".webp");
            const std::string file = RunCwebp(folder.File(picture),
                                              {"-q", "70", "-alpha_method", "1", "-alpha_filter", "none", "-alpha_q", quality},
                                              webpPath);
            const TPixels expected = RunDwebpPam(webpPath);
            const std::vector<uint8_t> alph = ChunkPayload(file, "ALPH");
            ASSERT_GE(alph.size(), 2u);
            // On tiny pictures the encoder may store the plane raw, which is not ours to test.
            if ((alph[0] & 3) != 1) continue;
            ++losslessPlanes;
            ASSERT_EQ((alph[0] >> 2) & 3, 0) << "no filter";
            const std::unique_ptr<uint8_t[]> plane =
                DecodeLosslessAlpha(alph.data(), alph.size(), expected.width, expected.height);
            ASSERT_TRUE(plane);
            for (int i = 0; i < expected.width * expected.height; ++i)
                ASSERT_EQ(plane[static_cast<size_t>(i)], expected.bytes[static_cast<size_t>(i) * 4 + 3]) << "pixel " << i;
        }
    }
    EXPECT_GT(losslessPlanes, 0);
}

}  // namespace
}  // namespace quenvail::html::webptest
