// Grid layout on small pages: the decoding of line numbers and spans, line pairs resolved to
// areas against the explicit tracks, auto-placement along the rows with its cursor and a
// widening column count, items aligned in their areas (auto margins included), containers
// laid out shrink-to-fit, and positioned children; and the bounds of placement: huge
// templates, item counts, line numbers and spans, and nesting, each finishing with its work
// counted and the occupancy map within its cap.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "html/layout/Glimmet.GridItem.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.RenderGrid.h"
#include "html/layout/tests/GrowthBound.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::ExpectBoxes;
using layouttest::LayOut;
using layouttest::LayoutPage;

struct Area {
    int32_t rowStart, rowEnd, columnStart, columnEnd;
    bool operator==(const Area&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Area& a) {
    return out << "rows [" << a.rowStart << ", " << a.rowEnd << ") columns [" << a.columnStart << ", "
               << a.columnEnd << ")";
}

TGlimmetRenderGrid& GridOf(const LayoutPage& page, std::string_view id) {
    auto* grid = dynamic_cast<TGlimmetRenderGrid*>(&page.Item(id));
    if (!grid) throw std::runtime_error("no grid " + std::string(id));
    return *grid;
}

// The area the item of an element's box was placed in.
Area AreaOf(const LayoutPage& page, std::string_view id) {
    const TGlimmetRenderItem& child = page.Item(id);
    auto* grid = dynamic_cast<const TGlimmetRenderGrid*>(child.Parent());
    if (!grid) throw std::runtime_error(std::string(id) + " is no grid item");
    for (const TGlimmetGridItem& item : grid->GridItems)
        if (item.Item == &child) return {item.RowStart, item.RowEnd, item.ColumnStart, item.ColumnEnd};
    throw std::runtime_error(std::string(id) + " was not collected");
}

TEST(GridLayout, LineValuesDecodeWithTiesToEven) {
    using U = TGlimmetCssUnits;
    struct Case {
        const char* name;
        TGlimmetCssLength value;
        int32_t line;
    };
    const std::vector<Case> cases = {
        {"auto", MakePredefinedLength(0), kGridLineAuto},
        {"line 1 is index 0", MakeCssLength(U::cssUnitsNone, 1), 0},
        {"2.5 rounds to 2", MakeCssLength(U::cssUnitsNone, 2.5f), 1},
        {"3.5 rounds to 4", MakeCssLength(U::cssUnitsNone, 3.5f), 3},
        {"lines above 1001 act as 1001", MakeCssLength(U::cssUnitsNone, 5000), 1000},
        {"span 1 is auto", MakeCssLength(U::cssUnitsNone, -1), kGridLineAuto},
        {"span 2", MakeCssLength(U::cssUnitsNone, -2), -2},
        {"span 2.5 rounds to 2", MakeCssLength(U::cssUnitsNone, -2.5f), -2},
        {"spans above 1000 act as 1000", MakeCssLength(U::cssUnitsNone, -5000), -1000},
        {"line -1", MakeCssLength(U::cssUnitsFr, -1), kGridLineFromEnd - 1},
        {"line -5000 acts as -1001", MakeCssLength(U::cssUnitsFr, -5000), kGridLineFromEnd - 1001},
        {"0 is no line", MakeCssLength(U::cssUnitsNone, 0), kGridLineAuto},
        {"0.6 is no line", MakeCssLength(U::cssUnitsNone, 0.6f), kGridLineAuto},
        {"a positive fr is no line", MakeCssLength(U::cssUnitsFr, 2), kGridLineAuto},
        {"a length is no line", MakeCssLength(U::cssUnitsPx, 3), kGridLineAuto},
        {"not a number", MakeCssLength(U::cssUnitsNone, std::nanf("")), kGridLineAuto},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeGridLine(c.value), c.line) << c.name;

    // The tracks a resolved pair covers.
    EXPECT_EQ(SpanOf(3, 5), 2);
    EXPECT_EQ(SpanOf(-3, -1), 3) << "a span start";
    EXPECT_EQ(SpanOf(-1, -4), 4) << "a span end";
    EXPECT_EQ(SpanOf(-1, -1), 1) << "auto";
}

TEST(GridLayout, OccupancyGrowsByDoublingWithinItsCap) {
    TGlimmetGridOccupancy map;
    ASSERT_TRUE(map.Ensure(3, 2));
    map.Occupy(0, 0, 1, 1);
    map.Occupy(2, 1, 3, 2);
    ASSERT_TRUE(map.Ensure(4, 5));
    EXPECT_EQ(map.RowCapacity(), 6);
    EXPECT_EQ(map.ColumnCapacity(), 5);
    EXPECT_EQ(map.RowCount(), 4);
    EXPECT_TRUE(map.IsOccupied(0, 0, 1, 1)) << "cells are kept when the map grows";
    EXPECT_TRUE(map.IsOccupied(2, 1, 3, 2));
    EXPECT_FALSE(map.IsOccupied(1, 0, 2, 5));
    EXPECT_TRUE(map.IsOccupied(1, 0, 4, 5)) << "any cell of the range";
    EXPECT_FALSE(map.IsOccupied(0, 1, 2, 9)) << "cells beyond the counts are free";
    map.Clear();
    EXPECT_EQ(map.RowCount(), 0);
    EXPECT_FALSE(map.IsOccupied(0, 0, 1, 1));

    // Doubling that would pass the cap allocates the counts; counts that pass it are refused.
    ASSERT_TRUE(map.Ensure(6000, 1000));
    ASSERT_TRUE(map.Ensure(6001, 1000));
    EXPECT_EQ(map.RowCapacity(), 6001);
    EXPECT_FALSE(map.Ensure(10001, 1000));
    map.Occupy(0, 0, 20000, 1000);
    EXPECT_FALSE(map.IsOccupied(0, 0, 6001, 1000)) << "an area beyond the cap marks nothing";
    EXPECT_TRUE(map.Ensure(10000, 1000));
    EXPECT_EQ(map.CellsHighWater(), kGridOccupancyCap);
}

TEST(GridLayout, LinePairsResolveToAreas) {
    const char* body = "<div id=g><div id=a></div></div>";
    struct Case {
        const char* name;
        const char* css;
        Area area;
    };
    const std::vector<Case> cases = {
        {"a start with an auto end", "#a { grid-column-start: 2 }", {0, 1, 1, 2}},
        {"line -1 makes a column after the explicit ones", "#a { grid-column-start: -1 }", {0, 1, 3, 4}},
        {"line -2 is the last explicit column", "#a { grid-column: -2 / -1 }", {0, 1, 2, 3}},
        {"a span before a definite end", "#a { grid-column: span 2 / 5 }", {0, 1, 2, 4}},
        {"a span longer than the lines before its end", "#a { grid-column: span 4 / 2 }", {0, 1, 0, 1}},
        {"a reversed pair is swapped", "#a { grid-column: 3 / 1 }", {0, 1, 0, 2}},
        {"equal lines take one track", "#a { grid-column: 2 / 2 }", {0, 1, 1, 2}},
        {"a start with a span", "#a { grid-column: 2 / span 3 }", {0, 1, 1, 4}},
        {"lines above 1001", "#a { grid-column: 3000 / 4000 }", {0, 1, 999, 1000}},
        {"a start at 1001 keeps one track", "#a { grid-column-start: 1001 }", {0, 1, 999, 1000}},
        {"a span up to the last line", "#a { grid-column: 900 / span 5000 }", {0, 1, 899, 1000}},
        {"lines before the first count from 0", "#a { grid-column: -5000 / -4000 }", {0, 1, 0, 1}},
        {"rows resolve against the explicit rows", "#a { grid-row: -1; grid-column: 1 }", {2, 3, 0, 1}},
        {"an auto-placed span of more than 1000", "#a { grid-column: span 5000 }", {0, 1, 0, 1000}},
    };
    for (const Case& c : cases) {
        auto page = LayOut(body, std::string("#g { display: grid; grid-template-columns: 10px 10px 10px;"
                                             " grid-template-rows: 5px 5px } ") + c.css);
        EXPECT_EQ(AreaOf(*page, "a"), c.area) << c.name;
    }
}

TEST(GridLayout, AutoPlacementFillsRowsFromItsCursor) {
    const std::string grid = "#g { display: grid; grid-template-columns: 10px 10px 10px } ";
    {
        auto page = LayOut("<div id=g><div id=a></div><div id=b></div><div id=c></div><div id=d></div></div>", grid);
        EXPECT_EQ(AreaOf(*page, "a"), (Area{0, 1, 0, 1}));
        EXPECT_EQ(AreaOf(*page, "c"), (Area{0, 1, 2, 3}));
        EXPECT_EQ(AreaOf(*page, "d"), (Area{1, 2, 0, 1})) << "the next row when the first is full";
    }
    {
        // b's column lies before the cursor (at a's column 1): b goes to the next row, and the
        // cursor follows it there.
        auto page = LayOut("<div id=g><div id=a></div><div id=b></div><div id=c></div></div>",
                           grid + "#a { grid-column-start: 2 } #b { grid-column-start: 1 }");
        EXPECT_EQ(AreaOf(*page, "b"), (Area{1, 2, 0, 1}));
        EXPECT_EQ(AreaOf(*page, "c"), (Area{1, 2, 1, 2}));
    }
    {
        // Definite areas are placed first and skipped; a definite row is searched along it.
        auto page = LayOut("<div id=g><div id=a></div><div id=b></div><div id=c></div><div id=d></div></div>",
                           grid + "#b { grid-row: 1; grid-column: 1 } #d { grid-row: 1 } #c { grid-row: 1 }");
        EXPECT_EQ(AreaOf(*page, "c"), (Area{0, 1, 1, 2}));
        EXPECT_EQ(AreaOf(*page, "d"), (Area{0, 1, 2, 3}));
        EXPECT_EQ(AreaOf(*page, "a"), (Area{1, 2, 0, 1}));
    }
    {
        // An item three columns wide in a grid of two widens the rows that follow.
        auto page = LayOut("<div id=g><div id=a></div><div id=b></div><div id=c></div><div id=d></div></div>",
                           "#g { display: grid; grid-template-columns: 10px 10px } #a { grid-column: span 3 }");
        EXPECT_EQ(AreaOf(*page, "a"), (Area{0, 1, 0, 3}));
        EXPECT_EQ(AreaOf(*page, "d"), (Area{1, 2, 2, 3}));
    }
    {
        // Spans in both directions search for room for their whole area.
        auto page = LayOut("<div id=g><div id=a></div><div id=b></div><div id=c></div></div>",
                           grid + "#a { grid-row: span 2; grid-column: 2 } #b { grid-column: span 2 }");
        EXPECT_EQ(AreaOf(*page, "b"), (Area{2, 3, 0, 2})) << "beside a only from its second row";
    }
}

TEST(GridLayout, ItemsAlignInTheirAreas) {
    const char* body = "<div id=g><div id=a></div></div>";
    ExpectBoxes({
        {"stretched to the area", body, "", "a", 0, 0, 100, 80},
        {"a fixed size stays at the start", body, "#a { width: 20px; height: 10px }", "a", 0, 0, 20, 10},
        {"centered", body, "#a { width: 20px; height: 10px; justify-self: center; align-self: center }", "a", 40, 35,
         20, 10},
        {"at the end", body, "#a { width: 20px; height: 10px; justify-self: end; align-self: flex-end }", "a", 80, 70,
         20, 10},
        {"justify-items and align-items of the container", body,
         "#g { justify-items: end; align-items: center } #a { width: 20px; height: 10px }", "a", 80, 35, 20, 10},
        {"a top auto margin aligns to the end", body, "#a { height: 10px; margin-top: auto }", "a", 0, 70, 100, 10},
        {"a bottom auto margin aligns to the start", body, "#a { height: 10px; margin-bottom: auto }", "a", 0, 0, 100,
         10},
        {"auto margins on both sides center", body, "#a { width: 20px; height: 10px; margin: auto }", "a", 40, 35, 20,
         10},
        {"a top auto margin when taller than the area aligns to the start", body,
         "#a { height: 120px; margin-top: auto }", "a", 0, 0, 100, 120},
        {"a left auto margin when wider than the area aligns to the start", body,
         "#a { width: 150px; height: 10px; margin-left: auto }", "a", 0, 0, 150, 10},
        {"a percentage height of the area", body, "#a { height: 50% }", "a", 0, 0, 100, 40},
        {"a percentage height in a grid of auto height", body, "#g { grid-template-rows: 30px } #a { height: 50% }",
         "a", 0, 0, 100, 15},
        {"margins, borders and paddings in the area", body,
         "#a { margin: 5px; padding: 2px; border: 1px solid }", "a", 5, 5, 90, 70},
        {"a second column and row", "<div id=g><div></div><div></div><div id=a></div></div>",
         "#g { grid-template-columns: 100px 50px; column-gap: 10px; row-gap: 4px } #a { grid-row: 2; grid-column: 2 }", "a",
         110, 84, 50, 80},
    }, "#g { display: grid; grid-template-columns: 100px; grid-template-rows: 80px 80px }");
}

// Text advances 8 px a character in lines 20 px high.
TEST(GridLayout, TextItemsAreMeasuredAndLaidOutInTheirAreas) {
    ExpectBoxes({
        {"a centred item is as wide as its text", "<div id=g><div id=a>ab cd</div></div>",
         "#g { grid-template-columns: 100px } #a { justify-self: center }", "a", 30, 0, 40, 20},
        {"and in a stretched auto column", "<div id=g><div id=a>ab cd</div></div>",
         "#g { grid-template-columns: auto } #a { justify-self: end }", "a", 460, 0, 40, 20},
        {"a stretched item fills the auto column it was measured in", "<div id=g><div id=a>ab</div></div>",
         "#g { grid-template-columns: auto } #a { height: 20px }", "a", 0, 0, 500, 20},
        {"text wraps in a narrow column and the row grows", "<div id=g><div id=a>aaaa bbbb</div><div id=b></div></div>",
         "#g { grid-template-columns: 50px 50px }", "b", 50, 0, 50, 40},
        {"auto columns too wide for their text are measured again at their narrowest",
         "<div id=g><div id=a>aaaa bbbb</div><div id=b>cccc dddd</div></div>",
         "#g { width: 100px; grid-template-columns: auto auto }", "b", 50, 0, 50, 40},
        {"a max-content column", "<div id=g><div id=a>aaaa bbbb</div><div id=b></div></div>",
         "#g { grid-template-columns: max-content 1fr }", "b", 72, 0, 428, 20},
        {"a shrink-to-fit item narrower than its text wraps", "<div id=g><div id=a>aaaa bbbb</div></div>",
         "#g { grid-template-columns: 50px } #a { justify-self: start }", "a", 0, 0, 32, 40},
        // A min-content column takes its items' min-content contribution (CSS Grid 1, 11.5),
        // which for a column flex container is its widest item's narrowest width.
        {"a min-content column of text", "<div id=g><div id=a>aaaa bbbb</div><div id=b></div></div>",
         "#g { grid-template-columns: min-content 1fr }", "b", 32, 0, 468, 40},
        {"a min-content column of a column flex container",
         "<div id=g><div id=f><div>aaaa bbbb</div><div>cc</div></div><div id=b></div></div>",
         "#g { grid-template-columns: min-content 1fr } #f { display: flex; flex-direction: column }", "f", 0, 0,
         32, 60},
    }, "#g { display: grid }");
}

TEST(GridLayout, ColumnsJustifyAndStretchUnlessShrinkToFit) {
    const char* body = "<div id=g><div id=a style='width: 30px'></div><div id=b style='width: 50px'></div></div>";
    // In a block the auto columns share the free width and justify-content moves them;
    // floated (measured shrink-to-fit, then laid out at that width) the grid has no free
    // width to spread.
    ExpectBoxes({
        {"auto columns stretch in a block", body, "", "b", 240, 0, 50, 10},
        {"justify-content end in a block", body, "#g { justify-content: end }", "b", 450, 0, 50, 10},
        {"space-between in a block", body, "#g { justify-content: space-between }", "b", 450, 0, 50, 10},
        {"center", body, "#g { justify-content: center }", "a", 210, 0, 30, 10},
        {"space-around", body, "#g { justify-content: space-around }", "b", 345, 0, 50, 10},
        {"space-evenly", body, "#g { justify-content: space-evenly }", "b", 310, 0, 50, 10},
        {"start neither moves nor stretches", body, "#g { justify-content: start }", "b", 30, 0, 50, 10},
        {"flex-start stretches as normal does", body, "#g { justify-content: flex-start }", "b", 240, 0, 50, 10},
        {"a floated grid is as wide as its columns", body, "#g { float: left }", "g", 0, 0, 80, 10},
        {"and keeps them where they are", body, "#g { float: left; justify-content: end }", "b", 30, 0, 50, 10},
        {"nor spreads them when measured", body, "#g { float: left; justify-content: space-between }", "g", 0, 0, 80,
         10},
        {"an inline grid", body, "#g { display: inline-grid }", "b", 30, 0, 50, 10},
        // A percentage gap adds nothing to the width measured and takes its share of the
        // width the grid is then laid out at: the columns overflow by it.
        {"a percentage gap adds no width to a floated grid", body, "#g { float: left; column-gap: 10% }", "g", 0, 0,
         80, 10},
        {"but parts its columns by its share", body, "#g { float: left; column-gap: 10% }", "b", 38, 0, 50, 10},
    }, "#g { display: grid; grid-template-columns: auto auto } #g > * { height: 10px }");
}

TEST(GridLayout, PositionedChildrenArePlacedLikeOthers) {
    // An absolute child takes a cell as any child does; the cell's corner is its static
    // position, from which the positioned boxes' layout places it at its own size.
    const char* body = "<div id=g><div id=a></div><div id=b></div><div id=c></div></div>";
    ExpectBoxes({
        {"an absolute child takes the next cell", body, "#b { position: absolute; width: 30px; height: 10px }", "b",
         100, 0, 30, 10},
        {"and the next child the one after", body, "#b { position: absolute }", "c", 0, 20, 100, 20},
        {"offsets move it from there", body, "#b { position: absolute; width: 30px; height: 10px; left: 7px }", "b",
         7, 0, 30, 10},
        {"a fixed child too", body, "#b { position: fixed; width: 30px; height: 10px }", "b", 100, 0, 30, 10},
    }, "#g { display: grid; grid-template-columns: 100px 100px; grid-template-rows: 20px 20px }");
}

TEST(GridLayout, ContainerHeightIsItsRows) {
    ExpectBoxes({
        {"the rows' end", "<div id=g><div></div><div></div></div>",
         "#g { grid-template-rows: 30px 40px; row-gap: 5px }", "g", 0, 0, 500, 75},
        {"a grid without items or rows", "<div id=g></div>", "", "g", 0, 0, 500, 0},
        {"an implicit row after the explicit ones", "<div id=g><div></div><div></div><div></div></div>",
         "#g { grid-template-rows: 30px 40px; row-gap: 5px } #g > :last-child { height: 12px }", "g", 0, 0, 500,
         92},
        {"a definite height", "<div id=g><div></div></div>", "#g { height: 50px; grid-template-rows: 30px }", "g", 0,
         0, 500, 50},
    }, "#g { display: grid }");
}

// ---- Bounds

TEST(GridBudget, ThousandColumnsOfAHundredThousandItems) {
    std::string body = "<div id=g>";
    body.reserve(1400000);
    for (int i = 0; i < 99999; ++i) body += "<p></p>";
    body += "<p id=last></p></div>";
    auto page = LayOut(body, "#g { display: grid; grid-template-columns: repeat(1000, 1px) } p { margin: 0 }");
    const TGlimmetRenderGrid& grid = GridOf(*page, "g");
    EXPECT_EQ(AreaOf(*page, "last"), (Area{99, 100, 999, 1000}));
    EXPECT_EQ(grid.RowTracks.size(), 100u);
    EXPECT_LT(grid.Budget, kGridCellBudget) << "the cells placement examined are counted";
    EXPECT_GT(LayoutWorkCount(), 100000u);
    EXPECT_LE(grid.Occupancy->CellsHighWater(), kGridOccupancyCap);
}

TEST(GridBudget, HugeLinesAndSpansStayBounded) {
    struct Case {
        const char* name;
        const char* css;
    };
    const std::vector<Case> cases = {
        {"lines near the ends", "p:nth-child(odd) { grid-row: 1000 / 1001; grid-column: 1000 / 1001 }"
                                " p:nth-child(even) { grid-row: -1001 / -1000; grid-column: -1001 / -1000 }"},
        {"spans of 1000 placed automatically", "p { grid-row: span 1000; grid-column: span 1000 }"},
        {"spans of 1000 in a definite row", "p { grid-row: 1 / span 1000; grid-column: span 1000 }"},
        {"spans of 1000 in a definite column", "p { grid-row: span 1000; grid-column: 2 / span 1000 }"},
        {"lines beyond the clamps", "p { grid-row: 5000 / span 5000; grid-column: -5000 / 5000 }"},
    };
    std::string body = "<div id=g>";
    for (int i = 0; i < 300; ++i) body += "<p></p>";
    body += "</div>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = LayOut(body, std::string("#g { display: grid } p { margin: 0; height: 1px } ") + c.css);
        const TGlimmetRenderGrid& grid = GridOf(*page, "g");
        EXPECT_LE(grid.ColumnTracks.size(), 1000u);
        EXPECT_LE(grid.RowTracks.size(), 100000u);
        EXPECT_LE(grid.Occupancy->CellsHighWater(), kGridOccupancyCap);
        EXPECT_GE(grid.Budget, 0);
        EXPECT_GT(LayoutWorkCount(), 300u);
    }
}

