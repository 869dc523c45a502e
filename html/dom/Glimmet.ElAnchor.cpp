/*
 * Sets :link before the base class applies the sheet, so that rules on it can match in the same
 * pass, and hands a non-empty href to the container before the base click handling, whose result
 * is the one returned.
 */
#include "html/dom/Glimmet.ElAnchor.h"

#include <string>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.StringIds.h"

namespace quenvail::html {

void TGlimmetElAnchor::ApplyStylesheet(TGlimmetStylesheet& sheet) {
    if (!AttributeValue("href").empty()) SetPseudoClass(psid_link, true);
    TGlimmetHtmlTag::ApplyStylesheet(sheet);
}

bool TGlimmetElAnchor::OnClick() {
    const std::string href = GetAttribute("href", "");
    if (!href.empty())
        if (TGlimmetContainer* container = Container()) container->OnAnchorClick(href, this);
    return TGlimmetHtmlTag::OnClick();
}

}  // namespace quenvail::html
