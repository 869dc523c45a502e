// The keyboard: navigation between nodes and columns (with Shift extending the selection
// from the range anchor), the commands — Escape, Space on check boxes, Ctrl+A, the keypad
// keys, the context-menu key — and the hand-over of other keys to the incremental search.

#include "platform/widgets/Widgets.DrawnControl.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/core/Ramulet.DragManager.h"

namespace quenvail::tree {

using enum TRamulTreeState;
using enum TRTSelectionOption;
using enum TShiftStateMember;
using namespace widgets::keys;

namespace {
// The numeric keypad's operator keys.
constexpr uint16_t kKeypadMultiply = 106, kKeypadAdd = 107, kKeypadSubtract = 109, kKeypadDivide = 111;
constexpr uint16_t kKeyA = 'A';

// The span from VK_PRIOR to VK_DOWN takes in Page Up, Page Down, End, Home and the four arrows,
// which have consecutive codes.
bool IsNavigationKey(uint16_t key) {
    return key == VK_BACK || key == VK_TAB || (key >= VK_PRIOR && key <= VK_DOWN);
}
}  // namespace

// Without a handler the key goes ahead. A false result makes KeyDownAt drop the key before any
// built-in handling.
bool TBaseRamulTree::RaiseKeyAction(uint16_t& charCode, TShiftState& shift) {
    bool doDefault = true;
    if (OnKeyAction) OnKeyAction(this, charCode, shift, doDefault);
    return doDefault;
}

// The order matters: Escape for a running drag comes before the owner's handler, and the handler
// comes before a pending check box press is cancelled. A key the handler swallows therefore leaves
// that press pending.
void TBaseRamulTree::KeyDownAt(uint16_t charCode, TShiftState shift) {
    // Escape calls off a drag this tree started.
    if (charCode == VK_ESCAPE && TTreeDragManager::Instance().Dragging() && TTreeDragManager::Instance().Armed(this)) {
        TTreeDragManager::Instance().Cancel();
        return;
    }
    // Meta is taken out so that the later tests for an empty or exact modifier set treat a key
    // pressed with it like the bare key.
    shift = ModifiersOf(shift) - TShiftState{ssMeta};
    if (!RaiseKeyAction(charCode, shift)) return;
    // Another key cancels a Space press on a check box.
    if (HasTreeState(tsKeyCheckPending) && charCode != VK_SPACE) {
        ChangeTreeState({}, tsKeyCheckPending);
        if (PRamulNode node = checkNode_) {
            checkNode_ = nullptr;
            // The box returns to its unpressed look without CheckClick, so the state waiting in
            // pendingCheckState_ is never applied. The key that interrupted the press is then
            // handled as usual.
            node->CheckState = ReleasedCheckState(node->CheckState);
            InvalidateNode(node);
        }
    }
    if (IsNavigationKey(charCode) && root_->FirstChild)
        NavigationKey(charCode, shift);
    else
        CommandKey(charCode, shift);
}

// Finds the outermost column that the owner lets the focus enter, trying the next one inwards
// after each refusal. True with NoColumn means there are no columns and the row move may go ahead;
// false means every candidate was refused or none is visible, and the caller gives up the key.
bool TBaseRamulTree::EdgeColumn(bool home, TColumnIndex& column) {
    column = NoColumn;
    const TRamulTreeColumns& columns = Header().Columns();
    if (!Header().ColumnsPresent()) return true;
    // In right-to-left reading the display order runs the other way.
    const bool fromFirst = home != UseRightToLeftReading();
    for (column = fromFirst ? columns.FirstVisibleColumn() : columns.LastVisibleColumn(); column >= 0;
         column = fromFirst ? columns.NextVisibleColumn(column) : columns.PreviousVisibleColumn(column)) {
        if (RaiseFocusChanging(FocusedNode(), FocusedNode(), FocusedColumn(), column)) return true;
    }
    return false;
}

// Moves by as many columns as fit beside the fixed area. With a client width of 300, a fixed area
// of 50 and following columns of 100 each, the sums run 150, 250, 350, so the focus moves two
// columns. If even the next one is too wide, the current column is returned.
TColumnIndex TBaseRamulTree::PageColumn(bool forward) const {
    const TRamulTreeColumns& columns = Header().Columns();
    TColumnIndex column = FocusedColumn() >= 0 ? FocusedColumn() : columns.FirstVisibleColumn();
    if (column < 0) return column;
    int64_t width = columns.FixedAreaWidth();
    for (;;) {
        const TColumnIndex next = forward ? columns.NextVisibleColumn(column) : columns.PreviousVisibleColumn(column);
        if (next < 0 || columns[next].Fixed()) break;
        width += columns[next].Width();
        if (width >= ClientWidth()) break;
        column = next;
    }
    return column;
}

// Works in three stages: the flags and the old focus are recorded, the switch moves focus or
// scroll offset, and the tail brings the selection into line with where the focus ended up. A case
// that breaks still runs the tail; only a refused Home or End returns before it.
void TBaseRamulTree::NavigationKey(uint16_t key, TShiftState shift) {
    const auto selection = options_->SelectionOptions();
    const bool grid = options_->MiscOptions().Contains(TRTMiscOption::toGridExtensions);
    const bool multiSelect = selection.Contains(toMultiSelect);
    const bool withShift = shift.Contains(ssShift), ctrl = shift.Contains(ssCtrl), alt = shift.Contains(ssAlt);
    const bool extend = withShift && multiSelect;
    // These keys can jump over many rows, so the tail has to treat the whole stretch from the old
    // focus to the new one. Up and Down move one row and adjust the selection in stepTo; Left may
    // set this flag later.
    bool pageRange = extend && (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME);
    // Taken before anything moves, because the count may already have dropped to one by the time
    // the repaint is decided.
    const bool repaintAll = pageRange || SelectedCount() > 1;
    // Decides whether the old selection gives way to the new focus. Shift+Down extends the
    // selection in a multi-select tree but replaces it in a single-select one, where multiSelect
    // is false.
    const bool clearAfter = shift.Empty() || (grid && !withShift) || !multiSelect || key == VK_BACK || key == VK_TAB;
    const PRamulNode before = FocusedNode();
    PRamulNode lastFocused = before;
    if (!lastFocused && !shift.Empty()) lastFocused = FirstVisibleNode();
    // A range needs a fixed end before the first Shift key, so a missing anchor is taken from the
    // selection, or else from the first node.
    if (!rangeAnchor_) rangeAnchor_ = SelectedCount() > 0 ? FirstSelectedNode() : FirstNode();
    const int32_t dir = UseRightToLeftReading() ? -1 : 1;
    const TRamulTreeColumns& columns = Header().Columns();
    const auto rowStep = static_cast<int32_t>(DefaultNodeHeight());
    // Without a visible column there is no mean width, and the indent serves as the step so that
    // the tree can still scroll.
    const auto sidewaysStep = [&] {
        const int32_t mean = columns.MeanVisibleWidth();
        return mean > 0 ? mean : static_cast<int32_t>(Indent());
    };
    // Up and Down: a step to the target, dropping the row left behind when it leaves the range.
    const auto stepTo = [&](PRamulNode target, bool leavingAfterAnchor) {
        if (!target) {
            if (FocusedNode()) InvalidateNode(FocusedNode());
            return;
        }
        // The row left behind is dropped only when the step moves towards the anchor. With the
        // anchor on row 3 and the focus on row 5, Shift+Up removes row 5 from the selection; with
        // the focus on row 2 nothing is removed and the tail adds row 1.
        if (extend && lastFocused && FocusedNode() && rangeAnchor_) {
            const int32_t order = CompareNodePositions(lastFocused, rangeAnchor_);
            if (leavingAfterAnchor ? order > 0 : order < 0) RemoveFromSelection(FocusedNode());
        }
        if (FocusedColumn() < 0) focusedColumn_ = Header().MainColumn();
        SetFocusedNode(target);
    };

    switch (key) {
        case VK_HOME:
        case VK_END: {
            const bool home = key == VK_HOME;
            TColumnIndex column;
            if (!EdgeColumn(home, column)) return;
            // Plain Ctrl without grid behaviour scrolls only and leaves the focus alone. Further
            // modifiers, or the grid option, go to the focus branch.
            if (shift == TShiftState{ssCtrl} && !grid) {
                ScrollNodeIntoView(home ? FirstVisibleNode() : LastVisibleNode(),
                                   selection.Contains(toCenterScrollIntoView), true);
                SetOffsetX(home && dir > 0 ? 0 : -static_cast<int32_t>(RangeX()));
            } else {
                // In a grid, Home and End move within the row, and Ctrl adds the move to the first
                // or last row. Full row selection leaves the focused column as it is.
                if (!grid || ctrl) SetFocusedNode(home ? FirstVisibleNode() : LastVisibleNode());
                if (grid && !selection.Contains(toFullRowSelect)) SetFocusedColumn(column);
            }
            break;
        }
        case VK_PRIOR:
        case VK_NEXT: {
            const bool down = key == VK_NEXT;
            // Four meanings share the page keys: Shift with Ctrl scrolls sideways, Shift with Alt
            // moves the focused column, Ctrl scrolls vertically, and the rest move the focused
            // row. Offsets fall as the view moves down or right, hence the minus for Page Down.
            if (withShift && ctrl) {
                SetOffsetX(OffsetX() + (down ? -ClientWidth() : ClientWidth()));
            } else if (withShift && alt) {
                SetFocusedColumn(PageColumn(down));
            } else if (ctrl) {
                SetOffsetY(OffsetY() + (down ? -ClientHeight() : ClientHeight()));
            } else {
                PRamulNode node = FocusedNode() ? FocusedNode() : (down ? LastVisibleNode() : FirstVisibleNode());
                int64_t sum = 0;
                // With rows 20 high and a client height of 100, the loop takes four steps: at a
                // sum of 80 the next test is 100 < 100, which fails. At either end of the tree it
                // stops on the outermost visible row.
                while (node && sum + NodeHeight(node) < ClientHeight()) {
                    PRamulNode next = down ? NextVisibleNode(node) : PreviousVisibleNode(node);
                    if (!next) break;
                    // Sum is the distance between the tops of the starting row and the current
                    // one. Going down, that grows by the row being left; going up, by the row
                    // being reached.
                    sum += NodeHeight(down ? node : next);
                    node = next;
                }
                if (node) SetFocusedNode(node);
            }
            break;
        }
        case VK_UP:
            if (ctrl)
                SetOffsetY(OffsetY() + rowStep);
            else
                stepTo(FocusedNode() ? PreviousVisibleNode(FocusedNode()) : LastVisibleNode(), true);
            break;
        case VK_DOWN:
            if (ctrl)
                SetOffsetY(OffsetY() - rowStep);
            else
                stepTo(FocusedNode() ? NextVisibleNode(FocusedNode()) : FirstVisibleNode(), false);
            break;
        case VK_LEFT:
        case VK_RIGHT: {
            const bool left = key == VK_LEFT;
            if (ctrl) {
                SetOffsetX(OffsetX() + (left ? dir : -dir) * sidewaysStep());
                break;
            }
            // With cell focus in a grid the arrows go from column to column, and neither expand
            // nor collapse nodes. At the outermost column the focus stays.
            if (selection.Contains(toExtendedFocus) && grid) {
                const TColumnIndex column = left ? columns.PreviousVisibleColumn(FocusedColumn(), true)
                                                 : columns.NextVisibleColumn(FocusedColumn(), true);
                if (column >= 0) SetFocusedColumn(column);
                break;
            }
            PRamulNode focused = FocusedNode();
            const bool expanded = focused && focused->States.Contains(TRamulNodeState::vsExpanded);
            // Left collapses an expanded node and Right expands a collapsed one. When there is
            // nothing to toggle, or a modifier is held, the keys move to the parent or the first
            // visible child instead.
            if (focused && focused->States.Contains(TRamulNodeState::vsHasChildren) && shift.Empty() &&
                expanded == left) {
                ToggleNode(focused);
            } else if (!focused) {
                SetFocusedNode(FirstVisibleNode());
            } else if (left) {
                PRamulNode parent = focused->Parent;
                if (IsRoot(parent)) break;
                // Between the first visible child and its parent no other row lies, so dropping
                // the child is enough when the range shrinks. From a later child the move passes
                // over siblings, and the whole stretch goes through the range toggle in the tail.
                if (extend) {
                    if (FirstVisibleChildNode(parent) != focused)
                        pageRange = true;
                    else if (rangeAnchor_ && CompareNodePositions(parent, rangeAnchor_) > 0)
                        RemoveFromSelection(focused);
                }
                SetFocusedNode(parent);
            } else {
                PRamulNode child = FirstVisibleChildNode(focused);
                if (!child) break;
                // The child lies nearer to an anchor further down than its parent does, so the
                // parent leaves the range. With the anchor on row 5, a move from row 2 to its
                // child on row 3 drops row 2.
                if (extend && rangeAnchor_ && CompareNodePositions(child, rangeAnchor_) < 0)
                    RemoveFromSelection(focused);
                SetFocusedNode(child);
            }
            break;
        }
        // During a search Backspace shortens the text, so the key only opens the way for
        // KeyPressAt, which brings the character. Otherwise it moves to the parent, and a
        // top-level node stays put.
        case VK_BACK:
            if (HasTreeState(tsIncrementalSearching)) {
                ChangeTreeState(tsIncrementalSearchPending, {});
            } else if (FocusedNode() && !IsRoot(FocusedNode()->Parent)) {
                SetFocusedNode(FocusedNode()->Parent);
            }
            break;
        case VK_TAB: {
            if (!selection.Contains(toExtendedFocus) || !Header().ColumnsPresent()) break;
            PRamulNode node = FocusedNode();
            TColumnIndex column = FocusedColumn();
            // Every candidate cell after the focused one until the owner accepts one.
            while (node) {
                column = withShift ? columns.PreviousVisibleColumn(column, true) : columns.NextVisibleColumn(column, true);
                if (column < 0) {
                    node = withShift ? PreviousVisibleNode(node) : NextVisibleNode(node);
                    column = withShift ? columns.LastVisibleColumn(true) : columns.FirstVisibleColumn(true);
                    if (!node || column < 0) break;
                }
                if (RaiseFocusChanging(FocusedNode(), node, FocusedColumn(), column)) {
                    SetFocusedNodeAndColumn(node, column);
                    break;
                }
            }
            break;
        }
        default: break;
    }

    // Read again from the tree, so that the selection follows the focus actually reached and not
    // the one the key aimed for.
    const PRamulNode focused = FocusedNode();
    const bool moved = focused != before;
    bool cleared = false;
    // A key that moved nothing while exactly one row is selected leaves the selection untouched,
    // which spares a pointless clear and reselect.
    if (clearAfter && (moved || SelectedCount() != 1)) {
        ClearSelection();
        cleared = true;
    }
    // Only an unmodified key moves the anchor. Successive Shift keys thus keep extending or
    // shrinking the range from the same row.
    if (shift.Empty()) {
        rangeAnchor_ = focused;
        lastSelectionLevel_ = focused ? LevelOf(focused) : -1;
    }
    if (focused) {
        if (pageRange) ToggleRangeSelection(lastFocused, focused);
        // Comes after the range toggle, so the focused row is put into the selection whatever the
        // toggle did to it.
        if (moved || cleared) AddToSelection(focused);
    }
    if (repaintAll) host_.InvalidateAll();
}

// Expects a focused node, which CommandKey has checked. The press changes only the look of the
// box; KeyUpAt applies the new state when Space is released. A held Space sends repeated
// key-downs, and the pending state makes these return at once.
void TBaseRamulTree::PressCheckBoxByKey() {
    PRamulNode node = FocusedNode();
    if (HasTreeState(tsKeyCheckPending) || HasTreeState(tsMouseCheckPending) ||
        node->States.Contains(TRamulNodeState::vsDisabled))
        return;
    // Worked out before the press overwrites CheckState with its pressed form.
    TCheckState newState = NextCheckState(node->CheckType, node->CheckState);
    if (!RaiseChecking(node, newState)) return;
    ChangeTreeState(tsKeyCheckPending, {});
    checkNode_ = node;
    pendingCheckState_ = newState;
    node->CheckState = PressedCheckState(node->CheckState);
    InvalidateNode(node);
}

// Handles commands directly and marks keys that may carry text with tsIncrementalSearchPending.
// KeyPressAt accepts a character only under that mark, so the character of a key used as a command
// never reaches the search.
void TBaseRamulTree::CommandKey(uint16_t key, TShiftState shift) {
    const bool ctrl = shift.Contains(ssCtrl), alt = shift.Contains(ssAlt);
    const bool searching = HasTreeState(tsIncrementalSearching);
    const auto leaveForSearch = [&] { ChangeTreeState(tsIncrementalSearchPending, {}); };
    const bool reverseHotKey = options_->MiscOptions().Contains(TRTMiscOption::toReverseFullExpandHotKey);
    PRamulNode focused = FocusedNode();
    switch (key) {
        case VK_ESCAPE:
            if (HasTreeState(tsDrawSelPending) || HasTreeState(tsDrawSelecting)) {
                EndDrawSelection();
                host_.InvalidateAll();
            }
            break;
        case VK_SPACE:
            if (options_->MiscOptions().Contains(TRTMiscOption::toCheckSupport) && focused &&
                focused->CheckType != TCheckType::ctNone)
                PressCheckBoxByKey();
            else
                leaveForSearch();
            break;
        case kKeyA:
            if (ctrl)
                SelectAll(true);
            else
                leaveForSearch();
            break;
        case kKeypadAdd:
        case kKeypadSubtract: {
            const bool add = key == kKeypadAdd;
            // While a search runs, the keypad operators count as text, so that a node whose name
            // contains a plus or a minus can be typed.
            if (searching) {
                leaveForSearch();
            } else if (ctrl) {
                if (shift.Contains(ssShift) && !reverseHotKey)
                    add ? FullExpand() : FullCollapse();
                else if (add)
                    Header().AutoFitColumns(TRamulAutoFitType::smaUseColumnOption);
                else
                    Header().RestoreAllWidths();
            } else if (focused && focused->States.Contains(TRamulNodeState::vsExpanded) != add) {
                // Plus acts on a node that is not expanded and minus on an expanded one, so
                // repeating the key does not flip the node back.
                ToggleNode(focused);
            }
            break;
        }
        case kKeypadMultiply:
        case kKeypadDivide:
            if (searching)
                leaveForSearch();
            else if (focused)
                key == kKeypadMultiply ? FullExpand(focused) : FullCollapse(focused);
            break;
        case VK_APPS:
            if (focused) {
                const TTreeRect r = GetDisplayRect(focused, FocusedColumn(), true);
                int32_t width = r.Right - r.Left;
                const TColumnIndex column = FocusedColumn();
                const int32_t limit = Header().Columns().ColumnExists(column) ? Header().Columns()[column].Width()
                                                                              : ClientWidth();
                // Text wider than its column would push the middle, and with it the menu, out of
                // the cell. With a width of 300 in a column of 100, the menu opens 50 pixels from
                // the left edge.
                if (width > limit) width = limit;
                ShowPopupMenu(focused, column, {r.Left + width / 2, (r.Top + r.Bottom) / 2});
            } else {
                ShowPopupMenu(nullptr, FocusedColumn(), {-1, -1});
            }
            break;
        case VK_F1:
            if (OnGetHelpContext) {
                int32_t context = 0;
                const TColumnIndex column = FocusedColumn() < 0 ? 0 : FocusedColumn();
                // Asks for the focused node first and then for each ancestor until one yields a
                // context. The tree's own context comes last, and zero there shows no help.
                for (PRamulNode node = focused; node && !IsRoot(node) && context == 0; node = node->Parent)
                    OnGetHelpContext(this, node, column, context);
                if (context == 0) context = helpContext_;
                if (context != 0) host_.ShowHelp(context);
            }
            break;
        // Ctrl and Alt must be both up or both down: plain and AltGr characters may go to the
        // search, while Ctrl or Alt alone may not. Codes below 32 are left out.
        default:
            // AltGr arrives as Ctrl with Alt.
            if (alt == ctrl && key >= 32) leaveForSearch();
            break;
    }
}

// Releasing Space completes the press begun in PressCheckBoxByKey. The click counts only if the
// focus is still on the pressed node; otherwise the box just returns to its unpressed look.
void TBaseRamulTree::KeyUpAt(uint16_t charCode, TShiftState /*shift*/) {
    if (charCode == VK_TAB) {
        EnsureFocusedNode();
    } else if (charCode == VK_SPACE && HasTreeState(tsKeyCheckPending)) {
        ChangeTreeState({}, tsKeyCheckPending);
        PRamulNode node = checkNode_;
        // Cleared before CheckClick runs, so that code reached from there finds no press pending.
        checkNode_ = nullptr;
        if (!node) return;
        if (node == FocusedNode())
            CheckClick(node, pendingCheckState_);
        else
            node->CheckState = ReleasedCheckState(node->CheckState);
        InvalidateNode(node);
    }
}

// Comes after KeyDownAt, which sets the pending mark. The mark is cleared once the character is
// used, so each marked key press admits one character.
void TBaseRamulTree::KeyPressAt(char32_t character) {
    if (!HasTreeState(tsIncrementalSearchPending)) return;
    IncrementalSearchKey(character);
    ChangeTreeState({}, tsIncrementalSearchPending);
}

}  // namespace quenvail::tree
