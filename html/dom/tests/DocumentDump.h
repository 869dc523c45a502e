#pragma once
// A one-line picture of an element tree for the document tests: a tag by its name (an
// anonymous box as "anon") with its children in parentheses, a word run in single quotes,
// a white-space run as "_", a comment as <!--text-->, a script or style element with its
// text in parentheses.

#include <string>
#include <vector>

#include "html/dom/Glimmet.ElComment.h"
#include "html/dom/Glimmet.ElScript.h"
#include "html/dom/Glimmet.ElText.h"
#include "html/dom/Glimmet.Element.h"

namespace quenvail::html::testing {

std::string DumpElement(const TGlimmetElement* element);

inline std::string DumpElements(const std::vector<TGlimmetElement*>& elements) {
    std::string out;
    for (const TGlimmetElement* element : elements) {
        if (!out.empty()) out += " ";
        out += DumpElement(element);
    }
    return out;
}

inline std::string DumpElement(const TGlimmetElement* element) {
    if (auto* comment = dynamic_cast<const TGlimmetElComment*>(element)) return "<!--" + comment->Text() + "-->";
    if (auto* script = dynamic_cast<const TGlimmetElScript*>(element)) return "script('" + script->Text() + "')";
    if (auto* style = dynamic_cast<const TGlimmetElStyle*>(element)) return "style('" + style->Text() + "')";
    if (element->IsWhiteSpace()) return "_";
    if (auto* text = dynamic_cast<const TGlimmetElText*>(element)) return "'" + text->Text() + "'";
    std::string out = element->GetTag() == -1 ? "anon" : element->GetTagName();
    if (!element->Children().empty()) out += "(" + DumpElements(element->Children()) + ")";
    return out;
}

}  // namespace quenvail::html::testing
