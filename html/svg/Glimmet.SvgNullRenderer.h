#pragma once
// A renderer whose drawing operations do nothing: for code that walks a document for its
// geometry alone (clip outlines) and for loading and resolving without drawing. A subclass
// overrides the operations it wants to see.

#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

class TGlimmetSvgNullRenderer : public TGlimmetSvgRendererBase {
public:
    void MoveTo(float, float) override {}
    void LineTo(float, float) override {}
    void CurveTo(float, float, float, float, float, float) override {}
    void ClosePath() override {}
    void SaveState() override {}
    void RestoreState() override {}
    void SetTransform(const TGlimmetMatrix&) override {}
    void DrawPath(const TGlimmetSvgState&) override {}
    void PushOpacity(float) override {}
    void PopOpacity() override {}
    void ClipToPath(bool) override {}
    void PushMask(std::string_view, float, float, float, float) override {}
    void PopMask() override {}
    float MeasureText(std::string_view, const TGlimmetSvgState&) override { return 0; }
};

}  // namespace quenvail::html
