// The transform and transform-origin texts of the computed style as operations and lengths.

#include <cmath>
#include <numbers>

#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/css/Glimmet.CssTokenizer.h"

namespace quenvail::html {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The blanks and tabs that separate functions and origin words.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// sign? digits ("." digits*)? (e sign? digits)? with at least one mantissa digit.
bool IsDecimalNumber(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digitsStart = i;
    while (i < n && IsDigit(text[i])) ++i;
    // A text such as ".5" fails here, which is why ParseCssNumber puts a zero before the point
    // first. "1." and "+2.5e-3" pass.
    if (i == digitsStart) return false;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) ++i;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        const size_t exponentStart = i;
        while (i < n && IsDigit(text[i])) ++i;
        // An exponent sign or letter without digits, as in "2e", makes the whole text invalid.
        if (i == exponentStart) return false;
    }
    return i == n;
}

// The index of a transform length unit in the parser's unit order, with "none" first.
constexpr std::string_view kTransformUnitList =
    "none;%;in;cm;mm;em;ex;pt;pc;px;vw;vh;vmin;vmax;rem;ch;fr;cqw;cqh;cqi;cqb;cqmin;cqmax";

TGlimmetCssLength Px(float value) { return MakeCssLength(TGlimmetCssUnits::cssUnitsPx, value); }

TGlimmetCssLength Percent(float value) { return MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, value); }

TGlimmetTransformOp NewOp(TGlimmetTransformKind kind) {
    TGlimmetTransformOp op;
    op.kind = kind;
    return op;
}

// Fills op from a function name and its arguments; false when nothing is to be added.
bool FillTransformOp(std::string_view name, const TGlimmetArgArray& args, TGlimmetTransformOp& op) {
    const size_t n = args.size();
    if (name == "translate" || name == "translatex" || name == "translatey" || name == "translate3d") {
        op = NewOp(TGlimmetTransformKind::translate);
        // A missing argument leaves its axis at 0px. The third argument of translate3d is not
        // read, as the operation is two-dimensional.
        op.translateX = Px(0);
        op.translateY = Px(0);
        if (name == "translatey") {
            if (n >= 1) op.translateY = ParseTransformLength(args[0]);
        } else {
            if (n >= 1) op.translateX = ParseTransformLength(args[0]);
            if (n >= 2 && name != "translatex") op.translateY = ParseTransformLength(args[1]);
        }
        return true;
    }
    if (name == "scale" || name == "scalex" || name == "scaley" || name == "scale3d") {
        op = NewOp(TGlimmetTransformKind::scale);
        // Factors start at 1, so scalex and scaley leave the other axis unchanged.
        op.a = op.b = 1;
        if (n >= 1) {
            const float first = ParseTransformNumber(args[0]);
            if (name == "scalex") {
                op.a = first;
            } else if (name == "scaley") {
                op.b = first;
            } else {
                op.a = first;
                // A single argument serves both axes: scale(2) doubles width and height, scale(2,
                // 3) treats them separately.
                op.b = n >= 2 ? ParseTransformNumber(args[1]) : first;
            }
        }
        return true;
    }
    if (name == "rotate" || name == "rotatez") {
        op = NewOp(TGlimmetTransformKind::rotate);
        if (n >= 1) op.a = ParseTransformAngle(args[0]);
        return true;
    }
    if (name == "rotate3d") {
        // Only a turn about the z axis stays in the plane.
        if (n < 4) return false;
        const float z = ParseTransformNumber(args[2]);
        // An axis that leans out of z, or has no length at all, cannot be drawn as a flat turn, so
        // the function is dropped from the list.
        if (ParseTransformNumber(args[0]) != 0 || ParseTransformNumber(args[1]) != 0 || z == 0) return false;
        op = NewOp(TGlimmetTransformKind::rotate);
        op.a = ParseTransformAngle(args[3]);
        // A negative z looks at the turn from behind, which reverses it: rotate3d(0, 0, -1, 30deg)
        // becomes a rotation by -30.
        if (z < 0) op.a = -op.a;
        return true;
    }
    if (name == "rotatex" || name == "rotatey") {
        // A turn about a horizontal or vertical axis is drawn as its projection.
        op = NewOp(TGlimmetTransformKind::scale);
        op.a = op.b = 1;
        if (n >= 1) {
            // The angle arrives in degrees and std::cos wants radians. rotatex(60deg) gives a
            // vertical factor of 0.5 and leaves the horizontal one at 1; rotatey does the
            // opposite.
            const float cosine = static_cast<float>(
                std::cos(static_cast<double>(ParseTransformAngle(args[0])) * std::numbers::pi / 180.0));
            (name == "rotatex" ? op.b : op.a) = cosine;
        }
        return true;
    }
    if (name == "skew" || name == "skewx" || name == "skewy") {
        op = NewOp(TGlimmetTransformKind::skew);
        // The first argument is the horizontal angle except for skewy, where it is the vertical
        // one. The second is read for plain skew alone.
        if (n >= 1) (name == "skewy" ? op.b : op.a) = ParseTransformAngle(args[0]);
        if (n >= 2 && name == "skew") op.b = ParseTransformAngle(args[1]);
        return true;
    }
    if (name == "matrix" || name == "matrix3d") {
        // matrix3d keeps the entries of its 2-D part: columns 1, 2 and 4 of rows 1 and 2.
        static constexpr size_t kMatrix[6] = {0, 1, 2, 3, 4, 5};
        // The arguments run column by column, so 12 and 13 are the x and y shift from the fourth
        // column.
        static constexpr size_t kMatrix3d[6] = {0, 1, 4, 5, 12, 13};
        const bool is3d = name == "matrix3d";
        // Too few entries drop the function, which also keeps the indexes below within args. Extra
        // entries are ignored.
        if (n < (is3d ? 16u : 6u)) return false;
        const size_t* const from = is3d ? kMatrix3d : kMatrix;
        op = NewOp(TGlimmetTransformKind::matrix);
        // The order of these pointers matches the order of the index tables: matrix(1, 0, 0, 1,
        // 30, 20) puts 30 into e and 20 into f.
        float* const to[6] = {&op.a, &op.b, &op.c, &op.d, &op.e, &op.f};
        for (size_t i = 0; i < 6; ++i) *to[i] = ParseTransformNumber(args[from[i]]);
        return true;
    }
    // An unknown name adds no operation, and ParseTransform goes on with the next function.
    return false;
}

}  // namespace

