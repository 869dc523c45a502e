// The header's mouse behaviour: the hot and pressed columns, clicks with the click sort and
// check boxes, the column edges, width and height tracking, double-click resizing, column
// drag and drop and the context menu, as one state machine over the tree's messages.

#include <algorithm>
#include <cstdlib>

#include "tree/core/Ramulet.Core.Header.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

namespace {
using enum TRTHeaderState;
using enum TRTMessageKind;

// The six states of a mouse gesture: each armed state is set by the press, its partner by a later
// move. AnyMouseState tests for them and LeftButtonUp takes them all away at once. Recomputing is
// also a header state but no gesture, so it must stay out of this set or a button release would
// clear it.
constexpr TRTHeaderStates kMouseStates{DragArmed,        DragActive,    WidthTrackArmed,
                                       WidthTracking,    HeightTrackArmed, HeightTracking};

// The right and bottom edges lie outside: a box from 10 to 20 holds 10 to 19, so two boxes that
// touch never both claim a point.
bool Inside(const TTreeRect& r, TTreePoint p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }
}  // namespace

// ---- Hot, pressed and clicked columns -------------------------------------------------------

bool TRamulTreeColumns::TrackHoverColumn(TTreePoint p) {
    // The upper half of a header with a group row belongs to the groups: at height 40, y from 0 to
    // 19 has no hot column. The return value says whether the hot column changed, and the move
    // handler then repaints the whole header.
    if (header_.HasGroupRow() && p.Y >= 0 && p.Y < header_.Height() / 2) {
        const bool changed = HoverColumn != NoColumn;
        header_.InvalidateHeaderCell(HoverColumn, false);
        HoverColumn = NoColumn;
        return changed;
    }
    p.Y += header_.Height();
    TColumnIndex column = ColumnAtPoint(p, true);
    // Every negative answer becomes NoColumn, so a move between two places without a column does
    // not count as a change.
    if (column < 0) column = NoColumn;
    if (column == HoverColumn) return false;
    header_.InvalidateHeaderCell(HoverColumn, false);
    HoverColumn = column;
    header_.InvalidateHeaderCell(HoverColumn, false);
    return true;
}

// Returns the column under the point even when that column refuses clicks; only PressedColumn
// depends on coAllowClick and coEnabled. The caller arms dragging from the returned column, so a
// column that cannot be clicked can still be dragged.
TColumnIndex TRamulTreeColumns::PickPressedColumn(TTreePoint p) {
    if (header_.HasGroupRow() && p.Y >= 0 && p.Y < header_.Height() / 2) return NoColumn;
    const TColumnIndex column = ColumnAtPoint(p, true);
    if (ColumnExists(column) && column != PressedColumn) {
        const TRamulTreeColumn& c = *items_[static_cast<size_t>(column)];
        if (c.Options().Contains(TRTColumnOption::coAllowClick) && c.Options().Contains(TRTColumnOption::coEnabled)) {
            header_.InvalidateHeaderCell(PressedColumn, false);
            PressedColumn = column;
            // Remembers that the press began on the check box. It needs all three: a box that is
            // laid out, the point inside it, and the column's own CheckBox setting.
            CheckBoxHit = c.CheckShown && Inside(c.CheckRect, p) && c.CheckBox();
            header_.InvalidateHeaderCell(PressedColumn, false);
        }
    }
    return column;
}

