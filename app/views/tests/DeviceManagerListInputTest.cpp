// The device catalog window's list under real input: xdotool on the private desktop sends
// the X server's pointer and key events to the shown window. The release of a heading's edge
// drag over a row clicks no row, also after Escape called the drag off; Tab back into the
// list from the control before it leaves a focused row.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/views/GUI.DeviceManager.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "net/addr/NetUtil.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::app {
namespace {

using widgets::testing::RunUntil;
using widgets::testing::Xdo;

// The catalog window on six entries of its own, shown and active.
struct TShownCatalog {
    core::testing::TempDir folder{"qv-devman-input"};
    std::unique_ptr<core::TDatabase> db = std::make_unique<core::TDatabase>(folder / "Quenvail.DB");
    core::TDeviceDict catalog;
    std::unique_ptr<TfmDeviceManager> form;

    TShownCatalog() {
        for (int i = 1; i <= 6; ++i) {
            core::TDeviceItem& entry = catalog.FindOrAdd(net::StrToHWAddrValue("02:00:00:00:00:0" + std::to_string(i)));
            entry.Info = "entry " + std::to_string(i);
            db->SaveDevice(entry);
        }
        form = std::make_unique<TfmDeviceManager>(nullptr, TDeviceManagerSource{db.get(), &catalog});
        form->Show();
    }
    TRamulStringTree& List() { return form->stDevices(); }
    // The list's client point on the screen, as xdotool words it, with what to do there.
    void At(int x, int y, std::vector<std::string> then = {}) {
        const tree::TTreePoint p = List().Host().ClientToScreen({x, y});
        std::vector<std::string> args = {"mousemove", std::to_string(p.X), std::to_string(p.Y)};
        args.insert(args.end(), then.begin(), then.end());
        Xdo(args);
    }
    // The middle of the row-th shown row's first cell.
    tree::TTreePoint Row(int row) {
        const int height = static_cast<int>(List().DefaultNodeHeight());
        return {20, List().Header().Height() + row * height + height / 2};
    }
    tree::PRamulNode NodeAt(tree::TTreePoint p) {
        tree::THitInfo hit;
        List().HitTest(p.X, p.Y, true, hit);
        return hit.HitNode;
    }
};

TEST(DeviceManagerListInput, TheReleaseOfAHeadingDragOverARowClicksNoRow) {
    QUENVAIL_REQUIRE_GTK();
    TShownCatalog shown;
    TRamulStringTree& list = shown.List();
    ASSERT_TRUE(RunUntil([&] { return list.ClientHeight() > list.Header().Height() + 6 * 20; }));
    ASSERT_TRUE(widgets::testing::ActivateWindowOf(GTK_WIDGET(shown.form->Window())));
    std::vector<tree::PRamulNode> clicked;
    list.OnNodeClick = [&](tree::TBaseRamulTree*, const tree::THitInfo& hit) { clicked.push_back(hit.HitNode); };
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "called off" : "let go");
        clicked.clear();
        const tree::TRamulTreeColumns& columns = list.Header().Columns();
        const tree::TColumnIndex first = columns.FirstVisibleColumn();
        ASSERT_GE(first, 0);
        const int edge = columns[first].Left() + columns[first].Width();
        shown.At(edge, list.Header().Height() / 2, {"mousedown", "1"});
        shown.At(edge + 40, shown.Row(0).Y);
        ASSERT_TRUE(RunUntil([&] { return list.Header().States().Contains(tree::TRTHeaderState::WidthTracking); }));
        if (escape) {
            Xdo({"key", "Escape"});
            ASSERT_TRUE(RunUntil([&] { return list.Header().States().Empty(); }));
        }
        shown.At(shown.Row(0).X, shown.Row(0).Y, {"mouseup", "1"});
        // A click on another row follows: once it has come, so has the release.
        const tree::TTreePoint other = shown.Row(escape ? 3 : 2);
        const tree::PRamulNode target = shown.NodeAt(other);
        ASSERT_NE(target, nullptr);
        shown.At(other.X, other.Y, {"click", "1"});
        ASSERT_TRUE(RunUntil([&] { return !clicked.empty() && clicked.back() == target; }));
        EXPECT_EQ(clicked, std::vector<tree::PRamulNode>{target}) << "the release over the first row clicked it";
    }
}

TEST(DeviceManagerListInput, TabIntoTheListLeavesAFocusedRow) {
    QUENVAIL_REQUIRE_GTK();
    TShownCatalog shown;
    TRamulStringTree& list = shown.List();
    tree::TreeHost& host = list.Host();
    ASSERT_TRUE(widgets::testing::ActivateWindowOf(GTK_WIDGET(shown.form->Window())));
    host.SetFocus();
    ASSERT_TRUE(RunUntil([&] { return host.IsFocused(); }));
    // To the control before the list, and with no row focused, back again.
    Xdo({"key", "shift+Tab"});
    ASSERT_TRUE(RunUntil([&] { return !host.IsFocused(); }));
    list.SetFocusedNode(nullptr);
    Xdo({"key", "Tab"});
    ASSERT_TRUE(RunUntil([&] { return host.IsFocused(); }));
    EXPECT_TRUE(RunUntil([&] { return list.FocusedNode() != nullptr; }, std::chrono::seconds(5)))
        << "no focused row after the Tab";
    EXPECT_EQ(list.FocusedNode(), list.FirstVisibleNode());
}

}  // namespace
}  // namespace quenvail::app
