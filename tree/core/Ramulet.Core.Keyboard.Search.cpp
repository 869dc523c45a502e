// Incremental search: typed characters gather into a text, and the focus moves to the next
// node whose text starts with it, until the search times out on timer 7. Characters come as
// Unicode code points, so every script's letters reach the search unchanged.

#include "html/base/Glimmet.Utf8.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRTIncrementalSearch;
using enum TRamulTreeState;

namespace {
constexpr char32_t kBackspace = 8;
}  // namespace

// Switching the search off also drops a search in progress. A change between the other modes keeps
// the gathered text and the last hit, and the next key walks by the new mode.
void TBaseRamulTree::SetIncrementalSearch(TRTIncrementalSearch value) {
    if (value == incrementalSearch_) return;
    incrementalSearch_ = value;
    if (value == isNone) EndIncrementalSearch();
}

// Timer, state, text and last hit are reset together, so the next character starts from an empty
// buffer.
void TBaseRamulTree::EndIncrementalSearch() {
    host_.StopTimer(SearchTimer);
    ChangeTreeState({}, tsIncrementalSearching);
    searchBuffer_.clear();
    lastSearchNode_ = nullptr;
}

// A null node means entering the walk from outside, at the first node going forward and the last
// going back. Callers wrap around by passing null again.
PRamulNode TBaseRamulTree::SearchStep(PRamulNode node, bool forward) {
    switch (incrementalSearch_) {
        case isVisibleOnly:
            if (!node) return forward ? FirstVisibleNode() : LastVisibleNode();
            return forward ? NextVisibleNode(node) : PreviousVisibleNode(node);
        case isInitializedOnly:
            if (!node) return forward ? FirstNodeNoInit() : LastNodeNoInit();
            return forward ? NextNodeNoInit(node) : PreviousNodeNoInit(node);
        default:
            if (!node) return forward ? FirstNode() : LastNode();
            return forward ? NextNode(node) : PreviousNode(node);
    }
}

// The timer stands still while a key is handled and restarts on each exit except with the search
// switched off. A zero character only extends the running time.
void TBaseRamulTree::IncrementalSearchKey(char32_t charCode) {
    host_.StopTimer(SearchTimer);
    if (incrementalSearch_ == isNone) return;
    const auto restartTimer = [&] { host_.StartTimer(SearchTimer, incrementalSearchTimeout_); };
    if (charCode == 0) {
        restartTimer();
        return;
    }
    ChangeTreeState(tsIncrementalSearching, {});
    const bool isBack = charCode == kBackspace;
    if (isBack && searchBuffer_.empty()) {
        restartTimer();
        return;
    }
    std::string ch;
    if (!isBack) html::AppendUtf8(ch, static_cast<int32_t>(charCode));

    PRamulNode start = nullptr;
    switch (searchStart_) {
        case TRTSearchStart::ssAlwaysStartOver: break;
        case TRTSearchStart::ssLastHit: start = lastSearchNode_; break;
        case TRTSearchStart::ssFocusedNode: start = FocusedNode(); break;
    }
    if (start && incrementalSearch_ == isInitializedOnly && !start->States.Contains(TRamulNodeState::vsInitialized))
        start = nullptr;
    if (start && incrementalSearch_ == isVisibleOnly && !IsRowShown(start)) start = nullptr;

    bool forward = searchDirection_ == TRTSearchDirection::sdForward;
    if (isBack) forward = !forward;

    // The buffer holds one code point exactly when its first one ends the text.
    int64_t afterFirst = 1;
    // Positions count bytes from 1. A buffer holding only "é" has two bytes, so afterFirst becomes
    // 3, which is the size plus one.
    html::DecodeUtf8(searchBuffer_, afterFirst);
    const bool oneCharacter = !searchBuffer_.empty() && afterFirst == static_cast<int64_t>(searchBuffer_.size()) + 1;
    // Typing "a" again after "a" moves on to the next match for "a", unless the start node also
    // matches "aa". A result of 0 means a match.
    const bool sameChar = !isBack && oneCharacter && searchBuffer_ == ch && start &&
                          RaiseIncrementalSearch(start, searchBuffer_ + ch) != 0;

    std::string text;
    if (sameChar) {
        text = searchBuffer_;
    } else if (isBack) {
        int64_t last = static_cast<int64_t>(searchBuffer_.size()) + 1;
        html::StepBackUtf8(searchBuffer_, last);
        text = searchBuffer_.substr(0, static_cast<size_t>(last - 1));
    } else {
        text = searchBuffer_ + ch;
    }

    // When the text merely grows, the start node is tested first, because it may match the longer
    // text too and then keeps the focus.
    const bool advance = searchBuffer_.empty() || !start || sameChar || isBack;
    PRamulNode node = start;
    if (advance) {
        node = SearchStep(start, forward);
        if (!node && start) node = SearchStep(nullptr, forward);
    }
    PRamulNode found = nullptr;
    // A start the walk never meets (it left the walk's kind) ends the search after one lap.
    int wraps = 0;
    while (node) {
        if (RaiseIncrementalSearch(node, text) == 0) {
            found = node;
            break;
        }
        node = SearchStep(node, forward);
        if (!node) {
            if (!start || ++wraps > 1) break;
            node = SearchStep(nullptr, forward);
        }
        if (node == start) break;
    }

    // The buffer takes the new text only on a hit, so a character that matches nothing is
    // forgotten and the next one extends the old text.
    if (found) {
        ClearSelection();
        searchBuffer_ = text;
        lastSearchNode_ = found;
        SetFocusedNode(found);
        SetNodeSelected(found, true);
    } else if (start && RaiseIncrementalSearch(start, text) != 0) {
        // A start that still matches stays silent: repeating "a" with a single matching node finds
        // no other, but that is no failure.
        host_.Beep();
    }
    restartTimer();
}

}  // namespace quenvail::tree
