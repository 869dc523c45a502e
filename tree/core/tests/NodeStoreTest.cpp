// The node store: adding with initial user data, counts set from outside, deleting and
// renumbering, freeing with OnFreeNode only where the owner needs it.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using enum TRamulNodeState;
using testing::FakeTreeHost;

// Members are destroyed in reverse order, so the tree goes first, while the host it refers to and
// the list its OnFreeNode writes to still exist. Keep the tree declared last.
struct TreeFixture : ::testing::Test {
    FakeTreeHost host;
    std::vector<PRamulNode> freed;  // outlives the tree, whose destructor still reports
    TBaseRamulTree tree{host};

    void SetUp() override {
        // These tests watch when nodes are made and initialised; automatic sorting would
        // initialise the siblings of every addition.
        tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() - TRTAutoOption::toAutoSort);
        // The list keeps addresses of nodes that are being freed, so tests may count or compare
        // the entries but must not dereference them.
        tree.OnFreeNode = [this](TBaseRamulTree*, PRamulNode node) { freed.push_back(node); };
    }
};

// The root counts itself in its own TotalCount and TotalHeight, hence 1 and 25 on an empty tree,
// while the tree's TotalCount leaves it out. The data size of -1 means that no size has been
// settled yet; the first addition settles it.
TEST_F(TreeFixture, NewTreeHasOnlyTheRoot) {
    EXPECT_EQ(tree.RootNodeCount(), 0u);
    EXPECT_EQ(tree.RootNode()->TotalCount, 1u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 25u);
    EXPECT_EQ(tree.DefaultNodeHeight(), 25u);
    EXPECT_EQ(tree.TotalCount(), 0u);
    EXPECT_EQ(tree.NodeDataSize(), -1);
    EXPECT_TRUE(tree.RootNode()->States.Contains(vsHiddenRoot));
    EXPECT_EQ(tree.RootNode()->Parent, nullptr);
}

// One starting data size, whether adding an eight-byte value to it raises, and the size expected
// afterwards.
struct AddCase {
    int32_t nodeDataSize;
    bool raises;
    int32_t sizeAfter;
};

class AddChildNodeWithValue : public TreeFixture, public ::testing::WithParamInterface<AddCase> {};

// The value is eight bytes wide, so a data size of 4 cannot hold it. The error comes only after
// the node has been linked in, so the tree keeps an extra node without data, and the caller's
// update bracket must be just as deep as before.
TEST_P(AddChildNodeWithValue, StoresTheValueOrRaisesAfterAdding) {
    const AddCase c = GetParam();
    tree.SetNodeDataSize(c.nodeDataSize);
    tree.BeginUpdate();
    const uint32_t updateCount = tree.UpdateCount();
    PRamulNode added = nullptr;
    const uint64_t value = 0x1122334455667788ull;
    if (c.raises) {
        try {
            tree.AddChildNode(nullptr, value);
            ADD_FAILURE() << "no error";
        } catch (const ERamulTreeError& e) {
            EXPECT_STREQ(e.what(), NotEnoughUserDataText);
        }
        // The throwing call returned nothing, so the node it left behind is fetched as the root's
        // last child.
        added = tree.RootNode()->LastChild;
        EXPECT_FALSE(added->States.Contains(vsOnFreeNodeCallRequired));
    } else {
        added = tree.AddChildNode(nullptr, value);
        uint64_t stored = 0;
        std::memcpy(&stored, tree.NodeData(added), sizeof stored);
        EXPECT_EQ(stored, value);
        EXPECT_TRUE(added->States.Contains(vsOnFreeNodeCallRequired));
    }
    EXPECT_EQ(tree.UpdateCount(), updateCount) << "the caller's bracket is kept";
    tree.EndUpdate();
    EXPECT_EQ(tree.RootNodeCount(), 1u);
    EXPECT_EQ(tree.NodeDataSize(), c.sizeAfter);
    ASSERT_NE(added, nullptr);
    // NodeParent answers null for a top-level node, although in the links its parent is the hidden
    // root.
    EXPECT_EQ(tree.NodeParent(added), nullptr);
    EXPECT_FALSE(added->States.Contains(vsInitialized));
    // Never initialised: OnFreeNode only when the data was written.
    tree.DeleteNode(added);
    // The node was never initialised, so the stored value alone decides whether the owner hears of
    // its end: once for sizes 8 and -1, not at all for size 4.
    EXPECT_EQ(freed.size(), c.raises ? 0u : 1u);
}

