// Background layers: the per-layer lists and their defaults, the boxes, tiles and
// positions GetLayer gives, the gradient geometry of a tile, and what DrawLayer hands the
// container (nothing kept when the container throws).

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/media/Glimmet.Background.h"
#include "html/media/tests/GradientTestText.h"
#include "html/media/tests/StubBackgroundContainer.h"

using namespace quenvail::html;

namespace {

// Answers picture sizes from a table and records each painting call as a line.
class TRecordingBackgroundContainer : public TStubBackgroundContainer {
public:
    // When set, every drawing call throws before it is recorded, so calls stays as it was.
    bool throwOnDraw = false;
    // The lines are in painting order, which lets a test check the order of the layers as well as
    // their kinds.
    std::vector<std::string> calls;

    // Keeps the two strings and drops the other arguments, so the tests see which picture was
    // asked for but not where it was to be painted.
    void DrawBackgroundImage(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&, std::string_view url,
                             std::string_view baseUrl, TGlimmetImageHandle, double) override {
        Record("image " + std::string(url) + " " + std::string(baseUrl));
    }
    void DrawSolidColor(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&, const TGlimmetWebColor& color) override {
        Record("color " + ColorText(color));
    }
    void DrawLinearGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&,
                            const TGlimmetLinearGradientLayer& g) override {
        // The number of colour points shows that the gradient was built for the call: two plain
        // stops at 0 and 1 give "linear 2".
        Record("linear " + std::to_string(g.colorPoints.size()));
    }
    void DrawRadialGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&,
                            const TGlimmetRadialGradientLayer& g) override {
        Record("radial " + std::to_string(g.colorPoints.size()));
    }
    void DrawConicGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&,
                           const TGlimmetConicGradientLayer& g) override {
        Record("conic " + std::to_string(g.colorPoints.size()));
    }

private:
    // All five drawing overrides end here, so this one check makes any kind of layer fail.
    void Record(std::string line) {
        if (throwOnDraw) throw std::runtime_error("container failed");
        calls.push_back(std::move(line));
    }
};

// Adds one image per comma-separated item. An empty item is passed on as null so that it still
// reaches AddImage, and of a longer item the first token is used. The spans look into values,
// which therefore has to outlive the loop.
void AddImages(TGlimmetBackground& background, const char* css) {
    const TGlimmetCssTokenList values = ParseGradientText(css);
    for (const TGlimmetCssTokenSpan item : SplitCssListByComma(values))
        background.AddImage(item.empty() ? nullptr : item[0].get());
}

TGlimmetCssLength Px(float v) { return MakeCssLength(TGlimmetCssUnits::cssUnitsPx, v); }
TGlimmetCssLength Pct(float v) { return MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, v); }

// Writes a box as "x,y WxH", so that one string comparison covers all four numbers and a failure
// shows the whole box.
std::string BoxText(const TGlimmetPosition& p) {
    return NumberText(p.x) + "," + NumberText(p.y) + " " + NumberText(p.width) + "x" + NumberText(p.height);
}

TEST(Background, PerLayerListsRepeatAndDefault) {
    TGlimmetBackground background;
    AddImages(background, "url(a.png), url(b.png), url(c.png)");
    // With no list set, a layer gets the defaults: repeat 0, origin 1, clip 0, position 0% and a
    // predefined size.
    EXPECT_EQ(background.RepeatOf(1), 0);
    EXPECT_EQ(background.OriginOf(2), 1);
    EXPECT_EQ(background.ClipOf(2), 0);
    EXPECT_EQ(LengthText(background.PositionXOf(2)), "0%");
    EXPECT_TRUE(background.SizeOf(0).width.IsPredefined());
    background.repeat = {3};
    background.positionX = {Px(1), Px(2)};
    // A list shorter than the images starts again from its front. One repeat entry serves all
    // layers, and with two positions layer 2 takes entry 2 mod 2 = 0, which is 1px.
    EXPECT_EQ(background.RepeatOf(0), 3);
    EXPECT_EQ(background.RepeatOf(1), 3);
    EXPECT_EQ(LengthText(background.PositionXOf(2)), "1px");
}

