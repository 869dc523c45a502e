// The blocking TCP socket trying every address of a name, inside a lab whose hosts file
// gives one name two addresses.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <fstream>
#include <string>

#include "net/sockets/Wirelo.Sync.h"
#include "net/sockets/Wirelo.Sys.h"
#include "net/sockets/tests/LoopbackPeer.h"
#include "platform/rtl/Rtl.Tick.h"
#include "tests/netns/ChildTest.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::net;
using namespace quenvail::net::testing;
using namespace quenvail::testsupport;
using quenvail::rtl::GetTickCount64;

TEST(NetnsSyncSocket, ConnectSkipsADeadFirstAddressWithinTheConnectTimeout) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddHost("client");
    // One name, two loopback addresses of the client's own namespace.
    lab.SetResolvConf("client", "options timeout:1 attempts:1\n");
    std::ofstream hosts("/etc/netns/" + lab.Namespace("client") + "/hosts");
    hosts << "127.0.0.2 two.test\n127.0.0.3 two.test\n";
    hosts.close();
    ExpectChildPassed(RunChildTest(lab, "client", "NetnsSyncSocket.DISABLED_ChildDeadThenLive", {{"QV_NAME", "two.test"}}));
}

TEST(NetnsSyncSocket, DISABLED_ChildDeadThenLive) {
    if (!IsChildFor("NetnsSyncSocket.DISABLED_ChildDeadThenLive")) GTEST_SKIP() << "runs only as the child of the test above";
    const std::string name = ChildParam("QV_NAME");
    TEndpointArray order;
    ASSERT_EQ(SysResolve(name, 0, false, order), ssOk);
    ASSERT_EQ(order.size(), 2u);

    // The second address answers; the first is a listener whose full queue drops SYNs,
    // so a connect to it neither succeeds nor is refused.
    Fd live = Listen(order[1].Address.c_str(), 0);
    ASSERT_TRUE(live.Valid());
    const uint16_t port = LocalPort(live.Get());
    Fd dead = Listen(order[0].Address.c_str(), port, 0);
    ASSERT_TRUE(dead.Valid());
    Fd filler(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in deadAddress = Loopback4(order[0].Address.c_str(), port);
    ::connect(filler.Get(), reinterpret_cast<sockaddr*>(&deadAddress), sizeof deadAddress);
    ASSERT_TRUE(WaitFor(filler.Get(), POLLOUT, 5000));

    TWireloTcpSocket s;
    s.SetConnectTimeout(1000);
    const uint64_t start = GetTickCount64();
    s.Connect(name, port);
    const uint64_t elapsed = GetTickCount64() - start;
    EXPECT_TRUE(s.Connected());
    EXPECT_EQ(s.RemoteEndpoint(), (TEndpoint{false, order[1].Address, port, 0}));
    EXPECT_GE(elapsed, 900u);   // the dead address had its full second
    EXPECT_LT(elapsed, 1800u);  // and no more
    Fd accepted = Accept(live.Get(), 1000);
    EXPECT_TRUE(accepted.Valid());
}
