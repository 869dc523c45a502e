// The tree's properties and options on a real tree: initial values at several resolutions,
// the node height, density and animation setters, the filtered-node switch, the effects of
// option changes, copying settings and the layout adjustment.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"
#include "tree/core/tests/TreeShape.h"

using namespace quenvail::tree;
using quenvail::tree::testing::FakeTreeHost;
namespace shape = quenvail::tree::testing;

namespace {

using enum TRamulNodeState;

// The vertical scroll range the rows need.
uint32_t RowsHeight(TBaseRamulTree& tree) { return tree.RootNode()->TotalHeight - tree.RootNode()->NodeHeight; }

// The initial sizes are given for 96 pixels per inch and scaled by the host's resolution when the
// tree is made.
TEST(TreeProperties, NewTreeStartsAtScaledInitialValues) {
    struct Case {
        int ppi;
        uint32_t nodeHeight, indent;
        int32_t margin, dragHeight, dragWidth, headerHeight;
    };
    // At 144 the factor is 1.5, so 25 becomes 37.5 and rounds to 38. At 72 it is 0.75: the indent
    // 18 gives 13.5 and rounds to 14, and the drag height 350 gives 262.5 and rounds to 263.
    const Case cases[] = {
        {96, 25, 18, 4, 350, 200, 25},
        {120, 31, 23, 5, 438, 250, 31},  // 31.25, 22.5, 437.5: halves away from zero
        {144, 38, 27, 6, 525, 300, 38},
        {72, 19, 14, 3, 263, 150, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ppi);
        FakeTreeHost host;
        // Has to be set before the tree is constructed, because the sizes are expected to be
        // scaled right after construction.
        host.pixelsPerInch = c.ppi;
        TBaseRamulTree tree(host);
        EXPECT_EQ(tree.DefaultNodeHeight(), c.nodeHeight);
        EXPECT_EQ(tree.RootNode()->NodeHeight, c.nodeHeight);
        // The root's total includes its own height, so for an empty tree both figures are equal.
        // RowsHeight subtracts the root's height for this reason.
        EXPECT_EQ(tree.RootNode()->TotalHeight, c.nodeHeight);
        EXPECT_EQ(tree.Indent(), c.indent);
        EXPECT_EQ(tree.Margin(), c.margin);
        EXPECT_EQ(tree.TextMargin(), c.margin);
        EXPECT_EQ(tree.DragHeight(), c.dragHeight);
        EXPECT_EQ(tree.DragWidth(), c.dragWidth);
        EXPECT_EQ(tree.Header().Height(), c.headerHeight);
    }
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    const TCustomRamulTreeOptions& o = tree.TreeOptions();
    EXPECT_EQ(o.PaintOptions().Raw(), 6833u);
    EXPECT_EQ(o.AnimationOptions().Raw(), 0u);
    EXPECT_EQ(o.AutoOptions().Raw(), 857u);
    EXPECT_EQ(o.SelectionOptions().Raw(), 580u);
    EXPECT_EQ(o.MiscOptions().Raw(), 10u);
    EXPECT_EQ(tree.Density(), TRTDensity::vdStandard);
    EXPECT_EQ(tree.AnimationDuration(), 200u);  // stored without switching animation on
    EXPECT_EQ(tree.AutoExpandDelay(), 1000u);
    EXPECT_EQ(tree.AutoScrollDelay(), 1000u);
    EXPECT_EQ(tree.AutoScrollInterval(), 1u);
    EXPECT_EQ(tree.IncrementalSearchTimeout(), 1000u);
    EXPECT_EQ(tree.SelectionBlendFactor(), 128u);
    EXPECT_EQ(tree.SelectionCurveRadius(), 0u);
    EXPECT_EQ(tree.Header().Options().Raw(), 554u);
    EXPECT_EQ(tree.Header().MainColumn(), NoColumn);
    EXPECT_EQ(tree.Header().SortColumn(), NoColumn);
}

// A new default changes the root and the nodes made later, never the rows that exist. Zero asks
// for the scaled initial height, 31 at 120 pixels per inch, while any other value is taken as it
// is: 17 stays 17 at the same resolution.
TEST(TreeProperties, DefaultNodeHeightMovesOnlyTheRoot) {
    struct Case {
        int ppi;
        uint32_t set, expected;
    };
    const Case cases[] = {{96, 0, 25}, {120, 0, 31}, {96, 40, 40}, {120, 17, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ppi) + " " + std::to_string(c.set));
        FakeTreeHost host;
        host.pixelsPerInch = c.ppi;
        TBaseRamulTree tree(host);
        tree.SetRootNodeCount(3);
        // Taken before the first change, as this is the height the three rows were made with and
        // must keep.
        const uint32_t oldDefault = tree.DefaultNodeHeight();
        const uint32_t rows = RowsHeight(tree);
        tree.SetDefaultNodeHeight(12);  // away from the default first, so 0 is a change
        tree.SetDefaultNodeHeight(c.set);
        EXPECT_EQ(tree.DefaultNodeHeight(), c.expected);
        EXPECT_EQ(tree.RootNode()->NodeHeight, c.expected);
        // Existing rows keep their heights, new ones take the default.
        for (PRamulNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) EXPECT_EQ(n->NodeHeight, oldDefault);
        // At 96 pixels per inch the rows still need 3 * 25 = 75. The root's total must move by the
        // same amount as its own height, or this difference would change.
        EXPECT_EQ(RowsHeight(tree), rows);
        PRamulNode added = tree.AddChildNode(nullptr);
        EXPECT_EQ(added->NodeHeight, c.expected);
        EXPECT_EQ(shape::ShownFiguresMismatch(tree), "");
    }
}

