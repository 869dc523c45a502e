// Node status against real peers in a network namespace: nmbd (checked against nmblookup
// run from the client), and a python3 responder that also sends the replies a client must
// not take (from another address, for another transaction).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/netbios/Wirelo.NetBios.Async.h"
#include "platform/rtl/Rtl.Tick.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;
using quenvail::rtl::GetTickCount64;

namespace {

// Runs node status queries from one network namespace against peers in another and checks what
// comes back. The fixture builds a client and a server host on one link for each test, and Query
// drives the asynchronous client there until its callback fires. For the nmbd test, NmblookupTable
// and OurTable reduce both views of the name table to the same row text, so that plain vector
// equality compares them. The other tests use a scripted responder, or no peer at all, and judge
// the status together with the elapsed time.
constexpr const char* kClient = "10.77.43.1";
constexpr const char* kServer = "10.77.43.2";
constexpr const char* kOther = "10.77.43.3";  // a second address of the server

// The default result equals the status of a real timeout, so NoReply means something only when
// done is true. The reply is filled on success alone.
struct Outcome {
    bool done = false;
    TNetBiosStatus result = TNetBiosStatus::NoReply;
    TWireloNetBiosReply reply;
    uint64_t elapsedMs = 0;
};

// One query from a thread in the client's namespace, pumped until OnDone (bounded).
Outcome Query(NetnsLab& lab, const std::string& address, uint16_t port, int32_t timeoutMs) {
    return lab.RunIn("client", [&] {
        // Both objects are created inside the callback because Linux ties a socket to the
        // namespace of the thread that opens it. The engine comes first since the request object
        // holds a pointer to it and must be destroyed before it.
        TWireloAsyncEngine engine;
        TWireloNetBiosAsync netbios(&engine);
        netbios.Timeout = timeoutMs;
        Outcome out;
        // done is set for failures as well, since it is what ends the loop below.
        netbios.OnDone = [&](TWireloNetBiosRequest* r) {
            out.done = true;
            out.result = r->Result;
            if (r->Succeeded()) out.reply = r->Reply;
        };
        TEndpoint target;
        target.Address = address;
        target.Port = port;
        // Taken before the query starts, so the measured span covers the whole timeout and the
        // lower bounds in the tests hold.
        const uint64_t start = GetTickCount64();
        netbios.QueryNodeStatus(target);
        // The 10000 ms guard lies far above the longest timeout used here, 2000 ms. A request that
        // never finishes leaves done false instead of hanging the test.
        while (!out.done && GetTickCount64() - start < 10000) {
            const uint32_t wait = netbios.Service(GetTickCount64());
            // Service can finish the request itself. Leaving at once keeps a further poll of up to
            // 100 ms out of elapsedMs.
            if (out.done) break;
            // Capping the wait keeps the cast to int in range and returns to the guard often: a
            // wait of 2000 becomes 100.
            engine.Poll(static_cast<int>(std::min<uint32_t>(wait, 100)));
        }
        out.elapsedMs = GetTickCount64() - start;
        return out;
    });
}

// The name table as nmblookup prints it: "\tNAME            <xx> - [<GROUP>] B <ACTIVE>",
// and "MAC Address = XX-XX-XX-XX-XX-XX".
std::vector<std::string> NmblookupTable(const std::string& output, std::string* mac) {
    std::vector<std::string> rows;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        // The label is 14 characters long and the address after it 17. Without such a line *mac
        // keeps its old value.
        const size_t macAt = line.find("MAC Address = ");
        if (macAt != std::string::npos) {
            *mac = line.substr(macAt + 14, 17);
            continue;
        }
        // Fixed columns: tab at 0, name in 1 to 15, blank at 16, "<xx>" in 17 to 20. The length
        // test comes first so that the indexing is valid, and lines of another shape, such as
        // headings, are dropped.
        if (line.size() < 22 || line[0] != '\t' || line[16] != ' ' || line[17] != '<' || line[20] != '>') continue;
        std::string name = line.substr(1, 15);
        // For an all-blank name the search gives npos, and npos + 1 wraps to 0, so the whole name
        // is erased.
        name.erase(name.find_last_not_of(' ') + 1);
        const bool group = line.find("<GROUP>", 21) != std::string::npos;
        // Gives rows such as "QVPEER<00>" or "QVLAB<00> group".
        rows.push_back(name + line.substr(17, 4) + (group ? " group" : ""));
    }
    return rows;
}

