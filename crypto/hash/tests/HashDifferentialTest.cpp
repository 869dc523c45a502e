// Digests and MACs of a few thousand random messages, fed in random pieces, against
// python3's hashlib/hmac and the coreutils digest programs.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

using namespace quenvail::crypto;
using namespace quenvail::crypto::testsupport;
using HA = TWireloCryptoHashAlgorithm;

namespace {

// The three tables run in parallel, and the same index also picks the column in Expected. Their
// order must therefore match algs in the Python script.
constexpr HA Algorithms[] = {HA::haMD5, HA::haSHA1, HA::haSHA224, HA::haSHA256, HA::haSHA384, HA::haSHA512};
constexpr const char* PythonNames[] = {"md5", "sha1", "sha224", "sha256", "sha384", "sha512"};
constexpr const char* SumPrograms[] = {"md5sum", "sha1sum", "sha224sum", "sha256sum", "sha384sum", "sha512sum"};

// Digests use data alone; the key serves the MACs.
struct Case {
    TBytes key;
    TBytes data;
};

// Mostly short messages (where padding and block edges are), some of a few blocks to
// 64 KiB, and a handful up to 1 MiB; about 6 MiB in all.
const std::vector<Case>& Cases() {
    // Built once from a fixed seed, so both tests see the same messages within a run. The sequence
    // of mt19937_64 is fixed by the C++ standard but that of uniform_int_distribution is not, so
    // the cases can differ between standard libraries.
    static const std::vector<Case> cases = [] {
        std::mt19937_64 rng(20240611);
        std::vector<Case> v;
        auto sizeOf = [&](std::size_t i) -> std::size_t {
            if (i == 0) return 0;
            if (i == 1) return 1 << 20;
            if (i < 5) return std::uniform_int_distribution<std::size_t>(64 << 10, 1 << 20)(rng);
            // Out of 100 bucket values, 85 give sizes below 300, 12 below 4096 and 3 below 64 KiB.
            // A bucket of 90, for example, gives at most 4095 bytes.
            const unsigned bucket = unsigned(rng() % 100);
            if (bucket < 85) return std::size_t(rng() % 300);
            if (bucket < 97) return std::size_t(rng() % 4096);
            return std::size_t(rng() % (64 << 10));
        };
        for (std::size_t i = 0; i < 3000; ++i) {
            Case c;
            c.data.resize(sizeOf(i));
            for (auto& b : c.data) b = uint8_t(rng());
            // Lengths from 0 to 199 fall on both sides of the 64-byte and 128-byte blocks, so HMAC
            // meets keys used directly and keys hashed first.
            c.key.resize(std::size_t(rng() % 200));
            for (auto& b : c.key) b = uint8_t(rng());
            v.push_back(std::move(c));
        }
        return v;
    }();
    return cases;
}

// The outer index is the case, the inner one the algorithm; values are lower-case hex.
struct Expected {
    std::vector<std::array<std::string, 6>> digests, macs;
};

// Writes four bytes, lowest first, to match "<I" in the script: 300 becomes 2C 01 00 00.
void PutLength(std::string& out, std::size_t n) {
    for (int i = 0; i < 4; ++i) out.push_back(char(n >> (8 * i)));
}

// One python3 run for every case: its digests and MACs under each algorithm.
void AskPython(const TempDir& dir, Expected& e) {
    // Records follow each other without separators as key length, key, message length and message,
    // so the script finds its way by the lengths alone.
    std::string input;
    for (const auto& c : Cases()) {
        PutLength(input, c.key.size());
        input.append(c.key.begin(), c.key.end());
        PutLength(input, c.data.size());
        input.append(c.data.begin(), c.data.end());
    }
    ASSERT_TRUE(WriteFile(dir.File("cases.bin"), input.data(), input.size()));
    const std::string script = R"(
import hashlib, hmac, struct, sys
data = sys.stdin.buffer.read()
algs = ["md5", "sha1", "sha224", "sha256", "sha384", "sha512"]
pos = 0
out = []
while pos < len(data):
    (n,) = struct.unpack_from("<I", data, pos); key = data[pos + 4:pos + 4 + n]; pos += 4 + n
    (n,) = struct.unpack_from("<I", data, pos); msg = data[pos + 4:pos + 4 + n]; pos += 4 + n
    out.append(" ".join([hashlib.new(a, msg).hexdigest() for a in algs] +
                        [hmac.new(key, msg, a).hexdigest() for a in algs]))
sys.stdout.write("\n".join(out) + "\n")
)";
    const ::quenvail::testsupport::ExecResult run = RunPython(script, dir.File("cases.bin"));
    ASSERT_EQ(run.exitCode, 0) << "python3 did not run: " << run.Describe();
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::array<std::string, 6> d, m;
        // Each line holds six digests and then six MACs, so the two loops must keep this order.
        for (auto& s : d) words >> s;
        for (auto& s : m) words >> s;
        e.digests.push_back(d);
        e.macs.push_back(m);
    }
    ASSERT_EQ(e.digests.size(), Cases().size());
}

