// A program that does nothing but take part in the single-instance protocol, for the tests
// that start it several times. The first instance prints
//   FIRST <socket path> <lock path>
// and then, for each hand-over, "HANDOVER" and each parameter in hexadecimal. A hand-over
// whose second entry is "quit" ends it ("QUIT" first); "spawn" starts `sleep 30` by a plain
// posix_spawnp (no descriptors closed for it) and prints "CHILD <pid>". A later start prints
// nothing and exits with 0.

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppInstance.Posix.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Text.h"

extern char** environ;

using namespace quenvail;

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    rtl::MainDispatcher();
    app::CreateGlobalAppInstance(std::vector<std::string>(argv, argv + argc));
    app::TPosixAppInstance& instance = *app::GlobalAppInstance();
    if (!instance.IsFirstInstance()) {
        app::FreeGlobalAppInstance();
        return 0;
    }
    bool quit = false;
    instance.OnSecondInstance = [&quit](app::TAppInstance&, const std::vector<std::string>& params) {
        std::string line = "HANDOVER";
        for (const std::string& param : params) line += " " + rtl::HexLower(param);
        std::printf("%s\n", line.c_str());
        const std::string command = params.size() > 1 ? params[1] : std::string();
        if (command == "quit") {
            std::printf("QUIT\n");
            quit = true;
        } else if (command == "spawn") {
            char sleepName[] = "sleep";
            char seconds[] = "30";
            char* childArgs[] = {sleepName, seconds, nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "sleep", nullptr, nullptr, childArgs, environ) == 0)
                std::printf("CHILD %d\n", static_cast<int>(pid));
        }
    };
    std::printf("FIRST %s %s\n", instance.SocketPath().c_str(), instance.LockPath().c_str());
    while (!quit) rtl::MainDispatcher().RunPending(1000);
    app::FreeGlobalAppInstance();
    return 0;
}
