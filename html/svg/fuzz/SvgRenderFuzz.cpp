// Loads any bytes as an SVG document and renders it onto a 64 x 64 cairo image surface
// through the canvas renderer. Beyond not crashing: every save is restored and every layer
// popped, the use, marker, clip and pattern depths are back at 0, no path is left open, and the canvas's context is not in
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
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;
using namespace quenvail::html::fuzz;

namespace SvgRenderFuzz {

// Counts the saves and restores, and the mask and opacity layers, the walk asks for.
class CountingRenderer : public TGlimmetSvgCanvasRenderer {
public:
    using TGlimmetSvgCanvasRenderer::TGlimmetSvgCanvasRenderer;
    int64_t OpenStates = 0;
    int64_t OpenLayers = 0;
    void PushMask(std::string_view href, float x, float y, float width, float height) override {
        ++OpenLayers;
        TGlimmetSvgCanvasRenderer::PushMask(href, x, y, width, height);
    }
    void PopMask() override {
        --OpenLayers;
        TGlimmetSvgCanvasRenderer::PopMask();
    }
    void PushOpacity(float opacity) override {
        ++OpenLayers;
        TGlimmetSvgCanvasRenderer::PushOpacity(opacity);
    }
    void PopOpacity() override {
        --OpenLayers;
        TGlimmetSvgCanvasRenderer::PopOpacity();
    }
    void SaveState() override {
        ++OpenStates;
        TGlimmetSvgCanvasRenderer::SaveState();
    }
    void RestoreState() override {
        --OpenStates;
        TGlimmetSvgCanvasRenderer::RestoreState();
    }
};

}  // namespace SvgRenderFuzz

QUENVAIL_FUZZ_TARGET(SvgRenderFuzz) {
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
    Require(renderer.OpenStates == 0 && renderer.OpenLayers == 0);
    Require(renderer.UseDepth == 0 && renderer.MarkerDepth == 0 && renderer.PatternDepth == 0 &&
            renderer.ClipDepth == 0);
    Require(renderer.PathEntries().empty());
    Require(cairo_status(context.get()) == CAIRO_STATUS_SUCCESS);
    return 0;
}
