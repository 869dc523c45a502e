// Rates of the identification format for a batch of 128 devices: building the whole request
// body, and reading a reply that answers every device, each beside python3-protobuf doing
// the same work in the same run (its compiled backend, with the tests' schema of the
// exchange). Figures are batches per second; the ratio is ours / reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/identify/Orbique.Core.Format.h"
#include "core/proto/General.Protobuf.h"
#include "platform/rtl/Rtl.ByteWriter.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail;
using Clock = std::chrono::steady_clock;

// The Python script has its own N = 128; both must change together, or the two sides would handle
// different batches. The helpers put the index in one address byte, which also limits how far it
// can grow.
constexpr int kFormattedDevices = 128;
const std::string kProtoDir = std::string(QUENVAIL_SOURCE_DIR) + "/core/identify/tests/data";

// The index fills the last two bytes, high byte first, so each device gets its own MAC: device 5
// is 02:42:00:00:00:05. The script's macs list follows the same rule.
net::THWAddr DeviceMac(int i) {
    return net::THWAddr{{0x02, 0x42, 0x00, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}};
}
// A quarter of the devices are IPv6.
net::TIPAddr DeviceAddr(int i) {
    // Devices 3, 7, 11 and so on: device 3 gets 2001:db8::3.
    if (i % 4 == 3) {
        net::TIn6_addr v6{0x20, 0x01, 0x0d, 0xb8};
        v6[15] = static_cast<uint8_t>(i);
        return net::IPv6Addr(v6);
    }
    // The number is composed in host order and htonl turns it into network order: device 0 gets
    // 192.168.0.1. The added one keeps device 0 off 192.168.0.0.
    return net::IPv4Addr(htonl(0xC0A80000u | static_cast<uint32_t>(i + 1)));
}
// Every third device, starting with 0, has no name, so the request also covers empty host names.
// The script's names list leaves out the same ones.
std::string DeviceName(int i) { return i % 3 == 0 ? std::string() : "host-" + std::to_string(i); }

// A reply answering every device with five texts.
std::vector<uint8_t> ReplyForAll() {
    rtl::TByteWriter out;
    core::TProtoWriter w(out);
    // The script reads this first varint and ignores its value. It then expects key 8, which is
    // field 1 as a varint, and status 200. The next varint is the length of a block to skip, here
    // 0, so the records follow at once.
    w.WriteVarint(0);
    w.WriteVarintField(1, 200);
    w.WriteVarint(0);
    for (int i = 0; i < kFormattedDevices; ++i) {
        // Each nested message gets its own buffer because its length is written before its content
        // and is known only once the content is complete.
        rtl::TByteWriter mac, addr, details, record;
        core::TProtoWriter(mac).WriteBytesField(1, std::span<const uint8_t>(DeviceMac(i).Bytes));
        core::TProtoWriter a(addr);
        const net::TIPAddr ip = DeviceAddr(i);
        a.WriteBytesField(1, std::span<const uint8_t>(net::IPAddrToBytes(ip)));
        // The family numbers match the script's addrs list: 2 for IPv6, 1 for IPv4.
        a.WriteVarintField(2, ip.AddrType == net::TAddrType::atIPv6 ? 2 : 1);
        core::TProtoWriter d(details);
        // The texts are the same for every device, so records differ only in MAC and address, the
        // pair by which the script finds the device a record belongs to.
        d.WriteBytesField(10, std::string_view("ROUTER"));
        d.WriteBytesField(11, std::string_view("Example Brand"));
        d.WriteBytesField(12, std::string_view("Model X-100"));
        d.WriteBytesField(13, std::string_view("Wireless router"));
        d.WriteBytesField(14, std::string_view("Embedded Linux"));
        core::TProtoWriter r(record);
        r.WriteBytesField(1, mac.Data());
        r.WriteBytesField(2, addr.Data());
        r.WriteBytesField(42, details.Data());
        // Each record is preceded by its size, and no record count is written: the script reads on
        // until the reply ends.
        w.WriteVarint(record.Size());
        out.Bytes(record.Data());
    }
    return out.Take();
}

