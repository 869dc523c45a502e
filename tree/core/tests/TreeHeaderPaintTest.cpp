// Header painting on a cairo image surface at device scales 1, 1.5 and 2, under the canvas
// tests' private font set (captions in the box font, whose glyphs are solid boxes), with
// pixel assertions at known points: separators, overlays, the group row, fixed columns over
// scrolled ones, glyphs, text colours and the owner-draw events.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/base/Glimmet.ScopeExit.h"
#include "html/canvas/tests/SceneHarness.h"
#include "html/canvas/tests/TextTestFonts.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using html::scenetest::TPixel;
using html::scenetest::TSurface;
using html::texttest::TTextFonts;
using testing::FakeTreeHost;
using enum TRTColumnOption;
using enum TRTHeaderOption;

// Differs from every colour the tests count. IsBackground compares exactly, so even a faint
// overlay blended onto it counts as painted.
constexpr widgets::TColor kBackground = widgets::RGBToColor(200, 220, 240);
const TPixel kBackgroundPixel{200, 220, 240, 255};
// At 1.5 logical edges can fall inside a device pixel: x = 99 begins at 148.5. This is the scale
// where rounding of lines and overlays shows.
constexpr double kScales[] = {1, 1.5, 2};

// Columns of 100 px in a client of the given width; a 40 px header in the box font.
struct THeaderScene {
    // Declaration order matters. The tree is built on the host, and the two references below point
    // into the tree, so each must be constructed after what it depends on.
    FakeTreeHost host;
    TBaseRamulTree tree;
    TRTHeader& header;
    TRamulTreeColumns& columns;
    // Holds the result of the latest Paint only. At and Count read it, so they need a Paint first.
    TSurface surface;
    double scale = 1;

    // With the default width of 400, up to three 100 px columns leave free space at the right, so
    // the last column's edge is not the window's edge.
    explicit THeaderScene(int count, int32_t clientWidth = 400)
        : host(MakeHost(clientWidth)), tree(host), header(tree.Header()), columns(tree.Header().Columns()) {
        header.SetOptions(header.Options() | hoVisible);
        header.SetHeight(40);
        header.SetBackground(kBackground);
        html::TGlimmetDrawingFont font;
        // Solid box glyphs leave areas of the pure text colour, which Count can find at each
        // scale. A real typeface at this size could consist mostly of blended edge pixels.
        font.Family = TTextFonts::kBoxFamily;
        font.Size = 16;
        font.Color = html::MakeWebColor(0, 0, 0);
        header.SetFont(font);
        for (int i = 0; i < count; ++i) {
            TRamulTreeColumn& column = columns.Add();
            column.SetWidth(100);
            column.SetText("H");
        }
    }
    // Sets the client size before the host reaches the tree, so the tree sees the final width from
    // its construction on.
    static FakeTreeHost MakeHost(int32_t width) {
        FakeTreeHost h;
        h.clientSize = {width, 300};
        return h;
    }
    // Takes logical units and makes a fresh surface on each call, so pixels of an earlier paint
    // cannot satisfy a later check. A 400 x 40 header at 1.5 gives a 600 x 60 surface. A negative
    // hOffset moves the scrolled columns left.
    void Paint(double deviceScale, int32_t hOffset = 0) {
        scale = deviceScale;
        const int32_t width = host.clientSize.Width, height = header.Height();
        surface = html::scenetest::NewSurface(static_cast<int32_t>(std::lround(width * scale)),
                                              static_cast<int32_t>(std::lround(height * scale)), scale);
        cairo_t* cr = cairo_create(surface.get());
        // Releases the context even when PaintHeader throws, which the throwing-handler test
        // provokes. The surface and the scale are already stored by then, so At still works
        // afterwards.
        const html::TOnScopeExit destroy([cr] { cairo_destroy(cr); });
        columns.PaintHeader(cr, {0, 0, width, height}, hOffset);
    }
    // The device pixel at the middle of the logical pixel (x, y).
    TPixel At(int32_t x, int32_t y) const {
        // Sampling the middle avoids device pixels shared by two logical ones. For x = 99 the
        // sample is 99 at scale 1, 149 at 1.5 (the pixel spans 148.5 to 150) and 199 at 2.
        return html::scenetest::PixelAt(surface.get(), static_cast<int>((x + 0.5) * scale),
                                        static_cast<int>((y + 0.5) * scale));
    }
    bool IsBackground(int32_t x, int32_t y) const { return At(x, y) == kBackgroundPixel; }
    // Device pixels of the logical rectangle within tolerance of the colour.
    int Count(const TTreeRect& r, TPixel colour, int tolerance = 6) const {
        int n = 0;
        // Right and bottom are exclusive, and edges are truncated to device pixels: at 1.5 a left
        // edge of 25 becomes 37. The result is in device pixels, so the same shape counts about
        // four times as much at scale 2. Callers therefore test against zero or a low minimum, not
        // an exact number.
        for (int y = static_cast<int>(r.Top * scale); y < static_cast<int>(r.Bottom * scale); ++y)
            for (int x = static_cast<int>(r.Left * scale); x < static_cast<int>(r.Right * scale); ++x) {
                const TPixel p = html::scenetest::PixelAt(surface.get(), x, y);
                // Adds 1 when red, green and blue are each within the tolerance; alpha is not
                // compared.
                n += std::abs(p.red - colour.red) <= tolerance && std::abs(p.green - colour.green) <= tolerance &&
                     std::abs(p.blue - colour.blue) <= tolerance;
            }
        return n;
    }
};

