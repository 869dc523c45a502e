// The state switch painted on a recording canvas: segment widths with the remainder on the
// last one, the enabled and disabled colours, a click only on another segment, the range
// check of ItemIndex and the linked action's Checked state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/views/Graphics.StateSwitch.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/widgets/Widgets.Controls.h"
#include "platform/widgets/tests/AccessibleProbe.h"
#include "platform/widgets/tests/GtkTestEnv.h"

namespace quenvail::app {
namespace {

using html::canvastest::TRecordingCanvas;
using widgets::TMouseButton;

// Also keeps the colour of every fill, frame and text.
class TColourCanvas : public TRecordingCanvas {
public:
    // One drawing call. The text stays empty for fills and frames, and only the horizontal place
    // is kept; the vertical bounds are checked through ItemRects.
    struct TPainted {
        std::string what;
        widgets::TColor rgb;
        float x, w;
        std::string text;
    };
    // Holds the calls in painting order. TPaintedSwitch::Paint empties it first, so its counts
    // belong to one painting, while the base class's own record is not reset there.
    std::vector<TPainted> painted;

    void FillRect(const html::TGlimmetWebColor& c, float x, float y, float w, float h) override {
        painted.push_back({"fill", Rgb(c), x, w, {}});
        // The call is passed on so that the base class's record stays complete.
        TRecordingCanvas::FillRect(c, x, y, w, h);
    }
    void DrawRectangle(const html::TGlimmetWebColor& c, float x, float y, float w, float h, float lw) override {
        painted.push_back({"frame", Rgb(c), x, w, {}});
        TRecordingCanvas::DrawRectangle(c, x, y, w, h, lw);
    }
    void DrawText(std::string_view text, html::TGlimmetFont font, const html::TGlimmetWebColor& c, float x, float y,
                  float w, float h) override {
        // The text is copied, since a string_view need not stay valid after the call.
        painted.push_back({"text", Rgb(c), x, w, std::string(text)});
        TRecordingCanvas::DrawText(text, font, c, x, y, w, h);
    }
    // Returns copies in painting order, so index i stands for segment i when every segment is
    // painted once. A result taken before another Paint stays usable after the list is emptied.
    std::vector<TPainted> Of(const std::string& what) const {
        std::vector<TPainted> out;
        for (const TPainted& p : painted)
            if (p.what == what) out.push_back(p);
        return out;
    }

private:
    // Converts to the widgets' colour form so that a painted colour compares directly with
    // RGBToColor and ColorToRGB results.
    static widgets::TColor Rgb(const html::TGlimmetWebColor& c) { return widgets::RGBToColor(c.red, c.green, c.blue); }
};

// A three-segment switch together with the canvas it is painted on. Paint has to run before Press,
// because the segment rectangles come from painting.
struct TPaintedSwitch {
    TStateSwitch sw;
    TColourCanvas engine;
    html::TGlimmetDrawingCanvas canvas;
    TPaintedSwitch() {
        sw.SetBorderWidth(1);
        sw.SetItems({"All", "Known", "Unknown"});
    }
    // The default width is chosen by the arithmetic: 301 leaves a remainder when it is shared
    // among three segments.
    void Paint(float width = 301, float height = 24) {
        engine.painted.clear();
        // At scale 1 the recorded coordinates are the same numbers as the width and height given
        // here. The canvas refers to the engine just until ClearTarget.
        canvas.SetTargetEx(&engine, width, height, 1.0f);
        sw.PaintSwitch(canvas, width, height);
        canvas.ClearTarget();
    }
    // A left press at the middle of a segment, in client pixels.
    void Press(size_t segment) {
        // at() throws when nothing has been painted or the segment does not exist, instead of
        // reading past the end.
        const TSwitchRect& r = sw.ItemRects().at(segment);
        const float scale = sw.GetScale();
        // The rectangles are in layout units and the mouse takes client pixels, hence the scale.
        // The third segment runs from 200 to 300, so at scale 1 the press lands at x = 250.
        sw.MouseDown(TMouseButton::mbLeft, 0, static_cast<int>((r.Left + r.Right) / 2 * scale),
                     static_cast<int>((r.Top + r.Bottom) / 2 * scale));
        // The release at 0, 0 lies outside every segment, as the first begins at 2, so the press
        // alone decides which one is chosen.
        sw.MouseUp(TMouseButton::mbLeft, 0, 0, 0);
    }
};

TEST(StateSwitch, SegmentsShareTheWidthAndTheLastTakesTheRemainder) {
    QUENVAIL_REQUIRE_GTK();
    TPaintedSwitch s;
    s.Paint();
    ASSERT_EQ(s.sw.ItemRects().size(), 3u);
    // The segments lie between 2 and 300, which is 298 units: 298 / 3 is cut to 99, and the last
    // one takes 298 - 2 * 99 = 100. The left edges are therefore 2, 101 and 200.
    const std::vector<float> widths = {99, 99, 100};
    for (size_t i = 0; i < 3; ++i) {
        const TSwitchRect& r = s.sw.ItemRects()[i];
        EXPECT_FLOAT_EQ(r.Right - r.Left, widths[i]) << i;
        EXPECT_FLOAT_EQ(r.Top, 2);
        EXPECT_FLOAT_EQ(r.Bottom, 23);
    }
    EXPECT_FLOAT_EQ(s.sw.ItemRects()[0].Left, 2);
    EXPECT_FLOAT_EQ(s.sw.ItemRects()[2].Right, 300);
    ASSERT_EQ(s.engine.Of("text").size(), 3u);
    ASSERT_EQ(s.engine.Of("fill").size(), 3u);
    ASSERT_EQ(s.engine.Of("frame").size(), 1u);
    // Equal counts show that painting leaves no saved canvas state behind.
    EXPECT_EQ(s.engine.doSaveCount, s.engine.doRestoreCount);

    // Too narrow for a segment each: only the border.
    s.Paint(5, 24);
    // The same margins leave 5 - 3 = 2 units for three segments, less than one each. The
    // rectangles of the earlier painting have to go too, or a press could still hit them.
    EXPECT_TRUE(s.sw.ItemRects().empty());
    EXPECT_TRUE(s.engine.Of("fill").empty());
    EXPECT_EQ(s.engine.Of("frame").size(), 1u);
}

TEST(StateSwitch, CaptionsAreCutWithAnEllipsisInTheirSegment) {
    QUENVAIL_REQUIRE_GTK();
    TPaintedSwitch s;
    s.sw.SetItems({"A caption far too long for its segment", "B"});
    s.Paint(80, 24);
    // Width 80 leaves 77 units, so the first segment gets 38. Its caption has 38 bytes and
    // measures 38 * 1.5 = 57, while "B" needs just 1.5.
    const auto texts = s.engine.Of("text");
    ASSERT_FALSE(texts.empty());
    // The recording canvas measures 1.5 units a byte: the first caption is shortened.
    EXPECT_NE(texts.front().text, "A caption far too long for its segment");
    EXPECT_NE(texts.front().text.find("…"), std::string::npos);
    EXPECT_EQ(texts.back().text, "B");
}

TEST(StateSwitch, EnabledAndDisabledColours) {
    QUENVAIL_REQUIRE_GTK();
    using namespace widgets;
    TPaintedSwitch s;
    // Choosing the middle segment leaves an unselected one on either side to compare with.
    s.sw.SetItemIndex(1);
    s.sw.SetBorderColor(RGBToColor(10, 20, 30));
    s.Paint();
    auto fills = s.engine.Of("fill");
    auto frames = s.engine.Of("frame");
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(frames.at(0).rgb, RGBToColor(10, 20, 30));
    // The expectation goes through ColorToRGB because the canvas receives resolved colours, not
    // system colour names.
    EXPECT_EQ(fills[1].rgb, ColorToRGB(clHighlight));
    // While enabled, an unselected segment shows the control's own colour; when disabled it turns
    // to the button face.
    EXPECT_EQ(fills[0].rgb, s.sw.ResolveColor());
    auto texts = s.engine.Of("text");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1].rgb, ColorToRGB(clHighlightText));
    EXPECT_EQ(texts[0].rgb, ColorToRGB(s.sw.FontColor));

