#pragma once
// SMIL animation of SVG documents for the elements animate, animateTransform and set. The
// renderer hands over each animation element's raw attribute texts, binds targets, and asks
// the set to prepare itself; before a draw it samples every animation at one document time.
// The results are attribute texts per animated element and attribute name, read by the
// renderer's attribute lookup and style resolution in place of the document's own values.
// Begin and end values other than clock values, restart, min and max are not supported.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/base/Glimmet.Matrix.h"
#include "html/base/Glimmet.SvgAnimTimeline.h"
#include "html/svg/Glimmet.SvgAnimation.Values.h"
#include "html/svg/Glimmet.SvgAnimationSet.h"

namespace quenvail::html {

class TGlimmetXmlElement;

enum class TGlimmetSvgAnimKind : uint8_t { Animate = 0, AnimateTransform = 1, Set = 2 };
enum class TGlimmetSvgTransformType : uint8_t { Translate = 0, Scale = 1, Rotate = 2, SkewX = 3, SkewY = 4 };
enum class TGlimmetSvgCalcMode : uint8_t { Discrete = 0, Linear = 1, Paced = 2, Spline = 3 };

// One keySplines entry; X1 and X2 clamped to 0..1.
struct TGlimmetSvgSpline {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};
using TGlimmetSvgSplineArray = std::vector<TGlimmetSvgSpline>;

// The attribute texts of one animation element; an absent attribute is empty.
struct TGlimmetSvgAnimSource {
    TGlimmetSvgAnimKind Kind = TGlimmetSvgAnimKind::Animate;
    std::string AttributeNameText, TypeText, ValuesText, FromText, ToText, ByText, DurText, BeginText, EndText,
        RepeatCountText, RepeatDurText, FillText, CalcModeText, KeyTimesText, KeySplinesText, AdditiveText,
        AccumulateText;

    // The 17 texts in the order above, for filling them one attribute at a time.
    std::array<std::string*, 17> Texts() {
        return {&AttributeNameText, &TypeText,      &ValuesText,   &FromText,       &ToText,
                &ByText,            &DurText,       &BeginText,    &EndText,        &RepeatCountText,
                &RepeatDurText,     &FillText,      &CalcModeText, &KeyTimesText,   &KeySplinesText,
                &AdditiveText,      &AccumulateText};
    }
};

class TGlimmetSvgAnimation {
public:
    const TGlimmetXmlElement* Target = nullptr;  // not owned; null until bound
    std::string TargetId;                        // from the href, without "#"; empty: the parent
    std::string AttrName;                        // trimmed, case kept
    TGlimmetSvgAnimSource Source;
    TGlimmetSvgTransformType TransformType = TGlimmetSvgTransformType::Translate;
    TGlimmetSvgCalcMode CalcMode = TGlimmetSvgCalcMode::Linear;
    TGlimmetSvgValueKind ValueKind = TGlimmetSvgValueKind::Numbers;
    TGlimmetSvgAnimValueArray Values;            // n >= 1 once parsed
    TGlimmetSvgNumberArray KeyTimes;             // n progress points, ascending, first 0
    TGlimmetSvgSplineArray KeySplines;           // n - 1 in spline mode
    TGlimmetSvgNumberArray Begins;               // seconds, ascending, 1..16
    TGlimmetSvgNumberArray Ends;                 // seconds, ascending, 0..16
    double SimpleDur = HUGE_VAL;                 // +infinity: indefinite
    double RepeatCount = 0;                      // 0: not given
    double RepeatDur = 0;                        // 0: not given
    bool Freeze = false;
    bool Additive = false;
    bool Accumulate = false;
};

// What the animations of one attribute compose to at one time: a matrix written after the
// element's own transform list, or a value of which the fields of Kind are meaningful.
struct TGlimmetSvgComposedValue {
    bool Transform = false;
    bool PrependBase = false;  // a transform: the element's own list comes first
    TGlimmetMatrix Matrix;
    TGlimmetSvgValueKind Kind = TGlimmetSvgValueKind::Text;
    TGlimmetSvgAnimValue Value;
};

// The animations of one element that name the same attribute (case-sensitive).
class TGlimmetSvgAnimGroup {
public:
    const TGlimmetXmlElement* Target = nullptr;
    std::string AttrName;
    std::string AttrNameLower;
    std::vector<TGlimmetSvgAnimation*> Animations;  // by first begin, then document order
    std::string BaseText;                           // read only for additive and transform groups
    TGlimmetSvgAnimValue BaseValue;
    bool HasValue = false;
    TGlimmetSvgComposedValue Composed;              // meaningful while HasValue

