#pragma once
// The tree/grid control's core: the node store, the state set, the update bracket and the
// change notifications. The control reaches its window only through a TreeHost.
//
// Nodes are records that the tree allocates itself, each one block holding the record, the
// internal data area of descendant classes and the owner's user data. Node counts and
// height totals are kept incrementally along the parent chain. No operation recurses once per
// tree level: walks use the sibling and parent links.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/base/Glimmet.CanvasHandles.h"
#include "html/canvas/Glimmet.Bitmap.h"
#include "tree/core/Ramulet.Core.CellPaint.h"
#include "tree/core/Ramulet.Core.Checks.h"
#include "tree/core/Ramulet.Core.Colors.h"
#include "tree/core/Ramulet.Core.Events.h"
#include "tree/core/Ramulet.Core.Header.h"
#include "tree/core/Ramulet.Core.Metrics.h"
#include "tree/core/Ramulet.Core.Options.h"
#include "tree/core/Ramulet.Core.Popup.h"
#include "tree/core/Ramulet.Core.ScrollBarOptions.h"
#include "tree/core/Ramulet.Core.Scrolling.h"
#include "tree/paint/Ramulet.Core.Types.h"
#include "tree/paint/Ramulet.Painting.h"
#include "tree/paint/Ramulet.Rendering.h"
#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::tree {

struct TRTNodeWalk;
class TCacheMailbox;
class TTreeWorker;
struct TCacheStateRequest;

// The node record; the internal data area and the user data follow it in the same block.
struct TRamulNode {
    uint32_t Index;       // position among its siblings
    uint32_t ChildCount;  // children that exist
    uint16_t NodeHeight;  // the node's own row
    TRamulNodeStates States;
    uint8_t Align;  // alignment of images and button; 50 for a new node
    TCheckState CheckState;
    TCheckType CheckType;
    uint32_t TotalCount;   // the node and all its descendants (inside an update bracket the
                           // ancestors of new nodes catch up when it ends; see TotalCount())
    uint32_t TotalHeight;  // own height (when it counts) plus the visible children's totals while expanded
    TRamulNode* Parent;    // nullptr for the hidden root
    TRamulNode* PrevSibling;
    TRamulNode* NextSibling;
    TRamulNode* FirstChild;
    TRamulNode* LastChild;
};
static_assert(sizeof(TRamulNode) == 64, "the node record keeps its field widths");

// The node that follows current and its whole subtree in pre-order, within top's subtree
// (nullptr when the walk is over): walks climb back through the links, without recursion.
inline PRamulNode NextAfterSubtree(PRamulNode current, PRamulNode top) {
    while (current != top && !current->NextSibling) current = current->Parent;
    return current == top ? nullptr : current->NextSibling;
}

constexpr uint8_t NewNodeAlign = 50;

// An entry of the position cache: a shown node and the top of its row in the content.
struct TPositionCacheEntry {
    PRamulNode Node;
    uint32_t Top;
};
// Lists of more shown nodes than this get a position cache, one entry per this many rows.
constexpr uint32_t kCacheThreshold = 2000;

constexpr const char* NotEnoughUserDataText =
    "Cannot set initial user data because there is not enough user data space allocated.";

class TBaseRamulTree : public TRamulTreeEvents, private TreeHostSink {
    // The header and its columns read and reset the tree's focused column and the
    // operation's state directly.
    friend class TRTHeader;
    friend class TRamulTreeColumns;

public:
    explicit TBaseRamulTree(TreeHost& host);
    // Clears every node (raising OnFreeNode where required) and disconnects from the host.
    // A descendant that overrides RaiseFreeNode clears the tree in its own destructor.
    virtual ~TBaseRamulTree();
    TBaseRamulTree(const TBaseRamulTree&) = delete;
    TBaseRamulTree& operator=(const TBaseRamulTree&) = delete;

    TreeHost& Host() const { return host_; }

    // ---- Node store ----------------------------------------------------------------------
    virtual PRamulNode AddChildNode(PRamulNode parent, uint64_t userData = 0);
    virtual void Clear();
    virtual void DeleteSelection();
    void DeleteNode(PRamulNode node, bool reindex = true);
    void DeleteChildren(PRamulNode node, bool resetHasChildren = false);
    void SetChildCount(PRamulNode node, uint32_t newCount);
    uint32_t ChildCount(PRamulNode node) const;
    uint32_t RootNodeCount() const;
    void SetRootNodeCount(uint32_t value);
    PRamulNode NodeParent(PRamulNode node) const;
    PRamulNode RootNode() const { return root_; }
    bool IsRoot(PRamulNode node) const { return node && node->States.Contains(TRamulNodeState::vsHiddenRoot); }
    // The user data of a node; marks it for OnFreeNode. nullptr for nil, the root and a
    // size of 0 or less.
    void* NodeData(PRamulNode node);
    int32_t NodeDataSize() const { return nodeDataSize_; }
    void SetNodeDataSize(int32_t value);
    uint32_t InternalDataSize() const { return internalDataSize_; }
    // Reserves room behind every node record for a descendant class; only while the tree
    // holds no nodes. Answers the offset of the area from the node's start.
    uint32_t AllocateInternalDataArea(uint32_t size);
    // Nodes in the tree (the root not counted); brings deferred counts up to date.
    uint32_t TotalCount();
    uint32_t VisibleCount() const { return visibleCount_; }

    virtual void InitNode(PRamulNode node);
    virtual void InitChildren(PRamulNode node);
    virtual void ReinitNode(PRamulNode node, bool recursive);
    virtual void ReinitChildren(PRamulNode node, bool recursive);
    virtual void ResetNode(PRamulNode node);
    void InitChildNodes(PRamulNode node, bool recursive);

    // Visible, with every ancestor expanded and visible (the root counts as both).
    bool IsFullyVisible(PRamulNode node) const;
    // Filtered and filtered nodes are hidden.
    bool IsFilteredOut(PRamulNode node) const;
    // After toShowFilteredNodes changed: every filtered node's row joins or leaves the totals
    // and the number of shown nodes.
    void FilteredDisplayChanged();

    // A loading bracket: RootNodeCount set inside it takes effect at its end.
    void BeginLoading();
    void EndLoading();
    bool IsLoading() const { return loading_; }

    // ---- States, update bracket, change notification ---------------------------------------
    TRamulTreeStates TreeStates() const;
    bool HasTreeState(TRamulTreeState state) const;
    virtual void ChangeTreeState(TRamulTreeStates enter, TRamulTreeStates leave);
    bool IsMouseSelecting() const;
    virtual void BeginUpdate();
    virtual void EndUpdate();
    uint32_t UpdateCount() const { return updateCount_; }
    uint32_t ChangeDelay() const { return changeDelay_; }
    void SetChangeDelay(uint32_t milliseconds) { changeDelay_ = milliseconds; }
    PRamulNode LastStructureChangeNode() const { return lastStructureChangeNode_; }
    TChangeReason LastStructureChangeReason() const { return lastStructureChangeReason_; }
    PRamulNode LastChangedNode() const { return lastChangedNode_; }
    virtual void StructureChange(PRamulNode node, TChangeReason reason);
    // A plain change of a node (nullptr: several nodes), delivered as OnChange.
    virtual void Change(PRamulNode node);

    // ---- Options and properties ------------------------------------------------------------
    TCustomRamulTreeOptions& TreeOptions() const { return *options_; }
    bool IsReadOnly() const;
    uint32_t DefaultNodeHeight() const { return defaultNodeHeight_; }
    // A design value at 96 pixels per inch scaled to the host's (to the nearest).
    int32_t ScaledToHost(int32_t value) const { return ScaleDesignValue(value, host_.PixelsPerInch()); }

    // ---- Expanding, collapsing and node heights (Ramulet.Core.Expanding.cpp, .Heights.cpp,
    // .Animation.cpp) -----------------------------------------------------------------------
    // Expands a collapsed node or collapses an expanded one; a node whose toggle is running
    // or that is being deleted ignores it.
    virtual void ToggleNode(PRamulNode node);
    // The whole subtree (nullptr or the root: the whole tree), without recursion per level.
    // Expanding makes and expands every node of the subtree; collapsing touches only
    // existing nodes, deepest last-shown first.
    virtual void FullExpand(PRamulNode node = nullptr);
    virtual void FullCollapse(PRamulNode node = nullptr);
    // The row height; with toVariableNodeHeight the node is initialised and measured first.
    // 0 for nil and the root.
    uint32_t NodeHeight(PRamulNode node);
    void SetNodeHeight(PRamulNode node, uint32_t value);
    // Measures a node once (until it is reinitialised or gets children), on the main thread
    // only.
    virtual void MeasureItemHeight(html::TGlimmetCanvas* canvas, PRamulNode node);
    // One step of a timed animation: the step's number, its size in pixels (0 for the
    // closing call). False ends the animation.
    using TRTAnimationCallback = std::function<bool(void* data, uint32_t step, int32_t stepSize)>;
    // Steps over `steps` pixels in `duration` milliseconds on the host's clock; false while
    // another animation runs.
    virtual bool RunAnimation(uint32_t steps, uint32_t duration, const TRTAnimationCallback& callback, void* data);

protected:
    enum class TToggleViewPhase : uint8_t {
        Slide,       // before the totals change: move the rows on the window
        AdjustView,  // after the change: move the view so the toggled node stays in place
    };
    // The window side of a toggle. Slide runs the slide animation when the node's row starts
    // inside the client area; AdjustView moves the offsets. heightChange is the height the
    // toggle inserts (negative when collapsing). Answers true when repainting from the node
    // down is enough.
    virtual bool ToggleView(TToggleViewPhase phase, PRamulNode node, bool expanding, int64_t heightChange);

private:
    // The part of ToggleNode between the bracket of toggling states; true when toggled.
    bool CollapseNode(PRamulNode node, int64_t& heightChange);
    bool ExpandNode(PRamulNode node, int64_t& heightChange);
    void AfterToggle(PRamulNode node, bool expanded, int64_t heightChange);
    bool ChildrenAboveOrder() const;

public:

