/*
 * Answers the program's questions about the user, desktop, disks, files and memory from
 * environment variables, /proc and system calls, and starts other programs to open addresses and
 * folders or play sounds. Most failures come back as a false, empty or zero result;
 * IsFolderWritable and Restart can also throw. GetDiskSpace and GetFileTimes fill their output
 * parameters only on success, whereas GetMemoryStatus zeroes them first. For dark mode this code
 * just gathers the sources, and PrefersDarkAppearance decides, using the runner given to the
 * constructor.
 */
#include "platform/os/OSUtil.Linux.h"
#include "platform/rtl/Rtl.Text.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/os/OSUtil.Folders.h"
#include "platform/os/OSUtil.Spawn.h"

namespace quenvail::os {
namespace {

// A file time as local date-time; false when the system cannot convert it.
bool LocalDateTime(const struct statx_timestamp& stamp, TDateTime& result) {
    return rtl::UnixToLocalDateTime(stamp.tv_sec, static_cast<int32_t>(stamp.tv_nsec / 1'000'000), result);
}

bool HasSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    struct stat st {};
    // Without an address variable, a socket named "bus" in the runtime folder is enough. It is not
    // connected to, so a true result does not prove that a bus answers.
    return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// ASCII only: the process locale (set by the GUI) must not change what a name is.
bool IsVariableChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// An empty name is invalid too, and ExpandEnvironment relies on that to keep a "$" that no name
// follows.
bool ValidName(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
        if (!IsVariableChar(c)) return false;
    return true;
}

std::vector<std::string> CurrentArguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    // Each argument ends with a NUL, and empty ones must survive: "a\0\0b\0" gives "a", "" and
    // "b". A file that cannot be read gives an empty list, which RestartArguments accepts.
    while (start < data.size()) {
        size_t end = data.find('\0', start);
        if (end == std::string::npos) end = data.size();
        args.emplace_back(data, start, end - start);
        start = end + 1;
    }
    return args;
}

}  // namespace

TPlatformOSUtil::TPlatformOSUtil(TCommandRunner runner) : runner_(std::move(runner)) {
    // An empty runner is replaced here, so runner_ can be called without a check.
    if (!runner_) runner_ = [](const std::vector<std::string>& argv) { return RunAndCapture(argv, kHelperTimeout); };
}

bool TPlatformOSUtil::IsDarkModePreferred() {
    TAppearanceSources sources;
    sources.Run = runner_;
    sources.HasSessionBus = HasSessionBus();
    if (const char* theme = std::getenv("GTK_THEME")) sources.GtkThemeVariable = theme;
    return PrefersDarkAppearance(sources);
}

bool TPlatformOSUtil::IsAdmin() { return geteuid() == 0; }

std::string TPlatformOSUtil::UserName() {
    std::string name;
    return PasswdEntry(geteuid(), &name, nullptr) ? name : std::string();
}

std::string TPlatformOSUtil::ComputerName() {
    char name[256] = {};
    // The last byte is held back from gethostname and stays zero, so the name is terminated even
    // if the call cuts it short.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string TPlatformOSUtil::GetAppDataFolder() {
    const std::string folder = XdgFolder("XDG_DATA_HOME", ".local/share");
    if (folder.empty()) return {};
    MakeFolders(folder, 0700);
    return folder;
}

std::string TPlatformOSUtil::GetCommonAppDataFolder() {
    std::string folder = "/usr/local/share";
    if (const char* dirs = std::getenv("XDG_DATA_DIRS")) {
        const std::string_view list(dirs);
        // Only the first entry of the list is considered. When it is empty or relative the default
        // stays, even if a later entry is absolute.
        const std::string_view first = list.substr(0, list.find(':'));
        if (!first.empty() && first.front() == '/') folder = std::string(first);
    }
    folder = WithoutTrailingSlashes(folder);
    MakeFolders(folder, 0755);
    return folder;
}

TIconSize TPlatformOSUtil::GetSmallIconSize() {
    // Until a SmallIconSizeSource is set, the answer is 16 by 16.
    return SmallIconSizeSource ? SmallIconSizeSource() : TIconSize{16, 16};
}

