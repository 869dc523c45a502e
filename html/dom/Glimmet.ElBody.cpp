/*
 * Lets the base class do its work first, then adds the body's colour hints and corrects its
 * computed overflow.
 */
#include "html/dom/Glimmet.ElBody.h"

#include <utility>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.ElHints.h"

namespace quenvail::html {

void TGlimmetElBody::ApplyAttributes() {
    TGlimmetHtmlTag::ApplyAttributes();
    AddColorHint(*this, "bgcolor", psid_background_color);
    AddColorHint(*this, "text", psid_color);
}

void TGlimmetElBody::ComputeStyles(bool recursive) {
    TGlimmetHtmlTag::ComputeStyles(recursive);
    // The parent's overflow decides: a hidden body in a visible parent becomes visible, in a
    // hidden parent it stays hidden. Without a parent nothing changes.
    const TGlimmetElement* parent = Parent();
    if (parent && std::as_const(*this).Css().overflow != TGlimmetOverflow::Visible &&
        std::as_const(*parent).Css().overflow == TGlimmetOverflow::Visible)
        WritableCss().overflow = TGlimmetOverflow::Visible;
}

}  // namespace quenvail::html
