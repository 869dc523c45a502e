// Pieces of a row's painting on a real bitmap at device scales 1, 1.5 and 2: the row's
// background with bands, the owner's erase override and the full-row selection, the tree
// lines, and the blended rubber band.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "html/canvas/Glimmet.Bitmap.h"
#include "platform/widgets/Widgets.Palette.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"
#include "tree/paint/Ramulet.Painting.h"

using namespace quenvail;
using namespace quenvail::tree;
using quenvail::tree::testing::FakeTreeHost;
using enum TRTLineType;

namespace {

// Paints single pieces of a row into an off-screen bitmap and compares the pixels read back with
// the expected colours. The derived tree only makes the paint methods callable, so a test can run
// one of them without a whole window paint. A test first sets colours, options and selection on a
// small four-node tree, then opens a green bitmap, builds a paint record for a node and calls the
// method under test. Green left in the result means that nothing was painted there. Tests that
// loop over the scales build a new tree for each, so no setting carries over from one scale to the
// next.
class RowTree : public TBaseRamulTree {
public:
    using TBaseRamulTree::TBaseRamulTree;
    using TBaseRamulTree::ComputeLineImage;
    using TBaseRamulTree::EraseRow;
    using TBaseRamulTree::PaintSelectionRectangle;
    using TBaseRamulTree::PaintTreeLines;
    using TBaseRamulTree::PaintCellBackground;
    using TBaseRamulTree::PaintNodeButton;
    using TBaseRamulTree::PaintCheckImage;
    using TBaseRamulTree::NodeButtonSize;
    using TBaseRamulTree::HotNode;
};

constexpr int32_t kWidth = 100, kHeight = 20;
const widgets::TColor kRed = widgets::RGBToColor(255, 0, 0);
const widgets::TColor kBlue = widgets::RGBToColor(0, 0, 255);
const html::TGlimmetWebColor kGreen{0, 255, 0, 255};

// One row's bitmap at a device scale, cleared to green so that untouched pixels show.
struct RowCanvas {
    html::TGlimmetBitmap bitmap;
    // Valid between BeginDrawClear in the constructor and EndDraw in the destructor. The paint
    // records only borrow it, so they must not outlive this object.
    html::TGlimmetDrawingCanvas* canvas = nullptr;
    float scale;
    explicit RowCanvas(float deviceScale) : scale(deviceScale) {
        bitmap.Scale = deviceScale;
        // The bitmap is sized in device pixels while the tests keep logical coordinates: at scale
        // 1.5 a row of 100 x 20 becomes 150 x 30.
        bitmap.SetSize(static_cast<int32_t>(kWidth * deviceScale), static_cast<int32_t>(kHeight * deviceScale));
        canvas = bitmap.BeginDrawClear(kGreen);
    }
    ~RowCanvas() { bitmap.EndDraw(); }
    // The pixel under a logical point (opaque pixels: straight colour).
    html::TGlimmetWebColor At(float x, float y) const {
        // Samples the centre of the logical pixel, which keeps the result inside the bitmap at
        // each scale. At 1.5, x = 99 gives 99.5 * 1.5 = 149.25, so column 149, the last of 150.
        const auto px = static_cast<int32_t>(std::floor((x + 0.5f) * scale));
        const auto py = static_cast<int32_t>(std::floor((y + 0.5f) * scale));
        const uint8_t* p = bitmap.Bits() + py * bitmap.Stride() + px * 4;
        // The bitmap stores blue, green, red, alpha, while the colour type takes red first.
        return {p[2], p[1], p[0], p[3]};
    }
};

// a(a1), b, c: a expanded; 100 x 100 client.
struct Rows {
    // Declared before the tree because the tree is constructed with a reference to it; members are
    // built in this order and destroyed in reverse.
    FakeTreeHost host;
    RowTree tree{host};
    PRamulNode a, a1, b, c;
    Rows() {
        host.clientSize = {kWidth, 100};
        a = tree.AddChildNode(nullptr);
        a1 = tree.AddChildNode(a);
        b = tree.AddChildNode(nullptr);
        c = tree.AddChildNode(nullptr);
        tree.ToggleNode(a);
    }
    TCellPaintRecord Record(RowCanvas& row, PRamulNode node) {
        TCellPaintRecord record;
        record.Canvas = row.canvas;
        record.Node = node;
        record.PaintFlags = {TCellPaintFlag::cpfSelection, TCellPaintFlag::cpfGridLines};
        // Each row is painted at the top of its own bitmap, so the rectangles start at 0 wherever
        // the node stands in the tree.
        record.CellRect = record.ContentRect = {0, 0, kWidth, kHeight};
        return record;
    }
};

// 1.5 is the awkward scale: a logical edge at an odd coordinate falls between two device pixels,
// as 1 * 1.5 = 1.5.
const float kScales[] = {1, 1.5f, 2};

TEST(TreeRowPaint, BandsFollowTopLevelRowsAndTheOwnerOverrides) {
    for (const float scale : kScales) {
        SCOPED_TRACE(scale);
        Rows t;
        t.tree.Colors().Set(TRTColorIndex::OddRowColor, kRed);
        t.tree.Colors().Set(TRTColorIndex::EvenRowColor, widgets::clNone);
        const html::TGlimmetWebColor red = GlimmetColorOf(kRed, 255);
        const html::TGlimmetWebColor background = GlimmetColorOf(t.tree.Colors().TreeBackColor(), 255);
        struct Case {
            // A pointer to member lets the table name a node of the fixture; `t.*c.node` looks it
            // up in the current tree.
            PRamulNode Rows::*node;
            html::TGlimmetWebColor expected;
        };
        // 1st and 3rd shown top-level rows and their descendants take the odd colour; the
        // even colour clNone keeps the background.
        for (const Case c : {Case{&Rows::a, red}, Case{&Rows::a1, red}, Case{&Rows::b, background},
                             Case{&Rows::c, red}}) {
            RowCanvas row(scale);
            TCellPaintRecord record = t.Record(row, t.*c.node);
            t.tree.EraseRow(record, {0, 0, kWidth, kHeight});
            EXPECT_EQ(row.At(1, 1), c.expected);
            // The opposite corner, (99, 19), shows that the fill reaches the whole row and not
            // just its start.
            EXPECT_EQ(row.At(kWidth - 1, kHeight - 1), c.expected);
        }
        // The owner's colour wins over the band; eaNone leaves the pixels alone.
        int afterErase = 0;
        // Installed only after the band cases, so their EraseRow calls are not counted.
        t.tree.OnAfterItemErase = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode, const TTreeRect&) {
            ++afterErase;
        };
        // Both actions get the same blue, so the green expected for eaNone shows that neither the
        // owner's colour nor the band is filled in.
        for (const TItemEraseAction action : {TItemEraseAction::eaColor, TItemEraseAction::eaNone}) {
            t.tree.OnBeforeItemErase = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode,
                                           const TTreeRect&, widgets::TColor& colour, TItemEraseAction& erase) {
                colour = kBlue;
                erase = action;
            };
            RowCanvas row(scale);
            TCellPaintRecord record = t.Record(row, t.a);
            t.tree.EraseRow(record, {0, 0, kWidth, kHeight});
            EXPECT_EQ(row.At(50, 10), action == TItemEraseAction::eaColor ? GlimmetColorOf(kBlue, 255) : kGreen);
        }
        // One call for each action: the after-erase event comes even when eaNone painted nothing.
        EXPECT_EQ(afterErase, 2);
    }
}

