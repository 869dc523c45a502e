// The answers of desktop helper programs (the settings portal, gsettings, theme names)
// must never crash their parsers, and what they give must fit in what they read.
#include "platform/os/OSUtil.DarkMode.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quenvail::os;

QUENVAIL_FUZZ_TARGET(DesktopAnswerFuzz) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)ParsePortalColorScheme(text);
    if (const auto value = ParseGSettingsString(text); value && value->size() + 2 > text.size()) std::abort();
    (void)IsDarkThemeName(text);
    return 0;
}