// Size 8 fits exactly, -1 is settled as 8 by the addition itself, and 4 is too small and stays 4.
INSTANTIATE_TEST_SUITE_P(Sizes, AddChildNodeWithValue,
                         ::testing::Values(AddCase{8, false, 8}, AddCase{-1, false, 8}, AddCase{4, true, 4}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // minus sign of -1 has to be spelled out.
                             return "Size" + std::string(info.param.nodeDataSize < 0 ? "Minus1"
                                                                                     : std::to_string(info.param.nodeDataSize));
                         });

// A value of 0 counts as no initial data: even with 4 bytes of room nothing raises, and clearing
// the tree has nothing to report to the owner.
TEST_F(TreeFixture, AddWithZeroNeverRaisesNorMarksTheNode) {
    tree.SetNodeDataSize(4);
    PRamulNode node = tree.AddChildNode(nullptr, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->States.Contains(vsOnFreeNodeCallRequired));
    tree.Clear();
    EXPECT_TRUE(freed.empty());
}

// With the size still at -1, the first addition asks the owner, proposing 8; the 24 written back
// through the reference becomes the tree's data size.
TEST_F(TreeFixture, DataSizeFromTheOwnerWhenAskedFor) {
    tree.OnGetNodeDataSize = [](TBaseRamulTree*, int32_t& size) {
        EXPECT_EQ(size, 8);
        size = 24;
    };
    tree.AddChildNode(nullptr);
    EXPECT_EQ(tree.NodeDataSize(), 24);
}

// A node needs OnFreeNode once it has been initialised or its data has been asked for. Going from
// 5 to 2 removes indexes 4, 3 and 2 from the end, and of these only 3 and 2 were touched.
TEST_F(TreeFixture, ShrinkingRootCountFreesOnlyWhereRequired) {
    tree.SetNodeDataSize(8);
    tree.SetRootNodeCount(5);
    std::vector<PRamulNode> top;
    for (PRamulNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) top.push_back(n);
    ASSERT_EQ(top.size(), 5u);
    EXPECT_FALSE(top[0]->States.Contains(vsInitialized)) << "nodes are made uninitialised";
    tree.InitNode(top[2]);       // initialised
    // Merely asking for the data pointer is enough to mark the node, as the owner may write
    // through it.
    tree.NodeData(top[3]);       // data touched
    tree.InitNode(top[0]);       // initialised but stays
    tree.SetRootNodeCount(2);
    EXPECT_EQ(tree.RootNodeCount(), 2u);
    EXPECT_EQ(freed, (std::vector<PRamulNode>{top[3], top[2]})) << "last first; top[4] was never touched";
    EXPECT_EQ(tree.TotalCount(), 2u);
    // Three heights of 25: the root's own and those of the two nodes left.
    EXPECT_EQ(tree.RootNode()->TotalHeight, 25u * 3);
    EXPECT_EQ(tree.VisibleCount(), 2u);
}

// Indexes start as 0, 1, 2. Deleting the middle node moves the last from 2 to 1; deleting the
// first without renumbering leaves it at 1, although it is now the only child. The next child gets
// 2, one more than the last sibling's index, where the child count would have given 1 again.
TEST_F(TreeFixture, DeletingRenumbersTheFollowingSiblings) {
    tree.SetRootNodeCount(3);
    PRamulNode first = tree.RootNode()->FirstChild, middle = first->NextSibling, last = middle->NextSibling;
    tree.DeleteNode(middle);
    EXPECT_EQ(first->NextSibling, last);
    EXPECT_EQ(last->PrevSibling, first);
    EXPECT_EQ(last->Index, 1u);
    // Without renumbering the gap stays, and a later child follows the last index.
    tree.DeleteNode(first, false);
    EXPECT_EQ(last->Index, 1u);
    PRamulNode added = tree.AddChildNode(nullptr);
    EXPECT_EQ(added->Index, 2u);
}

// The selection spans two parents, and both sibling lists must end up without gaps. Top-level
// nodes 0, 2 and 4 remain and become 0, 1 and 2, and the second child of the last one becomes 0.
// That leaves three top-level nodes and one child, 4 in total.
TEST_F(TreeFixture, DeleteSelectionRenumbersOncePerParent) {
    tree.SetRootNodeCount(5);
    std::vector<PRamulNode> top;
    for (PRamulNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) top.push_back(n);
    tree.SetChildCount(top[4], 2);
    tree.AddToSelection(top[1]);
    tree.AddToSelection(top[3]);
    tree.AddToSelection(top[4]->FirstChild);
    tree.DeleteSelection();
    std::vector<uint32_t> indexes;
    for (PRamulNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) indexes.push_back(n->Index);
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(top[4]->FirstChild->Index, 0u);
    EXPECT_EQ(tree.SelectedCount(), 0u);
    EXPECT_EQ(tree.TotalCount(), 4u);
}

