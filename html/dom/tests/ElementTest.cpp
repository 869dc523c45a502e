// The element base: the display classes and block contexts over every display code, the
// render items each display makes through the factory seam (with the table fix-up
// registration), counters and their texts, generated elements through the factory, and
// the dynamic restyle walk.

#include "html/dom/Glimmet.Element.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/tests/ElementTestNodes.h"

namespace quenvail::html {
namespace {

using elementtest::NodeTree;
using elementtest::RecordingFactoryScope;
using elementtest::RecordingItem;
using elementtest::TestNode;
using D = TGlimmetDisplay;
using R = TGlimmetRenderClass;

// One row of expected answers for a display code. Inline and block level exclude each other, the
// table parts are neither, and atomic is set just for codes that are inline level too.
struct DisplayCase {
    D display;
    bool inlineLevel, blockLevel, atomic;
    // False for None alone. The loop stops early on that row, so its kind is a filler that is not
    // compared.
    bool makesItem;
    R kind;
    // Whether creating the item must also register it with the document's table fix-ups.
    // InlineTable shows that this is independent of the level: it is inline level and atomic, yet
    // its item has class Table and is registered.
    bool tableFixup;
};

const DisplayCase kDisplayCases[] = {
    {D::None, false, false, false, false, R::Block, false},
    {D::Block, false, true, false, true, R::Block, false},
    {D::Inline, true, false, false, true, R::Inline, false},
    {D::InlineBlock, true, false, true, true, R::Block, false},
    {D::InlineTable, true, false, true, true, R::Table, true},
    {D::ListItem, false, true, false, true, R::Block, false},
    {D::Table, false, true, false, true, R::Table, true},
    {D::TableCaption, false, false, false, true, R::Block, true},
    {D::TableCell, false, false, false, true, R::Block, true},
    {D::TableColumn, false, false, false, true, R::TablePart, true},
    {D::TableColumnGroup, false, false, false, true, R::TablePart, true},
    {D::TableFooterGroup, false, false, false, true, R::TablePart, true},
    {D::TableHeaderGroup, false, false, false, true, R::TablePart, true},
    {D::TableRow, false, false, false, true, R::TableRow, true},
    {D::TableRowGroup, false, false, false, true, R::TablePart, true},
    {D::InlineText, true, false, false, true, R::Inline, false},
    {D::Flex, false, true, false, true, R::Flex, false},
    {D::InlineFlex, true, false, true, true, R::Flex, false},
    {D::Grid, false, true, false, true, R::Grid, false},
    {D::InlineGrid, true, false, true, true, R::Grid, false},
    {D::FlowRoot, false, true, false, true, R::Block, false},
};

TEST(ElementTest, DisplayClassesAndRenderItemsFollowTheDisplayCode) {
    // Has to outlive the loop: the cast to RecordingItem below holds only while this factory is
    // installed. Its destructor puts the null factory back for the tests that follow.
    RecordingFactoryScope factory;
    for (const DisplayCase& c : kDisplayCases) {
        // A new document for each row, so that TableFixups() holds the registrations of this row
        // and nothing left from an earlier one.
        NodeTree tree;
        TestNode* parent = tree.Add(nullptr);
        TestNode* node = tree.Add(parent, c.display);
        // The block child gives a made item exactly one child to check. In the None row it shows
        // that the subtree is skipped as well.
        tree.Add(node, D::Block);
        SCOPED_TRACE(static_cast<int>(c.display));
        EXPECT_EQ(node->IsInlineLevel(), c.inlineLevel);
        EXPECT_EQ(node->IsBlockLevel(), c.blockLevel);
        EXPECT_EQ(node->IsAtomicInline(), c.atomic);

        // The counter is static and keeps growing over the rows, so it starts again here.
        // parentItem is constructed directly, not through the factory, and is not counted.
        RecordingFactoryScope::made = 0;
        TGlimmetRenderItem parentItem(parent);
        const auto item = node->CreateRenderItem(&parentItem);
        ASSERT_EQ(item != nullptr, c.makesItem);
        // Checked before the early continue, so the None row must leave the list empty too. A size
        // of exactly 1 also proves that the block child adds no entry of its own.
        EXPECT_EQ(tree.document.TableFixups().size(), c.tableFixup ? 1u : 0u);
        if (!item) {
            EXPECT_EQ(RecordingFactoryScope::made, 0) << "nothing is made below display none";
            continue;
        }
        EXPECT_EQ(static_cast<RecordingItem*>(item.get())->Kind, c.kind) << RenderClassName(c.kind);
        EXPECT_EQ(item->Parent(), &parentItem);
        EXPECT_EQ(item->Element(), node);
        ASSERT_EQ(item->Children().size(), 1u);
        EXPECT_EQ(item->Children()[0]->Parent(), item.get());
        if (c.tableFixup) {
            EXPECT_EQ(tree.document.TableFixups()[0], item.get());
        }
    }
}

TEST(ElementTest, ChildrenWithDisplayNoneAreLeftOutOfTheRenderTree) {
    RecordingFactoryScope factory;
    NodeTree tree;
    TestNode* root = tree.Add(nullptr);
    tree.Add(root, D::ListItem);
    TestNode* hidden = tree.Add(root, D::None);
    // The inner Add returns the block node, so the table cell sits two levels below the hidden
    // element. If the walk reached it, the cell would register a table fix-up.
    tree.Add(tree.Add(hidden, D::Block), D::TableCell);
    tree.Add(root, D::Inline);
    const auto item = root->CreateRenderItem(nullptr);
    ASSERT_EQ(item->Children().size(), 2u);
    // Three items: the root, the list item and the inline. The hidden element, its block and the
    // table cell never reach the factory.
    EXPECT_EQ(RecordingFactoryScope::made, 3);
    EXPECT_TRUE(tree.document.TableFixups().empty());
}

// No RecordingFactoryScope is opened here, so this runs with a null factory and covers the
// fallback. Init() must hand back the item itself and not a replacement.
TEST(ElementTest, WithoutAFactoryPlainItemsAreMade) {
    NodeTree tree;
    TestNode* root = tree.Add(nullptr, D::Grid);
    const auto item = root->CreateRenderItem(nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Init(), item.get());
}

TEST(ElementTest, BlockContexts) {
    struct Case {
        const char* name;
        D parentDisplay;
        D display;
        // A row that spells out {} gets the zero value of the enum, not the default written here.
        // The rows therefore depend on zero meaning no float, static position and visible
        // overflow.
        TGlimmetElementFloat cssFloat = TGlimmetElementFloat::efNone;
        TGlimmetPositionKind position = TGlimmetPositionKind::Static;
        TGlimmetOverflow overflow = TGlimmetOverflow::Visible;
        bool expected = false;
    };
    const Case cases[] = {
        {"block in flex", D::Flex, D::Block, {}, {}, {}, true},
        {"block in inline-grid", D::InlineGrid, D::Block, {}, {}, {}, true},
        {"block in block", D::Block, D::Block, {}, {}, {}, false},
        {"inline in flex", D::Flex, D::Inline, {}, {}, {}, false},
        {"floated block", D::Block, D::Block, TGlimmetElementFloat::efLeft, {}, {}, true},
        {"absolute", D::Block, D::Block, {}, TGlimmetPositionKind::Absolute, {}, true},
        {"fixed", D::Block, D::Inline, {}, TGlimmetPositionKind::Fixed, {}, true},
        {"relative", D::Block, D::Block, {}, TGlimmetPositionKind::Relative, {}, false},
        {"overflow hidden", D::Block, D::Block, {}, {}, TGlimmetOverflow::Hidden, true},
        {"inline-block", D::Block, D::InlineBlock, {}, {}, {}, true},
        {"table-cell", D::TableRow, D::TableCell, {}, {}, {}, true},
        {"table-caption", D::Table, D::TableCaption, {}, {}, {}, true},
        {"flow-root", D::Block, D::FlowRoot, {}, {}, {}, true},
        {"table", D::Block, D::Table, {}, {}, {}, false},
        {"list-item", D::Block, D::ListItem, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        NodeTree tree;
        // The tested node always gets a parent, because a root creates a block context whatever
        // its style and would hide the effect of the other properties.
        TestNode* node = tree.Add(tree.Add(nullptr, c.parentDisplay), c.display);
        // The style is written straight into the node, with no cascade involved. Float, position
        // and overflow each suffice alone: the fixed row is a plain inline in a block and still
        // creates a context.
        node->WritableCss().cssFloat = c.cssFloat;
        node->WritableCss().position = c.position;
        node->WritableCss().overflow = c.overflow;
        EXPECT_EQ(node->CreatesBlockContext(), c.expected) << c.name;
    }
    NodeTree tree;
    // The same inline display gives false inside a flex parent above. Having no parent is what
    // turns the answer to true.
    EXPECT_TRUE(tree.Add(nullptr, D::Inline)->CreatesBlockContext()) << "the root";
}

TEST(ElementTest, FlowAndIgnorableTests) {
    NodeTree tree;
    TestNode* node = tree.Add(tree.Add(nullptr), D::Block);
    EXPECT_TRUE(node->InNormalFlow());
    // One position change flips two answers: the node leaves normal flow and counts as positioned.
    // It stays non-ignorable until display becomes none.
    node->WritableCss().position = TGlimmetPositionKind::Absolute;
    EXPECT_FALSE(node->InNormalFlow());
    EXPECT_TRUE(node->IsPositioned());
    EXPECT_FALSE(node->IsIgnorable());
    node->WritableCss().display = D::None;
    EXPECT_TRUE(node->IsIgnorable());
}

// The argument is the candidate ancestor: leaf->IsAncestor(top) asks whether top lies above leaf.
// As the walk begins at the parent, an element is not its own ancestor.
TEST(ElementTest, IsAncestorWalksFromTheParent) {
    NodeTree tree;
    TestNode* top = tree.Add(nullptr);
    TestNode* middle = tree.Add(top);
    TestNode* leaf = tree.Add(middle);
    EXPECT_FALSE(leaf->IsAncestor(leaf));
    EXPECT_TRUE(leaf->IsAncestor(middle));
    EXPECT_TRUE(leaf->IsAncestor(top));
    EXPECT_FALSE(top->IsAncestor(leaf));
}

TEST(ElementTest, BaseDefaults) {
    NodeTree tree;
    TestNode* node = tree.Add(nullptr);
    EXPECT_EQ(node->GetCursor(0, 0), "auto");
    node->WritableCss().cursor = "pointer";
    EXPECT_EQ(node->GetCursor(3, 4), "pointer");
    // The base element stores no attributes, so the caller's default comes back.
    EXPECT_EQ(node->GetAttribute("x", "fallback"), "fallback");
    EXPECT_EQ(node->GetId(), kNoStringId);
    EXPECT_EQ(node->DumpText(), "element");
    EXPECT_EQ(node->GetTextContent(), "");
}

// Names are compared by case and in full, and an unknown one falls back to decimal: 7 with
// upper-roman is VII, but with Upper-Roman or roman it stays 7. Leading zeros pad to two digits,
// and disc prints the plain number, sign included.
TEST(ElementTest, FormatCounterValueTakesExactListStyleNames) {
    const struct {
        int32_t value;
        const char* style;
        const char* expected;
    } cases[] = {
        {7, "upper-roman", "VII"}, {7, "Upper-Roman", "7"},  {7, "roman", "7"},       {7, "", "7"},
        {7, "decimal-leading-zero", "07"}, {3, "lower-alpha", "c"}, {-4, "disc", "-4"}, {2, "lower-greek", "β"},
    };
    for (const auto& c : cases) EXPECT_EQ(TGlimmetElement::FormatCounterValue(c.value, c.style), c.expected) << c.style;
}

TEST(ElementTest, CountersJoinOutermostFirst) {
    NodeTree tree;
    TestNode* outer = tree.Add(nullptr);
    TestNode* middle = tree.Add(outer);
    TestNode* inner = tree.Add(middle);
    const int32_t id = GetStringId("item");
    // Three nested resets of one id make three separate counters. An inner reset hides the outer
    // one from CounterText but does not overwrite it, so CountersText can join 1, 2 and 3.
    outer->ResetCounter(id, 1);
    middle->ResetCounter(id, 2);
    inner->ResetCounter(id, 3);
    // The arguments are the counter name, the separator still in its quotes, and optionally a list
    // style. Either kind of quote is stripped, and white space around the style is trimmed.
    const std::vector<std::string> args{"item", "\".\""};
    EXPECT_EQ(inner->CountersText(args), "1.2.3");
    const std::vector<std::string> styled{"item", "'-'", " \tlower-roman\n"};
    EXPECT_EQ(inner->CountersText(styled), "i-ii-iii");
    // Without a separator the result is empty, while an unknown counter with a separator reads as
    // 0.
    EXPECT_EQ(inner->CountersText(std::vector<std::string>{"item"}), "");
    EXPECT_EQ(inner->CountersText(std::vector<std::string>{"other", "."}), "0");
    // A single counter() takes the innermost value, here 3, which upper-alpha writes as C.
    EXPECT_EQ(inner->CounterText("item", "upper-alpha"), "C");
    EXPECT_EQ(inner->CounterText("missing", ""), "0");
}

TEST(ElementTest, CountersAreSeenThroughPrecedingSiblings) {
    NodeTree tree;
    TestNode* list = tree.Add(nullptr);
    TestNode* first = tree.Add(list);
    TestNode* second = tree.Add(list);
    TestNode* inside = tree.Add(second);
    const int32_t id = GetStringId("c");
    first->ResetCounter(id, 5);
    int32_t value = 0;
    // The holder is the return value and the number comes back through the reference, so callers
    // learn both where the counter lives and what it holds.
    EXPECT_EQ(second->FindSiblingCounter(id, value), first);
    EXPECT_EQ(value, 5);
    TGlimmetElement* holder = nullptr;
    // The lookup climbs: inside has no counter and no preceding sibling, so the search goes on
    // from its parent, whose preceding sibling holds one.
    ASSERT_TRUE(inside->FindCounter(id, holder, value));
    EXPECT_EQ(holder, first);
    // An increment changes the counter where it was found and makes no copy: 5 + 2 = 7 is stored
    // on first. CountersText then sees one counter and prints 7, not a joined list.
    inside->IncrementCounter(id, 2);
    EXPECT_TRUE(first->OwnCounter(id, value));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(inside->CountersText(std::vector<std::string>{"c", "."}), "7");
    EXPECT_EQ(list->FindSiblingCounter(id, value), nullptr) << "the root has no siblings";
}

TEST(ElementTest, IncrementWithoutACounterInScopeCreatesItOnTheParent) {
    NodeTree tree;
    TestNode* parent = tree.Add(nullptr);
    TestNode* child = tree.Add(parent);
    TestNode* next = tree.Add(parent);
    const int32_t id = GetStringId("n");
    // With nothing in scope the counter starts from 0 on the parent, not on the child. That is
    // what lets the next sibling find it and go on from 3 to 6.
    child->IncrementCounter(id, 3);
    int32_t value = 0;
    EXPECT_FALSE(child->OwnCounter(id, value));
    ASSERT_TRUE(parent->OwnCounter(id, value));
    EXPECT_EQ(value, 3);
    next->IncrementCounter(id, 3);
    parent->OwnCounter(id, value);
    EXPECT_EQ(value, 6);

    // A generated element counts for its host: the counter lands on the host's parent.
    TestNode* host = tree.Add(parent);
    // The pseudo-element tag marks the node as generated. An ordinary child would leave the new
    // counter on host, its direct parent.
    TestNode* before = tree.Add(host, D::Inline, psid__tag_before);
    const int32_t other = GetStringId("g");
    before->IncrementCounter(other, 1);
    EXPECT_FALSE(host->OwnCounter(other, value));
    EXPECT_TRUE(parent->OwnCounter(other, value));
    // On the root, the root holds it; a wrapping sum never overflows.
    parent->IncrementCounter(GetStringId("r"), 4);
    EXPECT_TRUE(parent->OwnCounter(GetStringId("r"), value));
    parent->ResetCounter(id, INT32_MAX);
    // The child finds the parent's counter, and INT32_MAX + 1 wraps to INT32_MIN. Plain signed
    // addition would be undefined behaviour in C++, so the sum must keep its wrapping form.
    child->IncrementCounter(id, 1);
    parent->OwnCounter(id, value);
    EXPECT_EQ(value, INT32_MIN);
    parent->ClearCounters();
    EXPECT_FALSE(parent->OwnCounter(id, value));
}

TEST(ElementTest, GeneratedElementsComeFromTheInstalledFactory) {
    NodeTree tree;
    TestNode* host = tree.Add(nullptr);
    TestNode* existing = tree.Add(host);
    host->AddBefore();
    EXPECT_EQ(host->Children().size(), 1u) << "no factory, no element";
    // The factory is a lambda without captures, so it reaches this test's tree through a static
    // pointer that has to be set before the factory runs.
    static NodeTree* current = nullptr;
    current = &tree;
    SetPseudoElementFactory([](TGlimmetDocument*, bool before) -> TGlimmetElement* {
        // Added with a null parent, the new node is only registered with the document. The host
        // links it into its children afterwards, which the Parent() check at the end confirms.
        return current->Add(nullptr, D::Inline, before ? psid__tag_before : psid__tag_after);
    });
    // After is added first on purpose of the check: the positions below come from the kind of
    // element, not from the order of the calls.
    host->AddAfter();
    host->AddBefore();
    // Uninstalled before the assertions, since a failing ASSERT leaves the function at once and
    // would keep a global factory pointing at a destroyed tree.
    SetPseudoElementFactory(nullptr);
    ASSERT_EQ(host->Children().size(), 3u);
    EXPECT_EQ(host->Children()[0]->GetTag(), psid__tag_before);
    EXPECT_EQ(host->Children()[1], existing);
    EXPECT_EQ(host->Children()[2]->GetTag(), psid__tag_after);
    EXPECT_EQ(host->Children()[0]->Parent(), host);
}

TEST(ElementTest, RefreshDynamicStylesRestylesChangedElements) {
    NodeTree tree;
    TestNode* root = tree.Add(nullptr);
    TestNode* hidden = tree.Add(root);
    TestNode* shown = tree.Add(hidden);
    TestNode* text = tree.Add(root, D::InlineText);
    // The base element matches nothing, so a selector recorded as applied no longer holds.
    TGlimmetCssSelector selector;
    std::vector<TGlimmetPosition> redraw;
    EXPECT_FALSE(root->RefreshDynamicStyles(redraw));
    EXPECT_FALSE(root->NeedsRestyle());

    root->hidesChildren = true;
    // The flag records whether the selector applied when styles were last worked out. A change is
    // a difference between it and a new match: true against no match restyles hidden, false
    // against no match leaves shown alone.
    hidden->AddUsedSelector(&selector, true);
    shown->AddUsedSelector(&selector, false);
    text->AddUsedSelector(&selector, true);
    EXPECT_TRUE(root->RefreshDynamicStyles(redraw));
    EXPECT_EQ(hidden->refreshed, 1);
    EXPECT_EQ(hidden->computed, 0) << "a hidden child is not computed";
    // The walk itself sets display to none on a child its parent hides, in place of computing its
    // styles.
    EXPECT_EQ(hidden->Css().display, D::None);
    EXPECT_EQ(shown->refreshed, 0) << "not applied and still not matching";
    EXPECT_EQ(text->refreshed, 0) << "inline text is never visited";

    root->hidesChildren = false;
    // The node's RefreshStyles only counts calls and restores nothing, so the none left by the
    // first walk has to be undone by hand before the child can be computed.
    hidden->WritableCss().display = D::Block;
    EXPECT_TRUE(root->RefreshDynamicStyles(redraw));
    EXPECT_EQ(hidden->computed, 1);
    EXPECT_TRUE(redraw.empty());
    // With its recorded selectors gone, hidden has nothing left to compare, so the same walk that
    // reported a change a moment ago now returns false.
    hidden->ClearUsedSelectors();
    EXPECT_EQ(hidden->UsedSelectors(), nullptr);
    EXPECT_FALSE(root->RefreshDynamicStyles(redraw));
}

}  // namespace
}  // namespace quenvail::html
