// The off-screen bitmap: sizing for the device scale, drawing and copying out.

#include "html/canvas/Glimmet.Bitmap.h"

#include <cmath>

#include "html/canvas/Glimmet.Engine.h"

namespace quenvail::html {

namespace {

// Keeps a surface of the needed size, binds a drawing canvas to it and copies the pixels out.
// BeginScaledDraw turns a logical area into pixels, calls SetSize and goes on through
// BeginDrawClear to BeginDraw, which does the binding. The target bound in drawing_ marks a
// drawing in progress: until EndDraw clears it, a further begin returns nullptr.
float ScaleOrOne(float scale) {
    return scale >= TGlimmetBitmap::kMinScale && scale <= TGlimmetBitmap::kMaxScale ? scale : 1.0f;
}

}  // namespace

TGlimmetBitmap::TGlimmetBitmap(TGlimmetCanvas* canvas) : canvas_(canvas != nullptr ? canvas : &GetThreadCanvas()) {}

// Ends an open drawing while the surface still exists. The canvas is not owned and must still be
// alive then.
TGlimmetBitmap::~TGlimmetBitmap() { EndDraw(); }

void TGlimmetBitmap::SetSize(int32_t width, int32_t height) {
    if (surface_ && surface_->Width() == width && surface_->Height() == height) return;
    EndDraw();
    // Frees the old surface before the new one is made, so both never take memory together.
    surface_.reset();
    surface_ = canvas_->NewSurface(width, height);
}

TGlimmetDrawingCanvas* TGlimmetBitmap::BeginDraw() {
    if (Drawing() || !surface_ || !(Scale > 0)) return nullptr;
    if (!canvas_->BeginSurfaceDraw(*surface_, Scale)) return nullptr;
    // The drawing canvas gets its size in logical units: 300 pixels at scale 1.5 are 200 wide.
    drawing_.SetTargetEx(canvas_, static_cast<float>(surface_->Width()) / Scale,
                         static_cast<float>(surface_->Height()) / Scale, Scale);
    return &drawing_;
}

TGlimmetDrawingCanvas* TGlimmetBitmap::BeginDrawClear(const TGlimmetWebColor& colour) {
    TGlimmetDrawingCanvas* drawing = BeginDraw();
    if (drawing != nullptr) canvas_->Clear(colour);
    return drawing;
}

TGlimmetDrawingCanvas* TGlimmetBitmap::BeginScaledDraw(TGlimmetPaintTarget target, float width, float height,
                                                       const TGlimmetWebColor& colour, float userScale) {
    if (Drawing()) return nullptr;
    const double device = ScaleOrOne(canvas_->GetDeviceScale(target));
    // Ties to even (the default rounding mode): 151.5 gives 152, 154.5 gives 154.
    const double pixelWidth = std::nearbyint(width * device), pixelHeight = std::nearbyint(height * device);
    // Written as a negation so that NaN sizes are refused too.
    if (!(pixelWidth >= 1 && pixelHeight >= 1)) return nullptr;
    if (pixelWidth * pixelHeight > static_cast<double>(TGlimmetCanvas::kMaxSurfacePixels)) return nullptr;
    SetSize(static_cast<int32_t>(pixelWidth), static_cast<int32_t>(pixelHeight));
    // Scale changes only while the drawing begins. The user scale enlarges the content, not the
    // surface: device 1.5 and user 2 draw at 3.
    const float saved = Scale;
    Scale = static_cast<float>(device) * ScaleOrOne(userScale);
    TGlimmetDrawingCanvas* drawing = BeginDrawClear(colour);
    Scale = saved;
    return drawing;
}

void TGlimmetBitmap::EndDraw() {
    if (!Drawing()) return;
    drawing_.ClearTarget();
    canvas_->EndSurfaceDraw();
}

void TGlimmetBitmap::BlitToDC(TGlimmetPaintTarget target, int32_t x, int32_t y, int32_t width, int32_t height,
                              bool opaque) {
    if (surface_) surface_->DrawTo(target, x, y, width, height, opaque);
}

void TGlimmetBitmap::EndDrawToDC(TGlimmetPaintTarget target, int32_t x, int32_t y, int32_t width, int32_t height,
                                 bool opaque) {
    EndDraw();
    BlitToDC(target, x, y, width, height, opaque);
}

void TGlimmetBitmap::DrawToCanvas(TGlimmetCanvas& canvas, float x, float y, float width, float height,
                                  float opacity) {
    if (surface_) canvas.DrawSurface(*surface_, x, y, width, height, opacity);
}

}  // namespace quenvail::html
