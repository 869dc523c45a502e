// The catalog's XML and CSV files.

#include "core/catalog/Core.CatalogExport.h"

#include <cstdio>
#include <filesystem>

#include "core/catalog/Core.DeviceList.h"
#include "core/json/XmlJson.Xml.h"
#include "net/addr/NetUtil.h"
#include "platform/os/OSUtil.ShortTime.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::core {

namespace {

// The element at the path's element names below root, made where missing.
TXmlElement& ElementAt(TXmlElement& root, std::initializer_list<std::string_view> names) {
    // Goes down one level for each name and looks before it adds, so exporting to the same file
    // again reuses the elements already there.
    TXmlElement* element = &root;
    for (const std::string_view name : names) {
        TXmlElement* found = nullptr;
        // The search runs to the end, so among children of the same name the last one is used.
        for (const auto& child : element->Children)
            if (child->Name == name) found = child.get();
        if (found == nullptr) {
            // Children are held by pointer, so a growing list moves the pointers and not the
            // elements. References returned earlier, such as the one to Cache, stay valid while
            // items are added.
            element->Children.push_back(std::make_unique<TXmlElement>());
            found = element->Children.back().get();
            found->Name = std::string(name);
        }
        element = found;
    }
    return *element;
}

// Replaces the attribute's value in place, or adds it last.
void SetAttribute(TXmlElement& element, std::string_view name, std::string value) {
    for (auto& attribute : element.Attributes)
        if (attribute.first == name) {
            attribute.second = std::move(value);
            return;
        }
    element.Attributes.emplace_back(std::string(name), std::move(value));
}

std::string ReadWholeFile(const std::string& fileName) {
    rtl::TFileStream in(fileName, rtl::TFileStream::TMode::fmOpenRead);
    std::string bytes(static_cast<size_t>(in.Size()), '\0');
    // An empty file needs no read and gives an empty string.
    if (!bytes.empty()) in.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

void WriteWholeFile(const std::string& fileName, const std::string& bytes) {
    rtl::TFileStream out(fileName, rtl::TFileStream::TMode::fmCreate);
    out.WriteBuffer(bytes.data(), bytes.size());
}

}  // namespace

std::string IsoDateTimeText(rtl::TDateTime value) {
    const rtl::TDateTimeParts p = rtl::DecodeDateTime(value);
    char text[40] = {};
    // The fields are padded to fixed widths because the import reads them by position; 50
    // milliseconds become ".050". A usual value takes 24 characters, and snprintf would cut a
    // longer one to the buffer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second, p.Millisecond);
    return text;
}

void ExportCatalogXml(const std::vector<const TDeviceItem*>& entries, const std::string& fileName) {
    // This bare root is what gets written when there is no file yet.
    TXmlElement root;
    root.Name = "CONFIG";
    std::error_code error;
    // With the error code argument, exists answers false instead of throwing when the path cannot
    // be examined; creating the file at the end then decides.
    if (std::filesystem::exists(fileName, error)) {
        const std::string bytes = ReadWholeFile(fileName);
        TXmlElement existing;
        const auto read =
            ReadXml(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), existing);
        // A file that cannot be parsed is refused rather than replaced, since its other content
        // would be lost. The same holds for a different root element.
        if (!read)
            throw rtl::EReadError(fileName + ": " + read.Text() + " at byte " + std::to_string(read.Offset()));
        if (existing.Name != "CONFIG") throw rtl::EReadError(fileName + ": the root element is not CONFIG");
        root = std::move(existing);
    }
    TXmlElement& cache = ElementAt(root, {"Cache"});
    // The import goes by Count. If an older file had five items and three are written now, Item3
    // and Item4 stay in the file but are not read back.
    SetAttribute(cache, "Count", std::to_string(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const TDeviceItem& entry = *entries[i];
        // Numbering starts at 0, and an item left from an earlier export is updated in place. The
        // temporary name lives until the call ends, and ElementAt copies it.
        TXmlElement& item = ElementAt(cache, {"Item" + std::to_string(i)});
        SetAttribute(item, "Known", entry.Known ? "True" : "False");
        SetAttribute(item, "HWAddr", net::HWAddrToHex(entry.HWAddr));
        SetAttribute(item, "Comment", entry.Info);
        SetAttribute(item, "FirstSeen", IsoDateTimeText(entry.FirstSeen));
        SetAttribute(item, "LastSeen", IsoDateTimeText(entry.LastSeen));
    }
    // The file is opened for writing only once the whole text exists, so a failed read or parse
    // above leaves it untouched.
    WriteWholeFile(fileName, WriteXml(root));
}

std::string CsvCell(std::string_view text) {
    // The test for an empty text comes first because front and back need at least one character.
    const bool edgeSpace = !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' ||
                                             text.back() == '\t');
    if (!edgeSpace && text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string cell = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            cell += "\"\"";
        } else if (c == '\r' || c == '\n') {
            cell += "\r\n";
            // A CR LF pair is one break, so its second character is skipped; otherwise it would be
            // written as two. A lone CR or a lone LF also becomes CR LF.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cell += c;
        }
    }
    return cell + "\"";
}

void ExportCatalogCsv(const std::vector<const TDeviceItem*>& entries, const std::string& fileName,
                      const std::array<std::string, 5>& headings) {
    const auto row = [](const std::array<std::string, 5>& cells) {
        std::string line;
        for (size_t i = 0; i < cells.size(); ++i) line += (i > 0 ? "," : "") + CsvCell(cells[i]);
        return line + "\r\n";
    };
    // Milliseconds are dropped here. The user's format may contain a comma, which does no harm
    // because row passes each cell through CsvCell.
    const auto dateText = [](rtl::TDateTime value) {
        const rtl::TDateTimeParts p = rtl::DecodeDateTime(value);
        return os::FormatLocaleDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
    };
    // Unlike the XML export, this takes nothing from an existing file: the text is built anew and
    // replaces it.
    std::string text = row(headings);
    for (const TDeviceItem* entry : entries)
        text += row({entry->Known ? "True" : "False", net::HWAddrToHex(entry->HWAddr), entry->Info,
                     dateText(entry->FirstSeen), dateText(entry->LastSeen)});
    WriteWholeFile(fileName, text);
}

}  // namespace quenvail::core
