// Text selection on laid-out documents: drags between words, blocks and breaks, the runs
// left out, select-all, the range of one element, word selection, and the references that
// must not outlive their elements through restyles, fragments and removals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/base/Glimmet.ScopeExit.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElBeforeAfter.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/DocumentInputPage.h"

namespace quenvail::html {
namespace {

using inputtest::MakeInputPage;

// One drag and the text it should give. The two points are named by a word and a character offset
// in it, counted from 0, so the expected text follows from the offsets: from alpha at 2 to omega
// at 2 keeps "pha" of the first word and "om" of the last. Swapping the two ends must leave the
// text as it is.
struct DragCase {
    const char* name;
    const char* body;
    const char* css;
    const char* fromWord;
    int fromCharacter;
    const char* toWord;
    int toCharacter;
    const char* text;  // the selected text
};

// In the 96 px cases a character is 8 px wide, so twelve fit on a line and the words wrap as
// "alpha beta", "gamma delta", "omega zeta". A wrapped line end reads as a blank in the selected
// text; block boundaries and br elements are what give line feeds. Where a run is left out, the
// blanks on its two sides come out as one: "one three", not two blanks between.
TEST(DocumentSelectionTest, DraggingSelectsTheTextBetweenTwoPoints) {
    const DragCase cases[] = {
        {"middle of a word to the middle of a word two lines down",
         R"(<div style="width: 96px">alpha beta gamma delta omega zeta</div>)", "", "alpha", 2, "omega", 2,
         "pha beta gamma delta om"},
        {"backwards gives the same text", R"(<div style="width: 96px">alpha beta gamma delta omega zeta</div>)", "",
         "omega", 2, "alpha", 2, "pha beta gamma delta om"},
        {"a block boundary adds one line feed", "<p>one two</p><p>three</p>", "", "one", 1, "three", 3,
         "ne two\nthr"},
        {"one line feed per br", "<p>one<br><br>two</p>", "", "one", 1, "two", 1, "ne\n\nt"},
        {"user-select none is left out", R"(<p>one <span style="user-select: none">two</span> three</p>)", "", "one",
         0, "three", 5, "one three"},
        {"visibility hidden is left out", R"(<p>one <span style="visibility: hidden">two</span> three</p>)", "",
         "one", 0, "three", 5, "one three"},
        {"within one word", "<p>abcdefgh</p>", "", "abcdefgh", 5, "abcdefgh", 2, "cde"},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = MakeInputPage(c.body, c.css);
        // Start answers with the offset hit in the run under the point, so this also checks that
        // the hit test undoes the placing done by InWord.
        EXPECT_EQ(page->Start(page->InWord(c.fromWord, c.fromCharacter)), c.fromCharacter);
        EXPECT_TRUE(page->Extend(page->InWord(c.toWord, c.toCharacter)));
        // The result of an extend tells whether the selection changed, so repeating the same point
        // must give false although the drag is still going on.
        EXPECT_FALSE(page->Extend(page->InWord(c.toWord, c.toCharacter))) << "the same focus again";
        // Ending the drag freezes the range but keeps it. The extend that follows goes back to the
        // start point and would collapse the selection if it were still taken, so the text check
        // at the end also proves that it was refused.
        page->document->EndSelection();
        EXPECT_FALSE(page->Extend(page->InWord(c.fromWord, c.fromCharacter))) << "no longer selecting";
        EXPECT_TRUE(page->document->HasSelection());
        EXPECT_EQ(page->document->GetSelectedText(), c.text);
    }
}

TEST(DocumentSelectionTest, SelectAllGivesTheWholeTextWithSingleBlanks) {
    const struct {
        const char* name;
        const char* body;
        const char* text;
    } cases[] = {
        {"collapsed white space and blocks, trailing breaks dropped", "<p>a   b\n c</p><p>d</p><br><br>",
         "a b c\nd"},
        {"preformatted runs as they are", "<pre>x  y\nz</pre>", "x  y\nz"},
        {"pre-line keeps its line feeds", R"(<p style="white-space: pre-line">a  b
c</p>)",
         "a b\nc"},
        {"entities by their source text", "<p>x&amp;y</p>", "x&y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = MakeInputPage(c.body, "");
        page->document->SelectAll();
        EXPECT_EQ(page->document->GetSelectedText(), c.text);
        // Clearing is stronger than ending a drag: the range goes too, and the text of no
        // selection is empty.
        page->document->ClearSelection();
        EXPECT_FALSE(page->document->HasSelection());
        EXPECT_EQ(page->document->GetSelectedText(), "");
    }
}

// The new content is made after the run "three" but stands before it in the tree. The text must
// follow the tree and not the order in which the elements came to be, which would put the 2 at the
// end.
TEST(DocumentSelectionTest, SelectAllKeepsDocumentOrderAfterAnElementsContentIsReplaced) {
    auto page = MakeInputPage(R"(<div><span id="a">one</span> <span id="b">two</span> <span id="c">three</span></div>)", "");
    page->document->SetInnerHtml(page->El("b"), "<b>2</b>");
    page->document->Render(400);
    page->document->SelectAll();
    EXPECT_EQ(page->document->GetSelectedText(), "one 2 three");
}

// Checks the part of the selection that falls in a single element, as a start and an end offset in
// that element's own text, with start at or before end whichever way the drag went.
TEST(DocumentSelectionTest, SelectionRangeOfOneElementAndOfOthers) {
    auto page = MakeInputPage("<p>abcdefgh</p><p>other</p>", "");
    TGlimmetDocument& document = *page->document;
    page->Start(page->InWord("abcdefgh", 5));
    page->Extend(page->InWord("abcdefgh", 2));
    // Both start at -1, a value the call gives in neither outcome here, so the checks show that it
    // writes them itself.
    int32_t start = -1, end = -1;
    EXPECT_TRUE(document.GetSelectionRange(page->Word("abcdefgh"), start, end));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
    // An element outside the selection gives false and also sets both offsets to 0, overwriting
    // the 2 and 5 left by the call before.
    EXPECT_FALSE(document.GetSelectionRange(page->Word("other"), start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);

    // Across elements the earlier end by list index starts the range, whichever end it is.
    page->Start(page->InWord("other", 3));
    // The drag runs upwards from offset 3 of the second paragraph to offset 6 of the first. The
    // first therefore holds its tail, 6 up to its length 8, and the second its head, 0 to 3.
    page->Extend(page->InWord("abcdefgh", 6));
    EXPECT_TRUE(document.GetSelectionRange(page->Word("abcdefgh"), start, end));
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 8);
    EXPECT_TRUE(document.GetSelectionRange(page->Word("other"), start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
}

// The 26 letters take 208 px on one line in a box 80 px wide, so the box scrolls. The left margin
// keeps the box away from x 0, so mixing up page and box coordinates would show in the offsets.
TEST(DocumentSelectionTest, OffsetsCountTheScrollOfTheBoxesAround) {
    auto page = MakeInputPage(R"(<div id="w">abcdefghijklmnopqrstuvwxyz</div>)",
                              "#w { width: 80px; margin-left: 24px; overflow: auto; white-space: nowrap }");
    TGlimmetScrollView* view = page->El("w")->FirstRenderItem()->ScrollView.get();
    ASSERT_NE(view, nullptr);
    view->ScrollByX(40);  // five characters out of sight on the left
    const TGlimmetPosition box = page->Box("w");
    const TGlimmetPoint p{box.x + 16, box.y + 10};
    // The point lies 16 px into the box and the content is shifted by 40, so it hits text at 56
    // px, which is 7 characters of 8 px. Without the scroll the answer would be 2.
    EXPECT_EQ(page->Start(p), 7);
    // The direct look-up takes a page x and must count the scroll just as the hit test does.
    EXPECT_EQ(page->document->TextOffsetAt(page->Word("abcdefghijklmnopqrstuvwxyz"), box.x + 16), 7);
    // Here 40 px into the box plus 40 px of scroll make offset 10, so the range is 7 to 10 and the
    // text is the letters at 7, 8 and 9.
    EXPECT_TRUE(page->Extend({box.x + 40, box.y + 10}));
    EXPECT_EQ(page->document->GetSelectedText(), "hij");
}

// A word selection remembers the word it began with, and each extension spans from that word to
// the one under the point. The origin stays selected whichever side the point is on.
TEST(DocumentSelectionTest, WordSelectionExtendsByWholeRuns) {
    auto page = MakeInputPage("<p>one two three four five</p>", "");
    TGlimmetDocument& document = *page->document;
    const TGlimmetPoint blank = page->InWord("two", 3);  // the blank after "two"
    const TGlimmetPoint three = page->InWord("three", 2);
    EXPECT_FALSE(document.ExtendWordSelection(three.x, three.y, three.x, three.y)) << "no word origin";
    // Offset 3 is the right edge of "two"; 4 px more is the middle of the 8 px blank, clear of
    // both words.
    EXPECT_FALSE(document.SelectWordAt(blank.x + 4, blank.y)) << "white space is no word";
    ASSERT_TRUE(document.SelectWordAt(three.x, three.y));
    EXPECT_EQ(document.GetSelectedText(), "three");
    const TGlimmetPoint one = page->InWord("one", 1), five = page->InWord("five", 1);
    EXPECT_TRUE(document.ExtendWordSelection(one.x, one.y, one.x, one.y));
    EXPECT_EQ(document.GetSelectedText(), "one two three");
    // Moving to the other side of the origin drops "one two" again: the new range is worked out
    // from "three" and not added to the range before.
    EXPECT_TRUE(document.ExtendWordSelection(five.x, five.y, five.x, five.y));
    EXPECT_EQ(document.GetSelectedText(), "three four five");
    // Ending the selection stops extension by words too, as it does for a plain drag.
    document.EndSelection();
    EXPECT_FALSE(document.ExtendWordSelection(one.x, one.y, one.x, one.y));
}

TEST(DocumentSelectionTest, NoReferenceOutlivesItsElement) {
    auto page = MakeInputPage(
        R"(<div id="host"><field id="f">f</field><a id="l" href="u">link</a> words here</div><p id="keep">keep</p>)",
        "field { display: block }");
    TGlimmetDocument& document = *page->document;
    // Fills the hover, press, focus and selection references with elements inside the host.
    // SelectWordAt comes last because it replaces the range of SelectAll and leaves a word origin,
    // which the later checks need. The lambda must return void, as a failing ASSERT_TRUE returns
    // from it.
    auto setEverything = [&] {
        page->Over(page->Centre("l"));
        page->Down(page->Centre("l"));
        document.SetFocus(page->El("f"));
        document.SelectAll();
        const TGlimmetPoint word = page->InWord("words", 2);
        ASSERT_TRUE(document.SelectWordAt(word.x, word.y));
        ASSERT_TRUE(document.HoveredElement && document.PressedElement && document.FocusedElement);
    };
    // Every later event must find nothing stale (the sanitizer build reports any that does).
    auto driveEverything = [&](TGlimmetPoint p) {
        page->Over(p);
        page->Down(p);
        page->Up(p);
        document.OnMouseWheel(120, p.x, p.y);
        document.OnKeyDown(13, 0);
        document.OnKeyPress("x");
        document.FocusNext(true);
        document.ExtendSelection(p.x, p.y, p.x, p.y);
        document.ExtendWordSelection(p.x, p.y, p.x, p.y);
        (void)document.GetSelectedText();
        document.OnMouseLeave(page->redraw);
    };

    setEverything();
    // No layout follows before the events are driven, so they meet the document in the state right
    // after a restyle.
    document.Restyle();
    EXPECT_FALSE(document.HasSelection()) << "a restyle ends the selection";
    EXPECT_EQ(document.SelectionAnchor, nullptr);
    EXPECT_EQ(document.WordOrigin, nullptr);
    driveEverything({5, 5});

    // Layout has to come first, as setEverything aims at places that depend on where the boxes
    // lie.
    document.Render(400);
    setEverything();
    document.SetInnerHtml(page->El("host"), "<b>new</b>");
    // The field, the link and the words all stood inside the host, so these references pointed at
    // elements that the replacement freed.
    for (TGlimmetElement* reference : {document.PressedElement, document.FocusedElement, document.SelectionAnchor,
                                       document.SelectionFocus, document.WordOrigin})
        EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(document.HoveredElement, page->El("host")) << "the hover passes to the element that stays";
    EXPECT_FALSE(document.HasSelection());
    driveEverything({5, 5});

    document.Render(400);
    page->Over(page->Centre("keep"));
    page->Down(page->Centre("keep"));
    page->Start(page->InWord("keep", 1));
    page->Extend(page->InWord("keep", 3));
    ASSERT_TRUE(document.HasSelection());
    TGlimmetElement* keep = page->El("keep");
    // Taken while the element still exists; the events after the removal are sent to the place
    // where it used to be.
    const TGlimmetPoint wasKeep = page->Centre("keep");
    // The element is unlinked from its parent before the document frees it, so the parent's child
    // list keeps no pointer to it. From the next call on, keep must not be used.
    keep->Parent()->RemoveChild(keep);
    document.RemoveElement(keep);
    // Unlike a replacement of content, a removal does not pass the hover on to an element that
    // stays.
    EXPECT_EQ(document.HoveredElement, nullptr);
    EXPECT_EQ(document.PressedElement, nullptr);
    EXPECT_EQ(document.SelectionAnchor, nullptr);
    EXPECT_EQ(document.SelectionFocus, nullptr);
    EXPECT_FALSE(document.HasSelection());
    EXPECT_EQ(document.RootRenderItem(), nullptr) << "no box is left pointing at the freed element";
    // The render tree is gone at this point, so each event has to cope with a document that has no
    // boxes until Restyle builds them again.
    driveEverything(wasKeep);
    document.Restyle();
    document.Render(400);
    ASSERT_NE(document.RootRenderItem(), nullptr);
    driveEverything({5, 5});
}


// The text that a ::before or ::after shows belongs to it, not to the document: a new content
// or a restyle frees it without the document's knowledge. The selection's anchor, focus, word
// origin and set never hold it, and a hover or press on it is one on the generated element.
TEST(DocumentSelectionTest, SelectionAnchorNeverRestsOnGeneratedText) {
    // The factory has to be in place before the page is made, because the first style pass already
    // creates the ::after element.
    RegisterGeneratedContent();
    // Declared before the page and so run after the page is destroyed. It takes the factory away
    // even when an ASSERT leaves the test early, so that later tests start without one.
    const TOnScopeExit noFactory([] { SetPseudoElementFactory(nullptr); });
    auto page = MakeInputPage(R"(<p id="p">word</p><p>next</p>)",
                              "#p::after { content: 'gen' } #p:hover::after { content: 'other' }");
    TGlimmetDocument& document = *page->document;
    // Looks for the address in the document's element list and does not read through the pointer
    // given, so it can be asked about an element that may have been freed.
    const auto held = [&document](const TGlimmetElement* element) {
        bool found = false;
        document.ForEachElement([&](const TGlimmetElement* e) { found = found || e == element; });
        return found;
    };
    const TGlimmetPosition p = page->Box("p");
    // The four letters of "word" fill advances 0 to 4 and "gen" fills 4 to 7, so 5.5 is the middle
    // of its second letter. The longer text shown on hover covers the same point.
    const TGlimmetPoint generated{p.x + 5.5f * page->container.Advance, p.y + 10};  // inside "gen"

    page->Start(generated);
    EXPECT_EQ(document.SelectionAnchor, nullptr);
    EXPECT_FALSE(document.SelectWordAt(generated.x, generated.y));
    EXPECT_EQ(document.WordOrigin, nullptr);
    EXPECT_FALSE(document.HasSelection());
    page->Over(generated);
    page->Down(generated);
    ASSERT_NE(document.HoveredElement, nullptr);
    // The hit lands on text, but the reference goes to the ::after element around it, which is in
    // the document's list while its text is not.
    EXPECT_EQ(document.HoveredElement->GetTag(), psid__tag_after);
    EXPECT_TRUE(held(document.HoveredElement));
    EXPECT_EQ(document.PressedElement, document.HoveredElement);

    // A drag from real text over the generated text keeps the last real focus.
    page->Start(page->InWord("word", 1));
    page->Extend(page->InWord("word", 3));
    // The refused extend leaves the range 1 to 3 of "word" standing, hence "or".
    EXPECT_FALSE(page->Extend(generated));
    EXPECT_EQ(document.SelectionFocus, page->Word("word"));
    EXPECT_EQ(document.GetSelectedText(), "or");

    // The restyle frees the generated text (the hover gives it a new content); every later
    // event finds nothing stale, which the sanitizer build checks.
    document.Restyle();
    document.Render(400);
    page->Start(generated);
    document.SelectWordAt(generated.x, generated.y);
    // A null reference is fine, since dropping it is allowed; one that is set must be an element
    // the document still lists.
    for (const TGlimmetElement* kept : {document.HoveredElement, document.PressedElement, document.SelectionAnchor,
                                        document.SelectionFocus, document.WordOrigin})
        EXPECT_TRUE(!kept || held(kept));
    for (const TGlimmetElement* selected : document.SelectedSet) EXPECT_TRUE(held(selected));
    page->Up(generated);
    page->Extend(page->InWord("next", 2));
    (void)document.GetSelectedText();
}

}  // namespace
}  // namespace quenvail::html
