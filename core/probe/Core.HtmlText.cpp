// Plain text and formatted messages as HTML.

#include "core/probe/Core.HtmlText.h"

#include <algorithm>

namespace quenvail::core {
namespace {

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(s, pos, hit - pos);
        out.append(to);
    }
    out.append(s, pos);
    s = std::move(out);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The letters that end a conversion, in either case.
bool IsConversionLetter(char c) {
    switch (c | 0x20) {
    case 'd': case 'u': case 'x': case 'e': case 'f':
    case 'g': case 'n': case 'm': case 'p': case 's':
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string HtmlEscape(std::string_view s) {
    std::string out(s);
    // The ampersand first, so the entities the later passes insert are not escaped again.
    ReplaceAll(out, "&", "&amp;");
    ReplaceAll(out, "<", "&lt;");
    ReplaceAll(out, ">", "&gt;");
    ReplaceAll(out, "\"", "&quot;");
    return out;
}

std::string TextToHtml(std::string_view s) {
    std::string out = HtmlEscape(s);
    ReplaceAll(out, "\r\n", "\n");
    ReplaceAll(out, "\r", "\n");
    ReplaceAll(out, "\t", "    ");
    ReplaceAll(out, "  ", " &nbsp;");
    ReplaceAll(out, "\n", "<br>");
    return out;
}

std::string FormatHtmlArgs(std::string_view fmt, const rtl::format::FormatArg* args, size_t count) {
    std::string result;
    std::string pending;  // literal text not yet emitted
    size_t argIndex = 0;
    size_t pos = 0;
    while (pos < fmt.size()) {
        if (fmt[pos] != '%') {
            pending += fmt[pos++];
            continue;
        }
        if (pos + 1 < fmt.size() && fmt[pos + 1] == '%') {
            pending += '%';
            pos += 2;
            continue;
        }
        // Digits followed by ":" are an explicit index; otherwise they are a width and
        // stay part of the conversion.
        size_t bodyStart = pos + 1;
        size_t digitsEnd = bodyStart;
        while (digitsEnd < fmt.size() && IsDigit(fmt[digitsEnd])) ++digitsEnd;
        if (digitsEnd > bodyStart && digitsEnd < fmt.size() && fmt[digitsEnd] == ':') {
            argIndex = 0;
            for (size_t i = bodyStart; i < digitsEnd; ++i) {
                // Beyond the formatter's own limit the index is out of range anyway; saturate
                // instead of overflowing so that the formatter reports it.
                argIndex = std::min<size_t>(argIndex * 10 + static_cast<size_t>(fmt[i] - '0'), size_t{1} << 24);
            }
            bodyStart = digitsEnd + 1;
        }
        size_t bodyEnd = bodyStart;
        while (bodyEnd < fmt.size() && !IsConversionLetter(fmt[bodyEnd])) ++bodyEnd;
        if (bodyEnd < fmt.size()) ++bodyEnd;  // the letter ends the conversion
        const std::string_view body = fmt.substr(bodyStart, bodyEnd - bodyStart);

        const std::string conversion = "%" + std::to_string(argIndex) + ":" + std::string(body);
        const std::string value = rtl::format::FormatArgs(conversion, args, count);
        result += TextToHtml(pending);
        result += "<b>";
        result += TextToHtml(value);
        result += "</b>";
        pending.clear();
        // A "*" takes its own argument; the next conversion without an index goes on after
        // those and after the value, as the formatter itself would.
        argIndex += static_cast<size_t>(std::count(conversion.begin(), conversion.end(), '*')) + 1;
        pos = bodyEnd;
    }
    result += TextToHtml(pending);
    return result;
}

}  // namespace quenvail::core
