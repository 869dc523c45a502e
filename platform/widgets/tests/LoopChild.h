#pragma once
// A program that runs beside a GTK test while the GLib loop keeps running (a clipboard peer
// such as xclip answers and asks through the loop), and a file's bytes.

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Application.h"
#include "tests/netns/Process.h"

namespace quenvail::widgets::gtktest {

// A program started in the background; the loop runs until it ends (or 10 s pass and it is
// killed). The exit code, or -1 when it was killed.
class TLoopChild {
public:
    TLoopChild(const std::vector<std::string>& argv, const std::string& outputPath) {
        const int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = testsupport::SpawnProcess(argv, fd);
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

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace quenvail::widgets::gtktest
