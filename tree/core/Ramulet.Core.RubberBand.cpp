// The rubber band: a rectangle in content coordinates (scrolling does not move it) whose
// anchor is the press and whose moving corner follows the mouse. Each move selects the rows
// the band newly covers and deselects those it left, or toggles both with Ctrl.

#include <algorithm>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRamulTreeState;
using enum TRTSelectionOption;

namespace {

bool OverlapsRows(const TTreeRect& r, int32_t top, int32_t bottom) { return r.Top < bottom && r.Bottom > top; }

}  // namespace

void TBaseRamulTree::StartDrawSelection(int32_t x, int32_t y, bool ctrl) {
    const auto options = options_->SelectionOptions();
    if (!options.Contains(toMultiSelect) || options.Contains(toDisableDrawSelection)) return;
    AnchorSelectionBand(x, y, ctrl);
    lastSelRect_ = newSelRect_;
    SetTreeStatesDirect(tsDrawSelecting, {});
}

void TBaseRamulTree::AnchorSelectionBand(int32_t x, int32_t y, bool ctrl) {
    drawSelCtrl_ = ctrl;
    SetTreeStatesDirect({}, tsDrawSelecting);
    UpdateSelectionRect(x, y);  // not running: only the corner moves
    newSelRect_.Left = newSelRect_.Right;
    newSelRect_.Top = newSelRect_.Bottom;
    lastSelRect_ = newSelRect_;
}

void TBaseRamulTree::EndDrawSelection() {
    SetTreeStatesDirect({}, TRamulTreeStates{tsDrawSelecting, tsDrawSelPending});
    newSelRect_ = lastSelRect_ = {};
}

bool TBaseRamulTree::UpdateSelectionRect(int32_t x, int32_t y) {
    if (Header().Options().Contains(TRTHeaderOption::hoVisible)) y -= Header().Height();
    if (HasTreeState(tsDrawSelecting)) lastSelRect_ = newSelRect_;
    const TTreeSize client = host_.ClientSize();
    newSelRect_.Right = std::clamp(x + EffectiveOffsetX(), 0, std::max(client.Width, static_cast<int32_t>(RangeX())));
    newSelRect_.Bottom = std::clamp(y - OffsetY(), 0, std::max(client.Height, static_cast<int32_t>(RangeY())));
    return lastSelRect_ != newSelRect_;
}

bool TBaseRamulTree::HandleDrawSelection() {
    if (!HasTreeState(tsDrawSelecting) || !root_->FirstChild) return false;
    const TTreeRect oldRect = OrderRect(lastSelRect_);
    const TTreeRect newRect = OrderRect(newSelRect_);
    const auto selectionOptions = options_->SelectionOptions();
    const bool wholeRows = selectionOptions.Contains(toSimpleDrawSelection) || selectionOptions.Contains(toFullRowSelect);
    // The main column's edges in content terms, like the band; without columns the main
    // column spans the whole content width.
    const TColumnIndex main = Header().MainColumn();
    const TRamulTreeColumns& columns = Header().Columns();
    int32_t columnLeft = 0;
    int32_t columnRight = std::max(host_.ClientSize().Width, static_cast<int32_t>(RangeX()));
    TAlignment alignment = TAlignment::taLeftJustify;
    if (columns.ColumnExists(main)) {
        columns[main].Edges(columnLeft, columnRight);
        alignment = columns[main].Alignment();
    }

    const auto inside = [&](PRamulNode node, const TTreeRect& r, int32_t top, int32_t bottom) {
        if (!OverlapsRows(r, top, bottom)) return false;
        if (wholeRows) {
            // The band takes the row when it starts before the columns end (anywhere without
            // columns) and reaches past where the node's indentation begins.
            const int32_t indent = LevelOf(node) * static_cast<int32_t>(Indent()) +
                                   (options_->PaintOptions().Contains(TRTPaintOption::toShowRoot) ? Indent() : 0);
            return (!Header().ColumnsPresent() || r.Left < columns.TotalColumnsWidth()) &&
                   r.Right > columnLeft + Margin() + indent;
        }
        const int32_t start = columnLeft + TextIndent(node, main);
        const int32_t space = std::max(0, columnRight - start);
        const int32_t width = std::clamp(GetNodeWidth(node, main), 0, space);
        // A text narrower than its space sits where the column's alignment puts it.
        int32_t boxLeft = start;
        if (width < space && alignment == TAlignment::taRightJustify) boxLeft = columnRight - width;
        else if (width < space && alignment == TAlignment::taCenter) boxLeft = (start + columnRight - width) / 2;
        return r.Left < boxLeft + width && r.Right > boxLeft;
    };

    const int32_t firstTop = std::min(oldRect.Top, newRect.Top);
    const int32_t lastBottom = std::max(oldRect.Bottom, newRect.Bottom);
    ClearNodeCache();
    bool changed = false;
    // From the row under the band's top, found through the position cache on long lists.
    int32_t top = 0;
    PRamulNode first = GetNodeAt(0, firstTop, false, top);
    if (!first) return false;
    for (PRamulNode node = first; node && top <= lastBottom; node = NextShownNode(node)) {
        const int32_t bottom = top + node->NodeHeight;
        if (bottom > firstTop) {
            const bool wasInside = inside(node, oldRect, top, bottom);
            const bool nowInside = inside(node, newRect, top, bottom);
            if (wasInside != nowInside) {
                const bool select = drawSelCtrl_ ? !node->States.Contains(vsSelected) : nowInside;
                if (select && !node->States.Contains(vsSelected)) CacheNode(node);
                else if (!select && node->States.Contains(vsSelected)) InternalRemoveFromSelection(node);
                changed = true;
            }
        }
        top = bottom;
    }
    if (changed) {
        CompactSelection();
        AddNodesToSelection(nodeCache_.data(), static_cast<uint32_t>(nodeCache_.size()), false);
        ClearNodeCache();
        Change(nullptr);
    }
    return changed;
}

}  // namespace quenvail::tree
