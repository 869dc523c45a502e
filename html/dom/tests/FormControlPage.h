#pragma once
// Form controls on a page under a view's native container whose canvas records every shape
// with its colour, placed by hand in render items of their own (no layout runs).

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/canvas/tests/RecordingCanvas.h"
#include "html/dom/Glimmet.Document.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html::formtest {

// One line per shape: its name, "r,g,b", then its numbers (a round rectangle gives its
// top-left horizontal radius, a polyline its points and line width).
class ShapeCanvas : public canvastest::TRecordingCanvas {
public:
    std::vector<std::string> shapes;

    void FillRoundRect(const TGlimmetBorderRadii& r, const TGlimmetWebColor& c, float x, float y, float w,
                       float h) override {
        Add("FillRoundRect", c, {x, y, w, h, r.topLeftX});
    }
    void FillEllipse(const TGlimmetWebColor& c, float x, float y, float w, float h) override {
        Add("FillEllipse", c, {x, y, w, h});
    }
    void DrawPolyline(std::span<const float> points, const TGlimmetWebColor& c, float lw) override {
        std::vector<float> numbers(points.begin(), points.end());
        numbers.push_back(lw);
        Add("DrawPolyline", c, numbers);
    }
    void DrawText(std::string_view text, TGlimmetFont, const TGlimmetWebColor& c, float x, float y, float w,
                  float h) override {
        Add("DrawText " + std::string(text), c, {x, y, w, h});
    }
    void FillPath(const TGlimmetWebColor& c, bool) override { Add("FillPath", c, {}); }
    void FillRect(const TGlimmetWebColor& c, float x, float y, float w, float h) override {
        Add("FillRect", c, {x, y, w, h});
    }
    void DrawBorders(const TGlimmetBorders&, const TGlimmetPosition& box, bool) override {
        shapes.push_back("DrawBorders " + Numbers({box.x, box.y, box.width, box.height}));
    }
    static std::string Numbers(const std::vector<float>& numbers) {
        std::string text;
        for (float n : numbers) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(n));
            if (!text.empty()) text += ' ';
            text += buffer;
        }
        return text;
    }

private:
    void Add(const std::string& name, const TGlimmetWebColor& c, const std::vector<float>& numbers) {
        std::string line = name + " " + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
                           std::to_string(c.blue);
        if (!numbers.empty()) line += " " + Numbers(numbers);
        shapes.push_back(line);
    }
};

// A page under a native container on a shape canvas.
struct ControlPage {
    ShapeCanvas canvas;
    TGlimmetNativeContainer container{&canvas};
    std::unique_ptr<TGlimmetDocument> document;
    std::vector<std::unique_ptr<TGlimmetRenderItem>> items;

    explicit ControlPage(std::string_view html) {
        document = TGlimmetDocument::CreateFromString(html, &container, "", "");
    }

    template <typename T>
    T* Get(std::string_view id) {
        return dynamic_cast<T*>(document->GetElementById(id));
    }

    // A box of its own for the element, registered with it as its only render item.
    TGlimmetRenderItem* Place(TGlimmetElement* element, float x, float y, float w, float h) {
        auto item = std::make_unique<TGlimmetRenderItem>(element);
        item->Pos = MakePosition(x, y, w, h);
        element->ClearRenderItems();
        element->AddRenderItem(item.get());
        items.push_back(std::move(item));
        return items.back().get();
    }

    // The shapes the element draws in the box (x, y, w, h), drawn at the offset (0, 0).
    std::vector<std::string> Shapes(TGlimmetElement* element, float x, float y, float w, float h,
                                    const TGlimmetPosition& clip = {}) {
        TGlimmetRenderItem* item = Place(element, x, y, w, h);
        canvas.shapes.clear();
        element->Draw(nullptr, 0, 0, clip, item);
        return canvas.shapes;
    }
};

}  // namespace quenvail::html::formtest
