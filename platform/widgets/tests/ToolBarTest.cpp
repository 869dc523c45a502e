// Toolbar: caption placement, buttons bound to actions (caption, hint, state, click, check
// buttons), and pictures from an image list that follow the list's changes and its end.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.ImageList.h"
#include "platform/widgets/Widgets.ToolBar.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::widgets {
namespace {

using testing::DrainEvents;

// A test body's form, toolbar and buttons are destroyed before TearDown runs, so the drain serves
// what their destruction left ready on the main loop and the next test doesn't inherit it.
class ToolBarTest : public ::testing::Test {
protected:
    void SetUp() override { QUENVAIL_REQUIRE_GTK(); }
    void TearDown() override { DrainEvents(); }
};

TImagePixels Solid(int32_t size, uint32_t pixel) {
    // The cast comes before the first multiplication, so the count is computed in size_t: size 24
    // gives 576 equal pixels.
    return TImagePixels{size, size, std::vector<uint32_t>(static_cast<size_t>(size) * size, pixel)};
}

// The picture a tool button shows: its image widget's surface.
cairo_surface_t* PictureOf(TToolButton& button) {
    GtkWidget* icon = gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(button.Widget()));
    // Null stands for every case without a surface: no icon widget, one that isn't an image, or an
    // image filled in another way.
    if (!icon || !GTK_IS_IMAGE(icon) || gtk_image_get_storage_type(GTK_IMAGE(icon)) != GTK_IMAGE_SURFACE)
        return nullptr;
    cairo_surface_t* surface = nullptr;
    // g_object_get hands out a reference of its own. Once that is dropped below, the returned
    // pointer is borrowed and lives only as long as the widget holds the surface, so the tests ask
    // again after each change.
    g_object_get(icon, "surface", &surface, nullptr);
    if (surface) cairo_surface_destroy(surface);  // the widget keeps its own reference
    return surface;
}

uint32_t FirstPixel(cairo_surface_t* surface) {
    // Cairo may still hold drawing back; the flush brings it into memory before the bytes are read
    // directly. The surface must not be null. One pixel is enough because the pictures are of one
    // colour.
    cairo_surface_flush(surface);
    return *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
}

TEST_F(ToolBarTest, CaptionsBelowBesideOrNone) {
    TForm form;
    TToolBar toolbar(&form);
    EXPECT_EQ(gtk_widget_get_toplevel(toolbar.Widget()), GTK_WIDGET(form.Window()));
    EXPECT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(toolbar.Widget())), GTK_TOOLBAR_BOTH);
    toolbar.SetList(true);
    EXPECT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(toolbar.Widget())), GTK_TOOLBAR_BOTH_HORIZ);
    // List mode is still on here, so hiding the captions has to win over the beside-the-picture
    // style.
    toolbar.SetShowCaptions(false);
    EXPECT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(toolbar.Widget())), GTK_TOOLBAR_ICONS);

    TToolButton& a = toolbar.Add();
    toolbar.Add(TToolButtonStyle::tbsSeparator);
    TToolButton& b = toolbar.Add();
    a.SetCaption("&Scan");
    b.SetCaption("Web_Site");
    // GTK marks the access key with an underscore where the caption uses an ampersand, so "&Scan"
    // becomes "_Scan" and a literal underscore has to be doubled to stay visible.
    EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(a.Widget())), "_Scan");
    EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(b.Widget())), "Web__Site");
    // In the BOTH_HORIZ style GTK draws the label only of items marked important; without the
    // mark, captions would vanish in list mode.
    EXPECT_TRUE(gtk_tool_item_get_is_important(GTK_TOOL_ITEM(a.Widget())));
    // The separator is a toolbar item too: a is 0, the separator 1 and b 2.
    EXPECT_EQ(gtk_toolbar_get_n_items(GTK_TOOLBAR(toolbar.Widget())), 3);
    EXPECT_EQ(gtk_toolbar_get_item_index(GTK_TOOLBAR(toolbar.Widget()), GTK_TOOL_ITEM(b.Widget())), 2);

    toolbar.SetButtonSize(60, 60);
    int w = 0, h = 0;
    gtk_widget_get_size_request(a.Widget(), &w, &h);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 60);
}

