// The cairo canvas's other targets: surfaces, off-screen images and the bitmap target, and
// drawing surfaces.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "html/canvas/Glimmet.Canvas.Cairo.Geometry.h"
#include "html/canvas/Glimmet.Canvas.Cairo.Surface.h"
#include "html/canvas/Glimmet.Canvas.Cairo.h"

namespace quenvail::html {

using cairogeometry::AllFinite;

// Redirects the canvas to targets other than its normal one and brings it back afterwards. Surface
// and off-screen drawings are nested: BeginNested pushes the outer context, matrices, depths, size
// and scale onto nested_, and EndNested restores them and hands the finished target to the caller.
// The bitmap target is not nested but replaces the current drawing, and it outlives its context so
// that ReadPixels can copy it. Each begin needs its matching end, though ending an outer drawing
// also closes those begun inside it.
std::unique_ptr<TGlimmetSurface> TGlimmetCairoCanvas::CreateSurface(int32_t width, int32_t height) {
    return std::make_unique<TGlimmetCairoSurface>(width, height);
}

// ---- Nested drawings.

bool TGlimmetCairoCanvas::BeginNested(TNestedKind kind, cairo_surface_t* target, int32_t width, int32_t height) {
    // The caller's reference to target passes in here. Failure releases it, so callers just
    // return; success keeps it in the nested record until EndNested hands it back.
    cairo_t* cr = cairo_create(target);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(target);
        return false;
    }
    TNestedDrawing saved;
    saved.kind = kind;
    saved.target = target;
    saved.outerContext = cr_;
    saved.outerBaseMatrix = baseMatrix_;
    saved.outerTransform = transform_;
    saved.outerParked = transformParked_;
    saved.outerSavedStates = savedStateCount_;
    saved.outerSavedStateDepth = SavedStateDepth();
    saved.outerBaseDepth = baseDepth_;
    saved.outerWidth = width_;
    saved.outerHeight = height_;
    saved.outerScale = Scale();
    nested_.push_back(saved);

    MaskFloatExceptions();
    cr_ = cr;
    cairo_get_matrix(cr_, &baseMatrix_);
    width_ = width;
    height_ = height;
    // Layers already open belong to the outer drawing. With layerDepth_ at 2 on entry, the nested
    // base is 2 until EndNested puts the outer base back.
    baseDepth_ = layerDepth_;
    return true;
}

cairo_surface_t* TGlimmetCairoCanvas::EndNested() {
    if (nested_.empty()) return nullptr;
    // Has to run while cr_ and baseDepth_ are still the nested drawing's; after the restore below
    // it would work on the outer one.
    PopToBase();
    // Copied, not referenced, because pop_back destroys the record.
    const TNestedDrawing saved = nested_.back();
    nested_.pop_back();
    cairo_destroy(cr_);
    cairo_surface_flush(saved.target);
    cr_ = saved.outerContext;
    baseMatrix_ = saved.outerBaseMatrix;
    transform_ = saved.outerTransform;
    transformParked_ = saved.outerParked;
    savedStateCount_ = saved.outerSavedStates;
    SetSavedStateDepth(saved.outerSavedStateDepth);
    baseDepth_ = saved.outerBaseDepth;
    width_ = saved.outerWidth;
    height_ = saved.outerHeight;
    TGlimmetCanvas::SetScale(saved.outerScale);
    // Cleared here rather than in EndSurfaceDraw, so a surface drawing closed by force also makes
    // room for the next BeginSurfaceDraw.
    if (saved.kind == TNestedKind::nkSurface) drawnSurface_ = nullptr;
    RestoreFloatExceptions();
    // The record's reference is now the caller's to destroy.
    return saved.target;
}

cairo_surface_t* TGlimmetCairoCanvas::EndNestedOfKind(TNestedKind kind) {
    // Tested before anything is closed, so an end without its begin leaves other drawings
    // untouched, and the loop below is sure to find its kind before nested_ runs empty.
    const bool open = std::any_of(nested_.begin(), nested_.end(),
                                  [kind](const TNestedDrawing& drawing) { return drawing.kind == kind; });
    if (!open) return nullptr;
    // Drawings begun inside it and not ended go first; what they drew is dropped.
    while (nested_.back().kind != kind) cairo_surface_destroy(EndNested());
    return EndNested();
}