// A left release comes with force off, so it counts only on the column that took the press. Right
// and middle clicks set no PressedColumn and pass force to be accepted on any column that allows
// clicks. Otherwise the hit is reported with NoColumn, and the owner still gets its event.
void TRamulTreeColumns::ProcessHeaderClick(TTreePoint p, TMouseButton button, TShiftState shift, bool force,
                                           bool dblClick) {
    TBaseRamulTree* tree = header_.tree_;
    const TColumnIndex column = ColumnAtPoint(p, true);
    TRTHeaderHitInfo hit;
    hit.X = p.X;
    hit.Y = p.Y;
    hit.Button = button;
    hit.Shift = shift;
    if (dblClick) hit.Shift.Include(TShiftStateMember::ssDouble);
    const TColumnIndex before = ClickColumn;
    if (ColumnExists(column) && items_[static_cast<size_t>(column)]->Options().Contains(TRTColumnOption::coAllowClick) &&
        (column == PressedColumn || force)) {
        TRamulTreeColumn& c = *items_[static_cast<size_t>(column)];
        ClickColumn = column;
        hit.Column = column;
        hit.HitPosition = TRTHeaderHitPosition::hhiOnColumn;
        if (c.CheckShown && Inside(c.CheckRect, p)) {
            hit.HitPosition.Include(TRTHeaderHitPosition::hhiOnIcon);
            if (c.CheckBox()) {
                hit.HitPosition.Include(TRTHeaderHitPosition::hhiOnCheckbox);
                // Only the left button moves the check state on; the other buttons just report
                // hhiOnCheckbox to the owner.
                if (button == TMouseButton::mbLeft && tree) c.SetCheckState(tree->NextCheckState(c.CheckType(), c.CheckState()));
            }
        }
    } else {
        ClickColumn = NoColumn;
        hit.Column = NoColumn;
        hit.HitPosition = TRTHeaderHitPosition::hhiNoWhere;
    }
    // A click on the check box changes the check and must not sort as well. The sort runs before
    // the click event, so the owner's handler already sees the new sort column and direction.
    if (header_.options_.Contains(TRTHeaderOption::hoHeaderClickAutoSort) && button == TMouseButton::mbLeft &&
        !dblClick && !hit.HitPosition.Contains(TRTHeaderHitPosition::hhiOnCheckbox) && hit.Column >= 0)
        header_.SortByClick(hit.Column);
    if (tree) {
        if (dblClick && tree->OnHeaderDblClick) tree->OnHeaderDblClick(&header_, hit);
        else if (!dblClick && tree->OnHeaderClick) tree->OnHeaderClick(&header_, hit);
    }
    if (hit.Column >= 0) header_.InvalidateHeaderCell(hit.Column, false);
    // ClickColumn and hit.Column are set alike above, so they differ here only if something called
    // since then changed one of them. The second test repaints a newly clicked column.
    if (ClickColumn != hit.Column || (before != ClickColumn && ClickColumn >= 0))
        header_.InvalidateHeaderCell(ClickColumn, false);
}

// A click on the sort column turns its direction round: Descending becomes Ascending, anything
// else Descending. A click on another column starts with that column's default direction. The
// fields are written directly, so nothing sorts before both are set.
void TRTHeader::SortByClick(TColumnIndex column) {
    if (column == sortColumn_) {
        sortDirection_ =
            sortDirection_ == TSortDirection::sdDescending ? TSortDirection::sdAscending : TSortDirection::sdDescending;
    } else {
        InvalidateHeaderCell(sortColumn_, false);
        sortColumn_ = column;
        sortDirection_ = (*columns_)[column].DefaultSortDirection();
    }
    // Column and direction change together: one sort.
    InvalidateHeaderCell(NoColumn, false);
    SortIfAutoSorting();
}

// ---- Edges --------------------------------------------------------------------------------------