TEST_F(ToolBarTest, ButtonsBoundToActions) {
    TForm form;
    TActionList list(&form);
    TAction& scan = list.NewAction();
    TAction& dark = list.NewAction();
    scan.SetCaption("Scan Now");
    scan.SetHint("Scan the network");
    dark.SetCaption("Dark");
    dark.SetAutoCheck(true);
    int scans = 0;
    scan.OnExecute = [&](TAction&) { ++scans; };
    TToolBar toolbar(&form);
    TToolButton& scanButton = toolbar.Add();
    TToolButton& darkButton = toolbar.Add(TToolButtonStyle::tbsCheck);
    scanButton.SetAction(&scan);
    darkButton.SetAction(&dark);
    int ownClicks = 0;
    // The button has both an action and its own handler; the click below must run the action
    // alone, leaving ownClicks at 0.
    scanButton.OnClick = [&](TToolButton&) { ++ownClicks; };

    EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(scanButton.Widget())), "Scan Now");
    gchar* tip = gtk_widget_get_tooltip_text(scanButton.Widget());
    EXPECT_STREQ(tip, "Scan the network");
    g_free(tip);

    g_signal_emit_by_name(scanButton.Widget(), "clicked");
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(ownClicks, 0);
    scan.SetCaption("Stop Now");
    EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(scanButton.Widget())), "Stop Now");
    scan.SetEnabled(false);
    EXPECT_FALSE(gtk_widget_get_sensitive(scanButton.Widget()));
    // Click() is a call from code, which an insensitive widget alone might not stop; the count
    // staying at 1 shows that the disabled action isn't executed.
    scanButton.Click();
    EXPECT_EQ(scans, 1);

    // A check button: the user's toggle goes through the action.
    auto* toggle = GTK_TOGGLE_TOOL_BUTTON(darkButton.Widget());
    darkButton.Click();
    EXPECT_TRUE(dark.Checked());
    EXPECT_TRUE(gtk_toggle_tool_button_get_active(toggle));
    gtk_toggle_tool_button_set_active(toggle, FALSE);  // as a click on the widget does
    EXPECT_FALSE(dark.Checked());
    EXPECT_FALSE(gtk_toggle_tool_button_get_active(toggle));
    // Now the state travels from the action to the widget. If the widget's resulting toggle ran
    // the action again, AutoCheck would turn true back to false and the next check would fail.
    dark.SetChecked(true);
    EXPECT_TRUE(gtk_toggle_tool_button_get_active(toggle));
    EXPECT_TRUE(darkButton.Down());
}

TEST_F(ToolBarTest, PicturesFollowTheImageList) {
    TForm form;
    TToolBar toolbar(&form);
    TToolButton& first = toolbar.Add();
    TToolButton& second = toolbar.Add();
    first.SetCaption("Scan");
    // The indexes are set before any list exists and must be remembered, as they are not set again
    // when the list arrives.
    first.SetImageIndex(0);
    second.SetImageIndex(1);
    EXPECT_EQ(PictureOf(first), nullptr);  // captions only without a list

    auto images = std::make_unique<TImageList>(24, 24);
    // The pixels are opaque, so premultiplying by alpha leaves them unchanged and they can be
    // compared directly with what the surface holds.
    const uint32_t red = PackPixel(255, 255, 0, 0);
    const uint32_t blue = PackPixel(255, 0, 0, 255);
    const uint32_t green = PackPixel(255, 0, 255, 0);
    const std::vector<TImagePixels> redPictures{Solid(24, red)};
    const std::vector<TImagePixels> bluePictures{Solid(24, blue)};
    // Each call adds one picture, given here in a single size, so red gets index 0 and blue index
    // 1.
    images->AddMultipleResolutions(redPictures);
    images->AddMultipleResolutions(bluePictures);
    // The toolbar gets a plain pointer; the unique_ptr stays the owner, which lets the test end
    // the list while the toolbar lives.
    toolbar.SetImages(images.get());
    toolbar.SetImageWidth(24);
    // An assert, since the lines after it read through the surface and would crash on null.
    ASSERT_NE(PictureOf(first), nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(PictureOf(first)), 24);
    EXPECT_EQ(FirstPixel(PictureOf(first)), red);
    EXPECT_EQ(FirstPixel(PictureOf(second)), blue);
    // The caption stays beside the picture.
    EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(first.Widget())), "Scan");

    // The list changes: the buttons show the new picture.
    const std::vector<TImagePixels> greenPictures{Solid(24, green)};
    images->Replace(0, greenPictures);
    EXPECT_EQ(FirstPixel(PictureOf(first)), green);
    // Another width: resampled from the list.
    toolbar.SetImageWidth(16);
    EXPECT_EQ(cairo_image_surface_get_width(PictureOf(second)), 16);
    // An index the list does not have shows no picture.
    second.SetImageIndex(5);
    EXPECT_EQ(PictureOf(second), nullptr);

    // The list goes first: the toolbar drops its pictures and keeps working.
    images.reset();
    EXPECT_EQ(toolbar.Images(), nullptr);
    EXPECT_EQ(PictureOf(first), nullptr);
    // Index 1 was valid in the old list; setting it now must neither reach the destroyed list nor
    // bring a picture back.
    first.SetImageIndex(1);
    EXPECT_EQ(PictureOf(first), nullptr);
}

}  // namespace
}  // namespace quenvail::widgets
