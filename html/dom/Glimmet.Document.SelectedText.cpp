// The selection as text for the clipboard, and the measures that map a pointer's x to a byte
// of a text run.

#include <algorithm>
#include <string>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/Glimmet.ElText.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

// One text run's part of the clipboard text.
void AppendRun(std::string& text, const TGlimmetElement& element, int32_t start, int32_t end) {
    const std::string shown = element.GetDisplayText();
    const TGlimmetElement* parent = element.Parent();
    const uint8_t whiteSpace = parent ? parent->Css().whiteSpace : kWhiteSpaceNormal;
    if (element.IsCollapsibleSpace()) {
        if (whiteSpace == kWhiteSpacePre || whiteSpace == kWhiteSpacePreWrap) {
            text += shown;
        } else if (whiteSpace == kWhiteSpacePreLine && shown.find('\n') != std::string::npos) {
            if (!text.empty() && text.back() == ' ') text.pop_back();
            text += '\n';
        } else if (!text.empty() && text.back() != ' ' && text.back() != '\n') {
            text += ' ';
        }
        return;
    }
    const auto length = static_cast<int32_t>(shown.size());
    if (start == 0 && end >= length) {
        element.CollectText(text);  // the source text, as it was written
        return;
    }
    // Offsets kept from an earlier layout may lie past a text that changed since.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    text.append(shown, static_cast<size_t>(start), static_cast<size_t>(end - start));
}

}  // namespace

std::string TGlimmetDocument::GetSelectedText() const {
    std::string text;
    const TGlimmetElement* lastBlock = nullptr;
    bool hadBlock = false;
    size_t breaks = 0;
    for (const auto& slot : elements_) {
        const TGlimmetElement* element = slot.get();
        if (!element) continue;
        if (element->IsBreak() && !text.empty()) {
            ++breaks;
            continue;
        }
        int32_t start = 0, end = 0;
        if (!element->IsText() || !GetSelectionRange(element, start, end)) continue;
        text.append(breaks, '\n');
        breaks = 0;
        const TGlimmetElement* block = NearestBlockAncestor(element);
        if (hadBlock && block != lastBlock && !text.empty() && text.back() != '\n') text += '\n';
        lastBlock = block;
        hadBlock = true;
        AppendRun(text, *element, start, end);
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

int32_t TGlimmetDocument::TextOffsetAt(const TGlimmetElement* element, float x) const {
    if (!element || !container_) return 0;
    const TGlimmetRenderItem* item = element->FirstRenderItem();
    const TGlimmetElement* parent = element->Parent();
    if (!item || !parent || !parent->Css().font) return 0;
    return container_->TextIndexAtX(element->GetDisplayText(), parent->Css().font, x - ScrollOffsetOf(item));
}

float TGlimmetDocument::ScrollOffsetOf(const TGlimmetRenderItem* item) {
    float offset = 0;
    for (; item; item = item->Parent()) offset += item->Pos.x - (item->ScrollView ? item->ScrollView->ScrollX() : 0);
    return offset;
}

TGlimmetElement* TGlimmetDocument::NearestBlockAncestor(const TGlimmetElement* element) {
    for (TGlimmetElement* e = element ? element->Parent() : nullptr; e; e = e->Parent())
        if (e->IsBlockLevel()) return e;
    return nullptr;
}

bool TGlimmetDocument::IsAnonymousOrPseudo(const TGlimmetElement* element) {
    if (!element) return false;
    // A cell the table fix-up made carries a tag name but goes with the next restyle too.
    if (element->AnonymousTableBox) return true;
    const int32_t tag = element->GetTag();
    return tag == kNoStringId || tag == psid__tag_before || tag == psid__tag_after;
}

}  // namespace quenvail::html
