// The structural elements: the factory's classes, the legacy attributes each turns into
// hints, the host calls of link, style, title and base, anchors, the body's overflow and
// details folded behind their summary.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElAnchor.h"
#include "html/dom/Glimmet.ElBlocks.h"
#include "html/dom/Glimmet.ElBody.h"
#include "html/dom/Glimmet.ElComment.h"
#include "html/dom/Glimmet.ElDetails.h"
#include "html/dom/Glimmet.ElFont.h"
#include "html/dom/Glimmet.ElHead.h"
#include "html/dom/Glimmet.ElHr.h"
#include "html/dom/Glimmet.ElLists.h"
#include "html/dom/Glimmet.ElScript.h"
#include "html/dom/Glimmet.ElTable.h"
#include "html/dom/tests/HintedStyle.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {
namespace {

using testing::Declared;
using testing::HintsOf;
using testing::LoadWithoutMaster;
using testing::RecordingContainer;

// Runs short HTML snippets through the document and checks what comes out: the class of an
// element, its hints, its computed style or the calls made on the host. Most tests walk a table of
// cases, and each case gets a container and a document of its own, so no logged call or sheet
// leaks into the next. The container is declared before the document and is therefore destroyed
// after it. Loading already logs calls, so the tests about clicks clear the log before they act.
std::unique_ptr<TGlimmetDocument> LoadStructure(RecordingContainer& container, std::string_view html) {
    return TGlimmetDocument::CreateFromString(html, &container, "", "");
}

// The first element of the class in registration order.
template <typename T>
T* First(TGlimmetDocument& document) {
    T* found = nullptr;
    document.ForEachElement([&](TGlimmetElement* element) {
        // The walk cannot be stopped from inside the callback, so the check on found keeps the
        // first match and lets later ones pass. The cast also accepts classes derived from T, and
        // the result stays null when nothing matches.
        if (!found) found = dynamic_cast<T*>(element);
    });
    return found;
}

// The logged calls that start with one of the prefixes, joined by "|".
std::string Calls(const RecordingContainer& container, std::initializer_list<std::string_view> prefixes) {
    // Stays empty when no line matches, so a test can compare with "" to say that no such call was
    // made.
    std::string calls;
    for (const std::string& line : container.Log)
        for (const std::string_view prefix : prefixes)
            if (line.starts_with(prefix)) {
                // The separator goes in front of every match but the first: two matching lines a
                // and b give "a|b", with no bar at either end. The log's order is kept, so the
                // comparison checks the order of the calls as well.
                calls += (calls.empty() ? "" : "|") + line;
                // Leaves the loop over prefixes only, so that a line matching two of them is still
                // added once.
                break;
            }
    return calls;
}

// Each snippet puts id x on the element to look up; the parser supplies the tags left out around
// it, such as the row and section around a bare cell. The comparison is for the exact class, so a
// caption must be a plain TGlimmetHtmlTag and not something derived from it.
TEST(ElStructure, FactoryMakesEachTagsClass) {
    struct Case {
        const char* html;
        // A reference, because type_info cannot be copied; the objects that typeid yields live
        // until the program ends.
        const std::type_info& type;
    };
    const Case cases[] = {
        {"<a id=x>", typeid(TGlimmetElAnchor)},     {"<body id=x>", typeid(TGlimmetElBody)},
        {"<br id=x>", typeid(TGlimmetElBreak)},     {"<div id=x>", typeid(TGlimmetElDiv)},
        {"<p id=x>", typeid(TGlimmetElPara)},       {"<font id=x>", typeid(TGlimmetElFont)},
        {"<link id=x>", typeid(TGlimmetElLink)},    {"<title id=x>t</title>", typeid(TGlimmetElTitle)},
        {"<ol id=x>", typeid(TGlimmetElOl)},        {"<ul id=x>", typeid(TGlimmetElUl)},
        {"<hr id=x>", typeid(TGlimmetElHr)},        {"<base id=x>", typeid(TGlimmetElBase)},
        {"<details id=x>", typeid(TGlimmetElDetails)},
        {"<details><summary id=x>", typeid(TGlimmetElSummary)},
        {"<table id=x>", typeid(TGlimmetElTable)},  {"<table><tr id=x>", typeid(TGlimmetElTr)},
        {"<table><td id=x>", typeid(TGlimmetElTd)}, {"<table><th id=x>", typeid(TGlimmetElTd)},
        {"<table><caption id=x>", typeid(TGlimmetHtmlTag)},
        {"<table><tbody id=x>", typeid(TGlimmetHtmlTag)},
        // Only the first title outside svg is the document's.
        {"<title>a</title><title id=x>b</title>", typeid(TGlimmetHtmlTag)},
        {"<svg><title id=x>s</title></svg>", typeid(TGlimmetHtmlTag)},
    };
    for (const Case& c : cases) {
        RecordingContainer container;
        const auto document = LoadStructure(container, c.html);
        const TGlimmetElement* element = document->GetElementById("x");
        // Has to stop the test here, since typeid on a dereferenced null pointer throws.
        ASSERT_NE(element, nullptr) << c.html;
        // Because the class is polymorphic, typeid looks at the object and not at the pointer's
        // declared type.
        EXPECT_EQ(typeid(*element), c.type) << c.html;
    }
    // Script, style and comments are no styled elements and carry no id.
    RecordingContainer container;
    // With no id to look up, these three are found by their class through First.
    const auto document = LoadStructure(container, "<script>s</script><style>p{}</style><!--c-->");
    EXPECT_NE(First<TGlimmetElScript>(*document), nullptr);
    EXPECT_NE(First<TGlimmetElStyle>(*document), nullptr);
    EXPECT_NE(First<TGlimmetElComment>(*document), nullptr);
    EXPECT_EQ(First<TGlimmetElScript>(*document)->GetTag(), psid_script);
    EXPECT_EQ(First<TGlimmetElStyle>(*document)->GetTagName(), "style");
}

TEST(ElStructure, AttributesBecomeHints) {
    struct Case {
        const char* html;
        // The expected hints written as CSS; an empty text means that the attributes give no hint
        // at all.
        const char* declarations;
    };
    // Font sizes count from 3, which is medium: +2 gives 5, x-large, while -5 gives -2 and is
    // raised to 1, x-small. A number too large for an int falls back to medium, but -2147483648
    // still fits and is clamped. A colour of three digits without "#" has each digit padded with a
    // zero, so f00 becomes #0f0000, whereas #abc is kept. A rule's height is its size less 2, not
    // below zero: 5 gives 3px, 1 gives 0px. List types are case-sensitive for ol, where a and A
    // differ, but not for ul.
    const Case cases[] = {
        {"<body id=x bgcolor=123456 text=' #abc '>", "background-color: #123456; color: #abc"},
        {"<body id=x bgcolor='' text=' '>", ""},
        {"<div id=x align=right>", "text-align: -webkit-right"},
        {"<div id=x align=''>", ""},
        {"<p id=x align=justify>", "text-align: justify"},
        {"<p id=x align=CENTER>", "text-align: -webkit-center"},
        {"<font id=x size=+2>", "font-size: x-large"},
        {"<font id=x size=-5>", "font-size: x-small"},
        {"<font id=x size=7>", "font-size: xx-large"},
        {"<font id=x size=abc>", "font-size: medium"},
        {"<font id=x size=+x>", "font-size: medium"},
        {"<font id=x size=2>", "font-size: small"},
        {"<font id=x size=+99999999999>", "font-size: medium"},
        {"<font id=x size=-2147483648>", "font-size: x-small"},
        {"<font id=x color=f00 face='Liberation Sans, serif'>",
         "color: #0f0000; font-family: 'Liberation Sans', serif"},
        {"<ol id=x type=a>", "list-style-type: lower-alpha"},
        {"<ol id=x type=A>", "list-style-type: upper-alpha"},
        {"<ol id=x type=I align=left>", "list-style-type: upper-roman; text-align: -webkit-left"},
        {"<ol id=x type=disc>", ""},
        {"<ul id=x type=SQUARE>", "list-style-type: square"},
        {"<ul id=x type=a>", ""},
        {"<hr id=x size=1 color=red>",
         "border-style: solid; border-color: red; background-color: red; height: 0px; border-bottom-width: 0px"},
        {"<hr id=x size=5>", "height: 3px"},
        {"<hr id=x size=2 noshade>", "border-style: solid; height: 0px"},
        {"<hr id=x size=1>", "height: 0px"},
        {"<hr id=x size=0 width=50%>", "width: 50%"},
        {"<hr id=x size=5px width=20>", "width: 20px"},
    };
    for (const Case& c : cases) {
        RecordingContainer container;
        const auto document = LoadWithoutMaster(container, c.html);
        // Declared brings the expected text into the form that HintsOf returns, and the two are
        // compared whole, so an extra hint fails the case just as a missing one does.
        EXPECT_EQ(HintsOf(*document), Declared(c.declarations)) << c.html;
    }
}

TEST(ElStructure, LinkImportsOnlyAWholeStylesheetRelWithAnHref) {
    struct Case {
        const char* link;
        // Link shows up when nothing was imported, either because the element does not qualify or
        // because the import found no sheet.
        const char* calls;  // the container calls, in order
        // Whether the rule in a.css reaches the paragraph. It is separate from the calls because a
        // print sheet is imported but not applied.
        bool applies;
    };
    const Case cases[] = {
        {"<link rel=StyleSheet href=a.css>", "ImportCss a.css", true},
        {"<link rel=stylesheet href=a.css media=print>", "ImportCss a.css", false},
        {"<link rel='alternate stylesheet' href=a.css>", "Link link", false},
        {"<link rel=stylesheet href=''>", "Link link", false},
        {"<link rel=stylesheet href=missing.css>", "ImportCss missing.css|Link link", false},
        {"<link rel=icon href=a.css>", "Link link", false},
    };
    for (const Case& c : cases) {
        RecordingContainer container;
        // The only sheet this host knows. The case with missing.css therefore logs its import
        // first and then falls back to the Link call.
        container.Sheets["a.css"] = "p { color: #010203 }";
        const auto document = LoadStructure(container, std::string(c.link) + "<p id=p>t");
        EXPECT_EQ(Calls(container, {"ImportCss", "Link"}), c.calls) << c.link;
        const TGlimmetWebColor color = document->GetElementById("p")->Css().color;
        // Three different channel values make sure the colour comes from this sheet and that no
        // two channels are swapped.
        EXPECT_EQ(color.red == 1 && color.green == 2 && color.blue == 3, c.applies) << c.link;
    }
    RecordingContainer container;
    container.Sheets["a.css"] = "p { color: red }";
    const auto document = LoadStructure(container, "<link rel=stylesheet href=a.css media='(min-width: 10px)'>");
    // Stops the test if the sheet was not queued, as the next checks index the first entry.
    ASSERT_EQ(document->CssTexts().size(), 1u);
    // The href has no directory, so this base can only have come from the host's import, not from
    // the markup.
    EXPECT_EQ(document->CssTexts()[0].baseUrl, "sheets/");
    // The condition travels with the sheet as written, parentheses included.
    EXPECT_EQ(document->CssTexts()[0].media, "(min-width: 10px)");
}

TEST(ElStructure, SheetsAreQueuedOncePerPassInDocumentOrder) {
    RecordingContainer container;
    container.Sheets["two.css"] = "/*2*/";
    const auto document = LoadStructure(container,
                               "<head><style media=screen>/*1*/</style><link rel=stylesheet href=two.css></head>"
                               "<body><p><style>/*3*/</style></p><div><style>/*4*/</style></div>"
                               "<style>/*5*/</style><style></style>");
    // Reads the document's list anew on each call, so the same lambda serves before and after the
    // restyle. The media text goes in brackets behind each sheet, which makes an empty one visible
    // as [].
    const auto texts = [&] {
        std::string all;
        for (const TGlimmetCssText& css : document->CssTexts()) all += css.text + "[" + css.media + "]";
        return all;
    };
    // The order is that of the markup at whatever depth: the linked sheet stands between the
    // head's style and those nested in p and div. The last style element is empty and adds no
    // entry.
    const std::string expected = "/*1*/[screen]/*2*/[]/*3*/[]/*4*/[]/*5*/[]";
    EXPECT_EQ(texts(), expected);
    // A restyle collects the sheets again. If the list were not emptied first, each sheet would
    // appear twice and its rules would be applied twice.
    document->Restyle();
    EXPECT_EQ(texts(), expected);
}

TEST(ElStructure, ScriptAndStyleKeepTheirTextAndShowNothing) {
    RecordingContainer container;
    const auto document = LoadStructure(container,
                               "<body><script>if (a < b) x();</script><style>p { color: red }</style>"
                               "<p id=p>text</p></body>");
    // The content of a script is raw text to the parser, so "<" starts no tag here and nothing is
    // escaped or lost.
    EXPECT_EQ(First<TGlimmetElScript>(*document)->Text(), "if (a < b) x();");
    auto* style = First<TGlimmetElStyle>(*document);
    EXPECT_EQ(style->Css().display, TGlimmetDisplay::None);
    // The refusal is told by the return value alone. The next line looks the paragraph up again to
    // see that it is still in the document and still styled.
    EXPECT_FALSE(style->AppendChild(document->GetElementById("p"))) << "a style element takes text only";
    EXPECT_TRUE(document->GetElementById("p")->Css().color == MakeWebColor(255, 0, 0));
    // Neither gets an item of the render tree, nor do their texts.
    std::string shown;
    // Walks the render tree with an explicit stack instead of recursion. The last child is taken
    // first, so the collected text is not in document order, which does not matter for the
    // searches below.
    std::vector<const TGlimmetRenderItem*> items{document->RootRenderItem()};
    while (!items.empty()) {
        const TGlimmetRenderItem* item = items.back();
        items.pop_back();
        shown += item->Element()->GetDisplayText();
        for (const TGlimmetRenderItem* child : item->Children()) items.push_back(child);
    }
    EXPECT_EQ(shown.find("x()"), std::string::npos);
    EXPECT_EQ(shown.find("color"), std::string::npos);
    // The counterpart to the two checks above: without it they would also pass if the walk had
    // collected no text at all.
    EXPECT_NE(shown.find("text"), std::string::npos);
}

TEST(ElStructure, CommentsGiveTheirTextToTheParentsCollectedText) {
    RecordingContainer container;
    const auto document = LoadStructure(container, "<p id=x>one <!--two--> three</p>");
    // The spaces around the comment belong to the text runs on either side, so joining "one ",
    // "two" and " three" gives single spaces.
    EXPECT_EQ(document->GetElementById("x")->GetTextContent(), "one two three");
}

TEST(ElStructure, TitleAndBaseTellTheHost) {
    RecordingContainer container;
    const auto document =
        LoadStructure(container, "<head><title>Device &amp; <b>list</b></title><base href=''><base href='http://h/'></head>"
                        "<svg><title>not this</title></svg><title>nor this</title>");
    // A title holds text only, so its b tags reach the host literally while the entity is decoded.
    // The base with an empty href makes no call, and neither do the title inside svg and the
    // second title.
    EXPECT_EQ(Calls(container, {"SetCaption", "SetBaseUrl"}), "SetCaption Device & <b>list</b>|SetBaseUrl http://h/");
    EXPECT_EQ(document->TitleElement(), First<TGlimmetElTitle>(*document));
}

TEST(ElStructure, AnchorMatchesLinkAndReportsClicksOnlyWithAnHref) {
    struct Case {
        const char* anchor;
        bool link;
        const char* clicks;
    };
    // An empty href counts as none, both for :link and for the click. With a real one the anchor's
    // own call comes first, and the click still climbs from a through p to body.
    const Case cases[] = {
        {"<a id=x href=page.html>", true,
         "OnAnchorClick page.html|OnElementClick a|OnElementClick p|OnElementClick body"},
        {"<a id=x>", false, "OnElementClick a|OnElementClick p|OnElementClick body"},
        {"<a id=x href=''>", false, "OnElementClick a|OnElementClick p|OnElementClick body"},
    };
    for (const Case& c : cases) {
        RecordingContainer container;
        // Built directly and not through LoadStructure, because this test needs a style sheet of
        // its own: the green tells whether :link matched.
        const auto document =
            TGlimmetDocument::CreateFromString(std::string("<p>") + c.anchor + "go</a>", &container, "",
                                               "a:link { color: #00ff00 }");
        TGlimmetElement* anchor = document->GetElementById("x");
        EXPECT_EQ(anchor->Css().color == MakeWebColor(0, 255, 0), c.link) << c.anchor;
        container.Log.clear();
        anchor->OnClick();
        // The prefix "On" takes in the anchor call and the element calls alike, so their relative
        // order is checked too.
        EXPECT_EQ(Calls(container, {"On"}), c.clicks) << c.anchor;
    }
}

TEST(ElStructure, BodyOverflowStaysVisibleInsideAVisibleRoot) {
    struct Case {
        const char* html;
        TGlimmetOverflow body;
    };
    // The body's declared overflow is given up only while the root's own is visible. With auto on
    // the root, the second case, the body keeps its hidden.
    const Case cases[] = {
        {"<html><body id=x style='overflow: hidden'>", TGlimmetOverflow::Visible},
        {"<html style='overflow: auto'><body id=x style='overflow: hidden'>", TGlimmetOverflow::Hidden},
        {"<html><body id=x style='overflow: scroll'><div>", TGlimmetOverflow::Visible},
    };
    for (const Case& c : cases) {
        RecordingContainer container;
        const auto document = LoadStructure(container, c.html);
        EXPECT_EQ(document->GetElementById("x")->Css().overflow, c.body) << c.html;
        // Styles are computed afresh here, so the adjustment has to be made on every pass and not
        // only while loading.
        document->Restyle();
        EXPECT_EQ(document->GetElementById("x")->Css().overflow, c.body) << c.html << " after a restyle";
    }
}

TEST(ElStructure, SummaryClicksToggleTheDetailsAndGoNoFurther) {
    RecordingContainer container;
    const auto document = LoadStructure(container,
                               "<details id=d><summary id=s>more</summary><p id=a>a</p>text"
                               "<summary id=s2>second</summary><div id=b><span id=c>c</span></div></details>");
    auto* details = dynamic_cast<TGlimmetElDetails*>(document->GetElementById("d"));
    ASSERT_NE(details, nullptr);
    // Joins the ids of the direct children that are displayed, in order. The text run has no id
    // and appears as "t" through the default value, so "sats2b" reads s, a, t, s2, b.
    const auto shown = [&] {
        std::string ids;
        for (TGlimmetElement* child : details->Children()) {
            const std::string id = child->GetAttribute("id", "t");
            if (child->Css().display != TGlimmetDisplay::None) ids += id;
        }
        return ids;
    };
    EXPECT_FALSE(details->IsOpen());
    // Closed, both summaries stay visible and everything else is hidden, the text run included.
    EXPECT_EQ(shown(), "ss2");
    int changes = 0;
    document->OnChange = [&](TGlimmetDocument&) { ++changes; };
    // Drops the calls made by loading, so that the later check for no element click speaks of this
    // click alone.
    container.Log.clear();
    EXPECT_TRUE(document->GetElementById("s")->OnClick());
    EXPECT_TRUE(details->IsOpen());
    // The attribute is present with an empty value. Asking with kNoAttribute as the default is
    // what tells that apart from an absent one.
    EXPECT_EQ(details->GetAttribute("open", kNoAttribute), "");
    EXPECT_EQ(changes, 1) << "one restyle";
    EXPECT_EQ(shown(), "sats2b") << "the text run too";
    // A grandchild, which the lambda does not see: opening has to bring back the whole subtree,
    // not just the direct children.
    EXPECT_NE(document->GetElementById("c")->Css().display, TGlimmetDisplay::None);
    EXPECT_EQ(Calls(container, {"OnElementClick"}), "") << "the click went no further";

    // The second summary toggles the same details, so this click closes what the first one opened.
    EXPECT_TRUE(document->GetElementById("s2")->OnClick());
    EXPECT_FALSE(details->IsOpen());
    // Closing removes the attribute instead of setting it to some other value.
    EXPECT_EQ(details->GetAttribute("open", kNoAttribute), kNoAttribute);
    EXPECT_EQ(shown(), "ss2");

    // A summary outside details clicks like any element.
    const auto other = LoadStructure(container, "<div><summary id=s>x</summary></div>");
    // The second document shares the container with the first, so the earlier calls have to go
    // before its click is judged.
    container.Log.clear();
    other->GetElementById("s")->OnClick();
    EXPECT_EQ(Calls(container, {"OnElementClick"}), "OnElementClick summary|OnElementClick div|OnElementClick body");
}

TEST(ElStructure, OpenDetailsShowsEverythingAndTheRefreshHidesAgain) {
    RecordingContainer container;
    // The hover rule is there to give the paragraph a style that depends on the mouse, so the
    // refresh below has something to recompute.
    const auto document = TGlimmetDocument::CreateFromString(
        "<details open id=d><summary id=s>s</summary><p id=a>a</p></details>", &container, "",
        "p:hover { color: red }");
    auto* details = dynamic_cast<TGlimmetElDetails*>(document->GetElementById("d"));
    EXPECT_TRUE(details->IsOpen());
    EXPECT_NE(document->GetElementById("a")->Css().display, TGlimmetDisplay::None);
    // Closes the element by a direct call, without a click on the summary.
    details->Toggle();
    TGlimmetElement* paragraph = document->GetElementById("a");
    EXPECT_EQ(paragraph->Css().display, TGlimmetDisplay::None);
    // The dynamic refresh of a hovered child keeps it hidden.
    paragraph->OnMouseOver();
    std::vector<TGlimmetPosition> redraw;
    // Recomputing the paragraph for its hover rule would give it back its ordinary display if the
    // closed details did not hide it again. The boxes gathered for redrawing are not checked.
    document->Root()->RefreshDynamicStyles(redraw);
    EXPECT_EQ(paragraph->Css().display, TGlimmetDisplay::None);
}

}  // namespace
}  // namespace quenvail::html
