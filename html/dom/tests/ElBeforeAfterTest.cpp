// Generated ::before and ::after elements in whole documents: the built-in rules for q and
// summary, content values made of strings, counters, attr() and url(), the rebuild rules
// (same children while the content is unchanged, attr() read again, replaced children set
// aside until the render tree is rebuilt) and the quoted-string reader's escapes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.Style.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElBeforeAfter.h"
#include "html/dom/Glimmet.ElDetails.h"
#include "html/dom/Glimmet.ElImage.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/RecordedPage.h"

namespace quenvail::html {
namespace {

// A document with the built-in sheet and the test's rules as the user sheet.
struct GeneratedPage : testing::RecordedPage {
    using RecordedPage::RecordedPage;
    // The cast gives null for an id the page lacks and also for an element of another class, so a
    // test may dereference the result directly only when its markup holds that id on a suitable
    // tag.
    TGlimmetHtmlTag* Host(const char* id) const { return dynamic_cast<TGlimmetHtmlTag*>(document->GetElementById(id)); }
    // Null means either that the host was not found or that it has no generated element on that
    // side, which is why the tests assert on the result before they use it.
    TGlimmetElBeforeAfterBase* Generated(const char* id, bool before) const {
        TGlimmetHtmlTag* host = Host(id);
        if (!host) return nullptr;
        return dynamic_cast<TGlimmetElBeforeAfterBase*>(before ? host->GetBeforeElement(false)
                                                               : host->GetAfterElement(false));
    }
};

// The factory is shared state behind a free function. It has to be installed before a page is
// created, because the generated elements are made while the document is built, and TearDown takes
// it out again so that no later test inherits it.
class GeneratedContentTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterGeneratedContent(); }
    void TearDown() override { SetPseudoElementFactory(nullptr); }
};

// The children as "word", "_" for each white-space run, "img:src" for pictures and
// "[runs]" for generated elements, joined by "|".
std::string Runs(const TGlimmetElement* element) {
    std::string out;
    for (const TGlimmetElement* child : element->Children()) {
        // The bar is added only once something has been written, so the result never starts with
        // one. An element without children gives an empty string.
        if (!out.empty()) out += "|";
        // Generated elements are recognised before the other kinds and read by recursion, so a
        // host with content on both sides gives one bracketed group at each end.
        if (dynamic_cast<const TGlimmetElBeforeAfterBase*>(child))
            out += "[" + Runs(child) + "]";
        else if (child->IsWhiteSpace())
            out += "_";
        else if (child->IsText())
            child->CollectText(out);
        else
            out += "img:" + child->GetAttribute("src", "");
    }
    return out;
}

// Merges a style of the declarations into the element, as a matching rule does.
void Merge(TGlimmetElement* element, const std::string& declarations) {
    // The style is built with an empty base URL and handed straight to the element, without a
    // selector or a re-cascade. Declarations merged this way are not part of any sheet, so a full
    // restyle loses them.
    TGlimmetStyle style;
    style.AddDeclarations(declarations, "");
    element->AddStyle(style);
}

TEST_F(GeneratedContentTest, FactoryMakesRegisteredBeforeAndAfterElements) {
    GeneratedPage page("<p id=p>x</p>", "p::before { content: 'b' } p::after { content: 'a' }");
    TGlimmetElBeforeAfterBase* before = page.Generated("p", true);
    TGlimmetElBeforeAfterBase* after = page.Generated("p", false);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(dynamic_cast<TGlimmetElBefore*>(before), nullptr);
    EXPECT_NE(dynamic_cast<TGlimmetElAfter*>(after), nullptr);
    EXPECT_EQ(before->GetTag(), psid__tag_before);
    EXPECT_EQ(after->GetTag(), psid__tag_after);
    EXPECT_EQ(before->GetTagName(), "-tag-before");
    // The generated elements are ordinary entries in the host's child list: before comes ahead of
    // the host's own text and after follows it.
    EXPECT_EQ(Runs(page.Host("p")), "[b]|x|[a]");
    // The generated elements are the document's; their text children are not.
    bool beforeRegistered = false, childRegistered = false;
    const TGlimmetElement* child = before->Children().front();
    // One walk over the registered elements settles both flags by comparing pointers. The text
    // child must not turn up here, although its parent link leads to the generated element.
    page.document->ForEachElement([&](TGlimmetElement* element) {
        beforeRegistered |= element == before;
        childRegistered |= element == child;
    });
    EXPECT_TRUE(beforeRegistered);
    EXPECT_FALSE(childRegistered);
    EXPECT_EQ(child->Parent(), before);
}

