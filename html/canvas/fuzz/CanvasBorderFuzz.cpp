// Feeds arbitrary border records to the cairo canvas's DrawBorders: any widths, styles
// (including codes past the ten), colours, radii and boxes, at a chosen scale and under a
// chosen matrix, with the layer stack nearly full or not. No crash, no sanitizer report, the
// layer stack back where it was.
//
// Input (44 bytes, more are ignored):
//   0  bits 0..1: the drawing scale; bit 2: the layer stack nearly full; bit 3: a rotation
//   1..4    the box: x, y, width, height (FuzzSize each)
//   5..24   four sides (left, top, right, bottom): width (FuzzSize), style, red, green, blue
//   25..32  the eight radii (FuzzSize each)
//   33      alpha of every side (each side's red byte's low bit makes it opaque instead)

#include <cstddef>
#include <cstdint>

#include "html/canvas/fuzz/CanvasFuzzSupport.h"
#include "platform/rtl/Rtl.ByteReader.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail;
using namespace quenvail::html;
using canvasfuzz::FuzzSize;

QUENVAIL_FUZZ_TARGET(CanvasBorderFuzz) {
    rtl::TByteReader reader(std::span<const uint8_t>(data, size));
    const uint8_t flags = reader.U8();
    TGlimmetPosition box;
    box.x = FuzzSize(reader.U8());
    box.y = FuzzSize(reader.U8());
    box.width = FuzzSize(reader.U8());
    box.height = FuzzSize(reader.U8());
    TGlimmetBorders borders;
    for (TGlimmetBorderSide* side : {&borders.left, &borders.top, &borders.right, &borders.bottom}) {
        side->width = FuzzSize(reader.U8());
        side->style = reader.U8();
        side->color = {reader.U8(), reader.U8(), reader.U8(), 255};
    }
    TGlimmetBorderRadii& r = borders.radii;
    for (float* radius : {&r.topLeftX, &r.topLeftY, &r.topRightX, &r.topRightY, &r.bottomRightX, &r.bottomRightY,
                          &r.bottomLeftX, &r.bottomLeftY})
        *radius = FuzzSize(reader.U8());
    const uint8_t alpha = reader.U8();
    if (reader.Failed()) return 0;
    for (TGlimmetBorderSide* side : {&borders.left, &borders.top, &borders.right, &borders.bottom})
        if ((side->color.red & 1) == 0) side->color.alpha = alpha;

    static TGlimmetCairoCanvas* canvas = new TGlimmetCairoCanvas();  // lives as long as the process
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(surface);
    canvas->SetScale(canvasfuzz::FuzzScale(flags));
    canvas->SetSize(64, 64);
    canvas->BeginPaint(cr);
    // Near the stack's limit the wedge clips become placeholders part way through.
    const int fill = (flags & 4) != 0 ? TGlimmetCairoCanvas::kMaxLayerEntries - 3 : 0;
    for (int i = 0; i < fill; ++i) canvas->PushOpacity(1);
    canvasfuzz::DrawBalanced(*canvas, [&] {
        if ((flags & 8) != 0) canvas->SetMatrix(0.8f, 0.6f, -0.6f, 0.8f, 20, 0);
        canvas->DrawBorders(borders, box, false);
    });
    for (int i = 0; i < fill; ++i) canvas->PopOpacity();
    canvas->EndPaint();
    canvasfuzz::Require(cairo_status(cr) == CAIRO_STATUS_SUCCESS, "the caller's context is in error");
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
