#pragma once
// Plain text and formatted messages as HTML, for the HTML views of the windows and for the
// HTML copy of a formatted error. No state: callable from any thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/rtl/Rtl.Format.h"

namespace quenvail::core {

// Replaces "&", "<", ">" and the double quote by their entities; the apostrophe stays.
std::string HtmlEscape(std::string_view s);

// HtmlEscape, then line breaks as "<br>" (CR LF and a lone CR count as one), a tab as four
// spaces, and every pair of spaces as " &nbsp;" so that runs of spaces survive.
std::string TextToHtml(std::string_view s);

// Formats like rtl::Format, with the pattern's literal text and each value passed through
// TextToHtml and every value in "<b>"..."</b>". Each conversion is formatted by rtl::Format
// on its own with an explicit argument index, so the values come out exactly as there and
// a conversion that does not fit its argument raises rtl::EConvertError.
std::string FormatHtmlArgs(std::string_view fmt, const rtl::format::FormatArg* args, size_t count);

template <class... Args>
std::string FormatHtml(std::string_view fmt, const Args&... args) {
    static_assert((rtl::format::FormatArgument<Args> && ...),
                  "FormatHtml takes integers (not bool, not enums), floats, text and pointers");
    if constexpr (sizeof...(Args) == 0) {
        return FormatHtmlArgs(fmt, nullptr, 0);
    } else {
        const rtl::format::FormatArg packed[] = {rtl::format::MakeFormatArg(args)...};
        return FormatHtmlArgs(fmt, packed, sizeof...(Args));
    }
}

}  // namespace quenvail::core
