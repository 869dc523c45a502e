// The tree's demo driven as a user would, on a private desktop: xdotool clicks, drags,
// types and turns the wheel, and every step is read back through the accessibility bus
// (the table's rows, focus, first row in view and selection) with a screenshot kept. The
// demo, idle after the steps, is measured by its CPU time over 2 s.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/desktop/BackgroundProgram.h"
#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/desktop/DesktopSession.h"
#include "tests/desktop/IdleCpu.h"
#include "tests/desktop/SpareKeys.h"
#include "tests/netns/NetnsLab.h"
#include "tests/netns/Process.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail::testsupport;
using namespace std::chrono_literals;

constexpr const char* kDemo = QUENVAIL_TREE_DEMO;
constexpr const char* kTitle = "Quenvail tree demo";
constexpr auto kPatience = DemoDesktopFixture::kPatience;

std::string DriverScript() { return std::string(QUENVAIL_SOURCE_DIR) + "/platform/widgets/tests/atspi_driver.py"; }

// What the driver's "table" command reads.
struct TableView {
    int rows = -1, columns = -1, focus = -1, top = -1;
    std::string selected;  // "2,3,4"
    std::string headers;   // "Name|Address|..."
    std::string focusedName;
};

TableView ParseTable(const std::string& text) {
    TableView view;
    std::istringstream in(text);
    std::string first;
    std::getline(in, first);
    std::istringstream fields(first);
    for (std::string field; fields >> field;) {
        const auto eq = field.find('=');
        const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
        if (key == "rows") view.rows = std::stoi(value);
        if (key == "columns") view.columns = std::stoi(value);
        if (key == "focus") view.focus = std::stoi(value);
        if (key == "top") view.top = std::stoi(value);
        if (key == "selected") view.selected = value;
    }
    std::getline(in, view.headers);
    std::string cells;
    std::getline(in, cells);
    view.focusedName = cells.substr(0, cells.find('|'));
    return view;
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int CenterX() const { return x + width / 2; }
    int CenterY() const { return y + height / 2; }
};

int CountLines(const std::string& output, const std::string& line) {
    return CountDemoLines(output, [&](const std::string& l) { return l == line; });
}

// The accessibility driver kept running beside the test (one python start, not one per
// question): commands go through a named pipe, answers come back on its output.
class AtspiServer {
public:
    explicit AtspiServer(const std::string& fifo) : fifo_(fifo) {
        if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + fifo);
        driver_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{kPython3, DriverScript(), "tree-demo", "serve", fifo});
        ready_ = driver_->ReadLine(20s) == "serving";
        // The pipe opens for writing once the driver has it open for reading.
        if (ready_)
            ready_ = NetnsLab::WaitUntil([&] { return (fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                                         kPatience);
        if (ready_) ::fcntl(fd_, F_SETFL, 0);
    }
    ~AtspiServer() {
        if (fd_ >= 0) ::close(fd_);
        driver_.reset();
        ::unlink(fifo_.c_str());
    }
    bool Ready() const { return ready_; }

    // The answer's lines; a failed command fails the test.
    std::string Ask(const std::vector<std::string>& words) {
        std::string line;
        for (const auto& word : words) line += (line.empty() ? "" : "\t") + word;
        line += "\n";
        if (!ready_ || ::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            ADD_FAILURE() << "the driver is not running";
            return {};
        }
        std::string answer;
        for (std::string got = driver_->ReadLine(20s); got != "."; got = driver_->ReadLine(20s)) {
            if (got.empty()) {  // no answer in time, or the driver ended
                ADD_FAILURE() << "no answer to " << line;
                break;
            }
            if (got.starts_with("error: ")) ADD_FAILURE() << line << got;
            answer += (answer.empty() ? "" : "\n") + got;
        }
        return answer;
    }

private:
    std::string fifo_;
    std::unique_ptr<BackgroundProcess> driver_;
    int fd_ = -1;
    bool ready_ = false;
};

