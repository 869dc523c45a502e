#pragma once
// The computed style of an element (TGlimmetCssProperties) with the length helpers its
// computation uses, and its value routines: the transform and transform-origin texts turned
// into operations and lengths, and the border and corner-radius routines painting uses on
// the records of Glimmet.Borders.h. The value routines are pure functions of their
// arguments; numbers are read without the locale.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Borders.h"
#include "html/base/Glimmet.CanvasHandles.h"
#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/css/Glimmet.CssKeywords.h"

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

class TGlimmetBackground;
class TGlimmetContainer;
class TGlimmetHtmlTag;
struct TGlimmetTransformOp;
using TGlimmetTransformOps = std::vector<TGlimmetTransformOp>;

// What rem, viewport and container units are measured against while Compute runs.
struct TGlimmetLengthContext {
    TGlimmetContainer* container = nullptr;
    float rootFontSize = 16;
    TGlimmetMediaFeatures media;  // its width and height are the viewport
};

// Four lengths in the order of TGlimmetMargins: left, right, top, bottom.
struct TGlimmetCssMargins {
    TGlimmetCssLength left, right, top, bottom;
};
// Four lengths in the order left, top, right, bottom.
struct TGlimmetCssOffsets {
    TGlimmetCssLength left, top, right, bottom;
};

using TGlimmetCssLengthList = std::vector<TGlimmetCssLength>;

// An owned part of the computed record: a unique_ptr that a copy of the record copies deep
// (CopyOwnedPart), so that a record can be copied before a shared one is changed.
template <typename T>
class TGlimmetOwnedPart : public std::unique_ptr<T> {
public:
    using std::unique_ptr<T>::unique_ptr;
    using std::unique_ptr<T>::operator=;
    TGlimmetOwnedPart() = default;
    TGlimmetOwnedPart(std::unique_ptr<T>&& other) : std::unique_ptr<T>(std::move(other)) {}
    TGlimmetOwnedPart(const TGlimmetOwnedPart& other) : std::unique_ptr<T>(other ? CopyOwnedPart(*other) : nullptr) {}
    TGlimmetOwnedPart(TGlimmetOwnedPart&&) noexcept = default;
    TGlimmetOwnedPart& operator=(TGlimmetOwnedPart&&) noexcept = default;
    TGlimmetOwnedPart& operator=(const TGlimmetOwnedPart&) = delete;
};
std::unique_ptr<TGlimmetCssLengthList> CopyOwnedPart(const TGlimmetCssLengthList& list);
std::unique_ptr<TGlimmetBackground> CopyOwnedPart(const TGlimmetBackground& background);

// The computed style of one element: every property layout and painting read, with
// inheritance applied, relative units in pixels and the display fixed up. A keyword field
// holds the index of its keyword in the property's list.
class TGlimmetCssProperties {
public:
    TGlimmetCssProperties();
    ~TGlimmetCssProperties();
    TGlimmetCssProperties& operator=(const TGlimmetCssProperties&) = delete;
    // A deep copy; elements share records and copy one before changing it.
    std::shared_ptr<TGlimmetCssProperties> Copy() const;

    TGlimmetPositionKind position = TGlimmetPositionKind::Static;
    TGlimmetDisplay display = TGlimmetDisplay::Inline;
    uint8_t visibility = 0;  // visible, hidden, collapse
    uint8_t userSelect = 0;  // auto, text, none, all
    uint8_t textAlign = 0;
    TGlimmetOverflow overflow = TGlimmetOverflow::Visible;
    TGlimmetOverflow overflowX = TGlimmetOverflow::Visible;
    uint8_t whiteSpace = 0;  // normal, nowrap, pre, pre-line, pre-wrap
    uint8_t appearance = 0;
    uint8_t boxSizing = 0;
    uint8_t verticalAlign = 0;
    TGlimmetElementFloat cssFloat = TGlimmetElementFloat::efNone;
    uint8_t clear = 0;
    uint8_t textTransform = 0;
    uint8_t overflowWrap = 0;
    uint8_t borderCollapse = 1;  // separate
    uint8_t tableLayout = 0;
    uint8_t captionSide = 0;
    uint8_t listStyleType = 0;
    uint8_t listStylePosition = 1;  // outside
    uint8_t fontStyle = 0;
    uint8_t fontVariant = 0;
    // The flex and grid container fields keep these values on other elements.
    uint8_t flexDirection = 0;
    uint8_t flexWrap = 0;
    uint8_t justifyContent = 1;  // flex-start
    uint8_t alignItems = 2;      // stretch
    uint8_t alignSelf = 0;
    uint8_t alignContent = 7;    // stretch
    uint8_t justifyItems = 1;    // normal
    uint8_t justifySelf = 0;

