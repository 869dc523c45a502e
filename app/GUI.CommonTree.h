#pragma once
// What every list of the program shares: the one-call set-up, natural-order sorting by cell
// text, the copy and save commands in the rows' context menu with the rules that enable them,
// saving the list through the report writers in the format its file name's extension names,
// one pointer of user data per node, and columns that follow the list's width and fit their
// captions.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.Menus.h"
#include "tree/strings/Ramulet.Core.StringTree.h"

namespace quenvail::app {

// Natural order of two UTF-8 texts: negative, 0 or positive. An empty text comes first;
// runs of the digits 0-9 compare by their value, whatever their length ("10.0.0.2" before
// "10.0.0.10"), and before any other character; other characters compare by code point
// after Unicode simple case folding ("b" and "B" alike). Texts alike by those rules (by
// letter case or leading zeros only) are ordered by their bytes, so only equal texts
// compare 0 and the order is total. Ill-formed UTF-8 compares byte by byte past the valid
// code points.
//
// Where this differs from the order of the system comparison of the original platform:
// letters compare by code point, not by a language's collation ("é" after "z"); texts that
// differ only in letter case or leading zeros are not equal but ordered by their bytes;
// only ASCII digits form numbers; punctuation is not skipped or weighted ("a-b" and "ab"
// differ at "-").
[[nodiscard]] int32_t CompareNatural(std::string_view a, std::string_view b);

// What SetupTree switches on, in bit order.
enum class TCommonTreeOption : uint8_t {
    ctoSortHeader = 0,  // header shown, a click on a heading sorts
    ctoCopy = 1,        // the copy commands
    ctoSave = 2,        // the save command
    ctoCheckBoxes = 3,  // check boxes
    ctoMultiSelect = 4, // several rows selectable (a right click does not select)
    ctoHeader = 5,      // header shown
    ctoShowRoot = 6,    // root buttons without tree lines; otherwise tree lines
};
using TCommonTreeOptions = tree::TEnumSet<TCommonTreeOption, uint8_t>;

// The row density of every list of the program; the main window's settings set it, and each
// list takes it at its set-up.
extern tree::TRTDensity TreeDensity;

class TRamulStringTree : public tree::TRamulStringTree {
public:
    using tree::TRamulStringTree::TRamulStringTree;

    // The window's own menu of the rows (not owned), given before SetupTree, which adds the
    // copy and save commands to it. A tree without one makes its own when a row's menu is
    // asked for.
    void SetRowMenu(widgets::TPopupMenu* menu) { rowMenu_ = menu; }
    widgets::TPopupMenu* RowMenu() const { return rowMenu_; }
    // The form the list lies on (not owned): its caption heads a saved table and its window
    // holds the save dialog. Null: no caption, and the dialog above the focused window.
    void SetOwnerForm(widgets::TForm* form) { ownerForm_ = form; }
    // The list's own text: the page title of a list saved as HTML.
    void SetCaption(const std::string& caption) { caption_ = caption; }
    const std::string& Caption() const { return caption_; }

    // Once, after the window made the tree, its menu and its columns.
    void SetupTree(TCommonTreeOptions options);

    // Appends the copy and save commands to the menu, once per tree: "Copy..." with "Copy"
    // and one item per column under it, and "Copy All" (ctoCopy), "Save to File" (ctoSave),
    // after a separator when the menu already shows commands of its own.
    void AddPopupItems(widgets::TPopupMenu& menu);
    // The actions of those commands; null until they are added.
    widgets::TActionList* PopupActions() const { return popupActions_.get(); }
    // Those commands' captions again: the copy and save commands in the interface language
    // now in force, the column commands as the columns read now. For a list whose commands
    // were added before its window's language was chosen.
    void TranslatePopupItems();
    // The handle of a menu the list's window shows for its rows (not owned; it outlives the
    // tree): what FindNodePopupMenu and a window's OnGetPopupMenu answer give for it. One menu
    // keeps one handle; handles are numbers this tree hands out, never addresses.
    tree::TPopupMenuHandle HandleOfMenu(widgets::TPopupMenu& menu);
    // The menu a handle of this tree names, for the host's window to show; null for a handle
    // the tree did not hand out, which names no menu to show.
    widgets::TPopupMenu* MenuOfHandle(tree::TPopupMenuHandle handle) const;
    // The row's menu: the window's answer (OnGetPopupMenu), else the window's menu of the
    // rows, else, for a list with copy or save commands, a menu of its own with them; none
    // over the header, whose own menu (TRTHeader::PopupMenu) the header shows.
    tree::TPopupMenuHandle FindNodePopupMenu(tree::PRamulNode node, tree::TColumnIndex column,
                                             const tree::TTreePoint& p) override;
    TCommonTreeOptions SetupOptions() const { return setupOptions_; }

