// The computed-properties record and the length helpers every computation step shares.

#include "html/css/Glimmet.CssProperties.h"

#include <algorithm>
#include <cmath>

#include "html/base/Glimmet.Container.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/media/Glimmet.Background.h"

namespace quenvail::html {

// The background is allocated here, so code filling a new record can write through the pointer at
// once. Both origin lengths start at 50%, the centre of the box.
TGlimmetCssProperties::TGlimmetCssProperties() : background(std::make_unique<TGlimmetBackground>()) {
    transformOriginX = MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, 50);
    transformOriginY = transformOriginX;
}

// Defined here because deleting the owned background needs the complete TGlimmetBackground, which
// the header only forward-declares.
TGlimmetCssProperties::~TGlimmetCssProperties() = default;

// The copy constructor is private, so std::make_shared could not reach it. Owned parts are
// duplicated through CopyOwnedPart, while the font handle and the lengthContext pointer are copied
// as they are.
std::shared_ptr<TGlimmetCssProperties> TGlimmetCssProperties::Copy() const {
    return std::shared_ptr<TGlimmetCssProperties>(new TGlimmetCssProperties(*this));
}

std::unique_ptr<TGlimmetCssLengthList> CopyOwnedPart(const TGlimmetCssLengthList& list) {
    return std::make_unique<TGlimmetCssLengthList>(list);
}

// The fields are copied by hand, so one added to the background or to TGlimmetImage must be added
// here too, or copied records silently lose it.
std::unique_ptr<TGlimmetBackground> CopyOwnedPart(const TGlimmetBackground& background) {
    auto copy = std::make_unique<TGlimmetBackground>();
    for (const auto& image : background.images) {
        // A null image keeps its slot, so the images after it keep their index.
        if (!image) {
            copy->images.push_back(nullptr);
            continue;
        }
        auto one = std::make_unique<TGlimmetImage>();
        one->kind = image->kind;
        one->url = image->url;
        if (image->gradient) one->gradient = std::make_unique<TGlimmetGradient>(*image->gradient);
        copy->images.push_back(std::move(one));
    }
    copy->baseUrl = background.baseUrl;
    copy->color = background.color;
    copy->attachment = background.attachment;
    copy->positionX = background.positionX;
    copy->positionY = background.positionY;
    copy->size = background.size;
    copy->repeat = background.repeat;
    copy->clip = background.clip;
    copy->origin = background.origin;
    return copy;
}

int32_t TGlimmetCssProperties::GetZIndex() const {
    const double value = zIndex.Value();
    // NaN and the range are dealt with before the cast, because converting a double that int32_t
    // cannot hold is undefined. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647;
    return static_cast<int32_t>(std::nearbyint(value));
}

void TGlimmetCssProperties::SetFontSize(float px) { fontSize = MakeCssLength(TGlimmetCssUnits::cssUnitsNone, px); }

float TGlimmetCssProperties::GetLineHeight() const { return std::max(lineHeightPx, fontMetrics.lineHeight); }

bool TGlimmetCssProperties::HasTransform() const { return !transformOps.empty(); }

float CssLengthToPx(const TGlimmetCssLength& length, const TGlimmetFontMetrics& metrics,
                    const TGlimmetLengthContext& context) {
    if (length.IsPredefined()) return 0;
    using U = TGlimmetCssUnits;
    const float value = length.value;
    const float vw = context.media.width;
    const float vh = context.media.height;
    // Units without a case below, px among them, keep this starting value: 12px gives 12 and 50%
    // gives 50. With a font size of 16, 2em gives 32; in an 800 by 600 viewport 50vmin gives 300.
    float px = value;
    switch (length.units) {
        case U::cssUnitsIn: case U::cssUnitsCm: case U::cssUnitsMm: case U::cssUnitsPt: case U::cssUnitsPc:
            (void)AbsoluteUnitToPx(length.units, px, value);
            break;
        case U::cssUnitsEm: px = value * metrics.fontSize; break;
        case U::cssUnitsEx: px = value * metrics.xHeight; break;
        case U::cssUnitsCh: px = value * metrics.chWidth; break;
        case U::cssUnitsRem: px = value * context.rootFontSize; break;
        case U::cssUnitsVw: case U::cssUnitsCqw: case U::cssUnitsCqi: px = value * vw / 100; break;
        case U::cssUnitsVh: case U::cssUnitsCqh: case U::cssUnitsCqb: px = value * vh / 100; break;
        case U::cssUnitsVmin: case U::cssUnitsCqmin: px = value * std::min(vw, vh) / 100; break;
        case U::cssUnitsVmax: case U::cssUnitsCqmax: px = value * std::max(vw, vh) / 100; break;
        default: break;
    }
    return SanitizeLength(px);
}

void ResolveCssLength(TGlimmetCssLength& length, const TGlimmetFontMetrics& metrics,
                      const TGlimmetLengthContext& context) {
    if (length.IsPredefined()) return;
    using U = TGlimmetCssUnits;
    switch (length.units) {
        case U::cssUnitsPx:
            // The negated test is also true for NaN, which a plain "> 10000000" would let through.
            if (!(std::fabs(length.value) <= 10000000.0f))
                length = MakeCssLength(U::cssUnitsPx, SanitizeLength(length.value));
            return;
        case U::cssUnitsNone: case U::cssUnitsPercentage: case U::cssUnitsFr: case U::cssUnitsCalc:
            return;
        default:
            length = MakeCssLength(U::cssUnitsPx, CssLengthToPx(length, metrics, context));
    }
}

void MakeLengthContext(const TGlimmetElement* element, TGlimmetLengthContext& context) {
    context.container = ContainerOf(element);
    context.media.Clear();
    if (context.container) context.container->GetMediaFeatures(context.media);
    context.rootFontSize = context.container ? context.container->GetDefaultFontSize() : 16;
    if (!element) return;
    const TGlimmetElement* root = element;
    while (root->Parent()) root = root->Parent();
    // For the root itself rem stays at the container's default, since its own font size may still
    // be in the making. Other elements read the root's size, so the root must be computed before
    // them: a root of 20 px makes 2rem 40 px.
    if (root != element && root->Css().fontSize.Value() > 0) context.rootFontSize = root->Css().fontSize.Value();
}

}  // namespace quenvail::html
