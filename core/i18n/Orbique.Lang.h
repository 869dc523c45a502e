#pragma once
// The built-in display names of the device-type codes ("ROUTER", "SMART_PLUG", ...) and of
// the nine device-class codes ("NETWORKING_INFRASTRUCTURE", ...), one table per interface
// language. Callers pick the table by the dictionary's current language name and look the
// code up in it; neither step falls back to English or to the code itself.
//
// The texts come from resources/names/*.tsv, turned into constant arrays at build time;
// each language's fill operation adds its entries from those arrays in the fixed code order.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::core {

// A language name or a code added twice to a name table set.
class EDuplicateName : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// One language's table: code -> display text, compared exactly (case-sensitive), kept in
// the order the entries were added.
class TNameTable {
public:
    // Raises EDuplicateName when the code is already there.
    void Add(std::string code, std::string text);
    // The text of the code, or nullptr.
    const std::string* Find(std::string_view code) const noexcept;
    bool TryGetValue(std::string_view code, std::string& text) const;
    bool ContainsKey(std::string_view code) const noexcept { return Find(code) != nullptr; }
    size_t Count() const noexcept { return entries_.size(); }
    // The entries in the order they were added.
    const std::vector<std::pair<std::string, std::string>>& Entries() const noexcept { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::map<std::string, size_t, std::less<>> index_;  // code -> position in entries_
};

// A set of name tables, one per language, owning them. A subclass supplies the 33 fill
// operations; Create() of a concrete subclass registers every language with its own.
class TCustomLang {
public:
    virtual ~TCustomLang() = default;
    TCustomLang(const TCustomLang&) = delete;
    TCustomLang& operator=(const TCustomLang&) = delete;

    // The table of the language, or nullptr.
    const TNameTable* FindLanguage(std::string_view languageName) const noexcept;
    // The text of the code in the language's table, or nullptr when either is missing.
    const std::string* Find(std::string_view languageName, std::string_view code) const noexcept;
    // The same as a text: empty when either is missing.
    std::string Text(std::string_view languageName, std::string_view code) const;
    bool TryGetValue(std::string_view languageName, const TNameTable*& table) const noexcept;
    bool ContainsKey(std::string_view languageName) const noexcept { return FindLanguage(languageName) != nullptr; }
    size_t Count() const noexcept { return languages_.size(); }
    // The language names in the order they were registered.
    std::vector<std::string> LanguageNames() const;

protected:
    TCustomLang() = default;

    using FillOperation = void (TCustomLang::*)(TNameTable&);
    // Creates an empty table, lets the fill operation add its entries, then adds the table
    // under the language name (EDuplicateName when the name is already there).
    void AddLanguage(std::string languageName, FillOperation fill);
    // Registers the 33 languages in their fixed order; called by the subclasses' Create().
    void RegisterLanguages();
    // Adds code[i] -> text[i] for every i, in order.
    static void AddEntries(TNameTable& table, std::span<const std::string_view> codes,
                           std::span<const std::string_view> texts);

