#pragma once
// The operating-system services on a Linux desktop: XDG folders, the passwd entry, glibc's
// locale data, statvfs and /proc, the desktop's appearance settings, xdg-open and a sound
// player started by argument vector.

#include <chrono>
#include <string>
#include <vector>

#include "platform/os/OSUtil.DarkMode.h"
#include "platform/os/OSUtil.h"

namespace quenvail::os {

class TPlatformOSUtil : public TOSUtil {
public:
    // How long a helper program that reads a desktop setting may take.
    static constexpr std::chrono::milliseconds kHelperTimeout{2500};

    // runner answers for the helper programs of IsDarkModePreferred; empty: run them.
    explicit TPlatformOSUtil(TCommandRunner runner = {});

    bool IsDarkModePreferred() override;
    bool IsAdmin() override;
    std::string UserName() override;
    std::string ComputerName() override;
    // $XDG_DATA_HOME, else ~/.local/share; created (0700) when missing.
    std::string GetAppDataFolder() override;
    // The first folder of $XDG_DATA_DIRS, else /usr/local/share; created when missing and allowed.
    std::string GetCommonAppDataFolder() override;
    TIconSize GetSmallIconSize() override;
    int GetFirstDayOfWeek() override;
    bool GetDiskSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes) override;
    bool IsFolderWritable(const std::string& path) override;
    // Replaces $NAME and ${NAME} of defined variables; anything else stays as written.
    std::string ExpandEnvironment(const std::string& text) override;
    // created is the file's birth time where the file system records one, else its
    // modification time.
    bool GetFileTimes(const std::string& path, TDateTime& created, TDateTime& modified, uint64_t& size) override;
    void GetMemoryStatus(uint64_t& available, uint64_t& total) override;
    // xdg-open with the target as its one argument; only http, https and mailto addresses
    // and existing local paths are opened.
    bool ShellOpen(const std::string& target) override;
    // Opens the folder that holds path in the file manager.
    bool RevealInExplorer(const std::string& path) override;
    // Plays the file with the first of paplay, pw-play and aplay found in $PATH.
    bool PlaySoundFile(const std::string& path) override;
    [[noreturn]] void Restart() override;

    // What ShellOpen accepts.
    static bool IsOpenableTarget(const std::string& target);
    // The arguments of the restarted program from the current ones (argv[0] first): argv[0],
    // "/restart", then the others in order without any "/restart" (in any letter case).
    static std::vector<std::string> RestartArguments(const std::vector<std::string>& current);

private:
    TCommandRunner runner_;
};

}  // namespace quenvail::os
