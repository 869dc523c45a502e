// The colour set and the scroll-bar options: defaults, what a change repaints or rebuilds
// on the fake host, copying, and sources of the wrong kind.

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Rtl.Exceptions.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using enum TRTColorIndex;
using enum TScrollStyle;
using enum TScrollBarKind;

// A plain colour that differs from the defaults of the entries it is set on below, so that setting
// it is a real change.
constexpr widgets::TColor kRed = widgets::RGBToColor(255, 0, 0);

// The host comes first so that it is there before the tree and outlives it.
struct TTreeOnHost {
    FakeTreeHost host;
    TBaseRamulTree tree{host};
    // Only the two repaint counters are cleared; the record of scroll-bar calls and the bars shown
    // stay as they are.
    void Reset() { host.invalidateAllCount = host.invalidateFrameCount = 0; }
};

TEST(TreeColors, DefaultsByIndex) {
    using namespace widgets;
    // A set without an owner has no tree to repaint and can be read and filled by itself.
    const TRTColors colors(nullptr);
    const std::pair<TRTColorIndex, TColor> expected[] = {
        {BorderColor, clBtnFace},         {DisabledColor, clGrayText},
        {DropMarkColor, clHighlight},     {DropTargetColor, clHighlight},
        {DropTargetBorderColor, clHighlight},
        {FocusedSelectionColor, clHighlight}, {FocusedSelectionBorderColor, clHighlight},
        {GridLineColor, clGrayText},      {HeaderHotColor, clGrayText},
        {HotColor, clWindowText},         {SelectionRectangleBlendColor, clHighlight},
        {SelectionRectangleBorderColor, clHighlight}, {SelectionTextColor, clHighlightText},
        {TreeLineColor, clGrayText},      {UnfocusedColor, clBtnFace},
        {UnfocusedSelectionColor, clBtnFace}, {UnfocusedSelectionBorderColor, clBtnFace},
        {OddRowColor, clNone},            {EvenRowColor, clNone},
    };
    for (const auto& [index, color] : expected)
        EXPECT_EQ(colors.Get(index), color) << "index " << static_cast<int>(index);
    // The numbers themselves are fixed here: an entry added ahead of one of these would shift it,
    // and code that stores or passes an index would then reach another colour.
    EXPECT_EQ(static_cast<int>(BorderColor), 7);
    EXPECT_EQ(static_cast<int>(EvenRowColor), 18);
    // The named getter must read the same entry as Get with its index.
    EXPECT_EQ(colors.HeaderHotColor(), clGrayText);
}

// A setter stores the value in every case. It repaints only if the value changed, the tree is not
// loading and a window exists, and the border repaints the frame instead of the client area.
TEST(TreeColors, SetterRepaintsWhatTheColourPaints) {
    struct TCase {
        const char* name;
        TRTColorIndex index;
        widgets::TColor value;
        bool loading, window;
        int all, frame;
    };
    // The unchanged case sets the grid line to clGrayText, which is its default, so nothing is
    // left to redraw.
    const TCase cases[] = {
        {"grid line", GridLineColor, kRed, false, true, 1, 0},
        {"border: the frame only", BorderColor, kRed, false, true, 0, 1},
        {"unchanged value", GridLineColor, widgets::clGrayText, false, true, 0, 0},
        {"while loading", OddRowColor, kRed, true, true, 0, 0},
        {"border while loading", BorderColor, kRed, true, true, 0, 0},
        {"without a window", HotColor, kRed, false, false, 0, 0},
    };
    for (const TCase& c : cases) {
        TTreeOnHost t;
        t.host.hasWindow = c.window;
        if (c.loading) t.tree.BeginLoading();
        // The counters are cleared after loading has begun, so that only the repaints of the
        // setter are counted.
        t.Reset();
        t.tree.Colors().Set(c.index, c.value);
        // The value has to be in place even in the cases that expect no repaint.
        EXPECT_EQ(t.tree.Colors().Get(c.index), c.value) << c.name;
        EXPECT_EQ(t.host.invalidateAllCount, c.all) << c.name;
        EXPECT_EQ(t.host.invalidateFrameCount, c.frame) << c.name;
        if (c.loading) t.tree.EndLoading();
    }
}

