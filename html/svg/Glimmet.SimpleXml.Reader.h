#pragma once
// The byte-level pieces of the simple XML reader: a cursor over the repaired text and the
// lexical steps (names, comments, processing instructions, declarations, CDATA, text with
// references). The tree building in Glimmet.SimpleXml.cpp drives them.

#include <cstdint>
#include <string>
#include <string_view>

namespace quenvail::html::simple_xml {

// Whitespace for this reader is every byte from 0x00 to 0x20.
inline bool IsXmlSpace(unsigned char b) { return b <= 0x20; }

struct TXmlCursor {
    std::string_view Text;
    int64_t Pos = 0;  // 0-based index of the next byte

    [[nodiscard]] bool AtEnd() const { return Pos >= static_cast<int64_t>(Text.size()); }
    [[nodiscard]] unsigned char Peek() const { return static_cast<unsigned char>(Text[static_cast<size_t>(Pos)]); }
    [[nodiscard]] bool LookingAt(std::string_view literal) const {
        return Text.substr(static_cast<size_t>(Pos)).starts_with(literal);
    }
    void SkipSpace() {
        while (!AtEnd() && IsXmlSpace(Peek())) ++Pos;
    }
    // Moves past the next occurrence of terminator, or to the end without one.
    void SkipPast(std::string_view terminator);
};

// The run up to the end or the first TAB, LF, CR, space, "/", "=" or ">"; may be empty.
std::string_view ReadName(TXmlCursor& cursor);
// Each of these starts after its opening bytes have been consumed.
void SkipComment(TXmlCursor& cursor);
void SkipProcessingInstruction(TXmlCursor& cursor);
// Counts "<" and ">" (quotes ignored), so a bracketed internal subset is skipped whole.
void SkipDeclaration(TXmlCursor& cursor);
std::string_view ReadCData(TXmlCursor& cursor);
// Text up to delimiter (not consumed) or the end, with entity and character references
// decoded; line ends and tabs are kept as they are.
std::string ReadText(TXmlCursor& cursor, char delimiter);
// Skips a start tag's remaining bytes up to the first ">" outside quotes; true when the tag
// was self-closing ("/" right before the ">"). The ">" is consumed.
bool SkipStartTagRest(TXmlCursor& cursor);

}  // namespace quenvail::html::simple_xml
