// The catalog XML import: items merged into the catalog and the database all or none, items
// without a usable MAC address skipped and counted, a bad sighting or a hostile document
// refusing the file before anything changes, and a database failure leaving the catalog in
// memory as it was.

#include <gtest/gtest.h>

#include <string>

#include "core/catalog/Core.CatalogXml.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"

namespace quenvail::core {
namespace {

using testing::Cli;
using testing::DateTimeOf;
using testing::ReadBytes;
using testing::TempDir;

// Hands the text to ReadCatalogXml as a byte span over the string's own storage, so nothing is
// copied and the string must live until the call returns.
rtl::TParseResult Read(const std::string& text, TCatalogXmlContent& content) {
    return ReadCatalogXml(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                          content);
}

// The index i goes into the element name, and the other arguments go into the attributes
// unescaped, so a caller writes entities such as &quot; itself. The default sightings are valid,
// which lets a test spell out only the one it is about.
std::string Item(int i, const std::string& mac, const std::string& known, const std::string& comment,
                 const std::string& first = "2024-12-01T08:30:00.000Z",
                 const std::string& last = "2025-01-13T14:05:06.789Z") {
    return "<Item" + std::to_string(i) + " Known=\"" + known + "\" HWAddr=\"" + mac + "\" Comment=\"" + comment +
           "\" FirstSeen=\"" + first + "\" LastSeen=\"" + last + "\"/>";
}

// The count is written as given and never checked against items, so a test can claim more items
// than it supplies. The Other element gives the reader something beside Cache to pass over.
std::string Document(int count, const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG><Cache Count=\"" + std::to_string(count) + "\">" +
           items + "</Cache><Other keep=\"1\"/></CONFIG>";
}

// Member order matters: the folder must exist before the file path and the database opened from
// it, and destruction in reverse order closes the database before the folder goes.
struct TCatalogFixture {
    TempDir dir{"qv-catalog-xml"};
    std::string file = dir / "Quenvail.DB";
    TDatabase db{file};
    TDeviceDict catalog;
    net::THWAddr existingMac = net::StrToHWAddrValue("00:1A:2B:3C:4D:5E");