// The same two jobs in python: argv[1] the compiled schema, argv[2] the reply, argv[3]
// "build" or "parse"; prints batches per second.
const char* const kPython = R"(
import sys, timeit
sys.path.insert(0, sys.argv[1])
import identify_pb2 as pb
from google.protobuf.internal.encoder import _VarintBytes
from google.protobuf.internal.decoder import _DecodeVarint
N = 128
macs = [bytes([2, 0x42, 0, 0, i >> 8, i & 255]) for i in range(N)]
addrs = [(bytes([0x20, 1, 0x0d, 0xb8] + [0] * 11 + [i]), 2) if i % 4 == 3 else (bytes([192, 168, 0, i + 1]), 1)
         for i in range(N)]
names = [b"" if i % 3 == 0 else b"host-%d" % i for i in range(N)]
boundary = "5f0c2a9e-7b1d-4c3e-9a8f-1e2d3c4b5a69"
def build():
    h = pb.Header()
    h.auth.phrase = b"lab-phrase-of-21-char"; h.auth.version = 1.0
    h.batch.client_id = b"quen-7DB50FF3FA33"; h.batch.kind = 1; h.batch.count = N; h.batch.timestamp = 1765670400123
    hb = h.SerializeToString()
    parts = [_VarintBytes(len(hb)), hb]
    for i in range(N):
        it = pb.Item()
        it.mac.bytes = macs[i]; it.address.bytes = addrs[i][0]; it.address.family = addrs[i][1]
        it.host_name = names[i]
        b = it.SerializeToString()
        parts.append(_VarintBytes(len(b))); parts.append(b)
    proto = b"".join(parts)
    d = "--" + boundary
    head = (d + '\r\nContent-Disposition: form-data; name="ci"\r\nContent-Length: 19\r\n\r\nMA-76bada02827e7225\r\n'
            + d + '\r\nContent-Disposition: form-data; name="s"\r\nContent-Length: 17\r\n\r\nquen-7DB50FF3FA33\r\n'
            + d + '\r\nContent-Disposition: form-data; name="f"; filename="quen-7DB50FF3FA33"\r\n'
            + 'Content-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n' % len(proto))
    tail = (d + '\r\nContent-Disposition: form-data; name="pid"\r\nContent-Length: 4\r\n\r\nFREE\r\n' + d + '--\r\n')
    return head.encode() + proto + tail.encode()
reply = open(sys.argv[2], "rb").read()
def parse():
    pos = _DecodeVarint(reply, 0)[1]
    k, pos = _DecodeVarint(reply, pos)
    status, pos = _DecodeVarint(reply, pos)
    assert k == 8 and status == 200
    n, pos = _DecodeVarint(reply, pos)
    pos += n
    answers = {}
    wanted = {(macs[i], addrs[i][0]): i for i in range(N)}
    while pos < len(reply):
        n, pos = _DecodeVarint(reply, pos)
        r = pb.Record.FromString(reply[pos:pos + n]); pos += n
        i = wanted.get((r.mac.bytes[:6], r.address.bytes))
        if i is not None:
            d = r.details
            answers[i] = (d.type.decode(), d.brand.decode(), d.model.decode(), d.type_name.decode(), d.os.decode())
    assert len(answers) == N
job = build if sys.argv[3] == "build" else parse
n = 200
print(n / min(timeit.repeat(job, number=n, repeat=5)))
)";

