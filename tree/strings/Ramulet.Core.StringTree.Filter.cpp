// Filtering a string tree by a text its cells contain, without regard to letter case.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "tree/strings/Ramulet.Core.StringTree.h"

namespace quenvail::tree {

namespace {

// The text under Unicode's simple upper-case mapping, code point by code point, the same in
// every locale; ill-formed bytes become U+FFFD.
std::string UpperCaseFolded(const std::string& text) {
    std::string folded;
    folded.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        c = c < 0 ? 0xFFFD : u_toupper(c);
        // A scalar value (surrogates never come out of the decoder) always fits.
        uint8_t encoded[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(encoded, n, c);
        folded.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(n));
    }
    return folded;
}

}  // namespace

void TRamulStringTree::ApplyTextFilter(const std::string& text) {
    InUpdate([&] {
        if (text.empty()) {
            for (PRamulNode node = FirstNode(); node; node = NextNode(node))
                if (node->States.Contains(TRamulNodeState::vsFiltered)) SetNodeFiltered(node, false);
            return;
        }
        const std::string wanted = UpperCaseFolded(text);
        const TColumnIndex lastColumn = std::max<TColumnIndex>(0, Header().Columns().Count() - 1);
        // One variable for the whole walk: a handler that leaves it alone repeats the text
        // of the cell before.
        std::string cellText;
        for (PRamulNode node = FirstNode(); node; node = NextNode(node)) {
            bool matches = false;
            for (TColumnIndex column = 0; column <= lastColumn && !matches; ++column) {
                RaiseGetText(node, column, TRSTTextType::ttNormal, cellText);
                matches = UpperCaseFolded(cellText).find(wanted) != std::string::npos;
            }
            if (!matches) {
                SetNodeFiltered(node, true);
                continue;
            }
            // Parents come before their children in the walk, so an ancestor already shown
            // has every ancestor of its own shown.
            for (PRamulNode n = node; n && !IsRoot(n); n = n->Parent) {
                if (n != node && !n->States.Contains(TRamulNodeState::vsFiltered)) break;
                SetNodeFiltered(n, false);
            }
        }
    });
}

}  // namespace quenvail::tree
