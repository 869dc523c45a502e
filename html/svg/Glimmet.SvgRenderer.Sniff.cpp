// Telling an SVG text from other content by its start: what may come before the root
// element is passed over (a byte order mark, blanks, processing instructions, comments and
// declarations with their internal subsets); the first tag must be svg.
#include <algorithm>

#include "html/base/Glimmet.Utils.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"

namespace quenvail::html {

namespace {

constexpr size_t kSniffedBytes = 4096;

// The position just past the end marker at or after p, or the end of the text.
size_t PastMarker(std::string_view text, size_t p, std::string_view marker) {
    const size_t found = text.find(marker, p);
    return found == std::string_view::npos ? text.size() : found + marker.size();
}

// Past the ">" that ends a declaration starting at p ("<!"): quoted strings and comments are
// skipped whole, brackets nest.
size_t PastDeclaration(std::string_view text, size_t p) {
    int64_t brackets = 0;
    while (p < text.size()) {
        const char c = text[p];
        if (c == '"' || c == '\'') {
            const size_t close = text.find(c, p + 1);
            p = close == std::string_view::npos ? text.size() : close + 1;
        } else if (text.substr(p).starts_with("<!--")) {
            p = PastMarker(text, p + 4, "-->");
        } else if (c == '[') {
            ++brackets, ++p;
        } else if (c == ']') {
            brackets = std::max<int64_t>(0, brackets - 1), ++p;
        } else if (c == '>' && brackets == 0) {
            return p + 1;
        } else {
            ++p;
        }
    }
    return p;
}

}  // namespace

bool LooksLikeSvg(std::string_view text) {
    if (text.size() <= 3) return false;
    size_t p = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (p < text.size()) {
        while (p < text.size() && uint8_t(text[p]) <= 32) ++p;
        if (text.size() - p >= 4 && text[p] == '<' && SameTextAscii(text.substr(p + 1, 3), "svg")) return true;
        if (p + 1 >= text.size() || text[p] != '<') return false;
        const std::string_view rest = text.substr(p + 1);
        if (rest.starts_with("?")) {
            p = PastMarker(text, p + 2, "?>");
        } else if (rest.starts_with("!--")) {
            p = PastMarker(text, p + 4, "-->");
        } else if (rest.starts_with("!")) {
            p = PastDeclaration(text, p + 2);
        } else {
            return false;
        }
    }
    return false;
}

bool LooksLikeSvgBuffer(const void* data, int64_t length) {
    if (data == nullptr || length <= 0) return false;
    return LooksLikeSvg({static_cast<const char*>(data), std::min<size_t>(size_t(length), kSniffedBytes)});
}

}  // namespace quenvail::html