    // ---- Sorting -----------------------------------------------------------------------
    virtual void SortChildren(PRamulNode node, TColumnIndex column, TSortDirection direction, bool doInit);
    virtual void SortAll(TColumnIndex column, TSortDirection direction, bool doInit);

    // ---- Selection and focus (Ramulet.Core.Selection*.cpp, .Focus.cpp, .RubberBand.cpp) ----
    // Entries of the selection list, counting those removed during an update until the list
    // is compacted (at the update's end and by range and rubber-band operations).
    uint32_t SelectionCount() const { return static_cast<uint32_t>(selection_.size()); }
    // Nodes selected now (the valid entries only).
    uint32_t SelectedCount() const;
    std::vector<PRamulNode> SelectedNodes() const;
    // The raw list in address order; removed entries have the low bit set (never dereference).
    const std::vector<uintptr_t>& SelectionEntries() const { return selection_; }
    void SetNodeSelected(PRamulNode node, bool value);
    virtual void AddToSelection(PRamulNode node);
    virtual void AddNodesToSelection(const PRamulNode* nodes, uint32_t count, bool forceInsert);
    virtual void RemoveFromSelection(PRamulNode node);
    virtual void ClearSelection();
    // Only with toMultiSelect: every node (initialising them), or every shown node.
    void SelectAll(bool visibleOnly);
    virtual void SelectRange(PRamulNode startNode, PRamulNode endNode, bool addOnly);
    virtual void ToggleRangeSelection(PRamulNode startNode, PRamulNode endNode);
    virtual void RemoveRangeFromSelection(PRamulNode startNode, PRamulNode endNode);
    // With toAlwaysSelectNode and nothing selected: selects the remembered node, or the first
    // shown node when the control has the focus.
    virtual void EnsureNodeSelected();
    virtual void EnsureFocusedNode();
    PRamulNode RangeAnchor() const { return rangeAnchor_; }
    int32_t LastSelectionLevel() const { return lastSelectionLevel_; }
    PRamulNode NextNodeToSelect() const { return nextNodeToSelect_; }
    PRamulNode FocusedNode() const { return focusedNode_; }
    void SetFocusedNode(PRamulNode node);
    TColumnIndex FocusedColumn() const { return focusedColumn_; }
    void SetFocusedColumn(TColumnIndex column);
    virtual void SetFocusedNodeAndColumn(PRamulNode node, TColumnIndex column);
    // The rubber band, in client coordinates in and content coordinates kept: the press on
    // empty space starts it (ctrl: rows under the band toggle), moves update it, the release
    // ends it. HandleDrawSelection applies the band's last move to the selection.
    void StartDrawSelection(int32_t x, int32_t y, bool ctrl);
    void EndDrawSelection();
    // Puts both corners of the band at a client point (the band does not run yet).
    void AnchorSelectionBand(int32_t x, int32_t y, bool ctrl);
    virtual bool UpdateSelectionRect(int32_t x, int32_t y);
    bool HandleDrawSelection();
    TTreeRect SelectionRect() const { return newSelRect_; }

    // ---- Hit testing (Ramulet.Core.HitTest.cpp) ---------------------------------------------
    // The node, column and part of a row under a point. relative: x and y are client
    // coordinates and come back in hitInfo.HitPoint as content coordinates (fixed columns do
    // not scroll sideways); otherwise they are content coordinates already.
    virtual void HitTest(int32_t x, int32_t y, bool relative, THitInfo& hitInfo);

protected:
    // Where x (from the cell's left edge) lies inside a cell of the given width, in either
    // reading direction; hitInfo names the node and column and collects the positions.
    virtual void HitPositionLeftToRight(THitInfo& hitInfo, int32_t x, int32_t width, TAlignment alignment);
    virtual void HitPositionRightToLeft(THitInfo& hitInfo, int32_t x, int32_t width, TAlignment alignment);

private:
    // The hit cell's column after spanning empty cells, with its edges widened over them.
    void SpanEmptyCells(PRamulNode node, TColumnIndex& column, int32_t& left, int32_t& right);
    // The indentation of a node in the hit column: its levels in the main column, else 0.
    int32_t HitIndent(const THitInfo& hitInfo) const;

public:
    // ---- Mouse (Ramulet.Core.Mouse.cpp, .MouseMove.cpp) --------------------------------------
    // A mouse message of the window layer: the header sees it first; then the button
    // handlers run with the hit under the message's point. True when the tree handled it.
    bool HandleMouseMessage(TRTMouseMessage& message);
    virtual void MouseDownAt(const TRTMouseMessage& message, const THitInfo& hitInfo);
    virtual void MouseUpAt(TShiftState keys, const THitInfo& hitInfo);
    virtual void MouseDblClickAt(const TRTMouseMessage& message, const THitInfo& hitInfo);
    // The pointer moved to a client point with these buttons and modifiers held.
    virtual void MouseMoveAt(TShiftState shift, int32_t x, int32_t y);
    // The pointer entered or left the control.
    void MouseEntered();
    void MouseLeft();
    // The window system took the mouse away (a grab broke): pending clicks, the rubber band,
    // auto-scroll and the search end.
    void CancelMode();
    // Shows the menu OnGetPopupMenu names for the node or its parents at a client point.
    virtual void ShowPopupMenu(PRamulNode node, TColumnIndex column, const TTreePoint& p);
    virtual bool HasPopupMenuAt(PRamulNode node, TColumnIndex column, const TTreePoint& p);
    TColumnIndex HotColumn() const { return hotColumn_; }
    bool HotButton() const { return hotButton_; }
    // The column the last button press hit (-1: none).
    TColumnIndex ClickIndex() const { return clickIndex_; }
    // A check box pressed and not yet released, and the state it will take.
    PRamulNode CheckNode() const { return checkNode_; }
    PRamulNode HeightTrackNode() const { return heightTrackNode_; }
    // A click's selection with modifiers (Ctrl, Shift or both) under toMultiSelect.
    virtual void HandleClickSelection(PRamulNode lastFocused, PRamulNode newNode, TShiftState shift, bool dragPending);

protected:
    // False when OnKeyAction swallows the key.
    virtual bool RaiseKeyAction(uint16_t& charCode, TShiftState& shift);
    virtual void RaiseHotChange(PRamulNode oldNode, PRamulNode newNode);
    virtual void RaiseNodeClick(const THitInfo& hitInfo);
    virtual void RaiseColumnClick(TColumnIndex column, TShiftState shift);
    virtual void RaiseColumnDblClick(TColumnIndex column, TShiftState shift);
    virtual void RaiseMouseEnter();
    virtual void RaiseMouseLeave();
    // Default: toNodeHeightResize, a real node and a fixed column.
    virtual bool RaiseCanSplitterResizeNode(const TTreePoint& p, PRamulNode node, TColumnIndex column);
    virtual bool RaiseNodeHeightTracking(PRamulNode node, TColumnIndex column, TShiftState shift,
                                         TTreePoint& trackPoint, const TTreePoint& p);
    virtual bool RaiseNodeHeightDblClickResize(PRamulNode node, TColumnIndex column, TShiftState shift,
                                               const TTreePoint& p);
    virtual TTreeCursor RaiseGetCursor(TTreeCursor cursor);
    // Applies a check state chosen by a click and reports it (OnChecked when applied).
    virtual void CheckClick(PRamulNode node, TCheckState newState);
    // Derives the parent box's state from its boxed children with the node at newState and
    // asks for it; true when the parent allowed it.
    virtual bool UpdateParentCheckState(PRamulNode node, TCheckState newState);

private:
    // One nested step of a check change on the explicit work list.
    struct TCheckFrame;
    bool RunCheckWork(const TCheckFrame& first);
    bool StepSetCheckState(TCheckFrame& frame, std::vector<TCheckFrame>& work, bool& last);
    void LeaveCheckChange(TCheckFrame& frame);
    TCheckState ParentCheckStateFor(PRamulNode node, TCheckState newState) const;
    uint32_t checkPropagationDepth_ = 0;

    // The row-height splitter under a hit: the row above for the upper one.
    PRamulNode SplitterNode(const THitInfo& hitInfo);
    // Presses a check box (button down and the double click's second press); true when pressed.
    bool PressCheckBox(const TRTMouseMessage& message, const THitInfo& hitInfo);
    // The band is pending and has grown past the drag threshold, or runs and moved.
    void TrackSelectionBand(int32_t x, int32_t y);
    // Row-height dragging starts: the search and the timers stop.
    void StartNodeHeightTracking();
    void ForgetMouseNode(PRamulNode node);

