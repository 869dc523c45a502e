// The notification pop-up in a window: its frame and controls, the headline's page with the
// colour icon, one row per MAC text, Help saying so without an https manual address, and OK closing
// the window, which frees itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/GUI.DeviceImages.h"
#include "app/views/GUI.NotifyPopup.h"
#include "app/views/tests/BoxesClosed.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::app {
namespace {

using widgets::testing::RunUntil;

// Builds the pop-up inside the test process and checks it through its accessors and by calling its
// handlers directly. The address rule is a plain function and is tested without a display; the
// tests that create a window pass QUENVAIL_REQUIRE_GTK first. Three of them keep the pop-up on the
// stack and do not close it, because closing makes the window free itself. The last test allocates
// it with new for that reason, and asks the list of live forms, through Registered, whether it has
// gone.
bool Registered(const widgets::TForm* form) {
    const std::vector<widgets::TForm*> forms = widgets::TForm::Forms();
    return std::find(forms.begin(), forms.end(), form) != forms.end();
}

TEST(NotifyPopup, ManualPageOnlyForHttpsAddresses) {
    // The answer is either an address ending in #identify or an empty string. A fragment already
    // there is replaced, so #start becomes #identify, and the scheme matches in capitals but is
    // kept as typed. A missing host gives no page, whether the address ends after the slashes,
    // goes on with a fragment or has a third slash; neither does a space or a missing scheme.
    const struct {
        const char* address;
        const char* page;
    } cases[] = {
        {"", ""},
        {"https://docs.example/products/quenvail/manual/", "https://docs.example/products/quenvail/manual/#identify"},
        {"HTTPS://docs.example/manual/#start", "HTTPS://docs.example/manual/#identify"},
        {"http://docs.example/manual/", ""},
        {"file:///usr/share/doc/manual.html", ""},
        {"https://", ""},
        {"https://#identify", ""},
        {"https:///manual/", ""},
        {"https://docs.example/a b", ""},
        {"docs.example/manual/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ManualIdentifyPage(c.address), c.page) << c.address;
}

TEST(NotifyPopup, FrameListAndButtons) {
    QUENVAIL_REQUIRE_GTK();
    // The window is not shown in this test, so the values read before SetManualAddress are in
    // place as soon as the constructor returns.
    TfmNotifyPopup popup;
    EXPECT_EQ(popup.Name(), "fmNotifyPopup");
    EXPECT_EQ(popup.Caption(), "Quenvail");
    EXPECT_EQ(popup.Width(), 550);
    EXPECT_EQ(popup.Height(), 300);
    EXPECT_EQ(popup.BorderWidth(), 15);
    EXPECT_EQ(popup.BorderStyle(), widgets::TFormBorderStyle::bsDialog);
    EXPECT_EQ(popup.FormStyle(), widgets::TFormStyle::fsStayOnTop);
    EXPECT_EQ(popup.Position(), widgets::TPosition::poScreenCenter);

    EXPECT_EQ(popup.MainViewTable().ColumnCount(), 2);
    EXPECT_EQ(popup.MainViewTable().HeaderText(0), "IP address");
    EXPECT_EQ(popup.MainViewTable().HeaderText(1), "MAC address");
    const TCommonTreeOptions options = popup.MainView().SetupOptions();
    for (const TCommonTreeOption option : {TCommonTreeOption::ctoCopy, TCommonTreeOption::ctoSave,
                                           TCommonTreeOption::ctoMultiSelect, TCommonTreeOption::ctoHeader})
        EXPECT_TRUE(options.Contains(option)) << static_cast<int>(option);

    EXPECT_EQ(popup.OkButton().Caption(), "OK");
    EXPECT_TRUE(popup.OkButton().Default());
    // OK is the default and the cancel button at once, so Enter and Escape both press it; the
    // closing test below relies on this.
    EXPECT_TRUE(popup.OkButton().Cancel());
    EXPECT_EQ(popup.HelpButton().Caption(), "Help");
    // No manual address by default, or one that is no https page: Help is offered, opens
    // nothing and says the page is not configured.
    const testing::TBoxesClosed told;
    EXPECT_TRUE(popup.HelpButton().Enabled());
    // The handler is called directly for its result, where false means that no page was opened.
    EXPECT_FALSE(popup.HelpButtonClick());
    popup.SetManualAddress("http://docs.example/manual/");
    EXPECT_TRUE(popup.HelpButton().Enabled());
    EXPECT_FALSE(popup.HelpButtonClick());
    // One text for each refused click: the first without an address, the second with the http one.
    // A missing or doubled box would change the length of the vector.
    EXPECT_EQ(told.texts, std::vector<std::string>(2, "The address of this page is not configured"));
}

TEST(NotifyPopup, TitleIsEscapedWithItsValuesInBoldBesideTheColourIcon) {
    QUENVAIL_REQUIRE_GTK();
    TfmNotifyPopup popup;
    // The literal part of the format and the values are both escaped, but the values alone get
    // bold tags: %d with 3 gives <b>3</b>, while <new> from the format turns into plain text
    // instead of a tag.
    popup.SetTitle("%d devices <new> on %s", 3, "lab & co");
    const std::string page = popup.TitleView().Core().LinesText();
    EXPECT_NE(page.find("<div class=\"head\"><img src=\"@ICON_COLOR_SVG\" alt=\"\"><div class=\"title\"><b>3</b> "
                        "devices &lt;new&gt; on <b>lab &amp; co</b></div></div>"),
              std::string::npos)
        << page;
    // Matching the joined string also fixes the order: the pop-up's own rules come straight after
    // the shared ones, where they win over shared rules of equal weight.
    EXPECT_NE(page.find(GetSharedCss() + ".head{gap:12px}.head>img{width:40px;height:40px}.title{margin-bottom:0}body{"),
              std::string::npos)
        << page;
    EXPECT_NE(popup.TitleView().PlainText().find("3 devices <new> on lab & co"), std::string::npos);
    // Shown, the headline is one line beside the 40-pixel icon, not text wrapped at the
    // width the window had before it was laid out.
    popup.Show();
    // Layout happens while the main loop runs, so both sizes are waited for. The width comes
    // first, since the height depends on where the text wraps.
    EXPECT_TRUE(RunUntil([&] { return popup.TitleView().ClientWidth() > 400; }));
    EXPECT_TRUE(RunUntil([&] { return popup.TitleView().RequestedHeight() < 60; }))
        << popup.TitleView().RequestedHeight();
    // The icon alone needs 40 pixels, so the height lies from 40 to 59; a second line of text
    // would push it beyond that.
    EXPECT_GE(popup.TitleView().RequestedHeight(), 40);
    // Hidden, not closed: a closed pop-up frees itself, and this one lives on the stack.
    popup.Hide();
}

TEST(NotifyPopup, OneRowPerMacWithTheAddressAddedLast) {
    QUENVAIL_REQUIRE_GTK();
    TDeviceImageList images;
    images.LoadImages();
    TfmNotifyPopup popup;
    // The pop-up gets a pointer to the list, so the list is declared before it and destroyed after
    // it.
    popup.SetDeviceImages(&images);
    popup.AddDevice("10.0.0.5", "AA-BB-CC-00-00-01");
    popup.AddDevice("10.0.0.9", "AA-BB-CC-00-00-02");
    popup.AddDevice("10.0.0.7", "AA-BB-CC-00-00-01");
    // A pair holds the MAC first and the address second, the reverse of the table's columns.
    EXPECT_EQ(popup.DevicePairs(), (std::vector<TDevicePair>{{"AA-BB-CC-00-00-01", "10.0.0.7"},
                                                              {"AA-BB-CC-00-00-02", "10.0.0.9"}}));
    popup.Show();
    tree::TStringTreeTable& table = popup.MainViewTable();
    // An assertion that ends the test, since the cells of rows 0 and 1 are read next.
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.CellText(0, 0), "10.0.0.7");
    EXPECT_EQ(table.CellText(0, 1), "AA-BB-CC-00-00-01");
    EXPECT_EQ(table.CellText(1, 0), "10.0.0.9");
    EXPECT_EQ(table.CellText(1, 1), "AA-BB-CC-00-00-02");
    // Every row shows the unknown device's picture, selected or not.
    tree::PRamulNode first = popup.MainView().FirstNode();
    bool ghosted = false;
    int32_t index = -1;
    for (const tree::TRTImageKind kind : {tree::TRTImageKind::ikNormal, tree::TRTImageKind::ikSelected}) {
        // Reset for each kind, so that a handler leaving the index untouched cannot pass with the
        // value from the round before.
        index = -1;
        popup.MainView().OnGetImageIndex(&popup.MainView(), first, kind, 0, ghosted, index);
        EXPECT_EQ(index, static_cast<int32_t>(TDeviceImage::diUnknown));
    }
    index = -1;
    popup.MainView().OnGetImageIndex(&popup.MainView(), first, tree::TRTImageKind::ikState, 0, ghosted, index);
    // For the state picture the handler leaves the index at -1, so no picture is drawn there.
    EXPECT_EQ(index, -1);
    popup.Hide();
}

TEST(NotifyPopup, OkEnterEscapeAndTheCloseBoxCloseTheWindowWhichFreesItself) {
    QUENVAIL_REQUIRE_GTK();
    using widgets::testing::SendKeyToWindow;
    // The four ways to close are functions on the pop-up, so one loop body checks the same ending
    // for each.
    const std::function<void(TfmNotifyPopup&)> closers[] = {
        [](TfmNotifyPopup& popup) { popup.OkButton().Click(); },
        [](TfmNotifyPopup& popup) { SendKeyToWindow(GTK_WIDGET(popup.Window()), GDK_KEY_Return, GdkModifierType(0)); },
        [](TfmNotifyPopup& popup) { SendKeyToWindow(GTK_WIDGET(popup.Window()), GDK_KEY_Escape, GdkModifierType(0)); },
        [](TfmNotifyPopup& popup) { popup.Close(); },  // what the window manager's close box does
    };
    for (size_t i = 0; i < std::size(closers); ++i) {
        SCOPED_TRACE(i);
        // There is no delete in this loop: the window frees itself after closing, and a second
        // release would corrupt the heap.
        auto* popup = new TfmNotifyPopup();
        popup->AddDevice("10.0.0.5", "AA-BB-CC-00-00-01");
        popup->Show();
        ASSERT_TRUE(RunUntil([&] { return popup->Visible(); }));
        closers[i](*popup);
        // The pointer may already dangle here. Registered compares it with the listed forms and
        // does not dereference it, and the loop has to run because the window is not necessarily
        // freed within the closing call.
        EXPECT_TRUE(RunUntil([&] { return !Registered(popup); }));
    }
}

}  // namespace
}  // namespace quenvail::app
