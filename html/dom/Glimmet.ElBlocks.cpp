/*
 * Adds the align hint of a div or p first, then lets the base class apply the attributes.
 */
#include "html/dom/Glimmet.ElBlocks.h"

#include "html/dom/Glimmet.ElHints.h"

namespace quenvail::html {

void TGlimmetElDiv::ApplyAttributes() {
    AddAlignAttributeHint(*this);
    TGlimmetHtmlTag::ApplyAttributes();
}

void TGlimmetElPara::ApplyAttributes() {
    AddAlignAttributeHint(*this);
    TGlimmetHtmlTag::ApplyAttributes();
}

}  // namespace quenvail::html
