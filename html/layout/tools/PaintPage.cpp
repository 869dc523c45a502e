#include "html/layout/tools/PaintPage.h"

#include <cmath>
#include <memory>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/layout/tools/HarnessJson.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html::harness {

std::string PaintPage(TGlimmetCairoCanvas& canvas, const std::string& html, const TPaintSettings& settings,
                      const std::string& pngFile) {
    TGlimmetNativeContainer container(&canvas);
    container.ViewportWidth = settings.width;
    container.ViewportHeight = settings.height;
    const std::unique_ptr<TGlimmetDocument> document = TGlimmetDocument::CreateFromString(html, &container, "", "");
    document->Render(settings.width);

    const auto pixels = [&](float length) { return static_cast<int32_t>(std::ceil(length * settings.scale)); };
    canvas.BeginBitmapDraw(pixels(settings.width), pixels(settings.height), MakeWebColor(255, 255, 255));
    canvas.SetMatrix(settings.scale, 0, 0, settings.scale, 0, 0);
    const int32_t depth = canvas.LayerDepth();
    document->Draw(nullptr, 0, -settings.scrollY, MakePosition(0, 0, settings.width, settings.height));
    const int32_t depthAfter = canvas.LayerDepth();
    canvas.SaveAsPngFile(pngFile);
    canvas.EndBitmapDraw();

    std::string hits;
    TGlimmetRenderItem* root = document->RootRenderItem();
    for (float y = settings.step / 2; y < settings.height; y += settings.step) {
        for (float x = settings.step / 2; x < settings.width; x += settings.step) {
            TGlimmetElement* hit = root ? root->GetElementByPoint({}, x, y + settings.scrollY, x, y) : nullptr;
            const std::string id = hit ? Quote(hit->GetAttribute("id", "")) : "null";
            hits += (hits.empty() ? "[" : ", [") + Number(x) + ", " + Number(y) + ", " + id + "]";
        }
    }
    return "{\"hits\": [" + hits + "], \"depth\": " + std::to_string(depthAfter - depth) + "}";
}

}  // namespace quenvail::html::harness