bool TRTHeader::FindSplitterColumn(TTreePoint p) {
    // Cleared first, so a miss leaves no column from an earlier search. A hit is handed on through
    // TrackColumn and trackStartPoint_, not only through the return value, so calling this during
    // a width drag would overwrite the drag's own data.
    columns_->TrackColumn = NoColumn;
    if (!ColumnsPresent() || !tree_) return false;
    const int64_t offset = tree_->EffectiveOffsetX();
    const std::vector<TColumnIndex>& table = columns_->PositionTable();
    if (!tree_->UseRightToLeftAlignment()) {
        // The right end of the content in client coordinates; the loop walks back from it by the
        // visible widths. Widths 100, 80 and 60 scrolled by 50 give edges at 190, 130 and 50. If
        // the first column is fixed, adding the offset back puts its edge at 100.
        int64_t edge = int64_t{tree_->RangeX()} - offset;
        const int32_t fixedWidth = columns_->FixedAreaWidth();
        // From the right end, so where the zones of narrow columns overlap the rightmost one wins.
        // A column of width 0 shares its edge with the column before it and can still be pulled
        // open.
        for (auto it = table.rbegin(); it != table.rend(); ++it) {
            const TRamulTreeColumn& c = (*columns_)[*it];
            if (!c.Visible()) continue;
            const int64_t right = edge + (c.Fixed() ? offset : 0);
            // The zone reaches further to the right of the edge than to the left: an edge at 190
            // is caught from 188 to 194.
            const bool zone = p.X > right - 3 && p.X < right + 5;
            // The edge of a scrolling column can lie underneath the fixed area; there the fixed
            // columns cover it and it must not be caught.
            if (zone && (c.Fixed() || p.X > fixedWidth) && columns_->CanResizeColumnAt(p, *it)) {
                columns_->TrackColumn = *it;
                // The start point keeps the column's left edge, not the pointer, so the new width
                // is simply pointer minus start. A right edge at 190 and a width of 60 give 130; a
                // pointer at 200 then means width 70.
                trackStartPoint_ = {static_cast<int32_t>(right - c.Width()), p.Y};
                return true;
            }
            edge -= c.Width();
        }
        return false;
    }
    const int64_t clientWidth = tree_->ClientWidth(), range = tree_->RangeX();
    // Right to left, content narrower than the window sits at the right end: a client width of 400
    // and a range of 240 put the first left edge at 160. Wider content starts at minus the scroll
    // offset.
    int64_t edge = -offset + (range < clientWidth ? clientWidth - range : 0);
    for (TColumnIndex index : table) {
        const TRamulTreeColumn& c = (*columns_)[index];
        if (!c.Visible()) continue;
        const int64_t left = edge + (c.Fixed() ? offset : 0);
        // The mirrored zone, since a column is now resized at its left edge: an edge at 160 is
        // caught from 156 to 162.
        if (p.X > left - 5 && p.X < left + 3 && columns_->CanResizeColumnAt(p, index)) {
            columns_->TrackColumn = index;
            // Here the start point is the column's right edge, the side that stays put; the move
            // handler subtracts the other way round to match.
            trackStartPoint_ = {static_cast<int32_t>(left + c.Width()), p.Y};
            return true;
        }
        edge += c.Width();
    }
    return false;
}

// Besides answering, this leaves the found column in TrackColumn, which the press and double-click
// handlers read straight afterwards.
bool TRTHeader::OnColumnEdge(TTreePoint p) {
    if (!options_.Contains(TRTHeaderOption::hoColumnResize) || !FindSplitterColumn(p)) return false;
    if (PointInHeader(p)) return true;
    // Below the header only the boundary of the fixed area can be dragged.
    const TColumnIndex tracked = columns_->TrackColumn;
    // The boundary is the edge of a fixed column whose next visible column scrolls. It can be
    // caught down to the end of the rows, not in the empty space below them.
    const TColumnIndex next = columns_->NextVisibleColumn(tracked);
    const bool boundary = (*columns_)[tracked].Fixed() && next >= 0 && !(*columns_)[next].Fixed() &&
                          int64_t{p.Y} <= int64_t{tree_->RangeY()};
    // A splitter that was found but may not be used here is taken back, so TrackColumn never names
    // a column when the answer is no.
    if (!boundary) columns_->TrackColumn = NoColumn;
    return boundary;
}

bool TRTHeader::CanResizeHeight(TTreePoint p) {
    // The option is only the starting value: the owner's event can refuse the resize or allow it
    // with the option off.
    bool allowed = options_.Contains(TRTHeaderOption::hoHeightResize);
    if (tree_ && tree_->OnCanSplitterResizeHeader) tree_->OnCanSplitterResizeHeader(this, p, allowed);
    return allowed;
}

bool TRTHeader::AnyMouseState() const { return states_.ContainsAny(kMouseStates); }

// ---- Mouse moves -----------------------------------------------------------------------------------

