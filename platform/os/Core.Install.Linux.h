#pragma once
// The install lock: while the program runs it holds a shared flock on the 0600 file
// "Quenvail" in its private runtime folder, so that an installation or removal script can
// see that it runs (`flock -n <file> true` fails) and wait for it to end. A shared lock,
// because two running copies both hold it. The program itself never waits on it.
//
// The lock is per user: the runtime folder is, and Linux has no namespace that every
// session of every user shares, so a script looks in the folder of each user it cares
// about.

#include <string>

namespace quenvail::os {

class TInstallMutex {
public:
    // Takes the lock without waiting. A failure (no runtime folder, a script holding the
    // lock exclusively) leaves it not held and has no other effect.
    explicit TInstallMutex(std::string name);
    ~TInstallMutex();
    TInstallMutex(const TInstallMutex&) = delete;
    TInstallMutex& operator=(const TInstallMutex&) = delete;

    const std::string& Name() const { return name_; }
    bool Held() const { return lockFd_ >= 0; }
    // The lock file; empty when there is no runtime folder.
    const std::string& Path() const { return path_; }

private:
    std::string name_;
    std::string path_;
    int lockFd_ = -1;
};

// The program's install lock, named after the product ("Quenvail"); taken on first use and
// held until the process ends.
TInstallMutex& InstallMutex();

}  // namespace quenvail::os
