/*
 * Starts each option set from its default bits and routes later changes through setters that tell
 * the owner tree what changed. The tree gets the sets from before and after, so it can act on the
 * difference alone. Setting an equal value brings no notice, and an object without an owner just
 * stores. Paint options are the only ones swapped inside the owner's ChangeOptions, and animation
 * options are stored without any notice.
 */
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

// Each setter stores the new value first, then lets the owner tree do what the change means.

void TCustomRamulTreeOptions::SetPaintOptions(TRTPaintOptions value) {
    const TRTPaintOptions before = paintOptions_;
    // Fixed indentation needs the root's level: a newly set toFixedIndent brings toShowRoot.
    if (value.Contains(TRTPaintOption::toFixedIndent) && !before.Contains(TRTPaintOption::toFixedIndent))
        value.Include(TRTPaintOption::toShowRoot);
    // Compared after toShowRoot was added: asking for toFixedIndent alone where only toShowRoot
    // was set gives both options, and that completed set is what gets stored and reported.
    if (value == before) return;
    // The cache worker reads the order and the filter display.
    if (owner_) owner_->ChangeOptions([&] { paintOptions_ = value; });
    else paintOptions_ = value;
    if (owner_) owner_->PaintOptionsChanged(before, value);
}

void TCustomRamulTreeOptions::SetAnimationOptions(TRTAnimationOptions value) { animationOptions_ = value; }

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
    // Going through the setters of dest lets its owner react set by set. Because SetPaintOptions
    // may add toShowRoot, dest can end up with one option more than this object has.
    dest.SetPaintOptions(paintOptions_);
    dest.SetAnimationOptions(animationOptions_);
    dest.SetAutoOptions(autoOptions_);
    dest.SetSelectionOptions(selectionOptions_);
    dest.SetMiscOptions(miscOptions_);
}

}  // namespace quenvail::tree
