// Gradient and pattern definitions: gradients read at load (and again on demand after their
// cache was dropped), href chains merged once into the stored gradient, and pattern records
// built on first use with their href chain applied from the farthest pattern to the nearest.
#include <algorithm>

#include "html/base/Glimmet.Utils.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

// Href links followed when merging a gradient or building a pattern record.
constexpr int kMaxHrefLinks = 10;
// Elements visited, and the depth reached, when looking for a pattern's image.
constexpr int32_t kPatternSearchBudget = 10000;
// The pattern itself is depth 0, so an image up to nine levels below it can be found. Following a
// use costs a level too.
constexpr int32_t kPatternSearchDepth = 10;

const TGlimmetXmlElement* FirstChildElement(const TGlimmetXmlElement& element) {
    for (const TGlimmetXmlNode* node = element.FirstChild; node != nullptr; node = node->NextSibling)
        if (node->Kind == kXmlElementNode) return static_cast<const TGlimmetXmlElement*>(node);
    return nullptr;
}

const TGlimmetXmlElement* NextSiblingElement(const TGlimmetXmlElement& element) {
    for (const TGlimmetXmlNode* node = element.NextSibling; node != nullptr; node = node->NextSibling)
        if (node->Kind == kXmlElementNode) return static_cast<const TGlimmetXmlElement*>(node);
    return nullptr;
}

// A geometry value of a gradient: sets the flag when given.
float GeometryValue(std::string_view text, float absent, bool& given) {
    // An absent attribute leaves the flag as it was, so one flag can be passed through several
    // calls and ends up set if any of them found text.
    if (text.empty()) return absent;
    given = true;
    return ParseSvgLength(text);
}

}  // namespace

// Looks at direct children only. A gradient placed deeper or elsewhere is still found later, when
// FindGradient looks its id up in ElementsById.
void TGlimmetSvgRendererBase::CollectDefsGradients(const TGlimmetXmlElement& defs) {
    for (const TGlimmetXmlElement* child = FirstChildElement(defs); child != nullptr;
         child = NextSiblingElement(*child)) {
        const std::string_view tag = ElementTagName(*child);
        if (tag == "lineargradient" || tag == "radialgradient") ParseGradientElement(*child, tag == "radialgradient");
    }
}

