// Joining the document to its animations: animation elements handed to the set while the
// definitions are collected, targets bound at the end of loading, values sampled at the start
// of a draw when the animation time has changed.

#include <cstdio>

#include "html/svg/Glimmet.SvgAnimation.h"
#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/Glimmet.SvgState.h"
#include "html/svg/Glimmet.SvgValues.h"

namespace quenvail::html {

namespace {

// The animation elements' attributes in the order of the source record's texts.
constexpr std::string_view kAnimationAttributes[] = {
    "attributeName", "type",        "values",    "from",     "to",       "by",
    "dur",           "begin",       "end",       "repeatCount", "repeatDur", "fill",
    "calcMode",      "keyTimes",    "keySplines", "additive", "accumulate"};

// Tags are compared in lower case only. A stop counts as well, because its colour is stored inside
// the built gradient, so animating it makes that gradient stale.
bool IsPaintServerTag(std::string_view tag) {
    return tag == "stop" || tag == "lineargradient" || tag == "radialgradient" || tag == "pattern";
}

}  // namespace

// Null both when there is no set and when the set is of another type, so one null test in each
// caller covers the two cases.
TGlimmetSvgAnimations* TGlimmetSvgRendererBase::AnimationEngine() const {
    // A set put in by other means (a test's stand-in) is only read, never sampled.
    return dynamic_cast<TGlimmetSvgAnimations*>(Animations.get());
}

// The target is either the parent, known at once, or an id kept as text. With href "#dot" the
// target stays null and the id is "dot", since the element may not have been collected yet;
// LinkAnimations looks it up later.
void TGlimmetSvgRendererBase::AddAnimation(const TGlimmetXmlElement& animation, const TGlimmetXmlElement& parent,
                                           int kind) {
    const std::string_view href = GetHref(&animation);
    const TGlimmetXmlElement* target = &parent;
    std::string_view targetId;
    if (!href.empty()) {
        if (href.front() != '#') return;  // only references into this document
        target = nullptr;
        targetId = href.substr(1);
    }
    TGlimmetSvgAnimSource source;
    source.Kind = static_cast<TGlimmetSvgAnimKind>(kind);
    const auto texts = source.Texts();
    // Only the number of entries is checked here. The order of kAnimationAttributes must follow
    // Texts() by hand, or a value lands in the wrong field without any error.
    static_assert(std::tuple_size_v<decltype(texts)> == std::size(kAnimationAttributes));
    for (size_t i = 0; i < texts.size(); ++i) *texts[i] = GetSvgAttribute(&animation, kAnimationAttributes[i]);
    // The set is made on the first animation element, so a document without one keeps a null
    // Animations and the other methods return early.
    if (Animations == nullptr) Animations = std::make_unique<TGlimmetSvgAnimations>();
    if (TGlimmetSvgAnimations* engine = AnimationEngine()) (void)engine->Add(target, targetId, source);
}

// Runs after the elements are collected: ids are bound first, then the engine is prepared, and
// only then are its groups read.
void TGlimmetSvgRendererBase::LinkAnimations() {
    TGlimmetSvgAnimations* engine = AnimationEngine();
    if (engine == nullptr) return;
    for (const std::unique_ptr<TGlimmetSvgAnimation>& animation : engine->AllAnimations()) {
        if (animation->TargetId.empty()) continue;
        if (const auto found = ElementsById.find(animation->TargetId); found != ElementsById.end())
            animation->Target = found->second;
    }
    TGlimmetSvgAnimCallbacks callbacks;
    callbacks.ParseColor = [](std::string_view text, TGlimmetWebColor& colour) { return ParseSvgColor(text, colour); };
    // The callback holds this renderer's address, so the engine must not call it after the
    // renderer is gone.
    callbacks.GetBaseValue = [this](const TGlimmetXmlElement& element, std::string_view name) {
        return AnimationBaseValue(element, name);
    };
    engine->Prepare(std::move(callbacks));
    // With no groups there is nothing to sample. The reset destroys the object engine points to,
    // hence the immediate return.
    if (engine->Groups().empty()) {
        Animations.reset();
        return;
    }
    AnimatesPaintServers = false;
    for (const std::unique_ptr<TGlimmetSvgAnimGroup>& group : engine->Groups())
        AnimatesPaintServers = AnimatesPaintServers || IsPaintServerTag(ElementTagName(*group->Target));
    // Makes the first ApplyAnimations sample the values even if the time is never changed.
    AnimationDirty = true;
}

void TGlimmetSvgRendererBase::ApplyAnimations() {
    TGlimmetSvgAnimations* engine = AnimationEngine();
    if (engine == nullptr || !AnimationDirty) return;
    AnimationDirty = false;
    engine->Evaluate(AnimationTime);
    if (AnimatesPaintServers) {
        // Built again from the animated values when next asked for.
        Gradients.clear();
        Patterns.clear();
    }
    // RootState is a stored state, so an animated root needs it resolved again from BaseState
    // before it is used.
    if (RootElement != nullptr && engine->HasAnimationsFor(*RootElement))
        ResolveElementStyle(RootState, *RootElement, BaseState);
}

// Takes the nearest declared value, climbing to the parents only for properties whose row is
// marked inherited. An undeclared inherited property on a child of an element declaring "red"
// gives "red"; a name without a row and without a declaration gives an empty text.
std::string TGlimmetSvgRendererBase::AnimationBaseValue(const TGlimmetXmlElement& element,
                                                        std::string_view name) const {
    const TGlimmetSvgPropertyDefault* row = FindSvgPropertyDefault(name);
    for (const TGlimmetXmlElement* at = &element; at != nullptr;) {
        std::string value = DeclaredValue(*at, name);
        if (!value.empty() && value != "inherit") return value;
        if (row == nullptr || !row->Inherited) break;
        // The kind is tested before the cast because a parent node need not be an element; any
        // other kind ends the climb.
        const TGlimmetXmlNode* parent = at->ParentNode;
        at = parent != nullptr && parent->Kind == kXmlElementNode ? static_cast<const TGlimmetXmlElement*>(parent)
                                                                   : nullptr;
    }
    // The fallback for color is the colour the renderer was given, not the table's initial value.
    // Red 255, green 0, blue 0 becomes "rgb(255,0,0)"; alpha is not written.
    if (name == "color") {
        char text[32];
        std::snprintf(text, sizeof text, "rgb(%d,%d,%d)", BaseState.CurrentColor.red, BaseState.CurrentColor.green,
                      BaseState.CurrentColor.blue);
        return text;
    }
    return row != nullptr ? std::string(row->InitialValue) : std::string();
}

// Null when no animation engine is present, which includes a document whose set LinkAnimations
// dropped.
std::unique_ptr<TGlimmetSvgAnimTimeline> TGlimmetSvgRendererBase::CreateTimeline() const {
    const TGlimmetSvgAnimations* engine = AnimationEngine();
    return engine != nullptr ? engine->CreateTimeline() : nullptr;
}

}  // namespace quenvail::html
