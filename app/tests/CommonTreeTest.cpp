// The lists' shared behaviour on a tree with a host of the test's own: the set-up's
// options, sorting by cell text in natural order, the copy texts, saving to a file in the
// format its extension names, the commands' enabled rules, the node's pointer of user data
// and columns that follow the width.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/GUI.CommonTree.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/widgets/Widgets.Clipboard.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.Screen.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/LoopChild.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tests/support/TempFolder.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::app {
namespace {

using tree::PRamulNode;
using tree::TRTHeaderOption;
using tree::TRTMiscOption;
using tree::TRTPaintOption;
using tree::TRTSelectionOption;
using enum TCommonTreeOption;

// A point of the rows' area, below the header (whose own menu is not the rows').
constexpr tree::TTreePoint kInRows{5, 200};

// A list whose cells come from a table: node -> texts by column.
struct TextList {
    // Must stay declared before the tree, which is built on it and reads its sizes later. Members
    // are destroyed in reverse order, so the host outlives the tree.
    tree::testing::FakeTreeHost host;
    TRamulStringTree tree{host, true};
    std::map<PRamulNode, std::vector<std::string>> cells;

    explicit TextList(int columns) {
        for (int i = 0; i < columns; ++i) tree.Header().Columns().Add().SetWidth(100);
        // The handler holds this, so a list has to stay where it was constructed.
        tree.OnGetText = [this](tree::TBaseRamulTree*, PRamulNode node, tree::TColumnIndex column, tree::TRSTTextType,
                                std::string& text) {
            const auto& row = cells[node];
            // A negative column reads the first cell. An index past the row's end leaves text
            // untouched: for the row {"a", "b"} column 2 fails 2 < 2 and nothing is written, which
            // EachCellStartsEmpty relies on.
            const size_t index = column < 0 ? 0 : static_cast<size_t>(column);
            if (index < row.size()) text = row[index];
        };
        tree.SetupTree({ctoSortHeader, ctoCopy, ctoSave, ctoMultiSelect, ctoHeader});
    }
    PRamulNode Add(std::vector<std::string> row, PRamulNode parent = nullptr) {
        // The node is the key of its texts, so it has to exist before they can be stored. A text
        // asked for while AddChildNode runs finds an empty row and stays empty.
        PRamulNode node = tree.AddChildNode(parent);
        cells[node] = std::move(row);
        return node;
    }
};

TEST(CommonTreeTest, SetupTreeSetsTheOptionsOfEachListKind) {
    struct Case {
        const char* list;
        TCommonTreeOptions options;
        bool headerShown, clickSorts, multiSelect, rightClickSelects, checkBoxes, showRoot;
    } cases[] = {
        {"main device list", {ctoSortHeader, ctoCopy, ctoSave, ctoHeader}, true, true, false, true, false, false},
        {"activity", {ctoCopy, ctoSave, ctoHeader}, true, false, false, true, false, false},
        {"catalog", {ctoSortHeader, ctoCopy, ctoSave, ctoMultiSelect, ctoHeader}, true, true, true, false, false, false},
        {"no header, checks, root buttons", {ctoCheckBoxes, ctoShowRoot}, false, false, false, true, true, true},
    };
    // The density is a variable of the whole program, so it is set before the trees are made and
    // put back at the end. The EXPECT checks between do not leave the function, so a failed one
    // still reaches the reset.
    TreeDensity = tree::TRTDensity::vdCompact;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        tree::testing::FakeTreeHost host;
        TRamulStringTree tree(host, true);
        // Right-click selection is switched on before SetupTree so that its absence afterwards
        // means something: of the four lists, just the one with ctoMultiSelect expects SetupTree
        // to have taken it out.
        tree::TRTSelectionOptions selection = tree.TreeOptions().SelectionOptions();
        selection.Include(TRTSelectionOption::toRightClickSelect);
        tree.TreeOptions().SetSelectionOptions(selection);
        tree.SetupTree(c.options);
        const auto header = tree.Header().Options();
        EXPECT_EQ(header.Contains(TRTHeaderOption::hoVisible), c.headerShown);
        EXPECT_EQ(header.Contains(TRTHeaderOption::hoHeaderClickAutoSort), c.clickSorts);
        EXPECT_TRUE(header.Contains(TRTHeaderOption::hoDblClickResize));
        const auto& options = tree.TreeOptions();
        EXPECT_EQ(options.SelectionOptions().Contains(TRTSelectionOption::toMultiSelect), c.multiSelect);
        EXPECT_EQ(options.SelectionOptions().Contains(TRTSelectionOption::toRightClickSelect), c.rightClickSelects);
        EXPECT_EQ(options.MiscOptions().Contains(TRTMiscOption::toCheckSupport), c.checkBoxes);
        EXPECT_EQ(options.PaintOptions().Contains(TRTPaintOption::toShowRoot), c.showRoot);
        // Root buttons and tree lines exclude each other: ctoShowRoot brings the buttons and
        // removes the lines, and a list without it has the lines.
        EXPECT_EQ(options.PaintOptions().Contains(TRTPaintOption::toShowTreeLines), !c.showRoot);
        // Eight bytes are one pointer on a 64-bit platform, enough for the object that
        // NodesCarryOnePointer attaches to a node.
        EXPECT_EQ(tree.NodeDataSize(), 8);
        EXPECT_EQ(tree.Density(), tree::TRTDensity::vdCompact) << "the program-wide density";
    }
    TreeDensity = tree::TRTDensity::vdStandard;
}

