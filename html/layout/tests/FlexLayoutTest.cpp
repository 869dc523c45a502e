// Flex layout on small pages: rows and columns with grow and shrink and their limits, gaps,
// wrapping, the justify-content and align-content tables with their fallbacks, item
// alignment and baselines, the children a container turns into items, the flex factors,
// and work that stays linear in the number of items and in the depth of nested containers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/layout/Glimmet.FlexItem.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.RenderFlex.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::ExpectBoxes;
using layouttest::LayOut;

// Empty items have no content size, so their widths, heights and automatic minimums come from the
// style sheets alone.
const char* kTwo = "<div id=f><div id=a></div><div id=b></div></div>";
const char* kText = "<div id=f><div id=a>x</div><div id=b>y</div></div>";
const char* kThree = "<div id=f><div id=a></div><div id=b></div><div id=c></div></div>";
// Rows of items 10 px high; columns of items 50 px high.
const char* kRow = "#f { display: flex } #f > * { height: 10px }";
// No width is set, so the items of a column stretch across the container and expect 500 px unless
// a row says otherwise.
const char* kColumn = "#f { display: flex; flex-direction: column } #f > * { height: 50px }";

// The second argument of ExpectBoxes is a sheet shared by all rows of the table. "#f > *" and "#a"
// have equal specificity, one id each, so a row's own rule overrides the shared one only because
// it comes later. Keep that order, or rows such as those that set a height back to auto lose their
// meaning.
TEST(FlexLayout, GrowAndShrinkShareTheFreeSpace) {
    // Growing shares 500 less the base sizes by factor: 200 px free at 1:2:1 gives #b 100 more.
    // Factors that sum to 0.5 hand out only half of it, 50 px each. Shrinking weighs each factor
    // by the base size, so 100 px too much over bases 100 and 300 takes 25 and 75. An item that
    // hits a limit is frozen and the rest is shared again: with #a held at 120, the others get
    // (500 - 120) / 2 = 190.
    ExpectBoxes({
        {"grow by factors", kThree, "#f > * { width: 100px; flex-grow: 1 } #b { flex-grow: 2 }", "b", 150, 0, 200, 10},
        {"fractional factors", kThree, "#f > * { width: 100px } #a { flex-grow: 1.5 } #b { flex-grow: 0.5 }", "b", 250,
         0, 150, 10},
        {"factors below one take their share", kThree, "#f > * { width: 100px } #a, #b { flex-grow: 0.25 }", "b",
         150, 0, 150, 10},
        {"shrink without the inflexible", kThree, "#f > * { width: 200px; min-width: 0 } #a { flex-shrink: 0 }", "c", 350, 0, 150,
         10},
        {"shrink weighted by the base size", kThree,
         "#f > * { min-width: 0 } #a { width: 100px } #b { width: 300px } #c { width: 200px; flex-shrink: 0 }", "b", 75, 0, 225, 10},
        {"a maximum freezes and the rest grows", kThree,
         "#f > * { width: 100px; flex-grow: 1 } #a { max-width: 120px }", "b", 120, 0, 190, 10},
        {"a minimum freezes and the rest shrinks", kThree, "#f > * { width: 200px; min-width: 0 } #a { min-width: 190px }", "b",
         190, 0, 155, 10},
        {"main-axis extras stay", kTwo, "#f > * { width: 100px; flex-grow: 1; padding: 0 5px; margin-left: 10px }",
         "b", 260, 0, 240, 10},
        {"border-box sizes", kTwo,
         "#f > * { box-sizing: border-box; width: 100px; flex-grow: 1; padding: 0 5px; margin-left: 10px }", "b", 260,
         0, 240, 10},
        {"a length basis", kTwo, "#f > * { width: 10px; flex-basis: 100px } #b { flex-grow: 1 }", "b", 100, 0, 400,
         10},
    }, kRow);
    // A column grows or shrinks only against a known height: 300 px leaves 150 free, or 75 for
    // each of the two growing items. With only a max-height of 200, the container settles at its
    // content's 100 px, so the growing item finds nothing to take. At a maximum of 120 the third
    // item would reach 150 and starts a second column, and the two columns share the width at 250
    // each.
    ExpectBoxes({
        {"a column grows into its height", kThree,
         "#f { height: 300px } #f > * { flex-grow: 1 } #c { flex-grow: 0 }", "b", 0, 125, 500, 125},
        {"a column of auto height", kThree, "", "c", 0, 100, 500, 50},
        {"a column shrinks to its height", kThree, "#f { height: 120px } #f > * { min-height: 0 }", "c", 0, 80, 500,
         40},
        {"a wrapping column of auto height takes its content's height", kTwo,
         "#f { max-height: 200px; flex-wrap: wrap } #a { flex-grow: 1 }", "b", 0, 50, 500, 50},
        {"a wrapping column breaks at its maximum height", kThree, "#f { max-height: 120px; flex-wrap: wrap }", "c", 250,
         0, 250, 50},
    }, kColumn);
}

