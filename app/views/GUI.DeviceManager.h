#pragma once
// The device catalog window: every device the program has ever recorded, not only those of
// the last scan. The user filters the list by known state, finds entries by any cell's text,
// edits an entry in the properties dialog, marks entries known or unknown, forgets entries,
// copies rows, opens an entry's activity, exports the catalog and imports a catalog XML file
// or a whole database. Every change reaches the database at once.
//
// The filter and the list's sort are kept in CONFIG ("DeviceFilter", "DevManSortColumn",
// "DevManSortDesc"), read when the window is made and written when it goes.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/GUI.CommonTree.h"
#include "app/views/GUI.BaseDialog.h"
#include "app/views/Graphics.StateSwitch.h"
#include "net/addr/Core.Formatter.h"
#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Edits.h"
#include "platform/widgets/Widgets.ImageList.h"
#include "platform/widgets/Widgets.Menus.h"

namespace quenvail::core {
class TDatabase;
class TDeviceDict;
class TDeviceItem;
}  // namespace quenvail::core
namespace quenvail::tree {
class TDrawnTreeHost;
class TStringTreeTable;
}  // namespace quenvail::tree

namespace quenvail::app {

// The export dialog's filter items (1-based, as the dialog counts them).
enum class TCatalogExportKind : int32_t { ekDB = 1, ekXML = 2, ekCSV = 3 };

// The import dialog's filter items.
enum class TCatalogImportKind : int32_t { ikDB = 1, ikXML = 2 };

// The filter switch's items, in order.
enum class TDeviceFilter : int32_t { dfAll = 0, dfKnown = 1, dfUnknown = 2 };

// Texts compared with the ASCII letters folded to upper case, byte by byte; a text before a
// longer one with the same beginning. Negative, 0 or positive.
[[nodiscard]] int32_t CompareAsciiUpper(std::string_view a, std::string_view b);
// Whether an entry passes the filter.
[[nodiscard]] bool PassesDeviceFilter(const core::TDeviceItem& item, TDeviceFilter filter);

// The CONFIG keys a database taken in from elsewhere never sets: the sound played and the
// program run on an alert, every e-mail setting (server, account, recipients, relay and the
// trust of the mail server), online recognition with its service, and the version-check and
// page addresses. They decide what this computer runs, where its alerts and device data go
// and what it opens: an import brings devices and their marks, not these.
[[nodiscard]] const std::vector<std::string>& LocalSettingKeys();

// Where the window reads and writes; the program leaves both unset (its catalog and its
// database).
struct TDeviceManagerSource {
    core::TDatabase* Database = nullptr;
    core::TDeviceDict* Catalog = nullptr;
};

class TfmDeviceManager : public TfmBaseDialog {
public:
    explicit TfmDeviceManager(widgets::TComponent* owner = nullptr, TDeviceManagerSource source = {});
    ~TfmDeviceManager() override;

    // The main window's pictures (not owned; null: no pictures): the device list's (known
    // and unknown) and the device classes' (beside a comment).
    void SetImages(widgets::TCustomImageList* deviceImages, widgets::TCustomImageList* classImages);

    // ---- Components.
    std::unique_ptr<widgets::TActionList> acMain;
    widgets::TAction* acActivity = nullptr;
    widgets::TAction* acEdit = nullptr;
    widgets::TAction* acExport = nullptr;
    widgets::TAction* acCopy = nullptr;
    widgets::TAction* acForget = nullptr;
    widgets::TAction* acImport = nullptr;
    widgets::TAction* acMarkAsKnown = nullptr;
    widgets::TAction* acMarkAsUnknown = nullptr;
    widgets::TButton* btActivity = nullptr;
    widgets::TButton* btEdit = nullptr;
    widgets::TButton* btDelete = nullptr;
    widgets::TButton* btExport = nullptr;
    widgets::TButton* btImport = nullptr;
    widgets::TEdit* edFind = nullptr;
    std::unique_ptr<TStateSwitch> swDevFilter;
    std::unique_ptr<widgets::TPopupMenu> pmMain;
    TRamulStringTree& stDevices() { return *stDevices_; }

    // ---- The program around the window, for a database import. OnStopScans stops the scan
    // workers before the database is replaced and keeps new scans from starting, also while
    // the restart notice is open (the main window connects it; unset, no scan runs).
    // EndProcess ends the process once a database was taken in: what the program holds in
    // memory is the old database's, and saving it would undo the import, so the database
    // refuses every write from then on (RefuseWrites), whatever runs before the end. By
    // default it ends at once with the code given; a test records the code instead.
    // OnResumeScans lets the scans go on again when the file was refused.
    std::function<void()> OnStopScans;
    std::function<void()> OnResumeScans;
    std::function<void(int)> EndProcess;

    // ---- State: the entries shown, in catalog order (not owned).
    std::vector<core::TDeviceItem*> Entries;
    // The entry a node shows.
    core::TDeviceItem* EntryOf(tree::PRamulNode node);
    // The cell text of a node's entry.
    [[nodiscard]] std::string CellText(const core::TDeviceItem& item, tree::TColumnIndex column) const;

    // ---- Event handlers of the form.
    void FormShow();
    void FormDestroy();
    // Loads the list again: the catalog's entries that pass the chosen filter.
    void LoadList();
    void swDevFilterClick();
    void edFindChange();
    int32_t stDevicesCompareNodes(tree::PRamulNode node1, tree::PRamulNode node2, tree::TColumnIndex column);
    void acEditExecute();
    void acMarkExecute(bool known);
    void acForgetExecute();
    void acActivityExecute();
    // Asks for the file and its kind, then exports.
    void acExportExecute();
    // Writes the whole catalog, whatever the filter and the find text, as that kind of file;
    // a failure is shown as "Unable to create file %s" with its message and the window stays.
    // False after a failure.
    bool ExportCatalog(TCatalogExportKind kind, const std::string& fileName);
    // Merges a catalog XML file into the catalog and the database, all items or none, and
    // loads the list again. A file that does not read, or whose items do not all check,
    // changes nothing and is shown as "Unable to import file %s" with the reason; items
    // without a usable MAC address are skipped and counted in a notice. False when nothing
    // was merged.
    bool ImportCatalogXml(const std::string& fileName);
    // Asks for a database or catalog XML file, then imports it by the kind chosen.
    void acImportExecute();
    // Replaces the database by a database file: the scans are stopped, the file is checked
    // and taken in with the local settings (LocalSettingKeys) kept as they are, the restart
    // notice names them, and the process ends with exit code 0. A file that is refused
    // changes nothing, is shown as "Unable to import file %s" with the reason, and the
    // window stays; false then.
    bool ImportCatalogDatabase(const std::string& fileName);

private:
    void CreateControls();
    void CreateActions();
    void CreateList();
    void FormCreate();

    core::TDatabase& database_;
    core::TDeviceDict& catalog_;
    widgets::TCustomImageList* classImages_ = nullptr;
    std::unique_ptr<tree::TDrawnTreeHost> host_;
    std::unique_ptr<TRamulStringTree> stDevices_;
    std::unique_ptr<tree::TStringTreeTable> table_;
};

}  // namespace quenvail::app
