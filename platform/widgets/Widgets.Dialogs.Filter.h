#pragma once
// The file dialogs' filter text and file-name rules, apart from the toolkit so that they can
// be checked without a display.
//
// A filter text alternates names and patterns: "Text files|*.txt|CSV|*.csv;*.tsv". Each
// pattern part holds one or more patterns separated by ";"; every pattern must contain "*"
// (a plain file name is a mistake, not a filter). Anything else is refused with an
// EWidgetError saying what is wrong, so a bad translation of a filter shows at once.

#include <string>
#include <string_view>
#include <vector>

namespace quenvail::widgets {

struct TFileFilter {
    std::string Name;
    std::vector<std::string> Patterns;  // as written, spaces around each one removed

    bool operator==(const TFileFilter&) const = default;
};

// Parses a filter text; an empty text gives no filters. Throws EWidgetError.
std::vector<TFileFilter> ParseFileFilter(std::string_view text);

// The extension a filter stands for: ".csv" for a first pattern "*.csv"; empty when the first
// pattern names no single extension ("*", "*.*", "*.t?t", "data*").
std::string FilterExtension(const TFileFilter& filter);

// The pattern with every ASCII letter matching either case ("*.txt" -> "*.[tT][xX][tT]"), so
// "REPORT.TXT" shows under the "*.txt" filter as it would on a case-blind file system.
std::string CaseBlindPattern(std::string_view pattern);

// Whether the last component of a path has an extension: a dot that is neither its first
// nor its last character (".profile" and "report." have none).
bool HasFileExtension(std::string_view fileName);

// The name a save dialog hands back: unchanged when it has an extension or defaultExt is
// empty; otherwise the chosen filter's extension is added, or defaultExt (with or without its
// dot) when no filter is chosen or the chosen one names no single extension. A trailing dot
// is replaced, not doubled.
std::string AddDefaultExtension(std::string_view fileName, std::string_view defaultExt,
                                const TFileFilter* chosenFilter);

}  // namespace quenvail::widgets
