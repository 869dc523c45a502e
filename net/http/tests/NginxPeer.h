#pragma once
// Starts nginx as a lab peer: in the foreground, without a master process, with every
// file (pid, logs, temporary folders) in the lab's own folder. The caller gives the
// contents of the http block (its server blocks) and the ports to wait for.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "tests/netns/NetnsLab.h"

namespace quenvail::testsupport {

// The configuration of an nginx whose pid file, logs and temporary folders are all in d,
// with httpBlock (its server blocks) inside the http block. Also used outside a lab.
inline std::string NginxConfig(const std::string& d, const std::string& httpBlock) {
    return "daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d + "/error.log;\n"
           "events { worker_connections 64; }\n"
           "http {\n  access_log off;\n  default_type text/plain;\n"
           "  client_body_temp_path " + d + "/body;\n  proxy_temp_path " + d + "/proxy;\n"
           "  fastcgi_temp_path " + d + "/fastcgi;\n  uwsgi_temp_path " + d + "/uwsgi;\n"
           "  scgi_temp_path " + d + "/scgi;\n" + httpBlock + "}\n";
}

inline Peer& StartNginx(NetnsLab& lab, const std::string& host, const std::string& httpBlock,
                                     std::initializer_list<uint16_t> ports, const std::string& name = "nginx") {
    const std::string d = lab.TempDir() + "/" + name;
    std::filesystem::create_directories(d);
    const std::string conf = NginxConfig(d, httpBlock);
    std::ofstream(d + "/nginx.conf", std::ios::trunc) << conf;
    Peer& nginx =
        lab.Spawn(host, {"nginx", "-p", d + "/", "-e", d + "/error.log", "-c", d + "/nginx.conf"});
    for (uint16_t port : ports) EXPECT_TRUE(lab.WaitForTcpPort(nginx, port)) << nginx.Output();
    return nginx;
}

}  // namespace quenvail::testsupport