// Unlike the default node height, a density overwrites the height of every existing node, hidden
// ones included, and sets the header's height along with them.
TEST(TreeProperties, DensitySetsEveryNodeTheDefaultAndTheHeader) {
    struct Case {
        int ppi;
        std::vector<TRTDensity> steps;
        bool groupView;
        uint32_t nodeHeight;
        int32_t headerHeight;
    };
    using enum TRTDensity;
    // A group view has a header of double height, so compact gives 18 for the nodes and 2 * 18 =
    // 36 for the header. Going to compact and back to standard gives 24, not the 25 a new tree
    // starts with. Expanded at 120 is 30 * 1.25 = 37.5, rounded to 38, and the doubled header is
    // 76, made from the rounded height.
    const Case cases[] = {
        {96, {vdCompact}, false, 18, 18},
        {96, {vdCompact}, true, 18, 36},
        {96, {vdExpanded}, false, 30, 30},
        {96, {vdExpanded}, true, 30, 60},
        {96, {vdStandard}, false, 25, 25},  // already the density: nothing changes
        {96, {vdCompact, vdStandard}, false, 24, 24},
        {120, {vdCompact}, false, 23, 23},  // 22.5 to the nearest, halves away from zero
        {120, {vdExpanded}, true, 38, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ppi) + " steps " + std::to_string(c.steps.size()) + " last " +
                     DensityName(c.steps.back()) + (c.groupView ? " group view" : ""));
        FakeTreeHost host;
        host.pixelsPerInch = c.ppi;
        TBaseRamulTree tree(host);
        shape::BuildMixedTree(tree);
        if (c.groupView) {
            tree.Header().SetOptions(tree.Header().Options() | TRTHeaderOption::hoGroupView);
            // The header must already be doubled before the first density step; otherwise the
            // expected heights would not show that SetDensity keeps the group view.
            ASSERT_EQ(tree.Header().Height(), 2 * tree.Header().DefaultHeight());
        }
        for (TRTDensity d : c.steps) tree.SetDensity(d);
        EXPECT_EQ(tree.Density(), c.steps.back());
        EXPECT_EQ(tree.DefaultNodeHeight(), c.nodeHeight);
        EXPECT_EQ(tree.RootNode()->NodeHeight, c.nodeHeight);
        // The mixed tree also has nodes that are not shown, and they must have the new height as
        // well before they come into view.
        for (PRamulNode n : shape::AllNodes(tree)) EXPECT_EQ(n->NodeHeight, c.nodeHeight);
        EXPECT_EQ(tree.Header().Height(), c.headerHeight);
        EXPECT_EQ(shape::ShownFiguresMismatch(tree), "");
    }
}

