// Paths cut to an area: flattening where it matters, the area of a figure cut to a box, and
// the outline of a figure cut into the parts that lie in it.

#include "html/canvas/Glimmet.Canvas.Cairo.PathCut.h"
#include "html/canvas/Glimmet.Canvas.Cairo.Geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quenvail::html {
namespace {

double Distance(TPathPoint a, TPathPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

TPathPoint Lerp(TPathPoint a, TPathPoint b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

struct TCubic {
    TPathPoint p0, c1, c2, p3;
    int depth = 0;
};

// All control points beyond one side of the box: the curve and its chord stay out of it.
bool Outside(const TCubic& c, const TPathBox& box) {
    const std::array<TPathPoint, 4> p = {c.p0, c.c1, c.c2, c.p3};
    const auto all = [&](auto beyond) { return std::all_of(p.begin(), p.end(), beyond); };
    return all([&](TPathPoint q) { return q.x < box.left; }) || all([&](TPathPoint q) { return q.x > box.right; }) ||
           all([&](TPathPoint q) { return q.y < box.top; }) || all([&](TPathPoint q) { return q.y > box.bottom; });
}

// The farthest control point from the chord.
double Deviation(const TCubic& c) {
    const double dx = c.p3.x - c.p0.x, dy = c.p3.y - c.p0.y;
    const double chord = std::hypot(dx, dy);
    if (chord == 0) return std::max(Distance(c.p0, c.c1), Distance(c.p0, c.c2));
    const auto off = [&](TPathPoint q) { return std::abs((q.x - c.p0.x) * dy - (q.y - c.p0.y) * dx) / chord; };
    return std::max(off(c.c1), off(c.c2));
}

// Arc length by five-point Gauss-Legendre quadrature of the speed.
double ArcLength(const TCubic& c, const TLengthMetric& metric) {
    static constexpr double nodes[5] = {-0.9061798459386640, -0.5384693101056831, 0, 0.5384693101056831,
                                        0.9061798459386640};
    static constexpr double weights[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                          0.4786286704993665, 0.2369268850561891};
    double length = 0;
    for (int i = 0; i < 5; ++i) {
        const double t = 0.5 * (nodes[i] + 1), u = 1 - t;
        const double dx = 3 * (u * u * (c.c1.x - c.p0.x) + 2 * u * t * (c.c2.x - c.c1.x) + t * t * (c.p3.x - c.c2.x));
        const double dy = 3 * (u * u * (c.c1.y - c.p0.y) + 2 * u * t * (c.c2.y - c.c1.y) + t * t * (c.p3.y - c.c2.y));
        length += weights[i] * metric.Length(dx, dy);
    }
    return 0.5 * length;
}

// Halves of the curve at t = 0.5.
void Split(const TCubic& c, TCubic& first, TCubic& second) {
    const TPathPoint ab = Lerp(c.p0, c.c1, 0.5), bc = Lerp(c.c1, c.c2, 0.5), cd = Lerp(c.c2, c.p3, 0.5);
    const TPathPoint abc = Lerp(ab, bc, 0.5), bcd = Lerp(bc, cd, 0.5), middle = Lerp(abc, bcd, 0.5);
    first = {c.p0, ab, abc, middle, c.depth + 1};
    second = {middle, bcd, cd, c.p3, c.depth + 1};
}

// Halvings of one curve at most: a curve 2^40 times the tolerance long is flat by then.
constexpr int kMaxCurveDepth = 40;

// The part t0..t1 of the segment inside the box; false when none is.
bool CutSegment(const TPathBox& box, TPathPoint a, TPathPoint b, double& t0, double& t1) {
    return cairogeometry::ClipSegment({box.left, box.top, box.right, box.bottom}, a.x, a.y, b.x, b.y, t0, t1);
}

}  // namespace

void TPathFlattener::MoveTo(TPathPoint p) {
    figures_.emplace_back();
    figures_.back().points.push_back(p);
    figures_.back().length.push_back(0);
}

void TPathFlattener::Add(TPathPoint p, double segmentLength) {
    if (figures_.empty()) return;
    TFlatFigure& figure = figures_.back();
    figure.points.push_back(p);
    figure.length.push_back(figure.length.back() + segmentLength);
}

void TPathFlattener::LineTo(TPathPoint p) {
    if (figures_.empty()) return;
    const TPathPoint last = figures_.back().points.back();
    Add(p, metric_.Length(p.x - last.x, p.y - last.y));
}

void TPathFlattener::CurveTo(TPathPoint c1, TPathPoint c2, TPathPoint p) {
    if (figures_.empty()) return;
    // Depth first, first halves first, on a stack of its own.
    std::vector<TCubic> pending{{figures_.back().points.back(), c1, c2, p, 0}};
    while (!pending.empty()) {
        const TCubic c = pending.back();
        pending.pop_back();
        if (Outside(c, box_)) {
            Add(c.p3, ArcLength(c, metric_));
        } else if (c.depth >= kMaxCurveDepth || Deviation(c) <= tolerance_) {
            Add(c.p3, metric_.Length(c.p3.x - c.p0.x, c.p3.y - c.p0.y));
        } else {
            TCubic first, second;
            Split(c, first, second);
            pending.push_back(second);
            pending.push_back(first);
        }
    }
}

void TPathFlattener::Close() {
    if (!figures_.empty()) figures_.back().closed = true;
}

std::vector<TPathPoint> CutPolygon(const std::vector<TPathPoint>& polygon, const TPathBox& box) {
    // Sutherland-Hodgman, one side of the box at a time.
    std::vector<TPathPoint> current = polygon, next;
    for (int side = 0; side < 4 && !current.empty(); ++side) {
        const auto inside = [&](TPathPoint p) {
            switch (side) {
                case 0: return p.x >= box.left;
                case 1: return p.x <= box.right;
                case 2: return p.y >= box.top;
                default: return p.y <= box.bottom;
            }
        };
        const auto crossing = [&](TPathPoint a, TPathPoint b) {
            const double t = side < 2 ? ((side == 0 ? box.left : box.right) - a.x) / (b.x - a.x)
                                      : ((side == 2 ? box.top : box.bottom) - a.y) / (b.y - a.y);
            TPathPoint p = Lerp(a, b, t);
            // Exactly on the side, whatever the rounding.
            if (side == 0) p.x = box.left;
            if (side == 1) p.x = box.right;
            if (side == 2) p.y = box.top;
            if (side == 3) p.y = box.bottom;
            return p;
        };
        next.clear();
        for (size_t i = 0; i < current.size(); ++i) {
            const TPathPoint a = current[i], b = current[(i + 1) % current.size()];
            const bool aIn = inside(a), bIn = inside(b);
            if (aIn) next.push_back(a);
            if (aIn != bIn) next.push_back(crossing(a, b));
        }
        current.swap(next);
    }
    return current;
}

std::vector<TOutlinePart> CutOutline(const TFlatFigure& figure, const TPathBox& box, const TLengthMetric& metric) {
    std::vector<TOutlinePart> parts;
    const std::vector<TPathPoint>& p = figure.points;
    if (p.empty()) return parts;
    const bool allInside = std::all_of(p.begin(), p.end(), [&](TPathPoint q) {
        return q.x >= box.left && q.x <= box.right && q.y >= box.top && q.y <= box.bottom;
    });
    if (allInside) {
        parts.push_back({p, 0, figure.closed});
        return parts;
    }
    const size_t edges = figure.closed ? p.size() : p.size() - 1;
    bool joined = false;  // the last edge reached its end inside the box
    for (size_t i = 0; i < edges; ++i) {
        const TPathPoint a = p[i], b = p[(i + 1) % p.size()];
        double t0 = 0, t1 = 1;
        if (!CutSegment(box, a, b, t0, t1)) {
            joined = false;
            continue;
        }
        if (!joined || t0 > 0)
            parts.push_back({{Lerp(a, b, t0)}, figure.length[i] + t0 * metric.Length(b.x - a.x, b.y - a.y), false});
        parts.back().points.push_back(Lerp(a, b, t1));
        joined = t1 == 1;
    }
    // A closed figure cut somewhere else runs on through its first point: one part there.
    if (figure.closed && joined && parts.size() >= 2 && parts.front().startLength == 0) {
        TOutlinePart& last = parts.back();
        last.points.insert(last.points.end(), parts.front().points.begin() + 1, parts.front().points.end());
        parts.front() = std::move(last);
        parts.pop_back();
    }
    return parts;
}

}  // namespace quenvail::html