    PRamulNode hotNode_ = nullptr;
    TColumnIndex hotColumn_ = NoColumn;
    bool hotButton_ = false;
    TColumnIndex clickIndex_ = NoColumn;
    PRamulNode checkNode_ = nullptr;
    TCheckState pendingCheckState_ = TCheckState::csUncheckedNormal;
    PRamulNode heightTrackNode_ = nullptr;
    TColumnIndex heightTrackColumn_ = NoColumn;
    TTreePoint heightTrackPoint_;
    TTreePoint lastClickPos_;
    TShiftState drawSelShift_;

public:
    // ---- Hints and tooltips (Ramulet.Core.Hints.cpp) --------------------------------------
    TRTHintMode HintMode() const { return hintMode_; }
    void SetHintMode(TRTHintMode value) { hintMode_ = value; }
    // The control's own hint ("short|long": the short part shows).
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& value) { hint_ = value; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value) { showHint_ = value; }
    // The area (window coordinates) of the last prepared hint; empty when none.
    TTreeRect LastHintRect() const { return lastHintRect_; }
    const TRTHintData& HintData() const { return hintData_; }
    // The window layer asks for a hint at the resting mouse; true when accepted. The request
    // comes back changed: where the hint goes, its text and the area it belongs to.
    virtual bool HandleHintShow(THintRequest& info);
    // A shown hint goes away (when the tree had one accepted).
    void CancelHint();
    // The kind of a node's hint: DefaultHintKind, then OnGetHintKind.
    void GetHintKind(PRamulNode node, TColumnIndex column, TRTHintKind& kind);
    virtual TRTHintKind DefaultHintKind() const { return TRTHintKind::vhkText; }
    virtual std::string GetNodeHint(PRamulNode node, TColumnIndex column, TRTTooltipLineBreakStyle& lineBreakStyle);
    virtual std::string GetNodeTooltip(PRamulNode node, TColumnIndex column,
                                       TRTTooltipLineBreakStyle& lineBreakStyle);
    virtual void RaiseGetHintSize(PRamulNode node, TColumnIndex column, TTreeRect& r);
    virtual void RaiseDrawHint(html::TGlimmetDrawingCanvas& canvas, PRamulNode node, const TTreeRect& r,
                               TColumnIndex column);
    // The font a tooltip of a node's cell shows its text in: the tree's font, as the cell's
    // painting would change it.
    virtual html::TGlimmetDrawingFont HintFont(PRamulNode node, TColumnIndex column);

private:
    // The span of a node's hint: its column's edges, widened over the empty cells that follow
    // under toAutoSpanColumns; the client width without columns.
    void HintSpan(PRamulNode node, TColumnIndex column, int32_t& left, int32_t& right);
    // The node area's part of a request (a node under the mouse); false when refused.
    bool NodeHint(THintRequest& info, const THitInfo& hit, TTreeRect& textRect);
    void ForgetHintAfterWheel(double amount);

    TRTHintMode hintMode_ = TRTHintMode::hmTooltip;
    std::string hint_;
    bool showHint_ = true;
    TTreeRect lastHintRect_;
    TRTHintData hintData_;
    PRamulNode lastHintNode_ = nullptr;

public:
    // ---- Geometry and the position cache (Ramulet.Core.Geometry.cpp, .Cache.cpp) ---------
    bool TopLevelIndexStale() const { return topLevelIndexStale_; }
    // The node's row (column -1: the whole content width), or with textOnly the box of its
    // text, in window coordinates (below the header when it shows). Empty for a node that
    // is not shown. Without a column model every column is the one column, -1.
    TTreeRect GetDisplayRect(PRamulNode node, TColumnIndex column, bool textOnly, bool unclipped = false,
                             bool applyCellContentMargin = false);
    // The node whose row holds the vertical position y (x is not used), and its top; nullptr
    // below the last row. Relative: y is a client position below the header, and the top
    // comes back in client terms; otherwise both are content positions.
    PRamulNode GetNodeAt(int32_t x, int32_t y, bool relative, int32_t& nodeTop);
    PRamulNode GetNodeAt(int32_t x, int32_t y);
    // The nodes at the first and the last pixel row of the client area.
    PRamulNode TopNode();
    PRamulNode BottomNode();
    static TTreeRect OrderRect(const TTreeRect& r);
    // The nearest cache entry at or before a node (in display order) or a content position:
    // its node and top, or nullptr and 0. Only while the cache is in use (tsUseCache).
    PRamulNode FindInPositionCache(PRamulNode node, uint32_t& top) const;
    PRamulNode FindInPositionCache(uint32_t y, uint32_t& top) const;
    // The entries of the last complete build; read only while tsUseCache is set.
    const std::vector<TPositionCacheEntry>& PositionCache() const { return positionCache_; }

    // The cache's life: a structural change stops the build (InterruptValidation) and marks
    // the cache stale; ValidateCache queues a new build on the shared worker for long lists.
    virtual void InterruptValidation();
    virtual void InvalidateCache();
    virtual void ValidateCache();

    uint32_t RangeX() const { return rangeX_; }
    uint32_t RangeY() const { return rangeY_; }
    void UpdateVerticalRange();
    void UpdateHorizontalRange();
    void UpdateRanges();
    // Repaint: the node's row (returned), from the node's row to the bottom (nil or the
    // root: the whole client area), or the node's row painted at once. Nothing
    // inside an update or without a window.
    virtual TTreeRect InvalidateNode(PRamulNode node);
    virtual void InvalidateToBottom(PRamulNode node);
    void RepaintNode(PRamulNode node);
    // The client area below the header, in its own terms (its top is the header's bottom).
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;
    // The header's height when it shows, else 0.
    int32_t HeaderHeightShown() const;

    // ---- Scrolling (Ramulet.Core.Scrolling.cpp, .ScrollIntoView.cpp, .AutoScroll.cpp) ------
    // Offsets are 0 or negative; the effective horizontal offset is the bar's position.
    int32_t OffsetX() const { return offsetX_; }
    int32_t OffsetY() const { return offsetY_; }
    int32_t EffectiveOffsetX() const { return effectiveOffsetX_; }
    void SetOffsetX(int32_t value);
    void SetOffsetY(int32_t value);
    // Moves the view, clamped to the ranges; false when nothing moved. The window content
    // moves with it (within clipRect, the client area when nullptr) and the bars follow, as
    // the options say.
    virtual bool SetScrollOffsets(TTreePoint value, TScrollUpdateOptions options, const TTreeRect* clipRect = nullptr);
    TScrollBarOptions& ScrollBarOptions() { return scrollBarOptions_; }
    void SetScrollBarOptions(const TScrollBarOptions& value) { scrollBarOptions_.Assign(value); }
    // The bars or their "always visible" setting changed.
    void ScrollBarSettingsChanged();
    virtual void UpdateScrollBars(bool repaint);
    void UpdateHorizontalScrollBar(bool repaint);
    void UpdateVerticalScrollBar(bool repaint);
    // The window layer's input, in host-neutral terms.
    void HandleScrollRequest(TScrollBarKind bar, const TScrollRequest& request);
    // True when the turn was handled (the tree scrolled or had nothing to do).
    bool HandleWheel(const TWheelTurn& turn);
    void HandleResize();
    // After every size change HandleResize handled: what a list does to follow its width.
    virtual void Resized() {}
    // Scrolls as little as shows the node's text (its row with toGridExtensions), or puts it
    // in the middle; expands its collapsed parents. True when the view moved.
    bool ScrollNodeIntoView(PRamulNode node, bool center, bool horizontally = false);
    bool ScrollColumnIntoView(TColumnIndex column, bool center);
    // Auto-scroll while a button is held, a rubber band runs or a drag is over the tree:
    // the mouse position in client coordinates, near an edge, starts timer 4.
    bool CanAutoScroll() const;
    TScrollDirections ComputeScrollDirections(int32_t x, int32_t y) const;
    void AutoScrollAt(int32_t x, int32_t y);
    void AutoScrollStep();
    TScrollDirections ScrollDirections() const { return scrollDirections_; }
    // Where the content starts in right-to-left reading.
    int32_t RightToLeftOffset(bool excludeScrollBar) const;
    // The widest row on the screen, from its text's right end plus the margin.
    virtual int32_t GetMaxRightExtent();

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TBiDiMode BiDiMode() const { return biDiMode_; }
    // The reading direction changed: the effective offset follows.
    void SetBiDiMode(TBiDiMode value);
    bool UseRightToLeftReading() const { return biDiMode_ != TBiDiMode::bdLeftToRight; }
    bool UseRightToLeftAlignment() const { return biDiMode_ == TBiDiMode::bdRightToLeft; }
    // Set while a drag is over the tree.
    void SetDragOver(bool value) { dragOver_ = value; }

    // ---- Drag and drop (Ramulet.Core.Drag.cpp) ----
    // A message of the drag manager: enter, leave and move track the drop target and ask
    // OnDragOver (the answer comes back in message.Accept); drop hands OnDragDrop the target
    // of the last move; find-target answers the tree.
    virtual void HandleDragMessage(TDragMessage& message);
    // Where a drag at a screen point is over the tree: edge scrolling, the drop target and
    // mode, the expand timer and OnDragOver (whose answer is not used here). kDragOk, or
    // kDragUnexpected when something failed (the drag goes on).
    virtual int32_t DragOverAt(TBaseRamulTree* source, TShiftState keyState, TDragState state, TTreePoint screenPt);
    virtual TDropMode ComputeDropMode(const TTreePoint& p, const THitInfo& hitInfo, const TTreeRect& nodeRect);
    // Timer 1: a collapsed drop target with children is expanded.
    virtual void AutoExpandDropTarget();
    virtual void DragLeave();
    // The drag this tree took part in ended: its drag states go and it gets the button-up
    // the drag swallowed.
    virtual void FinishDrag();
    // Drops through the platform's data-object protocol are refused.
    virtual int32_t DropTargetDrop() { return kDragFail; }
    // Starts a drag of the selection (the focused node joins it) and ends it at once.
    virtual void StartDragging(TTreePoint p);
    virtual bool RaiseDragAllowed(PRamulNode node, TColumnIndex column);
    virtual bool RaiseDragOver(TBaseRamulTree* source, TShiftState shift, TDragState state, const TTreePoint& pt,
                               TDropMode mode);
    virtual void RaiseDragDrop(TBaseRamulTree* source, TShiftState shift, const TTreePoint& pt, TDropMode mode);
    // The selected nodes in tree order; resolve leaves out the descendants of selected nodes.
    std::vector<PRamulNode> GetSortedSelection(bool resolve);
    PRamulNode LastDropTargetNode() const { return lastDropTargetNode_; }
    // dmAutomatic: a press on a node may start a drag; dmManual: only where OnDragAllowed
    // allows it.
    TRTDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TRTDragMode value) { dragMode_ = value; }
    const std::vector<PRamulNode>& DragSelection() const { return dragSelection_; }
    // The node a drag is over and where on it a drop would land; the drag layer keeps them,
    // the painting shows them.
    PRamulNode DropTargetNode() const { return dropTargetNode_; }
    TDropMode LastDropMode() const { return lastDropMode_; }
    void SetDropTarget(PRamulNode node, TDropMode mode) {
        dropTargetNode_ = node;
        lastDropMode_ = mode;
    }

    // Runs change with the cache worker kept off the tree: a build running or queued is
    // stopped first and queued again afterwards. For changes of what the worker reads that
    // are no structural change (initialising a node, options).
    template <typename F>
    void WithCacheFillPaused(F change);

