// Public-key operations through the facade, each beside the same operation of the
// openssl command-line tool: its "speed" run happens once, before the first of these
// benchmarks, and its operations per second are read from the summary lines. Counters:
// our operations per second, openssl's, the ratio (ours / openssl) and the goal for that
// ratio where there is one. An operation whose setup fails is reported with its error.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/Wirelo.Crypto.Functions.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

using namespace quenvail::crypto;
using quenvail::testsupport::ExecResult;
using quenvail::testsupport::RunProcess;

namespace {

// ---- openssl's figures -------------------------------------------------------------

const std::vector<std::string> OpensslCommand = {"openssl", "speed",     "-seconds",  "1",        "ecdhx25519",
                                                 "ecdhp256", "ecdhp384", "ecdsap256", "ecdsap384", "rsa2048"};

// Operations per second by summary line: "rsa 2048" (sign/s, verify/s), "ecdsa nistp256"
// (sign/s, verify/s), "ecdh X25519" (op/s) and so on.
struct OpensslFigures {
    std::map<std::string, std::vector<double>> rates;
    std::string problem;  // why there are no figures, when there are none
};

bool ParseNumber(const std::string& token, double& value) {
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    return !token.empty() && end == token.c_str() + token.size();
}

// A summary line is "rsa 2048 bits <times...> <rates...>" or
// "<bits> bits ecdsa|ecdh (<curve>) <times...> <rates...>"; times end in "s", rates are
// plain numbers in the order of the header line above them (sign before verify).
void ParseSummaryLine(const std::string& line, OpensslFigures& figures) {
    std::istringstream in(line);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    std::string key;
    std::size_t first = 0;
    if (tokens.size() > 3 && tokens[0] == "rsa" && tokens[2] == "bits") {
        key = "rsa " + tokens[1];
        first = 3;
    } else if (tokens.size() > 4 && tokens[1] == "bits" && (tokens[2] == "ecdsa" || tokens[2] == "ecdh") &&
               tokens[3].size() > 2 && tokens[3].front() == '(' && tokens[3].back() == ')') {
        key = tokens[2] + " " + tokens[3].substr(1, tokens[3].size() - 2);
        first = 4;
    } else {
        return;
    }
    std::vector<double> rates;
    for (std::size_t i = first; i < tokens.size(); ++i) {
        double value = 0;
        if (ParseNumber(tokens[i], value)) rates.push_back(value);
    }
    if (!rates.empty()) figures.rates[key] = rates;
}

OpensslFigures RunOpensslSpeed() {
    OpensslFigures figures;
    // About nine seconds of measuring; the limit only guards against a hung tool.
    const ExecResult result = RunProcess(OpensslCommand, std::chrono::seconds(120));
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) ParseSummaryLine(line, figures);
    if (figures.rates.empty())
        figures.problem = "openssl speed gave no summary lines: " + result.Describe();
    // What was read, so that a change in openssl's output shows at once.
    std::fprintf(stderr, "openssl speed:");
    for (const auto& [key, rates] : figures.rates) {
        std::fprintf(stderr, " [%s:", key.c_str());
        for (double rate : rates) std::fprintf(stderr, " %.1f", rate);
        std::fprintf(stderr, "]");
    }
    std::fprintf(stderr, "%s%s\n", figures.problem.empty() ? "" : " ", figures.problem.c_str());
    return figures;
}

const OpensslFigures& Openssl() {
    static const OpensslFigures figures = RunOpensslSpeed();
    return figures;
}

// ---- the measurement ---------------------------------------------------------------

// Which openssl figure an operation is compared with (none when key is null), and the
// ratio it should reach (0: no goal).
struct Peer {
    const char* key;
    std::size_t column;  // 0: sign or op, 1: verify
    double goal;
};

using Operation = std::function<void()>;

// setup makes the keys and signatures and returns the operation to time; it runs once
// before the loop, as does the operation, so that a failing one is reported up front.
void PublicKey(benchmark::State& state, const Peer& peer, const std::function<Operation()>& setup) {
    if (peer.key != nullptr) (void)Openssl();  // openssl runs before any timing starts
    Operation operation;
    try {
        operation = setup();
        operation();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) operation();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double ours = double(state.iterations()) / elapsed.count();
    state.counters["ops/s"] = ours;
    if (peer.key == nullptr) return;

    std::ostringstream label;
    const OpensslFigures& figures = Openssl();
    const auto found = figures.rates.find(peer.key);
    if (found == figures.rates.end() || found->second.size() <= peer.column) {
        label << "openssl " << peer.key << ": "
              << (figures.problem.empty() ? "no figure in its output" : figures.problem);
        state.SetLabel(label.str());
        return;
    }
    quenvail::testsupport::ReportBesidePeer(state, ours, found->second[peer.column], "openssl ops/s", "openssl",
                                            peer.goal);
}

// ---- the operations ----------------------------------------------------------------

// A 2048-bit RSA key (e = 65537) and its PKCS#1 v1.5 SHA-256 signature of SignedMessage,
// made once with the openssl tool.
constexpr const char* SignedMessage = "Quenvail public-key benchmark";
constexpr const char* RsaModulusHex =
    "8f7400086ea0f01c89ebbb407a76a454d615c63bb8fc16432deca99b554a5c7fd79773e33508d451c151b4d9050f948e"
    "841d4bbd362d2d4411998952c1e4faa9956d28a002cb06fbd2d0237ab78a19082f02f190db6119382bb1469c6aa24db9"
    "d6991da66257f6f57b4cc056e9b1d662593af97af25aa476761c6142ff5294876d01e25ae5a09ddf8165c3b47002d5b2"
    "3afbdd168670d8fa65f6fcd8e07965dd7e43935b6c741bd2054266c70dcf21203329ba7dd9ea07442ca574582d34c5ab"
    "5d60eff21885e9389ac18031ece1e89b8228b7419233701458918a84b1bf0a0a9f136264eda87718d22c07b4bf6a6fd2"
    "acde9cccc491c0652d0d1c458cd5bd9d";
