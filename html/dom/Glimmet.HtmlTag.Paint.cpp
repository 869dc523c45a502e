// Painting what every styled element has: background layers, borders and outline for one
// box, the body's background carried by the root, and list-item markers.

#include <charconv>
#include <string>
#include <vector>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssKeywords.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/css/Glimmet.ListCounter.h"
#include "html/dom/Glimmet.DecorationLines.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/Glimmet.ListMarker.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/media/Glimmet.Background.h"

namespace quenvail::html {

namespace {

// A rectangle without width and height stands for no clip, so callers skip their culling tests
// instead of culling everything. One positive side is enough to count as a clip.
bool HasClip(const TGlimmetPosition& clip) { return clip.width > 0 || clip.height > 0; }

// The tag id is tested as well because the plain HTML tag class answers false to IsBody() whatever
// its tag is.
bool IsBodyElement(const TGlimmetElement* element) {
    return element->IsBody() || element->GetTag() == psid_body;
}

// The whole text must be one decimal number that fits 32 bits: "12" gives 12, while an empty text,
// "12a", " 12" and an overflowing number give 0.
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
    // With an origin box from 10 to 110, a 40 wide tile at 71 ends at 111 and moves to 70. A tile
    // larger than the box cannot fit inside it and keeps its place.
    if (image.width <= origin.width && image.Right() > origin.Right()) image.x = origin.Right() - image.width;
    if (image.height <= origin.height && image.Bottom() > origin.Bottom()) image.y = origin.Bottom() - image.height;
}

// Gathers the element's radii, paddings and borders once, so that its background layers are worked
// out from the same values.
TGlimmetBackgroundBoxSource BoxSource(const TGlimmetHtmlTag& tag, const TGlimmetRenderItem& item,
                                      TGlimmetContainer* container) {
    TGlimmetBackgroundBoxSource source;
    std::copy(std::begin(tag.Css().borderRadii), std::end(tag.Css().borderRadii), source.radii.begin());
    source.isRoot = tag.IsRoot();
    source.paddings = item.Paddings;
    source.borders = item.Borders;
    source.container = container;
    return source;
}

// The comparisons are strict, so boxes that only touch do not overlap: one ending at 50 and one
// starting at 50 give false.
bool Overlaps(const TGlimmetPosition& a, const TGlimmetPosition& b) {
    return a.x < b.Right() && a.Right() > b.x && a.y < b.Bottom() && a.Bottom() > b.y;
}

// The children of an inline item with those of its nested inline children, in order.
void CollectInlineChildren(const TGlimmetRenderItem& item, std::vector<const TGlimmetRenderItem*>& list) {
    for (const TGlimmetRenderItem* child : item.Children()) {
        list.push_back(child);
        // Only inline children are entered; a child with another display, such as an inline block,
        // is listed but its contents are not. An inline child comes before its own children.
        if (child->Element() && child->Element()->Css().display == TGlimmetDisplay::Inline)
            CollectInlineChildren(*child, list);
    }
}

// The decoration lines across one line box's content, broken where a replaced child lies.
void DrawDecorationStretches(TGlimmetPaintTarget target, TGlimmetContainer& container,
                             const TGlimmetCssProperties& css, const TGlimmetRenderItem& item, float x, float y,
                             const TGlimmetPosition& content) {
    std::vector<const TGlimmetRenderItem*> children;
    CollectInlineChildren(item, children);
    // Adds the paint offset to a child's placement, as the caller has already done for content.
    const auto placed = [&](const TGlimmetRenderItem* child) {
        TGlimmetPosition box = child->GetPlacement();
        box.x += x;
        box.y += y;
        return box;
    };
    const auto stretch = [&](float left, float right) {
        // Nothing is drawn for an empty or reversed stretch, as when a replaced child stands at
        // the very start of the line.
        if (right > left) DrawDecorationLines(target, container, css, left, right, content.y);
    };
    float start = content.x;
    for (size_t i = 0; i < children.size(); ++i) {
        const TGlimmetElement* element = children[i]->Element();
        if (!element || !element->IsReplaced()) continue;
        const TGlimmetPosition box = placed(children[i]);
        // The function runs once for each line box but sees the children of the whole item, so
        // those lying on other lines are passed over here.
        if (!Overlaps(box, content)) continue;
        stretch(start, box.x);
        const bool nextInside = i + 1 < children.size() && Overlaps(placed(children[i + 1]), content);
        // The line resumes where the next child starts, or at the replaced child's right edge when
        // no next child lies on this line. For content from 0 to 200, an image from 50 to 80 and
        // text at 85, the stretches are 0 to 50 and 85 to 200.
        start = nextInside ? placed(children[i + 1]).x : box.Right();
    }
    stretch(start, content.Right());
}

// Looks at direct children only. An inline element holding just images or white space gives false
// and so gets no decoration lines.
bool HasText(const TGlimmetElement& element) {
    for (const TGlimmetElement* child : element.Children())
        if (!child->IsReplaced() && !child->IsWhiteSpace()) return true;
    return false;
}

}  // namespace

