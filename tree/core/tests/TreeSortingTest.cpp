// Sorting sibling lists: the stable merge sort against python3's sorted() over many random
// lists, comparisons that throw midway, the operation bracket, automatic sorting on
// additions and at the end of an update, and the address sort of node arrays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

using namespace quenvail::tree;
using quenvail::tree::testing::FakeTreeHost;

namespace {

// The user data of a node in these tests: its key and its place before sorting.
struct TKeyed {
    int32_t key;
    int32_t origin;
};

TKeyed& Data(TBaseRamulTree& tree, PRamulNode node) { return *static_cast<TKeyed*>(tree.NodeData(node)); }

void CompareByKey(TBaseRamulTree& tree) {
    tree.OnCompareNodes = [&tree](TBaseRamulTree*, PRamulNode a, PRamulNode b, TColumnIndex, int32_t& result) {
        result = Data(tree, a).key - Data(tree, b).key;
    };
}

PRamulNode AddKeyed(TBaseRamulTree& tree, PRamulNode parent, int32_t key) {
    PRamulNode node = tree.AddChildNode(parent);
    Data(tree, node) = {key, static_cast<int32_t>(node->Index)};
    return node;
}

std::vector<int32_t> Origins(TBaseRamulTree& tree, PRamulNode parent) {
    std::vector<int32_t> result;
    for (PRamulNode n = parent->FirstChild; n; n = n->NextSibling) result.push_back(Data(tree, n).origin);
    return result;
}

// The child list is one consistent chain: links both ways, ends, count and indices 0..n-1.
void ExpectWellLinked(PRamulNode parent, uint32_t count) {
    ASSERT_EQ(parent->ChildCount, count);
    uint32_t index = 0;
    PRamulNode previous = nullptr;
    for (PRamulNode n = parent->FirstChild; n; n = n->NextSibling) {
        ASSERT_EQ(n->Index, index++);
        ASSERT_EQ(n->PrevSibling, previous);
        ASSERT_EQ(n->Parent, parent);
        previous = n;
    }
    EXPECT_EQ(index, count);
    EXPECT_EQ(parent->LastChild, previous);
}

TEST(TreeSorting, RandomListsMatchPythonSortedInBothDirections) {
    constexpr int kLists = 1000;
    std::mt19937 random(31);
    std::vector<std::vector<int32_t>> lists(kLists);
    const std::string input = ::testing::TempDir() + "treenav_sort_input.txt";
    {
        std::ofstream out(input);
        for (auto& keys : lists) {
            const int length = std::uniform_int_distribution<int>(0, 40)(random);
            // Few distinct keys, so most lists hold runs of equal ones.
            const int distinct = std::uniform_int_distribution<int>(1, 6)(random);
            for (int i = 0; i < length; ++i) keys.push_back(std::uniform_int_distribution<int>(0, distinct - 1)(random));
            for (int32_t k : keys) out << k << ' ';
            out << '\n';
        }
    }
    const std::string script =
        "import sys\n"
        "for line in open(sys.argv[1]):\n"
        "    k = [int(x) for x in line.split()]\n"
        "    i = range(len(k))\n"
        "    print(' '.join(map(str, sorted(i, key=k.__getitem__))) + ';' +\n"
        "          ' '.join(map(str, sorted(i, key=k.__getitem__, reverse=True))))\n";
    const std::string scriptPath = ::testing::TempDir() + "treenav_sort_oracle.py";
    std::ofstream(scriptPath) << script;
    FILE* pipe = popen(("/usr/bin/python3 " + scriptPath + " " + input).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string expected;
    char buffer[4096];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) expected.append(buffer, got);
    ASSERT_EQ(pclose(pipe), 0);

    std::istringstream lines(expected);
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    // The lists are built in their original order; only the explicit sorts reorder them.
    tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() - TRTAutoOption::toAutoSort);
    tree.SetNodeDataSize(sizeof(TKeyed));
    CompareByKey(tree);
    for (const auto& keys : lists) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        const auto split = line.find(';');
        const auto parse = [](const std::string& text) {
            std::vector<int32_t> values;
            std::istringstream in(text);
            for (int32_t v; in >> v;) values.push_back(v);
            return values;
        };
        tree.Clear();
        for (int32_t k : keys) AddKeyed(tree, nullptr, k);
        tree.SortChildren(nullptr, 0, TSortDirection::sdAscending, false);
        ASSERT_EQ(Origins(tree, tree.RootNode()), parse(line.substr(0, split)));
        ExpectWellLinked(tree.RootNode(), static_cast<uint32_t>(keys.size()));
        // Descending starts from the original order again: equal keys keep it.
        tree.Clear();
        for (int32_t k : keys) AddKeyed(tree, nullptr, k);
        tree.SortChildren(nullptr, 0, TSortDirection::sdDescending, false);
        ASSERT_EQ(Origins(tree, tree.RootNode()), parse(line.substr(split + 1)));
        ExpectWellLinked(tree.RootNode(), static_cast<uint32_t>(keys.size()));
    }
}

