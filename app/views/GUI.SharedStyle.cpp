/*
 * Turns a table of named light and dark colours into CSS variables and native colours, and
 * supplies the style rules and HTML snippets that go with them. A page needs both
 * SharedStyleVariables and GetSharedCss, because the rules take their colours from the variables.
 * Pictures come from the program's resources as text: the status parts read them through a cache
 * that lasts until the program ends, while the icon labels load them anew on each call.
 */
#include "app/views/GUI.SharedStyle.h"

#include <map>
#include <memory>
#include <span>

#include "core/probe/Core.HtmlText.h"
#include "platform/rtl/Rtl.Resources.h"

namespace quenvail::app {

// Rows stand in the order of TStyleToken, since GetTokenRgb uses the enum value as the index. The
// size is fixed at kStyleTokenCount, so a forgotten row would still compile, as a null name that
// BuildTokenVariables cannot append. The names also have to match the var(--...) references in
// GetSharedCss.
const std::array<TStyleTokenDef, kStyleTokenCount> StyleTokens{{
    {"accent", 0x4F8A00, 0x8CC63F},
    {"link", 0x0070A8, 0x52BCE6},
    {"track", 0xE2E2E2, 0x444444},
    {"orange", 0xD45C00, 0xFF9A2E},
    {"orange-ink", 0xA84B00, 0xFFB066},
    {"red", 0xB42318, 0xF2705F},
    {"fill-info", 0x0070A8, 0x1878A6},
    {"fill-good", 0x3F7F00, 0x467A00},
    {"fill-bad", 0xB42318, 0xB33A30},
    {"fill-dim", 0x5F5F5F, 0x6A6A6A},
    {"chip", 0xE6E6E6, 0x3C3C3C},
    {"note-ink", 0x1C1C1C, 0xE8E8E8},
    {"plain-bg", 0xF5F5F5, 0x333333},
    {"plain-bd", 0xD6D6D6, 0x525252},
    {"attn-bg", 0xFFF3E6, 0x33302D},
    {"attn-bd", 0xF5BC85, 0x9A6430},
    {"good-bg", 0xEBF5DD, 0x27321C},
    {"good-bd", 0xB5D68C, 0x5E8A26},
    {"bad-bg", 0xFCEEEC, 0x382A2A},
    {"bad-bd", 0xEFBBB4, 0xA85550},
}};

uint32_t GetTokenRgb(TStyleToken token, bool dark) {
    const TStyleTokenDef& def = StyleTokens.at(static_cast<size_t>(token));
    return dark ? def.DarkColor : def.LightColor;
}

widgets::TColor GetTokenColor(TStyleToken token, bool dark) {
    const uint32_t rgb = GetTokenRgb(token, dark);
    // For 0x4F8A00 the shifts give 0x4F and 0x4F8A, and the casts keep the low bytes 0x4F, 0x8A
    // and 0x00 as red, green and blue.
    return widgets::RGBToColor(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb));
}

std::string BuildTokenVariables(bool dark) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string block = "html{";
    for (const TStyleTokenDef& def : StyleTokens) {
        const uint32_t rgb = dark ? def.DarkColor : def.LightColor;
        block += "--";
        block += def.Name;
        block += ":#";
        // Six digits are written whatever the value, highest first: 0x0070A8 becomes 0070a8.
        // Without the leading zeros CSS would read 70a8 as a four-digit colour with alpha.
        for (int shift = 20; shift >= 0; shift -= 4) block += kDigits[(rgb >> shift) & 0xF];
        block += ';';
    }
    block += '}';
    return block;
}

const std::string& SharedStyleVariables() {
    // Both blocks select html with equal weight, so the dark one has to come second to win when
    // its media rule applies.
    static const std::string variables =
        BuildTokenVariables(false) + "@media (prefers-color-scheme: dark){" + BuildTokenVariables(true) + "}";
    return variables;
}