class TreeDemoDesktopTest : public DemoDesktopFixture {
protected:
    std::string Driver(const std::vector<std::string>& args) { return server_->Ask(args); }
    TableView Table() { return ParseTable(Driver({"table", "tree_table", "Devices"})); }
    // Polls the table until it shows what the test waits for (the reader's view follows the
    // demo's events asynchronously); the last view either way.
    TableView TableWhen(const std::function<bool(const TableView&)>& wanted) {
        TableView view;
        NetnsLab::WaitUntil([&] { return wanted(view = Table()); }, kPatience);
        return view;
    }
    Box Cell(int row, int column) {
        const std::string text = Driver({"cell", "tree_table", "Devices", std::to_string(row), std::to_string(column)});
        std::istringstream in(text.substr(text.rfind('|') + 1));
        Box box;
        in >> box.x >> box.y >> box.width >> box.height;
        return box;
    }
    void MoveTo(int x, int y) { Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}); }
    void Click(int x, int y, const std::string& button = "1", int repeat = 1) {
        Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
              std::to_string(repeat), "--delay", "40", button});
    }
    // A drag with the left button: pressed at the first point, moved through the others
    // (the last one held unless release), the modifier held throughout. Each step is an
    // xdotool run of its own, so the toolkit sees every move instead of merging them.
    void Drag(const std::vector<std::pair<int, int>>& points, bool release = true, const std::string& modifier = {}) {
        const auto at = [](const std::pair<int, int>& p) {
            return std::vector<std::string>{std::to_string(p.first), std::to_string(p.second)};
        };
        std::vector<std::string> press = {"xdotool"};
        if (!modifier.empty()) press.insert(press.end(), {"keydown", modifier});
        press.push_back("mousemove");
        for (const auto& word : at(points[0])) press.push_back(word);
        press.insert(press.end(), {"mousedown", "1"});
        Tool(press);
        for (size_t i = 1; i < points.size(); ++i) {
            std::vector<std::string> move = {"xdotool", "mousemove"};
            for (const auto& word : at(points[i])) move.push_back(word);
            Tool(move);
        }
        if (release) Tool({"xdotool", "mouseup", "1"});
        if (!modifier.empty()) Tool({"xdotool", "keyup", modifier});
    }
    Box ShownBox(const std::string& role) {
        std::istringstream in(Driver({"box", role, "*"}));
        Box box;
        in >> box.x >> box.y >> box.width >> box.height;
        return box;
    }
    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "20"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        Tool(argv);
    }
    static bool WaitForLine(Background& demo, const std::string& line, int count = 1) {
        return WaitForOutput(demo, [&](const std::string& out) { return CountLines(out, line) >= count; });
    }
    // Waits for the demo's window, activates it and starts the driver against it.
    std::string StartDemo(Background& demo, const TempFolder& folder) {
        const std::string window = WaitForShownWindow("^" + std::string(kTitle) + "$");
        EXPECT_TRUE(WaitForLine(demo, "ready")) << demo.Output();
        Tool({"xdotool", "windowactivate", "--sync", window});
        server_ = std::make_unique<AtspiServer>(folder / "driver.fifo");
        EXPECT_TRUE(server_->Ready());
        return window;
    }
    void TearDown() override { server_.reset(); }

    std::unique_ptr<AtspiServer> server_;
};

