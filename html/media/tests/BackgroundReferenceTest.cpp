// Background geometry and gradient colours against a python reference written from the CSS
// texts (tests/background_reference.py): 3,000 random boxes, origins, sizes, positions,
// angles, shapes, extents and stop lists. Compared: the tile GetLayer gives, the layer
// geometry within 1e-3 px, and the premultiplied colour the colour points give at 17
// places along the gradient, within one level.
//
// Not generated, each by a rule of its own here: hints and interpolation colour spaces (the
// drawing uses neither), repeat keywords (the container's business), fixed attachment (root
// only), radii under 2 px or repeating periods under a pixel and centres on an edge of an ellipse
// through a corner (the 0.01 floor, the average colour and the ratio of 1 apply there; a
// centre within 2 px of an edge would multiply the rounding of the 32-bit centre).
// Departures the reference states: a picture of unknown size fills the origin box whatever
// the size says, and the axis-aligned gradient lines run along an edge of the box (compared
// as the same line across the gradient).

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "html/media/Glimmet.Background.h"
#include "html/media/tests/GradientTestText.h"
#include "html/media/tests/StubBackgroundContainer.h"
#include "tests/netns/Process.h"

using namespace quenvail::html;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;

namespace {

std::string ReferenceScript() { return std::string(QUENVAIL_SOURCE_DIR) + "/html/media/tests/background_reference.py"; }

std::vector<double> Numbers(const std::string& field) {
    std::vector<double> numbers;
    std::istringstream in(field);
    std::string word;
    while (in >> word) {
        double v = 0;
        std::from_chars(word.data(), word.data() + word.size(), v);
        numbers.push_back(v);
    }
    return numbers;
}

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1)
        fields.push_back(line.substr(start, at - start));
    fields.push_back(line.substr(start));
    return fields;
}

TGlimmetCssLength LengthWord(const std::string& word) {
    if (word == "auto") return MakePredefinedLength(0);
    if (word == "cover") return MakePredefinedLength(1);
    if (word == "contain") return MakePredefinedLength(2);
    double v = 0;
    std::from_chars(word.data(), word.data() + word.size(), v);
    const bool percent = word.back() == '%';
    return MakeCssLength(percent ? TGlimmetCssUnits::cssUnitsPercentage : TGlimmetCssUnits::cssUnitsPx,
                         static_cast<float>(v));
}

// The premultiplied colour of the points at t, as the canvas interpolates them.
std::array<double, 4> ColorAt(const std::vector<TGlimmetColorPoint>& points, double t) {
    const auto premultiplied = [](const TGlimmetWebColor& c) {
        const double a = c.alpha / 255.0;
        return std::array<double, 4>{c.red * a, c.green * a, c.blue * a, static_cast<double>(c.alpha)};
    };
    if (t <= points.front().offset) return premultiplied(points.front().color);
    if (t >= points.back().offset) return premultiplied(points.back().color);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const double p0 = points[i].offset, p1 = points[i + 1].offset;
        if (p0 <= t && t < p1) {
            const std::array<double, 4> c0 = premultiplied(points[i].color), c1 = premultiplied(points[i + 1].color);
            const double f = (t - p0) / (p1 - p0);
            std::array<double, 4> c;
            for (size_t k = 0; k < 4; ++k) c[k] = c0[k] + (c1[k] - c0[k]) * f;
            return c;
        }
    }
    return premultiplied(points.back().color);
}

// The samples lie at t along the gradient, at t / scale among our offsets.
void ExpectSamples(const TGlimmetGradientBase& layer, const std::vector<double>& expected, double scale = 1) {
    ASSERT_EQ(expected.size(), 17u * 4);
    for (size_t k = 0; k < 17; ++k) {
        const std::array<double, 4> ours = ColorAt(layer.colorPoints, (k + 0.37) / 17 / scale);
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(ours[c], expected[k * 4 + c], 1) << "sample " << k << " channel " << c;
    }
}