// A refused item keeps its place, so the layers after it keep their own entries.
TEST(Background, RefusedImageKeepsItsPlace) {
    TGlimmetBackground background;
    // A gradient with a single stop is refused, which makes the first item the bad one.
    AddImages(background, "linear-gradient(red), url(b.png)");
    ASSERT_EQ(background.images.size(), 2u);
    EXPECT_EQ(background.LayerKind(0), TGlimmetBackgroundLayerKind::None);
    EXPECT_EQ(background.LayerKind(1), TGlimmetBackgroundLayerKind::Image);
    background.repeat = {1, 2};
    TGlimmetBackgroundLayer layer;
    ASSERT_TRUE(background.GetLayer(1, {}, layer, nullptr, MakePosition(0, 0, 10, 10)));
    // Layer 1 reads the second entry. Had the refused item been dropped, the picture would have
    // become layer 0 and taken repeat 1.
    EXPECT_EQ(layer.Repeat, 2);
}

TEST(Background, LayerCountsAndKinds) {
    TGlimmetBackground background;
    EXPECT_TRUE(background.IsEmpty());
    EXPECT_EQ(background.LayerCount(), 0);
    // A colour of alpha 0 with channels still makes a colour layer, while nothing shows.
    background.color = MakeWebColor(10, 0, 0, 0);
    // LayerCount and IsEmpty answer different questions: the first counts this invisible colour as
    // a layer, the second asks whether there is anything to paint.
    EXPECT_EQ(background.LayerCount(), 1);
    EXPECT_TRUE(background.IsEmpty());
    AddImages(background, "none, url(x.png), linear-gradient(red, blue), radial-gradient(red, blue), "
                          "repeating-conic-gradient(red, blue)");
    EXPECT_FALSE(background.IsEmpty());
    // Five images and the colour. The "none" item counts too, since it holds a place in the
    // per-layer lists.
    EXPECT_EQ(background.LayerCount(), 6);
    const TGlimmetBackgroundLayerKind kinds[] = {
        TGlimmetBackgroundLayerKind::None, TGlimmetBackgroundLayerKind::Image,
        TGlimmetBackgroundLayerKind::LinearGradient, TGlimmetBackgroundLayerKind::RadialGradient,
        TGlimmetBackgroundLayerKind::ConicGradient, TGlimmetBackgroundLayerKind::Color,
    };
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(background.LayerKind(i), kinds[i]) << i;
    // Indexes outside 0 to 5 give None on both sides and are not looked up in the list.
    EXPECT_EQ(background.LayerKind(6), TGlimmetBackgroundLayerKind::None);
    EXPECT_EQ(background.LayerKind(-1), TGlimmetBackgroundLayerKind::None);
    // A request is made when the layer is of the asked kind, and otherwise the result is null:
    // layer 2 is a linear gradient and layer 4 a conic one. The colour has the index after the
    // last image, here 5.
    EXPECT_EQ(background.CreateImageRequest(2), nullptr);
    EXPECT_EQ(background.CreateColorRequest(4), nullptr);
    ASSERT_NE(background.CreateColorRequest(5), nullptr);
    TGlimmetBackgroundLayer layer;
    // Layer 3 is radial, so asking for it as linear gives null as well.
    EXPECT_EQ(background.CreateLinearLayer(3, layer, BlackColor), nullptr);
    EXPECT_FALSE(background.GetLayer(6, {}, layer, nullptr, {}));
}

