// Table layout on laid-out pages: the order of row groups, captions above and below, the
// room spacing and collapsed borders take, fixed-width columns against wider content, row
// spans, a set table height spread over rows, cell heights in quirks and standards mode,
// row group and column group boxes, the width an auto table reports, the painting order of
// the table's part backgrounds, hit tests and the nearest text; nested tables cost work
// linear in their depth.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.RenderTable.h"
#include "html/layout/Glimmet.Table.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::LayOut;
using layouttest::LayoutPage;

// Tables without the built-in spacing and cell padding, so that the numbers are the layout's
// own.
constexpr const char* kPlain = "table { border-spacing: 0 } td, th, caption { padding: 0 } ";

// A block of the given size, the content of a cell.
std::string Block(int width, int height) {
    return "<div style='width: " + std::to_string(width) + "px; height: " + std::to_string(height) + "px'></div>";
}

TGlimmetRenderTable& TableOf(const LayoutPage& page, const char* id) {
    auto* table = dynamic_cast<TGlimmetRenderTable*>(&page.Item(id));
    if (!table || !table->Grid()) throw std::runtime_error("no table grid for " + std::string(id));
    return *table;
}

struct TBox {
    const char* id;
    float x, y, width, height;  // the border box in document coordinates
};

struct TTableCase {
    std::string name, body, css;
    std::vector<TBox> boxes;
    float width = 500;
};

void ExpectTableBoxes(const std::vector<TTableCase>& cases) {
    for (const TTableCase& c : cases) {
        auto page = LayOut(c.body, kPlain + c.css, c.width);
        for (const TBox& expected : c.boxes) {
            SCOPED_TRACE(c.name + " #" + expected.id);
            const TGlimmetPosition box = page->Box(expected.id);
            EXPECT_FLOAT_EQ(box.x, expected.x);
            EXPECT_FLOAT_EQ(box.y, expected.y);
            EXPECT_FLOAT_EQ(box.width, expected.width);
            EXPECT_FLOAT_EQ(box.height, expected.height);
        }
    }
}

