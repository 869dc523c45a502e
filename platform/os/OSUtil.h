#pragma once
// The desktop services of the operating system that the rest of the program reaches through
// one object: dark-mode preference, user and computer names, data folders, locale, disk and
// memory figures, opening documents and web addresses, playing sounds and restarting.
//
// The object keeps no state of its own: every operation asks the system afresh, so it may be
// called from any thread. Queries answer a neutral value when the system cannot tell;
// only IsFolderWritable (failed clean-up) and Restart (failed start) raise EOSError.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Rtl.DateTime.h"
#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::os {

using rtl::EOSError;
using rtl::TDateTime;

struct TIconSize {
    int32_t Width = 0;
    int32_t Height = 0;
};

struct TRGBColor {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
};

class TOSUtil {
public:
    virtual ~TOSUtil() = default;

    virtual bool IsDarkModePreferred() = 0;
    // True when the desktop's window background colour is dark (IsDarkColor).
    bool IsDarkWindowColor() const;
    virtual bool IsAdmin() = 0;
    virtual std::string UserName() = 0;
    virtual std::string ComputerName() = 0;
    virtual std::string GetAppDataFolder() = 0;
    virtual std::string GetCommonAppDataFolder() = 0;
    virtual TIconSize GetSmallIconSize() = 0;
    // 1 Monday ... 7 Sunday.
    virtual int GetFirstDayOfWeek() = 0;
    // Bytes available to the caller and total bytes of the file system holding path;
    // false (outputs untouched) when the system cannot tell.
    virtual bool GetDiskSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes) = 0;
    virtual bool IsFolderWritable(const std::string& path) = 0;
    virtual std::string ExpandEnvironment(const std::string& text) = 0;
    virtual bool GetFileTimes(const std::string& path, TDateTime& created, TDateTime& modified, uint64_t& size) = 0;
    // Available and total physical memory in bytes; both 0 when unknown.
    virtual void GetMemoryStatus(uint64_t& available, uint64_t& total) = 0;
    // Opens an http, https or mailto address with the desktop's handler; anything else
    // (a local path, another scheme) is refused with false.
    virtual bool ShellOpen(const std::string& target) = 0;
    // Opens the folder of an existing file.
    virtual bool RevealInExplorer(const std::string& path) = 0;
    virtual bool PlaySoundFile(const std::string& path) = 0;
    // Starts the program again with "/restart" and ends this process; raises when it cannot.
    [[noreturn]] virtual void Restart() = 0;

    // The application-data folder, then "/" First when First is not empty, then "/" Second
    // when Second is not empty.
    std::string GetAppDataPath(const std::string& first, const std::string& second);

    // The desktop's window background colour. This library has no toolkit of its own, so the
    // GUI layer installs the source at start-up; without one the background counts as white.
    std::function<TRGBColor()> WindowColorSource;
    // The desktop's small-icon size, installed by the GUI layer as well; without one,
    // GetSmallIconSize answers 16 x 16.
    std::function<TIconSize()> SmallIconSizeSource;

    // Relative luminance (0.2126 R + 0.7152 G + 0.0722 B) / 255 below one half.
    static bool IsDarkColor(const TRGBColor& color);
};

// The process-wide object, created on first use.
TOSUtil& GetOSUtil();

// Whether the desktop's opener (xdg-open) is installed: without it ShellOpen opens nothing.
bool ShellOpenerInstalled();

}  // namespace quenvail::os
