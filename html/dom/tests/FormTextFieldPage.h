#pragma once
// A text field on a page under a native container whose canvas gives every code point an
// advance of 10 px and logs the field's drawing with its colours; the field's box is placed
// by hand (content box at (20, 30), its ancestors at 0). Fonts of 10 px have lines of 12 px
// (the recording canvas's metrics); the fields' line height is 16 px.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/canvas/tests/RecordingCanvas.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "html/dom/Glimmet.FieldText.h"
#include "html/dom/Glimmet.TextClipboard.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html::testing {

class FieldCanvas : public canvastest::TRecordingCanvas {
public:
    std::vector<std::string> drawn;

    float MeasureText(std::string_view text, TGlimmetFont) override { return 10.0f * CharCount(text); }
    void FillRoundRect(const TGlimmetBorderRadii& r, const TGlimmetWebColor& c, float x, float y, float w,
                       float h) override {
        drawn.push_back("FillRoundRect " + Colour(c) + " " + Box(x, y, w, h) + " r" + Number(r.topLeftX));
    }
    void FillRect(const TGlimmetWebColor& c, float x, float y, float w, float h) override {
        drawn.push_back("FillRect " + Colour(c) + " " + Box(x, y, w, h));
    }
    void DrawText(std::string_view text, TGlimmetFont, const TGlimmetWebColor& c, float x, float y, float w,
                  float h) override {
        drawn.push_back("DrawText '" + std::string(text) + "' " + Colour(c) + " " + Box(x, y, w, h));
    }
    void DrawLine(const TGlimmetWebColor& c, uint8_t, float x1, float y1, float x2, float y2, float) override {
        drawn.push_back("DrawLine " + Colour(c) + " " + Box(x1, y1, x2, y2));
    }
    void PushClip(const TGlimmetPosition& box, const TGlimmetBorderRadii&) override {
        drawn.push_back("PushClip " + Box(box.x, box.y, box.width, box.height));
    }

protected:
    void DoSaveState() override { drawn.push_back("SaveState"); }
    void DoRestoreState() override { drawn.push_back("RestoreState"); }

private:
    static std::string Number(float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
        return text;
    }
    static std::string Box(float x, float y, float w, float h) {
        return Number(x) + "," + Number(y) + " " + Number(w) + "x" + Number(h);
    }
    static std::string Colour(const TGlimmetWebColor& c) {
        return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
    }
};

class StringClipboard : public TGlimmetTextClipboard {
public:
    std::string text;
    std::string GetText() override { return text; }
    void SetText(const std::string& value) override { text = value; }
};

// One page with the field of id f; the field is laid out at (20, 30) with the given size.
struct FieldPage {
    FieldCanvas canvas;
    TGlimmetNativeContainer container{&canvas};
    StringClipboard clipboard;
    std::unique_ptr<TGlimmetDocument> document;
    TGlimmetElTextBase* field = nullptr;
    TGlimmetRenderItem* item = nullptr;  // the field's box in the document's render tree

    explicit FieldPage(const std::string& html, float width = 100, float height = 16,
                       const std::string& css = "input, textarea { font-size: 10px; line-height: 16px }") {
        document = TGlimmetDocument::CreateFromString(html, &container, "", css);
        document->Clipboard = &clipboard;
        field = dynamic_cast<TGlimmetElTextBase*>(document->GetElementById("f"));
        if (!field) return;
        item = field->FirstRenderItem();
        if (!item) return;
        item->Pos = MakePosition(20, 30, width, height);
        item->Paddings = {2, 2, 2, 2};
    }
    FieldPage(const FieldPage&) = delete;
    FieldPage& operator=(const FieldPage&) = delete;

    // Keys with the widget set's shift bits.
    bool Key(TGlimmetFieldKey key, uint32_t shift = 0) { return field->OnKeyDown(static_cast<uint16_t>(key), shift); }
    void Type(std::string_view text) {
        for (size_t i = 0; i < text.size(); i = static_cast<size_t>(NextCharPos(text, static_cast<int32_t>(i))))
            field->OnChar(text.substr(i, NextCharPos(text, static_cast<int32_t>(i)) - i));
    }
    // A press at the local point (relative to the content box).
    bool Press(float x, float y) {
        document->PressX = 20 + x;
        document->PressY = 30 + y;
        return field->OnLButtonDown();
    }
    bool Drag(float x, float y) { return field->OnMouseMove(20 + x, 30 + y); }
};

}  // namespace quenvail::html::testing
