// Declared style: the value records, the store rule for importance and order,
// merging, the declaration entry points, and var() substitution with its bounds on chains
// of fake elements.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "html/css/Glimmet.Style.h"
#include "html/css/tests/StyleFakeElement.h"

namespace quenvail::html {
namespace {

using styletest::FakeElement;
using styletest::TokensText;

// Exercises declared style in three stages: storing and merging values, reading declaration text
// into token lists, and replacing var() references. The storing tests give a TGlimmetStyle values
// whose keyword or number serves as a tag, then read back which value, order and flags survived.
// The var() tests link FakeElement objects by parent pointer, declare custom properties on them
// and call ResolveVariables on the element under test, which rewrites that element's own values.
// Declarations therefore have to be in place on the whole chain before the resolving call.
int32_t Id(const char* name) { return GetStringId(name); }

// ---- the store rule ----

struct StoreCase {
    // Printed on failure, since every row runs through the same assertions.
    const char* name;
    bool firstImportant;
    int32_t firstOrder;
    bool secondImportant;
    int32_t secondOrder;
    // Doubles as the expected keyword, because the test stores the first value as keyword 1 and
    // the second as keyword 2.
    int32_t winner;  // 1 or 2
};

// Importance is compared first and order only between equals: an unimportant newcomer of order 2
// loses to an important value of order 1, while with equal importance the newcomer needs an order
// at least as high as the stored one.
const StoreCase kStoreCases[] = {
    {"later wins", false, 1, false, 2, 2},
    {"tie goes to the newcomer", false, 2, false, 2, 2},
    {"earlier newcomer loses", false, 3, false, 2, 1},
    {"important kept against a later unimportant", true, 1, false, 2, 1},
    {"important kept against an earlier unimportant", true, 3, false, 2, 1},
    {"later important beats unimportant", false, 1, true, 2, 2},
    {"earlier important beats unimportant", false, 3, true, 2, 2},
    {"important against important: later wins", true, 1, true, 2, 2},
    {"important against important: earlier loses", true, 3, true, 2, 1},
    {"important tie goes to the newcomer", true, 2, true, 2, 2},
};

TEST(StyleStoreTest, StoreRuleTable) {
    for (const StoreCase& c : kStoreCases) {
        TGlimmetStyle style;
        // AddValue takes its order from the caller, so a row can present a newcomer that is
        // earlier than the value already stored.
        style.AddValue(psid_color, MakeKeywordValue(1, c.firstImportant), c.firstOrder);
        style.AddValue(psid_color, MakeKeywordValue(2, c.secondImportant), c.secondOrder);
        const TGlimmetPropertyValue& v = style.GetProperty(psid_color);
        EXPECT_EQ(v.Keyword, c.winner) << c.name;
        // The order has to stay with the winning value. In "earlier newcomer loses" it remains 3;
        // if the loser's 2 were written over it, a later comparison would go wrong.
        EXPECT_EQ(v.Order, c.winner == 1 ? c.firstOrder : c.secondOrder) << c.name;
    }
}

// StoreValue raises Counter and stamps the value with the result, so a new style hands out 1 and
// then 2. A nonzero FixedOrder is used as the stamp instead and leaves Counter alone.
TEST(StyleStoreTest, StoreValueTakesConsecutiveOrdersUnlessFixed) {
    TGlimmetStyle style;
    style.StoreValue(psid_width, MakeKeywordValue(0, false));
    style.StoreValue(psid_height, MakeKeywordValue(0, false));
    EXPECT_EQ(style.GetProperty(psid_width).Order, 1);
    EXPECT_EQ(style.GetProperty(psid_height).Order, 2);
    EXPECT_EQ(style.Counter, 2);
    // Order 1 equals the order width already has, so the next store to width is a tie, and top
    // receives 1 although Counter stands at 2.
    style.FixedOrder = 1;
    style.StoreValue(psid_width, MakeKeywordValue(7, false));
    style.StoreValue(psid_top, MakeKeywordValue(7, false));
    EXPECT_EQ(style.Counter, 2);
    EXPECT_EQ(style.GetProperty(psid_width).Keyword, 7);  // a tie goes to the newcomer
    EXPECT_EQ(style.GetProperty(psid_top).Order, 1);
}

// The flags say that a var() or deferred value was offered to the style, not that one is still
// held; a set flag is no proof that a search will find such a value.
TEST(StyleStoreTest, FlagsAreSetAlsoWhenTheValueIsDropped) {
    TGlimmetStyle style;
    // Important, so that the unimportant newcomer loses in spite of its higher order, 6 against 5.
    style.AddValue(psid_width, MakeKeywordValue(0, true), 5);
    TGlimmetPropertyValue v = MakeTokensValue({}, false, true);
    v.Deferred = true;
    style.AddValue(psid_width, std::move(v), 6);
    EXPECT_EQ(style.GetProperty(psid_width).Kind, TGlimmetValueKind::Keyword);
    EXPECT_TRUE(style.HasVarValues);
    EXPECT_TRUE(style.HasDeferredValues);
    // Clear has to reset the flags and Counter along with the values, or a reused style would
    // start with old marks and continue the old numbering.
    style.Clear();
    EXPECT_FALSE(style.HasVarValues);
    EXPECT_FALSE(style.HasDeferredValues);
    EXPECT_EQ(style.Counter, 0);
    EXPECT_TRUE(style.Values.empty());
}

// A lookup that finds nothing still returns a value, of kind Empty, so callers test Kind; a
// negative id is answered the same way.
TEST(StyleStoreTest, GetPropertyOfAnUndeclaredIdIsEmpty) {
    TGlimmetStyle style;
    EXPECT_EQ(style.GetProperty(psid_color).Kind, TGlimmetValueKind::Empty);
    EXPECT_EQ(style.GetProperty(-5).Kind, TGlimmetValueKind::Empty);
}

TEST(StyleStoreTest, CombineOffsetsOrdersByCounter) {
    TGlimmetStyle target, other;
    // Five different custom names bring Counter to 5 without touching the three properties that
    // are merged afterwards.
    for (int i = 0; i < 5; ++i) target.StoreValue(Id(("--t" + std::to_string(i)).c_str()), MakeKeywordValue(i, false));
    other.StoreValue(psid_width, MakeKeywordValue(1, false));
    other.StoreValue(psid_height, MakeKeywordValue(2, false));
    other.StoreValue(psid_top, MakeKeywordValue(3, false));
    ASSERT_EQ(target.Counter, 5);
    ASSERT_EQ(other.Counter, 3);
    // Each incoming order is raised by the target's Counter as it was before the merge: 1, 2 and 3
    // become 5+1, 5+2 and 5+3. Counter then grows by the other style's 3 to 8, which keeps later
    // stores behind the merged values.
    target.Combine(other);
    EXPECT_EQ(target.GetProperty(psid_width).Order, 6);
    EXPECT_EQ(target.GetProperty(psid_height).Order, 7);
    EXPECT_EQ(target.GetProperty(psid_top).Order, 8);
    EXPECT_EQ(target.Counter, 8);
    // The merged values come after the ones present, and keep their lists apart.
    target.StoreValue(psid_width, MakeKeywordValue(9, false));
    EXPECT_EQ(target.GetProperty(psid_width).Order, 9);
    // The merge and the later store to width leave the source style as it was.
    EXPECT_EQ(other.GetProperty(psid_width).Keyword, 1);
}

TEST(StyleStoreTest, CombineKeepsImportanceAndCopiesLists) {
    TGlimmetStyle target, other;
    // Important, so the merge must leave it in place although the incoming color is given a later
    // order.
    target.StoreValue(psid_color, MakeKeywordValue(1, true));
    TGlimmetCssTokenList tokens = ParseCssComponentValues("a b", kCssBuildComponentValues);
    other.StoreValue(psid_color, MakeKeywordValue(2, false));
    other.StoreValue(Id("--x"), MakeTokensValue(std::move(tokens), false, false));
    target.Combine(other);
    EXPECT_EQ(target.GetProperty(psid_color).Keyword, 1);
    const auto* mine = target.GetProperty(Id("--x")).Tokens.get();
    const auto* theirs = other.GetProperty(Id("--x")).Tokens.get();
    ASSERT_NE(mine, nullptr);
    // Different addresses show that the token list was copied; with a shared list, substitution in
    // one style would alter the other.
    EXPECT_NE(mine, theirs);
    // The list was parsed without kCssRemoveWhitespace, so a white space token stands between a
    // and b, and TokensText writes a separator on either side of it: three spaces in all.
    EXPECT_EQ(TokensText(target.GetProperty(Id("--x"))), "a   b");
}

// A value that loses is not copied, yet marks the target as storing it would; a style
// merged from others passes on the marks of the values that lost inside it.
TEST(StyleStoreTest, LosingValuesStillMarkTheTarget) {
    TGlimmetStyle target, other;
    target.StoreValue(psid_width, MakeKeywordValue(1, true));
    TGlimmetPropertyValue var = MakeTokensValue(ParseCssComponentValues("var(--a)", kCssBuildComponentValues), false, true);
    other.StoreValue(psid_width, std::move(var));
    target.Combine(other);
    EXPECT_EQ(target.GetProperty(psid_width).Kind, TGlimmetValueKind::Keyword);
    EXPECT_TRUE(target.HasVarValues);
    // Counter still advances by the other style's 1, although its only value lost.
    EXPECT_EQ(target.Counter, 2);

    TGlimmetStyle merged, plain;
    merged.Combine(other);
    merged.StoreValue(psid_width, MakeKeywordValue(2, false));  // the var value loses inside
    plain.Combine(merged);
    // Combine marks the target from the values it is offered, and merged now offers only the
    // keyword for width, so the var() value that lost earlier goes unnoticed.
    EXPECT_FALSE(plain.HasVarValues);
    TGlimmetStyle kept;
    // CombineMerged also takes over the flags of the source style itself, which are the only trace
    // left of the value that lost inside it.
    kept.CombineMerged(merged);
    EXPECT_TRUE(kept.HasVarValues);
    EXPECT_EQ(kept.GetProperty(psid_width).Keyword, 2);
    EXPECT_EQ(kept.GetProperty(psid_width).Order, 2);
}

TEST(StyleStoreTest, CopyPropertyValueOwnsItsLists) {
    TGlimmetPropertyValue list = MakeIntListValue({1, 2, 3}, true);
    list.Order = 4;
    const TGlimmetPropertyValue copy = CopyPropertyValue(list);
    ASSERT_NE(copy.IntList, nullptr);
    EXPECT_NE(copy.IntList.get(), list.IntList.get());
    EXPECT_EQ(std::vector<int32_t>(copy.IntList->begin(), copy.IntList->end()), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(copy.Important);
    EXPECT_EQ(copy.Order, 4);
    // Runs after the copy was taken: the two lists are separate, so releasing the source's list
    // and nulling its pointer leaves the copy's list alone.
    FreeValueLists(list);
    EXPECT_EQ(list.IntList, nullptr);
}

// Values' texts: none takes no storage, a copy is deep, a move takes the text whole and
// leaves none behind.
TEST(StyleStoreTest, ValueTextsCopyDeepAndMoveWhole) {
    // The length matters for the move check below: characters stored inside the object would
    // change address with it, whereas a separate buffer can be handed over with its address
    // unchanged.
    const std::string longText = "a text longer than the room a string holds inline";
    TGlimmetPropertyValue value = MakeTextValue(longText, false);
    const TGlimmetPropertyValue copy = CopyPropertyValue(value);
    EXPECT_EQ(copy.Text, longText);
    EXPECT_NE(copy.Text.view().data(), value.Text.view().data());
    // Taken before the move, because afterwards the source has no text whose address could be
    // compared.
    const char* const storage = value.Text.view().data();
    TGlimmetPropertyValue moved = std::move(value);
    EXPECT_EQ(moved.Text.view().data(), storage);
    EXPECT_TRUE(value.Text.empty());  // NOLINT(bugprone-use-after-move): moved-from values hold no text
    EXPECT_EQ(value.Text.size(), 0u);
    // A value that was moved from must still accept a new text.
    value = std::move(moved);
    EXPECT_EQ(value.Text, longText);
    value.Text = value.Text;  // NOLINT(misc-redundant-expression): assigning a text to itself keeps it
    EXPECT_EQ(value.Text, longText);
    value.Text = "short";
    EXPECT_EQ(value.Text, "short");
    value.Text = std::string();
    EXPECT_TRUE(value.Text.empty());
    EXPECT_TRUE(MakeTextValue("", false).Text.empty());
}

// The map finds each id it holds and no other, while it scans and once it indexes, also
// among ids that share their low bits; cleared, it holds none; assigned, what the other holds.
TEST(StyleStoreTest, PropertyMapFindsExactlyTheIdsItHolds) {
    for (const int32_t count : {1, 5, 16, 17, 40}) {
        SCOPED_TRACE(count);
        // Ids 64 apart share their low bits; those between them share them with none held.
        const auto heldId = [](int32_t i) { return 3 + 64 * i; };
        TGlimmetPropertyMap map;
        for (int32_t i = 0; i < count; ++i) map.emplace(heldId(i), MakeNumberValue(static_cast<float>(i), false));
        // A second emplace for a held id reports false and keeps the first value; the loop below
        // still expects number 0 there, not -1.
        EXPECT_FALSE(map.emplace(heldId(0), MakeNumberValue(-1, false)).second);
        TGlimmetPropertyMap copy;
        copy.assign(map);
        for (const TGlimmetPropertyMap* held : {&map, &copy}) {
            ASSERT_EQ(held->size(), static_cast<size_t>(count));
            // Runs three steps past the held ids. With a count of 5 it also asks for 323, 387 and
            // 451, which agree with held ids in their low six bits and must still be missed.
            for (int32_t i = 0; i < count + 3; ++i) {
                const auto found = held->find(heldId(i));
                if (i < count) {
                    ASSERT_NE(found, held->end());
                    EXPECT_EQ(found->second.Number, static_cast<float>(i));
                } else {
                    EXPECT_EQ(found, held->end());
                }
                EXPECT_EQ(held->find(heldId(i) + 1), held->end());
            }
        }
        map.clear();
        EXPECT_EQ(map.find(heldId(0)), map.end());
        // One id comes back after the clear while id 3 stays out, so a leftover index entry from
        // before the clear would show up as a false hit.
        map.emplace(heldId(1), MakeNumberValue(7, false));
        EXPECT_EQ(map.find(heldId(0)), map.end());
        EXPECT_NE(map.find(heldId(1)), map.end());
    }
}

// The -webkit-, -moz- and -ms- prefixes are cut off, so those spellings share one property name;
// -o- is not among them and the name stays whole.
TEST(StyleStoreTest, NormalizePropertyName) {
    EXPECT_EQ(NormalizePropertyName("-webkit-user-select"), "user-select");
    EXPECT_EQ(NormalizePropertyName("-moz-user-select"), "user-select");
    EXPECT_EQ(NormalizePropertyName("-ms-user-select"), "user-select");
    EXPECT_EQ(NormalizePropertyName("-o-user-select"), "-o-user-select");
}

// ---- declarations and custom properties ----

TEST(StyleStoreTest, CustomPropertiesKeepCaseAndLoseWhiteSpaceAtEveryDepth) {
    TGlimmetStyle style;
    // Beside the ordinary name the text holds an empty value, a bare "--" that is no custom
    // property name, and a value with a closing parenthesis that was never opened.
    style.AddDeclarations("--Name: a  f( b , [ c ] ) ; --e:;--:x; --bad: a ) b", "base/");
    const TGlimmetPropertyValue& v = style.GetProperty(InternString("--Name"));
    ASSERT_EQ(v.Kind, TGlimmetValueKind::Tokens);
    EXPECT_EQ(CssTokensToText(*v.Tokens, 0, -1, false), "af(b,[c])");
    // Text of a token value carries the base URL given with the declarations, so that a url() in
    // it can later be related to the place it was declared.
    EXPECT_EQ(v.Text, "base/");
    EXPECT_FALSE(v.HoldsVar);
    EXPECT_EQ(style.GetProperty(InternString("--name")).Kind, TGlimmetValueKind::Empty);
    const TGlimmetPropertyValue& empty = style.GetProperty(Id("--e"));
    // A declared but empty value is kind Tokens with an empty list, unlike the kind Empty of an
    // undeclared one; var() relies on the difference, as the former substitutes nothing and the
    // latter calls for the fallback.
    ASSERT_EQ(empty.Kind, TGlimmetValueKind::Tokens);
    EXPECT_TRUE(empty.Tokens->empty());
    EXPECT_EQ(style.GetProperty(Id("--")).Kind, TGlimmetValueKind::Empty);
    // The unmatched parenthesis drops the whole declaration; the part before it is not kept.
    EXPECT_EQ(style.GetProperty(Id("--bad")).Kind, TGlimmetValueKind::Empty);
}

// A value with var() cannot be parsed before substitution, so its tokens are kept under width.
// Property and function names match in any case, but the tokens keep their spelling, and
// !important moves out of the list into the flag.
TEST(StyleStoreTest, VarValuesAreStoredUnparsedUnderTheirOwnId) {
    TGlimmetStyle style;
    style.AddDeclarations("WIDTH: VAR( --w ) !important", "u/");
    const TGlimmetPropertyValue& v = style.GetProperty(psid_width);
    ASSERT_EQ(v.Kind, TGlimmetValueKind::Tokens);
    EXPECT_TRUE(v.HoldsVar);
    EXPECT_TRUE(v.Important);
    EXPECT_EQ(v.Text, "u/");
    EXPECT_TRUE(style.HasVarValues);
    EXPECT_EQ(CssTokensToText(*v.Tokens, 0, -1, false), "VAR(--w)");
}

TEST(StyleStoreTest, AddPropertyRemovesWhiteSpace) {
    TGlimmetStyle style;
    style.AddProperty(Id("--p"), " x ( y ) ", "", false);
    EXPECT_EQ(TokensText(style.GetProperty(Id("--p"))), "x (y)");
}

// ContainsRelativeUnit looks at every depth and ignores what encloses the unit.
// ContainsRelativeMath needs the unit somewhere inside a math function: g(1rem) within MAX counts,
// while 1em beside calc(1px) or inside the unknown f does not.
TEST(StyleStoreTest, ContainsQueries) {
    auto values = [](const char* text) {
        return ParseCssComponentValues(text, kCssBuildComponentValues | kCssRemoveWhitespace);
    };
    EXPECT_TRUE(ContainsVarCall(values("a(b(VaR(--x)))")));
    EXPECT_FALSE(ContainsVarCall(values("variable(--x) var")));
    EXPECT_TRUE(ContainsRelativeUnit(values("f([1VMIN])")));
    EXPECT_FALSE(ContainsRelativeUnit(values("1px 2% 3")));
    EXPECT_TRUE(ContainsRelativeMath(values("calc(1px + (2em))")));
    EXPECT_TRUE(ContainsRelativeMath(values("f(MAX(1px, g(1rem)))")));
    EXPECT_FALSE(ContainsRelativeMath(values("1em calc(1px)")));
    EXPECT_FALSE(ContainsRelativeMath(values("f(1em)")));
    EXPECT_TRUE(ContainsCssUrl(values("f(url(a))")));
    EXPECT_TRUE(ContainsCssUrl(values("url(a)")));
    EXPECT_FALSE(ContainsCssUrl(values("src(\"a\")")));
}

TEST(StyleStoreTest, FindDeferredValuePutsVarBeforeRelativeMath) {
    using enum TGlimmetDeferredValue;
    struct TCase {
        const char* text;
        // False stands for metrics being available, in which case relative math is not reported; a
        // var() is reported either way.
        bool relativeMath;
        TGlimmetDeferredValue expected;
    };
    const TCase cases[] = {
        {"calc(1em + 1px) var(--x)", true, VarCall},  // a var() after the math still wins
        {"f(calc(2em), g(VAR(--x)))", true, VarCall},
        {"var(--x)", false, VarCall},
        {"f(MIN(1px, g(1rem)))", true, RelativeMath},
        {"f(MIN(1px, g(1rem)))", false, None},  // the metrics are at hand: nothing to wait for
        {"1em calc(1px) f(1vw)", true, None},
        {"variable(--x) 2em", true, None},
    };
    for (const TCase& c : cases) {
        const TGlimmetCssTokenList values =
            ParseCssComponentValues(c.text, kCssBuildComponentValues | kCssRemoveWhitespace);
        EXPECT_EQ(FindDeferredValue(values, c.relativeMath), c.expected) << c.text << " " << c.relativeMath;
    }
}

// ---- var() substitution ----

TEST(StyleStoreTest, VarResolvesFromTheElementAndItsAncestors) {
    // The nearest declaration wins: --b comes from middle as blue, not from root as red, while --a
    // is found only at root. References inside f() are replaced in the same way as those outside.
    FakeElement root, middle(&root), leaf(&middle);
    root.style.AddDeclarations("--a: 1px 2px; --b: red", "");
    middle.style.AddDeclarations("--b: blue", "");
    leaf.style.AddDeclarations("--r: var(--a) var(--b) f(var(--a))", "");
    leaf.style.ResolveVariables(&leaf);
    const TGlimmetPropertyValue& v = leaf.style.GetProperty(Id("--r"));
    EXPECT_EQ(TokensText(v), "1px 2px blue f(1px 2px)");
    // HoldsVar is cleared once no reference is left, which marks the value as ready for use.
    EXPECT_FALSE(v.HoldsVar);
}

// The fallback applies only when the name is not found. An empty --x is found, so "a var(--x) b"
// becomes "a b"; "var(--w,)" has an empty fallback and gives nothing, which still counts as
// resolved.
TEST(StyleStoreTest, VarFallbacksAndEmptyValues) {
    FakeElement root, leaf(&root);
    root.style.AddDeclarations("--x:;--y: 3", "");
    leaf.style.AddDeclarations(
        "--f: var(--w, 10px); --g: a var(--x) b; --h: var(--w,); --i: var(--w, var(--y)); --j: var(--w)", "");
    leaf.style.ResolveVariables(&leaf);
    EXPECT_EQ(TokensText(leaf.style.GetProperty(Id("--f"))), "10px");
    EXPECT_EQ(TokensText(leaf.style.GetProperty(Id("--g"))), "a b");
    EXPECT_EQ(TokensText(leaf.style.GetProperty(Id("--h"))), "");
    EXPECT_EQ(TokensText(leaf.style.GetProperty(Id("--i"))), "3");
    // No --w and no fallback: the reference stays, the value stays unresolved.
    const TGlimmetPropertyValue& j = leaf.style.GetProperty(Id("--j"));
    EXPECT_EQ(TokensText(j), "var(--w)");
    EXPECT_TRUE(j.HoldsVar);
}

TEST(StyleStoreTest, VarCyclesLeaveTheValueUnresolved) {
    FakeElement e;
    // Holds a cycle of two names, a property that refers to itself, and --r, which is outside the
    // cycle but leads into it.
    e.style.AddDeclarations("--a: var(--b); --b: var(--a); --r: x var(--a); --s: var(--s)", "");
    e.style.ResolveVariables(&e);
    for (const char* name : {"--a", "--b", "--r", "--s"}) {
        const TGlimmetPropertyValue& v = e.style.GetProperty(Id(name));
        EXPECT_TRUE(v.HoldsVar) << name;
        EXPECT_EQ(v.Kind, TGlimmetValueKind::Tokens) << name;
    }
    // Failure further down leaves the reference in the outer list as written; no partly expanded
    // text of --a appears in --r.
    EXPECT_EQ(TokensText(e.style.GetProperty(Id("--r"))), "x var(--a)");
}

// A first argument that is no custom property name, or a name followed by something other than a
// comma, ends the scan of that list. So var(--v) after var(-x) stays, although --v is declared.
TEST(StyleStoreTest, InvalidVarArgumentsStopTheScan) {
    FakeElement e;
    e.style.AddDeclarations("--v: 1; --a: var(-x) var(--v); --b: var(--v 1); --c: var(--, 1); --d: f(var(x)) var(--v)",
                            "");
    e.style.ResolveVariables(&e);
    EXPECT_EQ(TokensText(e.style.GetProperty(Id("--a"))), "var(-x) var(--v)");
    // A name has to be followed by a comma or the end, so the stray 1 makes the reference invalid.
    EXPECT_EQ(TokensText(e.style.GetProperty(Id("--b"))), "var(--v 1)");
    EXPECT_EQ(TokensText(e.style.GetProperty(Id("--c"))), "var(-- , 1)");
    // A reference that stays inside a function does not stop the scan of the outer list.
    EXPECT_EQ(TokensText(e.style.GetProperty(Id("--d"))), "f(var(x)) 1");
}

TEST(StyleStoreTest, ResolvedValuesKeepTheirOrder) {
    FakeElement e;
    e.style.AddDeclarations("--v: 1; --a: var(--v) !important; --b: 2", "");
    // Copied as a number before resolving, since ResolveVariables replaces the value it is read
    // from.
    const int32_t order = e.style.GetProperty(Id("--a")).Order;
    e.style.ResolveVariables(&e);
    // The resolved value goes back under its old order, 2. A fresh order would be 4, which would
    // put it behind --b and change later contests over the same property.
    EXPECT_EQ(e.style.GetProperty(Id("--a")).Order, order);
    EXPECT_TRUE(e.style.GetProperty(Id("--a")).Important);
    // A FixedOrder left set would stamp later stores with that one order instead of counting on
    // from 3.
    EXPECT_EQ(e.style.FixedOrder, 0);
    EXPECT_EQ(e.style.Counter, 3);
}

// A relative url() belongs to the place where it was written, so --r takes over "root/" along with
// the tokens of --img. Substituting --plain brings in no url(), and --s keeps "leaf/".
TEST(StyleStoreTest, UrlValuesTakeTheBaseUrlOfTheirCustomProperty) {
    FakeElement root, leaf(&root);
    root.style.AddDeclarations("--img: url(a.png); --plain: 1", "root/");
    leaf.style.AddDeclarations("--r: var(--plain) var(--img); --s: var(--plain)", "leaf/");
    leaf.style.ResolveVariables(&leaf);
    EXPECT_EQ(leaf.style.GetProperty(Id("--r")).Text, "root/");
    EXPECT_EQ(leaf.style.GetProperty(Id("--s")).Text, "leaf/");
}

// The depth that counts is that of the reference plus that of the value put in its place: 0 + 200
// passes for --ok, 100 + 200 does not for --no, though each part would pass by itself.
TEST(StyleStoreTest, NestingDepthIsBounded) {
    FakeElement root, leaf(&root);
    const std::string deep = std::string(200, '(') + "x" + std::string(200, ')');
    root.style.AddDeclarations("--deep: " + deep, "");
    leaf.style.AddDeclarations("--ok: var(--deep); --no: " + std::string(100, '[') + "var(--deep)" +
                                   std::string(100, ']'),
                               "");
    leaf.style.ResolveVariables(&leaf);
    EXPECT_FALSE(leaf.style.GetProperty(Id("--ok")).HoldsVar);
    EXPECT_TRUE(leaf.style.GetProperty(Id("--no")).HoldsVar);
}

TEST(StyleStoreTest, AtMost256NamesAreExpandedAtOnce) {
    // Builds --c0: var(--c1) and so on up to --cn: end, so that reaching "end" needs every name on
    // the way to be open at once.
    auto chain = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "--c" + std::to_string(i) + ": var(--c" + std::to_string(i + 1) + ");";
        text += "--c" + std::to_string(n) + ": end;";
        return text;
    };
    // 254 and 255 lie on either side of the limit, and 300 is well beyond it.
    for (const int n : {254, 255, 300}) {
        FakeElement root, leaf(&root);
        root.style.AddDeclarations(chain(n), "");
        leaf.style.AddDeclarations("--r: var(--c0)", "");
        leaf.style.ResolveVariables(&leaf);
        // The stack holds --r and then --c0 ... --c(n-1) before --cn is looked up.
        const bool resolved = n + 1 <= 255;
        EXPECT_EQ(TokensText(leaf.style.GetProperty(Id("--r"))), resolved ? "end" : "var(--c0)") << n;
    }
}

// The shared budget: a thousand custom properties that each expand towards the limit.
// With a budget per property they would substitute about 65 million component values.
TEST(StyleStoreTest, OneVarBudgetCoversTheWholeElement) {
    FakeElement root, leaf(&root);
    std::string big = "--big:";
    for (int i = 0; i < 16000; ++i) big += " x";
    root.style.AddDeclarations(big, "");
    std::string text;
    // One property asks for 4 times 16000, or 64000 component values, just under the budget; a
    // second one cannot fit even its first reference into the 1536 that remain.
    for (int i = 0; i < 1000; ++i) text += "--p" + std::to_string(i) + ": var(--big) var(--big) var(--big) var(--big);";
    leaf.style.AddDeclarations(text, "");
    // The return value counts the component values put in for the whole element, and the failed
    // properties add nothing to it.
    const int64_t substituted = leaf.style.ResolveVariables(&leaf);
    EXPECT_LE(substituted, kVarBudget);
    EXPECT_EQ(substituted, 64000);
    int resolved = 0, unresolved = 0;
    for (int i = 0; i < 1000; ++i) {
        const TGlimmetPropertyValue& v = leaf.style.GetProperty(Id(("--p" + std::to_string(i)).c_str()));
        (v.HoldsVar ? unresolved : resolved) += 1;
    }
    // Declaration order decides: the first property takes 64000 of the 65536.
    EXPECT_EQ(resolved, 1);
    EXPECT_EQ(unresolved, 999);
    EXPECT_FALSE(leaf.style.GetProperty(Id("--p0")).HoldsVar);
    EXPECT_EQ(leaf.style.GetProperty(Id("--p0")).Tokens->size(), 64000u);
    // A failed substitution leaves what was substituted before it in the list.
    EXPECT_EQ(leaf.style.GetProperty(Id("--p1")).Tokens->size(), 4u);
}

// Works from text to text and does not split declarations, so the semicolon and what follows pass
// through. The fallback keeps its own spaces: the one before var() and the one after the comma
// both remain in "fill:  blue ". Without an element the text comes back unchanged.
TEST(StyleStoreTest, SubstituteCssVariablesKeepsWhiteSpace) {
    FakeElement root, leaf(&root);
    root.style.AddDeclarations("--c: red", "");
    EXPECT_EQ(SubstituteCssVariables("fill: var(--c) ; x", &leaf), "fill: red ; x");
    EXPECT_EQ(SubstituteCssVariables("fill: VAR(--c)", &leaf), "fill: red");
    EXPECT_EQ(SubstituteCssVariables("fill: var(--d, blue )", &leaf), "fill:  blue ");
    EXPECT_EQ(SubstituteCssVariables("no references", &leaf), "no references");
    EXPECT_EQ(SubstituteCssVariables("var(--c)", nullptr), "var(--c)");
}

// The resumed scan gives what a scan from the start gives, on random lists of references.
TEST(StyleStoreTest, ResumedScanMatchesScanFromTheStart) {
    // The fixed seed makes every run produce the same lists, so a failure can be repeated.
    std::mt19937 random(52);
    // Some pieces open or close brackets without a partner, and every piece is followed by a space
    // so that neighbours do not join into one token.
    const char* pieces[] = {"var(--a)", "var(--b)", "var(--u)", "var(--u,", "f(", "[", ")", "]", "x", "var(--e)",
                            "var(--c)", "var(x)", "1px", ",", "var(--a,var(--b))"};
    FakeElement root, leaf(&root);
    // Covers the different outcomes: --b fails on the undeclared --u, --a fails through --b, --c
    // refers to itself, and --e is empty.
    root.style.AddDeclarations("--a: 1 var(--b); --b: f(2) var(--u) 3; --c: var(--c); --e:", "");
    int total = 0, failed = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i) text += std::string(pieces[random() % std::size(pieces)]) + " ";
        TGlimmetCssTokenList a = ParseCssComponentValues(text, kCssBuildComponentValues | kCssRemoveWhitespace);
        TGlimmetCssTokenList b;
        // Substitution edits the list in place, so the two scans need separate copies.
        CloneCssTokens(a, b);
        TVarSubstState sa, sb;
        // Each stack starts with the id of the property being resolved. None of the pieces refers
        // to width, so this entry causes no cycle.
        std::vector<int32_t> stackA{psid_width}, stackB{psid_width};
        // Kept across the calls on list a, so each call can go on from where the last one stopped.
        std::vector<size_t> resume;
        int stepsA = 0, stepsB = 0;
        while (SubstituteVarReference(a, &leaf, stackA, 0, sa, resume)) ++stepsA;
        for (;;) {
            // A new, empty position for every call makes the scan of list b begin at the start
            // each time.
            std::vector<size_t> fresh;
            if (!SubstituteVarReference(b, &leaf, stackB, 0, sb, fresh)) break;
            ++stepsB;
        }
        EXPECT_EQ(CssTokensToText(a, 0, -1, true), CssTokensToText(b, 0, -1, true)) << text;
        EXPECT_EQ(stepsA, stepsB) << text;
        EXPECT_EQ(sa.Failed, sb.Failed) << text;
        // Equal budgets show that both ways also paid the same for their substitutions, which
        // matching text alone would not prove.
        EXPECT_EQ(sa.Budget, sb.Budget) << text;
        total += stepsA;
        failed += sa.Failed;
    }
    // Guards against an empty comparison: without enough substitutions and failures among the
    // random lists, the checks above would pass while showing little.
    EXPECT_GT(total, 1000);
    EXPECT_GT(failed, 50);
}

}  // namespace
}  // namespace quenvail::html
