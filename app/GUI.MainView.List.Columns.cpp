// The device list's cells: their texts, their order and their pictures, column by column.

#include "app/GUI.MainView.List.h"

#include "app/Orbique.ImageList.h"
#include "app/views/GUI.Common.h"
#include "core/i18n/Core.Common.DeviceText.h"
#include "net/addr/Core.Formatter.h"
#include "net/addr/NetUtil.VendorLookup.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::app {

namespace {

// Only operator< is used, so values where neither is less count as equal. Sign(12, 30) gives -1,
// Sign(30, 12) gives 1.
template <class T>
int32_t Sign(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The cast checks nothing. Callers test the index against 0 and kMainColumnCount first, so a new
// caller must do the same.
TMainColumn ColumnOf(tree::TColumnIndex column) { return static_cast<TMainColumn>(column); }

// A forgotten device's row sorts as an entry without an icon, never seen before.
int32_t ImageIndexOf(const core::TDeviceItem* entry) { return entry != nullptr ? entry->ImageIndex : -1; }
rtl::TDateTime FirstSeenOf(const core::TDeviceItem* entry) { return entry != nullptr ? entry->FirstSeen : 0; }

}  // namespace

std::string TMainDeviceList::CellText(const TFoundDeviceItem& item, tree::TColumnIndex column) {
    // The tree can ask about a column outside the list, and such a cell reads as empty.
    if (column < 0 || column >= kMainColumnCount) return {};
    switch (ColumnOf(column)) {
        case TMainColumn::mcAddress: return net::IPAddrToStr(item.Address);
        case TMainColumn::mcMac: return net::GetFormatter().FormatMAC(item.HWAddr);
        case TMainColumn::mcPing:
            // A negative time stands for no value and shows as dashes, while 0 is a real time and
            // is shown with its unit.
            if (item.PingTime < 0) return "---";
            return rtl::Format("%d %s", item.PingTime, TranslateText("ms"));
        case TMainColumn::mcName: return item.Name;
        case TMainColumn::mcComment: {
            const core::TDeviceItem* entry = EntryOf(item);
            return entry != nullptr ? entry->Info : std::string();
        }
        case TMainColumn::mcFirstSeen: {
            const core::TDeviceItem* entry = EntryOf(item);
            return entry != nullptr ? core::FormatRelativeDate(entry->FirstSeen) : std::string();
        }
        case TMainColumn::mcVendor: return net::VendorLookup().Lookup(item.HWAddr);
    }
    return {};
}

// Orders two rows by the values behind a column where the text would mislead, and by natural text
// order elsewhere. The result is -1, 0 or 1 for the value comparisons, and 0 for a column out of
// range.
int32_t TMainDeviceList::CompareItems(const TFoundDeviceItem& item1, const TFoundDeviceItem& item2,
                                      tree::TColumnIndex column) {
    if (column < 0 || column >= kMainColumnCount) return 0;
    // A lambda, so that the two cell texts are built only in the columns that need them and only
    // after an earlier criterion has tied.
    const auto texts = [&] { return CompareNatural(CellText(item1, column), CellText(item2, column)); };
    switch (ColumnOf(column)) {
        case TMainColumn::mcAddress: {
            const int order = net::CompareIPAddr(item1.Address, item2.Address);
            // Reduces an order of any size to -1, 0 or 1: for -5 this is 0 - 1 = -1.
            return (order > 0) - (order < 0);
        }
        // Compared as numbers, so the separator form the user chose has no effect on the order.
        case TMainColumn::mcMac: return Sign(net::HWAddrToInt64(item1.HWAddr), net::HWAddrToInt64(item2.HWAddr));
        // Rows showing dashes have a negative time and so sort below a row with 0 ms.
        case TMainColumn::mcPing: return Sign(item1.PingTime, item2.PingTime);
        case TMainColumn::mcName:
            // The port comes before the name: rows without a web page (port 0) group together,
            // then 80, then 8080. Names decide only between equal ports.
            if (const int32_t order = Sign(item1.WebPort, item2.WebPort); order != 0) return order;
            return texts();
        case TMainColumn::mcComment:
            // Rows group by device picture first, and the comment text orders those within a
            // group.
            if (const int32_t order = Sign(ImageIndexOf(EntryOf(item1)), ImageIndexOf(EntryOf(item2))); order != 0)
                return order;
            return texts();
        // The dates themselves are compared, because the relative wording in the cell does not
        // sort by time.
        case TMainColumn::mcFirstSeen: return Sign(FirstSeenOf(EntryOf(item1)), FirstSeenOf(EntryOf(item2)));
        case TMainColumn::mcVendor: return texts();
    }
    return 0;
}

void TMainDeviceList::stMainViewGetText(tree::PRamulNode node, tree::TColumnIndex column, std::string& text) {
    const TFoundDeviceItem* item = GetFoundItem(node);
    // The text is assigned in both cases, so a node without an item does not keep what the caller
    // passed in.
    text = item != nullptr ? CellText(*item, column) : std::string();
}

void TMainDeviceList::stMainViewCompareNodes(tree::PRamulNode node1, tree::PRamulNode node2,
                                             tree::TColumnIndex column, int32_t& result) {
    const TFoundDeviceItem* item1 = GetFoundItem(node1);
    const TFoundDeviceItem* item2 = GetFoundItem(node2);
    // A new node can be compared before PutItem has given it its item. The result then stays as
    // the tree set it.
    if (column < 0 || item1 == nullptr || item2 == nullptr) return;
    result = CompareItems(*item1, *item2, column);
}

void TMainDeviceList::stMainViewGetImageIndexEx(tree::PRamulNode node, tree::TRTImageKind kind,
                                                tree::TColumnIndex column, int32_t& imageIndex,
                                                widgets::TCustomImageList*& imageList) {
    // Other kinds leave both outputs untouched. An untouched imageIndex means no picture, which
    // ShowsNormalImage relies on when it passes in -1.
    if (kind != tree::TRTImageKind::ikNormal && kind != tree::TRTImageKind::ikSelected) return;
    const TFoundDeviceItem* item = GetFoundItem(node);
    if (item == nullptr || column < 0 || column >= kMainColumnCount) return;
    switch (ColumnOf(column)) {
        case TMainColumn::mcAddress:
            imageIndex = static_cast<int32_t>(IsKnown(*item) ? TDeviceImage::diKnown : TDeviceImage::diUnknown);
            break;
        case TMainColumn::mcName:
            if (item->WebPort != 0) imageIndex = static_cast<int32_t>(TDeviceImage::diWeb);
            break;
        case TMainColumn::mcComment: {
            const core::TDeviceItem* entry = EntryOf(*item);
            // A device without a class keeps the picture's room, so its comment lines up.
            if (entry != nullptr && !entry->Info.empty()) {
                // The index on the next line counts in this list, not in the tree's own pictures,
                // so the two must be set together.
                imageList = context_.DeviceTypeImages;
                imageIndex = TOrbiqueImageList::ImageOfClass(entry->ImageIndex);
            }
            break;
        }
        default: break;
    }
}

}  // namespace quenvail::app
