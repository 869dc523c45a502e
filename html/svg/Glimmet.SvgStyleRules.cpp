// The rules store: declaration texts and their parsed properties by selector key.
#include "html/svg/Glimmet.SvgStyleRules.h"

#include "html/base/Glimmet.Utils.h"
#include "html/svg/Glimmet.SvgDeclarations.h"

namespace quenvail::html {

namespace {

// The map key of a selector key. Tag names in rules never hold ".", so "tag.class" names one
// pair only; an element tag holding "." can match no tag-and-class rule.
bool MakeKey(TGlimmetSvgSelectorKind kind, std::string_view key, std::string_view className, std::string& out) {
    if (kind == TGlimmetSvgSelectorKind::Id) {
        out.assign(key);
        return true;
    }
    if (kind == TGlimmetSvgSelectorKind::TagClass) {
        if (key.find('.') != std::string_view::npos) return false;
        out.reserve(key.size() + 1 + className.size());
        svgdecl::LowerInto(key, out);
        out += '.';
        out += LowerCaseAscii(className);
        return true;
    }
    svgdecl::LowerInto(key, out);
    return true;
}

}  // namespace

void TGlimmetSvgStyleRules::Add(TGlimmetSvgSelectorKind kind, std::string_view key, std::string_view className,
                                std::string_view declarations) {
    std::string mapKey;
    if (!MakeKey(kind, key, className, mapKey)) return;
    if (declarations.size() + 1 > kTextBudget - textBytes_) return;
    textBytes_ += declarations.size() + 1;

    const auto [slot, added] = entries_[static_cast<size_t>(kind)].try_emplace(std::move(mapKey));
    TGlimmetSvgRuleEntry& entry = slot->second;
    if (!added) entry.Text += ';';
    entry.Text.append(declarations);
    // Parsing each rule into the map gives what parsing the joined text would: later
    // declarations win either way. Empty values stay, replacing earlier ones.
    ForEachSvgDeclaration(declarations, [&](std::string_view name, std::string_view value) {
        if (IsResolvedSvgProperty(name)) StoreSvgProperty(entry.Properties, name, value);
    });
}

const TGlimmetSvgRuleEntry* TGlimmetSvgStyleRules::Find(TGlimmetSvgSelectorKind kind, std::string_view key,
                                                        std::string_view className) const {
    const auto& map = entries_[static_cast<size_t>(kind)];
    if (map.empty()) return nullptr;
    std::string mapKey;
    if (!MakeKey(kind, key, className, mapKey)) return nullptr;
    const auto found = map.find(mapKey);
    return found == map.end() ? nullptr : &found->second;
}

bool TGlimmetSvgStyleRules::Empty() const {
    for (const auto& map : entries_)
        if (!map.empty()) return false;
    return true;
}

void TGlimmetSvgStyleRules::Clear() {
    for (auto& map : entries_) map.clear();
    textBytes_ = 0;
}

}  // namespace quenvail::html
