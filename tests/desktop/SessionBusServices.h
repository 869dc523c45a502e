#pragma once
// What the tests of the desktop keyring put on a session bus: a bus of the test's own that
// starts nothing on demand, gnome-keyring's Secret Service with a throw-away login keyring,
// a Secret Service of the test's own whose prompts wait for the test, and a name whose
// owner takes every call and answers none (a hung service). Each lives as long as its
// object; its files stay in the test's folder.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/desktop/DesktopSession.h"
#include "tests/netns/Process.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SourcePath.h"

namespace quenvail::testsupport {

// A session bus at folder/bus (see SessionBusConfig); DBUS_SESSION_BUS_ADDRESS names it
// while the object lives.
class PrivateBus {
public:
    explicit PrivateBus(const std::string& folder)
        : address_("unix:path=" + folder + "/bus"),
          config_(WriteConfig(folder, address_)),
          bus_({"dbus-daemon", "--config-file=" + config_, "--nofork", "--nopidfile", "--print-address"}),
          env_("DBUS_SESSION_BUS_ADDRESS", address_) {
        // The address is printed once the bus listens.
        ready_ = bus_.ReadLine().starts_with("unix:");
    }
    bool Ready() const { return ready_; }
    const std::string& Address() const { return address_; }

private:
    static std::string WriteConfig(const std::string& folder, const std::string& address) {
        const std::string path = folder + "/session-bus.conf";
        std::ofstream(path) << SessionBusConfig(address);
        return path;
    }
    std::string address_;
    std::string config_;
    BackgroundProcess bus_;
    ScopedEnv env_;
    bool ready_ = false;
};

// gnome-keyring's Secret Service on the bus that DBUS_SESSION_BUS_ADDRESS names, its login
// keyring made and unlocked with a password read from standard input and its files under
// folder (never the home folder of whoever runs the tests). Without the daemon installed,
// SkipReason() says so.
class KeyringDaemon {
public:
    explicit KeyringDaemon(const std::string& folder) {
        if (RunProcess({"sh", "-c", "command -v gnome-keyring-daemon"}).exitCode != 0) {
            skipReason_ = "gnome-keyring-daemon (Debian package gnome-keyring) is not installed";
            return;
        }
        std::filesystem::create_directories(folder + "/data");
        std::ofstream(folder + "/keyring-password") << "throw-away";
        daemon_.emplace(std::vector<std::string>{
            "env", "HOME=" + folder, "XDG_DATA_HOME=" + folder + "/data", "XDG_RUNTIME_DIR=" + folder, "sh", "-c",
            "exec gnome-keyring-daemon --foreground --unlock --components=secrets < \"$0\"",
            folder + "/keyring-password"});
        const ExecResult wait = RunProcess({"gdbus", "wait", "--session", "--timeout", "20", "org.freedesktop.secrets"},
                                           std::chrono::seconds(25));
        if (!wait.Ok()) failure_ = "the keyring did not appear on the bus: " + wait.Describe();
    }
    const std::string& SkipReason() const { return skipReason_; }
    // Why it did not start (empty: it runs).
    const std::string& Failure() const { return failure_; }

