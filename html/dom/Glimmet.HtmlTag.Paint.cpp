// Painting what every styled element has: background layers, borders and outline for one
// box, the body's background carried by the root, and list-item markers.

#include <charconv>
#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/css/Glimmet.ListCounter.h"
#include "html/dom/Glimmet.Container.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/media/Glimmet.Background.h"

namespace quenvail::html {

namespace {

// The list-style-type codes up to which a marker is a bullet shape rather than a counter.
constexpr uint8_t kLastBulletType = 3;
constexpr uint8_t kOutlineHidden = 1;

bool HasClip(const TGlimmetPosition& clip) { return clip.width > 0 || clip.height > 0; }

bool IsBodyElement(const TGlimmetElement* element) {
    return element->IsBody() || element->GetTag() == psid_body;
}

int32_t ReadListIndex(const std::string& text) {
    int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() ? value : 0;
}

// An image tile no wider (or higher) than its origin box that sticks out past the box's
// right (or bottom) edge is pulled back inside, so rounding never shows a sliver outside.
void KeepImageInsideOrigin(TGlimmetBackgroundLayer& layer) {
    TGlimmetPosition& image = layer.ImageRect;
    const TGlimmetPosition& origin = layer.OriginBox;
    if (image.width <= origin.width && image.Right() > origin.Right()) image.x = origin.Right() - image.width;
    if (image.height <= origin.height && image.Bottom() > origin.Bottom()) image.y = origin.Bottom() - image.height;
}

}  // namespace

void TGlimmetHtmlTag::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                           TGlimmetRenderItem* item) {
    if (!item) return;
    TGlimmetPosition box = item->GetPlacement();
    box.x += x;
    box.y += y;
    DrawBackground(target, x, y, clip, item);
    const TGlimmetCssProperties& css = Css();
    TGlimmetContainer* container = Container();
    if (!container || css.display != TGlimmetDisplay::ListItem ||
        (css.listStyleType == 0 && css.listStyleImage.empty()))
        return;
    const bool clipped = css.overflow != TGlimmetOverflow::Visible;
    if (clipped) {
        TGlimmetPosition borderBox = box;
        borderBox.Grow(item->Paddings);
        borderBox.Grow(item->Borders);
        TGlimmetBorderRadii radii = CalcBorderRadii(css.borderRadii, borderBox.width, borderBox.height);
        DeflateBorderRadii(radii, item->Borders);
        DeflateBorderRadii(radii, item->Paddings);
        container->SetClip(box, radii);
    }
    DrawListMarker(target, box, item);
    if (clipped) container->DelClip();
}

void TGlimmetHtmlTag::DrawBackground(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                                     TGlimmetRenderItem* item) {
    TGlimmetContainer* container = Container();
    if (!item || !container) return;
    const TGlimmetCssProperties& css = Css();
    const bool root = IsRoot();
    const bool hasClip = HasClip(clip);
    TGlimmetPosition box = item->GetPlacement();
    box.x += x;
    box.y += y;
    TGlimmetPosition borderBox = box;
    borderBox.Grow(item->Paddings);
    borderBox.Grow(item->Borders);
    if (hasClip && !root && !TGlimmetPosition::Intersects(borderBox, clip)) return;
    // A table's captions lie outside its background and border.
    const float topCaptions = item->GetTopCaptionsHeight();
    const float captions = topCaptions + item->GetBottomCaptionsHeight();
    for (TGlimmetPosition* edge : {&box, &borderBox}) {
        edge->y += topCaptions;
        edge->height -= captions;
    }

    if (const TGlimmetBackground* background = GetBackground(false)) {
        TGlimmetBackgroundBoxSource source;
        std::copy(std::begin(css.borderRadii), std::end(css.borderRadii), source.radii.begin());
        source.isRoot = root;
        source.paddings = item->Paddings;
        source.borders = item->Borders;
        source.container = container;
        for (int32_t i = background->LayerCount() - 1; i >= 0; --i) {
            TGlimmetBackgroundLayer layer;
            if (!background->GetLayer(i, source, layer, hasClip ? &clip : nullptr, box)) continue;
            // The root's background covers the whole visible area.
            if (root && hasClip) layer.ClipBox = layer.OriginBox = clip;
            layer.ClipBox.Round();
            layer.OriginBox.Round();
            layer.ImageRect.Round();
            KeepImageInsideOrigin(layer);
            background->DrawLayer(target, i, layer, *container, css.color);
        }
    }

    if (CssBordersHaveWidth(css.borders)) {
        borderBox.Round();
        TGlimmetBorders borders;
        BordersFromCss(borders, css.borders);
        borders.radii = CalcBorderRadii(css.borderRadii, borderBox.width, borderBox.height);
        container->DrawBorders(target, borders, borderBox, root);
    }

    const float width = css.outlineWidth;
    if (css.outlineStyle > kOutlineHidden && width > 0) {
        TGlimmetBorders outline;
        SetAllBorders(outline, css.outlineStyle, css.outlineColor, width);
        outline.radii = CalcBorderRadii(css.borderRadii, borderBox.width, borderBox.height);
        const TGlimmetMargins grow{width, width, width, width};
        if (BorderRadiiNonZero(outline.radii)) InflateBorderRadii(outline.radii, grow);
        TGlimmetPosition rect = borderBox;
        rect.Grow(grow);
        rect.Round();
        container->DrawBorders(target, outline, rect, false);
    }
}