// Resolves system colours such as clGrayText to real RGB first, since their raw value does not
// hold colour channels.
TPixel PixelOf(widgets::TColor color) {
    const widgets::TColor rgb = widgets::ColorToRGB(color);
    return {widgets::Red(rgb), widgets::Green(rgb), widgets::Blue(rgb), 255};
}

const TPixel kBlack{0, 0, 0, 255};

TEST(TreeHeaderPaint, SeparatorsByStyleAndAutoResize) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    struct TCase {
        const char* name;
        TRTHeaderStyle style;
        bool autoResize;
        // Whether a separator is expected at the right edge of the last column. Auto-resize
        // removes it for the flat and plate styles but not for thick buttons, and without
        // auto-resize the flat style keeps it.
        bool lastSeparator;
    };
    const TCase cases[] = {
        {"flat", TRTHeaderStyle::hsFlatButtons, false, true},
        {"flat, auto-resize", TRTHeaderStyle::hsFlatButtons, true, false},
        {"plates, auto-resize", TRTHeaderStyle::hsPlates, true, false},
        {"thick, auto-resize", TRTHeaderStyle::hsThickButtons, true, true},
    };
    for (const double scale : kScales)
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            // A new scene for each case, because options are added to those already set and
            // hoAutoResize would carry over into the next case.
            THeaderScene s(3);
            s.header.SetStyle(c.style);
            if (c.autoResize) s.header.SetOptions(s.header.Options() | hoAutoResize);
            s.Paint(scale);
            // Taken from the columns after painting, so the checks follow whatever widths
            // auto-resize leaves. With all widths at 100 the edges are 100 and 300, and the
            // separators are looked for at x = 99 and 299.
            const int32_t firstRight = s.columns[0].Left() + s.columns[0].Width();
            const int32_t lastRight = s.columns[2].Left() + s.columns[2].Width();
            EXPECT_FALSE(s.IsBackground(firstRight - 1, 20)) << "a separator between columns";
            // In the 40 px header the separator covers rows 4 to 35: row 20 lies inside it, rows 2
            // and 37 just outside. The check at firstRight - 2 limits it to one logical pixel in
            // width.
            EXPECT_TRUE(s.IsBackground(firstRight - 1, 2)) << "it starts 4 px below the top";
            EXPECT_TRUE(s.IsBackground(firstRight - 1, 37)) << "and ends 4 px above the bottom";
            EXPECT_TRUE(s.IsBackground(firstRight - 2, 20));
            EXPECT_EQ(!s.IsBackground(lastRight - 1, 20), c.lastSeparator);
            EXPECT_FALSE(s.IsBackground(50, 39)) << "the bottom line";
        }
}