protected:
    // Overridable operations behind the structure.
    virtual void AdjustTotalCount(PRamulNode node, int64_t value, bool relative);
    virtual void AdjustTotalHeight(PRamulNode node, int64_t value, bool relative);
    virtual uint32_t CountVisibleChildren(PRamulNode node) const;
    virtual void UpdateHiddenChildrenFlag(PRamulNode node);
    virtual void FreeNode(PRamulNode node);
    virtual void DisconnectNode(PRamulNode node, bool keepFocus, bool reindex);
    virtual void NoteChange(bool isStructureChange, PRamulNode node, TChangeReason reason);
    // Shows or hides a platform bar and raises OnShowScrollBar; called when it changes.
    virtual void ShowScrollBar(TScrollBarKind bar, bool show);
    // The text's box inside a cell: the owner's content margins (left, top, right, bottom;
    // none without an OnBeforeCellPaint handler), the height of one line of the tree's font (0: no font yet), whether
    // the node shows a normal or a state image in the column (without image lists: every
    // node does while the image width is set), and the width beyond the text.
    TTreeRect CellContentMargins(PRamulNode node, TColumnIndex column);
    virtual int32_t FontLineHeight() const { return 0; }
    virtual bool NodeShowsImage(PRamulNode node, TColumnIndex column, bool stateImage) const;
    virtual int32_t GetNodeExtraWidth(PRamulNode /*node*/, TColumnIndex /*column*/) { return 0; }
    // The hot node and column follow the cell under the mouse (a client point).
    virtual void HotTrackAt(const TTreePoint& p);
    virtual void RaiseScroll(int32_t deltaX, int32_t deltaY);
    // Automatic sorting follows the header: its sort column (-1, no column, sorts by the
    // comparison alone; -2 or less sorts nothing) and its direction.
    TColumnIndex AutoSortColumn() const { return Header().SortColumn(); }
    TSortDirection AutoSortDirection() const { return Header().SortDirection(); }
    // toAutoSort is set and the header's sort column asks for sorting.
    bool AutoSortApplies() const;
    // The automatic sort of a grown child list, its children initialised. A list that grows
    // while such a sort initialises nodes (an initialisation that expands a node makes its
    // children) waits in a work list for the outermost sort, so nesting never recurses per level.
    void AutoSortChildren(PRamulNode node);

    // ---- Selection and focus internals ----
    // Adds the nodes that pass the constraints (all of them with forceInsert); false when none.
    virtual bool InternalAddToSelection(const PRamulNode* nodes, uint32_t count, bool forceInsert);
    bool SelectNodeOnly(PRamulNode node, bool forceInsert);
    // Marks the node's entry removed; the list is compacted later.
    virtual void InternalRemoveFromSelection(PRamulNode node);
    virtual void InternalClearSelection();
    // Drops the entries marked removed, keeping the order.
    void CompactSelection();
    // Halving search over entries low..high (negative: the whole list); index gets the
    // node's place or its insertion place.
    virtual bool FindInSelection(PRamulNode node, int32_t& index, int32_t low = -1, int32_t high = -1) const;
    virtual void ResetRangeAnchor();
    virtual void RememberNextToSelect(PRamulNode node);
    // The selected node that comes first in tree order (parents before children).
    PRamulNode FirstSelectedInTreeOrder() const;
    // After a collapse under toAlwaysSelectNode: a first selected node that no longer shows
    // gives its selection to its nearest shown ancestor; an empty selection is filled again.
    void KeepSelectionShown();
    // Moves the focus (asking the owner when ask is set); true when node is focused afterwards.
    virtual bool FocusNode(PRamulNode node, bool ask);
    // Width of the node's text in a column, for the rubber band's text-box test.
    virtual int32_t GetNodeWidth(PRamulNode /*node*/, TColumnIndex /*column*/) { return 0; }
    virtual int32_t CheckImageWidth() const { return ScaledToHost(16); }
    // Where the node's text starts from its cell's edge: indentation, margin, check box and
    // images.
    int32_t TextIndent(PRamulNode node, TColumnIndex column) const { return TextIndent(node, column, LevelOf(node)); }
    // The same for a node whose level the caller knows.
    int32_t TextIndent(PRamulNode node, TColumnIndex column, int32_t level) const;
    // The top of the node's row in the content, from the heights as stored (rows are
    // measured where they are shown); for a shown node.
    uint32_t NodeTop(PRamulNode node) const;
    // The node's full row in window coordinates without initialising or measuring it;
    // empty when it does not show.
    TTreeRect RowRect(PRamulNode node) const;
    // Rows moved (order, options, totals summed afresh): every remembered row goes. Changes
    // reported through the totals keep what they did not move (RowsMovedAfter); a freed
    // node is forgotten.
    void GeometryChanged() { ++geometryVersion_; }
    void ForgetRow(PRamulNode node);
    // Shown nodes (visible, every ancestor expanded and visible, not filtered out) in the
    // order they show (children above their parents under toChildrenAbove), following
    // existing links only.
    PRamulNode FirstShownNode() const;
    PRamulNode NextShownNode(PRamulNode node) const;
    PRamulNode PreviousShownNode(PRamulNode node) const;
    bool IsRowShown(PRamulNode node) const { return IsFullyVisible(node) && !IsFilteredOut(node); }
    // The node when its row is shown, else the shown row before it, else the first shown row.
    PRamulNode ShownAtOrBefore(PRamulNode node) const;
    // The rows show children above their parents.
    bool RowsChildrenAbove() const;
    // The nodes one bulk addition collects.
    virtual void ClearNodeCache();
    virtual void CacheNode(PRamulNode node);
    std::vector<PRamulNode> nodeCache_;
    // Whether a comes before b in the order of the walks above.
    bool ShownBefore(PRamulNode a, PRamulNode b) const;
    static int32_t LevelOf(PRamulNode node);

    // Raisers: each raises its event with the listed defaults.
    virtual void RaiseInitNode(PRamulNode parent, PRamulNode node, TRamulNodeInitStates& initStates);
    // True when the count is an answer (the event is assigned); only then is it applied.
    virtual bool RaiseInitChildren(PRamulNode node, uint32_t& childCount);
    virtual void RaiseFreeNode(PRamulNode node);
    virtual void RaiseResetNode(PRamulNode node);
    virtual void RaiseGetNodeDataSize(int32_t& size);
    virtual void RaiseStructureChange(PRamulNode node, TChangeReason reason);
    virtual void RaiseUpdating(TRTUpdateState state);
    virtual void RaiseChange(PRamulNode node);
    virtual bool RaiseExpanding(PRamulNode node);
    virtual bool RaiseCollapsing(PRamulNode node);
    virtual void RaiseExpanded(PRamulNode node);
    virtual void RaiseCollapsed(PRamulNode node);
    virtual void RaiseMeasureItem(html::TGlimmetCanvas* canvas, PRamulNode node, int32_t& nodeHeight);
    virtual void RaiseAddToSelection(PRamulNode node);
    virtual void RaiseRemoveFromSelection(PRamulNode node);
    virtual void RaiseNodeDblClick(const THitInfo& hitInfo);
    // 0 when the node matches the search text (the default when no handler answers).
    virtual int32_t RaiseIncrementalSearch(PRamulNode node, const std::string& searchText);
    // True unless OnGetCellIsEmpty says otherwise.
    virtual bool RaiseGetCellIsEmpty(PRamulNode node, TColumnIndex column);
    // A cell's content; each concrete tree class paints it, the base refuses with
    // ERamulTreeError.
    virtual void PaintCellText(TCellPaintRecord& paintInfo);
    // The column painted after the record's: the next visible one. A descendant may first
    // widen the record's cell over empty cells to its right.
    virtual void FindSpanColumn(TCellPaintRecord& paintInfo, TColumnIndex& nextColumn);
    // ---- Painting (Ramulet.Core.PaintRows.cpp) -------------------------------------------
public:
    // Paints the update rectangle (window coordinates, the header included) onto the
    // target at the target's device scale; the header paints its own part.
    virtual void Paint(html::TGlimmetPaintTarget target, const TTreeRect& updateRect);

