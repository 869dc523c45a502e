// The HTML view control in a window: its settings reload only when they should, the
// application's wheel handler comes before the view's scrolling, keys the view does not take
// go back to the toolkit while the ones it takes scroll and copy to the desktop clipboard, a
// third quick press is a double click only when clicks come on the press,
// its timers end with it, and hiding the window pauses its animations.

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/controls/Glimmet.HtmlView.h"
#include "platform/widgets/Widgets.Clipboard.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.Timers.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::html {
namespace {

using namespace widgets;
using widgets::testing::RunUntil;

// 40 rows of 30 pixels: 1200 CSS pixels, no focusable element.
std::vector<std::string> LongPage() {
    std::vector<std::string> lines{"<style>body { margin: 0 } p { margin: 0; height: 30px }</style>",
                                   "<p>alpha bravo charlie</p>"};
    for (int i = 1; i < 40; ++i) lines.push_back("<p>line " + std::to_string(i) + "</p>");
    return lines;
}

// A form with one view, shown with its size given to the view.
struct TShownView {
    TForm form;
    TGlimmetHtmlView view;
    // With lines, the view shows them laid out.
    explicit TShownView(const std::vector<std::string>& lines = {}) {
        form.Client().Insert(view.Control());
        form.Show();
        EXPECT_TRUE(RunUntil([&] { return view.ClientHeight() == 300; }));
        if (lines.empty()) return;
        view.SetLines(lines);
        LayOut();
    }
    // Paints the view once off the screen: the page is laid out.
    void LayOut() {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, view.ClientWidth(), view.ClientHeight());
        cairo_t* cr = cairo_create(surface);
        view.Drawn().RenderTo(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        ASSERT_FALSE(view.Core().NeedsLayout);
    }
};

TEST(GlimmetHtmlView, LinesReloadEveryTimeAndSettingsOnlyWhenChanged) {
    QUENVAIL_REQUIRE_GTK();
    TShownView shown;
    TGlimmetHtmlView& view = shown.view;
    int parses = 0;
    view.SetOnAfterParse([&](TGlimmetControlBase* sender) {
        EXPECT_EQ(sender, &view);
        ++parses;
    });
    view.Loaded();
    EXPECT_EQ(parses, 0) << "no text, nothing to load";
    view.SetLines(LongPage());
    EXPECT_EQ(parses, 1);
    shown.LayOut();
    view.SetScrollTop(100);
    ASSERT_EQ(view.ScrollTop(), 100);
    view.SetLines(LongPage());
    EXPECT_EQ(parses, 2) << "the same text loads again";
    EXPECT_EQ(view.ScrollTop(), 0);

    view.SetBaseUrl("");
    view.SetUserCss("");
    EXPECT_EQ(parses, 2) << "unchanged settings";
    view.SetBaseUrl("file:///tmp/");
    view.SetUserCss("p { color: red }");
    EXPECT_EQ(parses, 4);
    view.Loaded();
    EXPECT_EQ(parses, 5);

    view.SetZoom(5);
    EXPECT_EQ(view.Zoom(), 4);
    view.SetColorScheme(TGlimmetColorScheme::pcsDark);
    EXPECT_EQ(view.ColorScheme(), TGlimmetColorScheme::pcsDark);
    view.SetClickTrigger(TGlimmetClickTrigger::pctMouseDown);
    EXPECT_EQ(view.ClickTrigger(), TGlimmetClickTrigger::pctMouseDown);
}

TEST(GlimmetHtmlView, ApplicationWheelHandlerComesFirst) {
    QUENVAIL_REQUIRE_GTK();
    TShownView shown(LongPage());
    TGlimmetHtmlView& view = shown.view;
    bool take = true;
    int wheels = 0;
    view.OnMouseWheel = [&](TGlimmetControlBase&, TShiftState, int, int, int, bool& handled) {
        ++wheels;
        handled = take;
    };
    EXPECT_TRUE(view.MouseWheel(0, -kWheelDelta, 10, 10));
    EXPECT_EQ(view.ScrollTop(), 0) << "the handler took the wheel";
    take = false;
    EXPECT_TRUE(view.MouseWheel(0, -kWheelDelta, 10, 10));
    EXPECT_EQ(view.ScrollTop(), 40);
    EXPECT_TRUE(view.MouseWheel(ssCtrl, kWheelDelta, 10, 10));
    EXPECT_DOUBLE_EQ(view.Zoom(), 1.1);
    EXPECT_EQ(view.ScrollTop(), 40) << "Ctrl and the wheel zoom instead";
    EXPECT_EQ(wheels, 3);
}

TEST(GlimmetHtmlView, ThirdQuickPressIsADoubleClickOnlyWhenClicksComeOnThePress) {
    QUENVAIL_REQUIRE_GTK();
    TShownView shown({"<style>body { margin: 0 }</style><a href=\"other.html\">a link to another page</a>"});
    TGlimmetHtmlView& view = shown.view;
    std::vector<std::string> clicked;
    view.SetOnAnchorClick([&](TGlimmetControlBase*, TGlimmetElement*, const std::string& url) { clicked.push_back(url); });
    const auto press = [&](TShiftState clicks) {
        view.MouseDown(TMouseButton::mbLeft, clicks, 10, 8);
        view.MouseUp(TMouseButton::mbLeft, 0, 10, 8);
        return clicked.size();
    };
    // A double click makes no click of its own; with clicks on the press, a third quick press
    // is one more double click.
    view.SetClickTrigger(TGlimmetClickTrigger::pctMouseDown);
    EXPECT_EQ(press(0), 1u);
    EXPECT_EQ(press(ssDouble), 1u);
    EXPECT_EQ(press(ssTriple), 1u);
    view.SetClickTrigger(TGlimmetClickTrigger::pctMouseUp);
    EXPECT_EQ(press(ssTriple), 2u) << "clicks on the release: the third press is a click";
    ASSERT_FALSE(clicked.empty());
    EXPECT_TRUE(clicked.back().ends_with("other.html")) << clicked.back();
}

TEST(GlimmetHtmlView, KeysNotTakenGoBackAndCopyReachesTheClipboard) {
    QUENVAIL_REQUIRE_GTK();
    TShownView shown(LongPage());
    TGlimmetHtmlView& view = shown.view;
    EXPECT_FALSE(view.KeyDown(keys::VK_TAB, ssShift)) << "no element to focus: the window moves the focus on";
    EXPECT_FALSE(view.KeyDown(keys::VK_F1, 0));
    EXPECT_TRUE(view.KeyDown(keys::VK_END, 0));
    EXPECT_EQ(view.ScrollTop(), 1200 - 300);

    Clipboard().SetAsText("before");
    EXPECT_TRUE(view.KeyDown('C', ssCtrl)) << "Ctrl+C without a selection is still taken";
    EXPECT_EQ(Clipboard().AsText(), "before");
    EXPECT_TRUE(view.KeyDown('A', ssCtrl));
    EXPECT_TRUE(view.KeyDown('C', ssCtrl));
    EXPECT_TRUE(Clipboard().AsText().starts_with("alpha bravo charlie\nline 1\n")) << Clipboard().AsText();
}

TEST(GlimmetHtmlView, TimersEndWithTheView) {
    QUENVAIL_REQUIRE_GTK();
    const size_t before = Timers().Count();
    {
        TShownView shown(LongPage());
        // A wheel shows the overlay bar, whose fade then runs beside the caret's blink.
        EXPECT_TRUE(shown.view.MouseWheel(0, -kWheelDelta, 10, 10));
        EXPECT_TRUE(shown.view.Core().FadeTimer.Enabled());
        EXPECT_EQ(Timers().Count(), before + 2);
    }
    EXPECT_EQ(Timers().Count(), before);
}

TEST(GlimmetHtmlView, HidingPausesAnimationsAndShowingResumesThem) {
    QUENVAIL_REQUIRE_GTK();
    TShownView shown;
    shown.view.LoadHtml(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><rect width=\"10\" height=\"10\">"
        "<animate attributeName=\"x\" from=\"0\" to=\"90\" dur=\"1s\" repeatCount=\"indefinite\"/></rect></svg>");
    ASSERT_NE(shown.view.Core().SvgAnimation, nullptr);
    EXPECT_TRUE(shown.view.Core().AnimationTimer.Enabled());
    shown.form.Hide();
    EXPECT_FALSE(shown.view.Core().AnimationTimer.Enabled());
    shown.form.Show();
    EXPECT_TRUE(shown.view.Core().AnimationTimer.Enabled());
}

}  // namespace
}  // namespace quenvail::html
