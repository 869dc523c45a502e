#pragma once
// A laid-out page for the input tests: the layout harness's classes, the recording container
// with focusable fields, and points on the page named by element id or by a word of its text.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElText.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/FieldContainer.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html::inputtest {

struct InputPage {
    layouttest::LayoutClassesScope classes;
    testing::FieldContainer container;  // outlives the document
    std::unique_ptr<TGlimmetDocument> document;
    std::vector<TGlimmetPosition> redraw;

    TGlimmetElement* El(std::string_view id) const {
        TGlimmetElement* element = document->GetElementById(id);
        if (!element) throw std::runtime_error("no element " + std::string(id));
        return element;
    }
    TGlimmetPosition Box(std::string_view id) const {
        TGlimmetRenderItem* item = El(id)->FirstRenderItem();
        if (!item) throw std::runtime_error("no box for " + std::string(id));
        return item->GetBorderBoxPlacement();
    }
    // The centre of the element's border box.
    TGlimmetPoint Centre(std::string_view id) const {
        const TGlimmetPosition box = Box(id);
        return {box.x + box.width / 2, box.y + box.height / 2};
    }
    // The occurrence-th text run (0-based) whose text is the word.
    TGlimmetElText* Word(std::string_view word, int occurrence = 0) const {
        TGlimmetElText* found = nullptr;
        document->ForEachElement([&](TGlimmetElement* element) {
            auto* text = dynamic_cast<TGlimmetElText*>(element);
            if (!found && text && text->Text() == word && occurrence-- == 0) found = text;
        });
        if (!found) throw std::runtime_error("no word " + std::string(word));
        return found;
    }
    // The point before the character-th character of the word, half way down its line; each
    // character of the recording container is one advance wide.
    TGlimmetPoint InWord(std::string_view word, int character, int occurrence = 0) const {
        TGlimmetRenderItem* item = Word(word, occurrence)->FirstRenderItem();
        if (!item) throw std::runtime_error("no box for word " + std::string(word));
        const TGlimmetPosition box = item->GetPlacement();
        return {box.x + static_cast<float>(character) * container.Advance, box.y + box.height / 2};
    }

    bool Over(TGlimmetPoint p) { return document->OnMouseOver(redraw, p.x, p.y, p.x, p.y); }
    bool Down(TGlimmetPoint p, bool isDoubleClick = false) {
        return document->OnLButtonDown(redraw, isDoubleClick, p.x, p.y, p.x, p.y);
    }
    bool Up(TGlimmetPoint p) { return document->OnLButtonUp(redraw, p.x, p.y, p.x, p.y); }
    int32_t Start(TGlimmetPoint p) { return document->StartSelection(p.x, p.y, p.x, p.y); }
    bool Extend(TGlimmetPoint p) { return document->ExtendSelection(p.x, p.y, p.x, p.y); }
    size_t Count(std::string_view line) const {
        size_t n = 0;
        for (const std::string& logged : container.Log) n += logged.rfind(line, 0) == 0 ? 1 : 0;
        return n;
    }
};

// The page in standards mode, its CSS as the user sheet after one that takes the body's
// margin and sets 20-pixel lines, laid out at width.
inline std::unique_ptr<InputPage> MakeInputPage(std::string_view body, std::string_view css, float width = 400) {
    auto page = std::make_unique<InputPage>();
    const std::string html = "<!DOCTYPE html><html><body>" + std::string(body) + "</body></html>";
    page->document = TGlimmetDocument::CreateFromString(
        html, &page->container, "", "body { margin: 0 } * { line-height: 20px } p { margin: 0 } " + std::string(css));
    page->document->Render(width);
    return page;
}

}  // namespace quenvail::html::inputtest