protected:
    // The rows of window (content coordinates) into the tree's bitmap, copied to the target
    // at targetPoint (client coordinates) in one step. Nothing while a paint runs; an
    // exception copies nothing and passes on.
    virtual void PaintRows(html::TGlimmetPaintTarget target, const TTreeRect& window, TTreePoint targetPoint,
                           TCellPaintFlags flags);
    virtual void PaintDropMark(html::TGlimmetDrawingCanvas& canvas, PRamulNode node, const TTreeRect& r);
    // True when OnPaintBackground painted the area below the rows itself.
    virtual bool RaisePaintBackground(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r);
    // The vertical centre of a row's images and button.
    int32_t NodeVerticalCentre(PRamulNode node) const;
    // The image of a kind a node shows in a column: OnGetImageIndexEx when assigned (its list,
    // or nullptr for the default), else OnGetImageIndex.
    virtual widgets::TCustomImageList* GetNodeImageIndex(PRamulNode node, TRTImageKind kind, TColumnIndex column,
                                                         bool& ghosted, int32_t& index);
    // Entry infoIndex of the record: its index, ghosting and list (defaultImages when the
    // owner names none).
    virtual void FillImageInfo(TCellPaintRecord& paintInfo, TRTImageKind kind, uint8_t infoIndex,
                               widgets::TCustomImageList* defaultImages);
    // The size of one picture of a list at its width setting, the font's resolution and the
    // device scale.
    TTreeSize ImageSize(const widgets::TCustomImageList& images) const;
    // Puts the entry at the cell rectangle's reading side, which loses the picture's width
    // and 2 pixels.
    virtual void PlaceImage(const widgets::TCustomImageList& images, bool rightToLeft, int32_t vAlign,
                            TTreeRect& cellRect, TCellImageInfo& imageInfo);
    // Entry infoIndex (normal or state) through the image cache, greyed, shadowed or plain,
    // with the overlay on top when asked for.
    virtual void PaintImage(TCellPaintRecord& paintInfo, uint8_t infoIndex, bool doOverlay);
    // The device scale of the paint running (1 outside a paint).
    float PaintDeviceScale() const { return paintDeviceScale_; }

    // ---- Row painting pieces (Ramulet.Core.PaintRow.cpp); canvas coordinates are the row's.
    // The row's background: OnBeforeItemErase may change the colour or the action; the
    // colour otherwise follows the band of the row's top-level ancestor; a selected row of a
    // full-row selection gets its selection here.
    virtual void EraseRow(TCellPaintRecord& paintInfo, const TTreeRect& r);
    // count levels of the line image from the cell's left (right, right to left).
    virtual void PaintTreeLines(TCellPaintRecord& paintInfo, int32_t vAlign, int32_t count,
                                const TLineImage& lineImage);
    // One level's connector: dotted, one pixel, in the canvas's font colour.
    void DrawLineImage(TCellPaintRecord& paintInfo, int32_t x, int32_t top, int32_t height, int32_t centre,
                       TRTLineType type, bool reversed);
    virtual void PaintSelectionRectangle(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r);
    // A cell's background: its column's colour, OnBeforeCellPaint, the selection narrowed to
    // the node's width (the whole cell with toGridExtensions or toFullRowSelect) and the focus
    // rectangle.
    virtual void PaintCellBackground(TCellPaintRecord& paintInfo);
    // The expand button of a node, buttonX and buttonY inside the cell.
    virtual void PaintNodeButton(html::TGlimmetDrawingCanvas& canvas, PRamulNode node, TColumnIndex column,
                                 const TTreeRect& cellRect, int32_t buttonX, int32_t buttonY, TBiDiMode biDiMode);
    // The check glyph of the entry, light or dark as CheckImageKind says for this glyph only.
    virtual void PaintCheckImage(html::TGlimmetDrawingCanvas& canvas, const TCellImageInfo& imageInfo,
                                 bool selected);
    // The expand button's side: 13 design pixels at the font's resolution, made odd.
    int32_t NodeButtonSize() const;
    virtual void RaiseBeforeDrawTreeLine(PRamulNode node, int32_t level, int32_t& posX);
    // One-pixel dotted lines in the canvas's font colour, from left (top) up to right (bottom).
    virtual void DrawDottedHorzLine(html::TGlimmetDrawingCanvas& canvas, int32_t left, int32_t right, int32_t y);
    virtual void DrawDottedVertLine(html::TGlimmetDrawingCanvas& canvas, int32_t top, int32_t bottom, int32_t x);
    // The selection colours in force: focused ones with the focus or toPopupMode.
    bool ShowsFocusedSelection() const;

    // The row's tree lines, one entry per indentation level (resized, kept entries kept);
    // answers the number of selected ancestors below the hidden root.
    virtual uint32_t ComputeLineImage(PRamulNode node, TLineImage& lineImage);
    // The margins an OnBeforeCellPaint handler reserves inside a cell: kind 0 both sides
    // summed, 1 left and top, 2 right and bottom, any other (0, 0). canvas nullptr: the
    // measuring canvas.
    virtual TTreePoint GetCellContentMargin(PRamulNode node, TColumnIndex column, uint8_t marginKind,
                                            html::TGlimmetDrawingCanvas* canvas);
    virtual void RaiseBeforeCellPaint(html::TGlimmetDrawingCanvas* canvas, PRamulNode node, TColumnIndex column,
                                      TRTCellPaintMode mode, const TTreeRect& cellRect, TTreeRect& contentRect);
    // Cached text widths are measured again.
    virtual void ClearTextWidthCache() {}
    // After the tree's font changed.
    virtual void FontChanged() {}

    // A timer of the host fired.
    void HostTimerFired(uint32_t timerId) override;

    bool IsDestroying() const { return destroying_; }
    // A read-only tree refuses structural changes, except while it is destroyed or while the
    // tree itself lifts the lock for a moment.
    bool StructureLocked() const;
    // Sets or clears states without OnStateChange.
    void SetTreeStatesDirect(TRamulTreeStates enter, TRamulTreeStates leave);
    // The hidden-children flag of a parent whose children's visibility changed: at once, or at
    // the end of the current update.
    void HiddenChildrenChanged(PRamulNode parent);
    virtual void UpdateAllHiddenChildrenFlags();
    // Counts deferred inside an update bracket are made exact (operations that read another
    // node's TotalCount inside a bracket call this first).
    void EnsureTotalCounts();
    // Every node's TotalCount or TotalHeight summed again from its children in one pass.
    void RecomputeTotalCounts();
    void RecomputeTotalHeights();
    // Runs change inside BeginUpdate/EndUpdate; the bracket closes also when change throws
    // (an owner's handler may), and an exception of EndUpdate itself passes out.
    template <typename F>
    void InUpdate(F change);
    // The same with a read-only tree's structure lock lifted for the moment.
    template <typename F>
    void InUpdateLifted(F change);

    TreeHost& host_;
    std::unique_ptr<TCustomRamulTreeOptions> options_;
    uint32_t defaultNodeHeight_;

