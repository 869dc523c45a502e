#pragma once
// What every report writer shares: the abstract report writer that the list windows drive,
// and the stream writers beneath the formats — plain UTF-8 text and lines ending in CR LF,
// the byte-order mark of a new file, and the tag writer of the HTML and XML files with its
// stack of open elements and one space of indentation per open element.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::app {

// Misuse of a report or stream writer (a call out of order).
class EReportError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// One table in one format: BeginTable, WriteHeader, per record BeginRecord, one WriteValue
// per column, EndRecord, optionally a summary row the same way, EndTable; then the writer
// is destroyed, which finishes the file.
class TReportWriter {
public:
    virtual ~TReportWriter() = default;
    TReportWriter() = default;
    TReportWriter(const TReportWriter&) = delete;
    TReportWriter& operator=(const TReportWriter&) = delete;

    virtual void BeginTable(std::string_view id, std::string_view caption) = 0;
    virtual void EndTable() = 0;
    virtual void BeginRecord() = 0;
    virtual void EndRecord() = 0;
    virtual void BeginSummary() = 0;
    virtual void EndSummary() = 0;
    virtual void WriteHeader(std::span<const std::string> columns) = 0;
    virtual void WriteValue(std::string_view value) = 0;
    virtual bool IsHumanReadable() const = 0;
    // Writes what the format puts after the table (closing elements and containers). The
    // destructor does it too when it was not done, but swallows a failing write there:
    // callers that must know call Finish first. Later calls write nothing.
    virtual void Finish() {}

    // The number's decimal text, handed to the text overload.
    void WriteValue(int64_t value);
    // Keeps a string literal from choosing the integer overload through its pointer.
    void WriteValue(const char* value) { WriteValue(std::string_view(value)); }
};

// Writes UTF-8 text to a stream it does not own; every text goes to the stream at once, so a
// failing write raises the stream's error to the caller and what was written stays.
class TStreamWriter {
public:
    explicit TStreamWriter(rtl::TStream& stream) : stream_(stream) {}
    virtual ~TStreamWriter() = default;
    TStreamWriter(const TStreamWriter&) = delete;
    TStreamWriter& operator=(const TStreamWriter&) = delete;

    void Write(std::string_view text) { stream_.WriteBuffer(text.data(), text.size()); }
    // The text, then CR LF, in one write.
    void WriteLine(std::string_view text = {});
    void WriteBytes(std::span<const uint8_t> bytes) { stream_.WriteBuffer(bytes); }
    rtl::TStream& Stream() { return stream_; }

private:
    rtl::TStream& stream_;
};

// A stream writer that begins a new file (a stream at position 0) with the UTF-8 mark
// EF BB BF.
class TBOMStreamWriter : public TStreamWriter {
public:
    explicit TBOMStreamWriter(rtl::TStream& stream);
};

// Markup written one element per line, each line indented by one space per element open at
// that moment. Names and attribute texts are written as given; element texts are escaped.
class TTagStreamWriter : public TStreamWriter {
public:
    using TStreamWriter::TStreamWriter;
    // Closes what is still open; a failing write is swallowed here (see CloseAllTags).
    ~TTagStreamWriter() override;

    // "<Name Attributes>" on a line of its own; the element stays open.
    void OpenTag(std::string_view name, std::string_view attributes = {});
    // The same line for an element without content or closing tag.
    void OpenVoidTag(std::string_view name, std::string_view attributes = {});
    // "<Name Attributes>text</Name>" on one line; line breaks inside the text continue it
    // over further lines without indentation.
    void WriteElement(std::string_view name, std::string_view text, std::string_view attributes = {});
    // Closes the innermost open element; with none open raises EReportError.
    void CloseTag();
    void CloseAllTags();
    int32_t Depth() const { return static_cast<int32_t>(openTags_.size()); }

    // Replaces the double quote, "&", the apostrophe, "<" and ">" by their entities; every
    // other byte, those of multi-byte characters too, is copied.
    std::string EscapeText(std::string_view text) const {
        std::string out;
        AppendEscaped(out, text);
        return out;
    }
    // EscapeText's result appended to out.
    virtual void AppendEscaped(std::string& out, std::string_view text) const;
    // The attribute text id="..." with the id escaped; empty for an empty id.
    std::string IdAttribute(std::string_view id) const;

protected:
    // Appends text with every byte c replaced by replacement.
    static void AppendReplacing(std::string& out, std::string_view text, char c, std::string_view replacement);

private:
    // The indentation, "<", the name and the attributes: the start of an opening line.
    void AppendOpening(std::string& line, std::string_view name, std::string_view attributes) const;

    std::vector<std::string> openTags_;
    std::string line_;  // the text of one call, kept to reuse its memory
};

}  // namespace quenvail::app