TEST_F(GeneratedContentTest, WithoutTheStartUpStepNothingIsGenerated) {
    // This undoes what SetUp did before the page is created. With the factory in place the same q
    // would have three children, two of them generated; without it only its text remains.
    SetPseudoElementFactory(nullptr);
    GeneratedPage page("<q id=q>x</q>", "");
    EXPECT_EQ(page.Host("q")->Children().size(), 1u);
}

// One row of the table: the page, the user rules, the id of the host, the side to look at and the
// expected children in the notation of Runs.
struct ContentCase {
    const char* name;
    const char* html;
    const char* css;
    const char* host;
    bool before;
    const char* runs;
};

// Two rows are worth tracing. For counters across levels, the outer li raises n to 1, the inner ol
// starts a new n at 0 and its second li brings that to 2, so the joined value is 1.2. For escapes,
// the blank after \41 is swallowed, giving AB; zero, a surrogate and a number past the last code
// point each become the replacement character, and the doubled backslash leaves one.
TEST_F(GeneratedContentTest, ContentValuesMakeTheirRuns) {
    const ContentCase cases[] = {
        // The built-in sheet: each mark a single run, the blank after an escape swallowed.
        {"q opens", "<q id=h>x</q>", "", "h", true, "\xE2\x80\x9C"},
        {"q closes", "<q id=h>x</q>", "", "h", false, "\xE2\x80\x9D"},
        {"summary", "<details><summary id=h>s</summary></details>", "", "h", true, "\xE2\x96\xB8"},
        {"open summary", "<details open><summary id=h>s</summary></details>", "", "h", true, "\xE2\x96\xBE"},
        {"strings and a counter in order",
         "<ol><li>a<li>b<li id=h>c</ol>", "li { counter-increment: item } li::before { content: \"x y\" counter(item) '.' }",
         "h", true, "x|_|y|3|."},
        {"upper-roman counter", "<ol><li>a<li>b<li id=h>c</ol>",
         "li { counter-increment: item } li::before { content: counter(item, upper-roman) }", "h", true, "III"},
        {"counters across levels", "<ol><li>a<ol><li>b<li id=h>c</ol></ol>",
         "ol { counter-reset: n } li { counter-increment: n } li::before { content: counters(n, '.') }", "h", true,
         "1.2"},
        {"attr of the host", "<p id=h title='one two'>x</p>", "p::before { content: attr(TITLE) }", "h", true,
         "one|_|two"},
        {"attr missing", "<p id=h>x</p>", "p::before { content: attr(title) }", "h", true, ""},
        {"url one image", "<p id=h>x</p>", "p::after { content: url('a.png') }", "h", false, "img:a.png"},
        {"url unquoted", "<p id=h>x</p>", "p::after { content: 'see' url(b.png) }", "h", false, "see|img:b.png"},
        {"url empty", "<p id=h>x</p>", "p::after { content: url() }", "h", false, ""},
        {"keywords dropped", "<p id=h>x</p>", "p::before { content: open-quote 'a' no-close-quote }", "h", true, "a"},
        {"unknown function", "<p id=h>x</p>", "p::before { content: image-set('a.png') 'b' }", "h", true, "b"},
        {"escapes", "<p id=h>x</p>", "p::before { content: '\\41 B\\0\\D800\\110000\\\\' }", "h", true,
         "AB\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\\"},
        {"var substituted", "<p id=h>x</p>", ":root { --mark: '*' } p::before { content: var(--mark) ' ' }", "h", true,
         "*|_"},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new page, so counters and merged styles cannot leak from one case into
        // the next.
        GeneratedPage page(c.html, c.css);
        TGlimmetElBeforeAfterBase* generated = page.Generated(c.host, c.before);
        // The element must exist even in the rows that expect no runs, such as a missing attribute
        // or an empty url(): such a value leaves the element without children, but does not remove
        // it. A null here ends the whole test, so the later rows are not tried.
        ASSERT_NE(generated, nullptr);
        EXPECT_EQ(Runs(generated), c.runs);
    }
}

