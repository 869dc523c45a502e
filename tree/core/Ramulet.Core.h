#pragma once
// The tree/grid control's core: the node store, the state set, the update bracket and the
// change notifications. The control reaches its window only through a TreeHost.
//
// Nodes are records that the tree allocates itself, each one block holding the record, the
// internal data area of descendant classes and the owner's user data. Node counts and
// height totals are kept incrementally along the parent chain. No operation recurses once per
// tree level: walks use the sibling and parent links.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tree/core/Ramulet.Core.Events.h"
#include "tree/core/Ramulet.Core.Options.h"
#include "tree/core/Ramulet.Core.Types.h"
#include "tree/core/Ramulet.TreeHost.h"

namespace quenvail::tree {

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

constexpr uint8_t NewNodeAlign = 50;
constexpr const char* NotEnoughUserDataText =
    "Cannot set initial user data because there is not enough user data space allocated.";

class TBaseRamulTree : public TRamulTreeEvents, private TreeHostSink {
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
    int32_t ScaledToHost(int32_t value) const;

    // ---- Expanding ---------------------------------------------------------------------
    virtual void ToggleNode(PRamulNode node);

    // ---- Sorting -----------------------------------------------------------------------
    virtual void SortChildren(PRamulNode node, TColumnIndex column, TSortDirection direction, bool doInit);
    virtual void SortAll(TColumnIndex column, TSortDirection direction, bool doInit);

    // ---- Selection and focus -----------------------------------------------------------
    uint32_t SelectedCount() const;
    std::vector<PRamulNode> SelectedNodes() const;
    virtual void AddToSelection(PRamulNode node);
    virtual void RemoveFromSelection(PRamulNode node);
    virtual void ClearSelection();
    PRamulNode FocusedNode() const { return focusedNode_; }

    // ---- Position cache ----------------------------------------------------------------
    bool TopLevelIndexStale() const { return topLevelIndexStale_; }

protected:
    // Overridable operations behind the structure.
    virtual void AdjustTotalCount(PRamulNode node, int64_t value, bool relative);
    virtual void AdjustTotalHeight(PRamulNode node, int64_t value, bool relative);
    virtual uint32_t CountVisibleChildren(PRamulNode node) const;
    virtual void UpdateHiddenChildrenFlag(PRamulNode node);
    virtual void FreeNode(PRamulNode node);
    virtual void DisconnectNode(PRamulNode node, bool keepFocus, bool reindex);
    virtual void InterruptValidation();
    virtual void InvalidateCache();
    virtual void ValidateCache();
    virtual void NoteChange(bool isStructureChange, PRamulNode node, TChangeReason reason);
    virtual void UpdateScrollBars(bool repaint);
    virtual void InvalidateToBottom(PRamulNode node);
    virtual void InvalidateNode(PRamulNode node);
    // The column that auto-sorting uses; below 0 means none.
    virtual TColumnIndex AutoSortColumn() const { return InvalidColumn; }
    virtual TSortDirection AutoSortDirection() const { return TSortDirection::sdAscending; }

    // Selection internals.
    virtual bool InternalAddToSelection(PRamulNode node);
    virtual void InternalRemoveFromSelection(PRamulNode node);
    virtual void InternalClearSelection();
    // Drops the entries removed during an update.
    void CompactSelection();

    // Raisers: each raises its event with the listed defaults.
    virtual void RaiseInitNode(PRamulNode parent, PRamulNode node, TRamulNodeInitStates& initStates);
    virtual void RaiseInitChildren(PRamulNode node, uint32_t& childCount);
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
    void UpdateAllHiddenChildrenFlags();
    // Counts deferred inside an update bracket are made exact (operations that read another
    // node's TotalCount inside a bracket call this first).
    void EnsureTotalCounts();
    // Every node's TotalCount or TotalHeight summed again from its children in one pass.
    void RecomputeTotalCounts();
    void RecomputeTotalHeights();

    TreeHost& host_;
    std::unique_ptr<TCustomRamulTreeOptions> options_;
    uint32_t defaultNodeHeight_;

private:
    PRamulNode NewNode();
    void ReleaseNode(PRamulNode node);
    void DestroyChildren(PRamulNode node);
    uint32_t EffectiveHeight(PRamulNode node) const;
    void ApplyPendingRootCount();

    PRamulNode root_ = nullptr;
    int32_t nodeDataSize_ = -1;
    uint32_t internalDataSize_ = 0;
    uint32_t visibleCount_ = 0;
    bool countsStale_ = false;
    bool loading_ = false;
    uint32_t pendingRootCount_ = 0;
    bool destroying_ = false;
    bool readOnlyLifted_ = false;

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

    bool topLevelIndexStale_ = true;
};

}  // namespace quenvail::tree