TEST(TreeSorting, ThrowingComparisonLeavesEveryChildLinkedAndTheBracketClosed) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        FakeTreeHost host;
        TBaseRamulTree tree(host);
        tree.SetNodeDataSize(sizeof(TKeyed));
        const uint32_t count = std::uniform_int_distribution<uint32_t>(2, 60)(random);
        std::vector<PRamulNode> nodes;
        for (uint32_t i = 0; i < count; ++i)
            nodes.push_back(AddKeyed(tree, nullptr, std::uniform_int_distribution<int>(0, 9)(random)));
        int comparisons = 0;
        const int failAt = std::uniform_int_distribution<int>(1, static_cast<int>(count))(random);
        tree.OnCompareNodes = [&](TBaseRamulTree*, PRamulNode a, PRamulNode b, TColumnIndex, int32_t& result) {
            if (++comparisons == failAt) throw std::runtime_error("compare failed");
            result = Data(tree, a).key - Data(tree, b).key;
        };
        std::vector<TRTOperationKind> ended;
        tree.OnEndOperation = [&](TBaseRamulTree*, TRTOperationKind kind) { ended.push_back(kind); };
        const bool viaSortAll = round % 2 == 1;
        if (viaSortAll) EXPECT_THROW(tree.SortAll(0, TSortDirection::sdDescending, false), std::runtime_error);
        else EXPECT_THROW(tree.SortChildren(nullptr, 0, TSortDirection::sdAscending, false), std::runtime_error);
        ExpectWellLinked(tree.RootNode(), count);
        std::vector<PRamulNode> linked;
        for (PRamulNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) linked.push_back(n);
        std::sort(linked.begin(), linked.end());
        std::sort(nodes.begin(), nodes.end());
        EXPECT_EQ(linked, nodes);
        EXPECT_EQ(tree.OperationCount(), 0);
        EXPECT_EQ(tree.UpdateCount(), 0u);
        using enum TRTOperationKind;
        const std::vector<TRTOperationKind> expectedEnds =
            viaSortAll ? std::vector<TRTOperationKind>{okSortNode, okSortTree} : std::vector<TRTOperationKind>{okSortNode};
        EXPECT_EQ(ended, expectedEnds);
    }
}

// Operation events of one call, and the order and indices afterwards.
TEST(TreeSorting, OperationBracketAndLevels) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() - TRTAutoOption::toAutoSort);  // only the explicit sorts below
    tree.SetNodeDataSize(sizeof(TKeyed));
    CompareByKey(tree);
    std::vector<std::string> events;
    tree.OnStartOperation = [&](TBaseRamulTree*, TRTOperationKind k) { events.push_back("start" + std::to_string(int(k))); };
    tree.OnEndOperation = [&](TBaseRamulTree*, TRTOperationKind k) { events.push_back("end" + std::to_string(int(k))); };

    // One child or none: nothing to sort, no events.
    tree.SortChildren(nullptr, 0, TSortDirection::sdAscending, true);
    PRamulNode only = AddKeyed(tree, nullptr, 5);
    tree.SortChildren(nullptr, 0, TSortDirection::sdAscending, true);
    tree.SortAll(0, TSortDirection::sdAscending, true);
    EXPECT_TRUE(events.empty());

    // Two levels: SortAll reaches the children of an initialised node (no auto-sort: collapsed
    // nodes too), and column -2 skips the sort and its events.
    PRamulNode second = AddKeyed(tree, nullptr, 1);
    AddKeyed(tree, only, 3);
    AddKeyed(tree, only, 2);
    AddKeyed(tree, only, 1);
    TRTAutoOptions autoOptions = tree.TreeOptions().AutoOptions();
    autoOptions.Exclude(TRTAutoOption::toAutoSort);
    tree.TreeOptions().SetAutoOptions(autoOptions);
    events.clear();
    tree.SortAll(InvalidColumn, TSortDirection::sdAscending, true);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(tree.RootNode()->FirstChild, only);
    tree.SortAll(0, TSortDirection::sdAscending, true);
    EXPECT_EQ(tree.RootNode()->FirstChild, second);
    EXPECT_EQ(Origins(tree, only), (std::vector<int32_t>{2, 1, 0}));
    ExpectWellLinked(only, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"start3", "start2", "end2", "start2", "end2", "end3"}));
    EXPECT_EQ(tree.UpdateCount(), 0u);

    // With toAutoSort only expanded nodes are descended into.
    autoOptions.Include(TRTAutoOption::toAutoSort);
    tree.TreeOptions().SetAutoOptions(autoOptions);
    tree.SortAll(0, TSortDirection::sdDescending, true);
    EXPECT_EQ(tree.RootNode()->FirstChild, only);
    EXPECT_EQ(Origins(tree, only), (std::vector<int32_t>{2, 1, 0}));
}