bool ParseCssNumber(std::string_view text, float& out) {
    // Cleared first, so out is 0 after every failed parse.
    out = 0;
    std::string number = TrimChars(text, kCssWhitespaceChars);
    if (number.empty()) return false;
    // A bare fraction gets its leading zero, after the sign when there is one. Built anew
    // rather than inserted in place, which gcc's optimiser warns about wrongly (-Wrestrict).
    const size_t fraction = number[0] == '+' || number[0] == '-' ? 1 : 0;
    // "-.5" becomes "-0.5" and ".5" becomes "0.5", the form IsDecimalNumber accepts.
    if (number.size() > fraction && number[fraction] == '.')
        number = number.substr(0, fraction) + "0" + number.substr(fraction);
    if (!IsDecimalNumber(number)) return false;
    out = static_cast<float>(CssStrToNumber(number));
    return true;
}

// Splits without judging the number: "1.2.3px" gives "1.2.3" and "px", and it is ParseCssNumber
// that later refuses the first part. The unit comes back trimmed and in lower case, so callers can
// compare it directly.
TGlimmetNumberUnit SplitNumberUnit(std::string_view text) {
    const std::string trimmed = TrimChars(text, kCssWhitespaceChars);
    const std::string_view t = trimmed;
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && (IsDigit(t[i]) || t[i] == '.')) ++i;
    // An "e" starts an exponent only before a digit: "2e3" is a number, "2em" a length.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        // The look-ahead uses its own index, so i moves past the "e" only once a digit is found.
        // "2e-3px" splits into "2e-3" and "px", while "2em" leaves i before the "e" and splits
        // into "2" and "em".
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < t.size() && IsDigit(t[j])) {
            while (j < t.size() && IsDigit(t[j])) ++j;
            i = j;
        }
    }
    return {std::string(t.substr(0, i)), LowerCaseAscii(TrimChars(t.substr(i), kCssWhitespaceChars))};
}

TGlimmetCssLength ParseTransformLength(std::string_view text) {
    const TGlimmetNumberUnit parts = SplitNumberUnit(text);
    float value = 0;
    if (!ParseCssNumber(parts.number, value)) return Px(0);
    // The position in the list is cast to the unit enum, so the two orders must stay the same:
    // "5em" finds index 5. A missing or unknown unit gives 0 and is read as pixels.
    const int32_t index = parts.unit.empty() ? 0 : IndexInList(parts.unit, kTransformUnitList, 0);
    if (index == 0) return Px(value);
    return MakeCssLength(static_cast<TGlimmetCssUnits>(index), value);
}