    // Puts the same device in memory and in its row, with values an import would visibly change.
    // ImageIndex and Emailed have no attribute in the XML, so they show whether a merge keeps what
    // the file doesn't carry.
    TCatalogFixture() {
        TDeviceItem& existing = catalog.FindOrAdd(existingMac);
        existing.Known = false;
        existing.Info = "old";
        existing.ImageIndex = 4;
        existing.Emailed = true;
        existing.FirstSeen = DateTimeOf(2020, 1, 1);
        existing.LastSeen = DateTimeOf(2020, 1, 2);
        db.SaveDevice(existing);
    }
};

TEST(CatalogXml, ValidItemsMergeAndOnesWithoutAMacAreSkippedAndCounted) {
    TCatalogFixture f;
    TCatalogXmlContent content;
    // Three items: the fixture's own address without separators, one that is no address, and a new
    // one with dashes. Two are to be kept and one counted as skipped.
    const std::string text =
        Document(3, Item(0, "001A2B3C4D5E", "True", "mine, &quot;the&quot; NAS&#10;upstairs") +
                        Item(1, "XYZ", "True", "not a MAC") + Item(2, "02-00-00-00-00-09", "False", "new"));
    const auto result = Read(text, content);
    ASSERT_TRUE(result) << result;
    EXPECT_EQ(content.Skipped, 1);
    ASSERT_EQ(content.Items.size(), 2u);
    MergeCatalogXml(content, f.catalog, f.db);

    const TDeviceItem* existing = f.catalog.Find(f.existingMac);
    ASSERT_NE(existing, nullptr);
    EXPECT_TRUE(existing->Known);
    EXPECT_EQ(existing->Info, "mine, \"the\" NAS\nupstairs");
    EXPECT_EQ(existing->ImageIndex, 4);
    EXPECT_TRUE(existing->Emailed);
    EXPECT_DOUBLE_EQ(existing->FirstSeen, DateTimeOf(2020, 1, 1)) << "the earlier first sighting stays";
    // The .789 seconds are 0.789 / 86400 of a day. The tolerance of 1e-9 day is under 0.1 ms, so
    // losing the milliseconds would fail here.
    EXPECT_NEAR(existing->LastSeen, DateTimeOf(2025, 1, 13, 14, 5, 6) + 0.789 / 86400, 1e-9);
    EXPECT_NE(f.catalog.Find(net::StrToHWAddrValue("02:00:00:00:00:09")), nullptr);
    // The item with the unusable address must not slip in under the all-zero one.
    EXPECT_EQ(f.catalog.Find(net::ZeroHWAddr), nullptr);
    EXPECT_EQ(f.catalog.Count(), 2u);
    // A separate process reads the file, so it sees committed rows only. The row's time stops at
    // whole seconds, and the line break inside the comment splits the first row over two lines of
    // output.
    EXPECT_EQ(Cli(f.file, "SELECT HWADDR, KNOWN, INFO, LAST_SEEN FROM DEVICE ORDER BY HWADDR"),
              "00:1A:2B:3C:4D:5E|1|mine, \"the\" NAS\nupstairs|2025-01-13 14:05:06\n"
              "02:00:00:00:00:09|0|new|2025-01-13 14:05:06\n");
}

// What the window shows after a merge is what the file holds and the next start reads:
// the earlier of the two first sightings, for an entry the file makes older or newer, a
// new entry and an address the file names twice.
TEST(CatalogXml, AMergeKeepsTheEarlierFirstSightingInMemoryAndInTheRow) {
    TCatalogFixture f;  // 00:1A:2B:3C:4D:5E, first seen 2020-01-01
    const std::string older = "00:00:5E:00:00:01", newer = "00:00:5E:00:00:02";
    for (const std::string& mac : {older, newer}) {
        TDeviceItem& entry = f.catalog.FindOrAdd(net::StrToHWAddrValue(mac));
        entry.FirstSeen = DateTimeOf(2023, 6, 1, 12);
        entry.LastSeen = DateTimeOf(2023, 6, 2);
        f.db.SaveDevice(entry);
    }
    TCatalogXmlContent content;
    // Items 3 and 4 both name the fixture's device, first seen 2020-01-01. Item 4 must be weighed
    // against the result of item 3: weighed against the original entry alone, 2021-01-01 would
    // leave 2020-01-01 and lose the 2019-05-05 of item 3.
    ASSERT_TRUE(Read(Document(5, Item(0, "00005E000001", "True", "older", "2021-03-04T05:06:07.000Z") +
                                     Item(1, "00005E000002", "True", "newer", "2024-01-01T00:00:00.000Z") +
                                     Item(2, "02000000000A", "False", "new", "2022-02-02T02:02:02.000Z") +
                                     Item(3, "001A2B3C4D5E", "True", "twice", "2019-05-05T00:00:00.000Z") +
                                     Item(4, "001A2B3C4D5E", "True", "twice", "2021-01-01T00:00:00.000Z")),
                     content));
    MergeCatalogXml(content, f.catalog, f.db);

    // The expected times are whole seconds, so they come back from the row's text unchanged and
    // one value serves for memory, row and reload.
    const struct {
        std::string mac;
        rtl::TDateTime first;
    } expected[] = {
        {"00:00:5E:00:00:01", DateTimeOf(2021, 3, 4, 5, 6, 7)},  // the file's, earlier
        {"00:00:5E:00:00:02", DateTimeOf(2023, 6, 1, 12)},       // the catalog's, earlier
        {"02:00:00:00:00:0A", DateTimeOf(2022, 2, 2, 2, 2, 2)},  // new: the file's, not now
        {"00:1A:2B:3C:4D:5E", DateTimeOf(2019, 5, 5)},           // the earliest of three
    };
    TDeviceDict reloaded;
    reloaded.LoadFromDatabase(f.db);
    for (const auto& e : expected) {
        const net::THWAddr mac = net::StrToHWAddrValue(e.mac);
        ASSERT_NE(f.catalog.Find(mac), nullptr) << e.mac;
        EXPECT_DOUBLE_EQ(f.catalog.Find(mac)->FirstSeen, e.first) << e.mac << " in memory";
        EXPECT_EQ(Cli(f.file, "SELECT FIRST_SEEN FROM DEVICE WHERE HWADDR = '" + e.mac + "'"),
                  DateToText(e.first, true) + "\n")
            << e.mac << " in the row";
        ASSERT_NE(reloaded.Find(mac), nullptr) << e.mac;
        EXPECT_DOUBLE_EQ(reloaded.Find(mac)->FirstSeen, e.first) << e.mac << " at the next start";
    }
    EXPECT_EQ(f.catalog.Find(net::StrToHWAddrValue(older))->Info, "older") << "the rest is the file's";
}

TEST(CatalogXml, ABadSightingOrAnUnreadableFileChangesNothing) {
    TCatalogFixture f;
    const std::string before = ReadBytes(f.file);
    // In the first text a good item comes before the bad sighting, so an item already read must be
    // dropped too. The others hold a day that doesn't exist, a four-digit fraction, a count that
    // is no number, a wrong root, an external entity and a document cut short.
    const std::string refused[] = {
        Document(2, Item(0, "020000000001", "True", "a") + Item(1, "020000000002", "True", "b", "yesterday")),
        Document(1, Item(0, "020000000001", "True", "a", "2025-02-30T00:00:00.000Z")),
        Document(1, Item(0, "020000000001", "True", "a", "2025-01-01T00:00:00.0000Z")),
        "<CONFIG><Cache Count=\"many\"/></CONFIG>",
        "<ROOT><Cache Count=\"0\"/></ROOT>",
        "<!DOCTYPE CONFIG [<!ENTITY x SYSTEM \"/etc/passwd\">]><CONFIG><Cache Count=\"&x;\"/></CONFIG>",
        "<CONFIG><Cache Count=\"1\">" + Item(0, "020000000001", "True", "a"),
    };
    for (const std::string& text : refused) {
        TCatalogXmlContent content;
        // Seven is a marker: a reader that cleared the content before failing would leave 0 here.
        content.Skipped = 7;
        EXPECT_FALSE(Read(text, content)) << text;
        EXPECT_EQ(content.Skipped, 7);  // the caller's content is not touched
        EXPECT_TRUE(content.Items.empty());
    }
    EXPECT_EQ(f.catalog.Count(), 1u);
    EXPECT_EQ(f.catalog.Find(f.existingMac)->Info, "old");
    EXPECT_EQ(ReadBytes(f.file), before);
}

TEST(CatalogXml, ADatabaseFailureLeavesTheCatalogInMemoryAsItWas) {
    TCatalogFixture f;
    // The trigger is made after the fixture saved its row and aborts only the insert of the third
    // item, so rows of the other two may already be written when the merge fails.
    Cli(f.file,
        "CREATE TRIGGER refuse BEFORE INSERT ON DEVICE WHEN NEW.INFO = 'refused' BEGIN SELECT RAISE(ABORT, "
        "'refused'); END;");
    TCatalogXmlContent content;
    ASSERT_TRUE(Read(Document(3, Item(0, "001A2B3C4D5E", "True", "changed") + Item(1, "020000000001", "True", "x") +
                                     Item(2, "020000000002", "True", "refused")),
                     content));
    EXPECT_THROW(MergeCatalogXml(content, f.catalog, f.db), ESQLiteException);
    EXPECT_EQ(f.catalog.Count(), 1u);
    EXPECT_EQ(f.catalog.Find(f.existingMac)->Info, "old");
    EXPECT_EQ(Cli(f.file, "SELECT HWADDR, INFO FROM DEVICE"), "00:1A:2B:3C:4D:5E|old\n");
    // A transaction left open would keep its lock and get in the way of the next one on this
    // connection.
    EXPECT_FALSE(f.db.InTransaction());
}

TEST(CatalogXml, CountsBeyondTheItemsPresentAreSkippedWithoutWork) {
    TCatalogXmlContent content;
    // Skipped is the claimed count less the one item present, 1999999999, which still fits a
    // 32-bit int. Stepping through the claimed count one by one would make this test crawl.
    ASSERT_TRUE(Read(Document(2000000000, Item(0, "020000000001", "False", "")), content));
    EXPECT_EQ(content.Items.size(), 1u);
    EXPECT_EQ(content.Skipped, 2000000000 - 1);
    // The same content is used again, so a successful read must replace the earlier item and
    // count. A document without a Cache element is an empty import, not an error.
    ASSERT_TRUE(Read("<CONFIG/>", content));
    EXPECT_TRUE(content.Items.empty());
    EXPECT_EQ(content.Skipped, 0);
}

TEST(CatalogXml, IsoSightingsReadAsTheyStand) {
    // The closing Z is optional and shifts nothing: 10:00:00Z and 10:00:00 both give 10:00. A
    // written offset is refused, as is a point with no digits after it.
    const struct {
        const char* text;
        bool ok;
        rtl::TDateTime value;
    } cases[] = {
        {"2025-01-05T10:00:00.000Z", true, DateTimeOf(2025, 1, 5, 10)},
        {"2025-01-05T10:00:00Z", true, DateTimeOf(2025, 1, 5, 10)},
        {"2025-01-05T10:00:00", true, DateTimeOf(2025, 1, 5, 10)},
        {"2024-02-29T23:59:59.5Z", true, DateTimeOf(2024, 2, 29, 23, 59, 59) + 0.5 / 86400},
        {"2025-01-05 10:00:00", false, 0},
        {"2025-13-05T10:00:00Z", false, 0},
        {"2025-01-05T24:00:00Z", false, 0},
        {"2025-01-05T10:00:00.Z", false, 0},
        {"2025-01-05T10:00:00+01:00", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        rtl::TDateTime value = 0;
        EXPECT_EQ(TryIsoTextToDateTime(c.text, value), c.ok) << c.text;
        // For refused texts the table's 0 is only a filler, and what the call leaves in value is
        // not checked.
        if (c.ok) {
            EXPECT_NEAR(value, c.value, 1e-9) << c.text;
        }
    }
}

}  // namespace
}  // namespace quenvail::core
