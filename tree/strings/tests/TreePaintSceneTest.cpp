// The tree's painting, whole paints of a string tree onto image surfaces at device scales 1,
// 1.5 and 2 under the canvas tests' private fonts, checked at known pixels: the empty-list
// message, bands of rows without columns, hidden selection, a row the owner draws, grid
// lines below the rows, drop marks, fixed indentation, node images, the rubber band, the
// events' order, rows below a header, a nested paint and a failing handler.

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "html/canvas/tests/TextTestFonts.h"
#include "platform/widgets/Widgets.ImageList.h"
#include "platform/widgets/Widgets.Pixels.h"
#include "tree/tools/TreeRenderSurface.h"
#include "tree/tools/TreeScenes.h"

using namespace quenvail;
using namespace quenvail::tree;
using namespace quenvail::tree::render;
using quenvail::html::texttest::TTextFonts;

namespace {

// At 1.5 an odd logical coordinate falls between device pixels, for example 79 * 1.5 = 118.5, so
// looping over all three scales also exercises rounding that the whole factors 1 and 2 leave out.
const double kScales[] = {1, 1.5, 2};

// Gives a tree colour full alpha, so that it can be compared exactly with the opaque pixels read
// back from a surface.
html::TGlimmetWebColor Colour(widgets::TColor c) { return GlimmetColorOf(c, 255); }

// Sums the absolute channel differences, 0 for equal colours up to 765 for black against white;
// alpha does not count. Gray 128 against gray 140 gives 36 and so passes a limit of 60.
int Distance(const html::TGlimmetWebColor& a, const html::TGlimmetWebColor& b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

// Pixels in the logical box that differ from the colour.
int CountOther(const TRenderSurface& s, const html::TGlimmetWebColor& colour, int x0, int y0, int x1, int y1) {
    // The box is half-open: x1 and y1 are left out, so (79, 0, 80, 20) is a strip one pixel wide
    // and 20 high. An empty box gives 0, which means that an expectation of 0 proves something
    // only if the box has an area.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += !(s.At(x, y) == colour);
    return n;
}

// The message is found by colour, not by its text: pixels close to the gray text colour are
// collected, and their extent shows where it was drawn. Nearness is used because the smoothed
// edges of glyphs rarely have the exact colour.
TEST(TreePaintScene, EmptyListMessageCentredBelowTheHeaderOnlyWithoutNodes) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        TSceneTree s;
        Scenes().at("empty-message")(s);
        TRenderSurface surface(kSceneWidth, kSceneHeight, scale);
        surface.Paint(s.tree);
        const html::TGlimmetWebColor background = Colour(s.tree.Colors().TreeBackColor());
        const html::TGlimmetWebColor gray = Colour(widgets::clGrayText);
        // The message's pixels lie around the middle of the area below the 24-pixel header.
        int grayish = 0, left = kSceneWidth, right = 0;
        // Starts below the header, so that grayish pixels in the header cannot widen the extent or
        // break the check on y.
        for (int y = 24; y < kSceneHeight; ++y)
            for (int x = 0; x < kSceneWidth; ++x)
                if (Distance(surface.At(x, y), gray) < 60) {
                    ++grayish;
                    // left starts at the full width and right at 0, so the first match sets both.
                    left = std::min(left, x);
                    right = std::max(right, x);
                    // Each matching pixel is held to within 10 rows of the middle, so a message in
                    // the right column but at the wrong height fails here.
                    EXPECT_NEAR(y, 24 + (kSceneHeight - 24) / 2, 10);
                }
        // This count carries the next check. Without any match left and right keep their starting
        // values, whose mean is exactly kSceneWidth / 2, and a missing message would pass as
        // centred.
        EXPECT_GT(grayish, 10);
        EXPECT_NEAR((left + right) / 2.0, kSceneWidth / 2.0, 4);
        EXPECT_EQ(surface.At(3, 30), background);
        EXPECT_EQ(surface.At(3, 24 + 3).alpha, 255);
        EXPECT_EQ(surface.At(3, 3), Colour(s.tree.Header().Background())) << "the header paints its own part";

        // Every node filtered out: the root still has children, so no message.
        TSceneTree filtered;
        Scenes().at("all-filtered")(filtered);
        TRenderSurface second(kSceneWidth, kSceneHeight, scale);
        second.Paint(filtered.tree);
        // The colour comes from the first tree, so both scenes must use the same tree background.
        // The box starts at y 0, so the top 24 rows must be bare as well.
        EXPECT_EQ(CountOther(second, background, 0, 0, kSceneWidth, kSceneHeight), 0);
    }
}

