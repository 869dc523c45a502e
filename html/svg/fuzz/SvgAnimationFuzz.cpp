// Feeds arbitrary attribute texts through animation parsing, sampling at chosen times and the
// timeline. The input is "|"-separated: the kind digit, the 17 attribute texts in the source
// record's order, then a ";" list of sampling times. Beyond not crashing: no composed number
// or colour text holds a NaN or an infinity, and the next change time is never before the
// time asked about.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/svg/Glimmet.SimpleXml.h"
#include "html/svg/Glimmet.SvgAnimation.h"
#include "html/svg/Glimmet.SvgValues.h"
#include "html/svg/fuzz/SvgFuzzChecks.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;
using quenvail::html::fuzz::Require;

namespace SvgAnimationFuzz {

std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (fields.size() < 19) {
        const size_t bar = text.find('|', start);
        fields.push_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    fields.resize(19);
    return fields;
}

bool HasNonFinite(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos;
}

bool ComposesNumbersOrColours(const TGlimmetSvgAnimGroup& group) {
    for (const TGlimmetSvgAnimation* animation : group.Animations)
        if (animation->ValueKind == TGlimmetSvgValueKind::Text) return false;
    return true;
}

}  // namespace SvgAnimationFuzz

QUENVAIL_FUZZ_TARGET(SvgAnimationFuzz) {
    if (size > 4096) return 0;
    const std::vector<std::string_view> fields = SplitFields(std::string_view(reinterpret_cast<const char*>(data), size));
    TGlimmetSvgAnimSource source;
    // "0", "1" and "2" give the kinds of those numbers.
    source.Kind = static_cast<TGlimmetSvgAnimKind>(fields[0].empty() ? 0 : static_cast<unsigned char>(fields[0][0]) % 3);
    const auto texts = source.Texts();
    for (size_t i = 0; i < texts.size(); ++i) *texts[i] = std::string(fields[i + 1]);

    TGlimmetXmlElement element;
    TGlimmetSvgAnimations set;
    set.Add(&element, "", source);
    source.AdditiveText = "sum";  // a second, additive copy exercises composition
    set.Add(&element, "", source);
    TGlimmetSvgAnimCallbacks callbacks;
    callbacks.ParseColor = [](std::string_view text, TGlimmetWebColor& colour) { return ParseSvgColor(text, colour); };
    callbacks.GetBaseValue = [](const TGlimmetXmlElement&, std::string_view) { return std::string("1 2"); };
    set.Prepare(callbacks);

    std::vector<double> times = {0, 0.5, 1, 2.5, 10, 1e7};
    for (const std::string& piece : SplitSemicolonList(fields[18], 16)) {
        double t = 0;
        if (ParseClockValue(piece, t) && std::isfinite(t)) times.push_back(t);
    }
    const std::unique_ptr<TGlimmetSvgAnimTimeline> timeline = set.CreateTimeline();
    for (double t : times) {
        set.Evaluate(t);
        for (const std::unique_ptr<TGlimmetSvgAnimGroup>& group : set.Groups())
            if (group->HasValue && ComposesNumbersOrColours(*group)) Require(!HasNonFinite(group->ValueText()));
        const double next = timeline->NextChangeTime(t);
        Require(next >= t);
    }
    return 0;
}