TEST(TreeSorting, WithoutAComparisonTheOrderStaysAndIndicesCloseUp) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    std::vector<PRamulNode> nodes;
    for (int i = 0; i < 4; ++i) nodes.push_back(tree.AddChildNode(nullptr));
    tree.DeleteNode(nodes[1], false);  // leaves a gap in the numbering
    nodes.erase(nodes.begin() + 1);
    for (TSortDirection direction : {TSortDirection::sdAscending, TSortDirection::sdDescending}) {
        tree.SortChildren(nullptr, NoColumn, direction, false);
        std::vector<PRamulNode> order;
        for (PRamulNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) order.push_back(n);
        EXPECT_EQ(order, nodes);
        ExpectWellLinked(tree.RootNode(), 3);
    }
}

TEST(TreeSorting, AutoSortPlacesAdditionsAndWaitsForTheUpdateToEnd) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    tree.SetNodeDataSize(sizeof(TKeyed));
    CompareByKey(tree);
    tree.Header().Columns().Add();
    tree.Header().SetSortColumn(0);
    int treeSorts = 0;
    tree.OnStartOperation = [&](TBaseRamulTree*, TRTOperationKind k) { treeSorts += k == TRTOperationKind::okSortTree; };
    const auto keys = [&] {
        std::vector<int32_t> result;
        for (PRamulNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) result.push_back(Data(tree, n).key);
        return result;
    };
    // The key is set by OnInitNode, which the sort's initialisation raises, so the new node
    // is in its place when AddChildNode returns.
    int32_t nextKey = 0;
    tree.OnInitNode = [&](TBaseRamulTree*, PRamulNode, PRamulNode node, TRamulNodeInitStates&) {
        if (nextKey >= 0) Data(tree, node).key = nextKey;
    };
    for (int32_t k : {5, 2, 8, 2}) {
        nextKey = k;
        PRamulNode added = tree.AddChildNode(nullptr);
        EXPECT_EQ(Data(tree, added).key, k);
    }
    EXPECT_EQ(keys(), (std::vector<int32_t>{2, 2, 5, 8}));
    EXPECT_EQ(treeSorts, 0);

    nextKey = -1;
    tree.BeginUpdate();
    for (int32_t k : {7, 1, 6}) Data(tree, tree.AddChildNode(nullptr)).key = k;
    EXPECT_EQ(keys(), (std::vector<int32_t>{2, 2, 5, 8, 7, 1, 6}));
    EXPECT_EQ(treeSorts, 0);
    tree.EndUpdate();
    EXPECT_EQ(treeSorts, 1);
    EXPECT_EQ(keys(), (std::vector<int32_t>{1, 2, 2, 5, 6, 7, 8}));
    ExpectWellLinked(tree.RootNode(), 7);
}

}  // namespace