constexpr const char* RsaSignatureHex =
    "3ca77983d2b2d7f1680d9da410d1736d6b4337e00b071dbd1b67ac789b8565629f89a2e7443bab06e1dcabb17e6e56d8"
    "095e33381b7ff62d5163f8af3688eec4c609ba0f5b3986634731d179223e05eeca0f02e924b6821250d10eb999427c8f"
    "f569ed5291f2c0a636cf26d4bf272a3227084444f948d686b91ffd6bbbf553c9c204eca95a4f050aa5c8b0a733e1587d"
    "270e45441ac624f5672473448d44772c48b00357832e9d3f062c63ea199944e2dd37497f3e9550d4e0f082891540e375"
    "cf46022c2fae408283e65c22203874d5f4bd9eb72b7d6c16210f2e8194c65022c09bbe67d3dc92441d156b7ecd479b76"
    "11663daa13f6e800f586ff5538ef4d1c";

TBytes MessageDigest(TWireloCryptoHashAlgorithm hash) {
    const std::string message = SignedMessage;
    return ComputeHash(hash, TBytes(message.begin(), message.end()));
}

std::size_t ElementSize(TWireloCryptoCurve curve) { return curve == TWireloCryptoCurve::ecP256 ? 32 : 48; }

// A check at setup whose failure would make the figures meaningless.
void Require(bool ok, const char* what) {
    if (!ok) throw std::logic_error(std::string(what) + " of a good signature answered false");
}

Operation X25519Agreement() {
    TBytes privateKey(32, 0x5A);
    TBytes peer = X25519PublicKey(TBytes(32, 0xA5));
    return [privateKey, peer] { benchmark::DoNotOptimize(X25519SharedSecret(privateKey, peer)); };
}

Operation EcdhAgreement(TWireloCryptoCurve curve) {
    TBytes privateKey(ElementSize(curve), 0x5A);
    TBytes peer = EcPublicKey(curve, TBytes(ElementSize(curve), 0x3C));
    return [curve, privateKey, peer] { benchmark::DoNotOptimize(EcdhSharedSecret(curve, privateKey, peer)); };
}

Operation EcdsaVerification(TWireloCryptoCurve curve) {
    const TBytes privateKey(ElementSize(curve), 0x5A);
    TBytes point = EcPublicKey(curve, privateKey);
    TBytes digest = MessageDigest(curve == TWireloCryptoCurve::ecP256 ? TWireloCryptoHashAlgorithm::haSHA256
                                                                       : TWireloCryptoHashAlgorithm::haSHA384);
    TBytes signature = NistEcdsaSign(curve, digest, privateKey);
    Require(EcdsaVerify(curve, digest, signature, point), "ECDSA verification");
    return [curve, digest, signature, point] {
        benchmark::DoNotOptimize(EcdsaVerify(curve, digest, signature, point));
    };
}

Operation RsaVerification() {
    TBytes digest = MessageDigest(TWireloCryptoHashAlgorithm::haSHA256);
    TBytes signature = HexToBytes(RsaSignatureHex), modulus = HexToBytes(RsaModulusHex), exponent = {1, 0, 1};
    const auto verify = [digest, signature, modulus, exponent] {
        return RsaVerify(TWireloCryptoHashAlgorithm::haSHA256, TWireloCryptoRsaPadding::rpPkcs1v15, digest, signature,
                         modulus, exponent, -1);
    };
    Require(verify(), "RSA verification");
    return [verify] { benchmark::DoNotOptimize(verify()); };
}

// A 2048-bit secret exponent modulo the (odd) 2048-bit RSA modulus.
Operation SecretModPow() {
    TBytes base = HexToBytes(RsaSignatureHex), modulus = HexToBytes(RsaModulusHex), exponent(256, 0xA5);
    return [base, exponent, modulus] { benchmark::DoNotOptimize(ModPowSecret(base, exponent, modulus)); };
}

constexpr TWireloCryptoCurve ecP256 = TWireloCryptoCurve::ecP256;
constexpr TWireloCryptoCurve ecP384 = TWireloCryptoCurve::ecP384;

}  // namespace

BENCHMARK_CAPTURE(PublicKey, X25519SharedSecret, Peer{"ecdh X25519", 0, 0.3}, X25519Agreement)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PublicKey, EcdhP256, Peer{"ecdh nistp256", 0, 0}, [] { return EcdhAgreement(ecP256); })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PublicKey, EcdhP384, Peer{"ecdh nistp384", 0, 0.2}, [] { return EcdhAgreement(ecP384); })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PublicKey, EcdsaVerifyP256, Peer{"ecdsa nistp256", 1, 0.25}, [] { return EcdsaVerification(ecP256); })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PublicKey, EcdsaVerifyP384, Peer{"ecdsa nistp384", 1, 0.5},
                  [] { return EcdsaVerification(ecP384); })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PublicKey, RsaVerify2048, Peer{"rsa 2048", 1, 0.1}, RsaVerification)->Unit(benchmark::kMicrosecond);
// No openssl peer: its time alone.
BENCHMARK_CAPTURE(PublicKey, ModPowSecret2048, Peer{nullptr, 0, 0}, SecretModPow)->Unit(benchmark::kMillisecond);
