// Feeds one text to the transform parsers; the first byte picks the path (even: a transform
// list, odd: a transform-origin), the rest is the text. Every operation must come from its
// own "(" (so the list stays linear in the input), every number must be finite, fields a
// kind does not use must be 0.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/css/Glimmet.CssProperties.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace TransformFuzz {

using quenvail::fuzzing::Require;

void CheckLength(const TGlimmetCssLength& l) { Require(std::isfinite(l.Value())); }

void CheckTransform(std::string_view text) {
    const TGlimmetTransformOps ops = ParseTransform(text);
    Require(ops.size() <= static_cast<size_t>(std::count(text.begin(), text.end(), '(')));
    for (const TGlimmetTransformOp& op : ops) {
        CheckLength(op.translateX);
        CheckLength(op.translateY);
        for (const float v : {op.a, op.b, op.c, op.d, op.e, op.f}) Require(std::isfinite(v));
        switch (op.kind) {
            case TGlimmetTransformKind::translate:
                Require(op.a == 0 && op.b == 0 && op.c == 0 && op.d == 0 && op.e == 0 && op.f == 0);
                break;
            case TGlimmetTransformKind::scale:
            case TGlimmetTransformKind::skew: Require(op.c == 0 && op.d == 0 && op.e == 0 && op.f == 0); break;
            case TGlimmetTransformKind::rotate:
                Require(op.b == 0 && op.c == 0 && op.d == 0 && op.e == 0 && op.f == 0);
                break;
            case TGlimmetTransformKind::matrix: break;
            default: Require(false);
        }
        if (op.kind != TGlimmetTransformKind::translate)
            Require(op.translateX.Value() == 0 && op.translateY.Value() == 0);
    }
}

void CheckOrigin(std::string_view text) {
    TGlimmetCssLength x, y;
    ParseTransformOrigin(text, x, y);
    CheckLength(x);
    CheckLength(y);
}

}  // namespace TransformFuzz

QUENVAIL_FUZZ_TARGET(TransformFuzz) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        CheckTransform(text);
    else
        CheckOrigin(text);
    return 0;
}
