// The element side of selector matching: compounds, combinators right to left, attribute
// operators, pseudo-classes and the nth family.
//
// One top-level match (the outermost Select on the stack) keeps a memo: the (element,
// selector, evaluate) triples whose Select answered 0, and those whose ancestors hold no
// match for the selector. A repeated test answers from the memo, so the answers are those
// of the plain recursion while the work stays linear in tree depth times compounds. The
// memo's table belongs to the thread and is emptied, not freed, between top-level matches;
// it is neither read nor written for the outermost selector and its left part, which one
// match tries along a single walk.

#include <algorithm>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

namespace {

// Grows by one for each Select that has a compound and for each ancestor FindAncestor tries. It is
// kept per thread and is not reset between matches.
thread_local uint64_t matchWork = 0;

// What the memo remembers of an (element, selector, evaluate) triple.
enum class MemoFact : uint8_t { Failed, NoAncestor };

// An open-addressed table of triples, emptied by a new generation rather than by freeing, so
// that one storage serves every top-level match of the thread.
class MatchMemo {
public:
    // Empties the table for a new top-level match of `top`.
    void Begin(const TGlimmetCssSelector& top) {
        // The address is kept only for the comparison in Worth.
        top_ = &top;
        // A count of zero lets Contains answer at once, without probing slots that hold older
        // generations.
        count_ = 0;
        if (++generation_ == 0) {  // the stamps wrapped: none may look current
            for (Entry& entry : entries_) entry.generation = 0;
            generation_ = 1;
        }
    }

    // The outermost selector and its left part are each tried along one walk only, so what
    // is remembered of them would never be asked again.
    bool Worth(const TGlimmetCssSelector& selector) const { return &selector != top_ && &selector != top_->Left.get(); }

    // The early return also covers a table with no storage yet, where there is no slot to probe.
    // The loop ends because Insert keeps at least half the slots free, and a slot of another
    // generation proves the triple absent, since entries are not removed one by one within a
    // generation.
    bool Contains(const void* element, const TGlimmetCssSelector& selector, bool evaluate, MemoFact fact) const {
        if (count_ == 0) return false;
        const uint8_t tag = Tag(evaluate, fact);
        for (size_t i = Slot(element, &selector, tag);; i = (i + 1) & (entries_.size() - 1)) {
            const Entry& entry = entries_[i];
            if (entry.generation != generation_) return false;
            if (entry.element == element && entry.selector == &selector && entry.tag == tag) return true;
        }
    }

    void Insert(const void* element, const TGlimmetCssSelector& selector, bool evaluate, MemoFact fact) {
        // Growing before the probe guarantees a free slot. With 64 slots, the 33rd entry gives 66
        // > 64 and doubles the table; an empty table gives 2 > 0 and gets its first 64.
        if ((count_ + 1) * 2 > entries_.size()) Grow();
        const uint8_t tag = Tag(evaluate, fact);
        for (size_t i = Slot(element, &selector, tag);; i = (i + 1) & (entries_.size() - 1)) {
            Entry& entry = entries_[i];
            if (entry.generation != generation_) {
                // A slot from an older generation counts as free and is simply overwritten.
                entry = Entry{element, &selector, generation_, tag};
                ++count_;
                return;
            }
            // Inserting a known triple changes nothing, so FindAncestor may record elements
            // without asking first.
            if (entry.element == element && entry.selector == &selector && entry.tag == tag) return;
        }
    }

    // One stack serves nested FindAncestor calls: each owns the tail from its own start and must
    // cut the stack back to that length before it returns.
    std::vector<TGlimmetElement*> walk;  // ancestors of the walks in progress

private:
    struct Entry {
        const void* element = nullptr;
        const TGlimmetCssSelector* selector = nullptr;
        uint32_t generation = 0;
        uint8_t tag = 0;
    };

    // Keeps the four possible facts about one element and selector apart: NoAncestor with evaluate
    // set gives 3, Failed without it gives 0.
    static uint8_t Tag(bool evaluate, MemoFact fact) {
        return static_cast<uint8_t>((evaluate ? 1 : 0) | (fact == MemoFact::NoAncestor ? 2 : 0));
    }

