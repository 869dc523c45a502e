// The drawn control over a focusable GtkDrawingArea: paint, size, pointer, wheel, keys and
// the input method turned into the owner's events; with scroll bars, the area and its two
// bars sit in a grid, the area filling what the shown bars leave.

#include "platform/widgets/Widgets.DrawnControl.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/widgets/Widgets.Controls.h"
#include "platform/widgets/Widgets.DrawnControl.Accessible.h"
#include "platform/widgets/Widgets.EventGuard.h"
#include "platform/widgets/Widgets.Timers.h"

namespace quenvail::widgets {

namespace {

// GTK signals on the drawing area become calls on the owner's event interface, run through
// GuardEvent after modifiers, buttons, keys and scroll types are translated. MakeParts builds the
// widgets, TWidget connects them and holds the shared state (capture, composing, wheel rest,
// cursor), and the public methods work on that state and on the area rather than on the grid
// around it. Scroll bars run in one direction: a user's move is a request to the owner, and the
// bar moves when the owner answers through SetScrollBar.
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

// For any button past the third the result is false and out stays unset, so callers must return
// before they read it.
bool ButtonOf(guint button, TMouseButton& out) {
    switch (button) {
        case 1: out = TMouseButton::mbLeft; return true;
        case 2: out = TMouseButton::mbMiddle; return true;
        case 3: out = TMouseButton::mbRight; return true;
        default: return false;
    }
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Event positions are fractional, while
// the owner works in whole units.
int Round(double value) { return static_cast<int>(std::lround(value)); }

// Without scroll bars outer and area are the same widget, so code that means the drawing surface
// must use area.
struct TParts {
    GtkWidget* outer;
    GtkWidget* area;
    GtkWidget* bars[2];  // horizontal, vertical; null without scroll bars
};

TParts MakeParts(const TDrawnOptions& options) {
    TParts parts{nullptr, drawn::NewTableArea(), {nullptr, nullptr}};
    if (!options.scrollBars) {
        parts.outer = parts.area;
        return parts;
    }
    parts.outer = gtk_grid_new();
    // Expanding makes the grid give the area the room left over, while the bars keep their natural
    // thickness.
    gtk_widget_set_hexpand(parts.area, TRUE);
    gtk_widget_set_vexpand(parts.area, TRUE);
    gtk_grid_attach(GTK_GRID(parts.outer), parts.area, 0, 0, 1, 1);
    for (int i = 0; i < 2; ++i) {
        // Lower and upper are both 0, an empty range, until the owner calls SetScrollBar.
        GtkAdjustment* adjustment = gtk_adjustment_new(0, 0, 0, 1, 1, 0);
        parts.bars[i] = gtk_scrollbar_new(i == 0 ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, adjustment);
        // Shown only when the owner asks, also under a parent's show-all.
        gtk_widget_set_no_show_all(parts.bars[i], TRUE);
    }
    // The horizontal bar goes below the area and the vertical one to its right; the corner cell
    // where they would meet stays empty.
    gtk_grid_attach(GTK_GRID(parts.outer), parts.bars[0], 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(parts.outer), parts.bars[1], 1, 0, 1, 1);
    return parts;
}

// GTK names the same step by sense, by up and down, and by left and right; all three fold into one
// value. When known comes back false, the returned Track means nothing and must not be used.
TDrawnScroll ScrollOf(GtkScrollType type, bool& known) {
    known = true;
    switch (type) {
        case GTK_SCROLL_STEP_BACKWARD:
        case GTK_SCROLL_STEP_UP:
        case GTK_SCROLL_STEP_LEFT: return TDrawnScroll::LineBack;
        case GTK_SCROLL_STEP_FORWARD:
        case GTK_SCROLL_STEP_DOWN:
        case GTK_SCROLL_STEP_RIGHT: return TDrawnScroll::LineForward;
        case GTK_SCROLL_PAGE_BACKWARD:
        case GTK_SCROLL_PAGE_UP:
        case GTK_SCROLL_PAGE_LEFT: return TDrawnScroll::PageBack;
        case GTK_SCROLL_PAGE_FORWARD:
        case GTK_SCROLL_PAGE_DOWN:
        case GTK_SCROLL_PAGE_RIGHT: return TDrawnScroll::PageForward;
        case GTK_SCROLL_JUMP: return TDrawnScroll::Track;
        case GTK_SCROLL_START: return TDrawnScroll::Start;
        case GTK_SCROLL_END: return TDrawnScroll::End;
        default: known = false; return TDrawnScroll::Track;
    }
}

}  // namespace

// The base class gets the outer widget, while input, painting and focus belong to the area. The
// signals carry a plain pointer to this object, so the handlers rely on it being alive while they
// are connected.
class TDrawnControl::TWidget : public TControl {
public:
    TWidget(TDrawnControlEvents& events, const TParts& parts)
        : TControl(parts.outer), area_(parts.area), bars_{parts.bars[0], parts.bars[1]}, events_(events) {
        GtkWidget* area = area_;
        gtk_widget_set_can_focus(area, TRUE);
        // A drawing area receives just the input it asks for, so a new handler for another kind of
        // event may need its mask here. The smooth mask lets fine wheel and touchpad movement
        // through.
        gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                        GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                                        GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
        im_ = gtk_im_multicontext_new();
        Connect(area, "draw", G_CALLBACK(OnDraw));
        Connect(area, "size-allocate", G_CALLBACK(OnSizeAllocate));
        Connect(area, "button-press-event", G_CALLBACK(OnButtonPress));
        Connect(area, "button-release-event", G_CALLBACK(OnButtonRelease));
        Connect(area, "motion-notify-event", G_CALLBACK(OnMotion));
        // Enter and leave share one handler, as do key press and release, and focus in and out;
        // the handlers tell them apart by the event.
        Connect(area, "enter-notify-event", G_CALLBACK(OnCrossing));
        Connect(area, "leave-notify-event", G_CALLBACK(OnCrossing));
        Connect(area, "scroll-event", G_CALLBACK(OnScroll));
        Connect(area, "key-press-event", G_CALLBACK(OnKey));
        Connect(area, "key-release-event", G_CALLBACK(OnKey));
        Connect(area, "focus-in-event", G_CALLBACK(OnFocus));
        Connect(area, "focus-out-event", G_CALLBACK(OnFocus));
        Connect(area, "realize", G_CALLBACK(OnRealize));
        Connect(area, "unrealize", G_CALLBACK(OnUnrealize));
        Connect(area, "map", G_CALLBACK(OnMap));
        Connect(area, "unmap", G_CALLBACK(OnUnmap));
        Connect(area, "grab-broken-event", G_CALLBACK(OnGrabBroken));
        for (GtkWidget* bar : bars_)
            if (bar) Connect(bar, "change-value", G_CALLBACK(OnChangeValue));
        Connect(im_, "commit", G_CALLBACK(OnCommit));
        Connect(im_, "preedit-start", G_CALLBACK(OnPreeditStart));
        Connect(im_, "preedit-end", G_CALLBACK(OnPreeditEnd));
        // The listener captures this object, so the destructor has to remove it by the number kept
        // here.
        paletteListener_ = AddPaletteListener([this] { ParentColorChanged(); });
    }