TEST(TableLayout, PartsPlacedAsBoxes) {
    const std::string b10 = Block(10, 10);
    ExpectTableBoxes({
        {"a header group after a body group still comes first and the footer last",
         "<table id=t><tbody><tr id=b><td>" + Block(40, 10) + "</tbody><tfoot><tr id=f><td>" + Block(40, 10) +
             "</tfoot><thead><tr id=h><td>" + Block(40, 20) + "</thead><tbody><tr id=b2><td>" + Block(40, 10) +
             "</tbody></table>",
         "",
         {{"h", 0, 0, 40, 20}, {"b", 0, 20, 40, 10}, {"b2", 0, 30, 40, 10}, {"f", 0, 40, 40, 10}, {"t", 0, 0, 40, 50}}},
        {"a top caption pushes the rows down, a bottom one goes below them, the table holds both",
         "<table id=t><caption id=top>" + Block(30, 15) + "</caption><tr id=r><td>" + Block(40, 10) +
             "</td></tr><caption id=bottom style='caption-side: bottom'>" + Block(30, 5) + "</caption></table>",
         "",
         {{"top", 0, 0, 40, 15}, {"r", 0, 15, 40, 10}, {"bottom", 0, 25, 40, 5}, {"t", 0, 0, 40, 30}}},
        {"separate borders: spacing 2 around three columns adds 8",
         "<table id=t style='border-spacing: 2px'><tr><td>" + b10 + "<td>" + b10 + "<td id=c3>" + b10 + "</table>",
         "",
         {{"t", 0, 0, 38, 14}, {"c3", 26, 2, 10, 10}}},
        {"collapsed borders: touching 1 px borders of three cells and the table overlap by 4",
         "<table id=t><tr><td>" + b10 + "<td id=c2>" + b10 + "<td id=c3>" + b10 + "</table>",
         "table { border-collapse: collapse; border: 1px solid } td { border: 1px solid }",
         {{"t", 0, 0, 34, 12}, {"c2", 11, 0, 12, 12}, {"c3", 22, 0, 12, 12}}},
        {"a 100 px column wider content widens, narrower content keeps 100",
         "<table><tr><td id=wide style='width: 100px'>" + Block(150, 10) + "<td id=narrow style='width: 100px'>" +
             Block(20, 10) + "</table>",
         "",
         {{"wide", 0, 0, 150, 10}, {"narrow", 150, 0, 100, 10}}},
        {"a cell spanning two rows taller than both grows only the second",
         "<table><tr id=r1><td rowspan=2 id=s>" + Block(10, 50) + "<td>" + b10 + "<tr id=r2><td>" + b10 + "</table>",
         "",
         {{"r1", 0, 0, 20, 10}, {"r2", 0, 10, 20, 40}, {"s", 0, 0, 10, 50}}},
        {"a cell spanning two columns widens them by their widest measures, edges on whole pixels",
         "<table><tr><td colspan=2 id=s>" + Block(100, 10) + "<tr><td id=a>" + b10 + "<td id=b>" + Block(20, 10) +
             "</table>",
         "",
         {{"s", 0, 0, 100, 10}, {"a", 0, 10, 33, 10}, {"b", 33, 10, 67, 10}}},
        {"a 200 px table spreads the room over two 20 px rows",
         "<table id=t style='height: 200px'><tr id=r1><td>" + Block(10, 20) + "<tr id=r2><td>" + Block(10, 20) +
             "</table>",
         "",
         {{"r1", 0, 0, 10, 100}, {"r2", 0, 100, 10, 100}, {"t", 0, 0, 10, 200}}},
        {"a column group of three columns covers all three, each column its own",
         "<table><colgroup id=g><col id=c1><col id=c2><col id=c3></colgroup><tr><td>" + b10 + "<td>" + Block(20, 10) +
             "<td>" + Block(30, 10) + "</table>",
         "",
         {{"g", 0, 0, 60, 10}, {"c1", 0, 0, 10, 10}, {"c2", 10, 0, 20, 10}, {"c3", 30, 0, 30, 10}}},
        {"a column's width attribute sizes its cells",
         "<table><col width=70><col id=c2 width=30><tr><td id=a>" + b10 + "<td>" + b10 + "</table>",
         "",
         {{"a", 0, 0, 70, 10}, {"c2", 70, 0, 30, 10}}},
        {"an auto table wanting 300 in 1000 keeps 300", "<table id=t><tr><td>" + Block(300, 10) + "</table>", "",
         {{"t", 0, 0, 300, 10}}, 1000},
        {"with a percentage column it takes its whole computed width",
         "<table id=t><tr><td style='width: 50%'>" + Block(300, 10) + "</table>", "", {{"t", 0, 0, 1000, 10}}, 1000},
        {"a table in a float measured first is laid out as in normal flow",
         "<div style='float: left'><table id=t><tr><td>" + Block(40, 10) + "<td id=c>" + Block(60, 20) +
             "</table></div>",
         "",
         {{"t", 0, 0, 100, 20}, {"c", 40, 0, 60, 20}}},
        {"an inline table in its line",
         "<div style='line-height: 0'><span id=t style='display: inline-table'><span style='display: table-cell'>" +
             Block(40, 10) + "</span><span id=c style='display: table-cell'>" + Block(60, 20) + "</span></span></div>",
         "",
         {{"t", 0, 0, 100, 20}, {"c", 40, 0, 60, 20}}},
        {"a fixed layout gives auto columns what the set ones leave",
         "<table style='table-layout: fixed; width: 400px'><tr><td style='width: 100px'>" + Block(300, 10) +
             "<td id=a2>" + b10 + "<td id=a3>" + Block(200, 10) + "</table>",
         "",
         {{"a2", 100, 0, 150, 10}, {"a3", 250, 0, 150, 10}}},
    });
}

TEST(TableLayout, CellMeasuresOfFixedColumns) {
    auto page = LayOut("<table id=t><tr><td style='width: 100px'>" + Block(150, 10) +
                           "<td style='width: 100px'>" + Block(20, 10) + "</table>",
                       kPlain);
    TGlimmetTableGrid& grid = *TableOf(*page, "t").Grid();
    ASSERT_EQ(grid.ColCount(), 2);
    EXPECT_FLOAT_EQ(grid.CellAt(0, 0)->MinWidth, 150);
    EXPECT_FLOAT_EQ(grid.CellAt(0, 0)->MaxWidth, 150);
    EXPECT_FLOAT_EQ(grid.CellAt(1, 0)->MinWidth, 100);
    EXPECT_FLOAT_EQ(grid.CellAt(1, 0)->MaxWidth, 100);
}

// A quirks-mode page (no doctype) laid out at 500 px.
std::unique_ptr<LayoutPage> LayOutQuirks(const std::string& body, const std::string& css) {
    auto page = std::make_unique<LayoutPage>();
    page->document = TGlimmetDocument::CreateFromString("<html><body>" + body + "</body></html>", &page->container,
                                                        "", std::string("body { margin: 0 } ") + kPlain + css);
    page->document->Render(500);
    return page;
}