void TGlimmetHtmlTag::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                           TGlimmetRenderItem* item) {
    if (!item) return;
    TGlimmetPosition box = item->GetPlacement();
    box.x += x;
    box.y += y;
    // The background goes first so that the marker is painted over it.
    DrawBackground(target, x, y, clip, item);
    const TGlimmetCssProperties& css = Css();
    TGlimmetContainer* container = Container();
    if (!container || css.display != TGlimmetDisplay::ListItem ||
        (css.listStyleType == kListStyleTypeNone && css.listStyleImage.empty()))
        return;
    const bool clipped = css.overflow != TGlimmetOverflow::Visible;
    if (clipped) {
        // The placement is the content box, so paddings and then borders are added to reach the
        // border box, whose size the radii are calculated from.
        TGlimmetPosition borderBox = box;
        borderBox.Grow(item->Paddings);
        borderBox.Grow(item->Borders);
        TGlimmetBorderRadii radii = CalcBorderRadii(css.borderRadii, borderBox.width, borderBox.height);
        // The clip is the content box, so the radii are reduced by the borders and then the
        // paddings to follow its smaller corners.
        DeflateBorderRadii(radii, item->Borders);
        DeflateBorderRadii(radii, item->Paddings);
        container->SetClip(box, radii);
    }
    DrawListMarker(target, box, item);
    // Every SetClip above needs its DelClip, so a return placed between them would leave the clip
    // on the container for later painting.
    if (clipped) container->DelClip();
}

void TGlimmetHtmlTag::DrawBackground(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                                     TGlimmetRenderItem* item) {
    TGlimmetContainer* container = Container();
    if (!item || !container) return;
    const TGlimmetCssProperties& css = Css();
    // These two kinds are painted from a list of line boxes instead of the one placement used
    // below.
    if (css.display == TGlimmetDisplay::Inline || css.display == TGlimmetDisplay::TableRow) {
        DrawLineBoxBackgrounds(target, x, y, clip, item);
        return;
    }
    const bool root = IsRoot();
    const bool hasClip = HasClip(clip);
    TGlimmetPosition box = item->GetPlacement();
    box.x += x;
    box.y += y;
    TGlimmetPosition borderBox = box;
    borderBox.Grow(item->Paddings);
    borderBox.Grow(item->Borders);
    // The root is exempt from culling because its background is stretched to the clip below,
    // wherever its own box lies.
    if (hasClip && !root && !TGlimmetPosition::Intersects(borderBox, clip)) return;
    // A table's captions lie outside its background and border.
    const float topCaptions = item->GetTopCaptionsHeight();
    const float captions = topCaptions + item->GetBottomCaptionsHeight();
    // Both boxes lose the caption strips, after the culling test has used the full height. With
    // captions of 20 above and 10 below, a box at y 100 and 200 high becomes y 120 and 170 high.
    for (TGlimmetPosition* edge : {&box, &borderBox}) {
        edge->y += topCaptions;
        edge->height -= captions;
    }

    if (const TGlimmetBackground* background = GetBackground(false)) {
        const TGlimmetBackgroundBoxSource source = BoxSource(*this, *item, container);
        // Layers are drawn from the last index to the first, which leaves layer 0 on top.
        for (int32_t i = background->LayerCount() - 1; i >= 0; --i) {
            TGlimmetBackgroundLayer layer;
            // A false result skips just this layer; the others are still drawn.
            if (!background->GetLayer(i, source, layer, hasClip ? &clip : nullptr, box)) continue;
            // The root's background covers the whole visible area.
            if (root && hasClip) layer.ClipBox = layer.OriginBox = clip;
            layer.ClipBox.Round();
            layer.OriginBox.Round();
            layer.ImageRect.Round();
            // Must follow the rounding, since rounding the image and the origin box separately can
            // push the image past the edge.
            KeepImageInsideOrigin(layer);
            background->DrawLayer(target, i, layer, *container, css.color);
        }
    }

    if (CssBordersHaveWidth(css.borders)) {
        // Rounds borderBox itself, so the outline below starts from the same rounded box as the
        // border. Without borders it stays unrounded until the outline rectangle is rounded.
        borderBox.Round();
        TGlimmetBorders borders;
        BordersFromCss(borders, css.borders);
        borders.radii = CalcBorderRadii(css.borderRadii, borderBox.width, borderBox.height);
        container->DrawBorders(target, borders, borderBox, root);
    }

    const float width = css.outlineWidth;
    // The test relies on the order of the style keywords: hidden and those before it draw no
    // outline.
    if (css.outlineStyle > kBorderStyleHidden && width > 0) {
        TGlimmetBorders outline;
        SetAllBorders(outline, css.outlineStyle, css.outlineColor, width);
        outline.radii = CalcBorderRadii(css.borderRadii, borderBox.width, borderBox.height);
        const TGlimmetMargins grow{width, width, width, width};
        // Growing the radii by the outline width keeps the curve parallel to the border's. Square
        // corners are left at zero, since growing them would round them.
        if (BorderRadiiNonZero(outline.radii)) InflateBorderRadii(outline.radii, grow);
        TGlimmetPosition rect = borderBox;
        // The outline lies wholly outside the border box: a width of 2 turns 100 by 50 into 104 by
        // 54.
        rect.Grow(grow);
        rect.Round();
        container->DrawBorders(target, outline, rect, false);
    }
}

