// The element side of the cascade: cascade order over indexed and unindexed sheets, the
// generated ::before and ::after elements, recorded selectors replayed on a state change,
// media, counters through refreshes, the style attribute, hints and the declared-value
// getters.

#include <gtest/gtest.h>

#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/tests/StyledTree.h"

namespace quenvail::html {
namespace {

using testing::MakeStyledTree;
using testing::StyledTree;

// The CSS keyword green is 0,128,0 and not the full 255, so this constant has to match that.
const TGlimmetWebColor kRed = MakeWebColor(255, 0, 0, 255);
const TGlimmetWebColor kBlue = MakeWebColor(0, 0, 255, 255);
const TGlimmetWebColor kGreen = MakeWebColor(0, 128, 0, 255);

// Colours are compared as text so that a failed check prints two readable values.
std::string HexColorText(const TGlimmetWebColor& color) { return TGlimmetWebColor::ToHex(color); }

// The same rules run through an indexed and an unindexed sheet, and both must pick the same
// winner. The id rule wins over p.x and p although it is written first; with equal specificity the
// later rule wins, even when the two are filed under different kinds of selector.
TEST(HtmlTagCascadeTest, MoreSpecificThenLaterRulesWinInBothSheetKinds) {
    struct Case {
        const char* css;
        TGlimmetWebColor expected;
    };
    const Case cases[] = {
        {"p{color:red} p{color:blue}", kBlue},
        {"p{color:blue} p{color:red}", kRed},
        {"#t{color:blue} p.x{color:red} p{color:green}", kBlue},
        {"[title]{color:red} .x{color:blue}", kBlue},  // equal specificity in two index lists
        {".x{color:blue} [title]{color:red}", kRed},
        {".y{color:blue} .x{color:red}", kRed},        // two class lists: sheet order decides
        {".x{color:red} .y{color:blue}", kBlue},
        {"p{color:red !important} #t{color:blue}", kRed},
        {"*{color:green} .z{color:red}", kGreen},       // a class the element lacks
    };
    for (const bool indexed : {true, false}) {
        for (const Case& c : cases) {
            // The trace names the sheet text and its kind, since all cases fail on the same line.
            SCOPED_TRACE(std::string(c.css) + (indexed ? " indexed" : " unindexed"));
            auto styled = MakeStyledTree("<p id=t class='x y' title=a>text</p>", c.css, 16, indexed);
            EXPECT_EQ(HexColorText(styled->Css("t").color), HexColorText(c.expected));
        }
    }
}

// The factory is set through a free function and so outlives a single test. Each test installs it
// before its tree is built, and TearDown takes it away again so that the plain tests of this file
// run without it.
class PseudoElementTest : public ::testing::Test {
protected:
    void SetUp() override { SetPseudoElementFactory(testing::MakeGeneratedElement); }
    void TearDown() override { SetPseudoElementFactory(nullptr); }
};

// Follows generated elements from creation, through a more specific rule that suppresses one, to
// their removal by a sheet applied later.
TEST_F(PseudoElementTest, BeforeAndAfterAreMadeStyledAndRemovedByContentNone) {
    auto styled = MakeStyledTree(
        "<ul><li id=a>one</li><li id=b class=n>two</li></ul>",
        "li::before{content:'*';color:red} li::after{content:'!'} li.n::before{content:none}"
        " ::after{color:blue}");
    TGlimmetHtmlTag* a = styled->ById("a");
    // With false the getter answers null when there is no such element, as the check on b below
    // relies on.
    TGlimmetElement* before = a->GetBeforeElement(false);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->Parent(), a);
    EXPECT_EQ(HexColorText(before->Css().color), HexColorText(kRed));
    // The content value keeps its quotes, as the sheet wrote it.
    EXPECT_EQ(before->Css().content, "'*'");
    ASSERT_NE(a->GetAfterElement(false), nullptr);
    // Generated elements count among the children: the before element, the text and the after
    // element.
    EXPECT_EQ(a->Children().size(), 3u);
    // The bare ::after rule styles nothing: the after element keeps its parent's colour.
    EXPECT_EQ(HexColorText(a->GetAfterElement(false)->Css().color), HexColorText(BlackColor));
    TGlimmetHtmlTag* b = styled->ById("b");
    // li.n::before is more specific than li::before, so its content none wins for b. The ::after
    // rule is untouched by it.
    EXPECT_EQ(b->GetBeforeElement(false), nullptr);
    EXPECT_NE(b->GetAfterElement(false), nullptr);
    // A later sheet's content none removes an existing one.
    TGlimmetStylesheet later;
    later.Parse("li::before{content:none}", "", 0, nullptr, true);
    // The sheet has to be sorted and indexed after parsing and before it is applied.
    later.SortAndIndex();
    // The selector is no more specific than the first sheet's li::before; it wins because it is
    // applied later.
    styled->tree.root->ApplyStylesheet(later);
    EXPECT_EQ(a->GetBeforeElement(false), nullptr);
    // The text and the after element are left.
    EXPECT_EQ(a->Children().size(), 2u);
}

// Without this rule, selectors such as ::before::before could go on nesting generated elements
// inside each other.
TEST_F(PseudoElementTest, GeneratedElementsGetNoGeneratedChildren) {
    auto styled = MakeStyledTree("<p id=t>x</p>",
                                 "p::before{content:'x'} ::before::after{content:'y'} ::before::before{content:'z'}");
    TGlimmetElement* before = styled->ById("t")->GetBeforeElement(false);
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(before->Children().empty());
}

TEST_F(PseudoElementTest, HoverRulesOfGeneratedElementsFollowRefreshes) {
    auto styled = MakeStyledTree("<p id=t>x</p>", "p::after{content:'a';color:green} p:hover::after{color:red}");
    TGlimmetHtmlTag* p = styled->ById("t");
    // The same pointer is read after each refresh, so the test also requires that the element is
    // restyled in place and not replaced.
    TGlimmetElement* after = p->GetAfterElement(false);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(HexColorText(after->Css().color), HexColorText(kGreen));
    p->SetPseudoClass(psid_hover, true);
    // The order matters: the state is set, RefreshStyles replays the recorded selectors, and
    // ComputeStyles turns the result into the values that Css() returns. The refresh is called on
    // p, yet the generated child has to follow.
    p->RefreshStyles();
    p->ComputeStyles(true);
    EXPECT_EQ(HexColorText(after->Css().color), HexColorText(kRed));
    p->SetPseudoClass(psid_hover, false);
    p->RefreshStyles();
    p->ComputeStyles(true);
    EXPECT_EQ(HexColorText(after->Css().color), HexColorText(kGreen));
}

TEST(HtmlTagCascadeTest, HoverRuleIsRecordedAndAppliedOnlyAfterARefresh) {
    auto styled = MakeStyledTree("<p><a id=t href=x>link</a></p>", "a{color:blue} a:hover{color:red}");
    TGlimmetHtmlTag* a = styled->ById("t");
    ASSERT_NE(a->UsedSelectors(), nullptr);
    // The hover rule is recorded although it does not match yet; without the record a refresh
    // would have nothing to try again.
    ASSERT_EQ(a->UsedSelectors()->size(), 2u);
    EXPECT_EQ((*a->UsedSelectors())[0].Applied, 1);
    EXPECT_EQ((*a->UsedSelectors())[1].Applied, 0);
    EXPECT_EQ(HexColorText(a->Css().color), HexColorText(kBlue));

    a->SetPseudoClass(psid_hover, true);
    EXPECT_EQ(HexColorText(a->Css().color), HexColorText(kBlue));  // not before the refresh
    std::vector<TGlimmetPosition> redraw;
    // Called on the root, this finds the changed element, restyles it and recomputes its values,
    // so no ComputeStyles call is needed here. The result tells whether anything changed.
    EXPECT_TRUE(styled->tree.root->RefreshDynamicStyles(redraw));
    EXPECT_EQ(HexColorText(a->Css().color), HexColorText(kRed));
    EXPECT_EQ((*a->UsedSelectors())[1].Applied, 1);
    EXPECT_FALSE(styled->tree.root->RefreshDynamicStyles(redraw));  // nothing changed since

    a->SetPseudoClass(psid_hover, false);
    EXPECT_TRUE(styled->tree.root->RefreshDynamicStyles(redraw));
    EXPECT_EQ(HexColorText(a->Css().color), HexColorText(kBlue));
    EXPECT_EQ(a->UsedSelectors()->size(), 2u);  // a refresh records nothing new
}

// Three rules can match #t and two of them take effect, since the test's media width lies between
// 100 and 5000 pixels.
TEST(HtmlTagCascadeTest, RulesOfInactiveMediaAreRecordedNotApplied) {
    auto styled = MakeStyledTree("<p id=t>x</p>",
                                 "p{color:green} @media (min-width: 5000px) { p{color:red} }"
                                 " @media (min-width: 100px) { #t{width:10px} }");
    TGlimmetHtmlTag* p = styled->ById("t");
    EXPECT_EQ(HexColorText(p->Css().color), HexColorText(kGreen));
    EXPECT_FLOAT_EQ(p->Css().width.Value(), 10);
    ASSERT_EQ(p->UsedSelectors()->size(), 3u);
    // Applied is 0 or 1 here, so the sum counts the rules in force.
    int applied = 0;
    for (const auto& used : *p->UsedSelectors()) applied += used.Applied;
    EXPECT_EQ(applied, 2);
    // A refresh has to ask about the media again; replaying the recorded rules blindly would turn
    // the text red.
    p->RefreshStyles();
    p->ComputeStyles(false);
    EXPECT_EQ(HexColorText(p->Css().color), HexColorText(kGreen));
}

// Returns -999 when the element has no such counter, which keeps a missing counter apart from one
// that stands at 0. No test here expects -999 as a real value.
int32_t CounterOf(const TGlimmetElement* element, std::string_view name) {
    int32_t value = -999;
    if (!element->OwnCounter(GetStringId(name), value)) return -999;
    return value;
}

// A name without a number resets to 0 and increments by 1. "c 5 d" therefore starts c at 5 and d
// at 0, and "c 2 d" adds 2 to c and 1 to d. Unlike ordinary properties, the matching rules add up
// and do not replace each other.
TEST(HtmlTagCascadeTest, CounterResetsAndIncrementsFollowTheStyle) {
    auto styled = MakeStyledTree("<div id=d><p id=p class=x>a</p><p id=q>b</p></div>",
                                 "#d{counter-reset:c 5 d} #d{counter-reset:e -2 f 7} p{counter-increment:c}"
                                 " .x{counter-increment:c 2 d}");
    TGlimmetHtmlTag* d = styled->ById("d");
    // The second reset rule adds its pairs; c gets 1 + 2 from #p and 1 from #q.
    EXPECT_EQ(CounterOf(d, "c"), 5 + 3 + 1);
    EXPECT_EQ(CounterOf(d, "d"), 1);
    EXPECT_EQ(CounterOf(d, "e"), -2);
    EXPECT_EQ(CounterOf(d, "f"), 7);

    // A refresh replays the same rules without counting twice.
    TGlimmetHtmlTag* p = styled->ById("p");
    // If the refresh added the share of #p again without taking back the old one, c would be 12
    // and not 9.
    p->RefreshStyles();
    d->RefreshStyles();
    EXPECT_EQ(CounterOf(d, "c"), 9);
    EXPECT_EQ(CounterOf(d, "d"), 1);
}

// The counter k begins at 10 and gets 3 from the paragraph. Refreshing the div alone must keep
// that 3, or k would fall back to 10.
TEST(HtmlTagCascadeTest, RefreshThatDropsAResetRemovesTheCounterAndAChangedResetKeepsIncrements) {
    auto styled = MakeStyledTree("<div id=d class='r s'><p>a</p></div>",
                                 ".r{counter-reset:c} .s{counter-reset:k 10} p{counter-increment:k 3}");
    TGlimmetHtmlTag* d = styled->ById("d");
    EXPECT_EQ(CounterOf(d, "c"), 0);
    EXPECT_EQ(CounterOf(d, "k"), 13);
    // Changing the class takes .r out of the match, but the counters follow only with the refresh
    // on the next line.
    d->SetAttribute("class", "s");
    d->RefreshStyles();
    EXPECT_EQ(CounterOf(d, "c"), -999);
    EXPECT_EQ(CounterOf(d, "k"), 13);
}

// Round 0 checks the first cascade and the later rounds what the previous refresh left. The
// height, which the attribute does not mention, shows that the id rule is still applied below it.
TEST(HtmlTagCascadeTest, StyleAttributeComesLastAndSurvivesRefreshes) {
    auto styled = MakeStyledTree("<p id=t style='color:red; width: 5px'>x</p>",
                                 "#t{color:blue;width:50px;height:7px}");
    TGlimmetHtmlTag* p = styled->ById("t");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(HexColorText(p->Css().color), HexColorText(kRed));
        EXPECT_FLOAT_EQ(p->Css().width.Value(), 5);
        EXPECT_FLOAT_EQ(p->Css().height.Value(), 7);
        p->RefreshStyles();
        p->ComputeStyles(false);
    }
}

