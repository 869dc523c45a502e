// Construction and destruction of the tree, and the small shared helpers.

#include "tree/core/Ramulet.Core.h"
#include "tree/core/Ramulet.DragManager.h"
#include "tree/core/Ramulet.Core.Worker.h"

#include <cstdlib>
#include <new>

namespace quenvail::tree {

using enum TRamulNodeState;

TBaseRamulTree::TBaseRamulTree(TreeHost& host)
    : host_(host), options_(std::make_unique<TCustomRamulTreeOptions>(this)) {
    drawingCanvas_.SetTarget(&bitmap_->Canvas());
    defaultNodeHeight_ = static_cast<uint32_t>(ScaledToHost(kDesignNodeHeight));
    root_ = static_cast<PRamulNode>(std::calloc(1, sizeof(TRamulNode) + internalDataSize_));
    if (!root_) throw std::bad_alloc();
    root_->States = {vsInitialized, vsExpanded, vsHasChildren, vsVisible, vsHiddenRoot};
    root_->TotalCount = 1;
    root_->NodeHeight = static_cast<uint16_t>(std::min<uint32_t>(defaultNodeHeight_, UINT16_MAX));
    root_->TotalHeight = root_->NodeHeight;
    root_->Align = NewNodeAlign;
    root_->PrevSibling = root_;
    root_->NextSibling = root_;
    UpdateVerticalRange();
    cacheMailbox_ = std::make_shared<TCacheMailbox>(this);
    // Last: nothing after it can fail and leave the reference taken.
    AcquireTreeWorker();
    host_.Connect(this);
    TTreeDragManager::Instance().Register(this);
}

TBaseRamulTree::~TBaseRamulTree() {
    TTreeDragManager::Instance().Unregister(this);
    // Stops the build of this tree's cache first; the last tree ends the worker.
    ReleaseTreeWorker(this);
    cacheMailbox_->Detach();
    // From here on a read-only tree clears as any other (see StructureLocked).
    destroying_ = true;
    // Clearing frees every node even when an OnFreeNode handler throws; a destructor cannot
    // pass the exception on.
    try {
        Clear();
    } catch (...) {
    }
    host_.StopTimer(ScrollTimer);
    host_.StopTimer(ChangeTimer);
    host_.StopTimer(StructureChangeTimer);
    host_.Connect(nullptr);
    std::free(root_);
}

bool TBaseRamulTree::IsReadOnly() const {
    return options_->MiscOptions().Contains(TRTMiscOption::toReadOnly);
}

bool TBaseRamulTree::StructureLocked() const { return IsReadOnly() && !destroying_ && !readOnlyLifted_; }

}  // namespace quenvail::tree
