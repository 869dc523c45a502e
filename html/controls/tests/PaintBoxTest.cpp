// The engine control base and the paint box on the widget set: colours resolved through
// panel and form and repainted on a parent's change and on the dark switch, the canvas
// switch of Buffered, cursor kinds, and both paint paths drawing the same pixels at device
// scales 1 and 2, an exception of OnPaint included.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Engine.h"
#include "html/controls/Glimmet.CustomControl.h"
#include "html/controls/Glimmet.PaintBox.h"
#include "html/controls/demo/DemoScene.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.Screen.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::html {
namespace {

using namespace widgets;
using widgets::testing::RunUntil;

// Counts the colour notices a control that follows its parent gets.
class TNoticedControl : public TGlimmetCustomControl {
public:
    int notices = 0;
    int paints = 0;
    bool left = false;
    using TGlimmetControlBase::Paint;
    // Counts instead of drawing. The override would hide the base's other Paint overloads, which
    // the using declaration above brings back.
    void Paint() override { ++paints; }
    // Replaces the inherited reaction, so a notice leaves nothing but its count.
    void ParentColorChanged() override { ++notices; }
    void DoMouseLeave() override { left = true; }
};

// The palette is shared by the whole process. Resetting it in a destructor keeps a test that
// returns early from leaving later tests in dark colours.
class PaletteReset {
public:
    ~PaletteReset() { SetDarkPalette(false); }
};

TEST(GlimmetControlBase, ColourFollowsPanelAndFormAndRepaintsOnChanges) {
    QUENVAIL_REQUIRE_GTK();
    // Declared first and therefore destroyed last: the controls and the form are gone when the
    // palette switches back.
    PaletteReset reset;
    TForm form;
    TPanel& panel = form.Client().Add<TPanel>();
    // One control keeps its default colour and follows its parent, the other gets an explicit one.
    // Both are declared after the form, so they are destroyed while their panel still exists.
    TNoticedControl following, own;
    own.SetColor(clWhite);
    panel.Insert(following.Control());
    panel.Insert(own.Control());

    // Neither the panel nor the form has been given a colour yet, so the lookup ends at the form's
    // default.
    EXPECT_EQ(following.ResolveColor(), ColorToRGB(clForm));
    EXPECT_EQ(following.GetBackgroundColor().alpha, 255);
    // The panel has no colour of its own at this point, so the form's change passes through it to
    // the control: one notice.
    form.SetColor(RGBToColor(1, 2, 3));
    EXPECT_EQ(following.ResolveColor(), RGBToColor(1, 2, 3));
    EXPECT_EQ(following.notices, 1);
    // From here the panel's own colour decides, and the form's (1, 2, 3) no longer shows through.
    // This is the second notice.
    panel.SetColor(clBtnFace);
    EXPECT_EQ(following.ResolveColor(), ColorToRGB(clBtnFace));
    EXPECT_EQ(following.notices, 2);
    EXPECT_EQ(own.notices, 0) << "an explicit colour does not follow";
    EXPECT_EQ(own.ResolveColor(), clWhite);

    // clBtnFace is a system colour whose RGB value depends on the palette, so the resolved value
    // is kept for comparison before the switch.
    const TColor light = following.ResolveColor();
    SetDarkPalette(true);
    EXPECT_EQ(following.notices, 3);
    EXPECT_EQ(own.notices, 0);
    EXPECT_NE(following.ResolveColor(), light);
    // Setting the dark palette again must leave the count at 3; a notice for an unchanged palette
    // would mean needless repaints.
    SetDarkPalette(true);
    EXPECT_EQ(following.notices, 3) << "no switch, no notice";
}

// The control is in no form here, so these settings have to work without a window.
TEST(GlimmetControlBase, CanvasChoiceCursorKindsAndScale) {
    QUENVAIL_REQUIRE_GTK();
    TNoticedControl control;
    EXPECT_TRUE(control.OwnsCanvas());
    EXPECT_TRUE(control.Drawn().TabStop());
    control.SetSharedCanvas(true);
    EXPECT_FALSE(control.OwnsCanvas());
    // Addresses are compared, not contents: a shared canvas is the very object that
    // GetThreadCanvas returns, and switching back must give the control a different one.
    EXPECT_EQ(&control.EngineCanvas(), &GetThreadCanvas());
    control.SetSharedCanvas(false);
    EXPECT_TRUE(control.OwnsCanvas());
    EXPECT_NE(&control.EngineCanvas(), &GetThreadCanvas());

    // Kinds 0 to 4 have a cursor of their own. The entries 5 and -1 lie just outside that range on
    // either side and must fall back to the default instead of failing.
    const std::vector<std::pair<int, TCursor>> kinds = {{0, TCursor::crDefault}, {1, TCursor::crHandPoint},
                                                        {2, TCursor::crIBeam},   {3, TCursor::crCross},
                                                        {4, TCursor::crSizeAll}, {5, TCursor::crDefault},
                                                        {-1, TCursor::crDefault}};
    for (const auto& kind : kinds) {
        control.SetCursorKind(kind.first);
        EXPECT_EQ(control.Drawn().Cursor(), kind.second) << kind.first;
    }
    // The scale is relative to 96 pixels per inch: 120 would give 1.25.
    EXPECT_FLOAT_EQ(control.GetScale(), Screen().PixelsPerInch() / 96.0f);
}

TEST(GlimmetPaintBox, DefaultsAndBufferedSwitch) {
    QUENVAIL_REQUIRE_GTK();
    TGlimmetPaintBox box;
    EXPECT_EQ(box.Color(), clWhite);
    EXPECT_FALSE(box.Buffered());
    // Unlike the custom control in the test above, a paint box takes no part in the Tab order by
    // default.
    EXPECT_FALSE(box.Drawn().TabStop());
    EXPECT_TRUE(box.OwnsCanvas());
    box.SetBuffered(true);
    // Asserted rather than expected, because the next line dereferences the bitmap.
    ASSERT_NE(box.Bitmap(), nullptr);
    // The buffer draws through the thread's canvas, which is why a buffered box has none of its
    // own. Switching the buffer off reverses both.
    EXPECT_EQ(&box.Bitmap()->Canvas(), &GetThreadCanvas());
    EXPECT_FALSE(box.OwnsCanvas());
    // Kept to show by its address that setting the same value does not build a new bitmap.
    TGlimmetBitmap* first = box.Bitmap();
    box.SetBuffered(true);
    EXPECT_EQ(box.Bitmap(), first) << "the same value changes nothing";
    box.SetBuffered(false);
    EXPECT_EQ(box.Bitmap(), nullptr);
    EXPECT_TRUE(box.OwnsCanvas());
}

TEST(GlimmetControlBase, PointerEventsClicksAndTheLeaveHook) {
    QUENVAIL_REQUIRE_GTK();
    TForm form;
    TNoticedControl control;
    control.Drawn().SetSize(50, 20);
    form.Client().Insert(control.Control());
    form.Show();
    // The events below use the point (5, 5), which has to lie inside the control for a press and
    // release to count as a click. The layout must therefore have given it a size first.
    ASSERT_TRUE(RunUntil([&] { return control.ClientWidth() > 10 && control.ClientHeight() > 10; }));
    std::vector<std::string> seen;
    // The handlers append to one list, so the order between different events is checked along with
    // their number.
    control.OnMouseDown = [&](TGlimmetControlBase&, TMouseButton b, TShiftState s, int, int) {
        seen.push_back("down " + std::to_string(static_cast<int>(b)) + ((s & ssDouble) != 0 ? " double" : ""));
    };
    control.OnMouseUp = [&](TGlimmetControlBase&, TMouseButton, TShiftState, int, int) { seen.push_back("up"); };
    control.OnClick = [&](TGlimmetControlBase&) { seen.push_back("click"); };
    control.OnDblClick = [&](TGlimmetControlBase&) { seen.push_back("dblclick"); };
    control.OnMouseLeave = [&](TGlimmetControlBase&) { seen.push_back("leave"); };
    // What the handler puts into handled comes back as the result of MouseWheel: 120 gives true
    // and -120 gives false, though both are recorded.
    control.OnMouseWheel = [&](TGlimmetControlBase&, TShiftState, int delta, int, int, bool& handled) {
        seen.push_back("wheel " + std::to_string(delta));
        handled = delta > 0;
    };

    // Four presses with their releases: a plain click, a double one, one released outside at x =
    // -3, and one with the right button.
    control.MouseDown(TMouseButton::mbLeft, ssLeft, 5, 5);
    control.MouseUp(TMouseButton::mbLeft, 0, 5, 5);
    control.MouseDown(TMouseButton::mbLeft, ssLeft | ssDouble, 5, 5);
    control.MouseUp(TMouseButton::mbLeft, 0, 5, 5);
    control.MouseDown(TMouseButton::mbLeft, ssLeft, 5, 5);
    control.MouseUp(TMouseButton::mbLeft, 0, -3, 5);  // released outside: no click
    control.MouseDown(TMouseButton::mbRight, ssRight, 5, 5);
    control.MouseUp(TMouseButton::mbRight, 0, 5, 5);  // the right button clicks nothing
    EXPECT_TRUE(control.MouseWheel(0, 120, 5, 5));
    EXPECT_FALSE(control.MouseWheel(0, -120, 5, 5));
    control.MouseLeave();
    // The double click is reported on the press, before "up", and its release still gives a second
    // "click". Comparing the whole list makes any extra or missing event fail.
    EXPECT_EQ(seen, (std::vector<std::string>{"down 0", "up", "click", "down 0 double", "dblclick", "up", "click",
                                              "down 0", "up", "down 1", "up", "wheel 120", "wheel -120", "leave"}));
    EXPECT_TRUE(control.left) << "the leave hook runs after the event";
}

// Both paint paths get this same scene, so a difference between their pictures comes from the path
// and not from the drawing.
void DrawScene(TGlimmetPaintBox&, TGlimmetDrawingCanvas& canvas) { demo::DrawDemoScene(canvas); }

// Lets a unique_ptr release its cairo reference, also when a failed ASSERT leaves the test early.
struct TSurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using TSurface = std::unique_ptr<cairo_surface_t, TSurfaceFree>;

// The surface is sized in device pixels while the box goes on drawing in its own units: 200 by 150
// at scale 2 becomes 400 by 300 pixels.
TSurface Render(TGlimmetPaintBox& box, int scale) {
    const int w = box.ClientWidth(), h = box.ClientHeight();
    TSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale));
    cairo_surface_set_device_scale(surface.get(), scale, scale);
    cairo_t* cr = cairo_create(surface.get());
    box.Drawn().RenderTo(cr);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixel memory is read directly, as the callers do.
    cairo_surface_flush(surface.get());
    return surface;
}

