#include "platform/widgets/Widgets.TrayIcon.Linux.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include <libayatana-appindicator/app-indicator.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/os/OSUtil.Folders.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/widgets/Widgets.EventGuard.h"
#include "platform/widgets/Widgets.MainThread.h"
#include "platform/widgets/Widgets.Menus.h"
#include "platform/widgets/Widgets.PixelsToGtk.h"

// GtkStatusIcon is the toolkit's one XEmbed tray client; it is deprecated, not replaced.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace quenvail::widgets {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr int kBusCallTimeoutMs = 1000;

bool HasSystemTray() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
    return XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) != None;
#else
    return false;
#endif
}

bool IsX11() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
    return false;
#endif
}

}  // namespace

bool TTrayIcon::HasStatusNotifierWatcher() {
    GError* error = nullptr;
    // The session bus is one shared connection in the process. Holding it for good keeps it
    // from being finalised between this test and the indicator's own asynchronous look-up,
    // which then met a connection being torn down (a failed G_IS_DBUS_CONNECTION check).
    static GDBusConnection* bus = nullptr;
    if (bus == nullptr) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr,
        &error);
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    return owned;
}

bool TTrayIcon::IsSupported() {
    AssertMainThread("TTrayIcon::IsSupported");
    return HasStatusNotifierWatcher() || HasSystemTray();
}

bool IsTraySupported() { return TTrayIcon::IsSupported(); }

std::unique_ptr<TCustomTrayIcon> NewTrayIcon(TComponent* owner) { return std::make_unique<TTrayIcon>(owner); }

TTrayIcon::TTrayIcon(TComponent* owner) : TCustomTrayIcon(owner) {
    AssertMainThread("TTrayIcon::TTrayIcon");
    if (HasStatusNotifierWatcher()) {
        CreateStatusNotifier();
    } else if (IsX11()) {
        kind_ = TTrayKind::XEmbed;
        gdk_window_add_filter(nullptr, &OnXEvent, this);
    }
}

TTrayIcon::~TTrayIcon() {
    if (kind_ == TTrayKind::XEmbed) gdk_window_remove_filter(nullptr, &OnXEvent, this);
    DestroyStatusIcon();
    if (indicator_ != nullptr) {
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(indicator_);
    }
    if (showItem_ != nullptr) g_signal_handlers_disconnect_by_data(showItem_, this);
    if (ownMenu_ != nullptr) {
        gtk_widget_destroy(ownMenu_);
        g_object_unref(ownMenu_);
    }
    RemovePictureFile();
}

