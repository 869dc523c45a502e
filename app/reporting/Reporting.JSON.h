#pragma once
// The JSON report: a root object with the array "tables", each table an object with its id,
// caption and "records", one object per record whose members are named after the columns.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/reporting/Reporting.Names.h"

namespace quenvail::app {

enum class TContainerType : uint8_t { ctObject = 0, ctArray = 1 };

struct TContainer {
    bool IsFirst = true;  // nothing written into it yet
    TContainerType ContainerType = TContainerType::ctObject;
};

// Writes JSON text as it goes, each item on a line of its own indented by one space per
// open container, lines ending in CR LF. Arrays hold objects only; values are members of
// objects. A call out of that order raises EReportError and writes nothing.
class TJsonWriter : public TStreamWriter {
public:
    using TStreamWriter::TStreamWriter;
    // Closes what is still open; a failing write is swallowed here (see EndAll).
    ~TJsonWriter() override;

    // An empty name: the object or array has none (the root, an array's element).
    void BeginObject(std::string_view name = {});
    void BeginArray(std::string_view name = {});
    void EndContainer();
    void EndAll();
    // A member of the open object. The value goes bare as a number only when it is an
    // integer in its one decimal form within 64 bits ("-7", "0", "42"); "0042", "-0",
    // "+1" and "7.5" stay strings, so that what is read back is the text written.
    void WriteMember(std::string_view name, std::string_view value);
    int32_t Depth() const { return static_cast<int32_t>(Containers.size()); }

    // True for the texts WriteMember writes as numbers.
    static bool IsCanonicalInteger(std::string_view text);
    // The text as a JSON string: quoted, with the double quote, the backslash and every
    // control character below U+0020 escaped.
    static void AppendQuoted(std::string& out, std::string_view text);

private:
    // The separator before an item of the open container, then the indentation.
    void StartItem(std::string& line);
    void BeginContainer(std::string_view name, TContainerType type);

    std::vector<TContainer> Containers;
    std::string line_;  // the text of one call, kept to reuse its memory
};

class TJSONReportWriter : public TNamedColumnsReportWriter {
public:
    // Opens the root object and its array "tables".
    explicit TJSONReportWriter(rtl::TStream& stream);

    // An object with the id and the caption when given, and the array "records".
    void BeginTable(std::string_view id, std::string_view caption) override;
    // Closes "tables" and the root object; the file ends with "}" and no line break.
    void Finish() override { Writer->EndAll(); }

protected:
    int32_t Depth() const override { return Writer->Depth(); }
    void OpenRecord() override { Writer->BeginObject(); }
    void OpenSummary() override { Writer->BeginObject("summary"); }
    void Close() override { Writer->EndContainer(); }
    void WriteNamed(std::string_view name, std::string_view value) override { Writer->WriteMember(name, value); }

private:
    std::unique_ptr<TJsonWriter> Writer;
};

}  // namespace quenvail::app
