// The raising operations: each prepares its defaults and raises its event, if assigned.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulTreeState;
using enum TChangeReason;

// Without a handler the states stay as the caller prepared them.
void TBaseRamulTree::RaiseInitNode(PRamulNode parent, PRamulNode node, TRamulNodeInitStates& initStates) {
    if (OnInitNode) OnInitNode(this, parent, node, initStates);
}

// The result tells whether a handler was asked, not whether it changed the count. On false the
// count is untouched and the caller has to decide.
bool TBaseRamulTree::RaiseInitChildren(PRamulNode node, uint32_t& childCount) {
    if (!OnInitChildren) return false;
    OnInitChildren(this, node, childCount);
    return true;
}

void TBaseRamulTree::RaiseFreeNode(PRamulNode node) {
    if (OnFreeNode) OnFreeNode(this, node);
}

void TBaseRamulTree::RaiseResetNode(PRamulNode node) {
    if (OnResetNode) OnResetNode(this, node);
}

void TBaseRamulTree::RaiseGetNodeDataSize(int32_t& size) {
    // Whatever the caller passed in is overwritten. 8 is the size without a handler and the value
    // a handler starts from.
    size = 8;
    if (OnGetNodeDataSize) OnGetNodeDataSize(this, size);
}

void TBaseRamulTree::RaiseStructureChange(PRamulNode node, TChangeReason reason) {
    // Stopped first, so a delayed notification still waiting does not report the same change a
    // second time.
    host_.StopTimer(StructureChangeTimer);
    if (OnStructureChange) OnStructureChange(this, node, reason);
    // The pending state and the remembered node and reason are reset after the handler, which can
    // still see them, and also when no handler is assigned.
    ChangeTreeState({}, tsStructureChangePending);
    lastStructureChangeNode_ = nullptr;
    lastStructureChangeReason_ = crIgnore;
}

void TBaseRamulTree::RaiseChange(PRamulNode node) {
    // The same order as in RaiseStructureChange: stop the timer, call the handler, then forget the
    // remembered node and the pending state.
    host_.StopTimer(ChangeTimer);
    if (OnChange) OnChange(this, node);
    lastChangedNode_ = nullptr;
    ChangeTreeState({}, tsChangePending);
}

void TBaseRamulTree::RaiseUpdating(TRTUpdateState state) {
    if (OnUpdating) OnUpdating(this, state);
}

bool TBaseRamulTree::RaiseExpanding(PRamulNode node) {
    // Expanding is allowed unless a handler sets this to false; RaiseCollapsing works the same
    // way.
    bool allowed = true;
    if (OnExpanding) OnExpanding(this, node, allowed);
    return allowed;
}

bool TBaseRamulTree::RaiseCollapsing(PRamulNode node) {
    bool allowed = true;
    if (OnCollapsing) OnCollapsing(this, node, allowed);
    return allowed;
}

void TBaseRamulTree::RaiseExpanded(PRamulNode node) {
    if (OnExpanded) OnExpanded(this, node);
}

void TBaseRamulTree::RaiseCollapsed(PRamulNode node) {
    if (OnCollapsed) OnCollapsed(this, node);
    // Runs after the handler, so a selection changed there is taken into account, and it runs
    // without a handler too.
    if (options_->SelectionOptions().Contains(TRTSelectionOption::toAlwaysSelectNode)) KeepSelectionShown();
}

// The height is passed in and out: without a handler the caller's value stands.
void TBaseRamulTree::RaiseMeasureItem(html::TGlimmetCanvas* canvas, PRamulNode node, int32_t& nodeHeight) {
    if (OnMeasureItem) OnMeasureItem(this, canvas, node, nodeHeight);
}

void TBaseRamulTree::RaiseAddToSelection(PRamulNode node) {
    if (OnAddToSelection) OnAddToSelection(this, node);
}

void TBaseRamulTree::RaiseRemoveFromSelection(PRamulNode node) {
    if (OnRemoveFromSelection) OnRemoveFromSelection(this, node);
}

void TBaseRamulTree::RaiseNodeDblClick(const THitInfo& hitInfo) {
    if (OnNodeDblClick) OnNodeDblClick(this, hitInfo);
}

int32_t TBaseRamulTree::RaiseIncrementalSearch(PRamulNode node, const std::string& searchText) {
    // 0 is the answer when nobody handles the event.
    int32_t result = 0;
    if (OnIncrementalSearch) OnIncrementalSearch(this, node, searchText, result);
    return result;
}

bool TBaseRamulTree::RaiseGetCellIsEmpty(PRamulNode node, TColumnIndex column) {
    // A cell counts as empty until a handler says otherwise.
    bool isEmpty = true;
    if (OnGetCellIsEmpty) OnGetCellIsEmpty(this, node, column, isEmpty);
    return isEmpty;
}

// A tree class that paints cells has to replace this; reaching it is an error.
void TBaseRamulTree::PaintCellText(TCellPaintRecord& /*paintInfo*/) {
    throw ERamulTreeError("Abstract error: this tree class paints no cell content.");
}

void TBaseRamulTree::FindSpanColumn(TCellPaintRecord& paintInfo, TColumnIndex& nextColumn) {
    // The next visible column follows directly, so a cell covers no column but its own.
    nextColumn = Header().Columns().NextVisibleColumn(paintInfo.Column);
}

}  // namespace quenvail::tree
