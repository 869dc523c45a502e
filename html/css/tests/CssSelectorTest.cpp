// Selector parsing, the an+b reading, specificity, the dynamic flag and the cascade sort,
// as tables over selector texts. A parsed list is written back as text (SelectorDump.h), so
// each row shows the whole structure.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.CssSelector.h"
#include "html/css/tests/SelectorDump.h"

namespace quenvail::html {
namespace {

using selectordump::DumpList;
using selectordump::DumpSelector;

// Runs the selector code over tables and a few built lists: parsing, the an+b reader, specificity,
// sorting and part lookup. Most tests start here, where text becomes component values and then a
// selector list that outlives the tokens it was parsed from. Parsed structure is compared as
// dumped text or by walking the links from the rightmost compound. CalcSpecificity has to run on
// parsed selectors before their specificity is read or they are sorted, as parsing is not relied
// on to fill it in.
std::unique_ptr<TGlimmetCssSelectorList> Parse(const std::string& text, int32_t flags = 0, uint8_t quirks = 0) {
    const TGlimmetCssTokenList tokens = ParseCssComponentValues(text, kCssBuildComponentValues);
    return ParseSelectorList(tokens, flags, quirks);
}

struct ParseCase {
    const char* input;
    const char* expected;  // "" for an empty (invalid) list
    // With 1, class and id names are folded to lower case, while 0 and 2 keep them as written.
    uint8_t quirks = 0;
    int32_t flags = 0;
};

// The dump writes "*" for a compound without a tag. One bad member empties the whole list, so "a,
// 1b" gives "", unless the list is forgiving, when just that member is dropped and "a" remains.
// The arguments of ":is" forgive in this way; those of ":not" do not, and the failure there
// spreads to the outer list. Namespace prefixes are absent from the expected text, and a value
// compared without regard to case is shown in lower case with " i".
const ParseCase kParseCases[] = {
    {"a, b", "a, b"},
    {"a, 1b", ""},
    {"a, 1b", "a", 0, kSelectorForgiving},
    {":is(a, 1b)", "*:is(a)"},
    {":not(a, 1b)", ""},
    {":not(a, b)", "*:not(a, b)"},
    {":is()", "*:is()"},
    {":where(#a)", "*:where(*#a)"},
    {"a >", ""},
    {"a +", ""},
    {"a > b", "a>b"},
    {"a>b", "a>b"},
    {"a b > c + d ~ e", "a b>c+d~e"},
    {"a ", "a"},
    {"  a", "a"},
    {"", ""},
    {"a,", ""},
    {"*", "*"},
    {"::before", "*::before"},
    {":after", "*::after"},
    {"a::AFTER:hover", "a::after:hover"},
    {":first-line", ""},
    {"::first-line", ""},
    {"a::before b", "a::before b"},
    {"a::before, b", "a::before, b"},
    {":is(a::before)", "*:is()"},
    {":not(::before)", ""},
    {"DIV.Foo#Bar", "div.Foo#Bar"},
    {"DIV.Foo#Bar", "div.foo#bar", 1},
    {"DIV.Foo#Bar", "div.Foo#Bar", 2},
    {"#1a", ""},
    {". a", ""},
    {"ns|P", "p"},
    {"|p", "p"},
    {"*|*", "*"},
    {"[TYPE=Text]", "*[type=text i]"},
    {"[data-x=Text]", "*[data-x=Text]"},
    {"[data-x=Text i]", "*[data-x=text i]"},
    {"[data-x='Text' I]", "*[data-x=text i]"},
    {"[type=Text s]", "*[type=Text]"},
    {"[a=b x]", ""},
    {"[a=1]", ""},
    {"[a=b c]", ""},
    {"[a|=b]", "*[a|=b]"},
    {"[ a ~= \"b c\" ]", "*[a~=b c]"},
    {"[a^=b][a$=b][a*=b]", "*[a^=b][a$=b][a*=b]"},
    {"[ns|a=b]", "*[a=b]"},
    {"[a]", "*[a]"},
    {"[a", "*[a]"},
    {"[]", ""},
    {"[a==b]", ""},
    {"a:hover:FOCUS-visible:any-link", "a:hover:focus:link"},
    {"a:unknown", ""},
    {"a:nth-child(odd)", "a:nth-child(2,1)"},
    {":nth-child(-n+3)", "*:nth-child(-1,3)"},
    {":nth-last-child( 2n - 1 )", "*:nth-last-child(2,-1)"},
    {":nth-of-type(2n of p)", ""},
    {":nth-child(2n of p)", "*:nth-child(2,0 of p)"},
    {":nth-child(2n OF p, 1x, q)", "*:nth-child(2,0 of p, q)"},
    {":nth-child(foo)", ""},
    {":lang(en-US)", "*:lang(en-US)"},
    {":foo(a)", ""},
    {"a b c d e f", "a b c d e f"},
};

TEST(CssSelectorTest, ParseTable) {
    for (const ParseCase& c : kParseCases) {
        const auto list = Parse(c.input, c.flags, c.quirks);
        // The cast makes quirks print as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(DumpList(*list), c.expected) << '"' << c.input << "\" quirks " << int(c.quirks);
    }
}

// The list holds the rightmost compound and Left leads back towards the start of the text. A
// combinator is stored on the link to its right, so ">" sits on c and the descendant space on b.
TEST(CssSelectorTest, ChainIsStoredRightToLeft) {
    const auto list = Parse("a b > c");
    ASSERT_EQ(list->size(), 1u);
    const TGlimmetCssSelector& c = *(*list)[0];
    EXPECT_EQ(c.Compound->TagId, GetStringId("c"));
    EXPECT_EQ(c.Combinator, TGlimmetCombinator::Child);
    ASSERT_TRUE(c.Left);
    EXPECT_EQ(c.Left->Compound->TagId, GetStringId("b"));
    EXPECT_EQ(c.Left->Combinator, TGlimmetCombinator::Descendant);
    ASSERT_TRUE(c.Left->Left);
    EXPECT_EQ(c.Left->Left->Compound->TagId, GetStringId("a"));
    EXPECT_FALSE(c.Left->Left->Left);
}

TEST(CssSelectorTest, ClassAndIdCompareExactlyAttributesIgnoringCase) {
    const auto list = Parse(".Foo#Bar[DATA-x]");
    ASSERT_EQ(list->size(), 1u);
    const auto& parts = (*list)[0]->Compound->Parts;
    // Parts keep source order, which the indexes below rely on: class, id, attribute.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]->NameId, InternString("Foo"));
    EXPECT_NE(parts[0]->NameId, InternString("foo"));
    EXPECT_EQ(parts[1]->NameId, InternString("Bar"));
    EXPECT_EQ(parts[2]->NameId, GetStringId("data-x"));
    EXPECT_EQ(parts[2]->PrefixId, EmptyNameId);
}

// The values a and b count only when valid is true; the rows for rejected texts just fill them
// with zeros.
struct NthCase {
    const char* text;
    bool valid;
    int32_t a;
    int32_t b;
};

// A keyword is turned into its formula, so "even" is 2n+0 and "odd" is 2n+1, and a plain number
// has a = 0. A coefficient too large for int32_t, as in "99999999999n", makes the text invalid
// instead of being clamped or wrapped.
const NthCase kNthCases[] = {
    {"even", true, 2, 0},   {" ODD ", true, 2, 1},  {"2n+1", true, 2, 1},  {"2n + 1", true, 2, 1},
    {"-n+3", true, -1, 3},  {"+n", true, 1, 0},     {"n", true, 1, 0},     {"3", true, 0, 3},
    {"-3", true, 0, -3},    {"+3", true, 0, 3},     {"2N-  7", true, 2, -7}, {"-2n", true, -2, 0},
    {"2x+1", false, 0, 0},  {"n+", false, 0, 0},    {"", false, 0, 0},     {"n-+1", false, 0, 0},
    {"++n", false, 0, 0},   {"2n+1 1", false, 0, 0}, {"2.5n", false, 0, 0}, {"99999999999n", false, 0, 0},
    {"n 1", true, 1, 1},   {"+ 3", false, 0, 0},
};

TEST(CssSelectorTest, NthTable) {
    for (const NthCase& c : kNthCases) {
        const TGlimmetNth nth = ParseNth(c.text);
        EXPECT_EQ(nth.Valid, c.valid) << '"' << c.text << '"';
        // Compares the numbers only if both sides call the text valid, so a wrong verdict is
        // reported once and not followed by misleading value failures.
        if (c.valid && nth.Valid) {
            EXPECT_EQ(nth.A, c.a) << '"' << c.text << '"';
            EXPECT_EQ(nth.B, c.b) << '"' << c.text << '"';
        }
    }
}

struct SpecificityCase {
    const char* input;
    // Written as a, b, c, d: b counts ids, c counts classes, attributes and pseudo-classes, d
    // counts tags and pseudo-elements.
    TGlimmetSpecificity expected;
    bool dynamic;
};

// An argument list adds its largest member: ":is(#a, .b) p" takes {0,1,0,0} from "#a" and one tag
// from "p". In ":nth-child(2n of #a, .b)" the pseudo-class itself adds 1 to c on top of that.
// ":where" adds nothing, yet a ":hover" inside it still makes the selector dynamic, as does one in
// any compound of the chain.
const SpecificityCase kSpecificityCases[] = {
    {"a", {0, 0, 0, 1}, false},
    {"*", {0, 0, 0, 0}, false},
    {"#x .y", {0, 1, 1, 0}, false},
    {"a::before", {0, 0, 0, 2}, false},
    {":is(#a, .b) p", {0, 1, 0, 1}, false},
    {":where(#a) p", {0, 0, 0, 1}, false},
    {":nth-child(2n of .a)", {0, 0, 2, 0}, false},
    {":nth-child(2n of #a, .b)", {0, 1, 1, 0}, false},
    {":nth-child(2n)", {0, 0, 1, 0}, false},
    {":not(.a):hover", {0, 0, 2, 0}, true},
    {"a:hover", {0, 0, 1, 1}, true},
    {"a:first-child", {0, 0, 1, 1}, false},
    {"a:not(:focus)", {0, 0, 1, 1}, true},
    {":lang(en)", {0, 0, 1, 0}, false},
    {":is(a:hover)", {0, 0, 1, 1}, true},
    {":where(a:hover)", {0, 0, 0, 0}, true},
    {"a:hover b", {0, 0, 1, 2}, true},
    {"[a=b].c#d e > f + g ~ h", {0, 1, 2, 4}, false},
};

TEST(CssSelectorTest, SpecificityAndDynamicTable) {
    for (const SpecificityCase& c : kSpecificityCases) {
        const auto list = Parse(c.input);
        ASSERT_EQ(list->size(), 1u) << c.input;
        TGlimmetCssSelector& selector = *(*list)[0];
        selector.CalcSpecificity();
        EXPECT_EQ(CompareSpecificity(selector.Specificity, c.expected), 0)
            << c.input << ": " << selector.Specificity.b << "," << selector.Specificity.c << ","
            << selector.Specificity.d;
        EXPECT_EQ(selector.IsDynamic != 0, c.dynamic) << c.input;
    }
}

// An earlier component outweighs any amount in later ones, so a single id beats nine classes with
// nine tags. AddSpecificity adds component by component into its first argument.
TEST(CssSelectorTest, CompareSpecificityOrdersComponentsFirstToLast) {
    EXPECT_GT(CompareSpecificity({0, 1, 0, 0}, {0, 0, 9, 9}), 0);
    EXPECT_LT(CompareSpecificity({0, 0, 1, 0}, {0, 0, 1, 3}), 0);
    EXPECT_EQ(CompareSpecificity({0, 2, 3, 4}, {0, 2, 3, 4}), 0);
    TGlimmetSpecificity total{0, 1, 2, 3};
    AddSpecificity(total, {1, 1, 1, 1});
    EXPECT_EQ(CompareSpecificity(total, {1, 2, 3, 4}), 0);
}

TEST(CssSelectorTest, SortIsStableByOrderWithinEqualSpecificity) {
    // Orders are written out of source position so that ties must be broken by Order.
    auto list = Parse("#a, b, .c, d, .e, *, f, #g, .h");
    // Among the tags, b has 5, d has 1 and f has 4, which gives d, f, b. The "*" has the highest
    // Order, 8, but still sorts first because specificity is compared before Order.
    const int32_t orders[] = {0, 5, 2, 1, 3, 8, 4, 6, 7};
    for (size_t i = 0; i < list->size(); ++i) {
        (*list)[i]->Order = orders[i];
        (*list)[i]->CalcSpecificity();
    }
    SortCssSelectors(*list);
    EXPECT_EQ(DumpList(*list), "*, d, f, b, *.c, *.e, *.h, *#a, *#g");
    TGlimmetCssSelectorList empty;
    SortCssSelectors(empty);
    EXPECT_TRUE(empty.empty());
}

// Lists past the insertion sort's limit, sorted both as the sheet's owning list and as
// candidates, against a stable sort by specificity then Order.
TEST(CssSelectorTest, LongListsSortAsAStableSortBySpecificityThenOrder) {
    struct TCase {
        const char* what;
        bool ascendingOrders;  // the sheet's own numbering
        int32_t bigComponent;  // a component that does not fit a byte, or 0
        bool everyComponent = false;  // all four components vary, up to a byte's largest
    };
    const TCase cases[] = {
        {"orders ascending", true, 0},
        {"orders out of place", false, 0},
        {"a component past a byte", true, 300},
        {"a negative component", true, -1},
        {"every component varies", true, 0, true},
    };
    for (const TCase& c : cases) {
        // With i from 0 to 59 the default pattern below yields just 8 different specificities:
        // four values of c, each with b 0 or 1, while d follows the parity of c.
        constexpr int32_t kCount = 60;
        TGlimmetCssSelectorList owned;
        for (int32_t i = 0; i < kCount; ++i) {
            auto& selector = owned.emplace_back(std::make_unique<TGlimmetCssSelector>());
            // Few distinct specificities, so that most keys tie on them; equal Orders in
            // pairs, so that the place must break ties too.
            selector->Specificity = {0, i % 3 == 0 ? 1 : 0, (i * 7) % 4, i % 2};
            if (c.everyComponent) selector->Specificity = {i % 2, (i * 37) % 256, 255 - i % 3, (i * 101) % 256};
            // Ascending orders run 0, 0, 1, 1 up to 29, 29; the other form falls from 30 to 0,
            // against the list's own sequence.
            selector->Order = c.ascendingOrders ? i / 2 : (kCount - i) / 2;
        }
        // Changes index 30, whose b is 1 in these cases. With c = -1 it must come first among the
        // selectors with b = 1; cut down to a byte, -1 would read as 255 and put it last.
        if (c.bigComponent != 0) owned[kCount / 2]->Specificity.c = c.bigComponent;
        std::vector<TGlimmetCssSelector*> expected;
        // Raw pointers identify the selectors. Sorting the owning list moves the owners and not
        // the selectors, so these stay valid for both comparisons.
        for (const auto& selector : owned) expected.push_back(selector.get());
        std::stable_sort(expected.begin(), expected.end(), [](const auto* x, const auto* y) {
            const int32_t by = CompareSpecificity(x->Specificity, y->Specificity);
            return by != 0 ? by < 0 : x->Order < y->Order;
        });
        std::vector<TGlimmetCssSelector*> candidates;
        // Must be filled before owned is sorted below, so that the candidates start from the
        // unsorted sequence.
        for (const auto& selector : owned) candidates.push_back(selector.get());
        SortCssSelectors(candidates);
        EXPECT_EQ(candidates, expected) << c.what;
        SortCssSelectors(owned);
        std::vector<TGlimmetCssSelector*> sorted;
        for (const auto& selector : owned) sorted.push_back(selector.get());
        EXPECT_EQ(sorted, expected) << c.what;
    }
}

// The search starts at the rightmost compound, "b.c", and follows Left to find "::before". Leaving
// out the name matches any part of that kind, and "BEFORE" shows that a pseudo-element's name is
// matched without regard to case.
TEST(CssSelectorTest, HasPartKindSearchesTheChainButNotArguments) {
    const auto both = Parse("a::before > b.c");
    const TGlimmetCssSelector& selector = *(*both)[0];
    EXPECT_TRUE(HasPartKind(selector, TGlimmetSelectorKind::PseudoElement));
    EXPECT_TRUE(HasPartKind(selector, TGlimmetSelectorKind::PseudoElement, "BEFORE"));
    EXPECT_FALSE(HasPartKind(selector, TGlimmetSelectorKind::PseudoElement, "after"));
    EXPECT_TRUE(HasPartKind(selector, TGlimmetSelectorKind::Class, "c"));
    const auto argument = Parse(":not(.x) y");
    // The ".x" belongs to the argument list of ":not", so no class is found, while the ":not" part
    // itself is in the chain.
    EXPECT_FALSE(HasPartKind(*(*argument)[0], TGlimmetSelectorKind::Class));
    EXPECT_TRUE(HasPartKind(*(*argument)[0], TGlimmetSelectorKind::PseudoClass, "not"));
}

TEST(CssSelectorTest, EndTokenStandsForEveryIndexOutsideTheList) {
    const TGlimmetCssTokenList tokens = ParseCssComponentValues("a", kCssBuildComponentValues);
    EXPECT_EQ(CssTokenAtOrEnd(tokens, 0).TokenType, kCssIdent);
    EXPECT_EQ(CssTokenAtOrEnd(tokens, 1).TokenType, kCssEndOfInput);
    EXPECT_EQ(CssTokenAtOrEnd(tokens, -1).TokenType, kCssEndOfInput);
    // Compares addresses: different lists share a single end token. The second list is a
    // temporary, so the token can't be stored inside the list passed in.
    EXPECT_EQ(&CssTokenAtOrEnd(tokens, 5), &CssTokenAtOrEnd({}, 0));
}

// Guards against work that recurses once per link, which a chain of 100001 compounds could turn
// into a stack overflow.
TEST(CssSelectorTest, HundredThousandCompoundsParseSortAndFree) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += i % 2 ? "a > " : ".b ";
    text += "c";
    auto list = Parse(text);
    ASSERT_EQ(list->size(), 1u);
    (*list)[0]->CalcSpecificity();
    // Even steps add ".b " and odd steps "a > ", 50000 of each, and the final "c" makes the tag
    // count 50001.
    EXPECT_EQ(CompareSpecificity((*list)[0]->Specificity, {0, 0, 50000, 50001}), 0);
    SortCssSelectors(*list);
    // Frees the chain here explicitly, since each compound is owned through the Left of the one
    // after it and destruction has to cope with the full length.
    list.reset();
}

}  // namespace
}  // namespace quenvail::html
