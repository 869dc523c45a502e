#pragma once
// The result of a hit test: the node and column under a point and where on the row it lies.

#include <cstdint>

#include "tree/paint/Ramulet.Core.Types.h"
#include "tree/paint/Ramulet.Sets.h"
#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::tree {

struct TRamulNode;
using PRamulNode = TRamulNode*;

enum class THitPosition : uint8_t {
    hiAbove, hiBelow, hiNowhere, hiOnItem, hiOnItemButton, hiOnItemButtonExact, hiOnItemCheckbox,
    hiOnItemIndent, hiOnItemLabel, hiOnItemLeft, hiOnItemRight, hiOnNormalIcon, hiOnStateIcon,
    hiToLeft, hiToRight, hiUpperSplitter, hiLowerSplitter,
};
using THitPositions = TEnumSet<THitPosition, uint32_t>;

struct THitInfo {
    PRamulNode HitNode = nullptr;
    THitPositions HitPositions;
    TColumnIndex HitColumn = NoColumn;
    TTreePoint HitPoint;
};

}  // namespace quenvail::tree