void TGlimmetSvgRendererBase::ParseGradientElement(const TGlimmetXmlElement& element, bool radial) {
    const std::string_view id = element.GetAttribute("id");
    // Without an id nothing could refer to the gradient. With a repeated id the one stored first
    // stays, so pointers already handed out for it remain valid.
    if (id.empty() || Gradients.find(id) != Gradients.end()) return;
    auto gradient = std::make_unique<TGlimmetSvgGradient>();
    gradient->Id = std::string(id);
    gradient->IsRadial = radial;

    const std::string_view units = GetSvgAttribute(&element, "gradientUnits");
    // Being given is recorded apart from the value: an unknown gradientUnits text reads as not
    // user space, yet still stops the merge from taking the parent's units.
    gradient->HasUnits = !units.empty();
    gradient->UserSpaceUnits = LowerCaseAscii(units) == "userspaceonuse";
    const std::string_view href = GetHref(&element);
    // Only references inside the document are kept, without the '#'. Any other href leaves HrefId
    // empty, which ends the chain here.
    if (!href.empty() && href.front() == '#') gradient->HrefId = std::string(href.substr(1));
    gradient->TransformText = std::string(GetSvgAttribute(&element, "gradientTransform"));
    gradient->HasTransform = !gradient->TransformText.empty();
    const std::string spread = LowerCaseAscii(GetSvgAttribute(&element, "spreadMethod"));
    gradient->HasSpread = !spread.empty();
    // An unknown spreadMethod becomes Pad but counts as given, so it is not inherited either.
    gradient->Spread = spread == "repeat"    ? TGlimmetSvgSpread::Repeat
                       : spread == "reflect" ? TGlimmetSvgSpread::Reflect
                                             : TGlimmetSvgSpread::Pad;
    // One flag covers the whole geometry: a linear gradient with only x1 keeps the defaults below
    // for y1, x2 and y2 and takes none of them from its href parent.
    bool& given = gradient->HasGeometry;
    if (radial) {
        gradient->Cx = GeometryValue(GetSvgAttribute(&element, "cx"), 0.5f, given);
        gradient->Cy = GeometryValue(GetSvgAttribute(&element, "cy"), 0.5f, given);
        gradient->R = GeometryValue(GetSvgAttribute(&element, "r"), 0.5f, given);
        // The focus is read but does not count as geometry of its own.
        bool focusGiven = false;
        // An absent focus is stored as -1. Since fx and fy do not set the shared flag, a gradient
        // that gives only these has them replaced by the parent's values in the merge.
        gradient->Fx = GeometryValue(GetSvgAttribute(&element, "fx"), -1, focusGiven);
        gradient->Fy = GeometryValue(GetSvgAttribute(&element, "fy"), -1, focusGiven);
    } else {
        gradient->X1 = GeometryValue(GetSvgAttribute(&element, "x1"), 0, given);
        gradient->Y1 = GeometryValue(GetSvgAttribute(&element, "y1"), 0, given);
        gradient->X2 = GeometryValue(GetSvgAttribute(&element, "x2"), 1, given);
        gradient->Y2 = GeometryValue(GetSvgAttribute(&element, "y2"), 0, given);
    }

    for (const TGlimmetXmlElement* stop = FirstChildElement(element); stop != nullptr;
         stop = NextSiblingElement(*stop)) {
        if (ElementTagName(*stop) != "stop") continue;
        TGlimmetSvgGradientStop entry;
        // Offsets outside the range are pulled in, so 1.5 becomes 1. The stops stay in document
        // order and are not sorted by offset.
        entry.Offset = std::clamp(ParseSvgLength(GetSvgAttribute(stop, "offset", "0")), 0.0f, 1.0f);
        // The same cascade as every property: style rules and the style attribute beat the
        // presentation attribute.
        const std::string colour = CascadedValue(*stop, "stop-color");
        // A missing colour and one that cannot be parsed both end up black, so a bad stop still
        // takes its place in the list.
        if (!ParseSvgColor(colour.empty() ? "black" : colour, entry.Color)) entry.Color = BlackColor;
        // currentColor is turned into a fixed colour here, which goes stale when the host's colour
        // changes. The flag tells SetCurrentColor to drop the cache; it stays set until Clear.
        if (entry.Color.isCurrentColor) {
            entry.Color = ElementCurrentColor(*stop);
            GradientsUseCurrentColor = true;
        }
        const std::string opacityText = CascadedValue(*stop, "stop-opacity");
        const float opacity = opacityText.empty() ? 1.0f : std::clamp(ParseSvgLength(opacityText), 0.0f, 1.0f);
        entry.Color = SvgColorWithOpacity(entry.Color, opacity);
        gradient->Stops.push_back(entry);
    }
    Gradients.insert_or_assign(gradient->Id, std::move(gradient));
}

// Returns null when the id is unknown or names something other than a gradient. The pointer
// belongs to the cache and dies when Gradients is cleared.
TGlimmetSvgGradient* TGlimmetSvgRendererBase::FindGradient(std::string_view id) {
    if (Gradients.find(id) == Gradients.end()) {
        // Read again after an animation step dropped the cache.
        const auto element = ElementsById.find(id);
        if (element != ElementsById.end()) {
            const std::string_view tag = ElementTagName(*element->second);
            if (tag == "lineargradient" || tag == "radialgradient")
                ParseGradientElement(*element->second, tag == "radialgradient");
        }
    }
    // Looked up afresh, because the parse above may have just added the entry.
    const auto found = Gradients.find(id);
    return found == Gradients.end() ? nullptr : found->second.get();
}

