/*
 * Keeps a shared flock on a file in the private runtime folder through one process-wide object,
 * which the first call of HoldInstallLock or InstallMutex creates.
 */
#include "platform/os/Core.Install.Linux.h"
#include "platform/os/Core.Install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/os/OSUtil.Folders.h"
#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::os {

TInstallMutex::TInstallMutex(std::string name) : name_(std::move(name)) {
    try {
        path_ = PrivateRuntimeFolder() + "/" + name_;
    } catch (const rtl::EOSError&) {
        return;
    }
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
    // lock on after this process ends.
    lockFd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_SH | LOCK_NB) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

TInstallMutex::~TInstallMutex() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

TInstallMutex& InstallMutex() {
    static TInstallMutex mutex("Quenvail");
    return mutex;
}

void HoldInstallLock() {
    InstallMutex();
}

}  // namespace quenvail::os
