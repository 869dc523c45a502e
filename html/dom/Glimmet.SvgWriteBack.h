#pragma once
// An inline svg element's subtree written back as SVG markup for the SVG renderer.

#include <string>
#include <string_view>

namespace quenvail::html {

class TGlimmetElement;

// The element and its subtree: styled elements as tags with their attributes (values with
// var() substituted) and, where no attribute of the name exists, the declared fill, stroke,
// stroke-width, fill-opacity, stroke-opacity and fill-rule; other elements as their shown
// text. Values and text are escaped; an element without a tag name, and a style element,
// is left out whole.
std::string WriteSvgMarkup(const TGlimmetElement& element);
// Quotes, ampersands and angle brackets as entity references.
std::string EscapeSvgText(std::string_view text);
// Gives markup that names no namespace the SVG one, once, on its first svg start tag
// (followed by '>', '/' or a blank).
void InsertSvgNamespace(std::string& markup);

}  // namespace quenvail::html
