#pragma once
// What the computation steps share: the element's declared-value getters and the colour
// read that turns currentcolor into the element's color.

#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

// The colour getter with inheritance; a currentcolor answer becomes the element's color.
// field names the parent's computed colour (a member pointer or a function of the record).
template <typename TField>
TGlimmetWebColor GetColorOrCurrent(const TGlimmetCssProperties& properties, const TGlimmetHtmlTag& element,
                                   int32_t id, bool inherited, const TGlimmetWebColor& defaultColor, TField field) {
    const TGlimmetWebColor color = element.GetColorProperty(id, inherited, defaultColor, field);
    return color.isCurrentColor ? properties.color : color;
}

}  // namespace quenvail::html
