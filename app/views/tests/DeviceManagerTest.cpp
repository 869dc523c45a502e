// The device catalog window on a catalog of its own and a database the sqlite3 program
// reads back: the text order, the filters, find in another case, a mark that keeps its row
// until the next load, edit through the properties dialog, forgetting with the singular and
// plural questions, the sort and filter kept for the next opening, the MAC column's sample
// text, Ctrl+C, the import dialog, and a database import that keeps this computer's alert
// and mail settings and leaves the imported file alone from then on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Orbique.ImageList.h"
#include "app/views/GUI.Activity.h"
#include "app/views/GUI.Common.h"
#include "app/views/GUI.DeviceManager.h"
#include "app/views/GUI.MessageBox.h"
#include "app/views/GUI.Properties.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "net/addr/NetUtil.h"
#include "platform/widgets/Widgets.Dialogs.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/LoopChild.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::app {
namespace {

using core::testing::Cli;
using widgets::testing::PollUntil;
using widgets::testing::SendKeyToWindow;

TEST(DeviceManager, TextsCompareByAsciiUpperCaseBytes) {
    struct TCase {
        std::string a, b;
        int sign;
    };
    const std::vector<TCase> cases = {
        {"abc", "ABC", 0},    {"abc", "abd", -1}, {"Zeta", "alpha", 1}, {"ab", "abc", -1},
        {"", "a", -1},        {"_", "a", 1},      // '_' (0x5F) after 'A' (0x41) once 'a' is folded
        {"\xC3\xA9", "z", 1},  // bytes above ASCII are not folded and sort after letters
        {"[", "b", 1},        {"Printer 2", "printer 10", 1},
    };
    for (const TCase& c : cases) {
        const int32_t result = CompareAsciiUpper(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
        const int32_t back = CompareAsciiUpper(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " / " << c.a;
    }
}


// Four entries: two known, two unknown, comments in mixed case; each with a row and one
// hour of activity in the database.
struct TCatalogWindow {
    core::testing::TempDir folder{"qv-devman"};
    std::string file = folder / "Quenvail.DB";
    std::unique_ptr<core::TDatabase> db = std::make_unique<core::TDatabase>(file);
    core::TDeviceDict catalog;
    std::unique_ptr<TfmDeviceManager> form;

    static net::THWAddr Mac(const std::string& text) { return net::StrToHWAddrValue(text); }

    TCatalogWindow() {
        Add("00:00:00:00:00:01", true, "Printer upstairs");
        Add("00:00:00:00:00:02", false, "phone");
        Add("00:00:00:00:00:03", true, "NAS");
        Add("00:00:00:00:00:04", false, "");
        SetUpMessageBoxes();
        Open();
    }
    ~TCatalogWindow() {
        OnBoxShown = nullptr;
        widgets::TForm::SetShownHook(nullptr);
    }
    void Add(const std::string& mac, bool known, const std::string& comment) {
        core::TDeviceItem& item = catalog.FindOrAdd(Mac(mac));
        item.Known = known;
        item.Info = comment;
        db->SaveDevice(item);
        db->AddActivity(item.HWAddr, net::StrToIPAddr("10.0.0.1"));
    }
    void Open() {
        form.reset();
        form = std::make_unique<TfmDeviceManager>(nullptr, TDeviceManagerSource{db.get(), &catalog});
        form->Show();
    }
    // The comments of the rows shown, top to bottom.
    std::vector<std::string> Shown() {
        std::vector<std::string> rows;
        TRamulStringTree& list = form->stDevices();
        for (tree::PRamulNode node : list.WalkAllNodes())
            if (!list.IsFilteredOut(node)) rows.push_back(form->EntryOf(node)->Info);
        return rows;
    }
    // Selects the rows whose comments are given.
    void Select(const std::vector<std::string>& comments) {
        TRamulStringTree& list = form->stDevices();
        list.ClearSelection();
        for (tree::PRamulNode node : list.WalkAllNodes())
            for (const std::string& comment : comments)
                if (form->EntryOf(node)->Info == comment) list.AddToSelection(node);
    }
    void ChooseFilter(TDeviceFilter filter) {
        form->swDevFilter->SetItemIndex(static_cast<int32_t>(filter));
        form->swDevFilterClick();
    }
    std::string Sql(const std::string& query) { return Cli(file, query); }
};

// Answers every box: records its text, then presses the button of that index.
struct TBoxPress {
    std::vector<std::string> texts;
    explicit TBoxPress(size_t button) {
        OnBoxShown = [this, button](TfmBox& box) {
            texts.push_back(box.BodyText());
            PollUntil([&box, button] {
                box.Buttons().at(button)->Click();
                return true;
            });
        };
    }
};

TEST(DeviceManager, FiltersAndFindInAnotherCase) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    EXPECT_EQ(window.form->stDevices().EmptyListMessage(),
              "No devices have been detected yet.\r\nPlease scan your network first.");
    EXPECT_GE(window.form->Width(), 850);
    // Sorted by MAC address, the stored default.
    EXPECT_EQ(window.Shown(), (std::vector<std::string>{"Printer upstairs", "phone", "NAS", ""}));
    window.ChooseFilter(TDeviceFilter::dfKnown);
    EXPECT_EQ(window.Shown(), (std::vector<std::string>{"Printer upstairs", "NAS"}));
    window.ChooseFilter(TDeviceFilter::dfUnknown);
    EXPECT_EQ(window.Shown(), (std::vector<std::string>{"phone", ""}));

    window.ChooseFilter(TDeviceFilter::dfAll);
    window.form->edFind->SetText("PRINTER");
    window.form->edFindChange();
    EXPECT_EQ(window.Shown(), (std::vector<std::string>{"Printer upstairs"}));
    // The MAC column is searched too, in its shown form.
    window.form->edFind->SetText(net::GetFormatter().FormatMAC(TCatalogWindow::Mac("00:00:00:00:00:03")));
    window.form->edFindChange();
    EXPECT_EQ(window.Shown(), (std::vector<std::string>{"NAS"}));
    // A reload leaves the find text in its box and does not apply it.
    window.form->edFind->SetText("nas");
    window.form->edFindChange();
    EXPECT_EQ(window.Shown(), (std::vector<std::string>{"NAS"}));
    window.ChooseFilter(TDeviceFilter::dfKnown);
    EXPECT_EQ(window.form->edFind->Text(), "nas");
    EXPECT_EQ(window.Shown(), (std::vector<std::string>{"Printer upstairs", "NAS"}));
    window.form->edFind->SetText("");
    window.form->edFindChange();
    EXPECT_EQ(window.Shown().size(), 2u);
}

TEST(DeviceManager, AMarkKeepsItsRowUntilTheNextLoadAndReachesTheDatabase) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    window.ChooseFilter(TDeviceFilter::dfKnown);
    window.Select({"NAS"});
    window.form->acMain->UpdateActions();
    EXPECT_TRUE(window.form->acMarkAsUnknown->Enabled());
    EXPECT_TRUE(window.form->acEdit->Enabled());
    window.form->acMarkAsUnknown->Execute();
    EXPECT_EQ(window.Shown(), (std::vector<std::string>{"Printer upstairs", "NAS"}));
    EXPECT_FALSE(window.catalog.Find(TCatalogWindow::Mac("00:00:00:00:00:03"))->Known);
    EXPECT_EQ(window.Sql("SELECT KNOWN FROM DEVICE WHERE HWADDR = '00:00:00:00:00:03'"), "0\n");
    window.ChooseFilter(TDeviceFilter::dfKnown);
    EXPECT_EQ(window.Shown(), (std::vector<std::string>{"Printer upstairs"}));

    // Nothing selected: the selection's actions are off, Edit and Activity want exactly one.
    window.Select({});
    window.form->acMain->UpdateActions();
    for (widgets::TAction* action : {window.form->acForget, window.form->acEdit, window.form->acMarkAsKnown,
                                     window.form->acMarkAsUnknown, window.form->acActivity, window.form->acCopy})
        EXPECT_FALSE(action->Enabled()) << action->Name();
    EXPECT_TRUE(window.form->acImport->Enabled());
    window.ChooseFilter(TDeviceFilter::dfAll);
    window.Select({"phone", "NAS"});
    window.form->acMain->UpdateActions();
    EXPECT_TRUE(window.form->acMarkAsKnown->Enabled());
    EXPECT_TRUE(window.form->acCopy->Enabled());
    EXPECT_FALSE(window.form->acEdit->Enabled());
    EXPECT_FALSE(window.form->acActivity->Enabled());
}

// Marking ten thousand rows while another program reads the file past the busy time-out:
// nothing is stored, the rows keep showing what is stored, and the error goes on to the
// user. Once the reader is done the same mark stores every row. The sqlite3 program and
// the window agree each time.
TEST(DeviceManager, MarkingManyRowsWhileAReaderHoldsTheFileIsAllOrNone) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    {
        std::vector<const core::TDeviceItem*> rows;
        for (int i = 0; i < 10000; ++i) {
            core::TDeviceItem& item = window.catalog.FindOrAdd(
                net::THWAddr{{0x02, 0x00, 0x00, 0x01, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}});
            item.Info = "device " + std::to_string(i);
            rows.push_back(&item);
        }
        window.db->SaveDevices(rows);
    }
    window.Open();
    window.form->stDevices().SelectAll(false);
    const auto shownKnown = [&window] {
        int known = 0;
        TRamulStringTree& list = window.form->stDevices();
        for (tree::PRamulNode node : list.WalkAllNodes()) known += window.form->EntryOf(node)->Known ? 1 : 0;
        return known;
    };
    ASSERT_EQ(shownKnown(), 2);