TEST_F(GeneratedContentTest, UrlMakesAnInlineBlockPictureThatLoads) {
    GeneratedPage page("<p id=h>x</p>", "p::before { content: url(\"pic.png\") }");
    TGlimmetElBeforeAfterBase* before = page.Generated("h", true);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->Children().size(), 1u);
    auto* image = dynamic_cast<TGlimmetElImage*>(before->Children().front());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetTagName(), "img");
    EXPECT_EQ(image->Src(), "pic.png");
    EXPECT_EQ(image->Css().display, TGlimmetDisplay::InlineBlock);
    // A picture appears in the content text as the byte 1 followed by its URL. The escape in this
    // literal ends at the p because that is no hexadecimal digit; a file name starting with a to f
    // would be read as part of the escape.
    EXPECT_EQ(before->ContentText(), "\x01pic.png");
    bool loaded = false;
    // Calling rfind with position 0 can match only at the start of the line, so this is a prefix
    // test that ignores whatever the container logs after the URL.
    for (const std::string& line : page.container.Log) loaded |= line.rfind("LoadImage pic.png", 0) == 0;
    EXPECT_TRUE(loaded);
}

TEST_F(GeneratedContentTest, UnchangedContentKeepsTheSameChildren) {
    GeneratedPage page("<p id=h>x</p>", "p::before { content: 'a b' }");
    TGlimmetElBeforeAfterBase* before = page.Generated("h", true);
    ASSERT_NE(before, nullptr);
    // The vector is copied, so later comparisons set the old pointers against the current ones.
    // Equal text in newly made children would fail them.
    const std::vector<TGlimmetElement*> first = before->Children();
    ASSERT_EQ(first.size(), 3u);

    page.Host("h")->RefreshStyles();  // the re-cascade replays the rule
    EXPECT_EQ(before->Children(), first);
    // Another value that shows the same text keeps them too, and becomes the last content.
    Merge(before, "content: 'a' ' ' 'b'");
    // The new value is split differently in the source but yields the same three runs, a, blank
    // and b. The comparison is therefore made on the generated result and not on the declaration's
    // text.
    EXPECT_EQ(before->Children(), first);
    EXPECT_EQ(before->LastContent(), "'a' ' ' 'b'");
    // A value that makes nothing keeps them, and the last content with them.
    Merge(before, "content: ''");
    EXPECT_EQ(before->Children(), first);
    EXPECT_EQ(before->LastContent(), "'a' ' ' 'b'");
    // No child was replaced in any of the three steps, so nothing is waiting to be released and no
    // render tree rebuild has been asked for.
    EXPECT_EQ(before->RetiredCount(), 0u);
    EXPECT_FALSE(page.document->IsDirty());
}