TEST(TreeHeaderPaint, PressedCellsShiftAndACheckBoxPressDoesNot) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        THeaderScene s(2);
        s.header.SetOptions(s.header.Options() | hoShowImages);
        s.columns[0].SetCheckBox(true);
        s.Paint(scale);
        // The rectangle read next is the reference for the shift, so the test stops if no check
        // box was laid out.
        ASSERT_TRUE(s.columns[0].CheckShown);
        const TTreeRect normal = s.columns[0].CheckRect;
        // Shows that this point is free of caption, check box and separator, so a later change
        // here can only come from the overlay.
        EXPECT_TRUE(s.IsBackground(90, 30));

        // The press is set straight in the columns' state, without mouse messages, so only the
        // painting is tested.
        s.columns.PressedColumn = 0;
        s.Paint(scale);
        // All four edges move by one logical pixel, so the box is shifted and keeps its size, at
        // every scale.
        EXPECT_EQ(s.columns[0].CheckRect, (TTreeRect{normal.Left + 1, normal.Top + 1, normal.Right + 1, normal.Bottom + 1}));
        EXPECT_FALSE(s.IsBackground(90, 30)) << "the pressed overlay";
        EXPECT_TRUE(s.IsBackground(190, 30)) << "only on the pressed column";

        // Column 0 is still the pressed column. The flag alone says that the press belongs to the
        // check box, which must bring back both the unshifted layout and the plain background.
        s.columns.CheckBoxHit = true;
        s.Paint(scale);
        EXPECT_EQ(s.columns[0].CheckRect, normal);
        EXPECT_TRUE(s.IsBackground(90, 30));
    }
}

TEST(TreeHeaderPaint, HotColumnButNotDuringADragWhichShowsTheDropBadge) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        THeaderScene s(3);
        s.header.SetOptions(s.header.Options() | hoHotTrack | hoDrag);
        s.columns.HoverColumn = 1;
        s.Paint(scale);
        EXPECT_FALSE(s.IsBackground(190, 30)) << "the hot overlay";

        // Goes through the real message handler: a press at x = 50 in column 0, then moves to x =
        // 250 in column 2. The drag state and the drop column are asserted only after the second
        // move.
        TRTMouseMessage m;
        m.Kind = TRTMessageKind::LButtonDown;
        m.X = 50;
        m.Y = 10;
        s.header.HandleHeaderMessage(m);
        m.Kind = TRTMessageKind::MouseMove;
        m.X = 250;
        s.header.HandleHeaderMessage(m);
        s.header.HandleHeaderMessage(m);
        ASSERT_TRUE(s.header.States().Contains(TRTHeaderState::DragActive));
        ASSERT_EQ(s.columns.DropColumn, 2);
        // Set again after the messages, so that a missing overlay is due to the drag and not to a
        // hover column changed by the mouse moves.
        s.columns.HoverColumn = 1;
        s.Paint(scale);
        EXPECT_TRUE(s.IsBackground(190, 30)) << "no hot column during a drag";
        const TPixel accent{0, 120, 215, 255};
        const bool left = s.columns.DropOnLeft;
        // Column 2 spans 200 to 300. The badge is looked for near the edge that DropOnLeft names,
        // inside the cell and clear of the separators.
        EXPECT_GT(s.Count(left ? TTreeRect{204, 8, 230, 34} : TTreeRect{270, 8, 298, 34}, accent), 0);
        EXPECT_EQ(s.Count({0, 0, 200, 40}, accent), 0) << "the dragged and other columns show none";
    }
}