bool TRTHeader::HandleHeaderMouseMove(const TRTMouseMessage& message, TShiftState shift) {
    TTreePoint p{message.X, message.Y};
    // The first move after the press only turns armed into tracking. A press and release without a
    // move therefore changes no width and raises no event for the end of tracking.
    if (states_.Contains(WidthTrackArmed)) {
        states_.Exclude(WidthTrackArmed);
        states_.Include(WidthTracking);
        return true;
    }
    if (states_.Contains(HeightTrackArmed)) {
        states_.Exclude(HeightTrackArmed);
        states_.Include(HeightTracking);
        return true;
    }
    if (states_.Contains(WidthTracking)) {
        const TColumnIndex tracked = columns_->TrackColumn;
        // The column may have been deleted since the press, and the owner's handler may delete it
        // too, so its existence is tested before the event and again after it.
        bool allowed = columns_->ColumnExists(tracked);
        if (allowed && tree_->OnColumnWidthTracking)
            tree_->OnColumnWidthTracking(this, tracked, shift, trackStartPoint_, p, allowed);
        if (allowed && columns_->ColumnExists(tracked)) {
            const bool rightToLeft = tree_->UseRightToLeftAlignment();
            const int32_t newWidth = rightToLeft ? trackStartPoint_.X - p.X : p.X - trackStartPoint_.X;
            const TColumnIndex next =
                rightToLeft ? columns_->PreviousVisibleColumn(tracked) : columns_->NextVisibleColumn(tracked);
            TRamulTreeColumn& c = (*columns_)[tracked];
            // The auto-size column gets whatever width the others leave, so a width set on it
            // directly would not last. At or beyond its own limits, or without a resizable
            // neighbour, the ordinary path is taken.
            if (options_.Contains(TRTHeaderOption::hoAutoResize) && tracked == autoSizeIndex_ && next >= 0 &&
                (*columns_)[next].Options().Contains(TRTColumnOption::coResizable) && c.MinWidth() < newWidth &&
                newWidth < c.MaxWidth()) {
                // The auto-size column's edge moves its neighbour; the fit takes the rest.
                TRamulTreeColumn& n = (*columns_)[next];
                // The neighbour changes by the opposite amount: the column going from 100 to 120
                // takes a neighbour of 80 down to 60.
                n.SetWidth(n.Width() - (newWidth - c.Width()));
            } else {
                c.SetWidth(newWidth);
            }
        }
        return true;
    }
    if (states_.Contains(HeightTracking)) {
        // From here p.Y is the distance from the header's lower edge, which is also what the owner
        // is given. At height 30 a pointer at 45 gives 15, and the new height is 45.
        p.Y -= height_;
        bool allowed = true;
        if (tree_->OnHeaderHeightTracking) tree_->OnHeaderHeightTracking(this, p, shift, allowed);
        if (allowed) SetHeight(height_ + p.Y);
        return true;
    }
    // Until the pointer passes the threshold this is still a click in the making. With a threshold
    // of 4, moving 4 pixels keeps it armed and 5 starts the drag. A refusal by the owner also
    // leaves it armed, so the owner is asked again on the next move.
    if (states_.Contains(DragArmed)) {
        const TTreePoint screen = tree_->Host().ClientToScreen(p);
        bool allowed = options_.Contains(TRTHeaderOption::hoDrag);
        if (allowed && tree_->OnHeaderDragging) tree_->OnHeaderDragging(this, columns_->PressedColumn, allowed);
        const int32_t threshold = tree_->Host().DragThreshold();
        if (!allowed || (std::abs(screen.X - dragStartPoint_.X) <= threshold &&
                         std::abs(screen.Y - dragStartPoint_.Y) <= threshold))
            return false;
        InvalidateHeaderCell(columns_->PressedColumn, false);
        // With no pressed column left, the release that ends the drag is not taken for a click.
        columns_->PressedColumn = columns_->HoverColumn = NoColumn;
        TTreePoint start = tree_->Host().ScreenToClient(dragStartPoint_);
        // The dragged column is the one under the press, as the pointer may already be over its
        // neighbour when the threshold is passed.
        columns_->DragColumn = columns_->ColumnAtPoint(start, true);
        columns_->DropColumn = NoColumn;
        tree_->Host().SetCursor(TTreeCursor::crDrag);
        states_.Exclude(DragArmed);
        states_.Include(DragActive);
        return true;
    }
    if (states_.Contains(DragActive)) {
        const TTreePoint q{p.X, p.Y + height_};
        const TColumnIndex target = columns_->ColumnAtPoint(q, true);
        // InvalidColumn leaves the last drop mark standing, while NoColumn takes it away.
        // Otherwise a repaint is needed only when the target or the half of it under the pointer
        // changes: for a column from 100 to 180, x up to 139 means dropping on the left.
        bool repaint = target != InvalidColumn && target != columns_->DropColumn;
        if (columns_->ColumnExists(target)) {
            int32_t left, right;
            columns_->ColumnEdges(target, left, right);
            const bool onLeft = q.X < (left + right) / 2;
            repaint = repaint || onLeft != columns_->DropOnLeft;
            columns_->DropOnLeft = onLeft;
        }
        if (repaint) {
            InvalidateHeaderCell(columns_->DropColumn, false);
            columns_->DropColumn = columns_->ColumnExists(target) ? target : NoColumn;
            InvalidateHeaderCell(columns_->DropColumn, false);
        }
        return true;
    }
    return false;
}

