#include "html/css/Glimmet.CssProperties.h"

namespace quenvail::html {

void TGlimmetCssProperties::Compute(TGlimmetCssProperties&, TGlimmetElement*, TGlimmetDocument*) {}

}  // namespace quenvail::html
