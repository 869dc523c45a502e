// The HTML tag element: selector matching as a table over one document (the nth family,
// attribute operators, :empty, :disabled with fieldsets and legends, :lang, combinators),
// the match flags of pseudo-elements and unevaluated pseudo-classes, the class and id
// attributes, state pseudo-classes and click bubbling, the tree operations and the
// presentational attribute readers and hints.

#include "html/dom/Glimmet.HtmlTag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/dom/tests/ElementTreeBuilder.h"
#include "html/dom/tests/RecordingContainer.h"
#include "tests/support/CommaLocale.h"

namespace quenvail::html {
namespace {

using testing::AddTag;
using testing::BuildElementTree;
using testing::CommentDouble;
using testing::ElementTree;
using testing::RecordingContainer;
using testing::TextDouble;

// Parses selector text in the two steps the engine uses, tokens first and then the list. The
// quirks value goes only to the second step and must agree with the document matched against,
// because in quirks mode class and id names are folded. The result may hold no selector at all, so
// callers that index [0] directly rely on their text being valid.
std::unique_ptr<TGlimmetCssSelectorList> ParseSelectors(const std::string& text, uint8_t quirks = 0) {
    const TGlimmetCssTokenList tokens = ParseCssComponentValues(text, kCssBuildComponentValues);
    return ParseSelectorList(tokens, 0, quirks);
}

// Takes the quirks mode from the tree's own document, so the names are folded alike on both sides.
// Text that parses to anything but one complex selector gives "<invalid>", which keeps a rejected
// selector apart from a valid one that matches nothing and gives "". A selector with a top-level
// comma would also end up as "<invalid>".
std::string Selected(const ElementTree& tree, const std::string& selectorText) {
    const auto list = ParseSelectors(selectorText, tree.document->QuirksMode());
    return list->size() == 1 ? testing::SelectedNames(tree, *(*list)[0]) : "<invalid>";
}

// The ids are the names the table below expects; an element without one, such as the root, is
// listed by its tag. The items l3, l4 and l5 hold nothing, white space and a comment, to tell the
// :empty cases apart. A new element here can shift the nth results, and the position of the list
// among all elements is used by the next test.
const char kDocument[] = R"(<!DOCTYPE html><html lang="en-US"><body>
<ul id="list">
  <li id="l1">one</li> text between <li id="l2" class="x">two</li>
  <li id="l3"></li><li id="l4" class="x y">  </li><li id="l5" class="x"><!-- only a comment --></li>
  <li id="l6" lang="english" data-v="" data-size='5" wide'>six</li>
</ul>
<p id="p1" title="en">a</p><p id="p2" title="en-US" rel="next prev">b</p><p id="p3" title="english" rel="Next">c</p>
<form id="f">
  <fieldset id="fs" disabled>
    <legend id="lg1"><button id="b1"></button></legend>
    <legend id="lg2"><button id="b2"></button></legend>
    <input id="i1"><div id="d1"><select id="s1"></select></div>
  </fieldset>
  <fieldset id="fs2"><textarea id="t1"></textarea><button id="b3" disabled></button></fieldset>
  <option id="o1"></option>
</form>
</body></html>)";

TEST(HtmlTagTest, SelectElementsTable) {
    const ElementTree tree = BuildElementTree(kDocument);
    // Two rows traced: for "2n of .x" the items with class x are l2, l4 and l5, and the second of
    // them is l4, whatever its place among all items. For ":disabled", the disabled fieldset fs
    // disables b2, i1 and the nested s1, but b1 stays enabled because it sits in the fieldset's
    // first legend; b3 carries the attribute itself.
    const struct {
        const char* selector;
        // Names in document order with one space between them; "" means the selector parsed and
        // matched nothing.
        const char* expected;
    } cases[] = {
        {"li:nth-child(2n+1)", "l1 l3 l5"},
        {"li:nth-child(odd)", "l1 l3 l5"},
        {"li:nth-child(-n+3)", "l1 l2 l3"},
        {"li:nth-child(0n+0)", ""},
        {"li:nth-child(3)", "l3"},
        {"li:nth-last-child(2)", "l5"},
        {"li:nth-last-child(-n+2)", "l5 l6"},
        {"li:nth-child(2n of .x)", "l4"},
        {"li:nth-last-child(1 of .x)", "l5"},
        // A filter left with no selectors lets no element through.
        {"li:nth-child(odd of :bogus)", ""},
        {"li:nth-child(2n of)", ""},
        {"li:nth-last-child(1 of ::before)", ""},
        {"li:first-child", "l1"},
        {"li:last-child", "l6"},
        {"p:first-of-type", "p1"},
        {"p:last-of-type", "p3"},
        {"p:nth-of-type(2)", "p2"},
        {"p:nth-last-of-type(3)", "p1"},
        {"legend:only-of-type", ""},
        {"select:only-child", "s1"},
        {"[title|=en]", "p1 p2"},
        {"[title=en-us i]", "p2"},
        {"[title=en-us]", ""},
        {"[title^=en]", "p1 p2 p3"},
        {"[title$=sh]", "p3"},
        {"[title*='-']", "p2"},
        {"[title^='']", ""},
        {"[title$='']", ""},
        {"[title*='']", ""},
        {"[rel~=prev]", "p2"},
        {"[rel~=next i]", "p2 p3"},
        {"[rel~='']", ""},
        // Only white space separates the words: a quote is part of one.
        {"[data-size~=wide]", "l6"},
        {"[data-size~='5\"']", "l6"},
        {"[data-size~='5\" wide']", ""},
        {"[data-v]", "l6"},
        {"[data-v='']", "l6"},
        {"li:empty", "l3 l5"},
        {"ul > li.x:not(:empty)", "l2 l4"},
        {":disabled", "fs b2 i1 s1 b3"},
        {":enabled", "b1 fs2 t1 o1"},
        {"fieldset :is(button, input)", "b1 b2 i1 b3"},
        {":where(#p1, #p3) + p", "p2"},
        {"#p1 ~ p", "p2 p3"},
        {"ul li + li", "l2 l3 l4 l5 l6"},
        {"form > *", "fs fs2 o1"},
        {"body #d1 select", "s1"},
        {":root", "html"},
        {"html:lang(en)", "html"},
        {"p:lang(en)", "p1 p2 p3"},
        {":lang(fr)", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Selected(tree, c.selector), c.expected) << c.selector;
}

// Matches each selector twice, once by a walk over the whole tree and once element by element, and
// wants the same elements in the same order. A count carried along from sibling to sibling must
// therefore give the index that a fresh count gives.
TEST(HtmlTagTest, CountsKeptDuringAWalkAnswerAsCountingAfresh) {
    const ElementTree tree = BuildElementTree(kDocument);
    // Generated elements and text between the items are skipped by both ways of counting.
    TGlimmetElement* list = tree.Elements()[3];
    // Position 3 holds only while html, head and body come first, so the id is checked before the
    // list is changed.
    ASSERT_EQ(list->GetAttribute("id", ""), "list");
    list->InsertChild(AddTag(*tree.document, nullptr, StringIdName(psid__tag_before)), list->Children()[0]);
    // The index is read after the first insertion, so the element just added counts as one of the
    // three children before this one.
    list->InsertChild(AddTag(*tree.document, nullptr, StringIdName(psid__tag_after)), list->Children()[3]);
    // The selectors count from the front and from the back, with and without a type, and one needs
    // the counts of two neighbouring siblings at once.
    for (const char* text : {"li:nth-child(2n+1)", "li:nth-last-child(-n+4)", "*:nth-child(3)", "li:last-child",
                             "li:nth-last-child(odd)", ":nth-child(even) + li:nth-last-child(2n)"}) {
        const auto selectors = ParseSelectors(text);
        std::vector<TGlimmetElement*> walked;
        tree.root->SelectElements(*(*selectors)[0], walked);
        std::vector<TGlimmetElement*> one;
        for (TGlimmetHtmlTag* element : tree.Elements())
            if (element->Select(*(*selectors)[0], true)) one.push_back(element);
        EXPECT_EQ(walked, one) << text;
        // Two empty results would be equal too, so each selector has to match something for the
        // comparison to mean anything.
        EXPECT_FALSE(walked.empty()) << text;
    }
}

// The result of Select is a set of bits: 1 for a match, 2 when a pseudo-class was passed over
// without being evaluated, 16 for ::before and 32 for ::after. So 33 is 1 + 32, 17 is 1 + 16 and 3
// is 1 + 2.
TEST(HtmlTagTest, MatchFlagsOfPseudoElementsAndUnevaluatedPseudoClasses) {
    ElementTree tree = BuildElementTree("<div id=d><p id=p>x</p></div>");
    TGlimmetDocument& document = *tree.document;
    auto* p = static_cast<TGlimmetHtmlTag*>(tree.Elements().back());
    ASSERT_EQ(p->GetTagName(), "p");
    TGlimmetHtmlTag* after = AddTag(document, p, StringIdName(psid__tag_after));
    ASSERT_EQ(after->GetTag(), psid__tag_after);

    // Gives -1 for text that does not parse to one selector, so that a parse failure cannot pass
    // for the 0 of no match.
    const auto flags = [](TGlimmetElement* element, const std::string& text, bool evaluate) {
        const auto list = ParseSelectors(text);
        return list->size() == 1 ? element->Select(*(*list)[0], evaluate) : -1;
    };
    EXPECT_EQ(flags(p, "p::after", true), 33);
    EXPECT_EQ(flags(p, "p::before", true), 17);
    // With no other selector beside it, the pseudo-element does not match the element it would
    // belong to, only the generated element itself, as the next line shows.
    EXPECT_EQ(flags(p, "::after", true), 0);
    EXPECT_EQ(flags(after, "::after", true), 33);
    EXPECT_EQ(flags(after, "::before", true), 0);

    EXPECT_EQ(flags(p, "p:hover", false), 3);
    EXPECT_EQ(flags(p, "p:hover", true), 0);
    p->SetPseudoClass(psid_hover, true);
    // Still 3 although the state is now set: with evaluate false the state is not consulted, so
    // the answer says "may match" either way.
    EXPECT_EQ(flags(p, "p:hover", false), 3);
    EXPECT_EQ(flags(p, "p:hover", true), 1);
    // A parent matched only through an unevaluated pseudo-class passes its flag 2 on.
    EXPECT_EQ(flags(p, "div:hover > p", false), 3);
    // SetPseudoClass put hover on p alone, so the div is not hovered and the evaluated match
    // fails.
    EXPECT_EQ(flags(p, "div:hover > p", true), 0);
    EXPECT_EQ(flags(p, "div:focus p", false), 3);
    EXPECT_EQ(flags(p, "div p", false), 1);
    EXPECT_EQ(flags(p, "span > p", false), 0);
}

TEST(HtmlTagTest, ClassAndIdAttributes) {
    TGlimmetDocument document(nullptr, 0);
    TGlimmetHtmlTag* tag = AddTag(document, nullptr, "DIV");
    EXPECT_EQ(tag->GetTag(), psid_div);
    EXPECT_EQ(tag->GetTagName(), "div");
    tag->SetAttribute("CLASS", "b a");
    EXPECT_EQ(tag->GetAttribute("CLASS", ""), "b a");
    // Only the lookup of the text depends on the spelling of the name; the class names are taken
    // from the attribute in either case, as the next check shows.
    EXPECT_EQ(tag->GetAttribute("class", "none"), "none") << "stored under the name as passed";
    EXPECT_EQ(tag->ClassNames(), (std::vector<std::string>{"b", "a"}));
    // ClassIds is ordered by the interned number, not by the order in the attribute, so the
    // expected ids are sorted before the comparison. ClassNames keeps the written order.
    std::vector<int32_t> ids{InternString("b"), InternString("a")};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(tag->ClassIds(), ids);
    tag->SetAttribute("class", "  One\t\"two three\"\nOne ");
    // Tabs and line breaks separate names like spaces, a quoted stretch stays one name with its
    // quotes, and a repeated name is kept twice.
    EXPECT_EQ(tag->ClassNames(), (std::vector<std::string>{"One", "\"two three\"", "One"}));
    tag->SetAttribute("Id", "Main");
    EXPECT_EQ(tag->GetId(), InternString("Main"));
    EXPECT_EQ(tag->GetAttribute("x", kNoAttribute), kNoAttribute);

    // The second constructor argument turns quirks mode on. Names are then folded when the
    // attribute is set, and the selector parser below gets the same 1, so ".BIG#MAIN" and the
    // stored "big" and "main" meet in lower case.
    TGlimmetDocument quirks(nullptr, 1);
    TGlimmetHtmlTag* folded = AddTag(quirks, nullptr, "p");
    folded->SetAttribute("class", "Big");
    folded->SetAttribute("id", "Main");
    EXPECT_EQ(folded->ClassNames(), (std::vector<std::string>{"big"}));
    EXPECT_EQ(folded->GetId(), InternString("main"));
    EXPECT_EQ(folded->GetAttribute("class", ""), "Big") << "the attribute keeps its text";
    const auto list = ParseSelectors(".BIG#MAIN", 1);
    EXPECT_EQ(folded->Select(*(*list)[0], true), 1);
}

// SetPseudoClass answers whether the state changed. Setting or clearing focus also sets or clears
// focus-within on the element itself and on each ancestor up to the root, while other states such
// as the root's own pseudo-class stay as they were.
TEST(HtmlTagTest, FocusSetsAndClearsFocusWithinUpTheChain) {
    ElementTree tree = BuildElementTree("<div><p><input></p></div>");
    TGlimmetHtmlTag* input = tree.Elements().back();
    ASSERT_EQ(input->GetTagName(), "input");
    std::vector<TGlimmetHtmlTag*> elements;  // the input and its ancestors
    // The cast relies on each ancestor being a tag element; the chain here is input, p, div, body,
    // html.
    for (TGlimmetElement* e = input; e; e = e->Parent()) elements.push_back(static_cast<TGlimmetHtmlTag*>(e));
    EXPECT_TRUE(input->SetPseudoClass(psid_focus, true));
    EXPECT_FALSE(input->SetPseudoClass(psid_focus, true)) << "no change";
    for (TGlimmetHtmlTag* element : elements) EXPECT_TRUE(element->HasPseudoClass(psid_focus_within)) << element->GetTagName();
    EXPECT_TRUE(input->SetPseudoClass(psid_focus, false));
    for (TGlimmetHtmlTag* element : elements) EXPECT_FALSE(element->HasPseudoClass(psid_focus_within)) << element->GetTagName();
    EXPECT_TRUE(tree.root->HasPseudoClass(psid_root));
}

TEST(HtmlTagTest, MouseStateAndClickBubbling) {
    // Declared before the tree so that it outlives the document, which was built with a pointer to
    // it.
    RecordingContainer container;
    ElementTree tree = BuildElementTree("<div><span>x</span></div>", &container);
    TGlimmetHtmlTag* span = tree.Elements().back();
    EXPECT_TRUE(span->OnMouseOver());
    EXPECT_FALSE(span->OnMouseOver()) << "already hovered";
    EXPECT_TRUE(tree.root->HasPseudoClass(psid_hover));
    EXPECT_TRUE(span->OnLButtonDown());
    // Leaving clears hover and active on the div and upwards but does not reach down, so the span
    // is still active and the button release below still makes a click.
    EXPECT_TRUE(span->Parent()->OnMouseLeave());
    EXPECT_TRUE(span->HasPseudoClass(psid_hover)) << "leaving the parent leaves the child";
    EXPECT_FALSE(tree.root->HasPseudoClass(psid_active));
    EXPECT_TRUE(span->HasPseudoClass(psid_active));

    // Cleared so that the comparison sees only the calls made by the release.
    container.Log.clear();
    EXPECT_TRUE(span->OnLButtonUp(true));
    // The click climbs while the container does not take it. The root ends the climb by answering
    // true without a container call, hence no entry for html.
    EXPECT_EQ(container.Log, (std::vector<std::string>{"OnElementClick span", "OnElementClick div",
                                                       "OnElementClick body"}));
    EXPECT_TRUE(span->OnClick()) << "the root answers true";
    // Once the container takes the click, it stops at the first element and the ancestors are not
    // told.
    container.TakeClicks = true;
    container.Log.clear();
    EXPECT_TRUE(span->OnClick());
    EXPECT_EQ(container.Log, (std::vector<std::string>{"OnElementClick span"}));
    EXPECT_FALSE(span->OnLButtonUp(false)) << "nothing active any more";
}

// Elements belong to the document, and the child lists only link them. RemoveChild unlinks without
// freeing, so the removed element can still be read, whereas SetTextContent frees the children it
// replaces.
TEST(HtmlTagTest, TreeOperations) {
    TGlimmetDocument document(nullptr, 0);
    TGlimmetHtmlTag* parent = AddTag(document, nullptr, "div");
    TGlimmetHtmlTag* a = AddTag(document, nullptr, "a");
    TGlimmetHtmlTag* b = AddTag(document, nullptr, "b");
    TGlimmetHtmlTag* stranger = AddTag(document, nullptr, "i");
    EXPECT_FALSE(parent->AppendChild(nullptr));
    // A null second argument means append; otherwise the new child goes in front of the one given,
    // which is how a ends up before b.
    EXPECT_TRUE(parent->InsertChild(b, nullptr));
    EXPECT_TRUE(parent->InsertChild(a, b));
    EXPECT_FALSE(parent->InsertChild(stranger, stranger)) << "before is not a child";
    EXPECT_EQ(parent->Children(), (std::vector<TGlimmetElement*>{a, b}));
    EXPECT_EQ(a->Parent(), parent);
    EXPECT_FALSE(parent->RemoveChild(stranger));
    EXPECT_TRUE(parent->RemoveChild(a));
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(parent->Children(), (std::vector<TGlimmetElement*>{b}));

    AddTag(document, b, "em");
    // At this point b is the only child and holds em, so the new text frees two elements and makes
    // one. The pointer b must not be used after the call; a was unlinked before and is not
    // affected.
    const size_t before = document.ElementCount();
    parent->SetTextContent("hello");
    EXPECT_EQ(document.ElementCount(), before - 2 + 1) << "b and its child freed, one text run made";
    EXPECT_EQ(parent->GetTextContent(), "hello");
    ASSERT_EQ(parent->Children().size(), 1u);
    EXPECT_TRUE(parent->Children()[0]->IsText());
    // Empty text leaves no child at all, rather than an empty run.
    parent->SetTextContent("");
    EXPECT_TRUE(parent->Children().empty());

    EXPECT_EQ(parent->DumpText(), "div [html_tag]");
    TGlimmetSize size;
    parent->WritableCss().display = TGlimmetDisplay::Block;
    // A block element reports the full width offered, 120, and an inline-block element without
    // content reports 0.
    parent->GetContentSize(size, 120);
    EXPECT_EQ(size.width, 120);
    parent->WritableCss().display = TGlimmetDisplay::InlineBlock;
    parent->GetContentSize(size, 120);
    EXPECT_EQ(size.width, 0);

    // An anonymous box takes its document from the parent it is given and has no tag name, so its
    // tag is kNoStringId and it dumps as "anon". Its style comes from the declaration text.
    const auto box = TGlimmetHtmlTag::CreateAnonymous(parent, "display: block; color: red");
    EXPECT_EQ(box->GetTag(), kNoStringId);
    EXPECT_EQ(box->Parent(), parent);
    EXPECT_EQ(box->Document(), &document);
    EXPECT_EQ(box->DumpText(), "anon [html_tag]");
    EXPECT_EQ(box->Style().GetProperty(psid_display).Kind, TGlimmetValueKind::Keyword);
}

// Adds the three kinds of child that leave an element empty, one after another, and then a single
// space, which ends it. An element child ends it as well, even when that child has no content.
TEST(HtmlTagTest, EmptyCountsOnlyCommentsGeneratedElementsAndEmptyText) {
    TGlimmetDocument document(nullptr, 0);
    TGlimmetHtmlTag* tag = AddTag(document, nullptr, "p");
    EXPECT_TRUE(tag->IsEmpty());
    tag->AppendChild(document.RegisterElement(std::make_unique<CommentDouble>(&document)));
    tag->AppendChild(document.RegisterElement(std::make_unique<TextDouble>(&document, "")));
    AddTag(document, tag, StringIdName(psid__tag_before));
    EXPECT_TRUE(tag->IsEmpty());
    tag->AppendChild(document.RegisterElement(std::make_unique<TextDouble>(&document, " ")));
    EXPECT_FALSE(tag->IsEmpty()) << "a blank text run is text";
    TGlimmetHtmlTag* other = AddTag(document, nullptr, "p");
    AddTag(document, other, "span");
    EXPECT_FALSE(other->IsEmpty());
}

TEST(HtmlTagTest, AttributeReaders) {
    // Reading skips leading white space, takes the digits and ignores what follows, so " \t42px "
    // gives 42. A minus sign is not accepted, and a value above 2147483647 is refused rather than
    // wrapped.
    const struct {
        const char* text;
        bool ok;
        int32_t n;
    } integers[] = {
        {"42", true, 42},     {" \t42px ", true, 42},      {"007", true, 7},          {"", false, 0},
        {"px", false, 0},     {"-3", false, 0},            {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const auto& c : integers) {
        // The value is compared only when the reading succeeds; for the failing rows the n in the
        // table says nothing about the output.
        int32_t n = -1;
        EXPECT_EQ(TGlimmetHtmlTag::ParseIntegerAttribute(c.text, n), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, c.n) << c.text;
        }
    }
    // The column positive is the answer of ParsePositiveLengthAttribute: "0" and "0%" are valid
    // lengths but not positive ones. In the rows that fail, value and percent are not compared.
    const struct {
        const char* text;
        bool ok;
        float value;
        bool percent;
        bool positive;
    } lengths[] = {
        {"50%", true, 50, true, true},    {" 1.5 ", true, 1.5f, false, true}, {"3.25px", true, 3.25f, false, true},
        {".5", true, 0.5f, false, true},  {"0", true, 0, false, false},       {"0%", true, 0, true, false},
        {"", false, 0, false, false},     {"%", false, 0, true, false},       {"-1", false, 0, false, false},
        {"1.2.3", false, 0, false, false}, {"abc", false, 0, false, false},
    };
    // Kept as a lambda so that the same table can be run a second time under another locale.
    const auto run = [&] {
        for (const auto& c : lengths) {
            float value = -1;
            bool percent = false;
            EXPECT_EQ(TGlimmetHtmlTag::ParseLengthAttribute(c.text, value, percent), c.ok) << c.text;
            if (c.ok) {
                EXPECT_EQ(value, c.value) << c.text;
                EXPECT_EQ(percent, c.percent) << c.text;
            }
            EXPECT_EQ(TGlimmetHtmlTag::ParsePositiveLengthAttribute(c.text, value, percent), c.positive) << c.text;
        }
    };
    run();
    // Where the decimal separator is a comma, the C library's number functions stop at the point
    // and would read "1.5" as 1. The readers must give the same values as before.
    testsupport::CommaLocale locale;
    if (locale.Active()) run();
}

TEST(HtmlTagTest, HintsGoIntoTheOwnStyle) {
    TGlimmetDocument document(nullptr, 0);
    TGlimmetHtmlTag* tag = AddTag(document, nullptr, "td");
    EXPECT_TRUE(tag->SetIntegerPxHint(psid_width, " 12 "));
    // A text that is not a number is refused and leaves the property unset, instead of storing a
    // zero.
    EXPECT_FALSE(tag->SetIntegerPxHint(psid_height, "auto"));
    EXPECT_EQ(tag->Style().GetProperty(psid_height).Kind, TGlimmetValueKind::Empty);
    const TGlimmetPropertyValue& width = tag->Style().GetProperty(psid_width);
    ASSERT_EQ(width.Kind, TGlimmetValueKind::Length);
    EXPECT_EQ(width.Length.value, 12);
    // A hint marked important would win over the page's normal declarations.
    EXPECT_FALSE(width.Important);

    // The fallback 7 is stored because "tall" does not start with a digit.
    tag->SetIntegerPxHintOr(psid_height, "tall", 7);
    EXPECT_EQ(tag->Style().GetProperty(psid_height).Length.value, 7);
    EXPECT_TRUE(tag->SetLengthHint(psid_width, "40%"));
    EXPECT_EQ(tag->Style().GetProperty(psid_width).Length.value, 40);
    // Zero is refused here, and a refused hint leaves the earlier 40 in place.
    EXPECT_FALSE(tag->SetNonZeroLengthHint(psid_width, "0"));
    EXPECT_EQ(tag->Style().GetProperty(psid_width).Length.value, 40);

    std::string_view keywords;
    // A keyword is stored as its index in the property's list, so the expected values are looked
    // up rather than written as numbers. The fallback -1 makes a word missing from the list stand
    // out.
    ASSERT_TRUE(GetKeywordList(psid_text_align, keywords));
    tag->SetAlignHint("CENTER");
    // The value is matched ignoring case, and "center" becomes the -webkit- keyword while
    // "justify" keeps its plain one.
    EXPECT_EQ(tag->Style().GetProperty(psid_text_align).Keyword, IndexInList("-webkit-center", keywords, -1));
    tag->SetAlignHint("justify");
    EXPECT_EQ(tag->Style().GetProperty(psid_text_align).Keyword, IndexInList("justify", keywords, -1));
}

// A chain of elements, each holding the next.
TGlimmetHtmlTag* BuildChain(TGlimmetDocument& document, int depth) {
    // The deepest element is returned, since matching starts from there and climbs; a depth of 1
    // gives a single div without a parent.
    TGlimmetHtmlTag* element = AddTag(document, nullptr, "div");
    for (int i = 1; i < depth; ++i) element = AddTag(document, element, "div");
    return element;
}

// Measures a match that must fail: each div compound fits each element of the chain, but no
// element has the class wanted at the far left, so the matcher has to rule out all placements.
// With compounds 3 the selector is ".absent div div".
uint64_t ChainWork(int depth, int compounds) {
    TGlimmetDocument document(nullptr, 0);
    TGlimmetHtmlTag* leaf = BuildChain(document, depth);
    std::string text = ".absent";
    for (int i = 1; i < compounds; ++i) text += " div";
    const auto list = ParseSelectors(text);
    // The counter is a running total, so only the difference around the one Select call is this
    // match's work.
    const uint64_t before = SelectorMatchWork();
    EXPECT_EQ(leaf->Select(*(*list)[0], true), 0);
    return SelectorMatchWork() - before;
}

TEST(HtmlTagTest, DescendantChainsFailInLinearWork) {
    // Without the memo this would try every choice of 19 ancestors out of 499.
    const uint64_t work = ChainWork(500, 20);
    // The bound is 40,000 steps, four for each pair of element and compound.
    EXPECT_LE(work, 4u * 500 * 20);
    const uint64_t half = ChainWork(250, 20);
    // Twice the depth should cost about twice the work; the factor 3 leaves some slack but still
    // fails quadratic growth, which would give 4.
    EXPECT_LE(work, 3 * half) << "work grows with depth, not faster";
    EXPECT_LE(ChainWork(500, 40), 3 * work) << "and with compounds";

    // A match deep down is still found.
    TGlimmetDocument document(nullptr, 0);
    // The class sits only on the topmost element, 499 steps above the leaf, so remembering failed
    // placements must not cut the search off before it gets there.
    TGlimmetHtmlTag* leaf = BuildChain(document, 500);
    TGlimmetElement* top = leaf;
    while (top->Parent()) top = top->Parent();
    static_cast<TGlimmetHtmlTag*>(top)->SetAttribute("class", "absent");
    const auto list = ParseSelectors(".absent div div div div div div div div div div div div div div div div div div div");
    EXPECT_EQ(leaf->Select(*(*list)[0], true), 1);
}

// Sorting again after each added name would mean 100,000 sorts of a growing list, so the ids have
// to be collected first and sorted at the end.
TEST(HtmlTagTest, AHugeClassAttributeIsSortedOnce) {
    TGlimmetDocument document(nullptr, 0);
    TGlimmetHtmlTag* tag = AddTag(document, nullptr, "div");
    std::string value;
    for (int i = 100000; i > 0; --i) value += "k" + std::to_string(i) + " ";
    tag->SetAttribute("class", value);
    // The trailing space in the value must not add an empty name, so the count is exact.
    ASSERT_EQ(tag->ClassIds().size(), 100000u);
    EXPECT_TRUE(std::is_sorted(tag->ClassIds().begin(), tag->ClassIds().end()));
    // These names stand last, in the middle and first in the attribute, so the lookup is tried at
    // both ends of what was written.
    const auto list = ParseSelectors(".k1.k50000.k100000");
    EXPECT_EQ(tag->Select(*(*list)[0], true), 1);
}

}  // namespace
}  // namespace quenvail::html
