// Hit testing on the fake host: every part of a row in both reading directions and all
// alignments, the edges around the client area, splitters, columns with auto-span and the
// conversion of client points.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"
#include "tree/core/tests/RowLayoutTree.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using enum THitPosition;
using enum TAlignment;
using enum TBiDiMode;

THitPositions Set(std::initializer_list<THitPosition> members) {
    THitPositions s;
    for (THitPosition m : members) s.Include(m);
    return s;
}

std::string Names(THitPositions s) {
    static const char* const names[] = {
        "Above",       "Below",     "Nowhere",    "OnItem",     "Button",      "ButtonExact",
        "Checkbox",    "Indent",    "Label",      "Left",       "Right",       "NormalIcon",
        "StateIcon",   "ToLeft",    "ToRight",    "UpperSplit", "LowerSplit",
    };
    std::string out;
    for (uint32_t i = 0; i <= static_cast<uint32_t>(hiLowerSplitter); ++i)
        if (s.Contains(static_cast<THitPosition>(i))) out += std::string(out.empty() ? "" : " ") + names[i];
    return "{" + out + "}";
}

// a (with child b, collapsed) and c in a 200 x 100 client.
struct HitTree {
    FakeTreeHost host;
    testing::RowLayoutTree tree{host};
    PRamulNode a, b, c;
    HitTree() {
        a = tree.AddChildNode(nullptr);
        b = tree.AddChildNode(a);
        c = tree.AddChildNode(nullptr);
    }
    void Misc(TRTMiscOption option) {
        TRTMiscOptions misc = tree.TreeOptions().MiscOptions();
        misc.Include(option);
        tree.TreeOptions().SetMiscOptions(misc);
    }
    THitInfo Hit(int32_t x, int32_t y) {
        THitInfo info;
        tree.HitTest(x, y, true, info);
        return info;
    }
};

