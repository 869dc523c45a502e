// Table elements: the hints of tables, rows and cells, what a cell reads from its nearest
// table, and the table's filter on its children.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElScript.h"
#include "html/dom/Glimmet.ElTable.h"
#include "html/dom/Glimmet.ElText.h"
#include "html/dom/tests/HintedStyle.h"
#include "html/dom/tests/RecordingContainer.h"

namespace quenvail::html {
namespace {

using testing::Declared;
using testing::HintsOf;
using testing::LoadWithoutMaster;
using testing::RecordingContainer;

// Checks how table markup turns into style and which children a table accepts. Hints are tested
// first, for tables, rows and cells, where a cell also depends on attributes of its row and its
// nearest table. The table keeps those attributes in fields, which the second test reads directly.
// The last two tests append children by hand and through the parser, and check that style sheets
// placed inside a table still reach the document.
TEST(ElTable, AttributesBecomeHints) {
    struct Case {
        // Only the element with id x is compared; the tags around it are there because a cell
        // takes values from its row and table.
        const char* html;
        const char* declarations;  // of the element with id x
    };
    // A zero width gives no hint, while a zero height does for tables and rows but not for cells.
    // A border that is no number counts as 1px, but an empty one gives nothing. For cells, any
    // border other than 0 means inset, and a cellpadding that is no number is ignored.
    // rules=groups collapses the table's borders yet draws none on the cells. In the nested case
    // the inner table has neither border nor cellpadding, and the outer 3 and 9 are not used in
    // their place.
    const Case cases[] = {
        // Tables.
        {"<table id=x border=2 cellpadding=4>", "border-width: 2px"},
        {"<table id=x border=0>", "border-width: 0px"},
        {"<table id=x border=yes>", "border-width: 1px"},
        {"<table id=x border=''>", ""},
        {"<table id=x width=0 height=0>", "height: 0px"},
        {"<table id=x width=80% height=' 12.5'>", "width: 80%; height: 12.5px"},
        {"<table id=x cellspacing=3 bgcolor=0a0b0c align=Center>",
         "border-spacing: 3px; background-color: #0a0b0c; margin-left: auto; margin-right: auto"},
        {"<table id=x align=centered cellspacing=x>", ""},
        {"<table id=x rules=ROWS>", "border-collapse: collapse"},
        {"<table id=x rules=groups>", "border-collapse: collapse"},
        {"<table id=x rules=none>", ""},
        {"<table id=x frame=hsides>", "border-left-style: none; border-right-style: none"},
        {"<table id=x frame=VSIDES>", "border-top-style: none; border-bottom-style: none"},
        {"<table id=x frame=void>", "border-style: none"},
        {"<table id=x frame=box>", "border-style: solid"},
        {"<table id=x frame=above>",
         "border-right-style: none; border-bottom-style: none; border-left-style: none"},
        {"<table id=x frame=below>", "border-top-style: none; border-right-style: none; border-left-style: none"},
        {"<table id=x frame=lhs>", ""},
        // Rows.
        {"<table><tr id=x height=0 align=left valign=Top bgcolor=red>",
         "height: 0px; text-align: -webkit-left; vertical-align: top; background-color: red"},
        // Cells: alignment by the cell, else by its row, else by its kind.
        {"<table><tr align=right><td id=x>", "text-align: -webkit-right"},
        {"<table><tr align=right><td id=x align=justify>", "text-align: justify"},
        {"<table><tr><td id=x>", "text-align: left"},
        {"<table><tr><th id=x>", "text-align: center"},
        {"<table><tr><td id=x width=0 height=0>", "text-align: left"},
        {"<table><tr><td id=x width=20 height=50% valign=bottom bgcolor=abc background=bg.png>",
         "width: 20px; height: 50%; background-image: url('bg.png'); background-color: #0a0b0c; "
         "text-align: left; vertical-align: bottom"},
        // Cells read their table's border, cellpadding and rules.
        {"<table border=2 cellpadding=4><tr><td id=x>", "padding: 4px; border-style: inset; text-align: left"},
        {"<table border=0><tr><td id=x>", "border-style: none; text-align: left"},
        {"<table border=yes><tr><td id=x>", "border-style: inset; text-align: left"},
        {"<table cellpadding=x><tr><td id=x>", "text-align: left"},
        {"<table rules=ROWS><tr><td id=x>",
         "border-top: 1px solid; border-bottom: 1px solid; text-align: left"},
        {"<table rules=cols><tr><td id=x>",
         "border-left: 1px solid; border-right: 1px solid; text-align: left"},
        {"<table rules=all><tr><td id=x>", "border: 1px solid; text-align: left"},
        {"<table rules=groups><tr><td id=x>", "text-align: left"},
        // Only the nearest table counts.
        {"<table border=3 cellpadding=9 rules=all><tr><td><table rules=rows><tr><td id=x>",
         "border-top: 1px solid; border-bottom: 1px solid; text-align: left"},
    };
    for (const Case& c : cases) {
        RecordingContainer container;
        const auto document = LoadWithoutMaster(container, c.html);
        // Compares the whole set of hints, so the cases for cells have to name text-align each
        // time, even where only the kind of cell decides it.
        EXPECT_EQ(HintsOf(*document), Declared(c.declarations)) << c.html;
    }
}

TEST(ElTable, TableKeepsItsRulesPaddingAndBorderForTheCells) {
    RecordingContainer container;
    const auto document = LoadWithoutMaster(container, "<table id=x rules=RoWs cellpadding=' 4' border=yes>");
    const auto* table = dynamic_cast<const TGlimmetElTable*>(document->GetElementById("x"));
    ASSERT_NE(table, nullptr);
    // Rules is stored in lower case, so that whoever reads it can compare it without regard to how
    // it was written.
    EXPECT_EQ(table->Rules, "rows");
    // The other two are kept as written, with the leading space here and a border that is no
    // number below; making sense of them is left to the reader of the fields.
    EXPECT_EQ(table->CellPadding, " 4");
    EXPECT_EQ(table->Border, "yes");
}

TEST(ElTable, TableTakesSectionsAndBoxlessElementsButNoText) {
    RecordingContainer container;
    const auto document =
        LoadWithoutMaster(container, "<table id=x>\n  <caption>c</caption> <colgroup></colgroup>\n  <tbody>"
                                     "<tr><td>a</td></tr></tbody> <tfoot></tfoot></table>");
    auto* table = document->GetElementById("x");
    std::string names;
    // Joins the tag names in order with a space behind each. A white-space run accepted by mistake
    // would add an entry and fail the comparison.
    for (const TGlimmetElement* child : table->Children()) names += child->GetTagName() + " ";
    EXPECT_EQ(names, "caption colgroup tbody tfoot ") << "the white space between them is refused";

    // Directly: text runs and other elements are refused and stay unattached.
    auto* text = document->RegisterElement(std::make_unique<TGlimmetElText>(document.get(), "t"));
    EXPECT_FALSE(table->AppendChild(text));
    // A refusal must leave no half-made link: the text may not point to a table that does not list
    // it as a child.
    EXPECT_EQ(text->Parent(), nullptr);
    // Maps the type to whether the table takes the input. Case does not matter, and a visible
    // input is refused.
    const std::map<std::string, bool> inputs = {{"hidden", true}, {"HIDDEN", true}, {"text", false}};
    for (const auto& [type, taken] : inputs) {
        TGlimmetElement* input = document->CreateElement("input", {{"type", type}});
        EXPECT_EQ(table->AppendChild(input), taken) << type;
    }
    for (const char* tag : {"template", "link", "script", "style", "thead"})
        EXPECT_TRUE(table->AppendChild(document->CreateElement(tag, {}))) << tag;
    // Rows and cells are refused here because they belong in a section; in parsed markup the
    // parser puts a tbody around them. An input without a type is not hidden and is refused too.
    for (const char* tag : {"div", "tr", "td", "input", "col"})
        EXPECT_FALSE(table->AppendChild(document->CreateElement(tag, {}))) << tag;
}

TEST(ElTable, StyleAndLinkedSheetInsideATableTakeEffect) {
    RecordingContainer container;
    container.Sheets["cells.css"] = "td { color: #000102 }";
    // The row has no section in the markup. The parser adds a tbody, which is why the list of
    // names below has one behind the hidden input.
    const auto document = TGlimmetDocument::CreateFromString(
        "<table id=t><style>p { color: #030405 }</style><script>x</script><input type=hidden>"
        "<tr><td id=c><p id=p>a</p></td></tr></table>",
        &container, "", "");
    TGlimmetElement* table = document->GetElementById("t");
    // The tree builder puts a link before the table; one put inside works as well.
    ASSERT_TRUE(table->AppendChild(document->CreateElement("link", {{"rel", "stylesheet"}, {"href", "cells.css"}})));
    std::string names;
    for (const TGlimmetElement* child : table->Children()) names += child->GetTagName() + " ";
    EXPECT_EQ(names, "style script input tbody link ");
    // The link was appended after loading had styled the document, so its sheet takes effect only
    // with another pass.
    document->Restyle();
    // The paragraph sits inside the cell, but a rule that matches it directly wins over the colour
    // it would inherit from td. Both sheets can thus be checked in one document.
    EXPECT_TRUE(document->GetElementById("p")->Css().color == MakeWebColor(3, 4, 5));
    EXPECT_TRUE(document->GetElementById("c")->Css().color == MakeWebColor(0, 1, 2));
}

}  // namespace
}  // namespace quenvail::html