int TPlatformOSUtil::GetFirstDayOfWeek() {
    // The user's LC_TIME without touching the process locale.
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return 1;
    // _NL_TIME_WEEK_1STDAY is a number in pointer form: the date (yyyymmdd) of a day that
    // counts as day 1 of a week; _NL_TIME_FIRST_WEEKDAY counts from that day (1 = itself).
    const auto origin = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nl_langinfo_l(_NL_TIME_WEEK_1STDAY, locale)));
    const char* firstWeekday = nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, locale);
    // The weekday number is the first byte itself, not a digit character. It has to be read before
    // freelocale, since the text belongs to the locale object.
    const int offset = firstWeekday ? static_cast<unsigned char>(firstWeekday[0]) : 0;
    freelocale(locale);
    // An origin of 19971130 splits into year 1997, month 11 and day 30.
    const auto year = static_cast<int32_t>(origin / 10000);
    const auto month = static_cast<int32_t>(origin / 100 % 100), day = static_cast<int32_t>(origin % 100);
    TDateTime date = 0;
    if (offset < 1 || offset > 7 || !rtl::TryEncodeDate(year, month, day, date)) return 1;
    // Monday is 1 and Sunday 7.
    const int32_t originWeekday = (rtl::DecodeDateTime(date).DayOfWeek + 6) % 7 + 1;
    // Both numbers count from 1, so each loses 1 before the modulo. An origin on a Sunday (7) with
    // offset 2 gives (6 + 1) % 7 + 1 = 1, Monday; with offset 1 it gives 7, Sunday.
    return (originWeekday - 1 + offset - 1) % 7 + 1;
}

bool TPlatformOSUtil::GetDiskSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes) {
    struct statvfs fs {};
    if (statvfs(path.c_str(), &fs) != 0) return false;
    uint64_t available = 0, total = 0;
    // f_bavail counts the blocks open to unprivileged users, so free space leaves out what is
    // reserved for root. Both counts are in units of f_frsize. A product beyond 64 bits fails the
    // call before either output is written.
    if (__builtin_mul_overflow(static_cast<uint64_t>(fs.f_bavail), static_cast<uint64_t>(fs.f_frsize), &available) ||
        __builtin_mul_overflow(static_cast<uint64_t>(fs.f_blocks), static_cast<uint64_t>(fs.f_frsize), &total))
        return false;
    freeBytes = available;
    totalBytes = total;
    return true;
}

bool TPlatformOSUtil::IsFolderWritable(const std::string& path) {
    if (path.empty()) return false;
    // Writability is tested by really creating a file, which also takes read-only mounts and
    // access lists into account. mkostemp replaces the six X's in place, so name then holds the
    // file to delete.
    std::string name = WithoutTrailingSlashes(path) + "/." + program_invocation_short_name + "-XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    // A probe file that cannot be removed raises an error rather than a false result, because the
    // folder did accept the file and something is now left in it.
    if (unlink(name.c_str()) != 0) throw EOSError("Cannot delete " + name, errno);
    return true;
}

// Replaces $NAME and ${NAME} by their values in one pass from left to right. Inserted values are
// not scanned again, so a "$" inside one stays as it is. A variable that is set but empty expands
// to nothing, while an undefined one is left in the text as written.
std::string TPlatformOSUtil::ExpandEnvironment(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            result += text[i++];
            continue;
        }
        std::string_view name;
        size_t next = i + 1;
        if (next < text.size() && text[next] == '{') {
            // Without a closing brace the name stays empty, so the "$" is kept and the rest is
            // copied as ordinary text.
            const size_t close = text.find('}', next + 1);
            if (close != std::string::npos) {
                name = std::string_view(text).substr(next + 1, close - next - 1);
                next = close + 1;
            }
        } else {
            size_t end = next;
            while (end < text.size() && IsVariableChar(text[end])) ++end;
            name = std::string_view(text).substr(next, end - next);
            next = end;
        }
        const char* value = ValidName(name) ? std::getenv(std::string(name).c_str()) : nullptr;
        if (value) {
            result += value;
            i = next;
        } else {
            // Moving on by one character rather than to next lets the text after the "$" be
            // scanned in its own right: in "$$HOME" the first "$" is kept and the second starts a
            // variable.
            result += text[i++];   // not a defined variable: keep the "$" and go on after it
        }
    }
    return result;
}

bool TPlatformOSUtil::GetFileTimes(const std::string& path, TDateTime& created, TDateTime& modified, uint64_t& size) {
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME | STATX_SIZE, &st) != 0)
        return false;
    // statx can succeed without supplying every field asked for; stx_mask tells which ones are
    // valid.
    if (!(st.stx_mask & STATX_MTIME) || !(st.stx_mask & STATX_SIZE)) return false;
    TDateTime birth = 0, change = 0;
    if (!LocalDateTime(st.stx_mtime, change)) return false;
    if (st.stx_mask & STATX_BTIME) {
        if (!LocalDateTime(st.stx_btime, birth)) return false;
    } else {
        // Some file systems record no creation time; the modification time then stands in for it.
        birth = change;
    }
    created = birth;
    modified = change;
    size = st.stx_size;
    return true;
}

