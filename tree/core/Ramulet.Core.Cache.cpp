// The position cache, the scroll bars and repainting as far as the node store needs them:
// states and the stale top-level index only.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulTreeState;

void TBaseRamulTree::InterruptValidation() { ChangeTreeState(tsStopValidation, tsUseCache); }

void TBaseRamulTree::InvalidateCache() {
    ChangeTreeState(tsValidationNeeded, tsUseCache);
    topLevelIndexStale_ = true;
}

void TBaseRamulTree::ValidateCache() { ChangeTreeState({}, tsStopValidation); }

void TBaseRamulTree::UpdateScrollBars(bool) {}

void TBaseRamulTree::InvalidateToBottom(PRamulNode) {
    if (host_.HasWindow() && updateCount_ == 0) host_.InvalidateAll();
}

void TBaseRamulTree::InvalidateNode(PRamulNode) {
    if (host_.HasWindow() && updateCount_ == 0) host_.InvalidateAll();
}

}  // namespace quenvail::tree
