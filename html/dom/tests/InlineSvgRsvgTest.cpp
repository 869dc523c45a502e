// Inline svg icons of an HTML page (the fixtures of data/icons/, written inside the page
// without their xmlns attribute) drawn by their elements under the native container on the
// cairo canvas, compared pixel by pixel with rsvg-convert's rendering of the same standalone
// file at the same pixel size: at scale 1 and 2, within the tolerance the SVG renderer's
// own comparisons hold (8 per premultiplied channel on at most 1% of the pixels).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "html/canvas/tests/SceneHarness.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElSvg.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html {
namespace {

using namespace scenetest;

const std::string kIcons = std::string(QUENVAIL_SOURCE_DIR) + "/html/dom/tests/data/icons/";
constexpr int kInlineSvgTolerance = 8;
constexpr double kInlineSvgAllowedShare = 0.01;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The standalone markup with its namespace attribute taken out, as an author writes an svg
// inside HTML.
std::string WithoutNamespace(std::string markup) {
    const std::string attribute = " xmlns=\"http://www.w3.org/2000/svg\"";
    const size_t at = markup.find(attribute);
    if (at != std::string::npos) markup.erase(at, attribute.size());
    return markup;
}

// Draws the page's svg element in a box of its own size at the canvas's origin.
void DrawInlineIcon(TGlimmetCairoCanvas& canvas, const std::string& markup, int width, int height) {
    TGlimmetNativeContainer container(&canvas);
    const auto document = TGlimmetDocument::CreateFromString("<p id=p>" + markup + "</p>", &container, "", "");
    const TGlimmetElement* paragraph = document->GetElementById("p");
    ASSERT_TRUE(paragraph && !paragraph->Children().empty());
    auto* svg = dynamic_cast<TGlimmetElSvg*>(paragraph->Children().front());
    ASSERT_NE(svg, nullptr);
    TGlimmetSize size;
    svg->GetContentSize(size, 500);
    ASSERT_TRUE(svg->HasRenderer());
    EXPECT_EQ(size.width, static_cast<float>(width));
    EXPECT_EQ(size.height, static_cast<float>(height));
    TGlimmetRenderItem item(svg);
    item.Pos = MakePosition(0, 0, size.width, size.height);
    svg->Draw(nullptr, 0, 0, TGlimmetPosition(), &item);
}

TEST(InlineSvgRsvg, IconsMatchTheStandaloneRendering) {
    struct Case {
        std::string file;
        int width, height;  // the icon's own size
    };
    const Case cases[] = {
        {"device.svg", 24, 24},
        {"status-ok.svg", 16, 16},
        {"warning.svg", 20, 20},
        {"signal.svg", 32, 16},
    };
    for (const Case& c : cases) {
        const std::string path = kIcons + c.file;
        const std::string inlineMarkup = WithoutNamespace(ReadFile(path));
        ASSERT_EQ(inlineMarkup.find("xmlns"), std::string::npos) << c.file;
        const int64_t pixels = int64_t{c.width} * c.height;
        TScene scene{std::filesystem::path(c.file).stem().string(), c.width, c.height, kInlineSvgTolerance, 0, {1, 2}};
        scene.allowedPixels = static_cast<int64_t>(kInlineSvgAllowedShare * static_cast<double>(pixels));
        ExpectSceneAgainst(scene, [&path](double) { return path; },
                           [&](TGlimmetCairoCanvas& canvas) { DrawInlineIcon(canvas, inlineMarkup, c.width, c.height); });
    }
}

}  // namespace
}  // namespace quenvail::html
