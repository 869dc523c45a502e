// The 2D matrix routines: the cases where the float narrowings show, and random matrices and
// angles bit for bit against the same formulas in python3 (double arithmetic, each result
// narrowed to float through struct).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/base/Glimmet.Matrix.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::html;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;
using quenvail::testsupport::TempFolder;

namespace {

// Exact comparison without tolerance. Since == treats -0 and 0 as equal, the signs of zeros in the
// expected values aren't checked here, and a NaN could never match.
void ExpectMatrix(const TGlimmetMatrix& m, float a, float b, float c, float d, float e, float f) {
    EXPECT_EQ(m.a, a);
    EXPECT_EQ(m.b, b);
    EXPECT_EQ(m.c, c);
    EXPECT_EQ(m.d, d);
    EXPECT_EQ(m.e, e);
    EXPECT_EQ(m.f, f);
}

// The angle in radians is narrowed to float before the sine and cosine are taken. The float
// nearest to half of pi lies slightly above it, so the cosine of 90 degrees is -4.3711388e-8 and
// not 0. Tidying that up would break the bit for bit comparison below.
TEST(Matrix, RotationKeepsTheFloatErrorOfSineAndCosine) {
    ExpectMatrix(MatrixRotate(90), -4.3711388e-8f, 1, -1, -4.3711388e-8f, 0, 0);
    ExpectMatrix(MatrixRotate(180), -1, -8.742278e-8f, 8.742278e-8f, -1, 0, 0);
    ExpectMatrix(MatrixRotate(0), 1, 0, -0.0f, 1, 0, 0);
}

// Unlike the rotation, the tangent is taken of the radians in double. At 90 degrees this gives
// 1.6331239e16; radians narrowed to float first would give about -2.29e7. The first angle goes to
// c and the second to b.
TEST(Matrix, SkewTakesTheTangentAndStaysFiniteAtNinetyDegrees) {
    ExpectMatrix(MatrixSkew(45, 0), 1, 0, 1, 1, 0, 0);
    EXPECT_EQ(MatrixSkew(90, 0).c, 1.6331239e16f);
    EXPECT_EQ(MatrixSkew(0, 45).b, 1);
    EXPECT_EQ(MatrixSkew(0, 45).c, 0);
}

// The determinant is compared with 1e-9: a scale of 1e-5 has 1e-10 and is refused, a scale of 1e-4
// has 1e-8 and is accepted. The starting sevens show that a refusal leaves the output alone.
TEST(Matrix, InvertRefusesTinyDeterminantsButNotNaN) {
    TGlimmetMatrix inverse{7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(MatrixInvert(MatrixScale(1e-5f, 1e-5f), inverse));
    ExpectMatrix(inverse, 7, 7, 7, 7, 7, 7);  // untouched
    ASSERT_TRUE(MatrixInvert(MatrixScale(1e-4f, 1e-4f), inverse));
    EXPECT_NEAR(inverse.a, 1e4f, 1.0f);

    // Here the determinant is 1 - NaN * 0, which is NaN. It isn't less than the limit, so the call
    // returns true and the inverse holds NaN; a true result therefore doesn't promise finite
    // numbers.
    TGlimmetMatrix withNaN = MatrixIdentity();
    withNaN.b = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(MatrixInvert(withNaN, inverse));
    EXPECT_TRUE(std::isnan(inverse.a));

    // The determinant is 2 * 4 = 8, so a is 4 / 8 and d is 2 / 8. The translation is (0 * 20 - 4 *
    // 10) / 8 = -5 and (0 * 10 - 2 * 20) / 8 = -5.
    ASSERT_TRUE(MatrixInvert(TGlimmetMatrix{2, 0, 0, 4, 10, 20}, inverse));
    ExpectMatrix(inverse, 0.5f, -0.0f, -0.0f, 0.25f, -5, -5);
}

// Scaling first takes x = 1 to 2 and then to 12; translating first takes it to 11 and then to 22.
TEST(Matrix, MultiplyAppliesTheRightOperandFirst) {
    float x = 0, y = 0;
    MatrixTransformPoint(MatrixMultiply(MatrixTranslate(10, 0), MatrixScale(2, 2)), 1, 1, x, y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 2);
    MatrixTransformPoint(MatrixMultiply(MatrixScale(2, 2), MatrixTranslate(10, 0)), 1, 1, x, y);
    EXPECT_EQ(x, 22);
    EXPECT_EQ(y, 2);

    // The point lies 10 to the right of the centre and turns to 10 along positive y, giving (10,
    // 20). The small cosine error of the rotation calls for a tolerance.
    MatrixTransformPoint(MatrixRotateAt(90, 10, 10), 20, 10, x, y);
    EXPECT_NEAR(x, 10, 1e-5);
    EXPECT_NEAR(y, 20, 1e-5);
}

TEST(Matrix, ResultMayBeStoredOverAnInput) {
    TGlimmetMatrix m{1, 2, 3, 4, 5, 6};
    const TGlimmetMatrix expected = MatrixMultiply(m, m);
    m = MatrixMultiply(m, m);
    ExpectMatrix(m, expected.a, expected.b, expected.c, expected.d, expected.e, expected.f);

    // Input and output are the same variables. If the second coordinate were computed from the x
    // already written, y would be 5 instead of 3.
    float x = 3, y = 5;
    MatrixTransformPoint(TGlimmetMatrix{0, 1, 1, 0, 0, 0}, x, y, x, y);  // swaps
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 3);
}

// The same formulas in double, each stored value narrowed through struct.
constexpr const char* kMatrixOracle = R"PY(
import math, struct, sys
def n(v):
    try: return struct.unpack('<f', struct.pack('<f', v))[0]
    except OverflowError: return math.copysign(math.inf, v)
def h(v):
    return struct.pack('<f', v).hex()
def f(s):
    return struct.unpack('<f', bytes.fromhex(s))[0]
K = 0.017453292519943295
def mul(m, o):
    a,b,c,d,e,g = m; A,B,C,D,E,G = o
    return [n(a*A+c*B), n(b*A+d*B), n(a*C+c*D), n(b*C+d*D), n(a*E+c*G+e), n(b*E+d*G+g)]
def rot(t):
    r = n(t*K); s = n(math.sin(r)); c = n(math.cos(r))
    return [c, s, -s, c, 0.0, 0.0]
for line in open(sys.argv[1]):
    v = [f(x) for x in line.split()]
    m, o, (x, y, t, cx, cy, sx) = v[0:6], v[6:12], v[12:18]
    out = list(mul(m, o))
    out += [n(m[0]*x+m[2]*y+m[4]), n(m[1]*x+m[3]*y+m[5])]
    a,b,c,d,e,g = m
    det = n(a*d-b*c)
    if abs(det) < 1e-9: out += [0.0]*6
    else: out += [n(d/det), n(-b/det), n(-c/det), n(a/det), n((c*g-d*e)/det), n((b*e-a*g)/det)]
    out += rot(t)
    out += mul(mul([1.0,0.0,0.0,1.0,cx,cy], rot(t)), [1.0,0.0,0.0,1.0,-cx,-cy])
    def tn(z):
        try: return n(math.tan(z*K))
        except ValueError: return math.nan
    out += [tn(t), tn(sx)]
    print(' '.join(h(z) for z in out))
)PY";

