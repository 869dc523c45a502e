/*
 * Scans the pieces of XML text for a parser that picks the function to call from what it has just
 * read. Each function works from cursor.Pos and moves it: the skipping functions and ReadCData end
 * behind their terminator, while ReadName and ReadText stop on the byte that ended them. Input
 * that breaks off is no error; the cursor then rests at the end of the text. ReadName and
 * ReadCData return views into cursor.Text, which must outlive them, whereas ReadText returns its
 * own string because it decodes references.
 */
#include "html/svg/Glimmet.SimpleXml.Reader.h"

#include "html/base/Glimmet.Utf8.h"

namespace quenvail::html::simple_xml {

namespace {

// A reference name is at most this long; longer runs stay literal text.
constexpr int64_t kMaxReferenceName = 33;

int HexDigitValue(unsigned char b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

// The code point of "#..." (decimal, or hexadecimal after "#x"/"#X"); 0 when a byte is no
// digit. Values past the Unicode range are held just above it while accumulating.
int32_t CharacterReferenceValue(std::string_view name) {
    // "#x" without digits is read as decimal, where the "x" is no digit, so it yields 0 and stays
    // literal.
    const bool hex = name.size() >= 3 && (name[1] == 'x' || name[1] == 'X');
    int32_t value = 0;
    for (size_t i = hex ? 2 : 1; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        const int digit = hex ? HexDigitValue(b) : (b >= '0' && b <= '9' ? b - '0' : -1);
        if (digit < 0) return 0;
        value = value * (hex ? 16 : 10) + digit;
        // Keeps the next step within int32_t however many digits follow: 0x110000 * 16 + 15 is
        // about 17.8 million.
        if (value > 0x10FFFF) value = 0x110000;
    }
    // Surrogates are no characters of their own and have no valid UTF-8 form, so "#xD800" becomes
    // the replacement character.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacementCharacter;
    return value;
}

// Appends what the reference name stands for, or the reference itself when it names nothing.
void AppendReference(std::string& out, std::string_view name) {
    if (name == "lt") { out += '<'; return; }
    if (name == "gt") { out += '>'; return; }
    if (name == "amp") { out += '&'; return; }
    if (name == "quot") { out += '"'; return; }
    if (name == "apos") { out += '\''; return; }
    if (name.size() >= 2 && name[0] == '#') {
        const int32_t value = CharacterReferenceValue(name);
        // 0 covers both a malformed number and "#0"; either falls through and is written back as
        // it stood.
        if (value > 0) {
            AppendUtf8(out, value);
            return;
        }
    }
    out += '&';
    out += name;
    out += ';';
}

}  // namespace

void TXmlCursor::SkipPast(std::string_view terminator) {
    const size_t found = Text.find(terminator, static_cast<size_t>(Pos));
    Pos = found == std::string_view::npos ? static_cast<int64_t>(Text.size())
                                          : static_cast<int64_t>(found + terminator.size());
}

// Returns an empty view, without moving, when the cursor already stands on a stop byte or at the
// end; a caller that loops must step on by itself.
std::string_view ReadName(TXmlCursor& cursor) {
    const int64_t start = cursor.Pos;
    while (!cursor.AtEnd()) {
        const unsigned char b = cursor.Peek();
        if (b == '\t' || b == '\n' || b == '\r' || b == ' ' || b == '/' || b == '=' || b == '>') break;
        ++cursor.Pos;
    }
    return cursor.Text.substr(static_cast<size_t>(start), static_cast<size_t>(cursor.Pos - start));
}

void SkipComment(TXmlCursor& cursor) { cursor.SkipPast("-->"); }

void SkipProcessingInstruction(TXmlCursor& cursor) { cursor.SkipPast("?>"); }

void SkipDeclaration(TXmlCursor& cursor) {
    // The declaration's own "<" is already counted. In "<!DOCTYPE a [<!ENTITY b 'c'>]>" the depth
    // goes 1, 2, 1, 0, so the inner ">" does not end it.
    int64_t open = 1;
    while (!cursor.AtEnd()) {
        const unsigned char b = cursor.Peek();
        ++cursor.Pos;
        if (b == '<') {
            ++open;
        } else if (b == '>' && --open == 0) {
            return;
        }
    }
}

// The content is returned raw: "&lt;" inside CDATA stays four characters.
std::string_view ReadCData(TXmlCursor& cursor) {
    const auto start = static_cast<size_t>(cursor.Pos);
    const size_t end = cursor.Text.find("]]>", start);
    if (end == std::string_view::npos) {
        cursor.Pos = static_cast<int64_t>(cursor.Text.size());
        return cursor.Text.substr(start);
    }
    cursor.Pos = static_cast<int64_t>(end + 3);
    return cursor.Text.substr(start, end - start);
}

// Leaves the cursor on the delimiter, which the caller has to consume. Text without "&" takes the
// short path; otherwise plain runs and decoded references are appended in turn.
std::string ReadText(TXmlCursor& cursor, char delimiter) {
    const std::string_view text = cursor.Text;
    const auto size = static_cast<int64_t>(text.size());
    int64_t stop = cursor.Pos;
    while (stop < size && text[static_cast<size_t>(stop)] != delimiter && text[static_cast<size_t>(stop)] != '&') ++stop;
    if (stop >= size || text[static_cast<size_t>(stop)] == delimiter) {
        // No reference: the bytes as they are, copied in one piece.
        std::string plain(text.substr(static_cast<size_t>(cursor.Pos), static_cast<size_t>(stop - cursor.Pos)));
        cursor.Pos = stop;
        return plain;
    }
    std::string out;
    int64_t pos = cursor.Pos;
    while (pos < size && text[static_cast<size_t>(pos)] != delimiter) {
        int64_t runEnd = pos;
        while (runEnd < size && text[static_cast<size_t>(runEnd)] != delimiter && text[static_cast<size_t>(runEnd)] != '&')
            ++runEnd;
        out.append(text.substr(static_cast<size_t>(pos), static_cast<size_t>(runEnd - pos)));
        pos = runEnd;
        if (pos >= size || text[static_cast<size_t>(pos)] != '&') break;
        const int64_t nameStart = pos + 1;
        int64_t nameEnd = nameStart;
        // The limit bounds the search for ";" after a stray "&". A name of exactly 33 bytes still
        // counts if ";" follows it.
        while (nameEnd < size && nameEnd - nameStart < kMaxReferenceName) {
            const auto b = static_cast<unsigned char>(text[static_cast<size_t>(nameEnd)]);
            // Stopping at the delimiter keeps an unfinished reference from running past the end of
            // this text.
            if (b == ';' || b == static_cast<unsigned char>(delimiter) || b == '<' || IsXmlSpace(b)) break;
            ++nameEnd;
        }
        if (nameEnd < size && text[static_cast<size_t>(nameEnd)] == ';') {
            AppendReference(out, text.substr(static_cast<size_t>(nameStart), static_cast<size_t>(nameEnd - nameStart)));
            pos = nameEnd + 1;
        } else {
            // Not a complete reference: a literal "&", and the would-be name is read again as text.
            out += '&';
            // In "a & b" the name is empty, so "&" is written and reading goes on at the space.
            pos = nameStart;
        }
    }
    cursor.Pos = pos;
    return out;
}

// Returns true for a self-closing tag. A ">" inside quotes does not end the tag: the rest
// a="x>y"/> is read to its last byte and gives true.
bool SkipStartTagRest(TXmlCursor& cursor) {
    unsigned char quote = 0;
    unsigned char previous = 0;
    while (!cursor.AtEnd()) {
        const unsigned char b = cursor.Peek();
        ++cursor.Pos;
        if (quote != 0) {
            if (b == quote) quote = 0;
        } else if (b == '"' || b == '\'') {
            quote = b;
        } else if (b == '>') {
            return previous == '/';
        }
        // Quoted bytes are recorded too, but the closing quote overwrites them, so a value ending
        // in "/" does not make the tag look self-closing.
        previous = b;
    }
    return false;
}

}  // namespace quenvail::html::simple_xml