    ~TWidget() override {
        // A grab left behind would keep GTK sending input to an area whose owner is gone.
        if (captured_) gtk_grab_remove(area_);
        RemovePaletteListener(paletteListener_);
        // The unref below does not end the context yet, so it is first detached from the area's
        // window.
        gtk_im_context_set_client_window(im_, nullptr);
        // The commit signal is disconnected by the base destructor, which still needs the
        // object; the reference Connect took keeps it until then.
        g_object_unref(im_);
    }

    void ParentColorChanged() override {
        // With a colour of its own the control does not show the parent's, so there is nothing to
        // repaint or report. The palette listener comes through here too.
        if (!IsDefaultColor(Color())) return;
        gtk_widget_queue_draw(area_);
        GuardEvent([&] { events_.ParentColorChanged(); });
    }

    void SetColor(TColor color) override {
        TControl::SetColor(color);
        gtk_widget_queue_draw(area_);
    }

    // With scroll bars the outer widget is a grid, so focus has to be directed to the area.
    GtkWidget* FocusWidget() const override { return area_; }

    // Null for a control made without scroll bars; callers test it before use.
    GtkWidget* Bar(TDrawnBar bar) const { return bars_[bar == TDrawnBar::Horizontal ? 0 : 1]; }

    GtkWidget* const area_;
    GtkWidget* const bars_[2];
    // True while this control's own GTK grab is in place. SetCapture, OnGrabBroken and the
    // destructor keep the two in step.
    bool captured_ = false;
    // The input method shows text it is composing.
    bool composing_ = false;

