/*
 * Builds 2D affine transforms and composes, applies and inverts them as plain values, with no
 * state kept between calls. Most builders fill the six coefficients directly, while rotation about
 * a point is composed from the simpler builders through the product.
 */
#include "html/base/Glimmet.Matrix.h"

#include <cmath>

namespace quenvail::html {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

float Narrow(double value) { return static_cast<float>(value); }

}  // namespace

TGlimmetMatrix MatrixIdentity() { return {1, 0, 0, 1, 0, 0}; }

// The translation of n passes through m's linear part before m's own is added, so order matters:
// translate(10, 0) times scale(2, 2) gives e = 10, the reverse gives e = 20.
TGlimmetMatrix MatrixMultiply(const TGlimmetMatrix& m, const TGlimmetMatrix& n) {
    const double ma = m.a, mb = m.b, mc = m.c, md = m.d, me = m.e, mf = m.f;
    const double na = n.a, nb = n.b, nc = n.c, nd = n.d, ne = n.e, nf = n.f;
    return {Narrow(ma * na + mc * nb),      Narrow(mb * na + md * nb),
            Narrow(ma * nc + mc * nd),      Narrow(mb * nc + md * nd),
            Narrow(ma * ne + mc * nf + me), Narrow(mb * ne + md * nf + mf)};
}

void MatrixTransformPoint(const TGlimmetMatrix& m, float x, float y, float& outX, float& outY) {
    const double dx = x, dy = y;
    // Both results are finished before either is stored, as outX may refer to a field of m that
    // newY reads.
    const float newX = Narrow(double(m.a) * dx + double(m.c) * dy + double(m.e));
    const float newY = Narrow(double(m.b) * dx + double(m.d) * dy + double(m.f));
    outX = newX;
    outY = newY;
}

bool MatrixInvert(const TGlimmetMatrix& m, TGlimmetMatrix& inverse) {
    const double a = m.a, b = m.b, c = m.c, d = m.d, e = m.e, f = m.f;
    // The limit is absolute: a uniform scale of 0.00003 has determinant 9e-10 and is refused.
    const double det = Narrow(a * d - b * c);
    if (std::fabs(det) < 1e-9) return false;  // NaN compares false: not refused
    inverse = {Narrow(d / det),           Narrow(-b / det),          Narrow(-c / det),
               Narrow(a / det),           Narrow((c * f - d * e) / det), Narrow((b * e - a * f) / det)};
    return true;
}

TGlimmetMatrix MatrixTranslate(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }

TGlimmetMatrix MatrixScale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }

TGlimmetMatrix MatrixRotate(float degrees) {
    const float radians = Narrow(double(degrees) * kRadiansPerDegree);
    const float sine = Narrow(std::sin(double(radians)));
    const float cosine = Narrow(std::cos(double(radians)));
    return {cosine, sine, -sine, cosine, 0, 0};
}

TGlimmetMatrix MatrixRotateAt(float degrees, float cx, float cy) {
    // The rightmost factor acts first: the centre moves to the origin, the rotation happens, the
    // centre moves back.
    return MatrixMultiply(MatrixMultiply(MatrixTranslate(cx, cy), MatrixRotate(degrees)), MatrixTranslate(-cx, -cy));
}

TGlimmetMatrix MatrixSkew(float ax, float ay) {
    TGlimmetMatrix result = MatrixIdentity();
    // The x angle goes into c, which multiplies y: at 45 degrees x grows by about y.
    result.c = Narrow(std::tan(double(ax) * kRadiansPerDegree));
    result.b = Narrow(std::tan(double(ay) * kRadiansPerDegree));
    return result;
}

}  // namespace quenvail::html