float ParseTransformNumber(std::string_view text) {
    float value = 0;
    return ParseCssNumber(text, value) ? value : 0;
}

float ParseTransformAngle(std::string_view text) {
    const TGlimmetNumberUnit parts = SplitNumberUnit(text);
    float value = 0;
    if (!ParseCssNumber(parts.number, value)) return 0;
    const double v = value;
    // The result is in degrees: 0.25turn and 100grad both give 90. A bare number, deg and any
    // other unit keep the value as it is.
    if (parts.unit == "rad") return static_cast<float>(v * 180.0 / std::numbers::pi);
    if (parts.unit == "turn") return static_cast<float>(v * 360.0);
    if (parts.unit == "grad") return static_cast<float>(v * 0.9);
    return value;
}

TGlimmetArgArray SplitTransformArgs(std::string_view text) {
    TGlimmetArgArray args;
    int64_t depth = 0;
    size_t start = 0;
    // Empty pieces are dropped, so "1,,2" yields two arguments and blank text yields none. start
    // moves past the comma even when nothing was kept.
    auto keep = [&](size_t end) {
        std::string piece = TrimChars(text.substr(start, end - start), kCssWhitespaceChars);
        if (!piece.empty()) args.push_back(std::move(piece));
        start = end + 1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        // Commas inside nested brackets do not split, so min(1px, 2px) stays one argument. A stray
        // closing bracket is ignored, which keeps the depth from going below zero.
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')' && depth > 0)
            --depth;
        else if (text[i] == ',' && depth == 0)
            keep(i);
    }
    // The last argument has no comma after it and must be stored here.
    keep(text.size());
    return args;
}

TGlimmetTransformOps ParseTransform(std::string_view text) {
    // Function names are compared in lower case. The string must outlive the view t taken from it.
    const std::string lower = LowerCaseAscii(text);
    const std::string_view t = lower;
    TGlimmetTransformOps ops;
    size_t pos = 0;
    while (true) {
        while (pos < t.size() && (IsBlank(t[pos]) || t[pos] == ',')) ++pos;
        if (pos >= t.size()) break;
        const size_t open = t.find('(', pos);
        // Text without a further opening bracket ends the parse, so "none" yields an empty list
        // and trailing words are ignored.
        if (open == std::string_view::npos) break;
        const std::string name = TrimChars(t.substr(pos, open - pos), kCssWhitespaceChars);
        // FindClosingBracket counts nesting and works on 1-based positions.
        const int64_t close = FindClosingBracket(t, static_cast<int64_t>(open) + 1, '(', ')');
        // For "scale(2)" the opening bracket is at index 5 and close is 8, so argsEnd is 7 and the
        // arguments are "2". Without a closing bracket the rest of the text is taken as arguments,
        // and the next round ends the loop.
        const size_t argsEnd = close > 0 ? static_cast<size_t>(close - 1) : t.size();
        TGlimmetTransformOp op;
        if (FillTransformOp(name, SplitTransformArgs(t.substr(open + 1, argsEnd - open - 1)), op))
            ops.push_back(op);
        pos = argsEnd + 1;
    }
    return ops;
}

// Keywords become percentages of the box on either axis; the caller decides which axis a word
// belongs to.
TGlimmetCssLength ParseOriginKeyword(std::string_view word) {
    if (word == "left" || word == "top") return Percent(0);
    if (word == "right" || word == "bottom") return Percent(100);
    if (word == "center") return Percent(50);
    return ParseTransformLength(word);
}

void ParseTransformOrigin(std::string_view text, TGlimmetCssLength& x, TGlimmetCssLength& y) {
    // Set before anything is parsed, so an empty text or an axis not named stays at the centre.
    x = Percent(50);
    y = Percent(50);
    std::vector<std::string> words;
    SplitTokens(LowerCaseAscii(text), words, " \t");
    if (words.empty()) return;
    const auto isVertical = [](const std::string& w) { return w == "top" || w == "bottom"; };
    // A lone "top" sets y to 0% and leaves x at 50%; any other single word goes to x.
    if (words.size() == 1) {
        (isVertical(words[0]) ? y : x) = ParseOriginKeyword(words[0]);
        return;
    }
    // Words may come in either order: "top left" and "center left" are both swapped, the second
    // because left can only be horizontal. Words after the second are not read.
    const bool swapped = isVertical(words[0]) || words[1] == "left" || words[1] == "right";
    (swapped ? y : x) = ParseOriginKeyword(words[0]);
    (swapped ? x : y) = ParseOriginKeyword(words[1]);
}

}  // namespace quenvail::html