// Gaps count when lines are broken: three 150 px items would fit in 500, but with two 100 px gaps
// they need 650, so the third wraps.
TEST(FlexLayout, GapsAndWrapping) {
    // Line breaking tolerates an excess of up to a hundredth of a pixel, so that rounding in
    // fractional widths doesn't wrap a line. 250 + 250.005 exceeds 500 by 0.005 and stays on one
    // line, where the flexible item gives up the difference; 250.02 exceeds it by 0.02 and wraps.
    ExpectBoxes({
        {"column gap", kThree, "#f { column-gap: 10px } #f > * { width: 100px }", "c", 220, 0, 100, 10},
        {"wrapped lines with a row gap", kThree, "#f { flex-wrap: wrap; gap: 5px 10px } #f > * { width: 200px }", "c",
         0, 15, 200, 10},
        {"a negative gap counts as none", kThree, "#f { column-gap: -4px } #f > * { width: 100px }", "c", 200, 0, 100,
         10},
        {"a gap that wraps an item", kThree, "#f { flex-wrap: wrap; column-gap: 100px } #f > * { width: 150px }", "c",
         0, 10, 150, 10},
        {"a hundredth of a pixel over still fits (the empty item shrinks)", kTwo,
         "#f { flex-wrap: wrap } #a { width: 250px } #b { width: 250.005px; flex-shrink: 0 }", "b", 249.995f, 0,
         250.005f, 10},
        {"more than a hundredth wraps", kTwo, "#f { flex-wrap: wrap } #a { width: 250px } #b { width: 250.02px }",
         "b", 0, 10, 250.02f, 10},
        {"wrap-reverse puts the first line last", kThree, "#f { flex-wrap: wrap-reverse } #f > * { width: 200px }",
         "a", 0, 10, 200, 10},
    }, kRow);
}

// The expected positions come from the free space, 300 px for two items and 200 for three.
// space-around gives each of two items 150, half on each side, so #b sits at 75 + 100 + 150 = 325;
// space-evenly makes three equal gaps of 100, so #b sits at 300.
TEST(FlexLayout, JustifyContentAndItsFallbacks) {
    // When nothing is left to share, the distributing values fall back: space-between packs at the
    // start, and space-around centres, so 600 px of items in 500 begin at -50. The flex- values
    // follow a reversed direction while start, left and right keep to the container's sides. Auto
    // margins use up the free space before justify-content sees it.
    ExpectBoxes({
        {"flex-end", kTwo, "#f { justify-content: flex-end }", "a", 300, 0, 100, 10},
        {"center", kTwo, "#f { justify-content: center }", "a", 150, 0, 100, 10},
        {"space-between", kThree, "#f { justify-content: space-between }", "c", 400, 0, 100, 10},
        {"space-around", kTwo, "#f { justify-content: space-around }", "b", 325, 0, 100, 10},
        {"space-evenly", kTwo, "#f { justify-content: space-evenly }", "b", 300, 0, 100, 10},
        {"space-between with one item starts", "<div id=f><div id=a></div></div>",
         "#f { justify-content: space-between }", "a", 0, 0, 100, 10},
        {"space-around with one item centres", "<div id=f><div id=a></div></div>",
         "#f { justify-content: space-around }", "a", 200, 0, 100, 10},
        {"space-evenly with one item centres", "<div id=f><div id=a></div></div>",
         "#f { justify-content: space-evenly }", "a", 200, 0, 100, 10},
        {"space-between overflowing starts", kTwo, "#f { justify-content: space-between } #f > * { width: 300px; flex-shrink: 0 }",
         "b", 300, 0, 300, 10},
        {"space-around overflowing centres", kTwo, "#f { justify-content: space-around } #f > * { width: 300px; flex-shrink: 0 }",
         "a", -50, 0, 300, 10},
        {"flex-start follows row-reverse", kTwo, "#f { flex-direction: row-reverse }", "a", 400, 0, 100, 10},
        {"start ignores row-reverse", kTwo, "#f { flex-direction: row-reverse; justify-content: start }", "a", 100, 0,
         100, 10},
        {"left ignores row-reverse", kTwo, "#f { flex-direction: row-reverse; justify-content: left }", "b", 0, 0,
         100, 10},
        {"right", kTwo, "#f { justify-content: right }", "a", 300, 0, 100, 10},
        {"auto margins take the free space first", kTwo, "#f { justify-content: center } #a { margin-left: auto }",
         "a", 300, 0, 100, 10},
        {"auto margins on both sides", kTwo, "#a { margin: 0 auto }", "b", 400, 0, 100, 10},
    }, std::string(kRow) + " #f > * { width: 100px }");
    // left and right name no side of a vertical main axis, so both act as start, which is the top
    // even under column-reverse: #b comes first there and #a sits below it at 50. flex-start does
    // follow the reversal, putting #a at 300 - 50 = 250.
    ExpectBoxes({
        {"right acts as start in a column", kTwo,
         "#f { height: 300px; flex-direction: column-reverse; justify-content: right }", "a", 0, 50, 500, 50},
        {"left acts as start in a column", kTwo, "#f { height: 300px; justify-content: left }", "b", 0, 50, 500, 50},
        {"flex-start follows column-reverse", kTwo, "#f { height: 300px; flex-direction: column-reverse }", "a", 0,
         250, 500, 50},
        {"flex-end in a column", kTwo, "#f { height: 300px; justify-content: flex-end }", "a", 0, 200, 500, 50},
    }, kColumn);
}