TEST(TreeRowPaint, FullRowSelectionFocusedAndUnfocused) {
    for (const float scale : kScales) {
        SCOPED_TRACE(scale);
        Rows t;
        auto selection = t.tree.TreeOptions().SelectionOptions();
        selection.Include(TRTSelectionOption::toFullRowSelect);
        t.tree.TreeOptions().SetSelectionOptions(selection);
        auto paint = t.tree.TreeOptions().PaintOptions();
        paint.Include(TRTPaintOption::toShowHorzGridLines);
        t.tree.TreeOptions().SetPaintOptions(paint);
        t.tree.SetNodeSelected(t.b, true);
        const html::TGlimmetWebColor background = GlimmetColorOf(t.tree.Colors().TreeBackColor(), 255);
        struct Case {
            bool focused;
            bool selectionFlag;
            html::TGlimmetWebColor expected;
        };
        for (const Case c : {Case{true, true, GlimmetColorOf(t.tree.Colors().FocusedSelectionColor(), 255)},
                             Case{false, true, GlimmetColorOf(t.tree.Colors().UnfocusedSelectionColor(), 255)},
                             Case{true, false, background}}) {
            // The same tree is painted with the focus on and then off while the selection stays,
            // so the colour has to follow the focus at paint time.
            t.host.focused = c.focused;
            RowCanvas row(scale);
            TCellPaintRecord record = t.Record(row, t.b);
            // The node stays selected here; only the paint flag is gone, and that alone must bring
            // the background back.
            if (!c.selectionFlag) record.PaintFlags.Exclude(TCellPaintFlag::cpfSelection);
            t.tree.EraseRow(record, {0, 0, kWidth, kHeight});
            EXPECT_EQ(row.At(50, 10), c.expected);
            // The grid line's pixel row under the selection keeps the row's colour.
            EXPECT_EQ(row.At(50, kHeight - 1), background);
        }
    }
}

