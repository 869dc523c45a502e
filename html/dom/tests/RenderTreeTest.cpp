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
#include "html/dom/tests/RecordingContainer.h"
#include "html/dom/tests/StyledTree.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {
namespace {

using elementtest::RecordingFactoryScope;
using elementtest::RecordingItem;
using testing::MakeStyledTree;
using testing::RecordingContainer;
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

// The fix-up's boxes go with the next restyle: a host must not take one for an element of
// its own (and give it children that would outlive it), though a cell carries a tag name.
TEST_F(FixupFixture, FixupBoxesCountAsAnonymous) {
    auto styled = Build("<div class=r><span>1</span></div><div class=t><div class=c>2</div></div>");
    std::vector<const TGlimmetElement*> boxes;
    styled->tree.document->ForEachElement([&boxes](const TGlimmetElement* element) {
        if (element->AnonymousTableBox) boxes.push_back(element);
    });
    ASSERT_FALSE(boxes.empty());
    for (const TGlimmetElement* box : boxes) EXPECT_TRUE(TGlimmetDocument::IsAnonymousOrPseudo(box));
    EXPECT_FALSE(TGlimmetDocument::IsAnonymousOrPseudo(styled->tree.Elements().front()));
}

TEST_F(FixupFixture, CalledAloneFixTableParentLeavesNoHoles) {
    auto styled = MakeStyledTree("<!DOCTYPE html><body><div class=c></div> <div class=c></div><span></span>", kTableSheet);
    TGlimmetDocument& document = *styled->tree.document;
    const std::unique_ptr<TGlimmetRenderItem> root = styled->tree.root->CreateRenderItem(nullptr);
    TGlimmetRenderItem* body = root->Children().back();
    TGlimmetRenderItem* cell = body->Children().front();
    document.FixTableParent(cell, D::TableRow, "table-row");
    std::string out;
    for (const TGlimmetRenderItem* child : body->Children()) DumpTo(*child, 0, out);
    EXPECT_EQ(out, "(table-row) [table-row]\n  .c [block]\n  _ [inline]\n  .c [block]\nspan [inline]\n");
    // An item its parent no longer lists is left alone.
    RecordingItem stray(TGlimmetRenderClass::Block, cell->Element());
    stray.SetParent(body);
    const size_t fixups = document.TableFixups().size();
    document.FixTableParent(&stray, D::TableRow, "table-row");
    EXPECT_EQ(document.TableFixups().size(), fixups);
}

// ---- Rebuilding, layout and painting

// An item whose layout and painting entries log to one shared list and answer fixed sizes.
class LayoutItem : public TGlimmetRenderItem {
public:
    explicit LayoutItem(TGlimmetElement* element) : TGlimmetRenderItem(element) {}
    static inline std::vector<std::string> log;
    static inline bool positioned = false;

