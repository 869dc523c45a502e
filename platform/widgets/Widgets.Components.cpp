/*
 * Keeps the links between owners and components in step at both ends, and walks the resulting tree
 * to hand a visitor each text as a replaceable slot.
 */
#include "platform/widgets/Widgets.Components.h"

#include <algorithm>

namespace quenvail::widgets {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    // Components still listed here outlive their owner; the null link keeps their destructors from
    // reaching into a freed list.
    for (TComponent* child : components_) child->owner_ = nullptr;
    if (owner_) {
        auto& list = owner_->components_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TComponent::EnumTexts(const TTextVisitor&) {}

void TComponent::VisitCaptionAndHint(const TTextVisitor& visit, const std::string& caption,
                                     std::function<void(const std::string&)> setCaption,
                                     const std::string& hint, std::function<void(const std::string&)> setHint) {
    // The slot is a local, so a visitor must not keep a reference to it after returning.
    TTextSlot captionSlot(*this, TTextKind::Caption, 0, caption, std::move(setCaption));
    visit(captionSlot);
    TTextSlot hintSlot(*this, TTextKind::Hint, 0, hint, std::move(setHint));
    visit(hintSlot);
}

void TComponent::EnumAllTexts(const TTextVisitor& visit) {
    EnumTexts(visit);
    // A copy: a visitor may create or destroy components (a translated drop-down rebuilds
    // nothing today, but a handler is free to).
    const std::vector<TComponent*> children = components_;
    for (TComponent* child : children) {
        // A destroyed child has left the live list, so its stale pointer is compared but not
        // followed.
        if (std::find(components_.begin(), components_.end(), child) == components_.end())
            continue;
        child->EnumAllTexts(visit);
    }
}

}  // namespace quenvail::widgets
