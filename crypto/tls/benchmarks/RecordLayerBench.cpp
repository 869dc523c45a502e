// Record protection of 16 KiB records: TLS 1.3 AES-128-GCM Protect and Unprotect beside
// the openssl command-line tool's AES-128-GCM on 16384-byte blocks (its "speed" run happens
// once, before the first timing), and TLS 1.3 ChaCha20-Poly1305 and TLS 1.2
// AES-128-CBC-SHA256 records on their own. Counters: our decimal MB/s, openssl's, the
// ratio and its goal.

#include "crypto/tls/Wirelo.Tls.RecordLayer.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quenvail::crypto;
using namespace quenvail::crypto::tls;
using quenvail::testsupport::ExecResult;
using quenvail::testsupport::RunProcess;

namespace {

// Measures how fast record protection seals and opens one full-size record, with each case given
// as a RecordCase to the shared function Records. Records makes a writer and a reader with equal
// keys, proves one round trip, then repeats only the chosen direction under the clock. Cases with
// a goal above zero are set beside a single cached run of the openssl tool; the others report
// their own rate only.
constexpr std::size_t kRecordSize = 16384;

// ---- openssl's figure ----------------------------------------------------------------

const std::vector<std::string> kOpensslGcmCommand = {"openssl", "speed", "-evp", "aes-128-gcm", "-bytes", "16384"};

// A rate of 0 and a filled problem go together; callers test the rate.
struct OpensslFigure {
    double megabytesPerSecond = 0;
    std::string problem;  // why there is no figure, when there is none
};

// The summary line is "AES-128-GCM <rate>k": thousands of bytes per second.
OpensslFigure RunOpensslGcmSpeed() {
    OpensslFigure figure;
    const ExecResult result = RunProcess(kOpensslGcmCommand, std::chrono::seconds(60));
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string name, rate;
        // Skips progress and heading lines. A rate must have at least one character before its
        // final k, so a lone "k" is rejected.
        if (!(in >> name >> rate) || name != "AES-128-GCM" || rate.size() < 2 || rate.back() != 'k') continue;
        char* end = nullptr;
        const double thousands = std::strtod(rate.c_str(), &end);
        // The number must end exactly at the k, so "12x4k" is refused. "5000000.00k" gives 5000000
        // thousand bytes per second, stored as 5000 MB/s.
        if (end == rate.c_str() + rate.size() - 1 && thousands > 0) figure.megabytesPerSecond = thousands / 1000;
    }
    // The exit code is not consulted: a failed start, a timeout or changed output all end here as
    // a missing rate.
    if (figure.megabytesPerSecond <= 0)
        figure.problem = "openssl speed gave no AES-128-GCM line: " + result.Describe();
    std::fprintf(stderr, "openssl speed -evp aes-128-gcm -bytes 16384: %.1f MB/s%s%s\n", figure.megabytesPerSecond,
                 figure.problem.empty() ? "" : " ", figure.problem.c_str());
    return figure;
}

// Runs the tool on the first call and hands out the same figure afterwards, so all compared cases
// share one reference.
const OpensslFigure& OpensslGcm() {
    static const OpensslFigure figure = RunOpensslGcmSpeed();
    return figure;
}

// ---- the measurement -----------------------------------------------------------------

enum class Direction { Protect, Unprotect };

struct RecordCase {
    uint16_t suite;
    TWireloTlsVersion version;
    Direction direction;
    double goal;  // ratio to openssl's AES-128-GCM; 0: reported without a comparison
};

// Fixed key bytes make two calls with the same params give matching objects, so the reader can
// open what the writer sealed. Only CBC suites get a separate MAC key; for the others it is empty.
std::unique_ptr<TWireloTlsRecordProtection> Make(const TWireloTlsCipherSuiteParams& params) {
    return std::make_unique<TWireloTlsRecordProtection>(
        params.Version, params, TBytes(std::size_t(params.KeyLength), 0x11), TBytes(std::size_t(params.FixedIvLength), 0x22),
        TBytes(std::size_t(params.IsCbc ? params.MacKeyLength : 0), 0x33));
}

