// Random signed operands from zero and ±1 up to 8,192 bits (single limbs, values at and
// around limb boundaries, powers of two, runs of ones, limbs of extreme patterns that
// drive the division's correction steps) through every arithmetic operation, the
// comparisons, bit tests and conversions, checked against Python's integers in one
// interpreter run for the whole batch.

#include "crypto/pk/Wirelo.Crypto.BigInteger.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace quenvail::crypto {
namespace {

using testsupport::PythonOutputLines;
using testsupport::ToHex;

// An operand as sign and big-endian magnitude, so that its text for Python does not come
// from the code under test.
struct Operand {
    bool negative = false;
    TBytes magnitude;

    // Leading zero digits are cut. For an empty or all-zero magnitude find_first_not_of gives
    // npos, min turns that into the full length, and the empty rest is written as "0" without a
    // sign, even when negative is set.
    std::string Text() const {
        std::string hex = ToHex(magnitude);
        hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size()));
        if (hex.empty()) return "0";
        return (negative ? "-0x" : "0x") + hex;
    }
    TBigInteger Value() const {
        TBigInteger v = TBigInteger::CreateFromBytes(magnitude);
        if (negative) return v.Negate();
        return v;
    }
};

// All draws come from one generator, so adding, removing or reordering a draw changes every case
// made after it.
class OperandSource {
public:
    explicit OperandSource(uint64_t seed) : rng_(seed) {}

    uint64_t Next() { return rng_(); }
    // A number from 0 to n - 1. n must not be zero, as the remainder would be undefined; callers
    // guard computed widths with std::max(1, ...).
    uint64_t Below(uint64_t n) { return rng_() % n; }

    // Up to maxBits bits, of a randomly chosen shape.
    Operand Unsigned(int maxBits) {
        const int limbCount = (maxBits + 63) / 64;
        switch (Below(10)) {
            case 0:
                // An empty magnitude stands for zero.
                return {};
            case 1:
                return {false, {1}};
            case 2:
                return Random(1 + int(Below(64)));
            case 3: {  // 2^(64k) + j or 2^(64k) - 1 - j
                // For maxBits = 8192 there are 128 limbs, so k is 1 to 127 and the larger form,
                // 2^(64k) + j, takes at most 8,129 bits.
                const std::size_t k = 1 + Below(std::max(1, limbCount - 1));
                const uint8_t j = uint8_t(Below(4));
                if (Below(2) == 0) {
                    TBytes b(8 * k, 0xFF);
                    b.back() = uint8_t(0xFF - j);
                    return {false, b};
                }
                TBytes b(8 * k + 1, 0);
                b.front() = 1;
                b.back() = j;
                return {false, b};
            }
            case 4: {  // a power of two
                const int n = int(Below(uint64_t(maxBits)));
                // Bit n lies in the front byte of n / 8 + 1 bytes: n = 13 gives two bytes with
                // 0x20 in front, 0x2000 = 2^13.
                TBytes b(std::size_t(n / 8 + 1), 0);
                b.front() = uint8_t(1u << (n % 8));
                return {false, b};
            }
            case 5: {  // a run of ones
                const int n = 1 + int(Below(uint64_t(maxBits)));
                TBytes b(std::size_t((n + 7) / 8), 0xFF);
                // A partial front byte keeps only its low n % 8 bits: n = 13 gives 0x1F 0xFF,
                // thirteen ones. When n is a multiple of 8 the front byte stays 0xFF.
                if (n % 8 != 0) b.front() = uint8_t((1u << (n % 8)) - 1);
                return {false, b};
            }
            case 6: {  // limbs of extreme patterns
                static const uint64_t kPatterns[] = {0, 1, 2, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull,
                                                     0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFFull,
                                                     0x00000000FFFFFFFFull, 0xFFFFFFFF00000000ull};
                TBytes b;
                const std::size_t k = 1 + Below(std::size_t(limbCount));
                for (std::size_t i = 0; i < k; ++i) {
                    // About one limb in five is random, the others are patterns. The front limb
                    // may be zero, and so may the whole number, which is why BitCount, Text and
                    // NonZero cope with leading zero bytes.
                    const uint64_t limb = Below(5) == 0 ? Next() : kPatterns[Below(std::size(kPatterns))];
                    // Bytes go out from the highest down, and each limb takes exactly eight, so
                    // the patterns stay aligned to 64-bit boundaries in the finished number.
                    for (int s = 56; s >= 0; s -= 8) b.push_back(uint8_t(limb >> s));
                }
                return {false, b};
            }
            case 7: {  // a whole number of limbs, plus or minus one bit
                const int k = 1 + int(Below(uint64_t(limbCount)));
                // For k = 1 this asks for 63, 64 or 65 bits. The clamp matters at the last limb,
                // where 64 * k + 1 could pass maxBits.
                return Random(std::clamp(64 * k + int(Below(3)) - 1, 1, maxBits));
            }
            case 8:
                return Random(1 + int(Below(uint64_t(std::min(maxBits, 1024)))));
            default:
                return Random(1 + int(Below(uint64_t(maxBits))));
        }
    }
    Operand Signed(int maxBits) {
        Operand o = Unsigned(maxBits);
        o.negative = Below(2) == 0;
        return o;
    }
    // Exactly bits significant bits.
    Operand Random(int bits) {
        TBytes b(std::size_t((bits + 7) / 8));
        for (auto& v : b) v = uint8_t(Next());
        // bits must be at least 1, or there is no front byte to write. For bits = 13 there are two
        // bytes and top is 4: the mask 0x1F clears the three bits above, and 0x10 sets the highest
        // one, so the width is exact.
        const int top = (bits - 1) % 8;
        b.front() = uint8_t((b.front() & ((2u << top) - 1)) | (1u << top));
        return {false, b};
    }
    // Draws again until some byte is non-zero. all_of is true for an empty magnitude too, so that
    // form of zero is also rejected. Divisors and moduli come from here.
    Operand NonZero(int maxBits) {
        Operand o = Unsigned(maxBits);
        while (std::all_of(o.magnitude.begin(), o.magnitude.end(), [](uint8_t v) { return v == 0; }))
            o = Unsigned(maxBits);
        return o;
    }

private:
    std::mt19937_64 rng_;
};