// Two lines (a and b, then c) of 10 px in a container 100 px high: 80 px free.
TEST(FlexLayout, AlignContentAndItsFallbacks) {
    // In the plain stretch row #c has an auto height and no content, so its line is 0 px high
    // before stretching and 90 px are free, not 80. Each line gets 45: the first becomes 55 high,
    // and #c starts there with a height of 45. For space-around, each line gets 40 px, half on
    // either side, so #c sits at 20 + 10 + 40 = 70.
    ExpectBoxes({
        {"flex-start", kThree, "#f { align-content: flex-start }", "c", 0, 10, 200, 10},
        {"flex-end", kThree, "#f { align-content: flex-end }", "c", 0, 90, 200, 10},
        {"end", kThree, "#f { align-content: end }", "a", 0, 80, 200, 10},
        {"center", kThree, "#f { align-content: center }", "c", 0, 50, 200, 10},
        {"space-between", kThree, "#f { align-content: space-between }", "c", 0, 90, 200, 10},
        {"space-around", kThree, "#f { align-content: space-around }", "c", 0, 70, 200, 10},
        {"space-evenly", kThree, "#f { align-content: space-evenly }", "a", 0, 80.f / 3, 200, 10},
        {"stretch shares the free space", kThree, "#f { align-content: stretch } #c { height: auto }", "c", 0, 55, 200,
         45},
        {"wrap-reverse packs flex-start at the end", kThree, "#f { flex-wrap: wrap-reverse; align-content: flex-start }",
         "a", 0, 90, 200, 10},
        {"start packs wrap-reverse lines at the container's start", kThree,
         "#f { flex-wrap: wrap-reverse; align-content: start }", "c", 0, 0, 200, 10},
        {"wrap-reverse packs flex-end at the start", kThree, "#f { flex-wrap: wrap-reverse; align-content: flex-end }",
         "c", 0, 0, 200, 10},
        {"space-between overflowing starts", kThree, "#f { height: 10px; align-content: space-between }", "c", 0, 10,
         200, 10},
        {"space-around overflowing centres", kThree, "#f { height: 10px; align-content: space-around }", "a", 0, -5,
         200, 10},
        {"space-evenly with one line centres", kTwo, "#f { align-content: space-evenly }", "a", 0, 45, 200, 10},
        // Overflowing lines make stretch fall back to flex-start, not to safe flex-start:
        // under wrap-reverse the line keeps to the cross-start edge, the bottom, and
        // overflows the top (CSS Flexbox 1, 8.4; CSS Box Alignment 3, 4.3).
        {"stretch overflowing under wrap-reverse overflows the top", kTwo,
         "#f { flex-wrap: wrap-reverse; height: 40px } #f > * { width: 100px } #a { height: 60px }", "a", 0, -20, 100,
         60},
        {"a single nowrap line stretches whatever align-content says", kTwo,
         "#f { flex-wrap: nowrap; align-content: flex-start } #a { height: auto }", "a", 0, 0, 200, 100},
    }, std::string(kRow) + " #f { flex-wrap: wrap; height: 100px } #f > * { width: 200px }");
}

