// The computed style: font sizes, weights and decorations, borders, line heights, the
// display fix-up, the clamps, flex and grid fields, and the length helpers, each as a
// table over small documents styled through the cascade.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/media/Glimmet.Background.h"
#include "html/dom/tests/StyledTree.h"

namespace quenvail::html {
namespace {

using testing::MakeStyledTree;
using D = TGlimmetDisplay;
using U = TGlimmetCssUnits;

// Most tables below style this one pair: a block p holding an inline t. Rules for "html" also
// match, since the styled tree has a root above p, so a case can set the root's font size or
// display as well.
constexpr const char* kParentChild = "<div id=p><span id=t>x</span></div>";

// One row gives a stylesheet, the default font size handed to MakeStyledTree, and the sizes
// expected for p and t. The parent's size stands beside the child's because em, %, larger and
// smaller are computed from it.
struct SizeCase {
    const char* css;
    float defaultSize;
    float parentPx;  // < 0: not checked
    float childPx;
};

TEST(CssPropertiesTest, FontSizesFollowKeywordsParentsAndClamps) {
    // Worked rows: monospace scales by 13/16, so 16 becomes 13, and serif under a 13 px monospace
    // parent goes back to 16. larger is x 6/5 (20 to 24) and smaller x 5/6 (24 to 20). 12pt is 12
    // x 96/72 = 16. 10cqw is a tenth of p's 400 px width, and a max-width alone serves as well: a
    // tenth of 300 is 30. Sizes stay within 0 to 10000, so calc(10px - 30px), which is -20, gives
    // 0.
    const SizeCase cases[] = {
        {"#t{font-size:small}", 16, 16, 13},
        {"#t{font-size:x-large}", 16, 16, 24},
        {"#t{font-size:xx-small}", 16, 16, 9},
        {"#t{font-family:monospace;font-size:medium}", 16, 16, 13},
        {"#t{font-family:monospace}", 16, 16, 13},                          // 16 from the parent, scaled
        {"#p{font-family:monospace;font-size:13px} #t{font-family:serif}", 16, 13, 16},
        {"#p{font-family:monospace} #t{font-family:monospace}", 16, 13, 13},  // no second scaling
        {"#t{font-family:monospace;font-size:16px}", 16, 16, 16},         // declared: kept
        {"#p{font-size:20px} #t{font-size:larger}", 16, 20, 24},
        {"#p{font-size:24px} #t{font-size:smaller}", 16, 24, 20},
        {"#t{font-size:large}", 20, 20, 24},                                // base 20: 20 x 6/5
        {"#t{font-size:medium}", 20, 20, 20},
        {"#t{font-size:small}", 9, 9, 9},
        {"#p{font-size:20px} #t{font-size:150%}", 16, 20, 30},
        {"#p{font-size:20px} #t{font-size:2em}", 16, 20, 40},
        {"html{font-size:10px} #t{font-size:3rem}", 16, 10, 30},
        {"#t{font-size:12pt}", 16, 16, 16},
        {"#p{width:400px} #t{font-size:10cqw}", 16, 16, 40},
        {"#p{max-width:300px} #t{font-size:10cqi}", 16, 16, 30},
        {"#t{font-size:10cqw}", 16, 16, 80},                                // the viewport, 800
        {"#t{font-size:20000px}", 16, 16, 10000},
        {"#t{font-size:calc(10px - 30px)}", 16, 16, 0},
    };
    for (const SizeCase& c : cases) {
        // Names the row's stylesheet in a failure message, since the rows share the same
        // expectations.
        SCOPED_TRACE(c.css);
        auto styled = MakeStyledTree(kParentChild, c.css, c.defaultSize);
        // FAIL returns from the whole test, so a tree without t ends the table here, before
        // Css("t") is asked for.
        if (styled->ById("t") == nullptr) FAIL();
        EXPECT_FLOAT_EQ(styled->Css("p").GetFontSize(), c.parentPx);
        EXPECT_FLOAT_EQ(styled->Css("t").GetFontSize(), c.childPx);
        // A computed font size is a pixel number with no unit, unlike widths and borders, which
        // carry cssUnitsPx once resolved.
        EXPECT_EQ(styled->Css("t").fontSize.units, U::cssUnitsNone);
    }
}

TEST(CssPropertiesTest, FontWeightKeywordsBecomeNumbersFromTheParent) {
    // bolder and lighter step from the parent's number, not by a fixed amount: bolder takes 300 to
    // 400, 500 to 700 and 600 to 900; lighter takes 900 to 700, 700 to 400 and 500 to 100. A plain
    // number such as 650 is kept as given.
    const std::pair<const char*, float> cases[] = {
        {"#t{font-weight:bold}", 700},
        {"#t{font-weight:normal}", 400},
        {"#t{}", 400},
        {"#p{font-weight:500} #t{font-weight:bolder}", 700},
        {"#p{font-weight:600} #t{font-weight:bolder}", 900},
        {"#p{font-weight:300} #t{font-weight:bolder}", 400},
        {"#p{font-weight:700} #t{font-weight:lighter}", 400},
        {"#p{font-weight:500} #t{font-weight:lighter}", 100},
        {"#p{font-weight:900} #t{font-weight:lighter}", 700},
        {"#p{font-weight:300}", 300},  // inherited as a number
        {"#t{font-weight:650}", 650},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto styled = MakeStyledTree(kParentChild, c.first);
        EXPECT_FLOAT_EQ(styled->Css("t").fontWeight.Value(), c.second);
        // The keyword must be gone after computing: a child's bolder or lighter needs a number to
        // step from.
        EXPECT_FALSE(styled->Css("t").fontWeight.IsPredefined());
    }
}

TEST(CssPropertiesTest, DecorationReachesInlineDescendantsButNotAtomicInlinesOrFloats) {
    // Inside p, a and deep stay in the inline flow, while ib is an atomic inline, fl floats and
    // abs is positioned. The last three start afresh instead of taking the underline.
    auto styled = MakeStyledTree(
        "<div id=p><span id=a><b id=deep>x</b></span><span id=ib>y</span><span id=fl>z</span>"
        "<span id=abs>w</span></div>",
        "#p{text-decoration:underline red} #ib{display:inline-block} #fl{float:left} #abs{position:absolute}"
        " #a{text-decoration-line:line-through}");
    const int32_t underline = styled->Css("p").textDecorationLine;
    // The checks on a mask with this value, and with 0 the first of them would hold for any line,
    // so the test stops here if p has no underline.
    ASSERT_NE(underline, 0);
    // The lines are bits: a keeps the underline bit from p and adds line-through to it.
    EXPECT_EQ(styled->Css("a").textDecorationLine & underline, underline);
    EXPECT_NE(styled->Css("a").textDecorationLine, underline);  // its own line added
    EXPECT_EQ(styled->Css("deep").textDecorationLine, styled->Css("a").textDecorationLine);
    // The red comes from p through a, which declares a line but no colour, so the line and its
    // colour travel down separately.
    EXPECT_TRUE(TGlimmetWebColor::Equals(styled->Css("deep").textDecorationColor, MakeWebColor(255, 0, 0, 255)));
    // All three parts of the decoration must be back at their first values, not just the line: a
    // leftover colour or thickness would show once the element declares a line of its own.
    for (const char* id : {"ib", "fl", "abs"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(styled->Css(id).textDecorationLine, 0);
        EXPECT_TRUE(styled->Css(id).textDecorationColor.isCurrentColor);
        EXPECT_TRUE(styled->Css(id).textDecorationThickness.IsPredefined());
    }
}

TEST(CssPropertiesTest, EmphasisTakesTheParentsValuesWhereTheElementGivesNone) {
    auto styled = MakeStyledTree(
        "<div id=p><span id=a>x</span><span id=black>y</span><span id=own>z</span></div>",
        "#p{text-emphasis:circle red;text-emphasis-position:under} #black{text-emphasis-color:black}"
        " #own{text-emphasis-style:dot;text-emphasis-color:blue}");
    // a declares nothing, so its style, colour and position all come from p.
    const auto& a = styled->Css("a");
    EXPECT_EQ(a.textEmphasisStyle, "circle");
    EXPECT_TRUE(TGlimmetWebColor::Equals(a.textEmphasisColor, MakeWebColor(255, 0, 0, 255)));
    EXPECT_EQ(a.textEmphasisPosition, styled->Css("p").textEmphasisPosition);
    // An explicit black stays black under a coloured parent.
    EXPECT_TRUE(TGlimmetWebColor::Equals(styled->Css("black").textEmphasisColor, BlackColor));
    // The element's own style and colour win over the inherited circle and red, each on its own
    // account.
    EXPECT_EQ(styled->Css("own").textEmphasisStyle, "dot");
    EXPECT_TRUE(TGlimmetWebColor::Equals(styled->Css("own").textEmphasisColor, MakeWebColor(0, 0, 255, 255)));
}

TEST(CssPropertiesTest, BorderWidthsAreWholePixelsAndZeroWithoutAStyle) {
    // none and hidden give 0 whatever the width. Otherwise a width between 0 and 1 becomes 1, so
    // that a thin border does not vanish, and larger ones are rounded down: 2.7 gives 2. A style
    // without a width gives the medium 3, with thin 1 and thick 5 around it.
    const std::pair<const char*, float> cases[] = {
        {"#t{border:10px none}", 0},       {"#t{border:10px hidden}", 0},  {"#t{border:0.5px solid}", 1},
        {"#t{border:2.7px solid}", 2},     {"#t{border:1px solid}", 1},    {"#t{border:0px solid}", 0},
        {"#t{border-style:solid}", 3},     {"#t{border:thin solid}", 1},   {"#t{border:thick solid}", 5},
        {"#t{border:0.1em solid;font-size:25px}", 2},                     // 2.5 rounded down
        {"#t{border:0.05em solid}", 1},                                   // 0.8: a hairline
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto styled = MakeStyledTree(kParentChild, c.first);
        const TGlimmetCssBorders& b = styled->Css("t").borders;
        for (const TGlimmetCssBorder* side : {&b.left, &b.top, &b.right, &b.bottom}) {
            EXPECT_FLOAT_EQ(side->width.Value(), c.second);
            EXPECT_EQ(side->width.units, U::cssUnitsPx);
        }
    }
    // A border without a colour of its own takes the element's text colour, here lime, while the
    // top border keeps its declared blue.
    auto styled = MakeStyledTree(kParentChild, "#t{color:lime;border-left:2px solid;border-top:2px solid blue}");
    EXPECT_TRUE(TGlimmetWebColor::Equals(styled->Css("t").borders.left.color, MakeWebColor(0, 255, 0, 255)));
    EXPECT_TRUE(TGlimmetWebColor::Equals(styled->Css("t").borders.top.color, MakeWebColor(0, 0, 255, 255)));
    // The right side has no style, so its width is 0 rather than the medium 3.
    EXPECT_FLOAT_EQ(styled->Css("t").borders.right.width.Value(), 0);
}

TEST(CssPropertiesTest, LineHeightFactorsStayFactorsAndOtherFormsBecomePixels) {
    struct Case {
        const char* css;
        float parentPx, childPx;
        // True where t still holds the bare factor and multiplies it by its own font size, false
        // where it takes the parent's finished pixels.
        bool childKeepsFactor;
    };
    // With 1.5, p gets 10 x 1.5 = 15 and t 20 x 1.5 = 30. With 150% the 15 px are computed on p
    // and inherited, so the larger font of t changes nothing; 2em gives 20 for both in the same
    // way.
    const Case cases[] = {
        {"#p{font-size:10px;line-height:1.5} #t{font-size:20px}", 15, 30, true},
        {"#p{font-size:10px;line-height:150%} #t{font-size:20px}", 15, 15, false},
        {"#p{font-size:10px;line-height:2em} #t{font-size:20px}", 20, 20, false},
        {"#p{font-size:10px;line-height:12px} #t{font-size:20px}", 12, 12, false},
        {"#p{font-size:20px}", 25, 25, false},  // normal: the font's own, 1.25 x size here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        auto styled = MakeStyledTree(kParentChild, c.css);
        EXPECT_FLOAT_EQ(styled->Css("p").lineHeightPx, c.parentPx);
        EXPECT_FLOAT_EQ(styled->Css("t").lineHeightPx, c.childPx);
        // A factor has no unit and is not a keyword; the second half keeps normal, which is
        // predefined, from being counted as one.
        EXPECT_EQ(styled->Css("t").lineHeight.units == U::cssUnitsNone && !styled->Css("t").lineHeight.IsPredefined(),
                  c.childKeepsFactor);
    }
    auto styled = MakeStyledTree(kParentChild, "#t{font-size:20px;line-height:10px}");
    EXPECT_FLOAT_EQ(styled->Css("t").GetLineHeight(), 25);  // never below the font's
}

TEST(CssPropertiesTest, DisplayIsFixedUpForFloatsPositionedRootsReplacedAndItems) {
    struct Case {
        const char* css;
        D expected;
        TGlimmetElementFloat floatAfter;
    };
    const TGlimmetElementFloat none = TGlimmetElementFloat::efNone;
    // A float turns inline-level boxes into blocks but leaves list-item alone, and inline-table
    // becomes table. Absolute or fixed position and display:none also clear the float. A floated
    // inline-flex stays as it is, yet as a flex item it becomes flex. An inline-grid stays so in a
    // flex container and becomes grid in a grid container: these two change only where the
    // container is of their own kind.
    const Case cases[] = {
        {"#t{float:left}", D::Block, TGlimmetElementFloat::efLeft},
        {"#t{float:left;display:list-item}", D::ListItem, TGlimmetElementFloat::efLeft},
        {"#t{float:right;display:inline-table}", D::Table, TGlimmetElementFloat::efRight},
        {"#t{float:left;display:table-cell}", D::Block, TGlimmetElementFloat::efLeft},
        {"#t{position:absolute;float:left}", D::Block, none},
        {"#t{position:fixed;display:inline-block}", D::Block, none},
        {"#t{display:none;float:left}", D::None, none},
        {"#t{float:left;display:inline-flex}", D::InlineFlex, TGlimmetElementFloat::efLeft},
        {"#p{display:flex}", D::Block, none},
        {"#p{display:flex} #t{display:inline-grid}", D::InlineGrid, none},
        {"#p{display:flex} #t{display:inline-flex}", D::Flex, none},
        {"#p{display:grid} #t{display:inline-grid}", D::Grid, none},
        {"#p{display:inline-grid} #t{display:inline-table}", D::Table, none},
        {"#t{}", D::Inline, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        auto styled = MakeStyledTree(kParentChild, c.css);
        EXPECT_EQ(styled->Css("t").display, c.expected);
        EXPECT_EQ(styled->Css("t").cssFloat, c.floatAfter);
    }
    // The root is always a block: neither list-item, which a float may keep, nor inline survives
    // there.
    auto root = MakeStyledTree(kParentChild, "html{display:list-item}");
    EXPECT_EQ(root->tree.root->Css().display, D::Block);
    auto inlineRoot = MakeStyledTree(kParentChild, "html{display:inline}");
    EXPECT_EQ(inlineRoot->tree.root->Css().display, D::Block);
}

// Stands for an image or other replaced element: the display fix-up asks IsReplaced, so overriding
// it is enough and no picture is needed.
class ReplacedTag : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;
    bool IsReplaced() const override { return true; }
};

TEST(CssPropertiesTest, InlineReplacedElementBecomesInlineBlock) {
    auto styled = MakeStyledTree("<div id=p></div>", "");
    TGlimmetDocument& document = *styled->tree.document;
    // RegisterElement takes over the unique_ptr, so the document owns the element and the test
    // keeps a plain pointer, which is good as long as styled lives.
    auto* image = static_cast<TGlimmetHtmlTag*>(document.RegisterElement(std::make_unique<ReplacedTag>(&document)));
    image->SetTagName("img");
    // The element needs its parent before its style is computed: without one it would count as the
    // root and become a block, not an inline-block.
    styled->ById("p")->AppendChild(image);
    // The tree was styled before this element joined it, so its style has to be computed by hand.
    image->ComputeStyles(false);
    EXPECT_EQ(image->Css().display, D::InlineBlock);
}

TEST(CssPropertiesTest, ClampsOfAspectRatioZIndexOrderAndOpacity) {
    // A positive ratio is held between 0.001 and 1000. A negative one is dropped and reads 0, the
    // same as no ratio at all.
    const std::pair<const char*, float> ratios[] = {
        {"#t{aspect-ratio:0.0001}", 0.001f}, {"#t{aspect-ratio:5000}", 1000}, {"#t{aspect-ratio:-1}", 0},
        {"#t{aspect-ratio:16/9}", 16.0f / 9}, {"#t{}", 0},
    };
    for (const auto& c : ratios) {
        SCOPED_TRACE(c.first);
        EXPECT_FLOAT_EQ(MakeStyledTree(kParentChild, c.first)->Css("t").aspectRatio, c.second);
    }
    TGlimmetCssProperties p;
    // Halves go to the even neighbour: 3.5 gives 4, 2.5 gives 2 and -2.5 gives -2. Values out of
    // range stop at plus or minus 2147483647, the lower end being one above the smallest int32_t.
    // 2147483648.0f is the first float past the upper end, and NaN gives 0.
    const std::pair<float, int32_t> zs[] = {{3.5f, 4}, {2.5f, 2}, {-2.5f, -2}, {1e12f, 2147483647},
                                            {2147483648.0f, 2147483647}, {-1e12f, -2147483647},
                                            {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& z : zs) {
        p.zIndex = MakeCssLength(U::cssUnitsNone, z.first);
        EXPECT_EQ(p.GetZIndex(), z.second) << z.first;
    }
    // A keyword in place of a number, as auto is, counts as layer 0.
    p.zIndex = MakePredefinedLength(0);
    EXPECT_EQ(p.GetZIndex(), 0);
    // The same fields through the cascade; opacity is not inherited and p, the parent, stays at 1.
    auto styled = MakeStyledTree(kParentChild, "#t{z-index:7;order:-3;opacity:0.25}");
    EXPECT_EQ(styled->Css("t").GetZIndex(), 7);
    EXPECT_EQ(styled->Css("t").order, -3);
    EXPECT_FLOAT_EQ(styled->Css("t").opacity, 0.25f);
    EXPECT_FLOAT_EQ(styled->Css("p").opacity, 1);
}

TEST(CssPropertiesTest, FlexAndGridFieldsOnlyOnTheirContainersAndItems) {
    // f and b share one rule with all the flex properties, and the later "#b{display:block}" wins
    // at equal specificity. So the two differ in display alone, which shows that the container's
    // display decides whether the fields are read.
    auto styled = MakeStyledTree(
        "<div id=f><span id=fi>x</span><span id=z>y</span></div><div id=g><span id=gi>x</span></div>"
        "<div id=b><span id=bi>x</span></div>",
        "#f,#b{display:flex;justify-content:center;align-items:center;gap:2em;flex-direction:column}"
        " #b{display:block} #fi{flex:2 3 5em} #z{flex-basis:5} #bi{flex-grow:4}"
        " #g{display:grid;grid-template-columns:10px 1fr 2em} #gi{grid-column:2 / 3;justify-self:end}");
    // The numbers are the stored codes of the declared keywords: 3 for center in justify-content,
    // 4 for center in align-items and 2 for column.
    const auto& f = styled->Css("f");
    EXPECT_EQ(f.justifyContent, 3);
    EXPECT_EQ(f.alignItems, 4);
    EXPECT_EQ(f.flexDirection, 2);
    // gap sets the row gap too, resolved against the element's font: 2 x 16 = 32.
    EXPECT_FLOAT_EQ(f.rowGap.Value(), 32);
    const auto& b = styled->Css("b");  // a block keeps the record's first values
    EXPECT_EQ(b.justifyContent, 1);
    EXPECT_EQ(b.alignItems, 2);
    EXPECT_EQ(b.flexDirection, 0);
    const auto& fi = styled->Css("fi");
    EXPECT_FLOAT_EQ(fi.flexGrow, 2);
    EXPECT_FLOAT_EQ(fi.flexShrink, 3);
    EXPECT_EQ(fi.flexBasis.units, U::cssUnitsPx);
    // The basis is resolved to pixels like any other length: 5em x 16 = 80.
    EXPECT_FLOAT_EQ(fi.flexBasis.Value(), 80);
    EXPECT_EQ(fi.display, D::Block);
    EXPECT_TRUE(styled->Css("z").flexBasis.IsPredefined());  // a unitless basis other than 0
    EXPECT_FLOAT_EQ(styled->Css("bi").flexGrow, 0);           // not a flex item
    const auto& g = styled->Css("g");
    // The column list is held by pointer and may be absent, so both its presence and its length
    // are asserted before the items are read.
    ASSERT_TRUE(g.gridTemplateColumns);
    ASSERT_EQ(g.gridTemplateColumns->size(), 3u);
    // An fr track keeps its unit, since its share depends on the space left over at layout, while
    // the 2em track beside it becomes 32 px.
    EXPECT_EQ((*g.gridTemplateColumns)[1].units, U::cssUnitsFr);
    EXPECT_FLOAT_EQ((*g.gridTemplateColumns)[2].Value(), 32);
    EXPECT_EQ(g.alignItems, 1);  // normal in a grid container
    const auto& gi = styled->Css("gi");
    EXPECT_FLOAT_EQ(gi.gridColumnStart.Value(), 2);
    EXPECT_EQ(gi.justifySelf, 6);
    // A grid item is made a block just as a flex item is, though the span is inline by default.
    EXPECT_EQ(gi.display, D::Block);
}

TEST(CssPropertiesTest, LengthsResolveAgainstTheElementsFontAndTheViewport) {
    auto styled = MakeStyledTree(kParentChild,
                                 "html{font-size:10px} #t{font-size:20px;width:2em;height:50%;margin:1rem auto;"
                                 "padding-left:10vw;left:1in;max-width:none;text-indent:3ch;"
                                 "border-spacing:1em 2px;border-radius:1em}");
    const auto& t = styled->Css("t");
    // With the root at 10 px and t at 20, em and rem cannot be mixed up: 2em is 40 and 1rem is 10.
    // The viewport is 800 wide, so 10vw is 80, and 1in is 96 px.
    EXPECT_FLOAT_EQ(t.width.Value(), 40);
    // A percentage stays one, as it needs the size of the containing block.
    EXPECT_EQ(t.height.units, U::cssUnitsPercentage);
    EXPECT_FLOAT_EQ(t.margins.top.Value(), 10);
    // auto, like none for max-width below, stays a keyword and must not turn into 0 px.
    EXPECT_TRUE(t.margins.left.IsPredefined());
    EXPECT_FLOAT_EQ(t.paddings.left.Value(), 80);
    EXPECT_FLOAT_EQ(t.offsets.left.Value(), 96);
    EXPECT_TRUE(t.offsets.top.IsPredefined());
    EXPECT_TRUE(t.maxWidth.IsPredefined());
    EXPECT_FLOAT_EQ(t.textIndent.Value(), 24);  // the container's 8 px advance
    EXPECT_FLOAT_EQ(t.borderSpacingX.Value(), 20);
    for (const TGlimmetCssLength& radius : t.borderRadii) EXPECT_FLOAT_EQ(radius.Value(), 20);

    // Math with relative units: the size against the parent's, the rest against its own.
    auto deferred = MakeStyledTree(kParentChild, "#p{font-size:20px} #t{font-size:calc(1em + 2px);"
                                                 "width:calc(2em + 1px);height:max(1em, 30px)}");
    // 1em + 2px is taken from the parent's 20 and gives 22. The other two then use that 22: 2 x 22
    // + 1 = 45, and the larger of 22 and 30 is 30. The font size must therefore be settled before
    // the other lengths.
    EXPECT_FLOAT_EQ(deferred->Css("t").GetFontSize(), 22);
    EXPECT_FLOAT_EQ(deferred->Css("t").width.Value(), 45);
    EXPECT_FLOAT_EQ(deferred->Css("t").height.Value(), 30);
}

TEST(CssPropertiesTest, LengthHelpersConvertAndSanitise) {
    TGlimmetFontMetrics metrics;
    // Font size, x-height, digit width and root size all differ, so a unit resolved against the
    // wrong one gives a wrong number: 2em is 20, 2ex is 10, 2ch is 8 and 2rem is 40.
    metrics.fontSize = 10;
    metrics.xHeight = 5;
    metrics.chWidth = 4;
    TGlimmetLengthContext context;
    context.rootFontSize = 20;
    context.media.width = 800;
    context.media.height = 600;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row is a length, the result of CssLengthToPx, and whether ResolveCssLength turns it
    // into pixels. Percentages and fr give back their bare number and keep their unit; a keyword
    // gives 0 and stays a keyword. Pixels stop at 1e7, so 1e30em, 1e31 px before the clamp, ends
    // there, and NaN becomes 0. cqb without a container is taken from the viewport height: a tenth
    // of 600.
    const std::tuple<TGlimmetCssLength, float, bool> cases[] = {
        {MakeCssLength(U::cssUnitsIn, 1), 96, true},     {MakeCssLength(U::cssUnitsEm, 2), 20, true},
        {MakeCssLength(U::cssUnitsEx, 2), 10, true},     {MakeCssLength(U::cssUnitsCh, 2), 8, true},
        {MakeCssLength(U::cssUnitsRem, 2), 40, true},    {MakeCssLength(U::cssUnitsVw, 10), 80, true},
        {MakeCssLength(U::cssUnitsVh, 10), 60, true},    {MakeCssLength(U::cssUnitsVmin, 10), 60, true},
        {MakeCssLength(U::cssUnitsVmax, 10), 80, true},  {MakeCssLength(U::cssUnitsCqb, 10), 60, true},
        {MakeCssLength(U::cssUnitsPercentage, 50), 50, false}, {MakeCssLength(U::cssUnitsFr, 2), 2, false},
        {MakeCssLength(U::cssUnitsPx, 1e9f), 1e7f, true}, {MakeCssLength(U::cssUnitsPx, nan), 0, true},
        {MakeCssLength(U::cssUnitsEm, 1e30f), 1e7f, true}, {MakePredefinedLength(1), 0, false},
    };
    for (const auto& c : cases) {
        // ResolveCssLength changes its argument in place, so it works on a copy and the row keeps
        // the original units for the comparison below.
        TGlimmetCssLength length = std::get<0>(c);
        SCOPED_TRACE(static_cast<int>(length.units));
        EXPECT_FLOAT_EQ(CssLengthToPx(length, metrics, context), std::get<1>(c));
        ResolveCssLength(length, metrics, context);
        if (std::get<2>(c)) {
            EXPECT_EQ(length.units, U::cssUnitsPx);
            EXPECT_FLOAT_EQ(length.value, std::get<1>(c));
        } else {
            EXPECT_EQ(length.units, std::get<0>(c).units);
        }
    }
}

TEST(CssPropertiesTest, WithoutDocumentOrContainerTheDefaultsStandIn) {
    // No document means no container either: nothing can create a font, measure text or load the
    // list image, and the computation must still finish.
    TGlimmetHtmlTag alone(nullptr);
    alone.SetTagName("div");
    alone.SetAttribute("style", "font-size:20px;width:2em;list-style-image:url(a.png)");
    alone.ComputeStyles(false);
    const auto& css = alone.Css();
    // 0 means that no font was created; the same field is nonzero below, where a container exists.
    EXPECT_EQ(css.font, 0u);
    EXPECT_EQ(css.fontFamily, "serif");
    // The metrics are made up from the font size alone: a line height equal to it and an x-height
    // of half of it. The fonts of the test container give 1.25 x the size instead.
    EXPECT_FLOAT_EQ(css.fontMetrics.lineHeight, 20);
    EXPECT_FLOAT_EQ(css.fontMetrics.xHeight, 10);
    EXPECT_FLOAT_EQ(css.width.Value(), 40);
    EXPECT_EQ(css.display, D::Block);  // the root
    EXPECT_EQ(css.lengthContext, nullptr);

    auto styled = MakeStyledTree(kParentChild, "#t{list-style-image:url(dot.png)}");
    EXPECT_NE(styled->Css("t").font, 0u);
    EXPECT_EQ(styled->Css("t").fontFamily, "serif");
    bool loaded = false;
    // The container logs its calls as text, and rfind at position 0 asks whether a line begins
    // with these words, whatever follows them.
    for (const std::string& line : styled->container.Log) loaded |= line.rfind("LoadImage dot.png", 0) == 0;
    EXPECT_TRUE(loaded);
}

TEST(CssPropertiesTest, BackgroundListsColoursAndImagesAreComputed) {
    auto styled = MakeStyledTree(
        "<div id=p><span id=t>x</span><i id=c>y</i><b id=i>z</b><u id=d>w</u></div>",
        "#p{background-color:red;font-size:20px} #t{color:lime;background:currentcolor url(a.png) no-repeat fixed"
        " 10px 2em / 50% 1em content-box} #i{background-color:inherit}"
        " #c{background-image:linear-gradient(red 1em, blue 50%), url(b.png), none}");
    // currentcolor becomes the element's own lime. The font size of 20 comes from p, so the
    // position 10px 2em is 10 and 40; in the size, 50% stays a percentage and 1em becomes 20.
    const TGlimmetBackground& t = *styled->Css("t").background;
    EXPECT_EQ(TGlimmetWebColor::ToHex(t.color), TGlimmetWebColor::ToHex(MakeWebColor(0, 255, 0, 255)));
    ASSERT_EQ(t.positionX.size(), 1u);
    EXPECT_FLOAT_EQ(t.positionX[0].Value(), 10);
    EXPECT_FLOAT_EQ(t.positionY[0].Value(), 40);
    ASSERT_EQ(t.size.size(), 1u);
    EXPECT_EQ(t.size[0].width.units, U::cssUnitsPercentage);
    EXPECT_FLOAT_EQ(t.size[0].height.Value(), 20);
    EXPECT_EQ(t.repeat, std::vector<int32_t>{3});
    EXPECT_EQ(t.attachment, std::vector<int32_t>{1});
    EXPECT_EQ(t.images.size(), 1u);
    // The background colour passes down only when asked for: i says inherit and gets p's red,
    // while d, which says nothing, is transparent.
    EXPECT_EQ(TGlimmetWebColor::ToHex(styled->Css("i").background->color),
              TGlimmetWebColor::ToHex(MakeWebColor(255, 0, 0, 255)));

    const TGlimmetBackground& d = *styled->Css("d").background;  // nothing declared
    EXPECT_TRUE(TGlimmetWebColor::Equals(d.color, TransparentColor));
    // The position and size lists hold one entry even when nothing is declared, and so do repeat,
    // clip and origin below; the image list alone is empty.
    ASSERT_EQ(d.positionX.size(), 1u);
    EXPECT_EQ(d.positionX[0].units, U::cssUnitsPercentage);
    ASSERT_EQ(d.size.size(), 1u);
    EXPECT_TRUE(d.size[0].width.IsPredefined() && d.size[0].height.IsPredefined());
    EXPECT_EQ(d.repeat, std::vector<int32_t>{0});
    EXPECT_EQ(d.clip, std::vector<int32_t>{0});
    EXPECT_EQ(d.origin, std::vector<int32_t>{1});
    EXPECT_TRUE(d.images.empty());

    const TGlimmetBackground& c = *styled->Css("c").background;
    // The final none keeps its place in the list, so the three entries still match the declared
    // layers by index.
    ASSERT_EQ(c.images.size(), 3u);
    ASSERT_TRUE(c.images[0] && c.images[0]->gradient);
    const auto& stops = c.images[0]->gradient->colorStops;
    ASSERT_GE(stops.size(), 2u);
    // Lengths inside a gradient are resolved too: 1em becomes 20 px, while 50% waits for the
    // length of the gradient line.
    EXPECT_EQ(stops[0].length.units, U::cssUnitsPx);
    EXPECT_FLOAT_EQ(stops[0].length.Value(), 20);
    EXPECT_EQ(stops[1].length.units, U::cssUnitsPercentage);
    int loads = 0;
    for (const std::string& line : styled->container.Log)
        loads += line.rfind("LoadImage a.png", 0) == 0 || line.rfind("LoadImage b.png", 0) == 0;
    // One load for a.png from t and one for b.png from c; a picture requested twice would raise
    // the count.
    EXPECT_EQ(loads, 2);
}

TEST(CssPropertiesTest, InheritAndKeywordsOfTheWrongKind) {
    auto styled = MakeStyledTree(kParentChild,
                                 "#p{width:50px;color:red;margin-left:7px;cursor:pointer} "
                                 "#t{width:inherit;margin-left:inherit;color:currentcolor;visibility:hidden}");
    const auto& t = styled->Css("t");
    // Neither width nor margin is inherited by default; the explicit inherit takes the parent's
    // computed pixels.
    EXPECT_FLOAT_EQ(t.width.Value(), 50);
    EXPECT_FLOAT_EQ(t.margins.left.Value(), 7);
    // For the color property itself currentcolor means the parent's colour, as the element has no
    // other to refer to.
    EXPECT_TRUE(TGlimmetWebColor::Equals(t.color, MakeWebColor(255, 0, 0, 255)));
    // The cursor is inherited without being declared on t.
    EXPECT_EQ(t.cursor, "pointer");
    EXPECT_EQ(t.visibility, 1);
    // The hidden state of the child must not reach its parent.
    EXPECT_EQ(styled->Css("p").visibility, 0);
}

}  // namespace
}  // namespace quenvail::html
