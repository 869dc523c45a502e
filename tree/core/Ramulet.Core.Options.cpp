#include "tree/core/Ramulet.Core.Options.h"

namespace quenvail::tree {

void TCustomRamulTreeOptions::SetPaintOptions(TRTPaintOptions value) {
    const TRTPaintOptions before = paintOptions_;
    if (value.Contains(TRTPaintOption::toFixedIndent) && !before.Contains(TRTPaintOption::toFixedIndent))
        value.Include(TRTPaintOption::toShowRoot);
    paintOptions_ = value;
    if (value != before && owner_) owner_->PaintOptionsChanged(before, value);
}

void TCustomRamulTreeOptions::SetAutoOptions(TRTAutoOptions value) {
    const TRTAutoOptions before = autoOptions_;
    autoOptions_ = value;
    if (value != before && owner_) owner_->AutoOptionsChanged(before, value);
}

void TCustomRamulTreeOptions::SetSelectionOptions(TRTSelectionOptions value) {
    const TRTSelectionOptions before = selectionOptions_;
    selectionOptions_ = value;
    if (value != before && owner_) owner_->SelectionOptionsChanged(before, value);
}

void TCustomRamulTreeOptions::SetMiscOptions(TRTMiscOptions value) {
    const TRTMiscOptions before = miscOptions_;
    miscOptions_ = value;
    if (value != before && owner_) owner_->MiscOptionsChanged(before, value);
}

void TCustomRamulTreeOptions::AssignTo(TCustomRamulTreeOptions& dest) const {
    if (&dest == this) return;
    dest.SetPaintOptions(paintOptions_);
    dest.SetAnimationOptions(animationOptions_);
    dest.SetAutoOptions(autoOptions_);
    dest.SetSelectionOptions(selectionOptions_);
    dest.SetMiscOptions(miscOptions_);
}

}  // namespace quenvail::tree
