// Rows and cells: their own hints, the alignment a cell takes from its row or its kind,
// and what a cell reads from its nearest table.

#include <string>
#include <typeinfo>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.ElHints.h"
#include "html/dom/Glimmet.ElTable.h"

namespace quenvail::html {

namespace {

// The table class is final: comparing exact types answers what a dynamic_cast would, without
// the cast's walk through each ancestor's class hierarchy (every cell asks at each pass).
const TGlimmetElTable* NearestTable(const TGlimmetElement* element) {
    for (const TGlimmetElement* up = element->Parent(); up; up = up->Parent())
        if (typeid(*up) == typeid(TGlimmetElTable)) return static_cast<const TGlimmetElTable*>(up);
    return nullptr;
}

void AddVerticalAlignHint(TGlimmetHtmlTag& element) {
    const std::string_view valign = element.AttributeValue("valign");
    if (!valign.empty()) element.AddTextHint(psid_vertical_align, valign);
}

}  // namespace

void TGlimmetElTr::ApplyAttributes() {
    const std::string_view height = AttributeValue("height");
    if (!height.empty()) SetLengthHint(psid_height, height);
    AddAlignAttributeHint(*this);
    AddVerticalAlignHint(*this);
    AddColorHint(*this, "bgcolor", psid_background_color);
    TGlimmetHtmlTag::ApplyAttributes();
}

void TGlimmetElTd::ApplyAttributes() {
    const std::string_view width = AttributeValue("width");
    if (!width.empty()) SetNonZeroLengthHint(psid_width, width);
    const std::string_view height = AttributeValue("height");
    if (!height.empty()) SetNonZeroLengthHint(psid_height, height);
    const std::string_view background = AttributeValue("background");
    if (!background.empty())
        WritableStyle().AddProperty(psid_background_image, "url('" + std::string(background) + "')", "", false);
    AddColorHint(*this, "bgcolor", psid_background_color);

    std::string_view align = AttributeValue("align");
    std::string parentAlign;
    if (align.empty() && Parent()) {
        parentAlign = Parent()->GetAttribute("align", "");
        align = parentAlign;
    }
    if (!align.empty())
        SetAlignHint(align);
    else
        AddFixedHint(*this, psid_text_align, GetTag() == psid_th ? "center" : "left");
    AddVerticalAlignHint(*this);

    if (const TGlimmetElTable* table = NearestTable(this)) {
        if (!table->CellPadding.empty()) SetIntegerPxHint(psid_padding, table->CellPadding);
        if (table->Border == "0")
            AddFixedHint(*this, psid_border_style, "none");
        else if (!table->Border.empty())
            AddFixedHint(*this, psid_border_style, "inset");
        if (table->Rules == "all") {
            AddFixedHint(*this, psid_border, "1px solid");
        } else if (table->Rules == "rows") {
            AddFixedHint(*this, psid_border_top, "1px solid");
            AddFixedHint(*this, psid_border_bottom, "1px solid");
        } else if (table->Rules == "cols") {
            AddFixedHint(*this, psid_border_left, "1px solid");
            AddFixedHint(*this, psid_border_right, "1px solid");
        }
    }
    TGlimmetHtmlTag::ApplyAttributes();
}

}  // namespace quenvail::html
