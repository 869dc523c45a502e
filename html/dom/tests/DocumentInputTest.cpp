// Pointer, wheel and focus input on laid-out documents: hover along the tree, presses and
// both click triggers, the wheel on nested scroll boxes, focus moves and keys, and a
// document without root or render tree.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "html/base/Glimmet.ScopeExit.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElBeforeAfter.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/DocumentInputPage.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {
namespace {

using inputtest::InputPage;
using inputtest::MakeInputPage;

// The ids among the given ones whose element holds the pseudo-class, joined by blanks.
std::string Holding(const InputPage& page, int32_t pseudoClass, const std::vector<std::string>& ids) {
    // The result follows the order of ids, not of the tree, so an expected string lists them as
    // they were passed: {"f1", "box", "f3"} with box and f3 holding gives "box f3". An empty
    // string means that none holds the pseudo-class.
    std::string held;
    // El throws for an id that is not in the document, so a caller that has removed an element
    // must leave its id out. The cast below is unchecked: the ids have to name tag elements, not
    // text runs.
    for (const std::string& id : ids)
        if (static_cast<const TGlimmetHtmlTag*>(page.El(id))->HasPseudoClass(pseudoClass))
            held += (held.empty() ? "" : " ") + id;
    return held;
}

TEST(DocumentInputTest, HoverAndPressFollowThePointerAlongTheTree) {
    auto page = MakeInputPage(R"(<div id="outer"><div id="a"><span id="s">xx</span></div><div id="b">yy</div></div>)",
                              "#a { padding-bottom: 20px } #b { cursor: pointer } #b:hover { color: red }");
    const std::vector<std::string> ids{"outer", "a", "s", "b"};
    const TGlimmetPosition a = page->Box("a");
    // With 20-pixel lines a is 40 high, 20 for the span's line and 20 of padding. Two pixels above
    // its bottom edge is y = 38 within a, well past the span.
    const TGlimmetPoint inA{a.x + a.width - 2, a.y + a.height - 2};  // a's padding, below the span

    EXPECT_TRUE(page->Over(page->Centre("s")));
    EXPECT_EQ(Holding(*page, psid_hover, ids), "outer a s");
    EXPECT_FALSE(page->Over(page->Centre("s"))) << "the same element again changes nothing";
    // The press comes while the pointer is already over s, so :active covers the same chain as
    // :hover. No release follows in this test, which lets the moves below show what happens to
    // :active while the button is held.
    page->Down(page->Centre("s"));
    EXPECT_EQ(Holding(*page, psid_active, ids), "outer a s");

    // From the child to its parent only the child loses :hover (and :active).
    EXPECT_TRUE(page->Over(inA));
    EXPECT_EQ(Holding(*page, psid_hover, ids), "outer a");
    EXPECT_EQ(Holding(*page, psid_active, ids), "outer a");

    // Between siblings the old one loses both states; their common ancestor keeps them.
    const TGlimmetWebColor before = page->El("b")->Css().color;
    // Emptied so that the first entries read below belong to this move and not to the earlier
    // ones.
    page->container.Log.clear();
    EXPECT_TRUE(page->Over(page->Centre("b")));
    EXPECT_EQ(Holding(*page, psid_hover, ids), "outer b");
    // The pointer reaches b with the button still down, yet b does not become :active; only a
    // press starts that state.
    EXPECT_EQ(Holding(*page, psid_active, ids), "outer");
    // The colour was copied before the move, so it still holds the value without the :hover rule
    // when it is compared here.
    EXPECT_NE(page->El("b")->Css().color, before) << ":hover styles are applied again";
    // The container hears of the old element first, then of the new one, before the refresh.
    const std::vector<std::string> first(page->container.Log.begin(), page->container.Log.begin() + 3);
    // Only the first three entries are compared; whatever the refresh logs after them is left
    // open. Both elements are divs, so the words "left" and "entered" tell a from b.
    EXPECT_EQ(first, (std::vector<std::string>{"ElementHover div left", "ElementHover div entered",
                                               "SetCursor pointer"}));

    // Over nothing: the cursor goes back to auto and no ancestor stays hovered.
    page->container.Log.clear();
    // The point lies far below the content, so the hit test finds no element.
    EXPECT_TRUE(page->Over({5, 5000}));
    EXPECT_EQ(Holding(*page, psid_hover, ids), "");
    EXPECT_EQ(page->document->HoveredElement, nullptr);
    EXPECT_EQ(page->Count("SetCursor auto"), 1u);
}

TEST(DocumentInputTest, RemovingTheHoveredElementLeavesNoStateStuck) {
    // Each way the hovered and pressed element can go; what stays hovered passes to the
    // next move as any hover chain does.
    struct TCase {
        const char* name;
        // A removal has to leave outer, a and b in the document, because their ids are looked up
        // again afterwards.
        std::function<void(InputPage&)> remove;
        const char* hoveredAfter;  // the ids holding :hover right after the removal
    };
    const std::vector<TCase> cases{
        {"SetInnerHtml over it", [](InputPage& page) { page.document->SetInnerHtml(page.El("a"), "<i>zz</i>"); },
         "outer a"},
        {"RemoveElement out of its parent",
         [](InputPage& page) {
             // The pointer is fetched once, before the element leaves its parent, since both calls
             // need it and a second look-up by id could throw. Detaching comes first, then the
             // document is told.
             TGlimmetElement* s = page.El("s");
             s->Parent()->RemoveChild(s);
             page.document->RemoveElement(s);
         },
         ""},
        {"a restyle freeing a generated box", [](InputPage& page) { page.document->Restyle(); }, "outer a"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterGeneratedContent();
        // The guard resets the factory at the end of each turn, also when an ASSERT returns early,
        // so that later tests do not inherit it. It is declared before the page and therefore runs
        // after the page is destroyed.
        const TOnScopeExit noFactory([] { SetPseudoElementFactory(nullptr); });
        auto page = MakeInputPage(
            R"(<div id="outer"><div id="a"><span id="s">xx</span></div><div id="b">yy</div></div>)",
            "#a::before { content: 'gen'; display: block }");
        // The span's id is left out because two of the cases remove it, and El would throw for it.
        const std::vector<std::string> ids{"outer", "a", "b"};
        // The restyle frees only the generated box; the other removals take the span.
        TGlimmetPoint target = page->Centre("s");
        // The case is recognised by the word "generated" in its name. Renaming it without that
        // word would aim the pointer at the span, which a restyle does not remove.
        if (std::string(c.name).find("generated") != std::string::npos)
            page->document->ForEachElement([&](TGlimmetElement* e) {
                // The generated box has no id to look up, so it is found by its tag; an element
                // without a render item has no place to point at.
                if (e->GetTag() != psid__tag_before || !e->FirstRenderItem()) return;
                const TGlimmetPosition box = e->FirstRenderItem()->GetBorderBoxPlacement();
                target = {box.x + 2, box.y + box.height / 2};
            });
        page->Over(target);
        page->Down(target);
        ASSERT_EQ(Holding(*page, psid_hover, ids), "outer a");
        // Holding cannot show this, as neither the span nor the generated box is among the ids. If
        // a itself were hovered, the removal would not touch the hovered element and the case
        // would test nothing.
        ASSERT_NE(page->document->HoveredElement, page->El("a"));
        c.remove(*page);
        EXPECT_EQ(Holding(*page, psid_hover, ids), c.hoveredAfter);
        EXPECT_EQ(Holding(*page, psid_active, ids), "") << "no release can reach the pressed element";
        page->document->Restyle();  // as the change of content asks for
        page->document->Render(400);
        // Centre needs a box, so this must follow the new render. The release comes before the
        // move and finds no pressed element to act on.
        page->Up(page->Centre("b"));
        page->Over(page->Centre("b"));
        // In the cases where a kept :hover after the removal, this move has to take it away,
        // although the element first hovered is gone.
        EXPECT_EQ(Holding(*page, psid_hover, ids), "outer b");
        EXPECT_EQ(Holding(*page, psid_active, ids), "");
    }
}

TEST(DocumentInputTest, RemovingTheFocusedElementLeavesNoFocusWithin) {
    const struct {
        const char* name;
        void (*remove)(InputPage&);
    } cases[] = {
        {"SetInnerHtml over its parent", [](InputPage& page) { page.document->SetInnerHtml(page.El("box"), "<i>x</i>"); }},
        {"RemoveElement out of its parent",
         [](InputPage& page) {
             TGlimmetElement* f = page.El("f");
             f->Parent()->RemoveChild(f);
             page.document->RemoveElement(f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = MakeInputPage(R"(<div id="outer"><div id="box"><field id="f"></field></div></div>)", "");
        ASSERT_TRUE(page->document->FocusNext(false));
        // Checked before the removal, since the empty result at the end would prove nothing if the
        // state had not been set on both ancestors.
        ASSERT_EQ(Holding(*page, psid_focus_within, {"outer", "box"}), "outer box");
        c.remove(*page);
        EXPECT_EQ(page->document->FocusedElement, nullptr);
        // Both removals take only the field or the content of box, so outer and box still exist
        // and can be asked.
        EXPECT_EQ(Holding(*page, psid_focus_within, {"outer", "box"}), "");
    }
}

TEST(DocumentInputTest, LeavingTheViewCancelsThePressWithoutAClick) {
    auto page = MakeInputPage(R"(<a id="l" href="u">link</a>)", "");
    page->Over(page->Centre("l"));
    page->Down(page->Centre("l"));
    page->container.Log.clear();
    EXPECT_TRUE(page->document->OnMouseLeave(page->redraw));
    EXPECT_EQ(Holding(*page, psid_hover, {"l"}), "");
    EXPECT_EQ(Holding(*page, psid_active, {"l"}), "");
    EXPECT_EQ(page->document->HoveredElement, nullptr);
    EXPECT_EQ(page->document->PressedElement, nullptr);
    // The release lands on the very link that was pressed, which would count as a click had the
    // leave not cleared the pressed element.
    page->Up(page->Centre("l"));
    EXPECT_EQ(page->Count("OnAnchorClick"), 0u);
    EXPECT_EQ(page->container.Log.front(), "ElementHover a left");
}

TEST(DocumentInputTest, ClickTriggersOnPressAndOnRelease) {
    struct Case {
        const char* name;
        TGlimmetClickTrigger trigger;
        const char* press;  // the id pressed
        bool doubleClick;   // a second press as the second of a double click
        const char* release;
        // The number of clicks logged over the whole sequence of presses and releases, not for the
        // last event alone.
        size_t clicks;
    };
    const TGlimmetClickTrigger onUp = TGlimmetClickTrigger::pctMouseUp, onDown = TGlimmetClickTrigger::pctMouseDown;
    // The double click runs press, release, press, release. With the trigger on release both
    // releases count, giving 2; with the trigger on press the second press arrives flagged as a
    // double click and adds nothing, giving 1.
    const Case cases[] = {
        {"release on the pressed link", onUp, "l", false, "l", 1},
        {"release on a descendant", onUp, "l", false, "inner", 1},
        {"press on a descendant, release on the link", onUp, "inner", false, "l", 1},
        {"release outside", onUp, "l", false, "other", 0},
        {"double click with the trigger on release: two releases", onUp, "l", true, "l", 2},
        {"on press: the first press only, never the release", onDown, "l", true, "l", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterGeneratedContent();
        const TOnScopeExit noFactory([] { SetPseudoElementFactory(nullptr); });
        auto page = MakeInputPage(R"(<p><a id="l" href="u">go <b id="inner">here</b></a></p><p id="other">x</p>)", "");
        page->container.ClickTrigger = c.trigger;
        // No move comes before the press, so the pressed element has to be found from the point
        // itself and not from an earlier hover.
        page->Down(page->Centre(c.press));
        if (c.doubleClick) {
            page->Up(page->Centre(c.press));
            page->Down(page->Centre(c.press), true);
        }
        page->Up(page->Centre(c.release));
        EXPECT_EQ(page->Count("OnAnchorClick u"), c.clicks);
        EXPECT_EQ(page->document->PressedElement, nullptr);
    }
}

TEST(DocumentInputTest, APressOnPlainContentTakesTheFocusAway) {
    auto page = MakeInputPage(R"(<field id="f">f</field><p id="plain">text</p>)", "field { display: block }");
    page->Down(page->Centre("f"));
    EXPECT_EQ(page->document->FocusedElement, page->El("f")) << "the field focuses itself";
    page->Up(page->Centre("f"));
    page->Down(page->Centre("plain"));
    EXPECT_EQ(page->document->FocusedElement, nullptr);
    EXPECT_EQ(Holding(*page, psid_focus, {"f"}), "");
    // Count matches the start of a log line. One blur is expected in all: the release over the
    // field must not cause one, and the press on the text must cause no more than one.
    EXPECT_EQ(page->Count("OnBlur f"), 1u);
}

TEST(DocumentInputTest, OneWheelNotchScrollsTheNearestBoxThatCanMove) {
    auto page = MakeInputPage(
        R"(<div id="outer"><div id="inner"><div class="tall">in</div></div><div class="tall">out</div></div>)"
        R"(<div id="wide">aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa</div>)",
        "#outer { height: 200px; overflow: auto } #inner { height: 100px; overflow: auto } .tall { height: 300px }"
        " #wide { width: 100px; height: 20px; overflow: auto; white-space: nowrap }");
    TGlimmetDocument& document = *page->document;
    // The scroll views belong to the render items and are only borrowed here, so the page must not
    // be laid out again while these pointers are in use.
    TGlimmetScrollView* outer = page->El("outer")->FirstRenderItem()->ScrollView.get();
    TGlimmetScrollView* inner = page->El("inner")->FirstRenderItem()->ScrollView.get();
    TGlimmetScrollView* wide = page->El("wide")->FirstRenderItem()->ScrollView.get();
    ASSERT_TRUE(outer && inner && wide);
    const TGlimmetPosition box = page->Box("outer");
    // Inner takes the top 100 of outer's 200 pixels, so an offset of 30 falls in inner and one of
    // 150 falls below it, on outer's own content.
    const float x = box.x + 10, overInner = box.y + 30, belowInner = box.y + 150;

    EXPECT_TRUE(document.OnMouseWheel(-120, x, overInner));  // a notch towards the user scrolls down
    EXPECT_FLOAT_EQ(inner->ScrollY(), 40);
    EXPECT_TRUE(document.OnMouseWheel(120, x, overInner));
    EXPECT_FLOAT_EQ(inner->ScrollY(), 0);
    EXPECT_TRUE(document.OnMouseWheel(-120, x, belowInner));
    // Outer has moved its content up by 40, so inner now shows from -40 to 60 in outer's box. The
    // point at 30 is still over inner, which the next step relies on.
    EXPECT_FLOAT_EQ(outer->ScrollY(), 40);
    // Inner at its top edge passes the notch to the box around it.
    EXPECT_TRUE(document.OnMouseWheel(120, x, overInner));
    EXPECT_FLOAT_EQ(inner->ScrollY(), 0);
    EXPECT_FLOAT_EQ(outer->ScrollY(), 0);
    EXPECT_FALSE(document.OnMouseWheel(120, x, overInner)) << "nothing left to scroll up";

    // A box that cannot scroll vertically at all scrolls horizontally.
    const TGlimmetPoint w = page->Centre("wide");
    EXPECT_TRUE(document.OnMouseWheel(-120, w.x, w.y));
    // The same notch gives the same distance of 40, now on the horizontal axis: the box is as high
    // as its single 20-pixel line, so it has no vertical way to go.
    EXPECT_FLOAT_EQ(wide->ScrollX(), 40);
    EXPECT_FLOAT_EQ(wide->ScrollY(), 0);
    EXPECT_FALSE(document.OnMouseWheel(120, 5, 5000)) << "nothing under the point";
}

TEST(DocumentInputTest, FocusMovesInListOrderSkippingHiddenElements) {
    auto page = MakeInputPage(
        R"(<field id="f1"></field><div style="display: none"><field id="f2"></field></div>)"
        R"(<div id="box"><field id="f3"></field></div>)",
        "");
    TGlimmetDocument& document = *page->document;
    EXPECT_FALSE(document.OnKeyDown(9, 0)) << "no focus, no key";
    EXPECT_FALSE(document.OnKeyPress("a"));
    // With nothing focused, moving forward starts at the first field in the list.
    EXPECT_TRUE(document.FocusNext(false));
    EXPECT_EQ(document.FocusedElement, page->El("f1"));
    EXPECT_TRUE(document.FocusNext(false));
    EXPECT_EQ(document.FocusedElement, page->El("f3")) << "f2 is under display none";
    EXPECT_EQ(Holding(*page, psid_focus, {"f1", "f3"}), "f3");
    // The focused element counts as within itself, so f3 is listed beside its ancestor box, while
    // f1 has lost the state.
    EXPECT_EQ(Holding(*page, psid_focus_within, {"f1", "box", "f3"}), "box f3");

    EXPECT_FALSE(document.FocusNext(false));
    EXPECT_EQ(document.FocusedElement, page->El("f3")) << "without wrap the focus stays";
    EXPECT_TRUE(document.FocusNext(true));
    EXPECT_EQ(document.FocusedElement, page->El("f1"));
    EXPECT_FALSE(document.FocusPrevious(false));
    // Going back from the first field wraps to the last, and f2 is passed over in this direction
    // too.
    EXPECT_TRUE(document.FocusPrevious(true));
    EXPECT_EQ(document.FocusedElement, page->El("f3"));
    EXPECT_EQ(Holding(*page, psid_focus_within, {"f1", "box", "f3"}), "box f3");

    page->container.Log.clear();
    EXPECT_TRUE(document.OnKeyDown(9, 4));
    EXPECT_TRUE(document.OnKeyPress("é"));
    EXPECT_TRUE(document.OnDblClickFocused());
    EXPECT_TRUE(document.OnMouseMoveFocused(1, 2));
    float cx = 1, cy = 1, ch = 1;
    EXPECT_FALSE(document.GetCaretRect(cx, cy, ch)) << "no text field yet";
    // The whole log is compared, so this also shows that the double click and the mouse move were
    // accepted without the container logging anything for them.
    EXPECT_EQ(page->container.Log, (std::vector<std::string>{"OnKeyDown 9 4", "OnChar é"}));
}

TEST(DocumentInputTest, EveryEntryToleratesADocumentWithoutRootOrRenderTree) {
    testing::RecordingContainer container;
    // Constructed directly and given no content, the document has neither a root nor a render
    // tree. The container is declared first because the document keeps using it and must be
    // destroyed before it.
    TGlimmetDocument document(&container);
    std::vector<TGlimmetPosition> redraw;
    EXPECT_FALSE(document.OnMouseOver(redraw, 1, 1, 1, 1));
    EXPECT_FALSE(document.OnMouseLeave(redraw));
    EXPECT_FALSE(document.OnLButtonDown(redraw, false, 1, 1, 1, 1));
    EXPECT_FALSE(document.OnLButtonUp(redraw, 1, 1, 1, 1));
    EXPECT_FALSE(document.OnMouseWheel(120, 1, 1));
    EXPECT_FALSE(document.OnDblClickFocused());
    EXPECT_FALSE(document.OnMouseMoveFocused(1, 1));
    EXPECT_FALSE(document.FocusNext(true));
    EXPECT_FALSE(document.FocusPrevious(true));
    EXPECT_EQ(document.StartSelection(1, 1, 1, 1), 0);
    EXPECT_FALSE(document.ExtendSelection(1, 1, 1, 1));
    EXPECT_FALSE(document.SelectWordAt(1, 1));
    EXPECT_FALSE(document.ExtendWordSelection(1, 1, 1, 1));
    // SelectAll returns nothing, so its effect is read from the two checks after it: no selection
    // and an empty text.
    document.SelectAll();
    EXPECT_FALSE(document.HasSelection());
    EXPECT_EQ(document.GetSelectedText(), "");
    EXPECT_EQ(document.TextOffsetAt(nullptr, 5), 0);
    // Called on the class without a document. A null element is a valid argument here and gives
    // null, and false in the check below.
    EXPECT_EQ(TGlimmetDocument::NearestBlockAncestor(nullptr), nullptr);
    EXPECT_FALSE(TGlimmetDocument::IsAnonymousOrPseudo(nullptr));
}

}  // namespace
}  // namespace quenvail::html