    float Layout(const TGlimmetContainingSize& size, TGlimmetFormattingContext* context, bool, float x,
                 float y) override {
        log.push_back("Layout " + RecordingContainer::Num(size.width.value) + "/" +
                      std::to_string(size.width.kind) + " " + RecordingContainer::Num(size.height.value) + "/" +
                      std::to_string(size.height.kind) + (context ? " context" : "") + " at " +
                      RecordingContainer::Num(x) + "," + RecordingContainer::Num(y));
        return 640;
    }
    bool CollectPositioned() override {
        log.push_back("CollectPositioned");
        return positioned;
    }
    void RenderPositioned() override { log.push_back("RenderPositioned"); }
    void CalcContentSize(TGlimmetSize& size, float, float) override {
        size.width = std::max(size.width, 700.0f);
        size.height = std::max(size.height, 900.0f);
    }
    void Draw(TGlimmetPaintTarget, const TGlimmetPosition& clip, bool groupRoot, float x, float y) override {
        log.push_back("Draw clip " + RecordingContainer::Num(clip.width) + (groupRoot ? " group" : "") + " at " +
                      RecordingContainer::Num(x) + "," + RecordingContainer::Num(y));
    }
};

struct LayoutFactoryScope {
    LayoutFactoryScope() {
        LayoutItem::log.clear();
        LayoutItem::positioned = false;
        SetRenderItemFactory([](TGlimmetRenderClass, TGlimmetElement* element) -> std::unique_ptr<TGlimmetRenderItem> {
            return std::make_unique<LayoutItem>(element);
        });
    }
    ~LayoutFactoryScope() { SetRenderItemFactory(nullptr); }
};

constexpr const char* kRowsSheet = ".t { display: table } .r { display: table-row }";

TEST(DocumentRender, RenderLaysOutTheRootAndMeasuresTheContent) {
    LayoutFactoryScope factory;
    RecordingContainer container;
    container.Viewport = MakePosition(0, 0, 800, 480);
    auto document = TGlimmetDocument::CreateFromString("<p>x</p>", &container, "", "");
    const TGlimmetRenderItem* tree = document->RootRenderItem();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(document->Render(500), 640);
    EXPECT_EQ(LayoutItem::log, (std::vector<std::string>{"Layout 500/0 480/0 context at 0,0", "CollectPositioned"}));
    EXPECT_EQ(document->ContentWidth(), 700);
    EXPECT_EQ(document->ContentHeight(), 900);
    // Positioned boxes are placed after the fixed-box list is emptied.
    document->AddFixedBox(MakePosition(1, 2, 3, 4));
    LayoutItem::positioned = true;
    LayoutItem::log.clear();
    document->Render(500);
    EXPECT_EQ(LayoutItem::log.back(), "RenderPositioned");
    EXPECT_TRUE(document->FixedBoxes().empty());
    // Without changes the tree stays the same.
    EXPECT_EQ(document->RootRenderItem(), tree);

    LayoutItem::log.clear();
    document->Draw(nullptr, 5, 6, MakePosition(0, 0, 300, 200));
    EXPECT_EQ(LayoutItem::log, (std::vector<std::string>{"Draw clip 300 group at 5,6"}));
}

TEST(DocumentRender, ADirtyDocumentIsRebuiltOnceBeforeLayout) {
    RecordingFactoryScope factory;
    RecordingContainer container;
    auto document = TGlimmetDocument::CreateFromString(
        "<div class=t><div class=r>a</div><div class=r>b</div></div>", &container, "", kRowsSheet);
    const size_t elements = document->ElementCount();
    int changes = 0;
    document->OnChange = [&](TGlimmetDocument&) { ++changes; };
    document->MarkDirty();
    document->MarkDirty();
    EXPECT_EQ(changes, 1);
    // The new tree may take the old one's memory, so its items are counted, not compared.
    const int madeBefore = RecordingFactoryScope::made;
    document->Render(800);
    EXPECT_FALSE(document->IsDirty());
    EXPECT_GT(RecordingFactoryScope::made, madeBefore);
    // The anonymous row group and cells of the last build were freed, not piled up.
    EXPECT_EQ(document->ElementCount(), elements);
    EXPECT_EQ(std::count_if(document->TableFixups().begin(), document->TableFixups().end(),
                            [](const TGlimmetRenderItem* item) { return item->Element()->AnonymousTableBox; }),
              3);
    document->MarkDirty();
    EXPECT_EQ(changes, 2);
}

TEST(DocumentRender, WithoutAContainerOrARootNothingIsLaidOutOrPainted) {
    LayoutFactoryScope factory;
    auto document = TGlimmetDocument::CreateFromString("<p>x</p>", nullptr, "", "");
    ASSERT_NE(document->RootRenderItem(), nullptr);
    EXPECT_EQ(document->Render(500), 0);
    document->Draw(nullptr, 0, 0, TGlimmetPosition());
    EXPECT_TRUE(LayoutItem::log.empty());
    TGlimmetDocument empty(nullptr);
    EXPECT_EQ(empty.Render(500), 0);
    empty.RebuildRenderTree();
    EXPECT_EQ(empty.RootRenderItem(), nullptr);
}

// A factory that gives every table part the same block-level element, so that each box
// the fix-up makes never fits and the next round wraps it again.
TEST(DocumentRender, TheFixupStopsAfter64Rounds) {
    RecordingContainer container;
    auto document = TGlimmetDocument::CreateFromString("<div class=t><p>x</p></div>", &container, "", kRowsSheet);
    static TGlimmetElement* blockElement = nullptr;
    blockElement = document->Root();
    SetRenderItemFactory([](TGlimmetRenderClass kind, TGlimmetElement* element) -> std::unique_ptr<TGlimmetRenderItem> {
        return std::make_unique<RecordingItem>(kind, kind == TGlimmetRenderClass::TablePart ? blockElement : element);
    });
    document->RebuildRenderTree();
    SetRenderItemFactory(nullptr);
    const TGlimmetRenderItem* table = document->RootRenderItem()->Children().back()->Children().front();
    int depth = 0;
    for (const TGlimmetRenderItem* item = table; item->Children().size() == 1 && item->Element() != nullptr;
         item = item->Children().front())
        ++depth;
    EXPECT_EQ(depth, 1 + 64 + 1);  // the table, 64 wrapping boxes, the paragraph over its text
}

// Work of one restyle of a table whose N rows each need an anonymous cell: the fix-up's
// visits and the element list's slots.
uint64_t RestyleWork(int rows) {
    RecordingFactoryScope factory;
    RecordingContainer container;
    std::string html = "<div class=t>";
    for (int i = 0; i < rows; ++i) html += "<div class=r>x</div>";
    auto document = TGlimmetDocument::CreateFromString(html, &container, "", kRowsSheet);
    EXPECT_EQ(document->TableFixups().size(), static_cast<size_t>(2 * rows + 2));
    const uint64_t before = document->FixupWork() + document->ListWork();
    document->MarkDirty();
    document->Render(800);
    document->Restyle();
    return document->FixupWork() + document->ListWork() - before;
}

// Fix-up work for N cells in a block, each with the white space after it and a span between
// it and the next: N ranges of two items in one child list, each becoming a row, a row group
// and a table.
uint64_t ScatteredCellsWork(int cells) {
    RecordingFactoryScope factory;
    RecordingContainer container;
    std::string html = "<div>";
    for (int i = 0; i < cells; ++i) html += "<div class=c>x</div> <span>y</span>";
    auto document = TGlimmetDocument::CreateFromString(html, &container, "", ".c { display: table-cell }");
    EXPECT_EQ(document->TableFixups().size(), static_cast<size_t>(4 * cells));
    return document->FixupWork();
}

TEST(DocumentRender, WrappingManyRunsOfOneChildListStaysLinear) {
    const uint64_t small = ScatteredCellsWork(500);
    const uint64_t large = ScatteredCellsWork(2000);
    EXPECT_LT(large, small * 5) << small << " " << large;
}

TEST(DocumentRender, RebuildAndRestyleOfManyAnonymousBoxesStayLinear) {
    const uint64_t small = RestyleWork(1250);
    const uint64_t large = RestyleWork(5000);
    EXPECT_LT(large, small * 5) << small << " " << large;
}

}  // namespace
}  // namespace quenvail::html
