/*
 * Children of a script are flattened into a string as they arrive, while a style element keeps
 * pointers to its text children and reads them afresh whenever its text is asked for.
 * ApplyAttributes sends that text to the document, so the children and the media must be in place
 * before it runs.
 */
#include "html/dom/Glimmet.ElScript.h"

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.Document.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

bool TGlimmetElScript::AppendChild(TGlimmetElement* element) {
    if (element) element->CollectText(text_);
    return true;
}

int32_t TGlimmetElScript::GetTag() const { return psid_script; }

std::unique_ptr<TGlimmetRenderItem> TGlimmetElScript::CreateRenderItem(TGlimmetRenderItem*) { return nullptr; }

bool TGlimmetElStyle::AppendChild(TGlimmetElement* element) {
    // Null and non-text children are refused and leave the sheet unchanged.
    if (!element || !element->IsText()) return false;
    textChildren_.push_back(element);
    return true;
}

int32_t TGlimmetElStyle::GetTag() const { return psid_style; }

void TGlimmetElStyle::SetAttribute(std::string_view name, std::string_view value) {
    if (EqualsLowerAscii(name, "media")) media_ = value;
}

void TGlimmetElStyle::ComputeStyles(bool) { WritableCss().display = TGlimmetDisplay::None; }

std::string TGlimmetElStyle::Text() const {
    std::string text;
    for (const TGlimmetElement* child : textChildren_) child->CollectText(text);
    return text;
}

void TGlimmetElStyle::ApplyAttributes() {
    const std::string text = Text();
    // An empty sheet, or an element without a document, queues nothing.
    if (!text.empty() && Document()) Document()->AddCssText(text, "", media_);
}

}  // namespace quenvail::html