// One line 100 px high, items 20 px high.
TEST(FlexLayout, ItemsAlignInTheirLine) {
    // The single line fills the container's 100 px, so a 20 px item has 80 px to move in: 40 when
    // centred, 80 at the end. Auto cross margins take that space first and override align-self.
    // Stretching applies to auto heights only and leaves the margins their room, 100 - 5 - 10 =
    // 85.
    ExpectBoxes({
        {"center", kTwo, "#a { align-self: center }", "a", 0, 40, 100, 20},
        {"end", kTwo, "#a { align-self: end }", "a", 0, 80, 100, 20},
        {"flex-end", kTwo, "#f { align-items: flex-end }", "b", 100, 80, 100, 20},
        {"auto height stretches", kTwo, "#a { height: auto }", "a", 0, 0, 100, 100},
        // self-start and self-end are positional: the item keeps its content height and
        // sits at its own start or end side, which is the line's (CSS Box Alignment 3, 4.1).
        {"self-start keeps an auto height", kTwo, "#a { height: auto; align-self: self-start }", "a", 0, 0, 100, 0},
        {"self-end keeps an auto height", kTwo, "#a { height: auto; align-self: self-end }", "a", 0, 100, 100, 0},
        {"self-start ignores wrap-reverse", kTwo, "#f { flex-wrap: wrap-reverse } #a { align-self: self-start }", "a",
         0, 0, 100, 20},
        {"a stretched item keeps its margins", kTwo, "#a { height: auto; margin: 5px 0 10px }", "a", 0, 5, 100, 85},
        {"centred by both auto cross margins", kTwo, "#a { margin: auto 0; align-self: flex-end }", "a", 0, 40, 100,
         20},
        {"pushed down by a top auto margin", kTwo, "#a { margin-top: auto }", "a", 0, 80, 100, 20},
        {"flex-start follows wrap-reverse", kTwo, "#f { flex-wrap: wrap-reverse } #a { align-self: flex-start }", "a", 0,
         80, 100, 20},
        {"start ignores wrap-reverse", kTwo, "#f { flex-wrap: wrap-reverse } #a { align-self: start }", "a", 0, 0, 100,
         20},
        {"flex-end follows wrap-reverse", kTwo, "#f { flex-wrap: wrap-reverse } #a { align-self: flex-end }", "a", 0, 0,
         100, 20},
    }, "#f { display: flex; height: 100px } #f > * { width: 100px; height: 20px }");
    // In a column the cross axis is the width. An item that isn't stretched shrinks to its text,
    // three characters or 24 px, and centres at (500 - 24) / 2 = 238. At a 30 px maximum each
    // three-letter word needs a line of its own, hence the height of 60.
    ExpectBoxes({
        {"stretched across a column", kTwo, "", "a", 0, 0, 500, 20},
        {"centred in a column", kTwo, "#f { align-items: center } #a { width: 100px }", "a", 200, 0, 100, 20},
        {"end in a column", kTwo, "#a { align-self: flex-end; width: 100px }", "a", 400, 0, 100, 20},
        {"a text item centred keeps its width", "<div id=f><div id=a>abc</div></div>",
         "#f { align-items: center } #a { height: auto }", "a", 238, 0, 24, 20},
        // A stretched item keeps to its max-width, and its lines there give its height (CSS
        // Flexbox 1, 9.4 step 11).
        {"a stretched text item wraps in its max-width", "<div id=f><div id=a>abc def ghi</div></div>",
         "#a { height: auto; max-width: 30px }", "a", 0, 0, 30, 60},
        {"a centred text item wraps in its max-width", "<div id=f><div id=a>abc def ghi</div></div>",
         "#f { align-items: center } #a { height: auto; max-width: 30px }", "a", 235, 0, 30, 60},
    }, "#f { display: flex; flex-direction: column } #f > * { height: 20px }");
    // A row item stretched to the height it already has is laid out again only when that
    // height sizes something inside it: here a percentage basis in a column.
    ExpectBoxes({
        {"a percentage basis in a stretched column follows the stretched height",
         "<div id=f><div id=a><div id=c>x<br>x</div><div id=d>y</div></div></div>",
         "#a { display: flex; flex-direction: column; width: 50px } #a > * { flex: 0 0 50% } #d { min-height: 0 }",
         "d", 0, 40, 50, 30},
    }, "#f { display: flex }");
}

