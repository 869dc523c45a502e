// The big-integer work that public-key operations spend their time on: RSA-2048 and
// RSA-4096 public operations (e = 65537), a 2048-bit power with a full-size exponent,
// and a product reduced by a prepared 256-bit prime.

#include "crypto/pk/Wirelo.Crypto.BigInteger.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace quenvail::crypto;

namespace {

// Setting the top bit makes the value exactly 8 * bytes bits wide, so bytes must be at least 1.
// Each call advances rng, so the order of calls decides which operands a fixed seed gives.
TBigInteger RandomValue(std::mt19937_64& rng, std::size_t bytes, bool odd) {
    TBytes b(bytes);
    for (auto& v : b) v = uint8_t(rng());
    b.front() |= 0x80;
    if (odd) b.back() |= 1;
    return TBigInteger::CreateFromBytes(b);
}

// The argument is the modulus width in bits: 2048 gives 256 bytes. The timed part includes the
// conversion back to bytes, as in RsaPublicOperation.
void PublicPower(benchmark::State& state) {
    std::mt19937_64 rng(1);
    const auto bytes = static_cast<std::size_t>(state.range(0) / 8);
    const TBigInteger modulus = RandomValue(rng, bytes, true);
    // Both numbers have their top bit set, so the signature can exceed the modulus until it is
    // reduced.
    const TBigInteger signature = RandomValue(rng, bytes, false).Modulo(modulus);
    const TBigInteger e = TBigInteger::CreateInt64(65537);
    for (auto _ : state) benchmark::DoNotOptimize(signature.ModPow(e, modulus).ToBytes(int32_t(bytes)));
    state.SetItemsProcessed(state.iterations());
}

void FullPower(benchmark::State& state) {
    std::mt19937_64 rng(2);
    const TBigInteger modulus = RandomValue(rng, 256, true);
    // One byte shorter than the modulus, so the base is below it without a reduction.
    const TBigInteger base = RandomValue(rng, 255, false);
    const TBigInteger e = RandomValue(rng, 256, false);
    for (auto _ : state) benchmark::DoNotOptimize(base.ModPow(e, modulus));
}

void FieldProduct(benchmark::State& state) {
    const TBigInteger p =
        TBigInteger::CreateFromText("FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF", 16);
    // Prepared before the loop, so this step is not part of the measured time.
    p.PrepareBarrett();
    std::mt19937_64 rng(3);
    const TBigInteger a = RandomValue(rng, 32, false).Modulo(p);
    const TBigInteger b = RandomValue(rng, 32, false).Modulo(p);
    for (auto _ : state) benchmark::DoNotOptimize(a.MultiplyMod(b, p));
}

}  // namespace

BENCHMARK(PublicPower)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullPower)->Unit(benchmark::kMillisecond);
BENCHMARK(FieldProduct)->Unit(benchmark::kNanosecond);

namespace {

// Inversion modulo the P-256 and P-521 primes, as affine conversions need it.
void FieldInverse(benchmark::State& state) {
    // An argument of 256 selects the P-256 prime; any other value selects 2^521 - 1.
    const TBigInteger p =
        state.range(0) == 256
            ? TBigInteger::CreateFromText("FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF", 16)
            : TBigInteger::CreateInt64(1).ShiftLeft(521).Subtract(TBigInteger::CreateInt64(1));
    std::mt19937_64 rng(4);
    // For 521 the division gives 65 bytes, a 520-bit value already below the prime; for 256 it
    // gives 32 bytes, which may need the reduction.
    const TBigInteger a = RandomValue(rng, std::size_t(state.range(0) / 8), true).Modulo(p);
    for (auto _ : state) benchmark::DoNotOptimize(a.ModInverse(p));
}

}  // namespace

BENCHMARK(FieldInverse)->Arg(256)->Arg(521)->Unit(benchmark::kMicrosecond);
