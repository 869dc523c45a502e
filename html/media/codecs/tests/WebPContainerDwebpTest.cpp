// Whole WebP files through the container against dwebp: lossy pictures with alpha planes
// over every alpha filter, method and quality, and lossless files, all made by cwebp at test
// time from the generated pictures. Layout 0 must equal dwebp's PAM bytes, layouts 1 to 4
// their reordering.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "html/media/codecs/Glimmet.WebP.Container.h"
#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "html/media/codecs/tests/WebPTools.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::webptest {
namespace {

struct TContainerCase {
    std::string picture;
    std::vector<std::string> options;
};

std::vector<TContainerCase> ContainerCases() {
    std::vector<TContainerCase> cases;
    for (const char* picture : {"alpha_photo_257x129", "alpha_drawing_31x33", "alpha_gradient_17x1", "saddle_96x64"})
        for (const char* filter : {"none", "fast", "best"})
            for (const char* method : {"0", "1"})
                for (const char* quality : {"100", "50"})
                    cases.push_back({picture, {"-q", "70", "-alpha_filter", filter, "-alpha_method", method, "-alpha_q", quality}});
    cases.push_back({"alpha_photo_1x1", {"-q", "70", "-alpha_filter", "best"}});
    cases.push_back({"photo_257x129", {"-q", "70"}});
    cases.push_back({"alpha_photo_257x129", {"-lossless"}});
    cases.push_back({"pal3_alpha_31x33", {"-lossless"}});
    return cases;
}

std::string ContainerCaseName(const TContainerCase& c) {
    std::string name = c.picture;
    for (const std::string& option : c.options) name += "_" + option;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// The ALPH header byte of a file, or -1.
int AlphHeader(const std::string& file) {
    TWebPChunk chunk;
    if (file.size() < 12 ||
        !FindRiffChunk(reinterpret_cast<const uint8_t*>(file.data()) + 12, file.size() - 12, WebPFourCC("ALPH"), chunk) ||
        chunk.size == 0)
        return -1;
    return chunk.payload[0];
}

// A picture whose alpha is a smooth saddle (x × y): the encoder's best filter for it is the
// gradient one, which the generated pictures with their scattered holes never get.
void WriteSaddle(const std::string& path) {
    const int width = 96, height = 64;
    std::string pam = "P7\nWIDTH 96\nHEIGHT 64\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            pam += static_cast<char>(x * 2);
            pam += static_cast<char>(y * 3);
            pam += static_cast<char>(x + y);
            pam += static_cast<char>((x * y) / 24);
        }
    WriteWholeFile(path, pam);
}

void MakePictures(const std::string& folder) {
    MakeTestPictures(folder, {"small", "alpha", "palette"});
    WriteSaddle(folder + "/saddle_96x64.pam");
}

// One case's file decoded in every layout against dwebp's pixels.
void CheckContainerCase(const std::string& file, const TPixels& expected) {
    ASSERT_EQ(expected.channels, 4);
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    int32_t width = 0, height = 0;
    const std::unique_ptr<uint8_t[]> rgba = DecodeWebPWithLayout(data, file.size(), 0, width, height);
    ASSERT_TRUE(rgba);
    ASSERT_EQ(width, expected.width);
    ASSERT_EQ(height, expected.height);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count * 4; ++i)
        ASSERT_EQ(rgba[i], expected.bytes[i]) << "pixel " << i / 4 << " channel " << i % 4;

    const int order[5][4] = {{0, 1, 2, 3}, {3, 0, 1, 2}, {2, 1, 0, 3}, {0, 1, 2, -1}, {2, 1, 0, -1}};
    for (uint8_t layout = 1; layout < 5; ++layout) {
        int32_t w = 0, h = 0;
        const std::unique_ptr<uint8_t[]> pixels = DecodeWebPWithLayout(data, file.size(), layout, w, h);
        ASSERT_TRUE(pixels);
        const int bytes = WebPBytesPerPixel(layout);
        for (size_t i = 0; i < count; ++i)
            for (int b = 0; b < bytes; ++b)
                ASSERT_EQ(pixels[i * static_cast<size_t>(bytes) + static_cast<size_t>(b)],
                          expected.bytes[i * 4 + static_cast<size_t>(order[layout][b])])
                    << "layout " << int(layout) << " pixel " << i;
    }
}

TEST(WebPContainerDwebpTest, CwebpFilesDecodeAsDwebpDecodesThem) {
    if (auto missing = MissingTools({"cwebp", "dwebp"})) GTEST_SKIP() << *missing;
    testsupport::TempFolder folder("qv-webp-container");
    MakePictures(folder.Path());
    const std::vector<TContainerCase> cases = ContainerCases();
    const auto made = CwebpThenDwebp(folder.Path(), cases, [](const TContainerCase& c) { return ContainerCaseName(c); });
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(ContainerCaseName(cases[i]));
        CheckContainerCase(made[i].file, made[i].expected);
    }
}

// The cases above cover all three alpha filters: the encoder's choice, read from the ALPH
// header byte, for the files that carry them.
TEST(WebPContainerAlphaFilterTest, TheCasesCoverEveryFilter) {
    if (auto missing = MissingTools({"cwebp"})) GTEST_SKIP() << *missing;
    testsupport::TempFolder folder("qv-webp-filters");
    MakePictures(folder.Path());
    std::set<int> filters;
    for (const char* picture : {"alpha_photo_257x129", "alpha_drawing_31x33", "saddle_96x64"})
        for (const char* filter : {"fast", "best"}) {
            const std::string name = std::string(picture) + filter;
            const std::string file = RunCwebp(folder.File(std::string(picture) + ".pam"),
                                              {"-q", "70", "-alpha_filter", filter, "-alpha_method", "1"},
                                              folder.File(name + ".webp"));
            const int header = AlphHeader(file);
            ASSERT_GE(header, 0) << name;
            EXPECT_EQ(header & 3, 1) << name << ": lossless alpha";
            filters.insert((header >> 2) & 3);
        }
    EXPECT_TRUE(filters.count(1) && filters.count(2) && filters.count(3)) << "filters seen: " << filters.size();
}

}  // namespace
}  // namespace quenvail::html::webptest