TEST(FlexLayout, BaseAndMinimumSizes) {
    // At 8 px a character, "abc def" measures 56 px on one line and the longest word of "abcdef
    // ghijkl" 48 px. Those are the max-content and min-content widths that most rows expect. An
    // item with an auto minimum stops shrinking at 48 in a 30 px container; an explicit minimum of
    // 0 or a clipped overflow lets it go down to 30.
    ExpectBoxes({
        {"an auto basis of auto width is the max-content width", "<div id=f><div id=a>abc def</div></div>", "", "a",
         0, 0, 56, 20},
        {"an auto minimum keeps the min-content width", "<div id=f><div id=a>abcdef ghijkl</div></div>",
         "#f { width: 30px }", "a", 0, 0, 48, 40},
        {"an explicit minimum lets the item shrink", "<div id=f><div id=a>abcdef ghijkl</div></div>",
         "#f { width: 30px } #a { min-width: 0 }", "a", 0, 0, 30, 40},
        {"a fixed basis keeps its fraction in a row", kTwo, "#f > * { flex: 0 0 10.5px; height: 10px }", "b", 10.5f,
         0, 10.5f, 10},
        {"an auto minimum drops to a maximum below it", "<div id=f><div id=a>abcdef ghijkl</div></div>",
         "#a { max-width: 20px }", "a", 0, 0, 20, 40},
        {"an explicit minimum: the maximum below it wins over a larger base", kTwo,
         "#a { width: 100px; min-width: 50px; max-width: 30px; height: 10px }", "a", 0, 0, 30, 10},
        {"an explicit minimum: a smaller base gets the minimum", kTwo,
         "#a { width: 10px; min-width: 50px; max-width: 30px; height: 10px }", "a", 0, 0, 50, 10},
        // The content-based minimum is the smaller of the specified size and the min-content
        // size, and none for a scroll container (CSS Flexbox 1, 4.5).
        {"an auto minimum is no larger than the content", "<div id=f><div id=a></div></div>",
         "#f { width: 30px } #a { width: 50px; height: 10px }", "a", 0, 0, 30, 10},
        {"an auto minimum is no larger than a specified width", "<div id=f><div id=a>abcdef ghijkl</div></div>",
         "#f { width: 30px } #a { width: 40px }", "a", 0, 0, 40, 40},
        {"an auto minimum keeps the min-content width below a specified width",
         "<div id=f><div id=a>abcdef ghijkl</div></div>", "#f { width: 30px } #a { width: 100px }", "a", 0, 0, 48,
         40},
        {"a scroll container has no automatic minimum", "<div id=f><div id=a>abcdef ghijkl</div></div>",
         "#f { width: 30px } #a { width: 100px; overflow: hidden }", "a", 0, 0, 30, 40},
        // flex-basis: content sizes the item by its max-content size (CSS Flexbox 1, 7.2.3
        // and 9.2 step 3B).
        {"a content basis is the max-content width", "<div id=f><div id=a><div id=i></div></div></div>",
         "#a { flex-basis: content; width: 40px } #i { width: 80px; height: 10px }", "a", 0, 0, 80, 10},
        {"a content basis of text is its line's width", "<div id=f><div id=a>abc def</div></div>",
         "#a { flex-basis: content }", "a", 0, 0, 56, 20},
    }, "#f { display: flex } #f > * { align-self: flex-start }");
    // Text wider than its container keeps its max-content width as its base size, 232 px
    // beside 16, and both shrink in that proportion to 150 px (CSS Flexbox 1, 9.2 step 3E
    // and 9.7): measured in the container's width, the text would wrap to 136 px first.
    const char* wide = "<div id=f><div id=a>aaaaa bbbbb ccccc ddddd eeeee</div><div id=b>xy</div></div>";
    // The overflow of 98 px is taken from both items in proportion, which scales each by 150 /
    // 248: about 140.3 and 9.7 px. Three of the five words, 136 px, fit in the first width, so the
    // long text takes two lines and is 40 px high.
    const float a = 150.0f * 232 / 248, b = 150.0f * 16 / 248;
    // The last row puts the container in a min-content grid column and resets its width to auto,
    // since the shared 150 px would otherwise hide the result. The longest words, 24 and 16 px,
    // add up to 40, and "abc def" breaks into two lines.
    ExpectBoxes({
        {"an auto basis is the whole max-content width", wide, "", "a", 0, 0, a, 40},
        {"the other item shrinks by its share of the overflow", wide, "", "b", a, 0, b, 20},
        {"a content basis ignores the item's width", wide, "#a { flex-basis: content; width: 40px }", "a", 0, 0, a,
         40},
        {"a column container's max-content width is its text's",
         "<div id=f><div id=a><div>aaaaa bbbbb ccccc ddddd eeeee</div></div><div id=b>xy</div></div>",
         "#a { display: flex; flex-direction: column }", "a", 0, 0, a, 40},
        // Sized under a min-content constraint, a row container sums its items' narrowest
        // widths (CSS Flexbox 1, 9.9.1), not their widest.
        {"a row's min-content width sums its items' narrowest",
         "<div id=g><div id=f><div>abc def</div><div>gh</div></div></div>",
         "#g { display: grid; grid-template-columns: min-content 1fr } #f { width: auto }", "f", 0, 0, 40, 40},
    }, "#f { display: flex; width: 150px } #f > * { min-width: 0; align-self: flex-start }");
    // The two fractions together pin the rounding: 10.5 becomes 10 and 11.5 becomes 12. Rounding
    // halves up would give 11 for the first, and cutting off the fraction would give 11 for the
    // second. In a row the fraction is kept, as the table of base sizes above checks. A basis of 0
    // grows only when the column's height is known: 100 px gives each item 50, while an auto
    // height falls back to the 20 px line.
    ExpectBoxes({
        {"a fixed basis counts in whole pixels in a column", kTwo, "#f > * { flex: 0 0 10.5px }", "b", 0, 10, 500, 10},
        {"a fixed basis halves to even in a column", kTwo, "#f > * { flex: 0 0 11.5px }", "b", 0, 12, 500, 12},
        {"a zero basis in a column of auto height fits the content", kText, "#f > * { flex: 1 1 0 }", "b", 0, 20, 500,
         20},
        {"a percentage basis in a column of auto height fits the content", kText, "#f > * { flex: 1 1 50% }", "b", 0,
         20, 500, 20},
        {"a zero basis in a column of known height grows from nothing", kText, "#f { height: 100px } #f > * { flex: 1 1 0 }",
         "b", 0, 50, 500, 50},
    }, "#f { display: flex; flex-direction: column }");
}

