/*
 * Builds and runs the device catalog window, a sortable, filterable list over the in-memory
 * catalog with actions that also change the database behind it. The constructor makes the
 * controls, restores the stored view settings and loads the list; the destructor stores those
 * settings before the list goes. Each load collects pointers to catalog entries in Entries, and
 * each row takes one of them, so an entry must leave the list before the catalog frees it. Edits
 * and marks go through core::ChangeEntries, forgetting goes through the catalog and then the
 * database, and an XML import is merged into both before the list is loaded again.
 */
#include "app/views/GUI.DeviceManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/GUI.ColumnSamples.h"
#include "app/GUI.DeviceImages.h"
#include "app/Orbique.ImageList.h"
#include "app/views/GUI.Activity.h"
#include "app/views/GUI.Common.h"
#include "app/views/GUI.Properties.h"
#include "core/catalog/Core.CatalogExport.h"
#include "core/catalog/Core.CatalogXml.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/i18n/Core.Common.DeviceText.h"
#include "core/i18n/Core.Lang.h"
#include "core/json/XmlJson.Xml.h"
#include "net/addr/NetUtil.VendorLookup.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.Streams.h"
#include "platform/widgets/Widgets.Dialogs.h"
#include "platform/widgets/Widgets.Placement.h"
#include "tree/host/Ramulet.DrawnTreeHost.h"
#include "tree/host/Ramulet.StringTreeTable.h"

