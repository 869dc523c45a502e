// Bit-exact agreement with dwebp on lossy files that cwebp makes at test time from the
// generated pictures. A mistyped probability, dequantisation or filter table shows only on
// some pictures and settings, so the table spreads the encoder's options (segments, filter
// strength, sharpness and kind, spatial noise shaping, quality, method) over every picture
// kind and size. Each file is compared twice: its planes with dwebp -yuv (decoding and
// loop filter) and its pixels in every layout with dwebp -pam (colour conversion), both
// with the SIMD and the portable kernels.

#include <gtest/gtest.h>

#include <functional>

#include "html/media/codecs/tests/Vp8OracleSupport.h"
#include "html/media/codecs/tests/WebPTools.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::webptest {
namespace {

struct TCwebpCase {
    const char* picture;  // a name from make_test_pictures.py, without ".pam"
    std::vector<std::string> options;
};

// Every option value appears with several picture kinds; the small and thin sizes get the
// options that change how edges and partial macroblocks are coded.
const std::vector<TCwebpCase>& CwebpCases() {
    static const std::vector<TCwebpCase> cases = {
        // Segments and noise shaping.
        {"photo_257x129", {"-segments", "1"}},
        {"photo_257x129", {"-segments", "2", "-sns", "0"}},
        {"photo_257x129", {"-segments", "3", "-sns", "100"}},
        {"photo_257x129", {"-segments", "4", "-sns", "100", "-q", "50"}},
        {"drawing_257x129", {"-segments", "4", "-sns", "0"}},
        {"drawing_257x129", {"-segments", "1", "-sns", "100"}},
        {"gradient_257x129", {"-segments", "4"}},
        {"gradient_257x129", {"-segments", "2", "-q", "100"}},
        {"noise_257x129", {"-segments", "3", "-sns", "0"}},
        {"edges_257x129", {"-segments", "4", "-sns", "100", "-q", "1"}},
        // Normal (strong) filter: strength and sharpness.
        {"edges_257x129", {"-strong", "-f", "0"}},
        {"edges_257x129", {"-strong", "-f", "20", "-sharpness", "0"}},
        {"edges_257x129", {"-strong", "-f", "60", "-sharpness", "3"}},
        {"edges_257x129", {"-strong", "-f", "100", "-sharpness", "7"}},
        {"photo_257x129", {"-strong", "-f", "100", "-sharpness", "0", "-q", "1"}},
        {"photo_257x129", {"-strong", "-f", "60", "-sharpness", "7", "-q", "50"}},
        {"drawing_257x129", {"-strong", "-f", "20", "-sharpness", "3", "-q", "50"}},
        {"drawing_257x129", {"-strong", "-f", "100", "-sharpness", "7", "-q", "1"}},
        {"gradient_257x129", {"-strong", "-f", "60", "-sharpness", "7", "-q", "1"}},
        {"noise_257x129", {"-strong", "-f", "100", "-sharpness", "3", "-q", "1"}},
        // Simple filter (luma only).
        {"edges_257x129", {"-nostrong", "-f", "20"}},
        {"edges_257x129", {"-nostrong", "-f", "60", "-sharpness", "3"}},
        {"edges_257x129", {"-nostrong", "-f", "100", "-sharpness", "7", "-q", "1"}},
        {"photo_257x129", {"-nostrong", "-f", "100", "-sharpness", "0", "-q", "1"}},
        {"drawing_257x129", {"-nostrong", "-f", "60", "-sharpness", "7"}},
        {"gradient_257x129", {"-nostrong", "-f", "100", "-q", "50"}},
        {"noise_31x33", {"-nostrong", "-f", "100", "-sharpness", "3", "-q", "1"}},
        {"drawing_31x33", {"-nostrong", "-f", "0"}},
        // Quality: the dequantisation table's ends and middle.
        {"noise_257x129", {"-q", "1"}},
        {"noise_257x129", {"-q", "50"}},
        {"noise_257x129", {"-q", "100"}},
        {"photo_257x129", {"-q", "100", "-m", "6"}},
        {"edges_31x33", {"-q", "1", "-f", "100"}},
        {"edges_31x33", {"-q", "100"}},
        {"gradient_31x33", {"-q", "1"}},
        {"flat_257x129", {"-q", "50"}},
        {"flat_31x33", {"-q", "1", "-f", "100", "-strong"}},
        // Methods: which modes and sub-block modes the encoder tries.
        {"photo_257x129", {"-m", "0"}},
        {"photo_257x129", {"-m", "4", "-q", "50"}},
        {"photo_257x129", {"-m", "6", "-q", "1"}},
        {"drawing_257x129", {"-m", "0", "-q", "100"}},
        {"drawing_257x129", {"-m", "6", "-segments", "4"}},
        {"edges_257x129", {"-m", "0", "-sns", "0"}},
        {"edges_257x129", {"-m", "6", "-q", "50", "-sns", "100"}},
        {"gradient_257x129", {"-m", "6", "-f", "60", "-strong"}},
        {"noise_31x33", {"-m", "0", "-q", "100"}},
        // Sizes below one macroblock and with partial macroblocks.
        {"photo_1x1", {}},
        {"noise_1x1", {"-q", "100", "-m", "6"}},
        {"flat_1x1", {"-q", "1"}},
        {"gradient_17x1", {"-q", "50"}},
        {"noise_17x1", {"-q", "100", "-strong", "-f", "100"}},
        {"edges_17x1", {"-q", "1", "-nostrong", "-f", "100", "-sharpness", "7"}},
        {"gradient_1x17", {"-q", "50"}},
        {"noise_1x17", {"-q", "100", "-segments", "4"}},
        {"edges_1x17", {"-q", "1", "-strong", "-f", "60", "-sharpness", "3"}},
        {"drawing_31x33", {"-segments", "4", "-sns", "100", "-m", "6"}},
        {"photo_31x33", {"-q", "50", "-strong", "-f", "20"}},
        {"gradient_31x33", {"-m", "4", "-nostrong", "-f", "60"}},
        {"noise_31x33", {"-q", "50", "-segments", "2", "-sharpness", "7"}},
        {"edges_31x33", {"-segments", "3", "-m", "0", "-f", "20"}},
    };
    return cases;
}

std::string DescribeCwebpCase(const TCwebpCase& c) {
    std::string text = std::string(c.picture) + " with cwebp";
    for (const auto& o : c.options) text += " " + o;
    return text;
}

// What one case found: our failures and the first difference of each comparison.
std::vector<std::string> CompareWithDwebp(const std::string& payload, const TPixels& rgba, const TPlanes& dwebpPlanes) {
    std::vector<std::string> findings;
    for (bool portable : {false, true}) {
        const std::string kernels = portable ? "portable kernels: " : "SIMD kernels: ";
        std::string failure;
        const auto planes = DecodeOurPlanes(payload, portable, failure);
        if (!planes) {
            findings.push_back(kernels + "planes entry failed: " + failure);
            continue;
        }
        if (auto difference = FirstPlaneDifference(*planes, dwebpPlanes); !difference.empty())
            findings.push_back(kernels + "planes against dwebp -yuv: " + difference);
        for (uint8_t layout = 0; layout < kWebPLayoutCount; ++layout) {
            const std::string where = kernels + "layout " + std::to_string(layout) + " against dwebp -pam: ";
            const TOursDecoded ours = DecodeOurs(payload, layout, portable);
            if (!ours.pixels)
                findings.push_back(where + "failed: " + ours.failure);
            else if (auto difference = FirstPixelDifference(*ours.pixels, InLayout(rgba, layout)); !difference.empty())
                findings.push_back(where + difference);
        }
    }
    return findings;
}

TEST(Vp8DwebpTest, CwebpFilesDecodeAsDwebpDecodesThem) {
    if (auto missing = MissingTools({"cwebp", "dwebp"})) GTEST_SKIP() << *missing;
    testsupport::TempFolder folder("qv-vp8dwebp");
    MakeTestPictures(folder.Path(), {"small"});

    // Each case runs its tools and our decoder in a job of its own; the jobs run in parallel
    // and each writes only its own files and its own findings.
    const auto& cases = CwebpCases();
    std::vector<std::vector<std::string>> findings(cases.size());
    std::vector<size_t> payloadSizes(cases.size());
    std::vector<std::function<void()>> jobs;
    for (size_t i = 0; i < cases.size(); ++i) {
        jobs.push_back([&, i] {
            const std::string webp = folder / ("case" + std::to_string(i) + ".webp");
            const std::string file = RunCwebp(folder / (std::string(cases[i].picture) + ".pam"), cases[i].options, webp);
            const auto payload = Vp8PayloadOfRiff(file);
            if (!payload) throw std::runtime_error(DescribeCwebpCase(cases[i]) + ": not a simple lossy file");
            payloadSizes[i] = payload->size();
            const TPixels rgba = RunDwebpPam(webp);
            const TPlanes planes = RunDwebpYuv(webp, rgba.width, rgba.height);
            findings[i] = CompareWithDwebp(*payload, rgba, planes);
        });
    }
    RunInParallel(jobs);

    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = DescribeCwebpCase(cases[i]) + " (" + std::to_string(payloadSizes[i]) + " bytes)";
        for (const auto& finding : findings[i]) ADD_FAILURE() << name << ": " << finding;
    }
}