void TTrayIcon::CreateStatusNotifier() {
    kind_ = TTrayKind::StatusNotifier;
    indicator_ = app_indicator_new("quenvail", "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    BuildIndicatorMenu();
}

// The status icon lives while the icon is shown: made visible, and dropped whole rather than
// hidden. The toolkit counts the answers to a window's resize on the status icon, not on
// its window, so a window that goes before its answer came leaves the next window of the
// same status icon one answer short, and that one logs a critical as it maps in a tray.
// A new status icon starts with no answer outstanding.
void TTrayIcon::CreateStatusIcon() {
    statusIcon_ = gtk_status_icon_new();
    g_signal_connect(statusIcon_, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(statusIcon_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
    g_signal_connect(statusIcon_, "popup-menu", G_CALLBACK(OnPopupMenu), this);
    g_signal_connect(statusIcon_, "size-changed", G_CALLBACK(OnSizeChanged), this);
    g_signal_connect(statusIcon_, "notify::embedded", G_CALLBACK(OnEmbeddedChanged), this);
    if (!title_.empty()) SetTitle(title_);
    IconChanged();
}

// The icon's window may have gone with a tray killed a moment ago, before we heard of it:
// the errors of the requests that name it are ignored, where the toolkit's own handler
// would end the program.
void TTrayIcon::DestroyStatusIcon() {
    iconWindow_ = 0;
    pressed_ = false;  // its release would come to the old icon
    if (statusIcon_ == nullptr) return;
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
#endif
    gtk_status_icon_set_visible(statusIcon_, FALSE);
    g_signal_handlers_disconnect_by_data(statusIcon_, this);
    g_object_unref(statusIcon_);
    statusIcon_ = nullptr;
#ifdef GDK_WINDOWING_X11
    gdk_x11_display_error_trap_pop_ignored(display);
#endif
}

// The indicator's menu: the pop-up menu as it is when one is set (the program's own menu
// has its item that shows the window); else the icon's own menu, whose one item "Show"
// raises OnClick, since a host that shows only a menu offers no click on the icon.
void TTrayIcon::BuildIndicatorMenu() {
    if (indicator_ == nullptr) return;
    if (PopupMenu() != nullptr) {
        app_indicator_set_menu(indicator_, GTK_MENU(PopupMenu()->Widget()));
        return;
    }
    if (ownMenu_ == nullptr) {
        ownMenu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
        showItem_ = gtk_menu_item_new_with_label(showCaption_.c_str());
        g_signal_connect(showItem_, "activate", G_CALLBACK(OnShowActivate), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(ownMenu_), showItem_);
        gtk_widget_show(showItem_);
    }
    app_indicator_set_menu(indicator_, GTK_MENU(ownMenu_));
}

void TTrayIcon::SetVisible(bool value) {
    AssertMainThread("TTrayIcon::SetVisible");
    if (value == visible_) return;
    visible_ = value;
    if (kind_ == TTrayKind::XEmbed) {
        if (value)
            CreateStatusIcon();
        else
            DestroyStatusIcon();
    }
    if (indicator_ != nullptr)
        app_indicator_set_status(indicator_, value ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
}

void TTrayIcon::SetPopupMenu(TPopupMenu* menu) {
    TCustomTrayIcon::SetPopupMenu(menu);
    BuildIndicatorMenu();
}

void TTrayIcon::SetTitle(const std::string& title) {
    title_ = title;
    if (statusIcon_ != nullptr) {
        gtk_status_icon_set_title(statusIcon_, title.c_str());
        gtk_status_icon_set_tooltip_text(statusIcon_, title.c_str());
    }
    if (indicator_ != nullptr) app_indicator_set_title(indicator_, title.c_str());
}

void TTrayIcon::SetShowCaption(const std::string& caption) {
    showCaption_ = caption;
    if (showItem_ != nullptr) gtk_menu_item_set_label(GTK_MENU_ITEM(showItem_), caption.c_str());
}

void TTrayIcon::IconChanged() {
    if (Icon().Empty()) return;
    GdkPixbuf* pixbuf = CreatePixbuf(Icon());
    if (pixbuf == nullptr) return;
    if (statusIcon_ != nullptr) gtk_status_icon_set_from_pixbuf(statusIcon_, pixbuf);
    if (indicator_ != nullptr) {
        // The host reads the picture by name from a folder: a new name for each picture.
        try {
            const std::string folder = os::PrivateRuntimeFolder();
            const std::string name =
                "quenvail-tray-" + std::to_string(::getpid()) + "-" + std::to_string(++pictureSerial_);
            const std::string file = folder + "/" + name + ".png";
            if (gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr)) {
                app_indicator_set_icon_theme_path(indicator_, folder.c_str());
                app_indicator_set_icon_full(indicator_, name.c_str(), title_.c_str());
                RemovePictureFile();
                pictureFile_ = file;
            }
        } catch (const rtl::EOSError&) {
            // No private folder: the host keeps the picture it has.
        }
    }
    g_object_unref(pixbuf);
}

void TTrayIcon::RemovePictureFile() {
    if (!pictureFile_.empty()) std::remove(pictureFile_.c_str());
    pictureFile_.clear();
}

gboolean TTrayIcon::OnButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* icon = static_cast<TTrayIcon*>(self);
    if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) icon->pressed_ = true;
    return FALSE;
}

gboolean TTrayIcon::OnButtonRelease(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* icon = static_cast<TTrayIcon*>(self);
    if (event->button != GDK_BUTTON_PRIMARY || !icon->pressed_ || !icon->OnClick) return FALSE;
    GuardEvent([icon] { icon->OnClick(*icon); });
    icon->pressed_ = false;
    return FALSE;
}

void TTrayIcon::OnPopupMenu(GtkStatusIcon*, guint, guint, gpointer self) {
    auto* icon = static_cast<TTrayIcon*>(self);
    if (icon->PopupMenu() != nullptr) GuardEvent([icon] { icon->PopupMenu()->Popup(); });
}

gboolean TTrayIcon::OnSizeChanged(GtkStatusIcon*, gint size, gpointer self) {
    auto* icon = static_cast<TTrayIcon*>(self);
    icon->iconWidth_ = size;
    icon->iconHeight_ = size;
    // The picture is handed over again; GTK scales it to the new size.
    icon->IconChanged();
    return FALSE;
}

void TTrayIcon::OnEmbeddedChanged(GtkStatusIcon* statusIcon, GParamSpec*, gpointer self) {
    auto* icon = static_cast<TTrayIcon*>(self);
    icon->iconWindow_ = gtk_status_icon_is_embedded(statusIcon) ? gtk_status_icon_get_x11_window_id(statusIcon) : 0;
}

// The end of the tray the icon sits in, seen before the toolkit handles it; the icon is
// then replaced by a new one, which docks in the next tray.
// - A tray killed before the server was told to keep the icon's window takes that window
//   down with its own. The toolkit takes this for an error of its own: it logs criticals,
//   leaves the status icon broken and ends the program at the next X request that names
//   the window. Replaced first, the toolkit meets the destruction of a window it has let go.
// - A tray that ends otherwise hands the window back to the root window. The toolkit would
//   dock that same icon again with a new window, and when the tray had not yet answered
//   the icon's last resize, that window logs a critical as it maps (see CreateStatusIcon).
GdkFilterReturn TTrayIcon::OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
#ifdef GDK_WINDOWING_X11
    auto* icon = static_cast<TTrayIcon*>(self);
    const auto* event = static_cast<const XEvent*>(xevent);
    if (icon->iconWindow_ == 0 || event->xany.window != icon->iconWindow_) return GDK_FILTER_CONTINUE;
    const bool destroyed = event->type == DestroyNotify && event->xdestroywindow.window == icon->iconWindow_;
    const bool handedBack = event->type == ReparentNotify && event->xreparent.window == icon->iconWindow_ &&
                            event->xreparent.parent == GDK_ROOT_WINDOW();
    if (destroyed || handedBack) {
        icon->DestroyStatusIcon();
        icon->CreateStatusIcon();
    }
#endif
    return GDK_FILTER_CONTINUE;
}

void TTrayIcon::OnShowActivate(GtkMenuItem*, gpointer self) {
    auto* icon = static_cast<TTrayIcon*>(self);
    if (icon->OnClick) GuardEvent([icon] { icon->OnClick(*icon); });
}

}  // namespace quenvail::widgets

G_GNUC_END_IGNORE_DEPRECATIONS
