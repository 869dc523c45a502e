// Form control classes by tag and input type.

#include "html/dom/Glimmet.FormElements.h"

#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.ElButtons.h"
#include "html/dom/Glimmet.ElRange.h"

namespace quenvail::html {

namespace {

// Picks a control class by comparing the tag name and, for input alone, the value that InputType
// finds among the attributes. Each match builds a new element for the given document.
std::string_view InputType(const TGlimmetHtmlAttributes& attributes) {
    // The first type attribute wins: with radio followed by range the input is a radio. The view
    // points into the attribute list and must not outlive it.
    for (const TGlimmetHtmlAttribute& attribute : attributes)
        if (EqualsLowerAscii(attribute.name, "type")) return attribute.value;
    // Without a type the empty view equals none of the names compared later, so a plain input ends
    // at the last nullptr, as type "text" does.
    return {};
}

}  // namespace

std::unique_ptr<TGlimmetElement> MakeFormElement(TGlimmetDocument* document, std::string_view tagName,
                                                 const TGlimmetHtmlAttributes& attributes) {
    const auto is = [](std::string_view text, std::string_view name) { return EqualsLowerAscii(text, name); };
    if (is(tagName, "label")) return std::make_unique<TGlimmetElLabel>(document);
    if (is(tagName, "button")) return std::make_unique<TGlimmetElButton>(document);
    if (is(tagName, "progress")) return std::make_unique<TGlimmetElProgress>(document);
    if (is(tagName, "meter")) return std::make_unique<TGlimmetElMeter>(document);
    if (!is(tagName, "input")) return nullptr;
    const std::string_view type = InputType(attributes);
    if (is(type, "checkbox")) return std::make_unique<TGlimmetElCheckbox>(document);
    if (is(type, "radio")) return std::make_unique<TGlimmetElRadio>(document);
    if (is(type, "submit") || is(type, "button") || is(type, "reset"))
        return std::make_unique<TGlimmetElInputButton>(document);
    if (is(type, "range")) return std::make_unique<TGlimmetElRange>(document);
    return nullptr;
}

}  // namespace quenvail::html
