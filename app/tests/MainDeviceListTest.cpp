// The main window's device list on a seeded catalog, read through the tree's accessible
// table: every column's text, order and picture, the catalog read at each look (a device
// marked known changes its picture without a rescan), the re-sort after a row is replaced,
// the known and unknown counts and the first unknown device selected, the web link under
// the pointer and its click (and, with real pointer and keys through the X server, no click
// from a heading's drag let go over it, and a focused row after Shift+Tab into the list), the
// column layout through a real database (read back by the sqlite3 program) with the Visible
// Columns menu, and the picture sizes per resolution.

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/GUI.MainView.List.h"
#include "app/Orbique.ImageList.h"
#include "app/tests/AddressTexts.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "core/i18n/Core.Common.DeviceText.h"
#include "core/i18n/Core.Lang.h"
#include "net/addr/Core.Formatter.h"
#include "net/addr/NetUtil.VendorLookup.h"
#include "platform/rtl/Rtl.DateTime.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/tests/AccessibleProbe.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tree/host/Ramulet.DrawnTreeHost.h"
#include "tree/host/Ramulet.StringTreeTable.h"

namespace quenvail::app {
namespace {

using core::testing::Cli;
using core::testing::TempDir;

using testing::Ip;
using testing::Mac;

std::unique_ptr<TFoundDeviceItem> Item(const char* ip, const char* mac, int32_t ping, const char* name,
                                       uint16_t webPort) {
    auto item = std::make_unique<TFoundDeviceItem>();
    item->Address = Ip(ip);
    item->HWAddr = Mac(mac);
    item->PingTime = ping;
    item->Name = name;
    item->WebPort = webPort;
    return item;
}

// Three devices: a known printer with a web page and a comment, an unknown device that did
// not answer the echo (a device-type picture set but no comment), and an unknown one with a
// web interface on 8080, first seen today, three days and 65 days ago.
struct TListFixture {
    core::TDeviceDict catalog;
    widgets::TImageList typeImages{16, 16};
    std::unique_ptr<widgets::TForm> form;
    std::unique_ptr<TMainDeviceList> list;
    std::vector<std::string> opened;
    int webPageActions = 0, propertiesActions = 0;
    const rtl::TDateTime now = rtl::Now();

    TListFixture() {
        net::GetFormatter().MACSeparator = 2;
        Entry("00:00:5E:00:00:01", true, "Office printer", 5, now);
        Entry("02:11:22:33:44:02", false, "", 3, now - 3);
        Entry("02:11:22:33:44:03", false, "", -1, now - 65);
        list = std::make_unique<TMainDeviceList>(TMainListContext{catalog, &typeImages});
        list->OnShellOpen = [this](const std::string& url) { opened.push_back(url); };
        list->OnWebPageAction = [this] { ++webPageActions; };
        list->OnPropertiesAction = [this] { ++propertiesActions; };
        form = std::make_unique<widgets::TForm>();
        form->SetBounds(0, 0, 1000, 400);
        form->Client().Insert(list->Control());
        list->Setup(form.get(), nullptr);
        list->PutItem(Item("10.0.0.2", "00:00:5E:00:00:01", 3, "printer", 80));
        list->PutItem(Item("10.0.0.10", "02:11:22:33:44:02", -1, "Alpha", 0));
        list->PutItem(Item("10.0.0.9", "02:11:22:33:44:03", 12, "beta", 8080));
        form->Show();
        widgets::testing::DrainEvents();
    }
    ~TListFixture() { net::GetFormatter().MACSeparator = 0; }