// An element class with one presentational hint: its width attribute.
class HintedTag : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;
    // The hint is written into the style before any sheet is applied, so a rule for the same
    // property can replace it. An absent or empty width sets no hint.
    void ApplyAttributes() override {
        const std::string width = GetAttribute("width", "");
        if (!width.empty()) SetLengthHint(psid_width, width);
        TGlimmetHtmlTag::ApplyAttributes();
    }
};

// The cell has a rule against its hint and the other element has the hint alone. The value 20
// shows that the rule wins, and 10 that hints work at all.
TEST(HtmlTagCascadeTest, RefreshKeepsRulesAheadOfTheChildrensHints) {
    // Declared before the document that is given its address, so it is destroyed after it.
    testing::RecordingContainer container;
    TGlimmetDocument document(&container, 0);
    // The document takes ownership through the unique_ptr; the pointer kept here does not own the
    // element.
    auto* table = static_cast<TGlimmetHtmlTag*>(document.RegisterElement(std::make_unique<HintedTag>(&document)));
    table->SetTagName("table");
    document.SetRoot(table);
    auto* cell = static_cast<TGlimmetHtmlTag*>(document.RegisterElement(std::make_unique<HintedTag>(&document)));
    cell->SetTagName("td");
    cell->SetAttribute("width", "10");
    table->AppendChild(cell);
    auto* plain = static_cast<TGlimmetHtmlTag*>(document.RegisterElement(std::make_unique<HintedTag>(&document)));
    plain->SetTagName("th");
    plain->SetAttribute("width", "10");
    table->AppendChild(plain);
    TGlimmetStylesheet sheet;
    sheet.Parse("td{width:20px}", "", 0, nullptr, true);
    sheet.SortAndIndex();
    // Attributes come first, then the sheet, then the computation. With the first two swapped, the
    // hint of 10 would overwrite the rule's 20.
    table->ApplyAttributes();
    table->ApplyStylesheet(sheet);
    table->ComputeStyles(true);
    EXPECT_FLOAT_EQ(cell->Css().width.Value(), 20);
    EXPECT_FLOAT_EQ(plain->Css().width.Value(), 10);
    // Refreshing the parent must not put the children's hints on top of their rules; the cell
    // would then be 10 wide.
    table->RefreshStyles();
    table->ComputeStyles(true);
    EXPECT_FLOAT_EQ(cell->Css().width.Value(), 20);
    EXPECT_FLOAT_EQ(plain->Css().width.Value(), 10);
}