    TDrawnControlEvents& events_;
    GtkIMContext* im_;
    TTimerOwner timers_;
    // Kept here as well as on the window, because the window exists only while the area is
    // realized; OnRealize applies it again.
    TCursor cursor_ = TCursor::crDefault;
    // Wheel movement not yet delivered, in 120ths of a notch.
    double wheelRest_ = 0;
    uint64_t paletteListener_ = 0;

private:
    static TWidget& Self(gpointer self) { return *static_cast<TWidget*>(self); }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
        GdkRectangle clip{0, 0, 0, 0};
        gdk_cairo_get_clip_rectangle(cr, &clip);
        // The clip tells the owner which part needs painting, in the area's coordinates.
        const TDrawnPaint paint{cr, clip.x, clip.y, clip.width, clip.height};
        // The context is the toolkit's: whatever the handler did to its state is undone.
        cairo_save(cr);
        GuardEvent([&] { Self(self).events_.Paint(paint); });
        cairo_restore(cr);
        return TRUE;
    }

    static void OnSizeAllocate(GtkWidget*, GdkRectangle* box, gpointer self) {
        // GTK also allocates when the area merely moves, so the owner may be told a size it
        // already has.
        GuardEvent([&] { Self(self).events_.Resize(box->width, box->height); });
    }

    static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
        TMouseButton button;
        if (!ButtonOf(event->button, button)) return FALSE;
        TShiftState shift = ShiftOf(event->state);
        if (event->type == GDK_BUTTON_PRESS) {
            // Focus moves first, so the owner hears of the focus change before the press that
            // caused it.
            if (!gtk_widget_has_focus(widget)) gtk_widget_grab_focus(widget);
            // GTK follows the second and third press by a double and a triple press: the
            // owner sees that one instead.
            if (GdkEvent* next = gdk_event_peek()) {
                // The peeked event is a copy that must be freed, so its type is taken out first.
                // In a double click the second plain press is swallowed here, and the owner sees a
                // press, a release, a press with ssDouble and a release.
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
        // Up counts as positive. Smooth deltas are positive downwards, so they are subtracted: at
        // 120 units a notch, a delta of 0.33 makes -39.6, of which -39 is delivered and -0.6
        // waits.
        TWidget& me = Self(self);
        switch (event->direction) {
            case GDK_SCROLL_UP: me.wheelRest_ += kWheelDelta; break;
            case GDK_SCROLL_DOWN: me.wheelRest_ -= kWheelDelta; break;
            case GDK_SCROLL_SMOOTH: me.wheelRest_ -= event->delta_y * kWheelDelta; break;
            // Sideways steps are not used here and pass on to the parents.
            default: return FALSE;
        }
        // Whole units only; the rest waits for the next event.
        const int delta = static_cast<int>(std::trunc(me.wheelRest_));
        // The fragment is kept in the rest, so the event counts as used; otherwise a scrolling
        // parent would move by it as well.
        if (delta == 0) return TRUE;
        // Taken off before the owner is called, so an event handled inside that call does not
        // count the same movement twice.
        me.wheelRest_ -= delta;
        bool handled = false;
        GuardEvent([&] {
            handled = me.events_.MouseWheel(ShiftOf(event->state), delta, Round(event->x), Round(event->y));
        });
        return handled ? TRUE : FALSE;
    }

    // The keypad operator a key types with Ctrl released, 0 for none: Ctrl with the key of
    // "+" is Ctrl with keypad add even where Ctrl changes what the key types.
    static uint16_t OperatorWithoutControl(GtkWidget* widget, const GdkEventKey* event) {
        if ((event->state & GDK_CONTROL_MASK) == 0) return 0;
        guint keyval = 0;
        // The key is translated again with Ctrl taken out of the state but Shift and the layout
        // group kept. Where Shift with the "=" key types "+", Ctrl+Shift with that key therefore
        // gives VK_ADD.
        if (!gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gtk_widget_get_display(widget)),
                                                 event->hardware_keycode,
                                                 GdkModifierType(event->state & ~GDK_CONTROL_MASK), event->group,
                                                 &keyval, nullptr, nullptr, nullptr))
            return 0;
        bool ignored = false;
        const uint16_t code = KeyCodeOfKeyval(keyval, ignored);
        using namespace keys;
        // Other results are dropped, so the code found from the event's own key value stands for
        // ordinary Ctrl combinations.
        return code == VK_MULTIPLY || code == VK_ADD || code == VK_SUBTRACT || code == VK_DIVIDE ? code : 0;
    }