TEST(CommonTreeTest, SortsByCellTextInNaturalOrderUnlessTheWindowCompares) {
    TextList list(2);
    for (const char* address : {"10.0.0.10", "", "10.0.0.2", "10.0.0.1"}) list.Add({"x", address});
    list.tree.SortAll(1, tree::TSortDirection::sdAscending, false);
    EXPECT_EQ(list.tree.BuildLines(false, 1), (std::vector<std::string>{"", "10.0.0.1", "10.0.0.2", "10.0.0.10"}));

    // A window's own comparison wins.
    list.tree.OnCompareNodes = [&](tree::TBaseRamulTree*, PRamulNode a, PRamulNode b, tree::TColumnIndex, int32_t& r) {
        // The negated result turns the order round while the direction stays ascending, so the
        // reversed list, with the empty cell last, can come from this handler alone. It reads cell
        // 1 directly, so each row needs at least two cells.
        r = -CompareNatural(list.cells[a][1], list.cells[b][1]);
    };
    list.tree.SortAll(1, tree::TSortDirection::sdAscending, false);
    EXPECT_EQ(list.tree.BuildLines(false, 1), (std::vector<std::string>{"10.0.0.10", "10.0.0.2", "10.0.0.1", ""}));
}

TEST(CommonTreeTest, CopyTextsAndTheCommandsEnabledRules) {
    TextList list(3);
    EXPECT_FALSE(list.tree.CopyEnabled());
    EXPECT_FALSE(list.tree.CopyAllEnabled()) << "an empty list";
    EXPECT_FALSE(list.tree.SaveEnabled());

    // The blank after x is there to be trimmed: the one-column copy and the full copy below both
    // expect a bare "x".
    const PRamulNode a = list.Add({"alpha", "1", "x "});
    list.Add({"beta", "", ""});  // trailing empty cells
    const PRamulNode c = list.Add({"gamma", "3", "z"});
    list.Add({"child", "4", "w"}, c);
    list.tree.FullExpand();
    EXPECT_TRUE(list.tree.CopyAllEnabled());
    EXPECT_TRUE(list.tree.SaveEnabled());
    EXPECT_FALSE(list.tree.CopyEnabled()) << "no selection";

    list.tree.SetNodeSelected(a, true);
    // Selecting a parent does not take in its child: the copies of the selection below hold alpha
    // and gamma, without the child's row.
    list.tree.SetNodeSelected(c, true);
    EXPECT_TRUE(list.tree.CopyEnabled());
    EXPECT_EQ(list.tree.CopyText(true, 0), "alpha\r\ngamma") << "one column, no line break at the end";
    EXPECT_EQ(list.tree.CopyText(true, 2), "x\r\nz");
    // All columns: tabs between cells, none at a line's end; a child indented by a space.
    EXPECT_EQ(list.tree.CopyText(false, -1), "alpha\t1\tx\r\nbeta\r\ngamma\t3\tz\r\n child\t4\tw");
}