namespace {

// A plain tree sorts its additions by the header's default sort column (-1: the comparison
// decides alone, and is told so); a sort column of -2 (stored unchecked while loading)
// leaves them appended.
TEST(TreeSorting, AdditionsFollowTheDefaultHeaderAndColumnMinusTwoLeavesThemAppended) {
    for (const TColumnIndex sortColumn : {NoColumn, InvalidColumn}) {
        SCOPED_TRACE(sortColumn);
        FakeTreeHost host;
        TBaseRamulTree tree(host);
        tree.BeginLoading();
        if (sortColumn != NoColumn) tree.Header().SetSortColumn(sortColumn);
        tree.EndLoading();
        ASSERT_EQ(tree.Header().SortColumn(), sortColumn);
        tree.SetNodeDataSize(sizeof(TKeyed));
        std::vector<TColumnIndex> columnsAsked;
        tree.OnCompareNodes = [&](TBaseRamulTree*, PRamulNode a, PRamulNode b, TColumnIndex column, int32_t& result) {
            columnsAsked.push_back(column);
            result = Data(tree, a).key - Data(tree, b).key;
        };
        // The key comes with the initialisation, which the sort of the addition raises.
        int32_t nextKey = 0;
        tree.OnInitNode = [&](TBaseRamulTree*, PRamulNode, PRamulNode node, TRamulNodeInitStates&) {
            Data(tree, node).key = nextKey;
        };
        std::vector<int32_t> added;
        for (int32_t k : {4, 9, 1, 7, 1}) {
            nextKey = k;
            PRamulNode node = tree.AddChildNode(nullptr);
            if (sortColumn == InvalidColumn) tree.InitNode(node);
            EXPECT_EQ(Data(tree, node).key, k);
            added.push_back(k);
        }
        std::vector<int32_t> keys;
        for (PRamulNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) keys.push_back(Data(tree, n).key);
        ExpectWellLinked(tree.RootNode(), 5);
        if (sortColumn == NoColumn) {
            EXPECT_EQ(keys, (std::vector<int32_t>{1, 1, 4, 7, 9}));
            ASSERT_FALSE(columnsAsked.empty());
            EXPECT_TRUE(std::all_of(columnsAsked.begin(), columnsAsked.end(), [](TColumnIndex c) { return c == NoColumn; }));
        } else {
            EXPECT_EQ(keys, added);
            EXPECT_TRUE(columnsAsked.empty());
        }
    }
}

}  // namespace

namespace {

// The sort that closes an update initialises nodes; what their initialisation changes (a node
// selected by OnInitNode, children made by OnInitChildren) is reported before the bracket's
// end returns, not left pending until some later change.
TEST(TreeSorting, ChangesMadeByTheClosingSortAreReportedAtOnce) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    int changes = 0, structureChanges = 0;
    tree.OnChange = [&](TBaseRamulTree*, PRamulNode) { ++changes; };
    tree.OnStructureChange = [&](TBaseRamulTree*, PRamulNode, TChangeReason) { ++structureChanges; };
    tree.OnInitNode = [&](TBaseRamulTree*, PRamulNode, PRamulNode node, TRamulNodeInitStates& states) {
        if (node->Index == 1) states.Include(TRamulNodeInitState::ivsSelected);
    };
    tree.SetRootNodeCount(3);  // the closing sort initialises the three top-level nodes
    ASSERT_TRUE(tree.RootNode()->FirstChild->NextSibling->States.Contains(TRamulNodeState::vsSelected));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(tree.HasTreeState(TRamulTreeState::tsChangePending));
    EXPECT_FALSE(tree.HasTreeState(TRamulTreeState::tsStructureChangePending));
    EXPECT_EQ(structureChanges, 1);
    tree.OnChange = nullptr;
    tree.OnStructureChange = nullptr;
    tree.OnInitNode = nullptr;
}

}  // namespace

namespace {

// The owner's SortAll initialises nodes inside its own bracket; what that changes is reported
// when the sort returns.
TEST(TreeSorting, ChangesMadeWhileSortingAllAreReportedWhenItReturns) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() - TRTAutoOption::toAutoSort);  // the count is set without sorting
    tree.SetRootNodeCount(3);
    int changes = 0, structureChanges = 0;
    tree.OnChange = [&](TBaseRamulTree*, PRamulNode) { ++changes; };
    tree.OnStructureChange = [&](TBaseRamulTree*, PRamulNode, TChangeReason) { ++structureChanges; };
    tree.OnInitNode = [&](TBaseRamulTree*, PRamulNode, PRamulNode node, TRamulNodeInitStates& states) {
        if (node->Index == 1) states.Include(TRamulNodeInitState::ivsSelected);
        if (node->Index == 2) states |= {TRamulNodeInitState::ivsHasChildren, TRamulNodeInitState::ivsExpanded};
    };
    tree.OnInitChildren = [](TBaseRamulTree*, PRamulNode, uint32_t& count) { count = 2; };
    tree.SortAll(NoColumn, TSortDirection::sdAscending, true);
    EXPECT_EQ(changes, 1);
    EXPECT_GE(structureChanges, 1);
    EXPECT_FALSE(tree.HasTreeState(TRamulTreeState::tsChangePending));
    EXPECT_FALSE(tree.HasTreeState(TRamulTreeState::tsStructureChangePending));
    tree.OnChange = nullptr;
    tree.OnStructureChange = nullptr;
    tree.OnInitNode = nullptr;
    tree.OnInitChildren = nullptr;
}

}  // namespace
