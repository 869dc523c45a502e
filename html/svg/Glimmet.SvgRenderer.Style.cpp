// Style resolution: the declarations that apply to an element, and its computed state from
// its parent's, property by property in a fixed order.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "html/base/Glimmet.Utils.h"
#include "html/svg/Glimmet.SvgDeclarations.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

constexpr size_t npos = std::string_view::npos;

// Visits the rule entries that match the element in the order their declarations apply
// (later ones win): the tag rules; per class name in attribute order its class rules, then its
// tag.class rules; the id rules. The style attribute, which comes last, is the caller's.
// An entry matched more than once (a class named again) is visited at its last match only:
// its earlier visits would all be overridden by that one, and a class attribute repeating a
// name must not multiply the cost of a large rule.
template <typename Visit>
void ForEachMatchingRule(const TGlimmetSvgRendererBase& renderer, const TGlimmetXmlElement& element,
                         Visit&& visit) {
    const TGlimmetSvgStyleRules& rules = renderer.StyleRules;
    if (rules.Empty()) return;
    std::vector<const TGlimmetSvgRuleEntry*> matched;
    const auto match = [&matched](const TGlimmetSvgRuleEntry* entry) {
        if (entry != nullptr) matched.push_back(entry);
    };
    const std::string_view tag = TGlimmetSvgRendererBase::ElementTagName(element);
    match(rules.Find(TGlimmetSvgSelectorKind::Tag, tag));

    const std::string_view classes = renderer.GetSvgAttribute(&element, "class");
    size_t start = 0;
    while (start < classes.size()) {
        size_t end = classes.find(' ', start);
        if (end == npos) end = classes.size();
        if (end > start) {
            const std::string_view name = classes.substr(start, end - start);
            match(rules.Find(TGlimmetSvgSelectorKind::Class, name));
            match(rules.Find(TGlimmetSvgSelectorKind::TagClass, tag, name));
        }
        start = end + 1;
    }

    const std::string_view id = renderer.GetSvgAttribute(&element, "id");
    if (!id.empty()) match(rules.Find(TGlimmetSvgSelectorKind::Id, id));

    if (matched.size() <= 1) {
        for (const TGlimmetSvgRuleEntry* entry : matched) visit(*entry);
        return;
    }
    std::vector<bool> isLast(matched.size());
    std::unordered_set<const TGlimmetSvgRuleEntry*> later;
    for (size_t i = matched.size(); i-- > 0;) isLast[i] = later.insert(matched[i]).second;
    for (size_t i = 0; i < matched.size(); ++i)
        if (isLast[i]) visit(*matched[i]);
}

bool ContainsNoCase(std::string_view text, std::string_view lowerWord) {
    if (lowerWord.size() > text.size()) return false;
    for (size_t i = 0; i + lowerWord.size() <= text.size(); ++i)
        if (EqualsLowerAscii(text.substr(i, lowerWord.size()), lowerWord)) return true;
    return false;
}

// One paint property (fill or stroke) onto its three fields.
void ApplyPaint(const TGlimmetSvgRendererBase& renderer, std::string_view value, const TGlimmetWebColor& current,
                TGlimmetWebColor& colour, bool& painted, std::string& serverId) {
    if (value.empty()) return;
    if (value == "none") {
        painted = false;
        serverId.clear();
        return;
    }
    if (ContainsNoCase(value, "url(")) {
        serverId.assign(ExtractUrlId(value));
        painted = true;
        const size_t close = value.find(')');
        const std::string_view fallback = close == npos ? std::string_view() : TrimSvgBlanks(value.substr(close + 1));
        // A fallback stands in only for a reference to nothing; without one the reference
        // stays and the back end decides what a dangling one paints.
        if (!fallback.empty() && renderer.ElementsById.find(serverId) == renderer.ElementsById.end()) {
            serverId.clear();
            TGlimmetWebColor parsed;
            if (ParseSvgColor(fallback, parsed))
                colour = parsed;
            else
                painted = false;
        }
        return;
    }
    const auto setColour = [&](const TGlimmetWebColor& c) {
        colour = c;
        painted = true;
        serverId.clear();
    };
    if (SameTextAscii(value, "currentColor")) return setColour(current);
    // Outside marker content these keywords are not colours and change nothing.
    if (SameTextAscii(value, "context-stroke") && renderer.HasContextStroke) return setColour(renderer.ContextStroke);
    if (SameTextAscii(value, "context-fill") && renderer.HasContextFill) return setColour(renderer.ContextFill);
    TGlimmetWebColor parsed;
    if (value != "inherit" && ParseSvgColor(value, parsed)) setColour(parsed);
}