    void Entry(const char* mac, bool known, const char* comment, int32_t image, rtl::TDateTime firstSeen) {
        core::TDeviceItem& entry = catalog.FindOrAdd(Mac(mac));
        entry.Known = known;
        entry.Info = comment;
        entry.ImageIndex = image;
        entry.FirstSeen = firstSeen;
    }
    tree::TStringTreeTable& Table() { return list->Table(); }
    // One column's texts, top to bottom, as assistive technology reads them.
    std::vector<std::string> Column(int column) {
        std::vector<std::string> texts;
        for (int row = 0; row < Table().RowCount(); ++row) texts.push_back(Table().CellText(row, column));
        return texts;
    }
    tree::PRamulNode Node(const char* ip) { return list->FindNodeByAddress(Ip(ip)); }
    void SortBy(TMainColumn column, tree::TSortDirection direction) {
        tree::TRTHeader& header = list->stMainView().Header();
        header.SetSortColumn(static_cast<tree::TColumnIndex>(column));
        header.SetSortDirection(direction);
        list->stMainView().SortAll(header.SortColumn(), header.SortDirection(), false);
        Table().Invalidate();
    }
    // The picture a cell shows and the list it comes from (null: the list's own).
    std::pair<int32_t, widgets::TCustomImageList*> Image(const char* ip, TMainColumn column,
                                                         tree::TRTImageKind kind = tree::TRTImageKind::ikNormal) {
        bool ghosted = false;
        int32_t index = -1;
        widgets::TCustomImageList* images = nullptr;
        TRamulStringTree& view = list->stMainView();
        view.OnGetImageIndexEx(&view, Node(ip), kind, static_cast<tree::TColumnIndex>(column), ghosted, index, images);
        return {index, images};
    }
};

TEST(MainDeviceList, CellsShowTheItemAndItsCatalogEntry) {
    QUENVAIL_REQUIRE_GTK();
    TListFixture f;
    ASSERT_EQ(f.Table().ColumnCount(), 7);
    std::vector<std::string> headers;
    for (int column = 0; column < 7; ++column) headers.push_back(f.Table().HeaderText(column));
    EXPECT_EQ(headers, (std::vector<std::string>{"IP address", "MAC address", "Ping time", "Name", "Comment",
                                                 "First Seen", "Vendor"}));
    // Rows in the order they came.
    EXPECT_EQ(f.Column(0), (std::vector<std::string>{"10.0.0.2", "10.0.0.10", "10.0.0.9"}));
    EXPECT_EQ(f.Column(1), (std::vector<std::string>{"00:00:5E:00:00:01", "02:11:22:33:44:02", "02:11:22:33:44:03"}));
    EXPECT_EQ(f.Column(2), (std::vector<std::string>{"3 ms", "---", "12 ms"}));
    EXPECT_EQ(f.Column(3), (std::vector<std::string>{"printer", "Alpha", "beta"}));
    EXPECT_EQ(f.Column(4), (std::vector<std::string>{"Office printer", "", ""}));
    EXPECT_EQ(f.Column(5), (std::vector<std::string>{"Today", "3 days ago", "2 months ago"}));
    const std::vector<std::string> vendors = f.Column(6);
    EXPECT_EQ(vendors[0], net::VendorLookup().Lookup(Mac("00:00:5E:00:00:01")));
    EXPECT_FALSE(vendors[0].empty()) << "the vendor database knows the prefix 00:00:5E";
    EXPECT_EQ(vendors[1], "") << "an unknown prefix leaves the cell empty";

    net::GetFormatter().MACSeparator = 1;
    EXPECT_EQ(f.Table().CellText(0, 1), "00-00-5E-00-00-01") << "the user's separator, at the next look";

    // A row whose device is not in the catalog (forgotten since it was seen) reads as an
    // unknown device without a comment or a first sighting, and looking adds no entry.
    f.list->PutItem(Item("10.0.0.77", "02:11:22:33:44:77", 1, "", 0));
    EXPECT_EQ(f.Table().CellText(3, 4), "");
    EXPECT_EQ(f.Table().CellText(3, 5), "");
    int32_t known = 0, unknown = 0;
    f.list->CountKnownUnknown(known, unknown);
    EXPECT_EQ(unknown, 3);
    EXPECT_EQ(f.catalog.Find(Mac("02:11:22:33:44:77")), nullptr);
}

TEST(MainDeviceList, PicturesFollowTheCatalogAtEachLook) {
    QUENVAIL_REQUIRE_GTK();
    TListFixture f;
    struct TCase {
        const char* ip;
        TMainColumn column;
        int32_t index;
        bool typeImages;
    };
    const TCase cases[] = {
        {"10.0.0.2", TMainColumn::mcAddress, 2, false},  // known
        {"10.0.0.10", TMainColumn::mcAddress, 1, false},  // unknown
        {"10.0.0.2", TMainColumn::mcName, 3, false},      // web link
        {"10.0.0.10", TMainColumn::mcName, -1, false},    // no web port
        {"10.0.0.2", TMainColumn::mcComment, 5, true},    // the comment's device type
        {"10.0.0.10", TMainColumn::mcComment, -1, false},  // an image index but no comment
        {"10.0.0.2", TMainColumn::mcMac, -1, false},
        {"10.0.0.2", TMainColumn::mcVendor, -1, false},
    };
    EXPECT_EQ(f.list->stMainView().Images(), &f.list->ilDevices());
    for (const TCase& c : cases) {
        for (const tree::TRTImageKind kind : {tree::TRTImageKind::ikNormal, tree::TRTImageKind::ikSelected}) {
            const auto [index, images] = f.Image(c.ip, c.column, kind);
            EXPECT_EQ(index, c.index) << c.ip << " column " << static_cast<int>(c.column);
            // Null: the list's own pictures.
            if (c.index >= 0) {
                EXPECT_EQ(images, c.typeImages ? &f.typeImages : nullptr)
                    << c.ip << " column " << static_cast<int>(c.column);
            }
        }
    }
    EXPECT_EQ(f.Image("10.0.0.2", TMainColumn::mcAddress, tree::TRTImageKind::ikState).first, -1)
        << "no state picture";
    EXPECT_EQ(f.Image("10.0.0.2", TMainColumn::mcAddress, tree::TRTImageKind::ikOverlay).first, -1)
        << "no overlay";

    // Marked known in the catalog: the next look shows it, with no rescan.
    f.catalog.Find(Mac("02:11:22:33:44:02"))->Known = true;
    EXPECT_EQ(f.Image("10.0.0.10", TMainColumn::mcAddress).first, 2);
    // A comment of a device without a class keeps the picture's room (the clear picture), so
    // that it starts where the others do.
    f.catalog.Find(Mac("02:11:22:33:44:03"))->Info = "guest";
    EXPECT_EQ(f.Image("10.0.0.9", TMainColumn::mcComment),
              std::make_pair(TOrbiqueImageList::NoClassImage, static_cast<widgets::TCustomImageList*>(&f.typeImages)));
}

TEST(MainDeviceList, ColumnsSortByTheirValuesAndAReplacedRowSortsAgain) {
    QUENVAIL_REQUIRE_GTK();
    TListFixture f;
    f.list->PutItem(Item("10.0.0.30", "02:11:22:33:44:04", 7, "alpha", 8080));
    f.Entry("02:11:22:33:44:04", false, "Zebra", 5, f.now - 1);
    struct TCase {
        TMainColumn column;
        std::vector<std::string> order;  // the addresses, ascending
    };
    const std::vector<TCase> cases = {
        // Numeric, not text order ("10.0.0.10" after "10.0.0.9").
        {TMainColumn::mcAddress, {"10.0.0.2", "10.0.0.9", "10.0.0.10", "10.0.0.30"}},
        {TMainColumn::mcMac, {"10.0.0.2", "10.0.0.10", "10.0.0.9", "10.0.0.30"}},
        // No answer (-1) first.
        {TMainColumn::mcPing, {"10.0.0.10", "10.0.0.2", "10.0.0.30", "10.0.0.9"}},
        // The web port, then the name regardless of letter case ("alpha" before "beta").
        {TMainColumn::mcName, {"10.0.0.10", "10.0.0.2", "10.0.0.30", "10.0.0.9"}},
        // The catalog's picture index (-1, 3, 5, 5), then the comment.
        {TMainColumn::mcComment, {"10.0.0.9", "10.0.0.10", "10.0.0.2", "10.0.0.30"}},
        // First sighting: 65 days, 3 days, 1 day ago, today.
        {TMainColumn::mcFirstSeen, {"10.0.0.9", "10.0.0.10", "10.0.0.30", "10.0.0.2"}},
    };
    for (const TCase& c : cases) {
        f.SortBy(c.column, tree::TSortDirection::sdAscending);
        EXPECT_EQ(f.Column(0), c.order) << "column " << static_cast<int>(c.column);
        f.SortBy(c.column, tree::TSortDirection::sdDescending);
        EXPECT_EQ(f.Column(0), std::vector<std::string>(c.order.rbegin(), c.order.rend()))
            << "column " << static_cast<int>(c.column) << " descending";
    }

    // Sorted by ping time: the printer's new result (50 ms) moves it to the end at once.
    f.SortBy(TMainColumn::mcPing, tree::TSortDirection::sdAscending);
    EXPECT_TRUE(f.list->ReplaceNodeByAddress(Item("10.0.0.2", "00:00:5E:00:00:01", 50, "printer", 80)));
    EXPECT_EQ(f.Column(0), (std::vector<std::string>{"10.0.0.10", "10.0.0.30", "10.0.0.9", "10.0.0.2"}));
    EXPECT_EQ(f.Column(2)[3], "50 ms");
    EXPECT_EQ(f.Table().RowCount(), 4) << "replaced, not added";
    EXPECT_FALSE(f.list->ReplaceNodeByAddress(Item("10.0.0.99", "02:11:22:33:44:99", 1, "", 0)));
    EXPECT_EQ(f.Table().RowCount(), 4);

    // Unsorted: a replaced row keeps its place.
    f.list->stMainView().Header().SetSortColumn(tree::NoColumn);
    const std::vector<std::string> before = f.Column(0);
    f.list->PutItem(Item("10.0.0.10", "02:11:22:33:44:02", 1, "Alpha", 0));
    EXPECT_EQ(f.Column(0), before);
    EXPECT_EQ(f.Table().CellText(0, 2), "1 ms");
}

TEST(MainDeviceList, LookUpsByAddressFollowEveryChangeOfTheRows) {
    QUENVAIL_REQUIRE_GTK();
    TListFixture f;
    // The row's item for an address, or "none".
    const auto Look = [&](const net::TIPAddr& address) -> std::string {
        const TFoundDeviceItem* item = f.list->GetFoundItem(f.list->FindNodeByAddress(address));
        if (item == nullptr) return "none";
        EXPECT_TRUE(net::IPAddrEqual(item->Address, address));
        return item->Name;
    };

    // Replaced in a sorted list: the row moves, the look-up finds the new item.
    f.SortBy(TMainColumn::mcPing, tree::TSortDirection::sdAscending);
    f.list->PutItem(Item("10.0.0.2", "00:00:5E:00:00:01", 50, "printer 2", 80));
    EXPECT_EQ(f.Column(0), (std::vector<std::string>{"10.0.0.10", "10.0.0.9", "10.0.0.2"}));
    EXPECT_EQ(Look(Ip("10.0.0.2")), "printer 2");
    EXPECT_EQ(Look(Ip("10.0.0.9")), "beta");

    // Removed: gone from the look-ups, and the address comes back as a row of its own.
    f.list->stMainView().DeleteNode(f.Node("10.0.0.9"));
    f.Table().Invalidate();
    EXPECT_EQ(Look(Ip("10.0.0.9")), "none");
    EXPECT_EQ(f.Table().RowCount(), 2);
    f.list->PutItem(Item("10.0.0.9", "02:11:22:33:44:03", 12, "beta 2", 8080));
    EXPECT_EQ(f.Table().RowCount(), 3);
    EXPECT_EQ(Look(Ip("10.0.0.9")), "beta 2");

    // IPv6 addresses differing only in their scope are two rows.
    net::TIPAddr scoped = Ip("fe80::7");
    scoped.ScopeId = 2;
    auto first = Item("10.0.0.1", "02:11:22:33:44:07", 1, "scope 2", 0);
    first->Address = scoped;
    f.list->PutItem(std::move(first));
    scoped.ScopeId = 3;
    EXPECT_EQ(Look(scoped), "none");
    auto second = Item("10.0.0.1", "02:11:22:33:44:08", 1, "scope 3", 0);
    second->Address = scoped;
    f.list->PutItem(std::move(second));
    EXPECT_EQ(f.Table().RowCount(), 5);
    EXPECT_EQ(Look(scoped), "scope 3");

    // Cleared: nothing is found, and new rows are found again.
    f.list->Clear();
    for (const char* ip : {"10.0.0.2", "10.0.0.9", "10.0.0.10"}) EXPECT_EQ(Look(Ip(ip)), "none") << ip;
    EXPECT_EQ(Look(scoped), "none");
    f.list->PutItem(Item("10.0.0.10", "02:11:22:33:44:02", 4, "Alpha 2", 0));
    EXPECT_EQ(f.Table().RowCount(), 1);
    EXPECT_EQ(Look(Ip("10.0.0.10")), "Alpha 2");
}

TEST(MainDeviceList, CountsAndSelectsTheFirstUnknownDevice) {
    QUENVAIL_REQUIRE_GTK();
    TListFixture f;
    int32_t known = -1, unknown = -1;
    f.list->CountKnownUnknown(known, unknown);
    EXPECT_EQ(known, 1);
    EXPECT_EQ(unknown, 2);

    f.list->SelectFirstUnknown();
    EXPECT_EQ(f.Table().SelectedRows(), std::vector<int>{1}) << "10.0.0.10, the first unknown in list order";
    f.SortBy(TMainColumn::mcAddress, tree::TSortDirection::sdAscending);
    f.list->SelectFirstUnknown();
    EXPECT_EQ(f.Table().SelectedRows(), std::vector<int>{1}) << "now 10.0.0.9, second after sorting";
    EXPECT_EQ(f.Table().CellText(1, 0), "10.0.0.9");

    for (const auto& [mac, entry] : f.catalog) entry->Known = true;
    f.list->stMainView().ClearSelection();
    f.list->SelectFirstUnknown();
    EXPECT_TRUE(f.Table().SelectedRows().empty()) << "all known: nothing selected";
    f.list->CountKnownUnknown(known, unknown);
    EXPECT_EQ(known, 3);
    EXPECT_EQ(unknown, 0);

    f.list->Clear();
    f.list->CountKnownUnknown(known, unknown);
    EXPECT_EQ(known + unknown, 0);
    EXPECT_EQ(f.Table().RowCount(), 0);
}

TEST(MainDeviceList, WebLinksShowAHandAndOpenTheDevicePage) {
    QUENVAIL_REQUIRE_GTK();
    TListFixture f;
    EXPECT_EQ(DeviceWebPageURL(*Item("10.0.0.9", "02:11:22:33:44:03", 1, "", 8080)), "http://10.0.0.9:8080");
    EXPECT_EQ(DeviceWebPageURL(*Item("fe80::1", "02:11:22:33:44:03", 1, "", 80)), "http://[fe80::1]:80");

    // Across each row's Name cell: a hand over the link picture only, and only with a web port.
    const int name = static_cast<int>(TMainColumn::mcName);
    std::vector<int> handsPerRow;
    for (int row = 0; row < f.Table().RowCount(); ++row) {
        const widgets::TDrawnBox box = f.Table().CellBox(row, name);
        int hands = 0;
        for (int x = box.x; x < box.x + box.width; ++x)
            if (f.list->CursorAt(x, box.y + box.height / 2) == tree::TTreeCursor::crHandPoint) ++hands;
        handsPerRow.push_back(hands);
    }
    EXPECT_GT(handsPerRow[0], 8) << "the printer's link picture";
    EXPECT_LT(handsPerRow[0], 40) << "not over its name";
    EXPECT_EQ(handsPerRow[1], 0) << "no web port";
    EXPECT_GT(handsPerRow[2], 8);

    // A click on the picture opens the page; on the name text, nothing.
    const widgets::TDrawnBox box = f.Table().CellBox(2, name);
    tree::THitInfo hit;
    for (int x = box.x; x < box.x + box.width && !f.list->IsWebLinkHit(hit); ++x)
        f.list->stMainView().HitTest(x, box.y + box.height / 2, true, hit);
    ASSERT_TRUE(f.list->IsWebLinkHit(hit));
    f.list->stMainViewNodeClick(hit);
    EXPECT_EQ(f.opened, std::vector<std::string>{"http://10.0.0.9:8080"});
    f.list->stMainView().HitTest(box.x + box.width - 2, box.y + box.height / 2, true, hit);
    EXPECT_FALSE(f.list->IsWebLinkHit(hit));
    f.list->stMainViewNodeClick(hit);
    EXPECT_EQ(f.opened.size(), 1u);

    // A double click in the Name column of a device with a web port runs the web page action,
    // anywhere else on a row Properties, and outside any row nothing.
    f.list->stMainViewNodeDblClick(hit);
    hit.HitColumn = static_cast<tree::TColumnIndex>(TMainColumn::mcAddress);
    f.list->stMainViewNodeDblClick(hit);
    hit.HitNode = f.Node("10.0.0.10");
    hit.HitColumn = name;
    f.list->stMainViewNodeDblClick(hit);
    hit.HitNode = nullptr;
    f.list->stMainViewNodeDblClick(hit);
    EXPECT_EQ(f.webPageActions, 1);
    EXPECT_EQ(f.propertiesActions, 2);
}

// Real pointer and keys on the shown list, through the X server (xdotool on the private
// desktop): the edge of a heading dragged and let go over a device's web-link picture opens no
// page, nor does it after Escape called the drag off; a click on the picture does. Shift+Tab
// from a button after the list leaves its first row focused.
TEST(MainDeviceList, AHeadingDragLetGoOverAWebLinkOpensNoPageAndTabFocusesARow) {
    QUENVAIL_REQUIRE_GTK();
    TListFixture f;
    widgets::TButton& after = f.form->Client().Add<widgets::TButton>("After");
    after.SetVisible(true);
    TRamulStringTree& view = f.list->stMainView();
    // The list's place and its columns' widths settle with the button shown.
    ASSERT_TRUE(widgets::testing::ActivateWindowOf(f.list->Control().Widget()));
    ASSERT_TRUE(widgets::testing::RunUntil([&] { return gtk_widget_get_mapped(after.Widget()) != FALSE; }));
    widgets::testing::DrainEvents();
    using widgets::testing::RunUntil;
    using widgets::testing::Xdo;
    const auto at = [&](int x, int y) {
        const tree::TTreePoint p = view.Host().ClientToScreen({x, y});
        return std::vector<std::string>{std::to_string(p.X), std::to_string(p.Y)};
    };
    const auto moveTo = [&](int x, int y, std::vector<std::string> then = {}) {
        std::vector<std::string> args = {"mousemove"};
        for (const std::string& word : at(x, y)) args.push_back(word);
        args.insert(args.end(), then.begin(), then.end());
        Xdo(args);
    };
    const auto nodeAt = [&](int x, int y) {
        tree::THitInfo hit;
        view.HitTest(x, y, true, hit);
        return hit.HitNode;
    };
    const int name = static_cast<int>(TMainColumn::mcName);
    const widgets::TDrawnBox link = f.Table().CellBox(2, name);
    const int linkY = link.y + link.height / 2;
    int linkX = -1;
    for (int x = link.x; x < link.x + link.width && linkX < 0; ++x) {
        tree::THitInfo hit;
        view.HitTest(x, linkY, true, hit);
        if (f.list->IsWebLinkHit(hit)) linkX = x;
    }
    ASSERT_GE(linkX, 0);
    const int headingY = view.Header().Height() / 2;

    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "called off" : "let go");
        // The right edge of the heading after Name: dragging it leaves the Name cells in place.
        const widgets::TDrawnBox next = f.Table().CellBox(0, name + 1);
        const int edgeX = next.x + next.width;
        moveTo(edgeX, headingY, {"mousedown", "1"});
        moveTo(linkX, linkY);
        ASSERT_TRUE(RunUntil([&] { return view.Header().States().Contains(tree::TRTHeaderState::WidthTracking); }));
        if (escape) {
            Xdo({"key", "Escape"});
            ASSERT_TRUE(RunUntil([&] { return view.Header().States().Empty(); }));
        }
        moveTo(linkX, linkY, {"mouseup", "1"});
        // A click on another row's address follows; once it has come, so has the release.
        const widgets::TDrawnBox address = f.Table().CellBox(escape ? 0 : 1, static_cast<int>(TMainColumn::mcAddress));
        const tree::PRamulNode row = nodeAt(address.x + 4, address.y + address.height / 2);
        ASSERT_NE(row, nullptr);
        moveTo(address.x + 4, address.y + address.height / 2, {"click", "1"});
        ASSERT_TRUE(RunUntil([&] { return view.FocusedNode() == row; }));
        EXPECT_EQ(f.opened, std::vector<std::string>{}) << "the release over the picture opened the page";
    }
    moveTo(linkX, linkY, {"click", "1"});
    EXPECT_TRUE(RunUntil([&] { return f.opened.size() == 1; })) << "a click on the picture opens it";

