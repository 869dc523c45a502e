// Certificates per second: the facade's certificate document (load, then the public-key
// algorithm, the curve or other key parameters where present, and the key bits) over
// every anchor of Debian's CA bundle, beside python3-cryptography's
// load_der_x509_certificate and public_key() over the same bytes. python3 runs once,
// before the timing starts: it reads the bundle, writes out the DER of each certificate
// (which is what we then time) and its own rate. Counters: our certificates per second,
// python's, the ratio (ours / python) and its goal.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.h"
#include "crypto/Wirelo.Crypto.Functions.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace quenvail::crypto;
using quenvail::testsupport::ExecResult;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;

namespace {

constexpr double kGoal = 0.5;

// Prints "cert <hex>" per certificate of the bundle, then "rate <certificates per second>"
// of at least a second of whole passes.
constexpr const char* kPythonScript = R"(
import base64, re, time, warnings
warnings.simplefilter("ignore")
from cryptography import x509
text = open("/etc/ssl/certs/ca-certificates.crt").read()
ders = [base64.b64decode(body) for body in
        re.findall(r"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", text, re.S)]
for der in ders:
    print("cert", der.hex())
def one_pass():
    for der in ders:
        cert = x509.load_der_x509_certificate(der)
        try:
            cert.public_key()
        except Exception:
            pass
one_pass()
passes, start = 0, time.perf_counter()
while True:
    one_pass()
    passes += 1
    elapsed = time.perf_counter() - start
    if elapsed >= 1.0:
        break
print("rate", passes * len(ders) / elapsed)
)";

struct PythonRun {
    std::vector<TBytes> certificates;
    double rate = 0;
    std::string problem;  // why there is no rate, when there is none
};

PythonRun RunPython() {
    PythonRun run;
    const ExecResult result = RunProcess({kPython3, "-c", kPythonScript}, std::chrono::seconds(120));
    const std::string& output = result.out;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("cert ", 0) == 0) {
            run.certificates.push_back(HexToBytes(line.substr(5)));
        } else if (line.rfind("rate ", 0) == 0) {
            run.rate = std::strtod(line.c_str() + 5, nullptr);
        }
    }
    if (run.rate <= 0 || run.certificates.empty())
        run.problem = "python3 gave no rate: " + result.Describe();
    std::fprintf(stderr, "python3-cryptography: %zu certificates, %.1f certificates/s%s%s\n",
                 run.certificates.size(), run.rate, run.problem.empty() ? "" : "; ", run.problem.c_str());
    return run;
}

const PythonRun& Python() {
    static const PythonRun run = RunPython();
    return run;
}

// What the TLS peer-key code reads from a server certificate.
std::size_t ReadPublicKey(const TBytes& der) {
    const TWireloCryptoAsn1Document cert(TWireloCryptoAsn1Format::afCertificate, der);
    std::size_t bytes = cert.GetOid("PublicKeyAlgorithm").size() + cert.GetBitString("SubjectPublicKey").size();
    try {
        const TWireloCryptoLexemInfo& parameters = cert.FindElement("PublicKeyParameters");
        bytes += parameters.DataType() == TWireloCryptoASN1DataType::dtObjectIdentifier
                     ? cert.GetOid("PublicKeyParameters").size()
                     : parameters.AsBytes().size();
    } catch (const EWireloCryptoError& e) {
        // A key without parameters (Ed25519) has no such element.
        if (e.Code() != TWireloCryptoErrorCode::seElementNotFound) throw;
    }
    return bytes;
}

void BundleCertificates(benchmark::State& state) {
    const PythonRun& python = Python();
    if (python.certificates.empty()) {
        state.SkipWithError(("no certificates: " + python.problem).c_str());
        return;
    }
    try {
        for (const TBytes& der : python.certificates) benchmark::DoNotOptimize(ReadPublicKey(der));
    } catch (const EWireloCryptoError& e) {
        state.SkipWithError((std::string("a bundle certificate does not load: ") + e.what()).c_str());
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (const TBytes& der : python.certificates) benchmark::DoNotOptimize(ReadPublicKey(der));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double ours = double(state.iterations() * python.certificates.size()) / elapsed.count();
    state.counters["certs/s"] = ours;
    state.SetItemsProcessed(int64_t(state.iterations() * python.certificates.size()));
    if (python.rate <= 0) {
        state.SetLabel("python3: " + python.problem);
        return;
    }
    quenvail::testsupport::ReportBesidePeer(state, ours, python.rate, "python certs/s", "python3-cryptography", kGoal,
                                            std::to_string(python.certificates.size()) + " certificates, ");
}

}  // namespace

BENCHMARK(BundleCertificates)->Unit(benchmark::kMillisecond);