TEST(TreePaintScene, BandsSpanColumnlessRowsAndTheirChildren) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        TSceneTree s;
        Scenes().at("bands")(s);
        // The rows are 20 pixels high, so y 10, 30, 50 and 70 are the middles of the four rows and
        // y 100 lies past the last one at 80. Sampling two pixels from the right edge keeps clear
        // of the node texts and also proves that the band reaches that far.
        TRenderSurface surface(kSceneWidth, kSceneHeight, scale);
        surface.Paint(s.tree);
        const html::TGlimmetWebColor red{255, 0, 0, 255};
        const html::TGlimmetWebColor background = Colour(s.tree.Colors().TreeBackColor());
        // Kitchen, its Lamp, Garage, Office; below them the background. A row without columns
        // runs the window's width.
        EXPECT_EQ(surface.At(kSceneWidth - 2, 10), red);
        EXPECT_EQ(surface.At(kSceneWidth - 2, 30), red);
        EXPECT_EQ(surface.At(kSceneWidth - 2, 50), background);
        EXPECT_EQ(surface.At(kSceneWidth - 2, 70), red);
        EXPECT_EQ(surface.At(kSceneWidth - 2, 100), background);
    }
}

TEST(TreePaintScene, HiddenSelectionWithAndWithoutFocus) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        // Each case pairs the focus and the two hiding options with whether the selection should
        // still be visible.
        struct Case {
            bool focused;
            bool hideSelection;
            bool alwaysHide;
            bool shown;
        };
        // In order: toHideSelection does nothing while the tree has the focus; it hides the
        // selection without the focus; with neither option an unfocused selection stays visible;
        // toAlwaysHideSelection wins even with the focus.
        for (const Case c : {Case{true, true, false, true}, Case{false, true, false, false},
                             Case{false, false, false, true}, Case{true, false, true, false}}) {
            TSceneTree s;
            s.Add(nullptr, {"Router"});
            const PRamulNode selected = s.Add(nullptr, {"Printer"});
            s.tree.SetNodeSelected(selected, true);
            s.host.focused = c.focused;
            // The options are only ever added to the defaults, not removed. The third case
            // therefore needs defaults without toHideSelection; a change of the defaults would
            // show up there first.
            auto paint = s.tree.TreeOptions().PaintOptions();
            if (c.hideSelection) paint.Include(TRTPaintOption::toHideSelection);
            if (c.alwaysHide) paint.Include(TRTPaintOption::toAlwaysHideSelection);
            s.tree.TreeOptions().SetPaintOptions(paint);
            TRenderSurface surface(kSceneWidth, kSceneHeight, scale);
            surface.Paint(s.tree);
            // A visible selection must also have the right one of two colours, chosen by focus; a
            // hidden one must leave the plain tree background.
            const html::TGlimmetWebColor expected =
                c.shown ? Colour(c.focused ? s.tree.Colors().FocusedSelectionColor()
                                           : s.tree.Colors().UnfocusedSelectionColor())
                        : Colour(s.tree.Colors().TreeBackColor());
            // The selected node is the second row, y 20 to 40, so y 30 is its middle. The point is
            // far to the right of the short text, where only the selection's fill or the
            // background can show.
            EXPECT_EQ(surface.At(kSceneWidth - 20, 30), expected) << c.focused << c.hideSelection << c.alwaysHide;
        }
    }
}

