// The cairo canvas's images: loading, bitmaps from pixels, SVG documents, drawing stretched
// and tiled, and masks made from images.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "html/base/Glimmet.ScopeExit.h"
#include "html/canvas/Glimmet.Canvas.Cairo.Geometry.h"
#include "html/canvas/Glimmet.Canvas.Cairo.Images.h"
#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html {
namespace {

using cairogeometry::AllFinite;

// Shorter files cannot hold a picture of any format the pixel loader knows (SVG text can be
// shorter).
constexpr int64_t kMinImageFileBytes = 12;

bool HasSvgExtension(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string extension = fileName.substr(dot);
    for (char& c : extension) c = rtl::AsciiLower(c);
    return extension == ".svg";
}

// An image pixel size as a whole number of pixels (ties to even), 0 for what is no size.
int32_t RoundedSize(float size) {
    if (!std::isfinite(size) || size <= 0) return 0;
    return static_cast<int32_t>(std::min<double>(std::nearbyint(size), INT32_MAX));
}

// A sweep of the bitmap over the snapped rectangle: pattern space is the bitmap's pixels.
void PlaceOver(cairo_pattern_t* pattern, double bitmapWidth, double bitmapHeight, double left, double top,
               double width, double height) {
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, bitmapWidth / width, bitmapHeight / height);
    cairo_matrix_translate(&m, -left, -top);
    cairo_pattern_set_matrix(pattern, &m);
}

}  // namespace

TCairoImage* TGlimmetCairoCanvas::FindImage(TGlimmetImageHandle image) const {
    const auto found = images_.find(image);
    return found == images_.end() ? nullptr : found->second.get();
}

TGlimmetImageHandle TGlimmetCairoCanvas::AddImage(std::unique_ptr<TCairoImage> image) {
    const TGlimmetImageHandle handle = ++lastImage_;
    images_.emplace(handle, std::move(image));
    return handle;
}

// ---- Loading.

TGlimmetImageHandle TGlimmetCairoCanvas::LoadImage(const std::string& fileName) {
    try {
        rtl::TFileStream file(fileName, rtl::TFileStream::TMode::fmOpenRead);
        const int64_t size = file.Size();
        const bool svg = HasSvgExtension(fileName);
        if (size < (svg ? 1 : kMinImageFileBytes) || size > kMaxImageFileBytes) return 0;
        if (!svg) return LoadImageFromStream(file);
        std::vector<uint8_t> text(static_cast<size_t>(size));
        file.ReadBuffer(text.data(), text.size());
        return LoadSvgImage(text);
    } catch (const rtl::Exception&) {
        // A missing, unreadable or shrinking file is shown as no picture.
        return 0;
    }
}

TGlimmetImageHandle TGlimmetCairoCanvas::LoadSvgImage(std::span<const uint8_t> data) {
    if (data.empty()) return 0;
    auto image = std::make_unique<TCairoImage>();
    image->svg = std::make_unique<TGlimmetSvgCanvasRenderer>(*this);
    float width = 0, height = 0;
    if (!image->svg->LoadFromBuffer(data.data(), static_cast<int64_t>(data.size()), width, height)) return 0;
    image->width = RoundedSize(width);
    image->height = RoundedSize(height);
    image->noIntrinsicSize = !image->svg->GetHasIntrinsicSize();
    image->aspectRatio = image->svg->AspectRatio();
    return AddImage(std::move(image));
}

