/*
 * Declares the callback signatures through which a tree and its header let their owner observe,
 * steer or veto what they do, and gathers one slot for each event into a struct. The signature
 * shows the handler's power: a non-const reference is an answer it may change, a reference named
 * allowed is a veto, and an event with neither only notifies. Handlers run inside the operation
 * that raises them, so they can see the tree part way through a change, and what they throw
 * travels back through it. Calling an empty std::function throws std::bad_function_call, so the
 * raising code has to test a slot before calling it.
 */
#pragma once
// The tree's events. Each is a std::function member of the tree, empty after construction;
// the tree raises it through one overridable operation and an empty event leaves the default.
// Sender is the tree; var arguments are references the handler may change.

#include <cstdint>
#include <functional>

#include <string>

#include "platform/widgets/Widgets.Palette.h"
#include "tree/core/Ramulet.Core.Columns.h"
#include "tree/core/Ramulet.Core.Drag.h"
#include "tree/core/Ramulet.Core.Hints.h"
#include "tree/core/Ramulet.Core.HitInfo.h"
#include "tree/core/Ramulet.Core.MouseMessage.h"
#include "tree/core/Ramulet.Core.Popup.h"
#include "tree/paint/Ramulet.Core.Types.h"

namespace quenvail::html {
// The signatures name these classes only through pointers, so forward declarations are enough
// here. A handler that uses a canvas needs the header that defines it.
class TGlimmetCanvas;
class TGlimmetDrawingCanvas;
}
namespace quenvail::widgets {
// Used as a reference to a pointer in TRTGetImageExEvent, which also works with an incomplete
// type.
class TCustomImageList;
}

namespace quenvail::tree {

// Declared rather than included: the tree's own header can then include this one without a cycle.
class TBaseRamulTree;
class TRTHeader;
// Must stay outside the html and widgets namespaces, since PRamulNode below and the tree's node
// links have to mean the same type.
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

// Clicks, incremental search and empty cells.
using TRTNodeClickEvent = std::function<void(TBaseRamulTree* sender, const THitInfo& hitInfo)>;
// A key before the tree handles it: the handler may change the key and its modifiers, or
// clear doDefault to swallow it.
using TRTKeyActionEvent =
    std::function<void(TBaseRamulTree* sender, uint16_t& charCode, TShiftState& shift, bool& doDefault)>;
// The help context of a node's cell; 0 asks its parent next.
using TRTHelpContextEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, TColumnIndex column, int32_t& helpContext)>;
using TRTColumnClickEvent = std::function<void(TBaseRamulTree* sender, TColumnIndex column, TShiftState shift)>;
using TRTHotNodeChangeEvent = std::function<void(TBaseRamulTree* sender, PRamulNode oldNode, PRamulNode newNode)>;
using TRTTreeNotifyEvent = std::function<void(TBaseRamulTree* sender)>;
using TRTGetCursorEvent = std::function<void(TBaseRamulTree* sender, TTreeCursor& cursor)>;
// Row-height dragging by the splitters between rows.
using TRTCanSplitterResizeNodeEvent = std::function<void(TBaseRamulTree* sender, TTreePoint p, PRamulNode node,
                                                         TColumnIndex column, bool& allowed)>;
using TRTNodeHeightTrackingEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, TColumnIndex column, TShiftState shift,
                       TTreePoint& trackPoint, TTreePoint p, bool& allowed)>;
using TRTNodeHeightDblClickResizeEvent = std::function<void(TBaseRamulTree* sender, PRamulNode node,
                                                            TColumnIndex column, TShiftState shift, TTreePoint p,
                                                            bool& allowed)>;
// Result 0 means the node matches.
using TRTIncrementalSearchEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, const std::string& searchText, int32_t& result)>;
using TRTGetCellIsEmptyEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, TColumnIndex column, bool& isEmpty)>;

// Hints: the kind of a node's hint, the size of an owner-drawn one and its painting (r is the
// hint window's inner rectangle).
using TRTHintKindEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, TColumnIndex column, TRTHintKind& kind)>;
using TRTGetHintSizeEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, TColumnIndex column, TTreeRect& r)>;
using TRTDrawHintEvent = std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* hintCanvas,
                                            PRamulNode node, const TTreeRect& r, TColumnIndex column)>;