// A chain 100,000 levels deep: density and the filtered-node switch walk it once, with
// neither recursion nor a walk up the chain for every node.
TEST(TreeProperties, DeepChainDensityAndFilterSwitch) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    tree.BeginUpdate();
    PRamulNode node = nullptr;
    // Each new node becomes the parent of the next. The first call passes null, which makes a
    // top-level node, and node ends up at the deepest level.
    for (int i = 0; i < 100000; ++i) node = tree.AddChildNode(node);
    tree.EndUpdate();
    // Goes from the deepest node up to the top level and expands the chain, so that every node
    // counts as visible afterwards.
    for (PRamulNode n = node; n; n = tree.NodeParent(n)) tree.ToggleNode(n);
    ASSERT_EQ(tree.VisibleCount(), 100000u);
    tree.SetDensity(TRTDensity::vdCompact);
    EXPECT_EQ(RowsHeight(tree), 100000u * 18);
    tree.SetDensity(TRTDensity::vdExpanded);
    // The deepest node has no children, so its total is its own height. A total that was not
    // refreshed at the far end of the chain would show here.
    EXPECT_EQ(node->TotalHeight, 30u);
    EXPECT_EQ(RowsHeight(tree), 100000u * 30);
    EXPECT_EQ(tree.VisibleCount(), 100000u);

    // Filtered rows count while they are shown, so marking them changes no total.
    auto& options = tree.TreeOptions();
    options.SetPaintOptions(options.PaintOptions() | TRTPaintOption::toShowFilteredNodes);
    // The flag is written straight into the node without telling the tree. This works only because
    // toShowFilteredNodes is already on, so the order of these steps matters.
    for (PRamulNode n = node; n; n = tree.NodeParent(n)) n->States.Include(vsFiltered);
    options.SetPaintOptions(options.PaintOptions() - TRTPaintOption::toShowFilteredNodes);
    // Every level is filtered, so switching the option off leaves no row and no visible node;
    // switching it on again must restore exactly 100,000 rows of height 30.
    EXPECT_EQ(RowsHeight(tree), 0u);
    EXPECT_EQ(tree.VisibleCount(), 0u);
    options.SetPaintOptions(options.PaintOptions() | TRTPaintOption::toShowFilteredNodes);
    EXPECT_EQ(RowsHeight(tree), 100000u * 30);
    EXPECT_EQ(tree.VisibleCount(), 100000u);
}

// The animation option follows the change between zero and a positive duration. A change from one
// positive value to another leaves it as it is.
TEST(TreeProperties, AnimationDurationSwitchesAnimatedToggle) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    const auto animated = [&] {
        return tree.TreeOptions().AnimationOptions().Contains(TRTAnimationOption::toAnimatedToggle);
    };
    ASSERT_FALSE(animated());
    // The duration starts at 200 with the animation off, so going to zero has nothing to switch
    // off.
    tree.SetAnimationDuration(0);
    EXPECT_FALSE(animated());
    // This is the same value a new tree holds, but now it is reached from zero, and that change
    // switches the animation on.
    tree.SetAnimationDuration(200);
    EXPECT_TRUE(animated());
    tree.SetAnimationDuration(150);
    EXPECT_TRUE(animated());
    tree.SetAnimationDuration(0);
    EXPECT_FALSE(animated());
    EXPECT_EQ(tree.AnimationDuration(), 0u);
}

// The totals have to be right with and without a window, since they belong to the nodes and not to
// the painting. Switching the option on adds exactly the filtered nodes whose parents let them
// show, and switching it off takes the same amount away.
TEST(TreeProperties, ShowingFilteredNodesAddsTheirRowsAndCount) {
    for (bool window : {true, false}) {
        SCOPED_TRACE(window ? "with window" : "without window");
        FakeTreeHost host;
        host.hasWindow = window;
        TBaseRamulTree tree(host);
        shape::BuildMixedTree(tree);
        ASSERT_EQ(shape::ShownFiguresMismatch(tree), "");
        // The filtered nodes that are fully visible, and their rows.
        uint32_t count = 0, height = 0;
        for (PRamulNode n : shape::AllNodes(tree))
            if (n->States.Contains(vsFiltered) && tree.IsFullyVisible(n)) {
                ++count;
                height += n->NodeHeight;
            }
        ASSERT_GT(count, 2u);  // the shape has filtered nodes at every level, some hidden
        // Kept for both directions: the first change is compared with these figures plus the
        // counted rows, the second with the figures alone.
        const uint32_t visible = tree.VisibleCount(), rows = RowsHeight(tree);

        auto& options = tree.TreeOptions();
        options.SetPaintOptions(options.PaintOptions() | TRTPaintOption::toShowFilteredNodes);
        EXPECT_EQ(tree.VisibleCount(), visible + count);
        EXPECT_EQ(RowsHeight(tree), rows + height);
        EXPECT_EQ(shape::ShownFiguresMismatch(tree), "");

        options.SetPaintOptions(options.PaintOptions() - TRTPaintOption::toShowFilteredNodes);
        EXPECT_EQ(tree.VisibleCount(), visible);
        EXPECT_EQ(RowsHeight(tree), rows);
        EXPECT_EQ(shape::ShownFiguresMismatch(tree), "");
        // Any update bracket opened by the option changes must be closed again, or the tree would
        // stay in its updating state.
        EXPECT_EQ(tree.UpdateCount(), 0u);
    }
}

