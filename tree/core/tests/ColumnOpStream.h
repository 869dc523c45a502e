/*
 * Turns a byte sequence into calls on the header and columns of a small tree that runs on a fake
 * host. The caller alternates Step, which consumes bytes and changes the tree, with Check, which
 * reads the result and names the first broken rule it meets. Operands come from the bytes and the
 * current column count, and many are deliberately wider than the valid range, so the header's own
 * clamping is exercised as well. State carries over from step to step, so a failure can depend on
 * the whole sequence before it.
 */
#pragma once
// Column operation streams read from bytes, for the randomized test and the fuzz target:
// adding, removing, moving, widths and limits, visibility and fixed flips, header options,
// spreads, constraints, resizes and header messages. After every step the display table is
// a permutation, each column's left edge is the sum of the visible widths before it, and the
// indexes the header keeps name existing columns.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree::testing {

class TColumnOpStream {
public:
    // Starting with three columns and a visible header lets the very first operation act on
    // something.
    TColumnOpStream() {
        host_.clientSize = {600, 300};
        TRTHeader& header = tree_.Header();
        header.SetOptions(header.Options() | TRTHeaderOption::hoVisible);
        tree_.SetRootNodeCount(20);
        for (int i = 0; i < 3; ++i) header.Columns().Add();
    }

    // One operation from three bytes; false when the bytes are used up.
    bool Step(std::span<const uint8_t>& bytes) {
        // One or two left-over bytes are dropped: seven bytes make two operations. The span
        // belongs to the caller and is advanced here, which is what ends the caller's loop.
        if (bytes.size() < 3) return false;
        const uint8_t op = bytes[0], arg = bytes[1], arg2 = bytes[2];
        bytes = bytes.subspan(3);
        TRTHeader& header = tree_.Header();
        TRamulTreeColumns& columns = header.Columns();
        const TColumnIndex count = columns.Count();
        // With 3 columns, arg 7 picks column 1. Without columns the remainder would divide by
        // zero, so NoColumn is used and the per-column operations do nothing.
        const TColumnIndex column = count > 0 ? arg % count : NoColumn;
        const auto each = [&](auto change) {
            if (column >= 0) change(columns[column]);
        };
        switch (op % 16) {
            case 0:
                // The cap bounds the cost of each step and check on long streams.
                if (count < 40) columns.Add();
                break;
            // The divisor count + 1 lets the index be one past the last column (3 columns, arg 7
            // gives 3), and it stays nonzero when there are none.
            case 1: columns.Delete(arg % (count + 1)); break;
            case 2: each([&](TRamulTreeColumn& c) { c.SetPosition(arg2 % 50); }); break;
            // Widths run from -100 to 920, so negative requests occur too.
            case 3: each([&](TRamulTreeColumn& c) { c.SetWidth(arg2 * 4 - 100); }); break;
            // Minimums run from -20 to 235 and maximums from 0 to 765, each set independently; a
            // request may cross the other limit, yet Check demands 0 <= minimum <= maximum
            // afterwards.
            case 4: each([&](TRamulTreeColumn& c) { c.SetMinWidth(arg2 - 20); }); break;
            case 5: each([&](TRamulTreeColumn& c) { c.SetMaxWidth(arg2 * 3); }); break;
            case 6: each([&](TRamulTreeColumn& c) { c.SetVisible(!c.Visible()); }); break;
            case 7: each([&](TRamulTreeColumn& c) { c.SetFixed(!c.Fixed()); }); break;
            case 8: {
                static constexpr TRTHeaderOption kFlips[] = {
                    TRTHeaderOption::hoAutoResize,          TRTHeaderOption::hoAutoSpring,
                    TRTHeaderOption::hoDrag,                TRTHeaderOption::hoColumnResize,
                    TRTHeaderOption::hoHeightResize,        TRTHeaderOption::hoHeaderClickAutoSort,
                    TRTHeaderOption::hoDblClickResize,      TRTHeaderOption::hoHeightDblClickResize,
                    TRTHeaderOption::hoVisible,             TRTHeaderOption::hoGroupView};
                TRTHeaderOptions options = header.Options();
                const TRTHeaderOption flip = kFlips[arg % std::size(kFlips)];
                options.Set(flip, !options.Contains(flip));
                header.SetOptions(options);
                break;
            }
            case 9:
            // Two of the sixteen codes lead here, which doubles the share of mouse messages. One
            // byte supplies kind, Y and key together: arg 42 gives kind 12, Y 4 and Escape.
            // Negative coordinates are possible.
            case 10: {
                TRTMouseMessage message;
                message.Kind = static_cast<TRTMessageKind>(arg % 15);
                message.X = static_cast<int16_t>(arg2 * 3 - 30);
                message.Y = static_cast<int16_t>((arg >> 4) * 4 - 4);
                message.Key = (arg & 8) ? kKeyEscape : 0;
                header.HandleHeaderMessage(message);
                break;
            }
            // The change runs from -128 to 127. The two indexes ignore the column count and may be
            // out of order: arg 100 gives 4 and 12, with bit 64 adding coFixed.
            case 11: header.SpreadWidthChange(arg2 - 128, arg % 8, arg / 8 % 40, (arg & 64) ? TRTColumnOptions{TRTColumnOption::coVisible, TRTColumnOption::coFixed} : TRTColumnOptions{TRTColumnOption::coVisible}); break;
            case 12: {
                TRTFixedAreaConstraints& limits = header.FixedAreaConstraints();
                // Percentages reach 119, past the whole area.
                const int32_t percent = arg2 % 120;
                switch (arg % 4) {
                    case 0: limits.SetMaxWidthPercent(percent); break;
                    case 1: limits.SetMinWidthPercent(percent); break;
                    case 2: limits.SetMaxHeightPercent(percent); break;
                    default: limits.SetMinHeightPercent(percent); break;
                }
                break;
            }
            case 13: {
                host_.clientSize.Width = 100 + arg2 * 4;
                header.ApplySpring();
                TRTMouseMessage size;
                size.Kind = TRTMessageKind::Size;
                header.HandleHeaderMessage(size);
                tree_.UpdateScrollBars(false);
                break;
            }
            case 14:
                switch (arg % 5) {
                    // These indexes run from -3 to 4, covering negative values as well as columns
                    // that may not exist.
                    case 0: header.SetSortColumn(arg2 % 8 - 3); break;
                    case 1: header.SetMainColumn(arg2 % 8 - 3); break;
                    case 2: header.SetAutoSizeIndex(arg2 % 8 - 3); break;
                    case 3: header.AutoFitColumns(static_cast<TRamulAutoFitType>(arg2 % 3), arg2 % 5 - 1, arg2 % 7 - 1); break;
                    // Unlike the operations run through each, this one is also called with
                    // NoColumn.
                    default: tree_.ScrollColumnIntoView(column, arg2 & 1); break;
                }
                break;
            default:
                // Clearing takes one arg value in 256, so columns usually survive long enough to
                // matter; the rest switch the host between having a window and having none.
                if (arg == 0) columns.Clear();
                else host_.hasWindow = !host_.hasWindow;
                break;
        }
        return true;
    }

