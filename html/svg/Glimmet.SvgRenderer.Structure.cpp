// The structure elements of the walk: nested svg with its own viewport, use (with symbol) and
// switch with its language test.
#include <algorithm>
#include <cmath>
#include <string>

#include "html/base/Glimmet.ScopeExit.h"
#include "html/base/Glimmet.Utils.h"
#include "html/svg/Glimmet.SvgDrawingFrame.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

// Ten nested levels of use are drawn; a use met when UseDepth is already 10 draws nothing.
constexpr int32_t kMaxUseDepth = 10;
constexpr double kNearZero = 0.0001;

// False for NaN as well, so an offset that is not a number sets no transform.
bool Beyond(double value) { return std::fabs(value) > kNearZero; }

// Maps a viewBox onto a width and height, per axis (preserveAspectRatio is not read); nothing
// unless all four sizes are positive.
void FitViewBox(TGlimmetSvgRendererBase& renderer, float width, float height, float boxX, float boxY, float boxWidth,
                float boxHeight) {
    // Written as a negated test so that a NaN size also returns here; past it, both divisors below
    // are above kNearZero.
    if (!(boxWidth > kNearZero && boxHeight > kNearZero && width > kNearZero && height > kNearZero)) return;
    const double sx = double(width) / boxWidth, sy = double(height) / boxHeight;
    // Scale first, then shift, so that the shift counts in viewBox units. With width 200 and a
    // viewBox starting at x 10 and 100 wide, sx is 2 and content at x 60 lands at (60 - 10) * 2 =
    // 100.
    if (Beyond(sx - 1) || Beyond(sy - 1)) renderer.SetTransform(MatrixScale(float(sx), float(sy)));
    if (Beyond(boxX) || Beyond(boxY)) renderer.SetTransform(MatrixTranslate(-boxX, -boxY));
}

void TranslateBy(TGlimmetSvgRendererBase& renderer, float x, float y) {
    if (Beyond(x) || Beyond(y)) renderer.SetTransform(MatrixTranslate(x, y));
}

}  // namespace

void TGlimmetSvgRendererBase::DrawNestedSvg(const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    // The four lengths are read while the outer viewport is still in force; the viewport of the
    // content is set further down.
    const float x = HorizontalLength(element, "x");
    const float y = VerticalLength(element, "y");
    const float width = HorizontalLength(element, "width");
    const float height = VerticalLength(element, "height");
    float boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
    ParseFourNumbers(GetSvgAttribute(&element, "viewBox"), boxX, boxY, boxWidth, boxHeight);
    std::string_view overflow = TrimSvgBlanks(GetSvgAttribute(&element, "overflow"));
    // Declared outside the if because overflow may become a view into this text and is still read
    // after the block.
    std::string declarations;
    if (overflow.empty()) {
        declarations = CollectElementStyle(element);
        overflow = TrimSvgBlanks(FindDeclaration(declarations, "overflow"));
    }
    // Anything but visible clips, a missing overflow included. A size that is not positive turns
    // off the clip only; the children are still drawn.
    const bool clips = LowerCaseAscii(overflow) != "visible" && width > 0 && height > 0;

    TGlimmetSvgDrawingFrame frame(*this, element, state, /*withMask=*/false);
    TranslateBy(*this, x, y);
    if (clips) {
        // The clip is laid after the move to x, y but before the viewBox scaling, so its sides are
        // measured in the units of width and height.
        MoveTo(0, 0);
        LineTo(width, 0);
        LineTo(width, height);
        LineTo(0, height);
        ClosePath();
        ClipToPath(false);
    }
    FitViewBox(*this, width, height, boxX, boxY, boxWidth, boxHeight);

    // The content's viewport, given back also when drawing throws.
    const float outerWidth = ViewportWidth, outerHeight = ViewportHeight;
    // Declared after frame, so it runs before the frame ends.
    const TOnScopeExit restoreViewport([&] {
        ViewportWidth = outerWidth;
        ViewportHeight = outerHeight;
    });
    // The viewBox size goes first because the content is measured in its units: in a box 50 wide
    // shown at width 200, half the viewport is 25 units, which the scale of 4 draws as 100. With
    // neither size usable the outer viewport stays.
    if (boxWidth > kNearZero && boxHeight > kNearZero) {
        ViewportWidth = boxWidth;
        ViewportHeight = boxHeight;
    } else if (width > kNearZero && height > kNearZero) {
        ViewportWidth = width;
        ViewportHeight = height;
    }
    DrawChildren(element, state);
}