TEST(TreeProperties, OptionChangesReachTheTree) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    tree.SetRootNodeCount(4);
    auto& options = tree.TreeOptions();
    // Has to come first: without multi-selection the helper below could not keep two nodes
    // selected.
    options.SetSelectionOptions(options.SelectionOptions() | TRTSelectionOption::toMultiSelect);
    const auto selectTwo = [&] {
        tree.AddToSelection(tree.RootNode()->FirstChild);
        tree.AddToSelection(tree.RootNode()->LastChild);
        // A failed ASSERT leaves only this lambda, not the test, so the checks after the call
        // would still run.
        ASSERT_EQ(tree.SelectedCount(), 2u);
    };

    // Which selection option changes clear the selection.
    struct Case {
        const char* what;
        TRTSelectionOptions set;
        bool clears;
    };
    // Contains toMultiSelect, which was added above, so each row differs from it by one option or
    // by none.
    const TRTSelectionOptions base = options.SelectionOptions();
    const Case cases[] = {
        {"multi-select off", base - TRTSelectionOption::toMultiSelect, true},
        {"level constraint on", base | TRTSelectionOption::toLevelSelectConstraint, true},
        {"sibling constraint on", base | TRTSelectionOption::toSiblingSelectConstraint, true},
        {"right-click select off", base - TRTSelectionOption::toRightClickSelect, false},
        {"unchanged", base, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Returns to the common start before selecting, so the change to c.set is the one being
        // judged. After a row that keeps its selection both nodes are still selected here, and
        // adding them again must still give a count of 2.
        options.SetSelectionOptions(base);
        selectTwo();
        options.SetSelectionOptions(c.set);
        EXPECT_EQ(tree.SelectedCount(), c.clears ? 0u : 2u);
    }
    // A constraint already set clears nothing when it is set again with another change.
    options.SetSelectionOptions(base | TRTSelectionOption::toLevelSelectConstraint);
    // The constraint is already on here. Both nodes are at the top level and share a parent, so it
    // still lets them be selected together.
    selectTwo();
    options.SetSelectionOptions(base | TRTSelectionOption::toLevelSelectConstraint | TRTSelectionOption::toExtendedFocus);
    EXPECT_EQ(tree.SelectedCount(), 2u);

    // Theme awareness enters and leaves the theme state with a window; repaints follow.
    std::vector<std::pair<uint64_t, uint64_t>> stateChanges;
    // Stores which states were entered and left as raw numbers, so a whole sequence of changes can
    // be compared in one step.
    tree.OnStateChange = [&](TBaseRamulTree*, TRamulTreeStates enter, TRamulTreeStates leave) {
        stateChanges.emplace_back(enter.Raw(), leave.Raw());
    };
    // Earlier option changes have repainted too, so the checks below count from this value.
    const int repaints = host.invalidateAllCount;
    options.SetPaintOptions(options.PaintOptions() | TRTPaintOption::toShowTreeLines);  // unchanged
    EXPECT_EQ(host.invalidateAllCount, repaints);
    options.SetPaintOptions(options.PaintOptions() - TRTPaintOption::toThemeAware);  // the state was not set
    // Removing the option repaints but raises no event, because tsUseThemes had not been entered
    // yet; only a real change of state is reported.
    EXPECT_TRUE(stateChanges.empty());
    options.SetPaintOptions(options.PaintOptions() | TRTPaintOption::toThemeAware);
    EXPECT_TRUE(tree.HasTreeState(TRamulTreeState::tsUseThemes));
    options.SetPaintOptions(options.PaintOptions() - TRTPaintOption::toThemeAware);
    EXPECT_FALSE(tree.HasTreeState(TRamulTreeState::tsUseThemes));
    const uint64_t themes = TRamulTreeStates(TRamulTreeState::tsUseThemes).Raw();
    // One pair for entering and one for leaving the theme state. The first removal of the option
    // has no pair.
    EXPECT_EQ(stateChanges, (std::vector<std::pair<uint64_t, uint64_t>>{{themes, 0}, {0, themes}}));
    // The three are removing, adding and removing toThemeAware. The paint options set without a
    // change added none, and the misc and auto options below add one each, which makes five.
    EXPECT_EQ(host.invalidateAllCount, repaints + 3);
    options.SetMiscOptions(options.MiscOptions() | TRTMiscOption::toCheckSupport);
    options.SetAutoOptions(options.AutoOptions() | TRTAutoOption::toAutoSpanColumns);
    EXPECT_EQ(host.invalidateAllCount, repaints + 5);

    // Without a window nothing is repainted and no state changes.
    host.hasWindow = false;
    options.SetPaintOptions(options.PaintOptions() | TRTPaintOption::toThemeAware);
    options.SetMiscOptions(options.MiscOptions() - TRTMiscOption::toCheckSupport);
    EXPECT_EQ(host.invalidateAllCount, repaints + 5);
    EXPECT_EQ(stateChanges.size(), 2u);
    // The handler writes to stateChanges, which was declared after the tree and is destroyed
    // before it. Clearing the event keeps a state change during the tree's destruction from
    // reaching a vector that is gone.
    tree.OnStateChange = nullptr;
}

