// Server certificate verification: 1,000 leaves (each its own P-256 key and host name)
// under one RSA-2048 intermediate under one RSA-2048 root, verified one chain per
// iteration with VerifyServerCertificates (the leaf's DER and the intermediate's, parsed
// each time, path building, two RSA signature checks, validity, purpose and the host name),
// beside the openssl command-line tool verifying the same 1,000 leaves in one process
// ("openssl verify -CAfile root -untrusted intermediate leaf1 ... leaf1000", timed from
// start to exit: its start-up and the reading of 1,002 PEM files are included, nothing is
// subtracted; it checks no host name). And the load of the system's whole CA bundle.
//
// The root and intermediate come from openssl; the leaves from one python3-cryptography run
// signing with the intermediate's key (two openssl runs per leaf take minutes).

#include "crypto/tls/Wirelo.Tls.Pem.h"
#include "crypto/tls/Wirelo.Tls.TrustStore.h"
#include "crypto/tls/Wirelo.Tls.Verify.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace quenvail::crypto;
using namespace quenvail::crypto::tls;
using quenvail::testsupport::ExecResult;
using quenvail::testsupport::RunProcess;

namespace {

// Builds one temporary PKI in a shared fixture and times two things: checking server chains
// in-process and loading the system trust store. The first call to Chains() makes the CAs, then
// the leaves that the intermediate signs, reads them back as DER, loads the root as anchor and
// times the openssl tool on the same files. VerifyChains reads that fixture without changing it
// and sets its own rate beside openssl's. A failed step leaves its reason in the fixture, and the
// benchmark is then skipped instead of reporting a number.
constexpr int kLeaves = 1000;

// Runs under "sh -c" with the folder as $1. With set -e the first failing command ends the script
// with a nonzero exit code, which the fixture checks. root.pem must exist before the last command,
// which signs the intermediate with it.
const char* const kMakeCas = R"(set -e
cd "$1"
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -subj "/CN=Bench Root" -days 3650 \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -out root.pem
openssl req -new -newkey rsa:2048 -nodes -keyout inter.key -subj "/CN=Bench Intermediate" -out inter.csr
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n' > ca.ext
openssl x509 -req -in inter.csr -CA root.pem -CAkey root.key -set_serial 1 -days 3650 -extfile ca.ext -out inter.pem
)";

// argv: folder, count. Writes leaf1.pem ... leafN.pem for hostI.bench.example.
const char* const kMakeLeaves = R"(import datetime, sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID
folder, count = sys.argv[1], int(sys.argv[2])
inter = x509.load_pem_x509_certificate(open(folder + "/inter.pem", "rb").read())
inter_key = serialization.load_pem_private_key(open(folder + "/inter.key", "rb").read(), None)
now = datetime.datetime.utcnow()
for i in range(1, count + 1):
    host = "host%d.bench.example" % i
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, host)]))
            .issuer_name(inter.subject).public_key(key.public_key()).serial_number(1000 + i)
            .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=365))
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.KeyUsage(True, False, False, False, False, False, False, False, False), critical=True)
            .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
            .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
            .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(inter_key.public_key()), critical=False)
            .add_extension(x509.SubjectAlternativeName([x509.DNSName(host)]), critical=False)
            .sign(inter_key, hashes.SHA256()))
    open("%s/leaf%d.pem" % (folder, i), "wb").write(cert.public_bytes(serialization.Encoding.PEM))
)";

// Must give the same name as the Python script puts in leaf i's subject alternative name, counting
// from 1: HostName(1) is "host1.bench.example". A mismatch would make the host name check refuse
// the leaf.
std::string HostName(int i) { return "host" + std::to_string(i) + ".bench.example"; }
std::string LeafFile(int i) { return "leaf" + std::to_string(i) + ".pem"; }

// Takes the first PEM block only. If no block is found the caller gets empty bytes and no error.
TBytes ReadCertificate(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const TWireloTlsPemContents contents = ReadPemBlocks(text.str());
    return contents.blocks.empty() ? TBytes{} : contents.blocks.front().der;
}

// Built once and then read only. The constructor returns early on a failed step, so later members
// stay empty and users must look at problem before anything else. Because it returns and does not
// throw, the destructor still runs and removes the folder.
struct Fixture {
    std::string folder;
    std::vector<TBytes> leaves;
    TBytes intermediate;
    std::shared_ptr<const TWireloTlsTrustStore> anchors;
    // Stays 0 until TimeOpenssl has seen every leaf accepted.
    double opensslChainsPerSecond = 0;
    std::string problem;  // why there is nothing to measure