TEST(TreeHeaderPaint, SortGlyphOnlyWithADirectionAndTheOption) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    const TPixel glyph{128, 128, 128, 255};
    struct TCase {
        TSortDirection direction;
        bool option;
        bool shown;
    };
    for (const double scale : kScales)
        for (const TCase& c : {TCase{TSortDirection::sdAscending, true, true},
                               TCase{TSortDirection::sdDescending, true, true},
                               TCase{TSortDirection::sdNone, true, false},
                               TCase{TSortDirection::sdAscending, false, false}}) {
            THeaderScene s(2);
            // Sets or clears the option explicitly, so the result does not depend on its default.
            s.header.SetOptions(c.option ? s.header.Options() | hoShowSortGlyphs : s.header.Options() - hoShowSortGlyphs);
            s.header.SetSortColumn(0);
            s.header.SetSortDirection(c.direction);
            s.Paint(scale);
            // The glyph sits at the cell's inner right limit: 2 px inset, the margin, 29 px.
            const int32_t glyphLeft = 100 - 2 - s.columns[0].Margin() - 29;
            EXPECT_EQ(s.Count({glyphLeft, 10, glyphLeft + 11, 30}, glyph) > 0, c.shown)
                << static_cast<int>(c.direction) << " option " << c.option << " at " << scale;
        }
}

TEST(TreeHeaderPaint, LongCaptionStopsAtTheInnerLimit) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        THeaderScene s(2);
        s.columns[0].SetText("HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH");
        s.Paint(scale);
        // The caption must end where the inner cell less its margin ends: 94 for a margin of 4.
        const int32_t limit = 100 - 2 - s.columns[0].Margin();
        EXPECT_GT(s.Count({0, 10, limit, 30}, kBlack), 0);
        EXPECT_EQ(s.Count({limit, 0, 100, 40}, kBlack), 0) << "nothing past the limit";
        // The column still reports the full text, so the limit is kept without a shortened caption
        // replacing it.
        EXPECT_EQ(s.columns[0].CaptionText(), s.columns[0].Text());
    }
}

TEST(TreeHeaderPaint, DisabledColumnIsGreyAndNeverHot) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        THeaderScene s(2);
        s.header.SetOptions(s.header.Options() | hoHotTrack);
        s.columns[1].SetOptions(s.columns[1].Options() - coEnabled);
        s.columns.HoverColumn = 1;
        s.Paint(scale);
        // Column 0 is the control: it shows that enabled captions do come out black in the same
        // paint.
        EXPECT_GT(s.Count({0, 0, 100, 40}, kBlack), 0);
        EXPECT_EQ(s.Count({100, 0, 200, 40}, kBlack), 0);
        // The narrow tolerance of 2 keeps blended edge pixels from passing for the grey text
        // colour.
        EXPECT_GT(s.Count({100, 0, 200, 40}, PixelOf(widgets::clGrayText), 2), 0);
        EXPECT_TRUE(s.IsBackground(190, 30)) << "not hot";
    }
}

// Column 0 fixed, the view scrolled by 30: the fixed column covers the scrolled part; the
// group of columns 0 and 1 shows in both parts.
TEST(TreeHeaderPaint, FixedColumnsCoverScrolledOnesAndGroupsSpanBoth) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        // Four columns make 400 px in a 200 px client, so there is room to scroll by 200.
        THeaderScene s(4, 200);
        s.columns[0].SetOptions(s.columns[0].Options() | coFixed);
        s.columns[0].SetGroupText("G");
        s.columns[1].SetGroupText("G");
        // The range is refreshed before scrolling. The assert then confirms that the offset of 30
        // was taken in full, as all the x values below depend on it.
        s.tree.UpdateHorizontalRange();
        s.tree.SetOffsetX(-30);
        ASSERT_EQ(s.tree.EffectiveOffsetX(), 30);
        s.columns.PressedColumn = 1;
        // EffectiveOffsetX is positive when scrolled, while the paint offset points left, hence
        // the sign. Column 1 moves from 100..200 to 70..170, and the fixed column hides its part
        // up to 100. So x = 85 must look unpressed and x = 120 pressed.
        s.Paint(scale, -s.tree.EffectiveOffsetX());
        EXPECT_TRUE(s.IsBackground(85, 30)) << "the fixed column covers the pressed one";
        EXPECT_FALSE(s.IsBackground(120, 30)) << "the scrolled pressed column";
        // Cells take the lower half; the group's bottom line in both parts, its right border
        // where column 1 ends after scrolling.
        EXPECT_FALSE(s.IsBackground(50, 19));
        EXPECT_FALSE(s.IsBackground(150, 19));
        EXPECT_FALSE(s.IsBackground(169, 10));
        EXPECT_TRUE(s.IsBackground(185, 19)) << "no group above column 2";
        EXPECT_TRUE(s.IsBackground(99, 10)) << "no border at the fixed edge";
    }
}

