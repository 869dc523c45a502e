// The document's render tree: the table fix-up as dumps of the built tree (the anonymous
// table objects of CSS 2.1 section 17.2.1 among them), rebuilding, the bound on the
// fix-up's rounds and its linear work, and the layout and painting entries.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/ElementTestNodes.h"
#include "html/dom/tests/StyledTree.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {
namespace {

using elementtest::RecordingFactoryScope;
using elementtest::RecordingItem;
using testing::MakeStyledTree;
using testing::StyledTree;
using D = TGlimmetDisplay;

constexpr const char* kTableSheet =
    "html, body, div, p { display: block }"
    "table, .t { display: table } .it, stack { display: inline-table }"
    "tbody, .g { display: table-row-group } thead { display: table-header-group }"
    "tfoot { display: table-footer-group }"
    "tr, .r, row, hbox { display: table-row } td, .c, vbox { display: table-cell }"
    ".cap { display: table-caption } .col { display: table-column }"
    "colgroup { display: table-column-group } span, d { display: inline } head { display: none }";

std::string DisplayName(D display) {
    switch (display) {
    case D::Table: return "table";
    case D::TableRowGroup: return "table-row-group";
    case D::TableRow: return "table-row";
    case D::TableCell: return "table-cell";
    default: return "?";
    }
}

// One line per item, indented by depth: the element's name (its class attribute when it
// has one), an anonymous box's display and tag, or a text's content; then the item's class.
std::string Line(const TGlimmetRenderItem& item) {
    const TGlimmetElement* element = item.Element();
    std::string label;
    if (element->AnonymousTableBox) {
        label = "(" + DisplayName(element->Css().display) + (element->GetTagName().empty() ? "" : " " + element->GetTagName()) + ")";
    } else if (element->IsComment()) {
        label = "comment";
    } else if (element->IsText()) {
        const std::string text = element->GetTextContent();
        label = text.find_first_not_of(" \n\t") == std::string::npos ? "_" : "\"" + text + "\"";
    } else {
        const std::string cls = element->GetAttribute("class", "");
        label = cls.empty() ? element->GetTagName() : "." + cls;
    }
    const auto* recorded = dynamic_cast<const RecordingItem*>(&item);
    return label + (recorded ? std::string(" [") + RenderClassName(recorded->Kind) + "]" : "");
}

void DumpTo(const TGlimmetRenderItem& item, int depth, std::string& out) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + Line(item) + "\n";
    for (const TGlimmetRenderItem* child : item.Children()) {
        EXPECT_EQ(child->Parent(), &item);
        DumpTo(*child, depth + 1, out);
    }
}

// The tree below the body's item (the html and body lines left out).
std::string DumpBody(const TGlimmetDocument& document) {
    const TGlimmetRenderItem* root = document.RootRenderItem();
    if (!root || root->Children().empty()) return "no tree";
    const TGlimmetRenderItem* body = root->Children().back();
    std::string out;
    for (const TGlimmetRenderItem* child : body->Children()) DumpTo(*child, 0, out);
    return out;
}

struct FixupFixture : ::testing::Test {
    RecordingFactoryScope factory;

    std::unique_ptr<StyledTree> Build(std::string_view body) {
        auto styled = MakeStyledTree("<!DOCTYPE html><body>" + std::string(body), kTableSheet);
        styled->tree.document->BuildRenderTree();
        return styled;
    }
    std::string Dump(std::string_view body) { return DumpBody(*Build(body)->tree.document); }
};

struct FixupCase {
    const char* name;
    const char* body;
    const char* dump;
};

