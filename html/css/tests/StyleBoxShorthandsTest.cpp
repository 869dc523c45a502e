// The shorthands of borders, outline, corner radii, flex, flex-flow, alignment and grid
// through the dispatcher: what each form stores, the order the longhands are stored in, and
// forms that store nothing at all (also over earlier values, which must survive).

#include <gtest/gtest.h>

#include <string>

#include "html/css/Glimmet.Style.Shorthands.h"
#include "html/css/tests/StyleStoredText.h"

namespace quenvail::html {
namespace {

using styletest::Declare;
using styletest::RunDeclareCases;
using styletest::Stored;
using styletest::StoredOrder;

// The properties stand in name order, not in the order they are stored, so one constant serves
// both spellings below. The k number is the style keyword's place in its list: none 0, hidden 1,
// dotted 2, dashed 3, solid 4.
const char* const kAllSides1pxSolidRed =
    "border-bottom-color=#FF0000 border-bottom-style=k4 border-bottom-width=1px border-left-color=#FF0000 "
    "border-left-style=k4 border-left-width=1px border-right-color=#FF0000 border-right-style=k4 "
    "border-right-width=1px border-top-color=#FF0000 border-top-style=k4 border-top-width=1px";

// Width, style and colour may come in any order, but a second value of the same kind, a fourth
// value, an unknown word or a negative width rejects the whole declaration. An empty expected text
// means that nothing was stored.
TEST(StyleBoxShorthands, BordersAndOutline) {
    // Parts left out are still stored, with their defaults: 3px, none (k0) and currentcolor. So
    // "border-top: blue" also resets the width and style of that side. The width words become
    // pixels here: thin is 1px and thick is 5px, while a bare 0 becomes 0px.
    RunDeclareCases({
        {"border: 1px solid red", kAllSides1pxSolidRed},
        {"border: red solid 1px", kAllSides1pxSolidRed},
        {"border: solid",
         "border-bottom-color=currentcolor border-bottom-style=k4 border-bottom-width=3px "
         "border-left-color=currentcolor border-left-style=k4 border-left-width=3px border-right-color=currentcolor "
         "border-right-style=k4 border-right-width=3px border-top-color=currentcolor border-top-style=k4 "
         "border-top-width=3px"},
        {"border: 0",
         "border-bottom-color=currentcolor border-bottom-style=k0 border-bottom-width=0px "
         "border-left-color=currentcolor border-left-style=k0 border-left-width=0px border-right-color=currentcolor "
         "border-right-style=k0 border-right-width=0px border-top-color=currentcolor border-top-style=k0 "
         "border-top-width=0px"},
        {"border: 1px 2px", ""},
        {"border: solid dashed", ""},
        {"border: 1px solid red blue", ""},
        {"border: 1px solid red 2px", ""},
        {"border: -1px solid", ""},
        {"outline: dotted", "outline-color=currentcolor outline-style=k2 outline-width=3px"},
        {"outline: thin #00ff00", "outline-color=#00FF00 outline-style=k0 outline-width=1px"},
        {"border-left: thick double", "border-left-color=currentcolor border-left-style=k5 border-left-width=5px"},
        {"border-top: blue", "border-top-color=#0000FF border-top-style=k0 border-top-width=3px"},
        {"border-bottom: 2px inset", "border-bottom-color=currentcolor border-bottom-style=k8 border-bottom-width=2px"},
        {"border-right: 1px foo", ""},
        // A failing shorthand leaves the earlier longhands as they were.
        {"border-top-width: 7px; border: 1px 2px", "border-top-width=7px"},
    });
    // Importance reaches every longhand.
    EXPECT_EQ(Declare("outline: 1px solid !important"), "outline-color=currentcolor! outline-style=k4! outline-width=1px!");
}

// The cases above compare text sorted by name and can't show the storing order, so it is checked
// here. The border shorthand stores four widths, then four styles, then four colours, with the
// sides going left, right, top, bottom. That differs from the top, right, bottom, left order of
// the shorthand table, which "border: inherit" follows.
TEST(StyleBoxShorthands, BorderStoreOrders) {
    TGlimmetStyle style;
    style.AddDeclarations("border: 1px solid red", "");
    EXPECT_EQ(StoredOrder(style),
              "border-left-width border-right-width border-top-width border-bottom-width "
              "border-left-style border-right-style border-top-style border-bottom-style "
              "border-left-color border-right-color border-top-color border-bottom-color");
    // Emptying the style keeps the twelve border longhands out of the next expected list.
    style.Clear();
    // The outline gives just a colour, yet its width and style are stored too and come first. The
    // longhands of the second declaration follow after the whole of the first.
    style.AddDeclarations("outline: red; border-right: 1px", "");
    EXPECT_EQ(StoredOrder(style),
              "outline-width outline-style outline-color border-right-width border-right-style border-right-color");
    style.Clear();
    style.AddDeclarations("flex: 1; flex-flow: wrap", "");
    EXPECT_EQ(StoredOrder(style), "flex-grow flex-shrink flex-basis flex-direction flex-wrap");
}

// Values go to the corners clockwise from the top left, separately for x (before the slash) and y
// (after it). A missing bottom-left copies top-right, and a missing bottom-right copies top-left.
// In "1px 2px 3px / 4px 5px 6px 7px" the x radii are 1, 2, 3 and a copied 2, and the y radii are
// 4, 5, 6, 7.
TEST(StyleBoxShorthands, BorderRadius) {
    const char* const all10 =
        "border-bottom-left-radius-x=10px border-bottom-left-radius-y=10px border-bottom-right-radius-x=10px "
        "border-bottom-right-radius-y=10px border-top-left-radius-x=10px border-top-left-radius-y=10px "
        "border-top-right-radius-x=10px border-top-right-radius-y=10px";
    // Without a slash the y radii repeat the x radii. With one, both halves must hold one to four
    // valid lengths or percentages, or nothing is stored.
    RunDeclareCases({
        {"border-radius: 10px", all10},
        {"border-radius: 10px 20px / 5px",
         "border-bottom-left-radius-x=20px border-bottom-left-radius-y=5px border-bottom-right-radius-x=10px "
         "border-bottom-right-radius-y=5px border-top-left-radius-x=10px border-top-left-radius-y=5px "
         "border-top-right-radius-x=20px border-top-right-radius-y=5px"},
        {"border-radius: 1px 2px 3px / 4px 5px 6px 7px",
         "border-bottom-left-radius-x=2px border-bottom-left-radius-y=7px border-bottom-right-radius-x=3px "
         "border-bottom-right-radius-y=6px border-top-left-radius-x=1px border-top-left-radius-y=4px "
         "border-top-right-radius-x=2px border-top-right-radius-y=5px"},
        {"border-radius: 50% / 10%",
         "border-bottom-left-radius-x=50% border-bottom-left-radius-y=10% border-bottom-right-radius-x=50% "
         "border-bottom-right-radius-y=10% border-top-left-radius-x=50% border-top-left-radius-y=10% "
         "border-top-right-radius-x=50% border-top-right-radius-y=10%"},
        {"border-radius: 10px /", ""},
        {"border-radius: / 10px", ""},
        {"border-radius: 1px / 2px / 3px", ""},  // split at the last "/": "1px / 2px" is no length list
        {"border-radius: 1px 2px 3px 4px 5px", ""},
        {"border-radius: -1px", ""},
        {"border-radius: auto", ""},
    });
}

// In the expected text n marks a plain number and kw a keyword held in a length, here kw0 for auto
// and kw1 for content. Parts left out of a numeric form become grow 1, shrink 1 and basis 0%, not
// the values that "flex: initial" stores.
TEST(StyleBoxShorthands, Flex) {
    // Bare numbers fill grow, then shrink. A third bare number can be the basis just when it is
    // zero: "1 1 0" gives 0px and "1 2 3" fails. In "5em 1 0" the basis is already taken, so the 0
    // is the shrink. For flex-flow the two words may swap places, and the missing one is reset to
    // k0.
    RunDeclareCases({
        {"flex: 1", "flex-basis=0% flex-grow=n1 flex-shrink=n1"},
        {"flex: auto", "flex-basis=kw0 flex-grow=n1 flex-shrink=n1"},
        {"flex: NONE", "flex-basis=kw0 flex-grow=n0 flex-shrink=n0"},
        {"flex: initial", "flex-basis=kw0 flex-grow=n0 flex-shrink=n1"},
        {"flex: 30%", "flex-basis=30% flex-grow=n1 flex-shrink=n1"},
        {"flex: content", "flex-basis=kw1 flex-grow=n1 flex-shrink=n1"},
        {"flex: 2 3", "flex-basis=0% flex-grow=n2 flex-shrink=n3"},
        {"flex: 2 10px", "flex-basis=10px flex-grow=n2 flex-shrink=n1"},
        {"flex: 10px 2", "flex-basis=10px flex-grow=n2 flex-shrink=n1"},
        {"flex: 1 1 0", "flex-basis=0px flex-grow=n1 flex-shrink=n1"},
        {"flex: 1 2 auto", "flex-basis=kw0 flex-grow=n1 flex-shrink=n2"},
        {"flex: 5em 1 0", "flex-basis=5em flex-grow=n1 flex-shrink=n0"},
        {"flex: -1", ""},
        {"flex: 1 -1", ""},
        {"flex: 10px 20px", ""},
        {"flex: 1 2 3", ""},
        {"flex: 1 2 3px 4", ""},
        {"flex: red", ""},
        {"flex-flow: column wrap", "flex-direction=k2 flex-wrap=k1"},
        {"flex-flow: wrap-reverse", "flex-direction=k0 flex-wrap=k2"},
        {"flex-flow: WRAP row-reverse", "flex-direction=k1 flex-wrap=k1"},
        {"flex-flow: wrap wrap", ""},
        {"flex-flow: row column", ""},
        {"flex-flow: row red", ""},
    });
}

// The stored number is the keyword's place plus a flag for the modifier: 256 for first, 512 for
// last, 1024 for unsafe and 2048 for safe. "safe center" is 2048 + 4 = 2052 and "first baseline"
// is 256 + 3 = 259. The places run from 0 to 10, so they stay clear of the flags.
TEST(StyleBoxShorthands, Alignment) {
    // The word auto is valid for align-self but not for align-items, although both lists contain
    // it. First and last may stand on either side of baseline, whereas safe has to come before its
    // position and doesn't go with stretch.
    RunDeclareCases({
        {"align-items: auto", ""},
        {"align-items: auto center", ""},
        {"align-self: auto", "align-self=k0"},
        {"align-items: center", "align-items=k4"},
        {"align-items: first baseline", "align-items=k259"},
        {"align-items: baseline last", "align-items=k515"},
        {"align-items: baseline", "align-items=k3"},
        {"justify-self: safe center", "justify-self=k2052"},
        {"justify-self: unsafe flex-end", "justify-self=k1034"},
        {"justify-items: SAFE Self-Start", "justify-items=k2055"},
        {"align-items: center safe", ""},
        {"align-items: safe stretch", ""},
        {"align-items: middle baseline", ""},
        {"align-items: first last", ""},
        {"align-items: left", ""},
        {"align-items: safe center end", ""},
        {"align-items: 1", ""},
    });
}

// A repeat() is written out while parsing, so the stored list is flat. A minmax() takes three
// entries: a marker, shown as kw32766, then the minimum and the maximum. Code that walks the list
// must step over all three together.
TEST(StyleBoxShorthands, GridTemplates) {
    // The repeat count must be a whole number of at least 1, and auto-fill isn't accepted. One bad
    // track rejects the whole template, and none is valid just on its own, where it is stored as a
    // keyword instead of a list.
    RunDeclareCases({
        {"grid-template-columns: 100px 1fr", "grid-template-columns=[100px 1fr]"},
        {"grid-template-rows: repeat(3, 1fr 2fr)", "grid-template-rows=[1fr 2fr 1fr 2fr 1fr 2fr]"},
        {"grid-template-columns: 10px repeat(2, auto) max-content",
         "grid-template-columns=[10px kw0 kw0 kw2]"},
        {"grid-template-columns: minmax(100px, 1fr)", "grid-template-columns=[kw32766 100px 1fr]"},
        {"grid-template-columns: repeat(2, minmax(min-content, 50%))",
         "grid-template-columns=[kw32766 kw1 50% kw32766 kw1 50%]"},
        {"grid-template-columns: none", "grid-template-columns=kw0"},
        {"grid-template-columns: none 10px", ""},
        {"grid-template-columns: repeat(0, 1fr)", ""},
        {"grid-template-columns: repeat(auto-fill, 100px)", ""},
        {"grid-template-columns: repeat(2.5, 10px)", ""},
        {"grid-template-columns: repeat(2,)", ""},
        {"grid-template-columns: repeat(, 2)", ""},
        {"grid-template-columns: repeat(2, red)", ""},
        {"grid-template-columns: minmax(10px)", ""},
        {"grid-template-columns: minmax(10px, red)", ""},
        {"grid-template-columns: 10px -1px", ""},
        {"grid-template-columns: 10px foo", ""},
    });
}

// The number of tracks of a stored template (a minmax() entry of three counts as one).
size_t TrackCount(const std::string& declaration) {
    TGlimmetStyle style;
    style.AddDeclarations(declaration, "");
    const TGlimmetPropertyValue& value = style.GetProperty(psid_grid_template_columns);
    // A value that failed to parse leaves no list and counts as 0 tracks, which the last check of
    // the limit test relies on.
    if (value.LengthList == nullptr) return 0;
    size_t tracks = 0;
    const auto& list = *value.LengthList;
    // The index moves by list entries while the count moves by tracks. For [kw32766 1px 2px 5px]
    // it goes from 0 to 3 to 4 and counts 2 tracks.
    for (size_t i = 0; i < list.size(); ++tracks)
        i += list[i].IsPredefined() && list[i].PredefinedIndex() == kGridMinmaxMarker ? 3 : 1;
    return tracks;
}

// Tracks beyond 1000 are dropped and the rest of the value is kept, even if the limit falls inside
// a repeat().
TEST(StyleBoxShorthands, GridTemplatesStopAtTheTrackLimit) {
    EXPECT_EQ(TrackCount("grid-template-columns: repeat(2000, 10px)"), 1000u);
    EXPECT_EQ(TrackCount("grid-template-columns: repeat(1000, 1px 2px) repeat(1000, 3px)"), 1000u);
    // The limit counts tracks, not list entries: 999 lengths and one minmax() make 1000 tracks in
    // 1002 entries, and the last two lengths are dropped.
    EXPECT_EQ(TrackCount("grid-template-columns: repeat(999, 1px) minmax(1px, 2px) 5px 6px"), 1000u);
    // Many repeats of many tracks: bounded however the text multiplies.
    std::string many = "grid-template-columns:";
    // The text asks for 50 * 1000 * 8 = 400,000 tracks. The blank at the start of the piece keeps
    // neighbouring repeats apart.
    for (int i = 0; i < 50; ++i) many += " repeat(1000, 1px 2px 3px 4px 5px 6px 7px 8px)";
    EXPECT_EQ(TrackCount(many), 1000u);
    // A track that fails after the limit still fails the whole value.
    EXPECT_EQ(TrackCount("grid-template-columns: repeat(1000, 1px) red"), 0u);
}

// A line number and a span share one stored length. A positive line is a plain number, a span is a
// negative plain number, and a negative line has to use the fr unit to stay distinct: "span 3" is
// -3 but line -1 is -1fr.
TEST(StyleBoxShorthands, GridLines) {
    // Zero and fractions are rejected, and span needs a positive count after it. The shorthand
    // splits at the first slash, unlike border-radius: "1 / 2 / 3" gives start 1, and the end "2 /
    // 3" fails alone. An empty half, however, stops both from being stored.
    RunDeclareCases({
        {"grid-column-start: 2", "grid-column-start=2"},
        {"grid-column-end: -1", "grid-column-end=-1fr"},
        {"grid-row-start: span 3", "grid-row-start=-3"},
        {"grid-row-end: auto", "grid-row-end=kw0"},
        {"grid-column-start: 0", ""},
        {"grid-column-start: 1.5", ""},
        {"grid-column-start: span", ""},
        {"grid-column-start: span 0", ""},
        {"grid-column-start: span -2", ""},
        {"grid-column-start: 3 span", ""},
        {"grid-column-start: name", ""},
        {"grid-column: 1 / 3", "grid-column-end=3 grid-column-start=1"},
        {"grid-column: 2", "grid-column-end=kw0 grid-column-start=2"},
        {"grid-row: span 2 / -1", "grid-row-end=-1fr grid-row-start=-2"},
        {"grid-column: / 3", ""},
        {"grid-column: 3 /", ""},
        // Each half stands on its own; without "/" the end is auto whatever the start gives.
        {"grid-column: 0 / 3", "grid-column-end=3"},
        {"grid-column: name", "grid-column-end=kw0"},
        {"grid-row: 1 / 2 / 3", "grid-row-start=1"},
    });
    // Importance is taken off before the split at the slash, so it reaches the start as well as
    // the end.
    EXPECT_EQ(Declare("grid-row: 1 / 2 !important"), "grid-row-end=2! grid-row-start=1!");
}

}  // namespace
}  // namespace quenvail::html
