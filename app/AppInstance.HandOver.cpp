/*
 * Converts between a parameter list and the line text a later start sends to the first. Nothing is
 * escaped, so an entry comes back whole only if it holds no CR or LF.
 */
#include "app/AppInstance.HandOver.h"

#include <string_view>

#include "html/base/Glimmet.Utf8.h"
#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::app {

std::string BuildHandOver(const std::vector<std::string>& params) {
    std::string text;
    for (const std::string& param : params) {
        text += param;
        text += "\r\n";
    }
    return text;
}

THandOverResult ParseHandOver(std::span<const uint8_t> bytes, std::vector<std::string>& params) {
    // Cleared before the size check, so a refused hand-over leaves no entries behind.
    params.clear();
    if (bytes.size() > kHandOverLimit)
        return THandOverResult(THandOverKind::Limit, "the hand-over is longer than 64 KiB", kHandOverLimit);
    rtl::TByteReader reader(bytes);
    std::string line;
    std::string storage;
    const auto endLine = [&] {
        params.emplace_back(html::RepairUtf8(line, storage));
        line.clear();
    };
    while (reader.Remaining() > 0) {
        const uint8_t byte = reader.U8();
        if (byte == '\r') {
            // An empty line still makes an entry: "a\r\n\r\nb" gives "a", "" and "b".
            endLine();
            // CR LF ends one line, not two.
            if (reader.Remaining() > 0 && reader.Rest()[0] == '\n') reader.Skip(1);
        } else if (byte == '\n') {
            endLine();
        } else {
            line.push_back(static_cast<char>(byte));
        }
    }
    // Only unfinished text counts here: "a\r\n" gives one entry, not a second empty one.
    if (!line.empty()) endLine();
    return reader.Result<THandOverResult>();
}

}  // namespace quenvail::app
