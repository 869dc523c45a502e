// The list utilities shared by the style code: copying, white-space removal, splitting at
// commas, validity checks and small index helpers. Every walk into children keeps its own
// stack, so no depth of nesting recurses.

#include <utility>

#include "html/css/Glimmet.CssParser.h"

namespace quenvail::html {

namespace {

// Copies a token's own fields and leaves Children empty; CloneCssToken fills those in from its
// stack.
std::unique_ptr<TGlimmetCssToken> CopyOne(const TGlimmetCssToken& source) {
    auto copy = std::make_unique<TGlimmetCssToken>(source.TokenType);
    copy->Text = source.Text;
    copy->Number = source.Number;
    copy->IsNumberType = source.IsNumberType;
    copy->IsIdHash = source.IsIdHash;
    copy->Repr = source.Repr;
    return copy;
}

// Building component values consumes a matched closer together with its block, so a closer still
// standing in such a list matched nothing. In a flat list matched closers would count too.
bool IsClosingBracket(int32_t code) { return code == ')' || code == ']' || code == '}'; }

bool IsBad(int32_t code) { return code == kCssBadString || code == kCssBadUrl; }

}  // namespace

// "(" and a function token both fall through to ")", as does any other code.
int32_t ClosingBracketOf(int32_t code) {
    if (code == '[') return ']';
    if (code == '{') return '}';
    return ')';
}

// Null gives null. The raw pointers on the stack stay valid while Children lists grow, because
// each token is its own heap object and only the owning pointers move.
std::unique_ptr<TGlimmetCssToken> CloneCssToken(const TGlimmetCssToken* token) {
    if (token == nullptr) return nullptr;
    std::unique_ptr<TGlimmetCssToken> root = CopyOne(*token);
    // Pairs of (source, copy) whose children are still to be copied.
    std::vector<std::pair<const TGlimmetCssToken*, TGlimmetCssToken*>> pending;
    if (token->HasChildren()) pending.emplace_back(token, root.get());
    while (!pending.empty()) {
        auto [source, copy] = pending.back();
        pending.pop_back();
        copy->Children.reserve(source->Children.size());
        for (const auto& child : source->Children) {
            // Empty slots are dropped, so a child's index in the copy can be lower than in the
            // source.
            if (child == nullptr) continue;
            copy->Children.push_back(CopyOne(*child));
            if (child->HasChildren() && !child->Children.empty())
                pending.emplace_back(child.get(), copy->Children.back().get());
        }
    }
    return root;
}

// Appends after what destination already holds and skips empty slots. The source must not view
// destination itself, since reserve may move its storage.
void CloneCssTokens(TGlimmetCssTokenSpan source, TGlimmetCssTokenList& destination) {
    destination.reserve(destination.size() + source.size());
    for (const auto& item : source)
        if (item != nullptr) destination.push_back(CloneCssToken(item.get()));
}

// Without a keep test all white space goes, inside nested values too. Empty slots stay in place.
void RemoveCssWhitespace(TGlimmetCssTokenList& list, const TGlimmetCssKeepTest& keep) {
    std::vector<TGlimmetCssTokenList*> pending{&list};
    while (!pending.empty()) {
        TGlimmetCssTokenList& items = *pending.back();
        pending.pop_back();
        // One compacting pass. The keep test sees a white-space item's neighbours as they
        // stand once the items before it are dealt with: the item before it is the last one
        // kept, so of two white-space items side by side (a comment between them) the second
        // is judged next to what precedes the pair.
        size_t kept = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            TGlimmetCssToken* item = items[i].get();
            if (item != nullptr && item->TokenType == kCssWhitespace) {
                const TGlimmetCssToken* before = kept > 0 ? items[kept - 1].get() : nullptr;
                // The item after is still unprocessed, so it may be white space that this same
                // pass removes next. Either neighbour is null at the list's ends.
                const TGlimmetCssToken* after = i + 1 < items.size() ? items[i + 1].get() : nullptr;
                if (!keep || !keep(before, after)) {
                    items[i].reset();
                    continue;
                }
            } else if (item != nullptr && item->HasChildren() && !item->Children.empty()) {
                pending.push_back(&item->Children);
            }
            if (kept != i) items[kept] = std::move(items[i]);
            ++kept;
        }
        // Each slot from kept on was reset or moved from, so only nulls are cut off. For a, space,
        // b with no keep test, b moves to slot 1 and the size becomes 2.
        items.resize(kept);
    }
}