// ---- Buttons ------------------------------------------------------------------------------------------

void TRTHeader::EndDrag() {
    // Gives up a drag for Escape or a loss of focus: the column keeps its position and neither of
    // the owner's drop events is raised.
    tree_->Host().SetCapture(false);
    tree_->Host().SetCursor(TTreeCursor::crDefault);
    states_.Exclude(DragActive);
    columns_->DropColumn = NoColumn;
    InvalidateHeaderCell(NoColumn, false);
}

bool TRTHeader::LeftButtonUp(TRTMouseMessage& message, TShiftState shift) {
    const TTreePoint p{message.X, message.Y};
    const bool anyState = AnyMouseState();
    // The release of the header's press never reaches the rows: it is no click on a row.
    const bool consumed = anyState || ownsLeftPress_;
    // Escape or a loss of focus can end a gesture while the button is still down. No gesture state
    // is left then, and this flag alone marks the release as the header's.
    ownsLeftPress_ = false;
    if (anyState) {
        tree_->Host().SetCapture(false);
        if (states_.Contains(WidthTracking) && !PointInHeader(p)) tree_->Host().SetCursor(TTreeCursor::crDefault);
        if (states_.Contains(DragActive)) {
            const TTreePoint screen = tree_->Host().ClientToScreen(p);
            tree_->Host().SetCursor(TTreeCursor::crDefault);
            const TColumnIndex dragged = columns_->DragColumn, target = columns_->DropColumn;
            const TTreeSize client = tree_->Host().ClientSize();
            const bool inWindow = p.X >= 0 && p.Y >= 0 && p.X < client.Width && p.Y < client.Height;
            if (columns_->ColumnExists(target) && columns_->ColumnExists(dragged) && target != dragged && inWindow) {
                // Both positions are read before the move, since SetPosition changes them; the
                // owner is told the old one.
                const uint32_t from = (*columns_)[dragged].Position(), to = (*columns_)[target].Position();
                uint32_t position;
                // Taking the dragged column out shifts the later ones down by one. From 1 onto a
                // target at 3, the left half gives 2 and the right half 3; from 3 onto a target at
                // 1, they give 1 and 2.
                if (columns_->DropOnLeft) position = from < to ? (to > 0 ? to - 1 : 0) : to;
                else position = from < to ? to : to + 1;
                (*columns_)[dragged].SetPosition(position);
                if (tree_->OnHeaderDragged) tree_->OnHeaderDragged(this, dragged, from);
            } else if (tree_->OnHeaderDraggedOut && columns_->ColumnExists(dragged)) {
                tree_->OnHeaderDraggedOut(this, dragged, screen);
            }
            columns_->DropColumn = NoColumn;
            InvalidateHeaderCell(NoColumn, false);
        }
    }
    // Still set only after a press on a column that did not become a drag; such a press may have
    // armed one without passing the threshold.
    if (columns_->PressedColumn >= 0) columns_->ProcessHeaderClick(p, TMouseButton::mbLeft, shift, false, false);
    if (anyState && tree_->OnHeaderMouseUp) tree_->OnHeaderMouseUp(this, TMouseButton::mbLeft, shift, p.X, p.Y);
    if (columns_->TrackColumn >= 0) {
        if (states_.Contains(WidthTracking) && tree_->OnAfterColumnWidthTracking)
            tree_->OnAfterColumnWidthTracking(this, columns_->TrackColumn);
        InvalidateHeaderCell(columns_->TrackColumn, false);
        columns_->TrackColumn = NoColumn;
    }
    if (columns_->PressedColumn >= 0) {
        InvalidateHeaderCell(columns_->PressedColumn, false);
        columns_->PressedColumn = NoColumn;
    }
    if (states_.Contains(HeightTracking) && tree_->OnAfterHeaderHeightTracking) tree_->OnAfterHeaderHeightTracking(this);
    // The states go last because the events above test WidthTracking and HeightTracking to tell a
    // real resize from a mere press on an edge.
    states_ -= kMouseStates;
    if (consumed) message.Result = 0;
    return consumed;
}

