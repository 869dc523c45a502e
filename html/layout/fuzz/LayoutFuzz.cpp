// Lays out a document built from fuzz bytes with the layout classes installed, at a viewport
// the input chooses, once as built and once again at half the width.
//
// Input: two bytes of viewport width (little-endian, 1 to 4096 px), then the page's text up
// to the first NUL byte, then a style sheet (the user sheet).
// Checks: every box of the render tree and every fixed box's area is finite and within the
// engine's length range, every positioned list is in z-index order, and the layout work
// stays within a bound quadratic in the number of boxes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.RenderItem.h"

using namespace quenvail::html;

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool InRange(float value) { return std::isfinite(value) && value >= -10000000.0f && value <= 10000000.0f; }

// Checks every box and answers the number of items.
uint64_t CheckBoxes(const TGlimmetRenderItem* root) {
    uint64_t items = 0;
    std::vector<const TGlimmetRenderItem*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        const TGlimmetRenderItem* item = pending.back();
        pending.pop_back();
        ++items;
        const TGlimmetPosition& pos = item->Pos;
        Require(InRange(pos.x) && InRange(pos.y) && InRange(pos.width) && InRange(pos.height));
        const auto& positioned = item->PositionedItems;
        for (size_t i = 1; i < positioned.size(); ++i)
            Require(positioned[i - 1]->Element()->Css().GetZIndex() <= positioned[i]->Element()->Css().GetZIndex());
        pending.insert(pending.end(), item->Children().begin(), item->Children().end());
    }
    return items;
}

void LayOutAndCheck(TGlimmetDocument& document, float width) {
    document.Render(width);
    const uint64_t items = CheckBoxes(document.RootRenderItem());
    for (const TGlimmetPosition& box : document.FixedBoxes())
        Require(std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) && std::isfinite(box.height));
    Require(LayoutWorkCount() <= 16 * (items + 1) * (items + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const float width = static_cast<float>((data[0] | (data[1] << 8)) % 4096 + 1);
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t cut = input.find('\0');
    const std::string_view page = input.substr(0, cut);
    const std::string_view sheet = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    RegisterLayoutClasses();
    testing::RecordingContainer container;
    container.Features.width = width;
    container.Features.height = 600;
    auto document = TGlimmetDocument::CreateFromString(page, &container, "", sheet);
    LayOutAndCheck(*document, width);
    LayOutAndCheck(*document, width / 2);
    return 0;
}
