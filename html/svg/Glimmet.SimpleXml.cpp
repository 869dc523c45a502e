#include "html/svg/Glimmet.SimpleXml.h"

#include <vector>

#include "html/base/Glimmet.Utf8.h"
#include "html/svg/Glimmet.SimpleXml.Reader.h"

namespace quenvail::html {

namespace {

using simple_xml::IsXmlSpace;
using simple_xml::TXmlCursor;

std::string_view CutPrefix(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string LowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

bool IsAllSpace(std::string_view text) {
    for (const char c : text)
        if (!IsXmlSpace(static_cast<unsigned char>(c))) return false;
    return true;
}

// An attribute value after "=": a quoted text with references decoded (an unclosed quote runs
// to the end); anything else is an empty value and nothing is consumed.
std::string ReadAttributeValue(TXmlCursor& cursor) {
    cursor.SkipSpace();
    if (cursor.AtEnd()) return {};
    const unsigned char quote = cursor.Peek();
    if (quote != '"' && quote != '\'') return {};
    ++cursor.Pos;
    std::string value = simple_xml::ReadText(cursor, static_cast<char>(quote));
    if (!cursor.AtEnd()) ++cursor.Pos;
    return value;
}

void ReadAttributes(TXmlCursor& cursor, TGlimmetXmlElement& element) {
    while (!cursor.AtEnd()) {
        cursor.SkipSpace();
        if (cursor.AtEnd() || cursor.Peek() == '/' || cursor.Peek() == '>') return;
        const std::string_view rawName = simple_xml::ReadName(cursor);
        if (rawName.empty()) {
            ++cursor.Pos;  // a stray "=" or the like
            continue;
        }
        const std::string_view name = CutPrefix(rawName);
        cursor.SkipSpace();
        if (!cursor.AtEnd() && cursor.Peek() == '=') {
            ++cursor.Pos;
            element.AttrValues.push_back(ReadAttributeValue(cursor));
        } else {
            element.AttrValues.emplace_back(name);  // a bare attribute is its own value
        }
        element.AttrNames.emplace_back(name);
    }
}

// Reads a start tag at "<": the new element (null when there is no "<" or the name is empty,
// the "<" then staying consumed), with empty set for "/" where an attribute would start.
TGlimmetXmlElement* ReadStartTag(TXmlCursor& cursor, bool& empty) {
    empty = false;
    if (cursor.AtEnd() || cursor.Peek() != '<') return nullptr;
    ++cursor.Pos;
    const std::string_view name = simple_xml::ReadName(cursor);
    if (name.empty()) return nullptr;
    auto* element = new TGlimmetXmlElement();
    element->TagName = LowerAscii(CutPrefix(name));
    ReadAttributes(cursor, *element);
    if (!cursor.AtEnd() && cursor.Peek() == '/') {
        ++cursor.Pos;
        empty = true;
    }
    if (!cursor.AtEnd() && cursor.Peek() == '>') ++cursor.Pos;
    return element;
}

void SkipEndTag(TXmlCursor& cursor) {
    cursor.Pos += 2;
    (void)simple_xml::ReadName(cursor);  // not compared: any end tag closes the innermost element
    cursor.SkipPast(">");
}

// Skips the comment, CDATA, processing instruction or declaration at the cursor; false when
// the cursor is on none of them.
bool SkipMarkup(TXmlCursor& cursor) {
    if (cursor.LookingAt("<!--")) {
        cursor.Pos += 4;
        simple_xml::SkipComment(cursor);
    } else if (cursor.LookingAt("<![CDATA[")) {
        cursor.Pos += 9;
        (void)simple_xml::ReadCData(cursor);
    } else if (cursor.LookingAt("<?")) {
        cursor.Pos += 2;
        simple_xml::SkipProcessingInstruction(cursor);
    } else if (cursor.LookingAt("<!")) {
        cursor.Pos += 2;
        simple_xml::SkipDeclaration(cursor);
    } else {
        return false;
    }
    return true;
}

// Skips the content of an element past the depth limit, up to and including its end tag,
// counting the start and end tags inside it.
void SkipContent(TXmlCursor& cursor) {
    int64_t open = 1;
    while (!cursor.AtEnd() && open > 0) {
        if (cursor.Peek() != '<') {
            ++cursor.Pos;
        } else if (cursor.LookingAt("</")) {
            --open;
            cursor.Pos += 2;
            cursor.SkipPast(">");
        } else if (!SkipMarkup(cursor)) {
            ++cursor.Pos;
            if (!simple_xml::SkipStartTagRest(cursor)) ++open;
        }
    }
}

void AppendText(TGlimmetXmlElement& parent, std::string text) {
    auto* node = new TGlimmetXmlNode(kXmlTextNode);
    node->Text = std::move(text);
    parent.AppendChild(node);
}

// Reads the content of the open elements until the root's end tag or the end of the text.
// open holds the elements whose content is being read, innermost last; its size is the depth.
void ReadContent(TXmlCursor& cursor, std::vector<TGlimmetXmlElement*>& open) {
    while (!open.empty() && !cursor.AtEnd()) {
        TGlimmetXmlElement& current = *open.back();
        if (cursor.Peek() != '<') {
            std::string text = simple_xml::ReadText(cursor, '<');
            if (!IsAllSpace(text) || current.TagName == "text" || current.TagName == "tspan")
                AppendText(current, std::move(text));
        } else if (cursor.LookingAt("</")) {
            SkipEndTag(cursor);
            open.pop_back();
        } else if (cursor.LookingAt("<![CDATA[")) {
            cursor.Pos += 9;
            const std::string_view data = simple_xml::ReadCData(cursor);
            if (!data.empty()) AppendText(current, std::string(data));
        } else if (!SkipMarkup(cursor)) {
            bool empty = false;
            TGlimmetXmlElement* child = ReadStartTag(cursor, empty);
            if (child == nullptr) continue;
            current.AppendChild(child);
            if (empty) continue;
            if (static_cast<int>(open.size()) < kSimpleXmlMaxDepth)
                open.push_back(child);
            else
                SkipContent(cursor);
        }
    }
}

}  // namespace

std::unique_ptr<TGlimmetXmlDocument> ParseSimpleXml(std::string_view input) {
    std::string storage;
    TXmlCursor cursor{RepairUtf8(input, storage), 0};
    if (cursor.LookingAt("\xEF\xBB\xBF")) cursor.Pos = 3;
    // Prolog: white space, processing instructions, comments and declarations.
    while (!cursor.AtEnd()) {
        cursor.SkipSpace();
        if (cursor.AtEnd()) break;
        if (cursor.LookingAt("<?")) {
            cursor.Pos += 2;
            simple_xml::SkipProcessingInstruction(cursor);
        } else if (cursor.LookingAt("<!--")) {
            cursor.Pos += 4;
            simple_xml::SkipComment(cursor);
        } else if (cursor.LookingAt("<!")) {
            // CDATA is no exception here: it is skipped as a declaration.
            cursor.Pos += 2;
            simple_xml::SkipDeclaration(cursor);
        } else {
            break;
        }
    }
    if (cursor.AtEnd()) return nullptr;
    bool empty = false;
    TGlimmetXmlElement* root = ReadStartTag(cursor, empty);
    if (root == nullptr) return nullptr;
    auto document = std::make_unique<TGlimmetXmlDocument>();
    document->DocumentElement = root;
    if (!empty) {
        std::vector<TGlimmetXmlElement*> open{root};
        ReadContent(cursor, open);
    }
    return document;
}

}  // namespace quenvail::html