TEST(CommonTreeTest, CopiedRowsReachAnotherProgram) {
    QUENVAIL_REQUIRE_GTK();
    TextList list(2);
    const PRamulNode first = list.Add({"Gerät", "10.0.0.7"});
    list.Add({"Drucker – Büro", "10.0.0.9"});
    list.tree.SetNodeSelected(first, true);
    testsupport::TempFolder folder("qv-common-tree");
    // Fetches the clipboard through a separate process. On X11 the program that copied hands the
    // text out when asked, so this process has to go on handling events while xclip runs; a wait
    // that blocked them would leave xclip without an answer.
    const auto paste = [&] {
        widgets::gtktest::TLoopChild reader({"xclip", "-o", "-selection", "clipboard"}, folder / "out");
        EXPECT_EQ(reader.Wait(), 0);
        return widgets::gtktest::ReadFile(folder / "out");
    };
    list.tree.CopyToClipboard(true, 1);
    EXPECT_EQ(paste(), "10.0.0.7") << "one column of the selection";
    list.tree.CopyToClipboard(false, -1);
    // The row that was added second and never selected comes first: the copy ignores the selection
    // and follows the sort order, not the order of adding.
    EXPECT_EQ(paste(), "Drucker – Büro\t10.0.0.9\r\nGerät\t10.0.0.7") << "all columns of every row, as sorted";
}

// The captions of a menu's items, sub-items in brackets.
std::string Captions(widgets::TMenuItem& items) {
    // Each menu level builds its own text, so a bar stands between items but not after an opening
    // bracket. A "Copy..." item with three sub-items reads "Copy...[Copy|-|Name]".
    std::string text;
    for (int i = 0; i < items.Count(); ++i) {
        widgets::TMenuItem& item = items.Item(i);
        text += (text.empty() ? "" : "|") + item.Caption();
        if (item.Count() > 0) text += "[" + Captions(item) + "]";
    }
    return text;
}

