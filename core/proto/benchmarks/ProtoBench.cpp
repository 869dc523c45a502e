// Rates of the field codec: writing and reading a million varints of mixed widths (1 to 10
// bytes) beside a plain unchecked loop over a raw buffer doing the same in the same run, and
// a small message (a reply's worth of fields, one nested) written and read back beside
// python3-protobuf serialising and parsing the same message (its C++ backend) in the same
// run. Figures are varints or round trips per second; the ratio is ours / reference.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/proto/General.Protobuf.h"
#include "platform/rtl/Rtl.ByteWriter.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail;
using Clock = std::chrono::steady_clock;

constexpr size_t kVarints = 1 << 20;
// The checked codec may take at most twice the time of the unchecked loop.
constexpr double kPlainGoal = 0.5;

// Values whose encodings have every width from 1 to 10 bytes, equally often.
const std::vector<uint64_t>& Values() {
    static const std::vector<uint64_t> values = [] {
        std::mt19937_64 rng(42);
        std::vector<uint64_t> v(kVarints);
        for (size_t i = 0; i < kVarints; ++i) {
            const unsigned bits = 7 * static_cast<unsigned>(rng() % 10) + 7;  // 7..70
            v[i] = bits >= 64 ? rng() | uint64_t{1} << 63 : rng() >> (64 - bits) | uint64_t{1} << (bits - 7);
        }
        return v;
    }();
    return values;
}

size_t PlainWrite(const std::vector<uint64_t>& values, uint8_t* out) {
    uint8_t* p = out;
    for (uint64_t v : values) {
        while (v >= 0x80) {
            *p++ = static_cast<uint8_t>(v | 0x80);
            v >>= 7;
        }
        *p++ = static_cast<uint8_t>(v);
    }
    return static_cast<size_t>(p - out);
}

uint64_t PlainReadAll(const uint8_t* p, size_t count) {
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        uint64_t value = 0;
        for (unsigned shift = 0;; shift += 7) {
            const uint8_t b = *p++;
            value |= uint64_t{b & 0x7Fu} << shift;
            if (b < 0x80) break;
        }
        sum += value;
    }
    return sum;
}

const std::vector<uint8_t>& Encoded() {
    static const std::vector<uint8_t> bytes = [] {
        rtl::TByteWriter out;
        core::TProtoWriter writer(out);
        for (uint64_t v : Values()) writer.WriteVarint(v);
        return out.Take();
    }();
    return bytes;
}

template <typename F>
double Seconds(F&& pass) {
    const auto start = Clock::now();
    pass();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each iteration times one pass of ours and one of the plain loop, so that both see the
// same machine load.
void ReportVarints(benchmark::State& state, double oursSeconds, double plainSeconds) {
    const double passes = double(state.iterations()) * kVarints;
    state.counters["ours varints/s"] = passes / oursSeconds;
    testsupport::ReportBesidePeer(state, passes / oursSeconds, passes / plainSeconds, "plain varints/s", "plain",
                                  kPlainGoal);
}

void VarintWrite(benchmark::State& state) {
    const std::vector<uint64_t>& values = Values();
    double oursSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        oursSeconds += Seconds([&] {
            rtl::TByteWriter out(kVarints * 10);
            core::TProtoWriter writer(out);
            for (uint64_t v : values) writer.WriteVarint(v);
            benchmark::DoNotOptimize(out.Data().data());
        });
        // Both write into a buffer of their own made for the pass (fresh pages for both).
        plainSeconds += Seconds([&] {
            const std::unique_ptr<uint8_t[]> plain(new uint8_t[kVarints * 10]);
            benchmark::DoNotOptimize(PlainWrite(values, plain.get()));
        });
    }
    ReportVarints(state, oursSeconds, plainSeconds);
}
BENCHMARK(VarintWrite)->Unit(benchmark::kMillisecond);

void VarintRead(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Encoded();
    double oursSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        oursSeconds += Seconds([&] {
            core::TProtoReader in(bytes);
            uint64_t sum = 0;
            for (size_t i = 0; i < kVarints; ++i) sum += in.ReadVarint();
            benchmark::DoNotOptimize(sum);
        });
        plainSeconds += Seconds([&] { benchmark::DoNotOptimize(PlainReadAll(bytes.data(), kVarints)); });
    }
    ReportVarints(state, oursSeconds, plainSeconds);
}
BENCHMARK(VarintRead)->Unit(benchmark::kMillisecond);