TEST(TreeHeaderPaint, OwnerDrawAndItsAdvancedForm) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    const TPixel red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        THeaderScene s(2);
        s.columns[1].SetStyle(TRamulTreeColumnStyle::vsOwnerDraw);
        // Runs on over all three paints of one scale: 0 without the option, 1 after the second
        // paint, and still 1 once the advanced events have taken over.
        int headerDraws = 0;
        s.tree.OnHeaderDraw = [&](TRTHeader*, html::TGlimmetDrawingCanvas& canvas, TRamulTreeColumn* column,
                                  const TTreeRect& r, bool, bool, TRTDropMarkMode) {
            ++headerDraws;
            EXPECT_EQ(column, &s.columns[1]);
            canvas.Target->FillRect(html::MakeWebColor(255, 0, 0), float(r.Left), float(r.Top), float(r.Right - r.Left),
                                    float(r.Bottom - r.Top));
        };
        s.Paint(scale);
        EXPECT_EQ(headerDraws, 0) << "without hoOwnerDraw";
        s.header.SetOptions(s.header.Options() | hoOwnerDraw);
        s.Paint(scale);
        EXPECT_EQ(headerDraws, 1);
        EXPECT_EQ(s.At(150, 20), red);
        // Row 39 is where the default drawing puts the bottom line, so red here shows that nothing
        // was painted over the handler's fill.
        EXPECT_EQ(s.At(150, 39), red) << "no default drawing at all";

        // The advanced events take over: the section and each cell are asked; column 1's
        // background and column 0's text are the application's.
        std::vector<TRamulTreeColumn*> asked;
        std::vector<std::pair<TRamulTreeColumn*, uint8_t>> drawn;
        // Asked once for the whole section, with a null column, and then once per column from left
        // to right. Including an element claims it for the application, and the header then leaves
        // it undrawn.
        s.tree.OnHeaderDrawQueryElements = [&](TRTHeader*, THeaderPaintInfo& info, THeaderPaintElements& elements) {
            asked.push_back(info.Column);
            if (info.Column == &s.columns[1]) elements.Include(THeaderPaintElement::hpeBackground);
            if (info.Column == &s.columns[0]) elements.Include(THeaderPaintElement::hpeText);
        };
        // Called only where something was claimed. The section claims nothing, so two calls are
        // expected for three queries.
        s.tree.OnAdvancedHeaderDraw = [&](TRTHeader*, THeaderPaintInfo& info, const THeaderPaintElements& elements) {
            drawn.emplace_back(info.Column, static_cast<uint8_t>(elements.Raw()));
            if (elements.Contains(THeaderPaintElement::hpeBackground)) {
                const TTreeRect& r = info.PaintRect;
                info.Canvas->Target->FillRect(html::MakeWebColor(0, 0, 255), float(r.Left), float(r.Top),
                                              float(r.Right - r.Left), float(r.Bottom - r.Top));
            }
        };
        s.Paint(scale);
        EXPECT_EQ(headerDraws, 1) << "OnHeaderDraw is not called";
        EXPECT_EQ(asked, (std::vector<TRamulTreeColumn*>{nullptr, &s.columns[0], &s.columns[1]}));
        // Stops here on a wrong count, since the next lines index both entries.
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[0], std::make_pair(&s.columns[0], THeaderPaintElements{THeaderPaintElement::hpeText}.Raw()));
        EXPECT_EQ(drawn[1].first, &s.columns[1]);
        EXPECT_EQ(s.At(150, 20), blue);
        // The handler claims this text but never draws it, so any black would come from the
        // default drawing.
        EXPECT_EQ(s.Count({0, 0, 100, 40}, kBlack), 0) << "column 0's text is left to the application";
    }
}