// The values differ from the defaults, so a setting that was not copied shows at once. The nodes
// themselves are not copied: only their number is, and the target makes new ones.
TEST(TreeProperties, AssignCopiesSettingsAndRecreatesTopLevelNodes) {
    FakeTreeHost host;
    TBaseRamulTree source(host);
    // Copied with the options: without automatic sorting the new top-level nodes stay
    // uninitialised (sorting would initialise them).
    source.TreeOptions().SetAutoOptions(source.TreeOptions().AutoOptions() - TRTAutoOption::toAutoSort);
    source.SetNodeDataSize(16);
    source.SetRootNodeCount(4);
    source.SetChangeDelay(70);
    source.SetDefaultNodeHeight(20);
    source.SetIndent(11);
    source.SetMargin(7);
    source.SetAutoScrollDelay(300);
    source.SetAutoScrollInterval(5000);  // clamped to 1000
    source.SetSelectionCurveRadius(3);
    source.SetSelectionBlendFactor(90);
    source.SetEmptyListMessage("No devices");
    source.SetImagesWidth(16);
    source.Header().SetOptions(source.Header().Options() | TRTHeaderOption::hoVisible);
    // Replaces the whole set with one member after the sort option was removed above, so the
    // target's set must be replaced as well and not merged.
    source.TreeOptions().SetAutoOptions(TRTAutoOption::toAutoScroll);

    FakeTreeHost otherHost;
    TBaseRamulTree dest(otherHost);
    // The node data size is copied before the options: no automatic sort on either side.
    dest.TreeOptions().SetAutoOptions(dest.TreeOptions().AutoOptions() - TRTAutoOption::toAutoSort);
    // Nine nodes against the source's four, so the old ones have to be removed and not just added
    // to.
    dest.SetRootNodeCount(9);
    dest.Assign(source);
    EXPECT_EQ(dest.NodeDataSize(), 16);
    EXPECT_EQ(dest.RootNodeCount(), 4u);
    EXPECT_EQ(dest.ChangeDelay(), 70u);
    EXPECT_EQ(dest.DefaultNodeHeight(), 20u);
    EXPECT_EQ(dest.Indent(), 11u);
    EXPECT_EQ(dest.Margin(), 7);
    EXPECT_EQ(dest.AutoScrollDelay(), 300u);
    EXPECT_EQ(dest.AutoScrollInterval(), 1000u);
    EXPECT_EQ(dest.SelectionCurveRadius(), 3u);
    EXPECT_EQ(dest.SelectionBlendFactor(), 90u);
    EXPECT_EQ(dest.EmptyListMessage(), "No devices");
    EXPECT_EQ(dest.ImagesWidth(), 16);
    EXPECT_TRUE(dest.Header().Options().Contains(TRTHeaderOption::hoVisible));
    EXPECT_EQ(dest.TreeOptions().AutoOptions().Raw(), source.TreeOptions().AutoOptions().Raw());
    EXPECT_EQ(dest.Header().SortColumn(), NoColumn);
    for (PRamulNode n = dest.RootNode()->FirstChild; n; n = n->NextSibling)
        EXPECT_FALSE(n->States.Contains(vsInitialized));
    EXPECT_EQ(shape::ShownFiguresMismatch(dest), "");

    TBaseRamulTree readOnly(otherHost);
    readOnly.TreeOptions().SetMiscOptions(TRTMiscOption::toReadOnly);
    // The read-only tree refuses before the node height is copied: it still has 25 below and not
    // the source's 20.
    EXPECT_THROW(readOnly.Assign(source), ERamulTreeError);
    EXPECT_EQ(readOnly.DefaultNodeHeight(), 25u);
}