// Merges what the gradient lacks from its href chain, nearest parent first, and keeps the result
// in the cached object so that later calls skip the walk. A gradient left without stops gives
// null.
const TGlimmetSvgGradient* TGlimmetSvgRendererBase::ResolveGradient(std::string_view id) {
    // The gradient is a heap object owned by the cache, so this pointer survives the entries that
    // FindGradient may add for parents during the walk.
    TGlimmetSvgGradient* gradient = FindGradient(id);
    if (gradient == nullptr) return nullptr;
    if (gradient->Merged) return gradient->Stops.empty() ? nullptr : gradient;
    gradient->Merged = true;
    const TGlimmetSvgGradient* current = gradient;
    // The link limit also ends cycles: two gradients that refer to each other are walked for at
    // most ten links.
    for (int link = 0; link < kMaxHrefLinks; ++link) {
        if (current->HrefId.empty()) break;
        const TGlimmetSvgGradient* parent = FindGradient(current->HrefId);
        if (parent == nullptr) break;
        // The flag is copied with the value, so a parent that lacks the attribute leaves the
        // search open. If A and B give no units and C gives userSpaceOnUse, A still has HasUnits
        // false after B and takes the value from C.
        if (!gradient->HasUnits) {
            gradient->UserSpaceUnits = parent->UserSpaceUnits;
            gradient->HasUnits = parent->HasUnits;
        }
        if (!gradient->HasGeometry) {
            // All nine values or none, whatever kind the parent is.
            gradient->X1 = parent->X1, gradient->Y1 = parent->Y1, gradient->X2 = parent->X2, gradient->Y2 = parent->Y2;
            gradient->Cx = parent->Cx, gradient->Cy = parent->Cy, gradient->R = parent->R;
            gradient->Fx = parent->Fx, gradient->Fy = parent->Fy;
            gradient->HasGeometry = parent->HasGeometry;
        }
        if (!gradient->HasTransform) {
            gradient->TransformText = parent->TransformText;
            gradient->HasTransform = parent->HasTransform;
        }
        if (!gradient->HasSpread) {
            gradient->Spread = parent->Spread;
            gradient->HasSpread = parent->HasSpread;
        }
        // Stops are taken as a whole list from the nearest parent that has some, never mixed. A
        // gradient that refers to itself has nothing to copy.
        if (gradient->Stops.empty() && parent != gradient) gradient->Stops = parent->Stops;
        // Nothing is left to inherit, so farther parents need not be looked up or parsed.
        if (gradient->HasUnits && gradient->HasGeometry && gradient->HasTransform && gradient->HasSpread &&
            !gradient->Stops.empty())
            break;
        current = parent;
    }
    return gradient->Stops.empty() ? nullptr : gradient;
}

// A true result also guarantees that ElementsById holds the id, which GetPatternInfo relies on
// when it dereferences find without a check.
bool TGlimmetSvgRendererBase::IsPatternReference(std::string_view id) const {
    const auto element = ElementsById.find(id);
    return element != ElementsById.end() && ElementTagName(*element->second) == "pattern";
}

// False has two forms: info is at its defaults when the id names no pattern, but filled in when
// the pattern exists and its tile has no positive size or nothing to draw.
bool TGlimmetSvgRendererBase::GetPatternInfo(std::string_view id, TGlimmetSvgPatternInfo& info) {
    info = TGlimmetSvgPatternInfo{};
    if (const auto cached = Patterns.find(id); cached != Patterns.end()) {
        info = cached->second;
    } else {
        if (!IsPatternReference(id)) return false;
        std::vector<const TGlimmetXmlElement*> chain{ElementsById.find(id)->second};
        // The chain counts the requested pattern itself, so at most nine links are followed. This
        // also ends href cycles.
        while (chain.size() < size_t(kMaxHrefLinks)) {
            const std::string_view href = GetHref(chain.back());
            if (href.empty() || href.front() != '#' || !IsPatternReference(href.substr(1))) break;
            chain.push_back(ElementsById.find(href.substr(1))->second);
        }
        // Nearer patterns override farther ones.
        for (auto element = chain.rbegin(); element != chain.rend(); ++element) ApplyPatternAttributes(info, **element);
        // Stored even when unusable, so a bad pattern is not built again on each use; the test
        // below runs on cached records too.
        Patterns.insert_or_assign(std::string(id), info);
    }
    return info.TileWidth > 0 && info.TileHeight > 0 && (info.HasContent || !info.ImageHref.empty());
}

