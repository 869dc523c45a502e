// Feeds any bytes to the cairo canvas's picture loaders (the registered still-picture loader
// through LoadImageFromStream, and LoadSvgImage) and draws what loads stretched, tiled and as
// a mask at sizes the input chooses, on a small surface. A hostile picture may cost only a
// missing image: no crash, no sanitizer report, the layer stack back where it was.
//
// Input: a six-byte header, then the picture's bytes.
//   0  bit 0: SVG text (else a picture stream); bits 1..2: the drawing scale
//   1  drawn width, 2  drawn height (see FuzzSize: quarter pixels or a special value)
//   3  tile width, 4  tile height
//   5  where the drawing and the tiles' origin lie: the low nibble moves right, the high one
//      down (negative at 8 and above)

#include <cstddef>
#include <cstdint>

#include "html/canvas/fuzz/CanvasFuzzSupport.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.Streams.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail;
using namespace quenvail::html;
using canvasfuzz::FuzzSize;

QUENVAIL_FUZZ_SETUP(CanvasImageFuzz) { RegisterEngineDecoders(); }

QUENVAIL_FUZZ_TARGET(CanvasImageFuzz) {
    rtl::TByteReader reader(std::span<const uint8_t>(data, size));
    const uint8_t flags = reader.U8();
    const float width = FuzzSize(reader.U8()), height = FuzzSize(reader.U8());
    const float tileWidth = FuzzSize(reader.U8()), tileHeight = FuzzSize(reader.U8());
    const uint8_t place = reader.U8();
    if (reader.Failed()) return 0;
    const std::span<const uint8_t> picture = reader.Rest();
    const auto offset = [](int nibble) { return static_cast<float>(nibble < 8 ? nibble * 3 : (8 - nibble) * 7); };
    const float x = offset(place & 15), y = offset(place >> 4);

    static TGlimmetCairoCanvas* canvas = new TGlimmetCairoCanvas();  // lives as long as the process
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
    cairo_t* cr = cairo_create(surface);
    canvas->SetScale(canvasfuzz::FuzzScale(flags >> 1));
    canvas->SetSize(48, 48);
    canvas->BeginPaint(cr);
    TGlimmetImageHandle image = 0;
    if (flags & 1) {
        image = canvas->LoadSvgImage(picture);
    } else {
        rtl::TReadOnlyStream stream(picture.data(), picture.size());
        image = canvas->LoadImageFromStream(stream);
    }
    if (image != 0) {
        canvasfuzz::DrawBalanced(*canvas, [&] {
            canvas->DrawImage(image, x, y, width, height);
            canvas->DrawImageTiled(image, x, y, tileWidth, tileHeight, 0, 0, 48, 48);
            canvas->PushImageMask(image, x, y, width, height);
            canvas->FillRect({200, 40, 40, 255}, 0, 0, 48, 48);
            canvas->PopMask();
        });
        float w = 0, h = 0, ratio = 0;
        canvas->GetImageSize(image, w, h);
        canvasfuzz::Require(w >= 0 && h >= 0, "a negative image size");
        (void)canvas->GetImageAspectRatio(image, ratio);
        canvas->FreeImage(image);
    }
    canvas->EndPaint();
    canvasfuzz::Require(cairo_status(cr) == CAIRO_STATUS_SUCCESS, "the caller's context is in error");
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
