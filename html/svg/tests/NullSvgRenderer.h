#pragma once
// A renderer whose drawing operations do nothing, for code that loads and resolves documents
// without drawing (the loading benchmark, the fuzz targets).

#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html::test {

class NullSvgRenderer : public TGlimmetSvgRendererBase {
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

}  // namespace quenvail::html::test