// Values are put straight into the style, which gives combinations that the parser might not let
// through.
TEST(HtmlTagCascadeTest, GettersTakeOnlyTheirKindAndInheritWhereTheyShould) {
    auto styled = MakeStyledTree("<div id=p><span id=t>x</span></div>", "#p{font-size:30px;width:40px}");
    TGlimmetHtmlTag* t = styled->ById("t");
    // A keyword where a length is wanted counts as not declared.
    t->WritableStyle().StoreValue(psid_font_size, MakeKeywordValue(1, false));
    // The parent is 40px wide, so a predefined width here also shows that width is not inherited.
    t->WritableStyle().StoreValue(psid_width, MakeKeywordValue(1, false));
    t->WritableStyle().StoreValue(psid_height, MakeInheritValue(false));
    t->ComputeStyles(false);
    EXPECT_FLOAT_EQ(t->Css().GetFontSize(), 30);  // inherited
    EXPECT_TRUE(t->Css().width.IsPredefined());  // the default
    EXPECT_TRUE(t->Css().height.IsPredefined());  // the parent's auto
    // inherit at the root gives the default.
    TGlimmetHtmlTag* root = styled->tree.root;
    // The root has no parent to take a value from, so inherit has to end at the property's
    // default.
    root->WritableStyle().StoreValue(psid_color, MakeInheritValue(false));
    root->WritableStyle().StoreValue(psid_margin_left, MakeInheritValue(false));
    root->ComputeStyles(false);
    EXPECT_EQ(HexColorText(root->Css().color), HexColorText(BlackColor));
    EXPECT_FLOAT_EQ(root->Css().margins.left.Value(), 0);
}