    // The mask works only for a non-zero power of two, which Grow maintains. The shift drops the
    // low bits of the product, which depend only on the low bits of the addresses, and those are
    // often alike through alignment.
    size_t Slot(const void* element, const TGlimmetCssSelector* selector, uint8_t tag) const {
        const auto a = reinterpret_cast<uintptr_t>(element);
        const auto b = reinterpret_cast<uintptr_t>(selector);
        uint64_t h = (static_cast<uint64_t>(a) * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(b) + tag);
        h *= 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>(h >> 17) & (entries_.size() - 1);
    }

    // Doubles the table, carrying over this generation's entries.
    void Grow() {
        std::vector<Entry> old = std::move(entries_);
        // Fresh entries carry generation 0, which Begin keeps from ever being current, so they all
        // read as free.
        entries_.assign(std::max<size_t>(64, old.size() * 2), Entry{});
        count_ = 0;
        for (const Entry& entry : old) {
            if (entry.generation != generation_) continue;
            // The carried triples are already distinct, so the first free slot will do and no
            // comparison is needed.
            size_t i = Slot(entry.element, entry.selector, entry.tag);
            while (entries_[i].generation == generation_) i = (i + 1) & (entries_.size() - 1);
            entries_[i] = entry;
            ++count_;
        }
    }