int64_t DifferentPixels(cairo_surface_t* a, cairo_surface_t* b) {
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    // Different sizes give -1, which can never pass for the expected 0 and keeps the loops from
    // reading past the smaller picture.
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return -1;
    int64_t different = 0;
    for (int y = 0; y < h; ++y) {
        // The stride counts bytes and may include padding, so it is added to the byte pointer
        // before the cast to 32-bit pixels. Alpha is compared along with the colour.
        const auto* rowA = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                               y * cairo_image_surface_get_stride(a));
        const auto* rowB = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                               y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x) different += rowA[x] != rowB[x] ? 1 : 0;
    }
    return different;
}

TEST(GlimmetPaintBox, BufferedAndDirectPaintsAreThePixelsOfOneScene) {
    QUENVAIL_REQUIRE_GTK();
    TForm form;
    TGlimmetPaintBox box;
    form.Client().Insert(box.Control());
    box.OnPaint = DrawScene;
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return box.ClientWidth() >= 200 && box.ClientHeight() >= 150; }));
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        // Needed on the second turn, because the first one leaves the box buffered.
        box.SetBuffered(false);
        const TSurface direct = Render(box, scale);
        box.SetBuffered(true);
        const TSurface buffered = Render(box, scale);
        EXPECT_EQ(DifferentPixels(direct.get(), buffered.get()), 0);
        ASSERT_NE(box.Bitmap(), nullptr);
        EXPECT_EQ(box.Bitmap()->Width(), box.ClientWidth() * scale) << "one buffer pixel per device pixel";
        // Sharp: the half-pixel edge at x = 50.5 is a whole device pixel at scale 2.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(buffered.get()) +
                                                                15 * scale * cairo_image_surface_get_stride(buffered.get()));
        // Row 15 and column 10 in the box's units lie inside the shape at both scales, as device
        // column 10 or 20.
        EXPECT_EQ(row[10 * scale], 0xFF2060C0u);
        if (scale == 2) {
            // 50.5 times 2 is 101, so device column 100 is the last one fully covered and has the
            // pure colour. At scale 1 the edge cuts through column 50 and blends it, so nothing is
            // checked there.
            EXPECT_EQ(row[100], 0xFF2060C0u);
        }
        EXPECT_EQ(row[0], 0xFFFFFFFFu) << "the background is the box's white";
    }
}