TEST(Background, BoxesClipsAndOrigins) {
    TGlimmetBackground background;
    background.color = MakeWebColor(0, 0, 255);
    AddImages(background, "linear-gradient(red, blue), linear-gradient(red, blue)");
    background.clip = {0, 2};
    background.origin = {0, 2};
    TGlimmetBackgroundBoxSource source;
    // All eight numbers differ, so a swapped side shows in the results. The order is left, right,
    // top, bottom, as the border box below bears out.
    source.paddings = {1, 2, 3, 4};
    source.borders = {10, 20, 30, 40};
    for (TGlimmetCssLength& r : source.radii) r = Px(8);
    const TGlimmetPosition content = MakePosition(100, 100, 50, 40);
    TGlimmetBackgroundLayer layer;
    ASSERT_TRUE(background.GetLayer(0, source, layer, nullptr, content));
    // Padding and border are added to the content: x = 100 - 1 - 10 = 89, y = 100 - 3 - 30 = 67,
    // width = 50 + 11 + 22 = 83 and height = 40 + 33 + 44 = 117. Clip 0 and origin 0 both mean
    // this box.
    EXPECT_EQ(BoxText(layer.BorderBox), "89,67 83x117");
    EXPECT_EQ(BoxText(layer.ClipBox), "89,67 83x117");
    EXPECT_EQ(BoxText(layer.ImageRect), "89,67 83x117");
    EXPECT_FLOAT_EQ(layer.BorderRadii.topLeftX, 8);
    ASSERT_TRUE(background.GetLayer(1, source, layer, nullptr, content));
    // Clip 2 and origin 2 mean the content box, with neither padding nor border added.
    EXPECT_EQ(BoxText(layer.ClipBox), "100,100 50x40");
    EXPECT_EQ(BoxText(layer.ImageRect), "100,100 50x40");
    // The colour takes the clip of the bottom-most image.
    ASSERT_TRUE(background.GetLayer(2, source, layer, nullptr, content));
    // The colour is layer 2. Repeating the clip list by that index would give entry 0, the border
    // box, so the content box shows that the entry of image 1 was used.
    EXPECT_EQ(BoxText(layer.ClipBox), "100,100 50x40");
    // A colour has no tile, so its image rectangle stays empty.
    EXPECT_EQ(BoxText(layer.ImageRect), "0,0 0x0");
    background.clip = {1};
    ASSERT_TRUE(background.GetLayer(2, source, layer, nullptr, content));
    // Clip 1 is the padding box: 100 - 1 = 99, 100 - 3 = 97, 50 + 1 + 2 = 53 and 40 + 3 + 4 = 47.
    EXPECT_EQ(BoxText(layer.ClipBox), "99,97 53x47");

    // Fixed: the viewport on the root element only.
    background.attachment = {1};
    const TGlimmetPosition viewport = MakePosition(0, 0, 800, 600);
    ASSERT_TRUE(background.GetLayer(0, source, layer, &viewport, content));
    // The viewport is passed in but the source is not the root, so the tile still fills the border
    // box that origin 0 asks for.
    EXPECT_EQ(BoxText(layer.ImageRect), "89,67 83x117");
    source.isRoot = true;
    ASSERT_TRUE(background.GetLayer(0, source, layer, &viewport, content));
    EXPECT_EQ(BoxText(layer.ImageRect), "0,0 800x600");
    EXPECT_TRUE(layer.IsRoot);
    EXPECT_EQ(layer.Attachment, 1);
}

