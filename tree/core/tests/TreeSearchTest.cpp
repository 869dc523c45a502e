// Incremental search on the fake host: typed sequences with waits on the host clock, every
// start and direction, Backspace, letters beyond Latin, the beep, and the timeout on timer 7.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using enum TRTIncrementalSearch;
using enum TRTSearchStart;
using enum TRTSearchDirection;

// Drives the incremental search key by key on a tree whose nodes hold no text. Each case builds
// its own SearchTree, and Type feeds it characters while the fake host's clock moves only when
// told to. For a candidate node the search calls the OnIncrementalSearch handler, which looks up
// the node's name by address and compares it with the typed text. The tests then read the outcome
// from the focus, selection, search buffer, beep count and search timer. The value below lies
// above the last Unicode code point, 0x10FFFF, so it cannot clash with a typed character.
constexpr char32_t kWait = 0xFFFFFFFF;  // in a sequence: let the timeout pass

struct SearchTree {
    // Must stay declared before the tree, which is constructed with it and has to be destroyed
    // first.
    FakeTreeHost host;
    TBaseRamulTree tree{host};
    std::vector<std::string> names{"apple", "banana", "abacus", "avocado", "Жук", "Ωmega", "blue"};
    std::vector<PRamulNode> rows;
    SearchTree() {
        // Keeps rows[i] paired with names[i], which Name relies on; a null parent makes a
        // top-level node.
        for (size_t i = 0; i < names.size(); ++i) rows.push_back(tree.AddChildNode(nullptr));
        tree.SetIncrementalSearch(isAll);
        // The handler captures this, so a SearchTree must not be copied or moved once built.
        tree.OnIncrementalSearch = [this](TBaseRamulTree*, PRamulNode node, const std::string& text, int32_t& result) {
            // Zero reports a match and any other value a miss; the comparison is a case-sensitive
            // prefix test on bytes.
            result = Name(node).starts_with(text) ? 0 : 1;
        };
    }
    // Gives "?" for a node that is not in rows, null included, so callers test for a missing focus
    // themselves.
    std::string Name(PRamulNode node) const {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == node) return names[i];
        return "?";
    }
    void Type(const std::u32string& keys) {
        for (char32_t k : keys) {
            if (k == kWait)
                host.Advance(tree.IncrementalSearchTimeout());
            else
                tree.IncrementalSearchKey(k);
        }
    }
};

