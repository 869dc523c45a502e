#pragma once
// Short makers of the lengths the layout tests size tracks and cells with.

#include "html/base/Glimmet.CssLength.h"

namespace quenvail::html::lengthtest {

inline const TGlimmetCssLength kAuto = MakePredefinedLength(0);
inline TGlimmetCssLength Px(float v) { return MakeCssLength(TGlimmetCssUnits::cssUnitsPx, v); }
inline TGlimmetCssLength Pct(float v) { return MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, v); }

}  // namespace quenvail::html::lengthtest