TEST(TreeHitTest, PartsOfARowInBothReadingDirectionsAndAlignments) {
    struct Case {
        const char* name;
        TBiDiMode reading;
        TAlignment alignment;
        int row;  // 0: a (has children, top level), 1: c (top level), 2: b (level 1)
        int32_t x;
        int32_t images, stateImages;
        bool checkBox;
        int32_t textWidth;
        THitPositions expected;
    };
    const THitPositions item = Set({hiOnItem});
    const auto with = [&](THitPosition p) { return item | p; };
    const Case cases[] = {
        // Left to right: a's last indentation step [0, 18) and the margin hold its button,
        // the 13-pixel button itself measured back from the indentation's end at 18.
        {"button zone", bdLeftToRight, taLeftJustify, 0, 2, 0, 0, false, 50, Set({hiOnItem, hiOnItemButton})},
        {"button exact", bdLeftToRight, taLeftJustify, 0, 5, 0, 0, false, 50,
         Set({hiOnItem, hiOnItemButton, hiOnItemButtonExact})},
        {"button exact in the margin", bdLeftToRight, taLeftJustify, 0, 21, 0, 0, false, 50,
         Set({hiOnItem, hiOnItemButton, hiOnItemButtonExact})},
        {"no children: indentation", bdLeftToRight, taLeftJustify, 1, 10, 0, 0, false, 50, with(hiOnItemIndent)},
        {"level 1 left of the last step", bdLeftToRight, taLeftJustify, 2, 17, 0, 0, false, 50,
         with(hiOnItemIndent)},
        {"label start", bdLeftToRight, taLeftJustify, 1, 22, 0, 0, false, 50, with(hiOnItemLabel)},
        {"label end", bdLeftToRight, taLeftJustify, 1, 71, 0, 0, false, 50, with(hiOnItemLabel)},
        {"right of the text", bdLeftToRight, taLeftJustify, 1, 72, 0, 0, false, 50, with(hiOnItemRight)},
        {"right-justified, left of it", bdLeftToRight, taRightJustify, 1, 149, 0, 0, false, 50, with(hiOnItemLeft)},
        {"right-justified, on it", bdLeftToRight, taRightJustify, 1, 150, 0, 0, false, 50, with(hiOnItemLabel)},
        // Centred: (200 + 22 - 50) / 2 = 86.
        {"centred, left", bdLeftToRight, taCenter, 1, 85, 0, 0, false, 50, with(hiOnItemLeft)},
        {"centred, label", bdLeftToRight, taCenter, 1, 86, 0, 0, false, 50, with(hiOnItemLabel)},
        {"centred, right", bdLeftToRight, taCenter, 1, 136, 0, 0, false, 50, with(hiOnItemRight)},
        {"text too wide: label", bdLeftToRight, taRightJustify, 1, 30, 0, 0, false, 190, with(hiOnItemLabel)},
        {"check box", bdLeftToRight, taLeftJustify, 1, 39, 0, 0, true, 50, with(hiOnItemCheckbox)},
        {"label after the check box", bdLeftToRight, taLeftJustify, 1, 40, 0, 0, true, 50, with(hiOnItemLabel)},
        {"state image", bdLeftToRight, taLeftJustify, 1, 35, 16, 12, false, 50, with(hiOnStateIcon)},
        {"normal image", bdLeftToRight, taLeftJustify, 1, 53, 16, 12, false, 50, with(hiOnNormalIcon)},
        {"label after the images", bdLeftToRight, taLeftJustify, 1, 54, 16, 12, false, 50, with(hiOnItemLabel)},

        // Right to left: the indentation is [182, 200), the margin [178, 182), the text of
        // "left" alignment at the reading start, [128, 178).
        {"rtl button zone", bdRightToLeft, taLeftJustify, 0, 199, 0, 0, false, 50, Set({hiOnItem, hiOnItemButton})},
        {"rtl button exact", bdRightToLeft, taLeftJustify, 0, 195, 0, 0, false, 50,
         Set({hiOnItem, hiOnItemButton, hiOnItemButtonExact})},
        {"rtl indentation", bdRightToLeft, taLeftJustify, 1, 190, 0, 0, false, 50, with(hiOnItemIndent)},
        {"rtl margin", bdRightToLeft, taLeftJustify, 1, 180, 0, 0, false, 50, item},
        {"rtl left-justified, label", bdRightToLeft, taLeftJustify, 1, 128, 0, 0, false, 50, with(hiOnItemLabel)},
        {"rtl left-justified, left of it", bdRightToLeft, taLeftJustify, 1, 127, 0, 0, false, 50,
         with(hiOnItemLeft)},
        {"rtl right-justified, label", bdRightToLeft, taRightJustify, 1, 50, 0, 0, false, 50, with(hiOnItemLabel)},
        {"rtl right-justified, right of it", bdRightToLeft, taRightJustify, 1, 51, 0, 0, false, 50,
         with(hiOnItemRight)},
        // Centred in the 178 pixels left of the margin: (178 - 50) / 2 = 64.
        {"rtl centred, left", bdRightToLeft, taCenter, 1, 63, 0, 0, false, 50, with(hiOnItemLeft)},
        {"rtl centred, label", bdRightToLeft, taCenter, 1, 113, 0, 0, false, 50, with(hiOnItemLabel)},
        {"rtl centred, right", bdRightToLeft, taCenter, 1, 114, 0, 0, false, 50, with(hiOnItemRight)},
        {"rtl text too wide", bdRightToLeft, taCenter, 1, 5, 0, 0, false, 190, with(hiOnItemLabel)},
        {"rtl check box", bdRightToLeft, taLeftJustify, 1, 160, 0, 0, true, 50, with(hiOnItemCheckbox)},
        {"rtl state image", bdRightToLeft, taLeftJustify, 1, 164, 16, 12, false, 50, with(hiOnStateIcon)},
        {"rtl normal image", bdRightToLeft, taLeftJustify, 1, 146, 16, 12, false, 50, with(hiOnNormalIcon)},
        {"rtl label after the images", bdRightToLeft, taLeftJustify, 1, 145, 16, 12, false, 50,
         with(hiOnItemLabel)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HitTree t;
        t.tree.SetBiDiMode(k.reading);
        t.tree.SetAlignment(k.alignment);
        t.tree.SetImagesWidth(k.images);
        t.tree.SetStateImagesWidth(k.stateImages);
        t.tree.textWidth = k.textWidth;
        if (k.checkBox) {
            t.Misc(TRTMiscOption::toCheckSupport);
            t.c->CheckType = TCheckType::ctCheckBox;
        }
        PRamulNode node = k.row == 0 ? t.a : k.row == 1 ? t.c : t.b;
        if (k.row == 2) t.tree.ToggleNode(t.a);
        const int32_t y = t.tree.GetDisplayRect(node, NoColumn, false).Top + 10;
        const THitInfo hit = t.Hit(k.x, y);
        EXPECT_EQ(hit.HitNode, node);
        EXPECT_EQ(hit.HitColumn, NoColumn);
        EXPECT_EQ(Names(hit.HitPositions), Names(k.expected));
    }
}

TEST(TreeHitTest, EdgesAroundTheClientAndTheConvertedPoint) {
    HitTree t;
    // Rows end at 40; the client is 200 x 100.
    struct Case {
        const char* name;
        int32_t x, y;
        THitPositions expected;
    } cases[] = {
        {"left of the client", -1, 10, Set({hiToLeft})},
        {"right of the client", 201, 10, Set({hiToRight})},
        {"below the client", 10, 101, Set({hiBelow})},
        {"left and below", -5, 150, Set({hiToLeft, hiBelow})},
        {"below the rows", 30, 60, Set({hiNowhere})},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const THitInfo hit = t.Hit(k.x, k.y);
        EXPECT_EQ(hit.HitNode, nullptr);
        EXPECT_EQ(Names(hit.HitPositions), Names(k.expected));
    }

    // A visible header: its strip is above the rows; client points come back in content
    // terms, below the header and with the vertical offset.
    t.tree.Header().SetOptions(t.tree.Header().Options() | TRTHeaderOption::hoVisible);
    const int32_t header = t.tree.Header().Height();
    EXPECT_EQ(Names(t.Hit(30, header - 1).HitPositions), Names(Set({hiAbove})));
    t.tree.SetRootNodeCount(12);
    t.tree.UpdateScrollBars(false);
    t.tree.SetOffsetY(-30);
    ASSERT_EQ(t.tree.OffsetY(), -30);
    const THitInfo hit = t.Hit(30, header + 5);
    EXPECT_EQ(hit.HitPoint, (TTreePoint{30, 35}));
    EXPECT_EQ(hit.HitNode, t.c);  // rows a 0..20, c 20..40
    THitInfo content;
    t.tree.HitTest(30, 35 + header, false, content);  // not converted
    EXPECT_EQ(content.HitPoint, (TTreePoint{30, 35 + header}));
}

TEST(TreeHitTest, SplittersOneBelowATopAndThreeAboveTheNext) {
    HitTree t;
    t.Misc(TRTMiscOption::toNodeHeightResize);
    t.Misc(TRTMiscOption::toCheckSupport);
    t.c->CheckType = TCheckType::ctCheckBox;
    // c is the row 20..40; its check box [22, 40), its text [40, 70).
    struct Case {
        int32_t x, y;
        THitPositions expected;
    } cases[] = {
        {80, 20, Set({hiOnItem, hiUpperSplitter, hiOnItemRight})},
        {80, 21, Set({hiOnItem, hiUpperSplitter, hiOnItemRight})},
        {80, 22, Set({hiOnItem, hiOnItemRight})},
        {80, 36, Set({hiOnItem, hiOnItemRight})},
        {80, 37, Set({hiOnItem, hiLowerSplitter, hiOnItemRight})},
        {80, 39, Set({hiOnItem, hiLowerSplitter, hiOnItemRight})},
        // A splitter in the indentation is no indentation hit; the check box drops it.
        {5, 21, Set({hiOnItem, hiUpperSplitter})},
        {30, 21, Set({hiOnItem, hiOnItemCheckbox})},
    };
    t.tree.textWidth = 30;
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.x << "," << k.y);
        const THitInfo hit = t.Hit(k.x, k.y);
        EXPECT_EQ(hit.HitNode, t.c);
        EXPECT_EQ(Names(hit.HitPositions), Names(k.expected));
    }
}