TEST(Background, PictureTiles) {
    TRecordingBackgroundContainer container;
    TGlimmetBackgroundBoxSource source;
    source.container = &container;
    const TGlimmetPosition box = MakePosition(0, 0, 400, 300);
    // Builds a new background for each case, so that no size or position carries over. The
    // container is shared, and what a case sets on it, such as ratioOnly, lasts until it is set
    // back.
    const auto tile = [&](TGlimmetCssSize size, TGlimmetSize picture) {
        TGlimmetBackground background;
        AddImages(background, "url(p.png)");
        background.size = {size};
        container.pictureSize = picture;
        TGlimmetBackgroundLayer layer;
        EXPECT_TRUE(background.GetLayer(0, source, layer, nullptr, box));
        return BoxText(layer.ImageRect);
    };
    const TGlimmetCssLength autoSize = MakePredefinedLength(0);
    const TGlimmetSize picture = MakeSize(200, 100);
    // 50% of 400 is 200, and the auto height follows the picture's ratio of 2 to 100.
    EXPECT_EQ(tile(MakeCssSize(Pct(50), autoSize), picture), "0,0 200x100");
    // Predefined size 1 covers the box with the larger of the scales 400/200 = 2 and 300/100 = 3,
    // giving 600x300. Size 2 on the next line contains the picture with the smaller scale, giving
    // 400x200.
    EXPECT_EQ(tile(MakeCssSize(MakePredefinedLength(1), autoSize), picture), "0,0 600x300");
    EXPECT_EQ(tile(MakeCssSize(MakePredefinedLength(2), autoSize), picture), "0,0 400x200");
    EXPECT_EQ(tile(MakeCssSize(autoSize, autoSize), picture), "0,0 200x100");
    // With one side given, the auto side follows the ratio: a height of 50 makes the width 100.
    EXPECT_EQ(tile(MakeCssSize(autoSize, Px(50)), picture), "0,0 100x50");
    // With both sides given the ratio is not kept: 40px stays 40, and 10% of 300 is 30.
    EXPECT_EQ(tile(MakeCssSize(Px(40), Pct(10)), picture), "0,0 40x30");
    // Not loaded yet: the whole origin box.
    EXPECT_EQ(tile(MakeCssSize(autoSize, autoSize), MakeSize(0, 0)), "0,0 400x300");
    // A picture with only a ratio is contained.
    container.ratioOnly = true;
    container.ratio = 2;
    // The size is still 0x0 but the ratio is 2. The widest fit in 400x300 is 400, which makes the
    // height 200.
    EXPECT_EQ(tile(MakeCssSize(autoSize, autoSize), MakeSize(0, 0)), "0,0 400x200");
    // The cases below use the picture's own size again.
    container.ratioOnly = false;

    // Positions place point p of the tile on point p of the box.
    TGlimmetBackground background;
    AddImages(background, "url(p.png)");
    background.positionX = {Pct(100), Px(10)};
    background.positionY = {Pct(100), Px(0)};
    container.pictureSize = picture;
    TGlimmetBackgroundLayer layer;
    ASSERT_TRUE(background.GetLayer(0, source, layer, nullptr, box));
    // 100% places the tile by the space left over: 400 - 200 = 200 across and 300 - 100 = 200
    // down.
    EXPECT_EQ(BoxText(layer.ImageRect), "200,200 200x100");
    AddImages(background, "url(q.png)");
    ASSERT_TRUE(background.GetLayer(1, source, layer, nullptr, box));
    // The second image takes the second entry of each position list, 10px and 0px.
    EXPECT_EQ(BoxText(layer.ImageRect), "10,0 200x100");

    // A gradient has no size: only given lengths count.
    TGlimmetBackground gradients;
    AddImages(gradients, "linear-gradient(red, blue)");
    gradients.size = {MakeCssSize(MakePredefinedLength(1), Pct(50))};
    gradients.positionX = {Pct(50)};
    ASSERT_TRUE(gradients.GetLayer(0, source, layer, nullptr, box));
    // The cover keyword does not act on a gradient, so the width is the full 400, while 50% of 300
    // gives 150. The tile leaves no space across, so a position of 50% moves it by 0.
    EXPECT_EQ(BoxText(layer.ImageRect), "0,0 400x150");
}

