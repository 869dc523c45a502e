#pragma once
// Samples of the widest content of the list columns whose content has a fixed form, for
// TRamulStringTree::SetColumnSampleText: one alternative a line, each measured with the
// list's font, the widest counting. The alternatives cover every digit (and hexadecimal
// letter) and every plural form a language writes, so the width needs no guess about which
// glyph or word is widest in the font and language in force.

#include <string>

#include "net/addr/Core.Formatter.h"
#include "platform/rtl/Rtl.DateTime.h"

namespace quenvail::app {

// A MAC address in the formatter's form, once for each hexadecimal digit repeated twelve
// times ("DD-DD-DD-DD-DD-DD" among them).
[[nodiscard]] std::string MacSampleText(const net::TFormatter& formatter);
// A dotted IPv4 address of three-digit parts, once for each digit.
[[nodiscard]] std::string IPv4SampleText();
// A round-trip time of four digits in milliseconds ("9999 ms", the unit translated), and the
// text of no answer.
[[nodiscard]] std::string PingSampleText();
// The relative dates of the catalog ("Today", "Yesterday", the days and the months ago with
// one and two-digit counts and three-digit months) as of now, translated.
[[nodiscard]] std::string RelativeDateSampleText(rtl::TDateTime now);
// The 24 whole hours in the user's short time format.
[[nodiscard]] std::string HourSampleText();

}  // namespace quenvail::app
