/*
 * Maps three enumerations to the spelling of their members: tree states through a table indexed by
 * value, the two smaller enumerations through a switch. The returned pointers refer to string
 * literals, so callers can keep them and must not free them. A value outside an enumeration yields
 * a question mark, not a null pointer.
 */
#include "tree/paint/Ramulet.Core.Types.h"

namespace quenvail::tree {

const char* TreeStateName(TRamulTreeState state) {
    // A name's position is its enum value, so the order must follow TRamulTreeState: tsExpanding
    // is 8 and names[8] is its text. Leaving a name out would shift the later ones and leave a
    // null pointer in the last slot.
    static constexpr const char* names[TreeStateCount] = {
        "tsCancelHintAnimation", "tsChangePending", "tsCheckPropagation", "tsCollapsing",
        "tsToggleFocusedSelection", "tsClearPending", "tsDrawSelPending", "tsDrawSelecting",
        "tsExpanding", "tsNodeHeightTracking", "tsNodeHeightTrackPending", "tsHint",
        "tsInAnimation", "tsIncrementalSearching", "tsIncrementalSearchPending", "tsIterating",
        "tsKeyCheckPending", "tsLeftButtonDown", "tsLeftDblClick", "tsMouseCheckPending",
        "tsMiddleButtonDown", "tsMiddleDblClick", "tsNeedRootCountUpdate", "tsPainting",
        "tsRightButtonDown", "tsRightDblClick", "tsPopupMenuShown", "tsScrolling",
        "tsScrollPending", "tsSizing", "tsStopValidation", "tsStructureChangePending",
        "tsSynchMode", "tsThumbTracking", "tsWheelScrolling", "tsToggling",
        "tsUpdateHiddenChildrenNeeded", "tsUpdating", "tsUseCache", "tsUserDragObject",
        "tsUseThemes", "tsValidating", "tsPreviouslySelectedLocked", "tsValidationNeeded",
        "tsDragging", "tsDragPending", "tsDragFinished", "tsWindowCreating",
    };
    const auto i = static_cast<unsigned>(state);
    // Value 47 gives "tsWindowCreating"; 48 and above give the question mark instead of reading
    // past the table.
    return i < TreeStateCount ? names[i] : "?";
}

const char* ChangeReasonName(TChangeReason reason) {
    switch (reason) {
        case TChangeReason::crIgnore: return "crIgnore";
        case TChangeReason::crAccumulated: return "crAccumulated";
        case TChangeReason::crChildAdded: return "crChildAdded";
        case TChangeReason::crChildDeleted: return "crChildDeleted";
        case TChangeReason::crNodeAdded: return "crNodeAdded";
        case TChangeReason::crNodeCopied: return "crNodeCopied";
        case TChangeReason::crNodeMoved: return "crNodeMoved";
    }
    // Reached for a number cast to the enumeration that matches no member.
    return "?";
}

const char* UpdateStateName(TRTUpdateState state) {
    switch (state) {
        case TRTUpdateState::usBegin: return "usBegin";
        case TRTUpdateState::usBeginSynch: return "usBeginSynch";
        case TRTUpdateState::usSynch: return "usSynch";
        case TRTUpdateState::usUpdate: return "usUpdate";
        case TRTUpdateState::usEnd: return "usEnd";
        case TRTUpdateState::usEndSynch: return "usEndSynch";
    }
    return "?";
}

}  // namespace quenvail::tree
