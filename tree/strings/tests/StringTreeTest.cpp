// The string tree: texts asked for on every use, the main column's width cache, static text,
// shortening, filtering by text, the selection kept by text, double clicks and incremental
// search.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "html/canvas/tests/TextTestFonts.h"
#include "tree/core/tests/FakeTreeHost.h"
#include "tree/strings/Ramulet.Core.DrawTree.h"
#include "tree/strings/Ramulet.Core.StringTree.h"

using namespace quenvail::tree;
using quenvail::html::texttest::TTextFonts;
using quenvail::tree::testing::FakeTreeHost;
using enum TRamulNodeState;
using enum TRSTTextType;

namespace {

// Opens the protected operations the window layer and the painting call.
class TTestStringTree : public TRamulStringTree {
public:
    using TRamulStringTree::TRamulStringTree;
    using TRamulStringTree::GetNodeExtraWidth;
    using TRamulStringTree::RaiseNodeDblClick;
};

// A tree whose cells show texts from a table: node -> column -> text; static texts apart.
struct TextTree {
    // Members are built in the order written, so the host exists before the tree constructed on it
    // and is destroyed after the tree.
    FakeTreeHost host;
    TTestStringTree tree{host};
    std::map<PRamulNode, std::vector<std::string>> texts;
    std::map<PRamulNode, std::string> staticTexts;
    // Each call of the handler counts here, so a test can tell an answer taken from the cache from
    // one that asked for the text again.
    int normalAsks = 0, staticAsks = 0;

    TextTree() {
        // The handler keeps a pointer to this object, so a TextTree must stay where it was built;
        // a copy's tree would still read the first one's tables.
        tree.OnGetText = [this](TBaseRamulTree*, PRamulNode node, TColumnIndex column, TRSTTextType type,
                                std::string& text) {
            if (type == ttStatic) {
                ++staticAsks;
                // A node without an entry leaves the text as it was passed in, so GetStaticText
                // still ends with the empty string it starts from.
                if (staticTexts.count(node)) text = staticTexts[node];
                return;
            }
            ++normalAsks;
            // Looking up an unknown node adds an empty row for it. A question that arrives before
            // Add has stored the cells therefore gets no answer, and the text passed in stays.
            const auto& cells = texts[node];
            // A negative column reads the first cell, so the same table serves trees with and
            // without columns.
            const size_t index = column < 0 ? 0 : static_cast<size_t>(column);
            if (index < cells.size()) text = cells[index];
        };
    }
    PRamulNode Add(PRamulNode parent, std::vector<std::string> cells) {
        // The node pointer is the table's key, so the cells can be stored only once AddChildNode
        // has returned. A text asked for during the call does not find them yet.
        PRamulNode node = tree.AddChildNode(parent);
        texts[node] = std::move(cells);
        return node;
    }
    void AddColumns(int count) {
        // The fixed width of 120 is what the pixel values expected in the span test and the
        // wrapping in the multi-line test rest on.
        for (int i = 0; i < count; ++i) tree.Header().Columns().Add().SetWidth(120);
    }
};

TEST(StringTree, DefaultTextByOwnership) {
    struct Case {
        bool ownedByForm;
        const char* expected;
    };
    for (const Case c : {Case{false, "Node"}, Case{true, ""}}) {
        FakeTreeHost host;
        TRamulStringTree tree(host, c.ownedByForm);
        const PRamulNode node = tree.AddChildNode(nullptr);
        // No handler is assigned, so the default text comes through unchanged, for a column index
        // as well as for NoColumn.
        EXPECT_EQ(tree.GetNormalText(node, 0), c.expected);
        EXPECT_EQ(tree.GetNormalText(node, NoColumn), c.expected);
        EXPECT_EQ(tree.GetStaticText(node, 0), "");
        // The application reads texts through RaiseGetText; without a handler they stay.
        std::string text = "kept";
        tree.RaiseGetText(node, 0, ttNormal, text);
        EXPECT_EQ(text, "kept");
    }
}

TEST(StringTree, OptionsCopiedStringSetFirstAndChangesRepaint) {
    FakeTreeHost sourceHost, host;
    TRamulStringTree source(sourceHost), tree(host);
    source.TreeOptions().SetStringOptions({TRTStringOption::toShowStaticText});
    auto misc = source.TreeOptions().MiscOptions();
    misc.Include(TRTMiscOption::toCheckSupport);
    source.TreeOptions().SetMiscOptions(misc);
    // The options are copied into the tree's own object, so the two trees share nothing afterwards
    // and the later changes to this tree leave the source alone.
    tree.SetTreeOptions(source.TreeOptions());
    EXPECT_EQ(tree.TreeOptions().StringOptions(), TRTStringOptions{TRTStringOption::toShowStaticText});
    EXPECT_TRUE(tree.TreeOptions().MiscOptions().Contains(TRTMiscOption::toCheckSupport));

    // Showing static text or a new default text repaints; the same value does not.
    const uint32_t before = host.invalidateAllCount;
    // The count was read after the copy, so a repaint caused by the copy is not included. Both
    // values are already in place: the option came with the copy, and "Node" is the default of a
    // tree no form owns.
    tree.TreeOptions().SetStringOptions({TRTStringOption::toShowStaticText});
    tree.SetDefaultText("Node");
    EXPECT_EQ(host.invalidateAllCount, before);
    // Each of these two calls changes a value and repaints once, which gives the count of before +
    // 2.
    tree.TreeOptions().SetStringOptions({});
    tree.SetDefaultText("Device");
    EXPECT_EQ(host.invalidateAllCount, before + 2);
    EXPECT_EQ(tree.DefaultText(), "Device");
}

TEST(StringTree, MainColumnWidthCachedUntilFontChange) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    TextTree t;
    t.AddColumns(2);
    const PRamulNode a = t.Add(nullptr, {"Printer in the hall", "x"});
    const PRamulNode b = t.Add(nullptr, {"NAS", "y"});

