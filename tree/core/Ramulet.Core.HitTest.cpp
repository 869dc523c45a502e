// Hit testing: which node and column lie under a point and on which part of the row, in
// either reading direction. The parts follow the row's painted layout: indentation with the
// expand button, margin, check box, state image, normal image and text.

#include <algorithm>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum THitPosition;
using enum TAlignment;

// Narrows the hit step by step: outside the tree, no node, no column, then the part of the cell.
// With relative set, x and y are window coordinates and are turned into tree coordinates first.
void TBaseRamulTree::HitTest(int32_t x, int32_t y, bool relative, THitInfo& hitInfo) {
    hitInfo.HitNode = nullptr;
    hitInfo.HitPositions = {};
    hitInfo.HitColumn = NoColumn;

    // The limits are tested on the coordinates as passed in, before any scroll offset is applied.
    // Comparing as int64_t keeps large ranges from wrapping.
    if (x < 0)
        hitInfo.HitPositions.Include(hiToLeft);
    else if (x > std::max<int64_t>(ClientWidth(), RangeX()))
        hitInfo.HitPositions.Include(hiToRight);
    const int32_t header = HeaderHeightShown();
    // The first row begins at y == header: with a header of 20, y 19 is above and y 20 is not.
    if (y < header)
        hitInfo.HitPositions.Include(hiAbove);
    else if (y > std::max<int64_t>(host_.ClientSize().Height, RangeY()))
        hitInfo.HitPositions.Include(hiBelow);

    const TRamulTreeColumns& columns = Header().Columns();
    if (relative) {
        // Fixed columns stay put while the rest scrolls sideways.
        if (x >= columns.FixedAreaWidth()) x += EffectiveOffsetX();
        // With a header of 20 and OffsetY -50, y 30 becomes 30 - 20 + 50 = 60.
        y = y - header - OffsetY();
    }
    hitInfo.HitPoint = {x, y};
    // A point outside still reports its HitPoint, but no node is looked up and HitNode stays null.
    if (!hitInfo.HitPositions.Empty()) return;

    int32_t nodeTop = 0;
    PRamulNode node = GetNodeAt(x, y, false, nodeTop);
    hitInfo.HitNode = node;
    if (!node) {
        hitInfo.HitPositions.Include(hiNowhere);
        return;
    }
    // Must come before the rest, which reads the node's states, check type, height and width.
    if (!node->States.Contains(TRamulNodeState::vsInitialized)) InitNode(node);

    int32_t cellWidth;
    if (Header().ColumnsPresent()) {
        int32_t left = 0, right = 0;
        hitInfo.HitColumn = columns.ColumnAtPointWithEdges({x, y}, left, right, false);
        if (hitInfo.HitColumn >= 0 && options_->AutoOptions().Contains(TRTAutoOption::toAutoSpanColumns))
            SpanEmptyCells(node, hitInfo.HitColumn, left, right);
        cellWidth = right - left;
        // From here x counts from the cell's left edge, as both HitPosition methods expect;
        // HitPoint keeps the tree coordinate.
        x -= left;
    } else {
        // Without columns the row is one cell as wide as the larger of client area and range. The
        // range is capped at INT32_MAX before the cast so that it can't turn negative.
        cellWidth = std::max<int32_t>(ClientWidth(), static_cast<int32_t>(std::min<uint32_t>(RangeX(), INT32_MAX)));
    }
    // HitNode stays set here, so callers must check HitColumn too, as HandleHintShow does.
    if (hitInfo.HitColumn == InvalidColumn) {
        hitInfo.HitPositions.Include(hiNowhere);
        return;
    }

    hitInfo.HitPositions.Include(hiOnItem);
    if (options_->MiscOptions().Contains(TRTMiscOption::toNodeHeightResize)) {
        // The splitter zones are the top two and bottom three pixels. A row at 40 with height 20
        // has its upper zone at 40 to 41 and its lower at 57 to 59. NodeHeight may measure the
        // node first.
        const int64_t bottom = int64_t{nodeTop} + NodeHeight(node);
        if (y <= nodeTop + 1)
            hitInfo.HitPositions.Include(hiUpperSplitter);
        else if (y >= bottom - 3)
            hitInfo.HitPositions.Include(hiLowerSplitter);
    }

    // The tree's own settings serve when there is no column; a real column's settings replace
    // them.
    TAlignment alignment = Alignment();
    TBiDiMode reading = BiDiMode();
    if (hitInfo.HitColumn >= 0) {
        alignment = columns[hitInfo.HitColumn].Alignment();
        reading = columns[hitInfo.HitColumn].BiDiMode();
    }
    if (reading == TBiDiMode::bdLeftToRight)
        HitPositionLeftToRight(hitInfo, x, cellWidth, alignment);
    else
        HitPositionRightToLeft(hitInfo, x, cellWidth, alignment);
}