TEST(TreeHeaderPaint, ImagesShowWhenTheyFitAndAreGreyWhenDisabled) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    // Declared outside the loop so that the list outlives each scene whose header refers to it.
    widgets::TImageList images(16, 16);
    widgets::TImagePixels red;
    red.Width = red.Height = 16;
    // Alpha comes first: 16 x 16 = 256 opaque red pixels.
    red.Pixels.assign(256, widgets::PackPixel(255, 255, 0, 0));
    const widgets::TImagePixels pictures[] = {red};
    images.AddMultipleResolutions(pictures);
    const TPixel redPixel{255, 0, 0, 255};
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        THeaderScene s(3);
        s.header.SetOptions(s.header.Options() | hoShowImages);
        s.header.SetImages(&images);
        s.columns[0].SetImageIndex(0);
        s.columns[1].SetImageIndex(0);
        s.columns[1].SetOptions(s.columns[1].Options() - coEnabled);
        s.columns[2].SetImageIndex(5);  // outside the list: no image
        s.Paint(scale);
        // CheckShown and its rectangle serve images as well as check boxes; no column here has a
        // check box.
        EXPECT_TRUE(s.columns[0].CheckShown);
        // The image has 256 device pixels at scale 1 and more at the others, so over 100 means it
        // was really drawn and not just touched at an edge.
        EXPECT_GT(s.Count({0, 0, 100, 40}, redPixel, 2), 100);
        // The wide tolerance makes this stricter: even a faded red would be counted.
        EXPECT_EQ(s.Count({100, 0, 200, 40}, redPixel, 40), 0) << "the disabled column's image is greyed";
        EXPECT_FALSE(s.columns[2].CheckShown);
        EXPECT_EQ(s.columns.ImageCache().EntryCount(), 2u) << "normal and disabled";

        // Too narrow for image and sort glyph: the image is left out.
        s.columns[0].SetWidth(40);
        s.header.SetSortColumn(0);
        s.Paint(scale);
        EXPECT_FALSE(s.columns[0].CheckShown);
        EXPECT_EQ(s.Count({0, 0, 40, 40}, redPixel, 2), 0);
    }
}

// A right-to-left tree whose columns are narrower than the window shows them at its right
// edge.
TEST(TreeHeaderPaint, RightToLeftTreeMovesTheColumnsRight) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    for (const double scale : kScales) {
        SCOPED_TRACE(scale);
        THeaderScene s(2);
        s.tree.SetBiDiMode(TBiDiMode::bdRightToLeft);
        s.tree.UpdateHorizontalRange();
        // The client is 400 wide and the columns 200, so they move right by 200. Column 0 then
        // covers 200 to 300 with its separator at 299, and its unshifted place at 99 must stay
        // empty.
        ASSERT_EQ(s.tree.RightToLeftOffset(false), 200);
        s.Paint(scale);
        EXPECT_FALSE(s.IsBackground(299, 20)) << "column 0's separator, moved by the offset";
        EXPECT_TRUE(s.IsBackground(99, 20));
        EXPECT_EQ(s.Count({0, 0, 200, 39}, kBlack), 0) << "no caption left of the columns";
        EXPECT_GT(s.Count({200, 0, 300, 39}, kBlack), 0);
    }
}

