// The flex and grid steps of the computed style: container fields only on flex and grid
// containers, item fields on their children, whose display is blockified.

#include <utility>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssProperties.Read.h"

namespace quenvail::html {

namespace {

using P = TGlimmetCssProperties;
using D = TGlimmetDisplay;
using U = TGlimmetCssUnits;

bool IsFlex(D display) { return display == D::Flex || display == D::InlineFlex; }
bool IsGrid(D display) { return display == D::Grid || display == D::InlineGrid; }

// The display of a flex or grid item; inline-grid turns into grid only in a grid.
D BlockifiedItem(D display, bool gridItem) {
    // A flex child with inline-block ends as block, and an inline-flex child as flex. An
    // inline-grid child of a flex container keeps its value, because gridItem is false there. Any
    // display not listed passes through unchanged.
    switch (display) {
        case D::Inline: case D::InlineBlock: return D::Block;
        case D::InlineTable: return D::Table;
        case D::InlineFlex: return D::Flex;
        case D::InlineGrid: return gridItem ? D::Grid : display;
        default: return display;
    }
}

// The result may refer to own, so the caller must keep own alive as long as it uses the reference.
// own is filled only when the record carries no context of its own.
const TGlimmetLengthContext& ContextFor(const P& p, const TGlimmetHtmlTag& e, TGlimmetLengthContext& own) {
    if (p.lengthContext) return *p.lengthContext;
    MakeLengthContext(&e, own);
    return own;
}

void ReadGaps(P& p, const TGlimmetHtmlTag& e, const TGlimmetLengthContext& context) {
    p.rowGap = e.GetLengthProperty(psid_row_gap, false, TGlimmetCssLength(), &P::rowGap);
    p.columnGap = e.GetLengthProperty(psid_column_gap, false, TGlimmetCssLength(), &P::columnGap);
    // Both gaps are resolved against p.fontMetrics, which ComputeFont sets, so the font step has
    // to come before the flex and grid steps.
    ResolveCssLength(p.rowGap, p.fontMetrics, context);
    ResolveCssLength(p.columnGap, p.fontMetrics, context);
}

// A declared track list replaces the field by its tracks, resolved.
void ReadTracks(std::unique_ptr<TGlimmetCssLengthList>& field, const TGlimmetHtmlTag& e, int32_t id,
                const P& p, const TGlimmetLengthContext& context) {
    // With nothing declared the getter's null default comes back and the field keeps what it held.
    const auto* declared = e.GetLengthListProperty(id, nullptr);
    if (!declared) return;
    // The declared list is const and ResolveCssLength rewrites each length in place, so the work
    // is done on a copy that the field then owns.
    auto tracks = std::make_unique<TGlimmetCssLengthList>(declared->begin(), declared->end());
    for (TGlimmetCssLength& track : *tracks) ResolveCssLength(track, p.fontMetrics, context);
    field = std::move(tracks);
}

// False for an element without a parent. The parent's display is read from its computed style, so
// parents must be computed before their children.
bool ParentDisplayIs(const TGlimmetHtmlTag& e, bool (*test)(D)) { return e.Parent() && test(std::as_const(*e.Parent()).Css().display); }

}  // namespace

void ComputeFlex(TGlimmetCssProperties& p, TGlimmetHtmlTag& e, TGlimmetDocument*) {
    TGlimmetLengthContext own;
    const TGlimmetLengthContext& context = ContextFor(p, e, own);
    // Elements that are not flex containers keep their earlier values in these fields. The grid
    // step writes some of the same fields, but a display is never flex and grid at once, so the
    // two steps do not overwrite each other's container values.
    if (IsFlex(p.display)) {
        p.flexDirection = e.GetEnumProperty(psid_flex_direction, false, uint8_t{0}, &P::flexDirection);
        p.flexWrap = e.GetEnumProperty(psid_flex_wrap, false, uint8_t{0}, &P::flexWrap);
        p.justifyContent = e.GetEnumProperty(psid_justify_content, false, uint8_t{1}, &P::justifyContent);
        p.alignItems = e.GetEnumProperty(psid_align_items, false, uint8_t{1}, &P::alignItems);
        p.alignContent = e.GetEnumProperty(psid_align_content, false, uint8_t{7}, &P::alignContent);
        ReadGaps(p, e, context);
    }
    // Read before the parent test, so it is set on elements outside a flex container too.
    p.alignSelf = e.GetEnumProperty(psid_align_self, false, uint8_t{0}, &P::alignSelf);
    if (!ParentDisplayIs(e, IsFlex)) return;
    p.flexGrow = e.GetNumberProperty(psid_flex_grow, false, 0.0f, &P::flexGrow);
    p.flexShrink = e.GetNumberProperty(psid_flex_shrink, false, 1.0f, &P::flexShrink);
    p.flexBasis = e.GetLengthProperty(psid_flex_basis, false, MakePredefinedLength(0), &P::flexBasis);
    // A bare non-zero number such as 5 is no length and falls back to the predefined default,
    // while a bare 0 is kept. The test looks at the declared unit, so it stands before the length
    // is resolved.
    if (!p.flexBasis.IsPredefined() && p.flexBasis.units == U::cssUnitsNone && p.flexBasis.value != 0)
        p.flexBasis = MakePredefinedLength(0);
    ResolveCssLength(p.flexBasis, p.fontMetrics, context);
    // The element's own children later test this new value. IsFlex and IsGrid accept the inline
    // and the block form alike, so the change does not alter what they find.
    p.display = BlockifiedItem(p.display, false);
}

void ComputeGrid(TGlimmetCssProperties& p, TGlimmetHtmlTag& e, TGlimmetDocument*) {
    TGlimmetLengthContext own;
    const TGlimmetLengthContext& context = ContextFor(p, e, own);
    if (IsGrid(p.display)) {
        ReadTracks(p.gridTemplateColumns, e, psid_grid_template_columns, p, context);
        ReadTracks(p.gridTemplateRows, e, psid_grid_template_rows, p, context);
        p.justifyItems = e.GetEnumProperty(psid_justify_items, false, uint8_t{1}, &P::justifyItems);
        p.alignItems = e.GetEnumProperty(psid_align_items, false, uint8_t{1}, &P::alignItems);
        p.alignContent = e.GetEnumProperty(psid_align_content, false, uint8_t{7}, &P::alignContent);
        p.justifyContent = e.GetEnumProperty(psid_justify_content, false, uint8_t{1}, &P::justifyContent);
        ReadGaps(p, e, context);
    }
    if (!ParentDisplayIs(e, IsGrid)) return;
    // The shared default for the four placement lines. They are not passed to ResolveCssLength,
    // since a grid line is a position in the track list and not a distance.
    const TGlimmetCssLength autoLine = MakePredefinedLength(0);
    p.gridColumnStart = e.GetLengthProperty(psid_grid_column_start, false, autoLine, &P::gridColumnStart);
    p.gridColumnEnd = e.GetLengthProperty(psid_grid_column_end, false, autoLine, &P::gridColumnEnd);
    p.gridRowStart = e.GetLengthProperty(psid_grid_row_start, false, autoLine, &P::gridRowStart);
    p.gridRowEnd = e.GetLengthProperty(psid_grid_row_end, false, autoLine, &P::gridRowEnd);
    p.alignSelf = e.GetEnumProperty(psid_align_self, false, uint8_t{0}, &P::alignSelf);
    p.justifySelf = e.GetEnumProperty(psid_justify_self, false, uint8_t{0}, &P::justifySelf);
    // Passing true is what turns an inline-grid child into grid here.
    p.display = BlockifiedItem(p.display, true);
}

}  // namespace quenvail::html