// Expects DrawBackground to have checked the item and the container, and tests neither again.
void TGlimmetHtmlTag::DrawLineBoxBackgrounds(TGlimmetPaintTarget target, float x, float y,
                                             const TGlimmetPosition& clip, TGlimmetRenderItem* item) {
    TGlimmetContainer* container = Container();
    const TGlimmetCssProperties& css = Css();
    const TGlimmetBackground* background = GetBackground(false);
    std::vector<TGlimmetPosition> lines;
    item->GetInlineBoxes(lines);
    const bool decorated = css.textDecorationLine != 0 && HasText(*this);
    // Line boxes are in the parent item's coordinates.
    const TGlimmetPosition origin = item->Parent() ? item->Parent()->GetPlacement() : TGlimmetPosition();
    const TGlimmetBackgroundBoxSource source = BoxSource(*this, *item, container);
    for (size_t i = 0; i < lines.size(); ++i) {
        // An element on a single line is both first and last there, and so keeps both side borders
        // and its four corners.
        const bool first = i == 0;
        const bool last = i + 1 == lines.size();
        TGlimmetPosition borderBox = lines[i];
        borderBox.x += x + origin.x;
        borderBox.y += y + origin.y;
        // The line boxes include the margins, which must be taken off to reach the border box.
        borderBox.Shrink(item->Margins);
        if (HasClip(clip) && !TGlimmetPosition::Intersects(borderBox, clip)) continue;
        TGlimmetPosition content = borderBox;
        content.Shrink(item->Borders);
        content.Shrink(item->Paddings);
        // A box split over lines has its left edge on the first line and its right on the last.
        TGlimmetBorders borders;
        // Built anew for each line because the sides are cleared according to the line's place.
        BordersFromCss(borders, css.borders);
        if (!first) borders.left = TGlimmetBorderSide();
        if (!last) borders.right = TGlimmetBorderSide();
        const auto radiiFor = [&](const TGlimmetPosition& box) {
            // The radii are calculated from this line's box, then the corners at a cut are made
            // square. A middle line has none rounded.
            TGlimmetBorderRadii radii = CalcBorderRadii(css.borderRadii, box.width, box.height);
            if (!first) radii.topLeftX = radii.topLeftY = radii.bottomLeftX = radii.bottomLeftY = 0;
            if (!last) radii.topRightX = radii.topRightY = radii.bottomRightX = radii.bottomRightY = 0;
            return radii;
        };
        if (background)
            for (int32_t layerIndex = background->LayerCount() - 1; layerIndex >= 0; --layerIndex) {
                TGlimmetBackgroundLayer layer;
                if (!background->GetLayer(layerIndex, source, layer, nullptr, content)) continue;
                layer.BorderRadii = radiiFor(borderBox);
                for (TGlimmetPosition* box : {&layer.BorderBox, &layer.ClipBox, &layer.OriginBox, &layer.ImageRect})
                    box->Round();
                background->DrawLayer(target, layerIndex, layer, *container, css.color);
            }
        // Tested after the sides are cleared: an element with only a left border draws borders on
        // its first line alone.
        if (BordersHaveWidth(borders)) {
            TGlimmetPosition rounded = borderBox;
            rounded.Round();
            borders.radii = radiiFor(rounded);
            container->DrawBorders(target, borders, rounded, false);
        }
        // Decoration comes last so that it lies over the line's background and borders.
        if (decorated) DrawDecorationStretches(target, *container, css, *item, x, y, content);
    }
}

