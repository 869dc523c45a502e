/*
 * Turns the component values of a CSS image into a TGlimmetImage holding "none", a URL or a
 * gradient. For a gradient function, the arguments are split at commas and the first is offered to
 * the prelude parser of its kind; if refused, it stays in the list and must parse as a colour stop
 * like the rest. Parsers that take an index try the alternatives from the same token and move on
 * past what they recognise, so a prelude is accepted only when the index ends up past its last
 * token. Prelude parsers write to the gradient only once the whole argument is accepted, while
 * stop parsers append as they go and rely on the caller to discard a gradient whose list fails.
 */
#include "html/media/Glimmet.Gradient.h"

#include <optional>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.Style.Parsers.h"

namespace quenvail::html {

namespace {

// Stops and hints use this mask without the non-negative bit, so positions before the start of the
// gradient are accepted; radii use the stricter masks below.
constexpr int32_t kLengthOrPercent = kCssLengthDimension | kCssLengthPercent;
// For the single radius of a circle, which takes no percentage.
constexpr int32_t kNonNegativeLength = kCssLengthDimension | kCssLengthNonNegative;
constexpr int32_t kNonNegativeLengthOrPercent = kLengthOrPercent | kCssLengthNonNegative;
// The ids of these functions must be consecutive from psid_linear_gradient, since the code here
// adds offsets to that id and tests ranges with it.
constexpr int32_t kGradientKindCount = 6;

// The indexes of kCssPositionKeywords.
constexpr int32_t kPositionLeft = 0, kPositionRight = 1, kPositionTop = 2, kPositionBottom = 3;

// Parsers look ahead without checking the size first, so the index may lie past the last token.
bool IsKeyword(TGlimmetCssTokenSpan argument, int64_t index, std::string_view lowerName) {
    return IsIdentNamed(GetCssToken(argument, index), lowerName);
}

bool AtEnd(TGlimmetCssTokenSpan argument, int64_t index) { return index >= static_cast<int64_t>(argument.size()); }

// The side index of "left;right;top;bottom", -1 for anything else.
int32_t SideIndex(const TGlimmetCssToken* token) { return CssKeywordIndex(token, "left;right;top;bottom"); }

// The id of a gradient function's name, compared without interning it: hostile text must
// not grow the name table.
int32_t GradientKindOf(const TGlimmetCssToken* value) {
    // 0 stands for "not a gradient function", so it must never become the id of one.
    if (value == nullptr || value->TokenType != kCssFunction) return 0;
    for (int32_t k = 0; k < kGradientKindCount; ++k) {
        const int32_t id = psid_linear_gradient + k;
        if (EqualsLowerAscii(value->Text, StringIdName(id))) return id;
    }
    return 0;
}

// Reads an optional geometry and an optional interpolation method, in either order, into a
// scratch gradient (which receives the interpolation method too); false unless the whole
// argument is used.
template <typename ReadGeometry>
bool ReadGeometryAndInterpolation(TGlimmetCssTokenSpan argument, TGlimmetGradient& scratch,
                                  ReadGeometry&& readGeometry) {
    // Trying the interpolation method first settles the order: "in hsl at left" and "at left in
    // hsl" read the same, and a second "in" clause stays unread.
    int64_t index = 0;
    if (ParseColorInterpolation(argument, index, scratch.colorSpace, scratch.hueMethod)) {
        readGeometry(index);
    } else {
        readGeometry(index);
        (void)ParseColorInterpolation(argument, index, scratch.colorSpace, scratch.hueMethod);
    }
    // What the geometry reader found is not reported, so leftover tokens are the only sign of bad
    // input. An empty argument would pass here, which is why the callers refuse it beforehand.
    return AtEnd(argument, index);
}

// The centre and the interpolation method of a scratch gradient.
void TakeCenterAndInterpolation(TGlimmetGradient& gradient, const TGlimmetGradient& scratch) {
    // The flags tell whether a coordinate comes from a keyword or from positionX and positionY, so
    // they have to be copied together with the lengths.
    gradient.flags = scratch.flags;
    gradient.positionX = scratch.positionX;
    gradient.positionY = scratch.positionY;
    gradient.colorSpace = scratch.colorSpace;
    gradient.hueMethod = scratch.hueMethod;
}

}  // namespace

// ---- Records

TGlimmetGradientColorStop TGlimmetGradientColorStop::CreateColor(const TGlimmetWebColor& color) {
    // Neither hasLength nor hasAngle is set, which marks the stop as one whose offset is worked
    // out later from its neighbours.
    TGlimmetGradientColorStop stop;
    stop.color = color;
    return stop;
}

// hasLength makes the length count; without it the offset would be taken from the angle.
TGlimmetGradientColorStop TGlimmetGradientColorStop::CreateColorLength(const TGlimmetWebColor& color,
                                                                       const TGlimmetCssLength& length) {
    TGlimmetGradientColorStop stop = CreateColor(color);
    stop.length = length;
    stop.hasLength = true;
    return stop;
}

// hasLength stays false, so the offset is computed from the angle.
TGlimmetGradientColorStop TGlimmetGradientColorStop::CreateColorAngle(const TGlimmetWebColor& color, float angle) {
    TGlimmetGradientColorStop stop = CreateColor(color);
    stop.angle = angle;
    stop.hasAngle = true;
    return stop;
}

// The colour of a hint keeps its default and carries no meaning; isHint has to be tested before
// the colour is read.
TGlimmetGradientColorStop TGlimmetGradientColorStop::CreateHintLength(const TGlimmetCssLength& length) {
    TGlimmetGradientColorStop stop;
    stop.isHint = true;
    stop.length = length;
    stop.hasLength = true;
    return stop;
}

TGlimmetGradientColorStop TGlimmetGradientColorStop::CreateHintAngle(float angle) {
    TGlimmetGradientColorStop stop;
    stop.isHint = true;
    stop.angle = angle;
    stop.hasAngle = true;
    return stop;
}

// Predefined lengths stand for "not given": the radial prelude tests IsPredefined on the radii to
// learn how many were written.
TGlimmetGradient::TGlimmetGradient(int32_t gradientKind)
    : kind(gradientKind),
      positionX(MakePredefinedLength(0)),
      positionY(MakePredefinedLength(0)),
      radiusX(MakePredefinedLength(0)),
      radiusY(MakePredefinedLength(0)) {}

// The scratch kind 0 must fall outside this range, as must the id of any other name.
bool IsGradientKind(int32_t kind) {
    return kind >= psid_linear_gradient && kind < psid_linear_gradient + kGradientKindCount;
}

// Relies on plain and repeating ids alternating from psid_linear_gradient: offset 0 is plain,
// offset 1 repeating, offset 2 plain again.
bool IsRepeatingGradientKind(int32_t kind) { return IsGradientKind(kind) && (kind - psid_linear_gradient) % 2 == 1; }

bool TGlimmetGradient::IsLinear() const {
    return kind == psid_linear_gradient || kind == psid_repeating_linear_gradient;
}
bool TGlimmetGradient::IsRadial() const {
    return kind == psid_radial_gradient || kind == psid_repeating_radial_gradient;
}
bool TGlimmetGradient::IsConic() const { return kind == psid_conic_gradient || kind == psid_repeating_conic_gradient; }

// An image of kind None is empty, and so is a gradient image whose pointer is null or whose
// gradient has no stops.
bool TGlimmetImage::IsEmpty() const {
    switch (kind) {
        case TGlimmetImageKind::Url: return url.empty();
        case TGlimmetImageKind::Gradient: return gradient == nullptr || gradient->IsEmpty();
        default: return true;
    }
}

// ---- Entry points

std::unique_ptr<TGlimmetImage> ParseCssImage(const TGlimmetCssToken* value) {
    if (value == nullptr) return nullptr;
    auto image = std::make_unique<TGlimmetImage>();
    // The keyword "none" is a valid value, so it gives an image of kind None, whereas nullptr
    // tells the caller that the value did not parse.
    if (value->TokenType == kCssIdent && EqualsLowerAscii(value->Text, "none")) return image;
    if (ParseCssUrl(value, image->url)) {
        image->kind = TGlimmetImageKind::Url;
        return image;
    }
    // Reached when the value is neither "none" nor a URL, so a failure here rejects the whole
    // value.
    image->gradient = ParseGradientFunction(value);
    if (image->gradient == nullptr) return nullptr;
    image->kind = TGlimmetImageKind::Gradient;
    return image;
}

std::unique_ptr<TGlimmetGradient> ParseGradientFunction(const TGlimmetCssToken* value) {
    const int32_t kind = GradientKindOf(value);
    if (kind == 0) return nullptr;
    auto gradient = std::make_unique<TGlimmetGradient>(kind);
    // Set before the prelude is read, because a gradient without a prelude keeps these flags, and
    // so does a conic one whose prelude has no "at".
    if (!gradient->IsLinear()) gradient->flags = kGradientCenterX | kGradientCenterY;
    if (value->Children.empty()) return nullptr;
    std::vector<TGlimmetCssTokenSpan> arguments = SplitCssListByComma(value->Children);
    if (arguments.empty()) return nullptr;

    bool preludeRead;
    if (gradient->IsLinear()) preludeRead = ParseLinearPrelude(*gradient, arguments[0]);
    else if (gradient->IsRadial()) preludeRead = ParseRadialPrelude(*gradient, arguments[0]);
    else preludeRead = ParseConicPrelude(*gradient, arguments[0]);
    // A refused prelude is no error yet. In "linear-gradient(red, blue)" the argument "red" is
    // refused as a direction and stays as the first stop; a misspelt direction stays too and then
    // fails as a colour.
    if (preludeRead) arguments.erase(arguments.begin());

    // Conic stops are placed by angle, the others by length or percentage, so the two lists are
    // not interchangeable.
    const bool stopsRead = gradient->IsConic() ? ParseAngularColorStopList(*gradient, arguments)
                                               : ParseColorStopList(*gradient, arguments);
    // Stops pushed before the failure vanish with the gradient.
    if (!stopsRead) return nullptr;
    return gradient;
}

// ---- Preludes

bool ParseLinearPrelude(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument) {
    // With only an interpolation method, as in "in hsl", the angle stays 180, from top to bottom.
    float angle = 180;
    uint32_t flags = 0;
    uint8_t colorSpace = kGradientDefaultColorSpace, hueMethod = kGradientDefaultHueMethod;
    int64_t index = 0;
    if (ParseLinearDirection(argument, index, angle, flags)) {
        (void)ParseColorInterpolation(argument, index, colorSpace, hueMethod);
    } else if (ParseColorInterpolation(argument, index, colorSpace, hueMethod)) {
        (void)ParseLinearDirection(argument, index, angle, flags);
    } else {
        // Neither part is present, so the argument is left to be read as a colour stop.
        return false;
    }
    // In "45deg red" the angle is read but "red" is left over, so the argument is refused with the
    // gradient untouched.
    if (!AtEnd(argument, index)) return false;
    gradient.angle = angle;
    gradient.flags = flags;
    gradient.colorSpace = colorSpace;
    gradient.hueMethod = hueMethod;
    return true;
}

bool ParseLinearDirection(TGlimmetCssTokenSpan argument, int64_t& index, float& angle, uint32_t& flags) {
    // Cleared first, so that an angle or a single side leaves no corner flags behind.
    flags = 0;
    if (ParseCssAngle(GetCssToken(argument, index), false, angle)) {
        ++index;
        return true;
    }
    if (!IsKeyword(argument, index, "to")) return false;
    int32_t first = SideIndex(GetCssToken(argument, index + 1));
    int32_t second = SideIndex(GetCssToken(argument, index + 2));
    if (first < 0) return false;
    // One side only: "to left" has index 0, which gives 270 degrees, and uses two tokens. A
    // following word that is no side, such as "in", is left for the interpolation parser.
    if (second < 0) {
        static constexpr float kSideAngles[] = {270, 90, 0, 180};  // left, right, top, bottom
        angle = kSideAngles[first];
        index += 2;
        return true;
    }
    // Corners may be written in either order; the swap puts the horizontal side first. "to top
    // left" gives 2 and 0, which become 0 and 2.
    if (first >= kPositionTop) std::swap(first, second);
    // After the swap the first must be left or right and the second top or bottom, which refuses
    // "to left right" and "to top bottom".
    if (first >= kPositionTop || second < kPositionTop) return false;
    // A corner is recorded in the flags alone, since its true angle depends on the proportions of
    // the box.
    flags = (first == kPositionLeft ? kGradientLeft : kGradientRight) |
            (second == kPositionTop ? kGradientTop : kGradientBottom);
    index += 3;
    return true;
}

bool ParseColorInterpolation(TGlimmetCssTokenSpan argument, int64_t& index, uint8_t& colorSpace, uint8_t& hueMethod) {
    // Both outputs are reset even when the function returns false, so a caller must not expect
    // earlier values to survive a failed call.
    colorSpace = kGradientDefaultColorSpace;
    hueMethod = kGradientDefaultHueMethod;
    int32_t space = 0;
    if (!IsKeyword(argument, index, "in") ||
        !ParseCssKeyword(GetCssToken(argument, index + 1), kGradientColorSpaces, 1, space))
        return false;
    colorSpace = static_cast<uint8_t>(space);
    index += 2;
    int32_t method = 0;
    // Hue methods belong to the polar spaces, from code 12 on. "in hsl longer hue" uses four
    // tokens; in "in lab longer hue" the last two stay unread and the prelude is refused. The
    // method is taken only together with the word "hue".
    if (space >= kGradientFirstPolarSpace &&
        ParseCssKeyword(GetCssToken(argument, index), kGradientHueMethods, 1, method) &&
        IsKeyword(argument, index + 1, "hue")) {
        hueMethod = static_cast<uint8_t>(method);
        index += 2;
    }
    return true;
}

bool ParseRadialPrelude(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument) {
    if (argument.empty()) return false;
    TGlimmetGradient scratch(0);
    // None marks a shape that was not written, so that it can be inferred from the radii below;
    // the default Ellipse would hide the difference.
    scratch.shape = TGlimmetGradientShape::None;
    const bool whole = ReadGeometryAndInterpolation(argument, scratch, [&](int64_t& index) {
        (void)ParseRadialShapeAndSize(scratch, argument, index);
        (void)ParseAtPosition(scratch, argument, index);
    });
    if (!whole) return false;
    const bool hasX = !scratch.radiusX.IsPredefined(), hasY = !scratch.radiusY.IsPredefined();
    // An ellipse needs two radii or an extent keyword, so "ellipse 10px" is refused.
    if (scratch.shape == TGlimmetGradientShape::Ellipse && hasX && !hasY) return false;
    // A circle has one radius, so "circle 10px 20px" is refused.
    if (scratch.shape == TGlimmetGradientShape::Circle && hasY) return false;
    // A lone radius means a circle: "10px" becomes one, while "10px 20px", an extent keyword or no
    // size at all gives an ellipse.
    if (scratch.shape == TGlimmetGradientShape::None)
        scratch.shape = hasX && !hasY ? TGlimmetGradientShape::Circle : TGlimmetGradientShape::Ellipse;
    // Copied field by field, because assigning the scratch object would also overwrite the kind
    // with 0.
    gradient.shape = scratch.shape;
    gradient.extent = scratch.extent;
    gradient.radiusX = scratch.radiusX;
    gradient.radiusY = scratch.radiusY;
    TakeCenterAndInterpolation(gradient, scratch);
    return true;
}

bool ParseRadialShapeAndSize(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument, int64_t& index) {
    // Shape and size may come in either order and the second is optional, so "circle 10px" and
    // "10px circle" give the same result.
    if (ParseRadialShape(gradient, argument, index)) {
        (void)ParseRadialSize(gradient, argument, index);
        return true;
    }
    if (ParseRadialSize(gradient, argument, index)) {
        (void)ParseRadialShape(gradient, argument, index);
        return true;
    }
    return false;
}

bool ParseRadialShape(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument, int64_t& index) {
    int32_t shape = 0;
    // Counting from 1 makes the keyword's place equal to its enum value: circle 1, ellipse 2.
    if (!ParseCssKeyword(GetCssToken(argument, index), "circle;ellipse", 1, shape)) return false;
    gradient.shape = static_cast<TGlimmetGradientShape>(shape);
    ++index;
    return true;
}

bool ParseRadialSize(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument, int64_t& index) {
    int32_t extent = 0;
    // The keyword order must match TGlimmetGradientExtent, counted from 1, because the index is
    // cast to it; 0 is left for Explicit.
    if (ParseCssKeyword(GetCssToken(argument, index), "closest-corner;closest-side;farthest-corner;farthest-side", 1,
                        extent)) {
        gradient.extent = static_cast<TGlimmetGradientExtent>(extent);
        ++index;
        return true;
    }
    TGlimmetCssLength x, y;
    // The pair is tried before the single radius; otherwise "10px 20px" would be taken as a circle
    // of 10px with "20px" left over.
    if (ParseCssLength(GetCssToken(argument, index), kNonNegativeLengthOrPercent, {}, x) &&
        ParseCssLength(GetCssToken(argument, index + 1), kNonNegativeLengthOrPercent, {}, y)) {
        gradient.extent = TGlimmetGradientExtent::Explicit;
        gradient.radiusX = x;
        gradient.radiusY = y;
        index += 2;
        return true;
    }
    // A single radius must be a length, so "50%" alone is refused. radiusY stays predefined, which
    // later marks it as absent.
    if (ParseCssLength(GetCssToken(argument, index), kNonNegativeLength, {}, x)) {
        gradient.extent = TGlimmetGradientExtent::Explicit;
        gradient.radiusX = x;
        ++index;
        return true;
    }
    return false;
}

bool ParseAtPosition(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument, int64_t& index) {
    if (!IsKeyword(argument, index, "at")) return false;
    // Works on a copy, so a bad position leaves the index on "at" and the end test in the prelude
    // fails.
    int64_t next = index + 1;
    if (!ParseGradientPosition(gradient, argument, next)) return false;
    index = next;
    return true;
}

bool ParseGradientPosition(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument, int64_t& index) {
    TGlimmetCssLength x, y;
    if (!ParseCssPosition(argument, index, false, x, y)) return false;
    uint32_t flags = 0;
    // Keyword indexes other than left and right count as the centre. Exactly one flag is set for
    // each axis: x as the keyword left and y as a length give 0x01 | 0x80 = 0x81.
    if (x.IsPredefined()) {
        const int32_t k = x.PredefinedIndex();
        flags |= k == kPositionLeft ? kGradientLeft : k == kPositionRight ? kGradientRight : kGradientCenterX;
    } else {
        flags |= kGradientPositionX;
        gradient.positionX = x;
    }
    if (y.IsPredefined()) {
        const int32_t k = y.PredefinedIndex();
        flags |= k == kPositionTop ? kGradientTop : k == kPositionBottom ? kGradientBottom : kGradientCenterY;
    } else {
        flags |= kGradientPositionY;
        gradient.positionY = y;
    }
    // Replaces the old flags instead of adding to them, so an earlier centre cannot remain beside
    // the new one.
    gradient.flags = flags;
    return true;
}

bool ParseConicPrelude(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument) {
    if (argument.empty()) return false;
    // The centre and start angle land in a scratch copy, so a refused prelude leaves the
    // gradient as it was.
    TGlimmetGradient scratch(0);
    // Starting from the gradient's own flags keeps its centre when the prelude has only a "from"
    // angle.
    scratch.flags = gradient.flags;
    const bool whole = ReadGeometryAndInterpolation(
        argument, scratch, [&](int64_t& index) { (void)ParseConicFromAt(scratch, argument, index); });
    if (!whole) return false;
    gradient.fromAngle = scratch.fromAngle;
    TakeCenterAndInterpolation(gradient, scratch);
    return true;
}

bool ParseConicFromAt(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument, int64_t& index) {
    float angle = 0;
    // A "from" without a valid angle is not consumed, so the end test refuses the prelude.
    if (IsKeyword(argument, index, "from") && ParseCssAngle(GetCssToken(argument, index + 1), false, angle)) {
        gradient.fromAngle = angle;
        index += 2;
    }
    if (IsKeyword(argument, index, "at")) {
        int64_t next = index + 1;
        if (ParseGradientPosition(gradient, argument, next)) index = next;
    }
    // True even when nothing was read, as both parts are optional; the index shows what was
    // consumed.
    return true;
}

// ---- Colour stops

namespace {

// Reads a stop of one to three tokens: a colour and up to two positions.
template <typename Position, typename Make>
bool ParseStop(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument, Position&& position, Make&& make) {
    // The colour has to come first; a position written before it makes the argument fail.
    if (argument.empty() || argument.size() > 3) return false;
    TGlimmetWebColor color;
    if (!ParseCssColor(argument[0].get(), color)) return false;
    if (argument.size() == 1) {
        gradient.colorStops.push_back(TGlimmetGradientColorStop::CreateColor(color));
        return true;
    }
    decltype(position(nullptr)) first, second;
    if (!(first = position(argument[1].get()))) return false;
    // Both positions are checked before anything is pushed, so a refused argument adds no stop.
    if (argument.size() == 3 && !(second = position(argument[2].get()))) return false;
    gradient.colorStops.push_back(make(color, *first));
    // Two positions make two stops of one colour: "red 10% 30%" gives red at 10% and red at 30%, a
    // solid band between them.
    if (second) gradient.colorStops.push_back(make(color, *second));
    return true;
}

// An empty optional means no position, which keeps it distinct from a valid position of 0.
std::optional<TGlimmetCssLength> StopLength(const TGlimmetCssToken* token) {
    TGlimmetCssLength length;
    if (!ParseCssLength(token, kLengthOrPercent, {}, length)) return std::nullopt;
    return length;
}

std::optional<float> StopAngle(const TGlimmetCssToken* token) {
    float angle = 0;
    if (!ParseCssAngle(token, true, angle)) return std::nullopt;
    return angle;
}

template <typename Stop, typename Hint>
bool ParseStopList(TGlimmetGradient& gradient, const std::vector<TGlimmetCssTokenSpan>& arguments, Stop&& stop,
                   Hint&& hint) {
    // A gradient needs at least two arguments after the prelude, and the first of them must be a
    // stop, since a hint has to lie between two colours.
    if (arguments.size() < 2) return false;
    if (!stop(gradient, arguments[0])) return false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        // The hint is tried first; a colour is not a position and falls through to the stop
        // parser. In "red, 30%, blue" the hint moves i on to "blue", which must be a stop. A hint
        // at the end or two hints in a row are refused.
        if (hint(gradient, arguments[i])) {
            ++i;
            if (i == arguments.size()) return false;
        }
        if (!stop(gradient, arguments[i])) return false;
    }
    return true;
}

}  // namespace