// ---- a small message, written and read back ---------------------------------------------

// The same message on the python side, a device identification's worth of fields with one
// nested message, with the field numbers that MessageRoundTrip writes.
const char* const kBenchProto = R"(syntax = "proto2";
message Inner { optional uint64 id = 1; optional bytes name = 2; }
message Reply {
  optional uint64 u64 = 1; optional int32 i32 = 2; optional double d = 5; optional bytes blob = 8;
  optional string text = 9; optional Inner inner = 10; optional bool flag = 12;
}
)";

const char* const kPythonRoundTrips = R"(
import sys, timeit
sys.path.insert(0, sys.argv[1])
import bench_reply_pb2 as pb
def round_trip():
    m = pb.Reply()
    m.u64 = 1234567; m.i32 = -5; m.d = 3.25; m.blob = b"Example Brand"; m.text = "ROUTER"
    m.inner.id = 42; m.inner.name = b"Model X-100"; m.flag = True
    return pb.Reply.FromString(m.SerializeToString()).inner.id
n = 20000
best = min(timeit.repeat(round_trip, number=n, repeat=5))
print(n / best)
)";

// Round trips per second of python3-protobuf; 0 when it cannot run.
double PythonRoundTrips() {
    const testsupport::TempFolder folder("qv-protobench");
    const std::string& dir = folder.Path();
    std::ofstream(folder / "bench_reply.proto") << kBenchProto;
    double rate = 0;
    if (testsupport::RunProcess({"protoc", "--python_out=" + dir, "-I", dir, dir + "/bench_reply.proto"}).Ok()) {
        const auto run = testsupport::RunProcess({testsupport::kPython3, "-c", kPythonRoundTrips, dir},
                                                 std::chrono::seconds(60));
        if (run.Ok()) rate = std::atof(run.out.c_str());
    }
    return rate;
}

uint64_t MessageRoundTrip() {
    rtl::TByteWriter inner;
    core::TProtoWriter innerWriter(inner);
    innerWriter.WriteVarintField(1, 42);
    innerWriter.WriteBytesField(2, std::string_view("Model X-100"));
    rtl::TByteWriter bytes;
    core::TProtoWriter writer(bytes);
    writer.WriteVarintField(1, 1234567);
    writer.WriteVarintField(2, int32_t{-5});
    writer.WriteDoubleField(5, 3.25);
    writer.WriteBytesField(8, std::string_view("Example Brand"));
    writer.WriteBytesField(9, std::string_view("ROUTER"));
    writer.WriteBytesField(10, inner.Data());
    writer.WriteVarintField(12, 1);

    // Read back as a caller does: each field by its number, texts copied out.
    core::TProtoReader in(bytes.Data());
    int32_t field = 0;
    uint32_t wireType = 0;
    uint64_t id = 0;
    std::string text, blob, name;
    while (in.ReadTag(field, wireType)) {
        switch (field) {
            case 5: benchmark::DoNotOptimize(in.ReadDouble()); break;
            case 8: { const auto b = in.ReadBytesView(); blob.assign(b.begin(), b.end()); break; }
            case 9: { const auto b = in.ReadBytesView(); text.assign(b.begin(), b.end()); break; }
            case 10: {
                core::TProtoReader nested(in.ReadBytesView());
                while (nested.ReadTag(field, wireType)) {
                    if (field == 1) id = nested.ReadVarint();
                    else { const auto b = nested.ReadBytesView(); name.assign(b.begin(), b.end()); }
                }
                break;
            }
            default: benchmark::DoNotOptimize(in.ReadVarint());
        }
    }
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(blob.data());
    benchmark::DoNotOptimize(name.data());
    return id;
}

void MessageRoundTrips(benchmark::State& state) {
    const double python = PythonRoundTrips();
    if (python <= 0) return state.SkipWithError("python3-protobuf could not run");
    double oursSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(MessageRoundTrip());
        oursSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double ours = double(state.iterations()) * 1000 / oursSeconds;
    state.SetItemsProcessed(int64_t(state.iterations() * 1000));
    state.counters["ours round trips/s"] = ours;
    testsupport::ReportBesidePeer(state, ours, python, "python3-protobuf round trips/s", "python3-protobuf", 0);
}
BENCHMARK(MessageRoundTrips)->Unit(benchmark::kMicrosecond);

}  // namespace
