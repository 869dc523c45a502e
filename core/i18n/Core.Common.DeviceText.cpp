#include "core/i18n/Core.Common.DeviceText.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "core/i18n/Core.Lang.h"
#include "core/i18n/General.Lang.h"
#include "core/i18n/Orbique.Lang.h"

namespace quenvail::core {
namespace {

constexpr std::string_view kArrow = " \u2192 ";

// The average length of a month of the Gregorian calendar, in days.
constexpr double kDaysPerMonth = 30.4375;

void AppendSegment(std::string& text, const std::string& segment) {
    if (segment.empty()) return;
    if (!text.empty()) text += kArrow;
    text += segment;
}

// Without a dictionary the texts stay English: an empty dictionary translates nothing and
// picks the English singular or plural text by the count.
const TLanguage& NoDictionary() {
    static const TLanguage empty;
    return empty;
}

}  // namespace

std::string FormatDeviceId(const TDeviceId& id) { return FormatDeviceId(id, Lang, OrbiqueLang); }

std::string FormatDeviceId(const TDeviceId& id, const TLanguage* lang, const TCustomLang* typeNames) {
    std::string text;
    if (lang != nullptr && typeNames != nullptr) {
        if (const std::string* name = typeNames->Find(lang->LanguageName(), id.DeviceType)) text = *name;
    }
    AppendSegment(text, id.Brand);
    AppendSegment(text, id.Model);
    return text;
}

std::string FormatRelativeDate(rtl::TDateTime value) { return FormatRelativeDate(value, rtl::Now()); }

std::string FormatRelativeDate(rtl::TDateTime value, rtl::TDateTime now) { return FormatRelativeDate(value, now, Lang); }

std::string FormatRelativeDate(rtl::TDateTime value, rtl::TDateTime now, const TLanguage* lang) {
    const TLanguage& dictionary = lang != nullptr ? *lang : NoDictionary();
    // A local date-time counts wall-clock days, so whole days between the two dates are
    // calendar days even where a daylight-saving change made one 23 or 25 hours long.
    const double daysBack = std::floor(now) - std::floor(value);
    if (!std::isfinite(daysBack)) return std::string();
    if (daysBack == 0) return dictionary.Translate("Today");
    if (daysBack == 1) return dictionary.Translate("Yesterday");
    // Kept within what the count's type holds; real dates lie far inside.
    const double days = std::fmin(std::fabs(daysBack), 1e15);
    const auto months = static_cast<int64_t>(days / kDaysPerMonth);
    if (months > 0) return dictionary.FormatPlural("%d month ago", "%d months ago", months);
    return dictionary.FormatPlural("%d day ago", "%d days ago", static_cast<int64_t>(days));
}

}  // namespace quenvail::core