void TPlatformOSUtil::GetMemoryStatus(uint64_t& available, uint64_t& total) {
    available = 0;
    total = 0;
    std::ifstream file("/proc/meminfo");
    std::string line;
    uint64_t availableKiB = 0, totalKiB = 0;
    bool haveAvailable = false, haveTotal = false;
    while (std::getline(file, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string_view key(line.data(), colon);
        if (key != "MemTotal" && key != "MemAvailable") continue;
        const char* first = line.data() + colon + 1;
        const char* last = line.data() + line.size();
        while (first < last && *first == ' ') ++first;
        uint64_t value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        // The number must be followed by exactly " kB", since the shift below depends on that
        // unit. Any other form ends the reading with both outputs still zero.
        if (ec != std::errc() || std::string_view(end, static_cast<size_t>(last - end)) != " kB") return;
        if (key == "MemTotal") {
            totalKiB = value;
            haveTotal = true;
        } else {
            availableKiB = value;
            haveAvailable = true;
        }
    }
    // Shifting left by 10 turns KiB into bytes, and a value above UINT64_MAX >> 10 would lose its
    // top bits. Both lines must have been found, so the caller gets two real figures or two zeros.
    if (!haveAvailable || !haveTotal || availableKiB > (UINT64_MAX >> 10) || totalKiB > (UINT64_MAX >> 10)) return;
    available = availableKiB << 10;
    total = totalKiB << 10;
}

bool TPlatformOSUtil::IsOpenableTarget(const std::string& target) {
    // Web addresses only: a page address from a setting or a message that named a local
    // file or another scheme would have the desktop open or run whatever that is.
    if (!rtl::StartsText("http://", target) && !rtl::StartsText("https://", target) &&
        !rtl::StartsText("mailto:", target))
        return false;
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7f) return false;   // never part of an address (a NUL cuts it short)
    return true;
}

bool TPlatformOSUtil::ShellOpen(const std::string& target) {
    // The check comes before the start because xdg-open by itself would also take local files and
    // other schemes.
    if (!IsOpenableTarget(target)) return false;
    return SpawnDetached({"xdg-open", target});
}

bool ShellOpenerInstalled() { return !FindProgramInPath("xdg-open").empty(); }

bool TPlatformOSUtil::RevealInExplorer(const std::string& path) {
    if (path.empty() || path[0] == '-' || path.find('\0') != std::string::npos) return false;
    // realpath needs an existing path and follows links, so for a link the folder of its target is
    // opened, not the one holding the link.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    std::string full(resolved);
    std::free(resolved);
    const size_t slash = full.rfind('/');
    // "/home/a/b.txt" gives "/home/a". For "/etc" the last slash is at 0 and cutting there would
    // leave an empty text, so the root is named outright. A path to a folder opens its parent.
    const std::string folder = slash == 0 || slash == std::string::npos ? "/" : full.substr(0, slash);
    // An absolute path: never read as an option.
    return SpawnDetached({"xdg-open", folder});
}

bool TPlatformOSUtil::PlaySoundFile(const std::string& path) {
    // A leading '-' could be read by the player as an option, and a NUL would make stat check a
    // shorter path than the one given.
    if (path.empty() || path[0] == '-' || path.find('\0') != std::string::npos) return false;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The first player found in this order gets the file; if it then fails to start, the others
    // are not tried.
    for (const char* player : {"paplay", "pw-play", "aplay"}) {
        const std::string program = FindProgramInPath(player);
        if (!program.empty()) return SpawnDetached({program, path});
    }
    return false;
}

// Puts one "/restart" right after the program name and drops those already there, whatever their
// case, so repeated restarts do not pile them up: {"q", "x", "/RESTART"} becomes {"q", "/restart",
// "x"}.
std::vector<std::string> TPlatformOSUtil::RestartArguments(const std::vector<std::string>& current) {
    std::vector<std::string> args;
    args.push_back(current.empty() || current[0].empty() ? "/proc/self/exe" : current[0]);
    args.emplace_back("/restart");
    for (size_t i = 1; i < current.size(); ++i)
        if (!rtl::SameText(current[i], "/restart")) args.push_back(current[i]);
    return args;
}

void TPlatformOSUtil::Restart() {
    const int rc = SpawnSelfAndExit(RestartArguments(CurrentArguments()));
    // Coming back from SpawnSelfAndExit at all counts as failure, and its result becomes the error
    // code of the exception.
    throw EOSError("Cannot restart the program", rc);
}

}  // namespace quenvail::os
