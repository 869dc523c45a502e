#pragma once
// The element factory's choice among the form control classes.

#include <memory>
#include <string_view>

#include "html/dom/Glimmet.HtmlTokenizer.h"

namespace quenvail::html {

class TGlimmetDocument;
class TGlimmetElement;

// The form control class for a tag (label, button, progress, meter, and input by its type,
// any case); nullptr for any other tag or input type.
std::unique_ptr<TGlimmetElement> MakeFormElement(TGlimmetDocument* document, std::string_view tagName,
                                                 const TGlimmetHtmlAttributes& attributes);

}  // namespace quenvail::html
