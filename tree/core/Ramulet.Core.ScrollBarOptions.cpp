#include "tree/core/Ramulet.Core.ScrollBarOptions.h"

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

void TScrollBarOptions::SetAlwaysVisible(bool value) {
    if (alwaysVisible_ == value) return;
    alwaysVisible_ = value;
    BarsChanged();
}

void TScrollBarOptions::SetScrollBars(TScrollStyle value) {
    if (scrollBars_ == value) return;
    scrollBars_ = value;
    BarsChanged();
}

void TScrollBarOptions::BarsChanged() {
    if (owner_ != nullptr) owner_->ScrollBarSettingsChanged();
}

void TScrollBarOptions::Assign(const TRTPersistent& source) {
    const auto* options = dynamic_cast<const TScrollBarOptions*>(&source);
    if (options == nullptr) RefuseAssign(source);
    SetAlwaysVisible(options->AlwaysVisible());
    HorizontalIncrement = options->HorizontalIncrement;
    SetScrollBars(options->ScrollBars());
    SetScrollBarStyle(options->ScrollBarStyle());
    VerticalIncrement = options->VerticalIncrement;
}

// The window's bars are built from the settings: with a window, and not while loading, they
// are set up again and the window repainted, as a window made anew would be.
void TBaseRamulTree::ScrollBarSettingsChanged() {
    if (IsLoading() || !host_.HasWindow()) return;
    UpdateScrollBars(true);
    host_.InvalidateAll();
}

}  // namespace quenvail::tree
