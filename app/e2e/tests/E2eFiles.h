#pragma once
// The files the program writes — the list's File → Save in its five formats and the
// catalog's exports — read back by python's own readers (tests/data/e2e_files.py) and
// checked with xmllint, so that a name that is not escaped, or escaped twice, shows as a
// cell that is not the text the list shows.

#include <string>
#include <vector>

namespace quenvail::app::e2e {

// A saved file as its reader sees it: the rows of cells, or the reader's complaint.
struct SavedTable {
    std::string complaint;  // empty when the reader took the file
    std::vector<std::vector<std::string>> rows;
    // Whether a cell is `text` byte for byte (a whole line for the plain text's rows holds it).
    bool HasCell(const std::string& text) const;
};

// `kind` is one of e2e_files.py's: list-txt, list-csv, list-html, list-xml, list-json,
// catalog-xml, catalog-csv.
SavedTable ReadSaved(const std::string& kind, const std::string& path);
// What xmllint --noout says about the file: empty when it is well-formed.
std::string XmlLintComplaint(const std::string& path);

}  // namespace quenvail::app::e2e
