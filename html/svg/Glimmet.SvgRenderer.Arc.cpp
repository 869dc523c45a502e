// Elliptical arcs as cubic segments: the end points are converted to a centre and two angles,
// and the sweep is cut into at most four pieces of a quarter turn or less. Everything is
// computed in double; only the radii scaled up to reach the end point are narrowed on the way,
// and the points handed on are floats.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

constexpr double kCoordinateLimit = 1e9;

bool IsUsable(double value) { return !std::isnan(value) && std::fabs(value) <= kCoordinateLimit; }

}  // namespace

void TGlimmetSvgRendererBase::ArcTo(bool largeArc, bool sweep, float x1, float y1, float rx, float ry, float angle,
                                    float x2, float y2) {
    constexpr double kPi = std::numbers::pi;
    if (!IsUsable(x1) || !IsUsable(y1) || !IsUsable(x2) || !IsUsable(y2) || !IsUsable(rx) || !IsUsable(ry) ||
        !IsUsable(angle)) {
        if (IsUsable(x2) && IsUsable(y2)) LineTo(x2, y2);
        return;
    }
    if (std::fabs(double(x2) - x1) < 0.001 && std::fabs(double(y2) - y1) < 0.001) return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (double(rx) < 0.001 || double(ry) < 0.001) {
        LineTo(x2, y2);
        return;
    }

    const double phi = double(angle) * kPi / 180;
    const double c = std::cos(phi), s = std::sin(phi);
    const double halfDx = (double(x1) - x2) / 2, halfDy = (double(y1) - y2) / 2;
    const double x1p = c * halfDx + s * halfDy;
    const double y1p = -s * halfDx + c * halfDy;

    // Radii too small to reach the end point grow until they just do.
    const double lambda = x1p * x1p / (double(rx) * rx) + y1p * y1p / (double(ry) * ry);
    if (lambda > 1) {
        const double root = std::sqrt(lambda);
        rx = float(rx * root);
        ry = float(ry * root);
    }
    const double rxd = rx, ryd = ry;
    const double rx2 = rxd * rxd, ry2 = ryd * ryd;
    const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
    if (!(den > 0)) {
        LineTo(x2, y2);
        return;
    }
    double coef = std::sqrt(std::max(0.0, (rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p) / den));
    if (largeArc == sweep) coef = -coef;
    const double cxp = coef * rxd * y1p / ryd;
    const double cyp = -coef * ryd * x1p / rxd;
    const double cx = c * cxp - s * cyp + (double(x1) + x2) / 2;
    const double cy = s * cxp + c * cyp + (double(y1) + y2) / 2;

    const double ux = (x1p - cxp) / rxd, uy = (y1p - cyp) / ryd;
    const double vx = (-x1p - cxp) / rxd, vy = (-y1p - cyp) / ryd;
    const double uLength = std::sqrt(ux * ux + uy * uy);
    const double vLength = std::sqrt(vx * vx + vy * vy);
    // std::clamp would pass a NaN on; the check below turns it into a line.
    double theta1 = std::acos(std::clamp(ux / std::max(uLength, 0.0001), -1.0, 1.0));
    if (uy < 0) theta1 = -theta1;
    double dtheta = std::acos(std::clamp((ux * vx + uy * vy) / std::max(uLength * vLength, 0.0001), -1.0, 1.0));
    if (ux * vy - uy * vx < 0) dtheta = -dtheta;
    if (sweep && dtheta < 0)
        dtheta += 2 * kPi;
    else if (!sweep && dtheta > 0)
        dtheta -= 2 * kPi;

    const double pieces = std::max(1.0, std::ceil(std::fabs(dtheta) / (kPi / 2)));
    const double delta = dtheta / pieces;
    const double k = 1.3333333333333333 * std::tan(delta / 4);
    // Rounding can make a full turn come out a hair above four quarters; such an arc becomes
    // a line like every other one the conversion cannot place.
    if (std::isnan(cx) || std::isnan(cy) || std::isnan(theta1) || std::isnan(k) || std::fabs(cx) > kCoordinateLimit ||
        std::fabs(cy) > kCoordinateLimit || !(pieces <= 4)) {
        LineTo(x2, y2);
        return;
    }

    double a = theta1;
    for (int i = 0; i < int(pieces); ++i) {
        const double b = a + delta;
        const double cosA = std::cos(a), sinA = std::sin(a), cosB = std::cos(b), sinB = std::sin(b);
        const double p1u = rxd * (cosA - k * sinA), p1v = ryd * (sinA + k * cosA);
        const double p2u = rxd * (cosB + k * sinB), p2v = ryd * (sinB - k * cosB);
        const double p3u = rxd * cosB, p3v = ryd * sinB;
        CurveTo(float(c * p1u - s * p1v + cx), float(s * p1u + c * p1v + cy), float(c * p2u - s * p2v + cx),
                float(s * p2u + c * p2v + cy), float(c * p3u - s * p3v + cx), float(s * p3u + c * p3v + cy));
        a = b;
    }
}

}  // namespace quenvail::html