// Where the check box, the sort glyph and the caption go in a 100 x 40 cell (inner 96 x 36
// from (2, 2)) with margin 4 and spacing 3, read from the paint record the advanced draw
// receives (the caption claimed, so its width does not matter).
TEST(TreeHeaderPaint, CellLayoutByAlignmentGlyphLayoutAndReadingDirection) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    using enum TRTHeaderColumnLayout;
    struct TCase {
        const char* name;
        TAlignment alignment;
        TRTHeaderColumnLayout layout;
        TBiDiMode biDi;
        bool sort;
        TTreePoint image;
        int32_t sortX;  // -1: no glyph
        // The caption's left edge; -1 leaves it unchecked.
        int32_t textLeft;
        bool main = false;  // a check box in the main column sits 2 px further left
    };
    // The check box is 16 px square, so its top is 2 + (36 - 16) / 2 = 12. At the left it starts
    // at 2 + 4 = 6 and the text at 6 + 16 + 3 = 25; at the right it starts at 98 - 4 - 16 = 78,
    // centred at 2 + (96 - 16) / 2 = 42. A sort glyph at 98 - 4 - 29 = 65 pushes a right-aligned
    // box to 65 - 3 - 16 = 46. Reading right to left swaps the sides, with the glyph at 6.
    const TCase cases[] = {
        {"left, glyph left", TAlignment::taLeftJustify, blGlyphLeft, TBiDiMode::bdLeftToRight, false, {6, 12}, -1, 25},
        {"right, glyph right", TAlignment::taRightJustify, blGlyphRight, TBiDiMode::bdLeftToRight, false, {78, 12}, -1, -1},
        {"centre, glyph left", TAlignment::taCenter, blGlyphLeft, TBiDiMode::bdLeftToRight, false, {42, 12}, -1, -1},
        {"left, glyph top", TAlignment::taLeftJustify, blGlyphTop, TBiDiMode::bdLeftToRight, false, {42, 12}, -1, 6},
        {"right with sort glyph", TAlignment::taRightJustify, blGlyphRight, TBiDiMode::bdLeftToRight, true, {46, 12}, 65, -1},
        {"left with sort glyph", TAlignment::taLeftJustify, blGlyphLeft, TBiDiMode::bdLeftToRight, true, {6, 12}, 65, 25},
        {"right to left: left becomes right", TAlignment::taLeftJustify, blGlyphLeft, TBiDiMode::bdRightToLeft, true,
         {78, 12}, 6, -1},
        {"main column", TAlignment::taLeftJustify, blGlyphLeft, TBiDiMode::bdLeftToRight, false, {4, 12}, -1, 25, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        THeaderScene s(2);
        s.header.SetOptions(s.header.Options() | hoShowImages | hoOwnerDraw);
        // Column 1 is the main column in the other cases, so that column 0 is free of the 2 px
        // shift.
        s.header.SetMainColumn(c.main ? 0 : 1);
        TRamulTreeColumn& column = s.columns[0];
        column.SetCheckBox(true);
        column.SetMargin(4);
        column.SetSpacing(3);
        column.SetAlignment(c.alignment);
        column.SetLayout(c.layout);
        column.SetBiDiMode(c.biDi);
        column.SetText("");
        if (c.sort) s.header.SetSortColumn(0);
        THeaderPaintInfo got;
        // Something must be claimed for the advanced draw to be called, and that call is what
        // delivers the paint record.
        s.tree.OnHeaderDrawQueryElements = [](TRTHeader*, THeaderPaintInfo&, THeaderPaintElements& elements) {
            elements.Include(THeaderPaintElement::hpeText);
        };
        s.tree.OnAdvancedHeaderDraw = [&](TRTHeader*, THeaderPaintInfo& info, const THeaderPaintElements&) {
            // Copied out for checking after the paint. The filter skips the calls for the section
            // and for column 1, which claim the text too.
            if (info.Column == &column) got = info;
        };
        s.Paint(1);
        EXPECT_EQ(got.ImagePos, c.image);
        EXPECT_TRUE(column.CheckShown);
        EXPECT_EQ(column.CheckRect, (TTreeRect{c.image.X, c.image.Y, c.image.X + 16, c.image.Y + 16}));
        EXPECT_EQ(got.SortGlyphShown, c.sort);
        if (c.sort) {
            // The glyph is 9 px high and the integer division rounds down: 2 + 13 = 15.
            EXPECT_EQ(got.SortPos, (TTreePoint{c.sortX, 2 + (36 - 9) / 2}));
        }
        if (c.textLeft >= 0) {
            EXPECT_EQ(got.TextRect.Left, c.textLeft);
        }
    }
}

