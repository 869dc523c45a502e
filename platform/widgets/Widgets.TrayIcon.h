#pragma once
// The notification-area icon through which the program lives while its window is hidden:
// a picture, a tip, a context menu and a click. The desktop decides at run time whether
// there is a notification area at all (IsSupported).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/OSUtil.h"
#include "platform/widgets/Widgets.Components.h"
#include "platform/widgets/Widgets.Pixels.h"

namespace quenvail::widgets {

class TPopupMenu;

class TCustomTrayIcon : public TComponent {
public:
    // The size starts as the desktop's small-icon size.
    explicit TCustomTrayIcon(TComponent* owner = nullptr);
    ~TCustomTrayIcon() override;

    bool Visible() const { return visible_; }
    // Adds the icon to the notification area or removes it; nothing when unchanged.
    virtual void SetVisible(bool value) = 0;

    TPopupMenu* PopupMenu() const { return popupMenu_; }
    virtual void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }

    const TImagePixels& Icon() const { return icon_; }
    void SetIcon(const TImagePixels& picture);

    // The size the notification area asks for (the small-icon size until it says).
    virtual os::TIconSize GetIconSize() const { return {iconWidth_, iconHeight_}; }

    // The tip (the program's title), and the caption of the "Show" item of the menu that
    // hosts showing only a menu get while no pop-up menu is set; kinds without them ignore
    // both.
    virtual void SetTitle(const std::string&) {}
    virtual void SetShowCaption(const std::string&) {}
    // A left-button press and release on the icon.
    std::function<void(TCustomTrayIcon&)> OnClick;

protected:
    // The picture changed: show the new one.
    virtual void IconChanged() = 0;

    bool visible_ = false;
    int32_t iconWidth_ = 16;
    int32_t iconHeight_ = 16;

private:
    TPopupMenu* popupMenu_ = nullptr;
    TImagePixels icon_;
};

// Whether the desktop has a notification area now (the platform icon's IsSupported), for
// code that must not offer hiding to it otherwise.
[[nodiscard]] bool IsTraySupported();
// The desktop's icon, of the first kind it offers; hidden until SetVisible.
[[nodiscard]] std::unique_ptr<TCustomTrayIcon> NewTrayIcon(TComponent* owner);

}  // namespace quenvail::widgets
