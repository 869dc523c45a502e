// Stand-ins for the canvas slots whose own files have not been written yet: each group below
// compiles only while its file is missing, so the canvas links and its core can be drawn and
// tested meanwhile. They answer nothing and draw nothing. This file goes once all are there.

#include "html/canvas/Glimmet.Canvas.Cairo.h"

namespace quenvail::html {

#if !__has_include("html/canvas/Glimmet.Canvas.Cairo.Paths.cpp")
void TGlimmetCairoCanvas::BeginPath() {}
void TGlimmetCairoCanvas::MoveTo(float, float) {}
void TGlimmetCairoCanvas::LineTo(float, float) {}
void TGlimmetCairoCanvas::CurveTo(float, float, float, float, float, float) {}
void TGlimmetCairoCanvas::ClosePath() {}
void TGlimmetCairoCanvas::FillPath(const TGlimmetWebColor&, bool) {}
void TGlimmetCairoCanvas::StrokePath(const TGlimmetWebColor&, float) {}
void TGlimmetCairoCanvas::FillAndStrokePath(const TGlimmetWebColor&, const TGlimmetWebColor&, bool, float) {}
void TGlimmetCairoCanvas::EndPath() {}
void TGlimmetCairoCanvas::ClipToPath(bool) {}
bool TGlimmetCairoCanvas::ReplayPath() { return false; }
void TGlimmetCairoCanvas::ReleasePath() {}
#endif

#if !__has_include("html/canvas/Glimmet.Canvas.Cairo.Gradients.cpp")
void TGlimmetCairoCanvas::FillLinearGradient(const TGlimmetBorderRadii&, const TGlimmetLinearGradientLayer&, float,
                                             float, float, float) {}
void TGlimmetCairoCanvas::FillRadialGradient(const TGlimmetBorderRadii&, const TGlimmetRadialGradientLayer&, float,
                                             float, float, float) {}
void TGlimmetCairoCanvas::FillConicGradient(const TGlimmetBorderRadii&, const TGlimmetConicGradientLayer&, float,
                                            float, float, float) {}
void TGlimmetCairoCanvas::FillPathLinearGradient(const TGlimmetLinearGradientLayer&, bool) {}
void TGlimmetCairoCanvas::FillPathRadialGradient(const TGlimmetRadialGradientLayer&, bool) {}
void TGlimmetCairoCanvas::StrokePathLinearGradient(const TGlimmetLinearGradientLayer&, float) {}
void TGlimmetCairoCanvas::StrokePathRadialGradient(const TGlimmetRadialGradientLayer&, float) {}
#endif

}  // namespace quenvail::html
