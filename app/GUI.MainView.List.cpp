/*
 * Builds the device list and connects its rows to scan results and the catalog. The constructor
 * makes the tree with its host and accessible table, then forwards the tree's events to the
 * stMainView handlers. PutItem looks a result up in the address index and either swaps the item in
 * its node or adds a node, then sorts again. Each node owns its item through a raw pointer, which
 * stMainViewFreeNode deletes along with the index entry, so the tree must be emptied while that
 * handler is bound. Known state is looked up by MAC address at each read, and clicks lead to the
 * web page or the form's actions.
 */
#include "app/GUI.MainView.List.h"

#include <functional>
#include <string_view>
#include <utility>

#include "app/views/GUI.Common.h"
#include "tree/host/Ramulet.DrawnTreeHost.h"
#include "tree/host/Ramulet.StringTreeTable.h"

namespace quenvail::app {

namespace {

// The place of an entry in kColumns is its column index. A new column therefore also needs its
// TMainColumn value and a higher kMainColumnCount; with a count raised alone, the last caption
// would be null.
struct TColumnDef {
    const char* Caption;
    int32_t Width;
};

// In index order.
constexpr TColumnDef kColumns[kMainColumnCount] = {
    {"IP address", 110}, {"MAC address", 130}, {"Ping time", 80}, {"Name", 120},
    {"Comment", 160},    {"First Seen", 80},   {"Vendor", 150},
};

// The list's tree: room for a normal picture, in the hit test and the text's indent, only in
// the cells that show one (a link picture in the Name column, a device type beside a comment).
class TDeviceTree final : public TRamulStringTree {
public:
    using TShowsImage = std::function<bool(tree::PRamulNode node, tree::TColumnIndex column)>;
    // The callback reaches back into the device list, so the tree must not outlive the list that
    // made it.
    TDeviceTree(tree::TreeHost& host, TShowsImage showsImage)
        : TRamulStringTree(host, true), showsImage_(std::move(showsImage)) {}

protected:
    bool NodeShowsImage(tree::PRamulNode node, tree::TColumnIndex column, bool stateImage) const override {
        // State pictures get no room in any cell; for normal ones the list decides cell by cell.
        return !stateImage && showsImage_(node, column);
    }

private:
    TShowsImage showsImage_;
};

}  // namespace

TMainDeviceList::TMainDeviceList(TMainListContext context)
    : context_(context), ilDevices_(std::make_unique<TDeviceImageList>()) {
    // Set before the pictures are loaded, so that a width asked for from then on is already
    // snapped.
    ilDevices_->OnGetWidthForPPI = ilDevicesGetWidthForPPI;
    ilDevices_->LoadImages();

    // The tree is built on the host and the table on the tree. The members are declared in the
    // same order, so destruction runs the other way and none loses what it refers to.
    host_ = std::make_unique<tree::TDrawnTreeHost>();
    stMainView_ = std::make_unique<TDeviceTree>(
        *host_, [this](tree::PRamulNode node, tree::TColumnIndex column) { return ShowsNormalImage(node, column); });
    table_ = std::make_unique<tree::TStringTreeTable>(*stMainView_);
    host_->Attach(stMainView_.get());
    host_->SetTable(table_.get());
    host_->OnPopupMenu = [rowTree = stMainView_.get()](tree::TPopupMenuHandle menu, tree::TTreePoint at) {
        // A handle that belongs to no menu of the tree opens nothing.
        if (widgets::TPopupMenu* shown = rowTree->MenuOfHandle(menu)) shown->Popup(at.X, at.Y);
    };
    widgets::TControl& list = Control();
    list.Name = "stMainView";
    list.SetExpand(true);
    stMainView_->SetImages(ilDevices_.get());
    stMainView_->SetImagesWidth(ilDevices_->Width());
    CreateColumns();

    stMainView_->OnGetText = [this](tree::TBaseRamulTree*, tree::PRamulNode node, tree::TColumnIndex column,
                                    tree::TRSTTextType, std::string& text) { stMainViewGetText(node, column, text); };
    stMainView_->OnCompareNodes = [this](tree::TBaseRamulTree*, tree::PRamulNode node1, tree::PRamulNode node2,
                                         tree::TColumnIndex column, int32_t& result) {
        stMainViewCompareNodes(node1, node2, column, result);
    };
    stMainView_->OnGetImageIndexEx = [this](tree::TBaseRamulTree*, tree::PRamulNode node, tree::TRTImageKind kind,
                                            tree::TColumnIndex column, bool&, int32_t& imageIndex,
                                            widgets::TCustomImageList*& imageList) {
        stMainViewGetImageIndexEx(node, kind, column, imageIndex, imageList);
    };
    stMainView_->OnGetCursor = [this](tree::TBaseRamulTree*, tree::TTreeCursor& cursor) {
        stMainViewGetCursor(cursor);
    };
    stMainView_->OnNodeClick = [this](tree::TBaseRamulTree*, const tree::THitInfo& hit) { stMainViewNodeClick(hit); };
    stMainView_->OnNodeDblClick = [this](tree::TBaseRamulTree*, const tree::THitInfo& hit) {
        stMainViewNodeDblClick(hit);
    };
    // This handler is what frees the items: a node holds a plain pointer, and without it every
    // removed row would leak its item.
    stMainView_->OnFreeNode = [this](tree::TBaseRamulTree*, tree::PRamulNode node) { stMainViewFreeNode(node); };
}

TMainDeviceList::~TMainDeviceList() {
    // The items go with their nodes while the handlers can still reach this list.
    stMainView_->Clear();
}

widgets::TControl& TMainDeviceList::Control() { return host_->Control().Control(); }

// Columns are added in the order of kColumns, which makes their tree index equal to the
// TMainColumn value used by the cell code.
void TMainDeviceList::CreateColumns() {
    tree::TRamulTreeColumns& columns = stMainView_->Header().Columns();
    for (const TColumnDef& def : kColumns) {
        tree::TRamulTreeColumn& column = columns.Add();
        // English: the window's translation gives the interface language once it is chosen.
        column.SetText(def.Caption);
        column.SetWidth(def.Width);
    }
    stMainView_->Header().SetMainColumn(0);
    stMainView_->Header().SetAutoSizeIndex(0);
}

void TMainDeviceList::Setup(widgets::TForm* form, widgets::TPopupMenu* rowMenu) {
    stMainView_->SetOwnerForm(form);
    if (form != nullptr) stMainView_->SetCaption(form->Caption());
    stMainView_->SetRowMenu(rowMenu);
    stMainView_->SetupTree({TCommonTreeOption::ctoSortHeader, TCommonTreeOption::ctoCopy, TCommonTreeOption::ctoSave,
                            TCommonTreeOption::ctoHeader});
}

// ---- Rows.

TFoundDeviceItem* TMainDeviceList::GetFoundItem(tree::PRamulNode node) const {
    // Every node of this list carries a TFoundDeviceItem or, briefly after it was made,
    // nothing.
    return node != nullptr ? static_cast<TFoundDeviceItem*>(stMainView_->GetNodeObject(node)) : nullptr;
}

// Addresses that compare equal must hash equal, or the index would miss existing rows. For IPv4
// the scope and the IPv6 bytes are therefore left out.
size_t TMainDeviceList::TAddressHash::operator()(const net::TIPAddr& address) const noexcept {
    // Only what IPAddrEqual compares: the family, and the IPv4 word or the IPv6 bytes and scope.
    if (address.AddrType == net::TAddrType::atIPv4) return std::hash<uint32_t>{}(address.V4);
    // The length is given explicitly, so zero bytes inside the address do not cut the key short.
    std::string_view bytes(reinterpret_cast<const char*>(address.V6.data()), address.V6.size());
    // The scope is mixed in because the same IPv6 address can occur on two interfaces, and those
    // are different rows.
    return std::hash<std::string_view>{}(bytes) ^ (std::hash<uint32_t>{}(address.ScopeId) << 1);
}

tree::PRamulNode TMainDeviceList::FindNodeByAddress(const net::TIPAddr& address) const {
    const auto found = nodesByAddress_.find(address);
    return found == nodesByAddress_.end() ? nullptr : found->second;
}

// Needs a non-null item and takes it over in either case: on false it is destroyed on return. The
// address index needs no update, since the node and the address stay the same.
bool TMainDeviceList::ReplaceNodeByAddress(std::unique_ptr<TFoundDeviceItem> item) {
    tree::PRamulNode node = FindNodeByAddress(item->Address);
    if (node == nullptr) return false;
    // Takes the old item over from the node. It is deleted only after the node points to the new
    // one, so the node at no time refers to a freed item.
    std::unique_ptr<TFoundDeviceItem> old(GetFoundItem(node));
    stMainView_->SetNodeObject(node, item.release());
    old.reset();
    stMainView_->InvalidateNode(node);
    // The new item may have another ping time or name, which can change its place in the sorted
    // list.
    SortRows();
    table_->Invalidate();
    return true;
}

void TMainDeviceList::SortRows() {
    const tree::TRTHeader& header = stMainView_->Header();
    // A negative sort column means the header sorts by nothing, and the rows then stay as they
    // are.
    if (header.SortColumn() >= 0) stMainView_->SortAll(header.SortColumn(), header.SortDirection(), false);
}

void TMainDeviceList::PutItem(std::unique_ptr<TFoundDeviceItem> item) {
    // The check keeps one row for each address; a second node would take over the index entry and
    // leave the first unreachable by address.
    if (FindNodeByAddress(item->Address) != nullptr) {
        ReplaceNodeByAddress(std::move(item));
        return;
    }
    tree::PRamulNode node = stMainView_->AddChildNode(nullptr);
    // Must come before release() below, which leaves item null and its address out of reach.
    nodesByAddress_[item->Address] = node;
    // From here the node owns the item, and stMainViewFreeNode is what deletes it.
    stMainView_->SetNodeObject(node, item.release());
    // The tree placed the node before it had its data: its place in the order comes now.
    SortRows();
    table_->Invalidate();
}

void TMainDeviceList::Clear() {
    // The tree reports each node through OnFreeNode, which deletes the item and erases its index
    // entry, so nodesByAddress_ needs no clearing of its own.
    stMainView_->Clear();
    table_->Invalidate();
}

// The counts start from zero at each call. A node without an item counts as unknown, so the two
// always add up to the number of rows.
void TMainDeviceList::CountKnownUnknown(int32_t& known, int32_t& unknown) {
    known = 0;
    unknown = 0;
    for (tree::PRamulNode node : stMainView_->WalkAllNodes()) {
        const TFoundDeviceItem* item = GetFoundItem(node);
        if (item != nullptr && IsKnown(*item))
            ++known;
        else
            ++unknown;
    }
}

// When each device is known, the selection and the scroll position stay as they were.
void TMainDeviceList::SelectFirstUnknown() {
    for (tree::PRamulNode node : stMainView_->WalkAllNodes()) {
        const TFoundDeviceItem* item = GetFoundItem(node);
        if (item == nullptr || IsKnown(*item)) continue;
        stMainView_->ScrollNodeIntoView(node, false);
        // Clearing first leaves the found row as the only selected one.
        stMainView_->ClearSelection();
        stMainView_->SetNodeSelected(node, true);
        return;
    }
}

// Asks the same handler that supplies the pictures, so the room kept in a cell and the picture
// drawn there agree. The index starts at -1, and a cell without a picture leaves it so.
bool TMainDeviceList::ShowsNormalImage(tree::PRamulNode node, tree::TColumnIndex column) {
    int32_t index = -1;
    widgets::TCustomImageList* images = nullptr;
    stMainViewGetImageIndexEx(node, tree::TRTImageKind::ikNormal, column, index, images);
    return index >= 0;
}

void TMainDeviceList::NameForAssistiveTechnology() {
    host_->Control().SetAccessibleName(TranslateText("Devices"));
}

// The entry belongs to the catalog. Callers here use the pointer at once and do not store it,
// since the device may be forgotten later.
const core::TDeviceItem* TMainDeviceList::EntryOf(const TFoundDeviceItem& item) const {
    return context_.Catalog.Find(item.HWAddr);
}

bool TMainDeviceList::IsKnown(const TFoundDeviceItem& item) const {
    const core::TDeviceItem* entry = EntryOf(item);
    // Being in the catalog is not enough: an entry without the Known mark counts as unknown, just
    // like a missing one.
    return entry != nullptr && entry->Known;
}

// ---- Web pages and clicks.

std::string DeviceWebPageURL(const TFoundDeviceItem& item) {
    // The port is written even when it is the usual one, so port 80 gives a URL ending in ":80".
    return "http://" + net::IPAddrToURLHost(item.Address) + ":" + std::to_string(item.WebPort);
}

bool TMainDeviceList::IsWebLinkHit(const tree::THitInfo& hit) const {
    // The column has to be tested as well as the icon, because the address and comment cells show
    // normal icons too.
    if (hit.HitNode == nullptr || hit.HitColumn != static_cast<tree::TColumnIndex>(TMainColumn::mcName)) return false;
    if (!hit.HitPositions.Contains(tree::THitPosition::hiOnNormalIcon)) return false;
    const TFoundDeviceItem* item = GetFoundItem(hit.HitNode);
    return item != nullptr && item->WebPort != 0;
}

// The port is not checked here. stMainViewNodeClick does it through IsWebLinkHit; any other caller
// must make sure that WebPort is not 0.
void TMainDeviceList::OpenDeviceWebPage(tree::PRamulNode node) {
    const TFoundDeviceItem* item = GetFoundItem(node);
    if (item == nullptr) return;
    const std::string url = DeviceWebPageURL(*item);
    // A handler set by the owner replaces the desktop call entirely.
    if (OnShellOpen)
        OnShellOpen(url);
    else
        OpenWithDesktop(url);
}

// Takes client coordinates and uses the same test as a click, so the hand appears exactly where a
// click opens a page.
tree::TTreeCursor TMainDeviceList::CursorAt(int32_t x, int32_t y) {
    tree::THitInfo hit;
    stMainView_->HitTest(x, y, true, hit);
    return IsWebLinkHit(hit) ? tree::TTreeCursor::crHandPoint : tree::TTreeCursor::crDefault;
}

void TMainDeviceList::stMainViewGetCursor(tree::TTreeCursor& cursor) {
    int x = 0, y = 0;
    widgets::TDrawnControl& control = host_->Control();
    control.PointerPosition(x, y);
    // Converts x and y in place from screen to client coordinates, which CursorAt needs.
    control.ScreenToClient(x, y);
    // Only the hand is written; elsewhere the cursor the tree passed in stays.
    if (CursorAt(x, y) == tree::TTreeCursor::crHandPoint) cursor = tree::TTreeCursor::crHandPoint;
}

void TMainDeviceList::stMainViewNodeClick(const tree::THitInfo& hit) {
    if (IsWebLinkHit(hit)) OpenDeviceWebPage(hit.HitNode);
}

void TMainDeviceList::stMainViewNodeDblClick(const tree::THitInfo& hit) {
    const TFoundDeviceItem* item = GetFoundItem(hit.HitNode);
    // A double click on empty space has no node and so no item, and does nothing.
    if (item == nullptr) return;
    // Here the whole Name cell counts, not just the link picture. With a port but no
    // OnWebPageAction set nothing happens; the properties action is not used instead.
    if (hit.HitColumn == static_cast<tree::TColumnIndex>(TMainColumn::mcName) && item->WebPort != 0) {
        if (OnWebPageAction) OnWebPageAction();
    } else if (OnPropertiesAction) {
        OnPropertiesAction();
    }
}

void TMainDeviceList::stMainViewFreeNode(tree::PRamulNode node) {
    if (const TFoundDeviceItem* item = GetFoundItem(node)) {
        const auto indexed = nodesByAddress_.find(item->Address);
        // The entry is erased only if it still names this node, so freeing one node cannot remove
        // another's entry. The address is read before the item is deleted below.
        if (indexed != nodesByAddress_.end() && indexed->second == node) nodesByAddress_.erase(indexed);
    }
    delete GetFoundItem(node);
    // Leaves null in the node, so that a later GetFoundItem on it returns nothing instead of a
    // freed item.
    stMainView_->SetNodeObject(node, nullptr);
}

}  // namespace quenvail::app