TEST_F(TreeDemoDesktopTest, DrivenAsAUserThenIdle) {
    TempFolder folder("qv-tree-demo");
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    // The Cyrillic and Greek letters typed below have keys of their own, as on a keyboard
    // with those layouts. The search's pause is short to keep the test quick.
    MapCharactersOntoSpareKeys(Session(), U"КамΣταθ");
    Background demo({kDemo, "--search-timeout", "500"}, folder / "demo.log");
    StartDemo(demo, folder);
    session_->Screenshot("tree-demo-01-started");

    TableView view = TableWhen([](const TableView& v) { return v.rows > 0; });
    EXPECT_EQ(view.rows, 10000);
    EXPECT_EQ(view.columns, 7);
    EXPECT_EQ(view.headers, "Name|Address|Vendor|Type|Port|Seen|Note");
    EXPECT_EQ(view.top, 0);

    // A click on a row's text selects it.
    const Box abacus = Cell(2, 0);
    ASSERT_GT(abacus.height, 0);
    Click(abacus.x + 60, abacus.CenterY());
    view = TableWhen([](const TableView& v) { return v.focus == 2; });
    EXPECT_EQ(view.selected, "2");
    EXPECT_EQ(view.focusedName, "Abacus 2");

    // The expand button toggles its node without selecting it: the 9 ports show below it,
    // and the selected device moves down by them.
    const Box router = Cell(0, 0);
    const int buttonX = router.x + 9;
    Click(buttonX, router.CenterY());
    view = TableWhen([](const TableView& v) { return v.rows == 10009; });
    EXPECT_EQ(view.focus, 11);
    EXPECT_EQ(view.selected, "11");
    // The indentation left of a port's text (its parent's button column) selects nothing;
    // as every click beside the texts with multiple selection, it clears the selection.
    const Box port = Cell(1, 0);
    Click(buttonX, port.CenterY());
    view = TableWhen([](const TableView& v) { return v.selected.empty(); });
    EXPECT_EQ(view.selected, "");
    EXPECT_EQ(view.rows, 10009);
    // A double click on the button toggles twice, never three times: expanded again.
    Click(buttonX, router.CenterY(), "1", 2);
    EXPECT_TRUE(WaitForLine(demo, "expanded Router 0", 2)) << demo.Output();
    view = TableWhen([](const TableView& v) { return v.rows == 10009; });
    EXPECT_EQ(CountLines(demo.Output(), "collapsed Router 0"), 1) << demo.Output();
    EXPECT_EQ(CountLines(demo.Output(), "expanded Router 0"), 2) << demo.Output();
    EXPECT_EQ(view.selected, "");
    // A double click on a row's text selects it and toggles nothing without toToggleOnDblClick.
    const Box printer = Cell(10, 0);
    Click(printer.x + 40, printer.CenterY(), "1", 2);
    view = TableWhen([](const TableView& v) { return v.focus == 10; });
    EXPECT_EQ(view.focusedName, "Printer 1");
    EXPECT_EQ(view.rows, 10009);
    EXPECT_EQ(CountLines(demo.Output(), "expanded Printer 1"), 0) << demo.Output();
    session_->Screenshot("tree-demo-02-expanded");

    // Shift+Down x3 extends from the anchor, Shift+Up takes one back, Down ends the range.
    Click(router.x + 60, router.CenterY());
    TableWhen([](const TableView& v) { return v.focus == 0; });
    Keys({"shift+Down", "shift+Down", "shift+Down"});
    view = TableWhen([](const TableView& v) { return v.focus == 3; });
    EXPECT_EQ(view.selected, "0,1,2,3");
    Keys({"shift+Up"});
    view = TableWhen([](const TableView& v) { return v.focus == 2; });
    EXPECT_EQ(view.selected, "0,1,2");
    Keys({"Down"});
    view = TableWhen([](const TableView& v) { return v.focus == 3; });
    EXPECT_EQ(view.selected, "3");

    // Left on a port reaches its device, Left there collapses, Right expands, Right enters
    // the first port.
    Keys({"Left"});
    view = TableWhen([](const TableView& v) { return v.focus == 0; });
    Keys({"Left"});
    view = TableWhen([](const TableView& v) { return v.rows == 10000; });
    EXPECT_EQ(view.focus, 0);
    Keys({"Right"});
    view = TableWhen([](const TableView& v) { return v.rows == 10009; });
    Keys({"Right"});
    view = TableWhen([](const TableView& v) { return v.focus == 1; });
    EXPECT_EQ(view.focusedName, "Port 0.1");

    // Page Down moves the focus by a page of rows and scrolls; Ctrl+Home scrolls back to
    // the top without moving the focus.
    Keys({"Next"});
    view = TableWhen([](const TableView& v) { return v.top > 0; });
    const int paged = view.focus;
    EXPECT_GT(paged, 15);
    EXPECT_GT(Cell(paged, 0).height, 0) << "the focused row is in view";
    Keys({"ctrl+Home"});
    view = TableWhen([](const TableView& v) { return v.top == 0; });
    EXPECT_EQ(view.focus, paged);
    session_->Screenshot("tree-demo-03-keys");

    // Incremental search from the focused row (letter case counts): "Ab" typed quickly
    // finds "Abacus 2"; after the pause, "B" starts anew; "A" twice moves on from the first
    // device starting with it to the next; Cyrillic and Greek names are found by typing them.
    const auto search = [&](const std::string& text, const std::string& expected) {
        const int ends = CountLines(demo.Output(), "search end");
        Tool({"xdotool", "type", "--delay", "30", text});
        const TableView found = TableWhen([&](const TableView& v) { return v.focusedName == expected; });
        EXPECT_EQ(found.focusedName, expected) << "typed " << text;
        EXPECT_TRUE(WaitForLine(demo, "search end", ends + 1)) << demo.Output();
    };
    Keys({"Home"});
    TableWhen([](const TableView& v) { return v.focus == 0; });
    search("Ab", "Abacus 2");
    search("B", "Bridge 4");
    search("AA", "Access point 13");
    search("Кам", "Камера 15");
    search("Σταθ", "Σταθμός 16");
    // Backspace in a running search takes the last letter off and searches back: "Ab" finds
    // "Abacus 22", then "A" alone, searched upwards from there, finds "Access point 13".
    {
        const int ends = CountLines(demo.Output(), "search end");
        Keys({"shift+a", "b", "BackSpace"});  // one xdotool run, well inside the pause
        view = TableWhen([](const TableView& v) { return v.focusedName == "Access point 13"; });
        EXPECT_EQ(view.focusedName, "Access point 13");
        EXPECT_EQ(CountLines(demo.Output(), "focus Abacus 22"), 1) << demo.Output();
        EXPECT_TRUE(WaitForLine(demo, "search end", ends + 1)) << demo.Output();
        EXPECT_EQ(CountLines(demo.Output(), "search end"), ends + 1) << "one search: " << demo.Output();
    }
    session_->Screenshot("tree-demo-04-search");

    // A right click shows the node's menu without moving the focus (no right-click
    // selection); its item acts on the focused node.
    Keys({"ctrl+Home"});
    view = TableWhen([](const TableView& v) { return v.top == 0; });
    const std::string focusedBefore = view.focusedName;
    const Box seventh = Cell(7, 0);
    Click(seventh.x + 40, seventh.CenterY(), "3");
    EXPECT_TRUE(WaitForLine(demo, "popup " + focusedBefore + " selected=1")) << demo.Output();
    Driver({"click", "menu_item", "Open"});
    EXPECT_TRUE(WaitForLine(demo, "menu open " + focusedBefore)) << demo.Output();
    EXPECT_EQ(Table().focusedName, focusedBefore);

    // A band drawn from the empty space right of row 5's text up over row 3 selects three
    // rows while it runs, drops one on the way back, and with Ctrl toggles what it covers.
    const Box row3 = Cell(3, 0), row4 = Cell(4, 0), row5 = Cell(5, 0), row6 = Cell(6, 0);
    const int emptyX = row5.x + 170, textX = row5.x + 40;
    Drag({{emptyX, row5.CenterY()}, {emptyX - 20, row5.CenterY() - 4}, {textX, row3.CenterY()}}, false);
    view = TableWhen([](const TableView& v) { return v.selected == "3,4,5"; });
    EXPECT_EQ(view.selected, "3,4,5");
    Tool({"xdotool", "mousemove", std::to_string(textX), std::to_string(row4.CenterY())});
    view = TableWhen([](const TableView& v) { return v.selected == "4,5"; });
    EXPECT_EQ(view.selected, "4,5");
    Tool({"xdotool", "mouseup", "1"});
    Drag({{emptyX, row6.CenterY()}, {emptyX - 20, row6.CenterY() - 4}, {textX, row4.CenterY()}}, true, "ctrl");
    view = TableWhen([](const TableView& v) { return v.selected == "6"; });
    EXPECT_EQ(view.selected, "6");
    session_->Screenshot("tree-demo-05-band");

    // A wheel notch scrolls three rows.
    const Box middle = Cell(5, 2);
    Tool({"xdotool", "mousemove", std::to_string(middle.CenterX()), std::to_string(middle.CenterY()), "click", "5"});
    view = TableWhen([](const TableView& v) { return v.top != 0; });
    EXPECT_EQ(view.top, 3);

    // Dragging the vertical bar's thumb half way down shows the middle of the list.
    const Box bar = ShownBox("scroll_bar");
    ASSERT_GT(bar.height, 100);
    Drag({{bar.CenterX(), bar.y + 8}, {bar.CenterX(), bar.y + 20}, {bar.CenterX(), bar.y + bar.height / 2}});
    view = TableWhen([](const TableView& v) { return v.top > 3000; });
    EXPECT_GT(view.top, 3000);
    EXPECT_LT(view.top, 7000);
    session_->Screenshot("tree-demo-06-thumb");

    // The header: dragging the first column's right edge widens it, a click on "Vendor"
    // sorts by it, dragging "Type" onto "Name" puts it first.
    const Box name = Cell(-1, 0);
    const int edgeX = name.x + name.width - 1, releaseX = edgeX + 50;
    Drag({{edgeX, name.CenterY()}, {edgeX + 10, name.CenterY()}, {releaseX, name.CenterY()}});
    // The edge follows the pointer.
    EXPECT_TRUE(NetnsLab::WaitUntil([&] { return Cell(-1, 0).width == releaseX - name.x; }, kPatience))
        << Cell(-1, 0).width << " after " << name.width;
    const Box vendor = Cell(-1, 2);
    Click(vendor.CenterX(), vendor.CenterY());
    EXPECT_TRUE(WaitForLine(demo, "sorted 2")) << demo.Output();
    Keys({"ctrl+Home"});
    TableWhen([](const TableView& v) { return v.top == 0; });
    EXPECT_TRUE(Driver({"cell", "tree_table", "Devices", "0", "2"}).starts_with("Acme|"));
    EXPECT_TRUE(Driver({"cell", "tree_table", "Devices", "9999", "2"}).starts_with("Umbrella|"));
    const Box type = Cell(-1, 3), first = Cell(-1, 0);
    Drag({{type.CenterX(), type.CenterY()}, {type.CenterX() - 20, type.CenterY()},
          {first.x + 60, first.CenterY()}, {first.x + 10, first.CenterY()}});
    view = TableWhen([](const TableView& v) { return v.headers.starts_with("Type|"); });
    EXPECT_EQ(view.headers, "Type|Name|Address|Vendor|Port|Seen|Note");
    session_->Screenshot("tree-demo-07-header");

    // Leaving the control reports the hot node, then none.
    Tool({"xdotool", "mousemove", "0", "0"});
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            const auto lines = DemoLines(demo.Output());
            const auto hot = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return l.starts_with("hot "); });
            return hot != lines.rend() && hot->ends_with("-> nil");
        },
        kPatience))
        << demo.Output();

    // Idle after all that (no search, band, auto-scroll or drag left running), the demo
    // uses less than 2 % of a core: its CPU time over a 2 s window of wall time (the lowest
    // of three, so that the repaint after the last step is not counted).
    const double share = QuietestIdleWindow(demo.Pid(), 0.02, 3, [] {
        const auto start = std::chrono::steady_clock::now();
        NetnsLab::WaitUntil([&] { return std::chrono::steady_clock::now() - start >= 2s; }, 3s);
    }).share;
    EXPECT_LT(share, 0.02) << share * 100 << " % of a core";
}

