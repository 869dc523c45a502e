#pragma once
// A renderer for tests that draws nothing and records every drawing operation as one text
// line, numbers written locale-free in their shortest exact form, so a test compares what a
// document turns into with a list of lines.

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html::test {

// Shortest text that reads back as the same float ("0.1", "-4.3711388e-08", "24").
inline std::string FloatText(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// "#RRGGBBAA"; "currentColor" for the marker.
inline std::string ColorText(const TGlimmetWebColor& colour) {
    if (colour.isCurrentColor) return "currentColor";
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (uint8_t byte : {colour.red, colour.green, colour.blue, colour.alpha}) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

class RecordingSvgRenderer : public TGlimmetSvgRendererBase {
public:
    std::vector<std::string> Lines;
    // What MeasureText answers per byte of text, times the font size.
    float AdvancePerByte = 0.5f;

    void MoveTo(float x, float y) override { Record("MoveTo", {x, y}); }
    void LineTo(float x, float y) override { Record("LineTo", {x, y}); }
    void CurveTo(float x1, float y1, float x2, float y2, float x, float y) override {
        Record("CurveTo", {x1, y1, x2, y2, x, y});
    }
    void ClosePath() override { Lines.emplace_back("ClosePath"); }
    void SaveState() override { Lines.emplace_back("SaveState"); }
    void RestoreState() override { Lines.emplace_back("RestoreState"); }
    void SetTransform(const TGlimmetMatrix& m) override { Record("SetTransform", {m.a, m.b, m.c, m.d, m.e, m.f}); }
    void DrawPath(const TGlimmetSvgState& state) override { Lines.push_back("DrawPath " + PaintText(state)); }
    void PushOpacity(float opacity) override { Record("PushOpacity", {opacity}); }
    void PopOpacity() override { Lines.emplace_back("PopOpacity"); }
    void ClipToPath(bool evenOdd) override { Lines.emplace_back(evenOdd ? "ClipToPath evenodd" : "ClipToPath nonzero"); }
    void PushMask(std::string_view href, float x, float y, float width, float height) override {
        Record("PushMask " + std::string(href), {x, y, width, height});
    }
    void PopMask() override { Lines.emplace_back("PopMask"); }
    void DrawText(std::string_view text, const TGlimmetSvgState& state, float x, float y) override {
        Record("DrawText \"" + std::string(text) + "\"", {x, y});
        Lines.back() += " " + PaintText(state);
    }
    float MeasureText(std::string_view text, const TGlimmetSvgState& state) override {
        return float(double(text.size()) * AdvancePerByte * state.FontSize);
    }
    void DrawImage(std::string_view href, float x, float y, float width, float height) override {
        Record("DrawImage " + std::string(href), {x, y, width, height});
    }

    // The paint of a state as "fill=... stroke=... width=..."; none for paint that is off.
    static std::string PaintText(const TGlimmetSvgState& state) {
        std::string fill = !state.HasFill                  ? "none"
                           : !state.FillServerId.empty()   ? "url(#" + state.FillServerId + ")"
                                                           : ColorText(state.FillColor);
        std::string stroke = !state.HasStroke                ? "none"
                             : !state.StrokeServerId.empty() ? "url(#" + state.StrokeServerId + ")"
                                                             : ColorText(state.StrokeColor);
        return "fill=" + fill + " stroke=" + stroke + " width=" + FloatText(state.StrokeWidth);
    }

private:
    void Record(std::string name, std::initializer_list<float> numbers) {
        for (float number : numbers) name += " " + FloatText(number);
        Lines.push_back(std::move(name));
    }
};

}  // namespace quenvail::html::test