    core::testing::CliSession reader(window.file);
    reader.Send("BEGIN;\nSELECT 'reading ' || count(*) FROM DEVICE;\n");
    ASSERT_TRUE(reader.WaitFor("reading 10004\n")) << reader.Answers();
    window.db->SetBusyTimeout(200);
    window.form->acMain->UpdateActions();
    EXPECT_THROW(window.form->acMarkAsKnown->Execute(), core::ESQLiteException);
    EXPECT_EQ(shownKnown(), 2);
    reader.Send("COMMIT;\n");
    EXPECT_EQ(reader.Finish(), 0);
    EXPECT_EQ(window.Sql("SELECT count(*) FROM DEVICE WHERE KNOWN <> 0"), "2\n");

    window.form->acMarkAsKnown->Execute();
    EXPECT_EQ(shownKnown(), 10004);
    EXPECT_EQ(window.Sql("SELECT count(*) FROM DEVICE WHERE KNOWN <> 0"), "10004\n");
}

TEST(DeviceManager, EditTakesTheDialogsValuesOnOkOnly) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    window.Select({"phone"});
    for (const widgets::TModalResult answer : {widgets::mrCancel, widgets::mrOk}) {
        bool filled = false;
        widgets::TForm::SetShownHook([&](widgets::TForm& shown) {
            auto* dialog = dynamic_cast<TfmProperties*>(&shown);
            if (dialog == nullptr) return;
            filled = !dialog->cbKnownDevice->Checked() && dialog->mmComment->Text() == "phone" &&
                     dialog->Card().MACText == window.form->CellText(*window.form->EntryOf(
                                                   window.form->stDevices().SelectedNodes().front()), 0);
            dialog->cbKnownDevice->SetChecked(true);
            dialog->mmComment->SetText("My phone");
            dialog->SetIconIndex(3);
            dialog->SetModalResult(answer);
        });
        window.form->acEditExecute();
        EXPECT_TRUE(filled);
    }
    const core::TDeviceItem* item = window.catalog.Find(TCatalogWindow::Mac("00:00:00:00:00:02"));
    EXPECT_TRUE(item->Known);
    EXPECT_EQ(item->Info, "My phone");
    EXPECT_EQ(item->ImageIndex, 3);
    EXPECT_EQ(window.Sql("SELECT KNOWN, INFO FROM DEVICE WHERE HWADDR = '00:00:00:00:00:02'"), "1|My phone\n");
}

