#pragma once
// One-line texts about a device for the device lists, the device properties dialog and the
// device catalog window: what identification found (type, brand, model) and how long ago
// a device was seen, both in the user's language.
//
// The forms without a dictionary argument read the program's dictionary (Lang) and the
// device-type name tables (OrbiqueLang). Both are filled at start-up and only read
// afterwards, so these functions may be called from any thread; they keep no state.

#include <string>

#include "core/probe/Orbique.Core.DeviceId.h"
#include "platform/rtl/Rtl.DateTime.h"

namespace quenvail::core {

class TLanguage;
class TCustomLang;

// Joins, with " → " (U+2192 between spaces), the display name of the device type in the
// dictionary's current language, the brand and the model, leaving out each one that is
// empty. A type with no name in that language's table is left out: there is no fallback
// to English or to the code. An empty identification gives the empty text.
std::string FormatDeviceId(const TDeviceId& id);
// The same with the dictionary and the type-name tables given; either may be null, and
// then there is no type name.
std::string FormatDeviceId(const TDeviceId& id, const TLanguage* lang, const TCustomLang* typeNames);

// When a date-time (local) lies, counted in local calendar dates from today: "Today",
// "Yesterday", else "%d months ago" when at least 30.4375 days lie between the dates
// (whole months, truncated), else "%d days ago"; translated, with the plural form of the
// count. A date after tomorrow counts the same way as one before yesterday.
std::string FormatRelativeDate(rtl::TDateTime value);
// The same with the current local date-time given instead of read from the clock.
std::string FormatRelativeDate(rtl::TDateTime value, rtl::TDateTime now);
// The same with the dictionary given; null gives the English texts. A value or now that is
// not a finite number gives the empty text.
std::string FormatRelativeDate(rtl::TDateTime value, rtl::TDateTime now, const TLanguage* lang);

}  // namespace quenvail::core
