// Token construction and the way tokens and component values turn back into text.

#include <string>
#include <vector>

#include "html/base/Glimmet.Utf8.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssTokenizer.h"

namespace quenvail::html {

std::unique_ptr<TGlimmetCssToken> TGlimmetCssToken::Create(int32_t tokenType) {
    return std::make_unique<TGlimmetCssToken>(tokenType);
}

std::unique_ptr<TGlimmetCssToken> TGlimmetCssToken::CreateNumeric(int32_t tokenType, float number,
                                                                  uint8_t isNumberType, TGlimmetCssTokenText text) {
    auto token = std::make_unique<TGlimmetCssToken>(tokenType);
    token->Number = number;
    token->IsNumberType = isNumberType;
    token->Text = std::move(text);
    return token;
}

std::unique_ptr<TGlimmetCssToken> TGlimmetCssToken::CreateText(int32_t tokenType, TGlimmetCssTokenText text) {
    auto token = std::make_unique<TGlimmetCssToken>(tokenType);
    token->Text = std::move(text);
    return token;
}

void TGlimmetCssToken::FreeChildren() {
    // Each item's children are moved onto the list before the item goes, so an item is
    // always freed without any of its own.
    TGlimmetCssTokenList pending = std::move(Children);
    Children.clear();
    while (!pending.empty()) {
        std::unique_ptr<TGlimmetCssToken> item = std::move(pending.back());
        pending.pop_back();
        if (item == nullptr || item->Children.empty()) continue;
        for (auto& child : item->Children) pending.push_back(std::move(child));
        item->Children.clear();
    }
}

int32_t CssClosingBracket(int32_t code) {
    switch (code) {
        case '(':
            return ')';
        case '[':
            return ']';
        case '{':
            return '}';
        default:
            return code;
    }
}

namespace {

// One list being written: its items, the next one, and what closes it (0: nothing).
struct SerialFrame {
    TGlimmetCssTokenSpan items;
    size_t next;
    int32_t closer;
};

// Opens a function or block and answers its closing bracket.
int32_t AppendOpening(std::string& out, const TGlimmetCssToken& token) {
    if (token.TokenType == kCssFunction) {
        out += token.Text;
        out += '(';
        return ')';
    }
    const int32_t opening = -100 - token.TokenType;
    AppendUtf8(out, opening);
    return CssClosingBracket(opening);
}

// Writes the items, descending into functions and blocks with a stack of its own so that
// no depth of nesting recurses. A wrapper, when given, is written around them.
void AppendItems(std::string& out, TGlimmetCssTokenSpan items, bool spaced, const TGlimmetCssToken* wrapper) {
    std::vector<SerialFrame> stack;
    stack.push_back({items, 0, wrapper != nullptr ? AppendOpening(out, *wrapper) : 0});
    while (!stack.empty()) {
        SerialFrame& frame = stack.back();
        if (frame.next == frame.items.size()) {
            // Every item was followed by a blank; the last one is dropped.
            if (spaced && !frame.items.empty()) out.pop_back();
            const int32_t closer = frame.closer;
            stack.pop_back();
            if (closer != 0) AppendUtf8(out, closer);
            if (spaced && !stack.empty()) out += ' ';
            continue;
        }
        const TGlimmetCssToken* token = frame.items[frame.next++].get();
        if (token != nullptr && token->HasChildren()) {
            const int32_t closer = AppendOpening(out, *token);
            stack.push_back({token->Children, 0, closer});
            continue;
        }
        if (token != nullptr) out += token->Repr;
        if (spaced) out += ' ';
    }
}

}  // namespace

std::string CssTokenToText(const TGlimmetCssToken& token, bool spaced) {
    if (!token.HasChildren()) return std::string(token.Repr);
    std::string out;
    AppendItems(out, token.Children, spaced, &token);
    return out;
}

std::string CssTokensToText(TGlimmetCssTokenSpan list, int64_t start, int64_t count, bool spaced) {
    const auto size = static_cast<int64_t>(list.size());
    if (start < 0) start = 0;
    if (start >= size) return {};
    if (count < 0 || count > size - start) count = size - start;
    std::string out;
    AppendItems(out, list.subspan(static_cast<size_t>(start), static_cast<size_t>(count)), spaced, nullptr);
    return out;
}

std::string CssIdentLower(const TGlimmetCssToken* token) {
    if (token == nullptr || token->TokenType != kCssIdent) return {};
    return token->Text.starts_with("--") ? std::string(token->Text) : LowerCaseAscii(token->Text);
}

}  // namespace quenvail::html