// With toToggleOnDblClick a double click on a row toggles it; with toRightClickSelect a
// right click selects the row before its menu shows. With check boxes, a box pressed and
// released over another node changes nothing, pressed and released on itself it toggles.
// In a window narrower than the columns, Shift with the wheel scrolls sideways; in a
// client area of 100 px, Page Down moves the focus by the 5 rows of 18 px it holds.
TEST_F(TreeDemoDesktopTest, DoubleClickTogglesAndRightClickSelectsWithTheirOptions) {
    TempFolder folder("qv-tree-options");
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    Background demo({kDemo, "--toggle-on-dblclick", "--right-click-select", "--width", "480", "--checks"},
                    folder / "demo.log");
    const std::string window = StartDemo(demo, folder);
    TableView view = TableWhen([](const TableView& v) { return v.rows > 0; });
    // The texts start right of the check boxes.
    const Box abacus = Cell(2, 0);
    Click(abacus.x + 60, abacus.CenterY(), "1", 2);
    view = TableWhen([](const TableView& v) { return v.rows == 10009; });
    EXPECT_EQ(view.rows, 10009);
    EXPECT_EQ(view.focus, 2);
    // Elsewhere on the text, so that the toolkit does not count these presses on with the last.
    Click(abacus.x + 70, abacus.CenterY(), "1", 2);
    view = TableWhen([](const TableView& v) { return v.rows == 10000; });
    EXPECT_EQ(view.rows, 10000);

    const Box access = Cell(3, 0);
    Click(access.x + 60, access.CenterY(), "3");
    EXPECT_TRUE(WaitForLine(demo, "popup Access point 3 selected=1")) << demo.Output();
    view = TableWhen([](const TableView& v) { return v.focus == 3; });
    EXPECT_EQ(view.selected, "3");
    session_->Screenshot("tree-demo-08-right-click-select");
    Keys({"Escape"});

    // The check box (indentation 18 px and margin 4 px to its left) pressed on "Bridge 4",
    // the pointer taken down to "Σταθμός 6" and released there: nothing is checked. Then a
    // click on the box (apart from the first press, so not a double click) checks it once.
    const auto check = [&](int row) { return Driver({"check", "tree_table", "Devices", std::to_string(row), "0"}); };
    const auto checkedLines = [&] {
        return CountDemoLines(demo.Output(), [](const std::string& l) { return l.starts_with("checked "); });
    };
    EXPECT_EQ(check(4), "unchecked");
    const Box bridge = Cell(4, 0), station = Cell(6, 0);
    Drag({{bridge.x + 25, bridge.CenterY()}, {bridge.x + 25, bridge.CenterY() + 10}, {bridge.x + 25, station.CenterY()}});
    Click(bridge.x + 34, bridge.CenterY());
    EXPECT_TRUE(WaitForLine(demo, "checked Bridge 4 csCheckedNormal")) << demo.Output();
    EXPECT_EQ(checkedLines(), 1) << demo.Output();
    EXPECT_EQ(check(4), "checked");
    EXPECT_EQ(check(6), "unchecked");
    EXPECT_EQ(Driver({"check", "tree_table", "Devices", "4", "1"}), "none") << "the box is in the name column";
    session_->Screenshot("tree-demo-09-checks");

    const Box name = Cell(-1, 0);
    Tool({"xdotool", "mousemove", std::to_string(access.x + 40), std::to_string(access.CenterY()), "keydown", "shift",
          "click", "5", "keyup", "shift"});
    EXPECT_TRUE(NetnsLab::WaitUntil([&] { return Cell(-1, 0).x < name.x; }, kPatience))
        << "the header stayed at " << name.x;
    EXPECT_EQ(Table().top, 0) << "sideways only";
    session_->Screenshot("tree-demo-10-sideways");

    // The window made as high as a client area of 100 px below the header needs (the
    // control's box read back; the horizontal bar is outside it).
    const auto clientHeight = [&] {
        std::istringstream in(Driver({"box", "tree_table", "Devices"}));
        Box area;
        in >> area.x >> area.y >> area.width >> area.height;
        return area.height - Cell(-1, 0).height;
    };
    std::istringstream geometry(Tool({"xdotool", "getwindowgeometry", "--shell", window}));
    int windowHeight = 0;
    for (std::string line; std::getline(geometry, line);)
        if (line.starts_with("HEIGHT=")) windowHeight = std::stoi(line.substr(7));
    ASSERT_GT(windowHeight, 0);
    Tool({"xdotool", "windowsize", "--sync", window, "480", std::to_string(windowHeight - (clientHeight() - 100))});
    EXPECT_TRUE(NetnsLab::WaitUntil([&] { return clientHeight() == 100; }, kPatience)) << clientHeight();
    view = Table();
    ASSERT_GE(view.focus, 0);
    EXPECT_EQ(Cell(view.focus, 0).height, 18);
    const int before = view.focus;
    Keys({"Next"});
    view = TableWhen([&](const TableView& v) { return v.focus != before; });
    EXPECT_EQ(view.focus, before + 5);
    session_->Screenshot("tree-demo-11-page-down");
}

