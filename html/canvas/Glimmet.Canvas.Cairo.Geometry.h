#pragma once
// Geometry checks of the cairo canvas. cairo keeps device coordinates as 24.8 fixed-point
// numbers and wraps those past about 8 million pixels, which would move a huge box onto the
// target somewhere else; geometry reaching past a safe range is cut to the visible area
// first. A matrix cairo cannot invert puts the context into a lasting error and is never set.

#include <cairo.h>

#include <initializer_list>

namespace quenvail::html::cairogeometry {

// The largest device coordinate drawn as given (room is left for pens and curves).
inline constexpr double kSafeDeviceCoordinate = 4e6;

bool AllFinite(std::initializer_list<double> values);
bool MatrixFinite(const cairo_matrix_t& m);
bool MatrixInvertible(const cairo_matrix_t& m);

// Whether the user-space point lies within the safe range on the device.
bool DeviceSafe(cairo_t* cr, double x, double y);
// Whether all four corners of the user-space box do.
bool BoxDeviceSafe(cairo_t* cr, double left, double top, double right, double bottom);

struct TUserBox {
    double left, top, right, bottom;
};

// The user-space bounds of the current clip (nothing outside them can show), widened by the
// margin.
TUserBox VisibleBox(cairo_t* cr, double margin);

// Where a bitmap padded past its edges, placed from start over size (pixels across), may start
// along one axis without changing what shows between low and high: placed wholly beyond that
// range, it shows only its nearest edge however far away it lies, so it is brought next to it.
double PaddedStart(double start, double size, double pixels, double low, double high);

// The part t0..t1 (fractions of the way from the first point) of the segment inside the box;
// false when nothing is inside.
bool ClipSegment(const TUserBox& box, double x1, double y1, double x2, double y2, double& t0, double& t1);

}  // namespace quenvail::html::cairogeometry
