/*
 * Controls whether the program starts at login, through a desktop entry in the autostart folder
 * under the user's configuration folder. The entry on disk is the only record of the setting: it
 * is read again on each query, so changes made by desktop tools are noticed. Switching on writes a
 * complete new entry under a temporary name and renames it into place; switching off deletes the
 * entry. An entry that a desktop has marked as off counts as disabled, so switching on replaces
 * it. Failed changes throw, while an entry that cannot be read simply counts as disabled.
 */
#include "platform/os/Core.AutoRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/os/OSUtil.Folders.h"
#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::os {
namespace {

// An entry is a few hundred bytes; a larger file is not ours and reads as not switched off.
constexpr size_t kEntryReadLimit = 64 * 1024;

// The result points into the caller's text and lives no longer than it. A carriage return is
// removed only at the end, so lines ending in CR LF compare like plain ones.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Appends the file to bytes. A missing file and a read error both give false, and after a read
// error bytes may hold the part read so far.
bool ReadEntry(const std::string& path, std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t chunk[4096];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        // With full reads, sixteen chunks make exactly 65536 bytes, which is not yet over the
        // limit, so the loop ends after the seventeenth.
        if (bytes.size() > kEntryReadLimit) break;
    }
    ::close(fd);
    return ok;
}

// A write may take only part of the text, so it goes on from where the last one stopped. The path
// serves only for the error message.
void WriteAll(int fd, const std::string& text, const std::string& path) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno, so it is reported as EIO; going on could loop
        // forever.
        if (n <= 0) throw rtl::EOSError("Cannot write " + path, n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
}

}  // namespace

TAutoRunStatus::TAutoRunStatus(std::string executable) : executable_(std::move(executable)) {}

// Empty when there is no configuration folder. IsEnabled then answers false and SetEnabled throws.
std::string TAutoRunStatus::EntryPath() {
    const std::string config = XdgFolder("XDG_CONFIG_HOME", ".config");
    if (config.empty()) return {};
    return config + "/autostart/quenvail.desktop";
}

// Escapes in two passes, since a reader first undoes the escapes of the string value and then
// those of the quoted argument. For /opt/a$b the first pass gives "/opt/a\$b" and the second
// "/opt/a\\$b"; in the other order the backslash added for the dollar sign would not be doubled.
std::string TAutoRunStatus::ExecValue(const std::string& executable) {
    std::string quoted = "\"";
    for (char c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        switch (c) {
        // A single percent sign would start a field code in an Exec line.
        case '%': value += "%%"; break;
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

std::string TAutoRunStatus::EntryText(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quenvail\n"
           "Exec=" + ExecValue(executable) + "\n";
}

bool TAutoRunStatus::IsSwitchedOffEntry(std::span<const uint8_t> text) {
    // Each key a desktop switches an entry off with, and the value that does it: Hidden is the
    // format's own; the startup-applications tools of some sessions write theirs instead.
    struct TOffKey {
        std::string_view key;
        std::string_view value;
    };
    static constexpr TOffKey kOffKeys[] = {
        {"Hidden", "true"},
        {"X-GNOME-Autostart-enabled", "false"},
        {"X-MATE-Autostart-enabled", "false"},
    };
    // Each key has its own flag, so Hidden=true followed by Hidden=false clears only that key and
    // leaves an off mark from another key standing.
    bool off[std::size(kOffKeys)] = {};
    rtl::TByteReader reader(text);
    bool inMainGroup = false;
    while (reader.Remaining() > 0) {
        std::string line;
        // Also ends at the end of the data, so a last line without a line break is still examined.
        while (reader.Remaining() > 0) {
            const char c = static_cast<char>(reader.U8());
            if (c == '\n') break;
            line += c;
        }
        const std::string_view trimmed = TrimBlanks(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        if (trimmed.front() == '[') {
            // Keys in other groups do not count; the same key there leaves the flags alone.
            inMainGroup = trimmed == "[Desktop Entry]";
            continue;
        }
        const size_t equals = trimmed.find('=');
        if (!inMainGroup || equals == std::string_view::npos) continue;
        // Keys match by their exact case and booleans are exactly "true" or "false"; a later
        // line of the same key wins, as the last value read.
        const std::string_view key = TrimBlanks(trimmed.substr(0, equals));
        const std::string_view value = TrimBlanks(trimmed.substr(equals + 1));
        for (size_t i = 0; i < std::size(kOffKeys); ++i)
            if (key == kOffKeys[i].key) off[i] = value == kOffKeys[i].value;
    }
    for (const bool keyOff : off)
        if (keyOff) return true;
    return false;
}

bool TAutoRunStatus::IsEnabled() const {
    const std::string path = EntryPath();
    std::vector<uint8_t> bytes;
    if (path.empty() || !ReadEntry(path, bytes)) return false;
    return !IsSwitchedOffEntry(bytes);
}

void TAutoRunStatus::SetEnabled(bool value) {
    const std::string path = EntryPath();
    if (path.empty()) throw rtl::EOSError("No folder for the autostart entry", ENOENT);
    if (!value) {
        // An entry that is already gone is the wanted result, so switching off twice does not
        // fail.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw rtl::EOSError("Cannot remove " + path, errno);
        return;
    }
    // An entry in force is left as it is, whatever its Exec line says. One that is marked off gets
    // past this check and is replaced.
    if (IsEnabled()) return;
    const std::string folder = path.substr(0, path.rfind('/'));
    MakeFolders(folder, 0700);
    const std::string executable = executable_.empty() ? ExecutablePath() : executable_;
    // Written beside it and renamed over it, so that the session never reads half an entry.
    std::string temporary = folder + "/.quenvail.desktop-XXXXXX";
    // mkostemp writes the chosen name into the string, which the later unlink and rename depend
    // on. Being in the same folder keeps the rename within one file system.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw rtl::EOSError("Cannot write " + path, errno);
    try {
        WriteAll(fd, EntryText(executable), path);
        // mkostemp creates the file readable by its owner only, so the usual mode of an entry is
        // set before the rename makes it visible.
        if (::fchmod(fd, 0644) != 0) throw rtl::EOSError("Cannot write " + path, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    // Some file systems report a failed write only on close, so the rename is not attempted unless
    // close succeeds.
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        throw rtl::EOSError("Cannot write " + path, error);
    }
}

// Created on the first call, and the language guarantees that this happens once even when threads
// call it together.
TAutoRunStatus& AutoRunStatus() {
    static TAutoRunStatus status;
    return status;
}

}  // namespace quenvail::os