const Expected& PythonAnswers() {
    // The static makes Python run once per process, whatever number of test parameters ask for the
    // answers. A failed run is kept as well and is not tried again.
    static const Expected e = [] {
        TempDir dir;
        Expected x;
        AskPython(dir, x);
        return x;
    }();
    return e;
}

// Feeds the message in random pieces, empty ones included, through the facade.
template <typename Hasher>
TBytes FeedInPieces(Hasher& h, const TBytes& data, std::mt19937_64& rng) {
    std::size_t pos = 0;
    // An empty message skips the loop, so Final is called with no update before it. A piece of
    // length 0 leaves pos unchanged and the loop simply draws again.
    while (pos < data.size()) {
        const std::size_t left = data.size() - pos;
        std::size_t n;
        switch (rng() % 5) {
            case 0: n = 0; break;
            case 1: n = 1 + rng() % 3; break;
            // Lands one below, on or one above a multiple of 64, where buffering is most delicate:
            // a factor of 2 gives 127, 128 or 129.
            case 2: n = 64 * (1 + rng() % 4) + (rng() % 3) - 1; break;
            case 3: n = rng() % 200; break;
            default: n = rng() % (left + 1); break;
        }
        n = std::min(n, left);
        if (rng() % 2 == 0) {
            h.UpdateRange(data, int64_t(pos), int64_t(n));
        } else {
            // An empty piece goes in as a null pointer here, while UpdateRange gets an empty range
            // of a real array, so both forms are exercised.
            h.UpdateBuffer(n > 0 ? data.data() + pos : nullptr, int64_t(n));
        }
        pos += n;
    }
    return h.Final();
}

class HashDifferential : public KernelModeTest {};
QV_KERNEL_MODES(HashDifferential);

TEST_P(HashDifferential, AgreesWithPythonHashlibAndHmac) {
    const Expected& e = PythonAnswers();
    // An ASSERT inside AskPython leaves just that function, so a failed run shows up here as a
    // short table, before anything indexes past its end.
    ASSERT_EQ(e.digests.size(), Cases().size());
    std::mt19937_64 rng(7);
    for (std::size_t a = 0; a < 6; ++a) {
        // One object per algorithm serves every message, as the facade allows.
        TWireloCryptoHash hash(Algorithms[a]);
        std::size_t failures = 0;
        // Stops an algorithm after five failing cases, which keeps a broken digest from printing
        // thousands of mismatches.
        for (std::size_t i = 0; i < Cases().size() && failures < 5; ++i) {
            const Case& c = Cases()[i];
            const std::string digest = ToHex(FeedInPieces(hash, c.data, rng));
            // The key differs from case to case, so each needs its own object. The generator runs
            // on, so the MAC gets its own random cuts rather than a repeat of the digest's.
            TWireloCryptoHmac hmac(Algorithms[a], c.key);
            const std::string mac = ToHex(FeedInPieces(hmac, c.data, rng));
            if (digest != e.digests[i][a] || mac != e.macs[i][a]) ++failures;
            EXPECT_EQ(digest, e.digests[i][a]) << PythonNames[a] << " case " << i << " size " << c.data.size();
            EXPECT_EQ(mac, e.macs[i][a]) << PythonNames[a] << " case " << i << " key " << c.key.size();
        }
    }
}

// Checks the one-shot ComputeHash, where the Python comparison feeds the message in pieces.
TEST_P(HashDifferential, AgreesWithCoreutilsDigestPrograms) {
    TempDir dir;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < Cases().size(); ++i) {
        files.push_back(dir.File(std::to_string(i)));
        ASSERT_TRUE(WriteFile(files.back(), Cases()[i].data.data(), Cases()[i].data.size()));
    }
    for (std::size_t a = 0; a < 6; ++a) {
        // Every file goes on one command line, so each program starts once instead of once per
        // message.
        std::vector<std::string> argv = {SumPrograms[a]};
        argv.insert(argv.end(), files.begin(), files.end());
        const ::quenvail::testsupport::ExecResult run = ::quenvail::testsupport::RunProcess(argv, std::chrono::seconds(60));
        ASSERT_EQ(run.exitCode, 0) << SumPrograms[a] << ": " << run.Describe();
        std::istringstream lines(run.out);
        // Output is read as pairs of digest and path split at white space, so the temporary path
        // must contain none.
        std::map<std::string, std::string> byFile;
        std::string digest, file;
        while (lines >> digest >> file) byFile[file] = digest;
        // Checked before the lookups, because operator[] would insert an empty string for a file
        // the program did not list.
        ASSERT_EQ(byFile.size(), files.size()) << SumPrograms[a];
        for (std::size_t i = 0; i < files.size(); ++i)
            ASSERT_EQ(ToHex(ComputeHash(Algorithms[a], Cases()[i].data)), byFile[files[i]])
                << SumPrograms[a] << " case " << i;
    }
}

}  // namespace