// With rootPropagation set, the answer is simply whether the element has a background of its own.
// Without it, the answer is what the element must paint, which may be the body's for the root or
// nothing for the body.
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
    // The body paints nothing when its parent has no background, since the root paints it then.
    // With both set, each paints its own; with only the body's set, painting it here too would
    // apply it twice.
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
    // A bullet is a third of the font size: 5 for a font size of 15.
    marker.Pos.width = fontSize / 3;
    marker.Color = css.color;
    marker.MarkerType = css.listStyleType;
    marker.Font = css.font;
    const bool bullet = css.listStyleType <= kListStyleTypeLastBullet;
    if (bullet) {
        marker.Pos.height = fontSize / 3;
        // Centres the bullet in the first line: with a line height of 20 and a bullet of 5, it
        // starts 7.5 below the top of the box.
        marker.Pos.y = box.y + css.GetLineHeight() / 2 - marker.Pos.height / 2;
        marker.Index = -1;
    } else {
        // Taking the top margin, padding and border off the baseline measures it from the content
        // box; taking off the ascent then gives the top of the text. A baseline of 30 with 10, 2,
        // 1 and an ascent of 12 gives box.y + 5.
        marker.Pos.y = box.y + item->GetFirstBaseline() - item->Margins.top - item->Paddings.top -
                       item->Borders.top - css.fontMetrics.ascent;
        marker.Pos.height = css.fontMetrics.lineHeight;
        marker.Index = ReadListIndex(GetAttribute("list_index", "0"));
    }
    // An image of unknown or zero size leaves the marker at its font-based size.
    if (image.width != 0 && image.height != 0) {
        if (marker.Pos.y + image.height > box.Bottom()) marker.Pos.y = box.Bottom() - image.height;
        // The extra width goes to the left so that the right edge stays: a slot of 5 and an image
        // of 20 move x back by 15.
        if (image.width > marker.Pos.width) marker.Pos.x -= image.width - marker.Pos.width;
        marker.Pos.width = image.width;
        marker.Pos.height = image.height;
    }
    if (css.listStylePosition == kListStylePositionOutside) {
        if (bullet) {
            marker.Pos.x -= fontSize;
        } else if (marker.Font) {
            marker.Pos.width = container->TextWidth(" ", marker.Font);
            // The slot is one space wide and ends one space before the content. With a space of 4
            // and content at 100 it runs from 92 to 96, and the text drawn below ends at 96.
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
    // A counter style that gives no text is handed to the container to draw, as bullets are.
    if (text.empty()) {
        container->DrawListMarker(target, marker);
        return;
    }
    if (!marker.Font) return;
    text += ".";
    const float textWidth = container->TextWidth(text, marker.Font);
    TGlimmetPosition rect = marker.Pos;
    // Text is aligned to the slot's right edge, so that "9." and "10." end at the same place. An
    // 18 wide text ending at 96 starts at 78.
    rect.x = marker.Pos.Right() - textWidth;
    rect.width = textWidth;
    rect.Round();
    container->DrawText(target, text, marker.Font, marker.Color, rect);
}

}  // namespace quenvail::html
