/*
 * Builds on the base tree to give a list its set-up, its copy and save commands, its column
 * fitting and its default comparison. SetupTree stores the options that AddPopupItems and
 * FindNodePopupMenu consult later, so it has to run before either. A copy command runs through
 * CopyToClipboard and CopyText to BuildLines, which reads the cells with RaiseGetText, the same
 * source the default comparison uses. Menus go out as numbered handles, which MenuOfHandle turns
 * back into pointers. Widths rest on FitColumnsToCaptions, which runs again whenever a sample text
 * or the scale changes.
 */
#include "app/GUI.CommonTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/i18n/Core.Lang.h"
#include "platform/widgets/Widgets.Clipboard.h"
#include "platform/widgets/Widgets.Screen.h"

namespace quenvail::app {

namespace {

using tree::TColumnIndex;
using tree::TRTColumnOption;
using tree::TRTHeaderOption;
using tree::TRTMiscOption;
using tree::TRTPaintOption;
using tree::TRTSelectionOption;

// Blanks and control characters, as a line's end and the copy text's ends drop them.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Works on bytes without cutting a UTF-8 character: the bytes of a multi-byte character are 0x80
// or more, and the unsigned cast in the test keeps them above the blank.
void TrimRight(std::string& text) {
    while (!text.empty() && IsBlankOrControl(text.back())) text.pop_back();
}

}  // namespace

tree::TRTDensity TreeDensity = tree::TRTDensity::vdStandard;

// Each option set is copied out, changed and put back, so flags not named here keep the values
// they had.
void TRamulStringTree::SetupTree(TCommonTreeOptions options) {
    setupOptions_ = options;
    tree::TStringTreeOptions& treeOptions = TreeOptions();
    if (options.Contains(TCommonTreeOption::ctoCheckBoxes)) {
        tree::TRTMiscOptions misc = treeOptions.MiscOptions();
        misc.Include(TRTMiscOption::toCheckSupport);
        treeOptions.SetMiscOptions(misc);
    }
    tree::TRTPaintOptions paint = treeOptions.PaintOptions();
    // These two flags are opposites and are both written each time, so whatever the tree had for
    // them before is overwritten.
    const bool showRoot = options.Contains(TCommonTreeOption::ctoShowRoot);
    paint.Set(TRTPaintOption::toShowRoot, showRoot);
    paint.Set(TRTPaintOption::toShowTreeLines, !showRoot);
    treeOptions.SetPaintOptions(paint);
    tree::TRTHeaderOptions header = Header().Options();
    if (options.Contains(TCommonTreeOption::ctoSortHeader)) {
        header.Include(TRTHeaderOption::hoVisible);
        header.Include(TRTHeaderOption::hoHeaderClickAutoSort);
    }
    if (options.Contains(TCommonTreeOption::ctoHeader)) header.Include(TRTHeaderOption::hoVisible);
    if (options.Contains(TCommonTreeOption::ctoMultiSelect)) {
        tree::TRTSelectionOptions selection = treeOptions.SelectionOptions();
        selection.Include(TRTSelectionOption::toMultiSelect);
        selection.Exclude(TRTSelectionOption::toRightClickSelect);
        treeOptions.SetSelectionOptions(selection);
    }
    // Reads setupOptions_ and makes one command per existing column, so the options must be stored
    // and the columns made by now.
    if (rowMenu_ != nullptr) AddPopupItems(*rowMenu_);
    header.Include(TRTHeaderOption::hoDblClickResize);
    Header().SetOptions(header);
    // Room for exactly the one pointer that GetNodeObject and SetNodeObject copy; without it they
    // would reach outside the node's data.
    SetNodeDataSize(sizeof(void*));
    SetDensity(TreeDensity);
}

void TRamulStringTree::AddPopupItems(widgets::TPopupMenu& menu) {
    if (popupItemsAdded_) return;
    // Set before the options are looked at, so a first call that adds nothing also counts: later
    // calls return at once.
    popupItemsAdded_ = true;
    popupActions_ = std::make_unique<widgets::TActionList>();
    const bool copy = setupOptions_.Contains(TCommonTreeOption::ctoCopy);
    const bool save = setupOptions_.Contains(TCommonTreeOption::ctoSave);
    if (!copy && !save) return;
    // The window's own commands first, apart from ours by a separator.
    widgets::TMenuItem& items = menu.Items();
    // Only an item with an action that updates and is visible calls for the separator. Leaving at
    // the first one keeps it to a single separator and stops the loop from walking a menu it has
    // just lengthened.
    for (int index = 0; index < items.Count(); ++index) {
        widgets::TAction* action = items.Item(index).Action();
        if (action != nullptr && action->Update() && action->Visible()) {
            menu.Add("-");
            break;
        }
    }
    // An empty english text means a command for one column, captioned with its heading. The
    // handlers copy this and all, so they stay usable after this method returns; all is turned
    // round into selectedOnly when the command runs.
    const auto copyAction = [this](const std::string& english, TColumnIndex column, bool all) -> widgets::TAction& {
        widgets::TAction& action = popupActions_->NewAction();
        popupTexts_.emplace_back(&action, english);
        action.SetCaption(english.empty() ? Header().Columns()[column].Text() : core::Translate(english));
        // The column travels in the Tag: OnExecute passes it on to CopyToClipboard, where -1
        // stands for all columns, and TranslatePopupItems uses it to find the heading.
        action.Tag = column;
        action.OnUpdate = [this, all](widgets::TAction& self) { self.SetEnabled(all ? CopyAllEnabled() : CopyEnabled()); };
        action.OnExecute = [this, all](widgets::TAction& self) {
            CopyToClipboard(!all, static_cast<TColumnIndex>(self.Tag));
        };
        return action;
    };
    if (copy) {
        widgets::TMenuItem& copyItem = menu.Add();
        copyItem.SetAction(&copyAction("Copy...", -1, false));
        copyItem.Add().SetAction(&copyAction("Copy", -1, false));
        copyItem.AddSeparator();
        const tree::TRamulTreeColumns& columns = Header().Columns();
        for (TColumnIndex index = 0; index < columns.Count(); ++index)
            copyItem.Add().SetAction(&copyAction({}, index, false));
        menu.Add().SetAction(&copyAction("Copy All", -1, true));
    }
    if (save) {
        widgets::TAction& action = popupActions_->NewAction();
        popupTexts_.emplace_back(&action, "Save to File");
        action.SetCaption(core::Translate("Save to File"));
        action.OnUpdate = [this](widgets::TAction& self) { self.SetEnabled(SaveEnabled()); };
        action.OnExecute = [this](widgets::TAction&) { SaveToFile(); };
        menu.Add().SetAction(&action);
    }
}

// An empty English text marks a column's command. If its column no longer exists, the command
// keeps the caption it had.
void TRamulStringTree::TranslatePopupItems() {
    const tree::TRamulTreeColumns& columns = Header().Columns();
    for (const auto& [action, english] : popupTexts_) {
        const auto column = static_cast<TColumnIndex>(action->Tag);
        if (!english.empty())
            action->SetCaption(core::Translate(english));
        else if (columns.ColumnExists(column))
            action->SetCaption(columns[column].Text());
    }
}

tree::TPopupMenuHandle TRamulStringTree::FindNodePopupMenu(tree::PRamulNode node, TColumnIndex column,
                                                          const tree::TTreePoint& p) {
    // The base class has the same name, so the tree:: qualifier matters: it selects the base's
    // method, where the bare name would make this one call itself.
    const tree::TPopupMenuHandle asked = tree::TRamulStringTree::FindNodePopupMenu(node, column, p);
    if (asked != tree::TPopupMenuHandle::None) return asked;
    // The rows' menu stays on the rows: the header has a menu of its own, or none.
    if (node == nullptr && Header().PointInHeader(p)) return tree::TPopupMenuHandle::None;
    // The window's menu got the commands at set-up.
    if (rowMenu_ != nullptr) return HandleOfMenu(*rowMenu_);
    if (!setupOptions_.Contains(TCommonTreeOption::ctoCopy) && !setupOptions_.Contains(TCommonTreeOption::ctoSave))
        return tree::TPopupMenuHandle::None;
    // Built at the first request and reused afterwards, so later requests get the same menu and
    // the same handle.
    if (!ownPopupMenu_) {
        ownPopupMenu_ = std::make_unique<widgets::TPopupMenu>();
        AddPopupItems(*ownPopupMenu_);
    }
    return HandleOfMenu(*ownPopupMenu_);
}

// A handle is the menu's position plus one: the second menu, at index 1, gets 2. That leaves 0
// free to mean no menu. Entries must not be removed or reordered, or handles already given out
// would name other menus.
tree::TPopupMenuHandle TRamulStringTree::HandleOfMenu(widgets::TPopupMenu& menu) {
    auto it = std::find(handedMenus_.begin(), handedMenus_.end(), &menu);
    if (it == handedMenus_.end()) it = handedMenus_.insert(handedMenus_.end(), &menu);
    return static_cast<tree::TPopupMenuHandle>(static_cast<uintptr_t>(it - handedMenus_.begin()) + 1);
}

widgets::TPopupMenu* TRamulStringTree::MenuOfHandle(tree::TPopupMenuHandle handle) const {
    const auto number = static_cast<uintptr_t>(handle);
    if (number == 0 || number > handedMenus_.size()) return nullptr;
    return handedMenus_[number - 1];
}

std::vector<std::string> TRamulStringTree::BuildLines(bool selectedOnly, TColumnIndex column) {
    std::vector<std::string> lines;
    // The walk fixes the order of the lines. Each node gives exactly one line, even when its text
    // is empty, so lines and nodes match in number.
    const tree::TRTNodeWalk walk = selectedOnly ? WalkSelectedNodes(false) : WalkVisibleNodes(nullptr, true, false);
    // Without columns Count() - 1 is -1; raising it to 0 makes the loop below still ask for one
    // cell, column 0.
    const TColumnIndex lastColumn = std::max<TColumnIndex>(Header().Columns().Count() - 1, 0);
    for (tree::PRamulNode node : walk) {
        std::string line;
        if (column < 0) {
            // A row at level 2 with the cells "a", "" and "c" becomes two spaces, "a", two tabs,
            // "c" and a last tab, which TrimRight removes. The inner tabs keep an empty cell's
            // place, while empty cells at the end of the row disappear.
            line.assign(NodeLevel(node), ' ');
            for (TColumnIndex index = 0; index <= lastColumn; ++index) {
                // Each cell starts empty: a cell whose handler leaves the text alone must not
                // repeat the cell before it.
                std::string text;
                RaiseGetText(node, index, tree::TRSTTextType::ttNormal, text);
                line += text;
                line += '\t';
            }
        } else {
            RaiseGetText(node, column, tree::TRSTTextType::ttNormal, line);
        }
        TrimRight(line);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string TRamulStringTree::CopyText(bool selectedOnly, TColumnIndex column) {
    std::string text;
    // Every line gets a CR LF, and trimming the whole text then takes off the last one. The trim
    // at the front also removes the first line's level indent: "  a" and "b" give "a", CR LF, "b".
    // Indents of the later lines stay.
    for (const std::string& line : BuildLines(selectedOnly, column)) text += line + "\r\n";
    TrimRight(text);
    size_t first = 0;
    while (first < text.size() && IsBlankOrControl(text[first])) ++first;
    return text.substr(first);
}

void TRamulStringTree::CopyToClipboard(bool selectedOnly, TColumnIndex column) {
    widgets::Clipboard().SetAsText(CopyText(selectedOnly, column));
}

// Copies the pointer's bytes, so the node's data needs no particular alignment or type.
void* TRamulStringTree::GetNodeObject(tree::PRamulNode node) {
    void* value = nullptr;
    std::memcpy(&value, NodeData(node), sizeof value);
    return value;
}

void TRamulStringTree::SetNodeObject(tree::PRamulNode node, void* value) {
    std::memcpy(NodeData(node), &value, sizeof value);
}

// Measures first and applies afterwards: need collects the larger of caption and sample width per
// column, and stays 0 for a column with neither.
void TRamulStringTree::FitColumnsToCaptions() {
    tree::TRamulTreeColumns& columns = Header().Columns();
    std::vector<int32_t> need(static_cast<size_t>(std::max<TColumnIndex>(columns.Count(), 0)), 0);
    html::TGlimmetDrawingCanvas& canvas = DrawingCanvas();
    // The canvas is the tree's own, so its font is put back once both measuring passes are done.
    const html::TGlimmetDrawingFont kept = canvas.Font;
    // Rounds up, so a text 40.2 wide gets 41 and is not cut short.
    const auto width = [&canvas](std::string_view text) {
        return static_cast<int32_t>(std::ceil(canvas.TextWidth(text)));
    };
    // Room for the sort glyph and the header's own padding besides the caption.
    canvas.Font = Header().Font();
    for (TColumnIndex index = 0; index < columns.Count(); ++index) {
        const tree::TRamulTreeColumn& column = columns[index];
        if (!column.Text().empty())
            need[static_cast<size_t>(index)] =
                column.Spacing() + 2 * column.Margin() + width(column.Text()) + ScaledToHost(31);
    }
    canvas.Font = Font();
    // Samples and columns can differ in number, as columns may come or go after a sample was set;
    // only indexes valid in both are read.
    const size_t samples = std::min(need.size(), columnSampleTexts_.size());
    for (size_t index = 0; index < samples; ++index) {
        const std::string& sample = columnSampleTexts_[index];
        if (sample.empty()) continue;
        // One alternative a line: the widest counts.
        int32_t widest = 0;
        // The last line has no line feed after it, so min turns npos into the text's size. For
        // "ab\ncde" the lines are 0 to 2 and 3 to 6; start then becomes 7, past the size of 6, and
        // the loop ends.
        for (size_t start = 0; start <= sample.size();) {
            const size_t end = std::min(sample.find('\n', start), sample.size());
            widest = std::max(widest, width(std::string_view(sample).substr(start, end - start)));
            start = end + 1;
        }
        const tree::TRamulTreeColumn& column = columns[static_cast<TColumnIndex>(index)];
        need[index] = std::max(need[index], widest + 2 * column.Margin() + ScaledToHost(28));
    }
    canvas.Font = kept;
    for (TColumnIndex index = 0; index < columns.Count(); ++index) {
        tree::TRamulTreeColumn& column = columns[index];
        // Hidden columns keep their widths, whatever was measured for them.
        if (!column.Options().Contains(TRTColumnOption::coVisible)) continue;
        const int32_t needed = need[static_cast<size_t>(index)];
        // Both values are maxima, so fitting can widen a column but not narrow it.
        column.SetMinWidth(std::max(column.MinWidth(), needed));
        column.SetWidth(std::max(column.Width(), needed));
    }
}

void TRamulStringTree::SetColumnSampleText(TColumnIndex column, const std::string& text) {
    const auto count = static_cast<size_t>(std::max<TColumnIndex>(Header().Columns().Count(), 0));
    // Grows to the column count but never shrinks. An index outside the list is ignored, so the
    // columns have to exist before their samples are set.
    if (columnSampleTexts_.size() < count) columnSampleTexts_.resize(count);
    if (column < 0 || static_cast<size_t>(column) >= columnSampleTexts_.size()) return;
    columnSampleTexts_[static_cast<size_t>(column)] = text;
    FitColumnsToCaptions();
}

void TRamulStringTree::ScaleMetrics(double xFactor, double yFactor) {
    tree::TRamulTreeColumns& columns = Header().Columns();
    // Minimums raised by an earlier fit belong to the old scale. Since fitting only raises them,
    // they would otherwise hold the columns wide after a change to a smaller scale.
    for (TColumnIndex index = 0; index < columns.Count(); ++index) columns[index].SetMinWidth(10);
    tree::TRamulStringTree::ScaleMetrics(xFactor, yFactor);
    FitColumnsToCaptions();
}

int32_t TRamulStringTree::VisibleColumnsWidth() const {
    const tree::TRamulTreeColumns& columns = Header().Columns();
    int32_t used = 0;
    for (TColumnIndex index = 0; index < columns.Count(); ++index)
        if (columns[index].Options().Contains(TRTColumnOption::coVisible)) used += columns[index].Width();
    return used;
}

void TRamulStringTree::FitFormWidth(widgets::TForm& form) {
    // With columns 500 wide in total, a scroll bar of 15 and a client width of 400, 115 is
    // missing, so a form 450 wide grows to 565 if the work area allows it.
    const int32_t missing = VisibleColumnsWidth() + Host().VerticalScrollBarWidth() - ClientWidth();
    if (missing <= 0) return;
    const int32_t workArea = widgets::Screen().WorkAreaFor(GTK_WIDGET(form.Window())).Width();
    const int32_t width = std::min(form.Width() + missing, workArea);
    // A form already wider than the work area would come out of min narrower than it is; this test
    // leaves it alone.
    if (width > form.Width()) form.SetSize(width, form.Height());
}

void TRamulStringTree::StretchColumns() {
    tree::TRamulTreeColumns& columns = Header().Columns();
    if (columns.Count() < 1) return;
    const int32_t used = VisibleColumnsWidth();
    // The difference may have either sign: with 500 used and a scroll bar of 15, a client width of
    // 600 hands out 85 and one of 400 takes away 115.
    const int32_t available = ClientWidth() - Host().VerticalScrollBarWidth();
    Header().SpreadWidthChange(available - used, 0, columns.Count() - 1);
}

int32_t TRamulStringTree::RaiseCompareNodes(tree::PRamulNode node1, tree::PRamulNode node2, TColumnIndex column) {
    if (OnCompareNodes) {
        // An assigned handler replaces the text comparison entirely; if it leaves result alone,
        // the nodes count as equal.
        int32_t result = 0;
        OnCompareNodes(this, node1, node2, column, result);
        return result;
    }
    std::string text1, text2;
    RaiseGetText(node1, column, tree::TRSTTextType::ttNormal, text1);
    RaiseGetText(node2, column, tree::TRSTTextType::ttNormal, text2);
    return CompareNatural(text1, text2);
}

}  // namespace quenvail::app