    const int32_t width = t.tree.GetNodeWidth(a, 0, nullptr);
    EXPECT_GT(width, 2 * t.tree.TextMargin());
    EXPECT_EQ(t.tree.CachedTextWidth(a), static_cast<uint32_t>(width));
    // Read after the first measurement, so an unchanged count proves that the second call did not
    // reach the handler.
    const int asks = t.normalAsks;
    EXPECT_EQ(t.tree.GetNodeWidth(a, 0, nullptr), width);
    EXPECT_EQ(t.normalAsks, asks) << "the main column's width comes from the cache";
    // Other columns are measured each time and never cached.
    t.tree.GetNodeWidth(a, 1, nullptr);
    EXPECT_EQ(t.normalAsks, asks + 1);
    // Both nodes need a filled cache before the font changes, or the zero expected for b would
    // prove nothing.
    t.tree.GetNodeWidth(b, 0, nullptr);
    EXPECT_NE(t.tree.CachedTextWidth(b), 0u);

    // A bigger font zeroes every cache; the next question measures the wider text again.
    auto font = t.tree.Font();
    // The font is a local copy, so the new size takes effect, and the caches are dropped, only
    // with SetFont.
    font.Size *= 2;
    t.tree.SetFont(font);
    EXPECT_EQ(t.tree.CachedTextWidth(a), 0u);
    EXPECT_EQ(t.tree.CachedTextWidth(b), 0u);
    // This call also fills a's cache again, which the reset through InvalidateNode below needs.
    EXPECT_GT(t.tree.GetNodeWidth(a, 0, nullptr), width);
    // Measured again so that b has a cached width that InvalidateNode(a) must leave alone.
    t.tree.GetNodeWidth(b, 0, nullptr);