// Three columns of 100 in a 300-wide client: column 0 is the main column.
struct ColumnTree : HitTree {
    bool empty[3] = {false, false, false};
    ColumnTree() {
        host.clientSize = {300, 100};
        for (int i = 0; i < 3; ++i) tree.Header().Columns().Add().SetWidth(100);
        tree.OnGetCellIsEmpty = [this](TBaseRamulTree*, PRamulNode, TColumnIndex column, bool& isEmpty) {
            isEmpty = empty[column];
        };
    }
    void AutoSpan() {
        TRTAutoOptions autoOptions = tree.TreeOptions().AutoOptions();
        autoOptions.Include(TRTAutoOption::toAutoSpanColumns);
        tree.TreeOptions().SetAutoOptions(autoOptions);
    }
};

TEST(TreeHitTest, ColumnsAndAutoSpanToTheLeftCell) {
    struct Case {
        const char* name;
        bool autoSpan;
        bool empty[3];
        TAlignment alignment0;
        int32_t x;
        TColumnIndex column;
        THitPositions expected;
    } cases[] = {
        // Column 1 is no main column: no indentation, its text starts after the margin.
        {"second column", false, {false, true, false}, taLeftJustify, 150, 1, Set({hiOnItem, hiOnItemLabel})},
        {"main column", false, {false, false, false}, taLeftJustify, 10, 0, Set({hiOnItem, hiOnItemIndent})},
        // The empty cell's hit goes to the main column on its left, 150 pixels into it.
        {"empty cell spans left", true, {false, true, false}, taLeftJustify, 150, 0,
         Set({hiOnItem, hiOnItemRight})},
        {"filled cell stays", true, {false, false, false}, taLeftJustify, 150, 1, Set({hiOnItem, hiOnItemLabel})},
        // Centred in 0..200 ((200 + 22 - 50) / 2 = 86): 100 is on the text; in 0..300 (a
        // following empty cell widens it, 136) left of it.
        {"span width without the right cell", true, {false, true, false}, taCenter, 100, 0,
         Set({hiOnItem, hiOnItemLabel})},
        {"span width with the right cell", true, {false, true, true}, taCenter, 100, 0,
         Set({hiOnItem, hiOnItemLeft})},
        // The first column has no column on its left to span to.
        {"first column empty", true, {true, true, true}, taLeftJustify, 30, 0, Set({hiOnItem, hiOnItemLabel})},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ColumnTree t;
        if (k.autoSpan) t.AutoSpan();
        for (int i = 0; i < 3; ++i) t.empty[i] = k.empty[i];
        t.tree.Header().Columns()[0].SetAlignment(k.alignment0);
        const THitInfo hit = t.Hit(k.x, 30);
        EXPECT_EQ(hit.HitNode, t.c);
        EXPECT_EQ(hit.HitColumn, k.column);
        EXPECT_EQ(Names(hit.HitPositions), Names(k.expected));
    }
}

