// The full tier: the files a user saves. File → Save writes the list in each of its five
// formats and the catalog window exports the catalog as XML and CSV; python's own readers
// (json, csv, xml.etree, html.parser) and xmllint take every file, and each hostile text the
// list shows (the page title and the hostile host's name with markup, quotes, commas,
// semicolons, "=cmd" and leading zeros, and a comment typed in Properties) is in it byte for
// byte. The exported XML, imported into a fresh profile, gives the same catalog.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/e2e/tests/E2eFiles.h"
#include "app/e2e/tests/E2eLan.h"
#include "app/e2e/tests/E2eSession.h"
#include "app/e2e/tests/E2eSteps.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "tests/netns/Process.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::app::e2e {
namespace {

namespace fs = std::filesystem;
using testsupport::NetnsLab;

constexpr const char* kExportComment = "\"=cmd\",<b>0042</b>;'x'";
constexpr const char* kCatalog = "SELECT HWADDR || '|' || KNOWN || '|' || INFO FROM DEVICE ORDER BY HWADDR";

class NetnsE2eFullFiles : public E2eTest {};

// One saved file: the reader, the file's name, the chooser's filter, the rows the reader
// finds beside the list's (headings, a caption line) and whether it is XML. The names start
// with different digits: a name that begins like another file's would open the chooser's
// completion, which races with the typing.
struct SavedFormat {
    const char* kind;
    const char* name;
    int filter;
    size_t extraRows;
    bool xml;
};

// A text as XML holds it: the control characters it cannot hold (all but tab, LF and CR) as
// U+FFFD, as the XML writer puts them.
std::string AsXmlHoldsIt(const std::string& text) {
    std::string held;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        held += byte < 0x20 && c != '\t' && c != '\n' && c != '\r' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    }
    return held;
}

// File → Device Catalog with the pointer. The chooser it may open takes typed keys: keys do
// not reach a dialog opened inside a call of the accessibility bus.
void OpenCatalog(E2eSession& session) {
    session.PointerClick("menu", "File");
    session.PointerClick("menu_item", "Device Catalog");
}

// Waits for the file the chooser named; false when it never came.
bool Written(const std::string& path) {
    return NetnsLab::WaitUntil([&] { return fs::exists(path) && fs::file_size(path) > 0; },
                               std::chrono::seconds(10));
}

// Every text in `texts` is a cell of the file as its reader reads it.
void ExpectEveryText(const std::string& path, const SavedTable& table, const std::vector<std::string>& shown,
                     bool xml) {
    EXPECT_EQ(table.complaint, "") << path << " was refused by its reader";
    if (xml) {
        EXPECT_EQ(XmlLintComplaint(path), "");
    }
    for (const std::string& listed : shown) {
        const std::string text = xml ? AsXmlHoldsIt(listed) : listed;
        EXPECT_TRUE(table.HasCell(text)) << path << ": the text \"" << text << "\" (hex "
                                         << rtl::HexLower(text)
                                         << ") is not in it byte for byte as the list shows it (not escaped, or "
                                            "escaped twice)";
    }
}