    // InvalidateNode and ReinitNode reset one node; the root and nil have no cache.
    t.tree.InvalidateNode(a);
    EXPECT_EQ(t.tree.CachedTextWidth(a), 0u);
    EXPECT_NE(t.tree.CachedTextWidth(b), 0u);
    t.tree.ReinitNode(b, false);
    EXPECT_EQ(t.tree.CachedTextWidth(b), 0u);
    // Neither nil nor the root has a width slot, so the answer is 0 without even the margins.
    EXPECT_EQ(t.tree.GetNodeWidth(nullptr, 0, nullptr), 0);
    EXPECT_EQ(t.tree.GetNodeWidth(t.tree.RootNode(), 0, nullptr), 0);
    // An empty text needs its two margins only.
    const PRamulNode empty = t.Add(nullptr, {""});
    EXPECT_EQ(t.tree.GetNodeWidth(empty, 0, nullptr), 2 * t.tree.TextMargin());
}

TEST(StringTree, WideMainColumnTextShortenedWithEllipsis) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    TextTree t;
    t.AddColumns(1);
    const std::string wide = "A very long device name that cannot fit into a narrow column";
    const PRamulNode node = t.Add(nullptr, {wide});
    // The handler records what would be drawn and clears defaultDraw, so the test sees the
    // shortened text and its box and no glyphs are drawn.
    std::string drawn;
    TTreeRect drawnRect;
    t.tree.OnDrawText = [&](TBaseRamulTree*, quenvail::html::TGlimmetDrawingCanvas*, PRamulNode, TColumnIndex,
                            const std::string& text, const TTreeRect& rect, bool& defaultDraw) {
        drawn = text;
        drawnRect = rect;
        defaultDraw = false;
    };
    TCellPaintRecord record;
    record.Canvas = &t.tree.DrawingCanvas();
    record.Node = node;
    record.Column = 0;
    // The cell is 80 pixels wide whatever the column's own 120, as painting works from the
    // record's rectangles.
    record.CellRect = record.ContentRect = {0, 0, 80, 18};
    t.tree.PaintCellText(record);

    // The ellipsis is three bytes in UTF-8. With a shorter text, size() - 3 would wrap round and
    // substr would throw, so the test has to stop here.
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn.substr(drawn.size() - 3), "\xE2\x80\xA6");
    EXPECT_LT(drawn.size(), wide.size());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the drawn text without its ellipsis is a prefix of the whole text.
    EXPECT_EQ(wide.rfind(drawn.substr(0, drawn.size() - 3), 0), 0u) << "a leading run of the text";
    EXPECT_LE(record.Canvas->TextWidth(drawn), static_cast<float>(drawnRect.Right - drawnRect.Left));
    EXPECT_EQ(drawnRect.Left, t.tree.TextMargin());
    // PaintCellText writes NodeWidth into the record. It comes from the unshortened text, so it
    // exceeds the 80-pixel cell although the drawn text fits.
    EXPECT_GT(record.NodeWidth, 80) << "the node width is the whole text's";

    // OnShortenString may answer instead.
    t.tree.OnShortenString = [](TBaseRamulTree*, quenvail::html::TGlimmetDrawingCanvas*, PRamulNode, TColumnIndex,
                                const std::string&, int32_t, std::string& result, bool& done) {
        result = "mine";
        done = true;
    };
    // The answer is drawn as it stands: "mine" carries no ellipsis, and it still passes through
    // OnDrawText, which records it.
    t.tree.PaintCellText(record);
    EXPECT_EQ(drawn, "mine");

    // Without columns the text goes to the canvas whole, which clips it with its own ellipsis.
    t.tree.OnShortenString = nullptr;
    // With the shortening handler gone and no columns left, the text recorded next can only be the
    // cell's own.
    t.tree.Header().Columns().Clear();
    record.Column = NoColumn;
    t.tree.PaintCellText(record);
    EXPECT_EQ(drawn, wide);
}

