#pragma once
// The layout harness's hit form: one page laid out, and at each point the text run under it
// and the nearest one, each with the byte offset of the character boundary nearest the
// point's x in that run.

#include <string>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"

namespace quenvail::html::harness {

struct TPagePoint {
    float x = 0, y = 0;  // document coordinates, CSS pixels
};

// One line per point: "X Y AT OFFSET NEAREST OFFSET", the runs' texts quoted as in the
// JSON and a missing run written as null with offset -1.
std::string HitTextPage(TGlimmetCairoCanvas& canvas, const std::string& html, float width, float height,
                        const std::vector<TPagePoint>& points);

}  // namespace quenvail::html::harness
