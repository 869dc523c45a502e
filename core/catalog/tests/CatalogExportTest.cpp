// The catalog's XML and CSV files: the XML passes xmllint with the attributes in order, an
// existing file's other content stays, an unreadable one is not overwritten, and an export
// imported into a fresh database gives back marks, comments and sightings; the CSV reads back
// exactly through python's csv module.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalog/Core.CatalogExport.h"
#include "core/catalog/Core.CatalogXml.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "tests/support/ScopedEnv.h"

namespace quenvail::core {
namespace {

using testing::Cli;
using testing::DateTimeOf;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Three sample entries shared by the export tests. The items live in owned, and list borrows them
// in the form the exporters take. Each item has its own heap allocation, so the pointers in list
// hold while owned grows, and shortening list frees nothing.
struct TEntries {
    std::vector<std::unique_ptr<TDeviceItem>> owned;
    std::vector<const TDeviceItem*> list;

    TEntries() {
        // This comment gathers what the formats must escape: a comma, quotes, a line break, markup
        // characters, a tab and a trailing blank. The last sighting adds 0.789 of a second,
        // written as a fraction of a day, to test how each format treats parts of a second.
        Add("00:1A:2B:3C:4D:5E", true, "NAS, \"upstairs\"\r\nsecond line <&> \ttab ", DateTimeOf(2024, 12, 1, 8, 30),
            DateTimeOf(2025, 1, 13, 14, 5, 6) + 0.789 / 86400);
        // An empty comment and two sightings at exact midnight, which the CSV test expects as bare
        // dates.
        Add("02:00:00:00:00:09", false, "", DateTimeOf(2025, 1, 5), DateTimeOf(2025, 1, 6));
        Add("AA:BB:CC:DD:EE:FF", true, " leading space", DateTimeOf(2023, 7, 1, 23, 59, 59),
            DateTimeOf(2024, 2, 29, 12));
    }
    void Add(const std::string& mac, bool known, const std::string& info, rtl::TDateTime first, rtl::TDateTime last) {
        owned.push_back(std::make_unique<TDeviceItem>(net::StrToHWAddrValue(mac)));
        TDeviceItem& item = *owned.back();
        item.Known = known;
        item.Info = info;
        item.FirstSeen = first;
        item.LastSeen = last;
        // Differs from the default of -1, so the import test can tell that the icon was left out
        // rather than carried over.
        item.ImageIndex = 3;
        list.push_back(&item);
    }
};

TEST(CatalogExport, XmlPassesXmllintAndImportsIntoAFreshDatabase) {
    TempDir dir{"qv-export"};
    const std::string file = dir / "catalog.xml";
    TEntries entries;
    ExportCatalogXml(entries.list, file);

    const auto lint = testsupport::RunProcess({"xmllint", "--noout", file});
    EXPECT_TRUE(lint.Ok()) << lint.Describe();
    const std::string text = ReadBytes(file);
    EXPECT_NE(text.find("<Cache Count=\"3\">"), std::string::npos) << text;
    // Element numbers start at 0 and follow the list, so the second entry is Item1. Its address is
    // written without separators.
    EXPECT_NE(text.find("<Item1 Known=\"False\" HWAddr=\"02000000000" "9\" Comment=\"\" "
                        "FirstSeen=\"2025-01-05T00:00:00.000Z\" LastSeen=\"2025-01-06T00:00:00.000Z\"/>"),
              std::string::npos)
        << text;

    const std::string dbFile = dir / "fresh.db";
    TDatabase db(dbFile);
    TDeviceDict catalog;
    TCatalogXmlContent content;
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    ASSERT_TRUE(ReadCatalogXml(bytes, content));
    EXPECT_EQ(content.Skipped, 0);
    MergeCatalogXml(content, catalog, db);
    for (const TDeviceItem* original : entries.list) {
        const TDeviceItem* read = catalog.Find(original->HWAddr);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Known, original->Known);
        EXPECT_EQ(read->Info, original->Info);
        // The file carries three decimals of a second, so a sighting may move by up to half a
        // millisecond. A day has 86400e3 milliseconds, which makes the tolerance 0.5 / 86400e3 of
        // a day.
        EXPECT_NEAR(read->FirstSeen, original->FirstSeen, 0.5 / 86400e3);
        EXPECT_NEAR(read->LastSeen, original->LastSeen, 0.5 / 86400e3);
        EXPECT_EQ(read->ImageIndex, -1);  // icons are not carried
    }
    // Asks the database file instead of the catalog, to show that the merge also stored the rows:
    // two of the three entries are known.
    EXPECT_EQ(Cli(dbFile, "SELECT COUNT(*) FROM DEVICE WHERE KNOWN = 1"), "2\n");
}

TEST(CatalogExport, AnExistingXmlFileKeepsItsOtherContentAndAnUnreadableOneIsLeftAlone) {
    TempDir dir{"qv-export"};
    const std::string file = dir / "catalog.xml";
    // The starting file mixes content the export must replace (Count) with content it must keep: a
    // foreign element, foreign attributes on Cache and Item0, and an Item7 beyond the exported
    // range.
    WriteBytes(file, "<CONFIG><Other a=\"1\">note</Other><Cache Extra=\"x\" Count=\"9\"><Item0 Old=\"y\"/>"
                     "<Item7 Known=\"True\"/></Cache></CONFIG>");
    TEntries entries;
    // Exports one entry only, so Item0 is rewritten and the old Item7 has no counterpart in the
    // list.
    entries.list.resize(1);
    ExportCatalogXml(entries.list, file);
    const std::string text = ReadBytes(file);
    EXPECT_NE(text.find("<Other a=\"1\">note</Other>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Cache Extra=\"x\" Count=\"1\">"), std::string::npos) << text;
    // The foreign attribute stays in front and the exported ones follow it in the same element.
    EXPECT_NE(text.find("<Item0 Old=\"y\" Known=\"True\" HWAddr=\"001A2B3C4D5E\""), std::string::npos) << text;
    EXPECT_NE(text.find("<Item7 Known=\"True\"/>"), std::string::npos) << text;

    // Three ways to be unreadable: a document type declaration, a wrong root element and an
    // unclosed one. Each must raise before the file is touched, hence the byte comparison
    // afterwards.
    for (const std::string hostile : {"<!DOCTYPE CONFIG><CONFIG/>", "<ROOT/>", "<CONFIG>"}) {
        WriteBytes(file, hostile);
        EXPECT_THROW(ExportCatalogXml(entries.list, file), rtl::EReadError) << hostile;
        EXPECT_EQ(ReadBytes(file), hostile);
    }
    EXPECT_THROW(ExportCatalogXml(entries.list, dir / "missing/catalog.xml"), rtl::EOSError);
}

TEST(CatalogExport, CsvReadsBackExactlyThroughPythonsCsvModule) {
    // The expected dates are in month/day/two-digit-year form, so the locale is fixed before the
    // export instead of being taken from the machine.
    testsupport::ScopedEnv locale("LC_ALL", std::string("C.UTF-8"));
    TempDir dir{"qv-export"};
    const std::string file = dir / "catalog.csv";
    TEntries entries;
    ExportCatalogCsv(entries.list, file, {"Known Device", "MAC address", "Comment", "First Seen", "Last Seen"});

    const std::string bytes = ReadBytes(file);
    // Stops a shorter file here, since size() - 2 below would wrap around.
    ASSERT_GE(bytes.size(), 2u);
    // EF BB BF is the UTF-8 byte order mark; the file must start without it.
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // newline='' passes line ends to the csv module unchanged, and the JSON output shows the
    // carriage return, line feed and tab inside a cell as visible escapes.
    const std::string script =
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    print(json.dumps(list(csv.reader(f))))\n";
    const auto python = testsupport::RunProcess({testsupport::kPython3, "-c", script, file});
    ASSERT_TRUE(python.Ok()) << python.Describe();
    // The 0.789 of a second is dropped (14:05:06), midnight sightings have no time part, and noon
    // keeps its 12:00:00.
    const std::string expected =
        "[[\"Known Device\", \"MAC address\", \"Comment\", \"First Seen\", \"Last Seen\"], "
        "[\"True\", \"001A2B3C4D5E\", \"NAS, \\\"upstairs\\\"\\r\\nsecond line <&> \\ttab \", \"12/01/24 08:30:00\", "
        "\"01/13/25 14:05:06\"], "
        "[\"False\", \"020000000009\", \"\", \"01/05/25\", \"01/06/25\"], "
        "[\"True\", \"AABBCCDDEEFF\", \" leading space\", \"07/01/23 23:59:59\", \"02/29/24 12:00:00\"]]\n";
    EXPECT_EQ(python.out, expected);
}

TEST(CatalogExport, CsvCellsAreQuotedByTheRule) {
    // A comma, a quote, a line break or a blank at either edge causes quoting; a blank inside does
    // not. Inner quotes are doubled, and a lone \n or \r becomes \r\n.
    const struct {
        const char* text;
        const char* cell;
    } cases[] = {
        {"plain", "plain"},       {"", ""},
        {"a,b", "\"a,b\""},       {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a\nb", "\"a\r\nb\""},   {"a\r\nb", "\"a\r\nb\""},
        {"a\rb", "\"a\r\nb\""},   {" edge", "\" edge\""},
        {"edge\t", "\"edge\t\""}, {"in side", "in side"},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvCell(c.text), c.cell) << c.text;
}

}  // namespace
}  // namespace quenvail::core
