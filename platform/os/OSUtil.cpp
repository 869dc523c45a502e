/*
 * Holds the platform-independent helpers of the service object and creates its Linux
 * implementation on first use; GetAppDataPath only joins names and creates no subfolders itself.
 */
#include "platform/os/OSUtil.h"

#include <cstring>
#include <memory>

#include "platform/os/OSUtil.Linux.h"

namespace quenvail::os {

bool TOSUtil::IsDarkColor(const TRGBColor& color) {
    // Green weighs most: pure green gives 0.7152 and is light, pure red gives 0.2126 and is dark.
    const double luminance = (0.2126 * color.Red + 0.7152 * color.Green + 0.0722 * color.Blue) / 255.0;
    return luminance < 0.5;
}

bool TOSUtil::IsDarkWindowColor() const {
    return IsDarkColor(WindowColorSource ? WindowColorSource() : TRGBColor{255, 255, 255});
}

std::string TOSUtil::GetAppDataPath(const std::string& first, const std::string& second) {
    std::string path = GetAppDataFolder();
    if (!first.empty()) path += "/" + first;
    if (!second.empty()) path += "/" + second;
    return path;
}

TOSUtil& GetOSUtil() {
    // Freed when the program ends; initialisation of a local static is thread-safe.
    static const std::unique_ptr<TOSUtil> instance = std::make_unique<TPlatformOSUtil>();
    return *instance;
}

}  // namespace quenvail::os