// Losing its last child takes both the has-children and the expanded flag from an ordinary parent,
// whether or not it was open, and its TotalHeight falls back to its own 25. The root is the
// exception: it must stay expanded when empty, or nodes added later would not be shown.
TEST_F(TreeFixture, DeletingTheOnlyChildClearsTheParentsFlags) {
    for (bool expanded : {false, true}) {
        PRamulNode parent = tree.AddChildNode(nullptr);
        PRamulNode child = tree.AddChildNode(parent);
        if (expanded) tree.ToggleNode(parent);
        EXPECT_EQ(parent->States.Contains(vsExpanded), expanded);
        EXPECT_TRUE(parent->States.Contains(vsHasChildren));
        tree.DeleteNode(child);
        EXPECT_FALSE(parent->States.Contains(vsHasChildren)) << expanded;
        EXPECT_FALSE(parent->States.Contains(vsExpanded)) << expanded;
        EXPECT_EQ(parent->TotalHeight, 25u);
    }
    // The root stays expanded.
    tree.Clear();
    tree.DeleteNode(tree.AddChildNode(nullptr));
    EXPECT_TRUE(tree.RootNode()->States.Contains(vsExpanded));
    EXPECT_EQ(tree.RootNode()->TotalHeight, 25u);
}

// The read-only option blocks calls that change the structure, but the destructor must still free
// every node and report those that carry data.
TEST_F(TreeFixture, ReadOnlyTreeRefusesStructureButItsDestructorFreesAll) {
    // Declared outside the inner block because the tree's destructor, which runs at the end of
    // that block, still adds to it.
    std::vector<PRamulNode> freedAtEnd;
    {
        FakeTreeHost otherHost;
        TBaseRamulTree readOnly(otherHost);
        readOnly.SetNodeDataSize(8);
        readOnly.OnFreeNode = [&](TBaseRamulTree*, PRamulNode n) { freedAtEnd.push_back(n); };
        // The inner call runs first and gives the parent its value 7, then the child gets 10. With
        // the 8 added next, three nodes carry data, which is the count expected at the end.
        readOnly.AddChildNode(readOnly.AddChildNode(nullptr, 7), 10);
        readOnly.AddChildNode(nullptr, 8);
        auto misc = readOnly.TreeOptions().MiscOptions();
        // Set only after the nodes exist, since from here on AddChildNode returns null.
        misc.Include(TRTMiscOption::toReadOnly);
        readOnly.TreeOptions().SetMiscOptions(misc);
        EXPECT_EQ(readOnly.AddChildNode(nullptr, 9), nullptr);
        readOnly.Clear();
        readOnly.DeleteNode(readOnly.RootNode()->FirstChild);
        readOnly.SetRootNodeCount(0);
        EXPECT_EQ(readOnly.RootNodeCount(), 2u);
        // Deleting the children of a node with children, also asking to reset its flag,
        // leaves the node, its children and its has-children flag as they were.
        PRamulNode parent = readOnly.RootNode()->FirstChild;
        readOnly.DeleteChildren(parent, true);
        EXPECT_EQ(parent->ChildCount, 1u);
        EXPECT_TRUE(parent->States.Contains(TRamulNodeState::vsHasChildren));
        EXPECT_TRUE(freedAtEnd.empty());
    }
    EXPECT_EQ(freedAtEnd.size(), 3u);
}

// Existing nodes have no room for data of another size, so the tree frees them all and makes as
// many new top-level nodes as there were. All three carried a value and are reported; the child is
// not made again, so the total drops from 3 to 2. Node pointers held from before are no longer
// valid.
TEST_F(TreeFixture, NewDataSizeRecreatesTheTopLevelUninitialised) {
    tree.SetNodeDataSize(8);
    PRamulNode a = tree.AddChildNode(nullptr, 1);
    tree.AddChildNode(a, 2);
    tree.AddChildNode(nullptr, 3);
    tree.SetNodeDataSize(16);
    EXPECT_EQ(freed.size(), 3u);
    EXPECT_EQ(tree.RootNodeCount(), 2u);
    EXPECT_EQ(tree.TotalCount(), 2u);
    for (PRamulNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) {
        // Exact equality: the new nodes have no flag besides visible, so none is initialised or
        // marked as having data.
        EXPECT_EQ(n->States, TRamulNodeStates(vsVisible));
        EXPECT_EQ(n->ChildCount, 0u);
    }
}