// Batches per second of python3-protobuf; 0 when it cannot run.
double PythonRate(const std::string& job) {
    // Holds the reply and the generated Python module, so it has to last until the script has
    // ended.
    const testsupport::TempFolder folder("qv-identifybench");
    {
        const std::vector<uint8_t> reply = ReplyForAll();
        // The stream is a temporary, closed at the end of this statement, so the reply is fully
        // written before Python opens it.
        std::ofstream(folder / "reply", std::ios::binary)
            .write(reinterpret_cast<const char*>(reply.data()), static_cast<std::streamsize>(reply.size()));
    }
    // Generates the identify_pb2 module that the script imports from this folder.
    if (!testsupport::RunProcess({"protoc", "--python_out=" + folder.Path(), "-I", kProtoDir,
                                  kProtoDir + "/identify.proto"})
             .Ok())
        return 0;
    // The script times only the job itself, so starting Python and importing modules do not lower
    // its rate. It takes the fastest of five runs of 200 batches: 0.1 seconds for the fastest
    // would print 2000.
    const auto run = testsupport::RunProcess({testsupport::kPython3, "-c", kPython, folder.Path(), folder / "reply", job},
                                             std::chrono::seconds(120));
    // Output that does not begin with a number gives 0 from atof, which the callers treat like a
    // failed run.
    return run.Ok() ? std::atof(run.out.c_str()) : 0;
}

// The rate is the mean over all iterations: 1000 batches in 0.5 seconds give 2000 per second.
void Report(benchmark::State& state, double oursSeconds, double python) {
    const double ours = double(state.iterations()) / oursSeconds;
    state.counters["ours batches/s"] = ours;
    testsupport::ReportBesidePeer(state, ours, python, "python3-protobuf batches/s", "python3-protobuf", 0);
}

void BuildRequest128(benchmark::State& state) {
    // Runs before the measured loop, so its time is not in ours. The library may call this
    // function several times while it settles the iteration count, and Python then runs again each
    // time.
    const double python = PythonRate("build");
    if (python <= 0) return state.SkipWithError("python3-protobuf could not run");
    double oursSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The builder is made anew for each batch, inside the timed part, as the script makes a
        // new header in each build. Phrase and boundary are the script's own values, which keeps
        // the two bodies comparable.
        core::TMultipartBuilder builder("lab-phrase-of-21-char", "5f0c2a9e-7b1d-4c3e-9a8f-1e2d3c4b5a69",
                                        "quenvail-lab-pc");
        for (int i = 0; i < kFormattedDevices; ++i) builder.AddDevice(DeviceMac(i), DeviceAddr(i), DeviceName(i));
        std::vector<uint8_t> body;
        builder.Build(body);
        benchmark::DoNotOptimize(body.data());
        // The clock is read before body and builder are destroyed, so freeing them is not counted
        // in the reported rate.
        oursSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    Report(state, oursSeconds, python);
}
// Without manual time, the library's own time column covers the whole loop body; the batches/s
// counter comes from oursSeconds.
BENCHMARK(BuildRequest128)->Unit(benchmark::kMicrosecond);

void ParseReply128(benchmark::State& state) {
    const double python = PythonRate("parse");
    if (python <= 0) return state.SkipWithError("python3-protobuf could not run");
    // Owns the items while batch holds plain pointers to them. The items are allocated one by one,
    // so those pointers stay valid when this vector grows.
    std::vector<std::unique_ptr<core::TBatchItem>> items;
    core::TBatchItemList batch;
    for (int i = 0; i < kFormattedDevices; ++i) {
        items.push_back(std::make_unique<core::TBatchItem>(DeviceMac(i), DeviceAddr(i), DeviceName(i)));
        batch.push_back(items.back().get());
    }
    // The reply is built and handed over once, outside the loop; only Parse is timed, on the same
    // parser and items in each iteration.
    const core::TProtobufParser parser(ReplyForAll());
    double oursSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const core::TReplyResult result = parser.Parse(batch);
        benchmark::DoNotOptimize(result.Kind());
        oursSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        // Checked after the clock is read, so it costs nothing in the rate. The last device also
        // has the last record in the reply. Leaving the loop early is allowed here because
        // SkipWithError has been called first.
        if (!result || batch.back()->Id.Source != core::TDeviceIdSource::idsOnline)
            return state.SkipWithError("the reply did not answer the batch");
    }
    Report(state, oursSeconds, python);
}
BENCHMARK(ParseReply128)->Unit(benchmark::kMicrosecond);

}  // namespace