    std::vector<Entry> entries_;
    // Entries of the current generation only; stale ones still lying in the table are not counted.
    size_t count_ = 0;
    uint32_t generation_ = 0;
    const TGlimmetCssSelector* top_ = nullptr;
};

// Each thread's memo, and whether a match is in progress on it.
thread_local MatchMemo threadMemo;
thread_local bool memoOpen = false;

// Begins the memo when no match is in progress, and ends it at the end of the scope.
class MemoScope {
public:
    // A scope made inside another match, for instance by a selector within :is(), finds memoOpen
    // set and shares the facts gathered so far instead of wiping them.
    explicit MemoScope(const TGlimmetCssSelector& selector) : opened_(!memoOpen) {
        if (opened_) {
            threadMemo.Begin(selector);
            memoOpen = true;
        }
    }
    ~MemoScope() {
        // Only the opener clears the flag. The next outermost match then begins a new generation,
        // so facts do not outlive the match in which they were found.
        if (opened_) memoOpen = false;
    }
    MemoScope(const MemoScope&) = delete;
    MemoScope& operator=(const MemoScope&) = delete;
    MatchMemo& Memo() const { return threadMemo; }

private:
    bool opened_;
};

// The SelectElements walk in progress (0 when none): the tree does not change during one, so
// what the structural tests count may be kept for its length.
thread_local uint64_t walkCounter = 0;
// Stamped into an element's countSession_ to show which walk its kept counts belong to.
thread_local uint64_t currentWalk = 0;

// SelectElements calls itself for every child, and only the outermost scope sets and clears the
// number, so the whole recursion runs as one walk.
class WalkScope {
public:
    WalkScope() : opened_(currentWalk == 0) {
        // Counting up before use keeps 0 free for "no walk" and gives each walk a number that
        // older stamps do not carry.
        if (opened_) currentWalk = ++walkCounter;
    }
    ~WalkScope() {
        if (opened_) currentWalk = 0;
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    bool opened_;
};

// Judged by the display value, not by the kind of node; IsEmpty asks IsText instead.
bool IsInlineText(const TGlimmetElement* element) {
    return element->Css().display == TGlimmetDisplay::InlineText;
}

}  // namespace

uint64_t SelectorMatchWork() { return matchWork; }

// Returns the flags of the first selector that matches, not the union of them all; an empty list
// gives 0.
int32_t TGlimmetHtmlTag::SelectAny(const TGlimmetCssSelectorList& list, bool applyPseudo) {
    for (const auto& selector : list)
        if (const int32_t r = Select(*selector, applyPseudo)) return r;
    return 0;
}

// Returns 0 for no match, otherwise kMatch flags. For "ul > li" the li compound is tested on this
// element first, and only then is the parent asked to match "ul", which recurses through any
// further left parts.
int32_t TGlimmetHtmlTag::Select(const TGlimmetCssSelector& selector, bool applyPseudo) {
    if (!selector.Compound) return 0;
    ++matchWork;
    // A selector without a left part opens no memo, as there is no walk whose work could repeat.
    if (!selector.Left) return SelectCompound(*selector.Compound, applyPseudo);
    const MemoScope scope(selector);
    MatchMemo& memo = scope.Memo();
    const bool worth = memo.Worth(selector);
    if (worth && memo.Contains(this, selector, applyPseudo, MemoFact::Failed)) return 0;
    int32_t r = SelectCompound(*selector.Compound, applyPseudo);
    // A failed compound returns without a memo entry; Failed is stored only when the compound
    // matched and the left side did not.
    if (r == 0) return r;
    TGlimmetElement* parent = Parent();
    bool dynamic = false;
    const TGlimmetCssSelector& left = *selector.Left;
    bool found = false;
    // Without a parent nothing to the left can match, so found stays false and the selector fails.
    if (parent) {
        switch (selector.Combinator) {
        case TGlimmetCombinator::Descendant: found = FindAncestor(left, applyPseudo, dynamic) != nullptr; break;
        case TGlimmetCombinator::Child:
            if (const int32_t c = parent->Select(left, applyPseudo)) {
                // Child takes over all the flags of the parent's match, while the other
                // combinators hand back only the dynamic one.
                r |= c;
                found = true;
            }
            break;
        case TGlimmetCombinator::NextSibling:
            // Siblings are searched by the parent, which owns the child list and the cached index
            // into it.
            found = parent->FindAdjacentSibling(this, left, applyPseudo, dynamic) != nullptr;
            break;
        case TGlimmetCombinator::SubsequentSibling:
            found = parent->FindSibling(this, left, applyPseudo, dynamic) != nullptr;
            break;
        }
    }
    if (!found) {
        if (worth) memo.Insert(this, selector, applyPseudo, MemoFact::Failed);
        return 0;
    }
    // A dynamic match on the left makes the whole result dynamic, even when this element's own
    // compound has no pseudo-class.
    return dynamic ? (r | kMatchDynamic) : r;
}

// Finds the nearest matching ancestor. When there is none, that holds equally for every ancestor
// passed on the way, so all of them are recorded. If the climb from x passes p1 and p2, and p2 is
// already known to have no matching ancestor, the climb stops there and x, p1 and p2 are stored.
TGlimmetElement* TGlimmetHtmlTag::FindAncestor(const TGlimmetCssSelector& selector, bool applyPseudo,
                                               bool& dynamic) {
    dynamic = false;
    const MemoScope scope(selector);
    MatchMemo& memo = scope.Memo();
    const bool worth = memo.Worth(selector);
    // An outer walk may have entries on the stack already; everything below start belongs to it.
    const size_t start = memo.walk.size();
    TGlimmetElement* found = nullptr;
    bool knownEmpty = worth && memo.Contains(this, selector, applyPseudo, MemoFact::NoAncestor);
    for (TGlimmetElement* p = Parent(); p && !knownEmpty; p = p->Parent()) {
        ++matchWork;
        if (const int32_t r = p->Select(selector, applyPseudo)) {
            dynamic = (r & kMatchDynamic) != 0;
            found = p;
            break;
        }
        if (!worth) continue;
        memo.walk.push_back(p);
        // Asked only after p itself has failed, because the fact speaks of p's ancestors and not
        // of p.
        knownEmpty = memo.Contains(p, selector, applyPseudo, MemoFact::NoAncestor);
    }
    // After a success nothing is stored: the ancestors passed lie below the match and so do have a
    // matching ancestor.
    if (!found && worth) {
        memo.Insert(this, selector, applyPseudo, MemoFact::NoAncestor);
        for (size_t i = start; i < memo.walk.size(); ++i)
            memo.Insert(memo.walk[i], selector, applyPseudo, MemoFact::NoAncestor);
    }
    // Runs after a success too; entries left behind would be taken by an enclosing walk for its
    // own ancestors.
    memo.walk.resize(start);
    return found;
}

// Tries the last index and the one after it before searching, so asking for children in order
// takes constant time each. Each guess is checked against the list, so a stale cache costs a
// search but cannot give a wrong index. An element that is not a child gives -1.
int32_t TGlimmetHtmlTag::ChildIndex(const TGlimmetElement* child) {
    const auto& children = Children();
    const auto count = static_cast<int32_t>(children.size());
    for (const int32_t guess : {cachedChildIndex_, cachedChildIndex_ + 1})
        if (guess >= 0 && guess < count && children[static_cast<size_t>(guess)] == child) {
            cachedChildIndex_ = guess;
            return guess;
        }
    const auto found = std::find(children.begin(), children.end(), child);
    if (found == children.end()) return -1;
    cachedChildIndex_ = static_cast<int32_t>(found - children.begin());
    return cachedChildIndex_;
}

TGlimmetElement* TGlimmetHtmlTag::FindAdjacentSibling(TGlimmetElement* element, const TGlimmetCssSelector& selector,
                                                      bool applyPseudo, bool& dynamic) {
    dynamic = false;
    if (IsInlineText(element)) return nullptr;
    const int32_t index = ChildIndex(element);
    // The first child, and an index of -1, both start below zero and find nothing.
    for (int32_t i = index - 1; i >= 0; --i) {
        TGlimmetElement* sibling = Children()[static_cast<size_t>(i)];
        if (IsInlineText(sibling)) continue;
        const int32_t r = sibling->Select(selector, applyPseudo);
        // Only the nearest sibling that is not inline text may decide; going on past it would turn
        // the adjacent combinator into the general one.
        if (r == 0) return nullptr;
        dynamic = (r & kMatchDynamic) != 0;
        return sibling;
    }
    return nullptr;
}

TGlimmetElement* TGlimmetHtmlTag::FindSibling(TGlimmetElement* element, const TGlimmetCssSelector& selector,
                                              bool applyPseudo, bool& dynamic) {
    dynamic = false;
    if (IsInlineText(element)) return nullptr;
    const int32_t index = ChildIndex(element);
    // Searches from the first child forwards, so the earliest matching sibling is returned and
    // dynamic describes that match, even if a nearer sibling matches as well.
    for (int32_t i = 0; i < index; ++i) {
        TGlimmetElement* sibling = Children()[static_cast<size_t>(i)];
        if (IsInlineText(sibling)) continue;
        if (const int32_t r = sibling->Select(selector, applyPseudo)) {
            dynamic = (r & kMatchDynamic) != 0;
            return sibling;
        }
    }
    return nullptr;
}

// Every part has to pass, and the flags gather what the caller must know besides. The tag
// comparison comes first because it rejects most cheaply.
int32_t TGlimmetHtmlTag::SelectCompound(const TGlimmetCompoundSelector& compound, bool applyPseudo) {
    const bool universal = compound.TagId == UniversalTagId;
    if (!universal && compound.TagId != tag_) return 0;
    int32_t flags = kMatchYes;
    for (const auto& part : compound.Parts) {
        const TGlimmetAttrSelector& condition = *part;
        switch (condition.Kind) {
        case TGlimmetSelectorKind::Class:
            if (!SortedIntListContains(classIds_, condition.NameId)) return 0;
            break;
        case TGlimmetSelectorKind::Id:
            if (condition.NameId != id_) return 0;
            break;
        case TGlimmetSelectorKind::PseudoElement: {
            const bool after = condition.NameId == psid_after;
            // A pseudo-element other than before and after never matches.
            if (!after && condition.NameId != psid_before) return 0;
            // Alone in a universal compound it names the generated element itself.
            if (compound.Parts.size() == 1 && universal && tag_ != (after ? psid__tag_after : psid__tag_before))
                return 0;
            // In "p::before" the p itself matches, and the flag says that the rule is meant for
            // its generated box.
            flags |= after ? kMatchAfter : kMatchBefore;
            break;
        }
        case TGlimmetSelectorKind::PseudoClass:
            // Without applyPseudo the condition is not evaluated at all: the match is reported as
            // dynamic, meaning that it depends on pseudo-classes still to be tested.
            if (!applyPseudo)
                flags |= kMatchDynamic;
            else if (!MatchPseudoClass(condition))
                return 0;
            break;
        default:
            if (!MatchAttribute(condition)) return 0;
            break;
        }
    }
    return flags;
}

bool TGlimmetHtmlTag::MatchAttribute(const TGlimmetAttrSelector& condition) const {
    const auto found = attributes_.find(StringIdName(condition.NameId));
    if (found == attributes_.end()) return false;
    // Only the attribute's side is folded, so a case-insensitive condition must bring its Value in
    // lower case. The folded string is a named local because value is a view into it.
    const std::string folded = condition.CaseInsensitive ? LowerCaseAscii(found->second) : std::string();
    const std::string_view value = condition.CaseInsensitive ? std::string_view(folded) : found->second;
    const std::string_view wanted = condition.Value;
    switch (condition.Operator) {
    case TGlimmetAttrOperator::Presence: return true;
    case TGlimmetAttrOperator::Equals: return value == wanted;
    case TGlimmetAttrOperator::Includes: {
        // An empty word is refused up front. A wanted value containing a space cannot match
        // either, as no token holds one.
        if (wanted.empty()) return false;
        // Words are split at white space only; a quote is a character like any other.
        std::vector<std::string> tokens;
        SplitTokens(value, tokens, kCssWhitespaceChars);
        return std::find(tokens.begin(), tokens.end(), wanted) != tokens.end();
    }
    case TGlimmetAttrOperator::DashMatch:
        // "en" matches "en" and "en-US" but not "english". The size test has to come before the
        // index.
        return value == wanted || (value.starts_with(wanted) && value.size() > wanted.size() && value[wanted.size()] == '-');
    // Every string starts with, ends with and contains the empty string, so these three operators
    // refuse an empty value explicitly.
    case TGlimmetAttrOperator::Prefix: return !wanted.empty() && value.starts_with(wanted);
    case TGlimmetAttrOperator::Suffix: return !wanted.empty() && value.ends_with(wanted);
    case TGlimmetAttrOperator::Substring: return !wanted.empty() && value.find(wanted) != std::string_view::npos;
    }
    return false;
}

// Reached only when pseudo-classes are to be evaluated, hence the nested lists are matched with
// true. The structural tests are put to the parent, so an element without one fails them all.
bool TGlimmetHtmlTag::MatchPseudoClass(const TGlimmetAttrSelector& condition) {
    TGlimmetElement* parent = Parent();
    const int32_t a = condition.NthA;
    const int32_t b = condition.NthB;
    switch (condition.NameId) {
    case psid_only_child: return parent && parent->IsOnlyChild(this, false);
    case psid_only_of_type: return parent && parent->IsOnlyChild(this, true);
    // First and last are the nth tests with a = 0 and b = 1, counted from either end.
    case psid_first_child: return parent && parent->IsNthChild(this, 0, 1, false, nullptr);
    case psid_first_of_type: return parent && parent->IsNthChild(this, 0, 1, true, nullptr);
    case psid_last_child: return parent && parent->IsNthLastChild(this, 0, 1, false, nullptr);
    case psid_last_of_type: return parent && parent->IsNthLastChild(this, 0, 1, true, nullptr);
    case psid_nth_child:
        // With a and b both 0 the formula yields only position 0, and positions start at 1, so the
        // walk is spared.
        return (a != 0 || b != 0) && parent && parent->IsNthChild(this, a, b, false, condition.Arguments.get());
    case psid_nth_of_type: return (a != 0 || b != 0) && parent && parent->IsNthChild(this, a, b, true, nullptr);
    case psid_nth_last_child:
        return (a != 0 || b != 0) && parent && parent->IsNthLastChild(this, a, b, false, condition.Arguments.get());
    case psid_nth_last_of_type:
        return (a != 0 || b != 0) && parent && parent->IsNthLastChild(this, a, b, true, nullptr);
    case psid_is: return condition.Arguments && SelectAny(*condition.Arguments, true) != 0;
    // Without arguments :not holds and :is fails, just as for a list in which nothing matches.
    case psid_not: return !(condition.Arguments && SelectAny(*condition.Arguments, true) != 0);
    case psid_lang: return MatchesLang(condition.Value);
    case psid_disabled: return IsDisabled();
    // An element that is no form control is neither enabled nor disabled.
    case psid_enabled: return IsFormControl() && !IsDisabled();
    case psid_empty: return IsEmpty();
    default: return HasPseudoClass(condition.NameId);
    }
}

bool TGlimmetHtmlTag::MatchesLang(std::string_view language) const {
    return Document() && Document()->LangMatches(language);
}

// ---- Structural tests

bool TGlimmetHtmlTag::CountsAsChild(const TGlimmetElement* child) {
    // Inline text and generated boxes take no position, so adding either does not shift the
    // numbering of the elements.
    return !IsInlineText(child) && !IsGeneratedTag(child->GetTag());
}

bool TGlimmetHtmlTag::NthCounts(TGlimmetElement* child, const TGlimmetElement* element, bool ofType,
                                const TGlimmetCssSelectorList* selectors) {
    // A filter whose selectors were all dropped lets no element through.
    if (!ofType && !selectors) return true;
    if (ofType && child->GetTag() == element->GetTag()) return true;
    // Here child is the sibling being counted and element the one asked about. With ofType and no
    // selectors, a sibling of another tag ends up here and does not count.
    return selectors && child->SelectAny(*selectors, true) != 0;
}

namespace {

// Whether position i (1-based) is an + b for some n >= 0.
bool NthMatches(int64_t i, int32_t a, int32_t b) {
    // The work is done in 64 bits because i - b and d * a can both leave the 32-bit range. For
    // 2n+1 at position 5, d is 4, which has the sign of a and divides by 2, so it matches. For
    // -n+3 at position 5, d is 2 and d * a is -2, so n would be negative and it fails.
    const int64_t d = i - b;
    // Handled apart, since the remainder below would divide by zero.
    if (a == 0) return d == 0;
    return d * a >= 0 && d % a == 0;
}

}  // namespace

// Gives the 1-based position among the children that count, or 0 for an element that is not a
// child or does not count. Within a walk it resumes from the last answer: with position 3 kept at
// index 6, a question about index 8 looks only at index 7 and then adds the child itself. A
// question about an earlier index counts again from the start.
int64_t TGlimmetHtmlTag::CountedPosition(const TGlimmetElement* child) {
    const int32_t index = ChildIndex(child);
    if (index < 0 || !CountsAsChild(child)) return 0;
    const bool kept = currentWalk != 0 && countSession_ == currentWalk && countedIndex_ >= 0 && countedIndex_ <= index;
    if (kept && countedIndex_ == index) return countedPosition_;
    int64_t position = kept ? countedPosition_ : 0;
    for (int32_t i = kept ? countedIndex_ + 1 : 0; i < index; ++i)
        if (CountsAsChild(Children()[static_cast<size_t>(i)])) ++position;
    ++position;
    if (currentWalk != 0) {
        // Both kept counts share one stamp, so a total from an earlier walk must be dropped before
        // the stamp is renewed, or CountedChildren would take it for current.
        if (countSession_ != currentWalk) countedTotal_ = -1;
        countSession_ = currentWalk;
        countedIndex_ = index;
        countedPosition_ = position;
    }
    return position;
}

int64_t TGlimmetHtmlTag::CountedChildren() {
    if (currentWalk != 0 && countSession_ == currentWalk && countedTotal_ >= 0) return countedTotal_;
    // Outside a walk the children are counted afresh on each call, as the tree may have changed in
    // between.
    const auto total = static_cast<int64_t>(std::count_if(Children().begin(), Children().end(), CountsAsChild));
    if (currentWalk != 0) {
        // The same rule the other way round: a position kept in an earlier walk must not pass as
        // one of this walk.
        if (countSession_ != currentWalk) countedIndex_ = -1;
        countSession_ = currentWalk;
        countedTotal_ = total;
    }
    return total;
}

bool TGlimmetHtmlTag::IsNthChild(const TGlimmetElement* child, int32_t a, int32_t b, bool ofType,
                                 const TGlimmetCssSelectorList* selectors) {
    // Only the plain form can use the kept counts; a type or a selector list changes which
    // siblings count, so those forms walk the children each time.
    if (!ofType && !selectors) {
        const int64_t position = CountedPosition(child);
        return position != 0 && NthMatches(position, a, b);
    }
    int64_t i = 1;
    for (TGlimmetElement* sibling : Children()) {
        if (!CountsAsChild(sibling)) continue;
        // The child must itself pass the filter; its position alone is not enough.
        if (sibling == child) return NthCounts(sibling, child, ofType, selectors) && NthMatches(i, a, b);
        if (NthCounts(sibling, child, ofType, selectors)) {
            ++i;
            // With a = 0 only position b can match and i never falls, so the walk may stop: for b
            // = 2, two counted siblings before the child bring i to 3.
            if (a == 0 && i > b) return false;
        }
    }
    return false;
}

bool TGlimmetHtmlTag::IsNthLastChild(const TGlimmetElement* child, int32_t a, int32_t b, bool ofType,
                                     const TGlimmetCssSelectorList* selectors) {
    if (!ofType && !selectors) {
        const int64_t position = CountedPosition(child);
        // Turns a position from the front into one from the back: the 4th of 5 children gives 5 -
        // 4 + 1 = 2.
        return position != 0 && NthMatches(CountedChildren() - position + 1, a, b);
    }
    int64_t i = 1;
    for (auto sibling = Children().rbegin(); sibling != Children().rend(); ++sibling) {
        if (!CountsAsChild(*sibling)) continue;
        if (*sibling == child) return NthCounts(*sibling, child, ofType, selectors) && NthMatches(i, a, b);
        if (NthCounts(*sibling, child, ofType, selectors)) ++i;
    }
    return false;
}

bool TGlimmetHtmlTag::IsOnlyChild(const TGlimmetElement* child, bool ofType) {
    int count = 0;
    for (const TGlimmetElement* sibling : Children()) {
        if (!CountsAsChild(sibling)) continue;
        // The child counts itself, so a count of 2 means that another one exists. In p, div, p the
        // div is alone of its type and either p is not.
        if (!ofType || sibling->GetTag() == child->GetTag()) ++count;
        if (count >= 2) return false;
    }
    return true;
}

bool TGlimmetHtmlTag::IsEmpty() const {
    for (const TGlimmetElement* child : Children()) {
        if (child->IsComment() || IsGeneratedTag(child->GetTag())) continue;
        if (!child->IsText()) return false;
        std::string text;
        // A text child is judged by the text it yields: any character makes the element non-empty,
        // white space included if CollectText delivers it.
        child->CollectText(text);
        if (!text.empty()) return false;
    }
    return true;
}

bool TGlimmetHtmlTag::IsFormControl() const {
    switch (tag_) {
    case psid_button:
    case psid_fieldset:
    case psid_input:
    case psid_optgroup:
    case psid_option:
    case psid_select:
    case psid_textarea: return true;
    default: return false;
    }
}

bool TGlimmetHtmlTag::IsDisabled() const {
    if (!IsFormControl()) return false;
    // Presence is what counts, so disabled="false" disables as well.
    if (attributes_.contains(std::string_view("disabled"))) return true;
    // child trails one step behind p, so it is always the direct child of p through which the path
    // to this element runs.
    const TGlimmetElement* child = this;
    for (const TGlimmetElement* p = Parent(); p; child = p, p = p->Parent()) {
        const auto* fieldset = dynamic_cast<const TGlimmetHtmlTag*>(p);
        if (!fieldset || fieldset->tag_ != psid_fieldset || !fieldset->attributes_.contains(std::string_view("disabled")))
            continue;
        const auto& children = fieldset->Children();
        // Finds the first legend only; a control inside a later legend of the same fieldset gets
        // no exemption.
        const auto legend = std::find_if(children.begin(), children.end(),
                                         [](const TGlimmetElement* e) { return e->GetTag() == psid_legend; });
        // For an input inside the first legend, child is that legend, so this fieldset does not
        // disable it and the climb goes on, since an outer disabled fieldset still may.
        if (legend == children.end() || *legend != child) return true;
    }
    return false;
}

// ---- Queries

void TGlimmetHtmlTag::SelectElements(const TGlimmetCssSelector& selector, std::vector<TGlimmetElement*>& list) {
    // Holds the walk number for the whole subtree, which lets CountedPosition and CountedChildren
    // keep their counts. The tree must not change until the outermost call returns.
    const WalkScope walk;
    // The element is tested before its children, so results are appended in document order and may
    // include the starting element. The list is not cleared first.
    if (Select(selector, true)) list.push_back(this);
    for (TGlimmetElement* child : Children()) child->SelectElements(selector, list);
}

}  // namespace quenvail::html