// One question put to both sides. op selects the branch in the script and in Ours; operations that
// need no number leave n at 0, which is still sent so that the fields keep their places.
struct Case {
    std::string op;
    std::vector<Operand> operands;
    int64_t n = 0;  // shift count, bit index, factor, size or radix
};

// Significant bits without leading zero bytes. The byte is widened to a 32-bit int for clz, hence
// the 32: for 00 1F FF it is 8 * 1 + 32 - 27 = 13. Zero returns early because clz of 0 is
// undefined.
int BitCount(const Operand& o) {
    std::size_t i = 0;
    while (i < o.magnitude.size() && o.magnitude[i] == 0) ++i;
    if (i == o.magnitude.size()) return 0;
    return int(8 * (o.magnitude.size() - i - 1)) + 32 - __builtin_clz(o.magnitude[i]);
}

Operand Minus(const Operand& m, uint8_t d) {  // m − d for m ≥ d, on the bytes
    Operand r = m;
    int borrow = d;
    // Works from the last byte and stops once nothing is borrowed: 01 00 minus 1 stores 0xFF,
    // borrows 1 and ends as 00 FF.
    for (std::size_t i = r.magnitude.size(); i-- > 0 && borrow != 0;) {
        const int v = r.magnitude[i] - borrow;
        r.magnitude[i] = uint8_t(v);
        borrow = v < 0 ? 1 : 0;
    }
    return r;
}

