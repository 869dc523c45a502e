// Sorting entry points; the order of nodes is kept as it is.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

void TBaseRamulTree::SortChildren(PRamulNode, TColumnIndex, TSortDirection, bool) {}

void TBaseRamulTree::SortAll(TColumnIndex, TSortDirection, bool) {}

}  // namespace quenvail::tree