TEST(GlimmetPaintBox, AnExceptionInOnPaintEndsThePaintAndReachesTheApplication) {
    QUENVAIL_REQUIRE_GTK();
    std::string caught;
    // Declared after the string it is given, so it is destroyed before that string.
    widgets::testing::TCaughtMessages catcher(caught);
    TForm form;
    TGlimmetPaintBox box;
    form.Client().Insert(box.Control());
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return box.ClientWidth() >= 200; }));
    // Both paths are tried because each has its own state to undo when painting is cut short.
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered);
        box.SetBuffered(buffered);
        // Otherwise the message of the unbuffered turn could pass for that of the buffered one.
        caught.clear();
        // Fills a small square first and then throws, so the picture can show whether the drawing
        // done so far survives.
        box.OnPaint = [](TGlimmetPaintBox&, TGlimmetDrawingCanvas& canvas) {
            canvas.SetSolidBrush({0, 0, 255, 255});
            canvas.FillRect(0, 0, 5, 5);
            throw std::runtime_error("paint failed");
        };
        // Render returning at all shows that the exception does not travel out through RenderTo.
        const TSurface failed = Render(box, 1);
        EXPECT_EQ(caught, "paint failed");
        EXPECT_EQ(box.DrawingCanvas().Target, nullptr) << "unbound";
        EXPECT_FLOAT_EQ(box.EngineCanvas().Scale(), 1.0f) << "scale restored";
        // This is the top row, so no stride is needed; column 1 lies within the 5 by 5 square.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(failed.get()));
        EXPECT_EQ(row[1], 0xFF0000FFu) << "what was drawn before the exception is shown";
        box.OnPaint = DrawScene;
        // The same pixel must now be the white background: neither the blue square nor a leftover
        // binding may affect the next paint.
        const TSurface next = Render(box, 1);
        EXPECT_EQ(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(next.get()))[1], 0xFFFFFFFFu)
            << "the next paint works";
        if (buffered) {
            EXPECT_NE(box.Bitmap()->BeginDraw(), nullptr) << "the bitmap is free again";
            // Closes the drawing that the check above opened, so the bitmap is not left in use.
            box.Bitmap()->EndDraw();
        }
    }
}

}  // namespace
}  // namespace quenvail::html
