/*
 * Checks that a picture of packed, premultiplied pixels reaches GTK in the form each target
 * expects. One test turns it into a GdkPixbuf and reads the bytes back, where colours must have
 * been divided by alpha. The other draws it through cairo onto a blue surface, then makes a cairo
 * surface from it, where the premultiplied values stay as they are.
 */
#include "platform/widgets/Widgets.PixelsToGtk.h"

#include "platform/widgets/Widgets.Errors.h"

#include <gtest/gtest.h>

using namespace quenvail::widgets;

namespace {

// Opaque red, green at half alpha, fully transparent, and a dim premultiplied grey.
const TImagePixels kPicture{2, 2, {PackPixel(255, 255, 0, 0), PackPixel(128, 0, 128, 0), PackPixel(0, 0, 0, 0), PackPixel(51, 20, 20, 20)}};

TEST(PixelsToGtkTest, PixbufCarriesStraightAlpha) {
    GdkPixbuf* pixbuf = CreatePixbuf(kPicture);
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 2);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 2);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    const guchar* row0 = gdk_pixbuf_get_pixels(pixbuf);
    const guchar* row1 = row0 + gdk_pixbuf_get_rowstride(pixbuf);
    // Eight bytes are the row's two pixels as red, green, blue, alpha; half green comes back as
    // 128 * 255 / 128 = 255.
    EXPECT_EQ((std::vector<int>(row0, row0 + 8)), (std::vector<int>{255, 0, 0, 255, 0, 255, 0, 128}));
    // 20 * 255 / 51 = 100 exactly.
    EXPECT_EQ((std::vector<int>(row1, row1 + 8)), (std::vector<int>{0, 0, 0, 0, 100, 100, 100, 51}));
    g_object_unref(pixbuf);
    EXPECT_THROW(CreatePixbuf(TImagePixels{}), EWidgetError);
}

TEST(PixelsToGtkTest, DrawingBlendsThePictureAtItsPlace) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0, 0, 1);  // opaque blue background
    cairo_paint(cr);
    DrawPixels(cr, kPicture, 1, 1);
    cairo_destroy(cr);
    // Pixels are read straight from memory below, so cairo must finish pending drawing first.
    cairo_surface_flush(target);
    const auto* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    // The stride counts bytes, so the row is found before the cast to 32-bit pixels.
    auto at = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(data + y * stride)[x]; };
    EXPECT_EQ(at(0, 0), PackPixel(255, 0, 0, 255)) << "outside the picture";
    EXPECT_EQ(at(1, 1), PackPixel(255, 255, 0, 0)) << "opaque red covers";
    EXPECT_EQ(at(1, 2), PackPixel(255, 0, 0, 255)) << "transparent keeps the background";
    // Half green over blue: green 128, blue 255 * (1 - 128/255) = 127.
    EXPECT_EQ(PixelGreen(at(2, 1)), 128);
    EXPECT_EQ(PixelBlue(at(2, 1)), 127);
    cairo_surface_destroy(target);

    cairo_surface_t* surface = CreateCairoSurface(kPicture);
    EXPECT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32);
    // Index 1 is the half green, whose green must stay 128, not 255.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface))[1], kPicture.Pixels[1]);
    cairo_surface_destroy(surface);
}

}  // namespace