TEST(TreePaintScene, CustomDrawRowLeftToTheOwner) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        TSceneTree s;
        s.Add(nullptr, {"Router"});
        const PRamulNode custom = s.Add(nullptr, {"Printer"});
        s.Add(nullptr, {"Camera"});
        // Both counters add 100 for the owner's row and 1 for any other. A total of 2 thus says
        // two things at once: both plain rows were reported and the owner's row was not, which
        // would have given 102.
        int afterItem = 0, erased = 0;
        const html::TGlimmetWebColor blue{0, 0, 255, 255};
        s.tree.OnBeforeItemPaint = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas* canvas, PRamulNode node,
                                       const TTreeRect& r, bool& customDraw) {
            // Returning without touching customDraw leaves the other rows to the tree's normal
            // painting.
            if (node != custom) return;
            canvas->SetSolidBrush(blue);
            // The fill starts at (0, 0) although the row lies at y 20 to 40 in the window, so the
            // handler draws in the row's own coordinates. The pixel check below would fail if the
            // canvas were not moved to the row.
            canvas->FillRect(0, 0, static_cast<float>(r.Right), static_cast<float>(r.Bottom));
            customDraw = true;
        };
        s.tree.OnAfterItemPaint = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode node,
                                      const TTreeRect&) { afterItem += node == custom ? 100 : 1; };
        s.tree.OnAfterItemErase = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode node,
                                      const TTreeRect&) { erased += node == custom ? 100 : 1; };
        TRenderSurface surface(kSceneWidth, kSceneHeight, scale);
        surface.Paint(s.tree);
        EXPECT_EQ(afterItem, 2);
        EXPECT_EQ(erased, 2);
        EXPECT_EQ(CountOther(surface, blue, 0, 20, kSceneWidth, 40), 0) << "no text, no erase over the owner's row";
    }
}

TEST(TreePaintScene, NoGridLineAfterTheLastColumnWithAutoResize) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        // The same scene is painted with and without the option, so the missing line can be put
        // down to hoAutoResize alone.
        for (const bool autoResize : {false, true}) {
            TSceneTree s;
            Scenes().at("grid-columns")(s);
            if (autoResize) {
                auto options = s.tree.Header().Options();
                options.Include(TRTHeaderOption::hoAutoResize);
                s.tree.Header().SetOptions(options);
            }
            TRamulTreeColumns& columns = s.tree.Header().Columns();
            // Read after the options are set, so that the numbers include any change of width they
            // bring.
            const int32_t firstRight = columns[0].Left() + columns[0].Width();
            const int32_t lastRight = columns[1].Left() + columns[1].Width();
            // The strips below are read up to lastRight, so the column has to end inside the
            // surface.
            ASSERT_LE(lastRight, kSceneWidth);
            TRenderSurface surface(kSceneWidth, kSceneHeight, scale);
            surface.Paint(s.tree);
            const html::TGlimmetWebColor background = Colour(s.tree.Colors().TreeBackColor());
            // Below the rows (from y 40) and in them.
            EXPECT_GT(CountOther(surface, background, firstRight - 1, 0, firstRight, kSceneHeight), 20);
            // A column's line is looked for in its last pixel, right - 1, over the full height.
            // The rows take up only 40 pixels of it. More than 20 differing pixels are enough, so
            // the line need not fill the whole strip.
            const int after = CountOther(surface, background, lastRight - 1, 0, lastRight, kSceneHeight);
            if (autoResize) EXPECT_EQ(after, 0);
            else EXPECT_GT(after, 20);
        }
    }
}

TEST(TreePaintScene, EmptyRightToLeftCellHasNoVerticalGridLine) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        TSceneTree s;
        s.AddColumns({80, 100});
        s.IncludePaint({TRTPaintOption::toShowVertGridLines});
        s.tree.Header().Columns()[1].SetBiDiMode(TBiDiMode::bdRightToLeft);
        // The two rows differ in the right-to-left column only by having text or not, so a
        // difference in the line there comes from the empty cell.
        s.Add(nullptr, {"Router", ""});
        s.Add(nullptr, {"Printer", "x"});
        TRenderSurface surface(kSceneWidth, kSceneHeight, scale);
        surface.Paint(s.tree);
        const html::TGlimmetWebColor background = Colour(s.tree.Colors().TreeBackColor());
        const int32_t right = s.tree.Header().Columns()[1].Left() + s.tree.Header().Columns()[1].Width();
        // Rows are 20 high: y 0 to 20 holds the empty cell and y 20 to 40 the one with text. The
        // strip is the last pixel of the column.
        EXPECT_EQ(CountOther(surface, background, right - 1, 0, right, 20), 0) << "the empty cell";
        EXPECT_GT(CountOther(surface, background, right - 1, 20, right, 40), 3) << "the cell with text";
        // The first column is 80 wide, so its line is at x 79. It is checked in the same row as
        // the empty cell, which shows that the row does draw grid lines elsewhere.
        EXPECT_GT(CountOther(surface, background, 79, 0, 80, 20), 3) << "a left-to-right cell";
    }
}