TEST_F(FixupFixture, AnonymousTableBoxes) {
    const FixupCase cases[] = {
        {"rows directly in a table share one row group; a caption and a column stay in the table",
         "<div class=t><div class=cap>c</div><div class=r><div class=c>1</div></div> <div class=r>2</div>"
         "<div class=col></div><div class=r></div></div>",
         ".t [table]\n"
         "  .cap [block]\n"
         "    \"c\" [inline]\n"
         "  (table-row-group) [table-part]\n"
         "    .r [table-row]\n"
         "      .c [block]\n"
         "        \"1\" [inline]\n"
         "    _ [inline]\n"
         "    .r [table-row]\n"
         "      (table-cell table_cell) [block]\n"
         "        \"2\" [inline]\n"
         "    .r [table-row]\n"
         "  .col [table-part]\n"},
        {"a caption inside a run of rows follows the run's box",
         "<div class=t><div class=r></div><div class=cap></div><div class=r></div></div>",
         ".t [table]\n"
         "  (table-row-group) [table-part]\n"
         "    .r [table-row]\n"
         "    .r [table-row]\n"
         "  .cap [block]\n"},
        {"header and footer groups count as row groups and are not wrapped",
         "<table><thead><tr><td>h</td></tr></thead><tfoot></tfoot></table>",
         "table [table]\n"
         "  thead [table-part]\n"
         "    tr [table-row]\n"
         "      td [block]\n"
         "        \"h\" [inline]\n"
         "  tfoot [table-part]\n"},
        {"a cell in a div gets a row, a row group and a table, with its cell neighbours",
         "<div><span>x</span><div class=c>1</div> <div class=c>2</div><span>y</span></div>",
         "div [block]\n"
         "  span [inline]\n"
         "    \"x\" [inline]\n"
         "  (table) [table]\n"
         "    (table-row-group) [table-part]\n"
         "      (table-row) [table-row]\n"
         "        .c [block]\n"
         "          \"1\" [inline]\n"
         "        _ [inline]\n"
         "        .c [block]\n"
         "          \"2\" [inline]\n"
         "  span [inline]\n"
         "    \"y\" [inline]\n"},
        {"a row group in an inline table is not wrapped in another table",
         "<div class=it><div class=g><div class=r><div class=c></div></div></div></div>",
         ".it [table]\n"
         "  .g [table-part]\n"
         "    .r [table-row]\n"
         "      .c [block]\n"},
        {"white space joins a run only after a non-ignorable child began it",
         "<div class=r> <!--c--> a <span>b</span> </div>",
         "(table) [table]\n"
         "  (table-row-group) [table-part]\n"
         "    .r [table-row]\n"
         "      _ [inline]\n"
         "      comment [inline]\n"
         "      (table-cell table_cell) [block]\n"
         "        \" a \" [inline]\n"
         "        span [inline]\n"
         "          \"b\" [inline]\n"
         "        _ [inline]\n"},
        // CSS 2.1 section 17.2.1: each row's text and inline D share one anonymous cell; the
        // inline table's rows get an anonymous row group, not another table.
        {"rows of an inline table",
         "<stack>\n<row>This is the <d>top</d> row.</row>\n<row>This is the <d>middle</d> row.</row>\n</stack>",
         "stack [table]\n"
         "  _ [inline]\n"
         "  (table-row-group) [table-part]\n"
         "    row [table-row]\n"
         "      (table-cell table_cell) [block]\n"
         "        \"This is the \" [inline]\n"
         "        d [inline]\n"
         "          \"top\" [inline]\n"
         "        \" row.\" [inline]\n"
         "    _ [inline]\n"
         "    row [table-row]\n"
         "      (table-cell table_cell) [block]\n"
         "        \"This is the \" [inline]\n"
         "        d [inline]\n"
         "          \"middle\" [inline]\n"
         "        \" row.\" [inline]\n"
         "    _ [inline]\n"},
        // CSS 2.1 section 17.2.1: a row of cells inside a block gets an anonymous table
        // (here with the engine's anonymous row group between).
        {"a row in a block",
         "<hbox>\n<vbox>George</vbox>\n<vbox>4287</vbox>\n</hbox>",
         "(table) [table]\n"
         "  (table-row-group) [table-part]\n"
         "    hbox [table-row]\n"
         "      _ [inline]\n"
         "      vbox [block]\n"
         "        \"George\" [inline]\n"
         "      _ [inline]\n"
         "      vbox [block]\n"
         "        \"4287\" [inline]\n"
         "      _ [inline]\n"},
    };
    for (const FixupCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Dump(c.body), c.dump);
    }
}

}  // namespace
}  // namespace quenvail::html
