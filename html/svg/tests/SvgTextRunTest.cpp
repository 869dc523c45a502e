// Text runs on the canvas: the font made once per family, size, weight and italic; the
// advance with letter spacing; runs per character when letters are spaced; solid colours
// only (a gradient fill lends its first stop); dominant-baseline shifts; decorations.
// And the sniffing of SVG texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/svg/tests/RecordingSvgRenderer.h"
#include "html/svg/tests/SvgPaintTestCanvas.h"

namespace quenvail::html {
namespace {

using test::ColorText;
using test::PaintedSvg;

// The recording canvas measures 1.5 per byte, its fonts have ascent 0.8 and line height 1.2
// times the size; x-height and descent are 0.
struct Texts {
    // Each case starts from a blue opaque fill and size 10, which gives an ascent of 8 and a line
    // height of 12. Server "g" opens with a transparent stop, "h" with an opaque one.
    Texts()
        : svg(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)svg"
              R"svg(<linearGradient id="g"><stop stop-color="#00000000"/><stop stop-color="lime"/></linearGradient>)svg"
              R"svg(<linearGradient id="h"><stop stop-color="teal"/></linearGradient>)svg"
              R"svg(<pattern id="p" width="1" height="1"><rect/></pattern></svg>)svg") {
        state.FontSize = 10;
        state.FillColor = TGlimmetWebColor{0, 0, 255, 255};
    }
    PaintedSvg svg;
    TGlimmetSvgState state;
};

TEST(SvgTextRun, MeasureWithLetterSpacingAndTheFontKept) {
    Texts t;
    // Three bytes at 1.5 give 4.5. Spacing goes between characters and not after the last: 4.5 + 2
    // x 2 = 8.5 for three letters, while a single letter stays at 1.5.
    EXPECT_EQ(t.svg.renderer.MeasureText("abc", t.state), 4.5f);
    t.state.LetterSpacing = 2;
    EXPECT_EQ(t.svg.renderer.MeasureText("abc", t.state), 8.5f);
    EXPECT_EQ(t.svg.renderer.MeasureText("a", t.state), 1.5f);
    // The width counts bytes but the gaps count characters: 4 x 1.5 + one gap of 2 = 8. Counting
    // gaps by byte would give 12.
    EXPECT_EQ(t.svg.renderer.MeasureText("\xC3\xA9\xC3\xA9", t.state), 8.0f);  // two characters, four bytes
    EXPECT_EQ(t.svg.canvas.Count("CreateFont"), 1u);
    t.state.FontSize = 10.005f;  // within 0.01: the same font
    (void)t.svg.renderer.MeasureText("a", t.state);
    EXPECT_EQ(t.svg.canvas.Count("CreateFont"), 1u);
    t.state.Italic = true;
    (void)t.svg.renderer.MeasureText("a", t.state);
    EXPECT_EQ(t.svg.canvas.Count("CreateFont"), 2u);
    EXPECT_EQ(t.svg.canvas.Count("DeleteFont"), 1u);
    t.svg.canvas.fontsFail = true;
    // The new size is needed for the failure to show, since the kept font would still serve the
    // old one. Without a font the width is 0 and no text is drawn.
    t.state.FontSize = 30;
    EXPECT_EQ(t.svg.renderer.MeasureText("abc", t.state), 0);
    t.svg.renderer.DrawText("abc", t.state, 0, 0);
    EXPECT_EQ(t.svg.canvas.Count("DrawTextBaseline"), 0u);
}

TEST(SvgTextRun, RunsColoursBaselinesAndDecorations) {
    struct Case {
        std::string name;
        void (*set)(TGlimmetSvgState&);
        std::vector<std::string> calls;  // name x y [text]
        std::string colour;              // of the first paint
    };
    // Spaced letters advance 1.5 + 2 = 3.5, so b is at 8.5 and c at 12. Hanging moves the text
    // down 6.4, which is 0.8 of the ascent 8; central moves it 2, the ascent less half the line
    // height (8 - 6). An opacity of 0.5 turns alpha 255 into 80 hex, 127.5 rounded up.
    const std::vector<Case> cases = {
        {"plain", [](TGlimmetSvgState&) {}, {"DrawTextBaseline 5 20 abc"}, "#0000FFFF"},
        {"spaced", [](TGlimmetSvgState& s) { s.LetterSpacing = 2; },
         {"DrawTextBaseline 5 20 a", "DrawTextBaseline 8.5 20 b", "DrawTextBaseline 12 20 c"}, "#0000FFFF"},
        // the first stop's colour unless it is transparent; patterns keep the fill colour
        {"gradient", [](TGlimmetSvgState& s) { s.FillServerId = "h"; }, {"DrawTextBaseline 5 20 abc"}, "#008080FF"},
        {"clear stop", [](TGlimmetSvgState& s) { s.FillServerId = "g"; }, {"DrawTextBaseline 5 20 abc"}, "#0000FFFF"},
        {"pattern", [](TGlimmetSvgState& s) { s.FillServerId = "p"; }, {"DrawTextBaseline 5 20 abc"}, "#0000FFFF"},
        {"opacity", [](TGlimmetSvgState& s) { s.FillOpacity = 0.5f; }, {"DrawTextBaseline 5 20 abc"}, "#0000FF80"},
        {"hanging", [](TGlimmetSvgState& s) { s.DominantBaseline = TGlimmetSvgDominantBaseline::Hanging; },
         {"DrawTextBaseline 5 26.4 abc"}, "#0000FFFF"},
        {"central", [](TGlimmetSvgState& s) { s.DominantBaseline = TGlimmetSvgDominantBaseline::Central; },
         {"DrawTextBaseline 5 22 abc"}, "#0000FFFF"},
        {"stroke first",
         [](TGlimmetSvgState& s) {
             s.HasStroke = true;
             s.StrokeFirst = true;
             s.StrokeWidth = 2;
         },
         {"StrokeText 5 20 abc", "DrawTextBaseline 5 20 abc"}, "#000000FF"},
        {"fill then stroke",
         [](TGlimmetSvgState& s) {
             s.HasStroke = true;
             s.StrokeWidth = 2;
         },
         {"DrawTextBaseline 5 20 abc", "StrokeText 5 20 abc"}, "#0000FFFF"},
        {"no paint",
         [](TGlimmetSvgState& s) {
             s.HasFill = false;
             s.HasStroke = true;
             // A width of 0 cancels the stroke although HasStroke is set; with the fill off too,
             // no call is left.
             s.StrokeWidth = 0;
         },
         {}, ""},
        // underline below, overline at the ascent, line-through at half the x-height
        {"decorations",
         [](TGlimmetSvgState& s) {
             // With spacing 1 the letters step by 2.5 and the lines run from 5 to 11.5, that is
             // 4.5 + 2 gaps of 1, with no gap after c. The overline is at 20 - 8 = 12, the
             // underline 1.5 below the baseline, and the line-through on the baseline because the
             // x-height is 0.
             s.TextDecoration = kSvgTextUnderline | kSvgTextOverline | kSvgTextLineThrough;
             s.LetterSpacing = 1;
         },
         {"DrawTextBaseline 5 20 a", "DrawTextBaseline 7.5 20 b", "DrawTextBaseline 10 20 c",
          "DrawLine 5 21.5 11.5 21.5", "DrawLine 5 12 11.5 12", "DrawLine 5 20 11.5 20"},
         "#0000FFFF"},
    };
    for (const Case& c : cases) {
        // A new canvas for each case keeps its calls and colours apart; otherwise the front colour
        // would be that of an earlier case.
        Texts t;
        c.set(t.state);
        t.svg.renderer.DrawText("abc", t.state, 5, 20);
        std::vector<std::string> calls;
        for (const canvastest::TRecordedCall& call : t.svg.canvas.calls) {
            if (call.name == "DrawLine") {
                calls.push_back("DrawLine " + test::FloatText(call.args[1]) + " " + test::FloatText(call.args[2]) +
                                " " + test::FloatText(call.args[3]) + " " + test::FloatText(call.args[4]));
                EXPECT_EQ(call.args[5], 0.5f) << c.name;  // 0.05 x the size
            } else if (call.name == "DrawTextBaseline" || call.name == "StrokeText") {
                calls.push_back(call.name + " " + test::FloatText(call.args[0]) + " " + test::FloatText(call.args[1]) +
                                " " + call.text);
            }
        }
        EXPECT_EQ(calls, c.calls) << c.name;
        if (!c.colour.empty()) {
            ASSERT_FALSE(t.svg.canvas.colours.empty()) << c.name;
            EXPECT_EQ(ColorText(t.svg.canvas.colours.front()), c.colour) << c.name;
        }
    }
}

TEST(SvgSniff, WhatCountsAsAnSvgText) {
    struct Case {
        std::string text;
        bool svg;
    };
    // The first text puts a ">" in a comment, "]>" in a quoted entity value and "]" in a comment
    // inside the DOCTYPE; ending at any of these would leave the scan in the middle of the
    // prologue. The tag name matches in either case.
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- a > b --><!DOCTYPE svg [ <!ENTITY e \"]>\"> <!-- ] --> ]>"
         "\n<SVG xmlns=\"http://www.w3.org/2000/svg\"/>",
         true},
        {"<html><svg/></html>", false},
        {"  <svg>", true},
        {"<svgx>", true},  // nothing after the name is examined
        {"<svg", true},
        {"<sv", false},
        {"svg>", false},
        {"<!-- never closed <svg>", false},
        {"<?xml never closed <svg>", false},
        {"<!DOCTYPE svg [ ]]]> <svg>", true},  // a stray ] never goes below zero
        {"<!DOCTYPE a 'unclosed <svg>", false},
        {"text <svg>", false},
        {"<", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LooksLikeSvg(c.text), c.svg) << c.text;

    // With 5000 spaces the tag lies beyond the 4096 bytes; from offset 4000 on, 1000 spaces are
    // left and it is found.
    const std::string late = std::string(5000, ' ') + "<svg>";
    EXPECT_FALSE(LooksLikeSvgBuffer(late.data(), int64_t(late.size())));  // only 4096 bytes are read
    EXPECT_TRUE(LooksLikeSvgBuffer(late.data() + 4000, int64_t(late.size() - 4000)));
    EXPECT_FALSE(LooksLikeSvgBuffer(nullptr, 10));
    EXPECT_FALSE(LooksLikeSvgBuffer("<svg>", 0));
    // The length cuts the text to "<sv", so the given size counts and not the terminating zero.
    EXPECT_FALSE(LooksLikeSvgBuffer("<svg>", 3));
}

}  // namespace
}  // namespace quenvail::html
