/*
 * Holds the picture and size common to tray icons: the size starts as the system's small icon
 * size, and SetIcon stores before calling IconChanged.
 */
#include "platform/widgets/Widgets.TrayIcon.h"

namespace quenvail::widgets {

TCustomTrayIcon::TCustomTrayIcon(TComponent* owner) : TComponent(owner) {
    const os::TIconSize size = os::GetOSUtil().GetSmallIconSize();
    iconWidth_ = size.Width;
    iconHeight_ = size.Height;
}

TCustomTrayIcon::~TCustomTrayIcon() = default;

void TCustomTrayIcon::SetIcon(const TImagePixels& picture) {
    icon_ = picture;
    IconChanged();
}

}  // namespace quenvail::widgets