TEST(FlexLayout, FactorsCountInThousandths) {
    struct Case {
        float factor;
        // The value answered for a negative factor is passed in already scaled: with 1000, a
        // factor of -0.5 counts as a whole 1.
        int32_t negativeAs, thousandths;
    };
    // The result is rounded to the nearest thousandth, so 0.0004 vanishes while 0.0006 becomes 1
    // and two thirds become 667. A factor too large for the type saturates at the largest int32_t,
    // since converting such a float directly would be undefined.
    for (const Case& c : {Case{1.5f, 0, 1500}, Case{0.0004f, 0, 0}, Case{0.0006f, 0, 1}, Case{2.0f / 3, 0, 667},
                          Case{-1, 0, 0}, Case{-0.5f, 1000, 1000}, Case{1e30f, 0, 2147483647}}) {
        EXPECT_EQ(FlexFactorThousandths(c.factor, c.negativeAs), c.thousandths) << c.factor;
    }
}

// Position shows the sorted place, as the items are all 100 px wide. #b and #c tie at 1 and keep
// their order, so #c sits at 100 and #a, with 2, moves behind them to 200. An item without an
// order counts as 0, which is why -1 leads.
TEST(FlexLayout, OrderSortsStablyByDocumentOrder) {
    ExpectBoxes({
        {"equal orders keep document order", kThree, "#f > * { order: 3 }", "c", 200, 0, 100, 10},
        {"lower orders first", kThree, "#a { order: 2 } #b, #c { order: 1 }", "a", 200, 0, 100, 10},
        {"ties keep document order", kThree, "#a { order: 2 } #b, #c { order: 1 }", "c", 100, 0, 100, 10},
        {"negative orders lead", kThree, "#c { order: -1 }", "c", 0, 0, 100, 10},
    }, std::string(kRow) + " #f > * { width: 100px }");
}