// Answering expanded together with has-children makes the children at once, within InitNode. The
// three children count as visible although they are not initialised yet: 1 + 3 gives 4 rows, and
// with the root's own height 5 times 25.
TEST_F(TreeFixture, InitialStatesFromTheOwner) {
    tree.OnInitNode = [](TBaseRamulTree*, PRamulNode parent, PRamulNode, TRamulNodeInitStates& states) {
        EXPECT_EQ(parent, nullptr);
        states = {TRamulNodeInitState::ivsHasChildren, TRamulNodeInitState::ivsExpanded};
    };
    tree.OnInitChildren = [](TBaseRamulTree*, PRamulNode, uint32_t& count) { count = 3; };
    tree.SetRootNodeCount(1);
    PRamulNode node = tree.RootNode()->FirstChild;
    tree.InitNode(node);
    EXPECT_TRUE(node->States.Contains(vsExpanded));
    EXPECT_EQ(node->ChildCount, 3u);
    EXPECT_EQ(tree.VisibleCount(), 4u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 25u * 5);
    // Re-initialising passes ivsReInit.
    TRamulNodeInitStates seen;
    // This handler only copies the states it is handed, so seen shows what the tree passes in,
    // before an owner adds to it.
    tree.OnInitNode = [&](TBaseRamulTree*, PRamulNode, PRamulNode, TRamulNodeInitStates& states) { seen = states; };
    tree.ReinitNode(node, false);
    EXPECT_EQ(seen, TRamulNodeInitStates(TRamulNodeInitState::ivsReInit));
}

// Resetting deletes everything below the node but keeps the node itself, so its pointer stays
// usable and it can be initialised again.
TEST_F(TreeFixture, ResetNodeMakesItUninitialisedAgain) {
    tree.SetNodeDataSize(8);
    std::vector<PRamulNode> reset;
    tree.OnResetNode = [&](TBaseRamulTree*, PRamulNode node) { reset.push_back(node); };
    tree.OnInitNode = [](TBaseRamulTree*, PRamulNode, PRamulNode, TRamulNodeInitStates& states) {
        states = {TRamulNodeInitState::ivsHasChildren, TRamulNodeInitState::ivsExpanded};
    };
    uint32_t children = 2;
    tree.OnInitChildren = [&](TBaseRamulTree*, PRamulNode, uint32_t& count) { count = children; };
    PRamulNode node = tree.AddChildNode(nullptr);
    tree.InitNode(node);
    ASSERT_EQ(node->ChildCount, 2u);
    // Initialising the first child opens it with two children of its own, so the rows are 1 + 2 +
    // 2 = 5.
    tree.InitNode(node->FirstChild);  // its own two children
    EXPECT_EQ(tree.VisibleCount(), 5u);
    tree.ResetNode(node);
    EXPECT_EQ(reset, std::vector<PRamulNode>{node});
    EXPECT_EQ(freed.size(), 1u) << "only the initialised child; its never-touched children need nothing";
    EXPECT_FALSE(node->States.ContainsAny(TRamulNodeStates{vsInitialized, vsExpanded, vsHasChildren}));
    EXPECT_EQ(tree.TotalCount(), 1u);
    EXPECT_EQ(tree.VisibleCount(), 1u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 50u);
    // Asked again, an owner that answers no children takes vsHasChildren away.
    children = 0;
    // The owner still claims children for the node, but the count it then gives is 0, and the
    // count wins.
    tree.InitNode(node);
    EXPECT_FALSE(node->States.Contains(vsHasChildren));
    EXPECT_EQ(node->ChildCount, 0u);
    // The root resets the whole tree.
    tree.ResetNode(nullptr);
    EXPECT_EQ(tree.RootNodeCount(), 0u);
}

