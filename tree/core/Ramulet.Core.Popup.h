#pragma once
// The pop-up menu a tree asks its owner for. The tree never looks inside a menu: it passes an
// opaque handle that the window layer maps to its own menu object.

#include <cstdint>
#include <functional>

#include "tree/paint/Ramulet.Core.Types.h"
#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::tree {

class TBaseRamulTree;
struct TRamulNode;

// Asked for the menu of a node (nullptr: no node) at a point. The handler may name a menu and
// may clear askParent so that the node's parents are not asked.
using TRTPopupEvent = std::function<void(TBaseRamulTree* sender, TRamulNode* node, TColumnIndex column,
                                         const TTreePoint& p, bool& askParent, TPopupMenuHandle& popupMenu)>;

}  // namespace quenvail::tree