// A variable is looked up on the element first and then upwards. #t gets 30px from #p, while #u
// sees its own 7px before the 30px of its parent. --missing is set nowhere, so its fallback of
// 12px is used.
TEST(HtmlTagCascadeTest, CustomPropertiesAreReadUpTheTreeAndDisplayChangesMarkTheDocument) {
    auto styled = MakeStyledTree("<div id=p><span id=t>x</span><i id=u>y</i></div>",
                                 "#p{--w:30px;--c:red} #t{width:var(--w);color:var(--c)}"
                                 " #u{width:var(--missing, 12px);--w:7px;height:var(--w)}");
    EXPECT_FLOAT_EQ(styled->Css("t").width.Value(), 30);
    EXPECT_EQ(HexColorText(styled->Css("t").color), HexColorText(kRed));
    EXPECT_FLOAT_EQ(styled->Css("u").width.Value(), 12);
    EXPECT_FLOAT_EQ(styled->Css("u").height.Value(), 7);
    EXPECT_EQ(styled->ById("p")->GetCustomProperty(InternString("--missing")), nullptr);
    // Filled beforehand so that the later failed lookup can be seen to empty it.
    std::string text = "x";
    EXPECT_TRUE(styled->ById("t")->GetCustomProperty(InternString("--c"), text));
    EXPECT_EQ(text, "red");
    EXPECT_FALSE(styled->ById("t")->GetCustomProperty(InternString("--missing"), text));
    EXPECT_EQ(text, "");

    TGlimmetDocument& document = *styled->tree.document;
    TGlimmetHtmlTag* t = styled->ById("t");
    const bool dirtyBefore = document.IsDirty();
    // Computing again with the same display must leave the document's flag as it was.
    t->ComputeStyles(false);
    EXPECT_EQ(document.IsDirty(), dirtyBefore);
    // A span is inline by default, so block is a real change of display. ComputeStyles picks up
    // the new attribute without a refresh.
    t->SetAttribute("style", "display:block");
    t->ComputeStyles(false);
    EXPECT_TRUE(document.IsDirty());
}

// Emptying the style keeps the list of recorded selectors, and it is from that list that
// RefreshStyles brings back the colour rule with its counter reset of 4.
TEST(HtmlTagCascadeTest, ResetStyleEmptiesStyleAndCounters) {
    auto styled = MakeStyledTree("<div id=d><p>x</p></div>", "#d{counter-reset:c 4;color:red}");
    TGlimmetHtmlTag* d = styled->ById("d");
    d->ResetStyle();
    EXPECT_TRUE(d->Style().Values.empty());
    d->ClearCounters();
    d->RefreshStyles();  // the recorded rule comes back, its reset with it
    EXPECT_EQ(CounterOf(d, "c"), 4);
}

}  // namespace
}  // namespace quenvail::html
