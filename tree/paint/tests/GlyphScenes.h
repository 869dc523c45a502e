#pragma once
// Scenes of the tree's glyphs: the glyphs drawn through a drawing canvas bound to the cairo
// canvas, compared with an SVG of the same shapes that the test writes (numbers worked out
// by hand from the glyphs' proportions) and rsvg-convert renders.

#include <fstream>
#include <sstream>
#include <string>

#include "html/canvas/Glimmet.DrawingCanvas.h"
#include "html/canvas/tests/SceneHarness.h"
#include "tests/support/TempFolder.h"

namespace quenvail::tree::painttest {

using html::scenetest::TScene;

// The drawing canvas of one scene paint, bound to the scene's canvas at its scale.
struct TBoundCanvas {
    explicit TBoundCanvas(html::TGlimmetCairoCanvas& canvas) {
        drawing.SetTargetEx(&canvas, 0, 0, canvas.Scale());
    }
    html::TGlimmetDrawingCanvas drawing;
};

// Writes SVG documents of a scene's logical size and names them to the harness.
class TSvgScenes {
public:
    // body(scale) gives the shapes for one scale.
    template <typename Body>
    void Expect(const TScene& scene, Body body, const html::scenetest::TSceneDraw& draw) {
        html::scenetest::ExpectSceneAgainst(
            scene,
            [&](double scale) {
                std::ostringstream name;
                name << scene.name << "-" << scale << ".svg";
                const std::string path = folder_ / name.str();
                std::ofstream(path) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << scene.width
                                    << "\" height=\"" << scene.height << "\" viewBox=\"0 0 " << scene.width << " "
                                    << scene.height << "\">\n"
                                    << body(scale) << "</svg>\n";
                return path;
            },
            draw);
    }

private:
    testsupport::TempFolder folder_{"qv-tree-glyphs"};
};

// "rgb(v,v,v)" with an opacity attribute prefix for fills and strokes.
inline std::string GreyFill(int level, int alpha = 255) {
    std::ostringstream s;
    s << "fill=\"rgb(" << level << "," << level << "," << level << ")\" fill-opacity=\"" << alpha / 255.0 << "\"";
    return s.str();
}
inline std::string GreyStroke(int level, double width, int alpha = 255) {
    std::ostringstream s;
    s << "stroke=\"rgb(" << level << "," << level << "," << level << ")\" stroke-opacity=\"" << alpha / 255.0
      << "\" stroke-width=\"" << width << "\"";
    return s.str();
}

}  // namespace quenvail::tree::painttest
