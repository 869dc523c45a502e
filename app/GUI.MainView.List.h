#pragma once
// The main window's device list: one flat row per device of the current scan, each node
// owning its TFoundDeviceItem. Comment, known mark, first sighting and device-type picture
// are read from the catalog entry of the row's MAC every time a cell is shown, so a change
// in the catalog shows at the next repaint without a rescan.
//
// Seven columns: IP address (known or unknown picture), MAC address (in the user's
// separator form), Ping time, Name (a link picture when the device has a web interface),
// Comment (the device-type picture beside a comment), First Seen (relative date) and
// Vendor. A click on the link picture opens the device's web page; the pointer over it is
// a hand. The columns' order and visibility are kept in the settings' column layout rows
// and offered in the View menu's "Visible Columns".
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/GUI.CommonTree.h"
#include "app/GUI.DeviceImages.h"
#include "app/GUI.MainView.Scan.h"
#include "app/GUI.MainView.Settings.h"
#include "core/catalog/Core.DeviceList.h"
#include "platform/widgets/Widgets.ImageList.h"
#include "platform/widgets/Widgets.Menus.h"

namespace quenvail::tree {
class TDrawnTreeHost;
class TStringTreeTable;
}  // namespace quenvail::tree

namespace quenvail::app {

// The list's columns by index (their form order).
enum class TMainColumn : int32_t {
    mcAddress = 0,
    mcMac = 1,
    mcPing = 2,
    mcName = 3,
    mcComment = 4,
    mcFirstSeen = 5,
    mcVendor = 6,
};
inline constexpr int32_t kMainColumnCount = 7;

// The width a list picture is drawn at for a wanted width: the largest of 16, 32, 48 not
// above it (16 below 32); 64 and more stay as asked.
[[nodiscard]] int32_t DevicesWidthForPPI(int32_t width);
// The same for the toolbar's pictures: 24, 32, 48, 64 (24 below 32); 128 and more stay.
[[nodiscard]] int32_t ToolbarWidthForPPI(int32_t width);
// As OnGetWidthForPPI handlers of the two image lists.
void ilDevicesGetWidthForPPI(widgets::TCustomImageList& sender, int32_t imageWidth, int32_t ppi, int32_t& resultWidth);
void ilToolbarGetWidthForPPI(widgets::TCustomImageList& sender, int32_t imageWidth, int32_t ppi, int32_t& resultWidth);

// "http://host:port" with an IPv6 host in brackets.
[[nodiscard]] std::string DeviceWebPageURL(const TFoundDeviceItem& item);

// What the list reads and where it sends the user's commands.
struct TMainListContext {
    core::TDeviceDict& Catalog;
    widgets::TCustomImageList* DeviceTypeImages = nullptr;  // beside a comment; null: none
};

class TMainDeviceList {
public:
    explicit TMainDeviceList(TMainListContext context);
    ~TMainDeviceList();
    TMainDeviceList(const TMainDeviceList&) = delete;
    TMainDeviceList& operator=(const TMainDeviceList&) = delete;

    // ---- Components: the tree (insert Control() into the form), its accessible table and
    // the list's pictures (device, unknown, known, web page).
    TRamulStringTree& stMainView() { return *stMainView_; }
    widgets::TControl& Control();
    tree::TStringTreeTable& Table() { return *table_; }
    TDeviceImageList& ilDevices() { return *ilDevices_; }

    // Once, when the form has made its menus: the form the list lies on (its caption heads a
    // saved list; null: none) and the rows' menu (null: the list's own), then the common
    // list set-up (sorting header, copy and save commands).
    void Setup(widgets::TForm* form, widgets::TPopupMenu* rowMenu);
    // The actions a double click runs.
    std::function<void()> OnWebPageAction;     // acWebPage
    std::function<void()> OnPropertiesAction;  // acProperties
    // Opens an address with the desktop; default: TOSUtil::ShellOpen.
    std::function<void(const std::string& url)> OnShellOpen;

    // ---- Rows.
    [[nodiscard]] TFoundDeviceItem* GetFoundItem(tree::PRamulNode node) const;
    // The node whose item has that address (rows get one address each through PutItem);
    // null when none. Constant time: a scan calls it for every result.
    [[nodiscard]] tree::PRamulNode FindNodeByAddress(const net::TIPAddr& address) const;
    // Puts the item into the node of its address (the old item freed), repaints it and
    // sorts the list again when it is sorted. False (the item dropped) when no node has it.
    bool ReplaceNodeByAddress(std::unique_ptr<TFoundDeviceItem> item);
    // Replaces the item of the same address, or adds a row for it in the list's order.
    void PutItem(std::unique_ptr<TFoundDeviceItem> item);
    // Removes every row (and item).
    void Clear();
    // Rows whose catalog entry is known, and the others.
    void CountKnownUnknown(int32_t& known, int32_t& unknown);
    // Selects and shows the first row in list order whose device is not known.
    void SelectFirstUnknown();