// Drag and drop: may a press on a node start a drag; would a drop here be taken (the source
// is the dragged tree, nil when a drag leaves); a drop.
using TRTDragAllowedEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, TColumnIndex column, bool& allowed)>;
using TRTDragOverEvent = std::function<void(TBaseRamulTree* sender, TBaseRamulTree* source, TShiftState shift,
                                            TDragState state, const TTreePoint& pt, TDropMode mode, bool& accept)>;
using TRTDragDropEvent = std::function<void(TBaseRamulTree* sender, TBaseRamulTree* source, TShiftState shift,
                                            const TTreePoint& pt, TDropMode mode)>;

// Painting (every canvas is the tree bitmap's drawing canvas; colours are widget-set colours).
enum class TItemEraseAction : uint8_t { eaColor, eaDefault, eaNone };
// Passed by value to the before-cell event, so one handler can tell a painting call from a call
// that asks for the content margin.
enum class TRTCellPaintMode : uint8_t { cpmPaint, cpmGetContentMargin };
// Tells an image handler which of a cell's images is wanted; the same handler answers for each
// kind, so it has to branch on this before setting an index.
enum class TRTImageKind : uint8_t { ikNormal, ikSelected, ikState, ikOverlay };
using TRTPaintEvent = std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas)>;
using TRTBackgroundPaintEvent = std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas,
                                                   const TTreeRect& r, bool& handled)>;
using TRTBeforeItemEraseEvent =
    std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas, PRamulNode node,
                       const TTreeRect& itemRect, widgets::TColor& itemColor, TItemEraseAction& eraseAction)>;
using TRTAfterItemEraseEvent = std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas,
                                                  PRamulNode node, const TTreeRect& itemRect)>;
using TRTBeforeItemPaintEvent =
    std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas, PRamulNode node,
                       const TTreeRect& itemRect, bool& customDraw)>;
using TRTAfterItemPaintEvent = TRTAfterItemEraseEvent;
using TRTBeforeCellPaintEvent =
    std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas, PRamulNode node,
                       TColumnIndex column, TRTCellPaintMode cellPaintMode, const TTreeRect& cellRect,
                       TTreeRect& contentRect)>;
using TRTAfterCellPaintEvent =
    std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas, PRamulNode node,
                       TColumnIndex column, const TTreeRect& cellRect)>;
using TRTBeforeDrawLineImageEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, int32_t level, int32_t& posX)>;
using TRTGetImageEvent = std::function<void(TBaseRamulTree* sender, PRamulNode node, TRTImageKind kind,
                                            TColumnIndex column, bool& ghosted, int32_t& imageIndex)>;
using TRTGetImageExEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, TRTImageKind kind, TColumnIndex column,
                       bool& ghosted, int32_t& imageIndex, widgets::TCustomImageList*& imageList)>;

// Scrolling.
using TRTScrollEvent = std::function<void(TBaseRamulTree* sender, int32_t deltaX, int32_t deltaY)>;
using TRTScrollBarShowEvent = std::function<void(TBaseRamulTree* sender, TScrollBarKind bar, bool show)>;

// Columns: fitting, measuring and resizing (Sender is the header).
using TRTHeaderNotifyEvent = std::function<void(TRTHeader* sender, TColumnIndex column)>;
using TRTBeforeAutoFitColumnsEvent = std::function<void(TRTHeader* sender, TRamulAutoFitType& fitType)>;
using TRTBeforeAutoFitColumnEvent =
    std::function<void(TRTHeader* sender, TColumnIndex column, TRamulAutoFitType& fitType, bool& allowed)>;
using TRTAfterAutoFitColumnEvent = std::function<void(TRTHeader* sender, TColumnIndex column)>;
using TRTAfterAutoFitColumnsEvent = std::function<void(TRTHeader* sender)>;
using TRTBeforeGetMaxColumnWidthEvent =
    std::function<void(TRTHeader* sender, TColumnIndex column, bool& useRamulColumnWidth)>;
using TRTAfterGetMaxColumnWidthEvent =
    std::function<void(TRTHeader* sender, TColumnIndex column, int32_t& maxWidth)>;
