#pragma once
// The hints an element's attributes give, as text: a document built with a master sheet
// that declares nothing, so that the element's declared style holds its hints alone, and
// the same text for a declaration list, to compare the two.

#include <memory>
#include <string>
#include <string_view>

#include "html/css/tests/StyleStoredText.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/RecordingContainer.h"

namespace quenvail::html::testing {

// A master sheet with no declaration for any real element.
inline constexpr std::string_view kEmptyMaster = "x-none { color: red }";

inline std::unique_ptr<TGlimmetDocument> LoadWithoutMaster(RecordingContainer& container, std::string_view html) {
    // No quirks: their master rule would give table cells a font size.
    return TGlimmetDocument::CreateFromString("<!DOCTYPE html>" + std::string(html), &container, kEmptyMaster, "");
}

// The declared style of the element with id x; "(none)" when there is no such element.
inline std::string HintsOf(TGlimmetDocument& document, std::string_view id = "x") {
    const auto* element = dynamic_cast<const TGlimmetHtmlTag*>(document.GetElementById(id));
    return element ? styletest::Stored(element->Style()) : "(none)";
}

inline std::string Declared(std::string_view declarations) {
    TGlimmetStyle style;
    style.AddDeclarations(declarations, "");
    return styletest::Stored(style);
}

}  // namespace quenvail::html::testing
