#pragma once
// The failures the main window tells without a box: what the status line's red notice part
// shows. Each distinct failure is news once: it shows until the user opens the notice (its
// click shows every failure in a box) or the trouble it reports is over (a later save that
// works takes away the failed save). The same failure again is no news while it shows or
// after the user has opened it, until its topic has cleared.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenvail::app {

enum class TNoticeTopic : uint8_t {
    ntDatabase = 0,   // the database the program works on
    ntSettings = 1,   // loading or saving the settings
    ntScanStore = 2,  // storing a scan's devices and their activity
    ntListener = 3,   // the DHCP listener
    ntAlerts = 4,     // the unknown-device alerts' program and e-mail
    ntOther = 5,      // whatever else failed in an event handler or a queued call
    ntProbe = 6,      // what the scan's probes may not do (no ICMP echo for this user)
    ntKeyring = 7,    // where the mail password is kept
};

class TMainNotices {
public:
    // At most this many failures are remembered; the oldest goes first.
    static constexpr size_t kMaxRemembered = 32;

    // Adds a failure; true when it is news (to be said on standard error and shown). An
    // empty text adds nothing.
    bool Add(TNoticeTopic topic, const std::string& text);
    // The topic's trouble is over: its failures leave the line and are news again when they
    // come back. True when the line changed.
    bool Clear(TNoticeTopic topic);
    // The user opened the notice: the failures shown, oldest first; the line shows none of
    // them any more.
    std::vector<std::string> Open();
    // The line's text: the failures shown, oldest first, joined by "; "; empty when none.
    [[nodiscard]] std::string Text() const;

private:
    struct TEntry {
        TNoticeTopic Topic;
        std::string Text;
        bool Opened = false;
    };
    std::vector<TEntry> entries_;
};

}  // namespace quenvail::app
