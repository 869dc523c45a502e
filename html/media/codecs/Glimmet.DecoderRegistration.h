#pragma once
// Hands the engine's own decoders to the canvas's loaders (Glimmet.ImageDecoders). The
// program calls this once at start-up, and so do tests that load pictures through a canvas.

namespace quenvail::html {

void RegisterEngineDecoders();

}  // namespace quenvail::html