    static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer self) {
        TWidget& me = Self(self);
        bool shiftFromKey = false;
        uint16_t key = KeyCodeOfKeyval(event->keyval, shiftFromKey);
        if (const uint16_t keypadOperator = OperatorWithoutControl(widget, event)) key = keypadOperator;
        TShiftState shift = ShiftOf(event->state);
        // ISO_Left_Tab is what Shift+Tab types; the table turns it into a plain tab, and this
        // keeps the Shift.
        if (shiftFromKey) shift |= ssShift;
        const bool down = event->type == GDK_KEY_PRESS;
        const auto deliver = [&] {
            bool handled = false;
            // Code 0 means the key has no engine code: the owner is not asked, but the input
            // method still gets the event.
            if (key != 0)
                GuardEvent([&] { handled = down ? me.events_.KeyDown(key, shift) : me.events_.KeyUp(key, shift); });
            return handled;
        };
        // While the input method composes, the keys are its own first. Otherwise the owner
        // sees the key before the character the method makes of it, as a key press comes
        // before its character: the key prepares what the character then does.
        if (me.composing_) {
            if (gtk_im_context_filter_keypress(me.im_, event)) return TRUE;
            // Reached just for keys the method declined; those it took are not shown to the owner
            // as keys.
            return deliver() ? TRUE : FALSE;
        }
        const bool handled = deliver();
        // Run even when the owner handled the key, so handling KeyDown does not hold back the
        // character. Joining the two calls in one condition would skip the method for handled
        // keys.
        const bool filtered = gtk_im_context_filter_keypress(me.im_, event) != FALSE;
        return handled || filtered ? TRUE : FALSE;
    }

    static void OnPreeditStart(GtkIMContext*, gpointer self) { Self(self).composing_ = true; }
    static void OnPreeditEnd(GtkIMContext*, gpointer self) { Self(self).composing_ = false; }

    static void OnCommit(GtkIMContext*, const gchar* text, gpointer self) {
        // One commit may carry several characters, such as a composed word, and the owner gets
        // them as one UTF-8 string.
        const std::string utf8 = text != nullptr ? text : "";
        if (!utf8.empty()) GuardEvent([&] { Self(self).events_.KeyPress(utf8); });
    }

    static gboolean OnFocus(GtkWidget*, GdkEventFocus* event, gpointer self) {
        TWidget& me = Self(self);
        const bool in = event->in != 0;
        // The input method learns of the change before the owner does, so a handler already finds
        // it in the new state.
        if (in)
            gtk_im_context_focus_in(me.im_);
        else
            gtk_im_context_focus_out(me.im_);
        GuardEvent([&] { me.events_.FocusChanged(in); });
        return FALSE;
    }

    static void OnRealize(GtkWidget* widget, gpointer self) {
        TWidget& me = Self(self);
        // The window exists from here on, so whatever depends on it is set now and again after
        // each later realize.
        gtk_im_context_set_client_window(me.im_, gtk_widget_get_window(widget));
        widgets::SetCursor(widget, me.cursor_);
        // Every move counts: a drag arms on one move and tracks on the next, and GDK would
        // otherwise merge the moves of one frame into the last.
        gdk_window_set_event_compression(gtk_widget_get_window(widget), FALSE);
    }

    // The window is about to go, and the input method must not keep pointing at it.
    static void OnUnrealize(GtkWidget*, gpointer self) { gtk_im_context_set_client_window(Self(self).im_, nullptr); }

    static void OnMap(GtkWidget*, gpointer self) {
        GuardEvent([&] { Self(self).events_.ShowingChanged(true); });
    }
    static void OnUnmap(GtkWidget*, gpointer self) {
        GuardEvent([&] { Self(self).events_.ShowingChanged(false); });
    }

    static gboolean OnGrabBroken(GtkWidget*, GdkEvent*, gpointer self) {
        TWidget& me = Self(self);
        if (me.captured_) {
            // Cleared before the grab is removed and the owner told, so a SetCapture(false) from
            // the handler returns early and the grab is not removed twice. CaptureLost is sent
            // even if this control held no capture.
            me.captured_ = false;
            gtk_grab_remove(me.area_);
        }
        GuardEvent([&] { me.events_.CaptureLost(); });
        return FALSE;
    }

    // The user's move of a bar: the owner decides where the bar goes, so GTK's own move of
    // the adjustment is stopped (TRUE) and nothing the owner sets comes back here.
    static gboolean OnChangeValue(GtkRange* range, GtkScrollType type, gdouble value, gpointer self) {
        TWidget& me = Self(self);
        bool known = false;
        const TDrawnScroll scroll = ScrollOf(type, known);
        // Still TRUE for an unknown type, so GTK does not move the bar on its own.
        if (!known) return TRUE;
        const TDrawnBar bar = GTK_WIDGET(range) == me.bars_[0] ? TDrawnBar::Horizontal : TDrawnBar::Vertical;
        GtkAdjustment* adjustment = gtk_range_get_adjustment(range);
        // The highest position leaves one page visible: with upper 100 and page 30 it is 70, so a
        // value of 85 is reported as 70. SetScrollBar keeps the page within the range, so the
        // lower bound does not pass this one.
        const double top = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
        const int position = Round(std::clamp(value, gtk_adjustment_get_lower(adjustment), std::max(top, 0.0)));
        GuardEvent([&] { me.events_.ScrollBarRequest(bar, scroll, position); });
        return TRUE;
    }
};