TEST(TreeColors, AssignCopiesAllAndRepaintsOnceOutsideUpdates) {
    TRTColors source(nullptr);
    source.Set(OddRowColor, widgets::RGBToColor(1, 2, 3));
    // The border is among the changed colours on purpose: its setter would invalidate the frame,
    // so a frame count of 0 shows that the values are copied without it.
    source.Set(BorderColor, widgets::RGBToColor(4, 5, 6));
    TTreeOnHost t;
    t.Reset();
    t.tree.SetColors(source);
    EXPECT_EQ(t.tree.Colors().OddRowColor(), widgets::RGBToColor(1, 2, 3));
    EXPECT_EQ(t.tree.Colors().BorderColor(), widgets::RGBToColor(4, 5, 6));
    // Two colours changed, but the copy asks for one repaint at its end.
    EXPECT_EQ(t.host.invalidateAllCount, 1);
    EXPECT_EQ(t.host.invalidateFrameCount, 0) << "no setter runs";

    // One more colour is changed so that the second copy has something new to bring over.
    source.Set(EvenRowColor, widgets::RGBToColor(7, 8, 9));
    t.tree.BeginUpdate();
    t.Reset();
    t.tree.SetColors(source);
    // An open update holds back the repaint but not the values, which can be read at once.
    EXPECT_EQ(t.host.invalidateAllCount, 0);
    EXPECT_EQ(t.tree.Colors().EvenRowColor(), widgets::RGBToColor(7, 8, 9));
    t.tree.EndUpdate();
}

TEST(TreeColors, WrongSourcesAreRefusedAndChangeNothing) {
    TRTColors colors(nullptr);
    TScrollBarOptions bars(nullptr);
    bars.SetAlwaysVisible(true);
    // The exception is caught by hand because its text is checked as well: it names the class of
    // the source first and then that of the target. FAIL ends the test if nothing is thrown.
    try {
        colors.Assign(bars);
        FAIL() << "no error";
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot assign a TScrollBarOptions to a TRTColors");
    }
    // The same refusal is tried the other way round, which swaps the two names in the text.
    try {
        TScrollBarOptions other(nullptr);
        other.Assign(colors);
        FAIL() << "no error";
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot assign a TRTColors to a TScrollBarOptions");
    }
    EXPECT_EQ(colors.Get(GridLineColor), widgets::clGrayText);
}

TEST(TreeColors, TextAndBackgroundColoursComeFromFontsAndTree) {
    TTreeOnHost t;
    // The header has to follow the tree's font before that font changes, as its text colour is
    // expected to come from there.
    t.tree.Header().SetParentFont(true);
    html::TGlimmetDrawingFont font = t.tree.Font();
    // The font holds a web colour while the colour set answers with a TColor, so equal red, green
    // and blue parts show that the conversion keeps their order.
    font.Color = html::MakeWebColor(10, 20, 30);
    t.tree.SetFont(font);
    EXPECT_EQ(t.tree.Colors().TreeTextColor(), widgets::RGBToColor(10, 20, 30));
    EXPECT_EQ(t.tree.Colors().HeaderTextColor(), widgets::RGBToColor(10, 20, 30)) << "a header following the tree";
    EXPECT_EQ(t.tree.Colors().TreeBackColor(), widgets::clWindow);
}

TEST(TreeScrollBarOptions, NewOptionsAndDirectIncrements) {
    const TScrollBarOptions options(nullptr);
    EXPECT_FALSE(options.AlwaysVisible());
    EXPECT_EQ(options.ScrollBars(), ssBoth);
    EXPECT_EQ(options.ScrollBarStyle(), TRTScrollBarStyle::sbmRegular);
    // The increments are plain members without setters, so writing them neither repaints nor
    // rebuilds the bars.
    EXPECT_EQ(options.HorizontalIncrement, 20);
    EXPECT_EQ(options.VerticalIncrement, 20);
    EXPECT_EQ(options.GetOwner(), nullptr);
}

// 10 rows of 25 pixels in a 200 x 100 client: the vertical bar has something to scroll.
struct TBarsTree : TTreeOnHost {
    // The rows are 250 pixels high in a client of 100, which leaves 150 to scroll. The bars are
    // applied once here and the records then cleared, so a test sees only the calls it causes
    // itself.
    TBarsTree() {
        tree.SetRootNodeCount(10);
        tree.UpdateScrollBars(true);
        host.showBarCalls.clear();
        Reset();
    }
};

