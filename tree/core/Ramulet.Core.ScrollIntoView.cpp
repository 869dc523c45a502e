// Moving the view to a node: scrolling a node or a column into view, and the window side of
// a toggle (the slide of the rows and the view's adjustment afterwards).

#include <algorithm>
#include <vector>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRamulTreeState;

bool TBaseRamulTree::ScrollNodeIntoView(PRamulNode node, bool center, bool horizontally) {
    if (!host_.HasWindow() || !node || IsRoot(node)) return false;
    // Collapsed ancestors open from the top down.
    std::vector<PRamulNode> closed;
    for (PRamulNode p = node->Parent; p && !IsRoot(p); p = p->Parent)
        if (!p->States.Contains(vsExpanded)) closed.push_back(p);
    for (auto it = closed.rbegin(); it != closed.rend(); ++it)
        if (!(*it)->States.Contains(vsExpanded)) ToggleNode(*it);
    const bool gridExtensions = options_->MiscOptions().Contains(TRTMiscOption::toGridExtensions);
    TTreeRect r = GetDisplayRect(node, NoColumn, !gridExtensions);
    r.Top -= HeaderHeightShown();
    r.Bottom -= HeaderHeightShown();
    const int32_t height = ClientHeight();
    bool result;
    if (r.Top < 0) {
        SetOffsetY(center ? offsetY_ + height / 2 - r.Top : offsetY_ - r.Top);
        result = true;
    } else if (!center && r.Bottom <= height) {
        result = false;
    } else {
        int32_t y = center ? offsetY_ + height / 2 - r.Bottom : offsetY_ + height - r.Bottom;
        // Without columns, a horizontal bar about to appear covers the bottom rows.
        if (!Header().ColumnsPresent() && !BarShown(TScrollBarKind::sbHorizontal) &&
            ClientWidth() < static_cast<int64_t>(rangeX_))
            y -= host_.HorizontalScrollBarHeight();
        SetOffsetY(y);
        result = true;
    }
    if (horizontally) result = ScrollColumnIntoView(FocusedColumn(), center) || result;
    return result;
}

bool TBaseRamulTree::ScrollColumnIntoView(TColumnIndex column, bool center) {
    const TRamulTreeColumns& columns = Header().Columns();
    if (!columns.ColumnExists(column)) return false;
    const TRamulTreeColumn& c = columns[column];
    const int64_t left = c.ScrolledLeft(), right = left + c.Width();
    const int64_t fixedWidth = columns.FixedAreaWidth(), clientWidth = ClientWidth();
    int64_t effective = effectiveOffsetX_;
    if (center) {
        effective = left + effectiveOffsetX_ - fixedWidth / 2 - clientWidth / 2 + c.Width() / 2;
    } else if (!(c.Visible() && c.Fixed())) {  // fixed columns never scroll
        if (right > clientWidth) effective = effectiveOffsetX_ + right - clientWidth;
        else if (left < fixedWidth) effective = effectiveOffsetX_ + left - fixedWidth;
    }
    if (effective == effectiveOffsetX_) return false;
    SetOffsetX(OffsetXFromEffective(static_cast<int32_t>(std::clamp<int64_t>(effective, INT32_MIN / 2, INT32_MAX / 2))));
    return true;
}

bool TBaseRamulTree::ToggleView(TToggleViewPhase phase, PRamulNode node, bool expanding, int64_t heightChange) {
    if (phase == TToggleViewPhase::Slide) {
        SlideRows(node, expanding, heightChange);
        return false;
    }
    const auto auto_ = options_->AutoOptions();
    const bool childrenAbove = RowsChildrenAbove();
    const bool autoScroll = auto_.Contains(TRTAutoOption::toAutoScrollOnExpand);
    const int32_t height = ClientHeight();
    // Rows in client terms, found without initialising: an initialisation may expand the
    // node again and start another toggle.
    const auto rowOf = [this](PRamulNode n) {
        TTreeRect r = RowRect(n);
        r.Top -= HeaderHeightShown();
        r.Bottom -= HeaderHeightShown();
        return r;
    };
    const TTreeRect row = rowOf(node);
    // A node that does not show leaves the view where it is.
    if (row.Bottom == row.Top && !IsRowShown(node)) return false;
    const bool rowInside = row.Top >= 0 && row.Bottom <= height;
    const bool fits = int64_t{node->TotalHeight} <= height;
    const auto keepPlace = [&] { SetOffsetY(static_cast<int32_t>(offsetY_ - heightChange)); };
    const auto rowToTop = [&](PRamulNode n) { SetOffsetY(offsetY_ - rowOf(n).Top); };
    if (expanding && childrenAbove) {
        const bool roomAbove = row.Top >= heightChange;
        if (!autoScroll || (fits && rowInside && roomAbove && static_cast<int64_t>(rangeY_) >= height))
            keepPlace();
        else if (fits && rowInside)
            rowToTop(FirstVisibleNodeNoInit(node, true, false));
        else
            SetOffsetY(offsetY_ + height - row.Bottom);
        return false;
    }
    if (expanding && autoScroll) {
        if (!fits) {
            rowToTop(node);
            return false;
        }
        // The subtree's last shown row ends where the subtree's height does.
        PRamulNode last = LastVisibleNodeNoInit(node, false, false);
        const int32_t bottom = row.Top + static_cast<int32_t>(node->TotalHeight);
        const TTreeRect r{row.Left, bottom - (last ? last->NodeHeight : 0), row.Right, bottom};
        if (r.Top < 0) SetOffsetY(offsetY_ - r.Top);
        else if (r.Bottom > height) SetOffsetY(offsetY_ + height - r.Bottom);
        // A view that did not move repaints from the node down only.
        else return true;
        return false;
    }
    if (childrenAbove) keepPlace();
    return false;
}

void TBaseRamulTree::SlideRows(PRamulNode node, bool expanding, int64_t heightChange) {
    if (!host_.HasWindow() || heightChange == 0) return;
    const int32_t header = HeaderHeightShown();
    const int32_t bottom = header + ClientHeight();
    const TTreeRect row = GetDisplayRect(node, NoColumn, false);
    if (row.Top < header || row.Top >= bottom) return;
    CancelHint();
    if (HasTreeState(tsHint)) ChangeTreeState({}, tsHint);
    // The rows after the node's row move down (expanding) or up; above it under
    // toChildrenAbove, where they move up (expanding) or down.
    const bool above = RowsChildrenAbove();
    TTreeRect band = above ? TTreeRect{0, header, ClientWidth(), row.Top} : TTreeRect{0, row.Bottom, ClientWidth(), bottom};
    const int32_t bandHeight = band.Bottom - band.Top;
    if (bandHeight <= 0) return;
    const auto steps = static_cast<uint32_t>(std::min<int64_t>(heightChange < 0 ? -heightChange : heightChange, bandHeight));
    const int32_t direction = (expanding != above) ? 1 : -1;
    RunAnimation(steps, AnimationDuration(), [&](void*, uint32_t, int32_t stepSize) {
        if (stepSize == 0) return false;
        host_.ScrollArea(band, 0, direction * stepSize);
        host_.UpdateNow();
        return true;
    }, nullptr);
}

}  // namespace quenvail::tree
