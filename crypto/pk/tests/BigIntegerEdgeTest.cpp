// The edges of TBigInteger in one table: text and byte conversions with their error
// codes, signs of quotients and remainders, flooring shifts of negative values, zero
// divisors, values without an inverse, the refusals of the modular power, unprepared
// moduli and reductions that need the modulus subtracted twice. Then the value
// semantics: copies, assignment, moves and in-place changes of a prepared modulus.

#include "crypto/pk/Wirelo.Crypto.BigInteger.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace quenvail::crypto {
namespace {

using testsupport::Hex;
using testsupport::ToHex;

// Operands are signed unless a row says otherwise: CreateInt64(-1) is -1, while the row that
// passes true as the second argument reads the same 64 bits as 18446744073709551615.
TBigInteger I(int64_t v) { return TBigInteger::CreateInt64(v); }
// Text is hexadecimal unless a radix is given, so T("10000000000000000") is 2^64, and rows with
// decimal text have to pass 10.
TBigInteger T(const char* text, int32_t radix = 16) { return TBigInteger::CreateFromText(text, radix); }
// Takes the modulus by value and hands it back prepared. The return moves the parameter, and a
// move carries the Barrett cache along; going through CreateCopy or Assign would lose it, and
// MultiplyMod by the result would then fail with E1.
TBigInteger Prepared(TBigInteger m) {
    m.PrepareBarrett();
    return m;
}

// Decimal text of the value, or the failure: "E<code>" for a crypto error, "Z" for a
// division by zero.
std::string Outcome(const std::function<std::string()>& run) {
    // The callback creates its operands inside this try as well, so a failure in CreateFromText is
    // reported in the same way as one in Divide. An exception of another type leaves this function
    // and fails the calling test.
    try {
        return run();
    } catch (const EWireloCryptoError& e) {
        // The number is the numeric value of the error code enum, so renumbering the enum changes
        // the text that the failing rows must expect.
        return "E" + std::to_string(int(e.Code()));
    } catch (const rtl::EDivByZero&) {
        return "Z";
    }
}

// A case holds a callback and not a finished value, because building or printing the value may be
// the very step that throws. The expected text is compared with the whole result of Outcome.
struct Row {
    const char* what;
    std::function<std::string()> run;
    const char* expected;
};

// Turns a maker of a value into a callback that prints it in decimal, whatever radix its operands
// were written in. The maker is copied into the callback, and nothing is computed until that
// callback runs.
std::function<std::string()> V(std::function<TBigInteger()> make) {
    return [make] { return make().ToString(); };
}

// Codes: E1 invalid arguments, E2 negative underflow, E4 no inverse, E5 radix, E6 negative
// exponent or base.
const std::vector<Row>& Rows() {
    // Building the table runs none of the callbacks, so rows that throw cannot disturb its set-up.
    // Divide cuts toward zero while Modulo gives a result from 0 to below |modulus|, so for
    // negative dividends the two do not fit together: -7 div 2 is -3 and -7 mod 2 is 1, yet -3 * 2
    // + 1 is -5. ShiftRight rounds down: -3 >> 1 is -2, where cutting would give -1. For the same
    // reason -(2^128 - 1) >> 64 becomes -2^64, one bit longer than the 64 bits that the shift
    // leaves.
    static const std::vector<Row> rows = {
        // text to value
        {"ff in radix 16", V([] { return T("ff"); }), "255"},
        {"-0010 between blanks", V([] { return T(" \t-0010\r\n", 10); }), "-10"},
        {"zZ in radix 36", V([] { return T("zZ", 36); }), "1295"},
        {"zero", V([] { return T("0", 10); }), "0"},
        {"zeros", V([] { return T("000", 10); }), "0"},
        {"-0", V([] { return T("-0", 10); }), "E2"},
        {"-000", V([] { return T("-000", 10); }), "E2"},
        {"+5", V([] { return T("+5", 10); }), "E1"},
        {"12Z in radix 16", V([] { return T("12Z"); }), "E1"},
        {"8 in radix 8", V([] { return T("8", 8); }), "E1"},
        {"7 in radix 8", V([] { return T("7", 8); }), "7"},
        {"empty text", V([] { return T("", 10); }), "E1"},
        {"blanks only", V([] { return T(" \t ", 10); }), "E1"},
        {"- alone", V([] { return T("-", 10); }), "E1"},
        {"- between blanks", V([] { return T("  - ", 10); }), "E1"},
        {"--5", V([] { return T("--5", 10); }), "E1"},
        {"inner blank", V([] { return T("1 2", 10); }), "E1"},
        {"non-ASCII digit", V([] { return T("1\xC3\xA9", 36); }), "E1"},
        {"radix 1", V([] { return T("1", 1); }), "E5"},
        {"radix 37", V([] { return T("1", 37); }), "E5"},
        {"radix checked before the text", V([] { return T("", 0); }), "E5"},
        // value to text
        {"ToString of zero", [] { return TBigInteger().ToString(); }, "0"},
        {"ToString of -255 in radix 16", [] { return I(-255).ToString(16); }, "-FF"},
        {"ToString of 35 in radix 36", [] { return I(35).ToString(36); }, "Z"},
        {"ToString radix 1", [] { return I(5).ToString(1); }, "E5"},
        {"ToString radix 37", [] { return I(5).ToString(37); }, "E5"},
        {"CreateInt64 of -2^63", V([] { return I(INT64_MIN); }), "-9223372036854775808"},
        {"CreateInt64 of -1 as unsigned", V([] { return TBigInteger::CreateInt64(-1, true); }), "18446744073709551615"},
        // bytes to value
        {"80 00 00 00 is not negative", V([] { return TBigInteger::CreateFromBytes(Hex("80000000")); }), "2147483648"},
        {"leading zero bytes", V([] { return TBigInteger::CreateFromBytes(Hex("000001")); }), "1"},
        {"no bytes", V([] { return TBigInteger::CreateFromBytes(TBytes{}); }), "0"},
        {"empty range", V([] { return TBigInteger::CreateFromBytes(Hex("01020304"), 4, 0); }), "0"},
        {"middle range", V([] { return TBigInteger::CreateFromBytes(Hex("01020304"), 1, 2); }), "515"},
        {"negative offset", V([] { return TBigInteger::CreateFromBytes(Hex("01020304"), -1, 1); }), "E1"},
        {"negative count", V([] { return TBigInteger::CreateFromBytes(Hex("01020304"), 0, -1); }), "E1"},
        {"offset past the end", V([] { return TBigInteger::CreateFromBytes(Hex("01020304"), 5, 0); }), "E1"},
        {"range past the end", V([] { return TBigInteger::CreateFromBytes(Hex("01020304"), 2, 3); }), "E1"},
        {"null data with a count", V([] { return TBigInteger::CreateFromBytes(nullptr, 1); }), "E1"},
        // value to bytes
        {"ToBytes(-1) of zero", [] { return ToHex(TBigInteger().ToBytes(-1)); }, "00"},
        {"ToBytes(3) of zero", [] { return ToHex(I(0).ToBytes(3)); }, "000000"},
        {"ToBytes(4) of 0x0102", [] { return ToHex(I(0x0102).ToBytes(4)); }, "00000102"},
        {"ToBytes(-1) of 2^64", [] { return ToHex(T("10000000000000000").ToBytes()); }, "010000000000000000"},
        {"ToBytes(1) of 0x0102", [] { return ToHex(I(0x0102).ToBytes(1)); }, "E1"},
        {"ToBytes(0)", [] { return ToHex(I(1).ToBytes(0)); }, "E1"},
        {"ToBytes(-2)", [] { return ToHex(I(1).ToBytes(-2)); }, "E1"},
        {"ToBytes of a negative value", [] { return ToHex(I(-1).ToBytes(4)); }, "E2"},
        {"size checked before the sign", [] { return ToHex(I(-1).ToBytes(0)); }, "E1"},
        // division
        {"-7 div 2", V([] { return I(-7).Divide(I(2)); }), "-3"},
        {"7 div -2", V([] { return I(7).Divide(I(-2)); }), "-3"},
        {"-8 div -2", V([] { return I(-8).Divide(I(-2)); }), "4"},
        {"3 div 5", V([] { return I(3).Divide(I(5)); }), "0"},
        {"-3 div 5 has no sign", V([] { return I(-3).Divide(I(5)); }), "0"},
        {"-7 mod 2", V([] { return I(-7).Modulo(I(2)); }), "1"},
        {"7 mod -2", V([] { return I(7).Modulo(I(-2)); }), "1"},
        {"-3 mod 5", V([] { return I(-3).Modulo(I(5)); }), "2"},
        {"-10 mod 5", V([] { return I(-10).Modulo(I(5)); }), "0"},
        {"Divide by zero", V([] { return I(5).Divide(I(0)); }), "Z"},
        {"Divide by the empty value", V([] { return I(5).Divide(TBigInteger()); }), "Z"},
        {"Modulo zero", V([] { return I(5).Modulo(I(0)); }), "Z"},
        {"ModInverse modulo zero", V([] { return I(5).ModInverse(I(0)); }), "Z"},
        {"ModPow modulo zero", V([] { return I(5).ModPow(I(3), I(0)); }), "Z"},
        {"PrepareBarrett of zero", [] { I(0).PrepareBarrett(); return std::string("prepared"); }, "Z"},
        {"PrepareBarrett of the empty value", [] { TBigInteger().PrepareBarrett(); return std::string("prepared"); }, "Z"},
        // shifts
        {"-1 >> 1", V([] { return I(-1).ShiftRight(1); }), "-1"},
        {"-5 >> 1", V([] { return I(-5).ShiftRight(1); }), "-3"},
        {"-3 >> 1", V([] { return I(-3).ShiftRight(1); }), "-2"},
        {"-4 >> 1", V([] { return I(-4).ShiftRight(1); }), "-2"},
        {"-1 >> 1000", V([] { return I(-1).ShiftRight(1000); }), "-1"},
        {"5 >> 1000", V([] { return I(5).ShiftRight(1000); }), "0"},
        {"-(2^128 - 1) >> 64 carries into a new limb",
         [] { return T("-ffffffffffffffffffffffffffffffff").ShiftRight(64).ToString(16); }, "-10000000000000000"},
        {"1 << 64", [] { return I(1).ShiftLeft(64).ToString(16); }, "10000000000000000"},
        {"negative left shift count", V([] { return I(1).ShiftLeft(-1); }), "E1"},
        {"negative right shift count", V([] { return I(1).ShiftRight(-1); }), "E1"},
        // modular inverse
        {"3^-1 mod 7", V([] { return I(3).ModInverse(I(7)); }), "5"},
        {"-3^-1 mod 7", V([] { return I(-3).ModInverse(I(7)); }), "2"},
        {"3^-1 mod -7", V([] { return I(3).ModInverse(I(-7)); }), "5"},
        {"1^-1 mod 1", V([] { return I(1).ModInverse(I(1)); }), "0"},
        {"2^-1 mod 4", V([] { return I(2).ModInverse(I(4)); }), "E4"},
        {"0^-1 mod 7", V([] { return I(0).ModInverse(I(7)); }), "E4"},
        {"7^-1 mod 7", V([] { return I(7).ModInverse(I(7)); }), "E4"},
        {"21^-1 mod 7", V([] { return I(21).ModInverse(I(7)); }), "E4"},
        {"3^-1 mod 21 (3 divides it)", V([] { return I(3).ModInverse(I(21)); }), "E4"},
        // modular power
        {"4^13 mod 497", V([] { return I(4).ModPow(I(13), I(497)); }), "445"},
        {"5^0 mod 7", V([] { return I(5).ModPow(I(0), I(7)); }), "1"},
        {"5^0 mod 1", V([] { return I(5).ModPow(I(0), I(1)); }), "0"},
        {"0^0 mod 7", V([] { return I(0).ModPow(I(0), I(7)); }), "1"},
        {"0^5 mod 7", V([] { return I(0).ModPow(I(5), I(7)); }), "0"},
        {"6^5 mod 7: the squared base is 1", V([] { return I(6).ModPow(I(5), I(7)); }), "6"},
        {"6^4 mod 7", V([] { return I(6).ModPow(I(4), I(7)); }), "1"},
        {"2^10 mod -1000", V([] { return I(2).ModPow(I(10), I(-1000)); }), "24"},
        {"negative base", V([] { return I(-2).ModPow(I(3), I(7)); }), "E6"},
        {"negative exponent", V([] { return I(2).ModPow(I(-3), I(7)); }), "E6"},
        {"negative base before a zero modulus", V([] { return I(-2).ModPow(I(3), I(0)); }), "E6"},
        // Barrett reduction
        {"MultiplyMod by an unprepared modulus", V([] { return I(3).MultiplyMod(I(4), I(5)); }), "E1"},
        {"BarrettReduce by an unprepared modulus", V([] { return I(3).BarrettReduce(I(5)); }), "E1"},
        {"MultiplyMod", V([] { return I(3).MultiplyMod(I(4), Prepared(I(5))); }), "2"},
        {"MultiplyMod of a negative product", V([] { return I(-3).MultiplyMod(I(4), Prepared(I(5))); }), "3"},
        {"BarrettReduce beyond 2k limbs",
         V([] { return T("1000000000000000000000000000000000").BarrettReduce(Prepared(I(1000))); }), "296"},
        {"reduction that subtracts the modulus twice (1)",
         [] {
             // The operand is 2^384 - 2^129 - 1. With m = 2^128 + 1, both 2^128 and 2^384 leave
             // -1, so the remainder is -1 + 2 - 1 = 0. A quotient estimate that is two too small
             // leaves 2m, and a single subtraction would then return m itself in place of 0.
             return T("fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffdffffffffffffffffffffffffffffffff")
                 .BarrettReduce(Prepared(T("100000000000000000000000000000001")))
                 .ToString(16);
         },
         "0"},
        {"reduction that subtracts the modulus twice (2)",
         [] {
             // Here the operand is 2^384 - 5 * 2^128 - 1 and m = 2^128 + 2, so 2^128 leaves -2 and
             // 2^384 leaves -8: -8 + 10 - 1 = 1. An estimate two too small leaves 2m + 1, so a
             // non-zero remainder has to survive both subtractions.
             return T("fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffaffffffffffffffffffffffffffffffff")
                 .BarrettReduce(Prepared(T("100000000000000000000000000000002")))
                 .ToString(16);
         },
         "1"},
        // tests and sizes
        {"BitLength of -1", [] { return std::to_string(I(-1).BitLength()); }, "E2"},
        {"BitLength of the empty value", [] { return std::to_string(TBigInteger().BitLength()); }, "0"},
        {"BitLength of 2^64", [] { return std::to_string(T("10000000000000000").BitLength()); }, "65"},
        {"LowLimb of the empty value", [] { return std::to_string(TBigInteger().LowLimb()); }, "0"},
        {"LowLimb of -1", [] { return std::to_string(I(-1).LowLimb()); }, "4294967295"},
        {"LowLimb of 2^32 + 5", [] { return std::to_string(I(0x100000005).LowLimb()); }, "5"},
        {"TestBit 0, 31, 32 of -1",
         [] { return std::to_string(I(-1).TestBit(0)) + std::to_string(I(-1).TestBit(31)) + std::to_string(I(-1).TestBit(32)); },
         "110"},
        {"TestBit of a negative index", [] { return std::to_string(I(1).TestBit(-1)); }, "0"},
        {"the empty value is not positive", [] { return std::to_string(int(TBigInteger().IsNotPositive())); }, "1"},
        {"a zero result equals zero, whatever made it",
         [] {
             const TBigInteger zero = I(0);
             // Zero is reached by cancelling equal values, by multiplying a negative one by zero,
             // by negating zero and by adding -2^64 to 2^64, where the higher limbs have to
             // vanish. A zero that kept a minus sign or leftover limbs could compare as different,
             // hence also the check of IsNegative.
             const bool all = I(5).Subtract(I(5)).IsEqual(zero) && I(-3).Multiply(I(0)).IsEqual(zero) &&
                              I(-7).MultiplyInt(0).IsEqual(zero) && I(0).Negate().IsEqual(zero) &&
                              T("-10000000000000000").Add(T("10000000000000000")).IsEqual(zero) &&
                              !I(-3).Multiply(I(0)).IsNegative();
             return std::string(all ? "equal" : "differs");
         },
         "equal"},
    };
    return rows;
}

TEST(BigIntegerEdges, TableOfCases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so one run can report several wrong rows,
    // told apart by their labels.
    for (const Row& row : Rows()) EXPECT_EQ(Outcome(row.run), row.expected) << row.what;
}

// E1 from MultiplyMod is the probe for a missing cache: an unprepared modulus is refused, a
// prepared one gives a product. Code that copies a modulus must call PrepareBarrett on the copy
// before reducing by it. In the last check 1000 * 1001 = 1001000 is 997 above 1000003, and a
// source that had lost its cache would throw there.
TEST(BigIntegerValues, CopiesAndAssignmentTakeTheValueButNotTheCache) {
    const TBigInteger m = Prepared(I(1000003));
    const TBigInteger copy = TBigInteger::CreateCopy(m);
    EXPECT_TRUE(copy.IsEqual(m));
    EXPECT_EQ(Outcome(V([&] { return I(2).MultiplyMod(I(3), copy); })), "E1");

    TBigInteger target = I(-77);
    target.Assign(m);
    EXPECT_TRUE(target.IsEqual(m));
    EXPECT_EQ(Outcome(V([&] { return I(2).MultiplyMod(I(3), target); })), "E1");
    target.Assign(target);  // assigning a value to itself keeps it
    EXPECT_TRUE(target.IsEqual(m));
    // the source keeps its value and its cache
    EXPECT_EQ(I(1000).MultiplyMod(I(1001), m).ToString(), "997");
}

TEST(BigIntegerValues, ChangingAPreparedModulusDropsItsCache) {
    TBigInteger m = Prepared(I(97));
    // The cache belongs to 97 and would give wrong answers for 101: 50 * 3 = 150 leaves 53 by 97
    // but 49 by 101. Assign therefore has to drop it, and MultiplyMod refuses until PrepareBarrett
    // is called again.
    m.Assign(I(101));
    EXPECT_EQ(Outcome(V([&] { return I(50).MultiplyMod(I(3), m); })), "E1");
    m.PrepareBarrett();
    EXPECT_EQ(I(50).MultiplyMod(I(3), m).ToString(), "49");

    m.SetZero();
    EXPECT_TRUE(m.IsZero());
    // The modulus is zero now, yet the outcome is E1 and not Z: MultiplyMod reports the missing
    // cache, while PrepareBarrett is where a zero modulus counts as a division by zero.
    EXPECT_EQ(Outcome(V([&] { return I(50).MultiplyMod(I(3), m); })), "E1");

    TBigInteger n = Prepared(I(13));
    // The temporary I(7) was never prepared, so n has no cache at all after the move. Reducing 5 *
    // 3 = 15 by 13 would give 2 in place of 1.
    n = I(7);  // moved over a prepared modulus: the cache of 13 must not survive
    EXPECT_EQ(Outcome(V([&] { return I(5).MultiplyMod(I(3), n); })), "E1");
}

TEST(BigIntegerValues, MovesCarryValueAndCacheAndLeaveZeroBehind) {
    TBigInteger m = Prepared(T("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff"));
    TBigInteger moved(std::move(m));
    EXPECT_TRUE(m.IsZero());        // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_FALSE(m.IsNegative());   // NOLINT(bugprone-use-after-move)
    // Getting a product at all shows that the cache came along with the value. The left operand is
    // -1 negated, so a sign left standing would give the modulus minus 2 in place of 2.
    EXPECT_EQ(I(-1).Negate().MultiplyMod(I(2), moved).ToString(), "2");
    TBigInteger again;
    again = std::move(moved);
    EXPECT_TRUE(moved.IsZero());  // NOLINT(bugprone-use-after-move)
    // The operand is the modulus minus 1, which acts as -1, so doubling it gives the modulus minus
    // 2. ToString prints hex digits in upper case, though T reads lower case too.
    EXPECT_EQ(T("ffffffff00000001000000000000000000000000fffffffffffffffffffffffe").MultiplyMod(I(2), again).ToString(16),
              "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFD");

    TBigInteger x = I(-12345);
    // A value that needs no tidying must come through Normalize unchanged, sign included.
    x.Normalize();
    EXPECT_EQ(x.ToString(), "-12345");
}

}  // namespace
}  // namespace quenvail::crypto