TEST(GridBudget, ItemsOfOneRowSearchWithinTheBudget) {
    // 12,000 items in the first row of 1,000 columns: the first thousand fill it, every later
    // one searches the whole row (a thousand cells) and stays at its last column until the
    // budget is spent; the rest stay where their search stands, at the first column.
    std::string body = "<div id=g>";
    for (int i = 0; i < 12000; ++i) body += "<p></p>";
    body += "<p id=last></p></div>";
    auto page = LayOut(body, "#g { display: grid; grid-template-columns: repeat(1000, 1px) }"
                             " p { margin: 0; grid-row: 1 }");
    const TGlimmetRenderGrid& grid = GridOf(*page, "g");
    EXPECT_LT(grid.Budget, 1000);
    EXPECT_EQ(AreaOf(*page, "last"), (Area{0, 1, 0, 1}));
    EXPECT_EQ(grid.RowTracks.size(), 1u);
}

TEST(GridBudget, AutoPlacedRowsStopAtTheRowLimit) {
    // With 1,000 columns auto-placed rows end at 10,000: items searching down one column
    // fill it to the last row and the rest stay there.
    std::string body = "<div id=g>";
    for (int i = 0; i < 10004; ++i) body += "<p></p>";
    body += "<p id=last></p></div>";
    auto page = LayOut(body, "#g { display: grid; grid-template-columns: repeat(1000, 1px) }"
                             " p { margin: 0; grid-column: 1 }");
    EXPECT_EQ(AreaOf(*page, "last"), (Area{9999, 10000, 0, 1}));
    EXPECT_EQ(GridOf(*page, "g").RowTracks.size(), 10000u);
}

