// Constant-time NIST curve operations per second: public-key derivation, ECDH and ECDSA
// signing on P-256, P-384 and P-521.

#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"

#include <benchmark/benchmark.h>

using namespace quenvail::crypto;

namespace {

// Times public-key derivation, ECDH and ECDSA signing with Google Benchmark. DenseRange runs each
// benchmark with the arguments 0, 1 and 2, which CurveOf casts to a curve without a range check.
// Keys, digest and peer point are made before the timing loop, so only the curve operation is
// measured, and the curve's name becomes the label of the run.
constexpr TWireloCryptoCurve CurveOf(int64_t index) { return TWireloCryptoCurve(uint8_t(index)); }
constexpr std::size_t LengthOf(TWireloCryptoCurve curve) {
    return curve == TWireloCryptoCurve::ecP256 ? 32 : curve == TWireloCryptoCurve::ecP384 ? 48 : 66;
}

// A fixed private key below n on every curve.
TBytes KeyFor(TWireloCryptoCurve curve, uint8_t seed) {
    TBytes key(LengthOf(curve));
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(seed + 37 * i);
    // A zero leading byte keeps the key below 2^(8 * (length - 1)): below 2^520 for the 66 bytes
    // of P-521, whose order is just under 2^521.
    key[0] = 0;
    return key;
}

const char* NameOf(TWireloCryptoCurve curve) {
    return curve == TWireloCryptoCurve::ecP256 ? "P-256" : curve == TWireloCryptoCurve::ecP384 ? "P-384" : "P-521";
}

void NistKeyDerivation(benchmark::State& state) {
    const TWireloCryptoCurve curve = CurveOf(state.range(0));
    const TBytes key = KeyFor(curve, 1);
    for (auto _ : state) benchmark::DoNotOptimize(NistPublicKey(curve, key));
    state.SetLabel(NameOf(curve));
}

void NistAgreement(benchmark::State& state) {
    const TWireloCryptoCurve curve = CurveOf(state.range(0));
    const TBytes key = KeyFor(curve, 2);
    // Derived once from another seed, so the loop doesn't time the peer's key derivation.
    const TBytes peer = NistPublicKey(curve, KeyFor(curve, 3));
    for (auto _ : state) benchmark::DoNotOptimize(NistEcdh(curve, key, peer));
    state.SetLabel(NameOf(curve));
}

void NistSigning(benchmark::State& state) {
    const TWireloCryptoCurve curve = CurveOf(state.range(0));
    const TBytes key = KeyFor(curve, 4), digest(LengthOf(curve), 0x5A);
    for (auto _ : state) benchmark::DoNotOptimize(NistEcdsaSign(curve, digest, key));
    state.SetLabel(NameOf(curve));
}

}  // namespace

BENCHMARK(NistKeyDerivation)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(NistAgreement)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(NistSigning)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
