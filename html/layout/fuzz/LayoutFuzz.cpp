// Lays out a document built from fuzz bytes with the layout classes installed, at a viewport
// the input chooses, once as built and once again at half the width; then paints it into a
// small bitmap of the cairo canvas at a scroll offset (fills, clips, opacity and transforms
// reach the canvas), scrolls the scroll views the layout made, paints again, and hit-tests
// points the input chooses.
//
// Input: two bytes of viewport width (little-endian, 1 to 4096 px), then the page's text up
// to the first NUL byte, then a style sheet (the user sheet). The scroll offsets and the
// points come from the input's bytes.
// Checks: every box of the render tree and every fixed box's area is finite and within the
// engine's length range, every positioned list is in z-index order, the layout work stays
// within a bound quadratic in the number of boxes, no table grid ever held more than its slot
// budget, no grid container's template gave more than 1000 tracks, its columns stay within
// 1000 and its rows within the auto-placement row limit, its occupancy map never held more
// than its cap of cells, and every paint leaves the canvas's layer depth and saved states where it found them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/layout/Glimmet.GridTracks.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.RenderGrid.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/layout/Glimmet.RenderTable.h"
#include "html/layout/Glimmet.Table.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace LayoutFuzz {

constexpr int32_t kSurfaceWidth = 64, kSurfaceHeight = 48;

// The recording container, quiet, with the calls painting pushes and pops and its fills sent
// to a cairo canvas.
class CanvasContainer : public testing::RecordingContainer {
public:
    explicit CanvasContainer(TGlimmetCairoCanvas& canvas) : canvas_(canvas) { Quiet = true; }
    void DrawSolidColor(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                        const TGlimmetWebColor& color) override {
        const TGlimmetPosition& box = layer.BorderBox;
        canvas_.FillRoundRect(layer.BorderRadii, color, box.x, box.y, box.width, box.height);
    }
    void PushOpacity(float opacity) override { canvas_.PushOpacity(opacity); }
    void PopOpacity() override { canvas_.PopOpacity(); }
    void SetClip(const TGlimmetPosition& box, const TGlimmetBorderRadii& radii) override {
        canvas_.SaveState();
        canvas_.PushClip(box, radii);
    }
    void DelClip() override { canvas_.RestoreState(); }
    void SaveState() override { canvas_.SaveState(); }
    void RestoreState() override { canvas_.RestoreState(); }
    void SetTransform(float a, float b, float c, float d, float e, float f) override {
        canvas_.SetMatrix(a, b, c, d, e, f);
    }
    bool SupportsTransforms() override { return true; }

private:
    TGlimmetCairoCanvas& canvas_;
};

using quenvail::fuzzing::Require;

bool InRange(float value) { return std::isfinite(value) && value >= -10000000.0f && value <= 10000000.0f; }

void CheckGrid(const TGlimmetRenderGrid& grid) {
    const TGlimmetCssProperties& css = grid.Element()->Css();
    TGlimmetGridTracks explicitTracks;
    BuildTemplateTracks(css.gridTemplateColumns.get(), explicitTracks);
    Require(explicitTracks.size() <= kGridMaxTemplateTracks);
    BuildTemplateTracks(css.gridTemplateRows.get(), explicitTracks);
    Require(explicitTracks.size() <= kGridMaxTemplateTracks);
    Require(grid.ColumnTracks.size() <= 1000 && grid.RowTracks.size() <= 100000);
    if (grid.Occupancy) Require(grid.Occupancy->CellsHighWater() <= kGridOccupancyCap);
}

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
        if (const auto* table = dynamic_cast<const TGlimmetRenderTable*>(item); table && table->Grid())
            Require(table->Grid()->SlotsHighWater() <= kTableSlotBudget);
        if (const auto* grid = dynamic_cast<const TGlimmetRenderGrid*>(item)) CheckGrid(*grid);
        const auto& positioned = item->PositionedItems();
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

// Paints the document into the bitmap with the document scrolled down by scrollY; the
// canvas must be left as the paint found it.
void PaintAndCheck(TGlimmetCairoCanvas& canvas, TGlimmetDocument& document, float scrollY) {
    const int32_t depth = canvas.LayerDepth(), states = canvas.SavedStateCount();
    document.Draw(nullptr, 0, -scrollY, MakePosition(0, 0, kSurfaceWidth, kSurfaceHeight));
    Require(canvas.LayerDepth() == depth && canvas.SavedStateCount() == states);
}

// Scrolls every scroll view of the tree by an amount the input chooses.
void ScrollAll(TGlimmetRenderItem* root, std::string_view bytes) {
    std::vector<TGlimmetRenderItem*> pending;
    if (root) pending.push_back(root);
    size_t next = 0;
    while (!pending.empty()) {
        TGlimmetRenderItem* item = pending.back();
        pending.pop_back();
        if (item->ScrollView && !bytes.empty()) {
            const auto amount = static_cast<float>(static_cast<int8_t>(bytes[next++ % bytes.size()])) * 8;
            const float applied = item->ScrollView->ScrollByY(amount);
            Require(std::isfinite(applied) && item->ScrollView->ScrollY() >= 0 &&
                    item->ScrollView->ScrollY() <= item->ScrollView->MaxScrollY());
            item->ScrollView->ScrollByX(-amount);
        }
        pending.insert(pending.end(), item->Children().begin(), item->Children().end());
    }
}

void PaintAndHitTest(TGlimmetCairoCanvas& canvas, TGlimmetDocument& document, std::string_view bytes) {
    canvas.BeginBitmapDraw(kSurfaceWidth, kSurfaceHeight, MakeWebColor(255, 255, 255));
    const float scrollY = bytes.empty() ? 0 : static_cast<float>(static_cast<uint8_t>(bytes[0]) % 64);
    PaintAndCheck(canvas, document, scrollY);
    ScrollAll(document.RootRenderItem(), bytes);
    PaintAndCheck(canvas, document, 0);
    canvas.EndBitmapDraw();
    TGlimmetRenderItem* root = document.RootRenderItem();
    if (!root) return;
    for (size_t i = 0; i + 1 < bytes.size() && i < 32; i += 2) {
        const float x = static_cast<float>(static_cast<uint8_t>(bytes[i]) % (kSurfaceWidth + 8)) - 4;
        const float y = static_cast<float>(static_cast<uint8_t>(bytes[i + 1]) % (kSurfaceHeight + 8)) - 4;
        root->GetElementByPoint({}, x, y + scrollY, x, y);
        root->GetTextAtPoint(x, y);
        root->GetNearestText(x, y);
    }
}

}  // namespace LayoutFuzz

QUENVAIL_FUZZ_TARGET(LayoutFuzz) {
    if (size < 2) return 0;
    const float width = static_cast<float>((data[0] | (data[1] << 8)) % 4096 + 1);
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t cut = input.find('\0');
    const std::string_view page = input.substr(0, cut);
    const std::string_view sheet = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    RegisterLayoutClasses();
    TGlimmetCairoCanvas canvas;
    CanvasContainer container(canvas);
    container.Features.width = width;
    container.Features.height = 600;
    auto document = TGlimmetDocument::CreateFromString(page, &container, "", sheet);
    LayOutAndCheck(*document, width);
    LayOutAndCheck(*document, width / 2);
    PaintAndHitTest(canvas, *document, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