TEST_F(GeneratedContentTest, ChangedContentRetiresTheOldChildrenUntilTheRebuild) {
    GeneratedPage page("<p id=h>x</p>", "p::before { content: 'old' }");
    TGlimmetElBeforeAfterBase* before = page.Generated("h", true);
    ASSERT_NE(before, nullptr);
    // This pointer stays usable after the merge only because replaced children are set aside
    // instead of being destroyed at once. The test stops using it once the render tree has been
    // rebuilt.
    TGlimmetElement* old = before->Children().front();
    // The hover is set by hand to the child about to be replaced. If it were left there, the
    // document would keep a pointer to an element that goes away with the rebuild.
    page.document->HoveredElement = old;

    Merge(before, "content: 'new'");
    EXPECT_EQ(Runs(before), "new");
    EXPECT_EQ(before->RetiredCount(), 1u);
    EXPECT_EQ(old->Parent(), before);  // still alive for the old render tree
    EXPECT_EQ(page.document->HoveredElement, before) << "the hover passes to the parent that stays";
    // The dirty mark matters because the existing render tree still refers to the old child and
    // has no item for the new one.
    EXPECT_TRUE(page.document->IsDirty());

    // The rebuild is the point at which the set-aside children are let go: by then the new tree no
    // longer needs them. Releasing them earlier would leave the old tree with dangling elements.
    page.document->RebuildRenderTree();
    EXPECT_EQ(before->RetiredCount(), 0u);
    EXPECT_FALSE(before->Children().front()->RenderItems().empty());  // the new run is in the tree
}

TEST_F(GeneratedContentTest, AttrIsReadAgainAtEveryReCascade) {
    GeneratedPage page("<p id=h title=one>x</p>", "p::before { content: attr(title) }");
    TGlimmetHtmlTag* host = page.Host("h");
    TGlimmetElBeforeAfterBase* before = page.Generated("h", true);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(Runs(before), "one");

    host->SetAttribute("title", "two");
    // Setting the attribute is followed by a refresh because the rule has to be applied again
    // before attr() is read. The declaration itself has not changed, so its text alone could not
    // reveal that the content is now different.
    host->RefreshStyles();
    EXPECT_EQ(Runs(before), "two");
    EXPECT_EQ(before->RetiredCount(), 1u);

    // An empty attribute generates nothing: the previous children stay.
    const std::vector<TGlimmetElement*> kept = before->Children();
    host->SetAttribute("title", "");
    host->RefreshStyles();
    EXPECT_EQ(before->Children(), kept);
    // The same value again rebuilds and finds the same text: the children are kept.
    host->SetAttribute("title", "two");
    host->RefreshStyles();
    EXPECT_EQ(before->Children(), kept);
    // The count is still the 1 left by the change from one to two. No rebuild has run since to
    // clear it, and neither the empty value nor the return to two has added to it.
    EXPECT_EQ(before->RetiredCount(), 1u);
}

TEST_F(GeneratedContentTest, RenderItemsOfGeneratedChildrenAreClearedWithTheTree) {
    GeneratedPage page("<p id=h>x</p>", "p::after { content: 'a' url(i.png) }");
    TGlimmetElBeforeAfterBase* after = page.Generated("h", false);
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->Children().size(), 2u);
    // Both children, the text run and the picture, must have render items first; otherwise the
    // check after the clearing would pass without proving anything.
    for (const TGlimmetElement* child : after->Children()) EXPECT_FALSE(child->RenderItems().empty());
    // The call is made on the generated element alone, so the empty lists afterwards show that it
    // passes the clearing down to its children.
    after->ClearRenderItems();
    for (const TGlimmetElement* child : after->Children()) EXPECT_TRUE(child->RenderItems().empty());
}

TEST_F(GeneratedContentTest, FullRestyleMakesTheElementsAgain) {
    GeneratedPage page("<p id=h>x</p><q id=q>y</q>", "p::before { content: 'a' url(i.png) }");
    Merge(page.Generated("h", true), "content: 'b'");  // one set aside
    // The count is taken after the merge, so elements made for the replaced content must not pile
    // up in the document when the restyle makes everything again.
    const size_t count = page.document->ElementCount();
    page.document->Restyle();
    EXPECT_EQ(page.document->ElementCount(), count);
    // The merged b is gone and the sheet's value is back. The element is looked up again because
    // the restyle makes new ones, so a pointer kept from before must not be used.
    EXPECT_EQ(Runs(page.Generated("h", true)), "a|img:i.png");
    EXPECT_EQ(Runs(page.Host("q")), "[\xE2\x80\x9C]|y|[\xE2\x80\x9D]");
}