TEST(StringTree, StaticTextNeverInCentredTree) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    TextTree t;
    const PRamulNode node = t.Add(nullptr, {"Router"});
    t.staticTexts[node] = "(gateway)";
    t.tree.OnDrawText = [](TBaseRamulTree*, quenvail::html::TGlimmetDrawingCanvas*, PRamulNode, TColumnIndex,
                           const std::string&, const TTreeRect&, bool& defaultDraw) { defaultDraw = false; };
    auto& options = t.tree.TreeOptions();
    options.SetStringOptions({TRTStringOption::toShowStaticText});
    TCellPaintRecord record;
    record.Canvas = &t.tree.DrawingCanvas();
    record.Node = node;
    record.CellRect = record.ContentRect = {0, 0, 300, 18};

    // Static text needs both the option and an alignment other than centred. The third case fails
    // on the alignment and the fourth on the option.
    struct Case {
        TAlignment alignment;
        bool showStatic;
        bool expectStatic;
    };
    for (const Case c : {Case{TAlignment::taLeftJustify, true, true}, Case{TAlignment::taRightJustify, true, true},
                         Case{TAlignment::taCenter, true, false}, Case{TAlignment::taLeftJustify, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        t.tree.SetAlignment(c.alignment);
        options.SetStringOptions(c.showStatic ? TRTStringOptions{TRTStringOption::toShowStaticText} : TRTStringOptions{});
        // Reset for each case and checked straight after the paint, before GetNodeExtraWidth can
        // add questions of its own.
        t.staticAsks = 0;
        t.tree.PaintCellText(record);
        EXPECT_EQ(t.staticAsks > 0, c.expectStatic);
        // The extra width follows the same rule as the painting; otherwise room would be kept for
        // a text that is not drawn, or be lacking for one that is.
        EXPECT_EQ(t.tree.GetNodeExtraWidth(node, NoColumn) > 0, c.expectStatic);
    }
}

// Top level: "Kitchen" > "Shelf" > {"Lamp" | "controller ÄBC-7", "Plug" | "none"}, and "Garage".
struct FilterTree : TextTree {
    PRamulNode kitchen, shelf, lamp, plug, garage;
    FilterTree() {
        AddColumns(2);
        kitchen = Add(nullptr, {"Kitchen", ""});
        shelf = Add(kitchen, {"Shelf", ""});
        // The literal is split after \x84 because a hex escape takes in every hex digit that
        // follows, and B and C are hex digits.
        lamp = Add(shelf, {"Lamp", "controller \xC3\x84" "BC-7"});
        plug = Add(shelf, {"Plug", "none"});
        garage = Add(nullptr, {"Garage", "door"});
    }
    bool Filtered(PRamulNode n) const { return n->States.Contains(vsFiltered); }
};

TEST(StringTree, TextFilterKeepsAncestorsOfMatches) {
    FilterTree t;
    // For "o", Lamp matches through "controller", Plug through "none" and Garage through "door";
    // Shelf and Kitchen stay only as ancestors. For "KITCHEN" the match alone is shown: a matching
    // parent does not bring its children back.
    struct Case {
        const char* text;
        std::vector<PRamulNode> shown;
    };
    const std::vector<PRamulNode> all{t.kitchen, t.shelf, t.lamp, t.plug, t.garage};
    // In another letter case (non-ASCII too), in the middle of a grandchild's second cell.
    for (const Case& c : {Case{"\xC3\xA4" "bc", {t.kitchen, t.shelf, t.lamp}},
                          Case{"KITCHEN", {t.kitchen}},
                          Case{"o", {t.lamp, t.plug, t.garage, t.shelf, t.kitchen}},
                          Case{"zzz", {}},
                          Case{"", all}}) {
        SCOPED_TRACE(c.text);
        const uint32_t updatesBefore = t.host.redrawOffCount;
        // The cases run on the same tree, so each filter starts from the nodes the last one hid
        // and must show them again where they match. The final empty text brings back all five
        // after "zzz" hid them.
        t.tree.ApplyTextFilter(c.text);
        EXPECT_LE(t.host.redrawOffCount, updatesBefore + 1) << "one update";
        for (PRamulNode n : all) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), n) != c.shown.end();
            EXPECT_EQ(t.Filtered(n), !shown) << t.texts[n][0];
        }
    }
    EXPECT_EQ(t.tree.UpdateCount(), 0u);
}

