#pragma once
// The state a tree builder puts the tokenizer in after a start tag, shared by the tokenizer
// tests, its fuzz target and its benchmark so that all three drive it the same way.

#include <string_view>

#include "html/dom/Glimmet.HtmlTokenizer.h"

namespace quenvail::html {

// The content state after a start tag of that name, or data when its content is ordinary.
inline TGlimmetTokenizerState ContentStateAfter(std::string_view tag) {
    if (tag == "title" || tag == "textarea") return TGlimmetTokenizerState::tsRcdata;
    if (tag == "style" || tag == "xmp" || tag == "iframe" || tag == "noembed" || tag == "noframes")
        return TGlimmetTokenizerState::tsRawtext;
    if (tag == "script") return TGlimmetTokenizerState::tsScriptData;
    if (tag == "plaintext") return TGlimmetTokenizerState::tsPlaintext;
    return TGlimmetTokenizerState::tsData;
}

}  // namespace quenvail::html
