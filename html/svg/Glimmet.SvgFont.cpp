// The font shorthand and font family values.
#include <string>
#include <string_view>

#include "html/svg/Glimmet.SvgDeclarations.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

bool HoldsSizeUnit(std::string_view word) {
    return word.find("px") != std::string_view::npos || word.find("pt") != std::string_view::npos ||
           word.find("em") != std::string_view::npos;
}

// A size word; a line height after "/" is dropped. Relative sizes scale the current size.
void ReadSizeWord(std::string_view word, TGlimmetSvgState& state) {
    const std::string_view size = word.substr(0, word.find('/'));
    state.FontSize = ParseFontRelativeLength(size, state.FontSize);
}

}  // namespace

void TGlimmetSvgRendererBase::ParseFontShorthand(std::string_view value, TGlimmetSvgState& state) {
    bool sizeRead = false;
    size_t start = 0;
    // Words are cut at spaces only; other blanks stay inside a word.
    while (start < value.size()) {
        if (value[start] == ' ') {
            ++start;
            continue;
        }
        size_t end = value.find(' ', start);
        if (end == std::string_view::npos) end = value.size();
        const std::string_view word = value.substr(start, end - start);

        if (sizeRead) {
            // Everything from the first word after the size is the family list.
            std::string family = ExtractFontFamily(TrimSvgBlanks(value.substr(start)));
            if (!family.empty()) state.FontFamily = std::move(family);
            return;
        }
        if (word == "italic" || word == "oblique") {
            state.Italic = true;
        } else if (word == "small-caps") {
        } else if (word == "bold" || word == "bolder") {
            state.FontWeight = 700;
        } else if (word == "lighter") {
            state.FontWeight = 300;
        } else if (word == "normal") {
            state.Italic = false;
            state.FontWeight = 400;
        } else if (word[0] >= '0' && word[0] <= '9') {
            if (HoldsSizeUnit(word) || word.find('/') != std::string_view::npos) {
                ReadSizeWord(word, state);
                sizeRead = true;
            } else {
                // A bare number is a weight (120% gives 1: its fraction, rounded).
                state.FontWeight = RoundSvgInt32(ParseSvgLength(word));
            }
        } else if (HoldsSizeUnit(word)) {
            ReadSizeWord(word, state);  // such as .9em
            sizeRead = true;
        }
        start = end;
    }
}

std::string TGlimmetSvgRendererBase::ExtractFontFamily(std::string_view value) {
    std::string family;
    family.reserve(value.size());
    for (char c : value)
        if (c != '\'' && c != '"') family += c;
    const size_t comma = family.find(',');
    if (comma == std::string::npos) return family;
    return std::string(TrimSvgBlanks(std::string_view(family).substr(0, comma)));
}

}  // namespace quenvail::html