TEST(StringTree, TextFilterEndsItsUpdateWhenHandlerThrows) {
    FilterTree t;
    t.tree.OnGetText = [](TBaseRamulTree*, PRamulNode, TColumnIndex, TRSTTextType, std::string&) {
        throw std::runtime_error("handler");
    };
    EXPECT_THROW(t.tree.ApplyTextFilter("x"), std::runtime_error);
    // The update has to end on the way out of the exception too. A count left above 0 would keep
    // the tree inside an update that nobody ends.
    EXPECT_EQ(t.tree.UpdateCount(), 0u);
}

TEST(StringTree, DoubleClickOnCheckBoxRaisesNothing) {
    TextTree t;
    const PRamulNode node = t.Add(nullptr, {"Camera"});
    int raised = 0;
    t.tree.OnNodeDblClick = [&](TBaseRamulTree*, const THitInfo&) { ++raised; };
    using enum THitPosition;
    // The check box case also carries hiOnItem, so that position alone is not enough to raise the
    // event. The indent case lacks it, and the last case has the right positions but no node.
    struct Case {
        PRamulNode node = nullptr;
        THitPositions positions;
        int expected = 0;
    };
    for (const Case& c : {Case{node, {hiOnItem, hiOnItemLabel}, 1}, Case{node, {hiOnItem, hiOnNormalIcon}, 1},
                          Case{node, {hiOnItem, hiOnItemCheckbox}, 0}, Case{node, {hiOnItemIndent}, 0},
                          Case{nullptr, {hiOnItem, hiOnItemLabel}, 0}}) {
        raised = 0;
        THitInfo hit;
        hit.HitNode = c.node;
        hit.HitPositions = c.positions;
        t.tree.RaiseNodeDblClick(hit);
        EXPECT_EQ(raised, c.expected);
    }
}

TEST(StringTree, IncrementalSearchMatchesPrefixInSameCase) {
    TextTree t;
    t.AddColumns(2);
    const PRamulNode node = t.Add(nullptr, {"Printer", "Office"});
    // The result is 0 for a match and 1 for none. "int" stands inside "Printer" but not at its
    // start, "Printers" is longer than the text, and an empty search matches nothing.
    struct Case {
        TColumnIndex focused;
        const char* search;
        int32_t expected;
    };
    for (const Case& c : {Case{0, "Pri", 0}, Case{0, "Printer", 0}, Case{0, "pri", 1}, Case{0, "int", 1},
                          Case{0, "", 1}, Case{0, "Printers", 1}, Case{1, "Off", 0}, Case{1, "Pri", 1}}) {
        SCOPED_TRACE(c.search);
        // The search compares the focused column's cell, so "Pri" finds the node in column 0 and
        // misses it in column 1, where the text is "Office".
        t.tree.SetFocusedColumn(c.focused);
        EXPECT_EQ(t.tree.RaiseIncrementalSearch(node, c.search), c.expected);
    }
    // A handler decides on its own.
    t.tree.OnIncrementalSearch = [](TBaseRamulTree*, PRamulNode, const std::string&, int32_t& result) { result = 7; };
    // Column 1 is still focused, where "Pri" gives 1 by default; the 7 shows that the handler's
    // value is returned unchanged.
    EXPECT_EQ(t.tree.RaiseIncrementalSearch(node, "Pri"), 7);
}