// Our table in the same form; bytes outside printable ASCII shown as nmblookup does, ".".
std::vector<std::string> OurTable(const TWireloNetBiosReply& reply, std::string* mac) {
    std::vector<std::string> rows;
    for (const auto& e : reply.Entries) {
        std::string name(e.Name.begin(), e.Name.end());
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '.';
        name.erase(name.find_last_not_of(' ') + 1);
        char suffix[8];
        // Lower-case digits here and upper-case ones in the MAC below follow nmblookup's output,
        // because the rows are compared as exact text.
        std::snprintf(suffix, sizeof suffix, "<%02x>", e.Suffix);
        rows.push_back(name + suffix + (e.IsGroup() ? " group" : ""));
    }
    char text[32];
    const auto& u = reply.UnitId;
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", u[0], u[1], u[2], u[3], u[4], u[5]);
    *mac = text;
    return rows;
}

class NetnsNetBios : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_NETNS();
        lab_ = std::make_unique<NetnsLab>();
        lab_->AddHost("client");
        lab_->AddHost("server");
        // The server holds both addresses on the same /24, so it can answer from an address that
        // the client did not ask.
        lab_->Link({"client", {std::string(kClient) + "/24"}},
                   {"server", {std::string(kServer) + "/24", std::string(kOther) + "/24"}});
    }

    // Each name gets its own directory tree, so nmbd and nmblookup share no lock or state files
    // with each other or with a Samba installed on the machine.
    std::string SambaConf(const std::string& name, const std::string& netbiosName) {
        const std::string d = lab_->TempDir() + "/" + name;
        for (const char* sub : {"lock", "state", "cache", "pid", "private", "log", "ncalrpc"})
            std::filesystem::create_directories(d + "/" + sub);
        const std::string conf = d + "/smb.conf";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed on.
        std::ofstream(conf) << "[global]\n"
                               "netbios name = " << netbiosName << "\n"
                               "workgroup = QVLAB\n"
                               "interfaces = eth0\n"
                               "bind interfaces only = yes\n"
                               "disable netbios = no\n"
                               "local master = no\n"
                               "lock directory = " << d << "/lock\n"
                               "state directory = " << d << "/state\n"
                               "cache directory = " << d << "/cache\n"
                               "pid directory = " << d << "/pid\n"
                               "private dir = " << d << "/private\n"
                               "ncalrpc dir = " << d << "/ncalrpc\n"
                               "log file = " << d << "/log/log.%m\n";
        return conf;
    }

    std::unique_ptr<NetnsLab> lab_;
};

}  // namespace