bool ParseColorStop(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument) {
    return ParseStop(gradient, argument, StopLength, TGlimmetGradientColorStop::CreateColorLength);
}

bool ParseAngularColorStop(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument) {
    return ParseStop(gradient, argument, StopAngle, TGlimmetGradientColorStop::CreateColorAngle);
}

// A hint is a single position without a colour; with more tokens the argument can only be a stop.
bool ParseLengthHint(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument) {
    if (argument.size() != 1) return false;
    const std::optional<TGlimmetCssLength> length = StopLength(argument[0].get());
    if (!length) return false;
    gradient.colorStops.push_back(TGlimmetGradientColorStop::CreateHintLength(*length));
    return true;
}

// The angular counterpart of ParseLengthHint, used between conic stops.
bool ParseAngularHint(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument) {
    if (argument.size() != 1) return false;
    const std::optional<float> angle = StopAngle(argument[0].get());
    if (!angle) return false;
    gradient.colorStops.push_back(TGlimmetGradientColorStop::CreateHintAngle(*angle));
    return true;
}

bool ParseColorStopList(TGlimmetGradient& gradient, const std::vector<TGlimmetCssTokenSpan>& arguments) {
    return ParseStopList(gradient, arguments, ParseColorStop, ParseLengthHint);
}

bool ParseAngularColorStopList(TGlimmetGradient& gradient, const std::vector<TGlimmetCssTokenSpan>& arguments) {
    return ParseStopList(gradient, arguments, ParseAngularColorStop, ParseAngularHint);
}

}  // namespace quenvail::html