TEST(FlexLayout, ChildrenBecomeBlockBoxes) {
    // Runs of text share one anonymous block; an inline child gets one of its own; white
    // space between them vanishes.
    auto page = LayOut("<div id=f>ab cd<span>x</span> <i>y</i> </div>", "#f { display: flex }");
    const TGlimmetRenderItem& flex = page->Item("f");
    // The children are indexed below, so the count must hold before the test goes on. The three
    // items are the text run, the span and the i element; the spaces after them add none.
    ASSERT_EQ(flex.Children().size(), 3u);
    // The run is one item but holds three render items, the two words and the space between them.
    // That space stays, unlike the white space between items.
    EXPECT_EQ(flex.Children()[0]->Children().size(), 3u);
    for (const TGlimmetRenderItem* child : flex.Children()) EXPECT_TRUE(child->Element()->IsBlockLevel());
    EXPECT_EQ(page->Box("f").height, 20);
    // The first item is five characters wide, 5 * 8 = 40, and the second follows directly because
    // the space between them made no box.
    EXPECT_EQ(flex.Children()[1]->Pos.x, 40);

    // White space alone makes no items and no lines; the baselines are the outer height.
    auto empty = LayOut("<div id=f> \n </div><p>after</p>", "#f { display: flex; padding: 5px; margin: 3px }");
    // Lines belongs to the flex class, so the item has to be cast. Casting to a reference throws
    // if the container got another class, which fails the test before anything is read through it.
    const auto& container = dynamic_cast<const TGlimmetRenderFlex&>(empty->Item("f"));
    EXPECT_TRUE(container.Children().empty());
    EXPECT_TRUE(container.Lines.empty());
    // With no content the outer height is just the padding and margins, 2 * 5 + 2 * 3 = 16, and
    // both baselines fall back to it.
    EXPECT_EQ(container.GetFirstBaseline(), 16);
    EXPECT_EQ(container.GetLastBaseline(), 16);

    // A line break made block-level ends the line even without wrapping and takes no room.
    ExpectBoxes({
        {"a break ends a nowrap line", "<div id=f><div id=a></div><br style='display: block'><div id=b></div></div>",
         "", "b", 0, 10, 50, 10},
        {"a break at the start makes no empty line", "<div id=f><br style='display: block'><div id=a></div></div>", "",
         "a", 0, 0, 50, 10},
        {"an absolute child sits at the content origin",
         "<div id=f><div id=a></div><div id=b style='position: absolute'></div></div>",
         "#f { padding: 7px; position: relative }", "b", 7, 7, 50, 10},
    }, "#f { display: flex } #f > * { width: 50px; height: 10px }");
}

TEST(FlexLayout, Baselines) {
    // The item with the padded text sets the line's baseline; the other moves down to it.
    auto page = LayOut("<div id=f><div id=a>x</div><div id=b>y</div></div>",
                       "#f { display: flex; align-items: baseline } #a { padding-top: 10px }");
    // The padding puts #a's text 10 px lower in its box, so #b moves down by 10 to line up. #a is
    // then the tallest part of the line, and 10 + 20 gives the container its 30 px.
    EXPECT_EQ(page->Box("b").y, 10);
    EXPECT_EQ(page->Box("f").height, 30);
    const TGlimmetRenderItem& flex = page->Item("f");
    EXPECT_EQ(flex.GetFirstBaseline(), page->Item("a").GetFirstBaseline());
    // Without baseline items the first item's baseline counts, from where it sits.
    auto centred = LayOut("<div id=f><div id=a>x</div><div id=b>y<br>z</div></div>",
                          "#f { display: flex; align-items: center }");
    EXPECT_EQ(centred->Box("a").y, 10);
    // An item's baseline is measured from its own top, so the container has to add the item's
    // offset; without it, the answer would be 10 px too high.
    EXPECT_EQ(centred->Item("f").GetFirstBaseline(), 10 + centred->Item("a").GetFirstBaseline());
    // A block holding no line of text has no baseline: the bottom of its border box stands in
    // for it (CSS Box Alignment 3, 9.1), not the bottom of a box inside it.
    ExpectBoxes({
        {"a block without text aligns its border-box bottom", "<div id=f><div id=a><div id=i></div></div>"
         "<div id=b></div></div>", "#a { padding-bottom: 20px } #i { height: 20px } #b { height: 10px }", "b", 0, 30,
         0, 10},
        {"a line further in gives the baseline", "<div id=f><div id=a><div id=i></div><div>x</div></div>"
         "<div id=b></div></div>", "#i { height: 20px } #b { height: 10px }", "b", 8, 26, 0, 10},
    }, "#f { display: flex; align-items: baseline } #f > * { align-self: baseline }");
}

