// The clipboard's text against another program on the same display (xclip): what we set,
// xclip reads; what xclip sets, we read. The loop keeps running meanwhile, since each side
// answers the other's request from its event loop.
#include "platform/widgets/Widgets.Clipboard.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/LoopChild.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail::widgets;
using quenvail::widgets::gtktest::ReadFile;
using quenvail::widgets::gtktest::TLoopChild;
using quenvail::testsupport::TempFolder;

// Text with line breaks and characters beyond ASCII, as a copied list row may hold.
const std::string kText = "Gerät 10.0.0.7\r\nDrucker – Büro ✓";

TEST(ClipboardTest, AnotherProgramReadsOurText) {
    QUENVAIL_REQUIRE_GTK();
    TempFolder folder("qv-clipboard");
    Clipboard().SetAsText(kText);
    EXPECT_TRUE(Clipboard().HasText());
    TLoopChild reader({"xclip", "-o", "-selection", "clipboard"}, folder / "out");
    EXPECT_EQ(reader.Wait(), 0) << ReadFile(folder / "out");
    EXPECT_EQ(ReadFile(folder / "out"), kText);
}

TEST(ClipboardTest, WeReadAnotherProgramsText) {
    QUENVAIL_REQUIRE_GTK();
    TempFolder folder("qv-clipboard");
    {
        std::ofstream in(folder / "in", std::ios::binary);
        in << kText;
    }
    Clipboard().SetAsText("ours");
    // -quiet keeps xclip in the foreground, serving the clipboard until it is stopped.
    TLoopChild owner({"xclip", "-i", "-quiet", "-selection", "clipboard", folder / "in"}, folder / "log");
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen != kText && std::chrono::steady_clock::now() < deadline) seen = Clipboard().AsText();
    EXPECT_EQ(seen, kText) << ReadFile(folder / "log");
    owner.Stop();

    // Our own text again, and cleared.
    Clipboard().SetAsText("again");
    EXPECT_EQ(Clipboard().AsText(), "again");
    Clipboard().Clear();
    EXPECT_FALSE(Clipboard().HasText());
    EXPECT_EQ(Clipboard().AsText(), "");
}

}  // namespace
