#pragma once
// Selectors: parsing selector lists into complex selectors stored right to left, their
// specificity and dynamic flag, the cascade sort, and the record of a selector that matched
// an element. Matching itself is the element's job; these records are what it walks.
// An invalid selector is never an error: it yields nullptr (or an emptied list).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.RecordArena.h"
#include "html/css/Glimmet.CssTokenizer.h"

namespace quenvail::html {

class TGlimmetStyle;
class TGlimmetMediaQueryListList;
class TGlimmetCssSelector;

enum class TGlimmetSelectorKind : uint8_t { Class = 0, Id = 1, Attribute = 2, PseudoClass = 3, PseudoElement = 4 };

// Attribute operators carry the code point of their first character; 0 tests presence.
enum class TGlimmetAttrOperator : int32_t {
    Presence = 0,
    Equals = 61,
    Includes = 126,
    DashMatch = 124,
    Prefix = 94,
    Suffix = 36,
    Substring = 42,
};

// How a compound relates to the chain on its left; the values are the combinators' code points.
enum class TGlimmetCombinator : int32_t { Descendant = 32, Child = 62, NextSibling = 43, SubsequentSibling = 126 };

inline constexpr int32_t kSelectorForgiving = 1;
inline constexpr int32_t kSelectorNoPseudoElement = 2;

struct TGlimmetSpecificity {
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0;
};
// The difference of the first unequal component; 0 when all are equal.
int32_t CompareSpecificity(const TGlimmetSpecificity& x, const TGlimmetSpecificity& y);
void AddSpecificity(TGlimmetSpecificity& total, const TGlimmetSpecificity& add);

// The selector records (simple, compound and complex selectors, and the compounds' part
// lists) of one style sheet, and its rules' declared styles with their entry lists and their
// values' lists, come from the sheet's arena while it parses (see Glimmet.RecordArena.h). A
// big sheet's arena is fresh memory between other work, so its large runs are mapped. No
// record needs more than a pointer's alignment, so each carries a header of 8 bytes only:
// a big sheet holds a few hundred thousand of them.
struct TGlimmetSelectorRecords;
using TGlimmetSelectorArena = TGlimmetRecordArena<TGlimmetSelectorRecords, 512 * 1024, alignof(void*), true>;
template <class T>
using TGlimmetSelectorAllocator = TGlimmetRecordAllocator<T, TGlimmetSelectorArena>;

template <class T>
using TGlimmetSelectorBox = TGlimmetRecordBox<T, TGlimmetSelectorArena>;

// Text a selector keeps (class and id names, attribute values), from the same place.
using TGlimmetSelectorText = std::basic_string<char, std::char_traits<char>, TGlimmetSelectorAllocator<char>>;

// A list of complex selectors. Its storage, too, comes from the open sheet arena, so that
// the argument lists of :is(), :where(), :not() and the "of" forms lie with the selectors
// that hold them; a list made at any other time (an element's query) from the heap.
using TGlimmetCssSelectorList =
    std::vector<std::unique_ptr<TGlimmetCssSelector>, TGlimmetSelectorAllocator<std::unique_ptr<TGlimmetCssSelector>>>;
// The argument list a pseudo-class owns, in a box from the same place.
using TGlimmetSelectorListBox = TGlimmetSelectorBox<TGlimmetCssSelectorList>;
// The list's selectors and storage moved into a new box.
TGlimmetSelectorListBox BoxSelectorList(TGlimmetCssSelectorList&& list);

class TGlimmetAttrSelector;
using TGlimmetSelectorParts =
    std::vector<std::unique_ptr<TGlimmetAttrSelector>, TGlimmetSelectorAllocator<std::unique_ptr<TGlimmetAttrSelector>>>;

// One simple selector other than the type selector.
class TGlimmetAttrSelector {
public:
    TGlimmetAttrSelector(TGlimmetSelectorKind kind, std::string_view name);
    // With the name's id already looked up.
    TGlimmetAttrSelector(TGlimmetSelectorKind kind, int32_t nameId);
    static void* operator new(std::size_t size) {
        static_assert(alignof(TGlimmetAttrSelector) <= TGlimmetSelectorArena::kRecordAlignment);
        return TGlimmetSelectorArena::AllocateRecord(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        TGlimmetSelectorArena::FreeRecord(block, size);
    }

    // The fields are ordered so that the record has no holes: a sheet makes tens of
    // thousands.
    TGlimmetSelectorKind Kind;
    uint8_t CaseInsensitive = 0;
    uint8_t IsWhere = 0;
    int32_t PrefixId;  // namespace prefix of an attribute; matching ignores it
    int32_t NameId;    // class and id names exact, other names lower-cased
    TGlimmetAttrOperator Operator = TGlimmetAttrOperator::Presence;
    int32_t NthA = 0;
    int32_t NthB = 0;
    TGlimmetSelectorText Value;
    // Selector arguments of :is/:where, :not and of the nth-child forms with "of".
    TGlimmetSelectorListBox Arguments;
};

class TGlimmetCompoundSelector {
public:
    TGlimmetCompoundSelector();
    static void* operator new(std::size_t size) {
        static_assert(alignof(TGlimmetCompoundSelector) <= TGlimmetSelectorArena::kRecordAlignment);
        return TGlimmetSelectorArena::AllocateRecord(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        TGlimmetSelectorArena::FreeRecord(block, size);
    }
    int32_t PrefixId;  // namespace prefix of the type selector; matching ignores it
    int32_t TagId;     // lower-cased type name, or "*"
    TGlimmetSelectorParts Parts;
};

// The index of a style sheet a selector is filed under.
enum class TGlimmetSelectorIndexList : uint8_t { Universal = 0, Tag = 1, Class = 2, Id = 3 };

// One complex selector: Compound is the subject, Left the chain before the combinator.
class TGlimmetCssSelector {
public:
    TGlimmetCssSelector();
    // With a compound already parsed, so that no empty one is made only to be replaced.
    explicit TGlimmetCssSelector(std::unique_ptr<TGlimmetCompoundSelector> compound);
    // The left chain may be arbitrarily long: it is freed link by link, not by recursion.
    ~TGlimmetCssSelector();
    TGlimmetCssSelector(const TGlimmetCssSelector&) = delete;
    TGlimmetCssSelector& operator=(const TGlimmetCssSelector&) = delete;
    static void* operator new(std::size_t size) {
        static_assert(alignof(TGlimmetCssSelector) <= TGlimmetSelectorArena::kRecordAlignment);
        return TGlimmetSelectorArena::AllocateRecord(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        TGlimmetSelectorArena::FreeRecord(block, size);
    }

    // Sets Specificity and IsDynamic here and, over the whole chain, in every left part and
    // argument selector.
    void CalcSpecificity();

    // The fields are ordered so that the record has no holes: every link of every chain of a
    // sheet is one.
    TGlimmetSpecificity Specificity;
    int32_t Order = 0;
    int32_t IndexKey = 0;  // see IndexList
    std::unique_ptr<TGlimmetCssSelector> Left;
    std::unique_ptr<TGlimmetCompoundSelector> Compound;
    TGlimmetStyle* Style = nullptr;                        // not owned
    TGlimmetMediaQueryListList* MediaLists = nullptr;      // not owned; nullptr: always active
    TGlimmetCombinator Combinator = TGlimmetCombinator::Descendant;
    uint8_t IsDynamic = 0;
    // Set by a style sheet when it takes the chain, which is not changed after: the whole
    // chain lies in the sheet's arena (see ChainLiesIn), which frees it without a visit.
    uint8_t HeldBySheetArena = 0;
    // Set by a style sheet when it takes the chain: the index the sheet files it under and
    // the key there (IndexKey; see TGlimmetStylesheet::BuildIndex), found while the subject
    // compound is at hand rather than when the sorted selectors are visited in their new
    // order.
    TGlimmetSelectorIndexList IndexList = TGlimmetSelectorIndexList::Universal;
};

// A selector that matched an element, with whether its style is currently merged.
class TGlimmetUsedSelector {
public:
    TGlimmetUsedSelector(TGlimmetCssSelector* selector, uint8_t applied) : Selector(selector), Applied(applied) {}
    TGlimmetCssSelector* Selector;
    uint8_t Applied;
};

// The component values of a selector list, whitespace still present. Flags: kSelectorForgiving
// drops an invalid item instead of emptying the list; kSelectorNoPseudoElement makes an item
// holding a pseudo-element invalid. quirksMode is the document's (1 quirks).
[[nodiscard]] std::unique_ptr<TGlimmetCssSelectorList> ParseSelectorList(TGlimmetCssTokenSpan list, int32_t flags,
                                                                         uint8_t quirksMode);

// Class and id parts read whose names are not interned yet (see ReadQuickSelectorList).
using TGlimmetUnresolvedNames = std::vector<TGlimmetAttrSelector*>;

// A style rule's selector list read straight from the text, from pos (the rule's first
// byte, white space before it passed over) up to the "{" of its block: the list that
// tokenizing that prelude, building its component values and ParseSelectorList with flags 0
// give, appended to selectors, and pos just after the "{". False, nothing appended and pos
// unchanged, when the prelude uses anything beyond the plain subset this reading handles or
// when the list is invalid (the general path then decides).
// When unresolved is given, the class and id parts outside functional pseudo-classes (none
// in quirks mode) are made with NameId kNoStringId and added to it, and their names' table
// slots are asked for at once: the caller does other work while they arrive, then calls
// ResolveSelectorNames before the selectors are used. False adds nothing to it.
[[nodiscard]] bool ReadQuickSelectorList(std::string_view text, size_t& pos, uint8_t quirksMode,
                                         TGlimmetCssSelectorList& selectors,
                                         TGlimmetUnresolvedNames* unresolved = nullptr);
// Interns each listed part's name (its Value) into its NameId, and empties the list.
void ResolveSelectorNames(TGlimmetUnresolvedNames& unresolved);

struct TGlimmetNth {
    bool Valid = false;
    int32_t A = 0;
    int32_t B = 0;
};
// The an+b text of the nth pseudo-classes ("odd", "even", "2n+1", "-n + 3", "5").
[[nodiscard]] TGlimmetNth ParseNth(std::string_view text);

// root, the child and of-type forms, is, not, lang and empty.
bool IsStructuralPseudoClass(int32_t id);

// True when every block of the chain (its links, compounds, part lists, parts and their
// texts, argument lists and the chains in them) came from the arena: nothing of it lies
// elsewhere, so that letting the arena go frees the chain whole.
bool ChainLiesIn(const TGlimmetCssSelector& selector, const TGlimmetSelectorArena& arena);

// Stable: ascending specificity, ties by ascending Order.
void SortCssSelectors(TGlimmetCssSelectorList& list);
void SortCssSelectors(std::vector<TGlimmetCssSelector*>& list);

// Any simple selector of that kind (named so, ignoring ASCII case, when a name is given) in
// the chain's compounds; argument selectors are not searched.
bool HasPartKind(const TGlimmetCssSelector& selector, TGlimmetSelectorKind kind, std::string_view name = {});

// The one shared end token (code kCssEndOfInput).
const TGlimmetCssToken& CssEndToken();
// The item at index, or the shared end token outside the list (and for an empty slot).
// Inline: the selector parser reads every item through it.
inline const TGlimmetCssToken& CssTokenAtOrEnd(TGlimmetCssTokenSpan list, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(list.size()) || !list[static_cast<size_t>(index)])
        return CssEndToken();
    return *list[static_cast<size_t>(index)];
}

}  // namespace quenvail::html
