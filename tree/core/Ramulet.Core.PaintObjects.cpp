// The tree's painting objects: the button style kept by the renderer, and the default node
// height raised to the font's line height.

#include <cmath>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

void TBaseRamulTree::SetButtonStyle(TRTButtonStyle value) {
    renderer_.ButtonStyle = value;
    RepaintUnlessLoading();
}

void TBaseRamulTree::AutoScale() {
    if (!host_.HasWindow() || !options_->AutoOptions().Contains(TRTAutoOption::toAutoChangeScale)) return;
    AssignCanvasFont(drawingCanvas_, font_);
    const html::TGlimmetTextLayoutResult measured = drawingCanvas_.MeasureText("Tg", html::InitTextFormat(), 0, 0);
    const auto lineHeight = static_cast<uint32_t>(std::ceil(std::max(0.0f, measured.Height)));
    if (defaultNodeHeight_ < lineHeight) SetDefaultNodeHeight(lineHeight);
}

}  // namespace quenvail::tree
