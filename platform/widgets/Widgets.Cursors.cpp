/*
 * Turns a cursor constant into a list of theme names and the first of those the display knows into
 * a GdkCursor. GetCursor keeps what it made in a map that is never emptied, and both SetCursor
 * overloads end there. A null cursor is a valid result all the way through and makes a window show
 * its parent's cursor.
 */
#include "platform/widgets/Widgets.Cursors.h"

#include <gtk/gtk.h>

#include <array>
#include <map>
#include <utility>

#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

namespace {

template <class... Names>
constexpr auto List(Names... names) {
    // The extra null element marks the end for callers that get a bare pointer: two names make an
    // array of three.
    return std::array<const char*, sizeof...(Names) + 1>{names..., nullptr};
}

}  // namespace

// The lists are static, so the returned pointers stay valid after the call. Each list must hold at
// least one name before its null.
const char* const* CursorNames(TCursor cursor) {
    // The standard cursor names; a later name is a fallback for themes without the earlier.
    static constexpr auto none = List("none");
    static constexpr auto arrow = List("default");
    static constexpr auto cross = List("crosshair");
    static constexpr auto ibeam = List("text");
    static constexpr auto sizeNESW = List("nesw-resize", "size_bdiag");
    static constexpr auto sizeNS = List("ns-resize", "row-resize");
    static constexpr auto sizeNWSE = List("nwse-resize", "size_fdiag");
    static constexpr auto sizeWE = List("ew-resize", "col-resize");
    static constexpr auto hourGlass = List("wait", "watch");
    static constexpr auto drag = List("grabbing", "move", "default");
    static constexpr auto noDrop = List("no-drop", "not-allowed");
    // The same two names as sizeWE in the opposite order, so a theme that has both can show a
    // divider differently from a sizing edge.
    static constexpr auto hsplit = List("col-resize", "ew-resize");
    static constexpr auto vsplit = List("row-resize", "ns-resize");
    static constexpr auto no = List("not-allowed", "no-drop");
    static constexpr auto appStart = List("progress", "wait");
    static constexpr auto help = List("help", "default");
    static constexpr auto handPoint = List("pointer", "hand2");
    static constexpr auto sizeAll = List("move", "all-scroll");
    switch (cursor) {
        case TCursor::crDefault: return nullptr;
        case TCursor::crNone: return none.data();
        case TCursor::crArrow: return arrow.data();
        case TCursor::crCross: return cross.data();
        case TCursor::crIBeam: return ibeam.data();
        case TCursor::crSizeNESW: return sizeNESW.data();
        case TCursor::crSizeNS: return sizeNS.data();
        case TCursor::crSizeNWSE: return sizeNWSE.data();
        case TCursor::crSizeWE: return sizeWE.data();
        case TCursor::crHourGlass: return hourGlass.data();
        case TCursor::crDrag: return drag.data();
        case TCursor::crNoDrop: return noDrop.data();
        case TCursor::crHSplit: return hsplit.data();
        case TCursor::crVSplit: return vsplit.data();
        case TCursor::crNo: return no.data();
        case TCursor::crAppStart: return appStart.data();
        case TCursor::crHelp: return help.data();
        case TCursor::crHandPoint: return handPoint.data();
        case TCursor::crSizeAll: return sizeAll.data();
    }
    // Reached for a value that is no enumerator, such as -5 cast to TCursor, which gets the arrow.
    return arrow.data();
}

GdkCursor* GetCursor(TCursor cursor) {
    AssertMainThread("GetCursor");
    const char* const* names = CursorNames(cursor);
    GdkDisplay* display = gdk_display_get_default();
    if (!names || !display) return nullptr;
    // Kept for the life of the process, like the display they belong to.
    static std::map<std::pair<GdkDisplay*, int>, GdkCursor*> made;
    // The display is part of the key because a cursor belongs to the display it was made on.
    const auto key = std::make_pair(display, static_cast<int>(cursor));
    if (auto found = made.find(key); found != made.end()) return found->second;
    GdkCursor* result = nullptr;
    // Stops at the first name the display knows: for crDrag, "move" is tried only when "grabbing"
    // gives null.
    for (; *names && !result; ++names) result = gdk_cursor_new_from_name(display, *names);
    // A failure is not stored, so the names are tried again at the next call.
    if (result) made.emplace(key, result);
    return result;
}

void SetCursor(GdkWindow* window, TCursor cursor) {
    AssertMainThread("SetCursor");
    // GDK takes a null cursor as the parent window's, which is how crDefault removes an earlier
    // one.
    if (window) gdk_window_set_cursor(window, GetCursor(cursor));
}

bool SetCursor(GtkWidget* widget, TCursor cursor) {
    AssertMainThread("SetCursor");
    // A widget that has no window of its own answers its parent's, and the cursor then covers that
    // whole window.
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window) return false;
    SetCursor(window, cursor);
    return true;
}

}  // namespace quenvail::widgets
