#pragma once
// Starting the program with the desktop session: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/quenvail.desktop, that runs the executable. The program counts
// as starting with the session while the entry exists and is not switched off: Hidden=true,
// or X-GNOME-Autostart-enabled=false or X-MATE-Autostart-enabled=false, which the
// startup-applications tools of some sessions write into the user's entry instead.

#include <cstdint>
#include <span>
#include <string>

namespace quenvail::os {

class TAutoRunStatus {
public:
    // executable: the program the entry starts; empty means the running executable.
    explicit TAutoRunStatus(std::string executable = {});

    // True when the entry exists, can be read and is not switched off.
    bool IsEnabled() const;
    // true: writes the entry when the program does not start with the session yet (its
    // folder made when missing); an enabled entry is left as it is, whatever it starts.
    // false: removes the entry when it exists. A failed write or removal raises EOSError.
    void SetEnabled(bool value);

    // Where the entry lives; empty when neither $XDG_CONFIG_HOME nor a home folder is known.
    static std::string EntryPath();
    // The entry's text for an executable path.
    static std::string EntryText(const std::string& executable);
    // The Exec value that runs the path with no arguments: the path in double quotes, '"',
    // '`', '$' and '\' escaped by a backslash inside them, '%' doubled, and then the string
    // escapes of the entry format (\\, \n, \t, \r).
    static std::string ExecValue(const std::string& executable);
    // Whether an entry's text switches it off in its [Desktop Entry] group (Hidden=true,
    // X-GNOME-Autostart-enabled=false or X-MATE-Autostart-enabled=false), read as the entry
    // format says: keys by their exact case, blanks around "=" ignored, the last line of a
    // key winning, other groups passed over.
    static bool IsSwitchedOffEntry(std::span<const uint8_t> text);

private:
    std::string executable_;
};

// The process's object, made on first use.
TAutoRunStatus& AutoRunStatus();

}  // namespace quenvail::os