TEST(TreeRowPaint, TreeLinesOnTheirLevels) {
    for (const float scale : kScales) {
        SCOPED_TRACE(scale);
        Rows t;
        t.tree.SetIndent(18);
        // This replaces the whole option set, so only the three line options are on.
        t.tree.TreeOptions().SetPaintOptions(
            {TRTPaintOption::toShowRoot, TRTPaintOption::toShowRootTreeLines, TRTPaintOption::toShowTreeLines});
        t.tree.Colors().Set(TRTColorIndex::TreeLineColor, kRed);
        TLineImage image;
        t.tree.ComputeLineImage(t.a1, image);  // {ltTopDown, ltTopRight}
        // The pixel checks below hold only for this image, so a different one ends the test here.
        ASSERT_EQ(image, (TLineImage{ltTopDown, ltTopRight}));
        RowCanvas row(scale);
        TCellPaintRecord record = t.Record(row, t.a1);
        std::vector<int32_t> levelsAsked;
        // Records the levels in the order they are drawn and leaves the last argument, taken by
        // reference, as it was.
        t.tree.OnBeforeDrawTreeLine = [&](TBaseRamulTree*, PRamulNode, int32_t level, int32_t&) {
            levelsAsked.push_back(level);
        };
        const int32_t vAlign = kHeight / 2;
        // The 2 matches the two entries of the image, one for level 0 and one for level 1.
        t.tree.PaintTreeLines(record, vAlign, 2, image);
        EXPECT_EQ(levelsAsked, (std::vector<int32_t>{0, 1}));
        const html::TGlimmetWebColor red = GlimmetColorOf(kRed, 255);
        // A dotted line shows its colour on some pixels along it and nothing beside it.
        const auto countAlongColumn = [&](float x, float top, float bottom) {
            int n = 0;
            // The comparison adds 1 for each matching pixel, so the result is a count and not a
            // yes or no.
            for (float y = top; y < bottom; y += 1) n += row.At(x, y) == red;
            return n;
        };
        const auto countAlongRow = [&](float y, float left, float right) {
            int n = 0;
            for (float x = left; x < right; x += 1) n += row.At(x, y) == red;
            return n;
        };
        // With an indent of 18 a level's line runs down its middle: 9 for level 0 and 18 + 9 = 27
        // for level 1. The thresholds stay well below the number of pixels sampled, because the
        // gaps between the dots do not count.
        EXPECT_GT(countAlongColumn(9, 0, kHeight), 3) << "level 0: the top-level row's line runs on";
        EXPECT_EQ(countAlongColumn(4, 0, kHeight), 0);
        EXPECT_GT(countAlongColumn(27, 0, vAlign - 1), 2) << "level 1: from the top to the middle";
        EXPECT_EQ(countAlongColumn(27, vAlign + 1, kHeight), 0);
        // Level 1 spans 18 to 36, so the stub is looked for from 28, just right of the vertical
        // line, up to the level's end.
        EXPECT_GT(countAlongRow(vAlign - 1, 28, 36), 1) << "level 1: the stub to the right";
        EXPECT_EQ(countAlongRow(vAlign - 1, 40, kWidth), 0);
    }
}

TEST(TreeRowPaint, BlendedRubberBand) {
    Rows t;
    t.tree.SetDrawSelectionMode(TRTDrawSelectionMode::smBlendedRectangle);
    t.tree.SetSelectionBlendFactor(128);
    t.tree.Colors().Set(TRTColorIndex::SelectionRectangleBlendColor, kBlue);
    t.tree.Colors().Set(TRTColorIndex::SelectionRectangleBorderColor, kRed);
    RowCanvas row(1);
    // The right and bottom edges are exclusive: the band covers x from 10 to 59, so its frame is
    // read at 10 and 59.
    t.tree.PaintSelectionRectangle(*row.canvas, {10, 2, 60, 18});
    // The frame covers its pixels fully, over the blend, and nothing beside them.
    for (const float x : {10.0f, 59.0f}) EXPECT_EQ(row.At(x, 10), GlimmetColorOf(kRed, 255)) << x;
    EXPECT_EQ(row.At(9, 10), kGreen);
    const html::TGlimmetWebColor inside = row.At(30, 10);
    // A factor of 128 out of 255 leaves 255 * 128 / 255 = 128 of the blue and 255 - 128 = 127 of
    // the green. The tolerance of 2 allows for rounding in the blend.
    EXPECT_NEAR(inside.blue, 128, 2) << "half the blue over the green below";
    EXPECT_NEAR(inside.green, 127, 2);
    EXPECT_EQ(inside.red, 0);
    EXPECT_EQ(row.At(70, 10), kGreen) << "nothing outside";
}

