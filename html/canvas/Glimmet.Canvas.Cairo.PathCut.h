#pragma once
// Paths cut to an area. cairo keeps device coordinates as fixed-point numbers and wraps those
// far beyond the target, which would bring far-off parts of a path back onto it; such a path
// is cut to the visible area, widened by a margin, before cairo sees it. Curves are flattened
// only where they may show: a curve whose control points all lie beyond one side of the area
// becomes its chord, which changes nothing inside the area.

#include <cmath>
#include <cstddef>
#include <vector>

namespace quenvail::html {

struct TPathPoint {
    double x = 0, y = 0;
};

struct TPathBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// One figure as a polyline, curves flattened; `length` counts the figure's full length up to
// each point (curves beyond the area by their arc length), so dashes can keep their places.
struct TFlatFigure {
    std::vector<TPathPoint> points;
    std::vector<double> length;
    bool closed = false;
};

// How lengths are measured: a step (dx, dy) counts as the length of
// (xx dx + xy dy, yx dx + yy dy); the identity measures plainly.
struct TLengthMetric {
    double xx = 1, yx = 0, xy = 0, yy = 1;
    double Length(double dx, double dy) const { return std::hypot(xx * dx + xy * dy, yx * dx + yy * dy); }
};

// Collects figures from path operations, flattening curves that reach into the box to
// within the tolerance; lengths are taken with the metric.
class TPathFlattener {
public:
    TPathFlattener(const TPathBox& box, double tolerance, const TLengthMetric& metric = {})
        : box_(box), tolerance_(tolerance), metric_(metric) {}

    void MoveTo(TPathPoint p);
    void LineTo(TPathPoint p);
    void CurveTo(TPathPoint c1, TPathPoint c2, TPathPoint p);
    void Close();
    const std::vector<TFlatFigure>& Figures() const { return figures_; }

private:
    void Add(TPathPoint p, double segmentLength);

    TPathBox box_;
    double tolerance_;
    TLengthMetric metric_;
    std::vector<TFlatFigure> figures_;
};

// The figure's area cut to the box (the figure closed); every point inside the box keeps its
// winding number. Empty when nothing is left.
std::vector<TPathPoint> CutPolygon(const std::vector<TPathPoint>& polygon, const TPathBox& box);

// The parts of the figure's outline inside the box, each an open polyline with the figure's
// length at its first point; a closed figure that the box does not cut comes back whole and
// closed.
struct TOutlinePart {
    std::vector<TPathPoint> points;
    double startLength = 0;
    bool closed = false;
};
std::vector<TOutlinePart> CutOutline(const TFlatFigure& figure, const TPathBox& box,
                                     const TLengthMetric& metric = {});

}  // namespace quenvail::html