// A numeric value clamped to 0..1; a keyword leaves the field.
void ApplyUnitFraction(std::string_view value, float& field) {
    float number;
    if (TryParseSvgLength(value, number)) field = std::clamp(number, 0.0f, 1.0f);
}

float BaselineShiftOf(std::string_view lowerValue, float fontSize, float inherited) {
    if (lowerValue == "super") return float(-0.4 * double(fontSize));
    if (lowerValue == "sub") return float(0.2 * double(fontSize));
    if (lowerValue.ends_with('%')) {
        const double percent = ParseSvgNumber(lowerValue.substr(0, lowerValue.size() - 1));
        return float(-(percent / 100.0) * double(fontSize));
    }
    if (lowerValue == "baseline") return inherited;
    return -ParseSvgLength(lowerValue);
}

TGlimmetSvgDominantBaseline DominantBaselineOf(std::string_view lowerValue) {
    using B = TGlimmetSvgDominantBaseline;
    struct Row {
        std::string_view name;
        B value;
    };
    static constexpr std::array<Row, 9> kRows{{
        {"hanging", B::Hanging},
        {"middle", B::Middle},
        {"central", B::Central},
        {"mathematical", B::Mathematical},
        {"ideographic", B::Ideographic},
        {"text-before-edge", B::TextBeforeEdge},
        {"text-top", B::TextBeforeEdge},
        {"text-after-edge", B::TextAfterEdge},
        {"text-bottom", B::TextAfterEdge},
    }};
    for (const Row& row : kRows)
        if (row.name == lowerValue) return row.value;
    return B::Auto;
}

// False when the keyword is not a blend mode.
bool BlendModeOf(std::string_view value, TGlimmetSvgBlendMode& mode) {
    static constexpr std::array<std::string_view, 16> kNames{
        "normal",     "multiply",   "screen",    "overlay",    "darken",     "lighten",
        "color-dodge", "color-burn", "hard-light", "soft-light", "difference", "exclusion",
        "hue",        "saturation", "color",     "luminosity",
    };
    const auto found = std::find(kNames.begin(), kNames.end(), value);
    if (found == kNames.end()) return false;
    mode = static_cast<TGlimmetSvgBlendMode>(found - kNames.begin());
    return true;
}

// The position of a resolved property's declared value.
consteval size_t Slot(std::string_view name) { return ResolvedSvgPropertySlot(name); }

}  // namespace

std::string TGlimmetSvgRendererBase::CollectElementStyle(const TGlimmetXmlElement& element) const {
    std::string text;
    const auto append = [&text](std::string_view part) {
        if (!text.empty()) text += ';';
        text.append(part);
    };
    ForEachMatchingRule(*this, element, [&](const TGlimmetSvgRuleEntry& entry) { append(entry.Text); });
    const std::string_view style = GetSvgAttribute(&element, "style");
    if (!style.empty()) append(style);
    return text;
}

