// Check state changes on the fake host: tri-state boxes passing a state down (children may
// refuse) and taking theirs up, radio groups cleared without events, refusals, the order of
// the events along a chain, the marks left after an exception, and a chain 100,000 levels
// deep in both directions.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using enum TCheckState;
using enum TCheckType;

// A tree on a fake host with tri-state tracking on and both check handlers writing to one event
// log. The handlers capture this, so an object must stay where it was built.
struct CheckTree {
    // The host is declared before the tree because the tree is built on it and members are
    // destroyed in reverse order.
    testing::FakeTreeHost host;
    TBaseRamulTree tree{host};
    std::map<PRamulNode, std::string> names;
    std::vector<std::string> events;
    // Null means that no node refuses.
    PRamulNode refuse = nullptr;

    CheckTree() {
        TRTAutoOptions options = tree.TreeOptions().AutoOptions();
        options.Include(TRTAutoOption::toAutoTristateTracking);
        tree.TreeOptions().SetAutoOptions(options);
        // The event is logged before the refusal, so a refused change leaves a "checking" entry
        // without a "checked" one. The flag is only ever cleared here; otherwise it keeps the
        // value the tree passed in.
        tree.OnChecking = [this](TBaseRamulTree*, PRamulNode node, TCheckState&, bool& allowed) {
            events.push_back("checking " + names[node]);
            if (node == refuse) allowed = false;
        };
        tree.OnChecked = [this](TBaseRamulTree*, PRamulNode node) { events.push_back("checked " + names[node]); };
    }
    // Type and state are written straight into the node record after initialisation, so building a
    // tree logs no check events and no parent adjusts itself to its children.
    PRamulNode Add(PRamulNode parent, const std::string& name, TCheckType type, TCheckState state = csUncheckedNormal) {
        PRamulNode node = tree.AddChildNode(parent);
        tree.InitNode(node);
        node->CheckType = type;
        node->CheckState = state;
        names[node] = name;
        return node;
    }
    // A tri-state parent p with boxed children a, b and c in the given states.
    PRamulNode Family(TCheckState a, TCheckState b, TCheckState c, TCheckState parent = csUncheckedNormal) {
        // The parent's state is stored as given, even where it does not follow from the children,
        // so a case can start from any combination. Child c is tri-state so that it can be mixed
        // itself.
        PRamulNode p = Add(nullptr, "p", ctTriStateCheckBox, parent);
        Add(p, "a", ctCheckBox, a);
        Add(p, "b", ctCheckBox, b);
        Add(p, "c", ctTriStateCheckBox, c);
        return p;
    }
    // Gives the parent's state name and then those of its direct children in sibling order,
    // separated by spaces. One string comparison then covers the whole family.
    std::string States(PRamulNode parent) {
        std::string out = CheckStateName(parent->CheckState);
        for (PRamulNode child = parent->FirstChild; child; child = child->NextSibling)
            out += std::string(" ") + CheckStateName(child->CheckState);
        return out;
    }
    // The index counts from 0 and must be below the number of children, as the walk does not look
    // for the end of the list.
    PRamulNode Child(PRamulNode parent, uint32_t index) {
        PRamulNode child = parent->FirstChild;
        while (index-- > 0) child = child->NextSibling;
        return child;
    }
};

// Each case sets up a family, changes one node and compares all four states. The first three cases
// push a state down from the parent, the other four take one up from a child.
TEST(TreeCheckStates, TriStateBoxesDownAndUp) {
    struct Case {
        const char* name;
        TCheckState a, b, c, parent;
        int target;       // -1: the parent, else the child's index
        int refused;      // the child refusing in OnChecking, -1: none
        TCheckState to;
        const char* expected;  // the parent's state, then the children's
    } cases[] = {
        {"parent checked checks every child", csUncheckedNormal, csUncheckedNormal, csUncheckedNormal,
         csUncheckedNormal, -1, -1, csCheckedNormal,
         "csCheckedNormal csCheckedNormal csCheckedNormal csCheckedNormal"},
        {"a child refusing leaves the parent mixed", csUncheckedNormal, csUncheckedNormal, csUncheckedNormal,
         csUncheckedNormal, -1, 1, csCheckedNormal,
         "csMixedNormal csCheckedNormal csUncheckedNormal csCheckedNormal"},
        {"parent unchecked unchecks every child", csCheckedNormal, csCheckedNormal, csCheckedNormal,
         csCheckedNormal, -1, -1, csUncheckedNormal,
         "csUncheckedNormal csUncheckedNormal csUncheckedNormal csUncheckedNormal"},
        {"the last unchecked child checks the parent", csCheckedNormal, csCheckedNormal, csUncheckedNormal,
         csMixedNormal, 2, -1, csCheckedNormal,
         "csCheckedNormal csCheckedNormal csCheckedNormal csCheckedNormal"},
        {"unchecking one of a full set makes it mixed", csCheckedNormal, csCheckedNormal, csCheckedNormal,
         csCheckedNormal, 0, -1, csUncheckedNormal,
         "csMixedNormal csUncheckedNormal csCheckedNormal csCheckedNormal"},
        {"the last checked child unchecks the parent", csCheckedNormal, csUncheckedNormal, csUncheckedNormal,
         csMixedNormal, 0, -1, csUncheckedNormal,
         "csUncheckedNormal csUncheckedNormal csUncheckedNormal csUncheckedNormal"},
        {"a mixed child makes the parent mixed", csCheckedNormal, csCheckedNormal, csCheckedNormal,
         csCheckedNormal, 2, -1, csMixedNormal,
         "csMixedNormal csCheckedNormal csCheckedNormal csMixedNormal"},
    };
    // Every case gets its own tree, so marks or events from one cannot reach the next.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CheckTree t;
        PRamulNode p = t.Family(k.a, k.b, k.c, k.parent);
        if (k.refused >= 0) t.refuse = t.Child(p, static_cast<uint32_t>(k.refused));
        // In the case of the last unchecked child, target 2 is c: it becomes checked, all three
        // children now agree, and the parent goes from mixed to checked without being asked for
        // directly.
        t.tree.ChangeCheckState(k.target < 0 ? p : t.Child(p, static_cast<uint32_t>(k.target)), k.to);
        // With b refusing, the parent was asked to be checked but ends mixed, because its final
        // state follows from what the children hold: checked, unchecked, checked.
        EXPECT_EQ(t.States(p), k.expected);
        // The state flag and the depth are separate records of a running propagation, and both
        // must be back at rest once the call returns.
        EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsCheckPropagation));
        EXPECT_EQ(t.tree.CheckPropagationDepth(), 0u);
    }
}