using TRTCanSplitterResizeColumnEvent =
    std::function<void(TRTHeader* sender, TTreePoint p, TColumnIndex column, bool& allowed)>;

// The header's mouse behaviour.
enum class TRTHeaderHitPosition : uint8_t { hhiNoWhere, hhiOnColumn, hhiOnIcon, hhiOnCheckbox };
using TRTHeaderHitPositions = TEnumSet<TRTHeaderHitPosition, uint8_t>;
// Handed to click handlers as a const reference: they can read the hit but not redirect it. A
// handler that keeps it past the call needs a copy.
struct TRTHeaderHitInfo {
    int32_t X = 0, Y = 0;
    TMouseButton Button = TMouseButton::mbLeft;
    TShiftState Shift;
    // Stays NoColumn until a column is filled in, so a handler has to check it before using it as
    // an index.
    TColumnIndex Column = NoColumn;
    // A set rather than one value, because places can overlap: a hit on a column's icon can carry
    // hhiOnIcon together with hhiOnColumn. Test it with Contains, not by equality.
    TRTHeaderHitPositions HitPosition;
};
using TRTHeaderClickEvent = std::function<void(TRTHeader* sender, const TRTHeaderHitInfo& hitInfo)>;
using TRTHeaderMouseEvent =
    std::function<void(TRTHeader* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y)>;
using TRTHeaderMouseMoveEvent = std::function<void(TRTHeader* sender, TShiftState shift, int32_t x, int32_t y)>;
using TRTHeaderDraggingEvent = std::function<void(TRTHeader* sender, TColumnIndex column, bool& allowed)>;
using TRTHeaderDraggedEvent = std::function<void(TRTHeader* sender, TColumnIndex column, uint32_t oldPosition)>;
using TRTHeaderDraggedOutEvent =
    std::function<void(TRTHeader* sender, TColumnIndex column, const TTreePoint& dropPosition)>;
using TRTGetHeaderCursorEvent = std::function<void(TRTHeader* sender, TTreeCursor& cursor)>;
using TRTBeforeColumnWidthTrackingEvent =
    std::function<void(TRTHeader* sender, TColumnIndex column, TShiftState shift)>;
using TRTColumnWidthTrackingEvent = std::function<void(TRTHeader* sender, TColumnIndex column, TShiftState shift,
                                                       TTreePoint& trackPoint, TTreePoint p, bool& allowed)>;
using TRTAfterColumnWidthTrackingEvent = std::function<void(TRTHeader* sender, TColumnIndex column)>;
using TRTBeforeHeaderHeightTrackingEvent = std::function<void(TRTHeader* sender, TShiftState shift)>;
using TRTHeaderHeightTrackingEvent =
    std::function<void(TRTHeader* sender, TTreePoint& p, TShiftState shift, bool& allowed)>;
using TRTAfterHeaderHeightTrackingEvent = std::function<void(TRTHeader* sender)>;
using TRTHeaderHeightDblClickResizeEvent = TRTHeaderHeightTrackingEvent;
using TRTColumnWidthDblClickResizeEvent =
    std::function<void(TRTHeader* sender, TColumnIndex column, TShiftState shift, TTreePoint p, bool& allowed)>;
using TRTCanSplitterResizeHeaderEvent = std::function<void(TRTHeader* sender, TTreePoint p, bool& allowed)>;

// The event members a tree carries. More arrive with the behaviour that raises them.
struct TRamulTreeEvents {
    // ExpandNode initialises the node being expanded but only measures its children, so a child's
    // event can come well after its parent has opened. FullExpand instead initialises each node as
    // it reaches it.
    TRTInitNodeEvent OnInitNode;
    // Needed when a node has vsHasChildren but a ChildCount of 0. If the count is still 0
    // afterwards, ExpandNode leaves the node collapsed. With toAutoFreeOnCollapse the children are
    // deleted on collapse and the flag set again, so the same node is asked anew on its next
    // expansion.
    TRTInitChildrenEvent OnInitChildren;
    // Nodes can go without the owner deleting them: a collapse under toAutoFreeOnCollapse deletes
    // the whole set of children.
    TRTFreeNodeEvent OnFreeNode;
    TRTChangeEvent OnResetNode;
    // Has no node argument, so the answer is one size for the tree, not a size per node.
    TRTGetNodeDataSizeEvent OnGetNodeDataSize;
    TRTStructureChangeEvent OnStructureChange;
    // FullExpand enters tsExpanding before its update begins, while FullCollapse enters
    // tsCollapsing inside the update, so the order against OnStateChange differs between the two.
    TRTUpdatingEvent OnUpdating;
    // Receives the states entered and left as two sets. Only the outermost ToggleNode enters and
    // leaves tsToggling; a toggle nested in a handler finds it set and leaves it alone.
    TRTStateChangeEvent OnStateChange;
    TRTChangeEvent OnChange;

