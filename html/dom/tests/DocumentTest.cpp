// The document: building from text (title election, unsplit script, style and title text,
// text runs and comments, the element factory with its container hook), the quirks rule of
// the master sheet, lengths in pixels, the font cache, look-ups by id and name, fragments,
// removal and the interaction references, and the :lang test.

#include "html/dom/Glimmet.Document.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.ElComment.h"
#include "html/dom/Glimmet.ElText.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/DocumentDump.h"
#include "html/dom/tests/RecordingContainer.h"

namespace quenvail::html {
namespace {

using testing::DumpElements;
using testing::RecordingContainer;

// Shortens creation to what most tests here vary. The container may be null; if there is one it
// must outlive the result, which hands its fonts back on destruction, so callers declare the
// container first.
std::unique_ptr<TGlimmetDocument> Build(const std::string& html, TGlimmetContainer* container,
                                        const std::string& userCss = "") {
    return TGlimmetDocument::CreateFromString(html, container, "", userCss);
}

// Takes the last child of the root, as the body follows the head. The document must have a root,
// since neither step is checked.
TGlimmetElement* Body(const TGlimmetDocument& document) { return document.Root()->Children().back(); }

// A source text and the tree it should give. In the dump a quoted piece is a text run, an
// underscore a run of white space, and parentheses hold the children of an element.
struct BuildCase {
    const char* html;
    bool withContainer;
    const char* body;  // the dump of the body's children
};

TEST(DocumentBuild, ElementsTextRunsAndComments) {
    const BuildCase cases[] = {
        // Text is cut into words and white space by the container, kept whole without one.
        {"<p>two words</p>", true, "p('two' _ 'words')"},
        {"<p>two words</p>", false, "p('two words')"},
        {"<p> </p>", false, "p(_)"},
        // Script, style and title text is never cut.
        {"<body><script>a b</script><style>p {}</style>", true, "script('a b') style('p {}')"},
        {"<div><!-- c d -->x</div>", true, "div(<!-- c d --> 'x')"},
        {"<svg><title>in svg</title></svg>", true, "svg(title('in svg'))"},
    };
    for (const BuildCase& c : cases) {
        RecordingContainer container;
        // Without a container the same "two words" stays one run where it otherwise becomes three.
        // A run of nothing but white space is still recognised as such.
        auto document = Build(c.html, c.withContainer ? &container : nullptr);
        EXPECT_EQ(DumpElements(Body(*document)->Children()), c.body) << c.html;
    }
}

// The first title outside an svg is elected and later ones do not replace it. An svg title is not
// taken even when the document has no other, which leaves the title element null.
TEST(DocumentBuild, TitleElection) {
    RecordingContainer container;
    auto document = Build("<title>first</title><svg><title>svg</title></svg><title>second</title>", &container);
    TGlimmetElement* title = document->TitleElement();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetTextContent(), "first");
    EXPECT_EQ(title->Parent()->GetTagName(), "head");

