#pragma once
// The quick reading of simple declaration texts that AddDeclarations tries first (unit
// Glimmet.Style, internal): the same declarations as the general path (tokens, component
// values, the declaration list, white space removed at every depth), or false when the
// text uses anything beyond the plain subset it reads; the declarations are then empty.

#include <string_view>
#include <vector>

#include "html/css/Glimmet.CssParser.h"

namespace quenvail::html {

class TGlimmetStyle;

// The functions and blocks the quick reading follows inside one another; a deeper value is
// left to the general path.
inline constexpr int32_t kMaxQuickDepth = 64;

// One declaration as read: its name as written (a view into the text), its value and
// importance; the name's property id is filled in when the declarations are stored.
// MayDefer is true unless the reader found the value to hold no var() function and no
// dimension in a relative unit inside a function or block: such a value cannot wait for an
// element or for metrics.
struct TQuickDeclaration {
    std::string_view Name;
    TGlimmetCssTokenList Value;
    int32_t PropertyId = 0;
    bool Important = false;
    bool MayDefer = true;
};

[[nodiscard]] bool ScanQuickDeclarations(std::string_view text, std::vector<TQuickDeclaration>& declarations);
// The same over the contents of a "{}" block of a style sheet, read from start (just after
// the "{") up to the "}" that closes it: the declarations of its children, or false when
// they use anything beyond the subset or the text ends first. end is then just after the
// "}".
[[nodiscard]] bool ScanQuickDeclarationBlock(std::string_view text, size_t start,
                                             std::vector<TQuickDeclaration>& declarations, size_t& end);
// Each declaration read, in order, into the style: the name's id, then the dispatcher.
void AddQuickDeclarations(TGlimmetStyle& style, std::vector<TQuickDeclaration>& declarations,
                          std::string_view baseUrl);
// The same as raw declarations (names lower-cased unless custom), for comparing with the
// general path.
[[nodiscard]] bool ScanSimpleDeclarations(std::string_view text, TGlimmetCssRawDeclarationList& declarations);

}  // namespace quenvail::html
