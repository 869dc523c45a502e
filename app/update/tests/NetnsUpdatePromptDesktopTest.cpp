// The version check's prompts in the application's message boxes on a private desktop: a
// demo inside a lab host asks nginx in the other host for the version file, and the test
// answers its boxes through the accessibility bus as a user would. "Download Now" opens the
// configured page through a recording xdg-open first in PATH.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "net/http/tests/NginxPeer.h"
#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/netns/NetnsLab.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SourcePath.h"

namespace {

using namespace quenvail::testsupport;
using namespace std::chrono_literals;

constexpr const char* kPromptVersionServer = "10.77.91.2";
constexpr const char* kDownloadPage = "https://download.example/quenvail/";

class NetnsUpdatePromptDesktop : public DemoDesktopFixture {
protected:
    void SetUp() override {
        DemoDesktopFixture::SetUp();
        // A skip or return in the base's SetUp leaves only that function, so this one has to ask
        // before it builds a lab.
        if (IsSkipped()) return;
        QV_REQUIRE_NETNS();
        lab_ = std::make_unique<NetnsLab>();
        lab_->AddHost("client");
        lab_->AddHost("server");
        lab_->Link(Nic("client", {"10.77.91.1/24"}), Nic("server", {std::string(kPromptVersionServer) + "/24"}));
        StartNginx(*lab_, "server",
                   "  server {\n    listen " + std::string(kPromptVersionServer) + ":80;\n"
                   "    location = /old/version.txt { return 200 \"0.9\\n\"; }\n"
                   "    location = /same/version.txt { return 200 \"1.0\\n\"; }\n"
                   "  }\n",
                   {80});
        bin_ = lab_->TempDir() + "/bin";
        record_ = lab_->TempDir() + "/opened";
        std::filesystem::create_directories(bin_);
        // The script creates the record on its first run. Until something has been opened the file
        // doesn't exist, which the test of "Later" relies on.
        std::ofstream(bin_ + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record_ << "'\n";
        std::filesystem::permissions(bin_ + "/xdg-open", std::filesystem::perms::owner_all);
    }

    // The demo inside the client host, checking the version file at path.
    Peer& StartDemo(const std::string& path) {
        // Both variables must be set before Spawn, because the demo takes its environment when it
        // starts. They are restored when this function returns.
        ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
        ScopedEnv searchPath("PATH", bin_ + ":" + std::getenv("PATH"));
        // The last argument is the version the demo gives as its own, the 1.0 in the "update 1.0
        // 0.9 ..." lines it prints.
        return lab_->Spawn("client", {QUENVAIL_UPDATE_DEMO, std::string("http://") + kPromptVersionServer + path, kDownloadPage, "1.0"});
    }

    // The buttons and message of the open box, once its text holds wanted.
    std::string ReadBox(const std::string& wanted) {
        // Also serves as the wait for the box: the tests call it before Click, so the button is
        // there to be pressed.
        return Tool({kPython3, testsupport::SourcePath("app/views/tests/data/box_reader.py"), "app_update_demo", "Quenvail", wanted},
                    20s);
    }
    std::string Click(const std::string& button) {
        return Tool({kPython3, testsupport::SourcePath("platform/widgets/tests/atspi_driver.py"), "app_update_demo", "click",
                     "push_button", button},
                    20s);
    }
    static bool WaitForLine(Peer& demo, const std::string& line) {
        return NetnsLab::WaitUntil(
            [&] {
                // The output is read anew in each round and compared by whole lines, so a longer
                // line that merely contains the wanted text doesn't count.
                for (const auto& l : DemoLines(demo.Output()))
                    if (l == line) return true;
                return false;
            },
            kPatience);
    }

    std::unique_ptr<NetnsLab> lab_;
    std::string bin_, record_;
};

TEST_F(NetnsUpdatePromptDesktop, ANewVersionIsOfferedAndDownloadOpensThePage) {
    Peer& demo = StartDemo("/old/version.txt");
    const std::string box = ReadBox("0.9");
    EXPECT_NE(box.find("buttons=Download Now|Later\n"), std::string::npos) << box;
    EXPECT_NE(box.find("New version of Quenvail is available!"), std::string::npos) << box;
    Session().Screenshot("update-01-prompt");
    Click("Download Now");
    // The line gives our version, the server's version and the button chosen.
    ASSERT_TRUE(WaitForLine(demo, "update 1.0 0.9 download")) << demo.Output();
    std::string opened;
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            // While the record is missing the stream yields no characters, opened stays empty and
            // the wait goes on.
            std::ifstream in(record_);
            opened.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return !opened.empty();
        },
        kPatience));
    // Equality, not a search: one line means that the opener ran once with the page as its only
    // argument.
    EXPECT_EQ(opened, std::string(kDownloadPage) + "\n");
}

TEST_F(NetnsUpdatePromptDesktop, TheSameVersionIsReportedAndLaterOpensNothing) {
    Peer& same = StartDemo("/same/version.txt");
    const std::string info = ReadBox("latest version");
    EXPECT_NE(info.find("buttons=OK\n"), std::string::npos) << info;
    Click("OK");
    // Waiting for this line makes sure the first demo has taken the answer before a second one
    // puts up its box.
    ASSERT_TRUE(WaitForLine(same,
                            "message 0 No new version is available at this time. You are using the latest version."))
        << same.Output();

    Peer& old = StartDemo("/old/version.txt");
    ReadBox("0.9");
    Click("Later");
    // The demo must have reported the choice first. Looking for the record any earlier would find
    // nothing even if a page were about to be opened.
    ASSERT_TRUE(WaitForLine(old, "update 1.0 0.9 later")) << old.Output();
    EXPECT_FALSE(std::filesystem::exists(record_));
}

}  // namespace
