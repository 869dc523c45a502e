#pragma once
// The value types of the tree control: node and tree state sets, change reasons, update
// states, check boxes, column indexes and the control's error.

#include <cstdint>
#include <string>

#include "platform/rtl/Rtl.Exceptions.h"
#include "tree/paint/Ramulet.Sets.h"

namespace quenvail::tree {

// Misuse of the tree (a call the tree cannot honour).
class ERamulTreeError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// Signed index of a column in creation order: -1 no column (the tree works as one column),
// -2 no valid column.
using TColumnIndex = int32_t;
constexpr TColumnIndex NoColumn = -1;
constexpr TColumnIndex InvalidColumn = -2;

// States of one node, in bit order. The last member marks the hidden root and is never set
// on any other node.
enum class TRamulNodeState : uint8_t {
    vsInitialized, vsChecking, vsDisabled, vsDeleting, vsExpanded, vsHasChildren, vsVisible,
    vsSelected, vsOnFreeNodeCallRequired, vsAllChildrenHidden, vsClearing, vsMultiline,
    vsHeightMeasured, vsToggling, vsFiltered, vsHiddenRoot,
};
using TRamulNodeStates = TEnumSet<TRamulNodeState, uint16_t>;

// What the owner may ask for when a node is initialised, in bit order.
enum class TRamulNodeInitState : uint8_t {
    ivsDisabled, ivsExpanded, ivsHasChildren, ivsMultiline, ivsSelected, ivsFiltered, ivsReInit,
};
using TRamulNodeInitStates = TEnumSet<TRamulNodeInitState, uint8_t>;

// The tree's transient states, in bit order (48 members).
enum class TRamulTreeState : uint8_t {
    tsCancelHintAnimation, tsChangePending, tsCheckPropagation, tsCollapsing,
    tsToggleFocusedSelection, tsClearPending, tsDrawSelPending, tsDrawSelecting, tsExpanding,
    tsNodeHeightTracking, tsNodeHeightTrackPending, tsHint, tsInAnimation,
    tsIncrementalSearching, tsIncrementalSearchPending, tsIterating, tsKeyCheckPending,
    tsLeftButtonDown, tsLeftDblClick, tsMouseCheckPending, tsMiddleButtonDown, tsMiddleDblClick,
    tsNeedRootCountUpdate, tsPainting, tsRightButtonDown, tsRightDblClick, tsPopupMenuShown,
    tsScrolling, tsScrollPending, tsSizing, tsStopValidation, tsStructureChangePending,
    tsSynchMode, tsThumbTracking, tsWheelScrolling, tsToggling, tsUpdateHiddenChildrenNeeded,
    tsUpdating, tsUseCache, tsUserDragObject, tsUseThemes, tsValidating,
    tsPreviouslySelectedLocked, tsValidationNeeded, tsDragging, tsDragPending, tsDragFinished,
    tsWindowCreating,
};
constexpr unsigned TreeStateCount = 48;
using TRamulTreeStates = TEnumSet<TRamulTreeState, uint64_t>;

enum class TChangeReason : uint8_t {
    crIgnore, crAccumulated, crChildAdded, crChildDeleted, crNodeAdded, crNodeCopied, crNodeMoved,
};

enum class TRTUpdateState : uint8_t { usBegin, usBeginSynch, usSynch, usUpdate, usEnd, usEndSynch };

enum class TCheckState : uint8_t {
    csUncheckedNormal, csUncheckedPressed, csCheckedNormal, csCheckedPressed, csMixedNormal,
    csMixedPressed,
};

enum class TCheckType : uint8_t { ctNone, ctTriStateCheckBox, ctCheckBox, ctRadioButton };

enum class TRTOperationKind : uint8_t { okAutoFitColumns, okGetMaxColumnWidth, okSortNode, okSortTree };

// How tree lines are drawn: connectors, or bands along each level.
enum class TRTLineMode : uint8_t { lmNormal, lmBands };
// How the rubber band is drawn: a dotted frame, or a blended fill with a frame.
enum class TRTDrawSelectionMode : uint8_t { smDottedRectangle, smBlendedRectangle };

// Which check-box images are drawn: light, dark, or as the background asks.
enum class TCheckImageKind : uint8_t { ckLight, ckDark, ckSystem };

// Where images and the button sit in a row: from its bottom or top by the node's Align
// value, or at that percentage of the room left.
enum class TRTNodeAlignment : uint8_t { naFromBottom, naFromTop, naProportional };
// Which nodes an incremental search looks at, where it starts and which way it walks.
enum class TRTIncrementalSearch : uint8_t { isAll, isNone, isInitializedOnly, isVisibleOnly };
enum class TRTSearchDirection : uint8_t { sdForward, sdBackward };
enum class TRTSearchStart : uint8_t { ssAlwaysStartOver, ssLastHit, ssFocusedNode };

// Where a drag would drop relative to the node under it.
enum class TDropMode : uint8_t { dmNowhere, dmAbove, dmOnNode, dmBelow };

enum class TSortDirection : uint8_t { sdAscending, sdDescending, sdNone };
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class TBiDiMode : uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

// Names for logs and test messages.
const char* TreeStateName(TRamulTreeState state);
const char* ChangeReasonName(TChangeReason reason);
const char* UpdateStateName(TRTUpdateState state);

}  // namespace quenvail::tree
