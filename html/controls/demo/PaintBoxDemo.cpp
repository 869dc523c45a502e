// A demo window for the engine controls, driven by the desktop test: a buffered and an
// unbuffered paint box drawing one scene, a paint box that takes its panel's and form's
// colour, and an input control that reports what reaches it. Reports are "demo: ..." lines
// on standard output.
//
//   html_controls_demo <folder>   writes the headless renderings of the two scene boxes as
//                                 buffered.png and direct.png into the folder once shown
//
// F5 in the input control switches the palette to dark and back.

#include <cairo.h>

#include <cstdio>
#include <string>

#include "html/controls/Glimmet.CustomControl.h"
#include "html/controls/Glimmet.PaintBox.h"
#include "html/controls/demo/DemoScene.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.Timers.h"
#include "platform/widgets/demo/DemoOutput.h"

namespace {

using namespace quenvail;
using namespace quenvail::html;
using namespace quenvail::widgets;

using quenvail::widgets::demos::Say;

std::string Hex(TColor rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", Red(rgb), Green(rgb), Blue(rgb));
    return text;
}

void DrawScene(TGlimmetPaintBox&, TGlimmetDrawingCanvas& canvas) { demo::DrawDemoScene(canvas); }

// Reports its input; paints itself magenta so that the test finds it on the screen.
class TInputControl : public TGlimmetCustomControl {
public:
    TInputControl() {
        SetColor(RGBToColor(255, 0, 255));
        drawn_->SetSize(120, 40);
        drawn_->SetAccessibleName("input");
    }
    using TGlimmetControlBase::Paint;
    void Paint() override {
        TGlimmetCanvas& canvas = EngineCanvas();
        canvas.SetSize(ClientWidth(), ClientHeight());
        canvas.BeginPaint(GetDC());
        canvas.FillRect(GetBackgroundColor(), 0, 0, static_cast<float>(ClientWidth()),
                        static_cast<float>(ClientHeight()));
        canvas.EndPaint();
    }
    void MouseDown(TMouseButton button, TShiftState shift, int, int) override {
        if (button != TMouseButton::mbLeft) return;
        Say((shift & ssTriple) != 0 ? "down triple" : (shift & ssDouble) != 0 ? "down double" : "down single");
    }
    bool MouseWheel(TShiftState, int delta, int, int) override {
        Say("wheel " + std::to_string(delta));
        return true;
    }
    bool KeyDown(uint16_t key, TShiftState) override {
        if (key != keys::VK_F1 + 4) return false;  // F5; Tab and the rest go back to GTK
        SetDarkPalette(!IsDarkPalette());
        Say(std::string("dark ") + (IsDarkPalette() ? "1" : "0"));
        Say("form colour " + Hex(ColorToRGB(clForm)));
        return true;
    }
    void KeyPress(const std::string& utf8) override { Say("text " + utf8); }
    void FocusChanged(bool focused) override { Say(focused ? "focus in" : "focus out"); }
};

// Paints its colour only, the form's by default.
class TFollower : public TGlimmetPaintBox {
public:
    TFollower() {
        SetColor(clDefault);
        drawn_->SetSize(60, 30);
    }
    void ParentColorChanged() override { Say("follower repaint"); }
};

bool WriteRendering(TGlimmetPaintBox& box, const std::string& path) {
    const int scale = box.Drawn().DeviceScale();
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.ClientWidth() * scale, box.ClientHeight() * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    box.Drawn().RenderTo(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "";
    std::string failure;
    if (!Application().Initialize(&argc, &argv, &failure)) {
        Say("no display: " + failure);
        return 2;
    }
    {
        TForm form;
        form.SetCaption("Quenvail paint box demo");
        TPanel& panel = form.Client().Add<TPanel>();
        TGlimmetPaintBox buffered, direct;
        buffered.SetBuffered(true);
        buffered.OnPaint = direct.OnPaint = DrawScene;
        TFollower follower;
        TInputControl input;
        panel.Insert(buffered.Control());
        panel.Insert(direct.Control());
        panel.Insert(follower.Control());
        panel.Insert(input.Control());
        TButton& after = form.Client().Add<TButton>("After");
        (void)after;
        form.Show();
        TTimer ready;
        ready.SetInterval(50);
        ready.SetOnTimer([&] {
            if (buffered.ClientWidth() < 200 || direct.ClientWidth() < 200) return;
            ready.SetEnabled(false);
            Say("scale " + std::to_string(buffered.GetScale()));
            Say("device " + std::to_string(buffered.Drawn().DeviceScale()));
            Say("form colour " + Hex(follower.ResolveColor()));
            if (!folder.empty() && !(WriteRendering(buffered, folder + "/buffered.png") &&
                                     WriteRendering(direct, folder + "/direct.png")))
                Say("rendering failed");
            input.Drawn().SetFocus();
            Say("ready");
        });
        Application().Run();
    }
    Application().Shutdown();
    return 0;
}
