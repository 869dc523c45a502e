/*
 * Fills the image list inside one update bracket, which the error path closes as well before
 * passing the exception on.
 */
#include "app/GUI.DeviceImages.h"

namespace quenvail::app {

TDeviceImageList::TDeviceImageList() : widgets::TImageList(16, 16) {}

void TDeviceImageList::LoadImages() {
    BeginUpdate();
    try {
        RegisterResolutions({16, 32, 48});
        // This order sets the indexes, so it must match TDeviceImage.
        for (const char* prefix : {"DEVLIST_HOST_", "DEVLIST_UNKNOWN_", "DEVLIST_KNOWN_", "DEVLIST_WEB_"})
            AddFromResources(prefix);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

}  // namespace quenvail::app
