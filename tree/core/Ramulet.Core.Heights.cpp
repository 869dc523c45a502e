// Row heights: the stored height of a node, and measuring by the owner once per node.

#include <algorithm>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRamulTreeState;

uint32_t TBaseRamulTree::NodeHeight(PRamulNode node) {
    if (!node || IsRoot(node)) return 0;
    if (options_->MiscOptions().Contains(TRTMiscOption::toVariableNodeHeight) &&
        !node->States.Contains(vsDeleting)) {
        if (!node->States.Contains(vsInitialized)) InitNode(node);
        MeasureItemHeight(nullptr, node);
    }
    return node->NodeHeight;
}

void TBaseRamulTree::SetNodeHeight(PRamulNode node, uint32_t value) {
    if (!node || IsRoot(node) || StructureLocked()) return;
    const auto height = static_cast<uint16_t>(std::min<uint32_t>(value, UINT16_MAX));
    if (height == node->NodeHeight) return;
    // The cache worker reads the heights of shown rows.
    if (IsRowShown(node)) InterruptValidation();
    const int64_t change = int64_t{height} - int64_t{node->NodeHeight};
    node->NodeHeight = height;
    // A filtered-out row takes no room, so nothing else changes.
    if (IsFilteredOut(node)) return;
    AdjustTotalHeight(node, change, true);
    InvalidateCache();
    if (!HasTreeState(tsValidating) && IsFullyVisible(node) && updateCount_ == 0 && !HasTreeState(tsPainting) &&
        !HasTreeState(tsSizing)) {
        ValidateCache();
        InvalidateToBottom(node);
        UpdateScrollBars(true);
    }
}

void TBaseRamulTree::MeasureItemHeight(html::TGlimmetCanvas* canvas, PRamulNode node) {
    if (!node || IsRoot(node) || node->States.Contains(vsHeightMeasured)) return;
    // The cache worker reads heights too; it gets the stored one and never raises events.
    if (!host_.IsMainThread()) return;
    node->States.Include(vsHeightMeasured);
    if (!options_->MiscOptions().Contains(TRTMiscOption::toVariableNodeHeight)) return;
    int32_t height = node->NodeHeight;
    RaiseMeasureItem(canvas, node, height);
    SetNodeHeight(node, static_cast<uint32_t>(std::max(height, 0)));
}

}  // namespace quenvail::tree
