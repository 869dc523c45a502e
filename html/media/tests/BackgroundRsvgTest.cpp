// Backgrounds painted through GetLayer and DrawLayer on the cairo canvas (by a container
// that paints as the container contract says) against rsvg-convert's rendering of the same
// background written as SVG by the python reference (tests/background_reference.py), at
// scales 1 and 2; conic gradients, which SVG has not, against the reference's own pixels.
// Every kind, the repeating forms, transparent stops, rounded and inner clips, tiles and
// colour layers; compared per premultiplied channel as the canvas's scene tests do.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/canvas/tests/SceneHarness.h"
#include "html/media/Glimmet.Background.h"
#include "html/media/tests/CanvasBackgroundContainer.h"
#include "html/media/tests/GradientTestText.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::html;
using namespace quenvail::html::scenetest;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;
using quenvail::testsupport::TempFolder;

namespace {

// Gradient edges and rounded corners antialias a little differently in the two renderers.
constexpr int kTolerance = 3;
// A pixel on a hard colour stop may fall on either side of it.
constexpr int64_t kAllowedPixels = 8;
// The conic wedges step by a degree: 8.5 levels a degree in the steepest scene.
constexpr int kConicTolerance = 10;

// Holds one line of the script's output. A file of "svg" means the scene is rendered from SVG, and
// any other value means a PNG for each scale. An image of "none" and a color of "-" leave that
// part out. The content list must hold x, y, width and height, in that order.
struct TBackgroundScene {
    std::string name, file, image;
    std::vector<float> content;
    float padding = 0, border = 0;
    int32_t origin = 0, clip = 0;
    std::string sizeWidth, sizeHeight, positionX, positionY;
    float radius = 0;
    std::string color;
};

// Splits at each tab and keeps empty fields between two tabs. An empty field after the last tab is
// lost, since getline finds nothing more to read, so the last column needs a mark such as "-" to
// keep the count at 12.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

// Splits at runs of white space, so it never gives an empty word.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Turns one word into a length: "auto" is the predefined length 0, "25%" stays a percentage, and
// whatever else is taken as px without looking at its unit. A word that parses to nothing gives 0
// px.
TGlimmetCssLength Length(const std::string& word) {
    if (word == "auto") return MakePredefinedLength(0);
    const TGlimmetCssTokenList values = ParseGradientText(word);
    if (values.size() == 1 && values[0]->TokenType == kCssPercentage)
        return MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, values[0]->Number);
    return MakeCssLength(TGlimmetCssUnits::cssUnitsPx, values.empty() ? 0 : values[0]->Number);
}

