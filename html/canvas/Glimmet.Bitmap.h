#pragma once
// An off-screen 32-bit surface of an engine canvas with a drawing canvas of its own: sized
// for a window area at its device scale, drawn into, then copied to a window one device pixel
// to one, or drawn onto another canvas. The tree control paints through one; the paint box
// buffers through one.

#include <cstdint>
#include <memory>

#include "html/canvas/Glimmet.Canvas.h"
#include "html/canvas/Glimmet.DrawingCanvas.h"

namespace quenvail::html {

class TGlimmetBitmap {
public:
    // Device and user scales outside this range count as 1.
    static constexpr float kMinScale = 0.1f, kMaxScale = 16.0f;

    // nullptr: the calling thread's shared canvas.
    explicit TGlimmetBitmap(TGlimmetCanvas* canvas = nullptr);
    ~TGlimmetBitmap();
    TGlimmetBitmap(const TGlimmetBitmap&) = delete;
    TGlimmetBitmap& operator=(const TGlimmetBitmap&) = delete;

    TGlimmetCanvas& Canvas() const { return *canvas_; }
    TGlimmetDrawingCanvas& DrawingCanvas() { return drawing_; }
    // The device scale a drawing into the surface uses.
    float Scale = 1.0f;

    // Keeps a surface of exactly that size; else ends a drawing and makes a new surface
    // (none for a side below 1 or more pixels than a canvas allows).
    void SetSize(int32_t width, int32_t height);
    // The bound drawing canvas; nullptr while a drawing is in progress, without a surface or
    // when the engine canvas cannot draw into it.
    TGlimmetDrawingCanvas* BeginDraw();
    TGlimmetDrawingCanvas* BeginDrawClear(const TGlimmetWebColor& colour);
    // Sizes the surface for a window area of logical width x height at the target's device
    // scale (rounded to even on ties) and begins a drawing cleared to the colour, with the
    // user scale on top of the device scale; nullptr when nothing can be drawn.
    TGlimmetDrawingCanvas* BeginScaledDraw(TGlimmetPaintTarget target, float width, float height,
                                           const TGlimmetWebColor& colour, float userScale);
    void EndDraw();
    // Copies the whole surface into the rectangle of the target (blended unless opaque).
    void BlitToDC(TGlimmetPaintTarget target, int32_t x, int32_t y, int32_t width, int32_t height, bool opaque);
    void EndDrawToDC(TGlimmetPaintTarget target, int32_t x, int32_t y, int32_t width, int32_t height, bool opaque);
    void DrawToCanvas(TGlimmetCanvas& canvas, float x, float y, float width, float height, float opacity);

    // The surface's pixels and geometry; nullptr and 0 without a surface.
    uint8_t* Bits() const { return surface_ ? surface_->Pixels() : nullptr; }
    int32_t Stride() const { return surface_ ? surface_->Stride() : 0; }
    int32_t Width() const { return surface_ ? surface_->Width() : 0; }
    int32_t Height() const { return surface_ ? surface_->Height() : 0; }

private:
    bool Drawing() const { return drawing_.Target != nullptr; }

    TGlimmetCanvas* canvas_;
    std::unique_ptr<TGlimmetSurface> surface_;
    // Declared after the surface: it is unbound and freed first.
    TGlimmetDrawingCanvas drawing_;
};

}  // namespace quenvail::html