TEST(TreeHitTest, BeyondTheColumnsScrolledAndFixedColumnsAndRightToLeftCells) {
    ColumnTree t;
    t.host.clientSize = {400, 100};
    THitInfo hit = t.Hit(350, 30);
    EXPECT_EQ(hit.HitColumn, InvalidColumn);
    EXPECT_EQ(hit.HitNode, t.c);
    EXPECT_EQ(Names(hit.HitPositions), Names(Set({hiNowhere})));

    // Scrolled 50 to the right in a 200-wide client: client x 60 is content x 110, in
    // column 1, unless column 0 is fixed and holds it.
    t.host.clientSize = {200, 100};
    t.tree.UpdateScrollBars(false);
    t.tree.SetOffsetX(-50);
    ASSERT_EQ(t.tree.EffectiveOffsetX(), 50);
    hit = t.Hit(60, 30);
    EXPECT_EQ(hit.HitColumn, 1);
    EXPECT_EQ(hit.HitPoint.X, 110);
    t.tree.Header().Columns()[0].SetOptions(t.tree.Header().Columns()[0].Options() | TRTColumnOption::coFixed);
    hit = t.Hit(60, 30);
    EXPECT_EQ(hit.HitColumn, 0);
    EXPECT_EQ(hit.HitPoint.X, 60);

    // A right-to-left column reads its cell from the right: its text ("left" aligned) ends
    // at the cell's right margin.
    ColumnTree r;
    r.tree.Header().Columns()[1].SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(Names(r.Hit(195, 30).HitPositions), Names(Set({hiOnItem, hiOnItemLabel})));
    EXPECT_EQ(Names(r.Hit(145, 30).HitPositions), Names(Set({hiOnItem, hiOnItemLeft})));
}

}  // namespace
}  // namespace quenvail::tree