TEST(TreePaintScene, DropMarkOnlyAboveAndBelow) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        struct Case {
            TDropMode mode;
            bool topMark, bottomMark;
        };
        // dmOnNode and dmNowhere must give no mark at either edge, although a drop target is set
        // in each case.
        for (const Case c : {Case{TDropMode::dmAbove, true, false}, Case{TDropMode::dmBelow, false, true},
                             Case{TDropMode::dmOnNode, false, false}, Case{TDropMode::dmNowhere, false, false}}) {
            TSceneTree s;
            // The texts are empty so that no glyph pixels can be mistaken for the mark.
            s.Add(nullptr, {""});
            const PRamulNode target = s.Add(nullptr, {""});
            s.Add(nullptr, {""});
            s.tree.SetDropTarget(target, c.mode);
            // A drop on the node colours the row as a drop target, in a colour apart from the mark's.
            const widgets::TColor green = widgets::RGBToColor(0, 255, 0);
            s.tree.Colors().Set(TRTColorIndex::DropTargetColor, green);
            s.tree.Colors().Set(TRTColorIndex::DropTargetBorderColor, green);
            s.tree.Colors().Set(TRTColorIndex::DropMarkColor, widgets::RGBToColor(0, 0, 255));
            TRenderSurface surface(kSceneWidth, kSceneHeight, scale);
            surface.Paint(s.tree);
            // Counts pixels that are mostly blue, so blended edges still count: (102, 102, 255)
            // does, while white and the green of the drop target do not.
            const auto markPixels = [&](int y0, int y1) {
                int n = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = 0; x < kSceneWidth; ++x) {
                        const html::TGlimmetWebColor p = surface.At(x, y);
                        n += p.blue > 128 && p.red < 128 && p.green < 128;
                    }
                return n;
            };
            // The dragged-over row is the second (y 20 to 40); its text is empty.
            EXPECT_EQ(markPixels(20, 24) > 0, c.topMark);
            // The four rows of pixels at the target's lower edge, as the check before takes the
            // four at its upper edge. Both compare with the case, so a mark at the wrong edge
            // fails as well as a missing one.
            EXPECT_EQ(markPixels(36, 40) > 0, c.bottomMark);
            // No mark may spill into the neighbouring rows or the area below them.
            EXPECT_EQ(markPixels(0, 20) + markPixels(40, kSceneHeight), 0);
        }
    }
}

TEST(TreePaintScene, FixedIndentPutsEveryLevelOneIndentIn) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    // One scale is enough here, as the positions come from the text rectangles handed to the event
    // and not from pixels.
    for (const bool fixed : {false, true}) {
        TSceneTree s;
        Scenes().at("tree-lines")(s);
        if (fixed) s.IncludePaint({TRTPaintOption::toFixedIndent});
        std::vector<int32_t> lefts;
        // Leaves the bool untouched and only records the left edge, one entry for each text drawn,
        // in painting order.
        s.tree.OnDrawText = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode, TColumnIndex,
                                const std::string&, const TTreeRect& r, bool&) { lefts.push_back(r.Left); };
        TRenderSurface surface(kSceneWidth, kSceneHeight, 1);
        surface.Paint(s.tree);
        // The checks below index up to lefts[3], so the test has to stop here if the count is
        // different.
        ASSERT_EQ(lefts.size(), 4u);  // Home, Shelf, Lamp, Guest
        const int32_t indent = static_cast<int32_t>(s.tree.Indent());
        if (fixed) {
            EXPECT_EQ(lefts, std::vector<int32_t>(4, lefts[0]));
        } else {
            // Only differences are compared, so the margin and whatever else precedes the text
            // cancel out. Shelf is one level below Home, Lamp two, and Guest is back at the top
            // level: 0, 1, 2 and 0 indents.
            EXPECT_EQ(lefts[1] - lefts[0], indent);
            EXPECT_EQ(lefts[2] - lefts[0], 2 * indent);
            EXPECT_EQ(lefts[3], lefts[0]);
        }
    }
}