    virtual void FillChineseSimplified(TNameTable& table) = 0;
    virtual void FillChineseTraditional(TNameTable& table) = 0;
    virtual void FillCzech(TNameTable& table) = 0;
    virtual void FillDanish(TNameTable& table) = 0;
    virtual void FillDutch(TNameTable& table) = 0;
    virtual void FillEnglish(TNameTable& table) = 0;
    virtual void FillFinnish(TNameTable& table) = 0;
    virtual void FillFrench(TNameTable& table) = 0;
    virtual void FillGerman(TNameTable& table) = 0;
    virtual void FillItalian(TNameTable& table) = 0;
    virtual void FillJapanese(TNameTable& table) = 0;
    virtual void FillKorean(TNameTable& table) = 0;
    virtual void FillNorwegian(TNameTable& table) = 0;
    virtual void FillPolish(TNameTable& table) = 0;
    virtual void FillPortuguese(TNameTable& table) = 0;
    virtual void FillRussian(TNameTable& table) = 0;
    virtual void FillSpanish(TNameTable& table) = 0;
    virtual void FillSwedish(TNameTable& table) = 0;
    virtual void FillGreek(TNameTable& table) = 0;
    virtual void FillUkrainian(TNameTable& table) = 0;
    virtual void FillTurkish(TNameTable& table) = 0;
    virtual void FillHungarian(TNameTable& table) = 0;
    virtual void FillRomanian(TNameTable& table) = 0;
    virtual void FillBulgarian(TNameTable& table) = 0;
    virtual void FillSlovak(TNameTable& table) = 0;
    virtual void FillSlovenian(TNameTable& table) = 0;
    virtual void FillCroatian(TNameTable& table) = 0;
    virtual void FillIndonesian(TNameTable& table) = 0;
    virtual void FillThai(TNameTable& table) = 0;
    virtual void FillVietnamese(TNameTable& table) = 0;
    virtual void FillLithuanian(TNameTable& table) = 0;
    virtual void FillLatvian(TNameTable& table) = 0;
    virtual void FillEstonian(TNameTable& table) = 0;

private:
    std::vector<std::pair<std::string, std::unique_ptr<TNameTable>>> languages_;
    std::map<std::string, size_t, std::less<>> index_;  // name -> position in languages_
};

// The 33 overrides, the same in both table sets.
#define QUENVAIL_NAME_TABLE_FILL_OVERRIDES \
    void FillChineseSimplified(TNameTable& table) override; \
    void FillChineseTraditional(TNameTable& table) override; \
    void FillCzech(TNameTable& table) override; \
    void FillDanish(TNameTable& table) override; \
    void FillDutch(TNameTable& table) override; \
    void FillEnglish(TNameTable& table) override; \
    void FillFinnish(TNameTable& table) override; \
    void FillFrench(TNameTable& table) override; \
    void FillGerman(TNameTable& table) override; \
    void FillItalian(TNameTable& table) override; \
    void FillJapanese(TNameTable& table) override; \
    void FillKorean(TNameTable& table) override; \
    void FillNorwegian(TNameTable& table) override; \
    void FillPolish(TNameTable& table) override; \
    void FillPortuguese(TNameTable& table) override; \
    void FillRussian(TNameTable& table) override; \
    void FillSpanish(TNameTable& table) override; \
    void FillSwedish(TNameTable& table) override; \
    void FillGreek(TNameTable& table) override; \
    void FillUkrainian(TNameTable& table) override; \
    void FillTurkish(TNameTable& table) override; \
    void FillHungarian(TNameTable& table) override; \
    void FillRomanian(TNameTable& table) override; \
    void FillBulgarian(TNameTable& table) override; \
    void FillSlovak(TNameTable& table) override; \
    void FillSlovenian(TNameTable& table) override; \
    void FillCroatian(TNameTable& table) override; \
    void FillIndonesian(TNameTable& table) override; \
    void FillThai(TNameTable& table) override; \
    void FillVietnamese(TNameTable& table) override; \
    void FillLithuanian(TNameTable& table) override; \
    void FillLatvian(TNameTable& table) override; \
    void FillEstonian(TNameTable& table) override;

// The display names of the 107 device-type codes.
class TOrbiqueLang final : public TCustomLang {
public:
    static std::unique_ptr<TOrbiqueLang> Create();
    // The 107 codes in their fixed order.
    static std::span<const std::string_view> Codes() noexcept;

private:
    TOrbiqueLang() = default;
    QUENVAIL_NAME_TABLE_FILL_OVERRIDES
};

// The display names of the nine device-class codes.
class TDeviceClassLang final : public TCustomLang {
public:
    static std::unique_ptr<TDeviceClassLang> Create();
    // The nine codes in their fixed order.
    static std::span<const std::string_view> Codes() noexcept;

private:
    TDeviceClassLang() = default;
    QUENVAIL_NAME_TABLE_FILL_OVERRIDES
};

#undef QUENVAIL_NAME_TABLE_FILL_OVERRIDES

// The 33 interface language names in the order the name tables register them.
std::span<const std::string_view> NameTableLanguages() noexcept;

// The two global table sets: null until InitializeOrbiqueLang, read-only afterwards, and
// read only on the main thread.
extern TOrbiqueLang* OrbiqueLang;
extern TDeviceClassLang* DeviceClassLang;

// Start-up: creates OrbiqueLang, then DeviceClassLang (after the dictionary). A second call
// changes nothing.
void InitializeOrbiqueLang();
// Shut-down: frees OrbiqueLang, then DeviceClassLang, and sets both to null.
void FinalizeOrbiqueLang();

}  // namespace quenvail::core
