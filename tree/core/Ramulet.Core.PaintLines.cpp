// The tree lines of a row: which connector each indentation level shows, from the row's
// shown siblings and those of its ancestors.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRTLineType;
using enum TRTPaintOption;

// Fills one entry per indentation level, outermost first, and returns how many ancestors are
// selected, even when no lines are shown.
uint32_t TBaseRamulTree::ComputeLineImage(PRamulNode node, TLineImage& lineImage) {
    const TRTPaintOptions paint = options_->PaintOptions();
    uint32_t ancestors = 0, selectedAncestors = 0;
    for (PRamulNode p = node->Parent; p && !IsRoot(p); p = p->Parent) {
        ++ancestors;
        if (p->States.Contains(TRamulNodeState::vsSelected)) ++selectedAncestors;
    }
    // With toShowRoot a node under two ancestors has three levels, without it two; a top-level
    // node then has none.
    const size_t levels = ancestors + (paint.Contains(toShowRoot) ? 1u : 0u);
    // Every entry starts empty: a level no rule below writes shows no line, whatever row the
    // vector described before.
    lineImage.assign(levels, ltNone);
    if (!paint.Contains(toShowTreeLines) || levels == 0) return selectedAncestors;
    const size_t last = levels - 1;
    const bool topLevel = node->Parent == root_;

    if (paint.Contains(toChildrenAbove)) {
        // The parent's row lies below its children here, so a nested row has something to connect
        // down to in any case; only a top-level row needs a next sibling for that.
        const bool continues = !topLevel || HasVisibleNextSibling(node);
        if (HasVisiblePreviousSibling(node)) lineImage[last] = continues ? ltTopDownRight : ltTopRight;
        else lineImage[last] = continues ? ltBottomRight : ltRight;
        size_t entry = last;
        // Without toShowRoot the topmost ancestor has no entry of its own, and the test on entry
        // ends the climb before it.
        for (PRamulNode p = node->Parent; p && !IsRoot(p) && entry > 0; p = p->Parent)
            lineImage[--entry] = HasVisiblePreviousSibling(p) ? ltTopDown : ltNone;
        return selectedAncestors;
    }

    if (!topLevel) {
        lineImage[last] = HasVisibleNextSibling(node) ? ltTopDownRight : ltTopRight;
        size_t entry = last;
        // Stops short of the top-level ancestor. With toShowRoot, entry 0 is left to the block
        // below and stays ltNone unless toShowRootTreeLines is set as well.
        for (PRamulNode p = node->Parent; p->Parent != root_ && entry > 0; p = p->Parent)
            lineImage[--entry] = HasVisibleNextSibling(p) ? ltTopDown : ltNone;
    }
    if (paint.Contains(toShowRoot) && paint.Contains(toShowRootTreeLines)) {
        if (topLevel) {
            const bool first = IsFirstVisibleChild(root_, node), lastShown = IsLastVisibleChild(root_, node);
            // An only shown child gets ltRight, the first of several ltBottomRight, the last
            // ltTopRight, and one in between ltTopDownRight.
            lineImage[0] = first ? (lastShown ? ltRight : ltBottomRight) : (lastShown ? ltTopRight : ltTopDownRight);
        } else {
            PRamulNode top = node;
            while (top->Parent != root_) top = top->Parent;
            // A deeper row only carries the top-level line past itself, which is needed when its
            // top-level ancestor has another shown sibling further down.
            lineImage[0] = HasVisibleNextSibling(top) ? ltTopDown : ltNone;
        }
    }
    return selectedAncestors;
}

}  // namespace quenvail::tree
