#pragma once
// The device-type image list: the nine category pictures (core/identify/Orbique.Images.h)
// at all five sizes, the image index being the category index. Lists that show devices
// draw from it at the size that suits the screen.

#include "platform/widgets/Widgets.ImageList.h"

namespace quenvail::app {

class TOrbiqueImageList : public widgets::TImageList {
public:
    // A 16 x 16 design size, empty until LoadImages.
    TOrbiqueImageList();

    // Registers the widths 16, 20, 24, 28 and 32 and adds the nine categories, each from
    // its five PNG resources, with one change notice at the end. A missing resource raises
    // EResNotFound (the images added before it stay; the update bracket is closed).
    void LoadImages();
};

}  // namespace quenvail::app