TEST(CommonTreeTest, TheRowMenuGetsTheCopyCommandsOnceWithTheirEnabledRules) {
    QUENVAIL_REQUIRE_GTK();
    // The window's own menu with a command of its own.
    widgets::TPopupMenu windowMenu;
    widgets::TActionList windowActions;
    widgets::TAction& properties = windowActions.NewAction();
    properties.SetCaption("Properties");
    properties.OnUpdate = [](widgets::TAction&) {};
    windowMenu.Add().SetAction(&properties);

    tree::testing::FakeTreeHost host;
    TRamulStringTree tree(host, true);
    tree.Header().Columns().Add().SetText("Name");
    tree.Header().Columns().Add().SetText("Address");
    std::map<PRamulNode, std::vector<std::string>> cells;
    tree.OnGetText = [&](tree::TBaseRamulTree*, PRamulNode node, tree::TColumnIndex column, tree::TRSTTextType,
                         std::string& text) {
        const auto& row = cells[node];
        const auto index = static_cast<size_t>(std::max(column, 0));
        if (index < row.size()) text = row[index];
    };
    // The menu is given before SetupTree, which adds the tree's commands to it. A tree that has
    // none makes its own, as AListWithoutAMenuMakesItsOwnOnlyForCopyOrSave shows.
    tree.SetRowMenu(&windowMenu);
    tree.SetupTree({ctoCopy, ctoSave, ctoHeader});
    tree.AddPopupItems(windowMenu);  // a second time adds nothing
    // The window's command stays in front, and a separator divides it from the tree's. The
    // sub-menu under "Copy..." offers the whole selection first and then one item per column,
    // named by the column's text.
    EXPECT_EQ(Captions(windowMenu.Items()), "Properties|-|Copy...[Copy|-|Name|Address]|Copy All|Save to File");
    EXPECT_EQ(tree.MenuOfHandle(tree.FindNodePopupMenu(nullptr, -1, kInRows)), &windowMenu)
        << "a tree with the window's menu shows that one";
    // Over the header the rows' menu is not shown: a heading has its own menu, or none.
    const int32_t headerHeight = tree.Header().Height();
    // Stops the test if the point misses the header, since the None expected next would then say
    // nothing about headers. Half the measured height keeps the point inside whatever the font
    // makes of the header.
    ASSERT_TRUE(tree.Header().PointInHeader({5, headerHeight / 2}));
    EXPECT_EQ(tree.FindNodePopupMenu(nullptr, 0, {5, headerHeight / 2}), tree::TPopupMenuHandle::None);
    EXPECT_EQ(tree.MenuOfHandle(tree.FindNodePopupMenu(nullptr, -1, {5, headerHeight + 40})),
              &windowMenu)
        << "below the rows, still the rows' menu";

    // An empty list: nothing to copy or save.
    widgets::TActionList& actions = *tree.PopupActions();
    // The enabling rules run in UpdateActions, so each change of rows or selection below is
    // followed by another call before Enabled is read. Properties belongs to windowActions and is
    // not among the actions looked at here.
    actions.UpdateActions();
    for (widgets::TAction* action : actions.Actions()) EXPECT_FALSE(action->Enabled()) << action->Caption();
    const PRamulNode first = tree.AddChildNode(nullptr);
    cells[first] = {"printer", "10.0.0.9"};
    cells[tree.AddChildNode(nullptr)] = {"nas", "10.0.0.10"};
    actions.UpdateActions();
    // The positions follow the menu: the command for the selection is first, Copy All last but one
    // and Save to File last. With two rows and no selection, the last two are enabled and the
    // first is not.
    EXPECT_FALSE(actions.Actions()[0]->Enabled()) << "no selection";
    EXPECT_TRUE(actions.Actions().back()->Enabled()) << "Save to File";
    EXPECT_TRUE(actions.Actions()[actions.Actions().size() - 2]->Enabled()) << "Copy All";
    tree.SetNodeSelected(first, true);
    actions.UpdateActions();
    for (widgets::TAction* action : actions.Actions()) EXPECT_TRUE(action->Enabled()) << action->Caption();

    // The column item copies that column of the selection; Copy All every row.
    windowMenu.Items().Item(2).Item(3).Click();
    // Item 2 of the menu is "Copy..."; its item 3 is Address, after Copy, the separator and Name.
    // The selected row is the printer's, hence its address.
    EXPECT_EQ(widgets::Clipboard().AsText(), "10.0.0.9");
    windowMenu.Items().Item(3).Click();
    std::string all = widgets::Clipboard().AsText();
    std::erase(all, '\r');  // line ends as the toolkit hands them back within the process
    // The row added second comes first although this tree was set up without ctoSortHeader: the
    // rows' order does not depend on headings that sort when clicked.
    EXPECT_EQ(all, "nas\t10.0.0.10\nprinter\t10.0.0.9") << "every row, as sorted";
}

TEST(CommonTreeTest, AListWithoutAMenuMakesItsOwnOnlyForCopyOrSave) {
    QUENVAIL_REQUIRE_GTK();
    struct Case {
        TCommonTreeOptions options;
        bool menu;
    } cases[] = {{{ctoCopy, ctoHeader}, true}, {{ctoSave}, true}, {{ctoHeader, ctoSortHeader}, false}};
    for (const Case& c : cases) {
        tree::testing::FakeTreeHost host;
        TRamulStringTree tree(host, true);
        tree.Header().Columns().Add().SetText("Name");
        tree.SetupTree(c.options);
        const tree::TPopupMenuHandle handle = tree.FindNodePopupMenu(nullptr, -1, kInRows);
        // An ASSERT, because the code below uses the menu behind the handle and must not go on
        // with None where a menu was expected.
        ASSERT_EQ(handle != tree::TPopupMenuHandle::None, c.menu);
        if (!c.menu) continue;
        EXPECT_EQ(tree.FindNodePopupMenu(nullptr, -1, kInRows), handle) << "one menu per tree";
        widgets::TPopupMenu* menu = tree.MenuOfHandle(handle);
        // Each case that gets here has either ctoCopy or ctoSave, so one choice covers both texts.
        // With a single group of commands in a menu of its own, no separator stands before it.
        EXPECT_EQ(Captions(menu->Items()), c.options.Contains(ctoCopy) ? "Copy...[Copy|-|Name]|Copy All" : "Save to File");
    }
}

