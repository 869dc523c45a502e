/*
 * Passes what link, title and base elements say to the container, if there is one, and ends each
 * time in the base class's ApplyAttributes.
 */
#include "html/dom/Glimmet.ElHead.h"

#include <string>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.Document.h"

namespace quenvail::html {

void TGlimmetElLink::ApplyAttributes() {
    const std::string href = GetAttribute("href", "");
    TGlimmetContainer* container = Container();
    bool handled = false;
    // Only the one word: "alternate stylesheet" is a link the host decides about.
    if (container && !href.empty() && SameTextAscii(GetAttribute("rel", ""), "stylesheet")) {
        std::string text;
        std::string baseUrl;
        container->ImportCss(text, href, baseUrl);
        // An import that yields no text leaves handled false, so the link is then reported through
        // Link, like one with another rel or no href.
        if (!text.empty()) {
            Document()->AddCssText(text, baseUrl, GetAttribute("media", ""));
            handled = true;
        }
    }
    if (!handled && container) container->Link(Document(), this);
    TGlimmetHtmlTag::ApplyAttributes();
}

void TGlimmetElTitle::ApplyAttributes() {
    std::string text;
    CollectText(text);
    // An empty title is handed over too.
    if (TGlimmetContainer* container = Container()) container->SetCaption(text);
    TGlimmetHtmlTag::ApplyAttributes();
}

void TGlimmetElBase::ApplyAttributes() {
    const std::string href = GetAttribute("href", "");
    // A base without href leaves the base URL as it was.
    if (!href.empty())
        if (TGlimmetContainer* container = Container()) container->SetBaseUrl(href);
    TGlimmetHtmlTag::ApplyAttributes();
}

}  // namespace quenvail::html
