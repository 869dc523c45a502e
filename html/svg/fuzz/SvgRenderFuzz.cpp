// Loads any bytes as an SVG document and renders it onto a 64 x 64 cairo image surface
// through the canvas renderer. Beyond not crashing: every save is restored, the use, marker
// and pattern depths are back at 0, no path is left open, and the canvas's context is not in
// error.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"
#include "html/svg/fuzz/SvgFuzzChecks.h"

using namespace quenvail::html;
using namespace quenvail::html::fuzz;

namespace {

// Counts the saves and restores the walk asks for.
class CountingRenderer : public TGlimmetSvgCanvasRenderer {
public:
    using TGlimmetSvgCanvasRenderer::TGlimmetSvgCanvasRenderer;
    int64_t OpenStates = 0;
    void SaveState() override {
        ++OpenStates;
        TGlimmetSvgCanvasRenderer::SaveState();
    }
    void RestoreState() override {
        --OpenStates;
        TGlimmetSvgCanvasRenderer::RestoreState();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool decoders = (RegisterEngineDecoders(), true);  // pictures of data: URIs
    (void)decoders;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64), &cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), &cairo_destroy);
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(64, 64);
    CountingRenderer renderer(canvas);
    float width = 0, height = 0;
    if (!renderer.LoadFromString(text, width, height)) return 0;
    canvas.BeginPaint(context.get());
    renderer.Render(0, 0, 64, 64);
    canvas.EndPaint();
    Require(renderer.OpenStates == 0);
    Require(renderer.UseDepth == 0 && renderer.MarkerDepth == 0 && renderer.PatternDepth == 0);
    Require(renderer.PathEntries().empty());
    Require(cairo_status(context.get()) == CAIRO_STATUS_SUCCESS);
    return 0;
}