TEST(CommonTreeTest, OnlyHandlesTheTreeHandedOutNameAMenu) {
    QUENVAIL_REQUIRE_GTK();
    // A window's answer may be a handle of its own making or one the tree handed out; only
    // the latter names a menu to show, and a handle is never taken for an address.
    widgets::TPopupMenu rowMenu;
    widgets::TPopupMenu nodeMenu;
    tree::testing::FakeTreeHost host;
    TRamulStringTree tree(host, true);
    tree.Header().Columns().Add().SetText("Name");
    tree.SetRowMenu(&rowMenu);
    tree.SetupTree({ctoCopy});
    const tree::TPopupMenuHandle rowHandle = tree.FindNodePopupMenu(nullptr, -1, kInRows);
    EXPECT_EQ(tree.MenuOfHandle(rowHandle), &rowMenu);
    // Asking for a menu's handle makes it known to the tree, even though it is not the tree's row
    // menu. From then on MenuOfHandle can turn the handle back into the menu.
    const tree::TPopupMenuHandle nodeHandle = tree.HandleOfMenu(nodeMenu);
    EXPECT_NE(nodeHandle, rowHandle);
    EXPECT_EQ(tree.HandleOfMenu(nodeMenu), nodeHandle) << "one menu keeps one handle";

    tree::TPopupMenuHandle answer = nodeHandle;
    // The handler captures answer by reference, so the assignments in the loop below change what
    // it returns without setting it again.
    tree.OnGetPopupMenu = [&](tree::TBaseRamulTree*, PRamulNode, tree::TColumnIndex, const tree::TTreePoint&, bool&,
                              tree::TPopupMenuHandle& menu) { menu = answer; };
    EXPECT_EQ(tree.MenuOfHandle(tree.FindNodePopupMenu(nullptr, -1, kInRows)), &nodeMenu);
    // Three values the tree has not handed out: a small number, the real address of a menu the
    // tree knows, and all bits set. The address is the telling one: it must give null although a
    // menu does live there. The small number works only while it differs from the handles already
    // given.
    for (const auto foreign : {uintptr_t{3}, reinterpret_cast<uintptr_t>(&rowMenu), ~uintptr_t{0}}) {
        answer = static_cast<tree::TPopupMenuHandle>(foreign);
        EXPECT_EQ(tree.FindNodePopupMenu(nullptr, -1, kInRows), answer) << "the window's answer goes first";
        EXPECT_EQ(tree.MenuOfHandle(answer), nullptr) << foreign;
    }
    EXPECT_EQ(tree.MenuOfHandle(tree::TPopupMenuHandle::None), nullptr);
}

TEST(CommonTreeTest, EachCellStartsEmpty) {
    // A handler that gives nothing for a cell leaves it empty, not the cell before it.
    TextList list(3);
    list.Add({"a", "b"});
    // If the text of the cell before were carried over, the third column would repeat it and the
    // line would read a, b, b.
    EXPECT_EQ(list.tree.CopyText(false, -1), "a\tb");
}

// A list of devices with a hidden column and its third column shown first.
struct DeviceList : TextList {
    DeviceList() : TextList(4) {
        auto& columns = tree.Header().Columns();
        const char* headings[] = {"Name", "Port", "Note", "Secret"};
        for (tree::TColumnIndex i = 0; i < 4; ++i) columns[i].SetText(headings[i]);
        columns[3].SetVisible(false);
        // Moves the column on screen only; its index stays 2, and the cells are still stored by
        // index. The shown order is therefore Note, Name, Port, while a row is written as name,
        // port, note, secret.
        columns[2].SetPosition(0);
        // The ampersand shows whether a format escapes its title: the HTML cases expect &amp; in
        // its place.
        tree.SetCaption("Devices & more");
        // Near-numbers stand beside real ones: "0800" and "4 2" look numeric but are not JSON
        // numbers, whose grammar has no leading zeros or inner blanks, whereas -7 and 42 are. The
        // last cell belongs to the hidden column and must not turn up in any file.
        Add({"printer", "0800", "42", "hidden"});
        Add({"nas", "-7", "4 2", "hidden"});
    }
};