TEST(Background, GradientGeometry) {
    const auto gradientOf = [](const char* css) {
        const TGlimmetCssTokenList values = ParseGradientText(css);
        return ParseGradientFunction(values[0].get());
    };
    const TGlimmetPosition box = MakePosition(10, 20, 200, 100);
    auto g = gradientOf("linear-gradient(to top right, red, blue)");
    // A corner direction depends on the tile's shape. On 200x100 the angle is atan(100 / 200) =
    // 26.565 degrees from upright; a square would give 45.
    EXPECT_NEAR(LinearGradientAngle(*g, 200, 100), 26.565f, 1e-3);
    auto linear = BuildLinearGradientLayer(*g, box, BlackColor);
    ASSERT_NE(linear, nullptr);
    // Perpendicular to the diagonal from top-left to bottom-right.
    const double dx = linear->endPoint.x - linear->startPoint.x, dy = linear->endPoint.y - linear->startPoint.y;
    // The dot product with the diagonal (200, 100) is zero when the gradient line is at right
    // angles to it, so both corners on that diagonal get the same colour.
    EXPECT_NEAR(dx * 200 + dy * 100, 0, 1e-2);
    // The two ends lie evenly about the centre, whose x is 10 + 200 / 2 = 110.
    EXPECT_NEAR(linear->startPoint.x + linear->endPoint.x, 2 * 110, 1e-3);
    g = gradientOf("linear-gradient(90deg, red, blue)");
    linear = BuildLinearGradientLayer(*g, box, BlackColor);
    EXPECT_EQ(linear->startPoint.x, 10);
    // For a horizontal gradient both ends lie on the tile's top edge, not at its middle height.
    // With equal y the colour depends on x alone.
    EXPECT_EQ(linear->startPoint.y, 20);
    EXPECT_EQ(linear->endPoint.x, 210);
    EXPECT_EQ(linear->endPoint.y, 20);
    g = gradientOf("linear-gradient(red 50px, blue 150px)");
    linear = BuildLinearGradientLayer(*g, MakePosition(0, 0, 200, 200), BlackColor);
    // The line is 200 long, so the stops fall at 0.25 and 0.75. The end colours are repeated at 0
    // and 1, which makes four points.
    ASSERT_EQ(linear->colorPoints.size(), 4u);
    EXPECT_FLOAT_EQ(linear->colorPoints[1].offset, 0.25f);

    g = gradientOf("radial-gradient(circle, red, blue)");
    auto radial = BuildRadialGradientLayer(*g, box, BlackColor);
    // A circle reaches the farthest corner by default: the root of 100² + 50² is 111.803.
    EXPECT_NEAR(radial->radiusX, 111.803f, 1e-3);
    EXPECT_EQ(radial->radiusX, radial->radiusY);
    EXPECT_EQ(radial->center.x, 110);
    EXPECT_EQ(radial->center.y, 70);
    g = gradientOf("radial-gradient(red, blue)");
    radial = BuildRadialGradientLayer(*g, box, BlackColor);
    // An ellipse keeps the ratio of the side distances 100 and 50 and is scaled by the root of 2
    // to pass through the corner.
    EXPECT_NEAR(radial->radiusX, 141.421f, 1e-3);
    EXPECT_NEAR(radial->radiusY, 70.711f, 1e-3);
    // Shapes inside the tile grow to its farthest corner, their offsets scaled to match: the
    // ending shape (offset 1 before scaling) keeps its radii.
    const auto endingRadii = [](const TGlimmetRadialGradientLayer& layer) {
        // Works for gradients of two plain stops, where point 1 is the last stop and stood at 1
        // before scaling. Radius times offset then gives the shape as it was written.
        const float end = layer.colorPoints[1].offset;
        return std::pair<float, float>(layer.radiusX * end, layer.radiusY * end);
    };
    g = gradientOf("radial-gradient(0px, red, blue)");
    radial = BuildRadialGradientLayer(*g, box, BlackColor);
    // A radius of 0 is raised to 0.01, which leaves a shape that can still be scaled out to the
    // corner.
    EXPECT_NEAR(endingRadii(*radial).first, 0.01f, 1e-7);
    EXPECT_NEAR(endingRadii(*radial).second, 0.01f, 1e-7);
    EXPECT_NEAR(radial->radiusX, 111.803f, 1e-3);
    g = gradientOf("radial-gradient(closest-side at 50px 25%, red, blue)");
    radial = BuildRadialGradientLayer(*g, box, BlackColor);
    EXPECT_EQ(radial->center.x, 60);
    EXPECT_EQ(radial->center.y, 45);
    EXPECT_NEAR(endingRadii(*radial).first, 50, 1e-4);
    EXPECT_NEAR(endingRadii(*radial).second, 25, 1e-4);
    // From the centre (60, 45) the far corner is 150 and 75 away. Against the radii 50 and 25 that
    // is 3 and 3, so the scale is the root of 3² + 3² = 18.
    EXPECT_NEAR(radial->radiusX, 50 * std::sqrt(18.0), 1e-3);  // through (210, 120)
    g = gradientOf("radial-gradient(50% 10px, red, blue)");
    radial = BuildRadialGradientLayer(*g, box, BlackColor);
    EXPECT_NEAR(endingRadii(*radial).first, 100, 1e-4);
    EXPECT_NEAR(endingRadii(*radial).second, 10, 1e-4);
    // A repeating gradient repeats out to the corners.
    g = gradientOf("repeating-radial-gradient(closest-side, red 0px, blue 10px)");
    radial = BuildRadialGradientLayer(*g, box, BlackColor);
    EXPECT_NEAR(radial->radiusX, 100 * std::sqrt(2.0), 1e-3);
    EXPECT_GE(radial->colorPoints.back().offset, 1);
    // The closest side gives radius 100, and the corner lies at 141.42 px. With a period of 10 px
    // it takes 15 copies of two points to get past it, the last one ending beyond offset 1.
    EXPECT_EQ(radial->colorPoints.size(), 2u * 15);

    g = gradientOf("conic-gradient(from 30deg at left top, red, blue 50%)");
    auto conic = BuildConicGradientLayer(*g, box, BlackColor);
    EXPECT_EQ(conic->center.x, 10);
    EXPECT_EQ(conic->center.y, 20);
    EXPECT_EQ(conic->startAngle, 30);
    // From the top left corner the farthest corner is (200, 100) away, a distance of 223.607.
    EXPECT_NEAR(conic->radius, 223.607f, 1e-3);
    EXPECT_FLOAT_EQ(conic->colorPoints[1].offset, 0.5f);
    // The builder refuses a gradient of another kind by returning null.
    EXPECT_EQ(BuildLinearGradientLayer(*g, box, BlackColor), nullptr);

    // Ties keep the earlier corner; the ratio falls back to 1 for flat sides.
    EXPECT_EQ(CornerOffset(MakePoint(110, 70), box, true).x, -100);
    EXPECT_EQ(CornerOffset(MakePoint(110, 70), box, false).y, -50);
    EXPECT_EQ(CornerOffset(MakePoint(200, 70), box, false).x, 10);
    EXPECT_EQ(EllipseRatio(0.005f, 3), 1);
    // Both start at 1, so the zeros below prove that a ratio of 0 writes the radii and does not
    // leave them untouched.
    float rx = 1, ry = 1;
    EllipseRadiiThroughCorner(MakePoint(3, 4), 0, rx, ry);
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 0);
}