// Filtering is decided in OnInitNode, so the nodes have to be initialised before it shows. Indexes
// 1 and 3 are filtered, leaving 2 rows and, with the root, 3 heights. Changing the paint option
// recomputes the totals of existing nodes, giving 4 rows and 5 heights.
TEST_F(TreeFixture, FilteredNodesLeaveTheTotalsUntilShown) {
    tree.OnInitNode = [](TBaseRamulTree*, PRamulNode, PRamulNode node, TRamulNodeInitStates& states) {
        if (node->Index % 2 == 1) states.Include(TRamulNodeInitState::ivsFiltered);
    };
    tree.SetRootNodeCount(4);
    tree.InitChildNodes(nullptr, false);
    EXPECT_EQ(tree.VisibleCount(), 2u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 25u * 3);
    auto paint = tree.TreeOptions().PaintOptions();
    paint.Include(TRTPaintOption::toShowFilteredNodes);
    tree.TreeOptions().SetPaintOptions(paint);
    EXPECT_EQ(tree.VisibleCount(), 4u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 25u * 5);
}

// While loading, the count is only remembered: RootNodeCount already answers 3 although the root
// has no children. EndLoading makes the nodes and clears the pending flag.
TEST_F(TreeFixture, LoadingAppliesTheRootCountAtItsEnd) {
    tree.BeginLoading();
    tree.SetRootNodeCount(3);
    EXPECT_EQ(tree.RootNode()->ChildCount, 0u);
    EXPECT_EQ(tree.RootNodeCount(), 3u);
    tree.EndLoading();
    EXPECT_EQ(tree.RootNode()->ChildCount, 3u);
    EXPECT_FALSE(tree.HasTreeState(TRamulTreeState::tsNeedRootCountUpdate));
}

// Each call returns the offset of its area from the start of the node. The request for 5 bytes is
// rounded up to 8, so the second area begins 8 bytes further on and the two take 16.
TEST_F(TreeFixture, InternalDataAreaOnlyOnAnEmptyTree) {
    EXPECT_EQ(tree.AllocateInternalDataArea(5), sizeof(TRamulNode));
    EXPECT_EQ(tree.AllocateInternalDataArea(8), sizeof(TRamulNode) + 8);
    EXPECT_EQ(tree.InternalDataSize(), 16u);
    tree.SetNodeDataSize(8);
    PRamulNode node = tree.AddChildNode(nullptr, 42);
    // The owner's data follows the internal areas, so their size shifts it in every node. That is
    // why no area can be added once a node exists.
    EXPECT_EQ(static_cast<uint8_t*>(tree.NodeData(node)) - reinterpret_cast<uint8_t*>(node),
              static_cast<ptrdiff_t>(sizeof(TRamulNode) + 16));
    EXPECT_THROW(tree.AllocateInternalDataArea(8), ERamulTreeError);
}

// A descendant class answers the children question by overriding its raiser; the owner's
// event need not be assigned for the answer to count.
TEST(NodeStoreRaisers, ChildrenFromAnOverriddenRaiser) {
    struct CountingTree : TBaseRamulTree {
        using TBaseRamulTree::TBaseRamulTree;
        bool RaiseInitChildren(PRamulNode node, uint32_t& childCount) override {
            // The base answer is dropped: no event is assigned here, so it would say that nobody
            // gave a count. Returning true is what makes the 3 count.
            TBaseRamulTree::RaiseInitChildren(node, childCount);
            childCount = 3;
            return true;
        }
    };
    FakeTreeHost host;
    CountingTree tree(host);
    tree.OnInitNode = [](TBaseRamulTree*, PRamulNode, PRamulNode, TRamulNodeInitStates& states) {
        states.Include(TRamulNodeInitState::ivsHasChildren);
    };
    PRamulNode node = tree.AddChildNode(nullptr);
    tree.InitNode(node);
    tree.ToggleNode(node);
    EXPECT_EQ(node->ChildCount, 3u);
    EXPECT_EQ(tree.VisibleCount(), 4u);

    // The base raiser answers whether the event is assigned.
    TBaseRamulTree plain(host);
    PRamulNode other = plain.AddChildNode(nullptr);
    uint32_t count = 7;
    // Taking the member's address through a derived class allows the call even where the raiser is
    // protected, and the resulting pointer works on a plain TBaseRamulTree.
    struct Probe : TBaseRamulTree {
        static bool Ask(TBaseRamulTree& t, PRamulNode n, uint32_t& c) { return (t.*(&Probe::RaiseInitChildren))(n, c); }
    };
    EXPECT_FALSE(Probe::Ask(plain, other, count));
    // Without an event the base raiser leaves the caller's count as it was, so the 7 survives.
    EXPECT_EQ(count, 7u);
    plain.OnInitChildren = [](TBaseRamulTree*, PRamulNode, uint32_t& c) { c = 2; };
    EXPECT_TRUE(Probe::Ask(plain, other, count));
    EXPECT_EQ(count, 2u);
}

}  // namespace
}  // namespace quenvail::tree