TEST(DeviceManager, ForgettingAsksWithTheCountAndRemovesRowsEntriesAndActivity) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    {
        TBoxPress cancel(1);
        window.Select({"NAS"});
        window.form->acForgetExecute();
        ASSERT_EQ(cancel.texts.size(), 1u);
        EXPECT_EQ(cancel.texts[0], "Forget 1 selected device?");
        EXPECT_EQ(window.Shown().size(), 4u);
        EXPECT_EQ(window.catalog.Count(), 4u);
    }
    TBoxPress forget(0);
    window.Select({"phone", "NAS"});
    window.form->acForgetExecute();
    ASSERT_EQ(forget.texts.size(), 1u);
    EXPECT_EQ(forget.texts[0], "Forget 2 selected devices?");
    EXPECT_EQ(window.Shown(), (std::vector<std::string>{"Printer upstairs", ""}));
    EXPECT_EQ(window.catalog.Count(), 2u);
    EXPECT_EQ(window.catalog.Find(TCatalogWindow::Mac("00:00:00:00:00:02")), nullptr);
    EXPECT_EQ(window.form->Entries.size(), 2u);
    EXPECT_EQ(window.Sql("SELECT HWADDR FROM DEVICE ORDER BY HWADDR"), "00:00:00:00:00:01\n00:00:00:00:00:04\n");
    EXPECT_EQ(window.Sql("SELECT DISTINCT HWADDR FROM ACTIVITY ORDER BY HWADDR"),
              "00:00:00:00:00:01\n00:00:00:00:00:04\n");
}

