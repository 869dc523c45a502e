#pragma once
// The value routines of the computed style: the transform and transform-origin texts
// turned into operations and lengths, and the border and corner-radius routines painting
// uses on the records of Glimmet.Borders.h. All are pure functions of their arguments;
// numbers are read without the locale.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/css/Glimmet.Borders.h"

namespace quenvail::html {

class TGlimmetElement;
class TGlimmetDocument;

// ---- The computed properties of one element

// The display keywords in the order of their keyword list.
enum class TGlimmetDisplay : uint8_t {
    None = 0, Block = 1, Inline = 2, InlineBlock = 3, InlineTable = 4, ListItem = 5, Table = 6,
    TableCaption = 7, TableCell = 8, TableColumn = 9, TableColumnGroup = 10, TableFooterGroup = 11,
    TableHeaderGroup = 12, TableRow = 13, TableRowGroup = 14, InlineText = 15, Flex = 16,
    InlineFlex = 17, Grid = 18, InlineGrid = 19, FlowRoot = 20,
};
enum class TGlimmetPositionKind : uint8_t { Static = 0, Relative = 1, Absolute = 2, Fixed = 3, Sticky = 4 };
enum class TGlimmetOverflow : uint8_t {
    Visible = 0, Hidden = 1, Scroll = 2, Auto = 3, NoDisplay = 4, NoContent = 5,
};

// What the element side reads of the computed style so far; the computed-value step fills
// the rest of the record.
class TGlimmetCssProperties {
public:
    TGlimmetDisplay display = TGlimmetDisplay::Inline;
    TGlimmetPositionKind position = TGlimmetPositionKind::Static;
    TGlimmetElementFloat cssFloat = TGlimmetElementFloat::efNone;
    TGlimmetOverflow overflow = TGlimmetOverflow::Visible;
    uint8_t visibility = 0;  // visible, hidden, collapse
    uint8_t userSelect = 0;  // auto, text, none, all
    uint8_t whiteSpace = 0;  // normal, nowrap, pre, pre-line, pre-wrap
    std::string cursor = "auto";

    // The computed-value step for the element; it keeps the record as it is until the
    // declared values are read here.
    static void Compute(TGlimmetCssProperties& properties, TGlimmetElement* element, TGlimmetDocument* document);
};

// ---- Transforms

enum class TGlimmetTransformKind : uint8_t { translate = 0, scale = 1, rotate = 2, skew = 3, matrix = 4 };

// One transform function. Scale keeps its x and y factors in a and b, rotate its angle in
// degrees in a, skew its x and y angles in degrees in a and b, matrix its six values in a
// to f. Fields a kind does not use are 0.
struct TGlimmetTransformOp {
    TGlimmetTransformKind kind = TGlimmetTransformKind::translate;
    TGlimmetCssLength translateX;
    TGlimmetCssLength translateY;
    float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

// In the order of the text.
using TGlimmetTransformOps = std::vector<TGlimmetTransformOp>;
// The arguments of one function, or the words of a transform-origin.
using TGlimmetArgArray = std::vector<std::string>;

// The whole trimmed text must be a decimal number (".5" and "-.5" included); out is 0 when
// it is not.
[[nodiscard]] bool ParseCssNumber(std::string_view text, float& out);

struct TGlimmetNumberUnit {
    std::string number;
    std::string unit;  // lower case, trimmed
};
// A leading sign, digits and "." characters, and an exponent when "e" is followed by a
// digit or a signed digit; the rest is the unit.
TGlimmetNumberUnit SplitNumberUnit(std::string_view text);

// 0 px when the number does not parse; no unit, an unknown unit or "none" give px.
TGlimmetCssLength ParseTransformLength(std::string_view text);
// 0 unless the text is a plain number.
float ParseTransformNumber(std::string_view text);
// Degrees; rad, turn and grad converted, any other unit read as degrees; 0 when the number
// does not parse.
float ParseTransformAngle(std::string_view text);
// Splits at commas outside parentheses; pieces are trimmed and empty ones dropped.
TGlimmetArgArray SplitTransformArgs(std::string_view text);
// The functions of a transform text; unknown functions and ones lacking arguments are left
// out, and a name without "(" ends the list.
TGlimmetTransformOps ParseTransform(std::string_view text);

// left and top 0%, right and bottom 100%, center 50%, else a transform length.
TGlimmetCssLength ParseOriginKeyword(std::string_view word);
// Both start at 50%; one word sets y when it is top or bottom, else x; of two words the
// first is y when it is top or bottom or the second is left or right.
void ParseTransformOrigin(std::string_view text, TGlimmetCssLength& x, TGlimmetCssLength& y);

// ---- Borders and radii

// One computed CSS border side: its width still a length, style as in TGlimmetBorderSide.
struct TGlimmetCssBorder {
    TGlimmetCssLength width;
    uint8_t style = 0;
    TGlimmetWebColor color;
};

// The computed sides in the order left, top, right, bottom.
struct TGlimmetCssBorders {
    TGlimmetCssBorder left, top, right, bottom;
};

// The computed corner radii: top-left x, top-left y, top-right x, top-right y,
// bottom-right x, bottom-right y, bottom-left x, bottom-left y.
using TGlimmetCssBorderRadii = std::span<const TGlimmetCssLength, 8>;

// The style index of inset, outset and solid in the border style list.
inline constexpr uint8_t kBorderStyleSolid = 4;
inline constexpr uint8_t kBorderStyleInset = 8;
inline constexpr uint8_t kBorderStyleOutset = 9;

// ZeroBorderRadii() is the records' own (Glimmet.Borders.h).
// Negative radii become 0.
void ClampBorderRadii(TGlimmetBorderRadii& radii);
// Clamps, then scales each corner on its own, both radii by one factor, until it fits half
// the box's width and height.
void FitBorderRadii(TGlimmetBorderRadii& radii, float width, float height);
// Each radius grows (or shrinks) by the width of its adjacent side; negative results become 0.
void InflateBorderRadii(TGlimmetBorderRadii& radii, const TGlimmetMargins& widths);
void DeflateBorderRadii(TGlimmetBorderRadii& radii, const TGlimmetMargins& widths);
// x radii against the box width, y radii against its height, then fitted to the box.
TGlimmetBorderRadii CalcBorderRadii(TGlimmetCssBorderRadii radii, float width, float height);

bool CssBordersHaveWidth(const TGlimmetCssBorders& borders);
TGlimmetBorderSide DefaultBorder();
TGlimmetBorderSide BorderSideFromCss(const TGlimmetCssBorder& side);
void ClearBorders(TGlimmetBorders& borders);
void SetAllBorders(TGlimmetBorders& borders, uint8_t style, const TGlimmetWebColor& color, float width);
// The four sides from the computed ones; the radii stay as they were.
void BordersFromCss(TGlimmetBorders& borders, const TGlimmetCssBorders& css);
bool BordersHaveWidth(const TGlimmetBorders& borders);
// Inset and outset sides become solid sides in a darker or lighter shade of their colour:
// the top and left sides darker for inset, the right and bottom sides darker for outset.
void AdjustInsetOutsetColors(TGlimmetBorders& borders);

}  // namespace quenvail::html