// A hint the demo reported: its text and the pop-up's screen box.
struct ShownHint {
    std::string text;
    Box box;
};

std::vector<ShownHint> ShownHints(const std::string& output) {
    std::vector<ShownHint> hints;
    for (const std::string& line : DemoLines(output)) {
        if (!line.starts_with("hint \"")) continue;
        const auto close = line.find("\" at ");
        ShownHint hint{line.substr(6, close - 6), {}};
        char sep = 0;
        std::istringstream in(line.substr(close + 5));
        std::string size;
        in >> hint.box.x >> sep >> hint.box.y >> size >> hint.box.width >> sep >> hint.box.height;
        hints.push_back(hint);
    }
    return hints;
}

// Where the window system has the hint pop-up, and whether it is on the screen.
struct PopupState {
    int x = -1, y = -1;
    bool viewable = false;
};

class TreeHintDesktopTest : public TreeDemoDesktopTest {
protected:
    PopupState Popup() {
        PopupState state;
        std::istringstream in(Tool({"xwininfo", "-name", "tree hint"}));
        for (std::string line; std::getline(in, line);) {
            if (line.find("Absolute upper-left X:") != std::string::npos) state.x = std::stoi(line.substr(line.find(':') + 1));
            if (line.find("Absolute upper-left Y:") != std::string::npos) state.y = std::stoi(line.substr(line.find(':') + 1));
            if (line.find("Map State:") != std::string::npos) state.viewable = line.find("IsViewable") != std::string::npos;
        }
        return state;
    }
    static int Count(Background& demo, const std::string& prefix) {
        return CountDemoLines(demo.Output(), [&](const std::string& l) { return l.starts_with(prefix); });
    }
    static bool WaitForCount(Background& demo, const std::string& prefix, int count) {
        return WaitForOutput(demo, [&](const std::string&) { return Count(demo, prefix) >= count; });
    }
};

