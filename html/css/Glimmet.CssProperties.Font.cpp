// The font step of the computed style: family, size, weight, style, the decorations that
// reach inline descendants, emphasis, and the font with its metrics.

#include <algorithm>
#include <cmath>
#include <utility>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.FontDescription.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssProperties.Read.h"
#include "html/dom/Glimmet.Document.h"

namespace quenvail::html {

namespace {

using P = TGlimmetCssProperties;
using U = TGlimmetCssUnits;

constexpr float kMaxFontSize = 10000;
// The keywords 0 to 6 are the columns of kKeywordSizes, so medium is its fourth column: 16 for
// base 16 and 13 for base 13. Smaller and larger lie beyond the columns and are worked out from
// the parent's size.
constexpr int32_t kKeywordMedium = 3;
constexpr int32_t kKeywordSmaller = 7;
constexpr int32_t kKeywordLarger = 8;

// Pixels of xx-small to xx-large for the base sizes 9 to 16.
constexpr uint8_t kKeywordSizes[8][7] = {
    {9, 9, 9, 9, 11, 14, 18},   {9, 9, 9, 10, 12, 15, 20},  {9, 9, 9, 11, 13, 17, 22},
    {9, 9, 10, 12, 14, 18, 24}, {9, 9, 10, 13, 16, 20, 26}, {9, 9, 11, 14, 17, 21, 28},
    {9, 10, 12, 15, 17, 23, 30}, {9, 10, 13, 16, 18, 24, 32},
};
// Outside the table, the base times these.
constexpr float kKeywordScale[7] = {3.0f / 5, 3.0f / 4, 8.0f / 9, 1, 6.0f / 5, 3.0f / 2, 2};

// A range test, so the container units must stay next to each other in the enum, from cqw to
// cqmax.
bool IsContainerUnit(U units) { return units >= U::cssUnitsCqw && units <= U::cssUnitsCqmax; }

// The inline size container units measure: the nearest ancestor's px width, else its px
// max-width above 0, else the viewport width.
float ContainerWidth(const TGlimmetElement& element, float viewportWidth) {
    float width = 0;
    bool found = false;
    // The walk stops at the first ancestor with a usable px value. Widths in percent or other
    // units are passed over, and such an ancestor can still answer with its max-width.
    for (const TGlimmetElement* a = element.Parent(); a && !found; a = a->Parent()) {
        const P& css = a->Css();
        if (!css.width.IsPredefined() && css.width.units == U::cssUnitsPx) {
            width = css.width.value;
            found = true;
        } else if (!css.maxWidth.IsPredefined() && css.maxWidth.units == U::cssUnitsPx && css.maxWidth.value > 0) {
            width = css.maxWidth.value;
            found = true;
        }
    }
    return found && width > 0 ? width : viewportWidth;
}

float ContainerUnitSize(const TGlimmetCssLength& length, const TGlimmetElement& element,
                        const TGlimmetLengthContext& context) {
    // The width comes from an ancestor, the height from the viewport. With a 400px ancestor and a
    // viewport height of 300, 10cqw gives 40, 10cqmin gives 30 and 10cqmax gives 40. The default
    // branch serves cqmax, as the caller has already checked the unit with IsContainerUnit.
    const float w = ContainerWidth(element, context.media.width);
    const float h = context.media.height;
    switch (length.units) {
        case U::cssUnitsCqw: case U::cssUnitsCqi: return w * length.value / 100;
        case U::cssUnitsCqh: case U::cssUnitsCqb: return h * length.value / 100;
        case U::cssUnitsCqmin: return std::min(w, h) * length.value / 100;
        default: return std::max(w, h) * length.value / 100;
    }
}

void ComputeDecoration(P& p, const TGlimmetHtmlTag& e) {
    // Atomic inlines, floats and absolutely positioned boxes stop the propagation.
    const TGlimmetDisplay d = p.display;
    // The flag serves twice: it is the inherit argument of the getters below and it decides
    // whether the parent's lines are added.
    const bool propagate = d != TGlimmetDisplay::InlineBlock && d != TGlimmetDisplay::InlineTable &&
                           d != TGlimmetDisplay::InlineFlex && p.cssFloat == TGlimmetElementFloat::efNone &&
                           p.position != TGlimmetPositionKind::Absolute && p.position != TGlimmetPositionKind::Fixed;
    p.textDecorationLine = e.GetEnumProperty(psid_text_decoration_line, propagate, int32_t{0}, &P::textDecorationLine);
    // Lines add up as bits: a child that declares one line inside a parent with another shows
    // both. Without this step the child's declaration would replace the parent's line.
    if (propagate && e.Parent()) p.textDecorationLine |= std::as_const(*e.Parent()).Css().textDecorationLine;
    if (p.textDecorationLine != 0) {
        p.textDecorationThickness = e.GetLengthProperty(psid_text_decoration_thickness, propagate,
                                                        MakePredefinedLength(0), &P::textDecorationThickness);
        p.textDecorationStyle =
            e.GetEnumProperty(psid_text_decoration_style, propagate, uint8_t{0}, &P::textDecorationStyle);
        // A currentcolor answer is replaced by p.color, so the element's color must be computed
        // before the font step.
        p.textDecorationColor = GetColorOrCurrent(p, e, psid_text_decoration_color, propagate, CurrentColor,
                                                  &P::textDecorationColor);
    } else {
        // Without any line the thickness and colour return to their defaults, so font descriptions
        // of undecorated text do not differ by leftover values.
        p.textDecorationThickness = MakePredefinedLength(0);
        p.textDecorationColor = CurrentColor;
    }
}

void ComputeEmphasis(P& p, const TGlimmetHtmlTag& e) {
    p.textEmphasisStyle = e.GetStringProperty(psid_text_emphasis_style, true, "", &P::textEmphasisStyle);
    p.textEmphasisPosition =
        e.GetEnumProperty(psid_text_emphasis_position, true, int32_t{0}, &P::textEmphasisPosition);
    p.textEmphasisColor =
        GetColorOrCurrent(p, e, psid_text_emphasis_color, true, CurrentColor, &P::textEmphasisColor);
    const TGlimmetElement* parent = e.Parent();
    if (!parent) return;
    const P& up = parent->Css();
    const std::string& style = p.textEmphasisStyle;
    // An empty text and the words initial and unset all count as not given and take the parent's
    // computed style.
    if (style.empty() || style == "initial" || style == "unset") p.textEmphasisStyle = up.textEmphasisStyle;
    // Black stands for "not given" only when the element declares no colour: an explicit
    // black stays black.
    const bool declared = e.Style().GetProperty(psid_text_emphasis_color).Kind == TGlimmetValueKind::Color;
    if (!declared && TGlimmetWebColor::Equals(p.textEmphasisColor, BlackColor))
        p.textEmphasisColor = up.textEmphasisColor;
    // Position bits are merged with the parent's, not replaced by the element's own.
    p.textEmphasisPosition |= up.textEmphasisPosition;
}

}  // namespace

float FontSizeForKeyword(int32_t keyword, float base, float parentSize) {
    // The row is the rounded base less 9, so base 16 uses the last row and base 20 falls outside.
    // A NaN base fails both comparisons and never reaches the cast to an index.
    const double row = std::nearbyint(static_cast<double>(base) - 9);
    const bool inTable = row >= 0 && row <= 7;
    // x-large is keyword 5, so base 16 gives 24 from the table. Outside the table the scale
    // applies instead: base 20 gives 20 * 3 / 2 = 30.
    if (inTable && keyword >= 0 && keyword <= 6) return kKeywordSizes[static_cast<size_t>(row)][keyword];
    // Relative keywords ignore the base: a parent of 18 gives 15 for smaller and about 21.6 for
    // larger.
    if (keyword == kKeywordSmaller) return parentSize / 1.2f;
    if (keyword == kKeywordLarger) return parentSize * 1.2f;
    if (keyword >= 0 && keyword <= 6) return base * kKeywordScale[keyword];
    return parentSize;
}

float ComputeFontWeight(const TGlimmetCssLength& weight, float parentWeight) {
    if (!weight.IsPredefined()) return weight.value;
    // Rounding comes first so that the thresholds see whole weights. Bolder turns 400 into 700 and
    // 600 into 900; lighter turns 700 into 400 and 500 into 100.
    const double w = std::nearbyint(static_cast<double>(parentWeight));
    switch (weight.PredefinedIndex()) {
        case 1: return 700;  // bold
        case 2: return w < 400 ? 400 : w < 600 ? 700 : 900;  // bolder
        case 3: return w < 600 ? 100 : w < 800 ? 400 : 700;  // lighter
        default: return 400;  // normal
    }
}

void ComputeFont(TGlimmetCssProperties& p, TGlimmetHtmlTag& e, TGlimmetDocument* document) {
    TGlimmetLengthContext own;
    if (!p.lengthContext) MakeLengthContext(&e, own);
    // The reference may point to own, which lives until the end of the function.
    const TGlimmetLengthContext& context = p.lengthContext ? *p.lengthContext : own;
    const TGlimmetElement* parent = e.Parent();
    TGlimmetContainer* container = context.container;
    const float defaultSize = container ? container->GetDefaultFontSize() : 16;
    // Computed sizes are stored in pixels, so the parent's value needs no conversion. The root
    // starts from the container's default, or 16 without a container.
    const float parentSize = parent ? parent->Css().fontSize.Value() : defaultSize;

    p.fontFamily = e.GetStringProperty(psid_font_family, true,
                                       container ? container->GetDefaultFontName() : std::string("serif"),
                                       &P::fontFamily);
    if (e.Style().HasDeferredValues) {
        // An em inside a deferred font-size means the parent's size, because the element's own
        // size is what is being worked out. This has to happen before the getter below reads
        // font-size.
        TGlimmetCalcMetrics metrics;
        metrics.em = parentSize;
        metrics.rem = context.rootFontSize;
        metrics.vw = context.media.width;
        metrics.vh = context.media.height;
        e.WritableStyle().ResolveDeferredProperty(psid_font_size, metrics);
    }
    const TGlimmetCssLength declared =
        e.GetLengthProperty(psid_font_size, true, MakePredefinedLength(kKeywordMedium), &P::fontSize);
    const bool monospace = IsMonospaceFamily(p.fontFamily);
    float size;
    if (declared.IsPredefined()) {
        // Monospace families use a base of 13, so medium gives 13 there and 16 for other families
        // under a default of 16.
        size = FontSizeForKeyword(declared.PredefinedIndex(), monospace ? 13.0f : defaultSize, parentSize);
    } else if (declared.units == U::cssUnitsPercentage) {
        size = parentSize * declared.value / 100;
    } else if (IsContainerUnit(declared.units)) {
        size = ContainerUnitSize(declared, e, context);
    } else {
        // Relative units are measured on the parent's size, for the element's own metrics exist
        // only after the font is fetched at the end.
        TGlimmetFontMetrics parentMetrics;
        parentMetrics.fontSize = parentSize;
        parentMetrics.xHeight = parentSize;
        size = CssLengthToPx(declared, parentMetrics, context);
    }
    // A size taken over from the parent follows a change between monospace and other families.
    const bool fromParent = e.Style().GetProperty(psid_font_size).Kind != TGlimmetValueKind::Length;
    // An inherited 16 becomes 13 on entering a monospace family, and 13 becomes 16 again on
    // leaving it. Keywords are left out because their base already took the family into account,
    // and a declared length is kept as written.
    if (parent && !declared.IsPredefined() && fromParent) {
        const bool parentMonospace = IsMonospaceFamily(parent->Css().fontFamily);
        if (monospace && !parentMonospace) size = size * 13 / 16;
        if (!monospace && parentMonospace) size = size * 16 / 13;
    }
    // The negated comparison catches NaN as well as negative sizes; a plain size < 0 would let NaN
    // through.
    if (!(size >= 0)) size = 0;
    size = std::min(size, kMaxFontSize);
    p.fontSize = MakeCssLength(U::cssUnitsNone, size);

    // Kept in a local for now, since bolder and lighter still have to be settled against the
    // parent's weight.
    const TGlimmetCssLength weight =
        e.GetLengthProperty(psid_font_weight, true, MakePredefinedLength(0), &P::fontWeight);
    p.fontStyle = e.GetEnumProperty(psid_font_style, true, uint8_t{0}, &P::fontStyle);
    p.fontVariant = e.GetEnumProperty(psid_font_variant, true, uint8_t{0}, &P::fontVariant);
    // Both calls must precede the filling of the description, which copies the fields they
    // compute.
    ComputeDecoration(p, e);
    ComputeEmphasis(p, e);
    const float parentWeight = parent ? parent->Css().fontWeight.Value() : 400;
    // Keywords are stored as numbers, which lets a child read its parent's weight directly. Nested
    // bolder elements therefore step from 400 to 700 and then to 900.
    p.fontWeight = weight.IsPredefined()
                       ? MakeCssLength(U::cssUnitsNone, ComputeFontWeight(weight, parentWeight))
                       : weight;

    TGlimmetFontDescription description;
    TGlimmetFontDescription::Init(description);
    description.family = p.fontFamily;
    // The font is requested in whole pixels, while p.fontSize keeps its fraction for children:
    // 21.6 asks for a font of 22.
    description.size = static_cast<float>(std::nearbyint(static_cast<double>(size)));
    description.style = p.fontStyle;
    description.variant = p.fontVariant;
    const double roundedWeight = std::nearbyint(static_cast<double>(p.fontWeight.value));
    // NaN is sorted out first, since clamp does not remove it and converting it to an integer is
    // undefined. The clamp keeps other values within int32_t.
    description.weight = std::isnan(roundedWeight) ? 400
                                                   : static_cast<int32_t>(std::clamp(roundedWeight, -2147483647.0,
                                                                                     2147483647.0));
    description.decorationLine = p.textDecorationLine;
    description.decorationThickness = p.textDecorationThickness;
    description.decorationStyle = p.textDecorationStyle;
    description.decorationColor = p.textDecorationColor;
    description.emphasisStyle = p.textEmphasisStyle;
    description.emphasisColor = p.textEmphasisColor;
    description.emphasisPosition = p.textEmphasisPosition;
    if (document) {
        p.font = document->GetFont(description, p.fontMetrics);
    } else {
        // Without a document there is no font to measure, so the metrics are estimated from the
        // size: 16 gives a line height of 16 and an x-height and digit width of 8. Later steps can
        // then still resolve font-relative lengths.
        p.font = 0;
        p.fontMetrics = TGlimmetFontMetrics();
        p.fontMetrics.fontSize = size;
        p.fontMetrics.lineHeight = size;
        p.fontMetrics.xHeight = size / 2;
        p.fontMetrics.chWidth = size / 2;
    }
}

}  // namespace quenvail::html
