// The painting objects a tree makes: the button style passed to the renderer, the image
// cache on the bitmap's canvas, and the default node height following a larger font.

#include <gtest/gtest.h>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;

// A new button style must reach the renderer in every case, but it asks for a repaint only outside
// a loading bracket.
TEST(TreePaintObjects, ButtonStyleReachesTheRendererAndRepaints) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    EXPECT_EQ(tree.ButtonStyle(), TRTButtonStyle::bsRectangle);
    EXPECT_EQ(tree.DrawingCanvas().Target, &tree.Bitmap().Canvas());
    // Set to zero so that the count below holds only the repaint caused by the style change.
    host.invalidateAllCount = 0;
    tree.SetButtonStyle(TRTButtonStyle::bsTriangle);
    EXPECT_EQ(tree.Renderer().ButtonStyle, TRTButtonStyle::bsTriangle);
    EXPECT_EQ(host.invalidateAllCount, 1);
    tree.BeginLoading();
    tree.SetButtonStyle(TRTButtonStyle::bsRectangle);
    // The renderer is updated at once even while loading; the repaint count stays at 1.
    EXPECT_EQ(tree.Renderer().ButtonStyle, TRTButtonStyle::bsRectangle);
    EXPECT_EQ(host.invalidateAllCount, 1);
    tree.EndLoading();
}

html::TGlimmetDrawingFont FontOf(float size) {
    html::TGlimmetDrawingFont font;
    font.Family = "DejaVu Sans";
    font.Size = size;
    return font;
}

// The height is raised only if the tree has a window, is not loading and has toAutoChangeScale,
// and only if the font needs more room than the current height. Each of the rows that expect 25
// breaks one of these conditions.
TEST(TreePaintObjects, LargerFontRaisesTheDefaultNodeHeightOnly) {
    struct TCase {
        const char* name;
        bool window, autoChangeScale, loading;
        float size;
        bool raised;
    };
    const TCase cases[] = {
        {"large font", true, true, false, 48, true},
        {"small font keeps the height", true, true, false, 8, false},
        {"without toAutoChangeScale", true, false, false, 48, false},
        {"without a window", false, true, false, 48, false},
        {"while loading", true, true, true, 48, false},
    };
    for (const TCase& c : cases) {
        FakeTreeHost host;
        host.hasWindow = c.window;
        TBaseRamulTree tree(host);
        TCustomRamulTreeOptions options(nullptr);
        // The option is among the defaults, so the rows without it have to take it out explicitly.
        options.SetAutoOptions(c.autoChangeScale ? options.AutoOptions() | TRTAutoOption::toAutoChangeScale
                                                 : options.AutoOptions() - TRTAutoOption::toAutoChangeScale);
        tree.SetTreeOptions(options);
        if (c.loading) tree.BeginLoading();
        tree.SetFont(FontOf(c.size));
        if (c.loading) tree.EndLoading();
        // The exact height depends on the font's metrics, so only a lower bound is checked: more
        // than the font size of 48. The other rows keep the starting height of 25.
        if (c.raised)
            EXPECT_GT(tree.DefaultNodeHeight(), 48u) << c.name;
        else
            EXPECT_EQ(tree.DefaultNodeHeight(), 25u) << c.name;
    }
}

}  // namespace
}  // namespace quenvail::tree
