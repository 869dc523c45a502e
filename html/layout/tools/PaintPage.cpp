/*
 * Paints one HTML page offscreen and reports which elements lie under a grid of points. PaintPage
 * loads the page into a view core whose host callbacks answer for a window, has it paint onto a
 * cairo image surface, saves that as PNG and then hit-tests the same view. The canvas belongs to
 * the caller, and its EndPaint override notes the layer depth that goes into the JSON result. Zoom
 * is set before loading and the scroll position after it.
 */
#include "html/layout/tools/PaintPage.h"

#include <cairo.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "html/canvas/Glimmet.PixelExport.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/layout/tools/HarnessJson.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html::harness {

namespace {

// The picture of a cairo image surface as a PNG file.
void WriteSurfacePng(cairo_surface_t* surface, const std::string& pngFile) {
    // Drawing that cairo still holds back must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    rtl::TFileStream file(pngFile, rtl::TFileStream::TMode::fmCreate);
    if (!WritePixelsAsPng(file, cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                          cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface)))
        throw std::runtime_error(pngFile + ": the picture could not be written");
}

}  // namespace

void THarnessCanvas::EndPaint() {
    // Taken before the base call, which unwinds the layers and would leave nothing to measure.
    depthAtEnd = LayerDepth();
    TGlimmetCairoCanvas::EndPaint();
}

std::string PaintPage(THarnessCanvas& canvas, const std::string& html, const TPaintSettings& settings,
                      const std::string& pngFile) {
    // The page is shown the way a view window of that size at that scale shows it.
    const auto pixels = [&](float length) { return static_cast<int32_t>(std::ceil(length * settings.scale)); };
    // Part pixels round up: a width of 101 at scale 1.5 gives 151.5, so 152 pixels.
    const int32_t width = pixels(settings.width);
    const int32_t height = pixels(settings.height);
    TGlimmetHtmlViewCore view(&canvas);
    view.Host.GetClientWidth = [width] { return static_cast<float>(width); };
    view.Host.GetClientHeight = [height] { return static_cast<float>(height); };
    view.Host.GetDpiScale = [&settings] { return settings.scale; };
    view.Host.GetBackgroundColor = [] { return WhiteColor; };
    if (settings.showScrollbar) view.ScrollbarSettings->Mode = TGlimmetScrollbarMode::smAlways;
    view.SetZoom(settings.zoom);
    view.LoadHtml(html, "");
    view.SetScrollTop(settings.scrollY);

    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), &cairo_surface_destroy);
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
    // Without this, a paint that never reached EndPaint would report the depth of an earlier one.
    canvas.depthAtEnd = 0;
    view.Paint(cr.get(), MakePosition(0, 0, static_cast<float>(width), static_cast<float>(height)));
    WriteSurfacePng(surface.get(), pngFile);

    std::string hits;
    TGlimmetRenderItem* root = view.Document ? view.Document->RootRenderItem() : nullptr;
    // Read back from the view, which may have limited the requested offset.
    const float scrollY = view.ScrollTop;
    const auto viewWidth = static_cast<float>(settings.width / settings.zoom);
    const auto viewHeight = static_cast<float>(settings.height / settings.zoom);
    // Points sit in the middle of each step: with step 10 and a height of 35, y takes 5, 15 and
    // 25. The step must be above zero for the loops to advance.
    for (float y = settings.step / 2; y < viewHeight; y += settings.step) {
        for (float x = settings.step / 2; x < viewWidth; x += settings.step) {
            TGlimmetElement* hit = root ? root->GetElementByPoint({}, x, y + scrollY, x, y) : nullptr;
            const std::string id = hit ? Quote(hit->GetAttribute("id", "")) : "null";
            hits += (hits.empty() ? "[" : ", [") + Number(x) + ", " + Number(y) + ", " + id + "]";
        }
    }
    return "{\"hits\": [" + hits + "], \"depth\": " + std::to_string(canvas.depthAtEnd) + "}";
}

}  // namespace quenvail::html::harness
