#pragma once
// Which canvas class the engine makes, and one shared canvas per thread for the controls
// and bitmaps that do not keep a canvas of their own.

#include <memory>

#include "html/canvas/Glimmet.Canvas.h"

namespace quenvail::html {

// A new canvas of the engine's drawing class; the caller owns it.
[[nodiscard]] std::unique_ptr<TGlimmetCanvas> CreateDefaultCanvas();
// The calling thread's shared canvas, made on first use; it lives until FreeThreadCanvas on
// that thread or the thread's end.
TGlimmetCanvas& GetThreadCanvas();
// Frees the calling thread's shared canvas (nothing when it has none).
void FreeThreadCanvas();

}  // namespace quenvail::html