void TRTHeader::RightButtonUp(TRTMouseMessage& message, TShiftState shift) {
    const TTreePoint p{message.X, message.Y};
    columns_->ProcessHeaderClick(p, TMouseButton::mbRight, shift, true, false);
    if (tree_->OnHeaderMouseUp) tree_->OnHeaderMouseUp(this, TMouseButton::mbRight, shift, p.X, p.Y);
    columns_->PressedColumn = columns_->TrackColumn = NoColumn;
    columns_->CheckBoxHit = false;
    // The header's own menu comes first; the owner is asked only when there is none. Without any
    // menu the message result stays untouched.
    TPopupMenuHandle menu = popupMenu_;
    if (menu == TPopupMenuHandle::None && tree_->OnGetPopupMenu) {
        // The header's menu: no node, the column under the point.
        bool askParent = true;
        tree_->OnGetPopupMenu(tree_, nullptr, columns_->ColumnAtPoint(p, true), p, askParent, menu);
    }
    if (menu == TPopupMenuHandle::None) return;
    tree_->StopAutoScroll();
    columns_->HoverColumn = NoColumn;
    tree_->Host().PopupMenuAt(menu, tree_->Host().ClientToScreen(p));
    tree_->ChangeTreeState({}, {TRamulTreeState::tsDrawSelPending, TRamulTreeState::tsDrawSelecting});
    tree_->Host().SetCapture(false);
    // The caller reads this result to learn that a menu was shown and the release is used up.
    message.Result = 1;
}

bool TRTHeader::DoubleClick(TRTMouseMessage& message, TMouseButton button, TShiftState shift) {
    TTreePoint p{message.X, message.Y};
    if (options_.Contains(TRTHeaderOption::hoHeightDblClickResize) && PointOnHeaderEdge(p) && defaultHeight_ > 0) {
        bool allowed = true;
        if (tree_->OnHeaderHeightDblClickResize) tree_->OnHeaderHeightDblClickResize(this, p, shift, allowed);
        if (allowed && defaultHeight_ > 0) SetHeight(minHeight_);
        return true;
    }
    if (button == TMouseButton::mbLeft && options_.Contains(TRTHeaderOption::hoDblClickResize) && OnColumnEdge(p)) {
        const TColumnIndex tracked = columns_->TrackColumn;
        bool allowed = true;
        // A refusal only prevents the fit; the double click still counts as handled.
        if (tree_->OnColumnWidthDblClickResize) tree_->OnColumnWidthDblClickResize(this, tracked, shift, p, allowed);
        if (allowed && columns_->ColumnExists(tracked)) {
            // AutoFitColumns takes a range of positions, not column indices. The same position at
            // both ends fits just this column.
            const int32_t position = static_cast<int32_t>((*columns_)[tracked].Position());
            AutoFitColumns(TRamulAutoFitType::smaUseColumnOption, position, position);
        }
        message.Result = 0;
        return true;
    }
    if (PointInHeader(p) && button != TMouseButton::mbLeft) columns_->ProcessHeaderClick(p, button, shift, true, true);
    return PointInHeader(p);
}