// Radio buttons under one parent form a group. Checking one unchecks the other by a direct change
// for which the owner is neither asked nor told.
TEST(TreeCheckStates, RadioButtonClearsItsSiblingsWithoutTheirEvents) {
    CheckTree t;
    PRamulNode group = t.Add(nullptr, "group", ctNone);
    PRamulNode one = t.Add(group, "one", ctRadioButton, csCheckedNormal);
    PRamulNode two = t.Add(group, "two", ctRadioButton);
    PRamulNode box = t.Add(group, "box", ctCheckBox, csCheckedNormal);
    // Building the tree may already have repainted, so only the growth from here on counts.
    const int repaints = t.host.invalidateAllCount;
    t.tree.ChangeCheckState(two, csCheckedNormal);
    EXPECT_EQ(one->CheckState, csUncheckedNormal);
    EXPECT_EQ(two->CheckState, csCheckedNormal);
    EXPECT_EQ(box->CheckState, csCheckedNormal) << "a check box is no member of the group";
    // The log has entries for the clicked button alone; an owner that mirrors the states has to
    // look at the siblings itself when "two" reports.
    EXPECT_EQ(t.events, (std::vector<std::string>{"checking two", "checked two"}));
    // The cleared sibling raises no event but still has to be redrawn, so the change must cause at
    // least one repaint.
    EXPECT_GT(t.host.invalidateAllCount, repaints);
}

