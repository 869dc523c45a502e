// The background step of the computed style: colour, position, size and keyword lists,
// lengths resolved, and the image layers parsed, their pictures requested and their
// gradients' lengths resolved.

#include <utility>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssProperties.Read.h"
#include "html/media/Glimmet.Background.h"

namespace quenvail::html {

namespace {

// The declared keyword list, else one entry of the default.
std::vector<int32_t> KeywordList(const TGlimmetHtmlTag& e, int32_t id, int32_t defaultValue) {
    const TGlimmetPropertyValue& value = e.Style().GetProperty(id);
    // An empty list counts as undeclared, so the result holds at least one entry.
    if (value.Kind == TGlimmetValueKind::IntList && value.IntList && !value.IntList->empty())
        return {value.IntList->begin(), value.IntList->end()};
    return {defaultValue};
}

// Rewrites the gradient's lengths in place. A colour stop is touched only when hasLength is set,
// since the others have no length to convert.
void ResolveGradient(TGlimmetGradient& gradient, const TGlimmetFontMetrics& metrics,
                     const TGlimmetLengthContext& context) {
    for (TGlimmetCssLength* length : {&gradient.positionX, &gradient.positionY, &gradient.radiusX, &gradient.radiusY})
        ResolveCssLength(*length, metrics, context);
    for (TGlimmetGradientColorStop& stop : gradient.colorStops)
        if (stop.hasLength) ResolveCssLength(stop.length, metrics, context);
}

}  // namespace

// Needs p.color and p.fontMetrics computed beforehand: the first stands in for currentColor, the
// second is what font-relative lengths are resolved with.
void ComputeBackground(TGlimmetCssProperties& p, TGlimmetHtmlTag& e, TGlimmetDocument*) {
    TGlimmetLengthContext own;
    // Compute leaves its context in p.lengthContext while it runs. When that is nullptr, a context
    // is built in own, which has to outlive the reference taken below.
    if (!p.lengthContext) MakeLengthContext(&e, own);
    const TGlimmetLengthContext& context = p.lengthContext ? *p.lengthContext : own;
    // A record left by an earlier run is reused, so the code below must overwrite the fields or
    // old values would stay.
    if (!p.background) p.background = std::make_unique<TGlimmetBackground>();
    TGlimmetBackground& b = *p.background;

    const TGlimmetPropertyValue& color = e.Style().GetProperty(psid_background_color);
    if (color.Kind == TGlimmetValueKind::Color) {
        // currentColor is replaced here by the element's text colour, so a child that inherits the
        // background gets this colour and not its own text colour.
        b.color = color.Color.isCurrentColor ? p.color : color.Color;
    } else if (color.Kind == TGlimmetValueKind::Inherit && e.Parent() && std::as_const(*e.Parent()).Css().background) {
        b.color = std::as_const(*e.Parent()).Css().background->color;
    } else {
        // Also the result of "inherit" when there is no parent or the parent holds no background
        // record.
        b.color = TransparentColor;
    }
    const auto* x = e.GetLengthListProperty(psid_background_position_x, nullptr);
    const auto* y = e.GetLengthListProperty(psid_background_position_y, nullptr);
    const TGlimmetCssLength zeroPercent = MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, 0);
    // The entries are copied because the loops below resolve them in place. An undeclared axis
    // becomes the single entry 0%.
    b.positionX = x ? TGlimmetCssLengthList(x->begin(), x->end()) : TGlimmetCssLengthList{zeroPercent};
    b.positionY = y ? TGlimmetCssLengthList(y->begin(), y->end()) : TGlimmetCssLengthList{zeroPercent};
    const TGlimmetPropertyValue& size = e.Style().GetProperty(psid_background_size);
    if (size.Kind == TGlimmetValueKind::SizeList && size.SizeList && !size.SizeList->empty())
        b.size.assign(size.SizeList->begin(), size.SizeList->end());
    else
        b.size = {MakeCssSize(MakePredefinedLength(0), MakePredefinedLength(0))};
    for (TGlimmetCssLength& length : b.positionX) ResolveCssLength(length, p.fontMetrics, context);
    for (TGlimmetCssLength& length : b.positionY) ResolveCssLength(length, p.fontMetrics, context);
    for (TGlimmetCssSize& pair : b.size) {
        ResolveCssLength(pair.width, p.fontMetrics, context);
        ResolveCssLength(pair.height, p.fontMetrics, context);
    }
    // The lists keep their declared lengths and are not matched to the images: three images with
    // one repeat keyword leave one entry in b.repeat.
    b.attachment = KeywordList(e, psid_background_attachment, 0);
    b.repeat = KeywordList(e, psid_background_repeat, 0);
    b.clip = KeywordList(e, psid_background_clip, 0);
    b.origin = KeywordList(e, psid_background_origin, 1);
    b.baseUrl = e.GetStringProperty(psid_background_image_baseurl, false, "",
                                    [](const TGlimmetCssProperties& parent) {
                                        // A parent need not have a background record; an empty
                                        // string then stands in for its base.
                                        return parent.background ? parent.background->baseUrl : std::string();
                                    });
    // Without this, the layers of an earlier run would remain beside the new ones.
    b.images.clear();
    const TGlimmetPropertyValue& images = e.Style().GetProperty(psid_background_image);
    if (images.Kind == TGlimmetValueKind::Tokens && images.Tokens)
        for (const auto& token : *images.Tokens) b.AddImage(token.get());
    for (const auto& image : b.images) {
        if (!image) continue;
        // The request passes b.baseUrl, so that field has to be set before this loop. With no
        // container the layer stays in the list and nothing is requested.
        if (image->kind == TGlimmetImageKind::Url && !image->url.empty() && context.container)
            context.container->LoadImage(image->url, b.baseUrl, true);
        else if (image->kind == TGlimmetImageKind::Gradient && image->gradient)
            ResolveGradient(*image->gradient, p.fontMetrics, context);
    }
}

}  // namespace quenvail::html