    s.sw.SetEnabled(false);
    s.Paint();
    fills = s.engine.Of("fill");
    frames = s.engine.Of("frame");
    texts = s.engine.Of("text");
    ASSERT_EQ(fills.size(), 3u);
    ASSERT_EQ(texts.size(), 3u);
    // Disabling overrides the border colour set above. The selected segment keeps a pair of
    // colours of its own, so the choice can still be seen.
    EXPECT_EQ(frames.at(0).rgb, ColorToRGB(clGrayText));
    EXPECT_EQ(fills[1].rgb, ColorToRGB(clBtnShadow));
    EXPECT_EQ(texts[1].rgb, ColorToRGB(clBtnHighlight));
    EXPECT_EQ(fills[0].rgb, ColorToRGB(clBtnFace));
    EXPECT_EQ(fills[2].rgb, ColorToRGB(clBtnFace));
    EXPECT_EQ(texts[0].rgb, ColorToRGB(clGrayText));
}

TEST(StateSwitch, AClickOnlyOnAnotherSegment) {
    QUENVAIL_REQUIRE_GTK();
    TPaintedSwitch s;
    int clicks = 0, downs = 0;
    s.sw.OnClick = [&](html::TGlimmetControlBase&) { ++clicks; };
    s.sw.OnMouseDown = [&](html::TGlimmetControlBase&, TMouseButton, widgets::TShiftState, int, int) { ++downs; };

    // Before the first painting no segment is known.
    s.sw.MouseDown(TMouseButton::mbLeft, 0, 250, 10);
    // After a painting at scale 1, x = 250 would lie in the third segment; without rectangles the
    // same press chooses nothing.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(s.sw.ItemIndex(), 0);

    s.Paint();
    s.Press(0);
    EXPECT_EQ(clicks, 0) << "the selected segment raises nothing";
    EXPECT_EQ(s.sw.ItemIndex(), 0);
    s.Press(2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(s.sw.ItemIndex(), 2);
    s.Press(2);
    EXPECT_EQ(clicks, 1);
    // The right button selects nothing.
    const TSwitchRect& r = s.sw.ItemRects()[1];
    // Five units into the second segment would select it with the left button, so the button alone
    // makes the difference.
    s.sw.MouseDown(TMouseButton::mbRight, 0, static_cast<int>((r.Left + 5) * s.sw.GetScale()), 10);
    EXPECT_EQ(s.sw.ItemIndex(), 2);
    EXPECT_EQ(clicks, 1);
    // OnMouseDown also reports presses that select nothing: the one before painting, the three
    // left presses and the right one make 5.
    EXPECT_EQ(downs, 5);

    // A disabled switch ignores presses altogether.
    s.sw.SetEnabled(false);
    s.Press(0);
    EXPECT_EQ(s.sw.ItemIndex(), 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 5);
}

// From the keyboard the arrows, Home and End move the frame without choosing and Space
// chooses the framed segment (one OnClick, none for the selected one); a disabled switch
// takes no key. Assistive technology reads a group of radio buttons with the chosen one
// checked, and its click on a radio button chooses it.
TEST(StateSwitch, KeysMoveTheFrameSpaceChoosesAndARadioGroupIsRead) {
    QUENVAIL_REQUIRE_GTK();
    using namespace widgets::keys;
    TPaintedSwitch s;
    int clicks = 0;
    s.sw.OnClick = [&](html::TGlimmetControlBase&) { ++clicks; };
    s.Paint();
    EXPECT_TRUE(s.sw.KeyDown(VK_RIGHT, 0));
    EXPECT_TRUE(s.sw.KeyDown(VK_RIGHT, 0));
    // The key counts as handled even where the frame cannot move, which is why this still expects
    // true.
    EXPECT_TRUE(s.sw.KeyDown(VK_RIGHT, 0));  // stays on the last
    // The frame and the choice are separate: three steps from 0 give 1, 2 and 2, while ItemIndex
    // stays at 0 until Space.
    EXPECT_EQ(s.sw.FocusIndex(), 2);
    EXPECT_EQ(s.sw.ItemIndex(), 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(s.sw.KeyDown(VK_SPACE, 0));
    EXPECT_EQ(s.sw.ItemIndex(), 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(s.sw.KeyDown(VK_SPACE, 0));
    EXPECT_EQ(clicks, 1) << "the selected segment raises nothing";
    EXPECT_TRUE(s.sw.KeyDown(VK_HOME, 0));
    EXPECT_EQ(s.sw.FocusIndex(), 0);
    EXPECT_TRUE(s.sw.KeyDown(VK_END, 0));
    EXPECT_TRUE(s.sw.KeyDown(VK_LEFT, 0));
    EXPECT_EQ(s.sw.FocusIndex(), 1);
    EXPECT_FALSE(s.sw.KeyDown(VK_TAB, 0)) << "Tab moves the focus on";
    // With Ctrl held the arrow is not taken, so it remains free for other uses.
    EXPECT_FALSE(s.sw.KeyDown(VK_RIGHT, widgets::ssCtrl));

    using widgets::testing::TAccessibleRead;
    EXPECT_EQ(widgets::testing::ReadAccessible(s.sw.Control()).Role, "grouping");
    const std::vector<TAccessibleRead> buttons = widgets::testing::ReadAccessibleChildren(s.sw.Control());
    ASSERT_EQ(buttons.size(), 3u);
    std::vector<std::string> names;
    std::vector<bool> checked;
    for (const TAccessibleRead& button : buttons) {
        EXPECT_EQ(button.Role, "radio button");
        names.push_back(button.Name);
        checked.push_back(button.Checked);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"All", "Known", "Unknown"}));
    // Checked follows the choice and not the frame: the frame stands on 1 here, yet the third
    // button is the checked one.
    EXPECT_EQ(checked, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(widgets::testing::DoChildAction(s.sw.Control(), 1));
    EXPECT_EQ(s.sw.ItemIndex(), 1);
    // Choosing through assistive technology raises OnClick just as a press does, taking the count
    // from 1 to 2.
    EXPECT_EQ(clicks, 2);

    s.sw.SetEnabled(false);
    EXPECT_FALSE(s.sw.KeyDown(VK_SPACE, 0));
    EXPECT_EQ(clicks, 2);
}

TEST(StateSwitch, ItemIndexRangeCheck) {
    QUENVAIL_REQUIRE_GTK();
    TPaintedSwitch s;
    // Starting from the last valid index shows that a refused value neither changes the choice nor
    // resets it to 0.
    s.sw.SetItemIndex(2);
    // With three segments, 3 is the first index past the end, and -1 is refused as well, so it
    // cannot be used to clear the choice.
    for (const int32_t bad : {3, -1, 100}) {
        try {
            s.sw.SetItemIndex(bad);
            // ADD_FAILURE does not leave the loop, so the remaining values are still tried.
            ADD_FAILURE() << bad << " was taken";
        } catch (const rtl::ERangeError& e) {
            EXPECT_EQ(e.Message(), "Invalid item index");
        }
        EXPECT_EQ(s.sw.ItemIndex(), 2) << bad;
    }
    // The current value is never checked.
    s.sw.SetItems({});
    EXPECT_NO_THROW(s.sw.SetItemIndex(2));
}

TEST(StateSwitch, LinkedActionCheckedSelectsAndAPressRunsIt) {
    QUENVAIL_REQUIRE_GTK();
    TPaintedSwitch s;
    s.sw.SetItems({"Off", "On"});
    widgets::TAction action;
    int runs = 0;
    action.OnExecute = [&](widgets::TAction&) { ++runs; };
    s.sw.SetAction(&action);
    action.SetChecked(true);
    // Checked maps to the first two segments: false is index 0 and true is index 1.
    EXPECT_EQ(s.sw.ItemIndex(), 1);
    action.SetChecked(false);
    EXPECT_EQ(s.sw.ItemIndex(), 0);
    s.Paint();
    s.Press(1);
    EXPECT_EQ(runs, 1) << "without OnClick the press runs the action";
    EXPECT_EQ(s.sw.ItemIndex(), 1);

    // A single segment cannot follow a checked action.
    s.sw.SetItems({"Only"});
    s.sw.SetItemIndex(0);
    // True asks for index 1 while the single segment allows just 0. The range error passes through
    // the action's setter to whoever changed it.
    EXPECT_THROW(action.SetChecked(true), rtl::ERangeError);
    // The action is declared after the switch and so is destroyed first; the link is cut while
    // both still exist.
    s.sw.SetAction(nullptr);
}

}  // namespace
}  // namespace quenvail::app
