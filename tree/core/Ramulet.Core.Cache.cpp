// The position cache: every 2000th shown row and the last one with their tops, built on the
// shared worker for lists longer than that, so that finding a row's top or the row at a
// position walks at most 2000 rows. The main thread reads it only while tsUseCache is set
// and stops the build before it changes anything the build reads.

#include <algorithm>

#include "tree/core/Ramulet.Core.Worker.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulTreeState;

void TBaseRamulTree::InterruptValidation() {
    ChangeTreeState(tsStopValidation, tsUseCache);
    TTreeWorker* worker = TreeWorker();
    if (!worker || !cacheMailbox_) return;
    const bool wasValidating = HasTreeState(tsValidating);
    // The worker may have taken the tree before its first state change arrived: that build
    // is interrupted too.
    const bool wasBuilding = worker->UnqueueTree(this, *cacheMailbox_);
    // The build's last change may have entered tsUseCache for what is stale now.
    if (wasValidating || wasBuilding) InvalidateCache();
}

void TBaseRamulTree::InvalidateCache() {
    ChangeTreeState(tsValidationNeeded, tsUseCache);
    topLevelIndexStale_ = true;
}

void TBaseRamulTree::ValidateCache() {
    InterruptValidation();
    positionCache_.clear();
    if (HasTreeState(tsValidationNeeded) && visibleCount_ > kCacheThreshold) QueueForCache();
}

void TBaseRamulTree::QueueForCache() {
    TTreeWorker* worker = TreeWorker();
    if (!worker || !cacheMailbox_) return;
    ChangeTreeState({}, tsStopValidation);
    // Read here on the main thread: the worker asks the host nothing.
    cacheMailbox_->Windowed.store(host_.HasWindow(), std::memory_order_release);
    cacheMailbox_->RefreshAfterBuild.store(
        options_->MiscOptions().Contains(TRTMiscOption::toVariableNodeHeight), std::memory_order_release);
    worker->QueueTree(this, cacheMailbox_);
}

bool TBaseRamulTree::CacheFillRunning() const {
    TTreeWorker* worker = TreeWorker();
    return worker && worker->IsBusyWith(this);
}

void TBaseRamulTree::ApplyCacheStateRequest(const TCacheStateRequest& request) {
    ChangeTreeState(request.Enter, request.Leave);
    if (request.RefreshScrollBars) UpdateScrollBars(true);
}

bool TBaseRamulTree::BuildPositionCache() {
    positionCache_.clear();
    positionCache_.reserve(visibleCount_ / kCacheThreshold + 2);
    uint32_t top = 0;
    uint32_t index = 0;
    PRamulNode last = nullptr;
    uint32_t lastTop = 0;
    // Heights as stored: measuring belongs to the main thread.
    for (PRamulNode node = FirstShownNode(); node; node = NextShownNode(node), ++index) {
        if (HasTreeState(tsStopValidation)) return false;
        if (index % kCacheThreshold == 0) positionCache_.push_back({node, top});
        last = node;
        lastTop = top;
        top += node->NodeHeight;
    }
    if (last) positionCache_.push_back({last, lastTop});
    return true;
}

PRamulNode TBaseRamulTree::FindInPositionCache(PRamulNode node, uint32_t& top) const {
    // The last entry not after the node, in the order the rows show.
    const auto after = std::upper_bound(positionCache_.begin(), positionCache_.end(), node,
                                        [this](PRamulNode n, const TPositionCacheEntry& e) { return ShownBefore(n, e.Node); });
    if (after == positionCache_.begin()) {
        top = 0;
        return nullptr;
    }
    top = std::prev(after)->Top;
    return std::prev(after)->Node;
}

PRamulNode TBaseRamulTree::FindInPositionCache(uint32_t y, uint32_t& top) const {
    const auto after = std::upper_bound(positionCache_.begin(), positionCache_.end(), y,
                                        [](uint32_t value, const TPositionCacheEntry& e) { return value < e.Top; });
    if (after == positionCache_.begin()) {
        top = 0;
        return nullptr;
    }
    top = std::prev(after)->Top;
    return std::prev(after)->Node;
}

}  // namespace quenvail::tree
