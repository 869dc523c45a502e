#include "html/svg/Glimmet.SvgDoctype.h"

#include "html/svg/Glimmet.SvgProperties.h"
#include "html/svg/Glimmet.SvgValues.h"

namespace quenvail::html {

namespace {

constexpr std::string_view kDoctypeKeyword = "<!DOCTYPE";
constexpr std::string_view kEntityKeyword = "<!ENTITY";


using TEntityMap = TGlimmetSvgTextMap<std::string_view>;

// The internal entities declared in a subset (the text between "[" and "]"), each name with
// the value of its first declaration. Views point into the subset.
TEntityMap ReadEntityDeclarations(std::string_view subset) {
    TEntityMap entities;
    size_t at = subset.find(kEntityKeyword);
    while (at != std::string_view::npos) {
        size_t i = at + kEntityKeyword.size();
        while (i < subset.size() && IsSvgBlank(subset[i])) ++i;
        const size_t nameStart = i;
        while (i < subset.size() && !IsSvgBlank(subset[i]) && subset[i] != '"' && subset[i] != '\'') ++i;
        const std::string_view name = subset.substr(nameStart, i - nameStart);
        while (i < subset.size() && IsSvgBlank(subset[i])) ++i;
        if (i >= subset.size() || (subset[i] != '"' && subset[i] != '\'')) {
            // An external entity (SYSTEM or PUBLIC) or a parameter entity ("%" as the name).
            at = subset.find(kEntityKeyword, i + 1);
            continue;
        }
        const size_t valueStart = i + 1;
        size_t valueEnd = subset.find(subset[i], valueStart);
        if (valueEnd == std::string_view::npos) valueEnd = subset.size();
        if (!name.empty()) entities.try_emplace(std::string(name), subset.substr(valueStart, valueEnd - valueStart));
        at = valueEnd < subset.size() ? subset.find(kEntityKeyword, valueEnd + 1) : std::string_view::npos;
    }
    return entities;
}

// The internal subset of the declaration, or nothing when it has none.
std::optional<std::string_view> InternalSubset(std::string_view text, TGlimmetDoctypeRange declaration) {
    const size_t open = text.find('[', declaration.Start);
    if (open == std::string_view::npos || open >= declaration.End) return std::nullopt;
    const size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos || close >= declaration.End) return std::nullopt;
    return text.substr(open + 1, close - open - 1);
}

// Appends `tail` to `out` with the references to `entities` replaced, in one pass. The name
// of a reference runs from "&" to the next ";"; an "&" before that ";" starts a new candidate,
// so every byte is looked at a bounded number of times.
void AppendExpanded(std::string_view tail, const TEntityMap& entities, std::string& out) {
    int64_t budget = kSvgEntityBudget;
    size_t copied = 0;  // start of the bytes not yet appended
    size_t at = entities.empty() ? std::string_view::npos : tail.find('&');
    while (at != std::string_view::npos) {
        size_t end = at + 1;
        while (end < tail.size() && tail[end] != ';' && tail[end] != '&') ++end;
        if (end < tail.size() && tail[end] == ';') {
            const auto found = entities.find(tail.substr(at + 1, end - at - 1));
            if (found != entities.end()) {
                budget -= static_cast<int64_t>(found->second.size());
                if (budget < 0) break;
                out.append(tail.substr(copied, at - copied));
                out.append(found->second);
                copied = end + 1;
                at = tail.find('&', copied);
                continue;
            }
        }
        at = tail.find('&', at + 1);
    }
    out.append(tail.substr(copied));
}

void AppendWithoutDeclaration(std::string_view text, TGlimmetDoctypeRange declaration, std::string& out) {
    const std::string_view tail = text.substr(declaration.End);
    const std::optional<std::string_view> subset = InternalSubset(text, declaration);
    AppendExpanded(tail, subset ? ReadEntityDeclarations(*subset) : TEntityMap{}, out);
}

}  // namespace

std::optional<TGlimmetDoctypeRange> FindDoctypeDeclaration(std::string_view text) {
    const size_t start = text.find(kDoctypeKeyword);
    if (start == std::string_view::npos) return std::nullopt;
    size_t at = start + kDoctypeKeyword.size();
    while (true) {
        at = text.find_first_of("[>", at);
        if (at == std::string_view::npos) return TGlimmetDoctypeRange{start, text.size()};
        if (text[at] == '>') return TGlimmetDoctypeRange{start, at + 1};
        at = text.find(']', at + 1);
        if (at == std::string_view::npos) return TGlimmetDoctypeRange{start, text.size()};
        ++at;
    }
}

std::string ExpandDoctypeEntities(std::string_view text, TGlimmetDoctypeRange declaration) {
    std::string out;
    AppendWithoutDeclaration(text, declaration, out);
    return out;
}

bool StripDoctypeDeclaration(std::string_view text, std::string& result) {
    const std::optional<TGlimmetDoctypeRange> declaration = FindDoctypeDeclaration(text);
    if (!declaration) return false;
    std::string out(text.substr(0, declaration->Start));
    AppendWithoutDeclaration(text, *declaration, out);
    result = std::move(out);
    return true;
}

}  // namespace quenvail::html