TEST(TreePaintScene, NestedPaintDrawsNothingAndFailureCopiesNothing) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        TSceneTree s;
        Scenes().at("bands")(s);
        // Declared before the handler that captures it by reference, and painted only from inside
        // the outer paint.
        TRenderSurface nested(kSceneWidth, kSceneHeight, scale);
        int beforePaint = 0;
        s.tree.OnBeforePaint = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*) { ++beforePaint; };
        // The outer paint is still running when this event fires, so the call enters the same tree
        // a second time.
        s.tree.OnAfterPaint = [&](TBaseRamulTree* tree, html::TGlimmetDrawingCanvas*) { nested.Paint(*tree); };
        TRenderSurface surface(kSceneWidth, kSceneHeight, scale);
        surface.Paint(s.tree);
        // A count of 1 shows that the nested call returned before raising OnBeforePaint; otherwise
        // it would be 2.
        EXPECT_EQ(beforePaint, 1);
        // All channels 0 is what a surface holds before anything is copied to it, so no differing
        // pixel means the nested paint left it untouched.
        EXPECT_EQ(CountOther(nested, {0, 0, 0, 0}, 0, 0, kSceneWidth, kSceneHeight), 0);
        EXPECT_EQ(surface.At(kSceneWidth - 2, 10), (html::TGlimmetWebColor{255, 0, 0, 255}));

        // A handler that throws: the exception reaches the caller, nothing is copied, the
        // painting state is left and the next paint works.
        s.tree.OnAfterPaint = nullptr;
        // The event comes after the row has been erased and its cells drawn, so the exception
        // interrupts a paint that has already produced pixels.
        s.tree.OnAfterItemPaint = [](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode, const TTreeRect&) {
            throw std::runtime_error("owner");
        };
        TRenderSurface failed(kSceneWidth, kSceneHeight, scale);
        EXPECT_THROW(failed.Paint(s.tree), std::runtime_error);
        // Those pixels must not reach the surface: it stays at all zeros, not half painted.
        EXPECT_EQ(CountOther(failed, {0, 0, 0, 0}, 0, 0, kSceneWidth, kSceneHeight), 0);
        EXPECT_FALSE(s.tree.HasTreeState(TRamulTreeState::tsPainting));
        s.tree.OnAfterItemPaint = nullptr;
        // A fresh surface, so the red pixel can only come from this paint.
        TRenderSurface again(kSceneWidth, kSceneHeight, scale);
        again.Paint(s.tree);
        EXPECT_EQ(again.At(kSceneWidth - 2, 10), (html::TGlimmetWebColor{255, 0, 0, 255}));
    }
}