    // The copy commands need a selection; "Copy All" and "Save to File" a row.
    bool CopyEnabled() const { return SelectedCount() > 0; }
    bool CopyAllEnabled() const { return RootNodeCount() > 0; }
    bool SaveEnabled() const { return RootNodeCount() > 0; }

    // One line per selected row (selectedOnly) or per shown row from the first: with column
    // -1 every column's text followed by a tab after one space per level of the row, else
    // that column's text alone; trailing blanks and control characters removed.
    std::vector<std::string> BuildLines(bool selectedOnly, tree::TColumnIndex column);
    // The lines joined by CR LF, without leading or trailing blanks: what a copy command puts
    // on the clipboard.
    std::string CopyText(bool selectedOnly, tree::TColumnIndex column);
    // The copy commands: "Copy" and its column items (the selected rows; -1 all columns) and
    // "Copy All" (every shown row, all columns). Main thread.
    void CopyToClipboard(bool selectedOnly, tree::TColumnIndex column);

    // The "Save to File" command: asks for a name with the save dialog, then saves to it
    // the rows the list showed when the command was given (a scan may clear the list, or an
    // alert free its window, while the dialog is open); nothing happens when the user
    // cancels. Main thread.
    void SaveToFile();
    // Writes every shown row's visible cells, in display order under their headings, to the
    // file (replacing it) with the report writer its extension names, in any letter case:
    // ".htm" and ".html" HTML, ".csv", ".xml", ".json", anything else plain text. A cell in
    // an integer's one decimal form ("42", "-7") goes as a number, any other ("0800", "4 2")
    // as text. A file that cannot be made raises rtl::EOSError.
    void SaveToFile(const std::string& fileName);

    void* GetNodeObject(tree::PRamulNode node);
    void SetNodeObject(tree::PRamulNode node, void* value);

    // Every visible column at least as wide as its caption (with the header's font) and its
    // sample text (with the tree's font) need, its minimum width raised to match.
    void FitColumnsToCaptions();
    // A sample of the widest content the column should show ("" none), or several, one a
    // line, of which the widest counts; the widths refit.
    void SetColumnSampleText(tree::TColumnIndex column, const std::string& text);

    // A new screen scale: the columns' minimum widths are let go before the widths scale,
    // then fitted to the captions again.
    void ScaleMetrics(double xFactor, double yFactor) override;

    // Widens the list's form (the window passes the one the list lies on) so that every
    // visible column fits beside a vertical scroll bar; never wider than the work area of
    // the form's monitor, and never narrower than it was.
    void FitFormWidth(widgets::TForm& form);

    // Spreads the difference between the visible columns' widths and the room beside a
    // vertical scroll bar over the visible columns; after every resize.
    void StretchColumns();
    void Resized() override { StretchColumns(); }

protected:
    // OnCompareNodes when assigned; otherwise the cells' texts in natural order.
    int32_t RaiseCompareNodes(tree::PRamulNode node1, tree::PRamulNode node2, tree::TColumnIndex column) override;

private:
    // What a save writes, read from the list at once: each cell both as plain text (for the
    // comma-separated file) and as shown.
    struct TSaveContent {
        std::string Title, WindowCaption;
        std::vector<std::string> Headings;
        std::vector<std::vector<std::string>> PlainRows, ShownRows;
    };
    TSaveContent ContentToSave();
    static void WriteContent(const TSaveContent& content, const std::string& fileName);

    int32_t VisibleColumnsWidth() const;

    TCommonTreeOptions setupOptions_;
    std::vector<std::string> columnSampleTexts_;
    widgets::TPopupMenu* rowMenu_ = nullptr;
    widgets::TForm* ownerForm_ = nullptr;
    std::string caption_;
    std::unique_ptr<widgets::TActionList> popupActions_;
    std::unique_ptr<widgets::TPopupMenu> ownPopupMenu_;  // goes before the actions it shows
    bool popupItemsAdded_ = false;
    // Each command's English caption; empty for a column's command, which shows the column's.
    std::vector<std::pair<widgets::TAction*, std::string>> popupTexts_;
    std::vector<widgets::TPopupMenu*> handedMenus_;  // handle n names handedMenus_[n - 1]
};

}  // namespace quenvail::app
