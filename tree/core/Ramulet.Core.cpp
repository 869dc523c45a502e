// Construction and destruction of the tree, and the small shared helpers.

#include "tree/core/Ramulet.Core.h"

#include <cstdlib>
#include <new>

namespace quenvail::tree {

using enum TRamulNodeState;

TBaseRamulTree::TBaseRamulTree(TreeHost& host)
    : host_(host), options_(std::make_unique<TCustomRamulTreeOptions>(this)) {
    defaultNodeHeight_ = static_cast<uint32_t>(ScaledToHost(25));
    root_ = static_cast<PRamulNode>(std::calloc(1, sizeof(TRamulNode) + internalDataSize_));
    if (!root_) throw std::bad_alloc();
    root_->States = {vsInitialized, vsExpanded, vsHasChildren, vsVisible, vsHiddenRoot};
    root_->TotalCount = 1;
    root_->NodeHeight = static_cast<uint16_t>(std::min<uint32_t>(defaultNodeHeight_, UINT16_MAX));
    root_->TotalHeight = root_->NodeHeight;
    root_->Align = NewNodeAlign;
    root_->PrevSibling = root_;
    root_->NextSibling = root_;
    host_.Connect(this);
}

TBaseRamulTree::~TBaseRamulTree() {
    InterruptValidation();
    // From here on a read-only tree clears as any other (see StructureLocked).
    destroying_ = true;
    Clear();
    host_.StopTimer(ChangeTimer);
    host_.StopTimer(StructureChangeTimer);
    host_.Connect(nullptr);
    std::free(root_);
}

int32_t TBaseRamulTree::ScaledToHost(int32_t value) const {
    const int64_t product = static_cast<int64_t>(value) * host_.PixelsPerInch();
    // Integer multiply-then-divide to the nearest, halves away from zero.
    const int64_t half = 48;
    return static_cast<int32_t>(product >= 0 ? (product + half) / 96 : -((-product + half) / 96));
}

bool TBaseRamulTree::IsReadOnly() const {
    return options_->MiscOptions().Contains(TRTMiscOption::toReadOnly);
}

bool TBaseRamulTree::StructureLocked() const { return IsReadOnly() && !destroying_ && !readOnlyLifted_; }

}  // namespace quenvail::tree
