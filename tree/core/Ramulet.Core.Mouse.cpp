// Mouse buttons: the window layer's messages routed through the header first, then the
// press, release and double click on the row under the pointer — focus, selection, expand
// buttons, check boxes, row-height splitters, the rubber band and node menus.

#include "tree/core/Ramulet.Core.h"
#include "tree/core/Ramulet.DragManager.h"

namespace quenvail::tree {

using enum THitPosition;
using enum TRamulTreeState;
using enum TRTMessageKind;
using enum TRTSelectionOption;
using enum TShiftStateMember;

namespace {

// A state held only while a double click is handled.
struct StateDuring {
    TBaseRamulTree& tree;
    TRamulTreeState state;
    // The destructor takes the state back, so the early returns in the double-click branches of
    // HandleMouseMessage cannot leave it set.
    StateDuring(TBaseRamulTree& t, TRamulTreeState s) : tree(t), state(s) { tree.ChangeTreeState(state, {}); }
    ~StateDuring() { tree.ChangeTreeState({}, state); }
    StateDuring(const StateDuring&) = delete;
    StateDuring& operator=(const StateDuring&) = delete;
};

}  // namespace

// A message passes the drag manager, then the header, then the tree, and the first to claim it
// ends the routing. True means handled. Button states are set or cleared before the press and
// release handlers run, because those handlers read them.
bool TBaseRamulTree::HandleMouseMessage(TRTMouseMessage& message) {
    // While this tree's press may drag, its pointer events feed the drag manager.
    TTreeDragManager& dragManager = TTreeDragManager::Instance();
    if (dragManager.Armed(this)) {
        // MouseDownAt arms the manager with a screen point, so later positions must be converted
        // the same way to be comparable.
        const TTreePoint screen = host_.ClientToScreen({message.X, message.Y});
        switch (message.Kind) {
            case MouseMove:
                if (dragManager.PointerMoved(screen, message.Keys)) return true;
                break;
            case LButtonUp:
            case MButtonUp:
            case RButtonUp: {
                // A drag that ended sent the tree its own button-up already, unless the
                // drag never came over the tree; then this one ends the press.
                const TRamulTreeState button = message.Kind == LButtonUp   ? tsLeftButtonDown
                                               : message.Kind == MButtonUp ? tsMiddleButtonDown
                                                                           : tsRightButtonDown;
                if (dragManager.ButtonReleased(screen, message.Keys) && !HasTreeState(button)) return true;
                break;
            }
            default: break;
        }
    }
    if (Header().HandleHeaderMessage(message)) return true;
    // The header's column drag or resize owns the middle and right buttons while it runs.
    const bool headerBusy = !Header().States().Empty();
    const bool middleSelects = options_->SelectionOptions().Contains(toMiddleClickSelect);
    const bool rightSelects = options_->SelectionOptions().Contains(toRightClickSelect);
    THitInfo hit;
    // Run on demand, after the button states are updated, and skipped by branches that ignore the
    // message.
    const auto hitTest = [&] { HitTest(message.X, message.Y, true, hit); };
    switch (message.Kind) {
        case LButtonDown:
            ChangeTreeState(tsLeftButtonDown, {});
            hitTest();
            MouseDownAt(message, hit);
            return true;
        case LButtonUp:
            ChangeTreeState({}, TRamulTreeStates{tsNodeHeightTracking, tsNodeHeightTrackPending, tsLeftButtonDown});
            hitTest();
            MouseUpAt(message.Keys, hit);
            return true;
        case LButtonDblClk: {
            StateDuring during(*this, tsLeftDblClick);
            hitTest();
            MouseDblClickAt(message, hit);
            return true;
        }
        case MButtonDown:
            ChangeTreeState(tsMiddleButtonDown, {});
            // The button state is recorded even when the press itself is ignored, so that the
            // state still tells which buttons are down.
            if (headerBusy || !middleSelects) return true;
            hitTest();
            MouseDownAt(message, hit);
            return true;
        case MButtonUp:
            ChangeTreeState({}, tsMiddleButtonDown);
            if (headerBusy || !middleSelects) return true;
            hitTest();
            MouseUpAt(message.Keys, hit);
            return true;
        case MButtonDblClk: {
            StateDuring during(*this, tsMiddleDblClick);
            if (!middleSelects) return true;
            hitTest();
            MouseDblClickAt(message, hit);
            return true;
        }
        case RButtonDown:
            ChangeTreeState(tsRightButtonDown, {});
            if (headerBusy || !rightSelects) return true;
            hitTest();
            MouseDownAt(message, hit);
            return true;
        case RButtonUp:
            // The mark of an earlier menu is removed first; ShowPopupMenu sets it anew if this
            // release opens one.
            ChangeTreeState({}, TRamulTreeStates{tsRightButtonDown, tsPopupMenuShown});
            if (headerBusy) return true;
            CancelHint();
            hitTest();
            // The release settles the selection before the menu opens, so the menu's commands meet
            // the final selection.
            if (rightSelects) MouseUpAt(message.Keys, hit);
            ShowPopupMenu(hit.HitNode, hit.HitColumn, {message.X, message.Y});
            return true;
        case RButtonDblClk: {
            StateDuring during(*this, tsRightDblClick);
            if (!rightSelects) return true;
            hitTest();
            MouseDblClickAt(message, hit);
            return true;
        }
        case MouseMove:
            MouseMoveAt(message.Keys, message.X, message.Y);
            return true;
        case MouseLeave:
            MouseLeft();
            return true;
        case KillFocus:
            // Losing the focus ends a search, a row-height drag and a shown hint.
            CancelHint();
            EndIncrementalSearch();
            ChangeTreeState({}, TRamulTreeStates{tsNodeHeightTracking, tsNodeHeightTrackPending});
            return false;
        default:
            return false;
    }
}

// The upper edge of a row is the lower edge of the visible row above it, so dragging there resizes
// that row. Above the first row there is none and the result is null.
PRamulNode TBaseRamulTree::SplitterNode(const THitInfo& hitInfo) {
    if (hitInfo.HitPositions.Contains(hiUpperSplitter)) return PreviousVisibleNode(hitInfo.HitNode);
    return hitInfo.HitNode;
}

// Shows the box as pressed and remembers the state it would get; MouseUpAt applies it or takes the
// press back. False means no press began, whether for a disabled node, another button or the
// owner's refusal, and MouseDownAt then goes on as with any other press.
bool TBaseRamulTree::PressCheckBox(const TRTMouseMessage& message, const THitInfo& hitInfo) {
    PRamulNode node = hitInfo.HitNode;
    // Without check support no box is painted, so none can be pressed.
    if (!options_->MiscOptions().Contains(TRTMiscOption::toCheckSupport)) return false;
    if (!node || HasTreeState(tsKeyCheckPending) || HasTreeState(tsMouseCheckPending) ||
        node->States.Contains(TRamulNodeState::vsDisabled))
        return false;
    TCheckState newState = NextCheckState(node->CheckType, node->CheckState);
    if (!message.Keys.Contains(ssLeft) || !RaiseChecking(node, newState)) return false;
    ChangeTreeState(tsMouseCheckPending, {});
    checkNode_ = node;
    pendingCheckState_ = newState;
    node->CheckState = PressedCheckState(node->CheckState);
    InvalidateNode(node);
    return true;
}

// Runs through fixed stages: take the focus, classify the hit, let row splitter, expand button and
// check box claim the press, clear the old selection, prepare the rubber band, then move focus and
// selection and arm a drag. The first three claimants return at once, so pressing them changes
// neither focus nor selection.
void TBaseRamulTree::MouseDownAt(const TRTMouseMessage& message, const THitInfo& hitInfoIn) {
    THitInfo hitInfo = hitInfoIn;
    if (!host_.IsFocused() && Enabled() && host_.IsVisible()) {
        host_.SetFocus();
        // Taking the focus may scroll.
        if (host_.IsFocused()) HitTest(message.X, message.Y, true, hitInfo);
    }
    // Kept for the release and the double click, which report a column click only if the pointer
    // is still over the same column.
    clickIndex_ = hitInfo.HitColumn;
    const THitPositions& hit = hitInfo.HitPositions;
    PRamulNode node = hitInfo.HitNode;
    const auto selection = options_->SelectionOptions();
    const auto misc = options_->MiscOptions();

    // The pressed column becomes the focused one only with extended focus; otherwise the main
    // column is used. A column that cannot take the focus leaves the present one.
    TColumnIndex newColumn = FocusedColumn();
    if (hit.Contains(hiOnItemLabel) || selection.Contains(toFullRowSelect) ||
        misc.Contains(TRTMiscOption::toGridExtensions)) {
        newColumn = selection.Contains(toExtendedFocus) ? hitInfo.HitColumn : Header().MainColumn();
        if (!Header().CanFocusColumn(newColumn)) newColumn = FocusedColumn();
    }
    // Only a column that really changes counts, so an unchanged focus reports nothing.
    const bool columnChange = newColumn != FocusedColumn();
    const PRamulNode lastFocused = FocusedNode();
    const bool nodeChange = lastFocused != node;

    TShiftState shift = ModifiersOf(message.Keys) - TShiftState{ssMeta};
    const bool altPressed = shift.Contains(ssAlt);
    // Alt is remembered separately and taken out here, so an Alt click otherwise counts as a plain
    // click. It also switches off the label and cell hits below, which lets a rubber band start on
    // top of a label.
    shift.Exclude(ssAlt);
    const bool shiftEmpty = shift.Empty();
    const bool multiSelect = selection.Contains(toMultiSelect);
    const bool onButton = hit.Contains(hiOnItemButton);
    const bool onCheckBox = hit.Contains(hiOnItemCheckbox);
    const bool isLabelHit = !altPressed && !selection.Contains(toSimpleDrawSelection) &&
                            (hit.Contains(hiOnItemLabel) || hit.Contains(hiOnNormalIcon));
    // A press beside the label still belongs to the node when whole rows are selectable or, in a
    // grid, when it falls in a column.
    const bool isCellHit = !altPressed && !isLabelHit && node && !onButton && !onCheckBox &&
                           (selection.Contains(toFullRowSelect) ||
                            (misc.Contains(TRTMiscOption::toGridExtensions) && hitInfo.HitColumn >= 0));
    const bool isAnyHit = isLabelHit || isCellHit;
    const bool nodeSelected = isAnyHit && node->States.Contains(TRamulNodeState::vsSelected);
    const bool fullRowDragOption = misc.Contains(TRTMiscOption::toFullRowDrag);
    // Where a rubber band is possible, it competes with dragging a row by any cell. The drag wins
    // on a row that is already selected or on its label or icon; the empty part of an unselected
    // row starts the band. Without a band the option alone decides.
    const bool fullRowDrag = multiSelect && !selection.Contains(toDisableDrawSelection)
                                 ? isCellHit && fullRowDragOption && !hit.Contains(hiNowhere) &&
                                       (nodeSelected || hit.Contains(hiOnItemLabel) || hit.Contains(hiOnNormalIcon))
                                 : fullRowDragOption;
    const bool heightTracking = message.Kind == LButtonDown && hit.Contains(hiOnItem) &&
                                (hit.Contains(hiUpperSplitter) || hit.Contains(hiLowerSplitter));
    TTreeDragManager& dragManager = TTreeDragManager::Instance();
    // Automatic mode drags without asking. In manual mode the owner is asked for each press on a
    // label or, with row dragging, anywhere else on a node.
    bool autoDrag = (dragMode_ == TRTDragMode::dmAutomatic || dragManager.Dragging()) && (!isCellHit || fullRowDrag);
    if (!autoDrag && node && dragMode_ == TRTDragMode::dmManual)
        autoDrag = (isLabelHit || fullRowDrag) && RaiseDragAllowed(node, newColumn);
    const TTreePoint point{message.X, message.Y};

    if (heightTracking) {
        PRamulNode target = SplitterNode(hitInfo);
        // If the owner refuses the resize, the press goes on as an ordinary one.
        if (RaiseCanSplitterResizeNode(point, target, hitInfo.HitColumn)) {
            heightTrackNode_ = target;
            heightTrackColumn_ = hitInfo.HitColumn;
            const TTreeRect r = GetDisplayRect(target, hitInfo.HitColumn, false);
            heightTrackPoint_ = {r.Left, r.Top};
            ChangeTreeState(tsNodeHeightTrackPending, {});
            return;
        }
    }
    if (onButton && node && node->States.Contains(TRamulNodeState::vsHasChildren)) {
        ToggleNode(node);
        return;
    }
    if (onCheckBox && PressCheckBox(message, hitInfo)) return;

    // The level is taken anew with a plain press, or when nothing is selected. A press below the
    // rows uses the last visible node, and an empty tree gives -1.
    if ((root_->FirstChild && shiftEmpty) || SelectedCount() == 0) {
        PRamulNode levelNode = node ? node : LastVisibleNode();
        lastSelectionLevel_ = levelNode ? LevelOf(levelNode) : -1;
    }
    // A plain press on one of several selected rows must not reduce the selection yet, or dragging
    // them all would be impossible. MouseUpAt reduces it if the release arrives with this state
    // still set.
    if (shiftEmpty && multiSelect && !onCheckBox && isAnyHit && autoDrag && nodeSelected)
        ChangeTreeState(tsClearPending, {});  // the selection may be dragged; button up decides

    const bool bandMayStart = multiSelect && !selection.Contains(toDisableDrawSelection) && !fullRowDrag && !isLabelHit;
    if (bandMayStart) {
        // With the capture the band keeps receiving pointer moves outside the window, until
        // MouseUpAt lets it go.
        host_.SetCapture(true);
        AnchorSelectionBand(message.X, message.Y, shift.Contains(ssCtrl));
        drawSelShift_ = shift;
        ChangeTreeState(tsDrawSelPending, {});
    }

    const bool noPopupOrDrag =
        !autoDrag && !(HasTreeState(tsRightButtonDown) && HasPopupMenuAt(node, hitInfo.HitColumn, point));
    const bool clearsOnEmpty = multiSelect && !fullRowDrag && !isAnyHit && shiftEmpty;
    // A selected row keeps the whole selection while a drag or a menu may follow. With three rows
    // selected, a right press on one of them that has a menu leaves all three, so the menu can act
    // on them together.
    const bool clearsOnHit = isAnyHit && (!nodeSelected || noPopupOrDrag) && (!multiSelect || shiftEmpty);
    // The owner is asked before anything is cleared, so a refused focus change leaves the
    // selection as it was.
    if ((clearsOnEmpty || clearsOnHit) && RaiseFocusChanging(lastFocused, node, FocusedColumn(), newColumn)) {
        const bool keepOnly = node && (node->States.Contains(TRamulNodeState::vsSelected) ||
                                       (altPressed && hitInfo.HitColumn == Header().MainColumn() &&
                                        !hit.Contains(hiNowhere)));
        // A node that is to stay selected is put back after the clear, as the only one. Repaint
        // and change report follow only if more than one row was selected before, since otherwise
        // nothing was dropped.
        if (keepOnly) {
            const uint32_t before = SelectedCount();
            InternalClearSelection();
            InternalAddToSelection(&node, 1, true);
            if (before > 1) {
                host_.InvalidateAll();
                Change(nullptr);
            }
        } else if (!(hit.Contains(hiNowhere) && selection.Contains(toAlwaysSelectNode))) {
            // Skipped for a press in empty space when the tree must always keep a node selected.
            ClearSelection();
        }
    }

    // A press that may start a band ends here unless it hit a real cell, so drawing a band from
    // empty space does not move the focus.
    if (bandMayStart && !(isCellHit && !hit.Contains(hiNowhere))) return;
    lastClickPos_ = point;

    // Asked here as well, because the earlier question is put only when the selection was about to
    // be cleared.
    if (!isAnyHit || !RaiseFocusChanging(FocusedNode(), node, FocusedColumn(), newColumn)) return;
    if (columnChange) {
        host_.InvalidateAll();
        focusedColumn_ = newColumn;
    }
    if (nodeChange) FocusNode(node, false);
    // With a modifier in a multi-select tree the click extends or toggles the selection. Otherwise
    // the node is simply selected, and a plain click also makes it the new range anchor.
    if (multiSelect && !shiftEmpty) {
        HandleClickSelection(lastFocused, node, shift, autoDrag);
    } else {
        if (shiftEmpty) rangeAnchor_ = node;
        if (!node->States.Contains(TRamulNodeState::vsSelected)) AddToSelection(node);
    }
    // Scrolling and the event come after the selection is updated, so a handler sees the selection
    // that belongs to the new focus.
    if (columnChange || nodeChange) {
        ScrollNodeIntoView(FocusedNode(), selection.Contains(toCenterScrollIntoView),
                           !selection.Contains(toFullRowSelect));
        RaiseFocusChanged(FocusedNode(), FocusedColumn());
    }
    // The drag begins once the pointer moves past the desktop's threshold.
    const bool buttonDown = HasTreeState(tsLeftButtonDown) || HasTreeState(tsMiddleButtonDown) ||
                            HasTreeState(tsRightButtonDown);
    // A right press that will open a menu on release must not turn into a drag when the pointer
    // wobbles.
    const bool menuPress = HasTreeState(tsRightButtonDown) && HasPopupMenuAt(node, hitInfo.HitColumn, point);
    if (autoDrag && buttonDown && !menuPress)
        dragManager.Arm(*this, host_.ClientToScreen(point), host_.DragThreshold());
}

// Finishes what MouseDownAt left open, in order: the rubber band, the delayed clearing, the
// delayed toggle, the check box, and last the click events. Handlers of those events therefore see
// the selection and check states already settled.
void TBaseRamulTree::MouseUpAt(TShiftState keys, const THitInfo& hitInfo) {
    host_.SetCapture(false);
    if (HasTreeState(tsDrawSelPending) || HasTreeState(tsDrawSelecting)) {
        // A Ctrl press that grew into a band must not toggle the focused node as well, so the
        // toggle is dropped before it is looked at below.
        ChangeTreeState({}, tsToggleFocusedSelection);
        EndDrawSelection();
        host_.InvalidateAll();
    }
    PRamulNode focused = FocusedNode();
    if (HasTreeState(tsClearPending)) {
        // Read before the clear, which takes the selected flag off the node. The result is that
        // only the focused node stays selected.
        const bool wasSelected = focused && focused->States.Contains(TRamulNodeState::vsSelected);
        ClearSelection();
        if (wasSelected) AddToSelection(focused);
    }
    // Set by a Ctrl press on a node that could be dragged. Releasing over another node leaves the
    // selection alone, and so does toggling the last selected node when one must always stay
    // selected.
    if (HasTreeState(tsToggleFocusedSelection) && focused && hitInfo.HitNode == focused) {
        if (!focused->States.Contains(TRamulNodeState::vsSelected))
            AddToSelection(focused);
        else if (!(options_->SelectionOptions().Contains(toAlwaysSelectNode) && SelectedCount() == 1))
            RemoveFromSelection(focused);
        InvalidateNode(focused);
    }
    ChangeTreeState({}, TRamulTreeStates{tsToggleFocusedSelection, tsClearPending, tsDrawSelPending});
    StopAutoScroll();

    if (HasTreeState(tsMouseCheckPending)) {
        ChangeTreeState({}, tsMouseCheckPending);
        PRamulNode node = checkNode_;
        // Forgotten before CheckClick, so that code reached from there starts with no press
        // pending.
        checkNode_ = nullptr;
        if (node) {
            // Released outside the pressed node: the press is cancelled.
            if (node == hitInfo.HitNode && hitInfo.HitPositions.Contains(hiOnItem))
                CheckClick(node, pendingCheckState_);
            else
                node->CheckState = ReleasedCheckState(node->CheckState);
            InvalidateNode(node);
        }
    }
    if (clickIndex_ >= 0 && clickIndex_ == hitInfo.HitColumn) RaiseColumnClick(hitInfo.HitColumn, ModifiersOf(keys));
    if (hitInfo.HitNode) RaiseNodeClick(hitInfo);
}

// Events go out first; then one of splitter, check box or expansion takes the double click.
// Splitter and check box return, so they never toggle the node as well.
void TBaseRamulTree::MouseDblClickAt(const TRTMouseMessage& message, const THitInfo& hitInfo) {
    const THitPositions& hit = hitInfo.HitPositions;
    PRamulNode node = hitInfo.HitNode;
    const TShiftState shift = ModifiersOf(message.Keys);
    // Without columns every double click would name column -1.
    if (clickIndex_ >= 0 && clickIndex_ == hitInfo.HitColumn) RaiseColumnDblClick(hitInfo.HitColumn, shift);
    if (node) RaiseNodeDblClick(hitInfo);

    const TRamulTreeColumns& columns = Header().Columns();
    // Only fixed columns offer the row splitter here. With the option on, the double click is used
    // up even if the owner refuses, and a granted one puts the row back to the default height.
    if (hit.Contains(hiOnItem) && hitInfo.HitColumn >= 0 && columns.ColumnExists(hitInfo.HitColumn) &&
        columns[hitInfo.HitColumn].Fixed() && (hit.Contains(hiUpperSplitter) || hit.Contains(hiLowerSplitter))) {
        PRamulNode target = SplitterNode(hitInfo);
        if (target && !IsRoot(target) &&
            options_->MiscOptions().Contains(TRTMiscOption::toNodeHeightDblClickResize)) {
            if (RaiseNodeHeightDblClickResize(target, hitInfo.HitColumn, shift, {message.X, message.Y})) {
                SetNodeHeight(target, DefaultNodeHeight());
                host_.UpdateNow();
            }
            return;
        }
    }
    // The second press of a double click presses the box again.
    if (hit.Contains(hiOnItemCheckbox)) {
        PressCheckBox(message, hitInfo);
        return;
    }
    // On the expand button a double click always toggles. Elsewhere it needs the option and must
    // hit the label or an icon, or any part of the row with full row selection.
    if (!hit.Contains(hiOnItemButton)) {
        if (!options_->MiscOptions().Contains(TRTMiscOption::toToggleOnDblClick)) return;
        const bool onContent = hit.Contains(hiOnItemLabel) || hit.Contains(hiOnNormalIcon) || hit.Contains(hiOnStateIcon);
        if (!onContent && !(options_->SelectionOptions().Contains(toFullRowSelect) && node)) return;
    }
    if (node) ToggleNode(node);
}

// MouseDownAt calls this for a multi-select tree with a modifier held, after Alt and Meta are
// taken out. Shift, with or without Ctrl, selects from the range anchor and leaves it in place, so
// the next Shift click builds its range from the same node.
void TBaseRamulTree::HandleClickSelection([[maybe_unused]] PRamulNode lastFocused, PRamulNode newNode,
                                          TShiftState shift, bool dragPending) {
    const bool ctrl = shift.Contains(ssCtrl);
    const bool withShift = shift.Contains(ssShift);
    if (ctrl && withShift) {
        SelectRange(rangeAnchor_, newNode, true);
    } else if (ctrl) {
        // A Ctrl click makes its node the start of the next Shift range. Under the sibling
        // constraint the anchor stays where it was.
        if (!options_->SelectionOptions().Contains(toSiblingSelectConstraint)) rangeAnchor_ = newNode;
        if (dragPending)
            ChangeTreeState(tsToggleFocusedSelection, {});  // toggled at button up unless a drag starts
        else if (newNode->States.Contains(TRamulNodeState::vsSelected))
            RemoveFromSelection(newNode);
        else
            AddToSelection(newNode);
    } else if (withShift) {
        // Without an anchor yet, as before any plain click, the range starts at the first node.
        if (!rangeAnchor_) rangeAnchor_ = FirstNode();
        SelectRange(rangeAnchor_, newNode, false);
    } else {
        if (!newNode->States.Contains(TRamulNodeState::vsSelected)) {
            AddToSelection(newNode);
            InvalidateNode(newNode);
        }
        // This branch touches one node, already repainted, so it returns before the full repaint
        // that ranges and toggles need.
        rangeAnchor_ = newNode;
        return;
    }
    host_.InvalidateAll();
}

// Looks the menu up without showing it, so that MouseDownAt can tell beforehand whether a right
// press will lead to a menu.
bool TBaseRamulTree::HasPopupMenuAt(PRamulNode node, TColumnIndex column, const TTreePoint& p) {
    return FindNodePopupMenu(node, column, p) != TPopupMenuHandle::None;
}

// The point is in client coordinates and is converted only for display. Without a menu the shown
// state stays unset.
void TBaseRamulTree::ShowPopupMenu(PRamulNode node, TColumnIndex column, const TTreePoint& p) {
    const TPopupMenuHandle menu = FindNodePopupMenu(node, column, p);
    if (menu == TPopupMenuHandle::None) return;
    // The context-menu message that follows the button must not show a second menu.
    ChangeTreeState(tsPopupMenuShown, {});
    host_.PopupMenuAt(menu, host_.ClientToScreen(p));
}

}  // namespace quenvail::tree
