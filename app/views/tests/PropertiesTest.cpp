// The properties dialog's card (title rules, rows, the head's class and chip), the colour
// conversion, the icon picker's cells, sizes, icons and frame, the copy links read back by
// xclip, and the partial-MAC input checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/views/GUI.PartialEdit.h"
#include "app/views/GUI.Properties.h"
#include "core/i18n/Core.Lang.h"
#include "core/i18n/Orbique.Lang.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/LoopChild.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextHas.h"

namespace quenvail::app {
namespace {

using testsupport::Has;

// Checks the dialog from its plain functions up to the open window. Card HTML, colours, cell
// numbers, icon sizes and input rules are tested by calling functions; the card tests start from
// CatalogEntry, which has a MAC, a vendor and the present time but no name, address or web page.
// The window tests need GTK, mostly create the form through TOpenProperties and call its event
// handlers directly. Painting is checked by aiming a canvas at a recording engine and reading back
// the logged calls. The form holds icons made on that engine, so engine and canvas are declared
// before it and destroyed after it.
TDeviceCard CatalogEntry() {
    TDeviceCard card;
    card.MACText = "00-1A-2B-3C-4D-5E";
    card.Subtitle = "Vendor <Labs>";
    card.FirstSeen = card.LastSeen = rtl::Now();
    return card;
}

TEST(PropertiesCard, ACatalogEntryHasTheMacAsTitleAndNoAddressOrWebRows) {
    // The arguments after the card are the icon's class and whether the device is known.
    const std::string html = BuildCardHtml(CatalogEntry(), 3, false);
    EXPECT_TRUE(Has(html, "<div class=\"title\">00-1A-2B-3C-4D-5E</div><div class=\"sub\">Vendor &lt;Labs&gt;</div>"))
        << html;
    EXPECT_FALSE(Has(html, "IP address"));
    EXPECT_FALSE(Has(html, "qvl:copy-ip"));
    EXPECT_FALSE(Has(html, "Web page"));
    // The MAC stands in its row even when it is also the title, because the copy link belongs to
    // the row.
    EXPECT_TRUE(Has(html, "<span class=\"k\">MAC address</span><span class=\"v\">00-1A-2B-3C-4D-5E<a class=\"cp\" "
                          "href=\"qvl:copy-mac\">"));
    // CatalogEntry sets both dates to the present moment, which the card words as Today instead of
    // a date.
    EXPECT_TRUE(Has(html, "<span class=\"k\">First Seen</span><span class=\"v\">Today</span>"));
    EXPECT_TRUE(Has(html, "src=\"@DEVICE_CLASS_3_SVG\""));
    EXPECT_TRUE(Has(html, "Unknown Device</span></div><div class=\"sep\"></div>"));
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the card opens with its head.
    EXPECT_EQ(html.rfind("<div class=\"card\"><div class=\"head\">", 0), 0u);
}

TEST(PropertiesCard, TitleRulesAndRowsOfAScannedDevice) {
    struct Case {
        std::string name, ip, title;
    };
    // The title is the first of name, address and MAC that is not empty; the three cases take away
    // one more of them each time.
    const std::vector<Case> cases = {
        {"printer & scanner", "10.0.0.7", "printer &amp; scanner"},
        {"", "10.0.0.7", "10.0.0.7"},
        {"", "", "00-1A-2B-3C-4D-5E"},
    };
    for (const Case& c : cases) {
        TDeviceCard card = CatalogEntry();
        card.DeviceName = c.name;
        card.IPText = c.ip;
        card.Subtitle.clear();
        const std::string html = BuildCardHtml(card, -1, true);
        // With the subtitle cleared, the title's block is followed at once by the end of the block
        // around it, hence two closing tags in a row.
        EXPECT_TRUE(Has(html, "<div class=\"title\">" + c.title + "</div></div>")) << html;
        EXPECT_FALSE(Has(html, "class=\"sub\"")) << "no subtitle without a vendor";
        // The address row depends on the address alone: in the first case the title is the name
        // and the row is still there.
        EXPECT_EQ(Has(html, "href=\"qvl:copy-ip\""), !c.ip.empty());
        EXPECT_TRUE(Has(html, "Known Device</span>"));
        EXPECT_TRUE(Has(html, "@DEVICE_CLASS_8_SVG")) << "no icon shows class 8";
    }
    TDeviceCard web = CatalogEntry();
    // The address appears twice, as link target and as text, and is escaped in both. A raw
    // quotation mark would end the href attribute early.
    web.WebURL = "http://10.0.0.7/?a=1&b=\"2\"";
    EXPECT_TRUE(
        Has(BuildCardHtml(web, 0, false),
            "<a href=\"http://10.0.0.7/?a=1&amp;b=&quot;2&quot;\">http://10.0.0.7/?a=1&amp;b=&quot;2&quot;</a>"));
}

TEST(PropertiesCard, DeviceHeadClassFallbackAndExactShape) {
    // Valid classes run from 0 to 8. The values just below and just above that range, and one far
    // outside, fall back to class 8.
    for (const int32_t bad : {-1, 9, 1000})
        EXPECT_TRUE(Has(BuildDeviceHead(bad, "t", "", false), "DEVICE_CLASS_8_SVG"));
    const std::string head = BuildDeviceHead(0, "a<b", "", true);
    const std::string start = "<div class=\"head\"><img class=\"cls\" src=\"@DEVICE_CLASS_0_SVG\" alt=\"\"><div "
                              "class=\"id\"><div class=\"title\">a&lt;b</div></div><span class=\"chip\">";
    EXPECT_EQ(head.substr(0, start.size()), start);
    EXPECT_TRUE(head.ends_with("Known Device</span></div>")) << head;
    EXPECT_TRUE(Has(head, "<svg")) << "the chip's picture from the resources";
}

TEST(PropertiesCard, WebColourResolvesSystemColoursAndKeepsTheAlpha) {
    // The three channels differ, so a swap of red and blue in the conversion would show.
    const html::TGlimmetWebColor plain = MakeWebColorFromColor(widgets::RGBToColor(0x1E, 0x8C, 0xFF), 128);
    EXPECT_EQ(plain.red, 0x1E);
    EXPECT_EQ(plain.green, 0x8C);
    EXPECT_EQ(plain.blue, 0xFF);
    EXPECT_EQ(plain.alpha, 128);
    // A system colour is a symbolic value whose real shade depends on the system, so the expected
    // channels come from resolving it here instead of from fixed numbers.
    const widgets::TColor face = widgets::ColorToRGB(widgets::clBtnFace);
    const html::TGlimmetWebColor system = MakeWebColorFromColor(widgets::clBtnFace, 255);
    EXPECT_EQ(system.red, widgets::Red(face));
    EXPECT_EQ(system.green, widgets::Green(face));
    EXPECT_EQ(system.blue, widgets::Blue(face));
    EXPECT_EQ(system.alpha, 255);
}

TEST(PropertiesPicker, CellsAndIconSizes) {
    // Ten cells share 560 pixels, 56 each, and the cell is x / 56 rounded down: 503 / 56 = 8.98
    // gives 8, and 504 is the first pixel of cell 9. At 560 the division gives 10, which is held
    // at 9, as is everything further right.
    const std::vector<std::pair<float, int32_t>> cells = {{0, 0},     {55.9f, 0}, {56, 1},   {503, 8},
                                                          {504, 9},   {559, 9},   {560, 9},  {5000, 9}};
    for (const auto& c : cells) EXPECT_EQ(IconCellAt(c.first, 560), c.second) << c.first;
    // The base size is 16 times the scale, raised to the next size in the steps of 4 seen here:
    // 1.1 gives 17.6 and so 20. The result stays between 16 and 32, so scale 3 gives 32 instead of
    // 48, and 0.5 gives 16.
    const std::vector<std::pair<float, int32_t>> sizes = {{1, 16},    {1.1f, 20}, {1.25f, 20}, {1.5f, 24},
                                                          {1.75f, 28}, {2, 32},   {3, 32},     {0.5f, 16}};
    for (const auto& s : sizes) EXPECT_EQ(IconPixelSize(s.first), s.second) << s.first;
}

TEST(PartialInput, ThreeOctetsAndACommentAreRequired) {
    struct Case {
        const char* partial;
        const char* comment;
        bool valid;
    };
    // Exactly three octets are needed, with dashes, colons, dots or no separators and in either
    // letter case. Three zero octets are refused, though 00-00-01 passes. A comment made only of
    // blanks and line ends counts as empty.
    const std::vector<Case> cases = {
        {"AA-BB-CC", "hall", true},   {"AA:BB:CC", "hall", true},  {"AABBCC", "hall", true},
        {"aa.bb.cc", "hall", true},   {"00-00-01", "x", true},     {"00-00-00", "hall", false},
        {"AA-BB", "hall", false},     {"AA-BB-CC-DD", "hall", false}, {"GG-BB-CC", "hall", false},
        {"", "hall", false},          {"AA-BB-CC", "", false},     {"AA-BB-CC", " \t\r\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPartialInputValid(c.partial, c.comment), c.valid) << c.partial << "|" << c.comment;
}

// ---- The dialog itself ---------------------------------------------------------------------

// Also keeps where each path starts and the colour of each stroke.
class TPathCanvas : public html::canvastest::TRecordingCanvas {
public:
    std::vector<std::pair<float, float>> starts;
    std::vector<html::TGlimmetWebColor> strokes;
    // Neither override passes the call on to the base class, so path starts and strokes are found
    // in these two vectors and must be cleared separately from the engine's calls.
    void MoveTo(float x, float y) override { starts.emplace_back(x, y); }
    void StrokePath(const html::TGlimmetWebColor& colour, float) override { strokes.push_back(colour); }
};

struct TOpenProperties {
    // The last argument is the web address, left empty here. The form is a plain member without an
    // owner, so it is destroyed with the struct at the end of the test's scope.
    TfmProperties form{nullptr, net::StrToHWAddrValue("00-1A-2B-3C-4D-5E"), "10.0.0.7", "00-1A-2B-3C-4D-5E",
                       "Vendor", "", rtl::Now(), rtl::Now(), ""};
};

TEST(PropertiesDialog, TheChipFollowsTheCheckBoxAndTheFormGrowsWithTheCard) {
    QUENVAIL_REQUIRE_GTK();
    TOpenProperties p;
    EXPECT_TRUE(Has(p.form.hvCard->PlainText(), "Unknown Device")) << p.form.hvCard->PlainText();
    EXPECT_TRUE(Has(p.form.hvCard->PlainText(), "10.0.0.7"));
    // Both heights are taken before anything changes, as the base for comparing with the second
    // form below.
    const int cardHeight = p.form.hvCard->RequestedHeight(), formHeight = p.form.Height();
    EXPECT_GT(cardHeight, 0);
    // Switching the GTK widget itself sends its toggled signal, so the card is updated the way a
    // user's click would do it.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.form.cbKnownDevice->Widget()), TRUE);
    EXPECT_TRUE(Has(p.form.hvCard->PlainText(), "Known Device"));
    EXPECT_FALSE(Has(p.form.hvCard->PlainText(), "Unknown Device"));

    // A longer card (a web page row) makes the form taller by as much.
    TfmProperties web(nullptr, net::StrToHWAddrValue("00-1A-2B-3C-4D-5E"), "10.0.0.7", "00-1A-2B-3C-4D-5E",
                      "Vendor", "", rtl::Now(), rtl::Now(), "http://10.0.0.7/");
    EXPECT_GT(web.hvCard->RequestedHeight(), cardHeight);
    // Comparing differences keeps the check free of the fixed height of the other controls:
    // whatever the web row adds to the card must be added to the form, no more and no less.
    EXPECT_EQ(web.Height() - formHeight, web.hvCard->RequestedHeight() - cardHeight);
}

TEST(PropertiesDialog, PickerLoadsIconsAtTheScaleAndTheTenthCellRemovesTheIcon) {
    QUENVAIL_REQUIRE_GTK();
    // The canvas outlives the dialog, which releases the icons on it.
    TPathCanvas engine;
    html::TGlimmetDrawingCanvas canvas;
    TOpenProperties p;
    p.form.SetIconIndex(4);
    EXPECT_TRUE(Has(p.form.hvCard->PlainText(), "Unknown Device"));
    // Each scale needs a size other than the one before it, so every round has to load its icons
    // afresh.
    for (const auto& [scale, size] : std::vector<std::pair<float, int32_t>>{{1.5f, 24}, {2.0f, 32}, {1.0f, 16}}) {
        // The list of freed images is left alone, because it is counted over all three rounds
        // afterwards.
        engine.calls.clear();
        canvas.SetTargetEx(&engine, 560, 32, scale);
        p.form.pbIconsPaint(canvas);
        EXPECT_EQ(p.form.IconSize(), size);
        const auto made = engine.Named("CreateImageFromPixels");
        // Nine icons for ten cells: the last cell stands for no icon and draws none.
        ASSERT_EQ(made.size(), 9u) << scale;
        EXPECT_EQ(made[0].args[0], static_cast<float>(size));
        EXPECT_EQ(engine.Count("DrawImage"), 9u);
    }
    // Three rounds made 27 icons. The sets of the first two were replaced, 2 * 9 = 18, and the
    // third is still held by the form.
    EXPECT_EQ(engine.freedImages.size(), 18u) << "a new size releases the old icons";

    // The tenth cell: no icon, class 8 in the head, the frame over the tenth cell.
    p.form.Show();
    // The clicks below are placed by the control's real width, which is not known until the window
    // has been laid out.
    ASSERT_TRUE(widgets::testing::RunUntil([&] { return p.form.pbIcons->ClientWidth() > 0; }));
    p.form.pbIconsMouseDown(p.form.pbIcons->ClientWidth() - 1, 5);
    EXPECT_EQ(p.form.IconIndex(), -1);
    // Going to the first cell and back shows that the last cell removes an icon chosen by a click
    // as well as one set by SetIconIndex.
    p.form.pbIconsMouseDown(0, 5);
    EXPECT_EQ(p.form.IconIndex(), 0);
    p.form.pbIconsMouseDown(p.form.pbIcons->ClientWidth() - 1, 5);
    EXPECT_EQ(p.form.IconIndex(), -1);
    // This paint brings the icons back to the test's canvas, so that the next one can show that it
    // loads nothing.
    p.form.pbIconsPaint(canvas);  // the window's own paint may have loaded them on its canvas
    engine.calls.clear();
    engine.starts.clear();
    engine.strokes.clear();
    p.form.pbIconsPaint(canvas);
    EXPECT_EQ(engine.Count("CreateImageFromPixels"), 0u) << "the same size and canvas keep the icons";
    const auto draws = engine.Named("DrawImage");
    ASSERT_EQ(draws.size(), 9u);
    // Cell 2 starts at 2 * 56 = 112. The canvas is still at scale 1, so the icon is 16 wide and is
    // centred by (56 - 16) / 2 = 20, giving x = 132; in the height of 32 it is (32 - 16) / 2 = 8.
    EXPECT_FLOAT_EQ(draws[2].args[0], 2 * 56 + 20);
    EXPECT_FLOAT_EQ(draws[2].args[1], 8);
    // The rounded frame (radius 4) from x = 560 - 56 + 0.5, y = 0.5, in 1E8CFF.
    ASSERT_EQ(engine.starts.size(), 1u);
    // The outline starts on the top edge just after the rounded corner, so the radius is added to
    // the left side: 504.5 + 4 = 508.5.
    EXPECT_FLOAT_EQ(engine.starts[0].first, 504.5f + 4);
    EXPECT_FLOAT_EQ(engine.starts[0].second, 0.5f);
    ASSERT_EQ(engine.strokes.size(), 1u);
    EXPECT_EQ(engine.strokes[0].red, 0x1E);
    EXPECT_EQ(engine.strokes[0].green, 0x8C);
    EXPECT_EQ(engine.strokes[0].blue, 0xFF);
    EXPECT_EQ(engine.strokes[0].alpha, 255);
    // Class 4 puts it over the fifth cell.
    p.form.SetIconIndex(4);
    // Cleared again because the recorded starts pile up from paint to paint, and exactly one is
    // expected.
    engine.starts.clear();
    p.form.pbIconsPaint(canvas);
    ASSERT_EQ(engine.starts.size(), 1u);
    // The fifth cell starts at 4 * 56 = 224, which puts the start of the outline at 224 + 0.5 + 4
    // = 228.5.
    EXPECT_FLOAT_EQ(engine.starts[0].first, 4 * 56 + 0.5f + 4);
    canvas.ClearTarget();
}

TEST(PropertiesDialog, FreeingTheDialogReleasesTheIcons) {
    QUENVAIL_REQUIRE_GTK();
    html::canvastest::TRecordingCanvas engine;
    html::TGlimmetDrawingCanvas canvas;
    canvas.SetTargetEx(&engine, 560, 32, 1.0f);
    std::vector<html::TGlimmetImageHandle> made;
    {
        // The inner scope destroys the form while the engine is still there to record the released
        // images.
        TOpenProperties p;
        p.form.pbIconsPaint(canvas);
        // The handles are copied while the form is open, to be compared after it has gone.
        for (const auto& call : engine.Named("CreateImageFromPixels")) made.push_back(call.handle);
        ASSERT_EQ(made.size(), 9u);
        EXPECT_TRUE(engine.freedImages.empty());
    }
    // Comparing whole vectors demands the same handles in the same order, each released once; a
    // leak or a double release would both fail.
    EXPECT_EQ(engine.freedImages, made);
    canvas.ClearTarget();
}

TEST(PropertiesDialog, CopyLinksPutTheShownTextsOnTheClipboard) {
    QUENVAIL_REQUIRE_GTK();
    TOpenProperties p;
    testsupport::TempFolder folder("qv-properties");
    const auto paste = [&] {
        // Under X11 the clipboard's text is served on request by the program that owns it, here
        // the test process itself. A wait that blocked its event loop would leave xclip without an
        // answer.
        widgets::gtktest::TLoopChild reader({"xclip", "-o", "-selection", "clipboard"}, folder / "out");
        EXPECT_EQ(reader.Wait(), 0);
        return widgets::gtktest::ReadFile(folder / "out");
    };
    p.form.hvCardAnchorClick("qvl:copy-mac");
    EXPECT_EQ(paste(), "00-1A-2B-3C-4D-5E");
    p.form.hvCardAnchorClick("qvl:copy-ip");
    EXPECT_EQ(paste(), "10.0.0.7");
    // The address was copied last, so a link wrongly accepted in capitals would show by putting
    // the MAC in its place.
    p.form.hvCardAnchorClick("QVL:COPY-MAC");
    EXPECT_EQ(paste(), "10.0.0.7") << "the links are compared exactly";
}

TEST(PropertiesDialog, PickerHintsAreTheClassNamesOfTheInterfaceLanguage) {
    QUENVAIL_REQUIRE_GTK();
    TOpenProperties p;
    p.form.Show();
    ASSERT_TRUE(widgets::testing::RunUntil([&] { return p.form.pbIcons->ClientWidth() > 0; }));
    const int cell = p.form.pbIcons->ClientWidth() / 10;
    // Without the name tables there is no hint.
    p.form.pbIconsMouseMove(2 * cell + 2, 5);
    EXPECT_EQ(p.form.pbIcons->Control().Hint(), "");

    testsupport::ScopedEnv language("LANGUAGE", std::string("ru"));
    testsupport::ScopedEnv all("LC_ALL", std::nullopt);
    // Reads the language from the environment, so both variables have to be set before this call.
    core::StartLanguage();
    ASSERT_NE(core::DeviceClassLang, nullptr);
    // The same point as before: the name tables are what has changed, so the hint must come from
    // them.
    p.form.pbIconsMouseMove(2 * cell + 2, 5);
    EXPECT_EQ(p.form.pbIcons->Control().Hint(), "Компьютеры и ноутбуки");
    p.form.pbIconsMouseMove(9 * cell + 2, 5);
    EXPECT_EQ(p.form.pbIcons->Control().Hint(), "") << "the no-icon cell has no hint";
    // Takes the name tables down again, since a test that expects no hint, like the first half of
    // this one, needs them absent.
    core::StopLanguage();
}

TEST(PropertiesDialog, OnlyWebAddressesAreOpened) {
    // Local files, plain paths, mail, script and share addresses and the empty string are refused
    // with false. An accepted address would go to an opener, so none is tried here and no display
    // is needed.
    for (const char* url : {"file:///etc/passwd", "/etc/passwd", "mailto:a@b", "javascript:x", "smb://host/share", ""})
        EXPECT_FALSE(OpenCardLink(url)) << url;
}

}  // namespace
}  // namespace quenvail::app