bool TRTHeader::HandleHeaderMessage(TRTMouseMessage& message) {
    if (message.Kind == LButtonDown) ownsLeftPress_ = false;  // a new press: whose it is comes below
    // A header hidden in the middle of a gesture still gets its messages until the gesture and the
    // press are over; otherwise the capture and the states would stay behind.
    if (!tree_ || (!options_.Contains(TRTHeaderOption::hoVisible) && !AnyMouseState() && !ownsLeftPress_))
        return false;
    const TTreePoint p{message.X, message.Y};
    const TShiftState shift = ModifiersOf(message.Keys);
    switch (message.Kind) {
        case Size:
            if (tree_->HasTreeState(TRamulTreeState::tsWindowCreating)) return false;
            if (options_.Contains(TRTHeaderOption::hoAutoResize)) {
                columns_->FitAutoSizeColumn(false);
                InvalidateHeaderCell(NoColumn, false);
            } else if (!states_.Contains(Recomputing)) {
                RecomputeHeaderLayout();
                InvalidateHeaderCell(NoColumn, false);
            }
            return false;
        case KeyDown:
            // Escape ends a gesture in the same way as a loss of focus; any other key is left
            // alone.
            if (message.Key != kKeyEscape) return false;
            [[fallthrough]];
        case KillFocus: {
            if (states_.Contains(DragActive)) {
                EndDrag();
                message.Result = 0;
                return true;
            }
            bool consumed = false;
            // The width or height reached so far stays, so the owner is told that tracking ended
            // just as on a release. A gesture that was only armed is dropped without an event and
            // does not consume the message.
            if (states_.ContainsAny({WidthTracking, HeightTracking})) {
                tree_->Host().SetCapture(false);
                if (states_.Contains(WidthTracking) && tree_->OnAfterColumnWidthTracking)
                    tree_->OnAfterColumnWidthTracking(this, columns_->TrackColumn);
                if (states_.Contains(HeightTracking) && tree_->OnAfterHeaderHeightTracking)
                    tree_->OnAfterHeaderHeightTracking(this);
                message.Result = 0;
                consumed = true;
            }
            states_ -= TRTHeaderStates{WidthTrackArmed, WidthTracking, HeightTrackArmed, HeightTracking};
            return consumed;
        }
        case MouseMove: {
            bool consumed = HandleHeaderMouseMove(message, shift);
            if (PointInHeader(p)) {
                if (tree_->OnHeaderMouseMove) tree_->OnHeaderMouseMove(this, shift, p.X, p.Y);
                const bool hoverChanged = columns_->TrackHoverColumn(p);
                if (hoverChanged || (columns_->PressedColumn >= 0 && columns_->PressedColumn != columns_->HoverColumn))
                    InvalidateHeaderCell(NoColumn, false);
            } else {
                InvalidateHeaderCell(columns_->HoverColumn, false);
                // Leaving the header gives up the press: coming back and releasing over the same
                // column is no click.
                columns_->HoverColumn = columns_->ClickColumn = columns_->PressedColumn = NoColumn;
                columns_->CheckBoxHit = false;
            }
            // The edges are searched only between gestures, because the search resets TrackColumn
            // and the start point that a running width drag depends on.
            if (!AnyMouseState()) {
                const bool onLowerEdge = PointOnHeaderEdge(p) && CanResizeHeight(p);
                if (onLowerEdge || OnColumnEdge(p)) {
                    TTreeCursor cursor = onLowerEdge && options_.Contains(TRTHeaderOption::hoHeightResize)
                                             ? TTreeCursor::crVSplit
                                             : TTreeCursor::crHSplit;
                    if (tree_->OnGetHeaderCursor) tree_->OnGetHeaderCursor(this, cursor);
                    // An owner who sets the default cursor leaves the message unconsumed by this
                    // step.
                    if (cursor != TTreeCursor::crDefault) {
                        tree_->Host().SetCursor(cursor);
                        message.Result = 1;
                        consumed = true;
                    }
                }
            } else {
                message.Result = 1;
                consumed = true;
            }
            return consumed;
        }
        case LButtonDown: {
            tree_->Host().CancelHint();
            tree_->StopAutoScroll();
            // Kept in screen coordinates for every press, because the drag threshold is measured
            // on the screen.
            dragStartPoint_ = tree_->Host().ClientToScreen(p);
            const bool onLowerEdge = PointOnHeaderEdge(p) && CanResizeHeight(p);
            if (onLowerEdge || OnColumnEdge(p)) {
                columns_->HoverColumn = NoColumn;
                if (onLowerEdge) {
                    // When the lower edge matches, the column search is skipped, so a column found
                    // by an earlier move could still stand here.
                    columns_->TrackColumn = NoColumn;
                    if (tree_->OnBeforeHeaderHeightTracking) tree_->OnBeforeHeaderHeightTracking(this, shift);
                    states_.Include(HeightTrackArmed);
                } else {
                    if (tree_->OnBeforeColumnWidthTracking)
                        tree_->OnBeforeColumnWidthTracking(this, columns_->TrackColumn, shift);
                    states_.Include(WidthTrackArmed);
                }
                // With the capture, the moves and the release arrive even when the pointer leaves
                // the window.
                tree_->Host().SetCapture(true);
                message.Result = 0;
                ownsLeftPress_ = true;
                return true;
            }
            bool consumed = false;
            if (PointInHeader(p)) {
                const TColumnIndex column = columns_->PickPressedColumn(p);
                if (columns_->ColumnExists(column) && options_.Contains(TRTHeaderOption::hoDrag) &&
                    (*columns_)[column].Options().Contains(TRTColumnOption::coDraggable)) {
                    states_.Include(DragArmed);
                    tree_->Host().SetCapture(true);
                    message.Result = 0;
                    consumed = true;
                }
                if (tree_->OnHeaderMouseDown) tree_->OnHeaderMouseDown(this, TMouseButton::mbLeft, shift, p.X, p.Y);
            }
            // A press that armed no drag is not owned and is passed on, yet its release still
            // becomes a click through PressedColumn.
            ownsLeftPress_ = consumed;
            return consumed;
        }
        case LButtonUp:
            tree_->Host().CancelHint();
            return LeftButtonUp(message, shift);
        case RButtonDown:
        case MButtonDown:
            if (PointInHeader(p) && tree_->OnHeaderMouseDown)
                tree_->OnHeaderMouseDown(this, message.Kind == RButtonDown ? TMouseButton::mbRight : TMouseButton::mbMiddle,
                                         shift, p.X, p.Y);
            return false;
        case RButtonUp:
            tree_->Host().CancelHint();
            if (!PointInHeader(p)) return false;
            RightButtonUp(message, shift);
            // True only when a menu was shown; a plain right click has raised its events and is
            // passed on.
            return message.Result == 1;
        case MButtonUp:
            if (PointInHeader(p)) {
                columns_->ProcessHeaderClick(p, TMouseButton::mbMiddle, shift, true, false);
                if (tree_->OnHeaderMouseUp) tree_->OnHeaderMouseUp(this, TMouseButton::mbMiddle, shift, p.X, p.Y);
                columns_->PressedColumn = NoColumn;
                columns_->CheckBoxHit = false;
            }
            return false;
        case LButtonDblClk: return DoubleClick(message, TMouseButton::mbLeft, shift);
        case RButtonDblClk: return DoubleClick(message, TMouseButton::mbRight, shift);
        case MButtonDblClk: return DoubleClick(message, TMouseButton::mbMiddle, shift);
        case MouseLeave:
            // Only the hot and pressed marks go; the gesture states and TrackColumn stay, so a
            // captured drag can go on outside.
            InvalidateHeaderCell(columns_->HoverColumn, false);
            columns_->HoverColumn = columns_->ClickColumn = columns_->PressedColumn = NoColumn;
            return false;
        case BiDiModeChanged:
            for (TColumnIndex i = 0; i < columns_->Count(); ++i) (*columns_)[i].AdoptTreeBiDiMode();
            return false;
    }
    return false;
}

}  // namespace quenvail::tree
