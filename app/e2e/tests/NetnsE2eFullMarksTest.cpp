// The full tier: a user's own marks and language. A device marked known with a comment in
// the Properties dialog is stored at once, and after quitting and starting again the catalog
// (sqlite3) and the list (its comment and its known picture, the same as this computer's and
// not an unknown device's) still have it; Language, then "Restart Now", ends the program and
// starts it again with "/restart" once, its menus in the chosen language.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/e2e/tests/E2eLan.h"
#include "app/e2e/tests/E2eSession.h"
#include "app/e2e/tests/E2eSteps.h"
#include "tests/netns/Process.h"
#include "tests/support/ProcessCommandLine.h"

namespace quenvail::app::e2e {
namespace {

using testsupport::NetnsLab;
using testsupport::ProbeLab;

constexpr const char* kMarkComment = "hall printer; \"=cmd\", <i>0042</i>";

class NetnsE2eFullMarks : public E2eTest {};

// The pixels' signature of the picture at the start of the address cell of `address` in the
// screenshot `shot`: the cell's first 24 pixels hold the picture and the text's first
// characters, "10.7" on every row.
std::string AddressPicture(E2eSession& session, const std::string& shot, const std::string& address) {
    const std::array<int, 4> box = session.CellBox("IP address", address, "IP address");
    const std::string crop = std::to_string(std::min(box[2], 24)) + "x" + std::to_string(box[3]) + "+" +
                             std::to_string(box[0]) + "+" + std::to_string(box[1]);
    const testsupport::ExecResult run =
        session.Desktop().Run({"convert", shot, "-crop", crop, "+repage", "-format", "%#", "info:"});
    EXPECT_TRUE(run.Ok()) << run.Describe();
    return run.out;
}

TEST_F(NetnsE2eFullMarks, AKnownMarkFromPropertiesSurvivesARestartAndLanguageRestartsTheProgram) {
    E2eSession& session = Session();
    E2eLan* const lan = &Lan();
    const NmapHosts nmap = Nmap(*lan);
    ASSERT_EQ(nmap.count(E2eLan::kMailAddress), 1u);
    const std::string mac = nmap.at(E2eLan::kMailAddress).mac;
    const std::string stored = "SELECT KNOWN || '|' || INFO FROM DEVICE WHERE lower(HWADDR) = '" + mac + "'";
    const std::string marked = std::string("1|") + kMarkComment + "\n";
    // This computer, the partial rule's host and the marked one.
    const std::string known = "Known devices: 3";

    {
        SCOPED_TRACE("first start");
        testsupport::Peer& program = StartProgram();
        ChooseAdapter(session);
        ScanNow(session);
        session.List(nmap.size());
        session.Popup();
        session.Atspi({"click", "push_button", "OK"});
        MarkKnown(session, E2eLan::kMailAddress, kMarkComment);
        EXPECT_TRUE(NetnsLab::WaitUntil([&] { return session.Sql(stored) == marked; }, std::chrono::seconds(10)))
            << "the Properties dialog's known mark and comment were not stored: " << session.Sql(stored);
        EXPECT_EQ(CellOf(session.List(nmap.size()), E2eLan::kMailAddress, "Comment"), kMarkComment);
        session.Status({known});
        Quit(program);
    }
    EXPECT_EQ(session.Sql(stored), marked) << "quitting lost the known mark or the comment";

    {
        SCOPED_TRACE("second start");
        testsupport::Peer& program = StartProgram();
        ScanNow(session);
        const E2eTable list = session.List(nmap.size());
        EXPECT_EQ(CellOf(list, E2eLan::kMailAddress, "Comment"), kMarkComment)
            << "the comment is gone after the restart";
        session.Popup();
        session.Atspi({"click", "push_button", "OK"});
        session.Status({known});

        // The pictures, with the selection on another row and the pointer off the list.
        session.Select("IP address", E2eLan::kWebAddress);
        session.Desktop().Run({"xdotool", "mousemove", "0", "0"});
        const std::string shot = session.Screenshot("known_mark_after_restart");
        ASSERT_FALSE(shot.empty()) << "no screenshot";
        const std::string markedPicture = AddressPicture(session, shot, E2eLan::kMailAddress);
        EXPECT_EQ(markedPicture, AddressPicture(session, shot, ProbeLab::kScannerAddress))
            << "the marked device does not show the known picture (this computer's) after the restart";
        EXPECT_NE(markedPicture, AddressPicture(session, shot, E2eLan::kDhcpAddress))
            << "the marked device shows the unknown picture after the restart";

        // Language, then the restart question in the new language.
        session.Atspi({"click", "menu", "Help"});
        session.Atspi({"click", "menu", "Language"});
        session.Atspi({"click", "radio_menu_item", "German"});
        session.Atspi({"box", "push_button", "Jetzt neu starten"});
        session.Screenshot("language_restart_question");
        session.Atspi({"click", "push_button", "Jetzt neu starten"});
        ASSERT_TRUE(NetnsLab::WaitUntil([&] { return !program.Running(); }, std::chrono::seconds(20)))
            << "Restart Now did not end the program";
        EXPECT_EQ(program.ExitCode(), std::optional<int>(0)) << program.Output();
        std::string pid;
        ASSERT_TRUE(NetnsLab::WaitUntil(
            [&] {
                const std::string window = session.MainWindow();
                if (window.empty()) return false;
                const testsupport::ExecResult owner = session.Desktop().Run({"xdotool", "getwindowpid", window});
                pid = owner.out.substr(0, owner.out.find('\n'));
                return owner.Ok() && !pid.empty() && pid != std::to_string(program.Pid());
            },
            std::chrono::seconds(30)))
            << "no new program's window after Restart Now";
        Adopt(static_cast<pid_t>(std::stoi(pid)));
        EXPECT_EQ(testsupport::ProcessCommandLine(pid), (std::vector<std::string>{QUENVAIL_PROGRAM, "/restart"}))
            << "the new process was not started with \"/restart\" once";
        EXPECT_EQ(session.Sql("SELECT VALUE FROM CONFIG WHERE NAME = 'Language'"), "German\n");
        // Its menus speak German: "File" is "Datei".
        session.Atspi({"click", "menu", "Datei"});
        session.Screenshot("language_after_restart");
    }
    EXPECT_EQ(session.Sql(stored), marked) << "the restart lost the known mark or the comment";
}

}  // namespace
}  // namespace quenvail::app::e2e
