#pragma once
// Hints and tooltips of the tree: the modes, the request the window layer's hint machinery
// hands to the tree when the mouse has rested, and what the tree prepares for the hint
// window that shows the answer.

#include <cstdint>
#include <string>

#include "tree/paint/Ramulet.Core.Types.h"
#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::tree {

class TBaseRamulTree;
struct TRamulNode;
using PRamulNode = TRamulNode*;

// hmDefault: the control's own Hint everywhere; hmHint: a node's hint below its cell;
// hmHintAndDefault: node hints over nodes, the control's Hint elsewhere; hmTooltip: the full
// text of a cell whose text is cut off, exactly over the cell.
enum class TRTHintMode : uint8_t { hmDefault, hmHint, hmHintAndDefault, hmTooltip };
enum class TRTHintKind : uint8_t { vhkText, vhkOwnerDraw };
enum class TRTTooltipLineBreakStyle : uint8_t { hlbDefault, hlbForceSingleLine, hlbForceMultiLine };

struct THintRequest;

// What the tree prepared for its hint window: the cell, how the hint is drawn, the size an
// owner-drawn hint asked for and a text fixed before the node's hint is asked (a column's
// hint over the header).
struct TRTHintData {
    TBaseRamulTree* Tree = nullptr;
    PRamulNode Node = nullptr;
    TColumnIndex Column = NoColumn;
    TRTHintKind HintKind = TRTHintKind::vhkText;
    TTreeRect HintRect;
    std::string HintText;
    THintRequest* HintInfo = nullptr;
};

// One request of the window layer's hint machinery. The tree may change every field; the
// layer then shows HintStr at HintPos (screen) unless the request was refused, and asks
// again once the mouse leaves CursorRect.
struct THintRequest {
    TTreePoint HintPos;      // screen, where the hint's top-left corner goes
    int32_t HintMaxWidth = 0;
    TTreeRect CursorRect;    // window coordinates: the area the hint belongs to
    TTreePoint CursorPos;    // window coordinates
    std::string HintStr;
    // Set when the tree's own hint window shows the answer (the tree prepared HintData);
    // otherwise the layer's plain hint shows HintStr.
    TRTHintData* HintData = nullptr;
    // Wrap the text at HintMaxWidth (a multi-line node's tooltip).
    bool MultiLine = false;
};

}  // namespace quenvail::tree
