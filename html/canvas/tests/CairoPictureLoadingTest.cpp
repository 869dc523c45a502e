// Pictures loaded through the cairo canvas with the engine's decoders registered, by file
// name and from streams, drawn 1:1 and compared with python's imaging library's pixels
// premultiplied; the files are made at test time (canvas_pictures.py), WebP by cwebp.
// Damaged, cut, oversized and too large files give no image, without a large allocation.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "html/canvas/tests/SceneHarness.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "html/media/codecs/tests/LargestAllocation.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using scenetest::NewSurface;
using scenetest::PaintOn;
using scenetest::TSurface;

struct TReferencePicture {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight, as the imaging library reads it
};

class CairoPictureLoading : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterEngineDecoders();
        folder_ = new testsupport::TempFolder("qv-canvas-pictures");
        const std::string script = std::string(QUENVAIL_SOURCE_DIR) + "/html/canvas/tests/canvas_pictures.py";
        const auto run = testsupport::RunProcess({testsupport::kPython3, script, folder_->Path()});
        if (!run.Ok()) {
            error_ = "canvas_pictures.py failed (python3-PIL, python3-png and webp's cwebp are needed): " +
                     run.Describe();
            return;
        }
        std::istringstream in(run.out);
        TReferencePicture picture;
        std::string hex;
        while (in >> picture.name >> picture.width >> picture.height >> hex) {
            picture.rgba.clear();
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                picture.rgba.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            pictures_.push_back(picture);
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
        pictures_.clear();
    }
    void SetUp() override {
        if (!error_.empty()) GTEST_SKIP() << error_;
    }

    static std::string File(const std::string& name) { return *folder_ / name; }

    static testsupport::TempFolder* folder_;
    static std::vector<TReferencePicture> pictures_;
    static std::string error_;
};

testsupport::TempFolder* CairoPictureLoading::folder_ = nullptr;
std::vector<TReferencePicture> CairoPictureLoading::pictures_;
std::string CairoPictureLoading::error_;

// The first channel of the drawn pixels off the reference premultiplied (either rounding
// counts: the readers truncate, the WebP path rounds) by more than the tolerance; empty
// when none is.
std::string Difference(cairo_surface_t* drawn, const TReferencePicture& ref, int tolerance) {
    cairo_surface_flush(drawn);
    const uint8_t* data = cairo_image_surface_get_data(drawn);
    const int stride = cairo_image_surface_get_stride(drawn);
    for (int y = 0; y < ref.height; ++y) {
        for (int x = 0; x < ref.width; ++x) {
            const uint8_t* ours = data + static_cast<ptrdiff_t>(y) * stride + x * 4;  // B, G, R, A
            const uint8_t* theirs = &ref.rgba[static_cast<size_t>((y * ref.width + x) * 4)];
            const int a = theirs[3];
            for (int c = 0; c < 4; ++c) {
                const int v = c == 3 ? 255 : theirs[2 - c];
                const int low = v * a / 255 - tolerance, high = (v * a + 127) / 255 + tolerance;
                if (ours[c] >= low && ours[c] <= high) continue;
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(c) +
                       ": ours " + std::to_string(ours[c]) + ", expected " + std::to_string(v * a / 255);
            }
        }
    }
    return {};
}

TEST_F(CairoPictureLoading, ByNameAndFromStreamsEqualTheImagingLibrarysPixels) {
    ASSERT_EQ(pictures_.size(), 8u);
    for (const TReferencePicture& ref : pictures_) {
        // JPEG's decoders may differ by the rounding of their colour conversion.
        const int tolerance = ref.name.ends_with(".jpg") ? 2 : 1;
        for (const bool byName : {true, false}) {
            SCOPED_TRACE(ref.name + (byName ? " by name" : " from a stream"));
            const TSurface surface = NewSurface(ref.width, ref.height);
            TGlimmetCairoCanvas canvas;
            PaintOn(canvas, surface.get(), 1, [&](TGlimmetCairoCanvas& cv) {
                TGlimmetImageHandle image = 0;
                if (byName) {
                    image = cv.LoadImage(File(ref.name));
                } else {
                    rtl::TFileStream stream(File(ref.name), rtl::TFileStream::TMode::fmOpenRead);
                    image = cv.LoadImageFromStream(stream);
                }
                ASSERT_NE(image, 0u);
                float w = 0, h = 0;
                cv.GetImageSize(image, w, h);
                EXPECT_EQ(w, static_cast<float>(ref.width));
                EXPECT_EQ(h, static_cast<float>(ref.height));
                cv.DrawImage(image, 0, 0, w, h);
                cv.FreeImage(image);
            });
            EXPECT_EQ(Difference(surface.get(), ref, tolerance), "");
        }
    }
}

TEST_F(CairoPictureLoading, DamagedAndOversizedFilesGiveNoImage) {
    // Past the file limit by one byte, without using the disk: a hole after a PNG's start.
    const std::string tooLarge = File("too-large.png");
    {
        const int fd = ::open(tooLarge.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "\x89PNG\r\n\x1a\n", 8), 8);
        ASSERT_EQ(::ftruncate(fd, TGlimmetCairoCanvas::kMaxImageFileBytes + 1), 0);
        ::close(fd);
    }
    TGlimmetCairoCanvas canvas;
    for (const char* name : {"eleven.png", "cut.png", "huge.png", "too-large.png"}) {
        SCOPED_TRACE(name);
        testing::TLargestAllocation largest;
        EXPECT_EQ(canvas.LoadImage(File(name)), 0u);
        rtl::TFileStream stream(File(name), rtl::TFileStream::TMode::fmOpenRead);
        if (std::string(name) != "too-large.png") {
            EXPECT_EQ(canvas.LoadImageFromStream(stream), 0u);
        }
        if (testing::TLargestAllocation::Available()) {
            EXPECT_LT(largest.Bytes(), size_t{16} << 20);
        }
    }
}

}  // namespace
}  // namespace quenvail::html