// A flex container inside inline content is measured and painted whole, as its preferred
// width asks.
TEST(FlexLayout, InlineFlexShrinksToItsItems) {
    // The container starts after the 8 px of "x" and is as wide as its two items, 16 + 24 = 40,
    // and not as wide as the line.
    ExpectBoxes({
        {"inline-flex", "x<span id=f><span id=a>ab</span><span>cde</span></span>", "#f { display: inline-flex }", "f",
         8, 0, 40, 20},
    });
}

// ---- Bounds

uint64_t WrappedItemsWork(int count) {
    // Lays out count items plus a last one and answers the work that took. The extra item makes
    // the position of the final line easy to predict and proves that all the items were placed.
    std::string body = "<div id=f>";
    for (int i = 0; i < count; ++i) body += "<div></div>";
    body += "<div id=last></div></div>";
    auto page = LayOut(body, "#f { display: flex; flex-wrap: wrap } #f > * { width: 10px; height: 10px }");
    // Fifty 10 px items fill a 500 px line, so the last item, which has count items before it,
    // sits on line count / 50. For 1000 items that is 20 lines down, or y 200.
    EXPECT_EQ(page->Box("last").y, count / 50 * 10) << count;
    // The counter is read right after the layout and before the next page is built, since it takes
    // no page to tell which layout is meant.
    return LayoutWorkCount();
}

TEST(FlexLayout, WrappingTenThousandItemsTakesLinearWork) {
    const uint64_t atThousand = WrappedItemsWork(1000);
    const uint64_t atTenThousand = WrappedItemsWork(10000);
    // Ten times the items may cost up to fifteen times the work, which leaves half again for fixed
    // costs and uneven growth. Work that grew with the square would be near a hundred times and
    // fail clearly. Multiplying before dividing keeps the bound in whole numbers.
    EXPECT_LE(atTenThousand, atThousand * 10 * 3 / 2) << atTenThousand << " layouts, a tenth: " << atThousand;
}

TEST(FlexLayout, NestedContainersTakeLinearWork) {
    // Each style makes a container measure its child and then lay it out in a different way: by
    // row, by column, without stretching, with wrapping and baselines, as inline content under a
    // maximum height, and while growing. A repeated layout in any of these paths would multiply at
    // every level of nesting.
    for (const char* css : {"div { display: flex; padding-left: 1px }",
                            "div { display: flex; flex-direction: column; padding-left: 1px }",
                            "div { display: flex; flex-direction: column; align-items: center }",
                            "div { display: flex; flex-wrap: wrap; align-items: baseline }",
                            "div { display: inline-flex; flex-direction: column; flex-wrap: wrap; max-height: 400px }",
                            "div { display: flex; flex-wrap: wrap; flex-grow: 1; min-width: 0 }"}) {
        const auto work = [css](int depth) {
            auto page = LayOut(layouttest::NestedDivs(depth, "<div style='width: 20px; height: 5px'>x</div>"), css);
            return LayoutWorkCount();
        };
        const uint64_t at8 = work(8);
        const uint64_t at16 = work(16);
        // Twice the depth may cost at most three times the work. If every level laid out its child
        // twice, eight more levels would multiply the work by 2 to the 8th, or 256, so even one
        // repeated pass per level breaks the bound.
        EXPECT_LE(at16, at8 * 2 * 3 / 2) << css << ": 16 levels " << at16 << " layouts, 8 levels " << at8;
    }
}

}  // namespace
}  // namespace quenvail::html
