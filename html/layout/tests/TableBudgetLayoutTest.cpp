// Hostile tables through the whole engine: markup whose spans would build tens of millions of
// grid slots is parsed, laid out and painted with the grid never holding more than its budget;
// tables nested in cells cost layouts and hit-test work that grow at most with the square of
// the depth.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "html/dom/Glimmet.Document.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.PaintOrder.h"
#include "html/layout/Glimmet.RenderTable.h"
#include "html/layout/Glimmet.Table.h"
#include "html/layout/tests/GrowthBound.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

// Lays the page out quietly, paints it over a view of its top and answers its table's grid.
const TGlimmetTableGrid& LayOutAndPaint(layouttest::LayoutPage& page, const std::string& body) {
    page.container.Quiet = true;
    page.document = TGlimmetDocument::CreateFromString("<!DOCTYPE html><html><body>" + body + "</body></html>",
                                                       &page.container, "", "body { margin: 0 }");
    page.document->Render(800);
    page.document->Draw(nullptr, 0, 0, MakePosition(0, 0, 800, 600));
    auto* table = dynamic_cast<TGlimmetRenderTable*>(&page.Item("t"));
    if (!table || !table->Grid()) throw std::runtime_error("no table grid");
    return *table->Grid();
}

TEST(TableBudget, ARowSpanOverSeventyThousandRowsIsLaidOutAndPaintedWithinTheBudget) {
    std::string body = "<table id='t'><tr><td colspan='1000' rowspan='65534'>x</td></tr>";
    for (int i = 1; i < 70000; ++i) body += "<tr><td>y</td></tr>";
    body += "</table>";
    layouttest::LayoutPage page;
    const TGlimmetTableGrid& grid = LayOutAndPaint(page, body);
    EXPECT_LE(grid.SlotsHighWater(), kTableSlotBudget);
    EXPECT_EQ(grid.RowCount(), 70000);
    EXPECT_EQ(grid.ColCount(), 14);
    EXPECT_GT(page.Box("t").height, 0);
}

TEST(TableBudget, TenThousandCellsSpanningAThousandColumnsAreLaidOutAndPaintedWithinTheBudget) {
    std::string body = "<table id='t'><tr>";
    for (int i = 0; i < 10000; ++i) body += "<td colspan='1000'></td>";
    body += "</tr></table>";
    layouttest::LayoutPage page;
    const TGlimmetTableGrid& grid = LayOutAndPaint(page, body);
    EXPECT_LE(grid.SlotsHighWater(), kTableSlotBudget);
    EXPECT_EQ(grid.ColCount(), kTableSlotBudget);
    EXPECT_EQ(grid.CellAt(999000, 0)->ColSpan, 1000);  // the thousandth cell fills the row
}

// Tables nested in cells, plain and with their parts' displays swapped (cells made blocks,
// rows made cells, tables made inline): a table tests its cells whole in its block layer after
// their other layers, so a hit test that asked the boxes inside again would double its work
// or more at every level.
struct TTableNesting {
    const char* name;
    const char* css;
};
const TTableNesting kTableNestings[] = {
    {"plain tables", ""},
    {"displays swapped",
     "td { display: block } tr:nth-child(odd) { display: table-cell } table { display: inline-table }"},
    {"inline tables with a second row", "table { display: inline-table } td { padding: 1px }"},
};

struct TNestedTableWork {
    uint64_t layouts = 0, hitTest = 0;
};

TNestedTableWork NestedTableWork(const TTableNesting& nesting, int depth) {
    std::string body;
    body += "<table id=outer><tr><td>";
    for (int i = 1; i < depth; ++i) body += "<table><tr><td>";
    body += "<span id=leaf>x</span>";
    for (int i = 0; i < depth; ++i) body += "</td></tr><tr><td>y</td></tr></table>";
    auto page = layouttest::LayOut(body, nesting.css);
    TNestedTableWork work;
    work.layouts = LayoutWorkCount();
    // Above the leaf on the outer table's border spacing: every level is searched and missed
    // before the outer table answers.
    const TGlimmetPosition leaf = page->Box("leaf");
    const float x = leaf.x, y = 0.5f;
    EXPECT_EQ(page->document->RootRenderItem()->GetElementByPoint({}, x, y, x, y), page->Element("outer"))
        << nesting.name << ", " << depth << " levels";
    work.hitTest = HitTestWorkCount();
    return work;
}

TEST(TableBudget, NestedTablesGrowQuadraticallyAtMost) {
    for (const TTableNesting& nesting : kTableNestings) {
        layouttest::ExpectQuadraticGrowthAtMost(nesting.name, "layouts",
                                                [&](int depth) { return NestedTableWork(nesting, depth).layouts; });
        layouttest::ExpectQuadraticGrowthAtMost(nesting.name, "boxes hit-tested",
                                                [&](int depth) { return NestedTableWork(nesting, depth).hitTest; });
    }
}

}  // namespace
}  // namespace quenvail::html
