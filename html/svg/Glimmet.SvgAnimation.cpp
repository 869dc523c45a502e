// The animation set's bookkeeping: adding animations, grouping the valid ones per element and
// attribute, and answering the renderer's reads of animated values.

#include "html/svg/Glimmet.SvgAnimation.h"

#include "html/base/Glimmet.Utils.h"

namespace quenvail::html {

namespace {

// Whether the animation's value starts from the element's own value.
bool NeedsBaseValue(const TGlimmetSvgAnimation& animation) {
    // A transform animation counts even when it is not additive, because the element's own
    // transform list may have to come before its matrix.
    return animation.Additive || animation.Source.Kind == TGlimmetSvgAnimKind::AnimateTransform;
}

}  // namespace

TGlimmetSvgAnimation* TGlimmetSvgAnimations::Add(const TGlimmetXmlElement* target, std::string_view targetId,
                                                 const TGlimmetSvgAnimSource& source) {
    if (allAnimations_.size() >= kMaxSvgAnimations) return nullptr;
    auto animation = std::make_unique<TGlimmetSvgAnimation>();
    animation->Target = target;
    animation->TargetId = std::string(targetId);
    animation->Source = source;
    // The set owns each animation through its own pointer, so the address returned here stays
    // valid while the vector grows.
    allAnimations_.push_back(std::move(animation));
    return allAnimations_.back().get();
}

TGlimmetSvgAnimGroup& TGlimmetSvgAnimations::FindOrAddGroup(const TGlimmetSvgAnimation& animation) {
    // Indexing creates an empty list for a new target, and the code below fills it before
    // returning. GroupsOf can therefore take a found entry to mean at least one group.
    std::vector<TGlimmetSvgAnimGroup*>& list = groupsByTarget_[animation.Target];
    for (TGlimmetSvgAnimGroup* group : list)
        if (group->AttrName == animation.AttrName) return *group;
    auto group = std::make_unique<TGlimmetSvgAnimGroup>();
    group->Target = animation.Target;
    group->AttrName = animation.AttrName;
    group->AttrNameLower = LowerCaseAscii(animation.AttrName);
    list.push_back(group.get());
    groups_.push_back(std::move(group));
    lookupTarget_ = nullptr;  // a remembered answer must not predate the new group
    lookupGroups_ = nullptr;
    return *groups_.back();
}

void TGlimmetSvgAnimations::Prepare(TGlimmetSvgAnimCallbacks callbacks) {
    callbacks_ = std::move(callbacks);
    // One budget is shared by all the animations, so those added earlier draw on it first.
    numberBudget_ = kSvgAnimNumberBudget;
    for (const std::unique_ptr<TGlimmetSvgAnimation>& animation : allAnimations_) {
        // A refused animation stays in allAnimations_ but gets no group, so it never reaches the
        // readers. Reading Begins[0] below relies on parsing having left at least one begin.
        if (!ParseAnimation(*animation, callbacks_, numberBudget_)) continue;
        std::vector<TGlimmetSvgAnimation*>& list = FindOrAddGroup(*animation).Animations;
        // Sorted by first begin; equal first begins keep document order.
        auto position = list.end();
        while (position != list.begin() && (*(position - 1))->Begins[0] > animation->Begins[0]) --position;
        // With first begins 0, 2, 2 in the list, a new 1 steps back past both 2s and lands at
        // index 1, while a new 2 goes last.
        list.insert(position, animation.get());
    }
    // Base values wait until the grouping is complete, so each group asks the reader at most once
    // however many of its animations need it.
    for (const std::unique_ptr<TGlimmetSvgAnimGroup>& group : groups_) {
        bool needsBase = false;
        for (const TGlimmetSvgAnimation* animation : group->Animations) needsBase = needsBase || NeedsBaseValue(*animation);
        if (!needsBase) continue;
        group->BaseText = callbacks_.GetBaseValue ? callbacks_.GetBaseValue(*group->Target, group->AttrName) : "";
        // The text is tried both as numbers and as a colour. A failed reading is reset, so nothing
        // half parsed is left in BaseValue.
        if (!ParseAnimNumbers(group->BaseText, group->BaseValue)) group->BaseValue.Numbers.clear();
        if (!callbacks_.ParseColor || !callbacks_.ParseColor(group->BaseText, group->BaseValue.Color))
            group->BaseValue.Color = MakeWebColor(0, 0, 0, 0);
    }
}

// A null answer is remembered too, which spares the map search for repeated reads of an element
// without animations. The call writes the remembered pair although it is const.
const std::vector<TGlimmetSvgAnimGroup*>* TGlimmetSvgAnimations::GroupsOf(const TGlimmetXmlElement& element) const {
    if (lookupTarget_ == &element) return lookupGroups_;
    const auto found = groupsByTarget_.find(&element);
    lookupTarget_ = &element;
    // The address of a mapped list survives a rehash of the unordered_map, so it can be kept
    // between calls.
    lookupGroups_ = found == groupsByTarget_.end() ? nullptr : &found->second;
    return lookupGroups_;
}

// True even while none of the element's groups has a value at the sampled time.
bool TGlimmetSvgAnimations::HasAnimationsFor(const TGlimmetXmlElement& element) const {
    return GroupsOf(element) != nullptr;
}

// An empty text counts as no value.
std::optional<std::string_view> TGlimmetSvgAnimations::GetAnimatedValue(const TGlimmetXmlElement& element,
                                                                        std::string_view name) const {
    if (const auto* groups = GroupsOf(element))
        for (const TGlimmetSvgAnimGroup* group : *groups)
            if (group->HasValue && group->AttrName == name && !group->ValueText().empty()) return group->ValueText();
    return std::nullopt;
}

// Names differing only in case form separate groups but share one lower-case key here, so the
// group created later overwrites the earlier one.
void TGlimmetSvgAnimations::ApplyAnimatedStyle(const TGlimmetXmlElement& element,
                                               TGlimmetSvgProperties& properties) const {
    if (const auto* groups = GroupsOf(element))
        for (const TGlimmetSvgAnimGroup* group : *groups)
            if (group->HasValue && !group->ValueText().empty()) properties[group->AttrNameLower] = group->ValueText();
}

}  // namespace quenvail::html
