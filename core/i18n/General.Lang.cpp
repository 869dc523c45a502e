/*
 * Parses sectioned translation text into one table per language, selects a table and resolves
 * texts against it. Loading goes from raw bytes to lines to tables and ends by selecting again, so
 * the selected name, the table pointer and the plural rule describe the new tables. Loading has to
 * come before selection, because only a name with a table can be selected. Translate and
 * TranslatePlural both look up through Find, and a miss gives back the caller's own text. Texts
 * with a count also use the plural rule, which turns the number into a key suffix.
 */
#include "core/i18n/General.Lang.h"

#include <algorithm>
#include <span>

#include "platform/rtl/Rtl.Resources.h"

namespace quenvail::core {

// The numbers are the case labels of PluralCategoryOf, so renumbering a case there means changing
// this table too.
const std::array<TLanguageRule, 33> LanguageRules = {{
    {"English", 1},
    {"Russian", 3},
    {"Chinese (Simplified)", 0},
    {"Dutch", 1},
    {"French", 2},
    {"Swedish", 1},
    {"Czech", 5},
    {"Italian", 1},
    {"Portuguese", 2},
    {"German", 1},
    {"Polish", 4},
    {"Norwegian", 1},
    {"Chinese (Traditional)", 0},
    {"Spanish", 1},
    {"Japanese", 0},
    {"Korean", 0},
    {"Finnish", 1},
    {"Danish", 1},
    {"Ukrainian", 3},
    {"Greek", 1},
    {"Turkish", 1},
    {"Romanian", 6},
    {"Hungarian", 1},
    {"Bulgarian", 1},
    {"Slovak", 5},
    {"Slovenian", 7},
    {"Croatian", 3},
    {"Indonesian", 0},
    {"Thai", 0},
    {"Vietnamese", 0},
    {"Lithuanian", 8},
    {"Latvian", 9},
    {"Estonian", 1},
}};

uint8_t GetPluralRule(std::string_view languageName) {
    for (const TLanguageRule& r : LanguageRules)
        if (r.Name == languageName) return r.Rule;
    return 1;
}

// Works on the last one or two digits as well as the whole number. Under rule 3, 21 gives pcOne,
// 22 gives pcFew, and 11, 12 and 25 give pcMany.
TPluralCategory PluralCategoryOf(uint8_t rule, int64_t count) {
    // The magnitude as unsigned, so that the most negative count has one too.
    const uint64_t n = count < 0 ? uint64_t{0} - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
    const uint64_t i10 = n % 10;
    const uint64_t i100 = n % 100;
    // Keeps 12 to 14 out of the "ends in 2 to 4" tests, so 12 and 112 are pcMany while 22 is
    // pcFew. 11 needs its own test, where a final 1 matters.
    const bool teen = i100 >= 12 && i100 <= 14;
    using enum TPluralCategory;
    switch (rule) {
        case 1:
            return n == 1 ? pcOne : pcOther;
        case 2:
            return n <= 1 ? pcOne : pcOther;
        case 3:
            if (i10 == 1 && i100 != 11) return pcOne;
            if (i10 >= 2 && i10 <= 4 && !teen) return pcFew;
            return pcMany;
        // Unlike rule 3, only exactly 1 is pcOne here: 21 gives pcMany.
        case 4:
            if (n == 1) return pcOne;
            if (i10 >= 2 && i10 <= 4 && !teen) return pcFew;
            return pcMany;
        case 5:
            if (n == 1) return pcOne;
            if (n >= 2 && n <= 4) return pcFew;
            return pcOther;
        // 0, 2 to 19 and 101 to 119 are pcFew; 20 and 100 are pcOther.
        case 6:
            if (n == 1) return pcOne;
            if (n == 0 || (i100 >= 1 && i100 <= 19)) return pcFew;
            return pcOther;
        // Decided by the last two digits: 101 is pcOne, 102 pcTwo, 104 pcFew, but 111 is pcOther.
        case 7:
            if (i100 == 1) return pcOne;
            if (i100 == 2) return pcTwo;
            if (i100 == 3 || i100 == 4) return pcFew;
            return pcOther;
        case 8:
            // Must precede the last-digit tests, or 11 would count as pcOne and 12 as pcFew.
            if (i100 >= 11 && i100 <= 19) return pcOther;
            if (i10 == 1) return pcOne;
            if (i10 >= 2) return pcFew;
            return pcOther;
        case 9:
            if (i10 == 0 || (i100 >= 11 && i100 <= 19)) return pcZero;
            if (i10 == 1) return pcOne;
            return pcOther;
        default:
            return pcOther;
    }
}

namespace {

// Removes every leading and trailing character of code 32 or below.
std::string_view TrimControls(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kEllipsis = "...";

}  // namespace

void TLanguage::LoadFromResource(std::string_view languageName) {
    const std::span<const uint8_t> bytes = rtl::FindResource("LANGUAGES");
    LoadFromText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    SetLanguage(languageName);
}

void TLanguage::LoadFromText(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        // Text that ends in a line feed leaves through the loop condition instead, so it adds no
        // empty last line.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    LoadFromStrings(lines);
}

void TLanguage::LoadFromStrings(const std::vector<std::string>& lines) {
    // Built aside, so that a refused text leaves the dictionary as it was.
    decltype(tables_) tables;
    TTable* filling = nullptr;
    std::string_view fillingName;
    for (const std::string& line : lines) {
        if (line.starts_with('[')) {
            // The name drops the first and the last character, whatever the last one is.
            std::string name = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
            auto [it, added] = tables.try_emplace(std::move(name));
            if (!added) throw ELanguageLoadError("Duplicate language section [" + it->first + "]");
            // Map nodes stay in place when later sections are added, so this pointer and the name
            // view remain valid while the section fills.
            filling = &it->second;
            fillingName = it->first;
        } else if (line.starts_with(';')) {
            continue;
        } else if (const size_t eq = line.find('='); eq != std::string::npos && filling != nullptr) {
            // Only the first "=" splits the line: "A = B = C" stores "B = C" under "A".
            const std::string_view view(line);
            auto [it, added] = filling->try_emplace(std::string(TrimControls(view.substr(0, eq))),
                                                    std::string(TrimControls(view.substr(eq + 1))));
            if (!added)
                throw ELanguageLoadError("Duplicate key \"" + it->first + "\" in language section [" +
                                         std::string(fillingName) + "]");
        }
    }
    const std::string previous = std::move(languageName_);
    // The name is cleared before selecting again because SetLanguage returns early on an unchanged
    // name, which would leave current_ null. The pointer is reset because it refers to a table
    // about to be replaced.
    languageName_.clear();
    current_ = nullptr;
    tables_ = std::move(tables);
    if (!previous.empty()) SetLanguage(previous);
}

void TLanguage::SetLanguage(std::string_view languageName) {
    if (languageName == languageName_) return;
    if (auto it = tables_.find(languageName); it != tables_.end()) {
        languageName_ = it->first;
        current_ = &it->second;
    } else if (auto en = tables_.find("English"); en != tables_.end()) {
        languageName_ = en->first;
        current_ = &en->second;
    }
    // Uses the name actually selected, not the one requested: asking for Polish with only English
    // loaded gives rule 1, not 4.
    pluralRule_ = GetPluralRule(languageName_);
}

const TLanguage::TTable* TLanguage::Table(std::string_view languageName) const {
    auto it = tables_.find(languageName);
    return it == tables_.end() ? nullptr : &it->second;
}

const std::string* TLanguage::Find(std::string_view key) const {
    if (current_ == nullptr) return nullptr;
    auto it = current_->find(key);
    return it == current_->end() ? nullptr : &it->second;
}

// "Open..." is looked up as "Open" and gets its dots back whether or not an entry is found.
std::string TLanguage::Translate(std::string_view text) const {
    const bool ellipsis = text.ends_with(kEllipsis);
    const std::string_view key = ellipsis ? text.substr(0, text.size() - kEllipsis.size()) : text;
    const std::string* found = Find(key);
    std::string result(found != nullptr ? std::string_view(*found) : key);
    if (ellipsis) result += kEllipsis;
    return result;
}

// Empty pieces and a trailing delimiter survive, so the number and order of pieces stay the same.
std::string TLanguage::TranslateStrings(std::string_view text, char delimiter) const {
    std::string result;
    for (;;) {
        const size_t end = text.find(delimiter);
        result += Translate(text.substr(0, end));
        if (end == std::string_view::npos) break;
        result += delimiter;
        text.remove_prefix(end + 1);
    }
    return result;
}

std::vector<std::string> TLanguage::GetLanguages() const {
    std::vector<std::string> names;
    names.reserve(tables_.size());
    for (const auto& entry : tables_) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    return names;
}

// With Russian selected, "%d days ago" and 3 tries "%d days ago{3}", then "%d days ago{few}", then
// "%d days ago".
std::string TLanguage::TranslatePlural(std::string_view singular, std::string_view plural, int64_t count) const {
    std::string key(plural);
    key += '{';
    key += std::to_string(count);
    key += '}';
    if (const std::string* exact = Find(key)) return *exact;
    if (!IsEnglish()) {
        const TPluralCategory category = PluralCategory(count);
        if (category != TPluralCategory::pcOther) {
            // Cuts the exact-count suffix off again, leaving the plural text to take the category
            // suffix.
            key.resize(plural.size());
            key += PluralSuffixes[static_cast<size_t>(category)];
            if (const std::string* form = Find(key)) return *form;
        }
        if (const std::string* form = Find(plural)) return *form;
    }
    // This follows English usage, not the selected rule: 21 in Russian is pcOne, yet without
    // entries it gives the English plural.
    const bool one = count == 1 || count == -1;
    return std::string(one ? singular : plural);
}

}  // namespace quenvail::core