// A value still at its initial setting is left alone, and only changed ones are multiplied. Halves
// go to the even neighbour here, unlike the initial scaling by resolution, which rounds them away
// from zero.
TEST(TreeProperties, ScaleMetricsScalesOnlyChangedValuesHalvesToEven) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    tree.SetRootNodeCount(3);
    tree.ScaleMetrics(1.5, 1.5);  // everything at its initial value: nothing moves
    EXPECT_EQ(tree.DefaultNodeHeight(), 25u);
    EXPECT_EQ(tree.Indent(), 18u);
    EXPECT_EQ(tree.Margin(), 4);
    EXPECT_EQ(tree.Header().Height(), 25);

    // Moves the default away from 25, which makes the node heights take part in the next scaling.
    tree.SetDefaultNodeHeight(18);
    tree.AddChildNode(nullptr);  // one row at 18, three at 25
    tree.SetIndent(10);
    tree.SetMargin(5);
    tree.SetDragWidth(3);
    // The first factor applies to the margin and the drag width, the second to the heights and
    // also to the indent: 10 * 1.25 = 12.5 gives 12, while the margin is 5 * 0.5 = 2.5 and gives
    // 2.
    tree.ScaleMetrics(0.5, 1.25);
    EXPECT_EQ(tree.DefaultNodeHeight(), 22u);  // 22.5 to the even neighbour
    EXPECT_EQ(tree.RootNode()->NodeHeight, 22u);
    std::vector<uint32_t> heights;
    for (PRamulNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) heights.push_back(n->NodeHeight);
    // Every row is scaled from its own height and not set to the new default: 25 * 1.25 is 31.25
    // and gives 31, and the row added at 18 gives 22.
    EXPECT_EQ(heights, (std::vector<uint32_t>{31, 31, 31, 22}));  // 31.25, 22.5
    EXPECT_EQ(tree.Indent(), 12u);    // 12.5
    EXPECT_EQ(tree.Margin(), 2);      // 2.5
    EXPECT_EQ(tree.DragWidth(), 2);   // 1.5
    EXPECT_EQ(tree.TextMargin(), 4);  // initial value: left alone
    EXPECT_EQ(tree.DragHeight(), 350);
    EXPECT_EQ(shape::ShownFiguresMismatch(tree), "");
}

// A loading bracket defers only the root count: a filled tree that is loaded into keeps its
// figures and gives every node room for the user data size it reports.
TEST(TreeProperties, LoadingDefersOnlyTheRootCount) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    shape::BuildMixedTree(tree);
    tree.SetNodeDataSize(8);
    // Read before loading starts, as the later checks need the number of nodes that really exist.
    const uint32_t topLevel = tree.RootNodeCount();
    tree.BeginLoading();
    // An option changed during loading must still bring the totals up to date at once, since this
    // tree already has nodes.
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | TRTPaintOption::toShowFilteredNodes);
    EXPECT_EQ(shape::ShownFiguresMismatch(tree), "");
    // Grows the data area of nodes that were made with 8 bytes; the count must stay the same
    // although their storage has to change.
    tree.SetNodeDataSize(24);
    EXPECT_EQ(tree.RootNodeCount(), topLevel);
    for (PRamulNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) {
        const unsigned char bytes[24] = {1, 2, 3};
        std::memcpy(tree.NodeData(n), bytes, sizeof bytes);  // a node made for 8 bytes overflows
    }
    // Only stored for now: the root keeps its old number of children until EndLoading, which then
    // makes the two missing nodes.
    tree.SetRootNodeCount(topLevel + 2);
    EXPECT_EQ(tree.RootNode()->ChildCount, topLevel);
    tree.EndLoading();
    EXPECT_EQ(tree.RootNode()->ChildCount, topLevel + 2);
    EXPECT_EQ(shape::ShownFiguresMismatch(tree), "");
}

}  // namespace