    auto inSvgOnly = Build("<svg><title>svg</title></svg>", &container);
    EXPECT_EQ(inSvgOnly->TitleElement(), nullptr);
}

TEST(DocumentBuild, ContainerMakesElementsFirst) {
    // A container whose factory claims div elements; every other tag falls back to the table.
    struct Factory : RecordingContainer {
        // Asked for each tag before the built-in table; a null result hands the choice back to the
        // document.
        std::unique_ptr<TGlimmetElement> CreateElement(std::string_view tagName, const TGlimmetHtmlAttributes&,
                                                       TGlimmetDocument* document) override {
            if (tagName != "div") return nullptr;
            auto element = std::make_unique<TGlimmetHtmlTag>(document);
            // Marks the element as the host's. The parsed attributes are ignored here, and yet the
            // look-up by id "a" finds the element, so the document sets them itself on whatever
            // the factory returns.
            element->SetAttribute("made", "host");
            return element;
        }
    } container;
    auto document = Build("<div id=a></div><span id=b></span>", &container);
    EXPECT_EQ(document->GetElementById("a")->GetAttribute("made", ""), "host");
    EXPECT_EQ(document->GetElementById("b")->GetAttribute("made", ""), "");
    EXPECT_EQ(document->GetElementById("b")->GetTagName(), "span");
}

TEST(DocumentBuild, HostErrorsPassToTheCaller) {
    // The half-built document is freed on the way out (the leak checker would see it).
    struct Failing : RecordingContainer {
        // Picks the callback that throws, so that one container can break creation at two
        // different stages.
        const char* failIn;
        explicit Failing(const char* where) : failIn(where) {}
        void GetMediaFeatures(TGlimmetMediaFeatures& features) override {
            if (std::string_view(failIn) == "media") throw std::runtime_error("no media");
            RecordingContainer::GetMediaFeatures(features);
        }
        std::unique_ptr<TGlimmetElement> CreateElement(std::string_view tagName, const TGlimmetHtmlAttributes& a,
                                                       TGlimmetDocument* document) override {
            // Throws for p alone and leaves other tags to the base class, so that the build is
            // under way when the error comes.
            if (std::string_view(failIn) == "element" && tagName == "p") throw std::runtime_error("no p");
            return RecordingContainer::CreateElement(tagName, a, document);
        }
    };
    for (const char* where : {"media", "element"}) {
        Failing container(where);
        // Creation must let the host's exception through with its own type, neither swallowed nor
        // replaced.
        EXPECT_THROW(Build("<p>x</p><b>y</b>", &container), std::runtime_error) << where;
    }
}

TEST(DocumentBuild, EmptyParseTreeHasNoRoot) {
    TGlimmetDocument document(nullptr);
    EXPECT_EQ(document.Root(), nullptr);
    document.Restyle();  // ignored without a root
    EXPECT_EQ(document.RootRenderItem(), nullptr);
}

TEST(DocumentBuild, QuirksModeAddsTheTableFontRule) {
    // The div's 30 px reach the cell by inheritance unless a rule on the table resets the size.
    // The cell therefore shows which mode was chosen: 16 with the extra rule, 30 without it.
    // Limited quirks count as no quirks for this rule.
    const std::string body = "<div style='font-size:30px'><table><tr><td id=c>x</td></tr></table></div>";
    struct Case {
        const char* doctype;
        float cellFontSize;
    } cases[] = {
        {"", 16},                                           // quirks: medium
        {"<!DOCTYPE html>", 30},                            // no quirks: inherited
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">", 30},  // limited quirks
    };
    for (const Case& c : cases) {
        RecordingContainer container;
        auto document = Build(std::string(c.doctype) + body, &container);
        EXPECT_EQ(document->GetElementById("c")->Css().GetFontSize(), c.cellFontSize) << c.doctype;
    }
}

// The two margins come from the two sheets passed in, which shows that they are merged property by
// property. The top margin also has to win over the built-in sheet, which gives a paragraph 1em.
TEST(DocumentBuild, FirstStylePassUsesAllThreeSheets) {
    RecordingContainer container;
    auto document = TGlimmetDocument::CreateFromString("<p id=p>x</p>", &container, "p { margin-top: 3px }",
                                                       "p { margin-left: 5px }");
    const TGlimmetCssProperties& css = document->GetElementById("p")->Css();
    EXPECT_EQ(css.margins.top.Value(), 3);
    EXPECT_EQ(css.margins.left.Value(), 5);
    EXPECT_NE(document->RootRenderItem(), nullptr);
    // Creation ends with a finished style pass, so a new document does not ask to be restyled.
    EXPECT_FALSE(document->IsDirty());
}