    view.SetFocusedNode(nullptr);
    after.SetFocus();
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_has_focus(after.Widget()) != FALSE; }));
    Xdo({"key", "shift+Tab"});
    EXPECT_TRUE(RunUntil([&] { return view.FocusedNode() != nullptr; }, std::chrono::seconds(5)))
        << "no focused row after Shift+Tab";
    const widgets::TDrawnBox first = f.Table().CellBox(0, name);
    EXPECT_EQ(view.FocusedNode(), nodeAt(first.x + 4, first.y + first.height / 2));
}

TEST(MainDeviceList, ColumnLayoutSurvivesTheDatabaseWithItsMenu) {
    QUENVAIL_REQUIRE_GTK();
    TempDir folder("qv-mainlist");
    const std::string file = folder / "Quenvail.DB";
    {
        TListFixture f;
        tree::TRamulTreeColumns& columns = f.list->stMainView().Header().Columns();
        // The MAC column hidden through its menu item, Vendor moved first.
        widgets::TPopupMenu menu;
        widgets::TMenuItem& visible = menu.Items().Add("Visible Columns");
        f.list->BuildVisibleColumnsMenu(visible);
        ASSERT_EQ(visible.Count(), 7);
        EXPECT_EQ(visible.Item(1).Caption(), "MAC address");
        EXPECT_TRUE(visible.Item(1).Checked());
        visible.Item(1).Click();
        EXPECT_FALSE(columns[1].Visible());
        columns[6].SetPosition(0);
        EXPECT_EQ(f.Table().ColumnCount(), 6) << "a hidden column is no column of the table";
        EXPECT_EQ(f.Table().HeaderText(0), "Vendor");

        core::TDatabase db(file);
        TLoadReport report;
        TMainSettings settings = LoadSettings(db, TSettingsEnvironment{}, report);
        settings.ColumnLayout = f.list->SaveColumnLayout();
        SaveSettings(db, settings, nullptr);
    }
    EXPECT_EQ(Cli(file, "SELECT COLUMN_INDEX, POSITION, VISIBLE FROM COLUMN_LAYOUT ORDER BY COLUMN_INDEX"),
              "0|1|1\n1|2|0\n2|3|1\n3|4|1\n4|5|1\n5|6|1\n6|0|1\n");
    // A row naming no column is passed over, and so is one whose position another row takes
    // later (the last row for a position wins).
    Cli(file, "INSERT INTO COLUMN_LAYOUT (COLUMN_INDEX, POSITION, VISIBLE) VALUES (9, 0, 0)");

    TListFixture f;
    core::TDatabase db(file);
    TLoadReport report;
    f.list->LoadColumnLayout(LoadSettings(db, TSettingsEnvironment{}, report).ColumnLayout);
    widgets::TPopupMenu menu;
    widgets::TMenuItem& visible = menu.Items().Add("Visible Columns");
    f.list->BuildVisibleColumnsMenu(visible);
    std::vector<bool> checked;
    for (int i = 0; i < visible.Count(); ++i) checked.push_back(visible.Item(i).Checked());
    EXPECT_EQ(checked, (std::vector<bool>{true, false, true, true, true, true, true}));
    EXPECT_EQ(visible.Item(1).Tag, 1);
    std::vector<std::string> headers;
    for (int column = 0; column < f.Table().ColumnCount(); ++column) headers.push_back(f.Table().HeaderText(column));
    EXPECT_EQ(headers,
              (std::vector<std::string>{"Vendor", "IP address", "Ping time", "Name", "Comment", "First Seen"}));
    EXPECT_EQ(f.Table().CellText(0, 1), "10.0.0.2") << "cells follow their columns";
    EXPECT_EQ(f.Table().CellText(0, 2), "3 ms");

    // Checking the item shows the column again.
    visible.Item(1).Click();
    EXPECT_TRUE(f.list->stMainView().Header().Columns()[1].Visible());
    EXPECT_EQ(f.Table().ColumnCount(), 7);
    EXPECT_EQ(f.Table().HeaderText(2), "MAC address");
}