// The lists' tooltips: resting on a note cut off by its column shows the whole note in a
// pop-up of its own exactly at the cell's text, above the cell, where the window system has
// it too; moving within the cell asks nothing new; a note that fits shows nothing, and
// leaving the cell takes the pop-up away.
TEST_F(TreeHintDesktopTest, TooltipOverACutOffCellOnly) {
    TempFolder folder("qv-tree-hints");
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    Background demo({kDemo, "--hint-pause", "150"}, folder / "demo.log");
    StartDemo(demo, folder);
    TableWhen([](const TableView& v) { return v.rows > 0; });

    const Box fits = Cell(0, 6), cut = Cell(1, 6);
    MoveTo(fits.x + 10, fits.CenterY());
    EXPECT_TRUE(WaitForCount(demo, "hint none", 1)) << demo.Output();

    MoveTo(cut.x + 20, cut.CenterY());
    ASSERT_TRUE(WaitForCount(demo, "hint \"", 1)) << demo.Output();
    const ShownHint hint = ShownHints(demo.Output()).at(0);
    EXPECT_EQ(hint.text, "watched since the first scan of the day");
    // The note's text starts the margin into its cell; the pop-up starts at the cell's text
    // box, on the row's top, and is wider than the cell.
    EXPECT_GE(hint.box.x, cut.x);
    EXPECT_LT(hint.box.x, cut.x + 8);
    EXPECT_EQ(hint.box.y, cut.y);
    EXPECT_GT(hint.box.width, cut.width);
    EXPECT_TRUE(NetnsLab::WaitUntil([&] { return Popup().viewable; }, kPatience))
        << demo.Output();
    const PopupState shown = Popup();
    EXPECT_EQ(shown.x, hint.box.x);
    EXPECT_EQ(shown.y, hint.box.y);
    session_->Screenshot("tree-demo-12-tooltip");

    // Within the cell nothing is asked; back on the fitting note the question comes again
    // (and shows nothing), and the pop-up is gone.
    MoveTo(cut.x + 30, cut.CenterY() + 2);
    MoveTo(fits.x + 12, fits.CenterY());
    EXPECT_TRUE(WaitForCount(demo, "hint none", 2)) << demo.Output();
    EXPECT_EQ(Count(demo, "hint \""), 1) << demo.Output();
    EXPECT_FALSE(Popup().viewable);
}

// No tooltip while a rubber band runs: pressed below the three rows and dragged onto the
// cut-off note, the rest there asks and is refused; released, away and back, the note's
// tooltip shows.
TEST_F(TreeHintDesktopTest, NoTooltipDuringARubberBand) {
    TempFolder folder("qv-tree-hint-band");
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    Background demo({kDemo, "--hint-pause", "150", "--devices", "3"}, folder / "demo.log");
    StartDemo(demo, folder);
    TableWhen([](const TableView& v) { return v.rows == 3; });
    const Box cut = Cell(1, 6), last = Cell(2, 6);
    const int below = last.y + last.height + 40;
    // One move after the press: a busy machine can leave a pause between two moves, and a
    // rest refused anywhere else while the band runs would keep the note from being asked.
    Drag({{cut.x + 20, below}, {cut.x + 20, cut.CenterY()}}, false);
    const std::string onNote = "hint none at " + std::to_string(cut.x + 20) + "," + std::to_string(cut.CenterY());
    EXPECT_TRUE(WaitForCount(demo, onNote, 1)) << demo.Output();
    session_->Screenshot("tree-demo-13-band-no-tooltip");
    Tool({"xdotool", "mouseup", "1"});
    MoveTo(cut.x + 20, below);
    MoveTo(cut.x + 24, cut.CenterY());
    EXPECT_TRUE(WaitForCount(demo, "hint \"watched since", 1)) << demo.Output();
    EXPECT_EQ(Count(demo, "hint \""), 1) << demo.Output();
}