// Building comes first, so that the keep test sees a whole block or function as a neighbour rather
// than its opening bracket.
void NormalizeCssTokens(TGlimmetCssTokenList& list, int32_t flags, const TGlimmetCssKeepTest& keep) {
    if (flags & kCssBuildComponentValues) BuildComponentValues(list);
    if (flags & kCssRemoveWhitespace) RemoveCssWhitespace(list, keep);
}

// The parts are views into the list and last only while it is unchanged. Commas inside built
// blocks are children and do not split.
std::vector<TGlimmetCssTokenSpan> SplitCssListByComma(TGlimmetCssTokenSpan list) {
    std::vector<TGlimmetCssTokenSpan> parts;
    size_t start = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] != nullptr && list[i]->TokenType == ',') {
            parts.push_back(list.subspan(start, i - start));
            start = i + 1;
        }
    // Added even when empty: "a," gives two parts, and an empty list gives one empty part.
    parts.push_back(list.subspan(start));
    return parts;
}

// False for an empty list at any level, so an empty nested block fails the whole. Unlike at the
// top level of a declaration value, "!" and ";" pass here.
bool IsValidBlockContents(TGlimmetCssTokenSpan list) {
    std::vector<TGlimmetCssTokenSpan> pending{list};
    while (!pending.empty()) {
        const TGlimmetCssTokenSpan items = pending.back();
        pending.pop_back();
        if (items.empty()) return false;
        for (const auto& item : items) {
            if (item == nullptr) continue;
            const int32_t code = item->TokenType;
            if (IsClosingBracket(code) || IsBad(code)) return false;
            if (item->HasChildren()) pending.push_back(item->Children);
        }
    }
    return true;
}

// A negative start counts as 0; a start at or past the end leaves no value and is false.
bool IsValidDeclarationValue(TGlimmetCssTokenSpan list, int64_t start) {
    if (start < 0) start = 0;
    if (start >= static_cast<int64_t>(list.size())) return false;
    for (const auto& item : list.subspan(static_cast<size_t>(start))) {
        if (item == nullptr) continue;
        const int32_t code = item->TokenType;
        if (code == '!' || code == ';' || IsClosingBracket(code) || IsBad(code)) return false;
        if (item->HasChildren() && !IsValidBlockContents(item->Children)) return false;
    }
    return true;
}

// Tells whether index moved. An empty slot stops it, and an index out of range is left as it is.
bool SkipCssWhitespace(TGlimmetCssTokenSpan list, int64_t& index) {
    const int64_t from = index;
    const int64_t size = static_cast<int64_t>(list.size());
    while (index >= 0 && index < size && list[static_cast<size_t>(index)] != nullptr &&
           list[static_cast<size_t>(index)]->TokenType == kCssWhitespace)
        ++index;
    return index != from;
}

// A negative index counts from the end: with three items, -1 is the last and -4 gives null.
const TGlimmetCssToken* CssTokenAt(TGlimmetCssTokenSpan list, int64_t index) {
    const int64_t size = static_cast<int64_t>(list.size());
    if (index < 0) index += size;
    if (index < 0 || index >= size) return nullptr;
    return list[static_cast<size_t>(index)].get();
}

void DeleteCssTokens(TGlimmetCssTokenList& list, int64_t start, int64_t count) {
    const int64_t size = static_cast<int64_t>(list.size());
    if (start < 0) start += size;
    if (start < 0 || start >= size || count <= 0) return;
    // Compared by subtraction so that a huge count cannot overflow. With five items, start -2
    // becomes 3 and a count of 10 is cut to 2.
    if (count > size - start) count = size - start;
    list.erase(list.begin() + start, list.begin() + start + count);
}

// Only the outer list is trimmed, and an empty slot stops the trimming at either end.
void TrimCssWhitespace(TGlimmetCssTokenList& list) {
    auto isWhitespace = [](const std::unique_ptr<TGlimmetCssToken>& item) {
        return item != nullptr && item->TokenType == kCssWhitespace;
    };
    while (!list.empty() && isWhitespace(list.back())) list.pop_back();
    size_t leading = 0;
    while (leading < list.size() && isWhitespace(list[leading])) ++leading;
    // One erase for the whole leading run, so the remaining items shift once.
    if (leading > 0) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(leading));
}

}  // namespace quenvail::html
