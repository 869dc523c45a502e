// The name tables as the program uses them: picked by the current language name of the
// translation dictionary, with the dictionary's language names.

#include <gtest/gtest.h>

#include <string>

#include "core/i18n/Core.Lang.h"
#include "core/i18n/General.Lang.h"
#include "core/i18n/Orbique.Lang.h"

namespace quenvail::core {
namespace {

// Starts the dictionary before the name tables and shuts them down in reverse order, so Lang and
// both table sets exist throughout each test body.
class OrbiqueLangWithDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartLanguage();
        InitializeOrbiqueLang();
    }
    void TearDown() override {
        FinalizeOrbiqueLang();
        StopLanguage();
    }
};

TEST_F(OrbiqueLangWithDictionaryTest, EveryDictionaryLanguageNameFindsBothTables) {
    // The names come from two places, the static rules and the running dictionary. Both are
    // checked, since a spelling that differs from the tables' own would make FindLanguage return
    // null for it.
    for (const TLanguageRule& rule : LanguageRules) {
        EXPECT_NE(OrbiqueLang->FindLanguage(rule.Name), nullptr) << rule.Name;
        EXPECT_NE(DeviceClassLang->FindLanguage(rule.Name), nullptr) << rule.Name;
    }
    for (const std::string& name : Lang->GetLanguages()) {
        EXPECT_NE(OrbiqueLang->FindLanguage(name), nullptr) << name;
        EXPECT_NE(DeviceClassLang->FindLanguage(name), nullptr) << name;
    }
}

TEST_F(OrbiqueLangWithDictionaryTest, SwitchingTheDictionarySwitchesTheTableOfTheNextLookUp) {
    // Remembered so that the last check can show the same object served all three languages.
    const TOrbiqueLang* const tables = OrbiqueLang;
    Lang->SetLanguage("German");
    // The language name is passed with each call, so a switch takes effect at the next look-up
    // without telling the tables.
    EXPECT_EQ(OrbiqueLang->Text(Lang->LanguageName(), "PRINTER"), "Drucker");
    EXPECT_EQ(DeviceClassLang->Text(Lang->LanguageName(), "UNKNOWN_DEVICE"), "Unbekanntes Gerät");
    Lang->SetLanguage("French");
    EXPECT_EQ(OrbiqueLang->Text(Lang->LanguageName(), "PRINTER"), "Imprimante");
    Lang->SetLanguage("Chinese (Traditional)");
    EXPECT_EQ(OrbiqueLang->Text(Lang->LanguageName(), "PRINTER"), "印表機");
    EXPECT_EQ(OrbiqueLang, tables);  // nothing was rebuilt
}

}  // namespace
}  // namespace quenvail::core
