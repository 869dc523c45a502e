// The drag manager of the trees of this process.

#include "tree/core/Ramulet.DragManager.h"

#include <algorithm>
#include <cstdlib>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

// Tracks one drag at a time through source_, target_, dragging_ and accepted_, which every step
// here reads or changes. Arm records the press, PointerMoved turns it into a drag and keeps
// target_ current through TreeAt, and ButtonReleased or Cancel closes it through End. Messages
// leave through Send, which also stores the target's latest answer. The lock covers only the list
// of trees, not the drag state.
TTreeDragManager& TTreeDragManager::Instance() {
    static TTreeDragManager manager;
    return manager;
}

void TTreeDragManager::Register(TBaseRamulTree* tree) {
    const std::lock_guard<std::mutex> lock(treesLock_);
    trees_.push_back(tree);
}

void TTreeDragManager::Unregister(TBaseRamulTree* tree) {
    {
        const std::lock_guard<std::mutex> lock(treesLock_);
        std::erase(trees_, tree);
    }
    // Clearing the target first keeps the leave message below from going to the tree being
    // unregistered, even when it is both source and target.
    if (target_ == tree) target_ = nullptr;
    if (source_ == tree) {
        source_ = nullptr;
        dragging_ = false;
        if (target_) Send(target_, TDragMessageKind::dmDragLeave, {}, {});
        target_ = nullptr;
    }
}

void TTreeDragManager::Arm(TBaseRamulTree& source, TTreePoint screen, int32_t threshold) {
    if (dragging_) return;
    source_ = &source;
    target_ = nullptr;
    start_ = screen;
    threshold_ = threshold;
    accepted_ = false;
}

TBaseRamulTree* TTreeDragManager::TreeAt(TTreePoint screen) {
    std::vector<TBaseRamulTree*> trees;
    {
        const std::lock_guard<std::mutex> lock(treesLock_);
        // The handlers run on a copy, outside the lock, because a handler that registers or
        // unregisters a tree would otherwise lock the same non-recursive mutex again.
        trees = trees_;
    }
    // The last made of overlapping trees is the top one.
    for (auto it = trees.rbegin(); it != trees.rend(); ++it) {
        TreeHost& host = (*it)->Host();
        if (!host.HasWindow() || !host.IsVisible()) continue;
        const TTreePoint p = host.ScreenToClient(screen);
        const TTreeSize size = host.ClientSize();
        if (p.X < 0 || p.Y < 0 || p.X >= size.Width || p.Y >= size.Height) continue;
        TDragMessage find;
        find.Kind = TDragMessageKind::dmFindTarget;
        find.ScreenPos = screen;
        find.Source = source_;
        (*it)->HandleDragMessage(find);
        // The topmost tree under the point decides alone: a null answer is not passed on to the
        // trees beneath it.
        return find.Target;
    }
    return nullptr;
}

void TTreeDragManager::Send(TBaseRamulTree* tree, TDragMessageKind kind, TTreePoint screen, TShiftState shift) {
    TDragMessage message;
    message.Kind = kind;
    message.ScreenPos = screen;
    message.Source = source_;
    message.Shift = shift;
    tree->HandleDragMessage(message);
    if (kind == TDragMessageKind::dmDragEnter || kind == TDragMessageKind::dmDragMove) accepted_ = message.Accept;
}

bool TTreeDragManager::PointerMoved(TTreePoint screen, TShiftState shift) {
    if (!source_) return false;
    if (!dragging_) {
        // Each axis is tested alone and the limit itself still counts as a click: with threshold 4
        // and a press at (10, 10), (14, 6) does not start a drag but (15, 10) does.
        if (std::abs(screen.X - start_.X) <= threshold_ && std::abs(screen.Y - start_.Y) <= threshold_) return false;
        dragging_ = true;
    }
    TBaseRamulTree* over = TreeAt(screen);
    if (over != target_) {
        if (target_) Send(target_, TDragMessageKind::dmDragLeave, screen, shift);
        target_ = over;
        accepted_ = false;
        if (target_) Send(target_, TDragMessageKind::dmDragEnter, screen, shift);
    } else if (target_) {
        Send(target_, TDragMessageKind::dmDragMove, screen, shift);
    }
    return true;
}

bool TTreeDragManager::ButtonReleased(TTreePoint screen, TShiftState shift) {
    if (!source_) return false;
    if (!dragging_) {
        source_ = nullptr;  // a plain click
        return false;
    }
    if (TBaseRamulTree* target = target_) {
        // Read before the leave message, whose handler runs foreign code.
        const bool accepted = accepted_;
        Send(target, TDragMessageKind::dmDragLeave, screen, shift);
        if (accepted) Send(target, TDragMessageKind::dmDragDrop, screen, shift);
    }
    End();
    return true;
}

void TTreeDragManager::Cancel() {
    if (!source_) return;
    if (target_) {
        Send(target_, TDragMessageKind::dmDragLeave, {}, {});
        Send(target_, TDragMessageKind::dmDragCancel, {}, {});
    }
    End();
}

// The state is reset before FinishDrag, so a Cancel made from there finds no source and returns.
void TTreeDragManager::End() {
    TBaseRamulTree* source = source_;
    source_ = target_ = nullptr;
    dragging_ = accepted_ = false;
    if (source) source->FinishDrag();
}

}  // namespace quenvail::tree