namespace quenvail::app {

namespace {

// FormCreate reads these three keys and FormDestroy writes them. A changed name would leave the
// values already stored under the old one unread.
constexpr const char* kFilterKey = "DeviceFilter";
constexpr const char* kSortColumnKey = "DevManSortColumn";
constexpr const char* kSortDescKey = "DevManSortDesc";
constexpr int kButtonMinWidth = 90;
constexpr int kSwitchMinWidth = 820;

// Needs only operator< of the type, so it serves dates, sizes and address numbers alike. Comparing
// instead of subtracting also avoids a difference that would not fit the 32-bit result: 3 against
// 5 gives -1, 5 against 3 gives 1, equal values give 0.
template <class T>
int32_t CompareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Shifts only a to z, so 'a' (97) becomes 'A' (65), and leaves every other byte alone. The bytes
// of a multi-byte character therefore pass unchanged, and the result does not depend on the
// locale.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The cell text and the sort both get the vendor here, so the column is ordered by the same names
// it shows.
std::string VendorOf(const net::THWAddr& mac) { return net::VendorLookup().Lookup(mac); }

// After a database import: at once, so that nothing of the old database held in memory is
// saved over the new one on the way out.
[[noreturn]] void EndProcessNow(int code) {
    // _Exit runs no destructors and no exit handlers, so FormDestroy does not store its settings
    // on this path. It need not flush the C streams either, so they are flushed first.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

// Decides at the first differing byte and looks at the lengths only when the shorter text is used
// up. "abc" against "ABD" stops at C (67) and D (68) and gives -1; "ab" against "ABC" has no
// difference in two bytes, so the sizes 2 and 3 give -1.
int32_t CompareAsciiUpper(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Unsigned, because where char is signed the bytes from 128 up would be negative and sort
        // before the ASCII letters.
        const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return CompareValues(a.size(), b.size());
}

// A value that is neither dfKnown nor dfUnknown lets the entry pass, so dfAll shares its way out
// with any number outside the enumeration.
bool PassesDeviceFilter(const core::TDeviceItem& item, TDeviceFilter filter) {
    switch (filter) {
        case TDeviceFilter::dfKnown: return item.Known;
        case TDeviceFilter::dfUnknown: return !item.Known;
        case TDeviceFilter::dfAll: break;
    }
    return true;
}

// ---- The window ---------------------------------------------------------------------------

TfmDeviceManager::TfmDeviceManager(widgets::TComponent* owner, TDeviceManagerSource source)
    : TfmBaseDialog(owner),
      EndProcess(EndProcessNow),
      database_(source.Database != nullptr ? *source.Database : core::GetDatabase()),
      catalog_(source.Catalog != nullptr ? *source.Catalog : core::GetDeviceDict()) {
    // FormCreate works on the switch and the list, so the controls have to be made first. The
    // database and the catalog are bound as references above and must outlive the window, since
    // the destructor still writes through one of them.
    CreateControls();
    FormCreate();
}

TfmDeviceManager::~TfmDeviceManager() {
    // The view settings are read from the switch and the list header, so they are stored while
    // both still exist.
    FormDestroy();
    // The list leaves its host before the host goes.
    table_.reset();
    stDevices_.reset();
    host_.reset();
}

void TfmDeviceManager::CreateActions() {
    acMain = std::make_unique<widgets::TActionList>(this);
    // Each action gets its work and its enabling rule together. Both functions are moved into the
    // action's handlers and run long after this method has returned, which is why the ones passed
    // in capture the window and not local variables.
    const auto add = [this](const char* name, const char* caption, std::function<void()> execute,
                            std::function<bool()> enabled) {
        widgets::TAction& action = acMain->NewAction(name);
        action.SetCaption(TranslateText(caption));
        action.OnExecute = [execute = std::move(execute)](widgets::TAction&) { execute(); };
        action.OnUpdate = [enabled = std::move(enabled)](widgets::TAction& self) { self.SetEnabled(enabled()); };
        return &action;
    };
    // Forgetting, marking and copying take a selection of any size; editing and the activity
    // window work on one entry, so they are enabled for exactly one selected row. With three rows
    // selected, many is true and single is false.
    const auto many = [this] { return stDevices_->SelectedCount() > 0; };
    const auto single = [this] { return stDevices_->SelectedCount() == 1; };
    acForget = add("acForget", "Forget", [this] { acForgetExecute(); }, many);
    acEdit = add("acEdit", "Edit", [this] { acEditExecute(); }, single);
    acMarkAsKnown = add("acMarkAsKnown", "Mark as Known", [this] { acMarkExecute(true); }, many);
    acMarkAsUnknown = add("acMarkAsUnknown", "Mark as Unknown", [this] { acMarkExecute(false); }, many);
    acActivity = add("acActivity", "Activity", [this] { acActivityExecute(); }, single);
    acExport = add("acExport", "Export...", [this] { acExportExecute(); },
                   [this] { return stDevices_->RootNodeCount() > 0; });
    acImport = add("acImport", "Import...", [this] { acImportExecute(); }, [] { return true; });
    // The list's own copy of the selected rows, every column.
    acCopy = add("acCopy", "Copy", [this] { stDevices_->CopyToClipboard(true, -1); }, many);
    acActivity->SetShortCut(widgets::ShortCut(GDK_KEY_a, GDK_CONTROL_MASK));
    acCopy->SetShortCut(widgets::ShortCut(GDK_KEY_c, GDK_CONTROL_MASK));
}

// The order of the steps matters: CreateList copies the form's caption, the row menu needs both
// the list and the actions, and the buttons need the actions.
void TfmDeviceManager::CreateControls() {
    SetName("fmDeviceManager");
    SetCaption(TranslateText("Device Catalog"));
    SetBorderStyle(widgets::TFormBorderStyle::bsSizeable);
    SetBorderWidth(15);
    SetSize(850, 580);

    swDevFilter = std::make_unique<TStateSwitch>();
    swDevFilter->Control().Name = "swDevFilter";
    swDevFilter->Drawn().SetSize(kSwitchMinWidth, 28);
    swDevFilter->Drawn().SetAccessibleName(TranslateText("Filter"));
    swDevFilter->OnClick = [this](html::TGlimmetControlBase&) { swDevFilterClick(); };
    Client().Insert(swDevFilter->Control());

    CreateList();
    CreateActions();

    pmMain = std::make_unique<widgets::TPopupMenu>(this);
    // The menu and the buttons below share the same action objects, so the caption, the enabling
    // rule and the work are set in one place, CreateActions.
    for (widgets::TAction* action : {acActivity, acEdit, acForget}) pmMain->Add().SetAction(action);
    pmMain->Add("-");
    for (widgets::TAction* action : {acMarkAsKnown, acMarkAsUnknown}) pmMain->Add().SetAction(action);
    stDevices_->SetRowMenu(pmMain.get());

    auto& pnButtons = Client().Add<widgets::TPanel>(widgets::TOrientation::Horizontal);
    pnButtons.Name = "pnButtons";
    const auto button = [&pnButtons](const char* name, widgets::TAction* action) {
        widgets::TButton& made = pnButtons.Add<widgets::TButton>();
        made.Name = name;
        made.SetAction(action);
        widgets::SetMinSize(made, kButtonMinWidth, -1);
        widgets::SetMargins(made, 5, 5, 5, 5);
        return &made;
    };
    btActivity = button("btActivity", acActivity);
    btEdit = button("btEdit", acEdit);
    btDelete = button("btDelete", acForget);
    btExport = button("btExport", acExport);
    btImport = button("btImport", acImport);
    edFind = &pnButtons.Add<widgets::TEdit>();
    edFind->Name = "edFind";
    edFind->SetTextHint(TranslateText("Find"));
    edFind->SetAccessibleName(TranslateText("Find"));
    edFind->SetExpand(true, false);
    edFind->OnChange = [this] { edFindChange(); };

    // FormShow sets sample texts, fits the width and moves the focus, and so waits for the window
    // to be shown instead of running in the constructor.
    OnShow = [this](widgets::TForm&) { FormShow(); };
}

void TfmDeviceManager::CreateList() {
    // The tree is built on the host and the table on the tree, and the host is then told about
    // both. The destructor takes them down in the reverse order.
    host_ = std::make_unique<tree::TDrawnTreeHost>();
    stDevices_ = std::make_unique<TRamulStringTree>(*host_, true);
    table_ = std::make_unique<tree::TStringTreeTable>(*stDevices_);
    host_->Attach(stDevices_.get());
    host_->SetTable(table_.get());
    // The lambda holds a plain pointer to the list, which the window owns beside the host. A
    // handle that gives no menu opens nothing.
    host_->OnPopupMenu = [rowTree = stDevices_.get()](tree::TPopupMenuHandle menu, tree::TTreePoint at) {
        if (widgets::TPopupMenu* shown = rowTree->MenuOfHandle(menu)) shown->Popup(at.X, at.Y);
    };
    widgets::TControl& list = host_->Control().Control();
    list.Name = "stDevices";
    list.SetExpand(true);
    widgets::SetMargins(list, 0, 10, 0, 10);
    host_->Control().SetAccessibleName(TranslateText("Device catalog"));
    Client().Insert(list);

    tree::TRamulTreeColumns& columns = stDevices_->Header().Columns();
    // The position in this list is the column number used elsewhere: CellText,
    // stDevicesCompareNodes, the picture handler and the sample texts in FormShow all count on 0
    // for the address up to 4 for the comment. A column added or moved here needs the same change
    // in each of them, and the stored sort column refers to these numbers too.
    for (const char* caption : {"MAC address", "Vendor", "First Seen", "Last Seen", "Comment"}) {
        tree::TRamulTreeColumn& column = columns.Add();
        column.SetText(TranslateText(caption));
        column.SetWidth(150);
    }
    stDevices_->Header().SetMainColumn(0);
    stDevices_->SetOwnerForm(this);
    stDevices_->SetCaption(Caption());

    stDevices_->OnInitNode = [this](tree::TBaseRamulTree*, tree::PRamulNode, tree::PRamulNode node,
                                    tree::TRamulNodeInitStates&) {
        // A row takes its entry from Entries by its index when it is initialised, and keeps the
        // pointer. Later lookups go through that pointer and not the index, so rows that move or
        // vanish do not change which entry another row shows. An index past the end leaves the row
        // without an entry.
        if (node->Index < Entries.size()) stDevices_->SetNodeObject(node, Entries[node->Index]);
    };
    stDevices_->OnGetText = [this](tree::TBaseRamulTree*, tree::PRamulNode node, tree::TColumnIndex column,
                                   tree::TRSTTextType, std::string& text) {
        const core::TDeviceItem* item = EntryOf(node);
        text = item != nullptr ? CellText(*item, column) : std::string();
    };
    stDevices_->OnGetImageIndexEx = [this](tree::TBaseRamulTree*, tree::PRamulNode node, tree::TRTImageKind kind,
                                           tree::TColumnIndex column, bool&, int32_t& imageIndex,
                                           widgets::TCustomImageList*& imageList) {
        // Only the normal and selected picture kinds are answered; for the others the list's
        // values stay as they were.
        if (kind != tree::TRTImageKind::ikNormal && kind != tree::TRTImageKind::ikSelected) return;
        const core::TDeviceItem* item = EntryOf(node);
        if (item == nullptr) return;
        if (column == 0)
            imageIndex = static_cast<int32_t>(item->Known ? TDeviceImage::diKnown : TDeviceImage::diUnknown);
        // Without the class pictures a class index would pick one of the list's own.
        // A device without a class keeps the picture's room, so its comment lines up.
        if (column == 4 && !item->Info.empty() && classImages_ != nullptr) {
            // The class pictures are in a list of their own, so the index and the image list must
            // be set together.
            imageIndex = TOrbiqueImageList::ImageOfClass(item->ImageIndex);
            imageList = classImages_;
        }
    };
    stDevices_->OnCompareNodes = [this](tree::TBaseRamulTree*, tree::PRamulNode node1, tree::PRamulNode node2,
                                        tree::TColumnIndex column, int32_t& result) {
        result = stDevicesCompareNodes(node1, node2, column);
    };
    // A double click goes through the Edit action, the same one the menu and the button use.
    stDevices_->OnNodeDblClick = [this](tree::TBaseRamulTree*, const tree::THitInfo&) { acEdit->Execute(); };
}

void TfmDeviceManager::FormCreate() {
    stDevices_->SetupTree({TCommonTreeOption::ctoSortHeader, TCommonTreeOption::ctoCopy, TCommonTreeOption::ctoSave,
                           TCommonTreeOption::ctoMultiSelect, TCommonTreeOption::ctoHeader});
    stDevices_->SetEmptyListMessage(TranslateText("No devices have been detected yet.") + "\r\n" +
                                    TranslateText("Please scan your network first."));
    swDevFilter->SetItems({TranslateText("All Devices"), TranslateText("Known devices"),
                           TranslateText("Unknown devices")});
    // A stored value out of range (an edited or damaged file) leaves the default.
    const int32_t filter = database_.GetConfigInteger(kFilterKey, 0);
    // The items must be set before this check, as their number is the upper limit. With three
    // items 0 to 2 are accepted, while -1 or 3 is ignored.
    if (filter >= 0 && filter < static_cast<int32_t>(swDevFilter->Items().size())) swDevFilter->SetItemIndex(filter);
    tree::TRTHeader& header = stDevices_->Header();
    header.SetSortColumn(database_.GetConfigInteger(kSortColumnKey, 0));  // clamped to the columns
    // Only a stored 1 means descending; 0, a missing value and any other number give ascending,
    // matching the 1 or 0 that FormDestroy writes.
    header.SetSortDirection(database_.GetConfigInteger(kSortDescKey, 0) == 1 ? tree::TSortDirection::sdDescending
                                                                              : tree::TSortDirection::sdAscending);
    // Comes last because loading reads the switch's item and the header's sort column and
    // direction, all restored just above.
    LoadList();
}

void TfmDeviceManager::FormShow() {
    // The sample texts are set before the form's width is fitted. Both date columns show relative
    // dates, so one sample serves columns 2 and 3.
    stDevices_->SetColumnSampleText(0, MacSampleText(net::GetFormatter()));
    const std::string dates = RelativeDateSampleText(rtl::Now());
    stDevices_->SetColumnSampleText(2, dates);
    stDevices_->SetColumnSampleText(3, dates);
    stDevices_->FitFormWidth(*this);
    // The keys start in the list; Shift+Tab reaches the filter switch above it.
    host_->Control().SetFocus();
}

void TfmDeviceManager::FormDestroy() {
    // This runs from the destructor, and an exception that left a destructor would end the
    // program, so a failed write is caught here. The writes follow one another: if the first
    // fails, the other two are not tried.
    try {
        database_.SetConfigInteger(kFilterKey, swDevFilter->ItemIndex());
        database_.SetConfigInteger(kSortColumnKey, stDevices_->Header().SortColumn());
        database_.SetConfigInteger(kSortDescKey,
                                   stDevices_->Header().SortDirection() == tree::TSortDirection::sdDescending ? 1 : 0);
    } catch (const std::exception&) {
        // The window is going: a view setting that could not be stored is not worth more
        // than its default at the next opening.
    }
}

void TfmDeviceManager::SetImages(widgets::TCustomImageList* deviceImages, widgets::TCustomImageList* classImages) {
    stDevices_->SetImages(deviceImages);
    // Kept as a plain pointer and read whenever a comment cell asks for its picture, so the image
    // list has to live as long as the list can be drawn. Null turns the class pictures off.
    classImages_ = classImages;
}

// Null for a null node, so callers test the result before using it. The cast relies on OnInitNode
// storing nothing but TDeviceItem pointers as node objects.
core::TDeviceItem* TfmDeviceManager::EntryOf(tree::PRamulNode node) {
    if (node == nullptr) return nullptr;
    return static_cast<core::TDeviceItem*>(stDevices_->GetNodeObject(node));
}

// Takes the entry and not a node, so the edit dialog and the activity window get their address and
// vendor texts from here as well. The vendor is looked up and the dates are worded at each call,
// not kept in the entry. An unknown column gives an empty text.
std::string TfmDeviceManager::CellText(const core::TDeviceItem& item, tree::TColumnIndex column) const {
    switch (column) {
        case 0: return net::GetFormatter().FormatMAC(item.HWAddr);
        case 1: return VendorOf(item.HWAddr);
        case 2: return core::FormatRelativeDate(item.FirstSeen);
        case 3: return core::FormatRelativeDate(item.LastSeen);
        case 4: return item.Info;
        default: return {};
    }
}

void TfmDeviceManager::LoadList() {
    // The rows go before Entries is emptied, since they hold pointers taken from it.
    stDevices_->Clear();
    Entries.clear();
    // The switch's item number is used as the filter directly: 0 is all, 1 known, 2 unknown. The
    // order of the items set in FormCreate has to stay that of TDeviceFilter.
    const auto filter = static_cast<TDeviceFilter>(swDevFilter->ItemIndex());
    for (const auto& [mac, item] : catalog_)
        if (PassesDeviceFilter(*item, filter)) Entries.push_back(item.get());
    // Entries must be complete by now: a row picks its entry by index when it is initialised. With
    // 12 entries passing the filter, rows 0 to 11 each find one.
    stDevices_->SetRootNodeCount(static_cast<uint32_t>(Entries.size()));
    const tree::TRTHeader& header = stDevices_->Header();
    stDevices_->SortAll(header.SortColumn(), header.SortDirection(), true);
    table_->Invalidate();
}

void TfmDeviceManager::swDevFilterClick() { LoadList(); }

void TfmDeviceManager::edFindChange() {
    // The find text works on the rows already loaded and leaves Entries alone; only the filter
    // switch decides what is in there.
    stDevices_->ApplyTextFilter(edFind->Text());
    table_->Invalidate();
}

int32_t TfmDeviceManager::stDevicesCompareNodes(tree::PRamulNode node1, tree::PRamulNode node2,
                                                tree::TColumnIndex column) {
    const core::TDeviceItem* a = EntryOf(node1);
    const core::TDeviceItem* b = EntryOf(node2);
    // A row without an entry counts as equal to any other, so the comparison never reads through a
    // null pointer.
    if (a == nullptr || b == nullptr) return 0;
    // Addresses and dates are compared by value and not by the text shown, because relative date
    // texts would not sort in time order. Vendor and comment ignore the case of ASCII letters. The
    // result is in ascending sense whatever the header's direction.
    switch (column) {
        case 0: return CompareValues(net::HWAddrToInt64(a->HWAddr), net::HWAddrToInt64(b->HWAddr));
        case 1: return CompareAsciiUpper(VendorOf(a->HWAddr), VendorOf(b->HWAddr));
        case 2: return CompareValues(a->FirstSeen, b->FirstSeen);
        case 3: return CompareValues(a->LastSeen, b->LastSeen);
        case 4: return CompareAsciiUpper(a->Info, b->Info);
        default: return 0;
    }
}

void TfmDeviceManager::acEditExecute() {
    const std::vector<tree::PRamulNode> selected = stDevices_->SelectedNodes();
    if (selected.empty()) return;
    // One entry is edited, the first of the selection, even if this is called with more rows
    // selected.
    tree::PRamulNode node = selected.front();
    core::TDeviceItem* item = EntryOf(node);
    if (item == nullptr) return;
    TfmProperties dialog(this, item->HWAddr, CellText(*item, 0), CellText(*item, 1), item->FirstSeen,
                         item->LastSeen);
    dialog.ShowEntry(*item);
    dialog.OnShowActivity = [this](TfmProperties& shown) { ShowActivityOf(shown, {&database_, 0}); };
    // Closing with anything but OK, or with OK and nothing edited, ends here without a write to
    // the database.
    if (dialog.ShowModal() != widgets::mrOk || !dialog.Edited()) return;
    // The entry changes only once the database has it.
    core::ChangeEntries({item}, [&dialog](core::TDeviceItem& entry) { dialog.ApplyEdits(entry); }, database_);
    // Only this row is marked for redrawing. The list is neither filtered nor sorted again, so the
    // row keeps its place even if the new comment would sort elsewhere.
    stDevices_->InvalidateNode(node);
    table_->Invalidate();
}

// Serves both mark actions, which differ only in the value passed. The nodes are kept beside the
// entries because the redraw below needs the rows while ChangeEntries needs the entries.
void TfmDeviceManager::acMarkExecute(bool known) {
    const std::vector<tree::PRamulNode> selected = stDevices_->SelectedNodes();
    std::vector<core::TDeviceItem*> entries;
    entries.reserve(selected.size());
    for (tree::PRamulNode node : selected)
        if (core::TDeviceItem* item = EntryOf(node)) entries.push_back(item);
    // All rows or none: on a failure the rows keep showing what is stored, and the error
    // goes on to the user. The list is not loaded again: a marked row stays until the
    // filter is chosen anew.
    core::ChangeEntries(entries, [known](core::TDeviceItem& entry) { entry.Known = known; }, database_);
    for (tree::PRamulNode node : selected) stDevices_->InvalidateNode(node);
    table_->Invalidate();
}

void TfmDeviceManager::acForgetExecute() {
    const std::vector<tree::PRamulNode> selected = stDevices_->SelectedNodes();
    if (selected.empty()) return;
    // The number picks the singular or plural question and also fills its %d, so one row asks
    // "Forget 1 selected device?".
    const auto count = static_cast<int32_t>(selected.size());
    const std::string question =
        core::TranslatePlural("Forget %d selected device?", "Forget %d selected devices?", count);
    if (!ConfirmWarningFmt(question, TranslateText("Forget"), TranslateText("Cancel"), count)) return;
    // The addresses are copied out while the rows can still lead to their entries. Copies are
    // needed because each one is still used for the database after the catalog has removed the
    // entry it came from.
    std::vector<net::THWAddr> forgotten;
    for (tree::PRamulNode node : selected)
        if (const core::TDeviceItem* item = EntryOf(node)) forgotten.push_back(item->HWAddr);
    // The rows are deleted as one update, and all of them before the first entry is freed, so no
    // row is left holding a pointer to a freed entry.
    stDevices_->BeginUpdate();
    for (tree::PRamulNode node : selected) stDevices_->DeleteNode(node);
    stDevices_->EndUpdate();
    for (const net::THWAddr& mac : forgotten) {
        // The list no longer shows the entry; it goes from Entries before the catalog frees it.
        std::erase_if(Entries, [&mac](const core::TDeviceItem* item) { return item->HWAddr == mac; });
        // The entry leaves the catalog first and the database second, one address at a time.
        catalog_.Remove(mac);
        database_.DeleteDevice(mac);
    }
    table_->Invalidate();
}

void TfmDeviceManager::acActivityExecute() {
    const std::vector<tree::PRamulNode> selected = stDevices_->SelectedNodes();
    if (selected.empty()) return;
    const core::TDeviceItem* item = EntryOf(selected.front());
    if (item == nullptr) return;
    // The window is opened without waiting for it, so the catalog stays usable beside it. It is
    // given the address, the finished texts and this window's database, not the entry itself.
    auto* window = new TfmActivity(this, item->HWAddr, CellText(*item, 0), CellText(*item, 1), {}, item->ImageIndex,
                                   item->Known, TActivitySource{&database_, 0});
    window->Show();  // frees itself when closed
}

}  // namespace quenvail::app

namespace quenvail::app {

void TfmDeviceManager::acExportExecute() {
    widgets::TSaveDialog dialog;
    dialog.SetFilter("DB|*.db|XML|*.xml|CSV|*.csv");
    dialog.DefaultExt = "db";
    dialog.OverwritePrompt = true;
    dialog.Owner = Window();
    if (!dialog.Execute()) return;
    // Brings the index into the range of TCatalogExportKind before the cast: 0 becomes 1 (a
    // database file) and 7 becomes 3 (CSV). The order of the filter texts above must stay that of
    // the enumeration.
    const int32_t kind = std::clamp(dialog.FilterIndex, 1, 3);
    ExportCatalog(static_cast<TCatalogExportKind>(kind), dialog.FileName);
}

bool TfmDeviceManager::ExportCatalog(TCatalogExportKind kind, const std::string& fileName) {
    // Gathered from the catalog and not from Entries, which holds only what passes the filter. The
    // XML and CSV writers use these pointers; the database kind has the database write the file
    // itself.
    std::vector<const core::TDeviceItem*> entries;
    entries.reserve(catalog_.Count());
    for (const auto& [mac, item] : catalog_) entries.push_back(item.get());
    // One handler covers all three kinds, so any standard exception from a writer becomes the same
    // message and a false result.
    try {
        switch (kind) {
            case TCatalogExportKind::ekDB: database_.ExportTo(fileName); break;
            case TCatalogExportKind::ekXML: core::ExportCatalogXml(entries, fileName); break;
            case TCatalogExportKind::ekCSV:
                core::ExportCatalogCsv(entries, fileName,
                                       {TranslateText("Known Device"), TranslateText("MAC address"),
                                        TranslateText("Comment"), TranslateText("First Seen"),
                                        TranslateText("Last Seen")});
                break;
        }
    } catch (const std::exception& error) {
        ShowErrorFmt(TranslateText("Unable to create file %s"), error.what(), fileName);
        return false;
    }
    return true;
}

namespace {

// The file's bytes, at most one past what the XML reader takes: a larger file is refused by
// the reader's own limit without being read whole.
std::vector<uint8_t> ReadCatalogFileHead(const std::string& fileName) {
    rtl::TFileStream in(fileName, rtl::TFileStream::TMode::fmOpenRead);
    // The extra byte makes a too large file recognisable: with a limit of 1000, a file of 5000
    // bytes gives 1001, which is over the limit, while one of exactly 1000 is read whole and stays
    // within it.
    const uint64_t cap = core::TXmlLimits{}.MaxBytes + 1;
    const int64_t size = in.Size();
    // A size of zero or below gives an empty buffer, and the read is then skipped. The test for a
    // positive size comes before the conversion to unsigned, which would turn a negative number
    // into a huge one.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(size > 0 ? static_cast<uint64_t>(size) : 0, cap)));
    if (!bytes.empty()) in.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

bool TfmDeviceManager::ImportCatalogXml(const std::string& fileName) {
    core::TCatalogXmlContent content;
    try {
        const std::vector<uint8_t> bytes = ReadCatalogFileHead(fileName);
        // The file is read into content first, and a parse error returns before the merge, so the
        // catalog and the database are not touched by a file that does not parse. Exceptions from
        // opening, reading or merging end in the handler below with the same message.
        if (const rtl::TParseResult read = core::ReadCatalogXml(bytes, content); !read) {
            ShowErrorFmt(TranslateText("Unable to import file %s"), read.Text(), fileName);
            return false;
        }
        core::MergeCatalogXml(content, catalog_, database_);
    } catch (const std::exception& error) {
        ShowErrorFmt(TranslateText("Unable to import file %s"), error.what(), fileName);
        return false;
    }
    // Entries and the rows still reflect the catalog before the merge, so they are built anew
    // before the notice about skipped items is shown.
    LoadList();
    if (content.Skipped > 0)
        ShowInfo(rtl::Format(core::TranslatePlural("%d item without a valid MAC address was skipped",
                                                    "%d items without a valid MAC address were skipped",
                                                    content.Skipped),
                             content.Skipped));
    return true;
}

}  // namespace quenvail::app