TEST(TreeRowPaint, CellSelectionNarrowedToTheNodeAndHiddenWithoutTheFlag) {
    for (const float scale : kScales) {
        SCOPED_TRACE(scale);
        Rows t;
        t.host.focused = true;
        auto selection = t.tree.TreeOptions().SelectionOptions();
        // Full-row selection is painted by EraseRow over the whole row; with it off, the cell's
        // own background has to show the selection.
        selection.Exclude(TRTSelectionOption::toFullRowSelect);
        t.tree.TreeOptions().SetSelectionOptions(selection);
        t.tree.SetNodeSelected(t.b, true);
        const html::TGlimmetWebColor selected = GlimmetColorOf(t.tree.Colors().FocusedSelectionColor(), 255);
        const html::TGlimmetWebColor dropTarget = GlimmetColorOf(t.tree.Colors().DropTargetColor(), 255);
        struct Case {
            const char* name;
            PRamulNode Rows::*node;
            TAlignment alignment;
            bool selectionFlag;
            bool gridExtensions;
            TDropMode drop;
            html::TGlimmetWebColor at20, at60, at90;
        };
        // The content starts at 4 and the node is 30 wide, so a left-aligned node lies at about 4
        // to 34 and holds only the sample at 20. Right-aligned, it lies at about 70 to 100 and
        // holds only the one at 90. Grid extensions fill the cell, so all three samples are
        // coloured. EraseRow is not called, hence green wherever the cell paints nothing.
        const Case cases[] = {
            {"left", &Rows::b, TAlignment::taLeftJustify, true, false, TDropMode::dmNowhere, selected, kGreen, kGreen},
            {"right", &Rows::b, TAlignment::taRightJustify, true, false, TDropMode::dmNowhere, kGreen, kGreen,
             selected},
            {"grid extensions", &Rows::b, TAlignment::taLeftJustify, true, true, TDropMode::dmNowhere, selected,
             selected, selected},
            {"hidden selection", &Rows::b, TAlignment::taLeftJustify, false, false, TDropMode::dmNowhere, kGreen,
             kGreen, kGreen},
            {"drop on node", &Rows::c, TAlignment::taLeftJustify, true, false, TDropMode::dmOnNode, dropTarget,
             kGreen, kGreen},
            {"drop above", &Rows::c, TAlignment::taLeftJustify, true, false, TDropMode::dmAbove, kGreen, kGreen,
             kGreen},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The cases share one tree, so each sets the option one way or the other and the drop
            // target too; otherwise the previous case would show through.
            auto misc = t.tree.TreeOptions().MiscOptions();
            if (c.gridExtensions) misc.Include(TRTMiscOption::toGridExtensions);
            else misc.Exclude(TRTMiscOption::toGridExtensions);
            t.tree.TreeOptions().SetMiscOptions(misc);
            // The drop cases aim at c, which is not selected, so any colour there comes from the
            // drop target alone.
            t.tree.SetDropTarget(c.drop == TDropMode::dmNowhere ? nullptr : t.c, c.drop);
            RowCanvas row(scale);
            TCellPaintRecord record = t.Record(row, t.*c.node);
            if (!c.selectionFlag) record.PaintFlags.Exclude(TCellPaintFlag::cpfSelection);
            record.ContentRect.Left = 4;
            record.NodeWidth = 30;
            record.Alignment = c.alignment;
            t.tree.PaintCellBackground(record);
            EXPECT_EQ(row.At(20, 10), c.at20);
            EXPECT_EQ(row.At(60, 10), c.at60);
            EXPECT_EQ(row.At(90, 10), c.at90);
        }
    }
}

