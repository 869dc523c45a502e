// The device list's column layout as the settings keep it, the Visible Columns menu, and the
// picture sizes of the main window's two image lists.

#include <algorithm>
#include <array>
#include <map>

#include "app/GUI.ColumnSamples.h"
#include "app/GUI.MainView.List.h"
#include "tree/host/Ramulet.StringTreeTable.h"

namespace quenvail::app {

namespace {

// Ascending widths for SnapWidth. By the rule stated at the declarations, a wanted 40 gives 32, 60
// gives 48, and 70 stays 70.
constexpr std::array<int32_t, 3> kDeviceSizes = {16, 32, 48};
constexpr std::array<int32_t, 4> kToolbarSizes = {24, 32, 48, 64};

// The option set is read, changed in one flag and written back whole, so the column's other
// options survive.
void SetColumnVisible(tree::TRamulTreeColumn& column, bool visible) {
    tree::TRTColumnOptions options = column.Options();
    options.Set(tree::TRTColumnOption::coVisible, visible);
    column.SetOptions(options);
}

}  // namespace

int32_t DevicesWidthForPPI(int32_t width) { return widgets::SnapWidth(width, kDeviceSizes, 64); }

int32_t ToolbarWidthForPPI(int32_t width) { return widgets::SnapWidth(width, kToolbarSizes, 128); }

// The wanted width arrives in resultWidth and the snapped one leaves in it. The picture width and
// the PPI play no part.
void ilDevicesGetWidthForPPI(widgets::TCustomImageList&, int32_t, int32_t, int32_t& resultWidth) {
    resultWidth = DevicesWidthForPPI(resultWidth);
}

void ilToolbarGetWidthForPPI(widgets::TCustomImageList&, int32_t, int32_t, int32_t& resultWidth) {
    resultWidth = ToolbarWidthForPPI(resultWidth);
}

// Visibility is applied while the rows are read, but positions are collected first and set in a
// second pass from left to right, whatever order the rows have. A column that no row names keeps
// its visibility and is given no position here.
void TMainDeviceList::LoadColumnLayout(const std::vector<TColumnLayoutRow>& rows) {
    tree::TRamulTreeColumns& columns = stMainView_->Header().Columns();
    // A later row with the same position replaces an earlier one.
    std::map<int32_t, tree::TColumnIndex> byPosition;
    // Each BeginUpdate needs its EndUpdate, on the normal path and in the catch block alike.
    stMainView_->BeginUpdate();
    try {
        for (const TColumnLayoutRow& row : rows) {
            // Must come before columns[...] below, since saved rows may name a column this list
            // does not have.
            if (!columns.ColumnExists(row.ColumnIndex)) continue;
            SetColumnVisible(columns[row.ColumnIndex], row.Visible);
            byPosition[row.Position] = row.ColumnIndex;
        }
        // The map runs in ascending position. A negative position becomes 0, because casting -1 to
        // uint32_t would give 4294967295.
        for (const auto& [position, index] : byPosition)
            columns[index].SetPosition(static_cast<uint32_t>(std::max(position, 0)));
    } catch (...) {
        // Without this an exception would leave the tree inside its update. The error still goes
        // on to the caller.
        stMainView_->EndUpdate();
        throw;
    }
    stMainView_->EndUpdate();
    table_->Invalidate();
}

std::vector<TColumnLayoutRow> TMainDeviceList::SaveColumnLayout() const {
    std::vector<TColumnLayoutRow> rows;
    const tree::TRamulTreeColumns& columns = stMainView_->Header().Columns();
    // Hidden columns are written too, so that LoadColumnLayout can restore both their place and
    // their hidden state.
    for (tree::TColumnIndex index = 0; index < columns.Count(); ++index)
        rows.push_back({index, static_cast<int32_t>(columns[index].Position()), columns[index].Visible()});
    return rows;
}

// The samples are made from the formatter, language and date at the time of the call. After a
// change of the MAC form or the language they have to be set again.
void TMainDeviceList::FitColumnSamples() {
    TRamulStringTree& tree = *stMainView_;
    tree.SetColumnSampleText(static_cast<tree::TColumnIndex>(TMainColumn::mcAddress), IPv4SampleText());
    tree.SetColumnSampleText(static_cast<tree::TColumnIndex>(TMainColumn::mcMac), MacSampleText(net::GetFormatter()));
    tree.SetColumnSampleText(static_cast<tree::TColumnIndex>(TMainColumn::mcPing), PingSampleText());
    tree.SetColumnSampleText(static_cast<tree::TColumnIndex>(TMainColumn::mcFirstSeen),
                             RelativeDateSampleText(rtl::Now()));
}

void TMainDeviceList::CaptionColumnMenus() {
    const tree::TRamulTreeColumns& columns = stMainView_->Header().Columns();
    // Before BuildVisibleColumnsMenu has run both pointers are null and nothing is renamed, so the
    // order of the two calls does not matter here.
    for (widgets::TMenuItem* menu : {viewColumns_, pmColumns_ ? &pmColumns_->Items() : nullptr}) {
        if (menu == nullptr) continue;
        for (int i = 0; i < menu->Count(); ++i) {
            // Items are matched by the column index in their Tag, not by their place in the menu.
            const auto column = static_cast<tree::TColumnIndex>(menu->Item(i).Tag);
            if (columns.ColumnExists(column)) menu->Item(i).SetCaption(columns[column].GetText());
        }
    }
}

// Needs the columns to exist, and runs once: a second call would add another set of items to the
// View menu. The menu item's address is kept, so the item must outlive its use by
// CaptionColumnMenus and the click handlers.
void TMainDeviceList::BuildVisibleColumnsMenu(widgets::TMenuItem& mmiVisibleColumns) {
    viewColumns_ = &mmiVisibleColumns;
    pmColumns_ = std::make_unique<widgets::TPopupMenu>();
    const tree::TRamulTreeColumns& columns = stMainView_->Header().Columns();
    for (widgets::TMenuItem* parent : {viewColumns_, &pmColumns_->Items()}) {
        for (tree::TColumnIndex index = 0; index < columns.Count(); ++index) {
            widgets::TMenuItem& item = parent->Add(columns[index].GetText());
            item.SetAutoCheck(true);
            item.SetChecked(columns[index].Visible());
            item.Tag = index;
            // One handler serves both menus. It takes the column from the clicked item's Tag and
            // the new visibility from its check mark, which auto-check maintains.
            item.OnClick = [this](widgets::TMenuItem& clicked) {
                tree::TRamulTreeColumns& all = stMainView_->Header().Columns();
                const auto column = static_cast<tree::TColumnIndex>(clicked.Tag);
                if (!all.ColumnExists(column)) return;
                SetColumnVisible(all[column], clicked.Checked());
                // The other menu's item follows.
                for (widgets::TMenuItem* menu : {viewColumns_, &pmColumns_->Items()})
                    for (int i = 0; i < menu->Count(); ++i)
                        if (menu->Item(i).Tag == column) menu->Item(i).SetChecked(clicked.Checked());
                table_->Invalidate();
            };
        }
    }
    // The header holds only a handle. The host's OnPopupMenu handler turns it back into the menu,
    // so pmColumns_ has to stay alive as a member.
    stMainView_->Header().SetPopupMenu(stMainView_->HandleOfMenu(*pmColumns_));
}

}  // namespace quenvail::app