void TGlimmetCairoCanvas::EndAllNested() {
    while (!nested_.empty()) cairo_surface_destroy(EndNested());
}

// ---- Surfaces.

bool TGlimmetCairoCanvas::BeginSurfaceDraw(TGlimmetSurface& surface, float scale) {
    auto* cairoSurface = dynamic_cast<TGlimmetCairoSurface*>(&surface);
    if (drawnSurface_ != nullptr || cairoSurface == nullptr || cairoSurface->CairoSurface() == nullptr) return false;
    // BeginNested takes over a reference, so an extra one is added; the surface object keeps its
    // own.
    if (!BeginNested(TNestedKind::nkSurface, cairo_surface_reference(cairoSurface->CairoSurface()), surface.Width(),
                     surface.Height()))
        return false;
    // Set only after success, so a failed begin does not block later ones.
    drawnSurface_ = &surface;
    // Text on a surface that may be transparent needs grey antialiasing, never per subpixel:
    // the text system draws so on every target.
    TGlimmetCanvas::SetScale(scale);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, scale, scale);
    SetTransform(matrix);
    return true;
}

void TGlimmetCairoCanvas::EndSurfaceDraw() {
    cairo_surface_t* target = EndNestedOfKind(TNestedKind::nkSurface);
    if (target != nullptr) cairo_surface_destroy(target);
}

void TGlimmetCairoCanvas::Clear(const TGlimmetWebColor& colour) {
    // With an off-screen image begun inside the surface drawing, the innermost target is not the
    // surface, and nothing is cleared.
    if (drawnSurface_ == nullptr || nested_.empty() || nested_.back().kind != TNestedKind::nkSurface) return;
    // Every pixel inside the clip becomes the colour, alpha included.
    cairo_save(cr_);
    // With the default OVER operator a transparent colour would leave the old pixels in place.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    SetSourceColour(cr_, colour);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void TGlimmetCairoCanvas::DrawSurface(TGlimmetSurface& surface, float x, float y, float width, float height,
                                      float opacity) {
    auto* cairoSurface = dynamic_cast<TGlimmetCairoSurface*>(&surface);
    if (cr_ == nullptr || transformParked_ || cairoSurface == nullptr || cairoSurface->CairoSurface() == nullptr)
        return;
    if (!AllFinite({x, y, width, height}) || !(width > 0) || !(height > 0)) return;
    // NaN is caught first because clamp would let it through. An opacity of 1.5 becomes 1, and
    // -0.2 becomes 0, which draws nothing.
    const double alpha = std::isnan(opacity) ? 1.0 : std::clamp<double>(opacity, 0, 1);
    if (alpha <= 0) return;
    cairo_surface_t* source = cairoSurface->CairoSurface();
    // The surface being drawn into is copied first: it would be read while written.
    const bool self = &surface == drawnSurface_;
    if (self) {
        source = cairo_surface_create_similar_image(source, CAIRO_FORMAT_ARGB32, surface.Width(), surface.Height());
        cairo_t* copy = cairo_create(source);
        cairo_set_source_surface(copy, cairoSurface->CairoSurface(), 0, 0);
        cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
        cairo_paint(copy);
        cairo_destroy(copy);
    }
    PaintBitmap(source, SnapRect(x, y, width, height), CAIRO_FILTER_BILINEAR, alpha);
    // Only the copy is owned here; otherwise source is borrowed from the surface object.
    if (self) cairo_surface_destroy(source);
}

// ---- Off-screen images.

bool TGlimmetCairoCanvas::BeginOffscreen(int32_t width, int32_t height) {
    const bool open = std::any_of(nested_.begin(), nested_.end(), [](const TNestedDrawing& drawing) {
        return drawing.kind == TNestedKind::nkOffscreen;
    });
    // Widened before multiplying: 65536 x 65536 is 4294967296, which overflows 32 bits and could
    // slip under the limit.
    if (open || width <= 0 || height <= 0 || int64_t{width} * height > kMaxSurfacePixels) return false;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(target);
        return false;
    }
    if (!BeginNested(TNestedKind::nkOffscreen, target, width, height)) return false;
    // Drawn in the bitmap's pixels: the canvas scale is not applied (snapping still uses it).
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    SetTransform(identity);
    return true;
}

