/*
 * Turns a byte string into calls on a real tree and compares the result with what the parent,
 * child and sibling links say. Each step picks a node and runs one operation, while callbacks
 * wired to the tree initialise nodes, hand out user-data ids, measure rows and sometimes throw
 * from a comparison. Between steps the caller can ask for a check that recomputes counts, heights,
 * selection and geometry and returns the first difference as text. Problems noticed inside
 * callbacks or operations are stored and come out through that same check. The closing call must
 * come last, because it destroys the tree and then looks for ids that were never freed.
 */
#pragma once
// A bounded stream of tree operations read from bytes, for the seeded op-stream test and the
// fuzz target alike, with a from-scratch check of everything the tree keeps incrementally and
// a ledger of the user-data objects behind the nodes.
//
// Each step takes three bytes: the operation, an argument and a node pick. Node picks index
// the existing nodes in breadth-first order; 0 picks nil (the top level).

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/CacheWait.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree::testing {

class TTreeOpStream {
public:
    // A budget tested before an operation, not a hard limit: one that starts at 399 nodes may
    // still add several, which is why Check tolerates four times this number plus CacheRows.
    static constexpr size_t MaxNodes = 400;
    static constexpr uint32_t MaxBracketDepth = 4;
    static constexpr uint8_t OperationCount = 27;
    // One step may grow the list past the position cache's threshold, once per stream.
    static constexpr uint32_t CacheRows = kCacheThreshold + 100;

    // Only the reference to host_ is handed over, so host_ must be constructed before tree_ and
    // outlive it; the member order at the end of the class provides for both.
    TTreeOpStream() : tree_(std::make_unique<TBaseRamulTree>(host_)) { Wire(); }

    // Runs one step; false when fewer than three bytes are left.
    bool Step(std::span<const uint8_t>& bytes) {
        // One or two trailing bytes stay in the span unused: 8 bytes give two steps and leave 2.
        if (bytes.size() < 3) return false;
        const uint8_t op = bytes[0], arg = bytes[1], pick = bytes[2];
        bytes = bytes.subspan(3);
        Apply(op, arg, pick);
        return true;
    }

    // Any operation may sort by itself (adding, growing, expanding, closing a bracket); a
    // comparison armed to throw may therefore fail the operation, which must leave the tree whole.
    void Apply(uint8_t op, uint8_t arg, uint8_t pickByte) {
        Guarded([&] { ApplyUnguarded(op, arg, pickByte); });
    }

    // Runs a change of the tree that may fail only through the armed comparison.
    template <typename F>
    void Guarded(F change) {
        try {
            change();
        } catch (const std::runtime_error&) {
            // The flag tells the planned exception from a real one. A runtime_error that the armed
            // comparison did not cause goes on to the caller.
            if (!comparisonThrew_) throw;
        }
        // Also needed when nothing reached this handler: ApplyOrderOp catches its own exception
        // and leaves the flag set, which would excuse an unrelated error in a later step.
        comparisonThrew_ = false;
    }

    void ApplyUnguarded(uint8_t op, uint8_t arg, uint8_t pickByte) {
        TBaseRamulTree& t = *tree_;
        PRamulNode node = Pick(pickByte);
        // The remainder lets any byte select an operation; byte 30 gives 30 % 27 = 3, the
        // top-level count.
        switch (op % OperationCount) {
            case 0:
            // An odd argument takes a fresh id, an even one passes 0 for no user data. The id is
            // used up even if Add then returns early, so an id is never handed out twice.
            case 1: Add(node, (arg & 1) ? nextId_++ : 0); break;
            case 2:
                // With the budget used up, only a count of 0 is still let through, since it cannot
                // add nodes.
                if (Room()) t.SetChildCount(node, arg % 5);
                else if (arg % 5 == 0) t.SetChildCount(node, 0);
                break;
            case 3:
                // A full tree may still shrink its top level: argument 20 asks for 20 % 9 = 2
                // nodes, which then runs only if more than 2 exist.
                if (Room() || arg % 9 < t.RootNodeCount()) t.SetRootNodeCount(arg % 9);
                break;
            case 4: t.DeleteNode(node, true); break;
            case 5:
                t.DeleteNode(node, false);
                // From here on Check accepts gaps in the sibling indexes, such as 0, 2, 3, but
                // still wants them ascending. The flag is set even when nothing was deleted, which
                // only loosens the check.
                gapsPossible_ = true;
                break;
            case 6: t.DeleteChildren(node, arg & 1); break;
            case 7:
                t.ResetNode(node);
                // A nil node means the whole tree here, after which contiguous indexes are
                // expected again. A read-only tree keeps the flag, as its old gaps may still be
                // there.
                if (!node && !t.IsReadOnly()) gapsPossible_ = false;
                break;
            case 8: t.ReinitNode(node, arg & 1); break;
            case 9: initMode_ = arg; break;
            case 10: t.InitNode(node); break;
            case 11: t.InitChildNodes(node, arg & 1); break;
            case 12: Expanding(arg, node); break;
            case 13: {
                auto paint = t.TreeOptions().PaintOptions();
                paint.Set(TRTPaintOption::toShowFilteredNodes, !paint.Contains(TRTPaintOption::toShowFilteredNodes));
                t.TreeOptions().SetPaintOptions(paint);
                break;
            }
            case 14: {
                auto misc = t.TreeOptions().MiscOptions();
                misc.Set(TRTMiscOption::toReadOnly, !misc.Contains(TRTMiscOption::toReadOnly));
                t.TreeOptions().SetMiscOptions(misc);
                break;
            }
            case 15: {
                // Only 8 and 16 have room for a 64-bit id. With the other sizes the callbacks and
                // HoldsData leave the data area alone, and adding a node with an id is expected to
                // raise.
                static constexpr int32_t sizes[] = {-1, 0, 4, 8, 16};
                const uint32_t before = t.RootNodeCount();
                const int32_t oldSize = t.NodeDataSize();
                t.SetNodeDataSize(sizes[arg % 5]);
                if (t.RootNodeCount() != before) Fail("a new data size changed the top-level count");
                // Compared with the old size because a refused or unchanged size leaves the nodes,
                // and any index gaps, as they were.
                if (t.NodeDataSize() != oldSize) gapsPossible_ = false;
                break;
            }
            case 16:
                // At the limit the step does nothing, so depth_ keeps matching the tree's own
                // update count, which Check compares.
                if (depth_ < MaxBracketDepth) {
                    t.BeginUpdate();
                    ++depth_;
                }
                break;
            case 17:
                if (depth_ > 0) {
                    --depth_;  // the bracket is closed even when its closing sort throws
                    t.EndUpdate();
                }
                break;
            case 18:
                t.Clear();
                if (!t.IsReadOnly()) gapsPossible_ = false;
                break;
            case 19: Select(arg, node); break;
            // Without a window UseCache returns before it waits for the position cache.
            case 20: host_.hasWindow = !host_.hasWindow; break;
            case 21:
            case 22:
            case 23: ApplyOrderOp(op % OperationCount, arg, node); break;
            case 24: AutoSorting(arg); break;
            case 25: Scroll(arg, node); break;
            case 26: UseCache(arg); break;
        }
    }

    // Everything the tree keeps incrementally, recomputed from the links. Counts and
    // hidden-children flags that an open bracket defers are checked once it closes.
    std::string Check() {
        TBaseRamulTree& t = *tree_;
        PRamulNode root = t.RootNode();
        const bool settled = depth_ == 0;
        std::vector<PRamulNode> order{root};
        std::unordered_map<PRamulNode, bool> open;  // its children are shown
        open[root] = true;
        uint32_t shown = 0, selected = 0;
        // The list grows while it is walked, which yields breadth-first order with each parent
        // ahead of its children. The second pass relies on that order.
        for (size_t i = 0; i < order.size(); ++i) {
            PRamulNode n = order[i];
            if (n->States.Contains(TRamulNodeState::vsHiddenRoot) != (n == root)) return "root flag misplaced";
            if (n->States.Contains(TRamulNodeState::vsSelected)) ++selected;
            PRamulNode previous = nullptr;
            uint32_t count = 0;
            bool anyShown = false;
            for (PRamulNode c = n->FirstChild; c; c = c->NextSibling) {
                if (c->Parent != n) return "child with a wrong parent";
                if (c->PrevSibling != previous) return "broken sibling link";
                // Strictly ascending is required even when gaps are allowed, so a duplicate index
                // is reported in either mode.
                if (previous && c->Index <= previous->Index) return "indexes out of order";
                if (!gapsPossible_ && c->Index != count) return "indexes not contiguous";
                // Bounds the walk, so that a damaged chain of siblings ends in a message instead
                // of an endless loop.
                if (++count > MaxNodes * 4 + CacheRows) return "child list does not end";
                const bool visible = c->States.Contains(TRamulNodeState::vsVisible);
                // A row counts as shown when it is visible, not filtered out and all its ancestors
                // are open. For the parent's hidden-children flag it is enough that the child
                // itself is visible and unfiltered, whether or not the parent is open.
                if (visible && !t.IsFilteredOut(c)) {
                    anyShown = true;
                    if (open[n]) ++shown;
                }
                // Filtering is left out on purpose of the rule: a filtered node that is visible
                // and expanded has no row of its own, yet its children still count as shown.
                open[c] = open[n] && visible && c->States.Contains(TRamulNodeState::vsExpanded);
                order.push_back(c);
                previous = c;
            }
            if (n->LastChild != previous) return "wrong last child";
            if (n->ChildCount != count) return "ChildCount differs from the child list";
            // The two values must be opposites, so equality is the error: the flag belongs on a
            // node that has children of which none is visible and unfiltered. A node without
            // children is not judged.
            if (settled && count > 0 && n->States.Contains(TRamulNodeState::vsAllChildrenHidden) == anyShown)
                return "vsAllChildrenHidden wrong";
        }
        if (order.size() > MaxNodes * 4 + CacheRows) return "too many nodes";
        std::unordered_map<PRamulNode, std::pair<uint32_t, uint32_t>> totals;  // count, height
        // Walking the breadth-first list backwards reaches children before their parent, so their
        // totals are ready without recursion.
        for (size_t i = order.size(); i-- > 0;) {
            PRamulNode n = order[i];
            // A filtered node adds no height of its own but still passes on that of its children.
            // Example: an expanded node of height 18 with visible, childless children of 18 and
            // 20, the second filtered out, must total 18 + 18 + 0 = 36.
            uint32_t count = 1, height = n == root ? n->NodeHeight : (t.IsFilteredOut(n) ? 0 : n->NodeHeight);
            for (PRamulNode c = n->FirstChild; c; c = c->NextSibling) {
                count += totals[c].first;
                if (n->States.Contains(TRamulNodeState::vsExpanded) && c->States.Contains(TRamulNodeState::vsVisible))
                    height += totals[c].second;
            }
            totals[n] = {count, height};
            // Heights must be right even inside an open bracket, unlike TotalCount below, which is
            // compared only once every bracket is closed.
            if (n->TotalHeight != height) return "TotalHeight wrong";
            if (settled && n->TotalCount != count) return "TotalCount wrong";
        }
        uint32_t walkedAll = 0, walkedShown = 0;
        for (PRamulNode n = t.FirstNodeNoInit(); n; n = t.NextNodeNoInit(n)) ++walkedAll;
        for (PRamulNode n = t.FirstVisibleNodeNoInit(); n; n = t.NextVisibleNodeNoInit(n)) ++walkedShown;
        // One is subtracted because the collected list includes the root, which the walk does not
        // return.
        if (walkedAll != order.size() - 1) return "the NoInit walk missed nodes";
        if (walkedShown != shown) return "the visible walk differs from the shown nodes";
        if (t.VisibleCount() != shown) return "VisibleCount " + std::to_string(t.VisibleCount()) + " != " + std::to_string(shown);
        if (t.SelectedCount() != selected) return "selection list differs from the selected nodes";
        if (std::string problem = CheckSelectionList(order); !problem.empty()) return problem;
        if (settled && t.TotalCount() != order.size() - 1) return "tree count wrong";
        if (t.UpdateCount() != depth_) return "update count unbalanced";
        if (t.TreeStates().ContainsAny(TRamulTreeStates{TRamulTreeState::tsToggling, TRamulTreeState::tsExpanding,
                                                        TRamulTreeState::tsCollapsing, TRamulTreeState::tsInAnimation}))
            return "a toggling state outlived its operation";
        for (PRamulNode n : order)
            if (n->States.Contains(TRamulNodeState::vsToggling)) return "vsToggling outlived its toggle";
        if (std::string problem = CheckGeometry(); !problem.empty()) return problem;
        // Failures recorded by callbacks and operations come last, after the structural checks; an
        // empty string means that nothing was found.
        return failure_;
    }

    // Closes open brackets, destroys the tree and checks that every user-data object was
    // freed exactly once.
    std::string Finish() {
        // The brackets below are closed outside Guarded, so a comparison still armed from an
        // earlier step would throw out of this method.
        throwAt_ = 0;
        while (depth_ > 0) {
            --depth_;
            tree_->EndUpdate();
        }
        std::string result = Check();
        // Destroying the tree fires OnFreeNode for the nodes that need it, which removes their ids
        // from live_. Hence failure_ is read again and the leak count taken only afterwards. No
        // other method may be called from here on, as tree_ is now null.
        tree_.reset();
        if (result.empty()) result = failure_;
        if (result.empty() && !live_.empty()) result = std::to_string(live_.size()) + " user-data objects leaked";
        return result;
    }

    TBaseRamulTree& Tree() { return *tree_; }

private:
    // Filtering and sorting; a comparison may throw midway (arg's high bits pick when).
    void ApplyOrderOp(uint8_t op, uint8_t arg, PRamulNode node) {
        TBaseRamulTree& t = *tree_;
        if (op == 21) {
            // Filtering leaves the comparison as it is, so one armed by AutoSorting stays armed
            // through this step.
            if (node) t.SetNodeFiltered(node, arg & 1);
            return;
        }
        ArmComparison(arg);
        // The same bits serve several choices. Argument 13 gives column 13 % 3 - 2 = -1, ascending
        // order, a true last parameter and, through ArmComparison, a throw at the very first
        // comparison.
        const TColumnIndex column = static_cast<TColumnIndex>(arg % 3) - 2;  // -2, -1 or 0
        const TSortDirection direction = (arg & 2) ? TSortDirection::sdDescending : TSortDirection::sdAscending;
        try {
            if (op == 22) t.SortChildren(node, column, direction, arg & 4);
            else t.SortAll(column, direction, arg & 4);
        } catch (const std::runtime_error&) {
            // The exception is not passed on, so the checks after it also run for a sort that was
            // cut short.
            if (!comparisonThrew_) Fail("a sort failed without a throwing comparison");
        }
        throwAt_ = 0;  // an explicit sort's throw is its own; nothing stays armed after it
        // Asked after successful and failed sorts alike: an exception must not leave the tree's
        // own operation count raised.
        if (t.OperationCount() != 0) Fail("the operation bracket stayed open");
    }

    // The header's sort column (-2, -1 or 0) and direction, toAutoSort, and a comparison armed
    // to throw during one of the next automatic sorts.
    void AutoSorting(uint8_t arg) {
        TBaseRamulTree& t = *tree_;
        t.Header().SetSortColumn(static_cast<TColumnIndex>(arg % 3) - 2);
        t.Header().SetSortDirection((arg & 2) ? TSortDirection::sdDescending : TSortDirection::sdAscending);
        if (arg & 4) {
            auto options = t.TreeOptions().AutoOptions();
            options.Set(TRTAutoOption::toAutoSort, !options.Contains(TRTAutoOption::toAutoSort));
            t.TreeOptions().SetAutoOptions(options);
        }
        // Unlike an explicit sort, this stays armed after the step ends, so a later addition,
        // expansion or closing bracket may be the one that fails. An argument without bit 3
        // disarms it.
        ArmComparison(arg);
    }

    // With bit 3 set, the comparison numbered by the high bits (from now) throws, once.
    void ArmComparison(uint8_t arg) {
        comparisons_ = 0;
        // Gives 1 to 16, with 0 for not armed. Argument 40 has bit 3 set and high bits 2, so the
        // third comparison from now throws.
        throwAt_ = (arg & 8) ? 1 + (arg >> 4) : 0;
    }

    // The callbacks capture this object's address, so it must not move while the tree lives.
    void Wire() {
        TBaseRamulTree& t = *tree_;
        t.OnFreeNode = [this](TBaseRamulTree* sender, PRamulNode node) {
            if (!node->States.ContainsAny(TRamulNodeStates{TRamulNodeState::vsInitialized,
                                                            TRamulNodeState::vsOnFreeNodeCallRequired}))
                Fail("OnFreeNode for a node that did not need it");
            // Smaller data areas cannot hold an id, and reading one would run past their end.
            if (sender->NodeDataSize() < 8) return;
            uint64_t id = 0;
            std::memcpy(&id, sender->NodeData(node), sizeof id);
            // An id missing from the ledger was either freed before or never recorded; both are
            // reported with this text.
            if (id != 0 && live_.erase(id) == 0) Fail("user-data object freed twice");
        };
        t.OnInitNode = [this](TBaseRamulTree* sender, PRamulNode, PRamulNode node, TRamulNodeInitStates& states) {
            // Mixing in a running counter gives successive nodes different states under one mode.
            // With mode 0 and counter 1 the value is 37 = 32 + 4 + 1: expanded, with children if
            // there is room, but not selected, since that needs both 16 and 32.
            const uint8_t m = static_cast<uint8_t>(initMode_ ^ (counter_++ * 37));
            using enum TRamulNodeInitState;
            if (m & 1) states.Include(ivsExpanded);
            if (m & 2) states.Include(ivsFiltered);
            // Without the room test, initialising children that in turn ask for children could
            // grow the tree well past its budget.
            if ((m & 4) && Room()) states.Include(ivsHasChildren);
            if ((m & 16) && (m & 32)) states.Include(ivsSelected);
            if ((m & 8) && sender->NodeDataSize() >= 8) {
                auto* data = static_cast<uint8_t*>(sender->NodeData(node));
                uint64_t id = 0;
                std::memcpy(&id, data, sizeof id);
                // An id already stored, for example by AddChildNode, must survive: overwriting it
                // would leave the old one in live_ for good and show up as a leak.
                if (id == 0) {
                    id = nextId_++;
                    std::memcpy(data, &id, sizeof id);
                    live_.insert(id);
                }
            }
        };
        // The key is derived from the node's address and is 0, 1 or 2, so it stays the same for
        // the node's lifetime and the comparison is consistent. Addresses 0x1C0 and 0x200 give
        // keys 1 and 2, hence a result of -1. Sorted order can differ between runs of the same
        // bytes.
        t.OnCompareNodes = [this](TBaseRamulTree*, PRamulNode a, PRamulNode b, TColumnIndex, int32_t& result) {
            // Comparisons are counted only while one is armed.
            if (throwAt_ != 0 && ++comparisons_ == throwAt_) {
                // Disarmed before throwing, so that one arming causes one exception.
                throwAt_ = 0;
                comparisonThrew_ = true;
                throw std::runtime_error("comparison failed");
            }
            // Few distinct keys, so equal ones are common.
            result = static_cast<int32_t>((reinterpret_cast<uintptr_t>(a) >> 6) % 3) -
                     static_cast<int32_t>((reinterpret_cast<uintptr_t>(b) >> 6) % 3);
        };
        t.OnMeasureItem = [this](TBaseRamulTree*, html::TGlimmetCanvas*, PRamulNode, int32_t& height) {
            // Heights run from 8 to 31 and are never zero; a counter of 30 gives 8 + 30 % 24 = 14.
            height = static_cast<int32_t>(8 + counter_++ % 24);
        };
        t.OnInitChildren = [this](TBaseRamulTree*, PRamulNode, uint32_t& count) {
            // Asks for 0 to 3 children, and for none once the budget is used up.
            count = Room() ? (counter_++ % 4) : 0;
        };
    }

    // Toggles, whole-subtree expanding and collapsing, and the options and heights they use.
    void Expanding(uint8_t arg, PRamulNode node) {
        TBaseRamulTree& t = *tree_;
        // Takes the getter and setter as member pointers, so one helper can flip options of the
        // auto, misc and paint sets.
        const auto flip = [&t](auto option, auto get, auto set) {
            auto options = (t.TreeOptions().*get)();
            options.Set(option, !options.Contains(option));
            (t.TreeOptions().*set)(options);
        };
        // The values 0 to 7 fall through to the default, which makes a plain toggle the most
        // frequent choice.
        switch (arg % 16) {
            case 8: t.FullExpand(node); break;
            case 9: t.FullCollapse(node); break;
            case 10:
                flip(TRTAutoOption::toAutoFreeOnCollapse, &TCustomRamulTreeOptions::AutoOptions,
                     &TCustomRamulTreeOptions::SetAutoOptions);
                break;
            case 11:
                flip(TRTMiscOption::toVariableNodeHeight, &TCustomRamulTreeOptions::MiscOptions,
                     &TCustomRamulTreeOptions::SetMiscOptions);
                break;
            // The low four bits are 12 here, so the height is odd and between 1 and 31, never 0;
            // argument 44 gives 5.
            case 12: t.SetNodeHeight(node, arg >> 3); break;
            case 13: t.NodeHeight(node); break;
            case 14:
                flip(TRTPaintOption::toChildrenAbove, &TCustomRamulTreeOptions::PaintOptions,
                     &TCustomRamulTreeOptions::SetPaintOptions);
                break;
            case 15:
                // Only one in four of these arguments (15, 79, 143 and 207) flips the option; the
                // others toggle the node.
                if ((arg >> 4) % 4 == 0)
                    flip(TRTAutoOption::toAutoExpand, &TCustomRamulTreeOptions::AutoOptions,
                         &TCustomRamulTreeOptions::SetAutoOptions);
                else
                    t.ToggleNode(node);
                break;
            default: t.ToggleNode(node); break;
        }
    }

    void Add(PRamulNode parent, uint64_t id) {
        TBaseRamulTree& t = *tree_;
        const size_t before = CountNodes();
        // Counts the links instead of asking the tree, whose own total may lag inside a bracket.
        if (before >= MaxNodes) return;
        try {
            PRamulNode added = t.AddChildNode(parent, id);
            if (!added) {
                // A null result is accepted only from a read-only tree. No node was made then, so
                // the id is not recorded.
                if (!t.IsReadOnly()) Fail("AddChildNode refused on a writable tree");
                return;
            }
            if (id != 0) live_.insert(id);
        } catch (const ERamulTreeError&) {
            // The one accepted reason is an id that does not fit into the data area; an error with
            // id 0 or with at least 8 bytes of data is reported.
            if (id == 0 || t.NodeDataSize() >= 8) Fail("AddChildNode raised without reason");
            // The node stays as the parent's last child, without data. (Initialising the parent
            // may have made or deleted other children on the way.)
            PRamulNode last = (parent ? parent : t.RootNode())->LastChild;
            if (!last || last->States.ContainsAny(TRamulNodeStates{TRamulNodeState::vsInitialized,
                                                                   TRamulNodeState::vsOnFreeNodeCallRequired}))
                Fail("the failed add did not leave its node");
        } catch (const std::runtime_error&) {
            // A comparison of the sort that follows the addition threw: the node, when it was
            // made, keeps its data.
            if (id != 0 && HoldsData(id)) live_.insert(id);
            // Passed on to Guarded, which decides whether the armed comparison was the cause.
            throw;
        }
    }

    bool HoldsData(uint64_t id) {
        TBaseRamulTree& t = *tree_;
        if (t.NodeDataSize() < 8) return false;
        for (PRamulNode n = t.FirstNodeNoInit(); n; n = t.NextNodeNoInit(n)) {
            uint64_t held = 0;
            // The user data lies behind the node record and the tree's internal data. The size
            // test above keeps this read inside the data area.
            std::memcpy(&held, reinterpret_cast<const uint8_t*>(n) + sizeof(TRamulNode) + t.InternalDataSize(),
                        sizeof held);
            if (held == id) return true;
        }
        return false;
    }

    PRamulNode Pick(uint8_t pick) {
        if (pick == 0) return nullptr;
        std::vector<PRamulNode> order;
        for (PRamulNode c = tree_->RootNode()->FirstChild; c; c = c->NextSibling) order.push_back(c);
        // Collects children only until the pick is covered, so a large tree is not walked in full.
        for (size_t i = 0; i < order.size() && order.size() < pick; ++i)
            for (PRamulNode c = order[i]->FirstChild; c; c = c->NextSibling) order.push_back(c);
        if (order.empty()) return nullptr;
        // Picks count from 1 and wrap only when the tree has fewer nodes than the pick: with 3
        // nodes, pick 5 gives index 4 % 3 = 1, the second node.
        return order[(pick - 1u) % order.size()];
    }

    // Selection and focus operations, chosen by the argument.
    void Select(uint8_t arg, PRamulNode node) {
        TBaseRamulTree& t = *tree_;
        const bool flag = (arg & 16) != 0;
        // The operation and the flag come from the same byte: argument 28 gives 28 % 12 = 4 with
        // bit 16 set, so SelectAll(true).
        switch (arg % 12) {
            case 0: t.DeleteSelection(); break;
            case 1: t.AddToSelection(node); break;
            case 2:
            case 3: t.SetNodeSelected(node, arg % 12 == 2); break;
            case 4: t.SelectAll(flag); break;
            case 5: t.SelectRange(t.RangeAnchor(), node, flag); break;
            case 6: t.ToggleRangeSelection(t.RangeAnchor(), node); break;
            case 7: t.RemoveRangeFromSelection(flag ? nullptr : t.RangeAnchor(), node); break;
            case 8: t.ClearSelection(); break;
            case 9: {
                using enum TRTSelectionOption;
                static constexpr TRTSelectionOption options[] = {toMultiSelect, toLevelSelectConstraint,
                                                                 toSiblingSelectConstraint, toAlwaysSelectNode};
                auto selection = t.TreeOptions().SelectionOptions();
                // Argument 33 lands in this case (33 % 12 = 9) and picks option 33 >> 4 = 2,
                // toSiblingSelectConstraint.
                const TRTSelectionOption o = options[(arg >> 4) % 4];
                selection.Set(o, !selection.Contains(o));
                t.TreeOptions().SetSelectionOptions(selection);
                break;
            }
            case 10: t.SetFocusedNode(node); break;
            case 11:
                // The rectangle is started, moved, applied and ended within one step, so no drag
                // is left open for the next. Argument 11 draws from (11, 77) to (143, 55).
                t.StartDrawSelection(arg % 200, (arg * 7) % 300, (arg & 32) != 0);
                t.UpdateSelectionRect((arg * 13) % 200, (arg * 5) % 300);
                t.HandleDrawSelection();
                t.EndDrawSelection();
                break;
        }
    }

    // The selection list: ascending addresses, valid entries only for live nodes and exactly
    // the nodes marked selected, entries marked removed only inside a bracket.
    std::string CheckSelectionList(const std::vector<PRamulNode>& order) {
        const std::vector<uintptr_t>& entries = tree_->SelectionEntries();
        std::set<uintptr_t> live, selected;
        for (PRamulNode n : order) {
            live.insert(reinterpret_cast<uintptr_t>(n));
            if (n->States.Contains(TRamulNodeState::vsSelected)) selected.insert(reinterpret_cast<uintptr_t>(n));
        }
        std::set<uintptr_t> valid;
        for (size_t i = 0; i < entries.size(); ++i) {
            // Bit 0 marks a removed entry, so it is masked off to get the node's address.
            const uintptr_t address = entries[i] & ~uintptr_t{1};
            // Equal addresses fail too, so a node may not appear twice, not even once as valid and
            // once as removed.
            if (i > 0 && (entries[i - 1] & ~uintptr_t{1}) >= address) return "selection list out of address order";
            if (entries[i] & 1) {
                if (depth_ == 0) return "removed selection entry outside an update";
                // Skipped before the look-up among live nodes, since a removed entry may belong to
                // a node that is already gone.
                continue;
            }
            if (!live.count(address)) return "selection entry of a node not in the tree";
            valid.insert(address);
        }
        // Set equality covers both directions: a selected node without an entry, and an entry
        // whose node is not marked selected.
        if (valid != selected) return "valid selection entries differ from the selected nodes";
        if (selected.count(reinterpret_cast<uintptr_t>(tree_->RootNode()))) return "the root is selected";
        return {};
    }

    // Counts may wait for the end of a bracket, so the budget counts the links.
    // Offsets, scrolling into view, the wheel, the bars' requests and resizing.
    void Scroll(uint8_t arg, PRamulNode node) {
        TBaseRamulTree& t = *tree_;
        switch (arg % 6) {
            case 0: t.SetOffsetY(-13 * arg); break;
            case 1: t.SetOffsetX(-5 * arg); break;
            case 2: t.ScrollNodeIntoView(node, arg & 8, arg & 16); break;
            // Argument 27 turns the wheel by -60 * (27 % 5) = -120 with the first flag set and the
            // second clear.
            case 3: t.HandleWheel({(arg & 8) ? -60.0 * (arg % 5) : 120.0, (arg & 16) != 0, (arg & 32) != 0}); break;
            case 4:
                // Argument 250 sends a horizontal request of kind 250 / 16 % 9 = 6 at position
                // 1750.
                t.HandleScrollRequest((arg & 8) ? TScrollBarKind::sbHorizontal : TScrollBarKind::sbVertical,
                                      {static_cast<TScrollRequestKind>(arg / 16 % 9), 7 * arg});
                break;
            case 5:
                // The size is set on the host first, because HandleResize is given none; it ranges
                // from 120 by 30 to 375 by 285.
                host_.clientSize = {120 + arg, 30 + arg};
                t.HandleResize();
                break;
        }
    }

    // Grows the list past the cache's threshold (once, and rarely: every later check walks
    // it) and waits until the worker's cache is in use, so that the checks below run over it.
    void UseCache(uint8_t arg) {
        TBaseRamulTree& t = *tree_;
        // The read-only test comes before the flag is set, so a refused growth does not use up the
        // one chance.
        if (arg < 3 && !grownForCache_ && Room() && !t.IsReadOnly()) {
            grownForCache_ = true;
            t.SetRootNodeCount(t.RootNodeCount() + CacheRows);
        }
        // The wait is tried only with a window, no open bracket, enough visible rows and a cache
        // not yet in use; otherwise it could report a failure where no cache was due.
        if (!host_.hasWindow || depth_ > 0 || t.VisibleCount() <= kCacheThreshold ||
            t.HasTreeState(TRamulTreeState::tsUseCache))
            return;
        t.InvalidateCache();
        t.ValidateCache();
        if (!WaitForCache(t)) Fail("the position cache was never taken into use");
    }

    // The vertical range from the totals, the node at a position against a walk over the
    // shown rows and, with the cache in use, its entries.
    std::string CheckGeometry() {
        TBaseRamulTree& t = *tree_;
        // Ranges and positions are compared only once all brackets are closed.
        if (depth_ > 0) return "";
        PRamulNode root = t.RootNode();
        const int64_t total = std::max<int64_t>(root->TotalHeight, t.DefaultNodeHeight());
        // The root's own height is part of its total but is no row, so it is taken off again. With
        // a total of 118, a root height of 18, no bottom space and a smaller default height, the
        // range must be 100.
        if (t.RangeY() != static_cast<uint32_t>(std::max<int64_t>(0, total + t.BottomSpace() - root->NodeHeight)))
            return "RangeY differs from the totals";
        if (t.OffsetY() > 0) return "OffsetY above the content";
        // The node at a position, against a walk: rows the tree remembers from earlier
        // look-ups must have stayed where they were.
        const bool cached = t.HasTreeState(TRamulTreeState::tsUseCache);
        const auto& cache = t.PositionCache();
        size_t entry = 0;
        uint32_t top = 0, index = 0;
        PRamulNode last = nullptr;
        // In the order the rows show (children above their parents under toChildrenAbove).
        for (PRamulNode n = t.FirstVisibleNodeNoInit(nullptr, true); n; n = t.NextVisibleNodeNoInit(n, true), ++index) {
            // Row 0 and every kCacheThreshold-th row after it must have an entry with the right
            // node and top position.
            if (cached && index % kCacheThreshold == 0) {
                if (entry >= cache.size() || cache[entry].Node != n || cache[entry].Top != top)
                    return "position cache entry wrong";
                ++entry;
            }
            // Looks up every seventh row to limit the cost. Rows of height 0 are left out, because
            // the row after them starts at the same position.
            if (index % 7 == 0 && n->NodeHeight > 0) {
                int32_t nodeTop = -1;
                if (t.GetNodeAt(0, static_cast<int32_t>(top), false, nodeTop) != n || nodeTop != static_cast<int32_t>(top))
                    return "GetNodeAt differs from the walk";
            }
            last = n;
            top += n->NodeHeight;
        }
        // Besides the regular entries the cache ends with one for the last shown row. With
        // kCacheThreshold + 100 rows, rows 0 and kCacheThreshold have entries, so the size must be
        // 3.
        if (cached && (entry + 1 != cache.size() || (last && cache.back().Node != last)))
            return "position cache ends wrong";
        return "";
    }

    bool Room() { return CountNodes() < MaxNodes; }

    size_t CountNodes() {
        size_t n = 0;
        PRamulNode root = tree_->RootNode(), current = root->FirstChild;
        // Walks depth-first along the links without recursion: down to the first child, else up
        // until some ancestor has a next sibling. Reaching the root ends the walk, so each call
        // costs time in proportion to the tree.
        while (current) {
            ++n;
            if (current->FirstChild) {
                current = current->FirstChild;
                continue;
            }
            while (current != root && !current->NextSibling) current = current->Parent;
            current = current == root ? nullptr : current->NextSibling;
        }
        return n;
    }

    void Fail(const std::string& text) {
        // Keeps the first message, since later ones may be mere consequences of it.
        if (failure_.empty()) failure_ = text;
    }

    FakeTreeHost host_;
    // Ids that nodes are believed to hold: added when a node gets one, erased in OnFreeNode, and
    // expected to be empty once the tree is gone.
    std::set<uint64_t> live_;
    // Starts at 1 because 0 stands for no user data.
    uint64_t nextId_ = 1;
    // Shared by the initialising, measuring and child-count callbacks and never reset, so their
    // answers depend on everything that ran before.
    uint32_t counter_ = 0;
    uint8_t initMode_ = 0;
    uint32_t comparisons_ = 0;
    uint32_t throwAt_ = 0;
    bool comparisonThrew_ = false;
    uint32_t depth_ = 0;
    bool gapsPossible_ = false;
    bool grownForCache_ = false;
    std::string failure_;
    // Declared last and so destroyed first: the callbacks that run while the tree is torn down
    // still use live_, failure_ and the host.
    std::unique_ptr<TBaseRamulTree> tree_;
};

}  // namespace quenvail::tree::testing
