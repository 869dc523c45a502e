// The drawn control over a focusable GtkDrawingArea: paint, size, pointer, wheel, keys and
// the input method turned into the owner's events.

#include "platform/widgets/Widgets.DrawnControl.h"

#include <gtk/gtk.h>

#include <cmath>

#include "platform/widgets/Widgets.Controls.h"
#include "platform/widgets/Widgets.EventGuard.h"
#include "platform/widgets/Widgets.Timers.h"

namespace quenvail::widgets {

namespace {

TShiftState ShiftOf(guint state) {
    TShiftState shift = 0;
    if ((state & GDK_SHIFT_MASK) != 0) shift |= ssShift;
    if ((state & GDK_CONTROL_MASK) != 0) shift |= ssCtrl;
    if ((state & GDK_MOD1_MASK) != 0) shift |= ssAlt;
    if ((state & GDK_BUTTON1_MASK) != 0) shift |= ssLeft;
    if ((state & GDK_BUTTON2_MASK) != 0) shift |= ssMiddle;
    if ((state & GDK_BUTTON3_MASK) != 0) shift |= ssRight;
    return shift;
}

bool ButtonOf(guint button, TMouseButton& out) {
    switch (button) {
        case 1: out = TMouseButton::mbLeft; return true;
        case 2: out = TMouseButton::mbMiddle; return true;
        case 3: out = TMouseButton::mbRight; return true;
        default: return false;
    }
}

int Round(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

class TDrawnControl::TWidget : public TControl {
public:
    explicit TWidget(TDrawnControlEvents& events) : TControl(gtk_drawing_area_new()), events_(events) {
        GtkWidget* area = Widget();
        gtk_widget_set_can_focus(area, TRUE);
        gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                        GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                                        GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
        im_ = gtk_im_multicontext_new();
        Connect(area, "draw", G_CALLBACK(OnDraw));
        Connect(area, "size-allocate", G_CALLBACK(OnSizeAllocate));
        Connect(area, "button-press-event", G_CALLBACK(OnButtonPress));
        Connect(area, "button-release-event", G_CALLBACK(OnButtonRelease));
        Connect(area, "motion-notify-event", G_CALLBACK(OnMotion));
        Connect(area, "enter-notify-event", G_CALLBACK(OnCrossing));
        Connect(area, "leave-notify-event", G_CALLBACK(OnCrossing));
        Connect(area, "scroll-event", G_CALLBACK(OnScroll));
        Connect(area, "key-press-event", G_CALLBACK(OnKey));
        Connect(area, "key-release-event", G_CALLBACK(OnKey));
        Connect(area, "focus-in-event", G_CALLBACK(OnFocus));
        Connect(area, "focus-out-event", G_CALLBACK(OnFocus));
        Connect(area, "realize", G_CALLBACK(OnRealize));
        Connect(area, "unrealize", G_CALLBACK(OnUnrealize));
        Connect(im_, "commit", G_CALLBACK(OnCommit));
        paletteListener_ = AddPaletteListener([this] { ParentColorChanged(); });
    }

    ~TWidget() override {
        RemovePaletteListener(paletteListener_);
        gtk_im_context_set_client_window(im_, nullptr);
        // The commit signal is disconnected by the base destructor, which still needs the
        // object; the reference Connect took keeps it until then.
        g_object_unref(im_);
    }

    void ParentColorChanged() override {
        if (!IsDefaultColor(Color())) return;
        gtk_widget_queue_draw(Widget());
        GuardEvent([&] { events_.ParentColorChanged(); });
    }

    void SetColor(TColor color) override {
        TControl::SetColor(color);
        gtk_widget_queue_draw(Widget());
    }

    TDrawnControlEvents& events_;
    GtkIMContext* im_;
    TTimerOwner timers_;
    TCursor cursor_ = TCursor::crDefault;
    // Wheel movement not yet delivered, in 120ths of a notch.
    double wheelRest_ = 0;
    uint64_t paletteListener_ = 0;

private:
    static TWidget& Self(gpointer self) { return *static_cast<TWidget*>(self); }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
        GdkRectangle clip{0, 0, 0, 0};
        gdk_cairo_get_clip_rectangle(cr, &clip);
        const TDrawnPaint paint{cr, clip.x, clip.y, clip.width, clip.height};
        // The context is the toolkit's: whatever the handler did to its state is undone.
        cairo_save(cr);
        GuardEvent([&] { Self(self).events_.Paint(paint); });
        cairo_restore(cr);
        return TRUE;
    }

    static void OnSizeAllocate(GtkWidget*, GdkRectangle* box, gpointer self) {
        GuardEvent([&] { Self(self).events_.Resize(box->width, box->height); });
    }

    static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
        TMouseButton button;
        if (!ButtonOf(event->button, button)) return FALSE;
        TShiftState shift = ShiftOf(event->state);
        if (event->type == GDK_BUTTON_PRESS) {
            if (!gtk_widget_has_focus(widget)) gtk_widget_grab_focus(widget);
            // GTK follows the second and third press by a double and a triple press: the
            // owner sees that one instead.
            if (GdkEvent* next = gdk_event_peek()) {
                const GdkEventType type = next->type;
                gdk_event_free(next);
                if (type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS) return TRUE;
            }
        } else if (event->type == GDK_2BUTTON_PRESS) {
            shift |= ssDouble;
        } else if (event->type == GDK_3BUTTON_PRESS) {
            shift |= ssTriple;
        } else {
            return FALSE;
        }
        GuardEvent([&] { Self(self).events_.MouseDown(button, shift, Round(event->x), Round(event->y)); });
        return TRUE;
    }