TEST(GridBudget, SpansThatExhaustTheBudgetStillPlaceEveryItem) {
    // Each item takes a million cells of budget to mark; once the budget is spent the rest
    // are placed where their search stands.
    std::string body = "<div id=g>";
    for (int i = 0; i < 40; ++i) body += "<p></p>";
    body += "<p id=last></p></div>";
    auto page = LayOut(body, "#g { display: grid } p { margin: 0; grid-row: span 1000; grid-column: span 1000 }");
    const TGlimmetRenderGrid& grid = GridOf(*page, "g");
    EXPECT_LT(grid.Budget, 1000000);
    EXPECT_EQ(AreaOf(*page, "last").columnEnd - AreaOf(*page, "last").columnStart, 1000);
    EXPECT_LE(grid.Occupancy->CellsHighWater(), kGridOccupancyCap);
}

TEST(GridBudget, NestedGridsTakeBoundedWork) {
    const char* leaf = "<div id=leaf style='width: 20px; height: 5px'>x</div> words";
    for (const char* css :
         {"div { display: grid; grid-template-columns: auto 1fr; padding-left: 1px }",
          "div { display: grid; justify-items: start; align-items: center; column-gap: 2px }",
          "div { display: inline-grid; grid-template-columns: min-content max-content }",
          "div { display: grid; grid-template-columns: auto min-content max-content minmax(100px, 1fr)"
          " 0.5fr 20% }"}) {
        SCOPED_TRACE(css);
        const auto work = [css, leaf](int depth) {
            auto page = LayOut(layouttest::NestedDivs(depth, leaf), css);
            return LayoutWorkCount();
        };
        const uint64_t at6 = work(6);
        const uint64_t at12 = work(12);
        EXPECT_LE(at12, at6 * 2 * 3 / 2) << "12 levels " << at12 << " layouts, 6 levels " << at6;
        // Every level placed its items within the budget and the cap.
        auto page = LayOut(layouttest::NestedDivs(12, leaf), css);
        int grids = 0;
        for (const TGlimmetRenderItem* item = page->Item("leaf").Parent(); item; item = item->Parent()) {
            const auto* grid = dynamic_cast<const TGlimmetRenderGrid*>(item);
            if (!grid) continue;
            ++grids;
            EXPECT_LT(grid->Budget, kGridCellBudget);
            EXPECT_LE(grid->Occupancy->CellsHighWater(), kGridOccupancyCap);
        }
        EXPECT_EQ(grids, 12);
        // The memo only saves work: without it (and its work growing by a factor per level)
        // the boxes are the same.
        const TGlimmetPosition remembered = LayOut(layouttest::NestedDivs(6, leaf), css)->Box("leaf");
        SetLayoutMemoEnabled(false);
        const TGlimmetPosition recomputed = LayOut(layouttest::NestedDivs(6, leaf), css)->Box("leaf");
        SetLayoutMemoEnabled(true);
        EXPECT_FLOAT_EQ(remembered.x, recomputed.x);
        EXPECT_FLOAT_EQ(remembered.y, recomputed.y);
        EXPECT_FLOAT_EQ(remembered.width, recomputed.width);
    }
}


