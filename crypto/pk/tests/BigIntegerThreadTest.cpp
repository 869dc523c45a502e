// Eight threads reduce by one shared modulus that none of them has prepared before they
// start: they race to build its Barrett cache and then use it together; every product
// and power must match the answer computed on one thread by plain division.

#include "crypto/pk/Wirelo.Crypto.BigInteger.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quenvail::crypto {
namespace {

using testsupport::RandomBytes;

TEST(BigIntegerThreads, ShareOneModulusPreparedByWhicheverComesFirst) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 60;
    std::mt19937_64 rng(8128);
    TBytes modulusBytes = RandomBytes(rng, 256);
    modulusBytes.front() |= 0x80;
    modulusBytes.back() |= 1;
    const TBigInteger modulus = TBigInteger::CreateFromBytes(modulusBytes);

    // Operands and answers, worked out here by Multiply and Modulo, which leave the cache alone.
    struct Work {
        TBigInteger a, b, product, power;
    };
    std::vector<std::vector<Work>> work(kThreads);
    const TBigInteger exponent = TBigInteger::CreateInt64(65537);
    for (auto& list : work)
        for (int i = 0; i < kPerThread; ++i) {
            Work w;
            w.a = TBigInteger::CreateFromBytes(RandomBytes(rng, 255));
            w.b = TBigInteger::CreateFromBytes(RandomBytes(rng, 1 + rng() % 255));
            w.product = w.a.Multiply(w.b).Modulo(modulus);
            TBigInteger power = TBigInteger::CreateInt64(1);
            for (int bit = 16; bit >= 0; --bit) {  // 65537, square and multiply by division only
                power = power.Multiply(power).Modulo(modulus);
                if (bit == 16 || bit == 0) power = power.Multiply(w.a).Modulo(modulus);
            }
            w.power = std::move(power);
            list.push_back(std::move(w));
        }

    std::atomic<int> wrong{0};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            modulus.PrepareBarrett();
            for (const Work& w : work[t]) {
                if (!w.a.MultiplyMod(w.b, modulus).IsEqual(w.product)) ++wrong;
                if (!w.a.Multiply(w.b).BarrettReduce(modulus).IsEqual(w.product)) ++wrong;
            }
            for (int i = 0; i < 4; ++i)
                if (!work[t][i].a.ModPow(exponent, modulus).IsEqual(work[t][i].power)) ++wrong;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace quenvail::crypto