    // What the keyring holds for that server and user ("" for nothing).
    static std::string Lookup(const std::string& server, const std::string& user) {
        return RunProcess({"secret-tool", "lookup", "server", server, "user", user}).out;
    }

private:
    std::string skipReason_;
    std::string failure_;
    std::optional<BackgroundProcess> daemon_;
};

// A name on the bus that DBUS_SESSION_BUS_ADDRESS names whose owner drops every call to it
// unanswered: its callers wait until their own time-out.
class SilentBusName {
public:
    explicit SilentBusName(const std::string& name)
        : owner_({kPython3, SourcePath("tests/desktop/data/silent_bus_name.py"), name}) {
        const std::string line = owner_.ReadLine(std::chrono::seconds(20));
        owned_ = line == "owned " + name;
        if (!owned_) failure_ = line + "\n" + owner_.RestOfOutput(std::chrono::seconds(2));
    }
    bool Owned() const { return owned_; }
    // What the owner said when it could not take the name.
    const std::string& Failure() const { return failure_; }
    // The calls it has dropped so far.
    int Calls() {
        owner_.ReadAvailable();
        while (const std::optional<std::string> line = owner_.TakeLine()) {
            if (!line->starts_with("call ")) continue;
            // "call N SECONDS": the owner's monotonic clock, the steady clock's here.
            if (++calls_ == 1) {
                const std::chrono::duration<double> at(std::strtod(line->c_str() + line->rfind(' ') + 1, nullptr));
                firstCall_ = std::chrono::steady_clock::time_point(
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(at));
            }
        }
        return calls_;
    }
    // When the first call that Calls() counted reached the owner.
    std::chrono::steady_clock::time_point FirstCallAt() const { return firstCall_; }

private:
    BackgroundProcess owner_;
    bool owned_ = false;
    std::string failure_;
    int calls_ = 0;
    std::chrono::steady_clock::time_point firstCall_;
};

// The attributes the program's mail password entries carry.
inline std::map<std::string, std::string> MailPasswordItem(const std::string& server, const std::string& user,
                                                           const std::string& profile) {
    return {{"server", server}, {"user", user}, {"profile", profile}, {"xdg:schema", "org.quenvail.MailPassword"}};
}

// tests/desktop/data/secret_service_peer.py on the bus that DBUS_SESSION_BUS_ADDRESS names:
// options as the script takes them (--locked, --hold KINDS), items given by attributes and
// secret; it writes what it holds to state (JSON) after every change.
class SecretServicePeer {
public:
    using TItems = std::vector<std::pair<std::map<std::string, std::string>, std::string>>;
    SecretServicePeer(const std::string& state, const std::vector<std::string>& options, const TItems& items)
        : owner_(Argv(state, options, items)) {
        ready_ = WaitFor("ready", std::chrono::seconds(20));
    }
    bool Ready() const { return ready_; }
    std::string Failure() { return log_ + owner_.RestOfOutput(std::chrono::seconds(2)); }
    // Waits for that line of the script (held KIND, completed KIND done, call METHOD...),
    // taking the lines before it; false when it did not come in time.
    bool WaitFor(const std::string& wanted, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (!Take(wanted)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            const std::string line = owner_.ReadLine(left);
            if (!line.empty()) Keep(line);
        }
        return true;
    }
    // Without waiting: whether that line has come (taking it and the lines before it).
    bool Take(const std::string& wanted) {
        Log();
        while (!lines_.empty()) {
            const std::string line = std::move(lines_.front());
            lines_.erase(lines_.begin());
            if (line == wanted) return true;
        }
        return false;
    }
    // Every line so far.
    const std::string& Log() {
        owner_.ReadAvailable();
        for (std::optional<std::string> line = owner_.TakeLine(); line; line = owner_.TakeLine()) Keep(*line);
        return log_;
    }
    // How many lines so far are that one.
    int Count(const std::string& line) {
        const std::string text = "\n" + Log();
        int count = 0;
        for (size_t at = text.find("\n" + line + "\n"); at != std::string::npos;
             at = text.find("\n" + line + "\n", at + 1))
            ++count;
        return count;
    }
    // The held prompts end: done as the user allowed, or dismissed.
    void Complete() { owner_.Signal(SIGUSR1); }
    void Dismiss() { owner_.Signal(SIGUSR2); }

private:
    static std::string Json(const std::string& text) {
        std::string out = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }
    static std::vector<std::string> Argv(const std::string& state, const std::vector<std::string>& options,
                                         const TItems& items) {
        std::vector<std::string> argv = {kPython3, SourcePath("tests/desktop/data/secret_service_peer.py"), "--state",
                                         state};
        argv.insert(argv.end(), options.begin(), options.end());
        for (const auto& [attributes, secret] : items) {
            std::string json;
            for (const auto& [name, value] : attributes)
                json += (json.empty() ? "" : ",") + Json(name) + ":" + Json(value);
            argv.insert(argv.end(), {"--item", "{" + json + "}", secret});
        }
        return argv;
    }
    void Keep(const std::string& line) {
        log_ += line + "\n";
        lines_.push_back(line);
    }
    BackgroundProcess owner_;
    bool ready_ = false;
    std::string log_;
    std::vector<std::string> lines_;  // not taken yet
};

}  // namespace quenvail::testsupport