// Node hints: below the row they belong to, at least 2 pixels under it; over the empty
// space below the rows the control's own hint, its part before "|".
TEST_F(TreeHintDesktopTest, NodeHintBelowItsRowAndTheControlsHintBelowTheRows) {
    TempFolder folder("qv-tree-node-hints");
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    Background demo({kDemo, "--hint-pause", "150", "--devices", "3", "--hint-mode", "hint-and-default"},
                    folder / "demo.log");
    StartDemo(demo, folder);
    TableWhen([](const TableView& v) { return v.rows == 3; });
    const Box router = Cell(0, 0), last = Cell(2, 0);
    MoveTo(router.x + 40, router.CenterY());
    ASSERT_TRUE(WaitForCount(demo, "hint \"", 1)) << demo.Output();
    ShownHint hint = ShownHints(demo.Output()).back();
    EXPECT_EQ(hint.text, "About Router 0");
    EXPECT_GE(hint.box.y, router.y + router.height + 2);
    EXPECT_TRUE(NetnsLab::WaitUntil([&] { return Popup().viewable; }, kPatience));
    session_->Screenshot("tree-demo-14-node-hint");

    MoveTo(last.x + 40, last.y + last.height + 40);
    ASSERT_TRUE(WaitForCount(demo, "hint \"", 2)) << demo.Output();
    hint = ShownHints(demo.Output()).back();
    EXPECT_EQ(hint.text, "Devices on the network");
    session_->Screenshot("tree-demo-15-control-hint");
}

// Tri-state check boxes through the widget's own paths: a click on a device's box checks
// its nine ports with it; Space on one port unchecks it and leaves the device mixed, as
// assistive technology reads it.
TEST_F(TreeDemoDesktopTest, TriStateChecksByMouseAndSpace) {
    TempFolder folder("qv-tree-tristate");
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    Background demo({kDemo, "--checks", "--devices", "3"}, folder / "demo.log");
    StartDemo(demo, folder);
    TableWhen([](const TableView& v) { return v.rows == 3; });
    const auto check = [&](int row) { return Driver({"check", "tree_table", "Devices", std::to_string(row), "0"}); };

    const Box router = Cell(0, 0);
    Click(router.x + 60, router.CenterY());
    TableWhen([](const TableView& v) { return v.focus == 0; });
    Keys({"Right"});
    EXPECT_EQ(TableWhen([](const TableView& v) { return v.rows == 12; }).rows, 12);

    Click(router.x + 34, router.CenterY());
    EXPECT_TRUE(WaitForLine(demo, "checked Router 0 csCheckedNormal")) << demo.Output();
    EXPECT_TRUE(WaitForLine(demo, "checked Port 0.9 csCheckedNormal")) << demo.Output();
    EXPECT_EQ(check(1), "checked");
    EXPECT_EQ(check(9), "checked");
    EXPECT_EQ(check(10), "unchecked") << "the next device keeps its box";
    session_->Screenshot("tree-demo-16-device-checked");

    Keys({"Down", "space"});
    EXPECT_TRUE(WaitForLine(demo, "checked Port 0.1 csUncheckedNormal")) << demo.Output();
    EXPECT_TRUE(WaitForLine(demo, "checked Router 0 csMixedNormal")) << demo.Output();
    EXPECT_EQ(check(0), "mixed");
    EXPECT_EQ(check(1), "unchecked");
    EXPECT_EQ(check(2), "checked");
    session_->Screenshot("tree-demo-17-device-mixed");
}