    static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
        TMouseButton button;
        if (!ButtonOf(event->button, button)) return FALSE;
        GuardEvent([&] {
            Self(self).events_.MouseUp(button, ShiftOf(event->state), Round(event->x), Round(event->y));
        });
        return TRUE;
    }

    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
        GuardEvent([&] { Self(self).events_.MouseMove(ShiftOf(event->state), Round(event->x), Round(event->y)); });
        return TRUE;
    }

    static gboolean OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer self) {
        // Crossings to or from a child or caused by a grab are not the pointer coming or going.
        if (event->mode != GDK_CROSSING_NORMAL || event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
        GuardEvent([&] {
            if (event->type == GDK_ENTER_NOTIFY)
                Self(self).events_.MouseEnter();
            else
                Self(self).events_.MouseLeave();
        });
        return FALSE;
    }

    static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
        TWidget& me = Self(self);
        switch (event->direction) {
            case GDK_SCROLL_UP: me.wheelRest_ += kWheelDelta; break;
            case GDK_SCROLL_DOWN: me.wheelRest_ -= kWheelDelta; break;
            case GDK_SCROLL_SMOOTH: me.wheelRest_ -= event->delta_y * kWheelDelta; break;
            default: return FALSE;
        }
        // Whole units only; the rest waits for the next event.
        const int delta = static_cast<int>(std::trunc(me.wheelRest_));
        if (delta == 0) return TRUE;
        me.wheelRest_ -= delta;
        bool handled = false;
        GuardEvent([&] {
            handled = me.events_.MouseWheel(ShiftOf(event->state), delta, Round(event->x), Round(event->y));
        });
        return handled ? TRUE : FALSE;
    }

    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
        TWidget& me = Self(self);
        if (gtk_im_context_filter_keypress(me.im_, event)) return TRUE;
        if (event->type != GDK_KEY_PRESS) return FALSE;
        bool shiftFromKey = false;
        const uint16_t key = KeyCodeOfKeyval(event->keyval, shiftFromKey);
        if (key == 0) return FALSE;
        TShiftState shift = ShiftOf(event->state);
        if (shiftFromKey) shift |= ssShift;
        bool handled = false;
        GuardEvent([&] { handled = me.events_.KeyDown(key, shift); });
        return handled ? TRUE : FALSE;
    }

    static void OnCommit(GtkIMContext*, const gchar* text, gpointer self) {
        const std::string utf8 = text != nullptr ? text : "";
        if (!utf8.empty()) GuardEvent([&] { Self(self).events_.KeyPress(utf8); });
    }

    static gboolean OnFocus(GtkWidget*, GdkEventFocus* event, gpointer self) {
        TWidget& me = Self(self);
        const bool in = event->in != 0;
        if (in)
            gtk_im_context_focus_in(me.im_);
        else
            gtk_im_context_focus_out(me.im_);
        GuardEvent([&] { me.events_.FocusChanged(in); });
        return FALSE;
    }

    static void OnRealize(GtkWidget* widget, gpointer self) {
        TWidget& me = Self(self);
        gtk_im_context_set_client_window(me.im_, gtk_widget_get_window(widget));
        widgets::SetCursor(widget, me.cursor_);
    }

    static void OnUnrealize(GtkWidget*, gpointer self) { gtk_im_context_set_client_window(Self(self).im_, nullptr); }
};