TEST(StringTree, SelectionRestoredByFirstColumnText) {
    TextTree t;
    auto& options = t.tree.TreeOptions();
    auto selection = options.SelectionOptions();
    selection.Include(TRTSelectionOption::toRestoreSelection);
    // Two nodes are selected at once below, so that taking one away again leaves the other's text
    // in the list.
    selection.Include(TRTSelectionOption::toMultiSelect);
    options.SetSelectionOptions(selection);
    // The key of a new node is read when it is added: the texts come from its user data.
    const std::vector<std::string> names{"alpha", "Beta", "gamma"};
    // This replaces the table handler, which knows a node only after Add has stored its cells, too
    // late for a key that is read while the node is being added.
    t.tree.OnGetText = [&](TBaseRamulTree* tree, PRamulNode node, TColumnIndex, TRSTTextType, std::string& text) {
        text = names[*static_cast<uint64_t*>(static_cast<TRamulStringTree*>(tree)->NodeData(node))];
    };
    // Set before the first node is added, because the handler reads a uint64_t index from every
    // node's data.
    t.tree.SetNodeDataSize(sizeof(uint64_t));
    std::vector<PRamulNode> nodes;
    for (uint64_t i = 0; i < names.size(); ++i) nodes.push_back(t.tree.AddChildNode(nullptr, i));
    t.tree.SetNodeSelected(nodes[1], true);
    t.tree.SetNodeSelected(nodes[2], true);
    t.tree.SetNodeSelected(nodes[2], false);
    // The list does not exist until a selection needs it, so the pointer is checked before it is
    // dereferenced.
    ASSERT_NE(t.tree.SelectionTexts(), nullptr);
    // Deselecting "gamma" took its text out again, and "Beta" is kept in its own letter case
    // although keys are compared without regard to case.
    EXPECT_EQ(*t.tree.SelectionTexts(), std::vector<std::string>{"Beta"});

    // Refilling the list selects the row whose first text was selected, and only that one.
    t.tree.Clear();
    // The old pointers belong to nodes the tree no longer has. Only the kept texts link the old
    // selection to the new rows.
    nodes.clear();
    for (uint64_t i = 0; i < names.size(); ++i) nodes.push_back(t.tree.AddChildNode(nullptr, i));
    EXPECT_FALSE(t.tree.Selected(nodes[0]));
    EXPECT_TRUE(t.tree.Selected(nodes[1]));
    EXPECT_FALSE(t.tree.Selected(nodes[2]));
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsPreviouslySelectedLocked));
}

TEST(StringTree, MultilineHeightAndTextLayout) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    TextTree t;
    t.host.clientSize = {400, 200};
    t.AddColumns(2);
    const std::string words = "one two three four five six seven eight nine ten eleven twelve";
    const PRamulNode node = t.Add(nullptr, {words, "x"});
    const PRamulNode shortText = t.Add(nullptr, {"one", "x"});
    const int32_t oneLine = t.tree.MultilineTextHeight(nullptr, shortText, 0);
    // This height is the unit for the check that follows, which leaves two pixels of slack: with a
    // line of 16 pixels, the long text would need at least 46.
    EXPECT_GT(oneLine, 0);
    // The long text wraps into several lines in a 120-pixel column.
    EXPECT_GE(t.tree.MultilineTextHeight(nullptr, node, 0), 3 * oneLine - 2);
    auto paint = t.tree.TreeOptions().PaintOptions();
    paint.Include(TRTPaintOption::toShowHorzGridLines);
    t.tree.TreeOptions().SetPaintOptions(paint);
    // The grid line takes one pixel below the text, so the same single line is now one pixel
    // higher.
    EXPECT_EQ(t.tree.MultilineTextHeight(nullptr, shortText, 0), oneLine + 1);

    quenvail::html::TGlimmetDrawingFont font;
    TTreeRect rect;
    std::string text;
    t.tree.CellTextLayout(shortText, 1, font, rect, text);
    EXPECT_EQ(text, "x");
    const TTreeRect box = t.tree.GetDisplayRect(shortText, 1, true);
    // The layout may reach one pixel past the box's Bottom, here and in the check of rect.Bottom,
    // but never above its Top.
    EXPECT_LE(rect.Bottom - rect.Top, box.Bottom + 1 - box.Top);
    EXPECT_GE(rect.Top, box.Top);
    EXPECT_LE(rect.Bottom, box.Bottom + 1);
    EXPECT_EQ(font.Size, t.tree.Font().Size);
}

