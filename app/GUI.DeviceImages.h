#pragma once
// The pictures of the device lists, in the order their image indexes name them: 0 a device,
// 1 an unknown device, 2 a known device, 3 a device with a web page; each at 16, 32 and 48
// pixels, the list drawing them at the size that suits the screen.

#include <cstdint>

#include "platform/widgets/Widgets.ImageList.h"

namespace quenvail::app {

enum class TDeviceImage : int32_t { diHost = 0, diUnknown = 1, diKnown = 2, diWeb = 3 };

class TDeviceImageList : public widgets::TImageList {
public:
    // A 16 x 16 design size, empty until LoadImages.
    TDeviceImageList();

    // Adds the four pictures from their PNG resources, with one change notice at the end.
    // A missing resource raises EResNotFound.
    void LoadImages();
};

}  // namespace quenvail::app