// With hot tracking, the expand button under the mouse is painted hot: unlike the same
// button while the mouse rests elsewhere on the row.
TEST(TreeRowPaint, TheButtonUnderTheMouseIsPaintedHot) {
    Rows t;
    t.tree.TreeOptions().SetPaintOptions(t.tree.TreeOptions().PaintOptions() | TRTPaintOption::toHotTrack);
    const auto moveTo = [&](int32_t x, int32_t y) {
        TRTMouseMessage m;
        m.Kind = TRTMessageKind::MouseMove;
        m.X = static_cast<int16_t>(x);
        m.Y = static_cast<int16_t>(y);
        t.tree.HandleMouseMessage(m);
    };
    // Node a is the first row and starts at the top, so half its height is a point inside it.
    const int32_t y = static_cast<int32_t>(t.a->NodeHeight) / 2;
    int32_t buttonX = -1;
    // Finds the button by hit testing instead of assuming an indent or margin. buttonX stays -1 if
    // no position in the row hits it, and the assertion below then stops the test.
    for (int32_t x = 0; x < kWidth && buttonX < 0; ++x) {
        THitInfo hit;
        t.tree.HitTest(x, y, true, hit);
        if (hit.HitPositions.Contains(THitPosition::hiOnItemButtonExact)) buttonX = x;
    }
    ASSERT_GE(buttonX, 0);
    const int32_t size = t.tree.NodeButtonSize();
    // The button's pixels as painted now.
    const auto paint = [&] {
        // Each picture gets a new bitmap and the same fixed button position, so the two can differ
        // only through the tree's hot state, not through where the mouse was.
        RowCanvas row(1);
        t.tree.PaintNodeButton(*row.canvas, t.a, NoColumn, {0, 0, kWidth, kHeight}, 10, 4, TBiDiMode::bdLeftToRight);
        std::vector<html::TGlimmetWebColor> pixels;
        for (int32_t py = 4; py < 4 + size; ++py)
            for (int32_t px = 10; px < 10 + size; ++px)
                pixels.push_back(row.At(static_cast<float>(px), static_cast<float>(py)));
        return pixels;
    };
    // One pixel past the first hit, to be inside the button and not on its edge.
    moveTo(buttonX + 1, y);
    ASSERT_TRUE(t.tree.HotButton());
    const auto hot = paint();
    moveTo(kWidth - 5, y);  // the same row, off the button
    // The row must still be hot, so that the difference comes from leaving the button and not from
    // leaving the row.
    ASSERT_EQ(t.tree.HotNode(), t.a);
    const auto cold = paint();
    EXPECT_FALSE(hot == cold);
}

TEST(TreeRowPaint, ButtonAndCheckGlyphStayInTheirBoxes) {
    for (const float scale : kScales) {
        SCOPED_TRACE(scale);
        Rows t;
        RowCanvas row(scale);
        const int32_t size = t.tree.NodeButtonSize();
        // An odd side has a single middle pixel, so a centred stroke needs no half pixels.
        EXPECT_EQ(size % 2, 1);
        t.tree.PaintNodeButton(*row.canvas, t.a, NoColumn, {0, 0, kWidth, kHeight}, 10, 4, TBiDiMode::bdLeftToRight);
        // Counts the logical pixels that are no longer the clear colour, whatever colour was
        // painted.
        const auto inked = [&](float left, float top, float right, float bottom) {
            int n = 0;
            for (float y = top; y < bottom; y += 1)
                for (float x = left; x < right; x += 1) n += !(row.At(x, y) == kGreen);
            return n;
        };
        EXPECT_GT(inked(10, 4, 10.0f + size, 4.0f + size), 0);
        // One column on each side of the box, 9 and 10 + size, is left unchecked, since at scale
        // 1.5 the box's edge can share a device pixel with its neighbour.
        EXPECT_EQ(inked(0, 0, 9, kHeight) + inked(11.0f + size, 0, kWidth, kHeight), 0);

        // The check glyph's light or dark kind holds for that glyph only; index 0 draws nothing.
        t.tree.Renderer().DarkBackground = false;
        // The dark kind is chosen while the renderer's flag is false, so a flag left switched on
        // by the glyph would be caught by the last check.
        t.tree.SetCheckImageKind(TCheckImageKind::ckDark);
        TCellImageInfo entry;
        entry.Index = 0;
        entry.XPos = 50;
        entry.YPos = 2;
        t.tree.PaintCheckImage(*row.canvas, entry, false);
        // Counting starts at x = 40 because the button painted earlier is still on this bitmap.
        EXPECT_EQ(inked(40, 0, kWidth, kHeight), 0);
        entry.Index = 13;
        t.tree.PaintCheckImage(*row.canvas, entry, false);
        // The area is the 16 x 16 square whose corner is the entry's XPos and YPos: 50 to 66
        // across and 2 to 18 down.
        EXPECT_GT(inked(50, 2, 66, 18), 0);
        EXPECT_FALSE(t.tree.Renderer().DarkBackground);
    }
}

}  // namespace