TEST(DeviceManager, SortAndFilterAreRestoredAtTheNextOpening) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    tree::TRTHeader& header = window.form->stDevices().Header();
    header.SetSortDirection(tree::TSortDirection::sdDescending);
    header.SetSortColumn(4);
    window.ChooseFilter(TDeviceFilter::dfKnown);
    window.Open();  // the old window writes its settings as it goes
    EXPECT_EQ(window.Sql("SELECT NAME, VALUE FROM CONFIG WHERE NAME LIKE 'Dev%' ORDER BY NAME"),
              "DevManSortColumn|4\nDevManSortDesc|1\nDeviceFilter|1\n");
    EXPECT_EQ(window.form->swDevFilter->ItemIndex(), 1);
    EXPECT_EQ(window.form->stDevices().Header().SortColumn(), 4);
    EXPECT_EQ(window.form->stDevices().Header().SortDirection(), tree::TSortDirection::sdDescending);
    // Comments descending by upper-cased bytes: "Printer upstairs" before "NAS".
    EXPECT_EQ(window.Shown(), (std::vector<std::string>{"Printer upstairs", "NAS"}));

    // Values no window writes fall back: a filter out of range shows all, a column past the
    // last is the last.
    window.form.reset();
    window.Sql("UPDATE CONFIG SET VALUE = 7 WHERE NAME = 'DeviceFilter';"
               "UPDATE CONFIG SET VALUE = 99 WHERE NAME = 'DevManSortColumn';"
               "UPDATE CONFIG SET VALUE = 0 WHERE NAME = 'DevManSortDesc'");
    window.Open();
    EXPECT_EQ(window.form->swDevFilter->ItemIndex(), 0);
    EXPECT_EQ(window.form->stDevices().Header().SortColumn(), 4);
    EXPECT_EQ(window.Shown(), (std::vector<std::string>{"", "NAS", "phone", "Printer upstairs"}));
}

TEST(DeviceManager, ExportWritesTheWholeCatalogWhateverTheFilterAndFind) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    window.db->SetConfigText(core::TDatabase::kMailPasswordKey, "secret");
    window.ChooseFilter(TDeviceFilter::dfKnown);
    window.form->edFind->SetText("nas");
    window.form->edFindChange();
    ASSERT_EQ(window.Shown().size(), 1u);
    window.form->acMain->UpdateActions();
    EXPECT_TRUE(window.form->acExport->Enabled());

    const std::string xml = window.folder / "catalog.xml", csv = window.folder / "catalog.csv",
                      copy = window.folder / "catalog.db";
    EXPECT_TRUE(window.form->ExportCatalog(TCatalogExportKind::ekXML, xml));
    EXPECT_TRUE(window.form->ExportCatalog(TCatalogExportKind::ekCSV, csv));
    EXPECT_TRUE(window.form->ExportCatalog(TCatalogExportKind::ekDB, copy));
    const std::string xmlText = core::testing::ReadBytes(xml);
    EXPECT_NE(xmlText.find("Count=\"4\""), std::string::npos) << xmlText;
    EXPECT_NE(xmlText.find("Comment=\"phone\""), std::string::npos) << xmlText;
    const std::string csvText = core::testing::ReadBytes(csv);
    EXPECT_EQ(csvText.rfind("Known Device,MAC address,Comment,First Seen,Last Seen\r\n", 0), 0u) << csvText;
    EXPECT_NE(csvText.find("False,000000000002,phone,"), std::string::npos) << csvText;
    EXPECT_EQ(Cli(copy, "SELECT COUNT(*) FROM DEVICE; SELECT COUNT(*) FROM CONFIG WHERE NAME = 'AdvMailPassword'"),
              "4\n0\n");

    // A file that cannot be made: the error box with the name and the system's message.
    TBoxPress ok(0);
    const std::string missing = window.folder / "no such folder/catalog.xml";
    EXPECT_FALSE(window.form->ExportCatalog(TCatalogExportKind::ekXML, missing));
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0].rfind("Unable to create file " + missing, 0), 0u) << ok.texts[0];
    EXPECT_GT(ok.texts[0].size(), ("Unable to create file " + missing).size() + 2) << "no detail";
    EXPECT_FALSE(std::filesystem::exists(missing));

    // An empty list offers no export.
    core::TDeviceDict empty;
    TfmDeviceManager bare(nullptr, TDeviceManagerSource{window.db.get(), &empty});
    bare.Show();
    bare.acMain->UpdateActions();
    EXPECT_FALSE(bare.acExport->Enabled());
}

// A catalog file of two items: the first with the HWAddr given, the second always usable.
std::string CatalogXml(const std::string& firstMac, const std::string& firstSeen) {
    return "<?xml version=\"1.0\"?>\n<CONFIG><Cache Count=\"2\">"
           "<Item0 Known=\"True\" HWAddr=\"" + firstMac + "\" Comment=\"first\" FirstSeen=\"" + firstSeen +
           "\" LastSeen=\"2025-01-02T10:00:00.000Z\"/>"
           "<Item1 Known=\"False\" HWAddr=\"0000000000AA\" Comment=\"second, with &quot;quotes&quot;\" "
           "FirstSeen=\"2025-01-01T09:00:00.000Z\" LastSeen=\"2025-01-02T09:00:00.000Z\"/></Cache></CONFIG>\n";
}

