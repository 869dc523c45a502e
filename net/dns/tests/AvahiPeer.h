#pragma once
// avahi-daemon as the mDNS responder of a lab host: IPv4 only, on eth0, publishing its
// address under "<hostName>.local", without D-Bus.
//
// The daemon refuses to start while its pid file in /run/avahi-daemon names a live process,
// such as another lab's daemon: each one gets that folder of its own, a tmpfs mounted in the
// mount namespace that `ip netns exec` makes for the peer.

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/netns/NetnsLab.h"

namespace quenvail::testsupport {

inline constexpr char kAvahiDaemon[] = "/usr/sbin/avahi-daemon";

inline Peer& SpawnAvahi(NetnsLab& lab, const std::string& host, const std::string& hostName) {
    const std::string conf = lab.TempDir() + "/avahi-" + host + ".conf";
    std::ofstream(conf) << "[server]\nhost-name=" << hostName
                        << "\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=eth0\n"
                           "enable-dbus=no\n[wide-area]\nenable-wide-area=no\n"
                           "[publish]\npublish-addresses=yes\npublish-hinfo=no\npublish-workstation=no\n"
                           "publish-aaaa-on-ipv4=no\n[reflector]\nenable-reflector=no\n[rlimits]\n";
    std::filesystem::create_directories("/run/avahi-daemon");
    return lab.Spawn(host, {"sh", "-c", "mount -t tmpfs qv-avahi /run/avahi-daemon && exec \"$@\"", "sh", kAvahiDaemon,
                            "--file=" + conf, "--no-drop-root", "--no-chroot", "--no-rlimits", "--no-proc-title"});
}

}  // namespace quenvail::testsupport