TEST(TreeCheckStates, RefusedChangesChangeNothing) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; what they need
        // comes in as arguments.
        void (*prepare)(CheckTree&, PRamulNode node);
        TCheckState to;
        // The list shows how far a change gets: the first three are turned down before the owner
        // is asked, and only the last reaches OnChecking.
        std::vector<std::string> events;
    } cases[] = {
        {"disabled node", [](CheckTree&, PRamulNode n) { n->States.Include(TRamulNodeState::vsDisabled); },
         csCheckedNormal, {}},
        {"read-only tree",
         [](CheckTree& t, PRamulNode) {
             TRTMiscOptions misc = t.tree.TreeOptions().MiscOptions();
             misc.Include(TRTMiscOption::toReadOnly);
             t.tree.TreeOptions().SetMiscOptions(misc);
         },
         csCheckedNormal, {}},
        {"the same state", [](CheckTree&, PRamulNode) {}, csUncheckedNormal, {}},
        {"refused by the owner", [](CheckTree& t, PRamulNode n) { t.refuse = n; }, csCheckedNormal,
         {"checking a"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CheckTree t;
        PRamulNode p = t.Family(csUncheckedNormal, csUncheckedNormal, csUncheckedNormal);
        PRamulNode a = t.Child(p, 0);
        // The preparation runs on the finished family, as it needs the node itself to disable it
        // or to name it as the refusing one.
        k.prepare(t, a);
        t.tree.ChangeCheckState(a, k.to);
        // The parent is part of the comparison: had a's change gone through, one checked child out
        // of three would have made it mixed.
        EXPECT_EQ(t.States(p), "csUncheckedNormal csUncheckedNormal csUncheckedNormal csUncheckedNormal");
        EXPECT_EQ(t.events, k.events);
    }
}

// Each level asks the owner, lets its parent follow, and reports only when the parent is done.
// Questions therefore run from the bottom up and reports from the top down.
TEST(TreeCheckStates, EventsAlongAChainComeInTheNestedOrder) {
    CheckTree t;
    PRamulNode top = t.Add(nullptr, "top", ctTriStateCheckBox);
    PRamulNode mid = t.Add(top, "mid", ctTriStateCheckBox);
    PRamulNode bottom = t.Add(mid, "bottom", ctCheckBox);
    std::vector<bool> propagating;
    // This replaces the fixture's handler, so it has to write the log entry itself; it also notes
    // whether a propagation is running at the time of each report.
    t.tree.OnChecked = [&](TBaseRamulTree*, PRamulNode node) {
        t.events.push_back("checked " + t.names[node]);
        propagating.push_back(t.tree.HasTreeState(TRamulTreeState::tsCheckPropagation));
    };
    t.tree.ChangeCheckState(bottom, csCheckedNormal);
    EXPECT_EQ(t.events, (std::vector<std::string>{"checking bottom", "checking mid", "checking top", "checked top",
                                                   "checked mid", "checked bottom"}));
    // The parents report while their children's changes are still open; the bottom after.
    EXPECT_EQ(propagating, (std::vector<bool>{true, true, false}));
    // Every node here has a single child, so one checked child is a full set and the state climbs
    // unchanged to the top.
    EXPECT_EQ(top->CheckState, csCheckedNormal);
}

// The top is the first to report, so its exception leaves while the changes of mid and bottom are
// still open and has to pass through both.
TEST(TreeCheckStates, AnExceptionLeavesNoMarks) {
    CheckTree t;
    PRamulNode top = t.Add(nullptr, "top", ctTriStateCheckBox);
    PRamulNode mid = t.Add(top, "mid", ctTriStateCheckBox);
    PRamulNode bottom = t.Add(mid, "bottom", ctCheckBox);
    t.tree.OnChecked = [&](TBaseRamulTree*, PRamulNode node) {
        if (node == top) throw std::runtime_error("owner failed");
    };
    EXPECT_THROW(t.tree.ChangeCheckState(bottom, csCheckedNormal), std::runtime_error);
    // All three nodes had begun their change when the handler threw, so each could have kept its
    // mark.
    for (PRamulNode node : {top, mid, bottom}) EXPECT_FALSE(node->States.Contains(TRamulNodeState::vsChecking));
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsCheckPropagation));
    EXPECT_EQ(t.tree.CheckPropagationDepth(), 0u);
    // Nothing is stuck: the next change goes through.
    t.tree.OnChecked = nullptr;
    // The same path is used again from bottom to top, now without a handler that throws.
    t.tree.ChangeCheckState(bottom, csUncheckedNormal);
    EXPECT_EQ(top->CheckState, csUncheckedNormal);
}

// One nested call per level could exhaust the stack at this depth, so the test passes only if
// passing a state up and down copes with a very long chain.
TEST(TreeCheckStates, ChainOf100000LevelsBothWays) {
    constexpr uint32_t depth = 100000;
    testing::FakeTreeHost host;
    TBaseRamulTree tree(host);
    TRTAutoOptions options = tree.TreeOptions().AutoOptions();
    options.Include(TRTAutoOption::toAutoTristateTracking);
    tree.TreeOptions().SetAutoOptions(options);
    std::vector<PRamulNode> chain;
    chain.reserve(depth);
    // The bracket keeps the build affordable: if every new node updated all its ancestors, the
    // chain would take about 100,000 * 99,999 / 2, or 5 billion, steps.
    tree.BeginUpdate();
    PRamulNode parent = nullptr;
    for (uint32_t i = 0; i < depth; ++i) {
        parent = tree.AddChildNode(parent);
        tree.InitNode(parent);
        // Every level is tri-state, the last included, so a state can travel the whole length in
        // either direction.
        parent->CheckType = ctTriStateCheckBox;
        chain.push_back(parent);
    }
    tree.EndUpdate();
    uint32_t checked = 0;
    tree.OnChecked = [&](TBaseRamulTree*, PRamulNode) { ++checked; };

    tree.ChangeCheckState(chain.back(), csCheckedNormal);
    EXPECT_EQ(chain.front()->CheckState, csCheckedNormal) << "checked at the bottom, the top follows";
    // The middle is looked at too, so a change that reached the far end but skipped levels between
    // would be noticed.
    EXPECT_EQ(chain[depth / 2]->CheckState, csCheckedNormal);
    // One report per node, the clicked one included; a node missed or reported twice would move
    // the number.
    EXPECT_EQ(checked, depth);
    EXPECT_EQ(tree.CheckPropagationDepth(), 0u);

    checked = 0;
    // On the way down, each child's change must not start its parent again, or the reports would
    // exceed one per node.
    tree.ChangeCheckState(chain.front(), csUncheckedNormal);
    EXPECT_EQ(chain.back()->CheckState, csUncheckedNormal) << "unchecked at the top, the bottom follows";
    EXPECT_EQ(checked, depth);
    EXPECT_FALSE(tree.HasTreeState(TRamulTreeState::tsCheckPropagation));
}

}  // namespace
}  // namespace quenvail::tree
