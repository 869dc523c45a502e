// Path data: the tokenizer with its recovery rules, the replay into absolute drawing calls
// (relative groups, reflections, close), and arcs with their fall-backs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/tests/RecordedLines.h"
#include "html/svg/tests/RecordingSvgRenderer.h"

namespace quenvail::html {
namespace {

using test::ExpectLinesNear;
using test::RecordingSvgRenderer;

// The commands as "M 10 -20|L|..." for comparison.
std::string CommandsText(const TGlimmetSvgPathCmdList& commands) {
    std::string text;
    for (const TGlimmetSvgPathCmd& command : commands) {
        if (!text.empty()) text += '|';
        text += command.Cmd;
        for (float value : command.Args) text += ' ' + test::FloatText(value);
    }
    return text;
}

std::vector<std::string> Emitted(std::string_view data) {
    RecordingSvgRenderer renderer;
    renderer.EmitPath(TGlimmetSvgRendererBase::ParsePathData(data));
    return renderer.Lines;
}

TEST(SvgPathData, TokenizerReadsNumbersFlagsAndSkipsWhatItCannotRead) {
    const std::string longRun = "M" + std::string(300, '0') + "5 2";  // only 255 characters make the number
    struct Case {
        std::string data, expected;
    };
    const std::vector<Case> cases = {
        {"M10-20", "M 10 -20"},
        {"M.5.5", "M 0.5 0.5"},
        {"M1.5.5.5", "M 1.5 0.5 0.5"},
        {"M1e2.5-.5e1", "M 100 0.5 -5"},  // a point after an exponent starts the next number
        {"M1.e2 2.", "M 100 2"},           // path data takes a point without digits after it
        {"L1e-3,2", "L 0.001 2"},
        {"L1E+2,,2e1", "L 100 20"},
        {"M 0 0 L", "M 0 0|L"},
        {"M 1e 5 - +", "M 0 5 0 0"},  // malformed numbers read as 0
        {"a10 10 0 1150 50", "a 10 10 0 1 1 50 50"},
        {"A1 1 0 11 5 5 1 1 0 01 7 7", "A 1 1 0 1 1 5 5 1 1 0 0 1 7 7"},  // flags in every group
        {"M11 0", "M 11 0"},  // flags are read only in arcs
        {"A1 1 0 2 1 5 5", "A 1 1 0 2 1 5 5"},  // a digit other than 0 or 1 is a number
        {"10 20 L 5 5", "L 5 5"},
        {"M0 0 L10 0 # 20 20 L5 5", "M 0 0|L 10 0|L 5 5"},
        {"M 3 \f 4 L1 1", "M 3|L 1 1"},  // form feed is no separator: it ends the arguments
        {"zZ m1 2", "z|Z|m 1 2"},
        {"", ""},
        {"#!?", ""},
        {longRun, "M 0 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandsText(TGlimmetSvgRendererBase::ParsePathData(c.data)), c.expected) << c.data;
}

TEST(SvgPathData, ReplayMakesEveryGroupAbsolute) {
    struct Case {
        std::string data;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"M 10 20 30 40", {"MoveTo 10 20", "LineTo 30 40"}},
        {"m 10 10 20 0", {"MoveTo 10 10", "LineTo 30 10"}},
        {"M0,0 L10", {"MoveTo 0 0"}},  // an incomplete group
        {"10 20 L 5 5", {"LineTo 5 5"}},
        {"M0 0 L10 0 # 20 20 L5 5", {"MoveTo 0 0", "LineTo 10 0", "LineTo 5 5"}},
        {"m10 10 l5 5 h5 v5 H1 V2 z l1 1",
         {"MoveTo 10 10", "LineTo 15 15", "LineTo 20 15", "LineTo 20 20", "LineTo 1 20", "LineTo 1 2", "ClosePath",
          "LineTo 11 11"}},
        {"M0 0 Z L10 10", {"MoveTo 0 0", "ClosePath", "LineTo 10 10"}},
        {"M1 1 L2 2 M5 5 l1 0 z 3 l1 1", {"MoveTo 1 1", "LineTo 2 2", "MoveTo 5 5", "LineTo 6 5", "ClosePath", "LineTo 6 6"}},
        // relative control points come from the start of their own group
        {"M1 1 c1 1 2 2 3 3 1 0 1 0 1 0", {"MoveTo 1 1", "CurveTo 2 2 3 3 4 4", "CurveTo 5 4 5 4 5 4"}},
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", {"MoveTo 0 0", "CurveTo 0 10 10 10 10 0", "CurveTo 10 -10 20 -10 20 0"}},
        {"M0 0 L10 0 S20 10 30 0", {"MoveTo 0 0", "LineTo 10 0", "CurveTo 10 0 20 10 30 0"}},
        {"M0 0 S10 10 20 0 s10 -10 20 0",
         {"MoveTo 0 0", "CurveTo 0 0 10 10 20 0", "CurveTo 30 -10 30 -10 40 0"}},
        {"M0 0 Q10 10 20 0 T40 0",
         {"MoveTo 0 0", "CurveTo 6.6666667 6.6666667 13.333333 6.6666667 20 0",
          "CurveTo 26.666667 -6.6666667 33.333333 -6.6666667 40 0"}},
        {"M0 0 L3 0 T9 0", {"MoveTo 0 0", "LineTo 3 0", "CurveTo 3 0 5 0 9 0"}},  // no quadratic before: q = current
        // an S without a whole group leaves the previous letter alone: T still reflects Q's point
        {"M0 0 Q10 10 20 0 s1 T40 0",
         {"MoveTo 0 0", "CurveTo 6.6666667 6.6666667 13.333333 6.6666667 20 0",
          "CurveTo 26.666667 -6.6666667 33.333333 -6.6666667 40 0"}},
        // while a Z in between ends the reflection
        {"M0 0 C0 10 10 10 10 0 Z S20 -10 20 0",
         {"MoveTo 0 0", "CurveTo 0 10 10 10 10 0", "ClosePath", "CurveTo 0 0 20 -10 20 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        ExpectLinesNear(Emitted(c.data), c.expected);
    }
}

TEST(SvgPathData, ArcsBecomeQuarterTurnCubicsOrFallBack) {
    struct Case {
        std::string data;
        std::vector<std::string> expected;
    };
    // A half circle from (0, 0) to (10, 0) with the sweep flag set passes over (5, -5).
    constexpr double k = 5 * 0.5522847498307936;  // 4/3 tan(pi/8) times the radius
    const std::vector<std::string> halfCircle = {
        "MoveTo 0 0",
        "CurveTo 0 " + std::to_string(-k) + " " + std::to_string(5 - k) + " -5 5 -5",
        "CurveTo " + std::to_string(5 + k) + " -5 10 " + std::to_string(-k) + " 10 0",
    };
    const std::vector<Case> cases = {
        {"M0 0 a5 5 0 0 1 10 0", halfCircle},
        {"M0 0 A1 1 0 0 1 10 0", halfCircle},   // radii too small grow to reach the end point
        {"M0 0 A5 5 0 1 1 0 0", {"MoveTo 0 0"}},  // same end point: nothing
        {"M0 0 A0 5 0 0 1 10 0", {"MoveTo 0 0", "LineTo 10 0"}},
        {"M0 0 A5 0.0005 0 0 1 10 0", {"MoveTo 0 0", "LineTo 10 0"}},
        {"M0 0 A-5 -5 0 0 1 10 0", halfCircle},  // negative radii count by their size
        {"M0 0 A5 5 0 0 1 10 0 5 5", halfCircle},  // an incomplete second group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        ExpectLinesNear(Emitted(c.data), c.expected, 1e-5);
    }

    // The flags choose among the four arcs of a quarter circle from (0, 0) to (10, 10).
    struct Flags {
        std::string data;
        size_t curves;
        float midX, midY;  // end of the first curve
    };
    const std::vector<Flags> flags = {
        {"M0 0 A10 10 0 0 1 10 10", 1, 10, 10},
        {"M0 0 A10 10 0 1 1 10 10", 3, 10, -10},
        {"M0 0 A10 10 0 0 0 10 10", 1, 10, 10},
        {"M0 0 A10 10 0 1 0 10 10", 3, -10, 10},
    };
    for (const Flags& f : flags) {
        const std::vector<std::string> lines = Emitted(f.data);
        ASSERT_EQ(lines.size(), f.curves + 1) << f.data;
        const test::RecordedLine first = test::SplitRecordedLine(lines[1]);
        EXPECT_NEAR(first.Numbers[4], f.midX, 1e-4) << f.data;
        EXPECT_NEAR(first.Numbers[5], f.midY, 1e-4) << f.data;
    }

    // Touching flags; the replay goes on from the written end point, not the computed one.
    std::vector<std::string> lines = Emitted("M0 0 A10 10 0 1150 50 l1 1");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "LineTo 51 51");
    const test::RecordedLine last = test::SplitRecordedLine(lines[lines.size() - 2]);
    EXPECT_NEAR(last.Numbers[4], 50, 1e-3);
    EXPECT_NEAR(last.Numbers[5], 50, 1e-3);

    // A rotated ellipse ends on its computed point close to the written one.
    lines = Emitted("M0 0 A20 10 30 0 1 15 5");
    const test::RecordedLine rotated = test::SplitRecordedLine(lines.back());
    EXPECT_NEAR(rotated.Numbers[4], 15, 1e-3);
    EXPECT_NEAR(rotated.Numbers[5], 5, 1e-3);
}

TEST(SvgPathData, ArcFallsBackOnUnusableNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x1, rx, angle, x2;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {0, nan, 0, 10, {"LineTo 10 0"}},
        {0, 5, inf, 10, {"LineTo 10 0"}},
        {0, 2e9f, 0, 10, {"LineTo 10 0"}},
        {nan, 5, 0, 10, {"LineTo 10 0"}},
        {0, 5, 0, nan, {}},
        {0, 5, 0, 2e9f, {}},
    };
    for (const Case& c : cases) {
        RecordingSvgRenderer renderer;
        renderer.ArcTo(false, true, c.x1, 0, c.rx, 5, c.angle, c.x2, 0);
        EXPECT_EQ(renderer.Lines, c.expected) << c.x1 << " " << c.rx << " " << c.angle << " " << c.x2;
    }
}

}  // namespace
}  // namespace quenvail::html