TEST(DocumentLengths, ToPixels) {
    RecordingContainer container;
    // The viewport units are worked out from these sizes: 50vw is 400, 50vh is 300 and 10vmin is a
    // tenth of the smaller side, 60. The cqmax case gives 80, a tenth of the larger side.
    container.Features.width = 800;
    container.Features.height = 600;
    // Even an empty text gives a root for the rule to match, so 2rem is 40 here, against 32 in the
    // document without a root.
    auto document = Build("", &container, "html { font-size: 20px }");
    // Has neither a container nor a root, which shows that the units tested on it need no host.
    TGlimmetDocument rootless(nullptr);
    TGlimmetFontMetrics metrics;
    // Three different values, so that a unit reading the wrong one gives a wrong result: 2em is
    // 20, 2ex is 8 and 2ch is 12.
    metrics.fontSize = 10;
    metrics.xHeight = 4;
    metrics.chWidth = 6;
    using U = TGlimmetCssUnits;
    struct Case {
        TGlimmetCssLength length;
        const TGlimmetDocument* document;
        float px;
    } cases[] = {
        {MakeCssLength(U::cssUnitsIn, 1), &rootless, 96},
        {MakeCssLength(U::cssUnitsCm, 2.54f), &rootless, 96},
        {MakeCssLength(U::cssUnitsMm, 25.4f), &rootless, 96},
        {MakeCssLength(U::cssUnitsPt, 72), &rootless, 96},
        {MakeCssLength(U::cssUnitsPc, 1), &rootless, 16},
        {MakeCssLength(U::cssUnitsEm, 2), &rootless, 20},
        {MakeCssLength(U::cssUnitsEx, 2), &rootless, 8},
        {MakeCssLength(U::cssUnitsCh, 2), &rootless, 12},
        {MakeCssLength(U::cssUnitsRem, 2), &rootless, 32},  // no root: 16 px
        {MakeCssLength(U::cssUnitsRem, 2), document.get(), 40},
        {MakeCssLength(U::cssUnitsVw, 50), document.get(), 400},
        {MakeCssLength(U::cssUnitsVh, 50), document.get(), 300},
        {MakeCssLength(U::cssUnitsVmin, 10), document.get(), 60},
        {MakeCssLength(U::cssUnitsCqmax, 10), document.get(), 80},
        {MakeCssLength(U::cssUnitsPercentage, 25), &rootless, 50},  // of the base, 200
        {MakeCssLength(U::cssUnitsPx, 7), &rootless, 7},
        {MakeCssLength(U::cssUnitsFr, 3), &rootless, 3},
        {MakeCalcLength(12, 50), &rootless, 12},  // the pixel part only
        {MakePredefinedLength(1), &rootless, 0},
        {MakeCssLength(U::cssUnitsPx, 1e12f), &rootless, 10000000},
    };
    // The last argument, 200, is the base for percentages, so 25% gives 50. A calc length with 12
    // px and 50% still gives 12, as its percentage is not added here. A predefined keyword gives
    // 0, an fr value passes through as its number, and a huge length is cut to 10000000.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.document->ToPixels(c.length, metrics, 200), c.px) << static_cast<int>(c.length.units);
}

TEST(DocumentFonts, CacheSharesFontsAndHandsThemBack) {
    RecordingContainer container;
    {
        // Lives in a scope of its own, so that its destructor has run before the log is read for
        // the last time.
        TGlimmetDocument document(&container);
        TGlimmetFontDescription description;
        description.family = "serif";
        TGlimmetFontMetrics metrics;
        // A value that no request here would give, so the check for 0 shows that the metrics are
        // reset even when no font is made.
        metrics.fontSize = 99;
        EXPECT_EQ(document.GetFont(description, metrics), 0);  // size 0: no font, not asked
        EXPECT_EQ(metrics.fontSize, 0);
        EXPECT_TRUE(container.Log.empty());
        description.size = 12;
        const TGlimmetFont first = document.GetFont(description, metrics);
        // A separate copy with equal fields must find the cached font: the cache compares
        // descriptions by value, not by address.
        TGlimmetFontDescription same = description;
        EXPECT_EQ(document.GetFont(same, metrics), first);
        EXPECT_EQ(metrics.fontSize, 12);
        description.size = 13;
        EXPECT_NE(document.GetFont(description, metrics), first);
        // Three requests with a size have reached the container as two creations; the repeated one
        // was answered by the cache, metrics included.
        EXPECT_EQ(container.Log, (std::vector<std::string>{"CreateFont serif 12", "CreateFont serif 13"}));
        // From here on the log can hold only what the destructor does.
        container.Log.clear();
    }
    // The order in which the fonts are handed back is not part of the contract, so the entries are
    // sorted first. Each font must appear exactly once.
    std::sort(container.Log.begin(), container.Log.end());
    EXPECT_EQ(container.Log, (std::vector<std::string>{"DeleteFont 1", "DeleteFont 2"}));
}

