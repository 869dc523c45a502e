// Sets attributes from fuzz bytes on a fixed element tree and matches selectors parsed from
// fuzz bytes against it; the whole input is also cut by the container's SplitText.
//
// Input: a set-up byte (bits 0-1: quirks mode modulo 3; bits 2-7: the element to hover),
// then lines "<element byte><name>=<value>\n" up to a line that starts with "\n"; the rest
// is the selector list.
// Checks: every flag set holds only the defined bits; a match with pseudo-classes evaluated
// is also a match without; SelectElements answers a subset of the tree in document order
// without repeats; class ids stay sorted. The SplitText pieces are never empty, white-space
// pieces hold only white space and words none, and joined they equal the text as
// DecodeUtf8 reads it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/base/Glimmet.Utf8.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/dom/tests/ElementTreeBuilder.h"
#include "html/dom/tests/RecordingContainer.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace ElementMatchFuzz {

using quenvail::fuzzing::Require;

constexpr std::string_view kDocument =
    "<!DOCTYPE html><html lang=en><body><ul class='a b'><li id=x>1</li> <li class=a>2</li><li></li>"
    "<!-- c --><li lang=en-GB><b>3</b></li></ul><form><fieldset disabled><legend><input></legend>"
    "<legend><button></button></legend><select><option>o</option></select></fieldset></form>"
    "<table><tr><td>a<td class='b c'>b</table><p title=t><span>s</span></p></body></html>";

bool IsSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

void CheckSplitText(std::string_view text) {
    testing::RecordingContainer container;
    std::string joined;
    container.SplitText(text, [&](std::string_view piece, bool isSpace) {
        Require(!piece.empty());
        for (char c : piece) Require(IsSpaceByte(c) == isSpace);
        joined += piece;
    });
    std::string expected;
    for (int64_t pos = 1; pos <= static_cast<int64_t>(text.size());) AppendUtf8(expected, DecodeUtf8(text, pos));
    Require(joined == expected);
}

}  // namespace ElementMatchFuzz

QUENVAIL_FUZZ_TARGET(ElementMatchFuzz) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckSplitText(input);

    testing::ElementTree tree = testing::BuildElementTree(kDocument);
    const auto elements = tree.Elements();
    const uint8_t setup = data[0];
    std::string_view rest = input.substr(1);
    while (!rest.empty() && rest.front() != '\n') {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(1, end > 0 ? end - 1 : 0);
        TGlimmetHtmlTag* element = elements[static_cast<uint8_t>(rest.front()) % elements.size()];
        const size_t equals = std::min(line.find('='), line.size());
        element->SetAttribute(line.substr(0, equals), line.substr(std::min(equals + 1, line.size())));
        Require(std::is_sorted(element->ClassIds().begin(), element->ClassIds().end()));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    if (!rest.empty()) rest.remove_prefix(1);
    elements[(setup >> 2) % elements.size()]->OnMouseOver();

    const auto tokens = ParseCssComponentValues(rest, kCssBuildComponentValues);
    const auto list = ParseSelectorList(tokens, kSelectorForgiving, static_cast<uint8_t>((setup & 3) % 3));
    for (const auto& selector : *list) {
        std::vector<TGlimmetElement*> found;
        tree.root->SelectElements(*selector, found);
        size_t next = 0;
        for (TGlimmetHtmlTag* element : elements) {
            const int32_t evaluated = element->Select(*selector, true);
            const int32_t deferred = element->Select(*selector, false);
            Require((evaluated & ~(kMatchYes | kMatchDynamic | kMatchBefore | kMatchAfter)) == 0);
            Require((deferred & ~(kMatchYes | kMatchDynamic | kMatchBefore | kMatchAfter)) == 0);
            Require(evaluated == 0 || deferred != 0);
            if (evaluated != 0) {
                Require(next < found.size() && found[next] == element);
                ++next;
            }
        }
        Require(next == found.size());
    }
    return 0;
}