    // Composed as attribute text, written on the first read after it changed: a sampling that
    // nobody reads, or that leaves the value as it was, writes no text.
    [[nodiscard]] std::string_view ValueText() const;
    // Composed has changed: the text is written again when next read.
    void ForgetValueText() { textCurrent_ = false; }

private:
    mutable std::string valueText_;
    mutable bool textCurrent_ = false;
};

// The renderer's colour parser and its reader of an attribute's un-animated value.
using TGlimmetSvgColorParser = std::function<bool(std::string_view text, TGlimmetWebColor& colour)>;
using TGlimmetSvgBaseValueReader = std::function<std::string(const TGlimmetXmlElement& element, std::string_view name)>;

struct TGlimmetSvgAnimCallbacks {
    TGlimmetSvgColorParser ParseColor;      // may be empty: no colour animations
    TGlimmetSvgBaseValueReader GetBaseValue;
};

// Working values of sampling, kept from one group and time to the next for their storage.
struct TGlimmetSvgSampleScratch {
    TGlimmetSvgAnimValue sample;
    TGlimmetSvgComposedValue composed;
};

inline constexpr size_t kMaxSvgAnimations = 4096;
inline constexpr int32_t kSvgAnimNumberBudget = 1'000'000;

// Validates and parses one animation's texts; false refuses it. Every number parsed is taken
// from numberBudget, and a value that takes it below 0 fails.
[[nodiscard]] bool ParseAnimation(TGlimmetSvgAnimation& animation, const TGlimmetSvgAnimCallbacks& callbacks,
                                  int32_t& numberBudget);

// The distance of two values for paced timing (only the first number with firstOnly).
[[nodiscard]] double AnimValueDistance(const TGlimmetSvgAnimValue& a, const TGlimmetSvgAnimValue& b,
                                       TGlimmetSvgValueKind kind, bool firstOnly);

class TGlimmetSvgAnimations final : public TGlimmetSvgAnimationSet {
public:
    TGlimmetSvgAnimations() = default;
    TGlimmetSvgAnimations(const TGlimmetSvgAnimations&) = delete;
    TGlimmetSvgAnimations& operator=(const TGlimmetSvgAnimations&) = delete;

    // Null once the set holds 4096 animations. Nothing is validated here.
    TGlimmetSvgAnimation* Add(const TGlimmetXmlElement* target, std::string_view targetId,
                              const TGlimmetSvgAnimSource& source);
    // Parses every animation and groups those that survive; no group left means nothing is
    // animated.
    void Prepare(TGlimmetSvgAnimCallbacks callbacks);
    // Samples and composes every group at the document time (seconds).
    void Evaluate(double time);
    [[nodiscard]] std::unique_ptr<TGlimmetSvgAnimTimeline> CreateTimeline() const;

    // The element's groups, or null; the last answer is remembered.
    [[nodiscard]] const std::vector<TGlimmetSvgAnimGroup*>* GroupsOf(const TGlimmetXmlElement& element) const;

    [[nodiscard]] std::optional<std::string_view> GetAnimatedValue(const TGlimmetXmlElement& element,
                                                                   std::string_view name) const override;
    void ApplyAnimatedStyle(const TGlimmetXmlElement& element, TGlimmetSvgProperties& properties) const override;
    [[nodiscard]] bool HasAnimationsFor(const TGlimmetXmlElement& element) const override;

    const std::vector<std::unique_ptr<TGlimmetSvgAnimation>>& AllAnimations() const { return allAnimations_; }
    std::vector<std::unique_ptr<TGlimmetSvgAnimation>>& AllAnimations() { return allAnimations_; }
    const std::vector<std::unique_ptr<TGlimmetSvgAnimGroup>>& Groups() const { return groups_; }

private:
    TGlimmetSvgAnimGroup& FindOrAddGroup(const TGlimmetSvgAnimation& animation);

    // Declared so that groups and lists go before the animations they point at.
    std::vector<std::unique_ptr<TGlimmetSvgAnimation>> allAnimations_;
    std::vector<std::unique_ptr<TGlimmetSvgAnimGroup>> groups_;
    std::unordered_map<const TGlimmetXmlElement*, std::vector<TGlimmetSvgAnimGroup*>> groupsByTarget_;
    mutable const TGlimmetXmlElement* lookupTarget_ = nullptr;
    mutable const std::vector<TGlimmetSvgAnimGroup*>* lookupGroups_ = nullptr;
    int32_t numberBudget_ = kSvgAnimNumberBudget;
    TGlimmetSvgSampleScratch scratch_;
    TGlimmetSvgAnimCallbacks callbacks_;
};

}  // namespace quenvail::html
