#pragma once
// The program's one translation dictionary and its explicit start-up: the program calls
// StartLanguage once, before any window exists, and StopLanguage at the end; everything
// else reads Lang. There are no global constructors: Lang is null until the start-up.
//
// The interface language comes from the POSIX locale in gettext's order: LANGUAGE (a
// colon-separated list, the first entry that names one of the shipped languages; ignored
// when the messages locale is exactly C or POSIX, not C.UTF-8), then the first set one of
// LC_ALL, LC_MESSAGES and LANG. English when nothing maps.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/i18n/General.Lang.h"

namespace quenvail::core {

// The dictionary; null before StartLanguage and after StopLanguage.
extern TLanguage* Lang;
// The text in the interface language through Lang; the English text itself while there is
// no dictionary (before StartLanguage, in tests).
std::string Translate(std::string_view text);
// The form of a plural text for the count through Lang (TLanguage::TranslatePlural); the
// English singular for a count of 1 or -1, else the English plural, while there is none.
std::string TranslatePlural(std::string_view singular, std::string_view plural, int64_t count);

// Creates Lang from the resource "LANGUAGES" with the detected interface language
// selected, then the device-type and device-class name tables and the icon index cache.
// Calling it again keeps what exists. A missing resource or a repeated section or key
// raises, and Lang stays null.
void StartLanguage();
// Frees the icon index cache, the name tables and Lang, and sets them to null.
void StopLanguage();

// Reads one environment variable; null or empty when it is not set.
using TEnvironmentReader = std::function<const char*(const char*)>;

// The language name for the process environment.
std::string DetectUILanguage();
// The language name for the environment the reader gives.
std::string DetectUILanguage(const TEnvironmentReader& getEnv);

// The shipped language of one locale name ("pt_BR.UTF-8", "sr_RS@latin", "zh-Hant");
// nothing for C, POSIX, Cyrillic Serbian or Bosnian and unknown languages.
std::optional<std::string> LanguageOfLocale(std::string_view locale);

}  // namespace quenvail::core