void TGlimmetSvgRendererBase::ResolveElementStyle(TGlimmetSvgState& state, const TGlimmetXmlElement& element,
                                                  const TGlimmetSvgState& parent) {
    state = parent;

    // The element's own attributes in one pass, the first of a name counting as GetAttribute
    // reads it: the presentation attributes, style and xml:space. An animation may stand in
    // for any attribute, so with animations each is read through GetSvgAttribute.
    TGlimmetSvgDeclaredValues attributes;
    std::string_view styleAttribute, spaceAttribute;
    if (Animations == nullptr) {
        for (size_t i = element.AttrNames.size(); i-- > 0;) {
            const std::string_view name = element.AttrNames[i];
            if (const int slot = ResolvedSvgPropertyIndex(name); slot >= 0)
                attributes[size_t(slot)] = element.AttrValues[i];
            else if (name == "style")
                styleAttribute = element.AttrValues[i];
            else if (name == "space")  // xml:space, its prefix cut by the reader
                spaceAttribute = element.AttrValues[i];
        }
    } else {
        styleAttribute = GetSvgAttribute(&element, "style");
        spaceAttribute = GetSvgAttribute(&element, "space");
    }

    // The matching rules' parsed maps in order, then the style attribute, then the animated
    // values: what parsing the joined declaration text would give, at the cost of the keys
    // matched. Only the resolved properties are kept, as views: nothing is copied.
    DeclaredValues.fill({});
    const auto declare = [this](std::string_view name, std::string_view value) {
        if (const int slot = ResolvedSvgPropertyIndex(name); slot >= 0) DeclaredValues[size_t(slot)] = value;
    };
    ForEachMatchingRule(*this, element, [&](const TGlimmetSvgRuleEntry& entry) {
        for (const auto& [name, value] : entry.Properties) declare(name, value);
    });
    ForEachSvgDeclaration(styleAttribute, declare);
    if (Animations != nullptr) {
        ScratchProperties.clear();
        Animations->ApplyAnimatedStyle(element, ScratchProperties);
        for (const auto& [name, value] : ScratchProperties) declare(name, value);
    }

    // A declared value beats the presentation attribute; empty leaves the inherited field.
    const auto valueOf = [&](size_t slot) {
        const std::string_view declared = DeclaredValues[slot];
        if (!declared.empty()) return declared;
        return Animations == nullptr ? attributes[slot] : GetSvgAttribute(&element, kSvgResolvedPropertyNames[slot]);
    };
    std::string_view v;
    float number;

    v = valueOf(Slot("color"));
    if (TGlimmetWebColor colour; !v.empty() && v != "inherit" && ParseSvgColor(v, colour)) state.CurrentColor = colour;

    ApplyPaint(*this, valueOf(Slot("fill")), state.CurrentColor, state.FillColor, state.HasFill, state.FillServerId);
    ApplyPaint(*this, valueOf(Slot("stroke")), state.CurrentColor, state.StrokeColor, state.HasStroke,
               state.StrokeServerId);

    if (TryParseSvgLength(valueOf(Slot("stroke-width")), number)) state.StrokeWidth = number;

    v = valueOf(Slot("visibility"));
    if (v == "visible") state.Hidden = false;
    if (v == "hidden" || v == "collapse") state.Hidden = true;

    v = valueOf(Slot("stroke-linecap"));
    if (v == "round") state.LineCap = TGlimmetSvgLineCap::Round;
    if (v == "square") state.LineCap = TGlimmetSvgLineCap::Square;
    if (v == "butt") state.LineCap = TGlimmetSvgLineCap::Butt;

    v = valueOf(Slot("stroke-linejoin"));
    if (v == "round") state.LineJoin = TGlimmetSvgLineJoin::Round;
    if (v == "bevel") state.LineJoin = TGlimmetSvgLineJoin::Bevel;
    if (v == "miter") state.LineJoin = TGlimmetSvgLineJoin::Miter;

    v = TrimSvgBlanks(valueOf(Slot("stroke-dasharray")));
    if (v == "none") {
        state.DashArray = TGlimmetSingleArray();
    } else if (!v.empty() && v != "inherit") {
        TGlimmetSingleArray dashes;
        ParseDashArray(v, dashes);
        state.DashArray = std::move(dashes);
    }

    if (TryParseSvgLength(valueOf(Slot("stroke-dashoffset")), number)) state.DashOffset = number;

    state.Opacity = 1;  // not inherited: the group's layer carries it
    ApplyUnitFraction(valueOf(Slot("opacity")), state.Opacity);
    ApplyUnitFraction(valueOf(Slot("fill-opacity")), state.FillOpacity);
    ApplyUnitFraction(valueOf(Slot("stroke-opacity")), state.StrokeOpacity);

    // The shorthand has no presentation attribute; the longhands below override it.
    v = DeclaredValues[Slot("font")];
    if (!v.empty()) ParseFontShorthand(v, state);

    v = valueOf(Slot("font-family"));
    if (!v.empty()) state.FontFamily = ExtractFontFamily(v);

    // Relative sizes scale the inherited size; keywords such as medium give 0.
    v = valueOf(Slot("font-size"));
    if (!v.empty()) state.FontSize = ParseFontRelativeLength(v, state.FontSize);

    v = valueOf(Slot("font-weight"));
    if (v == "bold")
        state.FontWeight = 700;
    else if (v == "normal")
        state.FontWeight = 400;
    else if (TryParseSvgLength(v, number))
        state.FontWeight = RoundSvgInt32(number);

    v = valueOf(Slot("font-style"));
    if (!v.empty()) state.Italic = v == "italic" || v == "oblique";

    v = valueOf(Slot("letter-spacing"));
    if (v == "normal")
        state.LetterSpacing = 0;
    else if (TryParseSvgLength(v, number))
        state.LetterSpacing = number;

    if (v = valueOf(Slot("baseline-shift")); !v.empty())
        state.BaselineShift = BaselineShiftOf(LowerCaseAscii(v), state.FontSize, state.BaselineShift);

    if (v = valueOf(Slot("dominant-baseline")); !v.empty())
        state.DominantBaseline = DominantBaselineOf(LowerCaseAscii(v));

    v = valueOf(Slot("text-anchor"));
    if (v == "middle") state.TextAnchor = TGlimmetSvgTextAnchor::Middle;
    if (v == "end") state.TextAnchor = TGlimmetSvgTextAnchor::End;
    if (v == "start") state.TextAnchor = TGlimmetSvgTextAnchor::Start;

    if (v = valueOf(Slot("text-decoration")); !v.empty()) {
        const std::string lower = LowerCaseAscii(v);
        uint32_t flags = 0;
        if (lower != "none") {
            if (lower.find("underline") != npos) flags |= kSvgTextUnderline;
            if (lower.find("overline") != npos) flags |= kSvgTextOverline;
            if (lower.find("line-through") != npos) flags |= kSvgTextLineThrough;
        }
        state.TextDecoration = flags;
    }

    v = valueOf(Slot("fill-rule"));
    if (v == "evenodd") state.EvenOddFill = true;
    if (v == "nonzero") state.EvenOddFill = false;

    if (v = valueOf(Slot("paint-order")); !v.empty()) {
        const std::string order = LowerCaseAscii(TrimSvgBlanks(v));
        const size_t stroke = order.find("stroke");
        const size_t fill = order.find("fill");
        state.StrokeFirst = order != "normal" && stroke != npos && (fill == npos || fill > stroke);
    }

    if (v = valueOf(Slot("marker")); !v.empty()) {
        const std::string_view marker = v == "none" ? std::string_view() : v;
        state.MarkerStart = std::string(marker);
        state.MarkerMid = state.MarkerStart;  // one text shared by the three
        state.MarkerEnd = state.MarkerStart;
    }
    for (auto [slot, field] : {std::pair{Slot("marker-start"), &state.MarkerStart},
                               std::pair{Slot("marker-mid"), &state.MarkerMid},
                               std::pair{Slot("marker-end"), &state.MarkerEnd}}) {
        v = valueOf(slot);
        if (!v.empty()) *field = std::string(v == "none" ? std::string_view() : v);
    }

    // Only the xml:space attribute sets this.
    v = spaceAttribute;
    if (v == "preserve") state.PreserveSpace = true;
    if (v == "default") state.PreserveSpace = false;

    state.BlendMode = TGlimmetSvgBlendMode::Normal;  // not inherited
    if (TGlimmetSvgBlendMode mode; BlendModeOf(valueOf(Slot("mix-blend-mode")), mode)) state.BlendMode = mode;
}

}  // namespace quenvail::html