TGlimmetImageHandle TGlimmetCairoCanvas::CreateImageFromPixels(int32_t width, int32_t height, const uint8_t* pixels,
                                                               int32_t stride) {
    // Every size is checked in 64 bits against the pixel cap and the caller's rows before
    // anything is allocated.
    if (pixels == nullptr || width <= 0 || height <= 0) return 0;
    const int64_t rowBytes = int64_t{width} * 4;
    if (int64_t{width} * height > kMaxSurfacePixels || stride < rowBytes) return 0;
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) != rowBytes) return 0;
    cairo_surface_t* bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    auto image = std::make_unique<TCairoImage>();
    image->bitmap = bitmap;
    if (cairo_surface_status(bitmap) != CAIRO_STATUS_SUCCESS) return 0;
    // cairo's ARGB32 is a native-endian 32-bit word: B, G, R, A bytes on little-endian
    // machines, the layout the canvas takes.
    uint8_t* to = cairo_image_surface_get_data(bitmap);
    const int32_t toStride = cairo_image_surface_get_stride(bitmap);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(to + static_cast<ptrdiff_t>(y) * toStride, pixels + static_cast<ptrdiff_t>(y) * stride,
                    static_cast<size_t>(rowBytes));
    cairo_surface_mark_dirty(bitmap);
    image->width = width;
    image->height = height;
    return AddImage(std::move(image));
}

void TGlimmetCairoCanvas::FreeImage(TGlimmetImageHandle image) { images_.erase(image); }

void TGlimmetCairoCanvas::GetImageSize(TGlimmetImageHandle image, float& width, float& height) {
    const TCairoImage* found = FindImage(image);
    width = found == nullptr ? 0.0f : static_cast<float>(found->width);
    height = found == nullptr ? 0.0f : static_cast<float>(found->height);
}

bool TGlimmetCairoCanvas::GetImageAspectRatio(TGlimmetImageHandle image, float& ratio) {
    const TCairoImage* found = FindImage(image);
    ratio = 0;
    if (found == nullptr || !found->noIntrinsicSize) return false;
    ratio = found->aspectRatio;
    return true;
}

void* TGlimmetCairoCanvas::GetImageObject(TGlimmetImageHandle image) {
    const TCairoImage* found = FindImage(image);
    // As the base class, so that callers may cast the answer back to it.
    return found == nullptr ? nullptr : static_cast<TGlimmetSvgRendererBase*>(found->svg.get());
}

// ---- Drawing.

void TGlimmetCairoCanvas::PaintBitmap(cairo_surface_t* bitmap, const TCairoSnappedRect& rect, cairo_filter_t filter,
                                      double alpha) {
    const double width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (!(width > 0) || !(height > 0)) return;
    cairo_new_path(cr_);
    if (!AddSafeRectangle(rect.left, rect.top, rect.right, rect.bottom, 1)) return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(bitmap);
    PlaceOver(pattern, cairo_image_surface_get_width(bitmap), cairo_image_surface_get_height(bitmap), rect.left,
              rect.top, width, height);
    cairo_pattern_set_filter(pattern, filter);
    // The edge pixels reach to the rectangle's edges instead of fading into transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr_, pattern);
    if (alpha >= 1) {
        cairo_fill(cr_);
    } else {
        cairo_save(cr_);
        cairo_clip(cr_);
        cairo_paint_with_alpha(cr_, alpha);
        cairo_restore(cr_);
    }
    cairo_pattern_destroy(pattern);
}

void TGlimmetCairoCanvas::DrawImage(TGlimmetImageHandle image, float x, float y, float width, float height) {
    TCairoImage* found = FindImage(image);
    if (found == nullptr || cr_ == nullptr || transformParked_) return;
    if (!AllFinite({x, y, width, height}) || !(width > 0) || !(height > 0)) return;
    if (found->svg != nullptr) {
        found->svg->Render(x, y, width, height);
        return;
    }
    PaintBitmap(found->bitmap, SnapRect(x, y, width, height), CAIRO_FILTER_GOOD, 1);
}