    // ---- Cells.
    [[nodiscard]] std::string CellText(const TFoundDeviceItem& item, tree::TColumnIndex column);
    [[nodiscard]] int32_t CompareItems(const TFoundDeviceItem& item1, const TFoundDeviceItem& item2,
                                       tree::TColumnIndex column);
    // The hit is the link picture of a device with a web interface.
    [[nodiscard]] bool IsWebLinkHit(const tree::THitInfo& hit) const;
    void OpenDeviceWebPage(tree::PRamulNode node);
    // The pointer over that client point: a hand over a web link, else the default.
    [[nodiscard]] tree::TTreeCursor CursorAt(int32_t x, int32_t y);

    // ---- Column layout: applied from the settings' rows (rows naming no column ignored),
    // and the list's layout as rows in column order, for saving.
    void LoadColumnLayout(const std::vector<TColumnLayoutRow>& rows);
    [[nodiscard]] std::vector<TColumnLayoutRow> SaveColumnLayout() const;
    // The columns of fixed content (address, MAC in the formatter's form, ping time, first
    // sighting) at least as wide as their widest content in the list's font and language.
    void FitColumnSamples();
    // One auto-check item per column under the menu item, checked when it is visible; the
    // same items make the header's menu (a right click on a heading), and a click in either
    // menu shows in both.
    void BuildVisibleColumnsMenu(widgets::TMenuItem& mmiVisibleColumns);
    widgets::TPopupMenu& pmColumns() { return *pmColumns_; }
    // Both column menus' items named as their columns read now (after the translation).
    void CaptionColumnMenus();
    // The name a screen reader gives the list, in the interface language: called once the
    // language is chosen (the list is made before).
    void NameForAssistiveTechnology();

    // ---- The tree's handlers (bound by the constructor).
    void stMainViewGetText(tree::PRamulNode node, tree::TColumnIndex column, std::string& text);
    void stMainViewCompareNodes(tree::PRamulNode node1, tree::PRamulNode node2, tree::TColumnIndex column,
                                int32_t& result);
    void stMainViewGetImageIndexEx(tree::PRamulNode node, tree::TRTImageKind kind, tree::TColumnIndex column,
                                   int32_t& imageIndex, widgets::TCustomImageList*& imageList);
    void stMainViewGetCursor(tree::TTreeCursor& cursor);
    void stMainViewNodeClick(const tree::THitInfo& hit);
    void stMainViewNodeDblClick(const tree::THitInfo& hit);
    void stMainViewFreeNode(tree::PRamulNode node);

private:
    void CreateColumns();
    // The rows in the header's order, when it has a sort column.
    void SortRows();
    // The row's catalog entry, or nullptr once the device was forgotten: reading a row never
    // adds to the catalog, so a forgotten device stays forgotten while its row is shown.
    const core::TDeviceItem* EntryOf(const TFoundDeviceItem& item) const;
    bool IsKnown(const TFoundDeviceItem& item) const;
    // Whether the cell shows a picture of the list's own or a device type.
    bool ShowsNormalImage(tree::PRamulNode node, tree::TColumnIndex column);

    // Keys equal as net::IPAddrEqual compares them.
    struct TAddressHash {
        size_t operator()(const net::TIPAddr& address) const noexcept;
    };
    struct TAddressEqual {
        bool operator()(const net::TIPAddr& a, const net::TIPAddr& b) const { return net::IPAddrEqual(a, b); }
    };

    TMainListContext context_;
    // Each row's node by its item's address: set when a row is added, dropped when its node
    // is freed (removed, cleared, the tree destroyed); a replaced item keeps its node and
    // address, and sorting moves no node. Declared before the tree, whose destruction may
    // still free nodes.
    std::unordered_map<net::TIPAddr, tree::PRamulNode, TAddressHash, TAddressEqual> nodesByAddress_;
    std::unique_ptr<TDeviceImageList> ilDevices_;
    std::unique_ptr<tree::TDrawnTreeHost> host_;
    std::unique_ptr<TRamulStringTree> stMainView_;
    std::unique_ptr<tree::TStringTreeTable> table_;
    // The header's Visible Columns menu, and the View menu's item over the same choices.
    std::unique_ptr<widgets::TPopupMenu> pmColumns_;
    widgets::TMenuItem* viewColumns_ = nullptr;
};

}  // namespace quenvail::app