    TGlimmetCssLength width, height, minWidth, minHeight, maxWidth, maxHeight;
    TGlimmetCssLength textIndent;
    TGlimmetCssLength borderSpacingX, borderSpacingY;
    TGlimmetCssLength fontSize;  // always a unitless number of pixels after Compute
    TGlimmetCssLength fontWeight;
    TGlimmetCssLength textDecorationThickness;
    TGlimmetCssLength zIndex;
    TGlimmetCssLength flexBasis;
    TGlimmetCssLength rowGap, columnGap;
    TGlimmetOwnedPart<TGlimmetCssLengthList> gridTemplateColumns;
    TGlimmetOwnedPart<TGlimmetCssLengthList> gridTemplateRows;
    TGlimmetCssLength gridColumnStart, gridColumnEnd, gridRowStart, gridRowEnd;
    TGlimmetCssMargins margins;
    TGlimmetCssMargins paddings;
    TGlimmetCssBorders borders;
    // top-left x, top-left y, top-right x, top-right y, bottom-right x, bottom-right y,
    // bottom-left x, bottom-left y
    TGlimmetCssLength borderRadii[8];
    TGlimmetCssOffsets offsets;

    float outlineWidth = 0;
    uint8_t outlineStyle = 0;
    TGlimmetWebColor outlineColor;
    TGlimmetWebColor color = BlackColor;
    TGlimmetWebColor textDecorationColor;
    TGlimmetWebColor textEmphasisColor;
    float opacity = 1;
    float flexGrow = 0;
    float flexShrink = 1;
    float aspectRatio = 0;  // 0: none
    int32_t textDecorationLine = 0;
    int32_t order = 0;
    TGlimmetFont font = 0;  // the document's font cache owns it
    std::string fontFamily;
    TGlimmetFontMetrics fontMetrics;
    uint8_t textDecorationStyle = 0;
    std::string textEmphasisStyle;
    int32_t textEmphasisPosition = 0;
    TGlimmetOwnedPart<TGlimmetBackground> background;  // made with the record
    std::string listStyleImage;
    std::string listStyleImageBaseUrl;
    std::string content;
    std::string cursor = "auto";
    std::string transform;
    std::string transformOrigin;
    TGlimmetTransformOps transformOps;
    TGlimmetCssLength transformOriginX, transformOriginY;
    TGlimmetCssLength lineHeight;
    float lineHeightPx = 0;
    // Set only while Compute runs.
    const TGlimmetLengthContext* lengthContext = nullptr;

    // Fills every field from the element's declared values. Without a document no font is
    // made and the metrics are estimated; without a container 16 px and "serif" stand in.
    // Elements other than HTML tags keep their record. Raises nothing.
    static void Compute(TGlimmetCssProperties& properties, TGlimmetElement* element, TGlimmetDocument* document);

    // z-index as a 32-bit integer: rounded half to even, clamped to +-2147483647.
    int32_t GetZIndex() const;
    float GetFontSize() const { return fontSize.Value(); }
    void SetFontSize(float px);
    // The larger of the computed line height and the font's own.
    float GetLineHeight() const;
    bool HasTransform() const;

private:
    TGlimmetCssProperties(const TGlimmetCssProperties&) = default;
};

// Pixels of a length against font metrics and a length context; predefined gives 0, units
// that need a base (%, none, fr, calc) give their value. Sanitised.
float CssLengthToPx(const TGlimmetCssLength& length, const TGlimmetFontMetrics& metrics,
                    const TGlimmetLengthContext& context);
// Turns a length into px in place unless it is predefined or in %, none, fr or calc; a px
// length out of range or not a number is sanitised.
void ResolveCssLength(TGlimmetCssLength& length, const TGlimmetFontMetrics& metrics,
                      const TGlimmetLengthContext& context);
void MakeLengthContext(const TGlimmetElement* element, TGlimmetLengthContext& context);
// The sub-steps of Compute; run alone, each makes its own length context.
void ComputeFont(TGlimmetCssProperties& properties, TGlimmetHtmlTag& element, TGlimmetDocument* document);
void ComputeBackground(TGlimmetCssProperties& properties, TGlimmetHtmlTag& element, TGlimmetDocument* document);
void ComputeFlex(TGlimmetCssProperties& properties, TGlimmetHtmlTag& element, TGlimmetDocument* document);
void ComputeGrid(TGlimmetCssProperties& properties, TGlimmetHtmlTag& element, TGlimmetDocument* document);

// The size for a font-size keyword index (xx-small .. xx-large, smaller, larger) with the
// base size and the parent's size.
float FontSizeForKeyword(int32_t keyword, float base, float parentSize);
// A font-weight computed to a number from its declared form and the parent's weight.
float ComputeFontWeight(const TGlimmetCssLength& weight, float parentWeight);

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

// The computed corner radii: top-left x, top-left y, top-right x, top-right y,
// bottom-right x, bottom-right y, bottom-left x, bottom-left y.
using TGlimmetCssBorderRadii = std::span<const TGlimmetCssLength, 8>;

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