TEST(TableLayout, CellHeightCountsPaddingOnlyInStandardsMode) {
    const std::string body = "<table><tr id=r><td>" + Block(10, 10) + "</table>";
    const std::string css = "td { height: 50px; padding: 10px }";
    EXPECT_FLOAT_EQ(LayOutQuirks(body, css)->Box("r").height, 50);
    EXPECT_FLOAT_EQ(LayOut(body, kPlain + css)->Box("r").height, 70);
}

TEST(TableLayout, RowGroupWithoutRowsKeepsItsBox) {
    auto page = LayOut("<table><tbody id=empty></tbody><tbody id=full><tr><td>" + Block(10, 10) + "</table>", kPlain);
    TGlimmetRenderItem& empty = page->Item("empty");
    empty.Pos = MakePosition(3, 4, 5, 6);
    page->document->Render(500);
    EXPECT_FLOAT_EQ(empty.Pos.x, 3);
    EXPECT_FLOAT_EQ(empty.Pos.y, 4);
    EXPECT_FLOAT_EQ(empty.Pos.width, 5);
    EXPECT_FLOAT_EQ(empty.Pos.height, 6);
    EXPECT_FLOAT_EQ(page->Box("full").width, 10);
}

// The colours of the solid fills the page's paint made, in order.
std::vector<std::string> FillColours(LayoutPage& page) {
    page.container.Log.clear();
    page.document->Draw(nullptr, 0, 0, TGlimmetPosition());
    std::vector<std::string> colours;
    for (const std::string& line : page.container.Log) {
        if (line.rfind("DrawSolidColor ", 0) != 0) continue;
        colours.push_back(line.substr(15, line.find(' ', 15) - 15));
    }
    return colours;
}

TEST(TableLayout, PartBackgroundsPaintInLayerOrderBelowTheCells) {
    auto page = LayOut("<table><caption>" + Block(10, 5) +
                           "</caption><colgroup style='background: #010000'><col style='background: #020000'>"
                           "</colgroup><tbody style='background: #030000'><tr style='background: #040000'>"
                           "<td style='background: #050000'>" +
                           Block(10, 10) + "</table>",
                       std::string(kPlain) + "caption { background: #060000 }");
    const std::vector<std::string> expected = {"rgba(6,0,0,255)", "rgba(1,0,0,255)", "rgba(2,0,0,255)",
                                               "rgba(3,0,0,255)", "rgba(4,0,0,255)", "rgba(5,0,0,255)"};
    EXPECT_EQ(FillColours(*page), expected);

    // An inline table paints whole in its line: its own background first, its cells over it.
    auto inlineTable = LayOut("x<span style='display: inline-table; background: #070000'>"
                              "<span style='display: table-cell; background: #050000'>" +
                                  Block(10, 10) + "</span></span>",
                              kPlain);
    EXPECT_EQ(FillColours(*inlineTable), (std::vector<std::string>{"rgba(7,0,0,255)", "rgba(5,0,0,255)"}));
}

TEST(TableLayout, HitTestsFindCellsAndCaptionsNotRowsOrGroups) {
    auto page = LayOut("<table id=t style='border-spacing: 10px'><caption id=cap>" + Block(50, 10) +
                           "</caption><tbody id=g><tr id=r><td id=a style='padding: 5px'>" + Block(10, 10) +
                           "<td id=b style='padding: 5px'>" + Block(10, 10) + "</table>",
                       "table { border-spacing: 10px } caption { padding: 0 }");
    TGlimmetRenderItem* root = page->document->RootRenderItem();
    const auto at = [&root](float x, float y) { return root->GetElementByPoint(nullptr, x, y, x, y); };
    // Cell a: x 10..30, cell b: x 40..60, both y 20..40 below the caption's 10.
    EXPECT_EQ(at(12, 22), page->Element("a"));
    EXPECT_EQ(at(58, 38), page->Element("b"));
    EXPECT_EQ(at(65, 5), page->Element("cap"));
    // The spacing between cells belongs to the table, never to the row or its group.
    EXPECT_EQ(at(35, 30), page->Element("t"));
    EXPECT_EQ(at(5, 45), page->Element("t"));

    // Cells are tried from the last back: content running out of one cell into the next is
    // under the later cell.
    auto overflow = LayOut("<table style='table-layout: fixed; width: 100px'><tr><td id=a><div id=wide "
                           "style='width: 80px; height: 10px'></div><td id=b></table>",
                           kPlain);
    root = overflow->document->RootRenderItem();
    EXPECT_EQ(root->GetElementByPoint(nullptr, 30, 5, 30, 5), overflow->Element("wide"));
    EXPECT_EQ(root->GetElementByPoint(nullptr, 70, 5, 70, 5), overflow->Element("b"));
}