// Grids nested in grids in a page narrower than their content, each level's item in a
// content-sized column: every level measures its item in the widths its own layouts are
// given and lays it out in the area it gets, so that each level offers the one inside more
// widths than it was offered itself. Measured once per width, the work grows with the square
// of the depth at most; a depth past a failed bound is not tried.
struct TGridNesting {
    const char* name;
    const char* css;
    // The innermost content; a box of 87 by 5 pixels when null.
    const char* leaf = nullptr;
};
const TGridNesting kGridNestings[] = {
    {"auto 1fr", "div { display: grid; grid-template-columns: auto 1fr }"},
    {"auto beside a 1fr of at least 100px", "div { display: grid; grid-template-columns: auto minmax(100px, 1fr) }"},
    {"min-content 1fr, items centred",
     "div { display: grid; grid-template-columns: min-content 100px 1fr; justify-items: center }"},
    // Measured at every width offered, a gap of a share of it gave each width its own measure.
    {"auto 1fr, a percentage gap", "div { display: grid; grid-template-columns: auto 1fr; column-gap: 5% }"},
    {"items spanning 1fr columns",
     "div { display: grid; grid-template-columns: auto 100px 1fr } div > div { grid-column: 2 / span 2 }"},
    // Every level needs more than the page and is measured at widths both below and above
    // what the level inside it needs.
    {"six track kinds",
     "div { display: grid; grid-template-columns: auto min-content max-content minmax(100px, 1fr) 0.5fr 20% }"},
    // Items neither stretched across nor down: each final layout measures the item in its
    // area and lays it out at the width it needs, and the rows, sized again when a final
    // layout is taller than the measure, lay every level out a second time.
    {"six track kinds, items centred at the end, text inside",
     "div { display: grid; grid-template-columns: auto min-content max-content minmax(100px, 1fr) 0.5fr 20%;"
     " justify-items: center; align-items: end }",
     "some words; 1fr'y"},
};

std::string NestedGridMarkup(int depth, const char* leaf) {
    std::string body;
    for (int i = 0; i < depth; ++i) body += "<div>";
    return body + (leaf ? leaf : "<div style='width: 87px; height: 5px'></div>");
}

uint64_t NestedGridWork(const TGridNesting& nesting, int depth) {
    auto page = LayOut(NestedGridMarkup(depth, nesting.leaf), nesting.css, 37);
    return LayoutWorkCount();
}

TEST(GridBudget, NestedGridsGrowQuadraticallyAtMost) {
    for (const TGridNesting& nesting : kGridNestings)
        layouttest::ExpectQuadraticGrowthAtMost(nesting.name, "layouts",
                                                [&](int depth) { return NestedGridWork(nesting, depth); });
}

}  // namespace
}  // namespace quenvail::html