const std::string& GetSharedCss() {
    static const std::string css =
        "body{margin:0}"
        "a{color:var(--link);text-decoration:none}"
        "a:hover{text-decoration:underline}"
        ".head{display:flex;align-items:center;gap:16px}"
        ".head>img{width:64px;height:64px;flex:none}"
        ".name,.title{font-size:1.15em;font-weight:600;margin-bottom:4px}"
        ".dim,.detail{opacity:.7}"
        ".detail{margin-top:6px}"
        ".row{display:flex;gap:14px;align-items:flex-start}"
        ".row>img{width:32px;height:32px;flex:none}"
        ".row>div{flex:1;min-width:0;overflow-wrap:anywhere}"
        ".links{margin-top:8px}"
        ".links a{margin-right:20px}"
        ".note{margin-top:14px;padding:10px 14px;border:1px solid;border-radius:8px;color:var(--note-ink)}"
        ".plain{background:var(--plain-bg);border-color:var(--plain-bd)}"
        ".attn{background:var(--attn-bg);border-color:var(--attn-bd)}"
        ".good{background:var(--good-bg);border-color:var(--good-bd)}"
        ".bad{background:var(--bad-bg);border-color:var(--bad-bd)}"
        ".text{margin-top:14px}"
        ".stat{display:flex;align-items:center;gap:6px;margin-top:6px}"
        ".stat svg{display:block;flex:none;width:18px;height:18px}"
        ".stat i{width:12px}"
        ".days{display:flex;justify-content:space-between;margin-top:14px;padding:0 6px}"
        ".bar{margin:4px 6px 0;height:10px;border-radius:5px;background:var(--track);overflow:hidden}"
        ".bar div{height:10px;border-radius:5px;background:var(--accent)}"
        ".bar.orange div{background:var(--orange)}"
        "code{font-family:Consolas,Menlo,\"DejaVu Sans Mono\",\"Liberation Mono\",monospace}";
    return css;
}

// The cast to unsigned keeps the bytes of UTF-8 characters, which are negative where char is
// signed and would otherwise be trimmed. The result points into the caller's text and lives no
// longer than it.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

namespace {

// Held by pointer so that ResourceTextCacheExists can tell a cache not yet made from an empty one.
std::unique_ptr<std::map<std::string, std::string, std::less<>>>& ResourceTextCache() {
    static std::unique_ptr<std::map<std::string, std::string, std::less<>>> cache;
    return cache;
}

}  // namespace

std::string LoadResourceText(std::string_view name) {
    std::span<const uint8_t> bytes;
    if (!rtl::TryFindResource(name, bytes)) return {};
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return std::string(TrimBlanks(text));
}

std::string CachedResourceText(const std::string& name) {
    if (name.empty()) return {};
    auto& cache = ResourceTextCache();
    if (!cache) cache = std::make_unique<std::map<std::string, std::string, std::less<>>>();
    if (const auto found = cache->find(name); found != cache->end()) return found->second;
    return cache->emplace(name, LoadResourceText(name)).first->second;
}

bool ResourceTextCacheExists() { return ResourceTextCache() != nullptr; }

std::string IconLabelHtml(std::string_view resourceName, std::string_view labelHtml) {
    std::string html = LoadResourceText(resourceName);
    html += "<span>";
    html += labelHtml;
    html += "</span>";
    return html;
}

std::string StatHtml(std::string_view resourceName, std::string_view labelHtml) {
    return "<div class=\"stat\">" + IconLabelHtml(resourceName, labelHtml) + "</div>";
}

void MakeStatusPart(TStatusPart& part, std::string_view id, std::string_view cssClass,
                    const std::string& resourceName, std::string_view text) {
    // The reset clears Href and KeepsHeight too, so callers set those afterwards. It also runs
    // before id, cssClass and text are read, so these must not point into the old strings of part.
    part = TStatusPart{};
    part.Id = id;
    part.CssClass = cssClass;
    part.Html = CachedResourceText(resourceName) + core::HtmlEscape(text);
}

void MakeChipPart(TStatusPart& part, std::string_view chip, const std::string& resourceName, std::string_view text) {
    std::string cssClass = "chip ";
    cssClass += chip;
    // An empty chip leaves "chip ", which the trim cuts to "chip". The trimmed view refers to the
    // local string, which lives until the call has copied it.
    MakeStatusPart(part, "state", TrimBlanks(cssClass), resourceName, text);
}

}  // namespace quenvail::app