TEST(TreeHeaderPaint, ImageListChangesRepaintAndAListThatGoesAwayIsDropped) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    THeaderScene s(1);
    s.header.SetOptions(s.header.Options() | hoShowImages);
    s.columns[0].SetImageIndex(0);
    {
        // The block ends the list's life before the header's, so the header must let go of its
        // pointer when the list is destroyed.
        widgets::TImageList images(16, 16);
        widgets::TImagePixels picture;
        picture.Width = picture.Height = 16;
        picture.Pixels.assign(256, widgets::PackPixel(255, 0, 255, 0));
        const widgets::TImagePixels pictures[] = {picture};
        images.AddMultipleResolutions(pictures);
        s.header.SetImages(&images);
        s.Paint(1);
        ASSERT_TRUE(s.columns[0].CheckShown);
        // Drops the rectangles recorded so far, so that what is found next can only come from
        // Change.
        s.host.invalidatedRects.clear();
        images.Change();
        EXPECT_FALSE(s.host.invalidatedRects.empty()) << "the header is repainted";
    }
    EXPECT_EQ(s.header.Images(), nullptr);
    // Painting after the list is gone must not reach for it, although column 0 still has image
    // index 0.
    s.Paint(1);
    EXPECT_FALSE(s.columns[0].CheckShown);
    EXPECT_EQ(s.Count({0, 0, 100, 40}, TPixel{0, 255, 0, 255}, 2), 0);
}

// A handler that throws ends the drawing: nothing reaches the window, the exception reaches
// the caller, and the next paint draws as usual.
TEST(TreeHeaderPaint, ThrowingHandlerCopiesNothingAndLeavesTheBitmapUsable) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    THeaderScene s(2);
    s.header.SetOptions(s.header.Options() | hoOwnerDraw);
    s.columns[1].SetStyle(TRamulTreeColumnStyle::vsOwnerDraw);
    s.tree.OnHeaderDraw = [](TRTHeader*, html::TGlimmetDrawingCanvas&, TRamulTreeColumn*, const TTreeRect&, bool, bool,
                             TRTDropMarkMode) { throw std::runtime_error("handler failed"); };
    EXPECT_THROW(s.Paint(1), std::runtime_error);
    // This point belongs to column 0, which has no handler. It is still fully transparent, so not
    // even the header background reached the surface before the exception.
    EXPECT_EQ(s.At(50, 20), (TPixel{0, 0, 0, 0}));
    // Column 1 stays owner-drawn with no handler attached, and the paint must still complete.
    s.tree.OnHeaderDraw = nullptr;
    s.Paint(1);
    EXPECT_TRUE(s.IsBackground(50, 20));
}

TEST(TreeHeaderPaint, EmptyRectanglePaintsNothing) {
    THeaderScene s(1);
    // Painted by hand, because Paint passes the header's full rectangle, which is never empty
    // here.
    s.surface = html::scenetest::NewSurface(10, 10);
    cairo_t* cr = cairo_create(s.surface.get());
    // One rectangle has no width but a full height, the other has neither and sits on the pixel
    // checked below, which must keep the transparent value of a new surface.
    s.columns.PaintHeader(cr, {0, 0, 0, 40}, 0);
    s.columns.PaintHeader(cr, {5, 5, 5, 5}, 0);
    cairo_destroy(cr);
    EXPECT_EQ(html::scenetest::PixelAt(s.surface.get(), 5, 5), (TPixel{0, 0, 0, 0}));
}

}  // namespace
}  // namespace quenvail::tree