    // Asked before the node is initialised or its children made. A refusal leaves the node's state
    // and heights as they were. During FullExpand a refused node stays closed, yet its children
    // are still created and visited. The node carries vsToggling meanwhile, so toggling it again
    // from the handler does nothing.
    TRTChangingEvent OnExpanding;
    // Asked while the children still count in the totals. FullCollapse walks backwards, so
    // descendants are asked before the node above them, and a refusal does not stop the walk.
    TRTChangingEvent OnCollapsing;
    // Comes once vsExpanded, the total height and the visible count are updated, but before
    // AfterToggle renews the cache and scroll bars. A node that turns out to have no children gets
    // OnExpanding without this event.
    TRTChangeEvent OnExpanded;
    // Comes before toAutoFreeOnCollapse deletes the children, so a handler can still read them
    // here, but must not keep pointers to them.
    TRTChangeEvent OnCollapsed;
    // ExpandNode measures each child with vsVisible before opening the parent, possibly before
    // that child's OnInitNode. The heights sum into the parent's growth: three closed children of
    // 20, one of them not visible, add 40.
    TRTMeasureItemEvent OnMeasureItem;
    // The target is known only here; OnNodeMoved passes just the node.
    TRTNodeMovingEvent OnNodeMoving;
    TRTNodeCopyingEvent OnNodeCopying;
    TRTNodeMovedEvent OnNodeMoved;
    TRTNodeCopiedEvent OnNodeCopied;
    // An expansion under auto-sort compares the children before vsExpanded is set, so they are in
    // order when OnExpanded comes. Inside an update ExpandNode skips that sort.
    TRTCompareEvent OnCompareNodes;
    TRTOperationEvent OnStartOperation;
    TRTOperationEvent OnEndOperation;

    // The handler has two answers: it can replace newState with another state or refuse the change
    // through allowed.
    TRTCheckChangingEvent OnChecking;
    // Carries no state, so a handler reads the result from the node.
    TRTChangeEvent OnChecked;

    TRTAddToSelectionEvent OnAddToSelection;
    TRTRemoveFromSelectionEvent OnRemoveFromSelection;
    // Sees both the old and the new node and column, so a move between columns of one node can be
    // vetoed too.
    TRTFocusChangingEvent OnFocusChanging;
    TRTFocusChangeEvent OnFocusChanged;

    TRTNodeClickEvent OnNodeClick;
    TRTNodeClickEvent OnNodeDblClick;
    TRTKeyActionEvent OnKeyAction;
    TRTHelpContextEvent OnGetHelpContext;
    TRTColumnClickEvent OnColumnClick;
    TRTColumnClickEvent OnColumnDblClick;
    TRTHotNodeChangeEvent OnHotChange;
    TRTTreeNotifyEvent OnMouseEnter;
    TRTTreeNotifyEvent OnMouseLeave;
    TRTGetCursorEvent OnGetCursor;
    TRTCanSplitterResizeNodeEvent OnCanSplitterResizeNode;
    // Only trackPoint is a reference; changing p has no effect outside the handler.
    TRTNodeHeightTrackingEvent OnNodeHeightTracking;
    TRTNodeHeightDblClickResizeEvent OnNodeHeightDblClickResize;
    // searchText is borrowed for the call; copy it to keep it.
    TRTIncrementalSearchEvent OnIncrementalSearch;
    TRTGetCellIsEmptyEvent OnGetCellIsEmpty;
    TRTHintKindEvent OnGetHintKind;
    TRTGetHintSizeEvent OnGetHintSize;
    TRTDrawHintEvent OnDrawHint;
    TRTDragAllowedEvent OnDragAllowed;
    // Accept here is the answer a drag manager reads from TDragMessage. The source can be null
    // when a drag leaves, so check the state before using it.
    TRTDragOverEvent OnDragOver;
    // Has no accept argument: refusing belongs in OnDragOver.
    TRTDragDropEvent OnDragDrop;

