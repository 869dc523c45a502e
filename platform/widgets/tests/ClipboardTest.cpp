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
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail::widgets;
using quenvail::testsupport::SpawnProcess;
using quenvail::testsupport::TempFolder;

// Text with line breaks and characters beyond ASCII, as a copied list row may hold.
const std::string kText = "Gerät 10.0.0.7\r\nDrucker – Büro ✓";

// A program started in the background; the loop runs until it ends (or 10 s pass and it is
// killed). The exit code, or -1 when it was killed.
class TLoopChild {
public:
    TLoopChild(const std::vector<std::string>& argv, const std::string& outputPath) {
        const int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = SpawnProcess(argv, fd);
        close(fd);
        g_child_watch_add(pid_, &Exited, this);
    }
    ~TLoopChild() {
        if (!ended_) {
            kill(-pid_, SIGKILL);
            Application().RunModalLoop([this] { return ended_; });
        }
    }
    int Wait() {
        const guint guard = g_timeout_add(10000, &Overdue, this);
        Application().RunModalLoop([this] { return ended_; });
        if (!overdue_) g_source_remove(guard);
        return status_;
    }
    void Stop() {
        if (!ended_) kill(-pid_, SIGTERM);
        Application().RunModalLoop([this] { return ended_; });
    }

private:
    static void Exited(GPid, gint status, gpointer data) {
        auto* self = static_cast<TLoopChild*>(data);
        self->status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        self->ended_ = true;
    }
    static gboolean Overdue(gpointer data) {
        auto* self = static_cast<TLoopChild*>(data);
        self->overdue_ = true;
        kill(-self->pid_, SIGKILL);
        return G_SOURCE_REMOVE;
    }
    pid_t pid_ = -1;
    bool ended_ = false;
    bool overdue_ = false;
    int status_ = -1;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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
