#pragma once
// The feature inside one pair of parentheses of a media query, shared by the query parser.

#include <memory>

#include "html/css/Glimmet.CssTokenizer.h"
#include "html/css/Glimmet.MediaQuery.h"

namespace quenvail::html {

namespace mediaquery {

// The item at pos, nullptr past the end.
inline const TGlimmetCssToken* At(TGlimmetCssTokenSpan items, size_t pos) {
    return pos < items.size() ? items[pos].get() : nullptr;
}

inline bool IsCode(const TGlimmetCssToken* token, int32_t code) { return token && token->TokenType == code; }

// The comparison signs of a range feature, as delimiter token codes.
inline constexpr int32_t kLessSign = '<', kEqualsSign = '=', kGreaterSign = '>';

}  // namespace mediaquery

// The feature the items (a parenthesis block's children, white space removed) describe;
// nullptr when they are no known feature with a value it takes.
[[nodiscard]] std::unique_ptr<TGlimmetMediaFeature> ParseMediaFeature(TGlimmetCssTokenSpan items);

}  // namespace quenvail::html