TEST(TreePaintScene, NodeImagesBeforeTheTextPlainOrGreyed) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    // A red square at the sizes the three scales ask for.
    widgets::TImageList list(16, 16);
    std::vector<widgets::TImagePixels> pictures;
    // The 16-pixel image size times 1, 1.5 and 2.
    for (const int32_t size : {16, 24, 32}) {
        widgets::TImagePixels& picture = pictures.emplace_back();
        picture.Width = picture.Height = size;
        // Width times height opaque red pixels, for example 576 for size 24; the first 255 is the
        // alpha.
        picture.Pixels.assign(static_cast<size_t>(size * size), widgets::PackPixel(255, 255, 0, 0));
    }
    // One call makes the three pictures versions of a single image, which is why index 0 serves at
    // every scale.
    list.AddMultipleResolutions(pictures);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        TSceneTree s;
        // The tree is given the list's address. The list is declared outside the loop and so
        // outlives each tree that uses it.
        s.tree.SetImages(&list);
        s.Add(nullptr, {""});
        const PRamulNode disabled = s.Add(nullptr, {""});
        disabled->States.Include(TRamulNodeState::vsDisabled);
        std::vector<TRTImageKind> kinds;
        s.tree.OnGetImageIndex = [&](TBaseRamulTree*, PRamulNode, TRTImageKind kind, TColumnIndex, bool&,
                                     int32_t& index) {
            kinds.push_back(kind);
            // Only the normal image gets an index. The overlay query is recorded but its index
            // stays as it came in, so nothing covers the red square.
            if (kind == TRTImageKind::ikNormal) index = 0;
        };
        TRenderSurface surface(kSceneWidth, kSceneHeight, scale);
        surface.Paint(s.tree);
        // The image sits after the margin and one level of indentation, centred in the row.
        const int32_t left = s.tree.Margin() + static_cast<int32_t>(s.tree.Indent());
        const html::TGlimmetWebColor red{255, 0, 0, 255};
        EXPECT_EQ(surface.At(left + 1, 10), red);
        // A 16-pixel image centred in a 20-pixel row covers y 2 to 18, so y 3 is just inside its
        // top edge, and left + 14 just inside its right one.
        EXPECT_EQ(surface.At(left + 14, 3), red);
        // Past the 16 logical pixels of the image. At 1.5 and 2 this also fails if the larger
        // picture is drawn at its own size in logical pixels.
        EXPECT_EQ(surface.At(left + 18, 10), Colour(s.tree.Colors().TreeBackColor()));
        EXPECT_FALSE(surface.At(left + 8, 30) == red) << "a disabled node's image is greyed";
        // Not being red would also be true of a missing image, so more than 100 of the 256 pixels
        // in the image's box must differ from the background.
        EXPECT_GT(CountOther(surface, Colour(s.tree.Colors().TreeBackColor()), left, 22, left + 16, 38), 100);
        // Each of the two rows asks for the normal image and then the overlay. Exact equality also
        // rejects a repeated query or any other kind.
        EXPECT_EQ(kinds, (std::vector<TRTImageKind>{TRTImageKind::ikNormal, TRTImageKind::ikOverlay,
                                                    TRTImageKind::ikNormal, TRTImageKind::ikOverlay}));
    }
}

TEST(TreePaintScene, RubberBandOverTheRowsItCrossesWhileTheButtonIsDown) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        for (const bool buttonDown : {true, false}) {
            TSceneTree s;
            Scenes().at("bands")(s);
            // Moves the rows down by 20: they now lie at y 20, 40, 60 and 80.
            s.ShowHeader(20);
            auto selection = s.tree.TreeOptions().SelectionOptions();
            selection.Include(TRTSelectionOption::toMultiSelect);
            s.tree.TreeOptions().SetSelectionOptions(selection);
            s.tree.SetDrawSelectionMode(TRTDrawSelectionMode::smBlendedRectangle);
            // At 255 the band covers what is under it completely, so its pixels can be compared
            // with pure blue.
            s.tree.SetSelectionBlendFactor(255);
            s.tree.Colors().Set(TRTColorIndex::SelectionRectangleBlendColor, widgets::RGBToColor(0, 0, 255));
            // From (40, 25) to (120, 75) in the window: below the 20-pixel header, over three rows.
            s.tree.StartDrawSelection(40, 25, false);
            s.tree.UpdateSelectionRect(120, 75);
            // The band is started and stretched in both runs; only the button's state differs, so
            // it alone decides whether the band is painted.
            if (buttonDown) s.tree.ChangeTreeState({TRamulTreeState::tsLeftButtonDown}, {});
            TRenderSurface surface(kSceneWidth, kSceneHeight, scale);
            surface.Paint(s.tree);
            const html::TGlimmetWebColor blue{0, 0, 255, 255};
            const html::TGlimmetWebColor red{255, 0, 0, 255};
            // The three points are the middles of the first three rows at an x inside 40 to 120.
            // With the button up they need only not be blue, since the third row has the
            // background's colour and the other two are red.
            EXPECT_EQ(surface.At(80, 30) == blue, buttonDown);
            EXPECT_EQ(surface.At(80, 50) == blue, buttonDown);
            EXPECT_EQ(surface.At(80, 70) == blue, buttonDown);
            EXPECT_EQ(surface.At(200, 30), red) << "outside the band the row shows";
            // y 85 is in the fourth row, ten pixels under the band's lower edge, and must stay red
            // in both runs.
            EXPECT_EQ(surface.At(80, 85), red) << "below the band";
        }
    }
}

