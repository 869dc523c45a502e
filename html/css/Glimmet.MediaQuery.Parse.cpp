// Parsing of media query lists. The text becomes component values without white space
// (save the space inside a split "< =" or "> =", so that it never reads as one operator),
// the list is split at commas, and each query is read as a condition alone or as an
// optional "not"/"only", a media type and an optional "and" condition. A query that does
// not parse becomes "not all"; a parenthesised item that is neither a condition nor a
// known feature, but holds well-formed content, is kept as "general enclosed" (unknown).
//
// Conditions nest only through parenthesis blocks, which the CSS parser cuts at its
// nesting limit, so the recursion between conditions and parenthesised items is bounded
// by it; a hand-built list nested deeper is refused at the same depth.

#include "html/css/Glimmet.MediaQuery.h"

#include <unordered_map>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.MediaQuery.Feature.h"

namespace quenvail::html {

namespace {

using TItems = TGlimmetCssTokenSpan;
using mediaquery::At;
using mediaquery::IsCode;

using mediaquery::kEqualsSign;
using mediaquery::kGreaterSign;
using mediaquery::kLessSign;
constexpr int32_t kRightParen = ')', kRightSquare = ']', kRightCurly = '}';
// The deepest parenthesis the parser leaves (its cut block sits one below the limit).
constexpr int32_t kMaxParensDepth = kCssMaxNestingDepth + 1;

bool IsKeyword(const TGlimmetCssToken* token, std::string_view lowerName) {
    return token && token->TokenType == kCssIdent && EqualsLowerAscii(token->Text, lowerName);
}

TItems ChildrenOf(const TGlimmetCssToken& token) { return TItems(token.Children); }

int32_t MediaTypeOf(std::string_view lowerName) { return IndexInList(lowerName, kMediaTypeNames, -1) + 1; }

// One parse of a query list. Whether a block's content is well-formed is remembered per
// block, so that a failing item nested many levels deep is not re-checked at every level.
class TMediaQueryParser {
public:
    std::unique_ptr<TGlimmetMediaQuery> ParseMediaQuery(TItems piece);

private:
    std::unique_ptr<TGlimmetMediaCondition> ParseMediaCondition(TItems items, size_t& pos, bool orAllowed,
                                                                int32_t depth);
    std::unique_ptr<TGlimmetMediaInParens> ParseMediaInParens(const TGlimmetCssToken* item, int32_t depth);
    std::unique_ptr<TGlimmetMediaInParens> GeneralEnclosedOrNothing(const TGlimmetCssToken& item, int32_t depth);

    // Not empty, no stray closer, bad string or bad url, and every block or function
    // inside well-formed by the same rule.
    bool IsValidContents(TItems items, int32_t depth);
    bool IsValidItem(const TGlimmetCssToken& item, int32_t depth);