TEST(CommonTreeTest, SavesTheShownCellsInTheFormatTheExtensionNames) {
    DeviceList list;
    testsupport::TempFolder folder("qv-common-tree-save");
    // In the plain text case "printer" makes the Name column seven wide, so "nas" is padded with
    // four blanks on its left, after the one blank between columns.
    struct Case {
        const char* name;
        std::vector<std::string> present;  // in this order
        std::vector<std::string> absent;
    } cases[] = {
        // Rows as sorted. Capitals still name the format; numbers bare, "0800" and "4 2" text.
        {"list.JSON", {"\"note\": \"4 2\"", "\"name\": \"nas\"", "\"port\": -7", "\"note\": 42",
                       "\"port\": \"0800\""}, {"hidden", "Devices"}},
        // Either HTML extension is a page; an extension that only begins like one is plain
        // text: no markup, right-aligned columns.
        {"x.html", {"<title>Devices &amp; more</title>", "<th>Note</th>", "<td>4 2</td>", "<td>42</td>", "<td>0800</td>"},
         {"hidden"}},
        {"x.HTM", {"<title>Devices &amp; more</title>", "<th>Note</th>", "<td>4 2</td>", "<td>42</td>", "<td>0800</td>"},
         {"hidden"}},
        {"x.htmlx", {"Note    Name Port\r\n==== ======= ====\r\n 4 2     nas   -7\r\n  42 printer 0800"}, {"<", "hidden"}},
        {"x.csv", {"\"Note\",\"Name\",\"Port\"", "\"4 2\",nas,-7", "42,printer,0800"}, {"hidden"}},
        {"x.xml", {"<note>4 2</note>", "<port>-7</port>", "<note>42</note>", "<port>0800</port>"}, {"hidden"}},
        {"no extension", {"Note", "0800"}, {"<", "{", "hidden"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        list.tree.SaveToFile(path);
        const std::string text = widgets::gtktest::ReadFile(path);
        // Moves past each match, so the parts must follow one another in the file and not merely
        // occur. A missing part leaves it where it was, so the parts after it are still looked
        // for.
        size_t from = 0;
        for (const std::string& part : c.present) {
            const size_t at = text.find(part, from);
            EXPECT_NE(at, std::string::npos) << part << " in\n" << text;
            if (at != std::string::npos) from = at + part.size();
        }
        for (const std::string& part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << part;
    }
}

TEST(CommonTreeTest, SavingUnderTheFormsCaptionAndToAnUnwritablePlace) {
    QUENVAIL_REQUIRE_GTK();
    DeviceList list;
    widgets::TForm form;
    form.SetCaption("Device catalog");
    // The list already has a caption of its own from DeviceList; once a form owns it, the form's
    // caption becomes the title of the saved file.
    list.tree.SetOwnerForm(&form);
    testsupport::TempFolder folder("qv-common-tree-save");
    list.tree.SaveToFile(folder / "list.txt");
    // The compared start is 3 bytes of UTF-8 byte order mark, 14 of caption and 2 of line end.
    EXPECT_EQ(widgets::gtktest::ReadFile(folder / "list.txt").substr(0, 3 + 14 + 2), "\xEF\xBB\xBF" "Device catalog\r\n");
    // The folder does not exist and is not created; the failure reaches the caller as an
    // exception.
    EXPECT_THROW(list.tree.SaveToFile(folder / "missing/list.txt"), rtl::EOSError);
}

TEST(CommonTreeTest, TheSaveCommandAsksForTheNameWithTheFormatsOffered) {
    QUENVAIL_REQUIRE_GTK();
    DeviceList list;
    widgets::TForm form;
    list.tree.SetOwnerForm(&form);
    widgets::TPopupMenu* menu = list.tree.MenuOfHandle(list.tree.FindNodePopupMenu(nullptr, -1, kInRows));
    widgets::TMenuItem& save = menu->Items().Item(menu->Items().Count() - 1);
    testsupport::TempFolder folder("qv-common-tree-save");
    // The empty name stands for the run in which the dialog is cancelled.
    for (const std::string& name : {std::string(), std::string("chosen.json")}) {
        SCOPED_TRACE(name.empty() ? "cancelled" : name);
        std::vector<std::string> filters;
        bool named = false;
        const gint64 giveUp = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        // Set up before the click, because Click shows the dialog and comes back only after it has
        // been answered; this function does the answering from inside. Returning false asks for
        // another call, true ends the polling. It uses the locals by reference, which works
        // because they live until Click has returned.
        widgets::testing::PollUntil([&] {
            GtkWidget* chooser = widgets::testing::ShownFileChooser();
            if (chooser == nullptr) return false;
            // Read once, on the first call that finds the dialog; later calls would append the
            // names again.
            if (filters.empty()) {
                GSList* all = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
                for (GSList* f = all; f; f = f->next) filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
                // Frees the list alone; the filters in it belong to the chooser.
                g_slist_free(all);
                EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), form.Window());
            }
            // Past the time limit the dialog is cancelled in the named run too, so a chooser that
            // never gets ready ends in a failed check instead of a test that hangs.
            if (name.empty() || g_get_monotonic_time() > giveUp) {
                gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
                return true;
            }
            // Folder and name are set a single time, and then control goes back to the event loop.
            // Setting them on every call would start the folder's loading over again.
            if (!named) {
                gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.Path().c_str());
                gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
                named = true;
                return false;
            }
            // The folder changes once the chooser has loaded it: a name accepted before
            // then is taken elsewhere, or the answer is lost with the folder's loading.
            gchar* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
            // The chooser may have no folder to report yet, so null counts as not there. The
            // string is a copy that has to be freed, which g_free accepts for null as well.
            const bool there = shown && folder.Path() == shown;
            g_free(shown);
            if (!there) return false;
            GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
            // A click on a greyed-out button does nothing, so the function waits for another round
            // until the button can be pressed.
            if (!gtk_widget_is_sensitive(accept)) return false;
            gtk_button_clicked(GTK_BUTTON(accept));
            return true;
        });
        save.Click();
        EXPECT_EQ(filters, (std::vector<std::string>{"TXT", "CSV", "HTML", "XML", "JSON"}));
        const std::string text = name.empty() ? "" : widgets::gtktest::ReadFile(folder / name);
        EXPECT_EQ(name.empty(), text.empty());
        if (!name.empty()) {
            EXPECT_NE(text.find("\"port\": \"0800\""), std::string::npos) << text;
        }
    }
}