TEST(StringTree, AutoSpanColumnsWidenOverEmptyCells) {
    TextTree t;
    t.AddColumns(4);
    // Columns 1 and 2 are empty and column 3 is not, so the first cell can grow over exactly two
    // neighbours.
    const PRamulNode node = t.Add(nullptr, {"Long name", "", "", "x"});
    auto autoOptions = t.tree.TreeOptions().AutoOptions();
    autoOptions.Include(TRTAutoOption::toAutoSpanColumns);
    t.tree.TreeOptions().SetAutoOptions(autoOptions);
    TCellPaintRecord record;
    record.Node = node;
    record.Column = 0;
    record.CellRect = {0, 0, 120, 18};
    TColumnIndex next = NoColumn;
    t.tree.FindSpanColumn(record, next);
    // The next column to paint is the first one with content. The cell now covers columns 0 to 2,
    // three times 120 pixels, which puts its right edge at 360.
    EXPECT_EQ(next, 3);
    EXPECT_EQ(record.CellRect.Right, 360);
    // Right to left, the cell does not grow.
    record.CellRect = {0, 0, 120, 18};
    // The rectangle was set back first because the call before had widened it to 360. Now the next
    // column is simply 1 and the edge stays at 120.
    record.BiDiMode = TBiDiMode::bdRightToLeft;
    t.tree.FindSpanColumn(record, next);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(record.CellRect.Right, 120);
}

TEST(DrawTree, ContentWidthAndMarginsFromTheOwner) {
    FakeTreeHost host;
    TCustomRamulDrawTree tree(host);
    const PRamulNode node = tree.AddChildNode(nullptr);
    // Without handlers: two text margins wide, no content margin, nothing painted.
    EXPECT_EQ(tree.GetNodeWidth(node, NoColumn, nullptr), 2 * tree.TextMargin());
    EXPECT_EQ(tree.GetCellContentMargin(node, NoColumn, 0, nullptr), TTreePoint{});
    TCellPaintRecord record;
    record.Node = node;
    // The record has no canvas, and without a paint handler the call has to get by without one.
    tree.PaintCellText(record);

    tree.OnMeasureNodeWidth = [](TBaseRamulTree*, quenvail::html::TGlimmetDrawingCanvas* canvas, PRamulNode,
                                 TColumnIndex, int32_t& width) {
        // GetNodeWidth is called with nullptr below, yet the handler must receive a canvas it can
        // measure with.
        EXPECT_NE(canvas, nullptr);
        width = 77;
    };
    tree.OnQueryContentMargin = [](TBaseRamulTree*, quenvail::html::TGlimmetDrawingCanvas*, PRamulNode, TColumnIndex,
                                   uint8_t kind, TTreePoint& margin) { margin = {kind == 1 ? 6 : 2, 1}; };
    // This will point at the Node field inside the record the handler receives, not at a copy of
    // it, so that record has to exist until the check below has read it.
    const PRamulNode* painted = nullptr;
    tree.OnPaintNodeCell = [&](TBaseRamulTree*, const TCellPaintRecord& r) { painted = &r.Node; };
    // The owner's 77 is the whole width; the two text margins are not added to it.
    EXPECT_EQ(tree.GetNodeWidth(node, NoColumn, nullptr), 77);
    EXPECT_EQ(tree.GetCellContentMargin(node, NoColumn, 1, nullptr), (TTreePoint{6, 1}));
    tree.PaintCellText(record);
    ASSERT_NE(painted, nullptr);
    EXPECT_EQ(*painted, node);
    // The text box the core computes keeps the owner's margins.
    const TTreeRect plain = tree.GetDisplayRect(node, NoColumn, true);
    const TTreeRect kept = tree.GetDisplayRect(node, NoColumn, true, false, true);
    // The handler gives a left margin of 6 for kind 1 and 2 for any other, so the shift by 6 shows
    // that the core asks with kind 1.
    EXPECT_EQ(kept.Left, plain.Left + 6);
    EXPECT_EQ(kept.Top, plain.Top + 1);
}

}  // namespace
