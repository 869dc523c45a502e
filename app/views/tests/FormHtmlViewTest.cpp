// The application's HTML view in a window: the standard page with the form's font, the
// height fitted to the content, the page's text as the accessible description, the wheel
// never scrolling, light and dark colours drawn from the shared tokens, and the status
// line: a steady update parses nothing, a changed label touches one element, a changed
// structure rebuilds the page.

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/views/GUI.FormHtmlView.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::app {
namespace {

using widgets::testing::RunUntil;

struct TShownView {
    widgets::TForm form;
    TGlimmetHtmlView view;
    TShownView() {
        view.SetWidth(360);
        form.Client().Insert(view.Control());
        form.Show();
        EXPECT_TRUE(RunUntil([&] { return view.ClientWidth() == 360; }));
    }
    // The colour of one pixel of the view drawn off the screen, as 0xRRGGBB.
    uint32_t PixelAt(int x, int y) {
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, view.ClientWidth(), view.ClientHeight());
        cairo_t* cr = cairo_create(surface);
        view.Drawn().RenderTo(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
        cairo_surface_destroy(surface);
        return pixel;
    }
};

std::vector<TStatusPart> StatusLine(const std::string& count, const std::string& stateClass) {
    std::vector<TStatusPart> parts(3);
    MakeStatusPart(parts[0], "count", "n", "STATUS_KNOWN_SVG", count);
    MakeChipPart(parts[1], stateClass, "STATUS_CLOCK_SVG", "Idle");
    MakeStatusPart(parts[2], "adapter", "a", "STATUS_ADAPTER_SVG", "eth0");
    parts[2].Href = "qvl:settings";
    parts[2].KeepsHeight = true;
    return parts;
}

TEST(FormHtmlView, StandardPageFitsItsHeightAndDescribesItself) {
    QUENVAIL_REQUIRE_GTK();
    TShownView shown;
    TGlimmetHtmlView& view = shown.view;
    EXPECT_FALSE(view.Drawn().TabStop());
    EXPECT_EQ(view.Color(), widgets::clDefault);
    EXPECT_EQ(view.Core().OnFetchUrl, nullptr) << "pages fetch nothing";

    view.ShowBody("<div style=\"height:57px\">Two &lt;lines&gt;<br>here</div>", GetSharedCss());
    ASSERT_NE(view.GetDocument(), nullptr);
    const std::string page = view.Core().LinesText();
    EXPECT_TRUE(page.starts_with("<html><head><style>" + SharedStyleVariables() + GetSharedCss() + "body{font:"))
        << page.substr(0, 80);
    EXPECT_EQ(view.RequestedHeight(), static_cast<int>(std::ceil(57 * view.GetScale())));
    EXPECT_EQ(view.PlainText(), "Two <lines>\nhere");
    EXPECT_TRUE(view.StatusKey.empty());

    EXPECT_TRUE(view.MouseWheel(0, -120, 5, 5)) << "an embedded view takes every wheel event";
    EXPECT_EQ(view.ScrollTop(), 0);
}

TEST(FormHtmlView, PagesTakeTheTokensOfTheLightOrDarkSystemColours) {
    QUENVAIL_REQUIRE_GTK();
    TShownView shown;
    const std::string body = "<div class=\"note bad\" style=\"height:40px;margin:0\"></div>";
    shown.view.ShowBody(body, GetSharedCss());
    ASSERT_TRUE(RunUntil([&] { return shown.view.ClientHeight() == shown.view.RequestedHeight(); }));
    EXPECT_EQ(shown.PixelAt(40, 20), GetTokenRgb(TStyleToken::stBadBg, false));
    widgets::SetDarkPalette(true);
    shown.view.ShowBody(body, GetSharedCss());
    EXPECT_EQ(shown.view.ColorScheme(), html::TGlimmetColorScheme::pcsDark);
    EXPECT_EQ(shown.PixelAt(40, 20), GetTokenRgb(TStyleToken::stBadBg, true));
    widgets::SetDarkPalette(false);
}

TEST(FormHtmlView, StatusLineUpdatesInPlaceAndRebuildsOnStructure) {
    QUENVAIL_REQUIRE_GTK();
    TShownView shown;
    TGlimmetHtmlView& view = shown.view;
    int parses = 0;
    view.SetOnAfterParse([&](html::TGlimmetControlBase*) { ++parses; });
    const std::string css = ".line{display:flex;gap:8px}";

    view.ShowStatusParts(css, StatusLine("3 devices", "idle"));
    EXPECT_EQ(parses, 1);
    EXPECT_FALSE(view.StatusKey.empty());
    ASSERT_EQ(view.PartHtml.size(), 3u);
    const std::string page = view.Core().LinesText();
    EXPECT_NE(page.find("<span id=\"count\" class=\"n\">"), std::string::npos);
    EXPECT_NE(page.find("<span id=\"state\" class=\"chip idle\">"), std::string::npos);
    EXPECT_NE(page.find("<a id=\"adapter\" class=\"a\" href=\"qvl:settings\">"), std::string::npos);
    EXPECT_NE(view.PlainText().find("3 devices"), std::string::npos);

    // Steady: nothing parsed, nothing replaced.
    html::TGlimmetDocument* document = view.GetDocument();
    const uint64_t loads = view.PageLoads;
    view.ShowStatusParts(css, StatusLine("3 devices", "idle"));
    EXPECT_EQ(parses, 1);
    EXPECT_EQ(view.PartUpdates, 0u);
    EXPECT_EQ(view.PageLoads, loads);
    EXPECT_EQ(view.GetDocument(), document);

    // A changed label: one element replaced, the same document.
    view.ShowStatusParts(css, StatusLine("4 devices", "idle"));
    EXPECT_EQ(parses, 1);
    EXPECT_EQ(view.PartUpdates, 1u);
    EXPECT_EQ(view.GetDocument(), document);
    EXPECT_NE(view.PlainText().find("4 devices"), std::string::npos);
    EXPECT_EQ(view.PartHtml[0].find("4 devices") != std::string::npos, true);

    // A changed class: the page is built again.
    view.ShowStatusParts(css, StatusLine("4 devices", "scan"));
    EXPECT_EQ(parses, 2);
    EXPECT_EQ(view.PartUpdates, 1u);
    EXPECT_NE(view.Core().LinesText().find("class=\"chip scan\""), std::string::npos);

    // Another page in between: the next status update rebuilds.
    view.ShowBody("<p>other</p>", "");
    EXPECT_TRUE(view.StatusKey.empty());
    view.ShowStatusParts(css, StatusLine("4 devices", "scan"));
    EXPECT_EQ(parses, 4);

    // An element gone from the page (a part's id changed under the same key cannot happen, so
    // the test removes it): the same call rebuilds.
    html::TGlimmetElement* count = view.GetDocument()->GetElementById("count");
    ASSERT_NE(count, nullptr);
    count->SetAttribute("id", "gone");
    view.ShowStatusParts(css, StatusLine("5 devices", "scan"));
    EXPECT_EQ(parses, 5);
    EXPECT_NE(view.GetDocument()->GetElementById("count"), nullptr);
}

}  // namespace
}  // namespace quenvail::app