    // Empty when the columns are consistent, else what is wrong.
    std::string Check() const {
        const TRTHeader& header = tree_.Header();
        const TRamulTreeColumns& columns = header.Columns();
        const TColumnIndex count = columns.Count();
        const std::vector<TColumnIndex>& table = columns.PositionTable();
        if (static_cast<TColumnIndex>(table.size()) != count) return "the table's length is not the count";
        std::vector<bool> seen(static_cast<size_t>(count));
        int64_t left = 0;
        for (size_t p = 0; p < table.size(); ++p) {
            const TColumnIndex index = table[p];
            // Equal length, indexes in range and no repeats together prove a permutation; {2, 0,
            // 0} fails at its third entry.
            if (index < 0 || index >= count || seen[static_cast<size_t>(index)]) return "the table is no permutation";
            seen[static_cast<size_t>(index)] = true;
            const TRamulTreeColumn& c = columns[index];
            if (c.Position() != p) return "a column's position differs from its table place";
            if (c.Left() != left) return "a left edge is not the sum of the visible widths before it";
            // Hidden columns add nothing: widths 100, 50 (hidden) and 80 give left edges 0, 100
            // and 100.
            if (c.Visible()) left += c.Width();
            if (c.MinWidth() < 0 || c.MinWidth() > c.MaxWidth()) return "a column's limits crossed";
        }
        const auto inRange = [&](TColumnIndex value) { return value >= NoColumn && value < count; };
        if (count > 0 && (header.MainColumn() < 0 || header.MainColumn() >= count)) return "the main column is out of range";
        if (count == 0 && header.MainColumn() != NoColumn) return "a main column without columns";
        if (!inRange(header.SortColumn())) return "the sort column is out of range";
        // Zero is accepted even when there are no columns.
        if (header.AutoSizeIndex() < NoColumn || header.AutoSizeIndex() > std::max(0, count - 1))
            return "the auto-size index is out of range";
        // Unlike the sort column, these may also hold InvalidColumn.
        for (TColumnIndex kept : {columns.HoverColumn, columns.PressedColumn, columns.TrackColumn, columns.ClickColumn,
                                  columns.DragColumn, columns.DropColumn})
            if (!inRange(kept) && kept != InvalidColumn) return "a mouse index names no column";
        if (tree_.OperationCount() != 0) return "the operation bracket stayed open";
        return {};
    }

private:
    // Declared before the tree, which takes a reference to it: the host is built first and
    // destroyed last.
    FakeTreeHost host_;
    TBaseRamulTree tree_{host_};
};

}  // namespace quenvail::tree::testing
