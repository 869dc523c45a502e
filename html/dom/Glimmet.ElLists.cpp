/*
 * Both lists work the same way: the type attribute is looked up in a small fixed table, a match
 * becomes a list-style-type property on the element's own style, then the align hint is added and
 * the base class finishes the job.
 */
#include "html/dom/Glimmet.ElLists.h"

#include <array>
#include <string>
#include <string_view>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.ElHints.h"

namespace quenvail::html {

namespace {

struct TListType {
    std::string_view type;
    std::string_view style;
};

// Case matters: a and A, i and I are different styles.
constexpr std::array<TListType, 5> kOrderedTypes = {{
    {"1", "decimal"},
    {"a", "lower-alpha"},
    {"A", "upper-alpha"},
    {"i", "lower-roman"},
    {"I", "upper-roman"},
}};

constexpr std::array<std::string_view, 3> kUnorderedTypes = {"disc", "circle", "square"};

}  // namespace

void TGlimmetElOl::ApplyAttributes() {
    const std::string type = GetAttribute("type", "");
    // A missing or unknown type matches no entry and adds no marker property, so type="b" leaves
    // the style alone.
    for (const TListType& entry : kOrderedTypes)
        if (type == entry.type) {
            WritableStyle().AddProperty(psid_list_style_type, entry.style, "", false);
            break;
        }
    AddAlignAttributeHint(*this);
    TGlimmetHtmlTag::ApplyAttributes();
}

void TGlimmetElUl::ApplyAttributes() {
    const std::string type = GetAttribute("type", "");
    for (const std::string_view name : kUnorderedTypes)
        if (SameTextAscii(type, name)) {
            // The table's spelling is stored, not the attribute's: type="SQUARE" adds square.
            WritableStyle().AddProperty(psid_list_style_type, name, "", false);
            break;
        }
    AddAlignAttributeHint(*this);
    TGlimmetHtmlTag::ApplyAttributes();
}

}  // namespace quenvail::html
