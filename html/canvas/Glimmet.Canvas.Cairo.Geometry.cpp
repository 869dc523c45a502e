// Geometry checks of the cairo canvas.

#include "html/canvas/Glimmet.Canvas.Cairo.Geometry.h"

#include <algorithm>
#include <cmath>

namespace quenvail::html::cairogeometry {

bool AllFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool MatrixFinite(const cairo_matrix_t& m) { return AllFinite({m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}); }

// Inversion overwrites its argument, so it runs on a copy, and only after the entries have proved
// finite.
bool MatrixInvertible(const cairo_matrix_t& m) {
    cairo_matrix_t copy = m;
    return MatrixFinite(m) && cairo_matrix_invert(&copy) == CAIRO_STATUS_SUCCESS;
}

bool DeviceSafe(cairo_t* cr, double x, double y) {
    cairo_user_to_device(cr, &x, &y);
    // Not a number fails both comparisons.
    return std::abs(x) <= kSafeDeviceCoordinate && std::abs(y) <= kSafeDeviceCoordinate;
}

// The matrix maps straight lines to straight lines, so the box's interior stays between its mapped
// corners, even when rotated or skewed.
bool BoxDeviceSafe(cairo_t* cr, double left, double top, double right, double bottom) {
    return DeviceSafe(cr, left, top) && DeviceSafe(cr, right, top) && DeviceSafe(cr, left, bottom) &&
           DeviceSafe(cr, right, bottom);
}

TUserBox VisibleBox(cairo_t* cr, double margin) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    return {x1 - margin, y1 - margin, x2 + margin, y2 + margin};
}

// With size 100 over 10 pixels and a range of 0..50, a start of 1000 becomes 60 and one of -1000
// becomes -110, which ends the bitmap at -10.
double PaddedStart(double start, double size, double pixels, double low, double high) {
    // One pixel beyond the range, no filter reaches into the bitmap's inside.
    const double pixel = size / pixels;
    if (start > high + pixel) return high + pixel;
    if (start + size < low - pixel) return low - pixel - size;
    return start;
}

// Overwrites t0 and t1 even when it returns false. In a box of 0..10 both ways, the segment from
// (-5, 5) to (15, 5) gives 0.25 and 0.75.
bool ClipSegment(const TUserBox& box, double x1, double y1, double x2, double y2, double& t0, double& t1) {
    t0 = 0;
    t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    // Each edge of the box in turn limits the fraction from one side.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - box.left, box.right - x1, y1 - box.top, box.bottom - y1};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge, or of no length: there is no crossing to divide for, and a
        // negative distance puts the whole segment outside.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        // Negative means the segment enters across this edge, raising t0; positive means it
        // leaves, lowering t1.
        if (p[i] < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
    }
    return t0 <= t1;
}

}  // namespace quenvail::html::cairogeometry
