// The HTML view that windows embed.

#include "html/controls/Glimmet.HtmlView.h"

namespace quenvail::html {

void TGlimmetHtmlView::SetLines(const std::vector<std::string>& lines) { Core().SetLines(lines); }

}  // namespace quenvail::html