TGlimmetImageHandle TGlimmetCairoCanvas::EndOffscreen() {
    cairo_surface_t* target = EndNestedOfKind(TNestedKind::nkOffscreen);
    if (target == nullptr) return 0;
    // Size and stride come from the target itself, since width_ and height_ already describe the
    // outer drawing again.
    const TGlimmetImageHandle image =
        CreateImageFromPixels(cairo_image_surface_get_width(target), cairo_image_surface_get_height(target),
                              cairo_image_surface_get_data(target), cairo_image_surface_get_stride(target));
    cairo_surface_destroy(target);
    return image;
}

// ---- The bitmap target.

void TGlimmetCairoCanvas::BeginBitmapDraw(int32_t width, int32_t height, const TGlimmetWebColor& background) {
    // Both run before the size test, so a refused size still ends the earlier drawing and drops
    // the earlier bitmap.
    EndBitmapDraw();
    EndPaint();
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxSurfacePixels) return;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(target);
    // cairo_create on a failed surface gives a context carrying the same error, so this one test
    // covers both allocations.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(target);
        return;
    }
    bitmapTarget_ = target;
    bitmapActive_ = true;
    MaskFloatExceptions();
    cr_ = cr;
    cairo_get_matrix(cr_, &baseMatrix_);
    width_ = width;
    height_ = height;
    // Unlike BeginNested, there is no outer drawing to return to, so the counters start at zero
    // instead of being saved.
    savedStateCount_ = 0;
    SetSavedStateDepth(0);
    layerDepth_ = 0;
    baseDepth_ = 0;
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    SetTransform(identity);
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    SetSourceColour(cr_, background);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void TGlimmetCairoCanvas::EndBitmapTarget() {
    // Makes repeated calls harmless: EndBitmapDraw after ReadPixels finds the context already
    // gone.
    if (!bitmapActive_) return;
    // Nested drawings go first, as each end restores the context outside it; afterwards cr_ is the
    // bitmap's own, ready to be unwound and destroyed.
    EndAllNested();
    PopToBase();
    cairo_destroy(cr_);
    cr_ = nullptr;
    bitmapActive_ = false;
    transformParked_ = false;
    layerDepth_ = 0;
    baseDepth_ = 0;
    savedStateCount_ = 0;
    SetSavedStateDepth(0);
    // Cairo must finish pending drawing before ReadPixels reads the memory directly. The bitmap
    // itself stays alive for that.
    cairo_surface_flush(bitmapTarget_);
    RestoreFloatExceptions();
}

void TGlimmetCairoCanvas::EndBitmapDraw() {
    // Comes before the release because it still flushes bitmapTarget_.
    EndBitmapTarget();
    if (bitmapTarget_ != nullptr) cairo_surface_destroy(bitmapTarget_);
    bitmapTarget_ = nullptr;
}

bool TGlimmetCairoCanvas::ReadPixels(uint8_t*& pixels, int32_t& width, int32_t& height, int32_t& stride) {
    TGlimmetCanvas::ReadPixels(pixels, width, height, stride);
    if (bitmapTarget_ == nullptr) return false;
    // Everything drawn is in the bitmap once its drawing ends.
    EndBitmapTarget();
    width = cairo_image_surface_get_width(bitmapTarget_);
    height = cairo_image_surface_get_height(bitmapTarget_);
    // Rows are handed out without padding, so 100 pixels take 400 bytes. Cairo's own stride may be
    // larger, hence the copy row by row.
    stride = width * 4;
    const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
    // The caller owns this array and returns it through FreePixels, whose delete[] matches the
    // new[] here.
    pixels = new uint8_t[size];
    const uint8_t* from = cairo_image_surface_get_data(bitmapTarget_);
    const int32_t fromStride = cairo_image_surface_get_stride(bitmapTarget_);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(pixels + static_cast<size_t>(y) * static_cast<size_t>(stride),
                    from + static_cast<ptrdiff_t>(y) * fromStride, static_cast<size_t>(stride));
    return true;
}

void TGlimmetCairoCanvas::FreePixels(uint8_t* pixels) { delete[] pixels; }

}  // namespace quenvail::html
