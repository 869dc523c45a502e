// What the author's style gives a framed control: border, background and corners.
// Kept apart from the unit's main part: the picture background's header and the native
// container's both declare the picture kinds.

#include <algorithm>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssKeywords.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.FormControl.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/media/Glimmet.Background.h"

namespace quenvail::html {

TControlAuthorStyle AuthorStyleOf(const TGlimmetHtmlTag& control) {
    const TGlimmetCssProperties& css = control.Css();
    const auto declared = [&control](int32_t id) {
        return control.Style().GetProperty(id).Kind != TGlimmetValueKind::Empty;
    };
    TControlAuthorStyle author;
    author.border = css.borders.left.style > kBorderStyleHidden || declared(psid_border_left_style);
    author.backgroundColor = css.background ? css.background->color : TransparentColor;
    author.background = author.backgroundColor.alpha > 0 || declared(psid_background_color);
    author.borderColor = css.borders.left.color;
    if (author.border) author.borderWidth = std::max(css.borders.left.width.Value(), 1.0f);
    return author;
}

TGlimmetBorderRadii ControlRadii(const TGlimmetHtmlTag& control, float defaultRadius, float width, float height) {
    const TGlimmetCssProperties& css = control.Css();
    // The cascade computes an undeclared radius to 0 px, so "no radius of the author's" is
    // read from the declared style as well.
    const bool authorRadius = !css.borderRadii[0].IsPredefined() &&
                              control.Style().GetProperty(psid_border_top_left_radius_x).Kind !=
                                  TGlimmetValueKind::Empty;
    if (authorRadius) return CalcBorderRadii(css.borderRadii, width, height);
    const float r = defaultRadius;
    return {r, r, r, r, r, r, r, r};
}

}  // namespace quenvail::html