// Moves column and left back to the cell whose text covers the hit, and right over the empty cells
// after it. With widths 100, 50 and 80, a hit on the empty second cell gives column 0 and left 0;
// if the third is empty too, right becomes 230.
void TBaseRamulTree::SpanEmptyCells(PRamulNode node, TColumnIndex& column, int32_t& left, int32_t& right) {
    const TRamulTreeColumns& columns = Header().Columns();
    // An empty cell shows the text of the cell on its left, so the hit belongs there.
    const TColumnIndex hit = column;
    while (RaiseGetCellIsEmpty(node, column)) {
        const TColumnIndex previous = columns.PreviousVisibleColumn(column);
        // If every cell up to the start is empty, the leftmost visible column takes the hit.
        if (previous < 0) break;
        column = previous;
        left -= columns[column].Width();
    }
    for (TColumnIndex next = columns.NextVisibleColumn(hit); next >= 0 && RaiseGetCellIsEmpty(node, next);
         next = columns.NextVisibleColumn(next))
        right += columns[next].Width();
}

// Only the main column is indented. At level 2 with an indent of 18 the result is 36, or 54 with
// toShowRoot; toFixedIndent gives 18 at any level.
int32_t TBaseRamulTree::HitIndent(const THitInfo& hitInfo) const {
    if (hitInfo.HitColumn != Header().MainColumn()) return 0;
    const auto paint = options_->PaintOptions();
    const auto indent = static_cast<int32_t>(Indent());
    if (paint.Contains(TRTPaintOption::toFixedIndent)) return indent;
    return LevelOf(hitInfo.HitNode) * indent + (paint.Contains(TRTPaintOption::toShowRoot) ? indent : 0);
}

namespace {

// The expand button's zones inside the indentation, or the indentation itself.
void ClassifyIndentation(THitPositions& positions, bool hasButton, bool inLastStep, bool onButtonExact) {
    if (hasButton && inLastStep) {
        positions.Include(hiOnItemButton);
        if (onButtonExact) positions.Include(hiOnItemButtonExact);
    }
    // A button or splitter already found takes the place of hiOnItemIndent, so the plain
    // indentation is reported only when neither applies.
    if (!positions.ContainsAny(THitPositions{hiOnItemButton} | hiUpperSplitter | hiLowerSplitter))
        positions.Include(hiOnItemIndent);
}

}  // namespace

// Walks edge rightwards over the elements in painted order; the first one that ends beyond x takes
// the hit. Its order and widths must match the painting, or clicks land on the wrong part.
void TBaseRamulTree::HitPositionLeftToRight(THitInfo& hitInfo, int32_t x, int32_t width, TAlignment alignment) {
    PRamulNode node = hitInfo.HitNode;
    const bool mainColumn = hitInfo.HitColumn == Header().MainColumn();
    const int32_t indentation = HitIndent(hitInfo);
    const bool hasButton = options_->PaintOptions().Contains(TRTPaintOption::toShowButtons) &&
                           node->States.Contains(TRamulNodeState::vsHasChildren);

    // With an indentation of 54, an indent of 18 and a button size of 9, the button zone starts at
    // 36 and the exact one at 45. Both run on through the margin.
    if (mainColumn && x < indentation + Margin()) {
        ClassifyIndentation(hitInfo.HitPositions, hasButton, x >= indentation - static_cast<int32_t>(Indent()),
                            x >= indentation - NodeButtonSize());
        return;
    }
    int32_t edge = indentation + Margin();
    if (mainColumn) {
        if (options_->MiscOptions().Contains(TRTMiscOption::toCheckSupport) && node->CheckType != TCheckType::ctNone)
            edge += CheckImageWidth() + 2;
        if (x < edge) {
            // The margin and the check box: no splitter here.
            hitInfo.HitPositions = hiOnItem;
            if (node->CheckType != TCheckType::ctNone) hitInfo.HitPositions.Include(hiOnItemCheckbox);
            return;
        }
    }
    // A shown image widens the taken area by its width and a gap of 2, and edge keeps that for
    // what follows, so the text starts after the last image shown.
    if (NodeShowsImage(node, hitInfo.HitColumn, true)) {
        edge += StateImagesWidth() + 2;
        if (x < edge) {
            hitInfo.HitPositions.Include(hiOnStateIcon);
            return;
        }
    }
    if (NodeShowsImage(node, hitInfo.HitColumn, false)) {
        edge += ImagesWidth() + 2;
        if (x < edge) {
            hitInfo.HitPositions.Include(hiOnNormalIcon);
            return;
        }
    }

    const int32_t text = GetNodeWidth(node, hitInfo.HitColumn);
    THitPositions& positions = hitInfo.HitPositions;
    // Text wider than the room left fills it whatever the alignment: width 100, edge 40 and text
    // 70 leave 60, so all of it is label.
    if (width - edge < text) {
        positions.Include(hiOnItemLabel);
        return;
    }
    switch (alignment) {
        case taLeftJustify:
            positions.Include(x < edge + text ? hiOnItemLabel : hiOnItemRight);
            break;
        case taRightJustify:
            positions.Include(x < width - text ? hiOnItemLeft : hiOnItemLabel);
            break;
        case taCenter: {
            // Centred between edge and width: with 200, 40 and 60 the text starts at 90 and the
            // label covers 90 to 149.
            const int32_t left = (width + edge - text) / 2;
            positions.Include(x < left ? hiOnItemLeft : x < left + text ? hiOnItemLabel : hiOnItemRight);
            break;
        }
    }
}

