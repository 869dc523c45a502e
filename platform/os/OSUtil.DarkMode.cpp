/*
 * Decides between a dark and a light appearance from the sources the caller supplies.
 * PrefersDarkAppearance hands the caller's runner to small readers that start a helper program,
 * and the parsers turn the printed output into an optional. An empty optional means no answer and
 * sends control on to the next source, while a definite light answer ends the search just as a
 * dark one does. Nothing is cached, so one call may start up to three helper programs.
 */
#include "platform/os/OSUtil.DarkMode.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace quenvail::os {
namespace {

constexpr const char* kInterfaceSchema = "org.gnome.desktop.interface";

std::string_view TrimWhiteSpace(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    // Setting bit 0x20 maps an ASCII capital to its small letter, 'D' (0x44) to 'd' (0x64),
    // without asking the process locale.
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

std::optional<std::string> GSettingsValue(const TAppearanceSources& sources, const char* key) {
    const auto out = sources.Run({"gsettings", "get", kInterfaceSchema, key});
    return out ? ParseGSettingsString(*out) : std::nullopt;
}

// 1 dark, 2 light; nothing for "no preference" or no portal.
std::optional<bool> FromPortal(const TAppearanceSources& sources) {
    const auto out = sources.Run({"gdbus", "call", "--session", "--timeout", "2",
                                  "--dest", "org.freedesktop.portal.Desktop",
                                  "--object-path", "/org/freedesktop/portal/desktop",
                                  "--method", "org.freedesktop.portal.Settings.Read",
                                  "org.freedesktop.appearance", "color-scheme"});
    const auto scheme = out ? ParsePortalColorScheme(*out) : std::nullopt;
    if (scheme == 1u) return true;
    if (scheme == 2u) return false;
    return std::nullopt;
}

std::optional<bool> FromColorScheme(const TAppearanceSources& sources) {
    const auto value = GSettingsValue(sources, "color-scheme");
    if (value == "prefer-dark") return true;
    if (value == "prefer-light") return false;
    return std::nullopt;
}

}  // namespace

std::optional<unsigned> ParsePortalColorScheme(const std::string& gdbusOutput) {
    constexpr std::string_view tag = "uint32 ";
    const size_t at = gdbusOutput.find(tag);
    if (at == std::string::npos) return std::nullopt;
    // In "(<<uint32 1>>,)" the tag is found at 3 and is 7 long, so the digits start at 10;
    // from_chars stops at the first '>', and the closing brackets need no parsing.
    const char* first = gdbusOutput.data() + at + tag.size();
    const char* last = gdbusOutput.data() + gdbusOutput.size();
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end == first) return std::nullopt;
    return value;
}

std::optional<std::string> ParseGSettingsString(const std::string& gsettingsOutput) {
    const std::string_view text = TrimWhiteSpace(gsettingsOutput);
    // A lone quote character would pass as both the opening and the closing quote, and size() - 2
    // would then wrap around.
    if (text.size() < 2) return std::nullopt;
    const char quote = text.front();
    if ((quote != '\'' && quote != '"') || text.back() != quote) return std::nullopt;
    return std::string(text.substr(1, text.size() - 2));
}

bool IsDarkThemeName(const std::string& name) {
    const std::string_view text = TrimWhiteSpace(name);
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view variant = text.substr(colon + 1);
        // With the length fixed at 4 the suffix test becomes a whole-word comparison. Once there
        // is a colon the variant alone decides: "Adwaita-dark:light" is not dark.
        return variant.size() == 4 && EndsWithNoCase(variant, "dark");
    }
    return EndsWithNoCase(text, "-dark");
}

bool PrefersDarkAppearance(const TAppearanceSources& sources) {
    if (sources.HasSessionBus && sources.Run) {
        // The condition tests whether there is an answer, not what it is: a light answer is an
        // optional holding false, and it must return here.
        if (const auto portal = FromPortal(sources)) return *portal;
        if (const auto scheme = FromColorScheme(sources)) return *scheme;
    }
    if (!sources.GtkThemeVariable.empty()) return IsDarkThemeName(sources.GtkThemeVariable);
    if (sources.HasSessionBus && sources.Run) {
        if (const auto theme = GSettingsValue(sources, "gtk-theme")) return IsDarkThemeName(*theme);
    }
    return false;
}

}  // namespace quenvail::os