TDrawnControl::TDrawnControl(TDrawnControlEvents& events) : widget_(std::make_unique<TWidget>(events)) {}

TDrawnControl::~TDrawnControl() = default;

TControl& TDrawnControl::Control() const { return *widget_; }

int TDrawnControl::ClientWidth() const { return gtk_widget_get_allocated_width(widget_->Widget()); }

int TDrawnControl::ClientHeight() const { return gtk_widget_get_allocated_height(widget_->Widget()); }

void TDrawnControl::SetSize(int width, int height) { gtk_widget_set_size_request(widget_->Widget(), width, height); }

int TDrawnControl::DeviceScale() const { return std::max(1, gtk_widget_get_scale_factor(widget_->Widget())); }

TColor TDrawnControl::Color() const { return widget_->Color(); }

void TDrawnControl::SetColor(TColor color) { widget_->SetColor(color); }

TColor TDrawnControl::InheritedColor() const { return widget_->InheritedColor(); }

void TDrawnControl::RenderTo(void* cairo) {
    if (cairo != nullptr) gtk_widget_draw(widget_->Widget(), static_cast<cairo_t*>(cairo));
}

void TDrawnControl::Invalidate() { gtk_widget_queue_draw(widget_->Widget()); }

void TDrawnControl::InvalidateRect(int x, int y, int width, int height) {
    if (width > 0 && height > 0) gtk_widget_queue_draw_area(widget_->Widget(), x, y, width, height);
}

void TDrawnControl::SetCursor(TCursor cursor) {
    widget_->cursor_ = cursor;
    widgets::SetCursor(widget_->Widget(), cursor);
}

TCursor TDrawnControl::Cursor() const { return widget_->cursor_; }

void TDrawnControl::SetTabStop(bool tabStop) { gtk_widget_set_can_focus(widget_->Widget(), tabStop ? TRUE : FALSE); }

bool TDrawnControl::TabStop() const { return gtk_widget_get_can_focus(widget_->Widget()) != FALSE; }

void TDrawnControl::SetFocus() { widget_->SetFocus(); }

bool TDrawnControl::Focused() const { return widget_->Focused(); }

void TDrawnControl::SetImeCursor(int x, int y, int height) {
    GdkRectangle box{x, y, 1, std::max(height, 1)};
    gtk_im_context_set_cursor_location(widget_->im_, &box);
}

void TDrawnControl::SetAccessibleName(const std::string& name) {
    atk_object_set_name(gtk_widget_get_accessible(widget_->Widget()), name.c_str());
}

void TDrawnControl::SetAccessibleDescription(const std::string& description) {
    atk_object_set_description(gtk_widget_get_accessible(widget_->Widget()), description.c_str());
}

void TDrawnControl::SetTimer(uintptr_t id, uint32_t intervalMs, std::function<void()> onTimer) {
    widget_->timers_.SetTimer(id, intervalMs, [onTimer = std::move(onTimer)](uintptr_t) { GuardEvent(onTimer); });
}

bool TDrawnControl::KillTimer(uintptr_t id) { return widget_->timers_.KillTimer(id); }

}  // namespace quenvail::widgets
