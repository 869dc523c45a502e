#pragma once
// The tree's events. Each is a std::function member of the tree, empty after construction;
// the tree raises it through one overridable operation and an empty event leaves the default.
// Sender is the tree; var arguments are references the handler may change.

#include <cstdint>
#include <functional>

#include "tree/core/Ramulet.Core.Popup.h"
#include "tree/core/Ramulet.Core.Types.h"

namespace quenvail::html {
class TGlimmetCanvas;
}

namespace quenvail::tree {

class TBaseRamulTree;
struct TRamulNode;
using PRamulNode = TRamulNode*;

// Node and structure events.
using TRTInitNodeEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode parentNode, PRamulNode node,
                       TRamulNodeInitStates& initialStates)>;
using TRTInitChildrenEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, uint32_t& childCount)>;
using TRTFreeNodeEvent = std::function<void(TBaseRamulTree* sender, PRamulNode node)>;
using TRTChangeEvent = std::function<void(TBaseRamulTree* sender, PRamulNode node)>;
using TRTGetNodeDataSizeEvent = std::function<void(TBaseRamulTree* sender, int32_t& nodeDataSize)>;
using TRTStructureChangeEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, TChangeReason reason)>;
using TRTUpdatingEvent = std::function<void(TBaseRamulTree* sender, TRTUpdateState state)>;
using TRTStateChangeEvent =
    std::function<void(TBaseRamulTree* sender, TRamulTreeStates enter, TRamulTreeStates leave)>;

// Expanding, measuring, moving and comparing.
using TRTChangingEvent = std::function<void(TBaseRamulTree* sender, PRamulNode node, bool& allowed)>;
using TRTMeasureItemEvent = std::function<void(TBaseRamulTree* sender, html::TGlimmetCanvas* targetCanvas,
                                               PRamulNode node, int32_t& nodeHeight)>;
using TRTNodeMovingEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, PRamulNode target, bool& allowed)>;
using TRTNodeCopyingEvent = TRTNodeMovingEvent;
using TRTNodeMovedEvent = std::function<void(TBaseRamulTree* sender, PRamulNode node)>;
using TRTNodeCopiedEvent = TRTNodeMovedEvent;
using TRTCompareEvent = std::function<void(TBaseRamulTree* sender, PRamulNode node1, PRamulNode node2,
                                           TColumnIndex column, int32_t& result)>;
using TRTOperationEvent = std::function<void(TBaseRamulTree* sender, TRTOperationKind kind)>;

// Check boxes.
using TRTCheckChangingEvent = std::function<void(TBaseRamulTree* sender, PRamulNode node,
                                                 TCheckState& newState, bool& allowed)>;

// Selection and focus.
using TRTAddToSelectionEvent = std::function<void(TBaseRamulTree* sender, PRamulNode node)>;
using TRTRemoveFromSelectionEvent = TRTAddToSelectionEvent;
using TRTFocusChangingEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode oldNode, PRamulNode newNode,
                       TColumnIndex oldColumn, TColumnIndex newColumn, bool& allowed)>;
using TRTFocusChangeEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, TColumnIndex column)>;

// Scrolling.
using TRTScrollEvent = std::function<void(TBaseRamulTree* sender, int32_t deltaX, int32_t deltaY)>;
using TRTScrollBarShowEvent = std::function<void(TBaseRamulTree* sender, TScrollBarKind bar, bool show)>;

// The event members a tree carries. More arrive with the behaviour that raises them.
struct TRamulTreeEvents {
    TRTInitNodeEvent OnInitNode;
    TRTInitChildrenEvent OnInitChildren;
    TRTFreeNodeEvent OnFreeNode;
    TRTChangeEvent OnResetNode;
    TRTGetNodeDataSizeEvent OnGetNodeDataSize;
    TRTStructureChangeEvent OnStructureChange;
    TRTUpdatingEvent OnUpdating;
    TRTStateChangeEvent OnStateChange;
    TRTChangeEvent OnChange;

    TRTChangingEvent OnExpanding;
    TRTChangingEvent OnCollapsing;
    TRTChangeEvent OnExpanded;
    TRTChangeEvent OnCollapsed;
    TRTMeasureItemEvent OnMeasureItem;
    TRTNodeMovingEvent OnNodeMoving;
    TRTNodeCopyingEvent OnNodeCopying;
    TRTNodeMovedEvent OnNodeMoved;
    TRTNodeCopiedEvent OnNodeCopied;
    TRTCompareEvent OnCompareNodes;
    TRTOperationEvent OnStartOperation;
    TRTOperationEvent OnEndOperation;

    TRTCheckChangingEvent OnChecking;
    TRTChangeEvent OnChecked;

    TRTAddToSelectionEvent OnAddToSelection;
    TRTRemoveFromSelectionEvent OnRemoveFromSelection;
    TRTFocusChangingEvent OnFocusChanging;
    TRTFocusChangeEvent OnFocusChanged;

    TRTPopupEvent OnGetPopupMenu;
    TRTScrollEvent OnScroll;
    TRTScrollBarShowEvent OnShowScrollBar;
};

}  // namespace quenvail::tree