// Overwrites only what this element gives, so the calls must run from farthest to nearest. With a
// far pattern of width 10 and height 10 and a near one of width 20, the tile becomes 20 by 10.
void TGlimmetSvgRendererBase::ApplyPatternAttributes(TGlimmetSvgPatternInfo& info, const TGlimmetXmlElement& element) {
    const auto apply = [&](std::string_view name, auto&& set) {
        const std::string_view text = GetSvgAttribute(&element, name);
        if (!text.empty()) set(text);
    };
    apply("x", [&](std::string_view text) { info.TileX = ParseSvgLength(text); });
    apply("y", [&](std::string_view text) { info.TileY = ParseSvgLength(text); });
    apply("width", [&](std::string_view text) { info.TileWidth = ParseSvgLength(text); });
    apply("height", [&](std::string_view text) { info.TileHeight = ParseSvgLength(text); });
    apply("viewBox", [&](std::string_view text) {
        ParseFourNumbers(text, info.ViewBox[0], info.ViewBox[1], info.ViewBox[2], info.ViewBox[3]);
        // Recomputed for each viewBox given, so a nearer one without a positive size switches off
        // a usable one from farther along the chain.
        info.HasViewBox = info.ViewBox[2] > 0 && info.ViewBox[3] > 0;
    });
    apply("patternUnits",
          [&](std::string_view text) { info.UserSpaceUnits = SameTextAscii(text, "userSpaceOnUse"); });
    apply("patternContentUnits",
          [&](std::string_view text) { info.BoxContentUnits = SameTextAscii(text, "objectBoundingBox"); });
    apply("patternTransform", [&](std::string_view text) {
        info.HasTransform = true;
        // The nearest transform replaces a farther one; the two are not multiplied.
        info.Transform = ParseTransformList(text);
    });
    if (FirstChildElement(element) != nullptr) {
        // Points into the loaded document, so the record must not outlive it; Clear empties
        // Patterns before it releases the document.
        info.ContentElement = &element;
        info.HasContent = true;
    }
    // The image fields are replaced together, so position and size always belong to the image
    // whose href is kept.
    if (const TGlimmetXmlElement* image = FindPatternImage(&element, 0)) {
        info.ImageHref = std::string(GetHref(image));
        info.ImageX = HorizontalLength(*image, "x");
        info.ImageY = VerticalLength(*image, "y");
        info.ImageWidth = HorizontalLength(*image, "width");
        info.ImageHeight = VerticalLength(*image, "height");
    }
}

const TGlimmetXmlElement* TGlimmetSvgRendererBase::FindPatternImage(const TGlimmetXmlElement* element,
                                                                    int32_t depth) {
    if (element == nullptr || depth >= kPatternSearchDepth) return nullptr;
    // Only the outermost call has depth 0, so each search starts with a full budget shared by its
    // whole recursion. Depth alone would not bound the work, since many use elements can lead to
    // the same large group.
    if (depth == 0) PatternSearchBudget = kPatternSearchBudget;
    if (PatternSearchBudget <= 0) return nullptr;
    --PatternSearchBudget;
    const std::string_view tag = ElementTagName(*element);
    if (tag == "image") return element;
    if (tag == "use") {
        const std::string_view href = GetHref(element);
        // A use stands for its target alone: its own children are not searched, and a reference
        // outside the document finds nothing.
        if (href.empty() || href.front() != '#') return nullptr;
        const auto target = ElementsById.find(href.substr(1));
        return target == ElementsById.end() ? nullptr : FindPatternImage(target->second, depth + 1);
    }
    // Depth first in document order, so the first image met wins. Once the budget is spent, the
    // remaining calls return null at once.
    for (const TGlimmetXmlElement* child = FirstChildElement(*element); child != nullptr;
         child = NextSiblingElement(*child))
        if (const TGlimmetXmlElement* found = FindPatternImage(child, depth + 1)) return found;
    return nullptr;
}

}  // namespace quenvail::html
