// The computed-value step: every field of the record read from the element's declared
// values in a fixed order, relative lengths turned into pixels, the display fixed up.

#include <algorithm>
#include <cmath>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.ScopeExit.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssKeywords.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/css/Glimmet.CssProperties.Read.h"

namespace quenvail::html {

namespace {

using P = TGlimmetCssProperties;
using D = TGlimmetDisplay;
using U = TGlimmetCssUnits;

const TGlimmetCssLength kZero{};
// A predefined length holds a keyword's index instead of a number, which keeps auto distinct from
// a length of 0.
const TGlimmetCssLength kAuto = MakePredefinedLength(0);

// Relies on the enumerators from TableCaption to TableRowGroup being adjacent: a value inserted
// between them would count as a table part.
bool IsTablePart(D display) { return display >= D::TableCaption && display <= D::TableRowGroup; }

// Floats and absolutely positioned boxes; the root (rootElement) also turns list-item into block.
D Blockified(D display, bool rootElement) {
    if (display == D::Inline || display == D::InlineBlock || IsTablePart(display)) return D::Block;
    // An inline table keeps its table layout and changes only on the outside, so it becomes Table
    // and not Block.
    if (display == D::InlineTable) return D::Table;
    if (display == D::ListItem && rootElement) return D::Block;
    // The remaining values, a non-root list item among them, pass unchanged.
    return display;
}

// Runs after ReadKeywords, which supplies the display, position and float it combines. One branch
// applies, in order of precedence: an absolutely positioned inline box that also floats loses its
// float and becomes Block. A child that inherits display sees the adjusted value, not the declared
// one.
void FixUpDisplay(P& p, const TGlimmetElement& element) {
    if (p.display == D::None) {
        p.cssFloat = TGlimmetElementFloat::efNone;
    } else if (p.position == TGlimmetPositionKind::Absolute || p.position == TGlimmetPositionKind::Fixed) {
        // An absolutely positioned box leaves the flow and cannot float as well, so its float is
        // dropped before layout sees it.
        p.cssFloat = TGlimmetElementFloat::efNone;
        p.display = Blockified(p.display, false);
    } else if (p.cssFloat != TGlimmetElementFloat::efNone) {
        p.display = Blockified(p.display, false);
    } else if (element.IsRoot()) {
        p.display = Blockified(p.display, true);
    } else if (element.IsReplaced() && p.display == D::Inline) {
        p.display = D::InlineBlock;
    }
}

// None of these values needs a font or a length context, so they can be read before ComputeFont.
// The boolean is true for inherited properties such as visibility and white-space; the member at
// the end is where the parent's value is found.
void ReadKeywords(P& p, const TGlimmetHtmlTag& e) {
    p.position = e.GetEnumProperty(psid_position, false, TGlimmetPositionKind::Static, &P::position);
    p.display = e.GetEnumProperty(psid_display, false, D::Inline, &P::display);
    p.visibility = e.GetEnumProperty(psid_visibility, true, uint8_t{0}, &P::visibility);
    p.userSelect = e.GetEnumProperty(psid_user_select, true, uint8_t{0}, &P::userSelect);
    p.cssFloat = e.GetEnumProperty(psid_float, false, TGlimmetElementFloat::efNone, &P::cssFloat);
    p.clear = e.GetEnumProperty(psid_clear, false, uint8_t{0}, &P::clear);
    p.appearance = e.GetEnumProperty(psid_appearance, false, uint8_t{0}, &P::appearance);
    p.boxSizing = e.GetEnumProperty(psid_box_sizing, false, uint8_t{0}, &P::boxSizing);
    p.overflow = e.GetEnumProperty(psid_overflow, false, TGlimmetOverflow::Visible, &P::overflow);
    // The default is the overflow value read on the line above, so the order of the two matters:
    // with "overflow: hidden" and no overflow-x, both fields end up hidden.
    p.overflowX = e.GetEnumProperty(psid_overflow_x, false, p.overflow, &P::overflowX);
    p.textAlign = e.GetEnumProperty(psid_text_align, true, uint8_t{0}, &P::textAlign);
    p.verticalAlign = e.GetEnumProperty(psid_vertical_align, false, uint8_t{0}, &P::verticalAlign);
    p.textTransform = e.GetEnumProperty(psid_text_transform, true, uint8_t{0}, &P::textTransform);
    p.whiteSpace = e.GetEnumProperty(psid_white_space, true, uint8_t{0}, &P::whiteSpace);
    p.overflowWrap = e.GetEnumProperty(psid_overflow_wrap, true, uint8_t{0}, &P::overflowWrap);
    p.captionSide = e.GetEnumProperty(psid_caption_side, true, uint8_t{0}, &P::captionSide);
}

// A predefined or percentage width stays; any other becomes whole pixels, a hairline 1.
void ResolveBorderWidth(TGlimmetCssLength& width, const TGlimmetFontMetrics& metrics,
                        const TGlimmetLengthContext& context) {
    if (width.IsPredefined() || width.units == U::cssUnitsPercentage) return;
    const float px = CssLengthToPx(width, metrics, context);
    // Flooring alone would erase a hairline: 0.4 px becomes 1, while 2.7 px becomes 2 and 0 stays
    // 0.
    width = MakeCssLength(U::cssUnitsPx, px > 0 && px < 1 ? 1.0f : std::floor(px));
}

// Sides in the order left, right, top, bottom; the ids of a side lie at its offset from the
// top side's (top 0, right 1, bottom 2, left 3).
void ReadBorders(P& p, const TGlimmetHtmlTag& e, const TGlimmetLengthContext& context) {
    // The additions below depend on the colour, style and width ids each being consecutive in that
    // order: the left side's colour id is psid_border_top_color + 3.
    const std::pair<TGlimmetCssBorder TGlimmetCssBorders::*, int32_t> sides[] = {
        {&TGlimmetCssBorders::left, 3}, {&TGlimmetCssBorders::right, 1},
        {&TGlimmetCssBorders::top, 0}, {&TGlimmetCssBorders::bottom, 2}};
    for (const auto& side : sides) {
        // The lambdas capture this member pointer, so that "inherit" reads the same side of the
        // parent.
        const auto member = side.first;
        const int32_t offset = side.second;
        TGlimmetCssBorder& border = p.borders.*member;
        border.color = GetColorOrCurrent(p, e, psid_border_top_color + offset, false, CurrentColor,
                                         [member](const P& parent) { return (parent.borders.*member).color; });
        border.style = e.GetEnumProperty(psid_border_top_style + offset, false, uint8_t{0},
                                         [member](const P& parent) { return (parent.borders.*member).style; });
        border.width = e.GetLengthProperty(psid_border_top_width + offset, false, MakeCssLength(U::cssUnitsPx, 3),
                                           [member](const P& parent) { return (parent.borders.*member).width; });
        // Must follow the reading of both style and width. The width defaults to 3 px, so without
        // this an element that declares no border at all would get one 3 px wide on each side.
        if (border.style <= 1) border.width = kZero;  // none, hidden
        ResolveBorderWidth(border.width, p.fontMetrics, context);
    }
}

// Needs p.fontMetrics from ComputeFont. The sizes are read first and then resolved together; an
// undeclared one is the predefined length 0.
void ReadLengths(P& p, const TGlimmetHtmlTag& e, const TGlimmetLengthContext& context) {
    const auto resolve = [&](TGlimmetCssLength& length) { ResolveCssLength(length, p.fontMetrics, context); };
    // The same value as kAuto under another name, because for the two maximum sizes the keyword
    // means no limit.
    const TGlimmetCssLength kNone = MakePredefinedLength(0);
    p.width = e.GetLengthProperty(psid_width, false, kAuto, &P::width);
    p.height = e.GetLengthProperty(psid_height, false, kAuto, &P::height);
    p.minWidth = e.GetLengthProperty(psid_min_width, false, kAuto, &P::minWidth);
    p.minHeight = e.GetLengthProperty(psid_min_height, false, kAuto, &P::minHeight);
    p.maxWidth = e.GetLengthProperty(psid_max_width, false, kNone, &P::maxWidth);
    p.maxHeight = e.GetLengthProperty(psid_max_height, false, kNone, &P::maxHeight);
    for (TGlimmetCssLength* length : {&p.width, &p.height, &p.minWidth, &p.minHeight, &p.maxWidth, &p.maxHeight})
        resolve(*length);
    // Margins and paddings in the order left, right, top, bottom.
    const auto readBox = [&](TGlimmetCssMargins P::*box, int32_t topId) {
        // One routine serves margins and paddings, so both id groups must run top, right, bottom,
        // left without gaps. The left padding, for example, is psid_padding_top + 3.
        TGlimmetCssMargins& m = p.*box;
        const std::pair<TGlimmetCssLength TGlimmetCssMargins::*, int32_t> sides[] = {
            {&TGlimmetCssMargins::left, 3}, {&TGlimmetCssMargins::right, 1},
            {&TGlimmetCssMargins::top, 0}, {&TGlimmetCssMargins::bottom, 2}};
        for (const auto& side : sides) {
            const auto member = side.first;
            m.*member = e.GetLengthProperty(topId + side.second, false, kZero,
                                            [box, member](const P& parent) { return parent.*box.*member; });
            resolve(m.*member);
        }
    };
    readBox(&P::margins, psid_margin_top);
    readBox(&P::paddings, psid_padding_top);
}

void ReadRadiiAndOutline(P& p, const TGlimmetHtmlTag& e, const TGlimmetLengthContext& context) {
    // Corners from top-left clockwise, each an x and a y radius.
    for (int32_t corner = 0; corner < 4; ++corner) {
        for (int32_t axis = 0; axis < 2; ++axis) {
            // The y radius of the bottom-right corner (corner 2, axis 1) lands at 2 * 2 + 1 = 5.
            // CalcBorderRadii reads the array by the same rule.
            const size_t at = 2 * static_cast<size_t>(corner) + static_cast<size_t>(axis);
            // The x ids and the y ids are two separate runs, each in clockwise corner order, so
            // the corner number is added to the first id of the chosen run.
            const int32_t id = (axis == 0 ? psid_border_top_left_radius_x : psid_border_top_left_radius_y) + corner;
            p.borderRadii[at] = e.GetLengthProperty(id, false, kZero,
                                                    [at](const P& parent) { return parent.borderRadii[at]; });
            ResolveCssLength(p.borderRadii[at], p.fontMetrics, context);
        }
    }
    p.outlineStyle = e.GetEnumProperty(psid_outline_style, false, uint8_t{0}, &P::outlineStyle);
    // Styles up to hidden draw nothing, so their outline gets width 0 whatever width was declared.
    if (p.outlineStyle > kBorderStyleHidden) {
        TGlimmetCssLength width = e.GetLengthProperty(psid_outline_width, false, MakeCssLength(U::cssUnitsPx, 3),
                                                      [](const P& parent) {
                                                          // The record keeps the outline width as a plain
                                                          // number of pixels, while the reader works with
                                                          // lengths; the parent's number is wrapped as px to
                                                          // fit.
                                                          return MakeCssLength(U::cssUnitsPx, parent.outlineWidth);
                                                      });
        ResolveCssLength(width, p.fontMetrics, context);
        // Unlike a border width, the outline width is not rounded down to whole pixels.
        p.outlineWidth = width.Value();
    } else {
        p.outlineWidth = 0;
    }
    p.outlineColor = GetColorOrCurrent(p, e, psid_outline_color, false, CurrentColor, &P::outlineColor);
}

void ReadTableAndOffsets(P& p, const TGlimmetHtmlTag& e, const TGlimmetLengthContext& context) {
    const auto resolve = [&](TGlimmetCssLength& length) { ResolveCssLength(length, p.fontMetrics, context); };
    p.borderCollapse = e.GetEnumProperty(psid_border_collapse, true, uint8_t{1}, &P::borderCollapse);
    p.tableLayout = e.GetEnumProperty(psid_table_layout, false, uint8_t{0}, &P::tableLayout);
    // Border spacing is inherited, so a cell or nested table without its own value takes the
    // parent's, which is already resolved.
    p.borderSpacingX = e.GetLengthProperty(psid__glimmet_border_spacing_x, true, kZero, &P::borderSpacingX);
    p.borderSpacingY = e.GetLengthProperty(psid__glimmet_border_spacing_y, true, kZero, &P::borderSpacingY);
    resolve(p.borderSpacingX);
    resolve(p.borderSpacingY);
    // The four ids are named one by one, so this table does not depend on how they are numbered,
    // unlike the border and margin tables.
    const std::pair<TGlimmetCssLength TGlimmetCssOffsets::*, int32_t> offsets[] = {
        {&TGlimmetCssOffsets::left, psid_left}, {&TGlimmetCssOffsets::right, psid_right},
        {&TGlimmetCssOffsets::top, psid_top}, {&TGlimmetCssOffsets::bottom, psid_bottom}};
    for (const auto& offset : offsets) {
        const auto member = offset.first;
        p.offsets.*member = e.GetLengthProperty(offset.second, false, kAuto,
                                                [member](const P& parent) { return parent.offsets.*member; });
        resolve(p.offsets.*member);
    }
    // Held as a length only so that auto stays distinct from 0; it has no unit and is not
    // resolved.
    p.zIndex = e.GetLengthProperty(psid_z_index, false, kAuto, &P::zIndex);
}

void ReadTexts(P& p, const TGlimmetHtmlTag& e) {
    p.content = e.GetStringProperty(psid_content, false, "", &P::content);
    p.cursor = e.GetStringProperty(psid_cursor, true, "auto", &P::cursor);
    p.transform = e.GetStringProperty(psid_transform, false, "", &P::transform);
    // The parsed operations are derived from the text just read and have to be renewed whenever it
    // changes. The origin below follows the same rule.
    p.transformOps = ParseTransform(p.transform);
    p.transformOrigin = e.GetStringProperty(psid_transform_origin, false, "", &P::transformOrigin);
    ParseTransformOrigin(p.transformOrigin, p.transformOriginX, p.transformOriginY);
}

// A unitless factor stays a factor, so that children multiply it by their own size.
void ReadLineHeight(P& p, const TGlimmetHtmlTag& e, const TGlimmetLengthContext& context) {
    // The font size and metrics must be final here, so ReadLineHeight may run only after
    // ComputeFont.
    const float size = p.fontSize.Value();
    p.lineHeight = e.GetLengthProperty(psid_line_height, true, kAuto, &P::lineHeight);
    // With no number given, the font's own line height is used, and the keyword stays in
    // lineHeight so that children take theirs from their own font.
    if (p.lineHeight.IsPredefined()) {
        p.lineHeightPx = p.fontMetrics.lineHeight;
    } else if (p.lineHeight.units == U::cssUnitsPercentage) {
        p.lineHeightPx = SanitizeLength(size * p.lineHeight.value / 100);
        // Stored in pixels so that children inherit the result and not the percentage: 150% at a
        // size of 20 gives 30, and a child of size 10 still gets 30.
        p.lineHeight = MakeCssLength(U::cssUnitsPx, p.lineHeightPx);
    } else if (p.lineHeight.units == U::cssUnitsNone) {
        // Only the pixel value is computed and lineHeight keeps the factor: 1.5 at a size of 20
        // gives 30, while a child of size 10 gets 15.
        p.lineHeightPx = SanitizeLength(p.lineHeight.value * size);
    } else {
        p.lineHeightPx = CssLengthToPx(p.lineHeight, p.fontMetrics, context);
        p.lineHeight = MakeCssLength(U::cssUnitsPx, p.lineHeightPx);
    }
}

void ReadListAndNumbers(P& p, const TGlimmetHtmlTag& e, const TGlimmetLengthContext& context) {
    p.listStyleType = e.GetEnumProperty(psid_list_style_type, true, uint8_t{2}, &P::listStyleType);
    p.listStylePosition = e.GetEnumProperty(psid_list_style_position, true, uint8_t{1}, &P::listStylePosition);
    p.listStyleImage = e.GetStringProperty(psid_list_style_image, true, "", &P::listStyleImage);
    if (!p.listStyleImage.empty()) {
        // Inherited like the image itself, so an address taken from the parent stays paired with
        // the base it was declared with.
        p.listStyleImageBaseUrl =
            e.GetStringProperty(psid_list_style_image_baseurl, true, "", &P::listStyleImageBaseUrl);
        if (context.container) context.container->LoadImage(p.listStyleImage, p.listStyleImageBaseUrl, true);
    }
    p.order = e.GetEnumProperty(psid_order, false, int32_t{0}, &P::order);
    p.opacity = e.GetNumberProperty(psid_opacity, false, 1.0f, &P::opacity);
    const float ratio = e.GetNumberProperty(psid_aspect_ratio, false, 0.0f, &P::aspectRatio);
    // Written as a negated test so that NaN also ends as 0, the value for no ratio. Others are
    // held to a finite range: 5000 becomes 1000, 0.0001 becomes 0.001.
    p.aspectRatio = !(ratio > 0) ? 0.0f : std::clamp(ratio, 0.001f, 1000.0f);
}

}  // namespace

// Fills the record in an order set by dependencies: colour, keywords, font, deferred values, then
// whatever is measured in lengths. The parent's record must be computed first, since inherited
// values are read from it.
void TGlimmetCssProperties::Compute(TGlimmetCssProperties& p, TGlimmetElement* element, TGlimmetDocument* document) {
    auto* tag = dynamic_cast<TGlimmetHtmlTag*>(element);
    // An element that is not a TGlimmetHtmlTag has no declared values to read here, so its record
    // is left as it was.
    if (!tag) return;
    TGlimmetHtmlTag& e = *tag;
    TGlimmetLengthContext context;
    MakeLengthContext(element, context);
    // Lends the local context to steps that receive only the record, such as ComputeBackground,
    // and saves them from building their own.
    p.lengthContext = &context;
    // The context lives on this stack frame, so the pointer has to be dropped on leaving by any
    // path, an exception included; otherwise the record would keep a dangling address.
    TOnScopeExit dropContext([&p] { p.lengthContext = nullptr; });

    // Comes first because currentColor in later properties, the background colour for one, is
    // replaced by p.color.
    p.color = e.GetColorProperty(psid_color, true, BlackColor, &P::color);
    ReadKeywords(p, e);
    FixUpDisplay(p, e);
    // Has to precede the length readers, which resolve font-relative units with p.fontSize and
    // p.fontMetrics.
    ComputeFont(p, e, document);
    // These values depend on the element's own font, so they cannot be resolved before
    // ComputeFont, and they must be written into the style before ReadLengths and the steps after
    // it read them.
    if (e.Style().HasDeferredValues) {
        TGlimmetCalcMetrics metrics;
        metrics.em = p.fontSize.Value();
        metrics.rem = context.rootFontSize;
        metrics.ex = p.fontMetrics.xHeight;
        metrics.ch = p.fontMetrics.chWidth;
        metrics.vw = context.media.width;
        metrics.vh = context.media.height;
        // A writable style is requested only in this branch, so an element without deferred values
        // does not ask for one.
        e.WritableStyle().ResolveDeferred(metrics);
    }
    ReadLengths(p, e, context);
    ReadBorders(p, e, context);
    ReadRadiiAndOutline(p, e, context);
    ReadTableAndOffsets(p, e, context);
    ReadTexts(p, e);
    // Inherited as the parent's resolved length, so an indent in em is measured with the font of
    // the element that declared it.
    p.textIndent = e.GetLengthProperty(psid_text_indent, true, kZero, &P::textIndent);
    ResolveCssLength(p.textIndent, p.fontMetrics, context);
    ReadLineHeight(p, e, context);
    ReadListAndNumbers(p, e, context);
    // Must stay inside the lifetime of the context, which it picks up through p.lengthContext.
    ComputeBackground(p, e, document);
    ComputeFlex(p, e, document);
    ComputeGrid(p, e, document);
}

}  // namespace quenvail::html
