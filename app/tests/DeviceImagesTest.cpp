/*
 * Loads the device image list once and checks it against the PNG resources it is built from: one
 * change notice, then each picture at each width, compared by resource name.
 */
#include "app/GUI.DeviceImages.h"

#include <gtest/gtest.h>

#include <string>

using namespace quenvail;

namespace {

TEST(DeviceImagesTest, FourPicturesInIndexOrderAtEverySize) {
    app::TDeviceImageList list;
    widgets::TChangeLink link;
    int notices = 0;
    link.OnChange = [&](widgets::TCustomImageList&) { ++notices; };
    list.RegisterChanges(link);

    list.LoadImages();
    EXPECT_EQ(notices, 1) << "one notice for the whole load";
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.ResolutionWidths(), (std::vector<int32_t>{16, 32, 48}));
    // The position here is the image index: index 1 at size 32 must equal DEVLIST_UNKNOWN_32.
    const char* const names[] = {"DEVLIST_HOST_", "DEVLIST_UNKNOWN_", "DEVLIST_KNOWN_", "DEVLIST_WEB_"};
    for (int32_t index = 0; index < 4; ++index)
        for (const int32_t size : {16, 32, 48}) {
            const std::string name = names[index] + std::to_string(size);
            SCOPED_TRACE(name);
            EXPECT_EQ(list.RawImage(index, size), widgets::LoadPngResource(name));
        }
    EXPECT_EQ(static_cast<int32_t>(app::TDeviceImage::diUnknown), 1);
    // The loop would also pass if all resources loaded alike, say empty; two differing pictures
    // rule that out.
    EXPECT_NE(list.RawImage(0, 16), list.RawImage(1, 16));
}

}  // namespace