TEST(DocumentLookup, ByIdAndByName) {
    RecordingContainer container;
    auto document =
        Build("<!DOCTYPE html><a name=top id=first></a><a name=Target></a><p id=Mixed></p>", &container);
    EXPECT_EQ(document->GetElementById("first")->GetAttribute("name", ""), "top");
    EXPECT_EQ(document->GetElementById("mixed"), nullptr);  // ids keep their case without quirks
    EXPECT_EQ(document->GetAnchorTarget("Target")->GetTagName(), "a");
    EXPECT_EQ(document->GetAnchorTarget("target"), nullptr);  // names compare byte for byte
    // An anchor target can be named by an id as well as by a name attribute, so both look-ups lead
    // to the same element.
    EXPECT_EQ(document->GetAnchorTarget("first"), document->GetElementById("first"));

    // In quirks mode ids compare ignoring ASCII case.
    auto quirky = Build("<p id=Mixed></p>", &container);
    // Without a doctype the document is in quirks mode, which the next check depends on.
    ASSERT_EQ(quirky->QuirksMode(), 1);
    EXPECT_NE(quirky->GetElementById("MIXED"), nullptr);
}

// Generated and anonymous elements carry the wanted id and name here, but neither look-up may
// return them, since they do not come from the source text.
TEST(DocumentLookup, NeverAnonymousOrGenerated) {
    TGlimmetDocument document(nullptr);
    // The document takes ownership and returns a plain pointer, which stays valid as long as the
    // element is registered.
    auto* host = static_cast<TGlimmetHtmlTag*>(document.RegisterElement(std::make_unique<TGlimmetHtmlTag>(&document)));
    host->SetTagName("div");
    auto anonymous = TGlimmetHtmlTag::CreateAnonymous(host, "display:block");
    anonymous->SetAttribute("id", "x");
    anonymous->SetAttribute("name", "x");
    document.RegisterElement(std::move(anonymous));
    auto generated = std::make_unique<TGlimmetHtmlTag>(&document);
    // The tag name is what marks this element as a ::before; otherwise it is an ordinary tag
    // element.
    generated->SetTagName(StringIdName(psid__tag_before));
    generated->SetAttribute("id", "x");
    generated->SetAttribute("name", "x");
    document.RegisterElement(std::move(generated));
    EXPECT_EQ(document.GetElementById("x"), nullptr);
    EXPECT_EQ(document.GetAnchorTarget("x"), nullptr);
    // With an ordinary element bearing the same name the look-up succeeds, so the null results
    // above were due to the kind of element.
    host->SetAttribute("name", "x");
    EXPECT_EQ(document.GetAnchorTarget("x"), host);
}