void TGlimmetSvgRendererBase::DrawUse(const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    if (ElementsById.empty() || UseDepth >= kMaxUseDepth) return;
    const std::string_view href = GetHref(&element);
    if (href.size() < 2 || href.front() != '#') return;
    const auto found = ElementsById.find(href.substr(1));
    if (found == ElementsById.end() || found->second == nullptr) return;
    const TGlimmetXmlElement& target = *found->second;
    // Catches only a target that encloses this use. A loop through a second use elsewhere passes
    // this test and is ended by the UseDepth limit.
    for (const TGlimmetXmlNode* node = &element; node != nullptr; node = node->ParentNode)
        if (node == &target) return;  // the use itself or one of its ancestors

    const float x = HorizontalLength(element, "x");
    const float y = VerticalLength(element, "y");
    TGlimmetSvgDrawingFrame frame(*this, element, state);
    TranslateBy(*this, x, y);
    // The referenced content inherits from the use element, not from its own parent.
    TGlimmetSvgState targetState;
    ResolveElementStyle(targetState, target, state);
    ++UseDepth;
    const TOnScopeExit leaveLevel([this] { --UseDepth; });  // also when drawing throws
    if (target.TagName == "symbol") {
        const float width = HorizontalLength(element, "width");
        const float height = VerticalLength(element, "height");
        float boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
        ParseFourNumbers(GetSvgAttribute(&target, "viewBox"), boxX, boxY, boxWidth, boxHeight);
        // The size comes from the use, the viewBox from the symbol; if one of the sizes is not
        // positive, the symbol is drawn unscaled.
        FitViewBox(*this, width, height, boxX, boxY, boxWidth, boxHeight);
        DrawChildren(target, targetState);  // the symbol's own transform, clip and opacity are not applied
    } else {
        DrawElement(target, targetState);
    }
}

// Draws at most one child. The first whose systemLanguage matches wins, even over an earlier child
// without that attribute, so the loop goes on after a fallback is found. A child whose languages
// do not match never becomes the fallback.
void TGlimmetSvgRendererBase::DrawSwitch(const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    TGlimmetSvgDrawingFrame frame(*this, element, state, /*withMask=*/false);
    const TGlimmetXmlElement* chosen = nullptr;
    const TGlimmetXmlElement* fallback = nullptr;
    for (const TGlimmetXmlNode* node = element.FirstChild; node != nullptr; node = node->NextSibling) {
        if (node->Kind != kXmlElementNode) continue;
        const auto& child = static_cast<const TGlimmetXmlElement&>(*node);
        const std::string_view languages = GetSvgAttribute(&child, "systemLanguage");
        if (!languages.empty()) {
            if (MatchesSystemLanguage(languages)) {
                chosen = &child;
                break;
            }
        } else if (fallback == nullptr && GetSvgAttribute(&child, "requiredFeatures").empty() &&
                   GetSvgAttribute(&child, "requiredExtensions").empty()) {
            fallback = &child;
        }
    }
    if (chosen == nullptr) chosen = fallback;
    if (chosen == nullptr) return;
    TGlimmetSvgState childState;
    // DrawElement takes a state already resolved for its element, so the chosen child's style is
    // worked out here from that of the switch.
    ResolveElementStyle(childState, *chosen, state);
    DrawElement(*chosen, childState);
}

// Pieces are lower-cased but Language is compared as it stands, so it must be held in lower case.
bool TGlimmetSvgRendererBase::MatchesSystemLanguage(std::string_view list) const {
    size_t pos = 0;
    while (pos < list.size()) {
        // Without a further separator the search gives npos, which min cuts to the list's length;
        // pos then moves past the end and the loop stops.
        const size_t end = std::min(list.find_first_of(" ,", pos), list.size());
        const std::string piece = LowerCaseAscii(list.substr(pos, end - pos));
        pos = end + 1;
        // A comma followed by a blank leaves an empty piece between them.
        if (piece.empty()) continue;
        if (piece == Language) return true;
        // A shorter tag matches only up to a hyphen: "en" accepts "en-us", "e" does not, and
        // "en-us" does not accept a plain "en".
        if (piece.size() < Language.size() && Language.starts_with(piece) && Language[piece.size()] == '-')
            return true;
    }
    return false;
}

}  // namespace quenvail::html
