/*
 * Decodes PNG bytes into packed premultiplied words and resamples such pictures. cairo pulls the
 * bytes through a callback that moves a cursor over the caller's span; its rows are then copied
 * into the result and the surface is released. Scaling works on the decoded words alone, without
 * cairo.
 */
#include "platform/widgets/Widgets.Pixels.h"

#include "platform/rtl/Rtl.Resources.h"
#include "platform/widgets/Widgets.Errors.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quenvail::widgets {

namespace {

struct TPngReader {
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

// Called repeatedly by cairo for the next length bytes. A request past the end fails without
// moving position, so truncated data ends as a read error; position never exceeds the size, so the
// subtraction can't wrap.
cairo_status_t ReadPngBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<TPngReader*>(closure);
    if (reader->bytes.size() - reader->position < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->position, length);
    reader->position += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

TImagePixels DecodePng(std::span<const uint8_t> bytes) {
    // cairo's PNG reader premultiplies with the rounding documented in the header.
    TPngReader reader{bytes, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPngBytes, &reader);
    // cairo returns a surface object even when decoding fails, so failure shows in the status, not
    // as a null pointer, and the error surface is destroyed too.
    const cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw EWidgetError(std::string("Cannot decode PNG picture: ") + cairo_status_to_string(status));
    }
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    TImagePixels result;
    result.Width = cairo_image_surface_get_width(surface);
    result.Height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    result.Pixels.resize(static_cast<size_t>(result.Width) * static_cast<size_t>(result.Height));
    // The reader gives ARGB32 for pictures with alpha and RGB24 (alpha byte undefined)
    // for opaque ones.
    const bool opaque = format == CAIRO_FORMAT_RGB24;
    // The copy below reads 32-bit words and would misread another format. An exception wouldn't
    // free the raw surface pointer, hence the destroy before the throw.
    if (!opaque && format != CAIRO_FORMAT_ARGB32) {
        cairo_surface_destroy(surface);
        throw EWidgetError("Cannot decode PNG picture: unexpected pixel format");
    }
    for (int32_t y = 0; y < result.Height; ++y) {
        // cairo's stride is in bytes and may include padding, while result rows lie exactly Width
        // words apart.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        uint32_t* out = result.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(result.Width);
        for (int32_t x = 0; x < result.Width; ++x) out[x] = opaque ? (row[x] | 0xFF000000u) : row[x];
    }
    cairo_surface_destroy(surface);
    return result;
}

TImagePixels LoadPngResource(std::string_view name) { return DecodePng(rtl::FindResource(name)); }

TImagePixels ScalePixels(const TImagePixels& source, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) throw EWidgetError("A picture's size must be above 0");
    if (source.Empty()) throw EWidgetError("Cannot resample an empty picture");
    if (width == source.Width && height == source.Height) return source;
    TImagePixels result{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
    // Box filter in source coordinates: target pixel (x, y) covers the source rectangle
    // [x * sw / w, (x + 1) * sw / w) and likewise vertically, weighted by overlap.
    const double sx = static_cast<double>(source.Width) / width;
    const double sy = static_cast<double>(source.Height) / height;
    for (int32_t y = 0; y < height; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int32_t x = 0; x < width; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double sum[4] = {0, 0, 0, 0};
            double area = 0;
            // Starts at the first source row touched; the bound by source.Height keeps At inside
            // the picture if y1 rounds to just above it.
            for (int32_t py = static_cast<int32_t>(y0); py < std::min<double>(y1, source.Height); ++py) {
                const double wy = std::min<double>(py + 1, y1) - std::max<double>(py, y0);
                if (wy <= 0) continue;
                for (int32_t px = static_cast<int32_t>(x0); px < std::min<double>(x1, source.Width); ++px) {
                    const double wx = std::min<double>(px + 1, x1) - std::max<double>(px, x0);
                    if (wx <= 0) continue;
                    const double w = wx * wy;
                    const uint32_t p = source.At(px, py);
                    // Averaging premultiplied channels means a fully transparent pixel lowers the
                    // alpha without tinting the colour.
                    sum[0] += w * PixelAlpha(p);
                    sum[1] += w * PixelRed(p);
                    sum[2] += w * PixelGreen(p);
                    sum[3] += w * PixelBlue(p);
                    area += w;
                }
            }
            // Divides by the overlap actually summed, then rounds to nearest: equal parts of 255
            // and 0 give 127.5 + 0.5, so 128.
            auto channel = [&](int i) { return static_cast<uint8_t>(std::min(255.0, sum[i] / area + 0.5)); };
            result.Pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                PackPixel(channel(0), channel(1), channel(2), channel(3));
        }
    }
    return result;
}

}  // namespace quenvail::widgets