TDrawnControl::TDrawnControl(TDrawnControlEvents& events, TDrawnOptions options)
    : widget_(std::make_unique<TWidget>(events, MakeParts(options))) {}

// Defined here because destroying the widget needs the complete TWidget, which the header's users
// do not see.
TDrawnControl::~TDrawnControl() = default;

TControl& TDrawnControl::Control() const { return *widget_; }

int TDrawnControl::ClientWidth() const { return gtk_widget_get_allocated_width(widget_->area_); }

int TDrawnControl::ClientHeight() const { return gtk_widget_get_allocated_height(widget_->area_); }

// This is a minimum, not a fixed size: the layout may give the area more, and shown scroll bars
// come on top of it.
void TDrawnControl::SetSize(int width, int height) { gtk_widget_set_size_request(widget_->area_, width, height); }

int TDrawnControl::DeviceScale() const { return std::max(1, gtk_widget_get_scale_factor(widget_->area_)); }

TColor TDrawnControl::Color() const { return widget_->Color(); }

void TDrawnControl::SetColor(TColor color) { widget_->SetColor(color); }

TColor TDrawnControl::InheritedColor() const { return widget_->InheritedColor(); }

// Draws the area alone, without its bars, and at once: the owner's Paint runs through OnDraw
// before this returns.
void TDrawnControl::RenderTo(void* cairo) {
    if (cairo != nullptr) gtk_widget_draw(widget_->area_, static_cast<cairo_t*>(cairo));
}

