// Animated pictures drawn by the canvas renderer beside Batik's rasterizer (Debian
// libbatik-java with default-jre-headless) at the same animation times. Each fixture is built
// so that a wrong value shows as a number read off the picture: the right edge of a bar whose
// width, position or transform is animated, the colour of a frame filled with an animated
// colour, or the alpha of a frame whose opacity is animated. One rasterizer run per time takes
// every fixture, and all the runs share one JVM (RasterizeEach.java). Without the rasterizer
// the test is skipped.
//
// Left out as the two differ by rule: accumulation from a first value other than 0 (ours adds
// the repetitions times last minus first value, Batik the last value), a to animation of a
// scale (ours starts from scale 1), from-by colours (refused here), and an additive animation
// under a higher-priority one that has ended (Batik then drops the base value).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "html/canvas/tests/SceneHarness.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using namespace scenetest;
using testsupport::RunProcess;
using testsupport::TempFolder;

constexpr int kWidth = 200;
constexpr int kHeight = 40;
constexpr int kRow = kHeight / 2;
// What a fixture reads off its picture, and how far the two renderers may differ in it.
enum class TReading { rightEdge, colour, alpha };
constexpr double kEdgeTolerance = 2;    // pixels, for anti-aliased edges
constexpr int kColourTolerance = 3;     // per straight channel, 0..255
constexpr int kAlphaTolerance = 4;

const std::vector<double> kTimes = {0, 0.5, 1.25, 1.9, 2.6, 3.3, 4.2, 6};

// The rasterizer's own launcher sets up its class path with these steps; its arguments here
// are the Java source file and the groups of rasterizer arguments.
constexpr const char* kRunWithRasterizerClassPath =
    ". /usr/lib/java-wrappers/java-wrappers.sh; find_java_runtime openjdk sun; "
    "find_jars xercesImpl batik-all; find_jars xml-apis-ext batik-transcoder; "
    "if locate_jar fop; then find_jars fop xmlgraphics-commons; fi; "
    "find_jars commons-logging commons-io; run_java \"$@\"";
const std::string kRasterizeEach = std::string(QUENVAIL_SOURCE_DIR) + "/html/svg/tests/RasterizeEach.java";

struct TFixture {
    const char* name;
    TReading reading;
    const char* shape;      // the animated element's own attributes
    const char* animation;  // its animation elements
};

