// Transform lists: the functions and their argument rules, the lenient reading of malformed
// texts, and the element transform with its identity tolerance.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/tests/RecordingSvgRenderer.h"

namespace quenvail::html {
namespace {

using test::RecordingSvgRenderer;

TGlimmetMatrix Multiply(const TGlimmetMatrix& m, const TGlimmetMatrix& n) { return MatrixMultiply(m, n); }

// The argument at `i`, 0 when fewer were read.
float Arg(const std::vector<float>& v, size_t i) { return i < v.size() ? v[i] : 0.0f; }

void ExpectMatrixEq(const TGlimmetMatrix& got, const TGlimmetMatrix& want, const std::string& text) {
    EXPECT_EQ(got.a, want.a) << text;
    EXPECT_EQ(got.b, want.b) << text;
    EXPECT_EQ(got.c, want.c) << text;
    EXPECT_EQ(got.d, want.d) << text;
    EXPECT_EQ(got.e, want.e) << text;
    EXPECT_EQ(got.f, want.f) << text;
}

TEST(SvgTransform, FunctionsAndTheirArgumentRules) {
    const TGlimmetMatrix identity = MatrixIdentity();
    struct Case {
        std::string text;
        TGlimmetMatrix expected;
    };
    const std::vector<Case> cases = {
        {"translate(10)", MatrixTranslate(10, 0)},
        {"translate(10,20)", MatrixTranslate(10, 20)},
        {"scale(2)", MatrixScale(2, 2)},
        {"scale(2 3)", MatrixScale(2, 3)},
        {"rotate(90 50 50)", MatrixRotateAt(90, 50, 50)},
        {"rotate(30, 5)", MatrixRotate(30)},  // fewer than three numbers: about the origin
        {"skewX(45)", MatrixSkew(45, 0)},
        {"skewY(45)", MatrixSkew(0, 45)},
        {"matrix(1 2 3 4 5 6)", {1, 2, 3, 4, 5, 6}},
        {"matrix(1 2 3 4 5 6 7)", {1, 2, 3, 4, 5, 6}},  // the seventh is dropped
        {"matrix(1 0 0 1 5)", identity},                // five numbers: ignored
        {"translate(1 2 3 4 5 6 7 8) scale(2)", Multiply(MatrixTranslate(1, 2), MatrixScale(2, 2))},
        {"translate(10,20) scale(2)", Multiply(MatrixTranslate(10, 20), MatrixScale(2, 2))},
        {"rotate(45)translate(10)", Multiply(MatrixRotate(45), MatrixTranslate(10, 0))},
        // names in any case, numbers in every written form
        {"SCALE(2)", MatrixScale(2, 2)},
        {"SkewX(30)", MatrixSkew(30, 0)},
        {"translate(1e1,2E-1)", MatrixTranslate(10, 0.2f)},
        {"translate(+3-4)", MatrixTranslate(3, -4)},
        {"translate(1e+1 -2e-1)", MatrixTranslate(10, -0.2f)},
        // malformed texts
        {"translate(1.5.5)", MatrixTranslate(1.5f, 0.5f)},  // a second point starts a second number
        {"translate(5", MatrixTranslate(5, 0)},
        {"translate(a5 b6)", MatrixTranslate(5, 6)},
        {"foo(1 2) translate(3 4)", MatrixTranslate(3, 4)},
        {"10 20, ()", identity},
        {"", identity},
        {"translate() rotate() skewX() skewY()", identity},
        {"scale()", {0, 0, 0, 0, 0, 0}},  // an empty scale makes everything vanish
        {"translate(1) scale", Multiply(MatrixTranslate(1, 0), MatrixScale(0, 0))},  // no "(": no numbers
    };
    for (const Case& c : cases) ExpectMatrixEq(TGlimmetSvgRendererBase::ParseTransformList(c.text), c.expected, c.text);

    float x = 0, y = 0;
    MatrixTransformPoint(TGlimmetSvgRendererBase::ParseTransformList("translate(10,20) scale(2)"), 1, 1, x, y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 22);
    MatrixTransformPoint(TGlimmetSvgRendererBase::ParseTransformList("rotate(90 50 50)"), 100, 50, x, y);
    EXPECT_NEAR(x, 50, 1e-4);
    EXPECT_NEAR(y, 100, 1e-4);
}

// Numbers written without separators, as minified files write them: a second point, or a point
// after an exponent, starts the next number, and a sign starts one too. A point without a digit
// after it is malformed in a transform (unlike path data) and reads as 0.
TEST(SvgTransform, CompactNumbersInEveryFunction) {
    struct Numbers {
        std::string text;
        std::vector<float> values;
    };
    const std::vector<Numbers> numbers = {
        {".5.5", {0.5f, 0.5f}},     {"1.5.5", {1.5f, 0.5f}}, {"-.5-.5", {-0.5f, -0.5f}},
        {"1e2.5", {100, 0.5f}},     {"1.e2", {0}},           {"1.5.5.5", {1.5f, 0.5f, 0.5f}},
        {"1.e2.5", {0, 0.5f}},      {"2.", {0}},
    };
    // The matrix each function makes of its arguments (missing ones are 0).
    struct Function {
        std::string name;
        TGlimmetMatrix (*expected)(const std::vector<float>& v);
    };
    const std::vector<Function> functions = {
        {"translate", [](const std::vector<float>& v) { return MatrixTranslate(Arg(v, 0), Arg(v, 1)); }},
        {"scale",
         [](const std::vector<float>& v) { return MatrixScale(Arg(v, 0), v.size() < 2 ? Arg(v, 0) : Arg(v, 1)); }},
        {"rotate",
         [](const std::vector<float>& v) {
             return v.size() >= 3 ? MatrixRotateAt(v[0], v[1], v[2]) : MatrixRotate(Arg(v, 0));
         }},
        {"skewX", [](const std::vector<float>& v) { return MatrixSkew(Arg(v, 0), 0); }},
        {"skewY", [](const std::vector<float>& v) { return MatrixSkew(0, Arg(v, 0)); }},
        // the compact numbers first, then 7 8 9 10 11 to make six at least
        {"matrix",
         [](const std::vector<float>& v) {
             std::vector<float> all = v;
             for (float extra = 7; extra <= 11; ++extra) all.push_back(extra);
             return TGlimmetMatrix{all[0], all[1], all[2], all[3], all[4], all[5]};
         }},
    };
    for (const Function& f : functions)
        for (const Numbers& n : numbers) {
            const std::string text = f.name + "(" + n.text + (f.name == "matrix" ? " 7 8 9 10 11)" : ")");
            ExpectMatrixEq(TGlimmetSvgRendererBase::ParseTransformList(text), f.expected(n.values), text);
        }

    // A turn written by a minifier: six numbers, not four.
    const std::string minified = "matrix(.50484.50581-.50581.50484 0 0)";
    ExpectMatrixEq(TGlimmetSvgRendererBase::ParseTransformList(minified), {0.50484f, 0.50581f, -0.50581f, 0.50484f, 0, 0},
                   minified);
}

TEST(SvgTransform, ElementTransformAppliesOnlyBeyondTheIdentityTolerance) {
    auto document = ParseSimpleXml(
        R"svg(<svg><g transform="rotate(0.001)"/><g transform="matrix(1 0 0 1 5)"/><g/>)svg"
        R"svg(<g transform="translate(0.0002)"/><g transform="scale(0)"/><g transform="translate(3 4)"/></svg>)svg");
    ASSERT_NE(document, nullptr);
    RecordingSvgRenderer renderer;
    std::vector<bool> applied;
    for (const TGlimmetXmlNode* n = document->DocumentElement->FirstChild; n != nullptr; n = n->NextSibling)
        applied.push_back(renderer.ApplyElementTransform(*static_cast<const TGlimmetXmlElement*>(n)));
    EXPECT_EQ(applied, (std::vector<bool>{false, false, false, true, true, true}));
    EXPECT_EQ(renderer.Lines, (std::vector<std::string>{"SetTransform 1 0 0 1 2e-04 0", "SetTransform 0 0 0 0 0 0",
                                                        "SetTransform 1 0 0 1 3 4"}));

    // GetElementTransform hands back the parsed matrix even when it reports no transform.
    TGlimmetMatrix matrix;
    const auto* first = static_cast<const TGlimmetXmlElement*>(document->DocumentElement->FirstChild);
    EXPECT_FALSE(renderer.GetElementTransform(*first, matrix));
    ExpectMatrixEq(matrix, MatrixRotate(0.001f), "rotate(0.001)");
}

}  // namespace
}  // namespace quenvail::html