class BackgroundRsvg : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The script writes its pictures into the folder and
    // prints one scene per line, so the scenes and the files they name come from the same run.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempFolder>();
        const auto result =
            RunProcess({kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/html/media/tests/background_reference.py",
                        "scenes", folder_->Path()},
                       std::chrono::seconds(60));
        ASSERT_TRUE(result.Ok()) << result.Describe();
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> f = Fields(line);
            // The assertion leaves the function before f[0] to f[11] are read from a line that is
            // too short.
            ASSERT_EQ(f.size(), 12u) << line;
            TBackgroundScene scene;
            scene.name = f[0];
            scene.file = f[1];
            scene.image = f[2];
            for (const std::string& w : Words(f[3])) scene.content.push_back(std::stof(w));
            scene.padding = std::stof(f[4]);
            scene.border = std::stof(f[5]);
            scene.origin = std::stoi(f[6]);
            scene.clip = std::stoi(f[7]);
            // Both columns hold two words, the horizontal value first.
            const std::vector<std::string> size = Words(f[8]), position = Words(f[9]);
            scene.sizeWidth = size[0];
            scene.sizeHeight = size[1];
            scene.positionX = position[0];
            scene.positionY = position[1];
            scene.radius = std::stof(f[10]);
            scene.color = f[11];
            scenes_.push_back(scene);
        }
    }
    // The tests read files from the folder, so it has to live until the last of them is done.
    static void TearDownTestSuite() {
        scenes_.clear();
        folder_.reset();
    }

    // Checks the scenes whose names start with the prefix.
    static void ExpectScenes(const std::string& prefix) {
        // Returns from here and marks the running test as skipped, whatever its prefix.
        if (!RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
        int checked = 0;
        for (const TBackgroundScene& scene : scenes_) {
            // The match is at the start of the name, so "linear-" does not pick up the scenes that
            // begin with "repeating-linear".
            if (!scene.name.starts_with(prefix)) continue;
            for (const int scale : {1, 2}) {
                // A failed assertion in ExpectScene ends that call alone and the loops go on, so
                // the trace has to say which scene and scale a message belongs to.
                SCOPED_TRACE(scene.name + " " + scene.image + " at scale " + std::to_string(scale));
                ExpectScene(scene, scale);
            }
            ++checked;
        }
        // Without this count a prefix that matches no scene, or an empty scene list, would pass
        // with nothing compared.
        EXPECT_GT(checked, 0);
    }

    // Gets the expected picture, builds the background from the scene's words, paints it and
    // compares. The expected picture comes first, so a missing reference is reported before
    // anything is painted.
    static void ExpectScene(const TBackgroundScene& scene, int scale) {
        constexpr int32_t kWidth = 60, kHeight = 44;
        // The scene is laid out in 60 by 44 units at both scales; at scale 2 the compared pictures
        // are 120 by 88 pixels.
        const int32_t pixelWidth = kWidth * scale, pixelHeight = kHeight * scale;
        std::string error;
        TSurface expected;
        if (scene.file == "svg") {
            expected = RenderSvg(folder_->Path() + "/" + scene.name + ".svg", pixelWidth, pixelHeight,
                                 folder_->Path() + "/" + scene.name + "@" + std::to_string(scale) + ".rsvg.png", error);
        } else {
            TSurface png(cairo_image_surface_create_from_png(
                (folder_->Path() + "/" + scene.name + "@" + std::to_string(scale) + ".png").c_str()));
            // Cairo reports a failed load through the surface's status and not by a null pointer.
            // Leaving expected null lets the assertion below handle both branches alike.
            if (cairo_surface_status(png.get()) == CAIRO_STATUS_SUCCESS) expected = std::move(png);
            else error = "cannot read the reference's picture";
        }
        ASSERT_NE(expected, nullptr) << error;

        TGlimmetBackground background;
        if (scene.image != "none") {
            const TGlimmetCssTokenList values = ParseGradientText(scene.image);
            ASSERT_EQ(values.size(), 1u);
            background.AddImage(values[0].get());
            // A refused image still takes up an entry, one that paints nothing. Checking here
            // reports a parse failure as such and not as a puzzling pixel difference.
            ASSERT_FALSE(background.images.back()->IsEmpty());
        }
        if (scene.color != "-") {
            ASSERT_TRUE(ParseWebColor(scene.color, background.color));
        }
        // Each list gets one entry, which is enough for a single image and for the colour layer,
        // whose clip comes from the same list.
        background.origin = {scene.origin};
        background.clip = {scene.clip};
        background.size = {MakeCssSize(Length(scene.sizeWidth), Length(scene.sizeHeight))};
        background.positionX = {Length(scene.positionX)};
        background.positionY = {Length(scene.positionY)};
        TGlimmetBackgroundBoxSource source;
        source.radii.fill(MakeCssLength(TGlimmetCssUnits::cssUnitsPx, scene.radius));
        // All four sides are equal, so the order of the sides does not matter here. The boxes grow
        // outwards from the content: 20x10 with padding 4 and border 2 gives a border box of
        // 32x22.
        source.paddings = {scene.padding, scene.padding, scene.padding, scene.padding};
        source.borders = {scene.border, scene.border, scene.border, scene.border};
        const TGlimmetPosition content = MakePosition(scene.content[0], scene.content[1], scene.content[2],
                                                      scene.content[3]);

        const TSurface actual = DrawCanvasScene(
            [&](TGlimmetCairoCanvas& canvas) {
                TCanvasBackgroundContainer container(canvas);
                PaintBackground(background, source, content, container, BlackColor);
            },
            kWidth, kHeight, scale);
        // The tolerance follows the source of the expected picture, not the scene's name.
        const int tolerance = scene.file == "svg" ? kTolerance : kConicTolerance;
        const TSurface diff = NewSurface(pixelWidth, pixelHeight);
        const TComparison c = ComparePixels(actual.get(), expected.get(), tolerance, diff.get());
        // Up to 8 pixels may exceed the tolerance by any amount. A scene that passes returns here
        // and writes no pictures.
        if (c.overTolerance <= kAllowedPixels) return;
        // The pictures go to a folder of their own, because folder_ is given up when the suite
        // ends.
        const std::string kept = NewWorkFolder(scene.name);
        cairo_surface_write_to_png(actual.get(), (kept + "/actual.png").c_str());
        cairo_surface_write_to_png(expected.get(), (kept + "/expected.png").c_str());
        cairo_surface_write_to_png(diff.get(), (kept + "/diff.png").c_str());
        ADD_FAILURE() << c.overTolerance << " pixels differ by more than " << tolerance << " (allowed "
                      << kAllowedPixels << "); largest "
                      << c.maxDifference << ", first at (" << c.firstX << ", " << c.firstY << "): actual "
                      << ::testing::PrintToString(PixelAt(actual.get(), c.firstX, c.firstY)) << ", expected "
                      << ::testing::PrintToString(PixelAt(expected.get(), c.firstX, c.firstY)) << "; pictures in "
                      << kept;
    }

    static inline std::unique_ptr<TempFolder> folder_;
    static inline std::vector<TBackgroundScene> scenes_;
};

TEST_F(BackgroundRsvg, LinearGradients) { ExpectScenes("linear-"); }
TEST_F(BackgroundRsvg, RepeatingLinearGradients) { ExpectScenes("repeating-linear"); }
TEST_F(BackgroundRsvg, RadialGradients) { ExpectScenes("radial-"); }
TEST_F(BackgroundRsvg, RepeatingRadialGradients) { ExpectScenes("repeating-radial"); }
TEST_F(BackgroundRsvg, ConicGradientsAgainstReferencePixels) { ExpectScenes("conic-"); }
TEST_F(BackgroundRsvg, ColorLayers) { ExpectScenes("color-"); }

}  // namespace