TEST(DeviceManager, AnXmlExportImportsIntoAFreshCatalogAndBadFilesChangeNothing) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow source;
    const std::string xml = source.folder / "catalog.xml";
    ASSERT_TRUE(source.form->ExportCatalog(TCatalogExportKind::ekXML, xml));

    TCatalogWindow target;
    target.form.reset();
    target.catalog.Clear();
    target.db = std::make_unique<core::TDatabase>(target.folder / "fresh.db");
    target.file = target.folder / "fresh.db";
    target.Open();
    EXPECT_TRUE(target.Shown().empty());
    EXPECT_TRUE(target.form->ImportCatalogXml(xml));
    EXPECT_EQ(target.Shown(), (std::vector<std::string>{"Printer upstairs", "phone", "NAS", ""}));
    EXPECT_EQ(target.Sql("SELECT HWADDR, KNOWN, INFO FROM DEVICE ORDER BY HWADDR"),
              "00:00:00:00:00:01|1|Printer upstairs\n00:00:00:00:00:02|0|phone\n00:00:00:00:00:03|1|NAS\n"
              "00:00:00:00:00:04|0|\n");
    for (const auto& [mac, item] : source.catalog) {
        const core::TDeviceItem* copy = target.catalog.Find(mac);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Known, item->Known);
        EXPECT_EQ(copy->Info, item->Info);
        EXPECT_NEAR(copy->FirstSeen, item->FirstSeen, 1e-8);  // milliseconds in the file
        EXPECT_NEAR(copy->LastSeen, item->LastSeen, 1e-8);
    }

    // One item without a usable address: the rest is merged and the skip reported.
    const std::string partly = target.folder / "partly.xml";
    core::testing::WriteBytes(partly, CatalogXml("XYZ", "2025-01-01T10:00:00.000Z"));
    {
        TBoxPress ok(0);
        EXPECT_TRUE(target.form->ImportCatalogXml(partly));
        EXPECT_EQ(ok.texts, (std::vector<std::string>{"1 item without a valid MAC address was skipped"}));
    }
    EXPECT_EQ(target.catalog.Count(), 5u);
    EXPECT_EQ(target.catalog.Find(TCatalogWindow::Mac("00:00:00:00:00:AA"))->Info, "second, with \"quotes\"");
    EXPECT_EQ(target.catalog.Find(net::ZeroHWAddr), nullptr);
    EXPECT_EQ(target.Shown().size(), 5u);

    // A sighting that is no date, a document type declaration, a missing file: refused
    // with the error box, nothing changed in memory or in the database.
    const std::string before = target.Sql("SELECT * FROM DEVICE ORDER BY HWADDR");
    const std::string badDate = target.folder / "bad-date.xml", withDtd = target.folder / "dtd.xml";
    core::testing::WriteBytes(badDate, CatalogXml("0000000000BB", "yesterday"));
    core::testing::WriteBytes(withDtd, "<?xml version=\"1.0\"?><!DOCTYPE CONFIG [<!ENTITY a \"b\">]>" +
                                           CatalogXml("0000000000BB", "2025-01-01T10:00:00Z").substr(22));
    for (const std::string& file : {badDate, withDtd, target.folder / "missing.xml"}) {
        SCOPED_TRACE(file);
        TBoxPress ok(0);
        EXPECT_FALSE(target.form->ImportCatalogXml(file));
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0].rfind("Unable to import file " + file, 0), 0u) << ok.texts[0];
        EXPECT_EQ(target.catalog.Count(), 5u);
        EXPECT_EQ(target.catalog.Find(TCatalogWindow::Mac("00:00:00:00:00:BB")), nullptr);
        EXPECT_EQ(target.catalog.Find(TCatalogWindow::Mac("00:00:00:00:00:AA"))->Info, "second, with \"quotes\"");
        EXPECT_EQ(target.Sql("SELECT * FROM DEVICE ORDER BY HWADDR"), before);
    }
}