void TGlimmetCairoCanvas::DrawImageTiled(TGlimmetImageHandle image, float originX, float originY, float tileWidth,
                                         float tileHeight, float areaX, float areaY, float areaWidth,
                                         float areaHeight) {
    const TCairoImage* found = FindImage(image);
    if (found == nullptr || cr_ == nullptr) return;
    if (found->svg != nullptr) {
        TGlimmetCanvas::DrawImageTiled(image, originX, originY, tileWidth, tileHeight, areaX, areaY, areaWidth,
                                       areaHeight);
        return;
    }
    if (transformParked_ || !AllFinite({originX, originY, tileWidth, tileHeight, areaX, areaY, areaWidth, areaHeight}))
        return;
    if (!(tileWidth > 0) || !(tileHeight > 0) || !(areaWidth > 0) || !(areaHeight > 0)) return;
    // One fill of the area with the bitmap repeating, a tile corner at the origin.
    const TCairoSnappedRect area = SnapRect(areaX, areaY, areaWidth, areaHeight);
    cairo_new_path(cr_);
    if (!AddSafeRectangle(area.left, area.top, area.right, area.bottom, 1)) return;
    // The repeat is anchored at a tile corner next to the visible part of the area: cairo
    // cannot place a bitmap whose origin lies millions of pixels away and fails for good.
    const cairogeometry::TUserBox visible = cairogeometry::VisibleBox(cr_, 0);
    const double anchorX = std::clamp(visible.left, area.left, area.right);
    const double anchorY = std::clamp(visible.top, area.top, area.bottom);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(found->bitmap);
    PlaceOver(pattern, found->width, found->height, TileGridStart(anchorX, originX, tileWidth),
              TileGridStart(anchorY, originY, tileHeight), tileWidth, tileHeight);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr_, pattern);
    cairo_fill(cr_);
    cairo_pattern_destroy(pattern);
}

// ---- Image masks.

void TGlimmetCairoCanvas::PushImageMask(TGlimmetImageHandle image, float x, float y, float width, float height) {
    // The placeholder keeps the pops matched whatever happens below.
    const int32_t entry = layerDepth_;
    RecordLayer({});
    const TCairoImage* found = FindImage(image);
    if (cr_ == nullptr || entry >= kMaxLayerEntries || found == nullptr || found->bitmap == nullptr) return;
    if (!AllFinite({x, y, width, height}) || !(width > 0) || !(height > 0)) return;
    // The coverage of each pixel is its red byte (of the premultiplied pixel).
    const int32_t w = found->width, h = found->height;
    cairo_surface_t* coverage = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    const TOnScopeExit freeCoverage([&] { cairo_surface_destroy(coverage); });
    if (cairo_surface_status(coverage) != CAIRO_STATUS_SUCCESS) return;
    cairo_surface_flush(found->bitmap);
    const uint8_t* from = cairo_image_surface_get_data(found->bitmap);
    const int32_t fromStride = cairo_image_surface_get_stride(found->bitmap);
    uint8_t* to = cairo_image_surface_get_data(coverage);
    const int32_t toStride = cairo_image_surface_get_stride(coverage);
    for (int32_t row = 0; row < h; ++row) {
        const auto* pixel = reinterpret_cast<const uint32_t*>(from + static_cast<ptrdiff_t>(row) * fromStride);
        uint8_t* out = to + static_cast<ptrdiff_t>(row) * toStride;
        for (int32_t col = 0; col < w; ++col) out[col] = static_cast<uint8_t>(pixel[col] >> 16);
    }
    cairo_surface_mark_dirty(coverage);
    // cairo cannot place a bitmap millions of pixels away and fails for good; one wholly off
    // the visible area shows only its padded edge, the same from next to it.
    const cairogeometry::TUserBox visible = cairogeometry::VisibleBox(cr_, 0);
    cairo_pattern_t* mask = cairo_pattern_create_for_surface(coverage);
    PlaceOver(mask, w, h, cairogeometry::PaddedStart(x, width, w, visible.left, visible.right),
              cairogeometry::PaddedStart(y, height, h, visible.top, visible.bottom), width, height);
    cairo_pattern_set_extend(mask, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(mask, CAIRO_FILTER_BILINEAR);
    cairo_push_group(cr_);
    layers_[static_cast<size_t>(entry)] = {TLayerKind::lkLayer, true, 1, CAIRO_OPERATOR_OVER, mask};
}

}  // namespace quenvail::html
