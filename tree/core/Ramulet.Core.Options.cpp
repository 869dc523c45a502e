#include "tree/core/Ramulet.Core.Options.h"

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

TCustomRamulTreeOptions::TCustomRamulTreeOptions(TBaseRamulTree* owner)
    : owner_(owner),
      paintOptions_(TRTPaintOptions::FromBits(DefaultPaintOptions)),
      animationOptions_(TRTAnimationOptions::FromBits(DefaultAnimationOptions)),
      autoOptions_(TRTAutoOptions::FromBits(DefaultAutoOptions)),
      selectionOptions_(TRTSelectionOptions::FromBits(DefaultSelectionOptions)),
      miscOptions_(TRTMiscOptions::FromBits(DefaultMiscOptions)) {}

void TCustomRamulTreeOptions::SetPaintOptions(TRTPaintOptions value) {
    const bool filterDisplay = ((paintOptions_ - value) | (value - paintOptions_)).Contains(TRTPaintOption::toShowFilteredNodes);
    paintOptions_ = value;
    if (filterDisplay && owner_ && !owner_->IsLoading()) owner_->FilteredDisplayChanged();
}
void TCustomRamulTreeOptions::SetAnimationOptions(TRTAnimationOptions value) { animationOptions_ = value; }
void TCustomRamulTreeOptions::SetAutoOptions(TRTAutoOptions value) { autoOptions_ = value; }
void TCustomRamulTreeOptions::SetSelectionOptions(TRTSelectionOptions value) { selectionOptions_ = value; }
void TCustomRamulTreeOptions::SetMiscOptions(TRTMiscOptions value) { miscOptions_ = value; }

void TCustomRamulTreeOptions::AssignTo(TCustomRamulTreeOptions& dest) const {
    dest.SetPaintOptions(paintOptions_);
    dest.SetAnimationOptions(animationOptions_);
    dest.SetAutoOptions(autoOptions_);
    dest.SetSelectionOptions(selectionOptions_);
    dest.SetMiscOptions(miscOptions_);
}

}  // namespace quenvail::tree
