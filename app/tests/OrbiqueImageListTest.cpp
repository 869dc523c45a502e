#include "app/Orbique.ImageList.h"

#include "core/identify/Orbique.Images.h"

#include <gtest/gtest.h>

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
    ASSERT_EQ(list.Count(), 9);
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

}  // namespace
