#pragma once
// The text forms the WeasyPrint differentials share with their python oracles: numbers
// rounded to three decimals without trailing zeros, keyword-list items, computed lengths
// and keywords, and tab- or comma-separated fields.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.CssLength.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/css/Glimmet.Style.h"

namespace quenvail::html {

inline std::string NumberText(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3).ptr;
    std::string text(buffer, end);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text == "-0" || text.empty() ? "0" : text;
}

// The item of a ';'-separated keyword list; "?index" outside it.
inline std::string ListItem(std::string_view list, int32_t index) {
    int32_t i = 0;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(';', start), list.size());
        if (i == index) return std::string(list.substr(start, end - start));
        start = end + 1;
        ++i;
    }
    return "?" + std::to_string(index);
}

// A computed length: "auto" for a keyword, "calc" for math, "N%" or a number of pixels.
inline std::string CssLengthText(const TGlimmetCssLength& length) {
    if (length.IsPredefined()) return "auto";
    if (length.IsCalc() || length.IsMath()) return "calc";
    if (length.units == TGlimmetCssUnits::cssUnitsPercentage) return NumberText(length.value) + "%";
    return NumberText(length.value);
}

// The name of a keyword-valued property's computed index.
inline std::string KeywordName(int32_t id, int32_t index) {
    std::string_view list;
    return GetKeywordList(id, list) ? ListItem(list, index) : "?";
}

inline std::vector<std::string> SplitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    return fields;
}

}  // namespace quenvail::html
