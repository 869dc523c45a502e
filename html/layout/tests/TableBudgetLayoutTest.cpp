// Hostile tables through the whole engine: markup whose spans would build tens of millions of
// grid slots is parsed, laid out and painted with the grid never holding more than its budget.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "html/dom/Glimmet.Document.h"
#include "html/layout/Glimmet.RenderTable.h"
#include "html/layout/Glimmet.Table.h"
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

}  // namespace
}  // namespace quenvail::html
