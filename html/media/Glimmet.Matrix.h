#pragma once
// The engine's 2D affine transform: a point (x, y) maps to
// x' = a x + c y + e and y' = b x + d y + f (the order of SVG's matrix(a, b, c, d, e, f)).

namespace quenvail::html {

struct TGlimmetMatrix {
    float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

}  // namespace quenvail::html
