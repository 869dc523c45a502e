#pragma once
// The single-instance lock on a POSIX desktop: an exclusive flock on a lock file and a
// listening AF_UNIX path socket beside it, both in the program's private runtime folder,
// named "AppInstance-" + session key + "-" + instance name (the lock file with ".lock").
// The session key is $XDG_SESSION_ID, else the display name, so that two desktop sessions
// of one user never meet. A socket path longer than an AF_UNIX address holds is bound and
// reached through a descriptor of its folder, so any folder depth works.
//
// Every descriptor is close-on-exec, so no program we start keeps the lock or the socket.

#include <string>
#include <vector>

#include "app/AppInstance.h"

namespace quenvail::app {

class TPosixAppInstance final : public TAppInstance {
public:
    // Makes the runtime folder when missing; raises EOSError when it is not private.
    explicit TPosixAppInstance(std::string instanceName);
    // Stops the threads, removes the socket file and lets the lock go.
    ~TPosixAppInstance() override;

    // Wakes the listener through its stop event, then waits for it.
    void StopListener() override;
    // Takes the lock without waiting, replaces a stale socket file, listens and starts the
    // listener. False when another process holds the lock or the socket cannot be made.
    bool TryLock() override;
    // Connects to the first instance's socket, waiting up to 5000 ms for it to appear, and
    // writes the hand-over; false when it was not reached or the write failed.
    bool SendToFirst(const std::vector<std::string>& params) override;

    const std::string& SocketPath() const { return socketPath_; }
    const std::string& LockPath() const { return lockPath_; }

    // $XDG_SESSION_ID, else $DISPLAY, else "0"; characters outside [A-Za-z0-9._:-] become
    // "_" and at most 32 are kept, so that the key stays one short file-name part.
    static std::string SessionKey();

private:
    void CloseHandles();

    std::string socketPath_;
    std::string lockPath_;
    int lockFd_ = -1;
    int socketFd_ = -1;
    int stopFd_ = -1;
};

// The MD5 of the real path of the running executable, as 32 lower-case hexadecimal digits.
std::string InstanceNameOfExecutable();

// The process's instance object, made by CreateGlobalAppInstance; nullptr before.
TPosixAppInstance* GlobalAppInstance();
// Start-up: makes the instance object for args (argv, args[0] first); with the "restart"
// switch it is first at once (StartAfterRestart); otherwise it tries the lock and, when
// another process holds it, hands the executable path and args[1..] to that process.
void CreateGlobalAppInstance(const std::vector<std::string>& args);
// The end of the program: stops its threads and lets the lock go.
void FreeGlobalAppInstance();

}  // namespace quenvail::app
