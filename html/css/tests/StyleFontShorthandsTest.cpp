// The font shorthand, the family list and the text decoration and emphasis shorthands
// through the dispatcher: the style prefix, sizes and line heights, system fonts in exact
// case, family quoting, what unset decoration parts become, and the store orders.

#include <gtest/gtest.h>

#include <string>

#include "html/css/Glimmet.Style.Shorthands.h"
#include "html/css/tests/StyleStoredText.h"

namespace quenvail::html {
namespace {

using styletest::RunDeclareCases;
using styletest::StoredOrder;

// The expected text lists the stored longhands by name, and an empty string means the declaration
// stored nothing. A valid font fills in the parts it leaves out: in "12px Arial" the weight and
// line height come out as kw0. Style, variant and weight may come in a different order, as "600
// titling-caps" shows, but a second value for the same part rejects the whole declaration.
TEST(StyleFontShorthands, Font) {
    RunDeclareCases({
        {"font: 12px Arial",
         "font-family='Arial' font-size=12px font-style=k0 font-variant=k0 font-weight=kw0 line-height=kw0"},
        {"font: italic bold 14px/1.5 \"Segoe UI\", sans-serif",
         "font-family='Segoe UI,sans-serif' font-size=14px font-style=k1 font-variant=k0 font-weight=kw1 "
         "line-height=1.5"},
        {"font: normal normal normal 12px serif",
         "font-family='serif' font-size=12px font-style=k0 font-variant=k0 font-weight=kw0 line-height=kw0"},
        {"font: oblique small-caps 600 10px x",
         "font-family='x' font-size=10px font-style=k1 font-variant=k1 font-weight=600 line-height=kw0"},
        {"font: 600 titling-caps 10px x",
         "font-family='x' font-size=10px font-style=k0 font-variant=k1 font-weight=600 line-height=kw0"},
        {"font: large/120% x",
         "font-family='x' font-size=kw4 font-style=k0 font-variant=k0 font-weight=kw0 line-height=120%"},
        {"font: 10px/normal x",
         "font-family='x' font-size=10px font-style=k0 font-variant=k0 font-weight=kw0 line-height=kw0"},
        {"font: caption",
         "font-family='caption' font-size=kw3 font-style=k0 font-variant=k0 font-weight=kw0 line-height=kw0"},
        {"font: \"status-bar\"",
         "font-family='status-bar' font-size=kw3 font-style=k0 font-variant=k0 font-weight=kw0 line-height=kw0"},
        {"font: Caption", ""},
        {"font: bold 700 12px x", ""},
        {"font: italic italic 12px x", ""},
        {"font: normal normal normal normal 12px x", ""},  // a fourth prefix value is read as the size
        {"font: 12px", ""},
        {"font: Arial", ""},
        {"font: 12px/ x", ""},
        {"font: 12px/red x", ""},
        {"font: -1px x", ""},
        {"font: 12px x,", ""},
        {"font: 12px inherit", ""},
        // A failing font leaves earlier longhands as they were.
        {"font-size: 9px; font: 12px", "font-size=9px"},
    });
    // The rows above are sorted by name and so can't show the order of storing; this separate
    // style checks it. The order follows the shorthand's own syntax, with the family last.
    TGlimmetStyle style;
    style.AddDeclarations("font: 12px x", "");
    EXPECT_EQ(StoredOrder(style), "font-style font-variant font-weight font-size line-height font-family");
}

// Families are kept as one comma-joined string, so a name that itself holds a comma or a quote has
// to keep its quotes. The name say "hi" is stored with each inner quote doubled, and the comma
// after its closing quote is then a separator. Runs of white space inside an unquoted name shrink
// to one space. One bad item, such as an empty one or a CSS-wide keyword within a list, drops the
// whole declaration.
TEST(StyleFontShorthands, FamilyLists) {
    RunDeclareCases({
        {"font-family: Times New Roman, serif", "font-family='Times New Roman,serif'"},
        {"font-family: \"A,B\"", "font-family='\"A,B\"'"},
        {"font-family: 'say \"hi\"', x", "font-family='\"say \"\"hi\"\"\",x'"},
        {"font-family: DejaVu   Sans Mono", "font-family='DejaVu Sans Mono'"},
        {"font-family: Arial, initial", ""},
        {"font-family: unset", ""},
        {"font-family: default x", ""},
        {"font-family: , x", ""},
        {"font-family: x,", ""},
        {"font-family: \"a\" b", ""},
        {"font-family: 12px", ""},
        {"font-family: inherit", "font-family=inherit"},
        {"font-family: \"\"", ""},
    });
}

// Whether a line was given decides what the missing parts become. With a line they get initial
// values: underline alone leaves style k0 and thickness kw0. Without one, as in "none" or "red",
// they are stored as inherit. Line keywords add up as bits, so underline 1 and overline 2 give k3,
// and a later colour replaces an earlier one.
TEST(StyleFontShorthands, TextDecoration) {
    RunDeclareCases({
        {"text-decoration: underline red",
         "text-decoration-color=#FF0000 text-decoration-line=k1 text-decoration-style=k0 "
         "text-decoration-thickness=kw0"},
        {"text-decoration: none",
         "text-decoration-color=inherit text-decoration-line=k0 text-decoration-style=inherit "
         "text-decoration-thickness=inherit"},
        {"text-decoration: red",
         "text-decoration-color=#FF0000 text-decoration-line=k0 text-decoration-style=inherit "
         "text-decoration-thickness=inherit"},
        {"text-decoration: underline overline dotted 2px",
         "text-decoration-color=currentcolor text-decoration-line=k3 text-decoration-style=k2 "
         "text-decoration-thickness=2px"},
        {"text-decoration: line-through wavy from-font auto",
         "text-decoration-color=currentcolor text-decoration-line=k4 text-decoration-style=k4 "
         "text-decoration-thickness=kw1"},
        {"text-decoration: red blue underline",
         "text-decoration-color=#0000FF text-decoration-line=k1 text-decoration-style=k0 "
         "text-decoration-thickness=kw0"},
    });
    // The style comes before the line here, so that the second store of the line shows in the
    // order. Colour and thickness are absent from the text and are therefore filled in last.
    TGlimmetStyle style;
    style.AddDeclarations("text-decoration: dashed underline", "");
    // The line is stored as 0 first and again once the values are read, after the style met.
    EXPECT_EQ(StoredOrder(style),
              "text-decoration-style text-decoration-line text-decoration-color text-decoration-thickness");
}

// Unlike text-decoration, a part that isn't given is not stored at all. The style words are joined
// with a space, a quoted mark loses its quotes and the words keep their case, so "x" Open becomes
// x Open.
TEST(StyleFontShorthands, TextEmphasis) {
    RunDeclareCases({
        {"text-emphasis: filled circle red", "text-emphasis-color=#FF0000 text-emphasis-style='filled circle'"},
        {"text-emphasis: \"x\" Open", "text-emphasis-style='x Open'"},
        {"text-emphasis: currentcolor", "text-emphasis-color=currentcolor"},
    });
}

}  // namespace
}  // namespace quenvail::html