TEST(CommonTreeTest, NodesCarryOnePointer) {
    TextList list(1);
    const PRamulNode node = list.Add({"a"});
    int target = 0;
    EXPECT_EQ(list.tree.GetNodeObject(node), nullptr);
    // The object is a local variable, so this works only because the tree keeps the pointer and
    // does not free what it points to.
    list.tree.SetNodeObject(node, &target);
    EXPECT_EQ(list.tree.GetNodeObject(node), &target);
}

TEST(CommonTreeTest, ColumnsFitTheirCaptionsAndSamplesAlsoAfterAScaleChange) {
    TextList list(4);
    auto& columns = list.tree.Header().Columns();
    const char* captions[] = {"IP", "A rather long caption for a narrow column", "", "Hidden caption that is long"};
    for (tree::TColumnIndex i = 0; i < 4; ++i) {
        columns[i].SetText(captions[i]);
        // Starts all four columns narrower than their captions, with a minimum lower still, so
        // that any growth comes from the fitting and a column left alone is recognised by its 20.
        columns[i].SetWidth(20);
        columns[i].SetMinWidth(10);
    }
    tree::TRTColumnOptions hidden = columns[3].Options();
    hidden.Exclude(tree::TRTColumnOption::coVisible);
    columns[3].SetOptions(hidden);
    list.tree.FitColumnsToCaptions();
    EXPECT_GT(columns[0].Width(), 20);
    EXPECT_GT(columns[1].Width(), columns[0].Width()) << "a longer caption needs more";
    EXPECT_EQ(columns[1].MinWidth(), columns[1].Width()) << "the minimum follows";
    EXPECT_EQ(columns[2].Width(), 20) << "no caption, no sample: left alone";
    EXPECT_EQ(columns[3].Width(), 20) << "a hidden column is left alone";

    // A sample wider than the caption widens the column; a column already wider stays.
    const int32_t before = columns[2].Width();
    // The sample takes effect at once, without another call of FitColumnsToCaptions.
    list.tree.SetColumnSampleText(2, "00:11:22:33:44:55 (locally administered)");
    EXPECT_GT(columns[2].Width(), before);
    // Of several alternatives, one a line, the widest counts wherever it stands.
    const int32_t single = columns[2].Width();
    list.tree.SetColumnSampleText(2, "");
    // Fitting raises the minimum along with the width, so after the sample is cleared both are put
    // back, the minimum first. The next sample then has to widen the column from 20 again.
    columns[2].SetMinWidth(10);
    columns[2].SetWidth(20);
    list.tree.SetColumnSampleText(2, "1\n00:11:22:33:44:55 (locally administered)\n22");
    EXPECT_EQ(columns[2].Width(), single);
    columns[0].SetWidth(500);
    // Fitting widens but does not narrow: 500 is more than the short caption needs, so it stays.
    list.tree.FitColumnsToCaptions();
    EXPECT_EQ(columns[0].Width(), 500);

    // Half the scale: the widths shrink with it but never below what the captions need.
    const int32_t need1 = columns[1].MinWidth(), need2 = columns[2].MinWidth();
    // Column 0 goes from 500 to 250, still above its need. The other two stand at exactly what
    // their texts need, so halving them would cut the text, and they keep that width.
    list.tree.ScaleMetrics(0.5, 0.5);
    EXPECT_EQ(columns[0].Width(), 250) << "room to spare: scaled";
    EXPECT_EQ(columns[1].Width(), need1);
    EXPECT_EQ(columns[2].Width(), need2);
}

