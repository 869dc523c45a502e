// The table grid: cells placed under column and row spans, spans cut at row groups and at
// the span budget, the finished grid's size, borders and CSS widths, column widths in
// automatic and fixed layout, the spreading operations, positions on whole pixels and row
// heights. The budget tests build hostile grids and compare them with a plain placement
// that keeps every slot until the end (the grid may cut earlier, but must end the same).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "html/layout/Glimmet.Table.h"
#include "html/layout/tests/TestLengths.h"

namespace quenvail::html {
namespace {

// Cells are told apart by their item pointer only; the grid never follows it.
std::vector<char> gTags(20000);
// The id is an index into gTags, so it must stay between 0 and 19999; the distinct addresses make
// distinct cells.
TGlimmetRenderItem* Tag(int32_t id) { return reinterpret_cast<TGlimmetRenderItem*>(&gTags[id]); }
// Undoes Tag by pointer distance. Null gives -1, the id that an empty Slot of PlainPlacement
// carries, so Compare can match empty slots without a special case.
int32_t IdOf(const TGlimmetRenderItem* item) {
    return item ? static_cast<int32_t>(reinterpret_cast<const char*>(item) - gTags.data()) : -1;
}

using lengthtest::kAuto;
using lengthtest::Pct;
using lengthtest::Px;

void Cell(TGlimmetTableGrid& grid, int32_t id, int32_t colSpan = 1, int32_t rowSpan = 1,
          TGlimmetMargins borders = {}, TGlimmetCssLength width = kAuto) {
    grid.AddCell(Tag(id), colSpan, rowSpan, borders, width, kAuto);
}

// Rows joined by " | ", slots by spaces: "." for an empty slot, else the cell's letter with
// its spans ("Ac2r3").
std::string Dump(const TGlimmetTableGrid& grid) {
    // Suits ids 0 to 25 only, since the letter is 'A' plus the id. A slot covered by a span and a
    // filler at a row's end both have a null item and both print as a dot.
    std::string out;
    for (int32_t r = 0; r < grid.RowCount(); ++r) {
        if (r) out += " | ";
        for (int32_t c = 0; c < grid.ColCount(); ++c) {
            if (c) out += ' ';
            const TGlimmetTableCell* cell = grid.CellAt(c, r);
            if (!cell->Item) {
                out += '.';
                continue;
            }
            // The letter stands at the slot where the cell starts; the other slots it spans have
            // no item and have already gone out as dots.
            out += static_cast<char>('A' + IdOf(cell->Item));
            if (cell->ColSpan > 1) out += "c" + std::to_string(cell->ColSpan);
            if (cell->RowSpan > 1) out += "r" + std::to_string(cell->RowSpan);
        }
    }
    return out;
}

TEST(TableGrid, CellsTakeTheSlotsTheirSpansLeave) {
    struct Case {
        const char* name;
        void (*build)(TGlimmetTableGrid&);
        const char* grid;
    };
    // Each build leaves out Finish, which the loop below calls. In the first case the second row's
    // three cells set the width to 3, so A, spanning 2, is followed by one covered slot and one
    // filler.
    const Case cases[] = {
        {"a short row gets a filler slot",
         [](TGlimmetTableGrid& g) {
             g.AddRow(nullptr, kAuto);
             Cell(g, 0, 2);
             g.AddRow(nullptr, kAuto);
             Cell(g, 1), Cell(g, 2), Cell(g, 3);
         },
         "Ac2 . . | B C D"},
        {"a row span stops at the end of its row group",
         [](TGlimmetTableGrid& g) {
             // Closing a group before a row exists changes nothing, and neither does closing twice
             // in a row. The group that matters here holds two rows, so A's row span of 3 ends as
             // 2 and D starts at column 0.
             g.EndRowGroup();
             g.AddRow(nullptr, kAuto);
             Cell(g, 0, 1, 3), Cell(g, 1);
             g.AddRow(nullptr, kAuto);
             Cell(g, 2);
             g.EndRowGroup();
             g.EndRowGroup();
             g.AddRow(nullptr, kAuto);
             Cell(g, 3), Cell(g, 4);
             g.EndRowGroup();
         },
         "Ar2 B | . C | D E"},
        {"a cell moves right of a row span from above",
         [](TGlimmetTableGrid& g) {
             g.AddRow(nullptr, kAuto);
             Cell(g, 0, 1, 2);
             g.AddRow(nullptr, kAuto);
             Cell(g, 1);
         },
         "Ar2 . | . B"},
        {"bare rows share spans until a group closes them",
         [](TGlimmetTableGrid& g) {
             g.AddRow(nullptr, kAuto);
             // A takes columns 0 and 1 for two rows and B takes column 2. C in the next row
             // therefore lands in column 3, while D in the third row finds column 0 free again.
             // B's span of 9 is cut to the 3 rows present when the group closes.
             Cell(g, 0, 2, 2), Cell(g, 1, 1, 9);
             g.AddRow(nullptr, kAuto);
             Cell(g, 2);
             g.AddRow(nullptr, kAuto);
             Cell(g, 3);
             g.EndRowGroup();
         },
         "Ac2r2 . Br3 . | . . . C | D . . ."},
        {"spans below 1 count as 1; cells before the first row are dropped",
         [](TGlimmetTableGrid& g) {
             // Cell 7 would print as H; its absence from the expected text shows that it was
             // dropped.
             Cell(g, 7);
             g.AddRow(nullptr, kAuto);
             Cell(g, 0, 0, -5), Cell(g, 1, -3, 0);
         },
         "A B"},
        {"a table without rows has no columns", [](TGlimmetTableGrid&) {}, ""},
    };
    for (const Case& c : cases) {
        TGlimmetTableGrid grid;
        c.build(grid);
        grid.Finish();
        EXPECT_EQ(Dump(grid), c.grid) << c.name;
        // Slots just outside the grid give null instead of a neighbour's cell. For the table
        // without rows this covers slot 0, 0 too, as both counts are 0 there.
        EXPECT_EQ(grid.CellAt(-1, 0), nullptr) << c.name;
        EXPECT_EQ(grid.CellAt(grid.ColCount(), 0), nullptr) << c.name;
        EXPECT_EQ(grid.CellAt(0, grid.RowCount()), nullptr) << c.name;
        EXPECT_EQ(static_cast<int32_t>(grid.Columns().size()), grid.ColCount()) << c.name;
    }
}

TEST(TableGrid, ColumnsAndRowsTakeTheBordersAndWidthsOfTheCellsStartingInThem) {
    TGlimmetTableGrid grid;
    grid.AddRow(Tag(100), Px(2e8f));
    // The margins are given as left, right, top, bottom. The 500 px of a spanning cell sets no
    // column width: column 0 takes its 40 from cell 2, the first cell that spans that column
    // alone.
    Cell(grid, 0, 2, 1, {9, 9, 9, 9}, Px(500));  // spans: borders count where it starts only
    // This cell is the first in column 2, so its 30 % stands against the 60 px of cell 4 in the
    // row below.
    Cell(grid, 1, 1, 1, {1, 2, 3, 4}, Pct(30));
    grid.AddRow(Tag(101), kAuto);
    Cell(grid, 2, 1, 1, {5, 1, 1, 7}, Px(40));
    Cell(grid, 3, 1, 1, {0, 6, 0, 0}, Px(80));
    Cell(grid, 4, 1, 1, {}, Px(60));
    grid.AddRow(Tag(102), kAuto);
    Cell(grid, 5, 1, 1, {}, Px(70));  // a lower cell's width comes too late
    grid.Finish();
    ASSERT_EQ(grid.ColCount(), 3);
    const TGlimmetTableColumn c0 = grid.GetColumn(0), c1 = grid.GetColumn(1), c2 = grid.GetColumn(2);
    EXPECT_EQ(c0.BorderLeft, 9);
    // Each edge takes the widest border of the cells starting there: 9 against 1 and 0. Cell 0
    // ends in column 1, yet its right border counts here in column 0.
    EXPECT_EQ(c0.BorderRight, 9);
    EXPECT_EQ(c1.BorderLeft, 0);
    EXPECT_EQ(c1.BorderRight, 6);
    EXPECT_EQ(c2.BorderLeft, 1);
    EXPECT_EQ(c2.BorderRight, 2);
    // With a percentage base of 0 a pixel length comes out as its own number, so this reads the
    // stored width.
    EXPECT_EQ(TGlimmetCssLength::CalcPercent(c0.CssWidth, 0), 40);
    EXPECT_EQ(TGlimmetCssLength::CalcPercent(c1.CssWidth, 0), 80);
    EXPECT_TRUE(IsPercentTableLength(c2.CssWidth));
    EXPECT_EQ(grid.GetRow(0).BorderTop, 9);
    EXPECT_EQ(grid.GetRow(0).BorderBottom, 9);
    EXPECT_EQ(grid.GetRow(1).BorderTop, 1);
    EXPECT_EQ(grid.GetRow(1).BorderBottom, 7);
    EXPECT_EQ(grid.GetRow(2).BorderTop, 0);
    EXPECT_EQ(grid.GetRow(0).Item, Tag(100));
    EXPECT_EQ(grid.GetRow(0).CssHeight.Value(), 1e7f);  // clamped
    // The local row is a copy, so the new height reaches the grid only through SetRow.
    TGlimmetTableRow row = grid.GetRow(1);
    row.Height = 33;
    grid.SetRow(1, row);
    EXPECT_EQ(grid.Rows()[1].Height, 33);
}

TEST(TableGrid, LengthsAndEdgesStayWithinTheEnginesRange) {
    struct Round {
        float in, out;
    };
    // Halves go to the even neighbour (0.5 to 0, but 1.5 and 2.5 both to 2), and results are held
    // within plus and minus 1e7. A change to rounding halves up would fail on 0.5 and 2.5.
    for (const Round& c : {Round{0.5f, 0}, Round{1.5f, 2}, Round{2.5f, 2}, Round{-2.5f, -2}, Round{12.4f, 12},
                           Round{24.8f, 25}, Round{1e7f, 1e7f}, Round{3e9f, 1e7f}, Round{-1e7f, -1e7f},
                           Round{-3e9f, -1e7f}})
        EXPECT_EQ(ClampRound(c.in), c.out) << c.in;

    EXPECT_EQ(ClampCssLength(Px(2e7f)).Value(), 1e7f);
    EXPECT_EQ(ClampCssLength(Px(-2e7f)).Value(), -1e7f);
    EXPECT_EQ(ClampCssLength(Pct(5e7f)).Value(), 1e7f);
    EXPECT_EQ(ClampCssLength(Px(123.5f)).Value(), 123.5f);
    const TGlimmetCssLength calc = MakeCalcLength(3e7f, 10);
    EXPECT_EQ(ClampCssLength(calc).value, 3e7f);  // calc() is resolved later
    // An auto length has no number to clamp and must come through still auto.
    EXPECT_TRUE(ClampCssLength(kAuto).IsPredefined());
}

// A finished grid of columns with the given minimum and maximum widths and CSS widths.
struct Col {
    float min, max;
    TGlimmetCssLength css = kAuto;
};
// One row with one cell per column makes the grid as wide as the list. The measures are written
// after Finish, over what the cells gave, so a test can choose them freely without content.
void MakeColumns(TGlimmetTableGrid& grid, const std::vector<Col>& cols) {
    grid.AddRow(nullptr, kAuto);
    for (size_t i = 0; i < cols.size(); ++i) Cell(grid, static_cast<int32_t>(i));
    grid.Finish();
    for (size_t i = 0; i < cols.size(); ++i) {
        TGlimmetTableColumn column = grid.GetColumn(static_cast<int32_t>(i));
        column.MinWidth = cols[i].min;
        column.MaxWidth = cols[i].max;
        column.CssWidth = cols[i].css;
        grid.SetColumn(static_cast<int32_t>(i), column);
    }
}
std::vector<float> Widths(const TGlimmetTableGrid& grid) {
    std::vector<float> out;
    for (const TGlimmetTableColumn& column : grid.Columns()) out.push_back(column.Width);
    return out;
}

TEST(TableGrid, ColumnWidthsForTheAvailableWidth) {
    struct Case {
        const char* name;
        std::vector<Col> cols;
        bool widthIsAuto, fixed;
        float available;
        std::vector<float> widths;
        // The value CalcColumnWidths returns, then its two outputs. In automatic layout min and
        // max are the sums of the columns' own minimums and maximums; in the fixed cases both
        // equal the available width.
        float result, min, max;
        bool percent;
    };
    // Worked numbers: fixed layout leaves 400 - 100 = 300, or 150 for each auto column. A minimum
    // of 80 at 50 % needs 160 in all, so 100 is raised to 160. At 60 available the minimums take
    // 20, and the other 40 is split 100 to 20, adding 33.33 and 6.67. With no auto column, 100 px
    // and 20 % of 500 use 200, and the remaining 300 goes to the percentage column.
    const Case cases[] = {
        {"an auto table keeps its preferred width", {{50, 200}}, true, false, 300, {200}, 200, 50, 200, false},
        {"a set width goes to the auto column", {{50, 200}}, false, false, 300, {300}, 300, 50, 200, false},
        {"fixed layout shares the rest among auto columns, whatever their content",
         {{0, 0, Px(100)}, {300, 900}, {5, 5}}, false, true, 400, {100, 150, 150}, 400, 400, 400, false},
        {"fixed layout overflows when set widths take it all",
         {{0, 0, Px(300)}, {0, 0, Pct(50)}, {9, 9}}, false, true, 400, {300, 200, 0}, 400, 400, 400, true},
        {"percentages over 100 % normalised, the available width raised to the minimums",
         {{80, 80, Pct(50)}, {10, 10, Pct(50)}}, false, false, 100, {80, 80}, 160, 90, 90, true},
        {"too narrow without percentages stays wide", {{120, 150}, {0, 0, Px(30)}}, false, false, 100, {120, 30},
         150, 120, 150, false},
        {"short of the maximums: auto columns share by their max - min",
         {{10, 110}, {10, 30}}, true, false, 60, {43.333336f, 16.666668f}, 60, 20, 140, false},
        {"no auto column: the percentage one takes the extra width",
         {{0, 0, Px(100)}, {0, 0, Pct(20)}}, false, false, 500, {100, 400}, 500, 0, 0, true},
        {"exact fit", {{40, 40}, {60, 60}}, false, false, 100, {40, 60}, 100, 100, 100, false},
    };
    for (const Case& c : cases) {
        TGlimmetTableGrid grid;
        MakeColumns(grid, c.cols);
        // Both start at a value no case expects, so a call that failed to write them would show.
        float min = -1, max = -1;
        EXPECT_FLOAT_EQ(grid.CalcColumnWidths(c.widthIsAuto, c.fixed, min, max, c.available), c.result) << c.name;
        const std::vector<float> widths = Widths(grid);
        ASSERT_EQ(widths.size(), c.widths.size()) << c.name;
        for (size_t i = 0; i < widths.size(); ++i) EXPECT_FLOAT_EQ(widths[i], c.widths[i]) << c.name << " " << i;
        EXPECT_FLOAT_EQ(min, c.min) << c.name;
        EXPECT_FLOAT_EQ(max, c.max) << c.name;
        EXPECT_EQ(grid.HasPercentColumns(), c.percent) << c.name;
    }
}

TEST(TableGrid, SpreadingOperations) {
    TGlimmetTableGrid grid;
    // The third column has a maximum of 0, which gives no proportion to share by and so leads to
    // equal shares. For the first two, 40 is split 100 to 300, giving 10 and 30.
    MakeColumns(grid, {{0, 100}, {0, 300}, {0, 0}});
    grid.DistributeMinWidth(0, 1, 40);  // by the maximum widths
    grid.DistributeMaxWidth(2, 2, 9);   // no maximum: equal shares
    grid.DistributeMaxWidth(1, 3, 50);  // outside the grid: nothing
    // A range that starts before the first column is dropped whole: column 0 lies inside it and
    // still keeps its minimum of 10.
    grid.DistributeMinWidth(-1, 0, 50);
    EXPECT_EQ(grid.GetColumn(0).MinWidth, 10);
    EXPECT_EQ(grid.GetColumn(1).MinWidth, 30);
    EXPECT_EQ(grid.GetColumn(2).MaxWidth, 9);
    EXPECT_EQ(grid.GetColumn(1).MaxWidth, 300);

    // Extra width by maximum widths to the auto columns only.
    TGlimmetTableGrid extra;
    MakeColumns(extra, {{0, 100}, {0, 50, Px(50)}, {0, 300}});
    // The 50 px column gets nothing, and the 100 is split 100 to 300 between the auto columns, 25
    // and 75.
    extra.DistributeExtraWidth(0, 2, 100);
    EXPECT_EQ(Widths(extra), (std::vector<float>{25, 0, 75}));

    // A column whose share would take it below its minimum stops there; the pass's rest
    // goes to the next pass (here all columns, whose first takes what is left).
    TGlimmetTableGrid shrink;
    // The shares go by maximum less minimum. Column 1 has its maximum below its minimum, so its
    // weight is -10 and it shrinks when width is handed out; column 2 has weight 0 and stays at 0.
    MakeColumns(shrink, {{0, 100}, {50, 40}, {0, 0, Px(10)}});
    TGlimmetTableColumn column = shrink.GetColumn(1);
    // Starting at 55 leaves 5 to lose before the minimum of 50, so the share of -10 is cut
    // halfway.
    column.Width = 55;
    shrink.SetColumn(1, column);
    shrink.DistributeWidth(0, 2, 90);
    // Pass 0 (the auto columns): S = 100 - 10 = 90; column 0 takes 100, column 1 would take
    // -10 but stops at its minimum, giving -5. The -5 over-given goes to pass 2 (all columns,
    // S = 90 again): -5.56 and +0.56.
    EXPECT_FLOAT_EQ(shrink.GetColumn(0).Width, 100 - 50 / 9.0f);
    EXPECT_FLOAT_EQ(shrink.GetColumn(1).Width, 50 + 5 / 9.0f);
    EXPECT_FLOAT_EQ(shrink.GetColumn(2).Width, 0);
}

TEST(TableGrid, ColumnAndRowEdgesOnWholePixels) {
    // Wider than the cells' borders of 1, so that in collapsed mode the cell's border is the
    // narrower one.
    const TGlimmetMargins tableBorders{3, 3, 3, 3};
    TGlimmetTableGrid grid;
    for (int32_t r = 0; r < 2; ++r) {
        grid.AddRow(nullptr, kAuto);
        Cell(grid, 2 * r, 1, 1, {1, 1, 1, 1});
        Cell(grid, 2 * r + 1, 1, 1, {1, 1, 1, 1});
    }
    grid.Finish();
    for (int32_t i = 0; i < 2; ++i) {
        TGlimmetTableColumn column = grid.GetColumn(i);
        // With 10.4 a fraction builds up from column to column, and with 10.5 the row edges fall
        // on ties; together they tell the two ways of rounding apart.
        column.Width = 10.4f;
        grid.SetColumn(i, column);
        TGlimmetTableRow row = grid.GetRow(i);
        row.Height = 10.5f;
        grid.SetRow(i, row);
    }
    grid.CalcColumnPositions(tableBorders, true, 2);
    // With separate borders the first column starts after the spacing of 2; the table's own border
    // of 3 is not part of the position.
    EXPECT_EQ(grid.GetColumn(0).Left, 2);
    EXPECT_EQ(grid.GetColumn(1).Left, 14);
    EXPECT_EQ(grid.GetColumn(0).Right, 12);
    EXPECT_EQ(grid.GetColumn(1).Right, 25);  // x went on from 12.4, not from 12
    grid.CalcRowPositions(tableBorders, true, 2);
    EXPECT_EQ(grid.GetRow(0).Top, 2);
    EXPECT_EQ(grid.GetRow(0).Bottom, 12);  // 12.5 to even
    EXPECT_EQ(grid.GetRow(1).Top, 14);     // from the rounded bottom
    EXPECT_EQ(grid.GetRow(1).Bottom, 24);

    // Collapsed: neighbours share the narrower of two touching borders.
    grid.CalcColumnPositions(tableBorders, false, 2);
    // The start is minus the smaller of 3 and 1. The unrounded position then runs on: -1 + 10.4 =
    // 9.4, back by the shared 1 to 8.4, and on to 18.8, which gives 9, 8 and 19. The spacing of 2
    // plays no part.
    EXPECT_EQ(grid.GetColumn(0).Left, -1);
    EXPECT_EQ(grid.GetColumn(0).Right, 9);
    EXPECT_EQ(grid.GetColumn(1).Left, 8);
    EXPECT_EQ(grid.GetColumn(1).Right, 19);
    grid.CalcRowPositions({0, 0, 0, 0}, false, 2);
    EXPECT_EQ(grid.GetRow(0).Top, 0);  // the table's own border is narrower
    EXPECT_EQ(grid.GetRow(0).Bottom, 10);
    // Rows restart from the rounded bottom here as well: 10 less the shared border of 1 is 9, and
    // 9 + 10.5 = 19.5 goes to the even 20.
    EXPECT_EQ(grid.GetRow(1).Top, 9);
    EXPECT_EQ(grid.GetRow(1).Bottom, 20);
}

TEST(TableGrid, RowHeightsSpreadTheAvailableHeight) {
    struct Case {
        const char* name;
        std::vector<TGlimmetCssLength> css;
        std::vector<float> heights;
        float available;
        std::vector<float> expected;
    };
    // Worked numbers: set heights of 30 raise 10 and 40 to 30 and 40, and the 30 left adds 15 to
    // each. Two rows of 80 % want 160 of 100, so the last one gives back 60 and ends at 20. A set
    // height still raises its row when room is short: 40 and 50 come to 90 although 60 is
    // available.
    const Case cases[] = {
        {"auto rows share the rest", {kAuto, kAuto}, {20, 20}, 200, {100, 100}},
        {"set heights raise rows; without auto rows all share", {Px(30), Px(30)}, {10, 40}, 100, {45, 55}},
        {"a percentage row first, the rest to auto rows", {Pct(50), kAuto}, {10, 10}, 100, {50, 50}},
        {"percentages taking too much give back from the last row", {Pct(80), Pct(80)}, {0, 0}, 100, {80, 20}},
        {"a percentage below the content keeps the content", {Pct(10), kAuto}, {30, 0}, 100, {30, 70}},
        {"not enough height: rows keep their heights", {kAuto, Px(50)}, {40, 10}, 60, {40, 50}},
        {"no rows to grow", {}, {}, 100, {}},
    };
    for (const Case& c : cases) {
        TGlimmetTableGrid grid;
        for (size_t i = 0; i < c.css.size(); ++i) {
            grid.AddRow(nullptr, c.css[i]);
            Cell(grid, static_cast<int32_t>(i));
        }
        grid.Finish();
        for (size_t i = 0; i < c.css.size(); ++i) {
            TGlimmetTableRow row = grid.GetRow(static_cast<int32_t>(i));
            // Stands for the height the row's content needs, the starting point that
            // CalcRowHeights raises.
            row.Height = c.heights[i];
            grid.SetRow(static_cast<int32_t>(i), row);
        }
        grid.CalcRowHeights(c.available);
        for (size_t i = 0; i < c.css.size(); ++i)
            EXPECT_FLOAT_EQ(grid.GetRow(static_cast<int32_t>(i)).Height, c.expected[i]) << c.name << " " << i;
    }
}

// ---- Budgets

// The placement as written out, every slot kept until Finish cuts the grid.
class PlainPlacement {
public:
    // The defaults describe an empty slot. Compare checks the spans of empty slots too, so the
    // grid must also report 1 and 1 there.
    struct Slot {
        int32_t id = -1, colSpan = 1, rowSpan = 1;
    };
    void AddRow() { rows_.emplace_back(); }
    // Needs a row added before it and a row span of at least 1, because only the column span is
    // raised to 1 here.
    void AddCell(int32_t id, int32_t c, int32_t r) {
        // A cell's first column is free and each further one costs 1 of the span budget. With the
        // budget used up the inner minimum is 0, and the outer maximum still leaves the cell one
        // column.
        c = std::max(1, std::min(c, kTableSpanBudget - spans_));
        spans_ += c - 1;
        const int32_t rowIndex = static_cast<int32_t>(rows_.size()) - 1;
        std::vector<Slot>& row = rows_.back();
        // The search starts at the row's current end and skips columns that a row span from above
        // still holds. Only the first slot has to be free: a wide cell may run over columns held
        // further right.
        size_t k = row.size();
        while (k < ends_.size() && rowIndex < ends_[k]) ++k;
        // Fills both the skipped columns and the columns the cell covers with empty slots; the
        // cell itself is stored in slot k alone.
        row.resize(k + c);
        row[k] = {id, c, r};
        // A row span of 1 blocks nothing below, so it leaves the column ends alone.
        if (r >= 2) {
            if (ends_.size() < k + c) ends_.resize(k + c, 0);
            // The maximum keeps a longer span from above in force where a wide cell overlaps it.
            for (size_t j = k; j < k + c; ++j) ends_[j] = std::max(ends_[j], rowIndex + r);
        }
    }
    void EndRowGroup() {
        const int32_t n = static_cast<int32_t>(rows_.size());
        // Frees each column for row n, the first row of the next group.
        for (int32_t& e : ends_) e = std::min(e, n);
        // Earlier groups were cut when they closed, so work starts at the first open row. A span
        // of 3 in the first of two rows becomes 2. A second call without new rows finds nothing to
        // do.
        for (int32_t r = closed_; r < n; ++r)
            for (Slot& s : rows_[r]) s.rowSpan = std::min(s.rowSpan, n - r);
        closed_ = n;
    }
    // Cuts and pads columns only. Row spans are cut in EndRowGroup, so a table with open spans
    // must close its last group first.
    void Finish() {
        const int32_t rowCount = static_cast<int32_t>(rows_.size());
        for (const auto& row : rows_) colCount_ = std::max(colCount_, static_cast<int32_t>(row.size()));
        // Dividing the budget rather than multiplying the counts avoids a product that could
        // overflow. With a budget of 1,000,000 and 70,000 rows, 14 columns remain.
        if (rowCount > 0 && kTableSlotBudget / rowCount < colCount_) {
            colCount_ = std::max(1, kTableSlotBudget / rowCount);
            for (auto& row : rows_) {
                if (static_cast<int32_t>(row.size()) <= colCount_) continue;
                // A cell that would run past the last kept column ends there: with 997 columns, a
                // span of 1000 at column 0 becomes 997. Rows short enough are skipped above, since
                // their spans already fit.
                for (int32_t c = 0; c < colCount_; ++c) row[c].colSpan = std::min(row[c].colSpan, colCount_ - c);
                row.resize(colCount_);
            }
        }
        // Short rows are padded so that every slot within the size can be read by Compare.
        for (auto& row : rows_) row.resize(colCount_);
    }
    // The first difference from the grid, empty when there is none.
    std::string Compare(const TGlimmetTableGrid& grid) const {
        // Must pass before the slots are compared, as the loops index this placement by the grid's
        // row count. Both sides must be finished, since the column count is set in Finish.
        if (grid.RowCount() != static_cast<int32_t>(rows_.size()) || grid.ColCount() != colCount_)
            return "size " + std::to_string(grid.RowCount()) + " x " + std::to_string(grid.ColCount());
        for (int32_t r = 0; r < grid.RowCount(); ++r)
            for (int32_t c = 0; c < colCount_; ++c) {
                const TGlimmetTableCell* cell = grid.CellAt(c, r);
                const Slot& s = rows_[r][c];
                if (IdOf(cell->Item) != s.id || cell->ColSpan != s.colSpan || cell->RowSpan != s.rowSpan)
                    return "slot " + std::to_string(c) + ", " + std::to_string(r);
            }
        return "";
    }

private:
    std::vector<std::vector<Slot>> rows_;
    // For each column, the index of the first row that no row span from above holds.
    std::vector<int32_t> ends_;
    // Column slots spent beyond each cell's first, the number of rows whose groups are closed, and
    // the final width.
    int32_t spans_ = 0, closed_ = 0, colCount_ = 0;
};

// Builds the same table into both.
struct TwoGrids {
    // Every call goes to both in the same order, so a difference found by Compare comes from how
    // they place and cut.
    TGlimmetTableGrid grid;
    PlainPlacement plain;
    void AddRow() {
        grid.AddRow(nullptr, kAuto);
        plain.AddRow();
    }
    void AddCell(int32_t id, int32_t c, int32_t r) {
        Cell(grid, id, c, r);
        plain.AddCell(id, c, r);
    }
    void EndRowGroup() {
        grid.EndRowGroup();
        plain.EndRowGroup();
    }
    void Finish() {
        grid.Finish();
        plain.Finish();
    }
};

TEST(TableBudget, ColumnSpansStopAddingSlotsAtTheSpanBudget) {
    // 1001 x 999 extra slots leave 1: from the 1002nd on, colspan 1000 spans one column.
    TwoGrids t;
    for (int32_t i = 0; i < 1003; ++i) {
        t.AddRow();
        t.AddCell(i, 1000, 1);
    }
    t.Finish();
    EXPECT_EQ(t.plain.Compare(t.grid), "");
    ASSERT_EQ(t.grid.ColCount(), 997);  // 1,000,000 div 1003
    // The 1001st cell is the last to get its full span of 1000, then cut to the grid's 997
    // columns; the next keeps a span of 1 from the span budget.
    EXPECT_EQ(t.grid.CellAt(0, 1000)->ColSpan, 997);
    EXPECT_EQ(t.grid.CellAt(0, 1001)->ColSpan, 1);
    EXPECT_EQ(t.grid.CellAt(0, 1002)->ColSpan, 1);
    EXPECT_LE(t.grid.SlotsHighWater(), kTableSlotBudget);
}

TEST(TableBudget, TenThousandWideCellsStopAtTheBudgets) {
    struct Shape {
        int32_t rows, cellsPerRow;
    };
    // The same 10,000 cells meet the slot budget in three ways: one row may keep 1,000,000
    // columns, 10,000 rows 100 each, and 100 rows 10,000 each.
    for (const Shape shape : {Shape{1, 10000}, Shape{10000, 1}, Shape{100, 100}}) {
        TwoGrids t;
        int32_t id = 0;
        for (int32_t r = 0; r < shape.rows; ++r) {
            t.AddRow();
            for (int32_t c = 0; c < shape.cellsPerRow; ++c) t.AddCell(id++, 1000, 1);
        }
        t.Finish();
        EXPECT_EQ(t.plain.Compare(t.grid), "") << shape.rows;
        EXPECT_LE(t.grid.SlotsHighWater(), kTableSlotBudget) << shape.rows;
        // Multiplied in 64 bits, so that a grid far too large cannot wrap round to a small number
        // and pass.
        EXPECT_LE(int64_t{t.grid.RowCount()} * t.grid.ColCount(), kTableSlotBudget) << shape.rows;
    }
}

TEST(TableBudget, TwoRowsOfSixHundredThousandSlotsKeepHalfAMillionColumns) {
    TwoGrids t;
    t.AddRow();
    // Half a cell's width shifts those after it, so that one starts at 499,500 and crosses the cut
    // at 500,000.
    t.AddCell(0, 500, 1);
    for (int32_t i = 1; i < 600; ++i) t.AddCell(i, 1000, 1);  // one ends at 500,500
    // Brings the row to exactly 600,000 slots: 500 + 599,000 + 500. Both rows together spend
    // 798,700 of the span budget, so the slot budget alone does the cutting here.
    for (int32_t i = 0; i < 500; ++i) t.AddCell(1000 + i, 1, 1);
    t.AddRow();
    for (int32_t i = 0; i < 200; ++i) t.AddCell(2000 + i, 1000, 1);
    // The ids repeat every 10,000 and stay below 13,000, within what Tag can index.
    for (int32_t i = 0; i < 400000; ++i) t.AddCell(3000 + i % 10000, 1, 1);
    t.Finish();
    EXPECT_EQ(t.plain.Compare(t.grid), "");
    ASSERT_EQ(t.grid.ColCount(), 500000);
    EXPECT_EQ(t.grid.CellAt(499500, 0)->ColSpan, 500);  // cut at the last column
    EXPECT_LE(t.grid.SlotsHighWater(), kTableSlotBudget);
}

TEST(TableBudget, ARowSpanOverSeventyThousandRowsNeverHoldsMoreThanTheBudget) {
    // The spanning cell puts 1000 fillers before the cell of each of the rows below it.
    TGlimmetTableGrid grid;
    grid.EndRowGroup();
    grid.AddRow(nullptr, kAuto);
    // Not compared with PlainPlacement, which would keep 1001 slots for each of 65,533 rows, over
    // 65 million in all. The span covers rows 0 to 65,533.
    Cell(grid, 0, 1000, 65534);
    for (int32_t r = 1; r < 70000; ++r) {
        grid.AddRow(nullptr, kAuto);
        Cell(grid, 1);
    }
    grid.EndRowGroup();
    grid.Finish();
    EXPECT_LE(grid.SlotsHighWater(), kTableSlotBudget);
    ASSERT_EQ(grid.RowCount(), 70000);
    ASSERT_EQ(grid.ColCount(), 14);
    // The column span is cut to the 14 columns left, but the row span stays whole because the
    // group has 70,000 rows.
    EXPECT_EQ(grid.CellAt(0, 0)->ColSpan, 14);
    EXPECT_EQ(grid.CellAt(0, 0)->RowSpan, 65534);
    EXPECT_EQ(grid.CellAt(13, 65533)->Item, nullptr);  // that row's cell lay in column 1000
    EXPECT_EQ(grid.CellAt(0, 65534)->Item, Tag(1));    // the first row the span leaves free
    EXPECT_EQ(grid.CellAt(0, 69999)->Item, Tag(1));
}

TEST(TableBudget, RandomHostileTablesEndAsThePlainPlacementEnds) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        // The engine gives the same numbers everywhere, but the distributions are left to the
        // standard library: a failing seed repeats with the same library and may build another
        // table with a different one.
        std::mt19937 rng(seed);
        auto pick = [&](std::initializer_list<int32_t> values) {
            return *(values.begin() + std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng));
        };
        TwoGrids t;
        const int32_t rows = pick({40, 400, 1200});
        int32_t id = 0;
        t.EndRowGroup();
        for (int32_t r = 0; r < rows; ++r) {
            // About one row in fifty starts a new group. The second call finds no new rows, as
            // when one group's end is followed by the next one's start.
            if (rng() % 50 == 0) {
                t.EndRowGroup();
                t.EndRowGroup();
            }
            t.AddRow();
            // A row may get no cell at all and then consists of fillers. At most 4 cells in each
            // of 1200 rows makes 4800 ids, so none repeats within a table.
            for (int32_t n = std::uniform_int_distribution<int32_t>(0, 4)(rng); n > 0; --n)
                t.AddCell(id++ % 20000, pick({1, 1, 2, 999, 1000}), pick({1, 1, 3, 40, 65534}));
        }
        // Cuts the row spans still open in the last group before both sides are finished and
        // compared.
        t.EndRowGroup();
        t.Finish();
        EXPECT_EQ(t.plain.Compare(t.grid), "") << seed;
        EXPECT_LE(t.grid.SlotsHighWater(), kTableSlotBudget) << seed;
    }
}

}  // namespace
}  // namespace quenvail::html
