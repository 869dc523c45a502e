// Check boxes, radio buttons, labels and buttons: their states, groups, clicks, captions,
// sizes, and the shapes and palettes they paint on the view's canvas.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.ElButtons.h"
#include "html/dom/Glimmet.ElRange.h"
#include "html/dom/tests/DocumentInputPage.h"
#include "html/dom/tests/FormControlPage.h"
#include "html/dom/tests/RecordingContainer.h"

namespace quenvail::html {
namespace {

using formtest::ControlPage;
using Shapes = std::vector<std::string>;

bool Checked(ControlPage& page, std::string_view id) {
    TGlimmetElement* element = page.document->GetElementById(id);
    if (auto* box = dynamic_cast<TGlimmetElCheckbox*>(element)) return box->Checked;
    if (auto* radio = dynamic_cast<TGlimmetElRadio*>(element)) return radio->Checked;
    ADD_FAILURE() << id << " is no check box or radio";
    return false;
}

// How many clicks reach the host's element-click handler.
std::shared_ptr<int> CountClicks(ControlPage& page) {
    auto clicks = std::make_shared<int>(0);
    page.container.OnElementClickEvent = [clicks](TGlimmetNativeContainer&, TGlimmetElement*) {
        ++*clicks;
        return false;
    };
    return clicks;
}

// The ids of the checked controls among ids, in that order.
std::string CheckedOf(ControlPage& page, const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids)
        if (Checked(page, id)) out += (out.empty() ? "" : " ") + id;
    return out;
}

TEST(FormButtons, TheFactoryChoosesTheClassesByTagAndType) {
    ControlPage page(
        "<input id=c type=CheckBox><input id=r type=radio><input id=s type=submit><input id=b type=Button>"
        "<input id=x type=reset><input id=t type=text><button id=bb>OK</button><label id=l>L</label>");
    EXPECT_NE(page.Get<TGlimmetElCheckbox>("c"), nullptr);
    EXPECT_NE(page.Get<TGlimmetElRadio>("r"), nullptr);
    for (const char* id : {"s", "b", "x"}) EXPECT_NE(page.Get<TGlimmetElInputButton>(id), nullptr) << id;
    EXPECT_EQ(page.Get<TGlimmetElButton>("t"), nullptr);
    EXPECT_EQ(page.Get<TGlimmetElInputButton>("bb"), nullptr);
    EXPECT_NE(page.Get<TGlimmetElButton>("bb"), nullptr);
    EXPECT_NE(page.Get<TGlimmetElLabel>("l"), nullptr);
    EXPECT_EQ(page.Get<TGlimmetElCheckbox>("c")->DumpText(), "input type=\"checkbox\"");
    page.Get<TGlimmetElRadio>("r")->Select();
    EXPECT_EQ(page.Get<TGlimmetElRadio>("r")->DumpText(), "input type=\"radio\" checked");
    EXPECT_EQ(page.Get<TGlimmetElButton>("bb")->DumpText(), "button");
}

TEST(FormButtons, AttributesSwitchCheckedAndDisabledOnAndARestyleKeepsTheState) {
    ControlPage page("<input id=a type=checkbox checked><input id=b type=checkbox disabled>"
                     "<input id=c type=radio checked=''><button id=d disabled>x</button>");
    auto* a = page.Get<TGlimmetElCheckbox>("a");
    auto* b = page.Get<TGlimmetElCheckbox>("b");
    EXPECT_TRUE(a->Checked && a->HasPseudoClass(psid_checked));
    EXPECT_FALSE(b->Checked || b->HasPseudoClass(psid_checked));
    EXPECT_TRUE(b->HasPseudoClass(psid_disabled));
    EXPECT_TRUE(Checked(page, "c"));
    EXPECT_TRUE(page.Get<TGlimmetElButton>("d")->HasPseudoClass(psid_disabled));
    // A disabled box ignores toggling.
    b->Toggle();
    EXPECT_FALSE(b->Checked);
    a->Toggle();
    EXPECT_FALSE(a->Checked || a->HasPseudoClass(psid_checked));
    auto* c = page.Get<TGlimmetElRadio>("c");
    c->Checked = false;
    page.Get<TGlimmetElCheckbox>("b")->Checked = true;
    page.document->Restyle();
    // The attributes gave the first state only: a restyle keeps the current one.
    EXPECT_FALSE(a->Checked || a->HasPseudoClass(psid_checked));
    // The state and the pseudo-class agree again after a restyle.
    EXPECT_FALSE(c->Checked || c->HasPseudoClass(psid_checked));
    EXPECT_TRUE(b->Checked && b->HasPseudoClass(psid_checked));
    EXPECT_TRUE(b->HasPseudoClass(psid_disabled));
}

TEST(FormButtons, RadioGroupsAreNamedExactlyWithinTheNearestForm) {
    const std::string html =
        "<input id=o1 type=radio name=a checked><input id=o2 type=radio name=a><input id=oA type=radio name=A checked>"
        "<input id=n1 type=radio checked><input id=n2 type=radio>"
        "<form><input id=f1 type=radio name=a checked><input id=f2 type=radio name=a>"
        "<input id=dis type=radio name=a disabled></form>"
        "<form><input id=g1 type=radio name=a checked></form>";
    const std::vector<std::string> all = {"o1", "o2", "oA", "n1", "n2", "f1", "f2", "dis", "g1"};
    struct Case {
        const char* select;
        const char* checkedAfter;
    };
    const Case cases[] = {
        // Outside any form the document is the scope; names match by case; forms are not entered.
        {"o2", "o2 oA n1 f1 g1"},
        // Two forms are two groups; the page outside them is untouched.
        {"f2", "o1 oA n1 f2 g1"},
        // A checked radio stays checked; a disabled one ignores selection.
        {"o1", "o1 oA n1 f1 g1"},
        {"dis", "o1 oA n1 f1 g1"},
        // Radios without a name have no group.
        {"n2", "o1 oA n1 n2 f1 g1"},
    };
    for (const Case& c : cases) {
        ControlPage page(html);
        page.Get<TGlimmetElRadio>(c.select)->Select();
        EXPECT_EQ(CheckedOf(page, all), c.checkedAfter) << c.select;
    }
}

TEST(FormButtons, NestedFormsAreNotEntered) {
    // The parser never nests forms: a div renamed to form stands for one.
    ControlPage page("<form><input id=a type=radio name=g><div id=inner><input id=b type=radio name=g></div></form>");
    page.document->GetElementById("inner")->SetTagName("form");
    page.Get<TGlimmetElRadio>("b")->Select();
    page.Get<TGlimmetElRadio>("a")->Select();
    EXPECT_EQ(CheckedOf(page, {"a", "b"}), "a b");
}

TEST(FormButtons, LabelsActOnTheirControlOnce) {
    struct Case {
        const char* html;
        const char* click;
        const char* checkedAfter;
    };
    const std::string controls = "<input id=x type=checkbox><input id=y type=radio name=r>";
    const Case cases[] = {
        // A click on the box bubbles through its label, which leaves it alone.
        {"<label id=l><input id=c type=checkbox> text</label>", "c", "c"},
        // A click on the label's text toggles its box through the label.
        {"<label id=l><span id=t>text</span><input id=c type=checkbox></label>", "t", "c"},
        // for names the target; a for that finds nothing falls back to the first box inside.
        {"<label id=l for=x><input id=c type=checkbox></label>", "l", "x"},
        {"<label id=l for=nothing><b><input id=c type=checkbox></b></label>", "l", "c"},
        {"<label id=l for=y><input id=c type=checkbox></label>", "l", "y"},
        // A for naming a text field changes nothing.
        {"<input id=f type=text><label id=l for=f><input id=c type=checkbox></label>", "l", ""},
        // A disabled box ignores labels.
        {"<label id=l><input id=c type=checkbox disabled></label>", "l", ""},
    };
    for (const Case& c : cases) {
        ControlPage page(controls + c.html);
        const auto clicks = CountClicks(page);
        page.document->GetElementById(c.click)->OnClick();
        EXPECT_EQ(CheckedOf(page, {"x", "y", "c"}), c.checkedAfter) << c.html;
        EXPECT_GT(*clicks, 0) << c.html;  // the click still bubbles to the host
        EXPECT_FALSE(ControlClickActive());
    }
}

TEST(FormButtons, TheControlClickMarkIsClearedWhenBubblingRaises) {
    ControlPage page("<label><input id=c type=checkbox></label>");
    bool seenActive = false;
    page.container.OnElementClickEvent = [&](TGlimmetNativeContainer&, TGlimmetElement*) -> bool {
        seenActive = ControlClickActive();
        throw std::runtime_error("host failed");
    };
    EXPECT_THROW(page.Get<TGlimmetElCheckbox>("c")->OnClick(), std::runtime_error);
    EXPECT_TRUE(seenActive);
    EXPECT_FALSE(ControlClickActive());
    EXPECT_TRUE(Checked(page, "c"));
}

TEST(FormButtons, ADisabledButtonSwallowsTheClick) {
    for (const bool disabled : {false, true}) {
        ControlPage page(disabled ? "<button id=b disabled>x</button><fieldset disabled><input id=i type=submit></fieldset>"
                                  : "<button id=b>x</button><input id=i type=submit>");
        const auto clicks = CountClicks(page);
        EXPECT_TRUE(page.Get<TGlimmetElButton>("b")->OnClick());
        EXPECT_TRUE(page.Get<TGlimmetElButton>("i")->OnClick());
        EXPECT_EQ(*clicks > 0, !disabled);
    }
}

TEST(FormButtons, Captions) {
    struct Case {
        const char* html;
        const char* caption;  // Caption()
        const char* shown;    // with the fallback
    };
    const Case cases[] = {
        {"<input id=b type=submit>", "Submit", "Submit"},
        {"<input id=b type=RESET>", "Reset", "Reset"},
        {"<input id=b type=button>", "", "Button"},
        {"<input id=b type=submit value=''>", "", "Button"},
        {"<input id=b type=reset value=' Go '>", "Go", "Go"},
        {"<button id=b> OK </button>", "OK", "OK"},
        {"<button id=b>\t<b>Save</b> all\n</button>", "Save all", "Save all"},
        {"<button id=b></button>", "", "Button"},
        {"<button id=b style='text-transform: uppercase'>ok</button>", "ok", "OK"},
    };
    for (const Case& c : cases) {
        ControlPage page(c.html);
        auto* button = page.Get<TGlimmetElButton>("b");
        ASSERT_NE(button, nullptr) << c.html;
        EXPECT_EQ(button->Caption(), c.caption) << c.html;
        EXPECT_EQ(button->ShownCaption(true), c.shown) << c.html;
    }
}

TEST(FormButtons, Sizes) {
    ControlPage page("<input id=c type=checkbox style='font-size: 40px'><input id=r type=radio>"
                     "<button id=b style='font-size: 20px; line-height: 30px'>OK</button><button id=e></button>");
    TGlimmetSize size;
    page.Get<TGlimmetElCheckbox>("c")->GetContentSize(size, 500);
    EXPECT_EQ(size.width, 16);
    EXPECT_EQ(size.height, 16);
    page.Get<TGlimmetElRadio>("r")->GetContentSize(size, 500);
    EXPECT_EQ(size.width, 16);
    // The recording canvas measures 1.5 pixels a byte.
    page.Get<TGlimmetElButton>("b")->GetContentSize(size, 500);
    EXPECT_EQ(size.width, 3);
    EXPECT_EQ(size.height, 30);
    page.Get<TGlimmetElButton>("e")->GetContentSize(size, 500);
    EXPECT_EQ(size.width, 9);  // "Button"
    EXPECT_FLOAT_EQ(size.height, 15.6f);  // the controls' 13.333 px font

    // Without a native canvas: the bytes times the font's ch width.
    testing::RecordingContainer container;
    const auto document = TGlimmetDocument::CreateFromString("<button id=b>Four</button>", &container, "", "");
    auto* button = dynamic_cast<TGlimmetElButton*>(document->GetElementById("b"));
    button->GetContentSize(size, 500);
    EXPECT_EQ(size.width, 4 * button->Css().fontMetrics.chWidth);
}

TEST(FormButtons, CheckBoxPalettesAndShapes) {
    struct Case {
        const char* attributes;
        const char* ring;
        const char* fill;
        bool tick;
    };
    const Case cases[] = {
        {"", "160,160,160", "192,192,192", false},
        {"disabled", "140,140,140", "160,160,160", false},
        {"checked", "0,97,169", "0,112,201", true},
        {"checked disabled", "120,120,120", "140,140,140", true},
    };
    for (const Case& c : cases) {
        ControlPage page(std::string("<input id=c type=checkbox ") + c.attributes + ">");
        // 24 units over 12 pixels: s = 0.5; the box keeps its fractional place.
        const Shapes shapes = page.Shapes(page.Get<TGlimmetElCheckbox>("c"), 10.25f, 20, 12, 12);
        Shapes expected = {
            std::string("FillRoundRect ") + c.ring + " 11.5 21.25 9.5 9.5 2",
            std::string("FillRoundRect ") + c.fill + " 12 21.75 8.5 8.5 2",
        };
        if (c.tick) expected.push_back("DrawPolyline 255,255,255 13.75 26 15.25 27.5 18.75 24 1");
        EXPECT_EQ(shapes, expected) << c.attributes;
    }
}

TEST(FormButtons, ACheckBoxStyledWiderScalesByItsWidth) {
    ControlPage page("<input id=c type=checkbox checked>");
    // 48 x 24: s = 2; the ring is 38 x 14 and the tick reaches 30 px down, below the box.
    // The corners (4s = 8) are kept to half the height.
    EXPECT_EQ(page.Shapes(page.Get<TGlimmetElCheckbox>("c"), 0, 0, 48, 24),
              (Shapes{"FillRoundRect 0,97,169 5 5 38 14 7", "FillRoundRect 0,112,201 7 7 34 10 5",
                      "DrawPolyline 255,255,255 14 24 20 30 34 16 4"}));
    EXPECT_EQ(page.Shapes(page.Get<TGlimmetElCheckbox>("c"), 0, 0, 16, 16)[0],
              "FillRoundRect 0,97,169 1.66667 1.66667 12.6667 12.6667 2.66667");
}

TEST(FormButtons, RadioPalettesAndCircles) {
    struct Case {
        const char* attributes;
        const char* ring;
        const char* fill;
        bool dot;
    };
    const Case cases[] = {
        {"", "160,160,160", "192,192,192", false},
        {"disabled", "140,140,140", "160,160,160", false},
        {"checked", "0,97,169", "0,112,201", true},
        {"checked disabled", "120,120,120", "140,140,140", true},
    };
    for (const Case& c : cases) {
        ControlPage page(std::string("<input id=r type=radio ") + c.attributes + ">");
        // s = 1 with the centre at (12, 22).
        Shapes expected = {std::string("FillEllipse ") + c.ring + " 2.5 12.5 19 19",
                           std::string("FillEllipse ") + c.fill + " 3.5 13.5 17 17"};
        if (c.dot) expected.push_back("FillEllipse 255,255,255 8 18 8 8");
        EXPECT_EQ(page.Shapes(page.Get<TGlimmetElRadio>("r"), 0, 10, 24, 24), expected) << c.attributes;
    }
}

TEST(FormButtons, ControlsDrawNothingOfTheirOwnOffTheViewOrOutsideTheClip) {
    ControlPage page("<input id=c type=checkbox><button id=b>x</button>");
    auto* box = page.Get<TGlimmetElCheckbox>("c");
    EXPECT_TRUE(page.Shapes(box, 0, 0, 16, 16, MakePosition(100, 100, 10, 10)).empty());
    EXPECT_TRUE(page.Shapes(box, 0, 0, 0, 16).empty());
    EXPECT_EQ(page.Shapes(box, 0, 0, 16, 16, MakePosition(10, 10, 10, 10)).size(), 2u);

    testing::RecordingContainer container;
    const auto document = TGlimmetDocument::CreateFromString(
        "<input id=c type=checkbox checked style='background: red'>", &container, "", "");
    TGlimmetElement* element = document->GetElementById("c");
    TGlimmetRenderItem item(element);
    item.Pos = MakePosition(0, 0, 16, 16);
    container.Log.clear();
    element->Draw(nullptr, 0, 0, TGlimmetPosition(), &item);
    ASSERT_EQ(container.Log.size(), 1u);  // the CSS background only
    EXPECT_TRUE(container.Log[0].starts_with("DrawSolidColor")) << container.Log[0];
}

TEST(FormButtons, ButtonBoxesByState) {
    struct Case {
        const char* html;
        int pseudo;  // a pseudo-class switched on, or 0
        Shapes box;  // the button's own round rectangles, then its caption
    };
    // The content box is (20, 10, 30 x 18) with the paddings 4, 6, 2, 2 around it: the outer
    // box is (16, 8, 40 x 22). "OK" measures 3 px; the font (13.333 px) is 15.6 high. The
    // CSS background, drawn first, shows as a plain rectangle of the padding box.
    const Case cases[] = {
        {"<button id=b>OK</button>", 0,
         {"FillRoundRect 185,185,185 16 8 40 22 2", "FillRoundRect 239,239,239 17 9 38 20 2",
          "DrawText OK 0,0,0 34.5 11.2 40 22"}},
        {"<button id=b>OK</button>", psid_hover,
         {"FillRoundRect 170,170,170 16 8 40 22 2", "FillRoundRect 228,228,228 17 9 38 20 2",
          "DrawText OK 0,0,0 34.5 11.2 40 22"}},
        {"<button id=b style='color: blue'>OK</button>", psid_active,
         {"FillRoundRect 150,150,150 16 8 40 22 2", "FillRoundRect 200,200,200 17 9 38 20 2",
          "DrawText OK 0,0,255 34.5 11.2 40 22"}},
        {"<button id=b disabled>OK</button>", 0,
         {"FillRoundRect 206,206,206 16 8 40 22 2", "FillRoundRect 239,239,239 17 9 38 20 2",
          "DrawText OK 169,169,169 34.5 11.2 40 22"}},
        // An author background: no grey box of its own, the caption in the computed colour.
        {"<button id=b style='background: red; color: green'>OK</button>", 0,
         {"FillRoundRect 255,0,0 16 8 40 22 0", "DrawText OK 0,128,0 34.5 11.2 40 22"}},
        // Disabled, the same button draws a red box with a grey line and grey text.
        {"<button id=b disabled style='background: red'>OK</button>", 0,
         {"FillRoundRect 255,0,0 16 8 40 22 0", "FillRoundRect 206,206,206 16 8 40 22 2", "FillRoundRect 255,0,0 17 9 38 20 2",
          "DrawText OK 169,169,169 34.5 11.2 40 22"}},
        // An author border (against which nothing of the control's frame is drawn) decides
        // the line colour and width of a disabled button.
        {"<button id=b disabled style='border: 3px solid lime'>OK</button>", 0,
         {"FillRoundRect 0,255,0 16 8 40 22 2", "FillRoundRect 239,239,239 19 11 34 16 2",
          "DrawText OK 169,169,169 34.5 11.2 40 22"}},
        // Corner radii of the author's own.
        {"<button id=b style='border-radius: 5px'>OK</button>", 0,
         {"FillRoundRect 185,185,185 16 8 40 22 5", "FillRoundRect 239,239,239 17 9 38 20 5",
          "DrawText OK 0,0,0 34.5 11.2 40 22"}},
        // Centred in the outer box without a declared text-align, at the content box with one.
        {"<button id=b style='text-align: left'>OK</button>", 0,
         {"FillRoundRect 185,185,185 16 8 40 22 2", "FillRoundRect 239,239,239 17 9 38 20 2",
          "DrawText OK 0,0,0 20 11.2 40 22"}},
        {"<button id=b style='text-align: right; text-indent: 10%'>OK</button>", 0,
         {"FillRoundRect 185,185,185 16 8 40 22 2", "FillRoundRect 239,239,239 17 9 38 20 2",
          "DrawText OK 0,0,0 51 11.2 40 22"}},
        // An empty caption shows "Button"; with an author background, nothing.
        {"<button id=b></button>", 0,
         {"FillRoundRect 185,185,185 16 8 40 22 2", "FillRoundRect 239,239,239 17 9 38 20 2",
          "DrawText Button 0,0,0 31.5 11.2 40 22"}},
        {"<button id=b style='background: red'></button>", 0, {"FillRoundRect 255,0,0 16 8 40 22 0"}},
    };
    for (const Case& c : cases) {
        ControlPage page(c.html);
        auto* button = page.Get<TGlimmetElButton>("b");
        ASSERT_NE(button, nullptr) << c.html;
        if (c.pseudo) button->SetPseudoClass(c.pseudo, true);
        TGlimmetRenderItem* item = page.Place(button, 20, 10, 30, 18);
        item->Paddings = {4, 6, 2, 2};
        page.canvas.shapes.clear();
        button->Draw(nullptr, 0, 0, TGlimmetPosition(), item);
        Shapes own;
        for (const std::string& shape : page.canvas.shapes)
            if (shape.starts_with("FillRoundRect") || shape.starts_with("DrawText")) own.push_back(shape);
        EXPECT_EQ(own, c.box) << c.html;
    }
}

}  // namespace
}  // namespace quenvail::html