TEST(BackgroundReference, GeometryAndColorsAgree) {
    const auto result = RunProcess({kPython3, ReferenceScript(), "cases", "59", "3000"}, std::chrono::seconds(60));
    ASSERT_TRUE(result.Ok()) << result.Describe();
    int compared = 0;
    for (const std::string& line : Split(result.out, '\n')) {
        if (line.empty()) continue;
        const std::vector<std::string> f = Split(line, '\t');
        ASSERT_EQ(f.size(), 12u) << line;
        SCOPED_TRACE(line);
        TGlimmetBackground background;
        const TGlimmetCssTokenList values = ParseGradientText(f[1]);
        ASSERT_EQ(values.size(), 1u);
        background.AddImage(values[0].get());
        ASSERT_NE(background.LayerKind(0), TGlimmetBackgroundLayerKind::None);
        background.origin = {std::stoi(f[5])};
        const std::vector<std::string> size = Split(f[6], ' '), position = Split(f[7], ' ');
        background.size = {MakeCssSize(LengthWord(size[0]), LengthWord(size[1]))};
        background.positionX = {LengthWord(position[0])};
        background.positionY = {LengthWord(position[1])};
        const std::vector<double> content = Numbers(f[2]), paddings = Numbers(f[3]), borders = Numbers(f[4]),
                                  picture = Numbers(f[8]), tile = Numbers(f[9]), geometry = Numbers(f[10]);
        TStubBackgroundContainer container;
        container.pictureSize = MakeSize(static_cast<float>(picture[0]), static_cast<float>(picture[1]));
        TGlimmetBackgroundBoxSource source;
        source.container = &container;
        const auto margins = [](const std::vector<double>& m) {
            return TGlimmetMargins{static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]),
                                   static_cast<float>(m[3])};
        };
        source.paddings = margins(paddings);
        source.borders = margins(borders);
        TGlimmetBackgroundLayer layer;
        ASSERT_TRUE(background.GetLayer(0, source, layer, nullptr,
                                        MakePosition(static_cast<float>(content[0]), static_cast<float>(content[1]),
                                                     static_cast<float>(content[2]), static_cast<float>(content[3]))));
        const TGlimmetPosition& r = layer.ImageRect;
        EXPECT_NEAR(r.x, tile[0], 1e-3);
        EXPECT_NEAR(r.y, tile[1], 1e-3);
        EXPECT_NEAR(r.width, tile[2], 1e-3);
        EXPECT_NEAR(r.height, tile[3], 1e-3);

        if (f[0] == "linear") {
            const auto linear = background.CreateLinearLayer(0, layer, BlackColor);
            ASSERT_NE(linear, nullptr);
            // The same vector from start to end, and the starts on one line across it (the
            // axis-aligned lines run along an edge of the box instead of through its centre,
            // which colours every pixel alike).
            const double dx = geometry[2] - geometry[0], dy = geometry[3] - geometry[1];
            EXPECT_NEAR(linear->endPoint.x - linear->startPoint.x, dx, 1e-3);
            EXPECT_NEAR(linear->endPoint.y - linear->startPoint.y, dy, 1e-3);
            const double along =
                ((linear->startPoint.x - geometry[0]) * dx + (linear->startPoint.y - geometry[1]) * dy) /
                std::hypot(dx, dy);
            EXPECT_NEAR(along, 0, 1e-3);
            ExpectSamples(*linear, Numbers(f[11]));
        } else if (f[0] == "radial") {
            const auto radial = background.CreateRadialLayer(0, layer, BlackColor);
            ASSERT_NE(radial, nullptr);
            EXPECT_NEAR(radial->center.x, geometry[0], 1e-3);
            EXPECT_NEAR(radial->center.y, geometry[1], 1e-3);
            // The shape grown to the farthest corner, the offsets scaled to match.
            const double reach = geometry[4];
            // Within 1e-3 px of the ending shape, or 2e-5 of the radius: a side ratio of an
            // ellipse through a corner multiplies the rounding of the 32-bit centre.
            EXPECT_NEAR(radial->radiusX, geometry[2] * reach, std::max(1e-3, 2e-5 * geometry[2]) * reach);
            EXPECT_NEAR(radial->radiusY, geometry[3] * reach, std::max(1e-3, 2e-5 * geometry[3]) * reach);
            ExpectSamples(*radial, Numbers(f[11]), reach);
        } else if (f[0] == "conic") {
            const auto conic = background.CreateConicLayer(0, layer, BlackColor);
            ASSERT_NE(conic, nullptr);
            EXPECT_NEAR(conic->center.x, geometry[0], 1e-3);
            EXPECT_NEAR(conic->center.y, geometry[1], 1e-3);
            EXPECT_NEAR(conic->startAngle, geometry[2], 1e-3);
            EXPECT_NEAR(conic->radius, geometry[3], 1e-3);
            ExpectSamples(*conic, Numbers(f[11]));
        }
        if (HasFailure()) break;  // one case's report is enough to work from
        ++compared;
    }
    EXPECT_EQ(compared, 3000);
}

}  // namespace
