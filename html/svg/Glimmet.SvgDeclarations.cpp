// Declaration texts: cutting them into a property map, finding one declaration, reading the
// map.
#include "html/svg/Glimmet.SvgDeclarations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "html/base/Glimmet.Utils.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace svgdecl {

std::string_view TrimBlanks(std::string_view text) { return TrimSvgBlanks(text); }

// ForEachSvgDeclaration trims the whole piece first, so a name can only have blanks left at its
// end and a value only at its start.
std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && IsSvgBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view TrimLeadingBlanks(std::string_view text) {
    while (!text.empty() && IsSvgBlank(text.front())) text.remove_prefix(1);
    return text;
}

// Assigning into the caller's string lets one buffer serve all names of a text. Only A to Z
// change, so bytes of UTF-8 sequences stay as they are.
void LowerInto(std::string_view text, std::string& out) {
    out.assign(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace svgdecl

bool IsResolvedSvgProperty(std::string_view name) { return ResolvedSvgPropertyIndex(name) >= 0; }

namespace {

// The positions of the names by their length, -1 after the last: every declaration and
// attribute of every element drawn is looked up here.
constexpr size_t kLongestName = 17;
// Each row has one cell more than this, so even a full row ends in -1.
constexpr size_t kMostOfOneLength = 6;
using TNamesByLength = std::array<std::array<int8_t, kMostOfOneLength + 1>, kLongestName + 1>;

// Row 4, for example, holds 1 (fill) and 12 (font), then -1.
constexpr TNamesByLength MakeNamesByLength() {
    TNamesByLength table{};
    for (auto& row : table) row.fill(-1);
    for (size_t i = 0; i < kSvgResolvedPropertyNames.size(); ++i) {
        auto& row = table[kSvgResolvedPropertyNames[i].size()];
        size_t k = 0;
        while (row[k] >= 0) ++k;
        // Reached during constant evaluation, the throw stops the build before a seventh name
        // could overwrite the closing -1.
        if (k >= kMostOfOneLength) throw "too many names of one length";
        row[k] = int8_t(i);
    }
    return table;
}
constexpr TNamesByLength kNamesByLength = MakeNamesByLength();

}  // namespace

int ResolvedSvgPropertyIndex(std::string_view name) {
    // Keeps the length within the table's rows. An empty name passes, finds row 0 holding only -1
    // and gives -1.
    if (name.size() > kLongestName) return -1;
    for (const int8_t i : kNamesByLength[name.size()]) {
        if (i < 0) break;
        if (kSvgResolvedPropertyNames[size_t(i)] == name) return i;
    }
    return -1;
}

int32_t RoundSvgInt32(double value) {
    // std::clamp would hand a NaN through, and converting that to an integer is undefined.
    if (std::isnan(value)) return 0;
    const double clamped = std::clamp(value, double(std::numeric_limits<int32_t>::min()),
                                      double(std::numeric_limits<int32_t>::max()));
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(clamped));
}

void StoreSvgProperty(TGlimmetSvgProperties& properties, std::string_view name, std::string_view value) {
    // Searching by the view first means a key string is built only for a new name.
    const auto found = properties.find(name);
    if (found != properties.end())
        found->second.assign(value);
    else
        properties.emplace(std::string(name), std::string(value));
}

// Adds to what the map already holds. Later declarations replace earlier ones, so
// "fill:red;FILL:blue" leaves fill as blue.
void TGlimmetSvgRendererBase::ParseDeclarations(TGlimmetSvgProperties& properties, std::string_view text) {
    ForEachSvgDeclaration(text, [&](std::string_view name, std::string_view value) {
        StoreSvgProperty(properties, name, value);
    });
}

// Scans to the end because the last match wins: "fill:red; fill: blue" gives "blue". The result
// points into the text, and it is empty both for a missing declaration and for an empty value.
std::string_view TGlimmetSvgRendererBase::FindDeclaration(std::string_view text, std::string_view name) {
    std::string_view result;
    size_t start = 0;
    // The last piece sets start to one past the size, which ends the loop. A text ending in ";"
    // yields one more empty piece, skipped for lack of a colon.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = TrimSvgBlanks(text.substr(start, end - start));
        // Only the first colon separates, so a value may hold further ones.
        const size_t colon = piece.find(':');
        if (colon != std::string_view::npos && SameTextAscii(TrimSvgBlanks(piece.substr(0, colon)), name))
            result = TrimSvgBlanks(piece.substr(colon + 1));
        start = end + 1;
    }
    return result;
}

// The view points into the map's string, so it must not outlive that entry or a change to it.
// Missing and empty values look alike.
std::string_view TGlimmetSvgRendererBase::LookupProperty(const TGlimmetSvgProperties& properties,
                                                         std::string_view name) {
    const auto found = properties.find(name);
    return found == properties.end() ? std::string_view() : std::string_view(found->second);
}

}  // namespace quenvail::html