TEST_F(NetnsNetBios, ReadsTheSameNameTableAsNmblookupFromNmbd) {
    if (!std::filesystem::exists("/usr/sbin/nmbd")) GTEST_SKIP() << "samba's nmbd is not installed";
    const std::string serverConf = SambaConf("server", "QVPEER");
    const std::string clientConf = SambaConf("client", "QVCLIENT");
    // -F keeps nmbd in the foreground, so the spawned process is the daemon itself, and
    // --debug-stdout puts its log into the output that failure messages print.
    Peer& nmbd = lab_->Spawn("server", {"/usr/sbin/nmbd", "-F", "--no-process-group", "--debug-stdout", "-s", serverConf});
    ASSERT_TRUE(lab_->WaitForUdpPort(nmbd, 137)) << nmbd.Output();

    // nmbd answers once it has registered its names on the segment.
    ExecResult lookup;
    std::string theirMac;
    std::vector<std::string> theirs;
    const bool registered = NetnsLab::WaitUntil(
        [&] {
            lookup = lab_->Exec("client", {"nmblookup", "-s", clientConf, "-A", kServer});
            theirs = NmblookupTable(lookup.out, &theirMac);
            // An exact match on the unique name, since a group row would end in " group".
            return std::find(theirs.begin(), theirs.end(), "QVPEER<00>") != theirs.end();
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(registered) << lookup.Describe() << "\n" << lookup.out << "\n" << nmbd.Output();

    // The table is compared when it held still around our query (nmbd may add names).
    Outcome ours;
    std::string ourMac;
    std::vector<std::string> ourRows;
    // Each round compares the nmblookup tables taken before and after our query. If they differ,
    // the later one becomes the "before" of the next round. After three rounds the last pair is
    // compared as it is.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ours = Query(*lab_, kServer, 137, 2000);
        ASSERT_TRUE(ours.done);
        ASSERT_EQ(ours.result, TNetBiosStatus::Succeeded);
        ourRows = OurTable(ours.reply, &ourMac);
        lookup = lab_->Exec("client", {"nmblookup", "-s", clientConf, "-A", kServer});
        std::string afterMac;
        const std::vector<std::string> after = NmblookupTable(lookup.out, &afterMac);
        const bool still = after == theirs;
        theirs = after;
        theirMac = afterMac;
        if (still) break;
    }
    // The order of the rows has to agree too, not just their content.
    EXPECT_EQ(ourRows, theirs) << lookup.out;
    EXPECT_EQ(ourMac, theirMac);
    EXPECT_EQ(NetBiosMachineName(ours.reply.Entries), "QVPEER");
    // The machine name and the workgroup share suffix 00, so the group flag is what tells them
    // apart.
    EXPECT_EQ(FindNetBiosName(ours.reply.Entries, 0x00, true), "QVLAB");
}

TEST_F(NetnsNetBios, TakesRepliesOnlyFromTheAskedAddressAndTransaction) {
    // Port 137: a reply from the other address, one for another transaction, then the real
    // one. Port 1137: only the reply from the other address. Port 2137: only the one for
    // another transaction.
    const std::string script = lab_->TempDir() + "/responder.py";
    // A reply body is a count byte, 18 bytes for each name, the 6-byte unit id and 40 zero bytes:
    // 101 bytes for the three real names. Binding each socket to an address fixes the source the
    // client sees. XOR with a nonzero constant gives an id that differs from the one asked.
    std::ofstream(script) << R"PY(import select, socket, struct, sys
asked, other = sys.argv[1], sys.argv[2]
def reply(tid, names, mac):
    rd = bytes([len(names)])
    for name, suffix, flags in names:
        rd += name.ljust(15, b' ') + bytes([suffix]) + struct.pack('>H', flags)
    rd += mac + bytes(40)
    head = struct.pack('>HHHHHH', tid, 0x8400, 0, 1, 0, 0)
    answer = b'\x20CK' + b'A' * 30 + b'\x00' + struct.pack('>HHIH', 33, 1, 0, len(rd))
    return head + answer + rd
real = [(b'WORKGROUP', 0, 0x8400), (b'PC-\x8e1', 0, 0x0400), (b'PC-\x8e1', 0x20, 0x0400)]
forged = [(b'FORGED', 0, 0x0400)]
mac = bytes([0x02, 0x77, 0, 0, 0xaa, 0x01])
socks = {}
for port in (137, 1137, 2137):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((asked, port))
    socks[s] = port
liar = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
liar.bind((other, 137))
while True:
    ready, _, _ = select.select(list(socks), [], [])
    for s in ready:
        data, peer = s.recvfrom(1024)
        tid = struct.unpack('>H', data[:2])[0]
        port = socks[s]
        if port in (137, 1137):
            liar.sendto(reply(tid, forged, mac), peer)
        if port in (137, 2137):
            s.sendto(reply(tid ^ 0x5a5a, forged, mac), peer)
        if port == 137:
            s.sendto(reply(tid, real, mac), peer)
)PY";
    Peer& responder = lab_->Spawn("server", {kPython3, script, kServer, kOther});
    // All three ports must be bound before the first query, or its datagram could be dropped.
    for (uint16_t port : {137, 1137, 2137}) ASSERT_TRUE(lab_->WaitForUdpPort(responder, port)) << responder.Output();

    // Both forged replies leave before the real one, so a client that took the first arrival would
    // report FORGED.
    const Outcome ok = Query(*lab_, kServer, 137, 2000);
    ASSERT_TRUE(ok.done);
    ASSERT_EQ(ok.result, TNetBiosStatus::Succeeded) << responder.Output();
    // The literal is split because a C++ hex escape takes every hex digit that follows, so the 1
    // would become part of it. Python stops after two digits.
    EXPECT_EQ(NetBiosMachineName(ok.reply.Entries), "PC-\x8e" "1");  // the sender's bytes, unconverted
    EXPECT_EQ(ok.reply.UnitId, (std::array<uint8_t, 6>{0x02, 0x77, 0, 0, 0xaa, 0x01}));
    // Well under the 2000 ms timeout, which shows that the real reply ended the request.
    EXPECT_LT(ok.elapsedMs, 1500u);

    const Outcome otherAddress = Query(*lab_, kServer, 1137, 400);
    EXPECT_TRUE(otherAddress.done);
    // A datagram from another address leaves no trace in the status, while a wrong transaction
    // from the asked address is reported below.
    EXPECT_EQ(otherAddress.result, TNetBiosStatus::NoReply);
    EXPECT_GE(otherAddress.elapsedMs, 400u);

    const Outcome otherTransaction = Query(*lab_, kServer, 2137, 400);
    EXPECT_TRUE(otherTransaction.done);
    EXPECT_EQ(otherTransaction.result, TNetBiosStatus::OtherTransaction);
    // The mismatched reply came early, yet the request still waited out its 400 ms for a proper
    // one.
    EXPECT_GE(otherTransaction.elapsedMs, 400u);
}

TEST_F(NetnsNetBios, ASilentHostEndsTheRequestAfterItsTimeout) {
    // Nothing listens there: the port-unreachable answer does not end the wait.
    const Outcome silent = Query(*lab_, kServer, 137, 1000);
    EXPECT_TRUE(silent.done);
    EXPECT_EQ(silent.result, TNetBiosStatus::NoReply);
    EXPECT_GE(silent.elapsedMs, 1000u);
    // Leaves 1500 ms of slack over the timeout for a slow machine.
    EXPECT_LT(silent.elapsedMs, 2500u);
}
