// Starts a desktop session with accessibility, prints what it made, then ends the way
// argv[1] says without stopping the session: "exit" calls exit(), "abort" aborts, "kill"
// sends itself SIGKILL so that nothing of this process cleans up.
//
// Output lines: "folder <runtime folder>", "display <:N>", then "pid <n>" per process.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

#include "tests/desktop/DesktopSession.h"

using quenvail::testsupport::DesktopOptions;
using quenvail::testsupport::DesktopSession;

// Static storage: what the session allocates stays reachable, so exit()'s leak check is quiet.
alignas(DesktopSession) static unsigned char g_sessionStorage[sizeof(DesktopSession)];

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " exit|abort|kill\n";
        return 2;
    }
    const std::string mode = argv[1];
    DesktopOptions options;
    options.accessibility = true;
    auto* session = new (g_sessionStorage) DesktopSession(options);   // never destroyed: that is the point
    if (!session->Available()) {
        std::cout << "skip " << session->SkipReason() << std::endl;
        return 0;
    }
    std::cout << "folder " << session->RuntimeDir() << "\n";
    std::cout << "display " << session->Display() << "\n";
    for (const pid_t pid : session->ProcessIds()) std::cout << "pid " << pid << "\n";
    std::cout.flush();

    if (mode == "exit") std::exit(3);
    if (mode == "abort") std::abort();
    if (mode == "kill") raise(SIGKILL);
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