TEST_F(NetnsE2eFullFiles, SavedListsAndCatalogExportsKeepEveryHostileTextAndTheXmlMovesTheCatalog) {
    E2eSession& session = Session();
    E2eLan* const lan = &Lan();
    const NmapHosts nmap = Nmap(*lan);
    std::string hostileAddress;
    for (const testsupport::ProbeLabHost& host : lan->Probe().Hosts())
        if (host.Name == "hostile") hostileAddress = host.Address;
    ASSERT_FALSE(hostileAddress.empty());

    // The choosers open on the program's working folder: the session's.
    const std::string folder = session.Path("");
    std::string catalog;
    {
        SCOPED_TRACE("the saves and exports");
        testsupport::Peer& program = StartProgram({"-C", folder});
        ChooseAdapter(session);
        ScanNow(session);
        session.List(nmap.size());
        session.Popup();
        session.Atspi({"click", "push_button", "OK"});
        MarkKnown(session, E2eLan::kWebAddress, kExportComment);
        session.Status({"Known devices: 3"});
        const E2eTable list = session.List(nmap.size());

        // The hostile texts as the list shows them.
        std::string webName, webComment, hostileName;
        const std::vector<std::string> addresses = list.Column("IP address");
        const std::vector<std::string> names = list.Column("Name");
        const std::vector<std::string> comments = list.Column("Comment");
        ASSERT_EQ(names.size(), addresses.size());
        ASSERT_EQ(comments.size(), addresses.size());
        for (size_t r = 0; r < addresses.size(); ++r) {
            if (addresses[r] == E2eLan::kWebAddress) webName = names[r], webComment = comments[r];
            if (addresses[r] == hostileAddress) hostileName = names[r];
        }
        EXPECT_EQ(webName, E2eLan::kHostileTitle);
        EXPECT_EQ(webComment, kExportComment);
        ASSERT_FALSE(hostileName.empty()) << "the list has no name for the hostile host";
        const std::vector<std::string> hostile = {webName, webComment, hostileName};

        // The plain text's rows: the headings, the rule and an empty last line.
        const SavedFormat formats[] = {{"list-txt", "1-list.txt", 1, 3, false},
                                       {"list-csv", "2-list.csv", 2, 1, false},
                                       {"list-html", "3-list.htm", 3, 1, false},
                                       {"list-xml", "4-list.xml", 4, 0, true},
                                       {"list-json", "5-list.json", 5, 0, false}};
        for (const SavedFormat& format : formats) {
            SCOPED_TRACE(format.name);
            const std::string path = session.Path(format.name);
            session.Atspi({"sensitive", "menu_item", "Save..."});
            session.PointerClick("menu", "File");
            session.PointerClick("menu_item", "Save...");
            session.Choose(format.name, format.filter);
            if (!Written(path)) session.Screenshot(std::string("not_saved_") + format.name);
            ASSERT_TRUE(fs::exists(path)) << "File → Save wrote no " << path;
            const SavedTable table = ReadSaved(format.kind, path);
            ExpectEveryText(path, table, hostile, format.xml);
            EXPECT_EQ(table.rows.size(), list.rows.size() + format.extraRows)
                << path << ": not one record per row of the list";
        }

        // The catalog's exports hold the comment; the catalog is every device stored.
        OpenCatalog(session);
        catalog = session.Sql(kCatalog);
        const size_t entries = static_cast<size_t>(std::count(catalog.begin(), catalog.end(), '\n'));
        const SavedFormat exports[] = {{"catalog-xml", "6-catalog.xml", 2, 0, true},
                                       {"catalog-csv", "7-catalog.csv", 3, 1, false}};
        for (const SavedFormat& format : exports) {
            SCOPED_TRACE(format.name);
            const std::string path = session.Path(format.name);
            session.PointerClick("push_button", "Export...");
            session.Choose(format.name, format.filter);
            if (!Written(path)) session.Screenshot(std::string("not_exported_") + format.name);
            ASSERT_TRUE(fs::exists(path)) << "the catalog's Export wrote no " << path;
            const SavedTable table = ReadSaved(format.kind, path);
            ExpectEveryText(path, table, {kExportComment}, format.xml);
            EXPECT_EQ(table.rows.size(), entries + format.extraRows) << path << ": not one entry per device";
        }
        session.Screenshot("catalog_exported");
        Quit(program);
    }
    EXPECT_EQ(session.Sql(kCatalog), catalog) << "the saves changed the catalog";

    {
        SCOPED_TRACE("a fresh profile");
        for (const char* sub : {"fresh/home", "fresh/data", "fresh/config", "fresh/cache"})
            fs::create_directories(session.Path(sub));
        const std::string database = session.Path("fresh/data/quenvail/Quenvail.DB");
        testsupport::Peer& program =
            StartProgram({"-C", folder, "HOME=" + session.Path("fresh/home"), "XDG_DATA_HOME=" + session.Path("fresh/data"),
                          "XDG_CONFIG_HOME=" + session.Path("fresh/config"),
                          "XDG_CACHE_HOME=" + session.Path("fresh/cache")});
        ChooseAdapter(session);
        OpenCatalog(session);
        session.PointerClick("push_button", "Import...");
        session.Choose(session.Path("6-catalog.xml"), 2);
        EXPECT_TRUE(NetnsLab::WaitUntil([&] { return core::testing::Cli(database, kCatalog) == catalog; },
                                        std::chrono::seconds(20)))
            << "the catalog imported from 6-catalog.xml is not the one exported:\n"
            << core::testing::Cli(database, kCatalog) << "expected:\n"
            << catalog;
        session.Screenshot("catalog_imported");
        Quit(program);
    }
}

}  // namespace
}  // namespace quenvail::app::e2e