// The lowest byte comes first, matching the '<f' format on the python side: 1.0f has the bits
// 3f800000 and is written as "0000803f".
std::string Hex(float value) {
    char text[16];
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", bits & 0xff, (bits >> 8) & 0xff, (bits >> 16) & 0xff,
                  bits >> 24);
    return text;
}

// NaNs agree whatever their payload.
bool SameFloat(float ours, const std::string& theirs) {
    // Guards the substr calls below, which count on four pairs of digits.
    if (theirs.size() != 8) return false;
    uint32_t bits = 0;
    // Reads the pairs from last to first, because the highest byte stands at the end of the text.
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | std::stoul(theirs.substr(size_t(i) * 2, 2), nullptr, 16);
    const float value = std::bit_cast<float>(bits);
    if (std::isnan(value) && std::isnan(ours)) return true;
    // Comparing bits also tells -0 from +0, which == would not.
    return bits == std::bit_cast<uint32_t>(ours);
}

// Each case is sent to python as text and computed here as well, and the two lists of outputs are
// compared in the same order. The fixed seed makes a failure repeatable with the same standard
// library.
TEST(Matrix, RandomMatricesAndAnglesMatchPythonBitForBit) {
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<float> small(-10, 10);
    std::uniform_real_distribution<float> wide(-1e6f, 1e6f);
    std::uniform_real_distribution<float> angle(-720, 720);
    std::uniform_int_distribution<int> pick(0, 9);
    // Seven draws in ten are small values; the rest mix in large, whole and round ones.
    auto value = [&]() -> float {
        switch (pick(rng)) {
            case 0: return wide(rng);
            case 1: return float(int(small(rng)));        // whole numbers, often exact
            case 2: return float(int(angle(rng)) / 45 * 45);  // multiples of 45
            default: return small(rng);
        }
    };
    constexpr int kCases = 20000;
    std::vector<std::vector<float>> cases;
    TempFolder folder("qv-matrix");
    {
        // The inner block closes the stream, so the file is written out in full before python
        // opens it.
        std::ofstream out(folder / "cases.txt");
        for (int i = 0; i < kCases; ++i) {
            // Entries 0 to 5 and 6 to 11 are the two matrices, 12 and 13 the point, 14 the angle,
            // 15 and 16 the centre of rotation, and 17 the second skew angle.
            std::vector<float> v(18);
            for (float& x : v) x = value();
            if (i % 7 == 0) v[3] = v[0] * v[1] / (v[2] == 0 ? 1 : v[2]);  // near-singular
            // About half of the angles are whole degrees.
            v[14] = (pick(rng) < 5) ? float(int(angle(rng))) : angle(rng);
            v[17] = (pick(rng) < 5) ? float(int(angle(rng))) : angle(rng);
            // Written as bits, so no decimal conversion can change a value on the way.
            for (size_t k = 0; k < v.size(); ++k) out << (k ? " " : "") << Hex(v[k]);
            out << '\n';
            cases.push_back(std::move(v));
        }
    }
    const auto result = RunProcess({kPython3, "-c", kMatrixOracle, folder / "cases.txt"}, std::chrono::seconds(120));
    ASSERT_TRUE(result.Ok()) << result.Describe();
    std::istringstream lines(result.out);
    int differing = 0;
    for (const std::vector<float>& v : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream fields(line);
        std::vector<std::string> expected;
        for (std::string field; fields >> field;) expected.push_back(field);
        // The product has 6 numbers, the point 2, the inverse 6, the rotation 6, the rotation
        // about a centre 6 and the skew 2.
        ASSERT_EQ(expected.size(), 28u);

        const TGlimmetMatrix m{v[0], v[1], v[2], v[3], v[4], v[5]};
        const TGlimmetMatrix o{v[6], v[7], v[8], v[9], v[10], v[11]};
        std::vector<float> ours;
        auto add = [&](const TGlimmetMatrix& r) { ours.insert(ours.end(), {r.a, r.b, r.c, r.d, r.e, r.f}); };
        add(MatrixMultiply(m, o));
        float x = 0, y = 0;
        MatrixTransformPoint(m, v[12], v[13], x, y);
        ours.insert(ours.end(), {x, y});
        TGlimmetMatrix inverse{};
        // The script writes six zeros for a refused inversion, so the same is done here.
        if (!MatrixInvert(m, inverse)) inverse = {};
        add(inverse);
        add(MatrixRotate(v[14]));
        add(MatrixRotateAt(v[14], v[15], v[16]));
        const TGlimmetMatrix skew = MatrixSkew(v[14], v[17]);
        // c comes before b because the script writes the tangent of the first angle first.
        ours.insert(ours.end(), {skew.c, skew.b});
        for (size_t k = 0; k < ours.size(); ++k) {
            // The count goes up only on a mismatch, and only the first ten are reported in full;
            // the check after the loop still sees the total.
            if (!SameFloat(ours[k], expected[k]) && ++differing <= 10)
                ADD_FAILURE() << "output " << k << ": ours " << Hex(ours[k]) << ", python " << expected[k] << " for "
                              << line;
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
