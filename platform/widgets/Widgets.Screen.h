#pragma once
// The screen's measures: work areas of the monitors, pixels per inch and the device scale.
//
// Two scales, each for its own metric, never both on one value:
// - PixelsPerInch is the logical resolution of text and layout (GTK's font resolution,
//   96 unless the desktop or GDK_DPI_SCALE changes it). Design sizes given at 96 pixels
//   per inch (row heights, margins, icon sizes chosen for a resolution) are scaled by it,
//   MulDiv(value, PixelsPerInch, 96). The result is in logical pixels, the unit of every
//   window position and size, work areas included.
// - DeviceScaleFactor is how many device pixels one logical pixel covers (GDK_SCALE, a
//   HiDPI monitor). Only off-screen pixel buffers use it: a buffer for a logical area is
//   made that many times larger and drawn back at the logical size. Logical sizes never
//   take it, since the toolkit applies it when it draws.

typedef struct _GtkWidget GtkWidget;

namespace quenvail::widgets {

struct TScreenRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;  // exclusive
    int Bottom = 0;  // exclusive
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TScreenRect&) const = default;
};

class TScreen {
public:
    // Main thread, after GTK started (see TApplication).

    // The primary monitor's work area (the monitor less panels and docks, as the window
    // manager announces it), in logical pixels.
    TScreenRect WorkArea();
    // The work area of the monitor that holds the point (the nearest monitor when none).
    TScreenRect WorkAreaAt(int x, int y);
    // The work area of the monitor showing the window; without a shown window, of the
    // monitor under the mouse pointer; without one, of the primary monitor.
    TScreenRect WorkAreaFor(GtkWidget* window);
    // The primary monitor's whole area, in logical pixels.
    TScreenRect MonitorArea();

    // The font resolution: GTK's screen resolution rounded, 96 when it is unset or not
    // above 0.
    int PixelsPerInch();
    // Device pixels per logical pixel of the primary monitor (at least 1).
    int DeviceScaleFactor();
    // Device pixels per logical pixel where the widget is shown (at least 1).
    int DeviceScaleFactor(GtkWidget* widget);
};

// The process-wide screen object.
TScreen& Screen();

// MulDiv(value, PixelsPerInch, 96), rounded to the nearest: a 96-dpi design size in
// logical pixels at the given resolution.
int ScaleToResolution(int value, int pixelsPerInch);

}  // namespace quenvail::widgets
