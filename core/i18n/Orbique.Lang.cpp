/*
 * Keeps display texts in two levels, language name to table and code to text, for two separate
 * sets that share the look-up and registration code. Both levels pair a vector, which holds the
 * insertion order, with a map from key to vector position, so the two must grow together. Create()
 * builds a set and registers its languages through the subclass's fill operations, and look-ups
 * then go from the language to its table to the code. The two global pointers own one set each
 * between initialization and finalization.
 */
#include "core/i18n/Orbique.Lang.h"

#include <array>

namespace quenvail::core {

// ---- TNameTable -----------------------------------------------------------------------------

void TNameTable::Add(std::string code, std::string text) {
    if (index_.contains(code)) throw EDuplicateName("Duplicates not allowed: " + code);
    // The size before the append is the new entry's position: the third code added gets 2. The
    // code is copied here because the next line moves it away.
    index_.emplace(code, entries_.size());
    entries_.emplace_back(std::move(code), std::move(text));
}

// The result points into entries_, so a later Add to this table can leave it dangling when the
// vector grows.
const std::string* TNameTable::Find(std::string_view code) const noexcept {
    const auto it = index_.find(code);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// On a miss, text keeps whatever the caller had in it.
bool TNameTable::TryGetValue(std::string_view code, std::string& text) const {
    const std::string* found = Find(code);
    if (found == nullptr) return false;
    text = *found;
    return true;
}

// ---- TCustomLang ----------------------------------------------------------------------------

const TNameTable* TCustomLang::FindLanguage(std::string_view languageName) const noexcept {
    const auto it = index_.find(languageName);
    return it == index_.end() ? nullptr : languages_[it->second].second.get();
}

const std::string* TCustomLang::Find(std::string_view languageName, std::string_view code) const noexcept {
    const TNameTable* table = FindLanguage(languageName);
    return table == nullptr ? nullptr : table->Find(code);
}

// An entry whose text is empty looks the same here as a missing one; Find tells them apart.
std::string TCustomLang::Text(std::string_view languageName, std::string_view code) const {
    const std::string* found = Find(languageName, code);
    return found == nullptr ? std::string() : *found;
}

// Unlike the table's own TryGetValue, a miss overwrites the output, with null.
bool TCustomLang::TryGetValue(std::string_view languageName, const TNameTable*& table) const noexcept {
    table = FindLanguage(languageName);
    return table != nullptr;
}

std::vector<std::string> TCustomLang::LanguageNames() const {
    std::vector<std::string> names;
    names.reserve(languages_.size());
    for (const auto& [name, table] : languages_) names.push_back(name);
    return names;
}

void TCustomLang::AddLanguage(std::string languageName, FillOperation fill) {
    if (index_.contains(languageName)) throw EDuplicateName("Duplicates not allowed: " + languageName);
    // The table is filled before its name is registered, so if the fill throws, on a repeated code
    // for instance, the table is freed and the set stays as it was.
    auto table = std::make_unique<TNameTable>();
    (this->*fill)(*table);
    index_.emplace(languageName, languages_.size());
    languages_.emplace_back(std::move(languageName), std::move(table));
}

namespace {

// The registration order the tables have always had (not the order of the fill slots).
constexpr std::array<std::string_view, 33> kLanguageOrder{
    "English",
    "Russian",
    "French",
    "German",
    "Chinese (Simplified)",
    "Chinese (Traditional)",
    "Polish",
    "Italian",
    "Portuguese",
    "Swedish",
    "Spanish",
    "Korean",
    "Finnish",
    "Czech",
    "Dutch",
    "Japanese",
    "Norwegian",
    "Danish",
    "Greek",
    "Ukrainian",
    "Turkish",
    "Hungarian",
    "Romanian",
    "Bulgarian",
    "Slovak",
    "Slovenian",
    "Croatian",
    "Indonesian",
    "Thai",
    "Vietnamese",
    "Lithuanian",
    "Latvian",
    "Estonian",
};

}  // namespace

std::span<const std::string_view> NameTableLanguages() noexcept { return kLanguageOrder; }

void TCustomLang::RegisterLanguages() {
    // One fill operation per entry of kLanguageOrder, in the same order.
    const std::array<FillOperation, 33> fills{
        &TCustomLang::FillEnglish,
        &TCustomLang::FillRussian,
        &TCustomLang::FillFrench,
        &TCustomLang::FillGerman,
        &TCustomLang::FillChineseSimplified,
        &TCustomLang::FillChineseTraditional,
        &TCustomLang::FillPolish,
        &TCustomLang::FillItalian,
        &TCustomLang::FillPortuguese,
        &TCustomLang::FillSwedish,
        &TCustomLang::FillSpanish,
        &TCustomLang::FillKorean,
        &TCustomLang::FillFinnish,
        &TCustomLang::FillCzech,
        &TCustomLang::FillDutch,
        &TCustomLang::FillJapanese,
        &TCustomLang::FillNorwegian,
        &TCustomLang::FillDanish,
        &TCustomLang::FillGreek,
        &TCustomLang::FillUkrainian,
        &TCustomLang::FillTurkish,
        &TCustomLang::FillHungarian,
        &TCustomLang::FillRomanian,
        &TCustomLang::FillBulgarian,
        &TCustomLang::FillSlovak,
        &TCustomLang::FillSlovenian,
        &TCustomLang::FillCroatian,
        &TCustomLang::FillIndonesian,
        &TCustomLang::FillThai,
        &TCustomLang::FillVietnamese,
        &TCustomLang::FillLithuanian,
        &TCustomLang::FillLatvian,
        &TCustomLang::FillEstonian,
    };
    // Names and fills are paired by position alone: index 4 joins "Chinese (Simplified)" to
    // FillChineseSimplified. A new language needs its entry at the same place in both arrays and
    // both sizes raised; a fill left out would leave a null member pointer to be called here.
    for (size_t i = 0; i < kLanguageOrder.size(); ++i) AddLanguage(std::string(kLanguageOrder[i]), fills[i]);
}

// Stops at the shorter list: three codes with two texts add two entries, and the third code is
// then not found.
void TCustomLang::AddEntries(TNameTable& table, std::span<const std::string_view> codes,
                             std::span<const std::string_view> texts) {
    for (size_t i = 0; i < codes.size() && i < texts.size(); ++i)
        table.Add(std::string(codes[i]), std::string(texts[i]));
}

// ---- The two table sets ---------------------------------------------------------------------

#include "Orbique.Lang.Texts.inc"

// Registration waits until the object is fully constructed, because the fills are virtual and a
// base constructor could not reach the subclass's overrides.
std::unique_ptr<TOrbiqueLang> TOrbiqueLang::Create() {
    std::unique_ptr<TOrbiqueLang> lang(new TOrbiqueLang());
    lang->RegisterLanguages();
    return lang;
}

std::unique_ptr<TDeviceClassLang> TDeviceClassLang::Create() {
    std::unique_ptr<TDeviceClassLang> lang(new TDeviceClassLang());
    lang->RegisterLanguages();
    return lang;
}

// ---- The globals ----------------------------------------------------------------------------

TOrbiqueLang* OrbiqueLang = nullptr;
TDeviceClassLang* DeviceClassLang = nullptr;

void InitializeOrbiqueLang() {
    if (OrbiqueLang == nullptr) OrbiqueLang = TOrbiqueLang::Create().release();
    // Each set has its own check, so if creating this one throws, the first stays in place and a
    // later call builds just the missing one.
    if (DeviceClassLang == nullptr) DeviceClassLang = TDeviceClassLang::Create().release();
}

// Tables and texts obtained from either set dangle after this. Deleting null does nothing, so a
// call without initialization is harmless, and the null pointers let InitializeOrbiqueLang build
// the sets again.
void FinalizeOrbiqueLang() {
    delete OrbiqueLang;
    OrbiqueLang = nullptr;
    delete DeviceClassLang;
    DeviceClassLang = nullptr;
}

}  // namespace quenvail::core