void TDrawnControl::Invalidate() { gtk_widget_queue_draw(widget_->area_); }

void TDrawnControl::InvalidateRect(int x, int y, int width, int height) {
    if (width > 0 && height > 0) gtk_widget_queue_draw_area(widget_->area_, x, y, width, height);
}

void TDrawnControl::SetCursor(TCursor cursor) {
    widget_->cursor_ = cursor;
    widgets::SetCursor(widget_->area_, cursor);
}

TCursor TDrawnControl::Cursor() const { return widget_->cursor_; }

// GTK has one switch for both, so without a tab stop the area does not take the focus from a click
// either.
void TDrawnControl::SetTabStop(bool tabStop) { gtk_widget_set_can_focus(widget_->area_, tabStop ? TRUE : FALSE); }

bool TDrawnControl::TabStop() const { return gtk_widget_get_can_focus(widget_->area_) != FALSE; }

void TDrawnControl::SetFocus() { widget_->SetFocus(); }

bool TDrawnControl::Focused() const { return widget_->Focused(); }

void TDrawnControl::SetImeCursor(int x, int y, int height) {
    // Position in the area's coordinates, used by the input method to place its windows. The
    // height is at least 1, so the box is not empty.
    GdkRectangle box{x, y, 1, std::max(height, 1)};
    gtk_im_context_set_cursor_location(widget_->im_, &box);
}

void TDrawnControl::SetAccessibleName(const std::string& name) {
    atk_object_set_name(gtk_widget_get_accessible(widget_->area_), name.c_str());
}

void TDrawnControl::SetAccessibleDescription(const std::string& description) {
    atk_object_set_description(gtk_widget_get_accessible(widget_->area_), description.c_str());
}

void TDrawnControl::SetAccessibleRole(TDrawnRole role) {
    // The same role is set by drawn::SetChoiceSource, so the later of the two calls decides. Any
    // role but StatusBar reads as a drawing area.
    atk_object_set_role(gtk_widget_get_accessible(widget_->area_),
                        role == TDrawnRole::StatusBar ? ATK_ROLE_STATUSBAR : ATK_ROLE_DRAWING_AREA);
}

void TDrawnControl::SetTimer(uintptr_t id, uint32_t intervalMs, std::function<void()> onTimer) {
    // The timer number is dropped because the handler takes none, and the guard is the one the
    // widget events use.
    widget_->timers_.SetTimer(id, intervalMs, [onTimer = std::move(onTimer)](uintptr_t) { GuardEvent(onTimer); });
}

bool TDrawnControl::KillTimer(uintptr_t id) { return widget_->timers_.KillTimer(id); }

void TDrawnControl::SetScrollBar(TDrawnBar bar, const TDrawnBarRange& range) {
    GtkWidget* widget = widget_->Bar(bar);
    if (!widget) return;
    // A Max below Min becomes an empty range, which keeps both clamps below valid. With Min 0, Max
    // 100, Page 30 and Position 90 the position ends at 70.
    const int max = std::max(range.Min, range.Max);
    const int page = std::clamp(range.Page, 0, max - range.Min);
    const int position = std::clamp(range.Position, range.Min, std::max(range.Min, max - page));
    // Set in one call, so GTK does not clamp the new position against old bounds. The page step is
    // at least 1, so paging still moves when Page is 0.
    gtk_adjustment_configure(gtk_range_get_adjustment(GTK_RANGE(widget)), position, range.Min, max, 1,
                             std::max(page, 1), page);
    // With range 100 and page 30 the bar is live. With range 20 and page 20 there is nothing to
    // scroll, and it greys out if DisableNoScroll is set.
    gtk_widget_set_sensitive(widget, max - range.Min > page || !range.DisableNoScroll);
}

int TDrawnControl::ScrollBarPosition(TDrawnBar bar) const {
    GtkWidget* widget = widget_->Bar(bar);
    return widget ? Round(gtk_adjustment_get_value(gtk_range_get_adjustment(GTK_RANGE(widget)))) : 0;
}

