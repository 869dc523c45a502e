// The replaced element's box: its size from the picture's intrinsic size, the computed width
// and height, the aspect ratio and the min and max sizes; no boxes for what lies inside an
// svg, and none for an image that is not displayed.

#include "html/layout/Glimmet.RenderImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

// A page whose pictures are 400 x 300, laid out at a width of 500.
struct PicturePage {
    layouttest::LayoutClassesScope classes;
    testing::RecordingContainer container;
    std::unique_ptr<TGlimmetDocument> document;

    PicturePage(const std::string& body, const std::string& css) {
        container.ImageSizes["a.png"] = {400, 300};
        document = TGlimmetDocument::CreateFromString("<!DOCTYPE html><html><body>" + body + "</body></html>",
                                                      &container, "", "body { margin: 0 } " + css);
        document->Render(500);
    }
    TGlimmetRenderItem* Item(const char* id) const { return document->GetElementById(id)->FirstRenderItem(); }
};

TEST(RenderImage, SizesFromThePictureTheStyleAndTheAspectRatio) {
    struct Case {
        std::string css;  // for img
        float width, height;
    };
    const std::vector<Case> cases = {
        {"", 400, 300},
        {"width: 200px", 200, 150},
        {"height: 60px", 80, 60},
        {"max-width: 100px", 100, 75},
        {"max-height: 150px", 200, 150},
        {"max-width: 300px; max-height: 150px", 200, 150},
        {"min-width: 500px", 500, 375},
        {"min-height: 600px", 800, 600},
        {"width: 200px; height: 50%", 200, 150},  // the body's height is auto
        {"width: 100px; height: 20px", 100, 20},
        {"width: 50%", 250, 187.5f},
        {"width: 600px; max-width: 450px", 450, 337.5f},
    };
    for (const Case& c : cases) {
        const PicturePage page("<img id=i src=a.png>", "img { display: block; " + c.css + " }");
        const TGlimmetRenderItem* item = page.Item("i");
        ASSERT_NE(dynamic_cast<const TGlimmetRenderImage*>(item), nullptr) << c.css;
        EXPECT_FLOAT_EQ(item->Pos.width, c.width) << c.css;
        EXPECT_FLOAT_EQ(item->Pos.height, c.height) << c.css;
    }
}

TEST(RenderImage, TheBoxModelSurroundsTheContentBox) {
    const PicturePage page("<div style='height: 7px'></div><img id=i src=a.png>",
                           "img { display: block; width: 200px; padding: 2px; border: 1px solid; margin: 5px }");
    const TGlimmetPosition box = page.Item("i")->GetBorderBoxPlacement();
    EXPECT_EQ((std::vector<float>{box.x, box.y, box.width, box.height}), (std::vector<float>{5, 12, 206, 156}));
}

TEST(RenderImage, AnSvgHasOneBoxWithoutItsContentAndAHiddenImageNone) {
    const PicturePage page("<svg id=s width=40 height=20><rect id=r width=5 height=5></rect></svg>"
                           "<img id=h src=a.png style='display: none'><video id=v poster=a.png></video>",
                           "svg, video { display: block }");
    // Only a view's native container shows an inline svg: here it measures 0 x 0.
    const TGlimmetRenderItem* svg = page.Item("s");
    ASSERT_NE(dynamic_cast<const TGlimmetRenderImage*>(svg), nullptr);
    EXPECT_TRUE(svg->Children().empty());
    EXPECT_EQ(page.Item("r"), nullptr);
    EXPECT_EQ(page.Item("h"), nullptr);
    const TGlimmetRenderItem* video = page.Item("v");
    ASSERT_NE(dynamic_cast<const TGlimmetRenderImage*>(video), nullptr);
    EXPECT_FLOAT_EQ(video->Pos.width, 400);
}

}  // namespace
}  // namespace quenvail::html
