#include "app/Orbique.ImageList.h"

#include "core/identify/Orbique.Images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace quenvail;

namespace {

TEST(OrbiqueImageListTest, LoadImagesHoldsTheNineCategoriesAtEverySize) {
    app::TOrbiqueImageList list;
    widgets::TChangeLink link;
    int notices = 0;
    link.OnChange = [&](widgets::TCustomImageList&) { ++notices; };
    list.RegisterChanges(link);

    list.LoadImages();
    EXPECT_EQ(notices, 1) << "one notice for the whole load";
    ASSERT_EQ(list.Count(), 10) << "the nine categories and the clear picture";
    EXPECT_EQ(list.ResolutionWidths(), (std::vector<int32_t>{16, 20, 24, 28, 32}));
    for (int32_t index = 0; index < 9; ++index) {
        for (int32_t size : core::CategoryIconSizes) {
            SCOPED_TRACE(core::GetCategoryImageName(index, size));
            // Each resolution holds the category's own picture of that size, as decoded.
            const widgets::TImagePixels& picture = list.RawImage(index, size);
            EXPECT_EQ(picture.Width, size);
            EXPECT_EQ(picture.Height, size);
            EXPECT_EQ(picture, widgets::LoadPngResource(core::GetCategoryImageName(index, size)));
        }
    }
    // Different categories are different pictures.
    EXPECT_NE(list.RawImage(0, 32), list.RawImage(8, 32));
}

// WCAG's relative luminance of an sRGB colour (0 black .. 1 white).
double Luminance(double r, double g, double b) {
    const auto linear = [](double c) {
        c /= 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double Contrast(double l1, double l2) { return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05); }

// The pictures as rendered, laid on the background each look draws them on (the list and
// window colours of the light and the dark look): the ink, the covered pixels composited over
// the background, stands out by the contrast non-text graphics need (3:1), in the dark look
// as in the light one, at every size; the clear picture covers nothing.
TEST(OrbiqueImageListTest, EveryPictureStandsOutFromTheBackgroundOfItsLook) {
    struct TLook {
        bool dark;
        std::vector<std::array<int, 3>> backgrounds;
    };
    const TLook looks[] = {{false, {{255, 255, 255}, {240, 240, 240}}}, {true, {{42, 42, 42}, {53, 53, 53}, {30, 30, 30}}}};
    for (const TLook& look : looks) {
        app::TOrbiqueImageList list;
        list.LoadImages(look.dark);
        for (int32_t index = 0; index < 9; ++index) {
            for (int32_t size : core::CategoryIconSizes) {
                const widgets::TImagePixels& picture = list.RawImage(index, size);
                for (const auto& bg : look.backgrounds) {
                    SCOPED_TRACE(core::GetCategoryImageName(index, size, look.dark) + " on " + std::to_string(bg[0]));
                    // Premultiplied pixels: over the background, c + (1 - a) bg.
                    double sum = 0;
                    int covered = 0;
                    for (uint32_t p : picture.Pixels) {
                        const double a = widgets::PixelAlpha(p) / 255.0;
                        if (a < 0.75) continue;
                        sum += Luminance(widgets::PixelRed(p) + (1 - a) * bg[0], widgets::PixelGreen(p) + (1 - a) * bg[1],
                                         widgets::PixelBlue(p) + (1 - a) * bg[2]);
                        ++covered;
                    }
                    ASSERT_GT(covered, size) << "a picture with ink";
                    EXPECT_GE(Contrast(sum / covered, Luminance(bg[0], bg[1], bg[2])), 3.0);
                }
            }
        }
        for (int32_t size : core::CategoryIconSizes)
            for (uint32_t p : list.RawImage(app::TOrbiqueImageList::NoClassImage, size).Pixels) ASSERT_EQ(p, 0u);
    }
}

}  // namespace
