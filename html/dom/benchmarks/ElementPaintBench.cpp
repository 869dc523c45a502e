// Element painting of 5,000 laid-out block rows: list items with a background, a border
// with radii and a disc marker, each holding a 16 x 16 icon as a display: block img with
// round corners (no text, no tables). The page is laid out once by the block layout with the
// native container on the cairo canvas; every iteration paints all rows through the
// elements' Draw onto an image surface and, in the same iteration, replays the same fills,
// borders, pictures and bullets (kept by a recording pass) with cairo directly. Both sides
// paint the page in bands of the surface's height, one after another (an image surface is
// at most 32,767 pixels high). Figures are paints per second of the thread's processor
// time; the goal is ours at most 1.5 times the direct time (a ratio of at least 0.67).
// "differing pixels" counts the pixels of the first band whose channels differ by more
// than 8 between the two sides.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/benchmarks/CairoBenchSurface.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/benchmarks/PaintReplay.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {
namespace {

constexpr int kRows = 5000;
constexpr int kWidth = 320, kBandHeight = 4000;
constexpr double kElementPaintGoal = 1 / 1.5;

// The page's style sheet, given to the document as its user sheet.
constexpr const char* kRowsSheet =
        "body { margin: 0; background: #fafafa }"
        "ul { margin: 0; padding: 2px 8px 2px 28px; list-style: disc; color: #345 }"
        "li { margin: 2px 0; padding: 3px; border: 1px solid #8ab; border-radius: 5px; background: #eef2f8 }"
        "li.alert { background: #fbeeee; border-color: #c88; color: #a22 }"
        "img { display: block; width: 16px; height: 16px; border-radius: 3px }";

std::string RowsPage() {
    std::string page = "<!DOCTYPE html><ul>";
    for (int i = 0; i < kRows; ++i)
        page += i % 7 == 3 ? "<li class=alert><img src='#alert'>" : "<li><img src='#ok'>";
    return page + "</ul>";
}

// A 16 x 16 icon: a disc on a square, in the colours given, as PNG bytes.
std::vector<uint8_t> IconPng(double red, double green, double blue) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_arc(cr, 8, 8, 6, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> bytes;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<uint8_t>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

// The direct side's own decoding of the same PNG bytes.
cairo_surface_t* DecodePng(const std::vector<uint8_t>& bytes) {
    struct TReader {
        const std::vector<uint8_t>* bytes;
        size_t at = 0;
    } reader{&bytes};
    return cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<TReader*>(closure);
            if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
            std::copy_n(r->bytes->data() + r->at, length, data);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
}

// Paints the laid-out tree through the elements' Draw, parents before children, with the
// page moved up by top and clipped to the band. Bands are cut across the page, so an item
// whose border box lies wholly above or below the band paints nothing there (its marker
// beside it included) and is passed over with its subtree.
void PaintBand(TGlimmetDocument& document, float top) {
    const TGlimmetPosition band = MakePosition(0, 0, kWidth, kBandHeight);
    std::vector<TGlimmetRenderItem*> pending;
    if (document.RootRenderItem()) pending.push_back(document.RootRenderItem());
    while (!pending.empty()) {
        TGlimmetRenderItem* item = pending.back();
        pending.pop_back();
        if (item->Parent()) {
            const TGlimmetPosition box = item->GetBorderBoxPlacement();
            if (box.Bottom() - top < 0 || box.y - top > kBandHeight) continue;
        }
        if (item->Element()) item->Element()->Draw(nullptr, 0, -top, band, item);
        const auto& children = item->Children();
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

int BandCount(const TGlimmetDocument& document) {
    const TGlimmetRenderItem* root = document.RootRenderItem();
    const float height = root ? root->OuterHeight() : 0;
    return static_cast<int>(std::ceil(height / kBandHeight));
}

// One side's surface and document: the page laid out with a container of the given class.
template <class TContainer>
struct TPaintedPage {
    TGlimmetCairoCanvas canvas;
    std::unique_ptr<TContainer> container;
    std::unique_ptr<TGlimmetDocument> document;

    template <class... TArgs>
    TPaintedPage(const std::string& page, const std::map<std::string, std::vector<uint8_t>>& icons, TArgs&&... args)
        : container(std::make_unique<TContainer>(&canvas, std::forward<TArgs>(args)...)) {
        container->ViewportWidth = kWidth;
        for (const auto& [name, bytes] : icons) {
            rtl::TReadOnlyStream stream(bytes.data(), bytes.size());
            container->AddImage(name, stream);
        }
        document = TGlimmetDocument::CreateFromString(page, container.get(), "", kRowsSheet);
        document->Render(kWidth);
    }

    void Paint(cairo_t* cr, int bandIndex) {
        canvas.BeginPaint(cr);
        PaintBand(*document, static_cast<float>(bandIndex) * kBandHeight);
        canvas.EndPaint();
    }
};

// Pixels of two equal-sized ARGB32 surfaces whose channels differ by more than 8.
int64_t DifferingPixels(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
    const int stride = cairo_image_surface_get_stride(a);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    int64_t count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* ca = pa + y * stride + x * 4;
            const unsigned char* cb = pb + y * stride + x * 4;
            for (int c = 0; c < 4; ++c)
                if (std::abs(ca[c] - cb[c]) > 8) {
                    ++count;
                    break;
                }
        }
    return count;
}

void BM_PaintBlockRowsBesideCairo(benchmark::State& state) {
    RegisterLayoutClasses();
    RegisterEngineDecoders();
    const std::string page = RowsPage();
    const std::map<std::string, std::vector<uint8_t>> icons = {{"ok", IconPng(0.2, 0.6, 0.3)},
                                                              {"alert", IconPng(0.8, 0.2, 0.1)}};
    std::map<std::string, cairo_surface_t*> pictures;
    for (const auto& [name, bytes] : icons) pictures["#" + name] = DecodePng(bytes);

    TPaintedPage<TGlimmetNativeContainer> ours(page, icons);
    const int bands = BandCount(*ours.document);

    // The recording pass: the same page, painted once per band, keeping each band's records.
    TPaintedPage<bench::TRecordingNativeContainer> recorded(page, icons, pictures);
    std::vector<std::vector<bench::TPaintRecord>> bandRecords(bands);
    int64_t differing = 0;
    {
        bench::TBenchImage scratch(kWidth, kBandHeight), direct(kWidth, kBandHeight);
        for (int i = 0; i < bands; ++i) {
            recorded.container->Records.clear();
            recorded.Paint(scratch.Context(), i);
            bandRecords[i] = std::move(recorded.container->Records);
        }
        scratch.Clear();
        ours.Paint(scratch.Context(), 0);
        bench::Replay(direct.Context(), bandRecords[0]);
        differing = DifferingPixels(cairo_get_target(scratch.Context()), cairo_get_target(direct.Context()));
    }
    size_t records = 0;
    for (const auto& band : bandRecords) records += band.size();
    if (recorded.container->Unreplayable != 0 || records < 4 * static_cast<size_t>(kRows)) {
        const std::string error = "the recording pass kept " + std::to_string(records) + " records of " +
                                  std::to_string(bands) + " bands and " +
                                  std::to_string(recorded.container->Unreplayable) + " calls it cannot replay";
        state.SkipWithError(error.c_str());
    } else {
        bench::PaintBothWays(
            state, kWidth, kBandHeight, kElementPaintGoal,
            [&](cairo_t* cr) {
                for (int i = 0; i < bands; ++i) ours.Paint(cr, i);
            },
            [&](cairo_t* cr) {
                for (const auto& band : bandRecords) bench::Replay(cr, band);
            });
        state.counters["records"] = static_cast<double>(records);
        state.counters["differing pixels"] = static_cast<double>(differing);
    }
    for (const auto& entry : pictures) cairo_surface_destroy(entry.second);
}
BENCHMARK(BM_PaintBlockRowsBesideCairo)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace quenvail::html
