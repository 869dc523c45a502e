// Progress bars, meters and range sliders: the number reader, values, keys, pointer and the
// bars they paint.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.ElRange.h"
#include "html/dom/tests/FormControlPage.h"

namespace quenvail::html {
namespace {

using formtest::ControlPage;
using Shapes = std::vector<std::string>;

// Leading white space is skipped and reading stops at the first character that is neither digit
// nor point, so "7px" gives 7 and "1e3" gives 1. A sign, a second point, no digit at all or a
// number too large for a float gives the fallback, 42.
TEST(FormRange, NumberAttributeReadsDigitsAndPointsOnly) {
    struct Case {
        const char* value;  // nullptr: no attribute
        float number;
        bool present;
    };
    const Case cases[] = {
        {"5", 5, true},         {" \t2.5\n", 2.5f, true}, {"7px", 7, true},     {".5", 0.5f, true},
        {"-10", 42, false},     {"+3", 42, false},        {"1.2.3", 42, false}, {".", 42, false},
        {"", 42, false},        {nullptr, 42, false},     {"abc", 42, false},   {"1e3", 1, true},
        {"9999999999999999999999999999999999999999999", 42, false},
    };
    for (const Case& c : cases) {
        ControlPage page(c.value ? std::string("<meter id=m value='") + c.value + "'>" : "<meter id=m>");
        // Starts as the opposite of the expected answer, so the check below fails unless
        // NumberAttribute writes the flag in both the found and the fallback case.
        bool present = !c.present;
        EXPECT_EQ(NumberAttribute(*page.Get<TGlimmetHtmlTag>("m"), "value", 42, &present), c.number)
            << (c.value ? c.value : "(none)");
        EXPECT_EQ(present, c.present) << (c.value ? c.value : "(none)");
    }
}

// The value is held within min .. max and then moved to a whole number of steps from min. For
// value=10 with step 3, 10 / 3 rounds to 3 steps, which is 9. Without a value the slider starts
// halfway, and a step of 0 or an unreadable one becomes 1.
TEST(FormRange, AttributesAreReadAndTheValueNormalised) {
    struct Case {
        const char* attributes;
        float min, max, step, value;
        // True for step=any in either letter case: RangeStep still reads 1, but the value is not
        // rounded, so 3.3 stays 3.3.
        bool any;
    };
    const Case cases[] = {
        {"", 0, 100, 1, 50, false},
        {"min=0 max=10 step=3 value=10", 0, 10, 3, 9, false},  // the last step that fits
        {"min=0 max=10 step=3 value=5", 0, 10, 3, 6, false},   // 1.67 steps round to 2
        {"min=0 max=10 step=0 value=4.4", 0, 10, 1, 4, false},
        {"min=0 max=10 step=-1 value=4.6", 0, 10, 1, 5, false},  // the sign makes it unreadable: 1
        {"min=0 max=10 step=ANY value=3.3", 0, 10, 1, 3.3f, true},
        {"min=0 max=8 step=2 value=1", 0, 8, 2, 0, false},  // half a step rounds to even
        {"min=0 max=8 step=2 value=3", 0, 8, 2, 4, false},
        {"min=20 max=10", 20, 20, 1, 20, false},  // max raised to min
        {"min=5 max=10 value=1", 5, 10, 1, 5, false},
        {"max=10 value=99", 0, 10, 1, 10, false},
    };
    for (const Case& c : cases) {
        ControlPage page(std::string("<input id=r type=range ") + c.attributes + ">");
        auto* range = page.Get<TGlimmetElRange>("r");
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->RangeMin, c.min) << c.attributes;
        EXPECT_EQ(range->RangeMax, c.max) << c.attributes;
        EXPECT_EQ(range->RangeStep, c.step) << c.attributes;
        EXPECT_FLOAT_EQ(range->RangeValue, c.value) << c.attributes;
        EXPECT_EQ(range->AnyStep, c.any) << c.attributes;
    }
}

// Keys 33 and 34 are Page Up and Page Down, 35 and 36 End and Home, 37 to 40 the arrows left, up,
// right and down. Left and down lower the value, up and right raise it. With step=any an arrow
// moves a hundredth of the range: for 0 .. 2 that is 0.02, so 1 becomes 0.98.
TEST(FormRange, Keys) {
    struct Case {
        const char* attributes;
        uint16_t key;
        // A key the slider knows counts as handled even when the value cannot move, as with Page
        // Up at 100. Other keys, and any key tried here on a disabled slider, return false and
        // leave the value alone.
        bool handled;
        float value;
    };
    const Case cases[] = {
        {"", 33, true, 60},   {"", 34, true, 40},  {"", 35, true, 100}, {"", 36, true, 0},
        {"", 37, true, 49},   {"", 40, true, 49},  {"", 38, true, 51},  {"", 39, true, 51},
        {"", 65, false, 50},  {"value=100", 33, true, 100},
        {"min=0 max=10 step=3 value=3", 39, true, 6},
        {"step=any value=50", 39, true, 51},   // a hundredth of the range
        {"min=0 max=2 step=any value=1", 37, true, 0.98f},
        {"disabled", 33, false, 50},
        // Near the largest single-precision value a page up overflows and is clamped.
        {"max=340000000000000000000000000000000000000 value=340000000000000000000000000000000000000", 33, true,
         3.4e38f},
    };
    for (const Case& c : cases) {
        ControlPage page(std::string("<input id=r type=range ") + c.attributes + ">");
        auto* range = page.Get<TGlimmetElRange>("r");
        EXPECT_EQ(range->OnKeyDown(c.key, 0), c.handled) << c.attributes << " key " << c.key;
        EXPECT_FLOAT_EQ(range->RangeValue, c.value) << c.attributes << " key " << c.key;
    }
}

TEST(FormRange, PressFocusesAndJumpsAndDragsFollow) {
    ControlPage page("<input id=r type=range max=10><input id=d type=range max=10 disabled>");
    auto* range = page.Get<TGlimmetElRange>("r");
    EXPECT_TRUE(range->IsFocusable());
    // The track runs from 18 to 178: the thumb's radius (8) in from each end.
    page.Place(range, 10, 20, 176, 16);
    // OnLButtonDown takes no coordinates and reads the press position from the document, so PressX
    // has to be set first. Here it is 130, which is 112 of the 160 px track, or 0.7 of 0 .. 10.
    page.document->PressX = 18 + 0.7f * 160;
    EXPECT_TRUE(range->OnLButtonDown());
    EXPECT_EQ(page.document->FocusedElement, range);
    EXPECT_FLOAT_EQ(range->RangeValue, 7);
    // The pointer at 0 lies left of the track and at 500 right of it; both are clamped to the
    // nearer end instead of being ignored.
    EXPECT_TRUE(range->OnMouseMove(0, 0));
    EXPECT_FLOAT_EQ(range->RangeValue, 0);
    EXPECT_TRUE(range->OnMouseMove(500, 0));
    EXPECT_FLOAT_EQ(range->RangeValue, 10);
    // 0.34 of the range is 3.4, which the default step of 1 rounds to 3.
    EXPECT_TRUE(range->OnMouseMove(18 + 0.34f * 160, 0));
    EXPECT_FLOAT_EQ(range->RangeValue, 3);

    auto* disabled = page.Get<TGlimmetElRange>("d");
    EXPECT_FALSE(disabled->IsFocusable());
    page.Place(disabled, 10, 50, 176, 16);
    // PressX was last set to 130, which is also inside this slider's track, so the refusal comes
    // from the disabled attribute and not from a press that missed. The value stays at the halfway
    // point, 5, and focus stays on the first slider.
    EXPECT_FALSE(disabled->OnLButtonDown());
    EXPECT_FALSE(disabled->OnMouseMove(18, 0));
    EXPECT_FLOAT_EQ(disabled->RangeValue, 5);
    EXPECT_EQ(page.document->FocusedElement, range);
}

// The value attribute is where the slider starts; a refresh for :focus and a full restyle
// keep where the user moved it, and read the bounds again.
TEST(FormRange, TheMovedValueOutlivesARefreshAndARestyle) {
    // The :focus rule makes gaining and losing focus change the input's style, which brings on the
    // refresh under test. One Up press of step 2 takes the value to 4, so falling back to the
    // attribute's 2 would show.
    ControlPage page("<style>input:focus { color: red }</style><input id=r type=range max=10 value=2 step=2>");
    auto* range = page.Get<TGlimmetElRange>("r");
    ASSERT_NE(range, nullptr);
    page.document->SetFocus(range);
    EXPECT_TRUE(page.document->OnKeyDown(38, 0));  // Up
    EXPECT_FLOAT_EQ(range->RangeValue, 4);
    page.document->SetFocus(nullptr);
    EXPECT_FLOAT_EQ(range->RangeValue, 4);
    page.document->Restyle();
    EXPECT_FLOAT_EQ(range->RangeValue, 4);
    EXPECT_EQ(range->RangeMax, 10);
    EXPECT_EQ(range->RangeStep, 2);
}

// The optimum decides which side is good. With low=2, high=8 and optimum 9, the value 9 is green,
// 5 is yellow and 1, at the far end, is red; with optimum 1 the ends swap. With the optimum
// between low and high, that middle part is green and both ends are yellow.
TEST(FormRange, MeterColours) {
    struct Case {
        const char* attributes;
        const char* colour;
    };
    const char* green = "84,179,40";
    const char* yellow = "250,196,55";
    const char* red = "217,83,79";
    const Case cases[] = {
        {"max=10 low=2 high=8 optimum=9 value=9", green},
        {"max=10 low=2 high=8 optimum=9 value=5", yellow},
        {"max=10 low=2 high=8 optimum=9 value=1", red},
        {"max=10 low=2 high=8 optimum=1 value=1", green},
        {"max=10 low=2 high=8 optimum=1 value=9", red},
        {"max=10 low=2 high=8 optimum=5 value=1", yellow},  // the middle case is never red
        {"max=10 low=2 high=8 optimum=5 value=5", green},
        // Signs are not read: low=-5 falls back to min, so value 1 lies in low .. high.
        {"min=-10 max=10 low=-5 high=10 optimum=10 value=1", green},
        {"min=-10 max=10 high=5 value=1", green},
    };
    for (const Case& c : cases) {
        ControlPage page(std::string("<meter id=m ") + c.attributes + ">");
        // MeterColor is called directly on the element, so no box is placed and nothing is drawn.
        const TGlimmetWebColor colour = MeterColor(*page.Get<TGlimmetHtmlTag>("m"));
        EXPECT_EQ(std::to_string(colour.red) + "," + std::to_string(colour.green) + "," + std::to_string(colour.blue),
                  c.colour)
            << c.attributes;
    }
}

// The grey track spans the box and the bar on top covers the value's share of min .. max: 0.25 of
// 160 is 40. When min equals max there is no share to work out, and only the track is drawn.
TEST(FormRange, MeterBars) {
    struct Case {
        const char* attributes;
        Shapes shapes;
    };
    const Case cases[] = {
        {"value=0.25", {"FillRoundRect 230,230,230 0 0 160 16 8", "FillRoundRect 84,179,40 0 0 40 16 8"}},
        // Without max every value above 1 is clamped to 1.
        {"value=7", {"FillRoundRect 230,230,230 0 0 160 16 8", "FillRoundRect 84,179,40 0 0 160 16 8"}},
        // min=-10 reads as 0, so value 5 of 0 .. 10 fills half.
        {"min=-10 max=10 value=5", {"FillRoundRect 230,230,230 0 0 160 16 8", "FillRoundRect 84,179,40 0 0 80 16 8"}},
        {"min=3 max=3 value=3", {"FillRoundRect 230,230,230 0 0 160 16 8"}},
    };
    for (const Case& c : cases) {
        ControlPage page(std::string("<meter id=m ") + c.attributes + ">");
        EXPECT_EQ(page.Shapes(page.Get<TGlimmetHtmlTag>("m"), 0, 0, 160, 16), c.shapes) << c.attributes;
    }
}

// The fill is value / max of the width, but a share above zero is never narrower than the bar is
// high: 1 / 100 of 160 is 1.6, drawn as 16. A value of 0 is exempt and draws no fill.
TEST(FormRange, ProgressBars) {
    struct Case {
        const char* attributes;
        Shapes shapes;
    };
    const std::string track = "FillRoundRect 230,230,230 10 5 160 16 8";
    const Case cases[] = {
        {"value=0", {track}},
        {"value=0.5", {track, "FillRoundRect 0,112,201 10 5 80 16 8"}},
        // max=0 becomes 1 and the share is cut to the whole bar.
        {"value=5 max=0", {track, "FillRoundRect 0,112,201 10 5 160 16 8"}},
        // A share narrower than the height still shows both round caps.
        {"value=1 max=100", {track, "FillRoundRect 0,112,201 10 5 16 16 8"}},
    };
    for (const Case& c : cases) {
        ControlPage page(std::string("<progress id=p ") + c.attributes + ">");
        EXPECT_EQ(page.Shapes(page.Get<TGlimmetHtmlTag>("p"), 10, 5, 160, 16), c.shapes) << c.attributes;
    }
}

TEST(FormRange, AProgressWithoutAValueDrawsStillStripesInsideTheCapsule) {
    // A minus sign makes the value unreadable, so value=-1 paints the same stripes as a progress
    // with no value at all.
    for (const char* html : {"<progress id=p>", "<progress id=p value=-1>"}) {
        ControlPage page(html);
        auto* progress = page.Get<TGlimmetHtmlTag>("p");
        // Shapes() empties only the shapes list, so the call log of the base canvas has to be
        // cleared here for SaveState to be its first entry.
        page.canvas.calls.clear();
        const Shapes shapes = page.Shapes(progress, 0, 0, 100, 10);
        // s = 6: stripes start every 12 px from -10 while they start before 110.
        Shapes expected = {"FillRoundRect 230,230,230 0 0 100 10 5"};
        // The starts run -10, 2, 14 and so on up to 98; the next would be 110, which is no longer
        // below the limit. That makes ten stripes.
        for (int i = 0; i < 10; ++i) expected.push_back("FillPath 0,112,201");
        EXPECT_EQ(shapes, expected) << html;
        // ShapeCanvas overrides the fills and notes them in shapes alone, so this log shows the
        // state and path calls around them. Saving first and restoring last keeps the capsule clip
        // from reaching whatever is drawn next.
        const std::vector<std::string> names = page.canvas.Names();
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(names.front(), "SaveState");
        EXPECT_EQ(names[1], "BeginPath");
        EXPECT_EQ(page.canvas.Count("ClipToPath"), 1u);
        EXPECT_EQ(page.canvas.Named("ClipToPath")[0].args, std::vector<float>{0});  // non-zero rule
        EXPECT_EQ(names.back(), "RestoreState");
        // One path for the capsule that clips, then one for each of the ten stripes.
        EXPECT_EQ(page.canvas.Count("BeginPath"), 11u);
    }
}

TEST(FormRange, AHairThinWideProgressPaintsABoundedNumberOfStripes) {
    ControlPage page("<progress id=p>");
    const Shapes shapes = page.Shapes(page.Get<TGlimmetHtmlTag>("p"), 0, 0, 100000, 0.001f);
    // One track and at most 4096 stripes, however many a bar this wide and thin would otherwise
    // take.
    EXPECT_EQ(shapes.size(), 1u + 4096u);
}

// The thumb is a disc with a second one inset by 1 px, and the coloured part of the track ends at
// the thumb's centre. For value=30 the thumb's left edge is 0.3 x 100 = 30, and the fill is 30 + 8
// = 38 wide. When min equals max the thumb rests at the left end.
TEST(FormRange, SliderPainting) {
    struct Case {
        const char* attributes;
        Shapes shapes;
    };
    // Box (0, 0, 116 x 16): track 4 high at y 6, usable width 100, thumb radius 8.
    const Case cases[] = {
        {"value=30",
         {"FillRoundRect 200,200,200 0 6 116 4 2", "FillRoundRect 0,112,201 0 6 38 4 2",
          "FillEllipse 150,150,150 30 0 16 16", "FillEllipse 255,255,255 31 1 14 14"}},
        {"value=0 disabled",
         {"FillRoundRect 220,220,220 0 6 116 4 2", "FillRoundRect 190,190,190 0 6 8 4 2",
          "FillEllipse 190,190,190 0 0 16 16", "FillEllipse 235,235,235 1 1 14 14"}},
        {"min=4 max=4",
         {"FillRoundRect 200,200,200 0 6 116 4 2", "FillRoundRect 0,112,201 0 6 8 4 2",
          "FillEllipse 150,150,150 0 0 16 16", "FillEllipse 255,255,255 1 1 14 14"}},
    };
    for (const Case& c : cases) {
        ControlPage page(std::string("<input id=r type=range ") + c.attributes + ">");
        EXPECT_EQ(page.Shapes(page.Get<TGlimmetHtmlTag>("r"), 0, 0, 116, 16), c.shapes) << c.attributes;
    }
    // A thin slider: the track is at least 2 high and a thumb of radius 1 has no inside.
    ControlPage page("<input id=r type=range value=0>");
    // Insetting a 2 px thumb by 1 px on each side leaves nothing, so the inner ellipse is skipped
    // and three shapes remain. The fill ends at the thumb's centre, 1 px in.
    EXPECT_EQ(page.Shapes(page.Get<TGlimmetHtmlTag>("r"), 0, 0, 50, 2),
              (Shapes{"FillRoundRect 200,200,200 0 0 50 2 1", "FillRoundRect 0,112,201 0 0 1 2 1",
                      "FillEllipse 150,150,150 0 0 2 2"}));
}

// The three controls share one natural size, 160 x 16, and count as replaced elements. No box is
// placed for them, so the size comes from the control itself.
TEST(FormRange, SizesAndDumps) {
    ControlPage page("<progress id=p></progress><meter id=m></meter><input id=r type=range>");
    for (const char* id : {"p", "m", "r"}) {
        TGlimmetSize size;
        page.Get<TGlimmetHtmlTag>(id)->GetContentSize(size, 10);
        EXPECT_EQ(size.width, 160) << id;
        EXPECT_EQ(size.height, 16) << id;
        EXPECT_TRUE(page.Get<TGlimmetHtmlTag>(id)->IsReplaced());
    }
    EXPECT_EQ(page.Get<TGlimmetHtmlTag>("p")->DumpText(), "progress");
    EXPECT_EQ(page.Get<TGlimmetHtmlTag>("m")->DumpText(), "meter");
    EXPECT_EQ(page.Get<TGlimmetHtmlTag>("r")->DumpText(), "input type=\"range\"");
}

}  // namespace
}  // namespace quenvail::html