void Records(benchmark::State& state, const RecordCase& c) {
    if (c.goal > 0) (void)OpensslGcm();  // openssl runs before any timing starts
    TWireloTlsCipherSuiteParams params;
    if (!GetCipherSuiteParams(c.suite, c.version, params)) {
        state.SkipWithError("suite not valid under that version");
        return;
    }
    // Two objects, because sealing and opening each advance a record sequence number of their own.
    const auto writer = Make(params);
    const auto reader = Make(params);
    const TBytes plaintext(kRecordSize, 0x5A);
    TBytes record, opened;
    uint8_t type = 0;
    // One record both ways up front: the figures mean nothing if it does not come back.
    try {
        writer->Protect(record, content::kApplicationData, plaintext);
        // A record starts with a 5-byte header: type, two version bytes, two length bytes. The
        // version is big-endian, so 0x03 0x03 becomes 0x0303, and the fragment starts at offset 5.
        reader->Unprotect(record[0], uint16_t(record[1] << 8 | record[2]), TBytes(record.begin() + 5, record.end()),
                          type, opened);
        if (opened != plaintext) throw std::logic_error("the record did not open to its plaintext");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    // Copied once, outside the timing, so the opening loop does not pay for cutting off the
    // header.
    const TBytes fragment(record.begin() + 5, record.end());
    const uint16_t recordVersion = uint16_t(record[1] << 8 | record[2]);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (c.direction == Direction::Protect) {
            writer->Protect(record, content::kApplicationData, plaintext);
            benchmark::DoNotOptimize(record.data());
        } else {
            // The fragment was sealed as record 0 and the trial above already moved the reader
            // past it. The sequence number enters the nonce or the MAC, so without this reset
            // authentication would fail.
            tls::testhooks::SetRecordSequenceNumber(*reader, 0);  // the same record again
            reader->Unprotect(content::kApplicationData, recordVersion, fragment, type, opened);
            benchmark::DoNotOptimize(opened.data());
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double bytes = double(state.iterations()) * double(kRecordSize);
    // Counts plaintext only, not header, tag or padding. 100000 iterations are 1638.4 MB; in 0.5 s
    // that is 3276.8 MB/s.
    const double ours = bytes / 1e6 / elapsed.count();
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["MB/s"] = ours;
    if (c.goal <= 0) return;

    const OpensslFigure& figure = OpensslGcm();
    if (figure.megabytesPerSecond <= 0) {
        // A label and not an error: our own rate stays valid when openssl gave none.
        state.SetLabel(figure.problem);
        return;
    }
    quenvail::testsupport::ReportBesidePeer(state, ours, figure.megabytesPerSecond, "openssl MB/s", "openssl", c.goal);
}

constexpr TWireloTlsVersion kTls12 = TWireloTlsVersion::tvTls12;
constexpr TWireloTlsVersion kTls13 = TWireloTlsVersion::tvTls13;

}  // namespace

// The goal of 0.5 asks for half of openssl's rate: 2500 MB/s against 5000.
BENCHMARK_CAPTURE(Records, Tls13Aes128GcmProtect, RecordCase{0x1301, kTls13, Direction::Protect, 0.5})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Records, Tls13Aes128GcmUnprotect, RecordCase{0x1301, kTls13, Direction::Unprotect, 0.5})
    ->Unit(benchmark::kMicrosecond);
// Goal 0 means that running this case alone never starts openssl.
BENCHMARK_CAPTURE(Records, Tls13ChaCha20Poly1305Protect, RecordCase{0x1303, kTls13, Direction::Protect, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Records, Tls13ChaCha20Poly1305Unprotect, RecordCase{0x1303, kTls13, Direction::Unprotect, 0})
    ->Unit(benchmark::kMicrosecond);
// Suite and version must fit together; a pair that GetCipherSuiteParams rejects is skipped with an
// error. This CBC suite is paired with TLS 1.2, as TLS 1.3 has no CBC suites.
BENCHMARK_CAPTURE(Records, Tls12Aes128CbcSha256Protect, RecordCase{0x003C, kTls12, Direction::Protect, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Records, Tls12Aes128CbcSha256Unprotect, RecordCase{0x003C, kTls12, Direction::Unprotect, 0})
    ->Unit(benchmark::kMicrosecond);