    std::unordered_map<const TGlimmetCssToken*, bool> validBlocks_;
};

bool TMediaQueryParser::IsValidItem(const TGlimmetCssToken& item, int32_t depth) {
    switch (item.TokenType) {
        case kRightParen:
        case kRightSquare:
        case kRightCurly:
        case kCssBadString:
        case kCssBadUrl: return false;
        default: break;
    }
    if (!item.HasChildren()) return true;
    if (depth >= kMaxParensDepth) return false;
    if (const auto known = validBlocks_.find(&item); known != validBlocks_.end()) return known->second;
    const bool valid = IsValidContents(ChildrenOf(item), depth + 1);
    validBlocks_.emplace(&item, valid);
    return valid;
}

bool TMediaQueryParser::IsValidContents(TItems items, int32_t depth) {
    if (items.empty()) return false;
    for (const auto& item : items)
        if (!IsValidItem(*item, depth)) return false;
    return true;
}

std::unique_ptr<TGlimmetMediaInParens> TMediaQueryParser::GeneralEnclosedOrNothing(const TGlimmetCssToken& item,
                                                                                   int32_t depth) {
    if (!item.Children.empty() && !IsValidItem(item, depth)) return nullptr;
    return std::make_unique<TGlimmetMediaInParens>(TGlimmetMediaInParensKind::mpGeneralEnclosed);
}

std::unique_ptr<TGlimmetMediaInParens> TMediaQueryParser::ParseMediaInParens(const TGlimmetCssToken* item,
                                                                             int32_t depth) {
    if (!item || depth >= kMaxParensDepth) return nullptr;
    if (item->TokenType == kCssFunction) return GeneralEnclosedOrNothing(*item, depth);
    if (item->TokenType != kCssParenBlock) return nullptr;

    const TItems children = ChildrenOf(*item);
    size_t pos = 0;
    if (auto condition = ParseMediaCondition(children, pos, true, depth + 1); condition && pos == children.size()) {
        auto inParens = std::make_unique<TGlimmetMediaInParens>(TGlimmetMediaInParensKind::mpCondition);
        inParens->Condition = std::move(condition);
        return inParens;
    }
    if (auto feature = ParseMediaFeature(children)) {
        auto inParens = std::make_unique<TGlimmetMediaInParens>(TGlimmetMediaInParensKind::mpFeature);
        inParens->Feature = std::move(feature);
        return inParens;
    }
    return GeneralEnclosedOrNothing(*item, depth);
}

std::unique_ptr<TGlimmetMediaCondition> TMediaQueryParser::ParseMediaCondition(TItems items, size_t& pos,
                                                                               bool orAllowed, int32_t depth) {
    auto condition = std::make_unique<TGlimmetMediaCondition>();
    if (IsKeyword(At(items, pos), "not")) {
        auto inParens = ParseMediaInParens(At(items, pos + 1), depth);
        if (!inParens) return nullptr;
        condition->Operator = psid_not;
        condition->Items.push_back(std::move(inParens));
        pos += 2;
        return condition;
    }
    auto first = ParseMediaInParens(At(items, pos), depth);
    if (!first) return nullptr;
    condition->Operator = psid_and;
    condition->Items.push_back(std::move(first));
    ++pos;
    bool andAllowed = true;
    for (;;) {
        const TGlimmetCssToken* keyword = At(items, pos);
        if (andAllowed && IsKeyword(keyword, "and")) {
            condition->Operator = psid_and;
            orAllowed = false;
        } else if (orAllowed && IsKeyword(keyword, "or")) {
            condition->Operator = psid_or;
            andAllowed = false;
        } else {
            break;
        }
        auto next = ParseMediaInParens(At(items, pos + 1), depth);
        if (!next) break;  // the keyword stays unread
        condition->Items.push_back(std::move(next));
        pos += 2;
    }
    return condition;
}

std::unique_ptr<TGlimmetMediaQuery> TMediaQueryParser::ParseMediaQuery(TItems piece) {
    if (piece.empty()) return nullptr;
    size_t pos = 0;
    if (auto condition = ParseMediaCondition(piece, pos, true, 0); condition && pos == piece.size()) {
        auto query = std::make_unique<TGlimmetMediaQuery>();
        query->Negated = 0;
        query->MediaType = 1;
        query->Condition = std::move(condition);
        return query;
    }

    auto query = std::make_unique<TGlimmetMediaQuery>();
    query->Negated = 0;
    pos = 0;
    if (IsKeyword(piece[0].get(), "not")) {
        query->Negated = 1;
        ++pos;
    } else if (IsKeyword(piece[0].get(), "only")) {
        ++pos;
    }
    const TGlimmetCssToken* type = At(piece, pos);
    if (!type || type->TokenType != kCssIdent) return nullptr;
    const std::string typeName = CssIdentLower(type);
    if (InList(typeName, "only;not;and;or;layer")) return nullptr;
    query->MediaType = MediaTypeOf(typeName);
    ++pos;
    if (IsKeyword(At(piece, pos), "and")) {
        ++pos;
        query->Condition = ParseMediaCondition(piece, pos, false, 0);
        if (!query->Condition) return nullptr;
    }
    if (pos != piece.size()) return nullptr;
    return query;
}

// The list of a normalised item list (component values, white space removed).
std::unique_ptr<TGlimmetMediaQueryList> ParseNormalizedList(const TGlimmetCssTokenList& items) {
    auto list = std::make_unique<TGlimmetMediaQueryList>();
    if (items.empty()) return list;
    TMediaQueryParser parser;
    for (const TItems piece : SplitCssListByComma(TItems(items))) {
        auto query = parser.ParseMediaQuery(piece);
        list->Queries.push_back(query ? std::move(query) : std::make_unique<TGlimmetMediaQuery>());
    }
    return list;
}

void NormalizeMediaItems(TGlimmetCssTokenList& items) {
    NormalizeCssTokens(items, kCssBuildComponentValues | kCssRemoveWhitespace, KeepRangeOperatorSpace);
}

}  // namespace

bool KeepRangeOperatorSpace(const TGlimmetCssToken* before, const TGlimmetCssToken* after) {
    return (IsCode(before, kLessSign) || IsCode(before, kGreaterSign)) && IsCode(after, kEqualsSign);
}

std::unique_ptr<TGlimmetMediaQueryList> ParseMediaQueryList(std::string_view text) {
    TGlimmetCssTokenList items = TokenizeCss(text);
    NormalizeMediaItems(items);
    return ParseNormalizedList(items);
}

std::unique_ptr<TGlimmetMediaQueryList> ParseMediaQueryListTokens(TGlimmetCssTokenSpan items) {
    TGlimmetCssTokenList copy;
    CloneCssTokens(items, copy);
    NormalizeMediaItems(copy);
    return ParseNormalizedList(copy);
}

}  // namespace quenvail::html
