/*
 * Builds newline-separated candidate texts for measuring column widths. MAC addresses, dates and
 * hours go through the formatters, so their samples follow the form those produce; the IPv4 and
 * ping texts are put together here.
 */
#include "app/GUI.ColumnSamples.h"

#include "app/views/GUI.Common.h"
#include "core/i18n/Core.Common.DeviceText.h"
#include "platform/os/OSUtil.ShortTime.h"

namespace quenvail::app {

namespace {

void AddLine(std::string& lines, const std::string& line) {
    // The break goes before a line, so the text never ends in an empty one.
    if (!lines.empty()) lines += '\n';
    lines += line;
}

}  // namespace

std::string MacSampleText(const net::TFormatter& formatter) {
    std::string lines;
    for (uint8_t digit = 0; digit < 16; ++digit) {
        net::THWAddr mac{};
        // Multiplying by 0x11 puts the digit in both halves of the byte: 13 gives 0xDD.
        mac.Bytes.fill(static_cast<uint8_t>(digit * 0x11));
        AddLine(lines, formatter.FormatMAC(mac));
    }
    return lines;
}

std::string IPv4SampleText() {
    std::string lines;
    for (char digit = '0'; digit <= '9'; ++digit) {
        // A part such as 888 is no valid address part; only its width matters.
        const std::string part(3, digit);
        AddLine(lines, part + "." + part + "." + part + "." + part);
    }
    return lines;
}

std::string PingSampleText() { return "9999 " + TranslateText("ms") + "\n---"; }

std::string RelativeDateSampleText(rtl::TDateTime now) {
    // The average month in days, 365.25 / 12.
    constexpr double kMonth = 30.4375;
    std::string lines;
    for (int days = 0; days <= 30; ++days) AddLine(lines, core::FormatRelativeDate(now - days, now));
    // The extra day carries each sample past its month multiple: one month lies 31.4375 days back,
    // beyond the 30 of the loop above.
    for (int months : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 24, 25, 88, 99, 100, 111, 120})
        AddLine(lines, core::FormatRelativeDate(now - months * kMonth - 1, now));
    return lines;
}

std::string HourSampleText() {
    std::string lines;
    for (int32_t hour = 0; hour < 24; ++hour) AddLine(lines, os::FormatShortTime(hour, 0));
    return lines;
}

}  // namespace quenvail::app