TEST(TreePaintScene, EventsInTheirOrder) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    TSceneTree s;
    s.AddColumns({80, 80});
    // A single row, so each item event may occur just once in the log.
    const PRamulNode row = s.Add(nullptr, {"Router", "10.0.0.1"});
    std::vector<std::string> events;
    const auto log = [&](std::string name) { events.push_back(std::move(name)); };
    auto& t = s.tree;
    t.OnBeforePaint = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*) { log("BeforePaint"); };
    t.OnAfterPaint = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*) { log("AfterPaint"); };
    t.OnPaintBackground = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, const TTreeRect&, bool&) {
        log("PaintBackground");
    };
    t.OnBeforeItemPaint = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode node, const TTreeRect&,
                              bool&) {
        EXPECT_EQ(node, row);
        log("BeforeItemPaint");
    };
    t.OnAfterItemPaint = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode, const TTreeRect&) {
        log("AfterItemPaint");
    };
    t.OnBeforeItemErase = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode, const TTreeRect&,
                              widgets::TColor&, TItemEraseAction&) { log("BeforeItemErase"); };
    t.OnAfterItemErase = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode, const TTreeRect&) {
        log("AfterItemErase");
    };
    t.OnBeforeCellPaint = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode, TColumnIndex column,
                              TRTCellPaintMode mode, const TTreeRect&, TTreeRect&) {
        // The event also passes a mode, and calls in a mode other than cpmPaint are left out, so
        // this test says nothing about them.
        if (mode == TRTCellPaintMode::cpmPaint) log("BeforeCellPaint " + std::to_string(column));
    };
    t.OnAfterCellPaint = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode, TColumnIndex column,
                             const TTreeRect&) { log("AfterCellPaint " + std::to_string(column)); };
    t.OnDrawText = [&](TBaseRamulTree*, html::TGlimmetDrawingCanvas*, PRamulNode, TColumnIndex column,
                       const std::string&, const TTreeRect&, bool&) { log("DrawText " + std::to_string(column)); };
    TRenderSurface surface(kSceneWidth, kSceneHeight, 1);
    surface.Paint(t);
    // The row is erased before its cells, and each cell is finished before the next begins.
    // AfterItemPaint closes the row, and only then is the background painted for the area the rows
    // leave free. BeforePaint and AfterPaint enclose everything.
    EXPECT_EQ(events, (std::vector<std::string>{"BeforePaint", "BeforeItemPaint", "BeforeItemErase",
                                                "AfterItemErase", "BeforeCellPaint 0", "DrawText 0",
                                                "AfterCellPaint 0", "BeforeCellPaint 1", "DrawText 1",
                                                "AfterCellPaint 1", "AfterItemPaint", "PaintBackground",
                                                "AfterPaint"}));
}

TEST(TreePaintScene, RowsStartBelowAHeaderWithItsGroupRow) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        TSceneTree s;
        Scenes().at("group-rows")(s);
        // Without a group row the checks below could pass and prove nothing about it.
        ASSERT_TRUE(s.tree.Header().HasGroupRow());
        TRenderSurface surface(kSceneWidth, kSceneHeight, scale);
        surface.Paint(s.tree);
        const html::TGlimmetWebColor red{255, 0, 0, 255};
        // Taken from the header instead of a fixed number, so the height must include the group
        // row for the points around it to fit.
        const int32_t header = s.tree.Header().Height();
        // The first row's band starts right below the header, which the tree leaves to it.
        EXPECT_EQ(surface.At(kSceneWidth - 2, header + 1), red);
        // Two pixels above the edge the band's red must not show, so the row neither starts too
        // early nor paints over the header.
        EXPECT_FALSE(surface.At(kSceneWidth - 2, header - 2) == red);
        // Thirty pixels down is past the first row, so the band has to end with it.
        EXPECT_EQ(surface.At(kSceneWidth - 2, header + 30), Colour(s.tree.Colors().TreeBackColor()));
    }
}

}  // namespace