TEST_F(GeneratedContentTest, SummaryClickSwitchesTheTriangle) {
    GeneratedPage page("<details id=d><summary id=s>more</summary>hidden</details>", "");
    auto* summary = dynamic_cast<TGlimmetElSummary*>(page.Host("s"));
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(page.Generated("s", true), nullptr);
    EXPECT_EQ(Runs(page.Generated("s", true)), "\xE2\x96\xB8");
    EXPECT_TRUE(summary->OnClick());  // opens the details element and restyles
    // The click restyles the page, so the generated element is fetched anew after it. The second
    // click closes the details element and has to bring the first mark back.
    ASSERT_NE(page.Generated("s", true), nullptr);
    EXPECT_EQ(Runs(page.Generated("s", true)), "\xE2\x96\xBE");
    EXPECT_TRUE(summary->OnClick());
    EXPECT_EQ(Runs(page.Generated("s", true)), "\xE2\x96\xB8");
}

// Positions count from 1. In the first row the closing quote is the fourth character, so next is
// 5. Where the string has no closing quote, next is one past the end: 12 characters give 13.
struct StringCase {
    const char* text;  // starts just after the opening quote
    char quote;
    const char* body;
    int64_t next;  // the position after the call
};

// These calls need neither a page nor the factory, so the tests stand outside the fixture. In the
// six-digit row the escape takes 000041, which is A, and the seventh digit stays as an ordinary 1.
TEST(CssStringReading, EscapesAndEnds) {
    const StringCase cases[] = {
        {"abc\"rest", '"', "abc", 5},
        {"a'b\"", '"', "a'b", 5},
        {"unterminated", '\'', "unterminated", 13},
        {"ends in \\", '\'', "ends in ", 10},
        {"\\41 x'", '\'', "Ax", 7},            // the blank ends the escape
        {"\\41\r\nx'", '\'', "Ax", 8},         // CR LF counts as one
        {"\\41\r\rx'", '\'', "A\rx", 8},       // a lone CR too, and only one
        {"\\41  x'", '\'', "A x", 8},          // one blank only
        {"\\0000411'", '\'', "A1", 10},  // six digits at most
        {"\\1F600'", '\'', "\xF0\x9F\x98\x80", 8},
        {"\\dfff'", '\'', "\xEF\xBF\xBD", 7},
        {"\\FFFFFF'", '\'', "\xEF\xBF\xBD", 9},
        {"a\\\nb'", '\'', "ab", 6},
        {"a\\\r\nb'", '\'', "ab", 7},
        {"a\\\fb'", '\'', "ab", 6},
        {"\\'\\\"\\\\\\g'", '\'', "'\"\\g", 10},
        {"\\\xC3\xA9'", '\'', "\xC3\xA9", 5},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The reader moves this variable through its reference parameter, so it is set back to the
        // first character for every row.
        int64_t position = 1;
        EXPECT_EQ(TGlimmetElBeforeAfterBase::ReadCssString(c.text, position, c.quote), c.body);
        EXPECT_EQ(position, c.next);
    }
}

// The rows cover both sides of the limits: 10FFFF is the last valid code point and 110000 the
// first invalid one. The twelve-digit row is too large for 32 bits and must not wrap round to a
// valid value, while leading zeros do no harm.
TEST(CssStringReading, CodePointsFromHex) {
    const std::pair<const char*, const char*> cases[] = {
        {"41", "A"},        {"0", "\xEF\xBF\xBD"},      {"", "\xEF\xBF\xBD"},     {"xyz", "\xEF\xBF\xBD"},
        {"D800", "\xEF\xBF\xBD"}, {"10FFFF", "\xF4\x8F\xBF\xBF"}, {"110000", "\xEF\xBF\xBD"},
        {"FFFFFFFFFFFF", "\xEF\xBF\xBD"}, {"00000041", "A"},
    };
    for (const auto& [digits, text] : cases) EXPECT_EQ(TGlimmetElBeforeAfterBase::CodePointFromHex(digits), text) << digits;
}

}  // namespace
}  // namespace quenvail::html