// The public entry gives the same pixels as the checked one, and nil for a layout code
// that names no layout, with the dimensions of the frame header.
TEST(Vp8DwebpTest, PublicEntryMatchesDwebpAndRefusesUnknownLayouts) {
    if (auto missing = MissingTools({"cwebp", "dwebp"})) GTEST_SKIP() << *missing;
    testsupport::TempFolder folder("qv-vp8dwebp");
    MakeTestPictures(folder.Path(), {"small"});
    const std::string webp = folder / "a.webp";
    const auto payload = Vp8PayloadOfRiff(RunCwebp(folder / "drawing_257x129.pam", {"-q", "70"}, webp));
    ASSERT_TRUE(payload.has_value());
    const TPixels rgba = RunDwebpPam(webp);

    int32_t width = -1, height = -1;
    auto pixels = DecodeVp8Image(Bytes(*payload), payload->size(), 0, width, height);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(257, width);
    ASSERT_EQ(129, height);
    EXPECT_TRUE(std::equal(rgba.bytes.begin(), rgba.bytes.end(), pixels.get()));

    for (uint8_t layout : {5, 6, 255}) {
        width = height = -1;
        EXPECT_FALSE(DecodeVp8Image(Bytes(*payload), payload->size(), layout, width, height)) << int(layout);
        TVp8Picture picture;
        EXPECT_EQ(DecodeVp8Checked(Bytes(*payload), payload->size(), layout, picture), TVp8FailKind::BadLayout);
        EXPECT_FALSE(picture.pixels);
    }
}

}  // namespace
}  // namespace quenvail::html::webptest
