// Builds a small lab, prints what it made, then ends the way argv[1] says without
// destroying the lab: "term", "int" and "abort" raise that signal, "exit" calls exit(),
// "vanish" calls _exit() so that nothing of this process cleans up.
//
// Output lines: "ns <namespace>" for each namespace, "peer <pid>" for the background peer.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "tests/netns/NetnsLab.h"

using quenvail::testsupport::NetnsLab;

// Static storage: what the lab allocates stays reachable, so exit()'s leak check is quiet.
alignas(NetnsLab) static unsigned char g_labStorage[sizeof(NetnsLab)];

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " term|int|abort|exit|vanish\n";
        return 2;
    }
    const std::string mode = argv[1];
    NetnsLab* lab = new (g_labStorage) NetnsLab;   // never destroyed: that is the point
    lab->AddHost("a");
    lab->AddHost("b");
    lab->Link({"a", {"10.77.9.1/24"}}, {"b", {"10.77.9.2/24"}});
    lab->SetResolvConf("a", "nameserver 10.77.9.2\n");
    auto& peer = lab->Spawn("b", {"sleep", "1000"});
    for (const auto& ns : lab->Namespaces()) std::cout << "ns " << ns << "\n";
    std::cout << "peer " << peer.Pid() << std::endl;

    if (mode == "term") raise(SIGTERM);
    if (mode == "int") raise(SIGINT);
    if (mode == "abort") abort();
    if (mode == "exit") exit(0);
    if (mode == "vanish") _exit(0);
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
