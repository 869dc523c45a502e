#pragma once
// The engine's 2D affine transform: a point (x, y) maps to
// x' = a x + c y + e and y' = b x + d y + f (the order of SVG's matrix(a, b, c, d, e, f)).
//
// Every routine widens its 32-bit inputs to double, computes each output entirely in double
// and narrows it once when storing, so results are the same on every machine (the unit is
// built without fused multiply-adds). Angles are in degrees. Results are computed from the
// inputs as they were on entry, so a caller may store a result over an input.

namespace quenvail::html {

struct TGlimmetMatrix {
    float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

TGlimmetMatrix MatrixIdentity();
// m * n: applying the product applies n first, then m.
TGlimmetMatrix MatrixMultiply(const TGlimmetMatrix& m, const TGlimmetMatrix& n);
void MatrixTransformPoint(const TGlimmetMatrix& m, float x, float y, float& outX, float& outY);
// False (and `inverse` untouched) when the determinant, narrowed to float, is below 1e-9 in
// magnitude. A NaN determinant is not refused: the inverse then holds NaNs.
bool MatrixInvert(const TGlimmetMatrix& m, TGlimmetMatrix& inverse);
TGlimmetMatrix MatrixTranslate(float tx, float ty);
TGlimmetMatrix MatrixScale(float sx, float sy);
// The radians, the sine and the cosine are each narrowed to float, so 90 degrees gives a
// cosine of -4.3711388e-8 rather than 0.
TGlimmetMatrix MatrixRotate(float degrees);
// Rotation about (cx, cy).
TGlimmetMatrix MatrixRotateAt(float degrees, float cx, float cy);
// c = tan(ax), b = tan(ay): skewX(a) is MatrixSkew(a, 0), skewY(b) is MatrixSkew(0, b).
TGlimmetMatrix MatrixSkew(float ax, float ay);

}  // namespace quenvail::html