std::vector<Case> MakeCases() {
    // The fixed seed lets a failing case be met again in the next run.
    OperandSource src(0x5eed2026u);
    std::vector<Case> cases;
    auto add = [&](const std::string& op, std::vector<Operand> operands, int64_t n = 0) {
        cases.push_back({op, std::move(operands), n});
    };
    const int kMax = 8192;
    for (const char* op : {"add", "sub", "mul"})
        for (int i = 0; i < 250; ++i) add(op, {src.Signed(kMax), src.Signed(kMax)});
    for (int i = 0; i < 100; ++i) add("neg", {src.Signed(kMax)});
    // The ends of the int64_t range are included since the magnitude of INT64_MIN doesn't fit in
    // an int64_t.
    static const int64_t kFactors[] = {0, 1, -1, INT64_MIN, INT64_MAX, 65537, -3};
    for (int i = 0; i < 150; ++i)
        add("muli", {src.Signed(kMax)}, i % 3 == 0 ? kFactors[src.Below(std::size(kFactors))] : int64_t(src.Next()));
    for (const char* op : {"div", "mod"})
        for (int i = 0; i < 300; ++i) {
            Operand a = src.Signed(kMax);
            // Even rounds size the divisor by the dividend, odd rounds draw it independently, so
            // that quotients of zero and of many limbs both occur. The floor of 1 covers a zero
            // dividend.
            Operand b = src.NonZero(i % 2 == 0 ? std::max(1, BitCount(a)) : kMax);
            b.negative = src.Below(2) == 0;
            add(op, {a, b});
        }
    for (int i = 0; i < 150; ++i) add("shl", {src.Unsigned(kMax)}, int64_t(src.Below(4) == 0 ? 64 * src.Below(5) : src.Below(300)));
    for (int i = 0; i < 200; ++i) {
        Operand a = src.Signed(kMax);
        // One shift in four is a whole number of limbs, 0 to 256 bits; the others run up to 69
        // bits past the top. Python rounds toward minus infinity, so -5 >> 1 must give -3 and a
        // negative number shifted out entirely gives -1.
        add("shr", {a}, int64_t(src.Below(4) == 0 ? 64 * src.Below(5) : src.Below(uint64_t(BitCount(a) + 70))));
    }
    for (int i = 0; i < 200; ++i) {
        Operand m = src.NonZero(2048);
        // One modulus in four keeps its drawn parity, so even moduli and operands without an
        // inverse occur as well.
        if (i % 4 != 0 && !m.magnitude.empty()) m.magnitude.back() |= 1;  // mostly odd moduli
        m.negative = i % 10 == 0;
        add("inv", {src.Signed(2100), m});
    }
    for (int i = 0; i < 300; ++i) {
        Operand m = src.NonZero(2048);
        m.negative = i % 12 == 0;
        // Up to 64 bits wider than the modulus, so that ModPow also meets bases it must reduce
        // first.
        Operand base = src.Unsigned(std::max(1, BitCount(m) + 64));
        // The base is |m| - 1: for m = 7, 6 * 6 = 36 leaves 1. A modulus of 1 subtracts nothing,
        // leaving base 1. Multiples of 15 also take the first exponent below, 65537, which is odd,
        // so the result is |m| - 1 again.
        if (i % 15 == 0) base = Minus({false, m.magnitude}, BitCount(m) > 1 ? 1 : 0);  // squares to 1 at once
        Operand e;
        switch (i % 5) {
            case 0: e = {false, {0x01, 0x00, 0x01}}; break;
            case 1: e = src.Unsigned(64); break;
            default: e = src.Unsigned(std::max(1, BitCount(m))); break;
        }
        add("pow", {base, e, m});
    }
    for (int i = 0; i < 300; ++i) {
        const Operand m = src.NonZero(2048);
        // An operand at least one bit shorter than the modulus is smaller than it: a 13-bit m is
        // at least 4,096, and 12 bits reach only 4,095.
        const int bits = std::max(1, BitCount(m) - 1);
        // Mostly reduced operands; now and then larger or negative ones.
        const bool reduced = i % 8 != 0;
        add("mulmod", {reduced ? src.Unsigned(bits) : src.Signed(kMax / 2), reduced ? src.Unsigned(bits) : src.Signed(kMax / 2), m});
    }
    for (int i = 0; i < 200; ++i) {
        Operand a = src.Signed(kMax);
        Operand b = src.Signed(kMax);
        // Independent draws of this size would seldom be equal, so a quarter of the pairs are made
        // equal and another quarter differ only in sign. For zero the latter must still compare as
        // equal.
        if (i % 4 == 0) b = a;
        if (i % 4 == 1) b = {!a.negative, a.magnitude};
        add("cmp", {a, b});
    }
    for (int i = 0; i < 200; ++i) {
        Operand a = src.Signed(kMax);
        // The index may lie up to 69 bits past the top. For a negative number the script expects
        // two's complement bits up to the width rounded up to 32, and 0 beyond: -1 has bits 0 to
        // 31 set and bit 32 clear.
        add("bit", {a}, int64_t(src.Below(uint64_t(BitCount(a) + 70))));
    }
    for (int i = 0; i < 100; ++i) add("bitlen", {src.Signed(kMax)});
    for (int i = 0; i < 200; ++i) {
        Operand a = src.Signed(kMax);
        if (i % 3 != 0) a.negative = false;
        const int64_t bytes = (BitCount(a) + 7) / 8;
        static const int64_t kSizes[] = {-1, 0, -2};
        // A size of -1 asks for the shortest form, while 0 and -2 must be refused. Other sizes run
        // from one byte too few to two spare: a 13-bit value needs 2 bytes and is tried with 1 to
        // 4, where 1 must give an error.
        add("bytes", {a}, i % 4 == 0 ? kSizes[src.Below(3)] : std::max<int64_t>(1, bytes + int64_t(src.Below(4)) - 1));
    }
    // i % 35 walks through every radix from 2 to 36.
    for (int i = 0; i < 300; ++i) add("str", {src.Signed(i % 3 == 0 ? kMax : 512)}, int64_t(2 + i % 35));
    for (int i = 0; i < 100; ++i) add("info", {src.Signed(i % 2 == 0 ? 64 : kMax)});
    return cases;
}