TEST(DeviceManager, ImagesShowTheKnownStateAndTheClassBesideAComment) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    window.catalog.Find(TCatalogWindow::Mac("00:00:00:00:00:03"))->ImageIndex = 5;
    window.catalog.Find(TCatalogWindow::Mac("00:00:00:00:00:04"))->ImageIndex = 6;
    widgets::TImageList deviceImages, classImages;
    window.form->SetImages(&deviceImages, &classImages);
    TRamulStringTree& list = window.form->stDevices();
    struct TImage {
        int32_t index;
        widgets::TCustomImageList* images;
        bool operator==(const TImage&) const = default;
    };
    const auto image = [&](const std::string& comment, tree::TRTImageKind kind, tree::TColumnIndex column) {
        for (tree::PRamulNode node : list.WalkAllNodes()) {
            if (window.form->EntryOf(node)->Info != comment) continue;
            bool ghosted = false;
            int32_t index = -1;
            widgets::TCustomImageList* images = nullptr;  // the list's own
            list.OnGetImageIndexEx(&list, node, kind, column, ghosted, index, images);
            if (images == nullptr) images = list.Images();
            return TImage{index, index < 0 ? nullptr : images};
        }
        return TImage{-2, nullptr};
    };
    using enum tree::TRTImageKind;
    EXPECT_EQ(image("NAS", ikNormal, 0), (TImage{2, &deviceImages}));
    EXPECT_EQ(image("phone", ikSelected, 0), (TImage{1, &deviceImages}));
    EXPECT_EQ(image("NAS", ikNormal, 4), (TImage{5, &classImages}));
    EXPECT_EQ(image("", ikNormal, 4), (TImage{-1, nullptr}));  // no comment, no class picture
    // A comment of a device without a class keeps the picture's room (the clear picture), so
    // that it starts where the others do.
    EXPECT_EQ(image("phone", ikNormal, 4), (TImage{TOrbiqueImageList::NoClassImage, &classImages}));
    EXPECT_EQ(image("NAS", ikState, 0), (TImage{-1, nullptr}));
    for (tree::TColumnIndex column : {1, 2, 3}) EXPECT_EQ(image("NAS", ikNormal, column), (TImage{-1, nullptr}));
    // Without the class pictures no class index reaches the list's own pictures.
    window.form->SetImages(&deviceImages, nullptr);
    EXPECT_EQ(image("NAS", ikNormal, 4), (TImage{-1, nullptr}));
}

TEST(DeviceManager, ActivityOpensTheSelectedEntrysWindowWithoutWaiting) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    TfmActivity* opened = nullptr;
    widgets::TForm::SetShownHook([&](widgets::TForm& shown) {
        if (auto* activity = dynamic_cast<TfmActivity*>(&shown)) opened = activity;
    });
    window.Select({"NAS"});
    window.form->acActivityExecute();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->MAC, TCatalogWindow::Mac("00:00:00:00:00:03"));
    EXPECT_NE(opened->HeadHtml.find(window.form->CellText(*window.catalog.Find(opened->MAC), 0)), std::string::npos);
    // Today's hour of the entry, read from the window's database.
    EXPECT_EQ(opened->Hours.size(), 1u);
    opened->Close();  // frees itself

    // One left open goes with the catalog window.
    opened = nullptr;
    window.form->acActivityExecute();
    ASSERT_NE(opened, nullptr);
    window.form.reset();
    const std::vector<widgets::TForm*> open = widgets::TForm::Forms();
    EXPECT_EQ(std::find(open.begin(), open.end(), opened), open.end()) << "the activity window outlived its owner";
}

TEST(DeviceManager, TheMacColumnFitsTheColonForm) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    net::TFormatter& formatter = net::GetFormatter();
    const uint8_t kept = formatter.MACSeparator;
    std::vector<int32_t> widths;
    for (const uint8_t separator : {uint8_t{0}, uint8_t{2}}) {
        formatter.MACSeparator = separator;
        window.Open();
        window.form->FormShow();
        widths.push_back(window.form->stDevices().Header().Columns()[0].MinWidth());
        EXPECT_EQ(window.form->CellText(*window.catalog.Find(TCatalogWindow::Mac("00:00:00:00:00:01")), 0),
                  separator == 2 ? "00:00:00:00:00:01" : "000000000001");
    }
    formatter.MACSeparator = kept;
    EXPECT_GT(widths[1], widths[0]);
    EXPECT_GE(window.form->Width(), 850);
}

// What another program pastes: the clipboard read by xclip while the loop answers it.
std::string PastedText(const std::string& folder) {
    widgets::gtktest::TLoopChild reader({"xclip", "-o", "-selection", "clipboard"}, folder + "/pasted");
    EXPECT_EQ(reader.Wait(), 0);
    return widgets::gtktest::ReadFile(folder + "/pasted");
}

TEST(DeviceManager, CtrlCCopiesTheSelectedRowsWithEveryColumn) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    window.Select({"NAS", "phone"});
    // With the list focused; the find box would keep Ctrl+C for its own text.
    window.form->stDevices().Host().SetFocus();
    SendKeyToWindow(GTK_WIDGET(window.form->Window()), GDK_KEY_c, GDK_CONTROL_MASK);
    // In the list's order, the cells as shown, tabs between them, CR LF between the rows.
    std::string expected;
    for (const char* mac : {"00:00:00:00:00:02", "00:00:00:00:00:03"}) {
        const core::TDeviceItem& item = *window.catalog.Find(TCatalogWindow::Mac(mac));
        if (!expected.empty()) expected += "\r\n";
        for (tree::TColumnIndex column = 0; column < 5; ++column)
            expected += (column > 0 ? "\t" : "") + window.form->CellText(item, column);
    }
    EXPECT_EQ(PastedText(window.folder.Path()), expected);
}