    Fixture() {
        // A writable array, since mkdtemp replaces the six X characters in place.
        char tmpl[] = "/tmp/quenvail-verify-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            problem = "no temporary folder";
            return;
        }
        // Set before the first step that can fail, so the destructor can clean up after it. If
        // mkdtemp fails, folder stays empty and nothing is removed.
        folder = tmpl;
        // The second "sh" becomes $0 of the script, which makes folder its $1.
        const ExecResult cas = RunProcess({"sh", "-c", kMakeCas, "sh", folder}, std::chrono::seconds(120));
        if (cas.exitCode != 0) {
            problem = "openssl could not make the CAs: " + cas.Describe();
            return;
        }
        const ExecResult made = RunProcess({quenvail::testsupport::kPython3, "-c", kMakeLeaves, folder,
                                            std::to_string(kLeaves)}, std::chrono::seconds(300));
        if (made.exitCode != 0) {
            problem = "python3 could not make the leaves: " + made.Describe();
            return;
        }
        // The files count from 1 and the vector from 0: leaves[0] holds leaf1.pem, leaves[999]
        // holds leaf1000.pem.
        for (int i = 1; i <= kLeaves; ++i) leaves.push_back(ReadCertificate(folder + "/" + LeafFile(i)));
        intermediate = ReadCertificate(folder + "/inter.pem");
        TWireloTlsTrustSettings settings;
        settings.caFile = folder + "/root.pem";
        anchors = TWireloTlsTrustStore::Load(settings);
        // Comes last because it needs all the PEM files on disk; it too may set problem.
        TimeOpenssl();
    }

    ~Fixture() {
        std::error_code ignored;
        // The error_code overload reports a failed removal through its argument, where the other
        // overload would throw out of a destructor.
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    void TimeOpenssl() {
        std::vector<std::string> command = {"openssl", "verify", "-CAfile", folder + "/root.pem", "-untrusted",
                                            folder + "/inter.pem"};
        for (int i = 1; i <= kLeaves; ++i) command.push_back(folder + "/" + LeafFile(i));
        // The command line is built before the clock starts and the output is parsed after it
        // stops, so only the child process is timed.
        const auto start = std::chrono::steady_clock::now();
        const ExecResult run = RunProcess(command, std::chrono::seconds(120));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::istringstream lines(run.out);
        int ok = 0;
        // Counts lines such as "/tmp/x/leaf7.pem: OK". The length test keeps size() - 4 from
        // wrapping below zero on short lines.
        for (std::string line; std::getline(lines, line);)
            if (line.size() > 4 && line.compare(line.size() - 4, 4, ": OK") == 0) ++ok;
        // Both the exit code and the count must agree, otherwise the rate would cover fewer than
        // 1000 accepted chains.
        if (run.exitCode != 0 || ok != kLeaves) {
            problem = "openssl verify did not accept every leaf: " + run.Describe();
            return;
        }
        // For example, 1000 leaves in 2.5 s give 400 chains/s.
        opensslChainsPerSecond = kLeaves / elapsed.count();
        std::fprintf(stderr, "openssl verify of %d leaves: %.3f s, %.0f chains/s\n", kLeaves, elapsed.count(),
                     opensslChainsPerSecond);
    }
};

// The static is built on the first call and destroyed at program exit, which deletes the folder.
// The benchmark library may call VerifyChains several times to settle on an iteration count; the
// costly setup still happens once.
const Fixture& Chains() {
    static const Fixture fixture;
    return fixture;
}

void VerifyChains(benchmark::State& state) {
    const Fixture& fixture = Chains();
    if (!fixture.problem.empty()) {
        state.SkipWithError(fixture.problem.c_str());
        return;
    }
    TWireloTlsServerTrust trust;
    trust.Anchors = fixture.anchors;
    std::vector<std::vector<TBytes>> chains;
    std::vector<std::string> names;
    for (int i = 0; i < kLeaves; ++i) {
        // Leaf first, then the intermediate. The root is not sent along; it is found through
        // trust.Anchors.
        chains.push_back({fixture.leaves[std::size_t(i)], fixture.intermediate});
        names.push_back(HostName(i + 1));
    }
    // Every chain once before the timing: the figure means nothing unless all are accepted.
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const TWireloTlsCertificateVerdict verdict = VerifyServerCertificates(chains[i], names[i], false, trust);
        if (!verdict.Accepted) {
            state.SkipWithError(("leaf " + names[i] + " refused: " + verdict.Text).c_str());
            return;
        }
    }

    std::size_t next = 0;
    // A separate clock around the loop, because the rate is needed here for the comparison with
    // openssl.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const TWireloTlsCertificateVerdict verdict = VerifyServerCertificates(chains[next], names[next], false, trust);
        benchmark::DoNotOptimize(verdict.Accepted);
        // Steps through the leaves and wraps from 999 to 0, so consecutive iterations verify
        // different certificates and host names.
        next = (next + 1) % chains.size();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double ours = double(state.iterations()) / elapsed.count();
    state.counters["chains/s"] = ours;
    // The last argument is the goal for our rate divided by openssl's: with openssl at 5000
    // chains/s, 0.2 means 1000.
    quenvail::testsupport::ReportBesidePeer(state, ours, fixture.opensslChainsPerSecond, "openssl chains/s", "openssl",
                                            0.2);
}

// Each iteration loads a new store from the bundle file. The anchor count is kept outside the loop
// so that the last one can be checked and reported.
void LoadSystemBundle(benchmark::State& state) {
    TWireloTlsTrustSettings settings;
    settings.bundleFile = TWireloTlsTrustStore::kDefaultBundle;
    std::size_t anchors = 0;
    for (auto _ : state) {
        const auto store = TWireloTlsTrustStore::Load(settings);
        anchors = store->Anchors().size();
        benchmark::DoNotOptimize(anchors);
    }
    // An empty store would load very quickly and look like a good result, so it is turned into an
    // error.
    if (anchors == 0) state.SkipWithError("the system bundle gave no anchors");
    state.counters["anchors"] = double(anchors);
}

}  // namespace

// At least two seconds of running, so that the timing covers many different leaves.
BENCHMARK(VerifyChains)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(LoadSystemBundle)->Unit(benchmark::kMillisecond);