void TDrawnControl::ShowScrollBar(TDrawnBar bar, bool show) {
    // An explicit show works despite the no-show-all mark, which just keeps a parent's show-all
    // from revealing the bar.
    if (GtkWidget* widget = widget_->Bar(bar)) gtk_widget_set_visible(widget, show);
}

bool TDrawnControl::ScrollBarShown(TDrawnBar bar) const {
    GtkWidget* widget = widget_->Bar(bar);
    return widget && gtk_widget_get_visible(widget);
}

int TDrawnControl::ScrollBarThickness(TDrawnBar bar) const {
    GtkWidget* widget = widget_->Bar(bar);
    if (!widget) return 0;
    int minimum = 0, natural = 0;
    // Thickness is measured across the bar: the height of a horizontal one, the width of a
    // vertical one.
    if (bar == TDrawnBar::Horizontal)
        gtk_widget_get_preferred_height(widget, &minimum, &natural);
    else
        gtk_widget_get_preferred_width(widget, &minimum, &natural);
    return natural;
}

void TDrawnControl::SetCapture(bool capture) {
    // GTK stacks grabs, so a repeated capture would need as many removals; this check keeps it to
    // one.
    if (capture == widget_->captured_) return;
    widget_->captured_ = capture;
    if (capture)
        gtk_grab_add(widget_->area_);
    else
        gtk_grab_remove(widget_->area_);
}

bool TDrawnControl::Captured() const { return widget_->captured_; }

bool TDrawnControl::WindowActive() const {
    GtkWidget* top = gtk_widget_get_toplevel(widget_->area_);
    // An area not yet placed in a window has some other widget at its top, so the type is tested
    // first.
    return GTK_IS_WINDOW(top) && gtk_window_is_active(GTK_WINDOW(top));
}

void TDrawnControl::ClientToScreen(int& x, int& y) const {
    GdkWindow* window = gtk_widget_get_window(widget_->area_);
    // Before the area is realized there is no origin, and the coordinates stay as they came.
    if (!window) return;
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    x += originX;
    y += originY;
}

void TDrawnControl::ScreenToClient(int& x, int& y) const {
    GdkWindow* window = gtk_widget_get_window(widget_->area_);
    if (!window) return;
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    // The reverse of ClientToScreen: with the window at 100,50 the screen point 105,54 becomes
    // 5,4.
    x -= originX;
    y -= originY;
}

void TDrawnControl::PointerPosition(int& x, int& y) const {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget_->area_)));
    x = y = 0;
    // The position is in screen coordinates, so it needs ScreenToClient before it is compared with
    // the area. Without a pointer it stays 0,0.
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
}

int TDrawnControl::DragThreshold() const {
    gint threshold = 8;
    g_object_get(gtk_widget_get_settings(widget_->area_), "gtk-dnd-drag-threshold", &threshold, nullptr);
    return threshold;
}

void TDrawnControl::Beep() const { gdk_display_beep(gtk_widget_get_display(widget_->area_)); }

void TDrawnControl::UpdateNow() {
    GdkWindow* window = gtk_widget_get_window(widget_->area_);
    // An area that is not realized has nothing to paint. Otherwise the owner's Paint may run
    // before this returns, so state it reads must be ready before the call.
    if (!window) return;
    // The one call that paints a window's invalid region at once; GTK 3 keeps it working.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(window, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void TDrawnControl::SetTableSource(TDrawnTableSource* source) { drawn::SetTableSource(widget_->area_, source); }

// The pointer is kept, not the object: pass null before the source goes away. The call also
// changes the accessible role.
void TDrawnControl::SetChoiceSource(TDrawnChoiceSource* source) { drawn::SetChoiceSource(widget_->area_, source); }

void TDrawnControl::AnnounceChoiceChange() { drawn::AnnounceChoiceChange(widget_->area_); }

void TDrawnControl::AnnounceTableChange(TDrawnTableChange change) {
    drawn::AnnounceTableChange(widget_->area_, change);
}

}  // namespace quenvail::widgets