TEST(Background, DrawLayerHandsOnAndFrees) {
    TGlimmetBackground background;
    background.color = MakeWebColor(0, 0, 255, 128);
    background.baseUrl = "file:///base/";
    AddImages(background, "url(x.png), linear-gradient(red, blue), radial-gradient(red, blue), "
                          "conic-gradient(red, blue), none");
    TRecordingBackgroundContainer container;
    TGlimmetBackgroundBoxSource source;
    // Runs from the last layer to the first, since the colour has the highest index and lies
    // beneath the images, and image 0 is on top.
    for (int32_t i = background.LayerCount() - 1; i >= 0; --i) {
        TGlimmetBackgroundLayer layer;
        ASSERT_TRUE(background.GetLayer(i, source, layer, nullptr, MakePosition(0, 0, 20, 10)));
        background.DrawLayer(nullptr, i, layer, container, BlackColor);
    }
    // Six layers give five lines: the "none" layer passes through DrawLayer without reaching the
    // container. The alpha of 128 is the 80 at the end of the colour.
    const std::vector<std::string> expected = {"color 0000FF80", "conic 2", "radial 2", "linear 2",
                                               "image x.png file:///base/"};
    EXPECT_EQ(container.calls, expected);

    // An empty tile skips pictures and gradients, never the colour.
    container.calls.clear();
    for (int32_t i = background.LayerCount() - 1; i >= 0; --i) {
        TGlimmetBackgroundLayer layer;
        // A box of height 0 still gives a layer, so it is DrawLayer that has to leave out the
        // empty tile.
        ASSERT_TRUE(background.GetLayer(i, source, layer, nullptr, MakePosition(0, 0, 20, 0)));
        background.DrawLayer(nullptr, i, layer, container, BlackColor);
    }
    EXPECT_EQ(container.calls, std::vector<std::string>{"color 0000FF80"});

    // What was made for the call is freed when the container throws (the leak checker
    // holds this).
    container.throwOnDraw = true;
    TGlimmetBackgroundLayer layer;
    for (int32_t i = 0; i < background.LayerCount(); ++i) {
        ASSERT_TRUE(background.GetLayer(i, source, layer, nullptr, MakePosition(0, 0, 20, 10)));
        // A layer of kind None makes no container call, so nothing would throw and the expectation
        // below would fail.
        if (background.LayerKind(i) == TGlimmetBackgroundLayerKind::None) continue;
        EXPECT_THROW(background.DrawLayer(nullptr, i, layer, container, BlackColor), std::runtime_error) << i;
    }
}

}  // namespace
