// Feeds one text to every SVG value parser. Beyond not crashing, each result must keep the
// bounds the parsers promise: numbers finite within ±1e15, dash lists empty or of even
// length with no negative entry, ids inside the text.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/svg/Glimmet.SvgValues.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace SvgValuesFuzz {

using quenvail::fuzzing::Require;

void RequireBounded(float value) { Require(std::isfinite(value) && std::fabs(value) <= 1e15f); }

}  // namespace SvgValuesFuzz

QUENVAIL_FUZZ_TARGET(SvgValuesFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RequireBounded(ParseSvgNumber(text));
    RequireBounded(ParseSvgLength(text));
    Require(std::isfinite(ParseSvgLengthPercent(text, 100)));
    Require(std::isfinite(ParseFontRelativeLength(text, 16)));
    IsFontRelative(text);
    float value = 1;
    if (!TryParseSvgLength(text, value)) Require(value == 0);
    RequireBounded(value);

    float a, b, c, d;
    ParseFourNumbers(text, a, b, c, d);
    for (float v : {a, b, c, d}) RequireBounded(v);

    TGlimmetSingleArray list;
    ParseNumberList(text, list);
    Require(list.size() <= size);
    for (float v : list) RequireBounded(v);
    ParseDashArray(text, list);
    Require(list.size() % 2 == 0);
    for (float v : list) Require(v >= 0);

    const std::string_view id = ExtractUrlId(text);
    Require(id.empty() || (id.data() >= text.data() && id.data() + id.size() <= text.data() + text.size()));

    TGlimmetWebColor colour{};
    if (ParseSvgColor(text, colour) && colour.isCurrentColor) Require(colour.alpha == 255);
    return 0;
}