// A bar starts at x = 0 unless its animation moves it; frames fill the whole picture.
const TFixture kFixtures[] = {
    {"linear", TReading::rightEdge, R"(width="0")", R"(<animate attributeName="width" values="0;200" dur="4s"/>)"},
    {"from-to", TReading::rightEdge, R"(width="0")", R"(<animate attributeName="width" from="20" to="180" dur="4s"/>)"},
    {"to", TReading::rightEdge, R"(width="50")", R"(<animate attributeName="width" to="150" dur="4s"/>)"},
    {"by", TReading::rightEdge, R"(width="50")", R"(<animate attributeName="width" by="100" dur="4s"/>)"},
    {"from-by", TReading::rightEdge, R"(width="0")", R"(<animate attributeName="width" from="20" by="100" dur="4s"/>)"},
    {"units", TReading::rightEdge, R"(width="0")", R"(<animate attributeName="width" values="10px;190px" dur="4s"/>)"},
    {"clock-forms", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="0;200" dur="0:00:04" begin="500ms"/>)"},
    {"repeat-freeze", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="0;200" dur="2s" repeatCount="2" fill="freeze"/>)"},
    {"fractional-repeat", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="0;200" dur="1.5s" repeatCount="2.5" fill="freeze"/>)"},
    {"repeat-dur", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="0;200" dur="2s" repeatDur="3s" fill="freeze"/>)"},
    {"repeat-indefinite", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="0;200" dur="1.5s" repeatCount="indefinite"/>)"},
    {"boundary-freeze", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="20;120" dur="0.95s" repeatCount="2" fill="freeze"/>)"},
    {"late-begin", TReading::rightEdge, R"(width="30")", R"(<animate attributeName="width" values="0;200" dur="2s" begin="1s"/>)"},
    {"negative-begin", TReading::rightEdge, R"(width="30")",
     R"(<animate attributeName="width" values="0;200" dur="4s" begin="-1s"/>)"},
    {"begin-list", TReading::rightEdge, R"(width="30")",
     R"(<animate attributeName="width" values="0;200" dur="3s" begin="0s; 2s"/>)"},
    {"end-freeze", TReading::rightEdge, R"(width="30")",
     R"(<animate attributeName="width" values="0;200" dur="4s" end="1.5s" fill="freeze"/>)"},
    {"end-removes", TReading::rightEdge, R"(width="30")",
     R"(<animate attributeName="width" values="0;200" dur="4s" end="2.2s"/>)"},
    {"discrete", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="20;100;180" dur="3s" calcMode="discrete"/>)"},
    {"discrete-key-times", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="50;100;150" keyTimes="0;0.2;0.5" dur="4s" calcMode="discrete"/>)"},
    {"key-times", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="0;100;200" keyTimes="0;0.8;1" dur="4s"/>)"},
    {"paced", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="0;50;200" dur="4s" calcMode="paced"/>)"},
    {"spline", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="0;200" dur="4s" calcMode="spline" keySplines="0.42 0 0.58 1"/>)"},
    {"splines", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="0;100;200" keyTimes="0;0.5;1" dur="4s" calcMode="spline" keySplines="0 0.5 0.5 1; 0.5 0 1 0.5"/>)"},
    {"additive", TReading::rightEdge, R"(width="40")",
     R"(<animate attributeName="width" values="0;100" dur="4s" additive="sum"/>)"},
    {"accumulate", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="0;50" dur="1.5s" repeatCount="3" accumulate="sum" fill="freeze"/>)"},
    {"additive-accumulate", TReading::rightEdge, R"(width="20")",
     R"(<animate attributeName="width" values="0;40" dur="1.5s" repeatCount="3" accumulate="sum" additive="sum"/>)"},
    {"later-wins", TReading::rightEdge, R"(width="0")",
     R"(<animate attributeName="width" values="0;100" dur="4s"/><animate attributeName="width" values="150;50" dur="2s" begin="1s"/>)"},
    {"stacked-sum", TReading::rightEdge, R"(width="10")",
     R"(<animate attributeName="width" values="0;40" dur="4s" additive="sum"/><animate attributeName="width" values="0;80" dur="4s" additive="sum"/>)"},
    {"set", TReading::rightEdge, R"(width="30")", R"(<set attributeName="width" to="120" begin="1s" end="3s"/>)"},
    {"set-kept", TReading::rightEdge, R"(width="30")", R"(<set attributeName="width" to="80" begin="2s"/>)"},
    {"position", TReading::rightEdge, R"(width="50")", R"(<animate attributeName="x" values="0;100" dur="4s"/>)"},
    {"translate", TReading::rightEdge, R"(width="50")",
     R"(<animateTransform attributeName="transform" type="translate" values="0 0;120 0" dur="4s"/>)"},
    {"scale", TReading::rightEdge, R"(width="60")",
     R"(<animateTransform attributeName="transform" type="scale" values="1 1;3 1" dur="4s"/>)"},
    {"transform-sum", TReading::rightEdge, R"SVG(width="40" transform="translate(10,0)")SVG",
     R"(<animateTransform attributeName="transform" type="scale" values="1 1;3 1" dur="4s" additive="sum"/>)"},
    {"colour", TReading::colour, R"(fill="#000000")",
     R"(<animate attributeName="fill" values="#ff0000;#0000ff" dur="4s"/>)"},
    {"colour-discrete", TReading::colour, R"(fill="#000000")",
     R"(<animate attributeName="fill" values="#ff0000;#00ff00;#0000ff" dur="3s" calcMode="discrete"/>)"},
    {"colour-by", TReading::colour, R"(fill="#200000")", R"(<animate attributeName="fill" by="#00c000" dur="4s"/>)"},
    {"colour-to", TReading::colour, R"(fill="#000080")", R"(<animate attributeName="fill" to="#ff8000" dur="4s"/>)"},
    {"colour-freeze", TReading::colour, R"(fill="#000000")",
     R"(<animate attributeName="fill" values="#00ff00;#ff00ff" dur="1s" repeatCount="2" fill="freeze"/>)"},
    {"colour-set", TReading::colour, R"(fill="#0000ff")", R"(<set attributeName="fill" to="#ffff00" begin="2s"/>)"},
    {"opacity", TReading::alpha, R"(fill="#000000")", R"(<animate attributeName="opacity" values="0;1" dur="4s"/>)"},
};

std::string FixtureSvg(const TFixture& fixture) {
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40" viewBox="0 0 200 40">)") +
           (fixture.reading == TReading::rightEdge ? R"(<rect height="40" fill="#000000" )" : R"(<rect width="200" height="40" )") +
           fixture.shape + ">" + fixture.animation + "</rect></svg>";
}

// The reading of a picture: the right edge (coverage of the middle row summed, in pixels),
// or the middle pixel's colour or alpha.
double RightEdge(cairo_surface_t* surface) {
    double covered = 0;
    for (int x = 0; x < kWidth; ++x) covered += PixelAt(surface, x, kRow).alpha / 255.0;
    return covered;
}

std::string Describe(const TPixel& p) {
    return std::to_string(p.red) + "," + std::to_string(p.green) + "," + std::to_string(p.blue) + "," +
           std::to_string(p.alpha);
}

// Empty when the readings agree within the tolerance, else both readings.
std::string CompareReadings(const TFixture& fixture, cairo_surface_t* ours, cairo_surface_t* batik) {
    if (fixture.reading == TReading::rightEdge) {
        const double a = RightEdge(ours), b = RightEdge(batik);
        if (std::fabs(a - b) <= kEdgeTolerance) return {};
        return "right edge " + std::to_string(a) + " beside Batik's " + std::to_string(b);
    }
    const TPixel a = PixelAt(ours, kWidth / 2, kRow), b = PixelAt(batik, kWidth / 2, kRow);
    const bool agree = fixture.reading == TReading::alpha
                           ? std::abs(a.alpha - b.alpha) <= kAlphaTolerance
                           : std::abs(a.red - b.red) <= kColourTolerance && std::abs(a.green - b.green) <= kColourTolerance &&
                                 std::abs(a.blue - b.blue) <= kColourTolerance && std::abs(a.alpha - b.alpha) <= kColourTolerance;
    return agree ? std::string() : "pixel " + Describe(a) + " beside Batik's " + Describe(b);
}

TSurface DrawOurs(const std::string& text, double time) {
    return DrawCanvasScene(
        [&](TGlimmetCairoCanvas& canvas) {
            TGlimmetSvgCanvasRenderer renderer(canvas);
            float width = 0, height = 0;
            if (!renderer.LoadFromString(text, width, height)) return;
            renderer.SetAnimationTime(time);
            renderer.Render(0, 0, kWidth, kHeight);
        },
        kWidth, kHeight, 1);
}

bool BatikAvailable() {
    try {
        return RunProcess({"sh", "-c", "command -v rasterizer && command -v java"}).Ok();
    } catch (...) {
        return false;
    }
}

}  // namespace

TEST(SvgAnimBatik, FixturesAgreeAtEachTime) {
    if (!BatikAvailable()) GTEST_SKIP() << "Batik's rasterizer is not installed (Debian libbatik-java, default-jre-headless)";
    TempFolder folder("qv-anim-batik");
    std::vector<std::string> files;
    for (const TFixture& fixture : kFixtures) {
        files.push_back(folder.File(std::string(fixture.name) + ".svg"));
        std::ofstream(files.back()) << FixtureSvg(fixture);
    }
    // Per time, the arguments the rasterizer command takes (with the option its launcher adds).
    std::vector<std::string> argv = {"sh", "-c", kRunWithRasterizerClassPath, "sh", kRasterizeEach};
    for (size_t t = 0; t < kTimes.size(); ++t) {
        const std::vector<std::string> options = {"-scriptSecurityOff", "-m", "image/png", "-w", std::to_string(kWidth),
                                                  "-h", std::to_string(kHeight), "-d", folder.File("t" + std::to_string(t)),
                                                  "-snapshotTime", std::to_string(kTimes[t])};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), files.begin(), files.end());
        argv.emplace_back("--");
    }
    const auto run = RunProcess(argv, std::chrono::seconds(120));
    ASSERT_TRUE(run.Ok()) << run.Describe();
    int compared = 0;
    for (size_t t = 0; t < kTimes.size(); ++t) {
        const std::string out = folder.File("t" + std::to_string(t));
        for (const TFixture& fixture : kFixtures) {
            TSurface batik(cairo_image_surface_create_from_png((out + "/" + fixture.name + ".png").c_str()));
            if (cairo_surface_status(batik.get()) != CAIRO_STATUS_SUCCESS) {
                ADD_FAILURE() << fixture.name << " at " << kTimes[t] << " s: Batik wrote no picture";
                continue;
            }
            const TSurface ours = DrawOurs(FixtureSvg(fixture), kTimes[t]);
            const std::string difference = CompareReadings(fixture, ours.get(), batik.get());
            EXPECT_TRUE(difference.empty()) << fixture.name << " at " << kTimes[t] << " s: " << difference;
            ++compared;
        }
    }
    EXPECT_EQ(compared, int(std::size(kFixtures) * kTimes.size()));
}

}  // namespace quenvail::html
