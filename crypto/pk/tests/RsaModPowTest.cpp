// The two modular powers of the facade against Python's pow() (one interpreter run for
// every case): RsaPublicOperation on any positive modulus, bases above the modulus and
// exponent 0 included, and ModPowSecret on odd moduli of 1 to 256 bytes, with leading
// zero bytes and exponents as wide as the modulus's limbs. Then their argument errors
// and the Montgomery pieces that the exponentiation is built from.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/pk/Wirelo.Crypto.MontgomeryModPow.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quenvail::crypto {
namespace {

using testsupport::CryptoErrorOf;
using testsupport::PythonOutputLines;
using testsupport::ToHex;

struct TCase {
    bool secret;  // ModPowSecret, else RsaPublicOperation
    TBytes base, exponent, modulus;
};

std::vector<TCase> MakeModPowCases() {
    std::mt19937_64 rng(20261213);
    auto bytes = [&](std::size_t n) {
        TBytes b(n);
        for (auto& v : b) v = uint8_t(rng());
        return b;
    };
    std::vector<TCase> cases = {
        {true, {0x02}, {0x05}, {0x17}},                  // 2^5 mod 23
        {true, {}, {0x00}, {0x01}},                      // modulus 1: everything is 0
        {true, {0x00}, {0x00, 0x00}, {0x00, 0xF1}},      // 0^0 = 1, a leading zero on the modulus
        {true, {0xF0}, {0x02}, {0xF1}},                  // (n - 1)^2 = 1
        {false, {0x07}, {0x00}, {0x00, 0x00, 0x0C}},     // exponent 0, even modulus
        {false, {0xFF, 0xFF}, {0x03}, {0x01}},           // modulus 1
        {false, bytes(40), {0x01, 0x00, 0x01}, {0x00, 0x00, 0xC5}},  // base far above the modulus
    };
    for (int i = 0; i < 36; ++i) {
        TCase c;
        c.secret = i % 2 == 0;
        const std::size_t size = i < 2 ? 256 : 1 + rng() % 96;
        c.modulus = bytes(size);
        if (rng() % 4 == 0) c.modulus[0] = 0;  // leading zero bytes still count toward the width
        c.modulus.back() |= 1;
        if (c.secret) {
            // Below the modulus: fewer significant bytes than it has.
            c.base = bytes(rng() % 3 == 0 ? 1 : size);
            std::size_t significant = size;
            for (std::size_t k = 0; c.modulus[k] == 0; ++k) --significant;
            for (std::size_t k = 0; k + significant <= c.base.size(); ++k) c.base[k] = 0;
            // Up to the full limb width of the modulus.
            c.exponent = bytes(1 + rng() % (4 * ((size + 3) / 4)));
        } else {
            if (rng() % 3 == 0) c.modulus.back() &= 0xFE;  // any positive modulus
            c.base = bytes(rng() % (size + 4));
            c.exponent = bytes(1 + rng() % 8);
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

std::string HexOrDash(const TBytes& b) { return b.empty() ? "-" : ToHex(b); }

std::vector<std::string> AskPythonModPow(const std::vector<TCase>& cases) {
    std::string input;
    for (const TCase& c : cases)
        input += HexOrDash(c.base) + " " + HexOrDash(c.exponent) + " " + HexOrDash(c.modulus) + "\n";
    return PythonOutputLines(R"(
import sys
def b(s): return b"" if s == "-" else bytes.fromhex(s)
for line in sys.stdin:
    base, exp, mod = (b(f) for f in line.split())
    n = int.from_bytes(mod, "big")
    r = pow(int.from_bytes(base, "big"), int.from_bytes(exp, "big"), n)
    print(r.to_bytes(len(mod), "big").hex())
)",
                             input);
}

bool BaseBelowModulus(const TBytes& base, const TBytes& modulus) {
    const std::size_t width = std::max(base.size(), modulus.size());
    TBytes a(width - base.size(), 0), m(width - modulus.size(), 0);
    a.insert(a.end(), base.begin(), base.end());
    m.insert(m.end(), modulus.begin(), modulus.end());
    return a < m;
}

TEST(RsaModPow, BothPowersAgreeWithPython) {
    const std::vector<TCase> cases = MakeModPowCases();
    const std::vector<std::string> expected = AskPythonModPow(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ", modulus of " + std::to_string(c.modulus.size()) + " bytes");
        if (c.secret) {
            ASSERT_TRUE(BaseBelowModulus(c.base, c.modulus)) << "the case generator made a base too large";
            EXPECT_EQ(ToHex(ModPowSecret(c.base, c.exponent, c.modulus)), expected[i]);
        }
        // The public operation takes every case, the secret ones included.
        EXPECT_EQ(ToHex(RsaPublicOperation(c.base, c.exponent, c.modulus)), expected[i]);
    }
}

// Argument faults carry the internal-error code with their own message.
std::string ErrorOf(const std::function<void()>& call) {
    const auto [message, code] = CryptoErrorOf(call);
    EXPECT_EQ(code, TWireloCryptoErrorCode::seInternalError) << message;
    return message.empty() ? "no error" : message;
}

TEST(RsaModPow, ArgumentErrors) {
    const TBytes n23 = {0x17};
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    const std::vector<Case> cases = {
        {[&] { (void)ModPowSecret({0x02}, {}, n23); }, "Secret exponent must not be empty"},
        {[&] { (void)ModPowSecret({}, {0x05}, {}); }, "Modulus must not be empty"},
        {[&] { (void)ModPowSecret({0x02}, {0x05}, {0x16}); }, "Modulus must be odd"},
        {[&] { (void)ModPowSecret({0xFF}, {0x05}, {0x01, 0x00}); }, "Modulus must be odd"},
        {[&] { (void)ModPowSecret(n23, {0x05}, n23); }, "Base must be smaller than the modulus"},
        {[&] { (void)ModPowSecret({0x01, 0x00}, {0x05}, n23); }, "Base must be smaller than the modulus"},
        // Width is counted in limbs: a 3-byte modulus takes inputs of up to 4 bytes.
        {[&] { (void)ModPowSecret({0x02}, {1, 2, 3, 4, 5}, {0x01, 0x00, 0x01}); }, "Integer is wider than the modulus"},
        {[&] { (void)ModPowSecret({0, 0, 0, 0, 2}, {0x05}, {0x01, 0x00, 0x01}); }, "Integer is wider than the modulus"},
        {[&] { (void)RsaPublicOperation({0x02}, {}, n23); }, "Exponent and modulus must not be empty"},
        {[&] { (void)RsaPublicOperation({0x02}, {0x03}, {}); }, "Exponent and modulus must not be empty"},
        {[&] { (void)RsaPublicOperation({0x02}, {0x03}, {0x00, 0x00}); }, "Modulus must be positive"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(ErrorOf(cases[i].call), cases[i].message) << "case " << i;

    EXPECT_EQ(ModPowSecret({0x02}, {0x05}, n23), TBytes({0x09}));
    // Inputs exactly as wide as the modulus's limbs are taken.
    EXPECT_EQ(ModPowSecret({0, 0, 0, 2}, {0, 0, 0, 5}, {0x00, 0x00, 0x17}), TBytes({0x00, 0x00, 0x09}));
}

TEST(RsaModPow, MontgomeryPieces) {
    // n' · n ≡ -1 (mod 2^32) for odd lowest limbs across the range.
    for (uint32_t low : {1u, 3u, 0x17u, 0x10001u, 0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu, 0xDEADBEEFu})
        EXPECT_EQ(uint32_t(MontgomeryNPrime(low) * low), 0xFFFFFFFFu) << std::hex << low;

    // Two limbs: n = 2^64 - 59 (prime), R = 2^64 ≡ 59, so a·b·R⁻¹ for a = b = R mod n is R mod n.
    const TLongWordArr n = {0xFFFFFFC5u, 0xFFFFFFFFu};
    const uint32_t nPrime = MontgomeryNPrime(n[0]);
    const TLongWordArr rModN = {59, 0};
    EXPECT_EQ(MontgomeryProduct(rModN, rModN, n, nPrime), rModN);
    // (n - 1)² ≡ 1, so (n-1)·(n-1)·R⁻¹ = R⁻¹, and R⁻¹·R²·R⁻¹ = 1: operands near the top
    // of the range, where the final subtraction is taken.
    const TLongWordArr minusOne = {0xFFFFFFC4u, 0xFFFFFFFFu};
    const TLongWordArr rInverse = MontgomeryProduct(minusOne, minusOne, n, nPrime);
    const TLongWordArr rSquared = {59 * 59, 0};
    EXPECT_EQ(MontgomeryProduct(rInverse, rSquared, n, nPrime), TLongWordArr({1, 0}));

    struct Sizes {
        TLongWordArr a, b, n;
    };
    for (const Sizes& c : {Sizes{{1}, {1, 0}, {3, 0}}, Sizes{{1, 0}, {1}, {3, 0}}, Sizes{{1}, {1}, {3, 0}}, Sizes{}})
        EXPECT_EQ(ErrorOf([&] { (void)MontgomeryProduct(c.a, c.b, c.n, 1); }), "Invalid Montgomery operand size");
}

}  // namespace
}  // namespace quenvail::crypto