TEST(DocumentFragments, SetInnerHtml) {
    RecordingContainer container;
    auto document = Build("<div id=d><p>old</p></div>", &container);
    int changes = 0;
    document->OnChange = [&](TGlimmetDocument&) { ++changes; };
    TGlimmetElement* div = document->GetElementById("d");
    // Counts the old paragraph and its text, the two elements that the first replacement frees.
    const size_t before = document->ElementCount();

    document->SetInnerHtml(div, "<b>new text</b><!--c-->");
    EXPECT_EQ(DumpElements(div->Children()), "b('new' _ 'text') <!--c-->");
    // Five elements come in for the two that go: the b, its three runs "new", blank and "text",
    // and the comment.
    EXPECT_EQ(document->ElementCount(), before - 2 + 5);
    EXPECT_EQ(changes, 1);

    // In a table row, cells parse as cells.
    auto table = Build("<table><tr id=r></tr></table>", &container);
    // The element given is the context for parsing. Under HTML's rules a td tag outside a table
    // context is ignored, so without the row only the text would be left.
    table->SetInnerHtml(table->GetElementById("r"), "<td>1</td>");
    EXPECT_EQ(DumpElements(table->GetElementById("r")->Children()), "td('1')");

    document->SetInnerHtml(div, "");
    EXPECT_TRUE(div->Children().empty());
    EXPECT_EQ(document->ElementCount(), before - 2);
    EXPECT_EQ(changes, 2);  // restyled also for an empty text

    // A null element is ignored altogether: nothing is parsed into the document and no change is
    // reported.
    document->SetInnerHtml(nullptr, "<p>");
    EXPECT_EQ(changes, 2);
}

TEST(DocumentElements, RemovalForgetsReferences) {
    RecordingContainer container;
    auto document = Build("<title>t</title><div id=d><p id=p><b id=b>x</b></p></div><p id=keep></p>", &container);
    TGlimmetElement* div = document->GetElementById("d");
    TGlimmetElement* b = document->GetElementById("b");
    TGlimmetElement* keep = document->GetElementById("keep");
    // The references point two and three levels below the element to be removed, so forgetting
    // only the div itself would not be enough.
    document->HoveredElement = document->PressedElement = document->FocusedElement = b;
    document->SelectionAnchor = document->SelectionFocus = document->WordOrigin = b->Children()[0];
    document->SelectedSet.insert(b->Children()[0]);
    // Stands outside the removed part and must stay in the set, which is why one entry is left at
    // the end.
    document->SelectedSet.insert(keep);
    const size_t before = document->ElementCount();

    div->Parent()->RemoveChild(div);
    // Frees the whole subtree, four elements: the div, the p, the b and its text. The pointers div
    // and b are dangling afterwards; only keep may still be used.
    document->RemoveElement(div);
    EXPECT_EQ(document->ElementCount(), before - 4);
    for (TGlimmetElement* reference : {document->HoveredElement, document->PressedElement, document->FocusedElement,
                                       document->SelectionAnchor, document->SelectionFocus, document->WordOrigin})
        EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(document->SelectedSet.size(), 1u);
    EXPECT_EQ(document->GetElementById("p"), nullptr);
    EXPECT_EQ(document->GetElementById("keep"), keep);

    // Forgetting clears the references to an element, the elected title among them, but leaves the
    // element in the document's list.
    document->ForgetElement(document->TitleElement());
    EXPECT_EQ(document->TitleElement(), nullptr);
    EXPECT_EQ(document->ElementCount(), before - 4);  // forgotten, not freed
}

// The root's lang matches when it equals the language asked for or continues it after a hyphen,
// ignoring case. So "EN-us" matches "en", but "eng" does not, as the prefix ends inside a word,
// and neither does "en_US", as an underscore is no separator.
TEST(DocumentLanguage, LangMatches) {
    struct Case {
        const char* html;
        const char* language;
        bool matches;
    } cases[] = {
        {"<html lang=EN-us>", "en", true},  {"<html lang=en>", "en", true},   {"<html lang=en>", "EN", true},
        {"<html lang=eng>", "en", false},   {"<html>", "en", false},          {"<html lang=''>", "", false},
        {"<html lang=en-US>", "en-us", true}, {"<html lang=en_US>", "en", false},
    };
    for (const Case& c : cases) {
        auto document = Build(c.html, nullptr);
        EXPECT_EQ(document->LangMatches(c.language), c.matches) << c.html << " " << c.language;
    }
    // With no root there is no lang attribute to read, and the answer is false.
    EXPECT_FALSE(TGlimmetDocument(nullptr).LangMatches("en"));
}

}  // namespace
}  // namespace quenvail::html
