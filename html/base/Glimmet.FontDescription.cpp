/*
 * Resets font descriptions, turns them into text keys and picks an installed family for a CSS
 * family list. ResolveFontFamily cuts the list at its commas, cleans each item and sends it
 * through the generic table and then the legacy one, asking the caller's exists function about
 * each candidate. The tables are constant, so the result depends only on the arguments and on what
 * exists answers.
 */
#include "html/base/Glimmet.FontDescription.h"

#include <array>
#include <charconv>
#include <system_error>

#include "html/base/Glimmet.Utils.h"

namespace quenvail::html {

namespace {

struct TFamilyMapping {
    std::string_view name;  // lower case
    std::string_view family;
};

// The generic CSS families, onto the faces of fonts-dejavu-core. It has no cursive or
// fantasy face; those fall back to its serif and its sans.
constexpr std::array<TFamilyMapping, 6> kGenericFamilies{{
    {"monospace", "DejaVu Sans Mono"},
    {"sans-serif", "DejaVu Sans"},
    {"serif", "DejaVu Serif"},
    {"cursive", "DejaVu Serif"},
    {"fantasy", "DejaVu Sans"},
    {"system-ui", "DejaVu Sans"},
}};

// Names that pages ask for from habit, onto the metric-compatible faces of fonts-liberation2.
constexpr std::array<TFamilyMapping, 8> kLegacyFamilies{{
    {"courier", "Liberation Mono"},
    {"courier new", "Liberation Mono"},
    {"helvetica", "Liberation Sans"},
    {"arial", "Liberation Sans"},
    {"ms sans serif", "Liberation Sans"},
    {"times", "Liberation Serif"},
    {"times new roman", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},
}};

constexpr std::string_view kDefaultFamily = "DejaVu Sans";
// Returned without asking exists, so that resolving a list ends with a name even when no candidate
// is installed.
constexpr std::string_view kLastResortFamily = "sans-serif";

// An empty result means that no row matched. The views point to string literals, so they stay
// valid after the call.
template <size_t N>
std::string_view FindMapping(const std::array<TFamilyMapping, N>& table, std::string_view name) {
    for (const TFamilyMapping& row : table)
        if (SameTextAscii(name, row.name)) return row.family;
    return {};
}

// Control characters and blanks off both ends.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && static_cast<uint8_t>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<uint8_t>(text.back()) <= ' ') text.remove_suffix(1);
    // The bytes are compared as unsigned because, where char is signed, the bytes of a non-ASCII
    // UTF-8 character would be negative and be trimmed as blanks.
    return text;
}

// One item of a family list: trimmed, and its quotes taken off. Only the first character
// is checked; the last one goes with it whatever it is.
std::string_view FamilyItem(std::string_view item) {
    // Trimming comes first so that a quote after ", " stands at the front for the test below;
    // blanks inside the quotes stay.
    item = TrimBlanks(item);
    if (item.size() > 1 && (item.front() == '\'' || item.front() == '"')) item = item.substr(1, item.size() - 2);
    return item;
}

// Without a precision, to_chars writes the shortest text that reads back as the same float,
// independent of the locale. Different sizes therefore give different text, such as 16 and 13.5.
void AppendNumber(std::string& out, float value) {
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error == std::errc()) out.append(buffer.data(), end);
}

void AppendNumber(std::string& out, int32_t value) {
    std::array<char, 16> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error == std::errc()) out.append(buffer.data(), end);
}

}  // namespace

// Weight 400 is the normal weight in CSS, and both colours start as CurrentColor.
void TGlimmetFontDescription::Init(TGlimmetFontDescription& description) {
    description.family.clear();
    description.size = 0;
    description.style = 0;
    description.variant = 0;
    description.weight = 400;
    description.decorationLine = 0;
    description.decorationStyle = 0;
    description.decorationColor = CurrentColor;
    description.emphasisStyle.clear();
    description.emphasisColor = CurrentColor;
    description.emphasisPosition = 0;
}

// A 16 pixel DejaVu Sans with the other fields as Init leaves them starts with "DejaVu
// Sans:sz=16:st=0:va=0:w=400". The decoration line, style and colour are left out, so descriptions
// that differ only there share a key. A new field that must tell fonts apart has to be added here
// as well.
std::string TGlimmetFontDescription::Key(const TGlimmetFontDescription& description) {
    std::string key = description.family;
    key += ":sz=";
    AppendNumber(key, description.size);
    key += ":st=";
    AppendNumber(key, static_cast<int32_t>(description.style));
    key += ":va=";
    AppendNumber(key, static_cast<int32_t>(description.variant));
    key += ":w=";
    AppendNumber(key, description.weight);
    key += ":ephs=";
    key += description.emphasisStyle;
    key += ":ephc=";
    key += TGlimmetWebColor::ToHex(description.emphasisColor);
    key += ":ephp=";
    AppendNumber(key, description.emphasisPosition);
    return key;
}

// A name outside the table comes back unchanged, unlike in MapLegacyFontFamily, which answers with
// an empty string.
std::string MapGenericFontFamily(std::string_view name) {
    const std::string_view family = FindMapping(kGenericFamilies, name);
    return std::string(family.empty() ? name : family);
}

std::string MapLegacyFontFamily(std::string_view name) { return std::string(FindMapping(kLegacyFamilies, name)); }

// For "missing, courier new, serif" with only the Liberation and DejaVu faces installed, the first
// item finds nothing and the second gives Liberation Mono, so serif is never tried.
std::string ResolveFontFamily(std::string_view familyList, const TFontFamilyExists& exists, std::string_view uiFamily) {
    // Each item in turn: its generic mapping when installed, else the present name of an
    // old one, before the next item is tried.
    size_t start = 0;
    while (true) {
        const size_t comma = familyList.find(',', start);
        const std::string_view item = FamilyItem(familyList.substr(start, comma == std::string_view::npos ? comma : comma - start));
        const std::string generic = MapGenericFontFamily(item);
        // An empty item, as in "a,,b", is skipped without asking exists.
        if (!generic.empty()) {
            if (exists(generic)) return generic;
            // Only names that passed the generic table unchanged can match here, since the faces
            // it maps to are not in the legacy table.
            const std::string legacy = MapLegacyFontFamily(generic);
            if (!legacy.empty() && exists(legacy)) return legacy;
        }
        if (comma == std::string_view::npos) break;
        // A comma at the very end makes start equal to the list's length, which substr accepts;
        // the last item is then empty.
        start = comma + 1;
    }
    // The interface family is tried exactly as given, without either mapping.
    if (!uiFamily.empty()) {
        std::string ui(uiFamily);
        if (exists(ui)) return ui;
    }
    const std::string fallback(kDefaultFamily);
    if (exists(fallback)) return fallback;
    return std::string(kLastResortFamily);
}

// Only the first family counts, so "serif, monospace" answers false. For "'monospace', serif" the
// search starts behind the opening quote and ends at the closing one.
bool IsMonospaceFamily(std::string_view familyList) {
    size_t start = familyList.find_first_not_of(" \t'\"");
    if (start == std::string_view::npos) return false;
    const size_t end = familyList.find_first_of(",'\"", start);
    const std::string_view first = FamilyItem(familyList.substr(start, end == std::string_view::npos ? end : end - start));
    return first.size() == 9 && SameTextAscii(first, "monospace");
}

}  // namespace quenvail::html