// The heading's menu is the Visible Columns menu: the same items as the View menu's, a
// click in either shown in both; the rows' menu stays on the rows.
TEST(MainDeviceList, TheHeadingsMenuIsTheVisibleColumnsMenu) {
    QUENVAIL_REQUIRE_GTK();
    TListFixture f;
    widgets::TPopupMenu rows;
    widgets::TPopupMenu viewMenu;
    widgets::TMenuItem& visible = viewMenu.Items().Add("Visible Columns");
    f.list->BuildVisibleColumnsMenu(visible);
    tree::TRTHeader& header = f.list->stMainView().Header();
    ASSERT_EQ(f.list->stMainView().MenuOfHandle(header.PopupMenu()), &f.list->pmColumns());
    widgets::TMenuItem& heading = f.list->pmColumns().Items();
    ASSERT_EQ(heading.Count(), 7);
    EXPECT_EQ(heading.Item(1).Caption(), "MAC address");
    heading.Item(1).Click();
    EXPECT_FALSE(header.Columns()[1].Visible());
    EXPECT_FALSE(visible.Item(1).Checked()) << "the View menu follows";
    visible.Item(1).Click();
    EXPECT_TRUE(header.Columns()[1].Visible());
    EXPECT_TRUE(heading.Item(1).Checked()) << "and the heading's menu the View menu";
}