TEST(TableLayout, NearestTextPrefersTheTextOfItsOwnRow) {
    auto page = LayOut("<table><tr><td id=a>a</td></tr><tr><td id=b style='width: 300px; text-align: right'>b"
                       "</td></tr></table>",
                       kPlain);
    TGlimmetRenderItem* root = page->document->RootRenderItem();
    const TGlimmetPosition second = page->Box("b");
    TGlimmetElement* text = root->GetNearestText(-50, second.y + second.height / 2);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Parent(), page->Element("b"));
    text = root->GetNearestText(-50, page->Box("a").y + 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Parent(), page->Element("a"));
}

TEST(TableLayout, RowBoxesAreTheirCellsStretchedOverTheRow) {
    auto page = LayOut("<table style='border-spacing: 4px'><tr id=r style='padding: 3px'><td id=a>" + Block(10, 10) +
                           "<td id=b>" + Block(20, 30) + "</table>",
                       "td { padding: 0 }");
    std::vector<TGlimmetPosition> boxes;
    const TGlimmetRenderItem& row = page->Item("r");
    row.GetInlineBoxes(boxes);
    ASSERT_EQ(boxes.size(), 2u);
    // The boxes are in the row's parent's coordinates (its anonymous row group's).
    const TGlimmetPosition origin = row.Parent()->GetPlacement();
    const char* ids[] = {"a", "b"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(ids[i]);
        const TGlimmetPosition cell = page->Box(ids[i]);
        EXPECT_FLOAT_EQ(boxes[i].x + origin.x, cell.x);
        EXPECT_FLOAT_EQ(boxes[i].width, cell.width);
        EXPECT_FLOAT_EQ(boxes[i].y + origin.y, cell.y - 3);
        EXPECT_FLOAT_EQ(boxes[i].height, 30 + 6);
    }
    EXPECT_EQ(page->document->RootRenderItem()->GetElementByPoint(nullptr, 5, 5, 5, 5), page->Element("a"));
}

// depth tables, each inside a cell of the one before (after a cell of its own when the
// tables have two columns), laid out at 5000 px.
uint64_t NestedTablesWork(const char* css, bool twoColumns, int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i) body += twoColumns ? "<table><tr><td>a b<td>x " : "<table><tr><td>x ";
    body += Block(20, 5);
    auto page = LayOut(body, css, 5000);
    return LayoutWorkCount();
}


TEST(TableLayout, NestedTablesCostWorkLinearInDepth) {
    struct TNesting {
        const char* css;
        bool twoColumns;
        bool linear;  // else at most quadratic
    };
    // Auto tables measured at their narrowest give the level inside a narrower width each;
    // tables of a known width and cells of a set width measure their cells by layouts that
    // must be remembered too. A percentage width inside each level gives every width offered
    // a level a width of its own below it.
    for (const TNesting& nesting : {TNesting{"td { padding: 1px }", false, true},
                                    TNesting{"td { padding: 1px }", true, true},
                                    TNesting{"table { width: 100% } td { padding: 1px }", false, true},
                                    TNesting{"table { width: 300px } td { padding: 1px }", true, true},
                                    TNesting{"td { padding: 1px; width: 50px }", false, true},
                                    TNesting{"table { width: 100% } td { padding: 1px }", true, false},
                                    TNesting{"table { width: 100%; table-layout: fixed } td { width: 50% }", true, false}}) {
        const uint64_t at4 = NestedTablesWork(nesting.css, nesting.twoColumns, 4);
        for (const int depth : {8, 12}) {
            const uint64_t growth = nesting.linear ? depth / 4 : (depth / 4) * (depth / 4);
            const uint64_t atDepth = NestedTablesWork(nesting.css, nesting.twoColumns, depth);
            EXPECT_LE(atDepth, at4 * growth * 3 / 2)
                << nesting.css << (nesting.twoColumns ? ", two columns, " : ", ") << depth << " levels: " << atDepth
                << ", 4 levels: " << at4;
        }
    }
}

// Tables inside cells near the parser's nesting limit: each level a few frames of Render,
// Layout and the cell's block context on the main thread's stack, and painted the same way.
TEST(TableLayout, TablesNestedToTheParsersLimitLayOutAndPaint) {
    std::string body;
    for (int i = 0; i < 120; ++i) body += "<table><tr><td>";  // 4 elements a level, tbody included
    auto page = LayOut(body + "<div id=in style='width: 20px; height: 5px'></div>", "td { padding: 1px }", 5000);
    EXPECT_FLOAT_EQ(page->Box("in").width, 20);
    page->container.Quiet = true;
    page->document->Draw(nullptr, 0, 0, TGlimmetPosition());
}

}  // namespace
}  // namespace quenvail::html
