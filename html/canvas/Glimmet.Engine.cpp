// The engine's canvas class and the per-thread shared canvas.

#include "html/canvas/Glimmet.Engine.h"

#include "html/canvas/Glimmet.Canvas.Cairo.h"

namespace quenvail::html {
namespace {

// Each thread sees only its own; the thread's end frees it.
thread_local std::unique_ptr<TGlimmetCanvas> threadCanvas;

}  // namespace

std::unique_ptr<TGlimmetCanvas> CreateDefaultCanvas() { return std::make_unique<TGlimmetCairoCanvas>(); }

TGlimmetCanvas& GetThreadCanvas() {
    if (!threadCanvas) threadCanvas = CreateDefaultCanvas();
    return *threadCanvas;
}

void FreeThreadCanvas() { threadCanvas.reset(); }

}  // namespace quenvail::html
