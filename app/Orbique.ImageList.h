#pragma once
// The device-type image list: the nine category pictures (core/identify/Orbique.Images.h)
// at all five sizes, the image index being the category index. Lists that show devices
// draw from it at the size that suits the screen.

#include "platform/widgets/Widgets.ImageList.h"

namespace quenvail::app {

class TOrbiqueImageList : public widgets::TImageList {
public:
    // After the nine categories: a clear picture that keeps a picture's room beside a
    // comment whose device has no class, so that every comment of a column starts at the
    // same place.
    static constexpr int32_t NoClassImage = 9;
    // The image a comment of a device of that class shows: the class 0 to 8, else the clear
    // one.
    [[nodiscard]] static int32_t ImageOfClass(int32_t classIndex);

    // A 16 x 16 design size, empty until LoadImages.
    TOrbiqueImageList();

    // Registers the widths 16, 20, 24, 28 and 32 and puts in the nine categories, each from
    // its five PNG resources (the dark look's variants when dark), then the clear picture,
    // with one change notice at the end. A missing resource raises EResNotFound (the images
    // added before it stay; the update bracket is closed).
    void LoadImages(bool dark = false);
};

}  // namespace quenvail::app
