/*
 * Lays out one page in its own container, then asks the finished render tree about each point
 * twice, for the run under it and the nearest run, and formats both answers the same way.
 */
#include "html/layout/tools/HitTextPage.h"

#include <memory>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/layout/tools/HarnessJson.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html::harness {
namespace {

// The run's text and the boundary nearest to x, measured from the run's left edge.
std::string DescribeRun(TGlimmetContainer& container, const TGlimmetElement* run, float x) {
    if (!run) return "null -1";
    const TGlimmetRenderItem* item = run->FirstRenderItem();
    const std::string text = run->GetTextContent();
    const float left = item ? item->GetBorderBoxPlacement().x : 0;
    // The index is taken within the run, so x is made relative to its left edge: "ee" starting at
    // 128 and asked at 150 gives 22, nearest the boundary at 16, so offset 1.
    return Quote(text) + " " + std::to_string(container.TextIndexAtX(text, run->Css().font, x - left));
}

}  // namespace

std::string HitTextPage(TGlimmetCairoCanvas& canvas, const std::string& html, float width, float height,
                        const std::vector<TPagePoint>& points) {
    // Declared before the document, which is given its address, so that it is destroyed after it.
    TGlimmetNativeContainer container(&canvas);
    container.ViewportWidth = width;
    container.ViewportHeight = height;
    const std::unique_ptr<TGlimmetDocument> document = TGlimmetDocument::CreateFromString(html, &container, "", "");
    document->Render(width);

    TGlimmetRenderItem* root = document->RootRenderItem();
    std::string out;
    for (const TPagePoint& point : points) {
        // Without a root both answers are "null -1", so each point still gets its line.
        const TGlimmetElement* at = root ? root->GetTextAtPoint(point.x, point.y) : nullptr;
        const TGlimmetElement* nearest = root ? root->GetNearestText(point.x, point.y) : nullptr;
        out += Number(point.x) + " " + Number(point.y) + " " + DescribeRun(container, at, point.x) + " " +
               DescribeRun(container, nearest, point.x) + "\n";
    }
    return out;
}

}  // namespace quenvail::html::harness
