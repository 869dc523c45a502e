#pragma once
// The notification-area icon on a Linux desktop, in the first form the desktop offers:
// - a StatusNotifierItem (through libayatana-appindicator3) when a StatusNotifierWatcher
//   is on the session bus. Such hosts show only a menu: the pop-up menu as it is when one
//   is set (it has its own item that shows the window), else a menu of one "Show" item
//   that raises OnClick; the picture goes to the host as a PNG file in the program's
//   runtime folder;
// - else an XEmbed icon (GtkStatusIcon) on X11, which appears in a system tray whenever
//   one runs, also in one started after the program, and again in the next tray when the
//   one it sat in goes away, also when that one is killed;
// - else none: IsSupported is false, and the program must not hide its only window.
// Main thread only.

#include <gtk/gtk.h>

#include <string>

#include "platform/widgets/Widgets.TrayIcon.h"

typedef struct _AppIndicator AppIndicator;

namespace quenvail::widgets {

enum class TTrayKind : uint8_t { None = 0, StatusNotifier = 1, XEmbed = 2 };

class TTrayIcon final : public TCustomTrayIcon {
public:
    // Picks the kind as above; the icon starts hidden.
    explicit TTrayIcon(TComponent* owner = nullptr);
    ~TTrayIcon() override;

    void SetVisible(bool value) override;
    void SetPopupMenu(TPopupMenu* menu) override;

    // The tip, the program's title.
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) override;
    // The caption of the "Show" item of the status notifier's own menu, the one shown when
    // no pop-up menu is set ("Show", translated by the caller).
    void SetShowCaption(const std::string& caption) override;

    TTrayKind Kind() const { return kind_; }
    // The XEmbed icon while shown, else nullptr (always for the other kinds); a new object
    // after each hide and show, and after the tray it sat in went away. The tests send it
    // events.
    GtkStatusIcon* StatusIcon() const { return statusIcon_; }
    // Whether a left button went down on the icon and has not come up yet.
    bool Pressed() const { return pressed_; }

    // Whether the desktop has a notification area now: a StatusNotifierWatcher on the
    // session bus, or an X11 system tray.
    static bool IsSupported();
    // Just the first of them.
    static bool HasStatusNotifierWatcher();

protected:
    void IconChanged() override;

private:
    void CreateStatusNotifier();
    void CreateStatusIcon();
    void DestroyStatusIcon();
    void BuildIndicatorMenu();
    void RemovePictureFile();
    static gboolean OnButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static gboolean OnButtonRelease(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static void OnPopupMenu(GtkStatusIcon*, guint button, guint time, gpointer self);
    static gboolean OnSizeChanged(GtkStatusIcon*, gint size, gpointer self);
    static void OnShowActivate(GtkMenuItem*, gpointer self);
    static void OnEmbeddedChanged(GtkStatusIcon*, GParamSpec*, gpointer self);
    static GdkFilterReturn OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);

    TTrayKind kind_ = TTrayKind::None;
    bool pressed_ = false;
    std::string title_;
    std::string showCaption_ = "Show";
    GtkStatusIcon* statusIcon_ = nullptr;
    unsigned long iconWindow_ = 0;      // the status icon's X window while a tray holds it
    AppIndicator* indicator_ = nullptr;
    GtkWidget* ownMenu_ = nullptr;      // the indicator's menu when no pop-up menu is set
    GtkWidget* showItem_ = nullptr;     // that menu's "Show" item, which the menu holds
    std::string pictureFile_;           // the PNG the indicator shows now
    unsigned pictureSerial_ = 0;        // a new name per picture: hosts cache by name
};

}  // namespace quenvail::widgets
