#pragma once
// The HTML view that windows embed (the status line, dialogs, message boxes, pop-ups): the
// view control with its source text as Lines.

#include <string>
#include <vector>

#include "html/controls/Glimmet.HtmlView.Base.h"

namespace quenvail::html {

class TGlimmetHtmlView : public TGlimmetHtmlViewBase {
public:
    const std::vector<std::string>& Lines() const { return Core().Lines; }
    // Takes a copy and loads it, also when it is the same text (which scrolls to the top).
    void SetLines(const std::vector<std::string>& lines);
};

}  // namespace quenvail::html
