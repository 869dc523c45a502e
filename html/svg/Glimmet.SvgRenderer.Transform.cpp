// Transform lists: the lenient reader of transform texts and the element transform that every
// drawing element applies after saving its state.
#include <array>
#include <cmath>
#include <cstddef>

#include "html/base/Glimmet.Utils.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

bool IsListSeparator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ','; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A point with no digit after it ("1." or "1.e2"): a number that transform texts do not allow,
// unlike path data, so it is malformed here.
bool PointWithoutDigit(std::string_view number) {
    const size_t point = number.find('.');
    return point != std::string_view::npos && (point + 1 == number.size() || number[point + 1] < '0' ||
                                                number[point + 1] > '9');
}

// The arguments of one function: at most six kept, every further number read and dropped.
struct TransformArguments {
    std::array<float, 6> Values{};
    size_t Count = 0;
};

// Reads from the first "(" at or after `pos` to the closing ")" (or the end), leaving `pos`
// after it. Without a "(" nothing is read and `pos` moves to the end.
TransformArguments ReadArguments(std::string_view text, size_t& pos) {
    TransformArguments arguments;
    const size_t open = text.find('(', pos);
    if (open == std::string_view::npos) {
        pos = text.size();
        return arguments;
    }
    pos = open + 1;
    while (pos < text.size()) {
        while (pos < text.size() && IsListSeparator(text[pos])) ++pos;
        if (pos >= text.size()) break;
        if (text[pos] == ')') {
            ++pos;
            break;
        }
        const size_t length = SvgNumberLength(text, pos);
        if (length == 0) {
            ++pos;  // a byte that cannot start a number
            continue;
        }
        const std::string_view number = text.substr(pos, length);
        pos += length;
        if (arguments.Count < arguments.Values.size())
            arguments.Values[arguments.Count++] = PointWithoutDigit(number) ? 0 : ParseSvgNumber(number);
    }
    return arguments;
}

// The matrix of one function by its lower-cased name; false for a function that does nothing
// (unknown, or a matrix with fewer than six numbers).
bool FunctionMatrix(std::string_view name, const TransformArguments& arguments, TGlimmetMatrix& matrix) {
    const auto& v = arguments.Values;
    if (name == "translate") {
        matrix = MatrixTranslate(v[0], v[1]);
    } else if (name == "scale") {
        matrix = MatrixScale(v[0], arguments.Count < 2 ? v[0] : v[1]);
    } else if (name == "rotate") {
        matrix = arguments.Count >= 3 ? MatrixRotateAt(v[0], v[1], v[2]) : MatrixRotate(v[0]);
    } else if (name == "skewx") {
        matrix = MatrixSkew(v[0], 0);
    } else if (name == "skewy") {
        matrix = MatrixSkew(0, v[0]);
    } else if (name == "matrix" && arguments.Count >= 6) {
        matrix = {v[0], v[1], v[2], v[3], v[4], v[5]};
    } else {
        return false;
    }
    return true;
}

}  // namespace

TGlimmetMatrix TGlimmetSvgRendererBase::ParseTransformList(std::string_view text) {
    TGlimmetMatrix result = MatrixIdentity();
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && IsListSeparator(text[pos])) ++pos;
        if (pos >= text.size()) break;
        const size_t start = pos;
        while (pos < text.size() && IsAsciiLetter(text[pos])) ++pos;
        if (pos == start) {
            ++pos;
            continue;
        }
        const std::string name = LowerCaseAscii(text.substr(start, pos - start));
        const TransformArguments arguments = ReadArguments(text, pos);
        TGlimmetMatrix matrix;
        if (FunctionMatrix(name, arguments, matrix)) result = MatrixMultiply(result, matrix);
    }
    return result;
}

bool TGlimmetSvgRendererBase::GetElementTransform(const TGlimmetXmlElement& element, TGlimmetMatrix& matrix) const {
    const std::string_view text = GetSvgAttribute(&element, "transform");
    matrix = text.empty() ? MatrixIdentity() : ParseTransformList(text);
    constexpr double kTolerance = 0.0001;
    return std::fabs(double(matrix.a) - 1) > kTolerance || std::fabs(double(matrix.b)) > kTolerance ||
           std::fabs(double(matrix.c)) > kTolerance || std::fabs(double(matrix.d) - 1) > kTolerance ||
           std::fabs(double(matrix.e)) > kTolerance || std::fabs(double(matrix.f)) > kTolerance;
}

bool TGlimmetSvgRendererBase::ApplyElementTransform(const TGlimmetXmlElement& element) {
    TGlimmetMatrix matrix;
    if (!GetElementTransform(element, matrix)) return false;
    SetTransform(matrix);
    return true;
}

}  // namespace quenvail::html