private:
    PRamulNode NewNode();
    void ReleaseNode(PRamulNode node);
    void InitNodeStates(PRamulNode node);
    void DestroyChildren(PRamulNode node, std::exception_ptr& failure);
    uint32_t EffectiveHeight(PRamulNode node) const;
    void ApplyPendingRootCount();
    // Ends the redraw suspension of the outermost bracket, if one is in force.
    void ResumeRedraw();

    PRamulNode root_ = nullptr;
    int32_t nodeDataSize_ = -1;
    uint32_t internalDataSize_ = 0;
    uint32_t visibleCount_ = 0;
    bool countsStale_ = false;
    bool loading_ = false;
    uint32_t pendingRootCount_ = 0;
    bool destroying_ = false;
    bool readOnlyLifted_ = false;
    uint32_t deletingNodes_ = 0;  // DeleteNode calls freeing the children of their node

    mutable std::recursive_mutex stateLock_;
    TRamulTreeStates states_;
    uint32_t updateCount_ = 0;
    bool redrawSuspended_ = false;
    uint32_t changeDelay_ = 0;
    PRamulNode lastStructureChangeNode_ = nullptr;
    TChangeReason lastStructureChangeReason_ = TChangeReason::crIgnore;
    PRamulNode lastChangedNode_ = nullptr;

    // The selection: node addresses in ascending order; an entry whose low bit is set was
    // removed during an update and goes when the update ends.
    std::vector<uintptr_t> selection_;
    bool selectionHasRemoved_ = false;
    PRamulNode focusedNode_ = nullptr;
    PRamulNode rangeAnchor_ = nullptr;
    TColumnIndex focusedColumn_ = NoColumn;
    int32_t lastSelectionLevel_ = -1;
    PRamulNode nextNodeToSelect_ = nullptr;
    // Rubber band: corners in content coordinates (Left/Top the anchor, Right/Bottom the
    // moving corner), the band before the last move, and Ctrl at the press.
    TTreeRect newSelRect_;
    TTreeRect lastSelRect_;
    bool drawSelCtrl_ = false;

    bool topLevelIndexStale_ = true;

    // Geometry, cache and scrolling.
    friend class TTreeWorker;
    friend class TCacheMailbox;
    // On the worker thread: fills the cache from the shown rows; false when stopped.
    bool BuildPositionCache();
    // On the main thread: what the worker asked for.
    void ApplyCacheStateRequest(const TCacheStateRequest& request);
    // The mailbox's first move when the tree is queued.
    void QueueForCache();
    bool CacheFillRunning() const;
    void AutoScrollTimerFired();
    void StopAutoScroll();
    // The horizontal offset from the effective one, by reading direction, and back.
    int32_t OffsetXFromEffective(int32_t effective) const;
    int32_t EffectiveFromOffsetX(int32_t offsetX) const;
    // The remembered visibility of a bar; the platform hears only of changes.
    enum class TBarVisibility : uint8_t { Unknown, Hidden, Shown };
    void SetBarVisible(TScrollBarKind bar, bool show);
    // Gives a bar its range, page and position (or hides it when the content fits) and
    // answers the position it settled on.
    int32_t SetBarFigures(TScrollBarKind bar, uint32_t range, int32_t client, int32_t position, bool repaint);
    bool BarShown(TScrollBarKind bar) const { return barVisibility_[static_cast<int>(bar)] == TBarVisibility::Shown; }
    // The slide of a toggle: moves the rows below (or above) the node's row on the window.
    void SlideRows(PRamulNode node, bool expanding, int64_t heightChange);

    // The last rows position look-ups found, while no row has moved since: a look-up nearby
    // (the next row painted, the toggled row, the top row after a scroll) starts from the
    // nearest of them. Main thread only.
    struct TRowHint {
        uint64_t Version = 0;
        PRamulNode Node = nullptr;
        uint32_t Top = 0;
    };
    static constexpr size_t kRowHints = 4;
    bool RowHintValid(const TRowHint& hint) const { return hint.Node && hint.Version == geometryVersion_; }
    bool RowHintsRemembered() const {
        for (const TRowHint& hint : rowHints_)
            if (RowHintValid(hint)) return true;
        return false;
    }
    void RememberRow(PRamulNode node, uint32_t top) const {
        rowHints_[nextRowHint_++ % kRowHints] = {geometryVersion_, node, top};
    }
    // The remembered rows among a changed node's ancestors, noted on the walk up the totals.
    struct TRowHintsKept {
        bool Keep[kRowHints] = {};
        void Note(const TRowHint (&hints)[kRowHints], PRamulNode ancestor) {
            for (size_t i = 0; i < kRowHints; ++i) Keep[i] |= hints[i].Node == ancestor;
        }
    };
    // The rows after a changed node moved; the remembered rows among its ancestors stay.
    void RowsMovedAfter(const TRowHintsKept& ancestors);
    uint64_t geometryVersion_ = 1;
    mutable TRowHint rowHints_[kRowHints];
    mutable size_t nextRowHint_ = 0;

    std::shared_ptr<TCacheMailbox> cacheMailbox_;
    std::vector<TPositionCacheEntry> positionCache_;
    uint32_t rangeX_ = 0;
    uint32_t rangeY_ = 0;
    int32_t offsetX_ = 0;
    int32_t offsetY_ = 0;
    int32_t effectiveOffsetX_ = 0;
    TScrollBarOptions scrollBarOptions_{this};
    TBarVisibility barVisibility_[2] = {TBarVisibility::Unknown, TBarVisibility::Unknown};
    TScrollDirections scrollDirections_;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    TBiDiMode biDiMode_ = TBiDiMode::bdLeftToRight;
    bool dragOver_ = false;
    PRamulNode dropTargetNode_ = nullptr;
    PRamulNode lastDropTargetNode_ = nullptr;
    TRTDragMode dragMode_ = TRTDragMode::dmManual;
    std::vector<PRamulNode> dragSelection_;
    TDropMode lastDropMode_ = TDropMode::dmNowhere;
    bool wheelScrolling_ = false;

    // ---- Properties, option effects, operation bracket, pop-up menus and checks ------------
    // Defined in Ramulet.Core.Properties.cpp and Ramulet.Core.Operations.cpp. Their fields
    // come last so that their initial values can read the host.
public:
    // Gives the tree the option sets of another options object, through the setters.
    void SetTreeOptions(const TCustomRamulTreeOptions& source) { source.AssignTo(*options_); }
    TRTHeader& Header() const { return *header_; }
    // The tree's font; a header that follows it takes each change.
    const html::TGlimmetDrawingFont& Font() const { return font_; }
    void SetFont(const html::TGlimmetDrawingFont& value);
    // The colours painting uses; setting copies them all.
    TRTColors& Colors() { return colors_; }
    const TRTColors& Colors() const { return colors_; }
    void SetColors(const TRTColors& value) { colors_.Assign(value); }
    // The painting objects: the off-screen bitmap the tree paints into, a drawing canvas on
    // its engine canvas for measuring outside a paint, the image cache on that canvas and the
    // glyph renderer.
    html::TGlimmetBitmap& Bitmap() { return *bitmap_; }
    html::TGlimmetDrawingCanvas& DrawingCanvas() { return drawingCanvas_; }
    TTreeImageCache& ImageCache() { return *imageCache_; }
    TTreeRenderer& Renderer() { return renderer_; }
    TRTButtonStyle ButtonStyle() const { return renderer_.ButtonStyle; }
    // Stores the style in the renderer; repaints unless loading.
    void SetButtonStyle(TRTButtonStyle value);
    // Header owner-draw events (with hoOwnerDraw): a whole cell of an owner-drawn column, or
    // the elements the application claims through the query.
    TRTHeaderPaintEvent OnHeaderDraw;
    TRTHeaderPaintQueryElementsEvent OnHeaderDrawQueryElements;
    TRTAdvancedHeaderPaintEvent OnAdvancedHeaderDraw;
    virtual void RaiseHeaderDraw(html::TGlimmetDrawingCanvas& canvas, TRamulTreeColumn* column, const TTreeRect& r,
                                 bool hover, bool pressed, TRTDropMarkMode dropMark);
    virtual void RaiseHeaderDrawQueryElements(THeaderPaintInfo& paintInfo, THeaderPaintElements& elements);
    virtual void RaiseAdvancedHeaderDraw(THeaderPaintInfo& paintInfo, const THeaderPaintElements& elements);
    // The 24 x 24 badge of a column drop, 4 px in from the side it points to.
    virtual void PaintHeaderDropMark(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r, TRTDropMarkMode mode);
    // With toAutoChangeScale and a window: a default node height below the tree font's line
    // height ("Tg") is raised to it. Runs at each font change outside loading.
    virtual void AutoScale();

    // 0 means the design height scaled to the host. Existing nodes keep their heights; the
    // hidden root follows the default.
    void SetDefaultNodeHeight(uint32_t value);
    // Gives every node, the default and the header the density's height (the header twice
    // that under hoGroupView). Setting the current density does nothing.
    TRTDensity Density() const { return density_; }
    void SetDensity(TRTDensity value);
    // A duration other than 0 switches animated toggling on, 0 switches it off.
    uint32_t AnimationDuration() const { return animationDuration_; }
    void SetAnimationDuration(uint32_t milliseconds);
    uint32_t AutoExpandDelay() const { return autoExpandDelay_; }
    void SetAutoExpandDelay(uint32_t milliseconds) { autoExpandDelay_ = milliseconds; }
    uint32_t AutoScrollDelay() const { return autoScrollDelay_; }
    void SetAutoScrollDelay(uint32_t milliseconds) { autoScrollDelay_ = milliseconds; }
    // 1 to 1000 milliseconds; values outside are brought to the nearer end.
    uint16_t AutoScrollInterval() const { return autoScrollInterval_; }
    void SetAutoScrollInterval(uint32_t milliseconds);
    uint32_t BottomSpace() const { return bottomSpace_; }
    void SetBottomSpace(uint32_t pixels);
    int32_t DragHeight() const { return dragHeight_; }
    void SetDragHeight(int32_t pixels) { dragHeight_ = pixels; }
    int32_t DragWidth() const { return dragWidth_; }
    void SetDragWidth(int32_t pixels) { dragWidth_ = pixels; }
    const std::string& EmptyListMessage() const { return emptyListMessage_; }
    void SetEmptyListMessage(const std::string& text);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    int32_t ImagesWidth() const { return imagesWidth_; }
    void SetImagesWidth(int32_t pixels);
    // The lists of the nodes' normal and state images (not owned): a change of a list's
    // pictures repaints the tree, a list that goes away leaves the tree without it.
    widgets::TCustomImageList* Images() const { return images_; }
    void SetImages(widgets::TCustomImageList* value);
    widgets::TCustomImageList* StateImages() const { return stateImages_; }
    void SetStateImages(widgets::TCustomImageList* value);
    int32_t StateImagesWidth() const { return stateImagesWidth_; }
    void SetStateImagesWidth(int32_t pixels);
    uint32_t IncrementalSearchTimeout() const { return incrementalSearchTimeout_; }
    void SetIncrementalSearchTimeout(uint32_t milliseconds) { incrementalSearchTimeout_ = milliseconds; }

    // ---- Keyboard (Ramulet.Core.Keyboard.cpp) -------------------------------------------------
    // A key went down (the engine's key codes) with these modifiers: navigation between nodes
    // and columns with its selection, or a command; keys no command uses are left for the
    // character that follows (KeyPressAt) to search with.
    virtual void KeyDownAt(uint16_t charCode, TShiftState shift);
    virtual void KeyUpAt(uint16_t charCode, TShiftState shift);
    // The character a key typed, a Unicode code point from the input method.
    void KeyPressAt(char32_t character);
    // The tree's own help context, asked when no node's cell answers F1.
    int32_t HelpContext() const { return helpContext_; }
    void SetHelpContext(int32_t value) { helpContext_ = value; }

    // ---- Incremental search (Ramulet.Core.Keyboard.Search.cpp) -------------------------------
    TRTIncrementalSearch IncrementalSearch() const { return incrementalSearch_; }
    // isNone ends a running search.
    void SetIncrementalSearch(TRTIncrementalSearch value);
    TRTSearchDirection IncrementalSearchDirection() const { return searchDirection_; }
    void SetIncrementalSearchDirection(TRTSearchDirection value) { searchDirection_ = value; }
    TRTSearchStart IncrementalSearchStart() const { return searchStart_; }
    void SetIncrementalSearchStart(TRTSearchStart value) { searchStart_ = value; }
    // The text typed so far (UTF-8) and the node it found.
    const std::string& SearchBuffer() const { return searchBuffer_; }
    PRamulNode LastSearchNode() const { return lastSearchNode_; }
    // One typed character, a Unicode code point (8: Backspace, 0: only restart the timeout):
    // the focus moves to the next node whose text starts with the text typed so far; a
    // search that finds nothing beeps and keeps what it had. Timer 7 ends the search.
    virtual void IncrementalSearchKey(char32_t charCode);
    // Ends a running search: the text and the last match are forgotten.
    void EndIncrementalSearch();
    uint32_t Indent() const { return indent_; }
    void SetIndent(uint32_t pixels);
    int32_t Margin() const { return margin_; }
    void SetMargin(int32_t pixels);
    int32_t TextMargin() const { return textMargin_; }
    void SetTextMargin(int32_t pixels);
    TRTNodeAlignment NodeAlignment() const { return nodeAlignment_; }
    void SetNodeAlignment(TRTNodeAlignment value);
    TCheckImageKind CheckImageKind() const { return checkImageKind_; }
    void SetCheckImageKind(TCheckImageKind value);
    TRTLineMode LineMode() const { return lineMode_; }
    void SetLineMode(TRTLineMode value);
    TRTDrawSelectionMode DrawSelectionMode() const { return drawSelectionMode_; }
    void SetDrawSelectionMode(TRTDrawSelectionMode value);
    uint8_t SelectionBlendFactor() const { return selectionBlendFactor_; }
    void SetSelectionBlendFactor(uint8_t value) { selectionBlendFactor_ = value; }
    uint32_t SelectionCurveRadius() const { return selectionCurveRadius_; }
    void SetSelectionCurveRadius(uint32_t pixels);
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool value) { wantTabs_ = value; }

    // Copies the settings of another tree (not its nodes: its root count makes new
    // uninitialised top-level nodes). A read-only tree refuses with ERamulTreeError.
    virtual void Assign(const TBaseRamulTree& source);
    // An automatic layout adjustment by factors: the metrics that differ from their scaled
    // initial values are multiplied (halves to even), then the header scales its own.
    virtual void ScaleMetrics(double xFactor, double yFactor);

    // ---- Columns (Ramulet.Core.Columns*.cpp) -------------------------------------------------
    // The widest cell of a column: indentation, check box, images and the node's width over
    // the shown rows (only those on the screen with useRamulWidth). The present width when
    // the running operation was cancelled.
    virtual int32_t MeasureColumnWidth(TColumnIndex column, bool useRamulWidth);
    // A column's width changed: its group repaints and OnColumnResize is raised, except for
    // the widths a spread writes.
    virtual void ColumnResized(TColumnIndex column);
    // The background colour that columns following the tree's colour take.
    virtual TColumnColor BackgroundColor() const { return clWindowColor; }

    // The operation bracket of long operations (sorting, fitting columns); nestable.
    void StartOperation(TRTOperationKind kind);
    void EndOperation(TRTOperationKind kind);
    int32_t OperationCount() const { return operationCount_; }
    // The owner asks the running operation to stop; read through OperationCanceled.
    void CancelOperation();
    bool OperationCanceled() const { return operationCount_ > 0 && cancelRequested_; }

    // Asks OnGetPopupMenu for the node's menu, then for its parents' while none is found and
    // the handler leaves askParent set. Without a node: one question with no column.
    virtual TPopupMenuHandle FindNodePopupMenu(PRamulNode node, TColumnIndex column, const TTreePoint& p);
    virtual TCheckState NextCheckState(TCheckType type, TCheckState state);
    // ---- Check states (Ramulet.Core.CheckState.cpp) ----
    // The public way to change a check: nothing for the same state or a disabled node;
    // otherwise asks OnChecking (which may refuse or change the state) and clicks.
    void ChangeCheckState(PRamulNode node, TCheckState newState);
    // Applies a state with its propagation; true when it was applied (and, under automatic
    // tri-state tracking, the parent's box allowed its part).
    bool SetCheckState(PRamulNode node, TCheckState newState);
    // Changes of check states nest this deep now (tsCheckPropagation while above 0).
    uint32_t CheckPropagationDepth() const { return checkPropagationDepth_; }
    // With a node, its own check type and state, its enabled state and whether it is hot
    // count; without one, the arguments (never hot).
    virtual int32_t GetCheckImageIndex(PRamulNode node, TCheckType type, TCheckState state, bool enabled);


    // ==== Navigation, walks, sorting and filtering ===========================================
    // Order operations come in two kinds: the plain ones initialise every node they return and
    // make the children they need; the NoInit ones only follow existing links and raise no
    // event. childrenAbove asks for the order in which a node follows its descendants; it
    // applies only while toChildrenAbove is set. A nil start means the root.