TEST(TreeSearch, TypedSequences) {
    struct Case {
        const char* name;
        TRTSearchStart start;
        TRTSearchDirection direction;
        std::u32string keys;
        const char* focused;
        const char* buffer;
        int beeps;
    };
    const std::u32string wait(1, kWait);
    // With "aaa" the text stays "a" while the focus goes from "apple" to "abacus" to "avocado".
    // With "av\b" it reaches "avocado", then the shortened "a" is searched backwards and lands on
    // "abacus", not "apple".
    const Case cases[] = {
        {"ab typed quickly", ssFocusedNode, sdForward, U"ab", "abacus", "ab", 0},
        {"b after the timeout searches for b alone", ssFocusedNode, sdForward, U"a" + wait + U"b", "banana", "b", 0},
        {"a twice moves to the next a", ssFocusedNode, sdForward, U"aa", "abacus", "a", 0},
        {"a three times", ssFocusedNode, sdForward, U"aaa", "avocado", "a", 0},
        {"Backspace shortens and searches backwards", ssFocusedNode, sdForward, U"av\b", "abacus", "a", 0},
        {"Backspace on an empty text", ssFocusedNode, sdForward, U"\b", "", "", 0},
        {"Cyrillic", ssFocusedNode, sdForward, U"Жу", "Жук", "Жу", 0},
        {"Greek", ssFocusedNode, sdForward, U"Ωm", "Ωmega", "Ωm", 0},
        {"nothing found beeps and keeps the match", ssFocusedNode, sdForward, U"az", "apple", "a", 1},
        {"backwards from the end", ssAlwaysStartOver, sdBackward, U"a", "avocado", "a", 0},
        {"always start over finds the first again", ssAlwaysStartOver, sdForward, U"a" + wait + U"a", "apple", "a",
         0},
        {"wraps past the end", ssFocusedNode, sdForward, U"bl" + wait + U"a", "apple", "a", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SearchTree t;
        t.tree.SetIncrementalSearchStart(k.start);
        t.tree.SetIncrementalSearchDirection(k.direction);
        t.Type(k.keys);
        // An empty expected name stands for no focus, which Name alone would report as "?".
        EXPECT_EQ(t.tree.FocusedNode() ? t.Name(t.tree.FocusedNode()) : "", k.focused);
        EXPECT_EQ(t.tree.SearchBuffer(), k.buffer);
        EXPECT_EQ(t.host.beepCount, k.beeps);
        if (t.tree.FocusedNode()) {
            // Exactly one selected node shows that each hit replaced the selection of the hit
            // before it.
            EXPECT_EQ(t.tree.SelectedCount(), 1u);
            EXPECT_TRUE(t.tree.FocusedNode()->States.Contains(TRamulNodeState::vsSelected));
        }
    }
    // From the last hit, not from where the focus went meanwhile (from "avocado" the next
    // "a" would wrap to "apple").
    SearchTree t;
    t.tree.SetIncrementalSearchStart(ssLastHit);
    t.Type(U"a");
    // No time passes here, so the text "a" is still running and the last hit is still "apple".
    t.tree.SetFocusedNode(t.rows[3]);
    t.Type(U"a");
    EXPECT_EQ(t.Name(t.tree.FocusedNode()), "abacus");
}

TEST(TreeSearch, TimeoutEndsTheSearchAndIsNoneTypesNothing) {
    SearchTree t;
    t.tree.SetIncrementalSearchTimeout(300);
    t.Type(U"b");
    EXPECT_TRUE(t.host.TimerRunning(SearchTimer));
    EXPECT_TRUE(t.tree.HasTreeState(TRamulTreeState::tsIncrementalSearching));
    t.host.Advance(299);
    t.Type(U"l");  // each character restarts the timeout
    // 598 have now passed since "b" but only 299 since "l", so the search is still alive; one more
    // reaches 300 and ends it.
    t.host.Advance(299);
    EXPECT_EQ(t.tree.SearchBuffer(), "bl");
    t.host.Advance(1);
    EXPECT_EQ(t.tree.SearchBuffer(), "");
    EXPECT_EQ(t.tree.LastSearchNode(), nullptr);
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsIncrementalSearching));
    EXPECT_FALSE(t.host.TimerRunning(SearchTimer));

    // Switching the search off ends a running one; typing then does nothing.
    t.Type(U"a");
    t.tree.SetIncrementalSearch(isNone);
    EXPECT_FALSE(t.host.TimerRunning(SearchTimer));
    EXPECT_EQ(t.tree.SearchBuffer(), "");
    t.Type(U"b");
    // The focus had wrapped from "blue" to "apple"; a search still running would have moved it on
    // to "banana".
    EXPECT_EQ(t.Name(t.tree.FocusedNode()), "apple");
    EXPECT_FALSE(t.host.TimerRunning(SearchTimer));
}

TEST(TreeSearch, VisibleOnlySkipsCollapsedChildrenAndFreedMatchesAreForgotten) {
    SearchTree t;
    PRamulNode hidden = t.tree.AddChildNode(t.rows[1]);  // under the collapsed "banana"
    t.tree.OnIncrementalSearch = [&](TBaseRamulTree*, PRamulNode node, const std::string& text, int32_t& result) {
        // The hidden node is not in rows, so it gets its name here; no other name starts with "z".
        result = (node == hidden ? std::string("zebra") : t.Name(node)).starts_with(text) ? 0 : 1;
    };
    t.tree.SetIncrementalSearch(isVisibleOnly);
    t.Type(U"z");
    EXPECT_EQ(t.tree.FocusedNode(), nullptr);
    t.tree.SetIncrementalSearch(isAll);
    t.Type(U"z");
    EXPECT_EQ(t.tree.FocusedNode(), hidden);
    EXPECT_EQ(t.tree.LastSearchNode(), hidden);
    // The clock has not moved since the hit, so it is the deletion and not the timeout that clears
    // the last search node.
    t.tree.DeleteNode(hidden);
    EXPECT_EQ(t.tree.LastSearchNode(), nullptr);
}

}  // namespace
}  // namespace quenvail::tree
