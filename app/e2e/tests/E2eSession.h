#pragma once
// The desktop and the profile of the end-to-end tests: a private desktop with accessibility
// (tests/desktop/DesktopSession), a tray (trayer) and a keyring (gnome-keyring-daemon)
// started here and stopped by their PIDs, and for the program a private HOME and XDG
// folders, the X11 backend, US English compiled into the build tree and a font
// configuration that knows only DejaVu. The environment holds for the session's life, so
// the program started in a lab host takes it.
//
// The program's windows are read through the accessibility bus (E2eReader lines: every
// text whole, as the list shows it) and driven by atspi_driver.py and xdotool; screenshots
// land in the desktop tests' folder.

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/desktop/BackgroundProgram.h"
#include "tests/desktop/DesktopSession.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::app::e2e {

// A table as the accessibility bus reads it.
struct E2eTable {
    std::string title;  // the window's, for a pop-up
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    // The cells of one column by its heading (empty when there is no such column).
    std::vector<std::string> Column(const std::string& heading) const;
};

// One line of the python readers: "name =HEX =HEX ..." as the name and its texts.
std::pair<std::string, std::vector<std::string>> ReaderItem(const std::string& line);

class E2eSession {
public:
    E2eSession();
    ~E2eSession();
    E2eSession(const E2eSession&) = delete;
    E2eSession& operator=(const E2eSession&) = delete;

    bool Available() const { return desktop_.Available(); }
    const std::string& SkipReason() const { return desktop_.SkipReason(); }
    testsupport::DesktopSession& Desktop() { return desktop_; }

    std::string DatabaseFile() const;
    // Makes the empty database (its tables, no settings, no devices) and writes the given
    // CONFIG keys and partial-MAC rules with the sqlite3 program, as a user's file would
    // hold them before the start.
    void PrepareDatabase(const std::vector<std::pair<std::string, std::string>>& config,
                         const std::vector<std::pair<std::string, std::string>>& partialRules);
    // sqlite3's answer on the program's database (waiting while the running program writes).
    std::string Sql(const std::string& sql) const;
    // A file in the session's folder.
    std::string Path(const std::string& name) const { return folder_ / name; }

    // atspi_driver.py on the program; fails the test with the driver's reason.
    std::string Atspi(const std::vector<std::string>& words);
    // The main window's list once it has `rows` rows.
    E2eTable List(size_t rows);
    // The shown alert pop-up's list and title.
    E2eTable Popup();
    // The text of the shown message box that holds `wanted`, and its buttons' names.
    std::pair<std::string, std::vector<std::string>> Box(const std::string& wanted);
    // The status line once it holds every wanted text.
    std::string Status(const std::vector<std::string>& wanted);
    // The X window id of the shown main window, or empty. The notification icon, the alert
    // pop-up and the message boxes have the same title; the main window is the one at least
    // 600 pixels wide, the icon the one under 100.
    std::string MainWindow() { return WindowNamedQuenvail(true); }
    // The notification icon's window in the tray, or empty.
    std::string TrayIcon() { return WindowNamedQuenvail(false); }
    // A click of the pointer in the middle of the first shown element of the role and name
    // (atspi_driver.py's names): a dialog it opens runs outside any call of the bus.
    void PointerClick(const std::string& role, const std::string& name);
    // Selects the main list's row whose cell under `heading` is `text`.
    void Select(const std::string& heading, const std::string& text);
    // The screen box (x, y, width, height) of the cell under `column` in that row.
    std::array<int, 4> CellBox(const std::string& heading, const std::string& text, const std::string& column);
    // Answers the shown file chooser: its filter number `filter` (from 1), then `name` — a
    // save chooser's file in the program's working folder, an open chooser's path whose
    // folder is among the chooser's places; returns once the chooser has gone.
    void Choose(const std::string& name, int filter);
    // The screenshot's file, kept as an artefact (empty when none could be taken).
    std::string Screenshot(const std::string& name) { return desktop_.Screenshot("e2e_" + name); }

    std::vector<pid_t> HelperPids() const;

private:
    std::string WindowNamedQuenvail(bool large);
    std::vector<std::string> Reader(const std::vector<std::string>& words);
    testsupport::ExecResult Tool(const std::vector<std::string>& argv);

    testsupport::DesktopSession desktop_;
    testsupport::TempFolder folder_{"qv-e2e"};
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env_;
    std::unique_ptr<testsupport::Background> tray_;
    std::unique_ptr<testsupport::Background> keyring_;
};

}  // namespace quenvail::app::e2e