// The columns of fixed content show their widest content whole, in English, German and
// Finnish (long words), at 96 and 192 pixels per inch and in each MAC form: the list paints
// rows of every digit and hexadecimal letter, ping times of four digits and first sightings
// of every kind, and none of those cells is shortened.
TEST(MainDeviceList, FixedColumnsShowTheirWidestContentWholeInEveryLanguageAndScale) {
    QUENVAIL_REQUIRE_GTK();
    // The language and MAC form are the process's: put back however the test ends.
    struct TRestore {
        bool startedLanguage = core::Lang == nullptr;
        ~TRestore() {
            net::GetFormatter().MACSeparator = 0;
            if (startedLanguage) core::StopLanguage();
            else core::Lang->SetLanguage("English");
        }
    } restore;
    core::StartLanguage();
    const rtl::TDateTime now = rtl::Now();
    const double sightings[] = {0, 1, 22, 28, 25 * 30.4375 + 1, 111 * 30.4375 + 1};
    for (const char* language : {"English", "German", "Finnish"}) {
        for (const int dpi : {96, 192}) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(dpi) + " dpi");
            core::Lang->SetLanguage(language);
            const widgets::testing::TScopedFontResolution resolution(dpi);
            core::TDeviceDict catalog;
            TMainDeviceList list(TMainListContext{catalog, nullptr});
            widgets::TForm form;
            form.SetBounds(0, 0, 600, 700);
            form.Client().Insert(list.Control());
            list.Setup(&form, nullptr);
            for (int digit = 0; digit < 16; ++digit) {
                auto item = std::make_unique<TFoundDeviceItem>();
                // Three digits, each of the ten in turn: 200, 211, ... 255, 166, ... 199.
                const char d = static_cast<char>('0' + digit % 10);
                const std::string part = std::string(1, d <= '5' ? '2' : '1') + d + d;
                item->Address = net::StrToIPAddr(part + "." + part + "." + part + "." + part);
                item->HWAddr.Bytes.fill(static_cast<uint8_t>(digit * 0x11));
                item->PingTime = 9990 + digit % 10;
                catalog.FindOrAdd(item->HWAddr).FirstSeen = now - sightings[digit % std::size(sightings)];
                list.PutItem(std::move(item));
            }
            form.Show();
            std::vector<std::string> shortened;
            TRamulStringTree& tree = list.stMainView();
            tree.OnShortenString = [&](tree::TBaseRamulTree*, html::TGlimmetDrawingCanvas*, tree::PRamulNode,
                                       tree::TColumnIndex column, const std::string& text, int32_t, std::string&,
                                       bool&) {
                if (column != static_cast<tree::TColumnIndex>(TMainColumn::mcName) &&
                    column != static_cast<tree::TColumnIndex>(TMainColumn::mcComment) &&
                    column != static_cast<tree::TColumnIndex>(TMainColumn::mcVendor))
                    shortened.push_back(std::to_string(column) + ": " + text);
            };
            for (const uint8_t separator : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
                net::GetFormatter().MACSeparator = separator;
                list.FitColumnSamples();
                widgets::testing::DrainEvents();
                widgets::TDrawnControl& drawn = dynamic_cast<tree::TDrawnTreeHost&>(tree.Host()).Control();
                const int w = drawn.ClientWidth(), h = drawn.ClientHeight();
                ASSERT_GT(w, 1);
                cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
                cairo_t* cr = cairo_create(surface);
                drawn.RenderTo(cr);
                cairo_destroy(cr);
                cairo_surface_destroy(surface);
            }
            EXPECT_TRUE(shortened.empty()) << shortened.front();
        }
    }
}

