/*
 * Shows or hides the children of a details element by one flag, open_. ApplyAttributes reads it
 * from the attribute, and ComputeStyles asks HidesChild about each child. A summary's click
 * reaches Toggle, which changes attribute and flag together, since the next ApplyAttributes would
 * otherwise undo the change.
 */
#include "html/dom/Glimmet.ElDetails.h"

#include <utility>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElHints.h"

namespace quenvail::html {

void TGlimmetElDetails::ApplyAttributes() {
    open_ = HasAttribute(*this, "open");
    TGlimmetHtmlTag::ApplyAttributes();
}

void TGlimmetElDetails::ComputeStyles(bool recursive) {
    // Not recursive: the loop below styles the children itself and skips the hidden ones.
    TGlimmetHtmlTag::ComputeStyles(false);
    if (!recursive) return;
    for (TGlimmetElement* child : Children()) {
        if (HidesChild(child)) {
            child->WritableCss().display = TGlimmetDisplay::None;
            continue;
        }
        // A text run never computes its display; one hidden before shows again here.
        if (child->IsText() && std::as_const(*child).Css().display == TGlimmetDisplay::None)
            child->WritableCss().display = TGlimmetDisplay::InlineText;
        child->ComputeStyles(true);
    }
}

bool TGlimmetElDetails::HidesChild(const TGlimmetElement* child) const {
    if (open_) return false;
    // Text and comments are not tags, so a closed element hides them too.
    const auto* tag = dynamic_cast<const TGlimmetHtmlTag*>(child);
    return !tag || tag->GetTag() != psid_summary;
}

void TGlimmetElDetails::Toggle() {
    if (open_)
        RemoveAttribute("open");
    else
        SetAttribute("open", "");
    open_ = !open_;
    if (TGlimmetDocument* document = Document()) document->Invalidate();
}

bool TGlimmetElSummary::OnClick() {
    // Only a direct parent counts; elsewhere the summary's click bubbles as usual.
    if (auto* details = dynamic_cast<TGlimmetElDetails*>(Parent())) {
        details->Toggle();
        return true;
    }
    return TGlimmetHtmlTag::OnClick();
}

}  // namespace quenvail::html