TGlimmetBackground* TGlimmetHtmlTag::GetBackground(bool rootPropagation) {
    TGlimmetBackground* own = Css().background.get();
    const bool empty = !own || own->IsEmpty();
    if (rootPropagation) return empty ? nullptr : own;
    if (empty) {
        if (!IsRoot()) return nullptr;
        // The body's background is painted by the root.
        for (TGlimmetElement* child : Children())
            if (IsBodyElement(child)) return child->GetBackground(true);
        return nullptr;
    }
    if (IsBodyElement(this) && Parent() && !Parent()->GetBackground(true)) return nullptr;
    return own;
}

std::string TGlimmetHtmlTag::ListMarkerText(int32_t index) const {
    return FormatListCounter(index, Css().listStyleType);
}

void TGlimmetHtmlTag::DrawListMarker(TGlimmetPaintTarget target, const TGlimmetPosition& box,
                                     TGlimmetRenderItem* item) {
    TGlimmetContainer* container = Container();
    if (!container || !item) return;
    const TGlimmetCssProperties& css = Css();
    TGlimmetListMarker marker;
    TGlimmetSize image;
    marker.ImageUrl = css.listStyleImage;
    if (!marker.ImageUrl.empty()) {
        marker.BaseUrl = css.listStyleImageBaseUrl;
        container->GetImageSize(marker.ImageUrl, marker.BaseUrl, image);
    }
    const float fontSize = css.GetFontSize();
    marker.Pos.x = box.x;
    marker.Pos.width = fontSize / 3;
    marker.Color = css.color;
    marker.MarkerType = css.listStyleType;
    marker.Font = css.font;
    const bool bullet = css.listStyleType <= kLastBulletType;
    if (bullet) {
        marker.Pos.height = fontSize / 3;
        marker.Pos.y = box.y + css.GetLineHeight() / 2 - marker.Pos.height / 2;
        marker.Index = -1;
    } else {
        marker.Pos.y = box.y + item->GetFirstBaseline() - item->Margins.top - item->Paddings.top -
                       item->Borders.top - css.fontMetrics.ascent;
        marker.Pos.height = css.fontMetrics.lineHeight;
        marker.Index = ReadListIndex(GetAttribute("list_index", "0"));
    }
    if (image.width != 0 && image.height != 0) {
        if (marker.Pos.y + image.height > box.Bottom()) marker.Pos.y = box.Bottom() - image.height;
        if (image.width > marker.Pos.width) marker.Pos.x -= image.width - marker.Pos.width;
        marker.Pos.width = image.width;
        marker.Pos.height = image.height;
    }
    if (css.listStylePosition == 1) {
        if (bullet) {
            marker.Pos.x -= fontSize;
        } else if (marker.Font) {
            marker.Pos.width = container->TextWidth(" ", marker.Font);
            marker.Pos.x = box.x - 2 * marker.Pos.width;
        } else {
            marker.Pos.width = 0;
        }
    }
    if (bullet) {
        container->DrawListMarker(target, marker);
        return;
    }
    std::string text = ListMarkerText(marker.Index);
    if (text.empty()) {
        container->DrawListMarker(target, marker);
        return;
    }
    if (!marker.Font) return;
    text += ".";
    const float textWidth = container->TextWidth(text, marker.Font);
    TGlimmetPosition rect = marker.Pos;
    rect.x = marker.Pos.Right() - textWidth;
    rect.width = textWidth;
    rect.Round();
    container->DrawText(target, text, marker.Font, marker.Color, rect);
}

}  // namespace quenvail::html
