// A form control's hint attributes changed after the user typed or moved it: the restyle that
// follows makes the control obey the new readonly, maxlength, placeholder, min, max or step,
// and what the user typed, or where the slider was moved, stays.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "html/dom/Glimmet.ElRange.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "html/dom/tests/DocumentInputPage.h"

namespace quenvail::html {
namespace {

// A text field, a text area and a slider, each changed by the user once.
struct HintPage {
    // The text starts as "ab" and "de" and the slider at 2, so one typed letter and one Up press
    // give "abc", "def" and 4, all different from what the markup says.
    std::unique_ptr<inputtest::InputPage> page = inputtest::MakeInputPage(
        "<p><input id=f value=ab></p><p><textarea id=t>de</textarea></p>"
        "<p><input id=r type=range max=10 value=2 step=2></p>",
        "");
    // These three pointers are found through page, so page has to stay declared above them:
    // members are initialised in declaration order. A cast that fails gives null, which the tests
    // assert against before use.
    TGlimmetElTextBase* field = dynamic_cast<TGlimmetElTextBase*>(page->El("f"));
    TGlimmetElTextBase* area = dynamic_cast<TGlimmetElTextBase*>(page->El("t"));
    TGlimmetElRange* range = dynamic_cast<TGlimmetElRange*>(page->El("r"));

    // Keys go to the document, which hands them to the focused element, so focus has to move
    // first. The result of the key press is dropped; a refused key shows only in an unchanged
    // value.
    void Type(TGlimmetElement* element, const char* text) {
        page->document->SetFocus(element);
        page->document->OnKeyPress(text);
    }
    void Up() {
        page->document->SetFocus(range);
        page->document->OnKeyDown(38, 0);
    }
};

// The user's value of the field or the area, and the value once "x" is typed there too.
struct TextControl {
    const char* name;
    // A pointer to member, so one table row can pick the same control out of the fresh HintPage
    // built for each case.
    TGlimmetElTextBase* HintPage::*control;
    const char* value;
};

// The user's edits come before the change, so a restyle that read the value attribute or the text
// content again would put back "ab", "de" or 2 and fail the checks at the end. The function
// returns void because ASSERT macros need that.
void ChangeAndRestyle(HintPage& p, const std::function<void(HintPage&)>& change) {
    p.Type(p.field, "c");
    p.Type(p.area, "f");
    p.Up();
    ASSERT_FLOAT_EQ(p.range->RangeValue, 4);
    change(p);
    p.page->document->Restyle();
    p.page->document->Render(400);
    EXPECT_EQ(p.field->FieldValue, "abc");
    EXPECT_EQ(p.area->FieldValue, "def");
    EXPECT_FLOAT_EQ(p.range->RangeValue, 4);
}

TEST(FormHintAttributes, AChangedTextHintIsObeyedAfterTheRestyleAndTheTypedTextStays) {
    struct Case {
        const char* name;
        std::function<void(TGlimmetElTextBase&, HintPage&)> change;
        std::function<void(TGlimmetElTextBase&, HintPage&, const std::string&)> check;
    };
    const Case cases[] = {
        {"readonly", [](TGlimmetElTextBase& c, HintPage&) { c.SetAttribute("readonly", ""); },
         [](TGlimmetElTextBase& c, HintPage& p, const std::string& value) {
             EXPECT_TRUE(c.ReadOnly);
             p.Type(&c, "x");
             EXPECT_EQ(c.FieldValue, value);
         }},
        {"readonly taken off",
         [](TGlimmetElTextBase& c, HintPage& p) {
             // The restyle in between makes the control take readonly on. Without it the attribute
             // would come and go before any restyle, and the case would prove nothing about
             // removal.
             c.SetAttribute("readonly", "");
             p.page->document->Restyle();
             c.RemoveAttribute("readonly");
         },
         [](TGlimmetElTextBase& c, HintPage& p, const std::string& value) {
             EXPECT_FALSE(c.ReadOnly);
             p.Type(&c, "x");
             EXPECT_EQ(c.FieldValue, value + "x");
         }},
        {"maxlength", [](TGlimmetElTextBase& c, HintPage&) { c.SetAttribute("maxlength", "4"); },
         [](TGlimmetElTextBase& c, HintPage& p, const std::string& value) {
             // Both values have three characters, so under a limit of 4 the "x" fits and the "y"
             // is refused: "abc" ends as "abcx".
             EXPECT_EQ(c.MaxLength, 4);
             p.Type(&c, "x");
             p.Type(&c, "y");
             EXPECT_EQ(c.FieldValue, value + "x");
         }},
        {"placeholder", [](TGlimmetElTextBase& c, HintPage&) { c.SetAttribute("placeholder", "Note"); },
         [](TGlimmetElTextBase& c, HintPage&, const std::string&) { EXPECT_EQ(c.Placeholder, "Note"); }},
    };
    for (const TextControl& control :
         {TextControl{"field", &HintPage::field, "abc"}, TextControl{"area", &HintPage::area, "def"}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on the " + control.name);
            HintPage p;
            ASSERT_TRUE(p.field && p.area && p.range);
            TGlimmetElTextBase& changed = *(p.*control.control);
            ChangeAndRestyle(p, [&](HintPage& page) { c.change(changed, page); });
            c.check(changed, p, control.value);
        }
    }
}

TEST(FormHintAttributes, AChangedSliderBoundIsObeyedAfterTheRestyleAndTheMovedValueStays) {
    struct Case {
        const char* attribute;
        const char* value;
        int ups;  // Up presses after the restyle
        float min, max, step, after;
    };
    // All start from the moved value 4. With max=8 two presses of step 2 reach 8; with min=2 the 4
    // is still in range and stays; with step=1 one press gives 5, where the old step would give 6.
    for (const Case& c :
         {Case{"max", "8", 2, 0, 8, 2, 8}, Case{"min", "2", 0, 2, 10, 2, 4}, Case{"step", "1", 1, 0, 10, 1, 5}}) {
        SCOPED_TRACE(c.attribute);
        HintPage p;
        ASSERT_TRUE(p.field && p.area && p.range);
        ChangeAndRestyle(p, [&](HintPage& page) { page.range->SetAttribute(c.attribute, c.value); });
        EXPECT_EQ(p.range->RangeMin, c.min);
        EXPECT_EQ(p.range->RangeMax, c.max);
        EXPECT_EQ(p.range->RangeStep, c.step);
        for (int i = 0; i < c.ups; ++i) p.Up();
        EXPECT_FLOAT_EQ(p.range->RangeValue, c.after);
    }
}

}  // namespace
}  // namespace quenvail::html
