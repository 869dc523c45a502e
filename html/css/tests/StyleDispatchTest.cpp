// Property tables and dispatch, with the store's order rules seen through declarations:
// every keyword list and the shorthand table pinned, the dispatcher's steps in order, and
// the edge cases of keywords, lengths, four sides, colours, importance, var() and deferred
// math.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/css/Glimmet.Style.Parsers.h"
#include "html/css/Glimmet.Style.h"
#include "html/css/tests/StyleFakeElement.h"
#include "html/css/tests/StyleStoredText.h"

namespace quenvail::html {
namespace {

using styletest::Declare;
using styletest::FakeElement;
using styletest::LengthText;
using styletest::Stored;
using styletest::ValueText;

// Lets the tables and cases below be written with property names. It takes custom names such as
// "--custom" as well.
int32_t Id(const std::string& name) { return GetStringId(name); }

// ---- the tables: the order of every list is a contract ----

const std::map<std::string, std::string> kPinnedKeywordLists = {
    {"display",
     "none;block;inline;inline-block;inline-table;list-item;table;table-caption;table-cell;table-column;table-column-"
     "group;table-footer-group;table-header-group;table-row;table-row-group;inline-text;flex;inline-flex;grid;inline-"
     "grid;flow-root"},
    {"visibility", "visible;hidden;collapse"},
    {"user-select", "auto;text;none;all"},
    {"position", "static;relative;absolute;fixed;sticky"},
    {"float", "none;left;right"},
    {"clear", "none;left;right;both"},
    {"overflow", "visible;hidden;scroll;auto;no-display;no-content"},
    {"overflow-x", "visible;hidden;scroll;auto;no-display;no-content"},
    {"appearance",
     "none;auto;menulist-button;textfield;button;checkbox;listbox;menulist;meter;progress-bar;push-button;radio;"
     "searchfield;slider-horizontal;square-button;textarea"},
    {"box-sizing", "content-box;border-box"},
    {"text-align", "left;right;center;justify;-webkit-center;-webkit-left;-webkit-right"},
    {"vertical-align", "baseline;sub;super;top;text-top;middle;bottom;text-bottom"},
    {"text-transform", "none;capitalize;uppercase;lowercase"},
    {"white-space", "normal;nowrap;pre;pre-line;pre-wrap"},
    {"font-style", "normal;italic"},
    {"font-variant", "normal;small-caps;all-small-caps;petite-caps;all-petite-caps;unicase;titling-caps"},
    {"font-weight", "normal;bold;bolder;lighter"},
    {"list-style-type",
     "none;circle;disc;square;armenian;cjk-ideographic;decimal;decimal-leading-zero;georgian;hebrew;hiragana;hiragana-"
     "iroha;katakana;katakana-iroha;lower-alpha;lower-greek;lower-latin;lower-roman;upper-alpha;upper-latin;upper-"
     "roman"},
    {"list-style-position", "inside;outside"},
    {"border-left-style", "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset"},
    {"border-right-style", "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset"},
    {"border-top-style", "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset"},
    {"border-bottom-style", "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset"},
    {"border-collapse", "collapse;separate"},
    {"table-layout", "auto;fixed"},
    {"background-attachment", "scroll;fixed"},
    {"background-repeat", "repeat;repeat-x;repeat-y;no-repeat"},
    {"background-clip", "border-box;padding-box;content-box"},
    {"background-origin", "border-box;padding-box;content-box"},
    {"flex-direction", "row;row-reverse;column;column-reverse"},
    {"flex-wrap", "nowrap;wrap;wrap-reverse"},
    {"justify-content", "normal;flex-start;flex-end;center;space-between;space-around;start;end;left;right;space-"
                        "evenly;stretch"},
    {"align-content", "flex-start;start;flex-end;end;center;space-between;space-around;stretch;space-evenly"},
    {"align-items", "auto;normal;stretch;baseline;center;start;end;self-start;self-end;flex-start;flex-end"},
    {"align-self", "auto;normal;stretch;baseline;center;start;end;self-start;self-end;flex-start;flex-end"},
    {"justify-items", "auto;normal;stretch;baseline;center;start;end;self-start;self-end;flex-start;flex-end"},
    {"justify-self", "auto;normal;stretch;baseline;center;start;end;self-start;self-end;flex-start;flex-end"},
    {"caption-side", "top;bottom"},
    {"overflow-wrap", "normal;break-word;anywhere"},
    {"text-decoration-style", "solid;double;dotted;dashed;wavy"},
    {"text-emphasis-position", "over;under;left;right"},
};

// Stored values are places in these lists, so inserting or moving a keyword changes the meaning of
// the numbers after it. The test works both ways: the pinned lists must match the real ones, and
// the scan of ids then finds lists that aren't pinned.
TEST(StyleDispatchTest, EveryKeywordListIsPinned) {
    // The whole text is compared, so a changed order fails as surely as a missing word. These
    // checks don't stop the test, and one run reports the mismatches of several properties.
    for (const auto& [name, list] : kPinnedKeywordLists) {
        std::string_view got;
        EXPECT_TRUE(GetKeywordList(Id(name), got)) << name;
        EXPECT_EQ(got, list) << name;
    }
    // And no other id has one.
    size_t withList = 0;
    // Property ids run from 0 up to, but not including, psid_count_, so this covers the full range
    // of built-in properties.
    for (int32_t id = 0; id < psid_count_; ++id) {
        std::string_view got;
        if (GetKeywordList(id, got)) {
            ++withList;
            EXPECT_TRUE(kPinnedKeywordLists.count(StringIdName(id))) << StringIdName(id);
        }
    }
    // The scan has shown that the lists it found are pinned, and equal counts then show that no
    // pinned one was missed.
    EXPECT_EQ(withList, kPinnedKeywordLists.size());
    std::string_view none;
    // A custom property has no keyword list, and the lookup must say so through its result, not
    // through an empty list.
    EXPECT_FALSE(GetKeywordList(Id("--custom"), none));
    // An id below the range has to be refused before it is used as a place in a table.
    EXPECT_FALSE(GetKeywordList(-1, none));
}

// The names the computed style's keyword fields are compared with stand for their keywords:
// each is its keyword's place in the property's list.
TEST(StyleDispatchTest, NamedKeywordValuesAreTheirKeywordsPlaces) {
    // Pairs keywords with constants by position: the first word of keywords belongs to the first
    // entry of names, and so on. Both must have the same length, which the loop below checks in
    // both directions.
    struct Case {
        const char* property;
        std::string keywords;  // blank-separated, one for each name
        std::vector<int32_t> names;
    };
    using D = TGlimmetDisplay;
    using P = TGlimmetPositionKind;
    using O = TGlimmetOverflow;
    using F = TGlimmetElementFloat;
    using C = TGlimmetElementClear;
    // Turns enum values into int32_t, so that they and the plain constants fit the same vector and
    // compare directly with a place in the list.
    const auto n = [](auto value) { return static_cast<int32_t>(value); };
    // A case may name just part of a list, since its words are looked up one by one. For
    // align-content it is stretch alone, which must be place 7. For font-variant it is normal and
    // small-caps; the dispatcher stores the other caps words as small-caps too, as the cases
    // further down show.
    const Case cases[] = {
        {"display",
         "none block inline inline-block inline-table list-item table table-caption table-cell table-column "
         "table-column-group table-footer-group table-header-group table-row table-row-group inline-text flex "
         "inline-flex grid inline-grid flow-root",
         {n(D::None),
          n(D::Block),
          n(D::Inline),
          n(D::InlineBlock),
          n(D::InlineTable),
          n(D::ListItem),
          n(D::Table),
          n(D::TableCaption),
          n(D::TableCell),
          n(D::TableColumn),
          n(D::TableColumnGroup),
          n(D::TableFooterGroup),
          n(D::TableHeaderGroup),
          n(D::TableRow),
          n(D::TableRowGroup),
          n(D::InlineText),
          n(D::Flex),
          n(D::InlineFlex),
          n(D::Grid),
          n(D::InlineGrid),
          n(D::FlowRoot)}},
        {"position",
         "static relative absolute fixed sticky",
         {n(P::Static), n(P::Relative), n(P::Absolute), n(P::Fixed), n(P::Sticky)}},
        {"overflow",
         "visible hidden scroll auto no-display no-content",
         {n(O::Visible), n(O::Hidden), n(O::Scroll), n(O::Auto), n(O::NoDisplay), n(O::NoContent)}},
        {"float", "none left right", {n(F::efNone), n(F::efLeft), n(F::efRight)}},
        {"clear", "none left right both", {n(C::ecNone), n(C::ecLeft), n(C::ecRight), n(C::ecBoth)}},
        {"visibility", "visible hidden collapse", {kVisibilityVisible, kVisibilityHidden, kVisibilityCollapse}},
        {"user-select", "auto text none all", {kUserSelectAuto, kUserSelectText, kUserSelectNone, kUserSelectAll}},
        {"box-sizing", "content-box border-box", {kBoxSizingContentBox, kBoxSizingBorderBox}},
        {"text-align",
         "left right center justify -webkit-center -webkit-left -webkit-right",
         {kTextAlignLeft, kTextAlignRight, kTextAlignCenter, kTextAlignJustify, kTextAlignWebkitCenter,
          kTextAlignWebkitLeft, kTextAlignWebkitRight}},
        {"vertical-align",
         "baseline sub super top text-top middle bottom text-bottom",
         {kVerticalAlignBaseline, kVerticalAlignSub, kVerticalAlignSuper, kVerticalAlignTop, kVerticalAlignTextTop,
          kVerticalAlignMiddle, kVerticalAlignBottom, kVerticalAlignTextBottom}},
        {"text-transform",
         "none capitalize uppercase lowercase",
         {kTextTransformNone, kTextTransformCapitalize, kTextTransformUppercase, kTextTransformLowercase}},
        {"white-space",
         "normal nowrap pre pre-line pre-wrap",
         {kWhiteSpaceNormal, kWhiteSpaceNowrap, kWhiteSpacePre, kWhiteSpacePreLine, kWhiteSpacePreWrap}},
        {"font-style", "normal italic", {kFontStyleNormal, kFontStyleItalic}},
        {"font-variant", "normal small-caps", {kFontVariantNormal, kFontVariantSmallCaps}},
        {"list-style-type",
         "none circle disc square armenian",
         {kListStyleTypeNone, kListStyleTypeCircle, kListStyleTypeDisc, kListStyleTypeSquare, kListStyleTypeArmenian}},
        {"list-style-position", "inside outside", {kListStylePositionInside, kListStylePositionOutside}},
        {"border-top-style",
         "none hidden dotted dashed solid double groove ridge inset outset",
         {kBorderStyleNone, kBorderStyleHidden, kBorderStyleDotted, kBorderStyleDashed, kBorderStyleSolid,
          kBorderStyleDouble, kBorderStyleGroove, kBorderStyleRidge, kBorderStyleInset, kBorderStyleOutset}},
        {"border-collapse", "collapse separate", {kBorderCollapseCollapse, kBorderCollapseSeparate}},
        {"table-layout", "auto fixed", {kTableLayoutAuto, kTableLayoutFixed}},
        {"caption-side", "top bottom", {kCaptionSideTop, kCaptionSideBottom}},
        {"flex-direction",
         "row row-reverse column column-reverse",
         {kFlexDirectionRow, kFlexDirectionRowReverse, kFlexDirectionColumn, kFlexDirectionColumnReverse}},
        {"flex-wrap", "nowrap wrap wrap-reverse", {kFlexWrapNowrap, kFlexWrapWrap, kFlexWrapWrapReverse}},
        {"align-content", "stretch", {kAlignContentStretch}},
        {"align-self", "auto", {kAlignSelfAuto}},
    };
    // The property name is added to the messages because the cases share one loop, and a bare
    // number wouldn't tell which constant is off.
    for (const Case& c : cases) {
        std::string_view list;
        ASSERT_TRUE(GetKeywordList(Id(c.property), list)) << c.property;
        std::vector<std::string> places;
        // Splits the list at its semicolons. For "auto;fixed" the first piece ends at 4 and the
        // next starts at 5. There find() gives npos, substr() cuts the length down to the rest of
        // the text, and the loop ends. The step past npos wraps start to 0, but the condition is
        // tested before start is used again.
        for (size_t start = 0, end = 0; end != std::string_view::npos; start = end + 1) {
            end = list.find(';', start);
            places.emplace_back(list.substr(start, end - start));
        }
        // The stream hands out one blank-separated word per read, which keeps the words in step
        // with the constants in names.
        std::istringstream keywords(c.keywords);
        std::string keyword;
        for (const int32_t name : c.names) {
            // Running out of words means that names has more entries than keywords, and later
            // pairs would be meaningless, so the test stops here.
            ASSERT_TRUE(keywords >> keyword) << c.property;
            const auto place = std::find(places.begin(), places.end(), keyword);
            // Without this stop an unknown word would get the place one past the end of the list,
            // and the next check would compare the constant with that number.
            ASSERT_NE(place, places.end()) << c.property << ": no " << keyword;
            // The distance from the start of the list is the number that a parsed declaration
            // stores, so the constant must equal it: fixed in
            // "static;relative;absolute;fixed;sticky" is 3.
            EXPECT_EQ(name, place - places.begin()) << c.property << ": " << keyword;
        }
        // A word left over here has no constant beside it. This is the other half of the length
        // check.
        EXPECT_FALSE(keywords >> keyword) << c.property << ": no name for " << keyword;
    }
    // The list markers: the bullet shapes end where the counters begin.
    EXPECT_EQ(kListStyleTypeLastBullet + 1, kListStyleTypeFirstCounter);
}

// The order inside an entry matters because inherit is spread over the longhands in exactly this
// order and gives them rising order numbers. It need not be the order in which ordinary values are
// stored: "border: 1px solid red" starts with the left side, while this entry starts with the top.
const std::map<std::string, std::string> kPinnedShorthands = {
    {"font", "font-style font-variant font-weight font-size line-height font-family"},
    {"background",
     "background-color background-position-x background-position-y background-repeat background-attachment "
     "background-image background-size background-origin background-clip"},
    {"list-style", "list-style-image list-style-image-baseurl list-style-position list-style-type"},
    {"margin", "margin-top margin-right margin-bottom margin-left"},
    {"padding", "padding-top padding-right padding-bottom padding-left"},
    {"border-width", "border-top-width border-right-width border-bottom-width border-left-width"},
    {"border-style", "border-top-style border-right-style border-bottom-style border-left-style"},
    {"border-color", "border-top-color border-right-color border-bottom-color border-left-color"},
    {"border-top", "border-top-width border-top-style border-top-color"},
    {"border-right", "border-right-width border-right-style border-right-color"},
    {"border-bottom", "border-bottom-width border-bottom-style border-bottom-color"},
    {"border-left", "border-left-width border-left-style border-left-color"},
    {"border",
     "border-top-width border-right-width border-bottom-width border-left-width border-top-style border-right-style "
     "border-bottom-style border-left-style border-top-color border-right-color border-bottom-color "
     "border-left-color"},
    {"flex", "flex-grow flex-shrink flex-basis"},
    {"flex-flow", "flex-direction flex-wrap"},
    {"gap", "row-gap column-gap"},
    {"grid-column", "grid-column-start grid-column-end"},
    {"grid-row", "grid-row-start grid-row-end"},
    {"outline", "outline-width outline-style outline-color"},
    {"text-decoration", "text-decoration-color text-decoration-line text-decoration-style text-decoration-thickness"},
    {"text-emphasis", "text-emphasis-style text-emphasis-color"},
};

// Goes from the real table to the pinned one and compares the counts at the end, so an entry that
// was added, dropped or reordered is noticed.
TEST(StyleDispatchTest, TheShorthandTableIsPinned) {
    size_t entries = 0;
    for (int32_t id = 0; id < psid_count_; ++id) {
        // A null result marks a property that isn't in the shorthand table. Longhands take this
        // path, and so does border-radius.
        const std::vector<int32_t>* longhands = ShorthandLonghands(id);
        if (longhands == nullptr) continue;
        ++entries;
        std::string names;
        // Joins the names with single blanks, putting one before a name just when something
        // already precedes it, so the text can be compared with the pinned entry as it is.
        for (const int32_t longhand : *longhands) names += (names.empty() ? "" : " ") + StringIdName(longhand);
        const auto pinned = kPinnedShorthands.find(StringIdName(id));
        // Has to stop the test, because the next check reads through the iterator, which must not
        // be the end of the map.
        ASSERT_NE(pinned, kPinnedShorthands.end()) << StringIdName(id);
        EXPECT_EQ(names, pinned->second) << StringIdName(id);
    }
    // Each entry found was matched with a pinned one, so equal counts leave no pinned entry
    // without its counterpart.
    EXPECT_EQ(entries, kPinnedShorthands.size());
    // The corner radii have a parser of their own but no table entry. As a result "border-radius:
    // inherit" isn't spread out, which the inherit test relies on.
    EXPECT_EQ(ShorthandLonghands(psid_border_radius), nullptr);
}

// The stored text has its own notation. A k number is a keyword's place or a plain integer, n is a
// number, kw is a keyword within a length, and a final "!" marks importance. The prefixes var:,
// deferred: and tokens: stand before text kept unparsed: a value with var(), math that needs
// metrics, and a custom property.
struct DispatchCase {
    // May hold several declarations separated by semicolons. They go into the same style in turn,
    // so a case can show what a later one does to an earlier one.
    const char* declarations;
    // Properties appear in name order, whatever the order of the declarations. Empty text means
    // that the input was rejected and nothing was stored.
    const char* stored;
};

const DispatchCase kDispatchCases[] = {
    // Keywords, aliases, inherit and initial, the single-value properties.
    {"display: initial", "display=k2"},
    {"float: initial", ""},
    {"visibility: initial", "visibility=k0"},
    {"display: INLINE-block", "display=k3"},
    {"display: inline block", ""},
    {"font-style: oblique", "font-style=k1"},
    {"font-variant: all-small-caps", "font-variant=k1"},
    {"font-variant-caps: titling-caps", "font-variant=k1"},
    {"overflow: hidden", "overflow=k1 overflow-x=k1"},
    {"overflow: hidden scroll", "overflow=k2 overflow-x=k1"},
    {"overflow: hidden red", ""},
    {"overflow: hidden scroll auto", ""},
    {"overflow-y: auto", "overflow=k3"},
    {"overflow-y: hidden scroll", ""},
    {"overflow-x: scroll", "overflow-x=k2"},
    {"word-wrap: break-word", "overflow-wrap=k1"},
    {"word-wrap: inherit", "overflow-wrap=inherit"},
    {"overflow-y: inherit", "overflow=inherit"},
    {"color: currentcolor", "color=inherit"},
    {"color: red", "color=#FF0000"},
    {"color: RGB(1 2 3 / 50%)", "color=#01020380"},
    {"color: red blue", ""},
    {"opacity: 1.5", "opacity=n1"},
    {"opacity: 50%", "opacity=n0.5"},
    {"opacity: -1", "opacity=n0"},
    {"opacity: 1px", ""},
    {"aspect-ratio: 16 / 9", "aspect-ratio=n1.7777778"},
    {"aspect-ratio: auto 2", "aspect-ratio=n2"},
    {"aspect-ratio: 2 auto", "aspect-ratio=n2"},
    {"aspect-ratio: 0", ""},
    {"aspect-ratio: auto", ""},
    {"aspect-ratio: 1 / 0", ""},
    {"aspect-ratio: 1e9", "aspect-ratio=n10000000"},
    {"aspect-ratio: auto 1/2 auto", ""},
    {"order: 3", "order=k3"},
    {"order: 2.5", ""},
    {"order: -7", "order=k-7"},
    {"z-index: 0", "z-index=0px"},
    {"z-index: 5", "z-index=5"},
    {"z-index: auto", "z-index=kw0"},
    {"z-index: 1.5", ""},
    {"width: -10px", ""},
    {"margin-top: -10px", "margin-top=-10px"},
    {"vertical-align: 10px", ""},
    {"width:", ""},
    {"--x:", "--x=tokens:"},
    {"--: 1", ""},
    {"background-position-x: 10px", ""},
    {"-glimmet-border-spacing-x: 1px", ""},
    {"list-style-image-baseurl: x", ""},
    // -webkit-user-select and other names.
    {"-webkit-user-select: none", "user-select=k2"},
    {"-MOZ-User-Select: all", "user-select=k3"},
    {"unset-property: inherit", "unset-property=inherit"},
    {"width: unset", ""},
    {"width: default", ""},
    {"width: initial", ""},
    // Lengths.
    {"width: auto; height: 50%; min-width: max-content; max-width: none",
     "height=50% max-width=kw0 min-width=kw3 width=kw0"},
    {"line-height: 1.5; font-size: larger; text-indent: -1em", "font-size=kw8 line-height=1.5 text-indent=-1em"},
    {"flex-basis: content; row-gap: normal; column-gap: 2px; text-decoration-thickness: from-font",
     "column-gap=2px flex-basis=kw1 row-gap=kw0 text-decoration-thickness=kw1"},
    {"padding-left: -1px", ""},
    {"padding-left: 10%", "padding-left=10%"},
    {"top: auto; left: calc(100% - 20px)", "left=calc(-20px+100%) top=kw0"},
    {"width: calc(2em + 10px)", "width=deferred:calc(2em + 10px)"},
    {"width: 2em", "width=2em"},
    {"width: min(10px, 5%)", "width=math"},
    // Four sides.
    {"margin: 1px 2px 3px", "margin-bottom=3px margin-left=2px margin-right=2px margin-top=1px"},
    {"margin: auto", "margin-bottom=kw0 margin-left=kw0 margin-right=kw0 margin-top=kw0"},
    {"margin: 1px 2px 3px 4px 5px", ""},
    {"padding: 1px -2px", ""},
    {"padding: 1px 2px", "padding-bottom=1px padding-left=2px padding-right=2px padding-top=1px"},
    {"border-width: thin thick", "border-bottom-width=1px border-left-width=5px border-right-width=5px border-top-width=1px"},
    {"border-style: solid none", "border-bottom-style=k4 border-left-style=k0 border-right-style=k0 border-top-style=k4"},
    {"border-color: red #00f", "border-bottom-color=#FF0000 border-left-color=#0000FF border-right-color=#0000FF "
                               "border-top-color=#FF0000"},
    {"border-top-width: medium; outline-width: 2px; outline-style: dashed",
     "border-top-width=3px outline-style=k3 outline-width=2px"},
    {"border-left-style: groove", "border-left-style=k6"},
    {"border-spacing: 2px", "-glimmet-border-spacing-x=2px -glimmet-border-spacing-y=2px"},
    {"border-spacing: 2px 3px", "-glimmet-border-spacing-x=2px -glimmet-border-spacing-y=3px"},
    {"border-spacing: 2%", ""},
    // Spacing and gaps are never negative, in either value; margins may be.
    {"border-spacing: -2px", ""},
    {"border-spacing: 1px -2px", ""},
    {"gap: -1px", ""},
    {"gap: 1px -2px", ""},
    {"gap: 10%", "column-gap=10% row-gap=10%"},
    {"margin: -1px 2px", "margin-bottom=-1px margin-left=2px margin-right=2px margin-top=-1px"},
    {"border-top-left-radius: 2px -1px", ""},
    {"border-radius-x: 1px -1px", ""},
    {"border-top-width: -1px; border-width: 5%", ""},
    {"border-top-left-radius: 2px 10%", "border-top-left-radius-x=2px border-top-left-radius-y=10%"},
    {"border-bottom-left-radius: 4px", "border-bottom-left-radius-x=4px border-bottom-left-radius-y=4px"},
    {"border-radius-y: 1px 2px 3px",
     "border-bottom-left-radius-y=2px border-bottom-right-radius-y=3px border-top-left-radius-y=1px "
     "border-top-right-radius-y=2px"},
    {"gap: 1px", "column-gap=1px row-gap=1px"},
    {"gap: 1px 2px 3px", "column-gap=2px row-gap=1px"},
    {"gap: 1px red", ""},
    {"grid-gap: normal 3px", "column-gap=3px row-gap=kw0"},
    {"grid-row-gap: 1px; grid-column-gap: 2px", "column-gap=2px row-gap=1px"},
    // Colours and the rest of the table.
    {"text-decoration-color: auto; text-emphasis-color: currentcolor",
     "text-decoration-color=currentcolor text-emphasis-color=currentcolor"},
    {"background-color: transparent; outline-color: #abc",
     "background-color=#00000000 outline-color=#AABBCC"},
    {"background-color: auto", ""},
    {"font-weight: bold", "font-weight=kw1"},
    {"font-weight: 450", "font-weight=450"},
    {"font-weight: 0", ""},
    {"flex-grow: 2; flex-shrink: 0.5", "flex-grow=n2 flex-shrink=n0.5"},
    {"flex-grow: -1", ""},
    {"content: \"a\" attr(x); cursor: pointer", "content='\"a\" attr(x)' cursor='pointer'"},
    {"transform: rotate( 45deg ) scale(2,3)", "transform='rotate(45deg) scale(2 , 3)'"},
    {"counter-reset: a 1 b", "counter-reset=['a''1''b']"},
    {"counter-increment: f(x y)", "counter-increment=['f(x y)']"},
    {"list-style-image: url(a.png)", "list-style-image='a.png' list-style-image-baseurl='base/'"},
    {"list-style-image: none", "list-style-image='' list-style-image-baseurl='base/'"},
    {"list-style-image: red", ""},
    {"text-decoration-line: underline line-through", "text-decoration-line=k5"},
    {"text-decoration-line: blink", "text-decoration-line=k0"},
    {"text-emphasis-position: over right", "text-emphasis-position=k-2147483644"},
    {"fill: red; stroke: url(#g) none; stroke-width: 2; fill-rule: evenodd",
     "fill='red' fill-rule='evenodd' stroke='url(#g) none' stroke-width='2'"},
    {"fill-opacity: .5; stroke-opacity: 50%", "fill-opacity='.5' stroke-opacity='50%'"},
    // Importance and order.
    {"color: red; color: blue", "color=#0000FF"},
    {"color: red !important; color: blue", "color=#FF0000!"},
    {"color: red; color: blue !important", "color=#0000FF!"},
    {"color: red !important; color: blue !IMPORTANT", "color=#0000FF!"},
    {"margin: 1px; margin-left: 2px", "margin-bottom=1px margin-left=2px margin-right=1px margin-top=1px"},
    {"margin-left: 2px; margin: 1px", "margin-bottom=1px margin-left=1px margin-right=1px margin-top=1px"},
    {"margin-left: 2px !important; margin: 1px", "margin-bottom=1px margin-left=2px! margin-right=1px margin-top=1px"},
    {"width: 10px; width: red", "width=10px"},
    {"width: var(--w); width: 5px", "width=5px"},
    {"width: 5px; width: var(--w)", "width=var:var(--w)"},
    {"WIDTH : 5PX", "width=5px"},
    // Custom properties: case kept, the custom-value test.
    {"--A: 1; --a: 2", "--A=tokens:1 --a=tokens:2"},
    {"--x: a ! b", ""},
    {"--x: [ ]", ""},
    {"--x: inherit", "--x=inherit"},
};

// An invalid value leaves the earlier one in place, so "width: 10px; width: red" keeps 10px. A
// value with var() can't be judged yet and does replace it. Between valid values the later one
// wins, except that a normal declaration doesn't displace an important one; two important ones
// again go by order.
TEST(StyleDispatchTest, DispatcherCases) {
    // The message carries the declaration text, which is the simplest way to find the failing row.
    // The loop goes on after a failure.
    for (const DispatchCase& c : kDispatchCases) EXPECT_EQ(Declare(c.declarations), c.stored) << c.declarations;
}

// With inherit the dispatcher doesn't run the border parser. It stores an inherit value for each
// of the twelve longhands in the table, and importance goes along to them.
TEST(StyleDispatchTest, InheritExpandsOverTheShorthandTableInOrder) {
    TGlimmetStyle style;
    style.AddDeclarations("border: inherit !important", "");
    // Reading through the pointer without a check relies on border having a table entry, which the
    // pinned shorthand table requires.
    const std::vector<int32_t>& longhands = *ShorthandLonghands(psid_border);
    for (size_t i = 0; i < longhands.size(); ++i) {
        const TGlimmetPropertyValue& v = style.GetProperty(longhands[i]);
        EXPECT_EQ(v.Kind, TGlimmetValueKind::Inherit);
        EXPECT_TRUE(v.Important);
        // Order numbers in a new style start at 1 and go up by one for each longhand. The top
        // width gets 1, the top style, at index 4, gets 5, and the left colour gets 12.
        EXPECT_EQ(v.Order, static_cast<int32_t>(i) + 1);
    }
    // Nothing is kept under the shorthand's own id, so a reader of the style has to look at the
    // longhands.
    EXPECT_EQ(style.GetProperty(psid_border).Kind, TGlimmetValueKind::Empty);
    // A second style keeps the twelve border values out of the stored text compared below.
    TGlimmetStyle radius;
    radius.AddDeclarations("border-radius: inherit", "");
    // A property outside the shorthand table keeps inherit under its own id, so it isn't split
    // into the eight radius longhands here.
    EXPECT_EQ(Stored(radius), "border-radius=inherit");
}

// Math with font or viewport units can't be worked out while parsing, so its text is kept until
// metrics are given. Resolving replaces the value but must keep its importance and its place in
// the order.
TEST(StyleDispatchTest, DeferredCalcResolvesWithTheMetrics) {
    TGlimmetStyle style;
    style.AddDeclarations("width: calc(2em + 10px); height: 3px; min-width: calc(50vw - 1rem) !important", "");
    // The flag tells that something waits for metrics. The plain height in the same text doesn't
    // need it.
    EXPECT_TRUE(style.HasDeferredValues);
    // Read before resolving, to compare afterwards. If resolving gave a new number, the value
    // would rank as later than declarations that in fact followed it.
    const int32_t order = style.GetProperty(psid_width).Order;
    // The numbers are chosen so that the units can't be confused. The width is 2 * 16 + 10 = 42px.
    // The minimum width is half of 800 less 10, which is 390px, so vw holds the full viewport
    // width and not a hundredth of it.
    TGlimmetCalcMetrics metrics;
    metrics.em = 16;
    metrics.rem = 10;
    metrics.vw = 800;
    style.ResolveDeferred(metrics);
    // The important mark on min-width has to survive the second parse, and height must come
    // through untouched.
    EXPECT_EQ(Stored(style), "height=3px min-width=390px! width=42px");
    EXPECT_EQ(style.GetProperty(psid_width).Order, order);
    // Resolving must not leave a fixed order number behind, or it would affect declarations added
    // to this style later.
    EXPECT_EQ(style.FixedOrder, 0);
    // The slot belongs to no single style, so it has to be null again after the call. Otherwise
    // later parsing could work out its math with the metrics of this test.
    EXPECT_EQ(CalcMetricsSlot(), nullptr);
}

// Failing to resolve isn't final: the value keeps its source text and can be tried again with
// other metrics. The width fails for want of an ex size, the height because a product of two
// lengths isn't a length.
TEST(StyleDispatchTest, DeferredValuesThatStillFailStayDeferred) {
    TGlimmetStyle style;
    style.AddDeclarations("width: calc(1ex + 1px); height: calc(1em * 1em)", "");
    TGlimmetCalcMetrics metrics;  // ex 0: "ex" fails
    // Sets em but leaves ex alone, so the two failures have different causes: em is known, and the
    // height still can't be resolved.
    metrics.em = 10;
    style.ResolveDeferred(metrics);
    EXPECT_EQ(Stored(style), "height=deferred:calc(1em * 1em) width=deferred:calc(1ex + 1px)");
    // Tries again for one property, now with an ex size. The third number is ex: 4 + 1 gives the
    // 5px expected below.
    style.ResolveDeferredProperty(psid_width, TGlimmetCalcMetrics{10, 10, 4, 5, 100, 100});
    EXPECT_EQ(ValueText(style.GetProperty(psid_width)), "5px");
}

// Values with var() wait until the element and its ancestors are known. Resolving then puts in the
// text of the custom properties and parses the result as if it had been written there.
TEST(StyleDispatchTest, VarInPropertiesResolvesAndReparses) {
    // The leaf has the root as its parent, which lets it find custom properties that are declared
    // on the root alone.
    FakeElement root, leaf(&root);
    // The two styles get different base addresses, so the image check below can tell which one was
    // used.
    root.style.AddDeclarations("--w: 10px; --c: blue; --m: 1px 2px; --u: url(x.png)", "root/");
    // Covers the ways a lookup can end: found on the parent, replaced by a fallback, missing
    // without one, and caught in a circle, where --a and --b refer to each other.
    leaf.style.AddDeclarations(
        "width: var(--w); height: var(--nothing, 7px); color: var(--c) !important; margin: var(--m); "
        "min-width: var(--missing); --a: var(--b); --b: var(--a); max-width: var(--a); "
        "list-style-image: var(--u); top: calc(var(--w) * 2 + 1em)",
        "leaf/");
    // Until the variable is known, the margin can't be split into sides and waits as one value
    // under the shorthand's id. Its order is read now, because resolving turns it into longhands.
    const int32_t marginOrder = leaf.style.GetProperty(psid_margin).Order;
    // Has to run before the metrics are applied: math that contains var() doesn't become deferred
    // math until the variable has been replaced.
    leaf.style.ResolveVariables(&leaf);
    // A reference, not a copy, so that the check after the second resolving step sees the new
    // value of top.
    const TGlimmetStyle& s = leaf.style;
    EXPECT_EQ(ValueText(s.GetProperty(psid_width)), "10px");
    // The property --nothing is declared nowhere, so the fallback after the comma is used.
    EXPECT_EQ(ValueText(s.GetProperty(psid_height)), "7px");
    // Importance belongs to the declaration that uses the variable, and it stays with the
    // substituted colour.
    EXPECT_EQ(ValueText(s.GetProperty(psid_color)), "#0000FF!");
    // "--m: 1px 2px" is split just like a margin written out: the second value goes to the right
    // and left sides.
    EXPECT_EQ(ValueText(s.GetProperty(psid_margin_left)), "2px");
    EXPECT_EQ(s.GetProperty(psid_margin_left).Order, marginOrder);  // the shorthand's longhands share its order
    EXPECT_EQ(s.GetProperty(psid_margin_top).Order, marginOrder);
    // With neither a value nor a fallback, the declaration keeps its var() text and isn't dropped.
    EXPECT_EQ(ValueText(s.GetProperty(psid_min_width)), "var:var(--missing)");
    // The circle between --a and --b ends without a value, so a property that uses it stays
    // unresolved in the same way. The lookup has to notice the circle, or it wouldn't return.
    EXPECT_EQ(ValueText(s.GetProperty(psid_max_width)), "var:var(--a)");
    // A relative address is resolved against the style that declared the custom property, not the
    // one that uses it, hence root/ and not leaf/.
    EXPECT_EQ(ValueText(s.GetProperty(psid_list_style_image_baseurl)), "'root/'");
    // A substituted value that needs metrics is deferred next.
    EXPECT_EQ(ValueText(s.GetProperty(psid_top)), "deferred:calc(10px * 2 + 1em)");
    // The variable is already in the text, so this step just needs em: 10 * 2 + 16 = 36px.
    leaf.style.ResolveDeferred(TGlimmetCalcMetrics{16, 16, 8, 8, 100, 100});
    EXPECT_EQ(ValueText(s.GetProperty(psid_top)), "36px");
}

// Shows the order a caller follows: the matching rules are combined first, from weak to strong,
// and the element's own declarations are added last. Later values win unless the earlier one is
// important.
TEST(StyleDispatchTest, CombinedRulesThenTheStyleAttribute) {
    TGlimmetStyle rule1, rule2, element;
    rule1.AddDeclarations("color: red; margin: 1px", "");
    rule2.AddDeclarations("color: green !important; margin-left: 3px", "");
    element.Combine(rule1);
    // The second rule's margin-left replaces the 1px that the first rule's margin gave that side.
    // The other three sides keep theirs.
    element.Combine(rule2);
    // Beats the rules' margin-top with 9px, but its normal blue loses to the important green of
    // the second rule.
    element.AddDeclarations("color: blue; margin-top: 9px", "");
    EXPECT_EQ(Stored(element),
              "color=#008000! margin-bottom=1px margin-left=3px margin-right=1px margin-top=9px");
    // The first rule adds 5, a colour and four margins, and the second rule and the attribute add
    // 2 each. The blue that loses is counted as well, so the counter is not the number of stored
    // properties, which is 5 here.
    EXPECT_EQ(element.Counter, 5 + 2 + 2);
}

}  // namespace
}  // namespace quenvail::html
