// Component values straight from CSS text. Kept apart from the parser so that code working
// on token lists alone does not pull in the tokenizer.

#include "html/css/Glimmet.CssParser.h"

namespace quenvail::html {

TGlimmetCssTokenList ParseCssComponentValues(std::string_view text, int32_t flags, const TGlimmetCssKeepTest& keep) {
    TGlimmetCssTokenList list = TokenizeCss(text);
    NormalizeCssTokens(list, flags, keep);
    return list;
}

}  // namespace quenvail::html