    TRTPaintEvent OnBeforePaint;
    TRTPaintEvent OnAfterPaint;
    TRTBackgroundPaintEvent OnPaintBackground;
    // Colour and erase action are separate answers, both read back from the handler.
    TRTBeforeItemEraseEvent OnBeforeItemErase;
    TRTAfterItemEraseEvent OnAfterItemErase;
    TRTBeforeItemPaintEvent OnBeforeItemPaint;
    // Shares its signature with OnAfterItemErase, so one handler can serve both.
    TRTAfterItemPaintEvent OnAfterItemPaint;
    // contentRect may be changed while cellRect is fixed, which lets a handler reserve room within
    // the cell.
    TRTBeforeCellPaintEvent OnBeforeCellPaint;
    TRTAfterCellPaintEvent OnAfterCellPaint;
    TRTBeforeDrawLineImageEvent OnBeforeDrawTreeLine;
    TRTGetImageEvent OnGetImageIndex;
    // Unlike OnGetImageIndex, it can also switch the image list, so the index has to fit the list
    // chosen.
    TRTGetImageExEvent OnGetImageIndexEx;

    TRTPopupEvent OnGetPopupMenu;
    TRTScrollEvent OnScroll;
    TRTScrollBarShowEvent OnShowScrollBar;

    TRTHeaderNotifyEvent OnColumnResize;
    // Can change the fit type for the run but has no veto; refusing is done per column in
    // OnBeforeAutoFitColumn.
    TRTBeforeAutoFitColumnsEvent OnBeforeAutoFitColumns;
    TRTBeforeAutoFitColumnEvent OnBeforeAutoFitColumn;
    TRTAfterAutoFitColumnEvent OnAfterAutoFitColumn;
    TRTAfterAutoFitColumnsEvent OnAfterAutoFitColumns;
    TRTBeforeGetMaxColumnWidthEvent OnBeforeGetMaxColumnWidth;
    // Sees the measured width by reference, so a handler can cap or widen it.
    TRTAfterGetMaxColumnWidthEvent OnAfterGetMaxColumnWidth;
    TRTCanSplitterResizeColumnEvent OnCanSplitterResizeColumn;

    TRTHeaderClickEvent OnHeaderClick;
    TRTHeaderClickEvent OnHeaderDblClick;
    TRTHeaderMouseEvent OnHeaderMouseDown;
    TRTHeaderMouseEvent OnHeaderMouseUp;
    TRTHeaderMouseMoveEvent OnHeaderMouseMove;
    TRTHeaderDraggingEvent OnHeaderDragging;
    // Gives the position before the drag; the new one has to be read from the header.
    TRTHeaderDraggedEvent OnHeaderDragged;
    TRTHeaderDraggedOutEvent OnHeaderDraggedOut;
    TRTGetHeaderCursorEvent OnGetHeaderCursor;
    TRTBeforeColumnWidthTrackingEvent OnBeforeColumnWidthTracking;
    TRTColumnWidthTrackingEvent OnColumnWidthTracking;
    TRTAfterColumnWidthTrackingEvent OnAfterColumnWidthTracking;
    TRTBeforeHeaderHeightTrackingEvent OnBeforeHeaderHeightTracking;
    // Here the point itself is the reference, unlike OnColumnWidthTracking, where trackPoint is
    // changed and p is a copy.
    TRTHeaderHeightTrackingEvent OnHeaderHeightTracking;
    TRTAfterHeaderHeightTrackingEvent OnAfterHeaderHeightTracking;
    // Shares the tracking signature, so p can be changed here, while OnColumnWidthDblClickResize
    // receives it by value.
    TRTHeaderHeightDblClickResizeEvent OnHeaderHeightDblClickResize;
    TRTColumnWidthDblClickResizeEvent OnColumnWidthDblClickResize;
    TRTCanSplitterResizeHeaderEvent OnCanSplitterResizeHeader;
};

}  // namespace quenvail::tree