TEST(MainDeviceList, PictureSizesSnapToTheShippedOnes) {
    // Device list: 16, 32, 48; from 64 on as asked. Toolbar: 24, 32, 48, 64; from 128 on.
    const std::vector<std::pair<int32_t, int32_t>> devices = {{8, 16},  {16, 16}, {31, 16}, {32, 32},
                                                              {47, 32}, {48, 48}, {63, 48}, {64, 64}, {90, 90}};
    for (const auto& [asked, given] : devices) EXPECT_EQ(DevicesWidthForPPI(asked), given) << asked;
    const std::vector<std::pair<int32_t, int32_t>> toolbar = {{20, 24}, {31, 24},  {32, 32},  {40, 32},  {63, 48},
                                                              {64, 64}, {100, 64}, {127, 64}, {128, 128}, {150, 150}};
    for (const auto& [asked, given] : toolbar) EXPECT_EQ(ToolbarWidthForPPI(asked), given) << asked;

    // As the image lists' handlers: a 16-pixel design at 144 pixels per inch wants 24.
    widgets::TImageList images(16, 16);
    images.OnGetWidthForPPI = ilDevicesGetWidthForPPI;
    EXPECT_EQ(images.GetWidthForPPI(16, 144), 16);
    EXPECT_EQ(images.GetWidthForPPI(16, 192), 32);
    widgets::TImageList toolbarImages(24, 24);
    toolbarImages.OnGetWidthForPPI = ilToolbarGetWidthForPPI;
    EXPECT_EQ(toolbarImages.GetWidthForPPI(24, 160), 32);  // 40
    EXPECT_EQ(toolbarImages.GetWidthForPPI(24, 400), 64);  // 100
}

}  // namespace
}  // namespace quenvail::app
