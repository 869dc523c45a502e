// Style sheets: the rules of a style element's text, each selector reduced to one key.
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Utils.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {


bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The block without any "!important" (any letter case): it has no effect here. One pass over
// the block, copying the stretches between the words.
std::string WithoutImportant(std::string_view block) {
    static constexpr std::string_view kWord = "!important";
    std::string out;
    out.reserve(block.size());
    size_t copied = 0;
    size_t at = block.find('!');
    while (at != std::string_view::npos) {
        if (block.size() - at >= kWord.size() && EqualsLowerAscii(block.substr(at, kWord.size()), kWord)) {
            out.append(block.substr(copied, at - copied));
            copied = at + kWord.size();
            at = block.find('!', copied);
        } else {
            at = block.find('!', at + 1);
        }
    }
    out.append(block.substr(copied));
    return out;
}

// The position just after the "}" that closes the block opening at `open`, or npos when the
// text ends first.
size_t SkipBlock(std::string_view text, size_t open) {
    size_t depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}') {
            if (--depth == 0) return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

void TGlimmetSvgRendererBase::ParseStyleSheet(std::string_view text) {
    constexpr size_t npos = std::string_view::npos;
    std::vector<std::string> selectors;
    size_t pos = 0;
    // Every search starts where the last one stopped and the position moves past what it
    // found, so the sheet is read once.
    while (pos < text.size()) {
        if (IsSvgBlank(text[pos])) {
            ++pos;
            continue;
        }
        if (text.compare(pos, 2, "/*") == 0) {
            const size_t end = text.find("*/", pos + 2);
            if (end == npos) return;
            pos = end + 2;
            continue;
        }
        if (text[pos] == '@') {
            // A statement (@import ...;) ends at its ";", a block at-rule after its block; no
            // rule inside one applies. Without "{" no later rule could apply either.
            const size_t stop = text.find_first_of(";{", pos);
            if (stop == npos) return;
            pos = text[stop] == ';' ? stop + 1 : SkipBlock(text, stop);
            if (pos == npos) return;
            continue;
        }
        const size_t open = text.find('{', pos);
        if (open == npos) return;
        const size_t close = text.find('}', open + 1);
        if (close == npos) return;
        const std::string block = WithoutImportant(text.substr(open + 1, close - open - 1));
        const std::string_view declarations = TrimSvgBlanks(block);
        const std::string_view selectorList = TrimSvgBlanks(text.substr(pos, open - pos));
        pos = close + 1;
        if (declarations.empty()) continue;

        selectors.clear();
        SplitTokens(selectorList, selectors, ",", {}, "\"");
        for (const std::string& selector : selectors) {
            const std::string_view trimmed = TrimSvgBlanks(selector);
            if (!trimmed.empty()) AddStyleRule(trimmed, declarations);
        }
    }
}

void TGlimmetSvgRendererBase::AddStyleRule(std::string_view selector, std::string_view declarations) {
    // No pseudo-classes, pseudo-elements or attribute selectors.
    if (selector.find_first_of(":[") != std::string_view::npos) return;
    // Only the last compound counts: combinators before it are ignored.
    const size_t space = selector.rfind(' ');
    const std::string_view compound = space == std::string_view::npos ? selector : selector.substr(space + 1);
    if (compound.size() > 1 && compound[0] == '#') {
        StyleRules.Add(TGlimmetSvgSelectorKind::Id, compound.substr(1), {}, declarations);
    } else if (compound.size() > 1 && compound[0] == '.') {
        StyleRules.Add(TGlimmetSvgSelectorKind::Class, compound.substr(1), {}, declarations);
    } else if (const size_t dot = compound.find('.', 1); dot != std::string_view::npos) {
        StyleRules.Add(TGlimmetSvgSelectorKind::TagClass, compound.substr(0, dot), compound.substr(dot + 1),
                       declarations);
    } else if (!compound.empty() && IsAsciiLetter(compound[0])) {
        StyleRules.Add(TGlimmetSvgSelectorKind::Tag, compound, {}, declarations);
    }
    // Anything else (*, a lone "#" or ".") can match nothing here.
}

}  // namespace quenvail::html