public:
    PRamulNode FirstNode(bool childrenAbove = false);
    PRamulNode FirstNodeNoInit(bool childrenAbove = false) const;
    PRamulNode NextNode(PRamulNode node, bool childrenAbove = false);
    PRamulNode NextNodeNoInit(PRamulNode node, bool childrenAbove = false) const;
    PRamulNode PreviousNode(PRamulNode node, bool childrenAbove = false);
    PRamulNode PreviousNodeNoInit(PRamulNode node, bool childrenAbove = false) const;
    PRamulNode LastNode(PRamulNode node = nullptr, bool childrenAbove = false);
    PRamulNode LastNodeNoInit(PRamulNode node = nullptr, bool childrenAbove = false) const;
    PRamulNode FirstChildNode(PRamulNode node);
    PRamulNode LastChildNode(PRamulNode node);
    PRamulNode LastChildNodeNoInit(PRamulNode node) const;
    PRamulNode NextSiblingNode(PRamulNode node);
    PRamulNode PreviousSiblingNode(PRamulNode node);

    PRamulNode FirstVisibleNode(PRamulNode node = nullptr, bool childrenAbove = false, bool includeFiltered = false);
    PRamulNode FirstVisibleNodeNoInit(PRamulNode node = nullptr, bool childrenAbove = false,
                                      bool includeFiltered = false) const;
    PRamulNode NextVisibleNode(PRamulNode node, bool childrenAbove = false);
    PRamulNode NextVisibleNodeNoInit(PRamulNode node, bool childrenAbove = false) const;
    PRamulNode PreviousVisibleNode(PRamulNode node, bool childrenAbove = false);
    PRamulNode PreviousVisibleNodeNoInit(PRamulNode node, bool childrenAbove = false) const;
    PRamulNode LastVisibleNode(PRamulNode node = nullptr, bool childrenAbove = false, bool includeFiltered = false);
    PRamulNode LastVisibleNodeNoInit(PRamulNode node = nullptr, bool childrenAbove = false,
                                     bool includeFiltered = false) const;
    PRamulNode FirstVisibleChildNode(PRamulNode node, bool includeFiltered = false);
    PRamulNode FirstVisibleChildNodeNoInit(PRamulNode node, bool includeFiltered = false) const;
    PRamulNode NextVisibleSiblingNode(PRamulNode node, bool includeFiltered = false);
    PRamulNode NextVisibleSiblingNodeNoInit(PRamulNode node, bool includeFiltered = false) const;
    PRamulNode PreviousVisibleSiblingNode(PRamulNode node, bool includeFiltered = false);
    PRamulNode PreviousVisibleSiblingNodeNoInit(PRamulNode node, bool includeFiltered = false) const;

    PRamulNode FirstLeafNode();
    PRamulNode NextLeafNode(PRamulNode node);
    PRamulNode FirstLevelNode(uint32_t level);
    PRamulNode NextLevelNode(PRamulNode node, uint32_t level);
    PRamulNode FirstInitializedNode(bool childrenAbove = false) const;
    PRamulNode NextInitializedNode(PRamulNode node, bool childrenAbove = false) const;
    PRamulNode FirstCheckedNode(TCheckState state, bool childrenAbove = false);
    PRamulNode NextCheckedNode(PRamulNode node, TCheckState state, bool childrenAbove = false);
    PRamulNode FirstSelectedNode(bool childrenAbove = false);
    PRamulNode NextSelectedNode(PRamulNode node, bool childrenAbove = false);

    uint32_t NodeLevel(PRamulNode node) const;
    bool Expanded(PRamulNode node) const;
    bool Selected(PRamulNode node) const;
    bool IsVisible(PRamulNode node);
    bool IsVisibleAndShown(PRamulNode node) const;
    PRamulNode VisibleParent(PRamulNode node, bool includeFiltered = false) const;
    bool HasAsParent(PRamulNode node, PRamulNode potentialParent) const;
    int32_t CompareNodePositions(PRamulNode node1, PRamulNode node2, bool childrenAbove = false) const;
    // The row number of a top-level node among the visible top-level nodes; 0 otherwise.
    uint32_t TopLevelVisibleIndex(PRamulNode node);
    bool IsFirstVisibleChild(PRamulNode parent, PRamulNode node) const;
    bool IsLastVisibleChild(PRamulNode parent, PRamulNode node) const;
    bool HasVisibleNextSibling(PRamulNode node) const;
    bool HasVisiblePreviousSibling(PRamulNode node) const;

    // Walk records for range-for loops.
    TRTNodeWalk WalkAllNodes(bool childrenAbove = false);
    TRTNodeWalk WalkSelectedNodes(bool childrenAbove = false);
    TRTNodeWalk WalkVisibleNodes(PRamulNode start = nullptr, bool childrenAbove = false, bool includeFiltered = false);

    // Sets or clears the filtered state of one node.
    void SetNodeFiltered(PRamulNode node, bool value);

