// The XML report.

#include "app/reporting/Reporting.XML.h"

#include "html/base/Glimmet.Utf8.h"

namespace quenvail::app {

namespace {

// XML cannot hold the control characters other than tab, LF and CR, nor U+FFFE and U+FFFF,
// not even as references, and its readers refuse ill-formed UTF-8. Device names come from
// the network: one such character would make the whole file unreadable, so it shows as
// U+FFFD instead.
bool IsXmlCharacter(int32_t codePoint) {
    if (codePoint < 0x20) return codePoint == '\t' || codePoint == '\n' || codePoint == '\r';
    return codePoint != 0xFFFE && codePoint != 0xFFFF;
}

bool HoldsOnlyXmlCharacters(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
    }
    return text.find("\xEF\xBF\xBE") == std::string_view::npos && text.find("\xEF\xBF\xBF") == std::string_view::npos;
}

// The text with every character XML cannot hold as U+FFFD; the text itself when it has none.
std::string_view XmlCharacters(std::string_view text, std::string& storage) {
    std::string repaired;
    const std::string_view valid = html::RepairUtf8(text, repaired);
    if (HoldsOnlyXmlCharacters(valid)) {
        if (valid.data() == text.data()) return text;
        storage = std::move(repaired);
        return storage;
    }
    storage.clear();
    const auto length = static_cast<int64_t>(valid.size());
    for (int64_t pos = 1; pos <= length;) {
        const int32_t codePoint = html::DecodeUtf8(valid, pos);
        html::AppendUtf8(storage, IsXmlCharacter(codePoint) ? codePoint : 0xFFFD);
    }
    return storage;
}

}  // namespace

TXMLWriter::TXMLWriter(rtl::TStream& stream) : TTagStreamWriter(stream) {
    WriteLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    OpenTag("root");
}

void TXMLWriter::AppendEscaped(std::string& out, std::string_view original) const {
    std::string storage;
    const std::string_view text = XmlCharacters(original, storage);
    if (text.find('\r') == std::string_view::npos) return TTagStreamWriter::AppendEscaped(out, text);
    std::string escaped;
    TTagStreamWriter::AppendEscaped(escaped, text);
    AppendReplacing(out, escaped, '\r', "&#13;");
}

TXMLReportWriter::TXMLReportWriter(rtl::TStream& stream) : Writer(std::make_unique<TXMLWriter>(stream)) {}

void TXMLReportWriter::BeginTable(std::string_view id, std::string_view caption) {
    TableDepth = Writer->Depth();
    Writer->OpenTag("table", Writer->IdAttribute(id));
    if (!caption.empty()) Writer->WriteElement("caption", caption);
    Writer->OpenTag("records");
}

}  // namespace quenvail::app