// Answers each input line with one output line, in the same order. Division truncates toward zero
// and the remainder is never negative: -7 by 2 gives -3 and 1. E1, E2, E4 and E6 must match the
// numeric error codes that Ours prints. text() splits the number into chunks of k digits, 14 for
// radix 16, and pads all but the first with zeros.
const char* const kScript = R"(
import sys
DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
def text(x, r=16):
    if x == 0:
        return "0"
    k = 1
    while r ** (k + 1) < 2 ** 60:
        k += 1
    p, v, chunks = r ** k, abs(x), []
    while v:
        v, c = divmod(v, p)
        chunks.append(c)
    out = []
    for i, c in enumerate(reversed(chunks)):
        t = ""
        while c:
            c, d = divmod(c, r)
            t = DIGITS[d] + t
        out.append(t.rjust(k, "0") if i else t)
    return ("-" if x < 0 else "") + "".join(out)
def answer(op, a, n):
    if op == "add": return text(a[0] + a[1])
    if op == "sub": return text(a[0] - a[1])
    if op == "mul": return text(a[0] * a[1])
    if op == "neg": return text(-a[0])
    if op == "muli": return text(a[0] * n)
    if op == "div":
        q = abs(a[0]) // abs(a[1])
        return text(q if (a[0] < 0) == (a[1] < 0) else -q)
    if op == "mod": return text(a[0] % abs(a[1]))
    if op == "shl": return text(a[0] << n)
    if op == "shr": return text(a[0] >> n)
    if op == "inv":
        try:
            return text(pow(a[0], -1, abs(a[1])))
        except ValueError:
            return "E4"
    if op == "pow":
        if a[0] < 0 or a[1] < 0: return "E6"
        return text(pow(a[0], a[1], abs(a[2])))
    if op == "mulmod": return text(a[0] * a[1] % abs(a[2]))
    if op == "cmp": return str((a[0] > a[1]) - (a[0] < a[1]))
    if op == "bit":
        x = a[0]
        width = (abs(x).bit_length() + 31) // 32 * 32
        return str((x >> n) & 1 if x >= 0 or n < width else 0)
    if op == "bitlen": return "E2" if a[0] < 0 else str(a[0].bit_length())
    if op == "bytes":
        x = a[0]
        if n == 0 or n < -1: return "E1"
        if x < 0: return "E2"
        need = max(1, (x.bit_length() + 7) // 8) if n == -1 else (x.bit_length() + 7) // 8
        if n != -1 and n < need: return "E1"
        return x.to_bytes(need if n == -1 else n, "big").hex()
    if op == "str": return text(a[0], n)
    if op == "info":
        x = a[0]
        return "%d %d %d %d %d" % (x < 0, x == 0, x & 1, x <= 0, x & 0xFFFFFFFF)
    return "?"
out = []
for line in sys.stdin:
    f = line.split()
    out.append(answer(f[0], [int(v, 16) for v in f[2:]], int(f[1])))
sys.stdout.write("\n".join(out) + "\n")
)";

