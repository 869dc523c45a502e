/*
 * Hands saved files to outside programs and turns their answers into values a test can compare. A
 * reader that fails does not fail the test here; its description comes back as the complaint.
 */
#include "app/e2e/tests/E2eFiles.h"

#include <sstream>

#include "app/e2e/tests/E2eSession.h"
#include "tests/netns/Process.h"

namespace quenvail::app::e2e {

bool SavedTable::HasCell(const std::string& text) const {
    // The row's size decides, not the file's kind: "b" is held by the row {"a b"}, but not by {"a
    // b", "c"}.
    for (const auto& row : rows)
        for (const std::string& cell : row)
            if (row.size() == 1 ? cell.find(text) != std::string::npos : cell == text) return true;
    return false;
}

SavedTable ReadSaved(const std::string& kind, const std::string& path) {
    const testsupport::ExecResult run = testsupport::RunProcess(
        {testsupport::kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/app/e2e/tests/data/e2e_files.py", kind, path});
    SavedTable table;
    if (!run.Ok()) {
        table.complaint = run.Describe();
        return table;
    }
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        auto [name, cells] = ReaderItem(line);
        if (name == "row") table.rows.push_back(cells);
    }
    return table;
}

std::string XmlLintComplaint(const std::string& path) {
    const testsupport::ExecResult run = testsupport::RunProcess({"xmllint", "--noout", path});
    return run.Ok() ? std::string() : run.Describe();
}

}  // namespace quenvail::app::e2e