// Mirrors the left-to-right walk: edge starts at the right and shrinks, while x still counts from
// the cell's left.
void TBaseRamulTree::HitPositionRightToLeft(THitInfo& hitInfo, int32_t x, int32_t width, TAlignment alignment) {
    PRamulNode node = hitInfo.HitNode;
    const bool mainColumn = hitInfo.HitColumn == Header().MainColumn();
    const int32_t indentation = HitIndent(hitInfo);
    const bool hasButton = options_->PaintOptions().Contains(TRTPaintOption::toShowButtons) &&
                           node->States.Contains(TRamulNodeState::vsHasChildren);

    // The indentation runs from the cell's right edge; the elements follow it leftwards, each
    // covering [new edge, old edge).
    int32_t edge = width - indentation;
    if (mainColumn && x >= edge) {
        // With a width of 200 and an indentation of 54, edge is 146. An indent of 18 puts the
        // button zone at 146 to 164, and a button size of 9 the exact one at 146 to 155.
        ClassifyIndentation(hitInfo.HitPositions, hasButton, x <= edge + static_cast<int32_t>(Indent()),
                            x <= edge + NodeButtonSize());
        return;
    }
    edge -= Margin();
    if (mainColumn) {
        if (options_->MiscOptions().Contains(TRTMiscOption::toCheckSupport) && node->CheckType != TCheckType::ctNone)
            edge -= CheckImageWidth() + 2;
        // The margin lies in this range too, as the indentation test above ended at its edge.
        // Assigning the set drops any splitter position.
        if (x >= edge) {
            hitInfo.HitPositions = hiOnItem;
            if (node->CheckType != TCheckType::ctNone) hitInfo.HitPositions.Include(hiOnItemCheckbox);
            return;
        }
    }
    if (NodeShowsImage(node, hitInfo.HitColumn, true)) {
        edge -= StateImagesWidth() + 2;
        if (x >= edge) {
            hitInfo.HitPositions.Include(hiOnStateIcon);
            return;
        }
    }
    if (NodeShowsImage(node, hitInfo.HitColumn, false)) {
        edge -= ImagesWidth() + 2;
        if (x >= edge) {
            hitInfo.HitPositions.Include(hiOnNormalIcon);
            return;
        }
    }

    // Right to left, text aligned "left" sits at the reading start, the right.
    if (alignment == taLeftJustify)
        alignment = taRightJustify;
    else if (alignment == taRightJustify)
        alignment = taLeftJustify;
    const int32_t text = GetNodeWidth(node, hitInfo.HitColumn);
    THitPositions& positions = hitInfo.HitPositions;
    // The text area runs from 0 to edge, so edge itself is the room left.
    if (edge < text) {
        positions.Include(hiOnItemLabel);
        return;
    }
    // The cases name physical sides after the swap. With edge 120 and text 50, the label starts at
    // 70 for right, covers 35 to 84 for centre, and runs up to and including 50 for left.
    switch (alignment) {
        case taRightJustify:
            positions.Include(x < edge - text ? hiOnItemLeft : hiOnItemLabel);
            break;
        case taCenter: {
            const int32_t left = (edge - text) / 2;
            positions.Include(x < left ? hiOnItemLeft : x < left + text ? hiOnItemLabel : hiOnItemRight);
            break;
        }
        case taLeftJustify:
            positions.Include(x > text ? hiOnItemRight : hiOnItemLabel);
            break;
    }
}

}  // namespace quenvail::tree
