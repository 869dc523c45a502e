#pragma once
// A recording canvas that also keeps what the SVG canvas back end paints with: the gradient
// layers of fills and strokes, solid path paints with their colours, tiling and text runs,
// in the one call list of the recording canvas.

#include <string>
#include <vector>

#include "html/canvas/tests/RecordingCanvas.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"

namespace quenvail::html::test {

class PaintTestCanvas : public canvastest::TRecordingCanvas {
public:
    std::vector<TGlimmetLinearGradientLayer> linear;
    std::vector<TGlimmetRadialGradientLayer> radial;
    std::vector<TGlimmetWebColor> colours;  // of FillPath, StrokePath and the text calls, in order

    void FillPath(const TGlimmetWebColor& colour, bool evenOdd) override {
        colours.push_back(colour);
        Add("FillPath", {evenOdd ? 1.0f : 0.0f});
    }
    void StrokePath(const TGlimmetWebColor& colour, float width) override {
        colours.push_back(colour);
        Add("StrokePath", {width});
    }
    void EndPath() override { Add("EndPath"); }
    void FillPathLinearGradient(const TGlimmetLinearGradientLayer& layer, bool evenOdd) override {
        linear.push_back(layer);
        Add("FillPathLinearGradient", {evenOdd ? 1.0f : 0.0f});
    }
    void FillPathRadialGradient(const TGlimmetRadialGradientLayer& layer, bool evenOdd) override {
        radial.push_back(layer);
        Add("FillPathRadialGradient", {evenOdd ? 1.0f : 0.0f});
    }
    void StrokePathLinearGradient(const TGlimmetLinearGradientLayer& layer, float width) override {
        linear.push_back(layer);
        Add("StrokePathLinearGradient", {width});
    }
    void StrokePathRadialGradient(const TGlimmetRadialGradientLayer& layer, float width) override {
        radial.push_back(layer);
        Add("StrokePathRadialGradient", {width});
    }
    void PushOpacity(float opacity) override { Add("PushOpacity", {opacity}); }
    void PopOpacity() override { Add("PopOpacity"); }
    void DrawImageTiled(TGlimmetImageHandle image, float ox, float oy, float tw, float th, float ax, float ay,
                        float aw, float ah) override {
        calls.push_back({"DrawImageTiled", {ox, oy, tw, th, ax, ay, aw, ah}, image, {}});
    }
    void DrawTextBaseline(std::string_view text, TGlimmetFont font, const TGlimmetFontMetrics&,
                          const TGlimmetWebColor& colour, float x, float y) override {
        colours.push_back(colour);
        calls.push_back({"DrawTextBaseline", {x, y}, font, std::string(text)});
    }
    void StrokeText(std::string_view text, TGlimmetFont font, const TGlimmetFontMetrics&,
                    const TGlimmetWebColor& colour, float width, float x, float y) override {
        colours.push_back(colour);
        calls.push_back({"StrokeText", {x, y, width}, font, std::string(text)});
    }

    // Pictures: a stream that starts as a PNG gives an image, anything else none; SVG text
    // gives an image when svgImagesLoad is set. Both are counted with what they were given.
    bool svgImagesLoad = true;
    int streamLoads = 0;
    std::vector<std::string> svgTexts;
    TGlimmetImageHandle LoadImageFromStream(rtl::TStream& stream) override {
        ++streamLoads;
        char signature[4] = {};
        if (stream.Read(signature, 4) != 4 || std::string_view(signature, 4) != "\x89PNG") return 0;
        const uint8_t pixel[4] = {0, 0, 255, 255};
        return CreateImageFromPixels(1, 1, pixel, 4);
    }
    TGlimmetImageHandle LoadSvgImage(std::span<const uint8_t> data) override {
        svgTexts.emplace_back(data.begin(), data.end());
        if (!svgImagesLoad) return 0;
        const uint8_t pixel[4] = {0, 0, 0, 255};
        return CreateImageFromPixels(1, 1, pixel, 4);
    }

    void Add(std::string name, std::vector<float> args = {}) {
        calls.push_back({std::move(name), std::move(args), 0, {}});
    }
};

// A document loaded into a canvas renderer over the canvas.
struct PaintedSvg {
    explicit PaintedSvg(const std::string& svg) : renderer(canvas) {
        float width = 0, height = 0;
        loaded = renderer.LoadFromString(svg, width, height);
    }
    // The document drawn 1:1 at the origin.
    void Draw() { renderer.Render(0, 0, renderer.ViewBoxWidth, renderer.ViewBoxHeight); }

    PaintTestCanvas canvas;
    TGlimmetSvgCanvasRenderer renderer;
    bool loaded = false;
};

}  // namespace quenvail::html::test
