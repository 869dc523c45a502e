#pragma once
// An inline svg element's subtree written back as SVG markup for the SVG renderer.

#include <string>
#include <string_view>

namespace quenvail::html {

class TGlimmetElement;

// The element and its subtree: styled elements as tags with their attributes (values with
// var() substituted) and, where no attribute of the name exists, the declared fill, stroke,
// stroke-width, fill-opacity, stroke-opacity and fill-rule; other elements as their shown
// text. Values and text are escaped; an element whose tag name is empty or no XML name, and
// a style element, is left out whole, and so is an attribute whose name is no XML name.
std::string WriteSvgMarkup(const TGlimmetElement& element);
// Quotes, ampersands and angle brackets as entity references; characters XML does not allow
// are dropped and ill-formed UTF-8 becomes U+FFFD.
std::string EscapeSvgText(std::string_view text);
// Gives markup that names no namespace the SVG one, once, on its first svg start tag
// (followed by '>', '/' or a blank).
void InsertSvgNamespace(std::string& markup);

}  // namespace quenvail::html
