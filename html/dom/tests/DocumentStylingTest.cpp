// Restyling a document: update batching, the dirty mark and its change event, a restyle
// that frees generated elements and anonymous boxes and empties the selection, the media
// check across a min-width query; and the list work of large removals held linear.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/DocumentDump.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/dom/tests/StyledTree.h"

namespace quenvail::html {
namespace {

using testing::DumpElements;
using testing::RecordingContainer;

// A document with its host and a count of its change events. The container is declared before the
// document and so destroyed after it, which matters because a document hands its fonts back to the
// container when it is destroyed. The change handler captures this object, so it has to stay where
// it was made.
struct Counted {
    RecordingContainer container;
    std::unique_ptr<TGlimmetDocument> document;
    int changes = 0;

    explicit Counted(const std::string& html, const std::string& userCss = "") {
        // The sizes are set before the document is created, because it takes its media features
        // over at that time.
        container.Features.width = 800;
        container.Features.height = 600;
        document = TGlimmetDocument::CreateFromString(html, &container, "", userCss);
        // Attached only after creation, so the first style pass is not counted and each test
        // starts from 0.
        document->OnChange = [this](TGlimmetDocument&) { ++changes; };
    }
};

TEST(DocumentRestyle, UpdatesBatchRestyles) {
    Counted page("<p>x</p>");
    TGlimmetDocument& document = *page.document;
    document.Invalidate();
    EXPECT_EQ(page.changes, 1);  // at once without an update

    // Two requests inside one batch are merged into a single restyle at its end, so the count goes
    // from 1 to 2 and not to 3.
    document.BeginUpdate();
    document.Invalidate();
    document.Invalidate();
    EXPECT_EQ(page.changes, 1);
    document.EndUpdate();
    EXPECT_EQ(page.changes, 2);

    // Batches nest: the request made at depth two has to survive the inner end and be carried out
    // by the outer one.
    document.BeginUpdate();
    document.BeginUpdate();
    document.Invalidate();
    document.EndUpdate();
    EXPECT_EQ(page.changes, 2);  // only the outermost end restyles
    document.EndUpdate();
    EXPECT_EQ(page.changes, 3);

    document.BeginUpdate();
    document.EndUpdate();
    EXPECT_EQ(page.changes, 3);  // nothing was asked for
    document.EndUpdate();        // unmatched: ignored
    // The surplus end must not upset the nesting depth, so this request is again carried out at
    // once and brings the count to 4.
    document.Invalidate();
    EXPECT_EQ(page.changes, 4);
}

// The event belongs to the change from not dirty to dirty, so the second mark is silent. Restyle
// raises an event of its own, which makes the second count, and does not clear the mark.
TEST(DocumentRestyle, MarkDirtyFiresOnce) {
    Counted page("<p>x</p>");
    TGlimmetDocument& document = *page.document;
    EXPECT_FALSE(document.IsDirty());
    document.MarkDirty();
    document.MarkDirty();
    EXPECT_TRUE(document.IsDirty());
    EXPECT_EQ(page.changes, 1);
    document.Restyle();  // leaves the dirty mark alone
    EXPECT_TRUE(document.IsDirty());
    EXPECT_EQ(page.changes, 2);
}

TEST(DocumentRestyle, DisplayChangeMarksDirtyOutsideRestyle) {
    Counted page("<p id=p>x</p>", "p.gone { display: none }");
    TGlimmetDocument& document = *page.document;
    TGlimmetElement* p = document.GetElementById("p");
    // Setting the attribute raises no event and restyles nothing by itself; the one change counted
    // at the end is that of Restyle.
    p->SetAttribute("class", "gone");
    document.Restyle();  // the display changes while rebuilding: no dirty mark
    EXPECT_EQ(p->Css().display, TGlimmetDisplay::None);
    EXPECT_FALSE(document.IsDirty());
    EXPECT_EQ(page.changes, 1);
}

TEST(DocumentRestyle, FreesGeneratedAndAnonymousAndEmptiesSelection) {
    // The factory is needed only while a style pass runs, here the one inside creation. It is
    // taken away again before the first ASSERT that could leave the test.
    SetPseudoElementFactory(testing::MakeGeneratedElement);
    Counted page("<p id=p>x</p>", "p::before { content: 'b' }");
    SetPseudoElementFactory(nullptr);
    TGlimmetDocument& document = *page.document;
    TGlimmetElement* p = document.GetElementById("p");
    ASSERT_EQ(p->Children().front()->GetTag(), psid__tag_before);
    // The baseline already includes the ::before element, so the count after the restyle must
    // equal it exactly: three added boxes gone and ::before made anew.
    const size_t count = document.ElementCount();

    for (int i = 0; i < 2; ++i) document.RegisterElement(TGlimmetHtmlTag::CreateAnonymous(p, "display:block"));
    auto cell = TGlimmetHtmlTag::CreateAnonymous(p, "display:table-cell");  // a fix-up cell has a tag name
    // The flag and the tag name together make the cell look partly like a parsed element. Having a
    // name must not save it from being freed.
    cell->AnonymousTableBox = true;
    cell->SetTagName("table_cell");
    document.RegisterElement(std::move(cell));
    TGlimmetElement* text = p->Children().back();
    // The selection state is written by hand, without input or layout. The offsets 1 and indexes 3
    // differ from their cleared values 0 and -1, so a missed reset shows.
    document.SelectionAnchor = document.SelectionFocus = document.WordOrigin = text;
    document.AnchorOffset = document.FocusOffset = 1;
    document.AnchorIndex = document.FocusIndex = 3;
    document.Selecting = true;
    document.SelectedSet.insert(text);
    document.HoveredElement = p;

    // Restyle frees the old ::before and needs the factory to make the new one, so it is installed
    // again around the call.
    SetPseudoElementFactory(testing::MakeGeneratedElement);
    document.Restyle();
    SetPseudoElementFactory(nullptr);
    EXPECT_EQ(document.ElementCount(), count);  // the boxes gone, ::before made again
    EXPECT_EQ(p->Children().size(), 2u);
    EXPECT_EQ(p->Children().front()->GetTag(), psid__tag_before);
    EXPECT_EQ(document.SelectionAnchor, nullptr);
    EXPECT_EQ(document.SelectionFocus, nullptr);
    EXPECT_EQ(document.WordOrigin, nullptr);
    EXPECT_EQ(document.AnchorOffset + document.FocusOffset, 0);
    EXPECT_EQ(document.AnchorIndex, -1);
    EXPECT_EQ(document.FocusIndex, -1);
    EXPECT_FALSE(document.Selecting);
    EXPECT_TRUE(document.SelectedSet.empty());
    EXPECT_EQ(document.HoveredElement, p);  // not part of the selection
    EXPECT_NE(document.RootRenderItem(), nullptr);
}

TEST(DocumentRestyle, MediaFeaturesAcrossMinWidth) {
    // The container starts 800 wide, above the 700 of the query, so the margin of 7 px applies
    // from the first style pass.
    Counted page("<p id=p>x</p>", "@media (min-width: 700px) { p { margin-top: 7px } }");
    TGlimmetDocument& document = *page.document;
    EXPECT_EQ(document.GetElementById("p")->Css().margins.top.Value(), 7);

    page.container.Features.width = 900;  // no query sees this
    // The question is whether a media query now answers differently, not whether a size differs:
    // 800 and 900 are both above 700, while 600 falls below it.
    EXPECT_FALSE(document.UpdateMediaFeatures());
    page.container.Features.width = 600;
    EXPECT_TRUE(document.UpdateMediaFeatures());
    EXPECT_EQ(document.MediaFeatures().width, 800);  // not stored until the restyle
    document.Restyle();
    EXPECT_EQ(document.MediaFeatures().width, 600);
    EXPECT_EQ(document.GetElementById("p")->Css().margins.top.Value(), 16);  // the master's 1em
    // Restyle stored the width of 600, so the same container no longer differs from what the
    // document knows.
    EXPECT_FALSE(document.UpdateMediaFeatures());

    // Without a container there are no features to ask for, and the answer is false.
    TGlimmetDocument hostless(nullptr);
    EXPECT_FALSE(hostless.UpdateMediaFeatures());
}

// The element-list work of a step, for n and 4n.
template <typename TStep>
void ExpectLinear(TStep step, size_t n) {
    // Compares counted work, not time, so the result does not depend on the speed of the machine.
    const uint64_t small = step(n);
    const uint64_t large = step(4 * n);
    // At least n steps must have been counted; otherwise a counter that saw nothing would pass the
    // next check. Four times the elements may cost up to five times the work, which leaves room
    // for fixed costs, while quadratic work would cost about sixteen times.
    EXPECT_GE(small, n);
    EXPECT_LE(large, small * 5) << "n " << n << ": " << small << " then " << large;
}

TEST(DocumentBounds, SetInnerHtmlReplacingManyElements) {
    ExpectLinear(
        [](size_t n) {
            // Built but never styled (no root), which the removal does not need.
            std::string html = "<div id=d>";
            for (size_t i = 0; i < n; ++i) html += "<i></i>";
            TGlimmetDocument document(nullptr);
            std::vector<TGlimmetElement*> built;
            const auto tree = ParseHtmlDocument(html);
            for (const auto& node : tree->Children()) document.BuildElements(*node, built, true, true);
            TGlimmetElement* div = document.GetElementById("d");
            // Read after the build, so that only the work of the replacement is measured.
            const uint64_t before = document.ListWork();
            document.SetInnerHtml(div, "<b></b>");
            EXPECT_EQ(DumpElements(div->Children()), "b");
            return document.ListWork() - before;
        },
        25000);
}

TEST(DocumentBounds, RestyleFreeingManyAnonymousBoxes) {
    ExpectLinear(
        [](size_t n) {
            auto document = TGlimmetDocument::CreateFromString("<!DOCTYPE html><table id=t></table>", nullptr, "", "");
            TGlimmetElement* table = document->GetElementById("t");
            const size_t count = document->ElementCount();
            // The rows are registered before the counter is read; their registration is not part
            // of the measured work.
            for (size_t i = 0; i < n; ++i)
                document->RegisterElement(TGlimmetHtmlTag::CreateAnonymous(table, "display:table-row"));
            const uint64_t before = document->ListWork();
            document->Restyle();
            // The count being back at its old value shows that all n rows were freed, so the work
            // measured does cover them.
            EXPECT_EQ(document->ElementCount(), count);
            return document->ListWork() - before;
        },
        5000);
}

}  // namespace
}  // namespace quenvail::html
