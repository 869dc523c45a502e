#include "core/i18n/Core.Lang.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/i18n/Orbique.Lang.h"
#include "core/identify/Orbique.Images.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::core {

TLanguage* Lang = nullptr;

std::string Translate(std::string_view text) { return Lang ? Lang->Translate(text) : std::string(text); }

std::string TranslatePlural(std::string_view singular, std::string_view plural, int64_t count) {
    if (Lang) return Lang->TranslatePlural(singular, plural, count);
    return std::string(count == 1 || count == -1 ? singular : plural);
}

void StartLanguage() {
    if (Lang == nullptr) {
        auto dictionary = std::make_unique<TLanguage>();
        dictionary->LoadFromResource(DetectUILanguage());
        Lang = dictionary.release();
    }
    // The name tables are selected by the dictionary's language, and the icon cache covers
    // the type codes of the name tables. Each step keeps what an earlier call made.
    InitializeOrbiqueLang();
    InitializeOrbiqueImages();
}

void StopLanguage() {
    FinalizeOrbiqueImages();
    FinalizeOrbiqueLang();
    delete Lang;
    Lang = nullptr;
}

namespace {

struct TLanguageCode {
    std::string_view Code;  // ISO 639 code, lower case
    std::string_view Name;
};

// Language codes of the shipped languages. Chinese, Serbian and Bosnian depend on their
// script or region and are decided in LanguageOfLocale.
constexpr TLanguageCode kLanguageCodes[] = {
    {"en", "English"},    {"bg", "Bulgarian"},  {"cs", "Czech"},      {"da", "Danish"},
    {"de", "German"},     {"el", "Greek"},      {"es", "Spanish"},    {"fi", "Finnish"},
    {"fr", "French"},     {"hu", "Hungarian"},  {"it", "Italian"},    {"ja", "Japanese"},
    {"ko", "Korean"},     {"nl", "Dutch"},      {"nb", "Norwegian"},  {"nn", "Norwegian"},
    {"no", "Norwegian"},  {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},
    {"ru", "Russian"},    {"hr", "Croatian"},   {"sk", "Slovak"},     {"sv", "Swedish"},
    {"th", "Thai"},       {"tr", "Turkish"},    {"id", "Indonesian"}, {"in", "Indonesian"},
    {"uk", "Ukrainian"},  {"sl", "Slovenian"},  {"et", "Estonian"},   {"lv", "Latvian"},
    {"lt", "Lithuanian"}, {"vi", "Vietnamese"},
};

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = rtl::AsciiLower(c);
    return r;
}

// True for the locale names under which gettext shows untranslated texts.
bool IsPlainLocale(std::string_view locale) {
    const std::string_view base = locale.substr(0, locale.find_first_of(".@"));
    return base == "C" || base == "POSIX";
}

}  // namespace

std::optional<std::string> LanguageOfLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]; '-' separates as well ("zh-Hant-TW").
    std::string modifier;
    if (const size_t at = locale.find('@'); at != std::string_view::npos) {
        modifier = Lower(locale.substr(at + 1));
        locale = locale.substr(0, at);
    }
    locale = locale.substr(0, locale.find('.'));
    if (locale.empty() || IsPlainLocale(locale)) return std::nullopt;

    std::vector<std::string> parts;
    for (;;) {
        const size_t sep = locale.find_first_of("_-");
        parts.push_back(Lower(locale.substr(0, sep)));
        if (sep == std::string_view::npos) break;
        locale.remove_prefix(sep + 1);
    }
    const std::string& language = parts.front();
    auto has = [&](std::string_view subtag) {
        for (size_t i = 1; i < parts.size(); ++i)
            if (parts[i] == subtag) return true;
        return false;
    };

    if (language == "zh") {
        const bool traditional = has("hant") || modifier == "hant" ||
                                 (!has("hans") && (has("tw") || has("hk") || has("mo")));
        return std::string(traditional ? "Chinese (Traditional)" : "Chinese (Simplified)");
    }
    // Serbian is written in Cyrillic unless it says Latin, Bosnian in Latin unless it says
    // Cyrillic; the Latin forms read Croatian, the Cyrillic ones have no language here.
    if (language == "sr" || language == "bs") {
        const bool latin = has("latn") || modifier == "latin";
        const bool cyrillic = has("cyrl") || modifier == "cyrillic";
        const bool readsLatin = language == "sr" ? latin : !cyrillic;
        if (readsLatin) return std::string("Croatian");
        return std::nullopt;
    }
    for (const TLanguageCode& code : kLanguageCodes)
        if (code.Code == language) return std::string(code.Name);
    return std::nullopt;
}

std::string DetectUILanguage(const TEnvironmentReader& getEnv) {
    auto value = [&](const char* name) -> std::string_view {
        const char* v = getEnv(name);
        return v == nullptr ? std::string_view() : std::string_view(v);
    };
    // The messages locale: the first of these that is set, C when none is.
    std::string_view messages;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = value(name);
        if (!messages.empty()) break;
    }
    // gettext passes over LANGUAGE only in the plain C locale (POSIX is another name for
    // it); C.UTF-8 and its kin still read LANGUAGE, though they translate nothing.
    if (messages.empty() || messages == "C" || messages == "POSIX") return "English";

    std::string_view list = value("LANGUAGE");
    while (!list.empty()) {
        const size_t colon = list.find(':');
        if (auto name = LanguageOfLocale(list.substr(0, colon))) return *name;
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return LanguageOfLocale(messages).value_or("English");
}

std::string DetectUILanguage() {
    return DetectUILanguage([](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace quenvail::core