TEST(CommonTreeTest, TheFormWidensToShowEveryColumnUpToItsWorkArea) {
    QUENVAIL_REQUIRE_GTK();
    // Read from the running screen, since the upper limit differs from one display to the next.
    const int workArea = widgets::Screen().WorkArea().Width();
    struct Case {
        const char* name;
        int columnWidth;  // three visible columns, one hidden of 900
        int formWidth, expected;
    } cases[] = {
        {"columns fit: unchanged", 40, 300, 300},
        {"widened by what is missing beside the scroll bar", 100, 300, 300 + 300 + 16 - 200},
        {"never wider than the work area", 2000, 300, workArea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextList list(4);
        auto& columns = list.tree.Header().Columns();
        for (tree::TColumnIndex i = 0; i < 3; ++i) columns[i].SetWidth(c.columnWidth);
        columns[3].SetWidth(900);
        tree::TRTColumnOptions hidden = columns[3].Options();
        hidden.Exclude(tree::TRTColumnOption::coVisible);
        columns[3].SetOptions(hidden);
        list.host.clientSize = {200, 100};
        widgets::TForm form;
        form.SetSize(c.formWidth, 200);
        // In the second case the columns need 3 x 100 plus 16 for the scroll bar, 316 in all, and
        // the tree shows 200. The missing 116 go onto the form's 300, giving 416. Counting the
        // hidden column would add another 900. In the first case 120 + 16 fit into 200, so nothing
        // changes.
        list.tree.FitFormWidth(form);
        EXPECT_EQ(form.Width(), c.expected);
    }
}

TEST(CommonTreeTest, ColumnsFollowTheWidthBesideAScrollBar) {
    TextList list(3);
    list.tree.Header().Columns()[1].SetMinWidth(10);
    list.host.clientSize = {600, 400};
    list.host.verticalBarWidth = 15;
    list.tree.StretchColumns();
    int32_t total = 0;
    for (tree::TColumnIndex i = 0; i < 3; ++i) total += list.tree.Header().Columns()[i].Width();
    // The bar is not yet taken off the client width, so the columns must leave its 15 free: a
    // client width of 600 gives 585. The sum has to be exact, with no pixel lost when the width is
    // shared out.
    EXPECT_EQ(total, list.tree.ClientWidth() - 15);
    // The tree's window shrinks: the columns follow by themselves.
    list.host.hasWindow = true;
    list.host.clientSize = {200, 400};
    // StretchColumns is not called a second time; handling the resize has to do the fitting. With
    // a client width of 200 the three columns come down to 185 together, less than the 300 they
    // started with.
    list.tree.HandleResize();
    total = 0;
    for (tree::TColumnIndex i = 0; i < 3; ++i) total += list.tree.Header().Columns()[i].Width();
    EXPECT_EQ(total, list.tree.ClientWidth() - 15) << "they shrink too";
}

}  // namespace
}  // namespace quenvail::app
