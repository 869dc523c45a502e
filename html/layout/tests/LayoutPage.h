#pragma once
// A page laid out with the layout classes installed: HTML text and its CSS (as the user
// sheet) loaded on the recording container and laid out at a width; boxes are
// read back as border boxes in document coordinates.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html::layouttest {

// Installs the layout classes for one scope and puts the plain items back afterwards.
class LayoutClassesScope {
public:
    LayoutClassesScope() { RegisterLayoutClasses(); }
    ~LayoutClassesScope() {
        SetRenderItemFactory(nullptr);
        SetRenderClass(TGlimmetRenderClassSlot::BlockContext, nullptr);
        SetRenderClass(TGlimmetRenderClassSlot::InlineContext, nullptr);
        SetRenderClass(TGlimmetRenderClassSlot::Image, nullptr);
        SetRenderClass(TGlimmetRenderClassSlot::Grid, nullptr);
    }
};

struct LayoutPage {
    LayoutClassesScope classes;
    testing::RecordingContainer container;  // outlives the document
    std::unique_ptr<TGlimmetDocument> document;

    TGlimmetElement* Element(std::string_view id) const {
        TGlimmetElement* element = document->GetElementById(id);
        if (!element) throw std::runtime_error("no element " + std::string(id));
        return element;
    }
    TGlimmetRenderItem& Item(std::string_view id) const {
        TGlimmetRenderItem* item = Element(id)->FirstRenderItem();
        if (!item) throw std::runtime_error("no box for " + std::string(id));
        return *item;
    }
    TGlimmetPosition Box(std::string_view id) const { return Item(id).GetBorderBoxPlacement(); }
};

// depth divs, each inside the one before, around the inner markup.
inline std::string NestedDivs(int depth, std::string_view inner) {
    std::string body;
    for (int i = 0; i < depth; ++i) body += "<div>";
    return body + std::string(inner);
}

// The page in standards mode with the body's margin taken away, laid out at width.
inline std::unique_ptr<LayoutPage> LayOut(std::string_view body, std::string_view css, float width = 500) {
    auto page = std::make_unique<LayoutPage>();
    const std::string html = "<!DOCTYPE html><html><body>" + std::string(body) + "</body></html>";
    page->document =
        TGlimmetDocument::CreateFromString(html, &page->container, "", "body { margin: 0 } " + std::string(css));
    page->document->Render(width);
    return page;
}

struct BoxCase {
    const char* name;
    const char* body;
    const char* css;
    const char* id;
    float x, y, width, height;  // the border box in document coordinates
};

// Lays each case's page out (its CSS after the shared sheet) and checks the box.
inline void ExpectBoxes(const std::vector<BoxCase>& cases, std::string_view sharedCss = "") {
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " #" + c.id);
        auto page = LayOut(c.body, std::string(sharedCss) + " " + c.css);
        const TGlimmetPosition box = page->Box(c.id);
        EXPECT_FLOAT_EQ(box.x, c.x);
        EXPECT_FLOAT_EQ(box.y, c.y);
        EXPECT_FLOAT_EQ(box.width, c.width);
        EXPECT_FLOAT_EQ(box.height, c.height);
    }
}

}  // namespace quenvail::html::layouttest