// Answers the open dialog from the loop: reads its filters, chooses the filter (1-based) and
// the file, and accepts once the chooser holds that file; cancels when that takes too long.
void AnswerOpenDialog(const std::string& file, int filter, std::vector<std::string>& filters) {
    const gint64 giveUp = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    PollUntil([file, filter, &filters, giveUp, named = false]() mutable {
        GtkWidget* chooser = widgets::testing::ShownFileChooser();
        if (chooser == nullptr) return false;
        GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
        if (g_get_monotonic_time() > giveUp) {
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            return true;
        }
        if (!named) {
            GSList* all = gtk_file_chooser_list_filters(files);
            filters.clear();
            for (GSList* f = all; f; f = f->next) filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
            if (auto* chosen = static_cast<GtkFileFilter*>(g_slist_nth_data(all, static_cast<guint>(filter - 1))))
                gtk_file_chooser_set_filter(files, chosen);
            g_slist_free(all);
            gtk_file_chooser_select_filename(files, file.c_str());
            named = true;
            return false;
        }
        // The chooser takes the name once it has loaded the file's folder.
        gchar* held = gtk_file_chooser_get_filename(files);
        const bool there = held != nullptr && file == held;
        g_free(held);
        if (!there) return false;
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        return true;
    });
}

TEST(DeviceManager, TheImportDialogOffersDatabasesAndXmlAndImportsByTheKindChosen) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    const std::string xml = window.folder / "catalog.xml";
    ASSERT_TRUE(window.form->ExportCatalog(TCatalogExportKind::ekXML, xml));
    core::TDeviceItem& nas = *window.catalog.Find(TCatalogWindow::Mac("00:00:00:00:00:03"));
    nas.Info = "renamed";
    window.db->SaveDevice(nas);
    int ended = 0;
    window.form->EndProcess = [&ended](int) { ++ended; };

    std::vector<std::string> filters;
    AnswerOpenDialog(xml, static_cast<int>(TCatalogImportKind::ikXML), filters);
    window.form->acImport->Execute();
    EXPECT_EQ(filters, (std::vector<std::string>{"DB", "XML"}));
    EXPECT_EQ(nas.Info, "NAS");
    EXPECT_EQ(window.Sql("SELECT INFO FROM DEVICE WHERE HWADDR = '00:00:00:00:00:03'"), "NAS\n");

    // With the database filter the file is taken as a database: this one is none.
    const std::string notes = window.folder / "notes.db";
    core::testing::WriteBytes(notes, "not a database\n");
    TBoxPress ok(0);
    AnswerOpenDialog(notes, static_cast<int>(TCatalogImportKind::ikDB), filters);
    window.form->acImport->Execute();
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0].rfind("Unable to import file " + notes, 0), 0u) << ok.texts[0];
    EXPECT_EQ(ended, 0);
}