namespace quenvail::html {
namespace {

// The document's own press and release on a laid-out page.
TEST(FormButtons, ClicksThroughTheDocumentToggleOnce) {
    const auto page = inputtest::MakeInputPage(
        "<p><label id=l><input id=c type=checkbox>Notify</label></p><p><input id=r type=range max=10></p>", "");
    auto* box = dynamic_cast<TGlimmetElCheckbox*>(page->El("c"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(page->Box("c").width, 16);
    const auto click = [&](TGlimmetPoint p) {
        page->Down(p);
        page->Up(p);
    };
    click(page->Centre("c"));
    EXPECT_TRUE(box->Checked);
    click(page->InWord("Notify", 2));
    EXPECT_FALSE(box->Checked);

    // The slider: a press focuses it and jumps, a drag follows, keys reach it.
    auto* range = dynamic_cast<TGlimmetElRange*>(page->El("r"));
    ASSERT_NE(range, nullptr);
    const TGlimmetPosition track = page->Box("r");
    EXPECT_EQ(track.width, 160);
    page->Down({track.x + 8 + 0.3f * 144, track.y + 8});
    EXPECT_EQ(page->document->FocusedElement, range);
    EXPECT_FLOAT_EQ(range->RangeValue, 3);
    EXPECT_TRUE(page->document->OnMouseMoveFocused(track.x + 8 + 0.8f * 144, track.y + 8));
    EXPECT_FLOAT_EQ(range->RangeValue, 8);
    page->Up({track.x + 8 + 0.8f * 144, track.y + 8});
    EXPECT_TRUE(page->document->OnKeyDown(36, 0));
    EXPECT_FLOAT_EQ(range->RangeValue, 0);
}

// A :checked rule refreshes the control at each click; the click's state is what stays, and
// a full restyle keeps it too.
TEST(FormButtons, ClickedStatesOutliveTheRefreshOfACheckedRuleAndAFullRestyle) {
    const auto page = inputtest::MakeInputPage(
        "<p><input id=c type=checkbox><input id=u type=checkbox checked></p>"
        "<p><input id=r1 type=radio name=g checked><input id=r2 type=radio name=g></p><p id=other>x</p>",
        "input:checked { margin-left: 6px }");
    const auto click = [&](std::string_view id) {
        page->Down(page->Centre(id));
        page->Up(page->Centre(id));
    };
    for (const char* id : {"c", "u", "r2"}) click(id);
    const std::vector<std::string> ids{"c", "u", "r1", "r2"};
    const auto state = [&] {
        std::string out;
        for (const std::string& id : ids) {
            auto* tag = dynamic_cast<TGlimmetHtmlTag*>(page->El(id));
            bool checked = false;
            if (auto* box = dynamic_cast<TGlimmetElCheckbox*>(tag)) checked = box->Checked;
            if (auto* radio = dynamic_cast<TGlimmetElRadio*>(tag)) checked = radio->Checked;
            if (checked) out += (out.empty() ? "" : " ") + id;
            if (checked != tag->HasPseudoClass(psid_checked)) out += "(pseudo-class differs)";
        }
        return out;
    };
    EXPECT_EQ(state(), "c r2");
    page->document->Render(400);
    EXPECT_EQ(page->Box("c").x, 6);  // the rule follows the new state
    page->document->SetInnerHtml(page->El("other"), "<b>y</b>");
    page->document->Render(400);
    EXPECT_EQ(state(), "c r2");
}

}  // namespace
}  // namespace quenvail::html
