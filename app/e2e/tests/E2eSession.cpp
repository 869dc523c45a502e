/*
 * Gives the program a private desktop and profile, and lets a test work it from outside through
 * child processes. Actions and questions about the windows go through Atspi or Reader to Tool,
 * which runs them on the desktop; Reader's lines are decoded by ReaderItem into tables, boxes and
 * status texts. The database is reached separately, with the sqlite3 program. PrepareDatabase
 * belongs before the program's start, while Sql may also be used as it runs. Check Available
 * first, since without a desktop the constructor leaves the profile unmade.
 */
#include "app/e2e/tests/E2eSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/catalog/Core.Database.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "tests/desktop/ShownWindow.h"
#include "tests/support/HexText.h"
#include "tests/support/SourcePath.h"

namespace quenvail::app::e2e {

namespace fs = std::filesystem;
using testsupport::ExecResult;

namespace {

testsupport::DesktopOptions WithAccessibility() {
    testsupport::DesktopOptions options;
    options.accessibility = true;
    return options;
}

// Only the DejaVu faces: the same text measures the same on every machine.
std::string FontConfig(const std::string& cache) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
           "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n  <cachedir>" + cache + "</cachedir>\n</fontconfig>\n";
}

// The quoted SQL text of a value.
std::string Quoted(const std::string& text) {
    // SQL writes a quote inside a text as two, so it's becomes 'it''s'. Without the doubling a
    // quote in a value would end the text early and break the statement.
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

// A row too short for the column gives an empty cell, so the result has one cell per row and the
// same index means the same row in two columns. CellOf relies on that. If a heading occurs twice,
// the second column's cells follow the first's.
std::vector<std::string> E2eTable::Column(const std::string& heading) const {
    std::vector<std::string> cells;
    for (size_t c = 0; c < headers.size(); ++c)
        if (headers[c] == heading)
            for (const auto& row : rows) cells.push_back(c < row.size() ? row[c] : std::string());
    return cells;
}

E2eSession::E2eSession() : desktop_(WithAccessibility()) {
    // Nothing below happens without a desktop: tray_ and keyring_ stay null, which HelperPids
    // allows for, and the environment is left alone.
    if (!desktop_.Available()) return;
    for (const char* sub : {"home", "data", "config", "cache", "fontcache"}) fs::create_directories(folder_ / sub);
    std::ofstream(folder_ / "fonts.conf") << FontConfig(folder_ / "fontcache");
    const std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", folder_ / "home"},
        {"XDG_DATA_HOME", folder_ / "data"},
        {"XDG_CONFIG_HOME", folder_ / "config"},
        {"XDG_CACHE_HOME", folder_ / "cache"},
        {"GDK_BACKEND", "x11"},
        {"LANG", "en_US.UTF-8"},
        {"LOCPATH", QUENVAIL_E2E_LOCALES},
        {"FONTCONFIG_FILE", folder_ / "fonts.conf"},
        // The toolkit's and the desktop libraries' caches are still held at exit.
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
    // Each variable is held by an object in env_, so the settings last as long as the session.
    // They are made before the tray and the keyring start, so that those helpers come under the
    // private folders too.
    for (const auto& [name, value] : env) env_.push_back(std::make_unique<testsupport::ScopedEnv>(name, value));
    // LC_ALL would win over the LANG set above, so it must have no value here.
    env_.push_back(std::make_unique<testsupport::ScopedEnv>("LC_ALL", std::nullopt));
    tray_ = std::make_unique<testsupport::Background>(
        std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                 "32", "--SetDockType", "true", "--expand", "false"},
        folder_ / "trayer.log");
    keyring_ = std::make_unique<testsupport::Background>(
        std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--components=secrets"},
        folder_ / "keyring.log");
}

E2eSession::~E2eSession() {
    // By their PIDs, before the desktop they sit on goes.
    keyring_.reset();
    tray_.reset();
}

// Ask while the session lives: the fixture keeps these PIDs to check, once the session has gone,
// that both helpers went with it.
std::vector<pid_t> E2eSession::HelperPids() const {
    std::vector<pid_t> pids;
    for (const auto* helper : {tray_.get(), keyring_.get()})
        if (helper != nullptr) pids.push_back(helper->Pid());
    return pids;
}

std::string E2eSession::DatabaseFile() const { return folder_ / "data/quenvail/Quenvail.DB"; }

void E2eSession::PrepareDatabase(const std::vector<std::pair<std::string, std::string>>& config,
                                 const std::vector<std::pair<std::string, std::string>>& partialRules) {
    // The folder must exist before the database file can be made. The database object on the next
    // line lives only within its braces, so it has let go of the file before sqlite3 writes to it.
    fs::create_directories(fs::path(DatabaseFile()).parent_path());
    { core::TDatabase tables(DatabaseFile()); }
    // All rows go in as one transaction. With -bail sqlite3 stops at the first error and never
    // reaches COMMIT, so a bad row leaves none of the others behind.
    std::string sql = "BEGIN;";
    for (const auto& [name, value] : config)
        sql += "INSERT OR REPLACE INTO CONFIG (NAME, VALUE) VALUES (" + Quoted(name) + ", " + Quoted(value) + ");";
    for (const auto& [prefix, comment] : partialRules)
        sql += "INSERT INTO PARTIAL (HWADDR, INFO) VALUES (" + Quoted(prefix) + ", " + Quoted(comment) + ");";
    Sql(sql + "COMMIT;");
}

// An error marks the test as failed but does not stop it, and whatever sqlite3 printed is still
// returned. The timeout is in milliseconds, so a lock is waited for up to ten seconds.
std::string E2eSession::Sql(const std::string& sql) const {
    // The running program may be writing: sqlite3 waits for its lock instead of failing.
    const ExecResult result =
        testsupport::RunProcess({core::testing::kSqliteCli, "-bail", "-cmd", ".timeout 10000", DatabaseFile(), sql});
    EXPECT_TRUE(result.Ok()) << sql << ": " << result.Describe();
    return result.out;
}

// Every command on the desktop ends up here. A failure is recorded with EXPECT, so the caller goes
// on with whatever output there is, and may then build an empty table or box from it.
ExecResult E2eSession::Tool(const std::vector<std::string>& argv) {
    const ExecResult run = desktop_.Run(argv, std::chrono::seconds(90));
    EXPECT_TRUE(run.Ok()) << run.Describe();
    return run;
}

std::string E2eSession::WindowNamedQuenvail(bool large) {
    // The two ranges leave a gap on purpose: a message box 300 pixels wide is neither the main
    // window (600 or more) nor the icon (99 or less).
    return large ? testsupport::ShownWindowByWidth(desktop_, "Quenvail", 600)
                 : testsupport::ShownWindowByWidth(desktop_, "Quenvail", 0, 99);
}

std::string E2eSession::Atspi(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {testsupport::kPython3, testsupport::SourcePath("platform/widgets/tests/atspi_driver.py"),
                                     "quenvail"};
    argv.insert(argv.end(), words.begin(), words.end());
    return Tool(argv).out;
}

std::vector<std::string> E2eSession::Reader(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {testsupport::kPython3, testsupport::SourcePath("app/e2e/tests/data/e2e_reader.py"), "quenvail"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<std::string> lines;
    std::istringstream out(Tool(argv).out);
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
}

// The texts are in hex so that spaces and line breaks inside them do not split the line. The "="
// before each, dropped by substr(1), keeps an empty text as a word of its own: "row =4142 =" gives
// "row" with "AB" and "".
std::pair<std::string, std::vector<std::string>> ReaderItem(const std::string& line) {
    std::istringstream words(line);
    std::string name, word;
    words >> name;
    std::vector<std::string> texts;
    while (words >> word) texts.push_back(testsupport::BytesFromHex(word.substr(1)));
    return {name, texts};
}

namespace {

// Rows keep the order in which they were printed. A later title or headers line replaces an
// earlier one, and lines of other names are passed over.
E2eTable TableOf(const std::vector<std::string>& lines) {
    E2eTable table;
    for (const std::string& line : lines) {
        auto [name, texts] = ReaderItem(line);
        if (name == "title" && !texts.empty()) table.title = texts[0];
        if (name == "headers") table.headers = texts;
        if (name == "row") table.rows.push_back(texts);
    }
    return table;
}

}  // namespace

E2eTable E2eSession::List(size_t rows) { return TableOf(Reader({"list", std::to_string(rows)})); }

E2eTable E2eSession::Popup() { return TableOf(Reader({"popup"})); }

std::pair<std::string, std::vector<std::string>> E2eSession::Box(const std::string& wanted) {
    // Stays an empty pair when the reader prints no box line.
    std::pair<std::string, std::vector<std::string>> box;
    for (const std::string& line : Reader({"box", wanted})) {
        auto [name, texts] = ReaderItem(line);
        if (name == "box" && !texts.empty()) box.first = texts[0];
        if (name == "buttons") box.second = texts;
    }
    return box;
}

// The driver prints the element's box as four numbers, and the click goes to its middle: "100 40
// 80 20" gives 100 + 80 / 2 = 140 and 40 + 20 / 2 = 50.
void E2eSession::PointerClick(const std::string& role, const std::string& name) {
    std::istringstream box(Atspi({"box", role, name}));
    int x = 0, y = 0, width = 0, height = 0;
    box >> x >> y >> width >> height;
    Tool({"xdotool", "mousemove", std::to_string(x + width / 2), std::to_string(y + height / 2), "click", "1"});
}

void E2eSession::Select(const std::string& heading, const std::string& text) {
    // The printed lines are not needed: if the script ends with an error, Tool has already marked
    // the test as failed.
    Reader({"select", heading, text});
}

std::array<int, 4> E2eSession::CellBox(const std::string& heading, const std::string& text,
                                       const std::string& column) {
    std::array<int, 4> box{};
    for (const std::string& line : Reader({"cell", heading, text, column})) {
        auto [name, texts] = ReaderItem(line);
        if (name != "box" || texts.empty()) continue;
        // The four numbers arrive as one decoded text, such as "10 20 30 40", and are split here.
        // Without a box line the result stays all zeros.
        std::istringstream numbers(texts[0]);
        numbers >> box[0] >> box[1] >> box[2] >> box[3];
    }
    return box;
}

void E2eSession::Choose(const std::string& name, int filter) { Reader({"choose", name, std::to_string(filter)}); }

// The wanted texts are passed to the script as separate words. The first status line it prints is
// returned, or an empty string if there is none.
std::string E2eSession::Status(const std::vector<std::string>& wanted) {
    std::vector<std::string> words = {"status"};
    words.insert(words.end(), wanted.begin(), wanted.end());
    for (const std::string& line : Reader(words)) {
        auto [name, texts] = ReaderItem(line);
        if (name == "status" && !texts.empty()) return texts[0];
    }
    return {};
}

}  // namespace quenvail::app::e2e