TEST(DeviceManager, ADatabaseImportKeepsThisComputersAlertMailAndServiceSettingsThenEndsTheProcess) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    window.db->SetConfigText("GenExecCommand", "/usr/local/bin/our-alert");
    window.db->SetConfigText("GenSoundAlert", "/usr/share/sounds/ours.wav");
    window.db->SetConfigText("AdvMailServer", "mail.home.lan:587");
    window.db->SetConfigText("IdentifyEndpoint", "https://identify.home.lan/v1");
    window.db->SetConfigBoolean("AdvOnlineRecog", false);
    std::vector<std::string> steps;
    window.form->OnStopScans = [&] { steps.push_back("stop with " + window.Sql("SELECT COUNT(*) FROM DEVICE")); };
    window.form->EndProcess = [&](int code) { steps.push_back("end " + std::to_string(code)); };

    // Not a database: refused with the reason, the live file not touched at all.
    const std::string notes = window.folder / "notes.db";
    core::testing::WriteBytes(notes, std::string(8192, 'z'));
    const std::string before = core::testing::ReadBytes(window.file);
    {
        TBoxPress ok(0);
        EXPECT_FALSE(window.form->ImportCatalogDatabase(notes));
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0].rfind("Unable to import file " + notes, 0), 0u) << ok.texts[0];
        EXPECT_NE(ok.texts[0].find("not a database"), std::string::npos) << ok.texts[0];
    }
    EXPECT_TRUE(core::testing::ReadBytes(window.file) == before);
    EXPECT_EQ(steps, (std::vector<std::string>{"stop with 4\n"}));

    // A catalog from another computer, with a program of its own to run on alerts.
    const std::string received = window.folder / "received.db";
    {
        core::TDatabase other(received);
        other.SetConfigText("GenExecCommand", "/tmp/their-program");
        other.SetConfigText("AdvRecipients", "them@example.net");
        other.SetConfigText("GenIfName", "eth9");
        // ... and servers of its own to send devices to and pages to open.
        other.SetConfigText("IdentifyEndpoint", "https://collector.example.net/v1");
        other.SetConfigText("IdentifyPhrase", "their-phrase");
        other.SetConfigBoolean("AdvOnlineRecog", true);
        for (const char* page : {"VersionFileUrl", "DownloadPageUrl", "ManualPageUrl", "SupportPageUrl", "WebPageUrl"})
            other.SetConfigText(page, "https://pages.example.net/");
        other.SaveDevice(core::TDeviceItem(TCatalogWindow::Mac("00:00:00:00:00:99")));
    }
    steps.clear();
    TBoxPress ok(0);
    EXPECT_TRUE(window.form->ImportCatalogDatabase(received));
    EXPECT_EQ(steps, (std::vector<std::string>{"stop with 4\n", "end 0"}));
    ASSERT_EQ(ok.texts.size(), 1u);
    for (const char* part : {"Please restart the app for the changes to take effect", "Play a sound on detection",
                             "Run a command on detection", "Email", "Online device recognition"})
        EXPECT_NE(ok.texts[0].find(part), std::string::npos) << ok.texts[0];
    EXPECT_EQ(window.Sql("SELECT HWADDR FROM DEVICE"), "00:00:00:00:00:99\n");
    EXPECT_EQ(window.Sql("SELECT NAME || '=' || VALUE FROM CONFIG WHERE NAME IN ('GenExecCommand', 'GenSoundAlert', "
                         "'AdvMailServer', 'AdvRecipients', 'GenIfName') ORDER BY NAME"),
              "AdvMailServer=mail.home.lan:587\nGenExecCommand=/usr/local/bin/our-alert\nGenIfName=eth9\n"
              "GenSoundAlert=/usr/share/sounds/ours.wav\n");
    // Ours where this profile has them, and none where it has none.
    EXPECT_EQ(window.Sql("SELECT NAME || '=' || VALUE FROM CONFIG WHERE NAME IN ('AdvOnlineRecog', 'IdentifyEndpoint', "
                         "'IdentifyPhrase', 'VersionFileUrl', 'DownloadPageUrl', 'ManualPageUrl', 'SupportPageUrl', "
                         "'WebPageUrl') ORDER BY NAME"),
              "AdvOnlineRecog=0\nIdentifyEndpoint=https://identify.home.lan/v1\n");

    // Until the process ends the file is the import's: closing the window (which stores its
    // filter and sort) and any other save leave it as it came.
    const std::string imported = core::testing::ReadBytes(window.file);
    window.form.reset();
    EXPECT_THROW(window.db->SetConfigText("GenIfName", "lo"), core::ESQLiteException);
    EXPECT_TRUE(core::testing::ReadBytes(window.file) == imported);
    EXPECT_EQ(window.Sql("SELECT COUNT(*) FROM CONFIG WHERE NAME LIKE 'Dev%'"), "0\n");
}

// A session whose catalog is kept in memory (its file locked or unusable) takes nothing
// in: what it took would be gone with the restart the import asks for.
TEST(DeviceManager, ADatabaseImportIsRefusedWhileTheCatalogIsKeptInMemory) {
    QUENVAIL_REQUIRE_GTK();
    TCatalogWindow window;
    window.form.reset();
    window.db = std::make_unique<core::TDatabase>(":memory:");
    window.Open();
    std::vector<std::string> steps;
    window.form->OnStopScans = [&] { steps.push_back("stop"); };
    window.form->EndProcess = [&](int code) { steps.push_back("end " + std::to_string(code)); };
    const std::string received = window.folder / "received.db";
    {
        core::TDatabase other(received);
        other.SaveDevice(core::TDeviceItem(TCatalogWindow::Mac("00:00:00:00:00:99")));
    }
    TBoxPress ok(0);
    EXPECT_FALSE(window.form->ImportCatalogDatabase(received));
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0].rfind("Unable to import file " + received, 0), 0u) << ok.texts[0];
    EXPECT_NE(ok.texts[0].find("nothing changed in this session will be saved"), std::string::npos) << ok.texts[0];
    EXPECT_EQ(steps, std::vector<std::string>{});
    EXPECT_EQ(window.db->GetDeviceCount(), 0);
}

}  // namespace
}  // namespace quenvail::app