// A device dragged onto the folders beside it with xdotool: over the upper half of a
// folder's row beside its text a drop would land above it, over the lower half below it,
// over its text on it, under the rows nowhere; resting on a closed folder opens it after the
// expand delay; the drop goes to the folder the drag was last over, OnDragOver having run
// twice for every message; and the devices' press ends with the drag.
TEST_F(TreeDemoDesktopTest, DragFromTheDevicesOntoTheFolders) {
    TempFolder folder("qv-tree-drag");
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    Background demo({kDemo, "--drag", "--devices", "5", "--expand-delay", "300", "--width", "900"},
                    folder / "demo.log");
    StartDemo(demo, folder);
    TableWhen([](const TableView& v) { return v.rows == 5; });
    const auto folderCell = [&](int row) {
        const std::string text = Driver({"cell", "tree_table", "Folders", std::to_string(row), "0"});
        std::istringstream in(text.substr(text.rfind('|') + 1));
        Box box;
        in >> box.x >> box.y >> box.width >> box.height;
        return box;
    };
    const Box router = Cell(0, 0), f1 = folderCell(1);
    ASSERT_GT(f1.height, 0);
    // Beside a folder's text (the texts are short), and on it.
    const int beside = f1.x + 200, onText = f1.x + 40;
    const auto at = [](int x, int y) { return std::pair<int, int>{x, y}; };
    Drag({at(router.x + 40, router.CenterY()), at(router.x + 60, router.CenterY() + 20),
          at(beside, f1.y + 3)},
         false);
    EXPECT_TRUE(WaitForLine(demo, "over Folders Folder 1 dmAbove")) << demo.Output();
    MoveTo(beside, f1.y + f1.height - 3);
    EXPECT_TRUE(WaitForLine(demo, "over Folders Folder 1 dmBelow")) << demo.Output();
    MoveTo(onText, f1.CenterY());
    EXPECT_TRUE(WaitForLine(demo, "over Folders Folder 1 dmOnNode")) << demo.Output();
    EXPECT_TRUE(WaitForLine(demo, "expanded Folder 1")) << "resting opens the folder: " << demo.Output();
    session_->Screenshot("tree-demo-18-drag-over-folder");
    // Folder 1 opened: its three items pushed the later folders down (Folder 4 is row 7);
    // below them, nowhere.
    const Box last = folderCell(7);
    MoveTo(onText, last.y + last.height + 60);
    EXPECT_TRUE(WaitForLine(demo, "over Folders nil dmNowhere")) << demo.Output();
    const Box f3now = folderCell(6);
    MoveTo(onText, f3now.CenterY());
    EXPECT_TRUE(WaitForLine(demo, "over Folders Folder 3 dmOnNode")) << demo.Output();
    Tool({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(WaitForOutput(demo, [](const std::string& out) {
        return CountDemoLines(out, [](const std::string& l) { return l.starts_with("drop Folders Folder 3 dmOnNode"); }) == 1;
    })) << demo.Output();
    EXPECT_TRUE(WaitForLine(demo, "button up Devices")) << demo.Output();
    // Each message asked twice: an even count.
    for (const std::string& line : DemoLines(demo.Output())) {
        if (line.starts_with("drop ")) {
            EXPECT_EQ(std::stoi(line.substr(line.rfind(' ') + 1)) % 2, 0) << line;
        }
    }
    session_->Screenshot("tree-demo-19-dropped");
}

// A sighting longer than its column shows its tooltip; with the texts running on into empty
// cells, the same sighting is drawn whole across the empty note beside it and shows none.
TEST_F(TreeHintDesktopTest, NoTooltipForATextThatFitsAcrossEmptyCells) {
    for (const bool autoSpan : {false, true}) {
        SCOPED_TRACE(autoSpan ? "auto-span" : "clipped at the column");
        TempFolder folder("qv-tree-hint-span");
        ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
        std::vector<std::string> argv = {kDemo, "--hint-pause", "150", "--devices", "5"};
        if (autoSpan) argv.push_back("--auto-span");
        Background demo(argv, folder / "demo.log");
        StartDemo(demo, folder);
        TableWhen([](const TableView& v) { return v.rows == 5; });
        const Box seen = Cell(3, 5);
        MoveTo(seen.x + 20, seen.CenterY());
        if (autoSpan) {
            const std::string here = "hint none at " + std::to_string(seen.x + 20) + "," + std::to_string(seen.CenterY());
            EXPECT_TRUE(WaitForCount(demo, here, 1)) << demo.Output();
            EXPECT_EQ(Count(demo, "hint \""), 0) << demo.Output();
        } else {
            EXPECT_TRUE(WaitForCount(demo, "hint \"seen 3 min ago\"", 1)) << demo.Output();
        }
        server_.reset();
    }
}

// No tooltip while the demo's window is not the active one: with another window activated
// the rest on a cut-off note is refused; back in the demo, the same rest shows it.
TEST_F(TreeHintDesktopTest, NoTooltipWhileTheWindowIsInactive) {
    TempFolder folder("qv-tree-hint-inactive");
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    Background demo({kDemo, "--hint-pause", "150", "--devices", "5"}, folder / "demo.log");
    const std::string window = StartDemo(demo, folder);
    TableWhen([](const TableView& v) { return v.rows == 5; });
    const Box cut = Cell(1, 6);

    Background other({"xmessage", "-name", "other", "-geometry", "+0+0", "another window"}, folder / "other.log");
    const std::string otherWindow = WaitForShownWindow("^other$", "--classname");
    Tool({"xdotool", "windowactivate", "--sync", otherWindow});
    MoveTo(cut.x + 20, cut.CenterY());
    const std::string here = "hint none at " + std::to_string(cut.x + 20) + "," + std::to_string(cut.CenterY());
    EXPECT_TRUE(WaitForCount(demo, here, 1)) << demo.Output();
    EXPECT_EQ(Count(demo, "hint \""), 0) << demo.Output();

    Tool({"xdotool", "windowactivate", "--sync", window});
    MoveTo(cut.x + 20, cut.y + cut.height + 30);
    MoveTo(cut.x + 24, cut.CenterY());
    EXPECT_TRUE(WaitForCount(demo, "hint \"watched since", 1)) << demo.Output();
}

}  // namespace