private:
    bool ChildrenAboveOrder(bool childrenAbove) const;
    // Visible and not filtered out.
    bool IsShown(PRamulNode node) const;
    // The order steps shared by both kinds; init selects the initialising kind.
    PRamulNode StepFirst(bool above, bool init);
    PRamulNode StepNext(PRamulNode node, bool above, bool init);
    PRamulNode StepPrevious(PRamulNode node, bool above, bool init);
    PRamulNode StepLast(PRamulNode node, bool above, bool init);
    PRamulNode StepFirstVisible(PRamulNode node, bool above, bool includeFiltered, bool init);
    PRamulNode StepNextVisible(PRamulNode node, bool above, bool init);
    PRamulNode StepPreviousVisible(PRamulNode node, bool above, bool init);
    PRamulNode StepLastVisible(PRamulNode node, bool above, bool includeFiltered, bool init);
    PRamulNode StepVisibleSibling(PRamulNode node, bool forward, bool includeFiltered, bool init);
    // The deepest first shown-way descendant in the order where children come first.
    PRamulNode DeepestFirstVisible(PRamulNode node, bool init);
    void SortLevelsBelow(TColumnIndex column, TSortDirection direction, bool doInit);
    // The merge sort of a list of two or more children, inside its operation bracket.
    void SortChildList(PRamulNode node, TColumnIndex column, TSortDirection direction);

    std::unordered_map<PRamulNode, uint32_t> topLevelIndex_;
    bool autoSorting_ = false;
    std::vector<PRamulNode> pendingAutoSorts_;
    // ==== End of navigation, walks, sorting and filtering ====================================

protected:
    friend class TCustomRamulTreeOptions;
    // The options object changes what the cache worker reads through this.
    template <typename F>
    void ChangeOptions(F change) {
        WithCacheFillPaused(change);
        GeometryChanged();
    }
    // What a changed option set means for the tree; called after the new value is stored.
    virtual void PaintOptionsChanged(TRTPaintOptions before, TRTPaintOptions after);
    virtual void AutoOptionsChanged(TRTAutoOptions before, TRTAutoOptions after);
    virtual void SelectionOptionsChanged(TRTSelectionOptions before, TRTSelectionOptions after);
    virtual void MiscOptionsChanged(TRTMiscOptions before, TRTMiscOptions after);
    // The node under the mouse (its label, check box, or row with full-row selection).
    virtual PRamulNode HotNode() const { return hotNode_; }
    // A column that exists, is visible and may take the focus.
    virtual bool ColumnAcceptsFocus(TColumnIndex column) const;

    virtual bool RaiseNodeMoving(PRamulNode node, PRamulNode target);
    virtual bool RaiseNodeCopying(PRamulNode node, PRamulNode target);
    virtual void RaiseNodeMoved(PRamulNode node);
    virtual void RaiseNodeCopied(PRamulNode node);
    virtual int32_t RaiseCompareNodes(PRamulNode node1, PRamulNode node2, TColumnIndex column);
    virtual void RaiseStartOperation(TRTOperationKind kind);
    virtual void RaiseEndOperation(TRTOperationKind kind);
    // False without asking on a read-only tree.
    virtual bool RaiseChecking(PRamulNode node, TCheckState& newState);
    virtual void RaiseChecked(PRamulNode node);
    virtual bool RaiseFocusChanging(PRamulNode oldNode, PRamulNode newNode, TColumnIndex oldColumn,
                                    TColumnIndex newColumn);
    virtual void RaiseFocusChanged(PRamulNode node, TColumnIndex column);
    // Repaints the whole control unless it is loading or has no window.
    void RepaintUnlessLoading();

private:
    // Every node's height (not the hidden root's) through newHeight(height), without
    // initialising; the totals are not touched.
    template <typename F>
    void ChangeEveryNodeHeight(F newHeight);
    // Height totals and the shown-node count from the node heights, states and options, in
    // one walk over the whole tree.
    void RecountShownHeights();
    void WatchImageList(widgets::TCustomImageList*& kept, widgets::TChangeLink& link,
                        widgets::TCustomImageList* value);
    void PaintRowsInto(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& window, TTreePoint targetPoint,
                       TCellPaintFlags flags);
    void PaintRow(TCellPaintRecord& record, PRamulNode node, const TTreeRect& window, TTreePoint targetPoint,
                  int32_t rowTop, TCellPaintFlags flags, TLineImage& lineImage);
    void PaintCells(TCellPaintRecord& record, const TTreeRect& window, const TTreeRect& itemRect,
                    TCellPaintFlags flags, const TLineImage& lineImage, int32_t vAlign, int32_t buttonLeft,
                    int32_t buttonTop);
    void PaintColumnsBelowRows(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& window, const TTreeRect& r,
                               TCellPaintFlags flags);

    html::TGlimmetDrawingFont font_;
    TRTColors colors_{this};
    // Freed in reverse: the image cache gives its images back while the bitmap's canvas lives.
    std::unique_ptr<html::TGlimmetBitmap> bitmap_ = std::make_unique<html::TGlimmetBitmap>();
    html::TGlimmetDrawingCanvas drawingCanvas_;
    std::unique_ptr<TTreeImageCache> imageCache_ = std::make_unique<TTreeImageCache>(&bitmap_->Canvas());
    TTreeRenderer renderer_{TRTButtonStyle::bsRectangle};
    std::unique_ptr<TRTHeader> header_ = std::make_unique<TRTHeader>(host_.PixelsPerInch(), this);
    TRTDensity density_ = TRTDensity::vdStandard;  // stored without applying it
    uint32_t animationDuration_ = 200;              // stored without switching animation on
    uint32_t autoExpandDelay_ = 1000;
    uint32_t autoScrollDelay_ = 1000;
    uint16_t autoScrollInterval_ = 1;
    uint32_t bottomSpace_ = 0;
    int32_t dragHeight_ = ScaledToHost(kDesignDragHeight);
    int32_t dragWidth_ = ScaledToHost(kDesignDragWidth);
    std::string emptyListMessage_;
    bool enabled_ = true;
    int32_t imagesWidth_ = 0;
    int32_t stateImagesWidth_ = 0;
    uint32_t incrementalSearchTimeout_ = 1000;
    int32_t helpContext_ = 0;
    TRTIncrementalSearch incrementalSearch_ = TRTIncrementalSearch::isNone;
    TRTSearchDirection searchDirection_ = TRTSearchDirection::sdForward;
    TRTSearchStart searchStart_ = TRTSearchStart::ssFocusedNode;
    std::string searchBuffer_;
    PRamulNode lastSearchNode_ = nullptr;
    void NavigationKey(uint16_t key, TShiftState shift);
    void CommandKey(uint16_t key, TShiftState shift);
    // Home and End: the first or last column the owner lets take the focus (-1 without
    // columns); false when none does.
    bool EdgeColumn(bool home, TColumnIndex& column);
    // Page Up and Down with Shift and Alt: the column a client width away.
    TColumnIndex PageColumn(bool forward) const;
    void PressCheckBoxByKey();
    // The next or previous node of the search's kind, wrapping at the ends when asked.
    PRamulNode SearchStep(PRamulNode node, bool forward);
    uint32_t indent_ = static_cast<uint32_t>(ScaledToHost(kDesignIndent));
    int32_t margin_ = ScaledToHost(kDesignMargin);
    int32_t textMargin_ = ScaledToHost(kDesignTextMargin);
    TCheckImageKind checkImageKind_ = TCheckImageKind::ckSystem;
    widgets::TCustomImageList* images_ = nullptr;
    widgets::TCustomImageList* stateImages_ = nullptr;
    widgets::TChangeLink imagesLink_;
    widgets::TChangeLink stateImagesLink_;
    float paintDeviceScale_ = 1;
    TRTNodeAlignment nodeAlignment_ = TRTNodeAlignment::naProportional;
    TRTLineMode lineMode_ = TRTLineMode::lmNormal;
    TRTDrawSelectionMode drawSelectionMode_ = TRTDrawSelectionMode::smDottedRectangle;
    uint8_t selectionBlendFactor_ = 128;
    uint32_t selectionCurveRadius_ = 0;
    bool wantTabs_ = false;
    int32_t operationCount_ = 0;
    bool cancelRequested_ = false;
};

template <typename F>
void TBaseRamulTree::InUpdate(F change) {
    BeginUpdate();
    try {
        change();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

template <typename F>
void TBaseRamulTree::WithCacheFillPaused(F change) {
    const bool paused = CacheFillRunning();
    if (paused) InterruptValidation();
    change();
    if (paused && updateCount_ == 0 && !destroying_) ValidateCache();
}

template <typename F>
void TBaseRamulTree::InUpdateLifted(F change) {
    const bool lifted = readOnlyLifted_;
    InUpdate([&] {
        readOnlyLifted_ = true;
        try {
            change();
        } catch (...) {
            readOnlyLifted_ = lifted;
            throw;
        }
        readOnlyLifted_ = lifted;
    });
}

}  // namespace quenvail::tree

#include "tree/core/Ramulet.Core.Walks.h"
