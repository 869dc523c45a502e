#pragma once
// Mouse cursors by the names the program uses: the default, the hourglass while it works,
// the hand over links, the split and size arrows of headers and edges. Each comes from the
// desktop's cursor theme by its standard name, with plain fallbacks where a theme may lack
// one, and is made once per display.

typedef struct _GdkCursor GdkCursor;
typedef struct _GdkWindow GdkWindow;
typedef struct _GtkWidget GtkWidget;

namespace quenvail::widgets {

// The values are those of the cursor constants that the program's code was written with.
enum class TCursor : int {
    crDefault = 0,  // the window's parent's cursor (no cursor of its own)
    crNone = -1,    // no visible cursor
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crHourGlass = -11,
    crDrag = -12,
    crNoDrop = -13,
    crHSplit = -14,  // a vertical divider dragged sideways (column widths)
    crVSplit = -15,  // a horizontal divider dragged up or down (row heights)
    crNo = -18,
    crAppStart = -19,  // working in the background, still usable
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
};

// The theme names tried for a cursor, first to last; null for crDefault.
const char* const* CursorNames(TCursor cursor);
// The cursor on the default display (owned by the cache; never free it); null for crDefault
// and when no name of it is known to the display. Main thread.
GdkCursor* GetCursor(TCursor cursor);
// Shows the cursor over the window (crDefault: the parent's). Main thread.
void SetCursor(GdkWindow* window, TCursor cursor);
// The same for a widget's window; a widget without a window yet (not realised) is left alone
// and false returned. Main thread.
bool SetCursor(GtkWidget* widget, TCursor cursor);

}  // namespace quenvail::widgets
