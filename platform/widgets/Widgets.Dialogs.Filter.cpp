/*
 * Turns a filter text into named pattern lists and works out file-name extensions, with string
 * work alone. ParseFileFilter cuts the text into name and pattern parts, then cuts each pattern
 * part again, and throws at the first fault, so a caller gets a whole list or none.
 * AddDefaultExtension completes a name to save: HasFileExtension decides whether anything is
 * added, and FilterExtension supplies the chosen filter's extension from its first pattern.
 */
#include "platform/widgets/Widgets.Dialogs.Filter.h"

#include "platform/rtl/Rtl.Text.h"
#include "platform/widgets/Widgets.Errors.h"

namespace quenvail::widgets {

namespace {

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Empty parts are kept, so the result has one part more than there are separators: "a||b" gives
// three, and an empty text gives one. The views point into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

[[noreturn]] void Refuse(std::string_view text, const std::string& what) {
    throw EWidgetError("Malformed file filter \"" + std::string(text) + "\": " + what);
}

bool IsWildcard(char c) { return c == '*' || c == '?' || c == '[' || c == ']'; }

}  // namespace

std::vector<TFileFilter> ParseFileFilter(std::string_view text) {
    std::vector<TFileFilter> filters;
    if (text.empty()) return filters;
    const std::vector<std::string_view> parts = Split(text, '|');
    // A "|" left at the end counts too: "CSV|*.csv|" has three parts and is refused.
    if (parts.size() % 2 != 0)
        Refuse(text, "it has " + std::to_string(parts.size()) +
                         " parts; names and patterns must come in pairs");
    for (size_t i = 0; i < parts.size(); i += 2) {
        TFileFilter filter;
        filter.Name = std::string(parts[i]);
        // Trimming serves the test alone; the stored name keeps its spaces.
        if (TrimSpaces(filter.Name).empty())
            Refuse(text, "the name of filter " + std::to_string(i / 2 + 1) + " is empty");
        for (std::string_view raw : Split(parts[i + 1], ';')) {
            const std::string_view pattern = TrimSpaces(raw);
            // A ";" at the end, as in "*.csv;", leaves an empty last pattern and ends here.
            if (pattern.empty())
                Refuse(text, "filter \"" + filter.Name + "\" has an empty pattern");
            if (pattern.find('*') == std::string_view::npos)
                Refuse(text, "pattern \"" + std::string(pattern) + "\" of filter \"" +
                                 filter.Name + "\" has no \"*\"");
            filter.Patterns.emplace_back(pattern);
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

std::string FilterExtension(const TFileFilter& filter) {
    if (filter.Patterns.empty()) return {};
    const std::string& first = filter.Patterns.front();
    // The size test comes first, so both index reads stay inside the string; "*.c" is the shortest
    // pattern that passes.
    if (first.size() < 3 || first[0] != '*' || first[1] != '.') return {};
    const std::string_view ext = std::string_view(first).substr(2);
    // A second dot also disqualifies, so "*.tar.gz" gives no extension.
    for (char c : ext)
        if (IsWildcard(c) || c == '.' || c == '/') return {};
    return "." + std::string(ext);
}

std::string CaseBlindPattern(std::string_view pattern) {
    std::string out;
    // A letter grows to four characters, "t" to "[tT]", so this covers the longest result.
    out.reserve(pattern.size() * 4);
    for (char c : pattern) {
        const char lower = rtl::AsciiLower(c), upper = rtl::AsciiUpper(c);
        if (lower == upper) {
            out += c;
        } else {
            out += '[';
            out += lower;
            out += upper;
            out += ']';
        }
    }
    return out;
}

bool HasFileExtension(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    const std::string_view base =
        slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    // Searching the last component alone keeps a dotted folder from counting: "/a.b/c" has no
    // extension.
    const size_t dot = base.rfind('.');
    return dot != std::string_view::npos && dot != 0 && dot + 1 < base.size();
}

std::string AddDefaultExtension(std::string_view fileName, std::string_view defaultExt,
                                const TFileFilter* chosenFilter) {
    std::string name(fileName);
    if (name.empty() || name.back() == '/' || HasFileExtension(name)) return name;
    while (!defaultExt.empty() && defaultExt.front() == '.') defaultExt.remove_prefix(1);
    if (defaultExt.empty()) return name;
    std::string ext = chosenFilter ? FilterExtension(*chosenFilter) : std::string();
    if (ext.empty()) ext = "." + std::string(defaultExt);
    // ext brings its own dot: "report." becomes "report" and then "report.txt".
    if (name.back() == '.') name.pop_back();
    return name + ext;
}

}  // namespace quenvail::widgets