std::vector<std::string> AskPython(const std::vector<Case>& cases) {
    std::string input;
    for (const Case& c : cases) {
        // A line reads as operation, decimal n, then operands in signed hex, such as "shr 64
        // -0x1f". The script splits at blanks, so no field may be empty or hold one.
        input += c.op + " " + std::to_string(c.n);
        for (const Operand& o : c.operands) input += " " + o.Text();
        input += "\n";
    }
    return PythonOutputLines(kScript, input);
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Text and bytes from the code under test in the form the script writes.
std::string Ours(const Case& c) {
    std::vector<TBigInteger> v;
    for (const Operand& o : c.operands) v.push_back(o.Value());
    // Bound only after the vector is complete, since a later push_back could move the elements.
    const TBigInteger& a = v[0];
    // Shift counts, bit indexes, sizes and radixes fit in 32 bits. The factor of muli doesn't, so
    // that branch passes c.n itself.
    const auto n32 = static_cast<int32_t>(c.n);
    try {
        if (c.op == "add") return a.Add(v[1]).ToString(16);
        if (c.op == "sub") return a.Subtract(v[1]).ToString(16);
        if (c.op == "mul") return a.Multiply(v[1]).ToString(16);
        if (c.op == "neg") return a.Negate().ToString(16);
        if (c.op == "muli") return a.MultiplyInt(c.n).ToString(16);
        if (c.op == "div") return a.Divide(v[1]).ToString(16);
        if (c.op == "mod") return a.Modulo(v[1]).ToString(16);
        if (c.op == "shl") return a.ShiftLeft(n32).ToString(16);
        if (c.op == "shr") return a.ShiftRight(n32).ToString(16);
        if (c.op == "inv") return a.ModInverse(v[1]).ToString(16);
        if (c.op == "pow") {
            const std::string before = v[2].ToString(16);
            const std::string result = a.ModPow(v[1], v[2]).ToString(16);
            // the modulus keeps its value (and its new cache)
            return v[2].ToString(16) == before ? result : "modulus changed";
        }
        if (c.op == "mulmod") {
            v[2].PrepareBarrett();
            return a.MultiplyMod(v[1], v[2]).ToString(16);
        }
        if (c.op == "cmp") {
            const bool eq = a.IsEqual(v[1]), gt = a.IsGreater(v[1]), lt = a.IsLess(v[1]), ge = a.IsGreaterOrEqual(v[1]);
            // Exactly one of equal, greater and less must hold, >= must agree with them, and
            // swapping the operands must mirror the answer. The text returned otherwise matches
            // none of the script's answers, so the case fails.
            if (int(eq) + int(gt) + int(lt) != 1 || ge != (eq || gt) || v[1].IsEqual(a) != eq || v[1].IsLess(a) != gt)
                return "inconsistent";
            return eq ? "0" : gt ? "1" : "-1";
        }
        if (c.op == "bit") return std::to_string(a.TestBit(n32));
        if (c.op == "bitlen") return std::to_string(a.BitLength());
        if (c.op == "bytes") return ToHex(a.ToBytes(n32));
        if (c.op == "str") {
            const std::string s = a.ToString(n32);
            // back again: as written, and in lower case between blanks
            if (!TBigInteger::CreateFromText(s, n32).IsEqual(a)) return s + " (no round trip)";
            if (!TBigInteger::CreateFromText(" \t" + Lower(s) + "\r\n", n32).IsEqual(a)) return s + " (no lower-case round trip)";
            return s;
        }
        if (c.op == "info")
            return std::to_string(int(a.IsNegative())) + " " + std::to_string(int(a.IsZero())) + " " +
                   std::to_string(int(a.IsOdd())) + " " + std::to_string(int(a.IsNotPositive())) + " " +
                   std::to_string(a.LowLimb());
    } catch (const EWireloCryptoError& e) {
        return "E" + std::to_string(int(e.Code()));
    } catch (const rtl::EDivByZero&) {
        // Divisors and moduli are never zero here, so this letter can't equal the hex answer
        // expected and shows up as a failure.
        return "Z";
    }
    // A new operation needs a branch both here and in the script, as each side answers "?" to a
    // name it doesn't know.
    return "?";
}

TEST(BigIntegerDifferential, AgreesWithPythonIntegers) {
    const std::vector<Case> cases = MakeCases();
    const std::vector<std::string> expected = AskPython(cases);
    // Answers are matched to cases by index alone, so a missing or extra line must end the test
    // before the loop reads expected.
    ASSERT_EQ(expected.size(), cases.size());
    int failures = 0;
    // Stops after ten mismatches, because one operand can print as about 2,000 hex digits.
    for (std::size_t i = 0; i < cases.size() && failures < 10; ++i) {
        const std::string ours = Ours(cases[i]);
        if (ours == expected[i]) continue;
        ++failures;
        std::string operands;
        for (const Operand& o : cases[i].operands) operands += " " + o.Text();
        ADD_FAILURE() << "case " << i << ": " << cases[i].op << " n=" << cases[i].n << operands << "\n ours:     " << ours
                      << "\n expected: " << expected[i];
    }
}

}  // namespace
}  // namespace quenvail::crypto