TEST(TreeScrollBarOptions, ChangedBarsAreAppliedAgain) {
    TBarsTree t;
    // Index 1 is the vertical bar and 0 the horizontal one. The bar must be there first, or its
    // going below would prove nothing.
    ASSERT_TRUE(t.host.barShown[1]);
    t.tree.ScrollBarOptions().SetScrollBars(ssHorizontal);
    EXPECT_FALSE(t.host.barShown[1]) << "the vertical bar went";
    EXPECT_EQ(t.host.invalidateAllCount, 1);

    t.tree.ScrollBarOptions().SetScrollBars(ssBoth);
    EXPECT_TRUE(t.host.barShown[1]);
    // Always visible keeps a bar with nothing to scroll, disabled.
    t.tree.ScrollBarOptions().SetAlwaysVisible(true);
    EXPECT_TRUE(t.host.barShown[0]);
    // The horizontal bar has no range to scroll, so it can stay on screen only by being disabled
    // instead of hidden.
    EXPECT_TRUE(t.host.BarSettings(sbHorizontal).DisableNoScroll);

    // Unchanged values and the style do nothing.
    t.host.showBarCalls.clear();
    t.Reset();
    // The first two calls repeat the values set above. The third does change the style, from
    // sbmRegular to sbm3D, and still touches neither the bars nor the picture.
    t.tree.ScrollBarOptions().SetAlwaysVisible(true);
    t.tree.ScrollBarOptions().SetScrollBars(ssBoth);
    t.tree.ScrollBarOptions().SetScrollBarStyle(TRTScrollBarStyle::sbm3D);
    EXPECT_TRUE(t.host.showBarCalls.empty());
    EXPECT_EQ(t.host.invalidateAllCount, 0);
}

// While loading or without a window, an option is only remembered: the getter gives the new value,
// but the host gets no call.
TEST(TreeScrollBarOptions, LoadingOrNoWindowOnlyStores) {
    TBarsTree loading;
    loading.tree.BeginLoading();
    loading.tree.ScrollBarOptions().SetScrollBars(ssNone);
    // The vertical bar set up by the fixture is still on screen although ssNone is already stored.
    EXPECT_TRUE(loading.host.barShown[1]);
    EXPECT_EQ(loading.host.invalidateAllCount, 0);
    EXPECT_EQ(loading.tree.ScrollBarOptions().ScrollBars(), ssNone);
    loading.tree.EndLoading();

    TBarsTree windowless;
    // The window is taken away after the fixture has applied its bars, so the setter finds a tree
    // that was complete but has nothing to show them on.
    windowless.host.hasWindow = false;
    windowless.tree.ScrollBarOptions().SetAlwaysVisible(true);
    EXPECT_TRUE(windowless.host.showBarCalls.empty());
    EXPECT_TRUE(windowless.tree.ScrollBarOptions().AlwaysVisible());
}

// Unlike the colours, the options are copied through their setters, so each setting that matters
// to the bars is applied separately.
TEST(TreeScrollBarOptions, AssignTakesEverySettingInOrder) {
    TScrollBarOptions source(nullptr);
    source.SetAlwaysVisible(true);
    source.SetScrollBars(ssVertical);
    source.SetScrollBarStyle(TRTScrollBarStyle::sbm3D);
    source.HorizontalIncrement = 7;
    source.VerticalIncrement = 9;
    TBarsTree t;
    t.tree.SetScrollBarOptions(source);
    const TScrollBarOptions& got = t.tree.ScrollBarOptions();
    EXPECT_TRUE(got.AlwaysVisible());
    EXPECT_EQ(got.ScrollBars(), ssVertical);
    EXPECT_EQ(got.ScrollBarStyle(), TRTScrollBarStyle::sbm3D);
    EXPECT_EQ(got.HorizontalIncrement, 7);
    EXPECT_EQ(got.VerticalIncrement, 9);
    // AlwaysVisible goes from false to true and the bars from ssBoth to ssVertical, one repaint
    // each; the style and the increments add none.
    EXPECT_EQ(t.host.invalidateAllCount, 2) << "always visible, then the bars";
    // The choice of bars wins over AlwaysVisible: a bar left out by ssVertical is not kept on
    // screen.
    EXPECT_FALSE(t.host.barShown[0]);
}

}  // namespace
}  // namespace quenvail::tree
