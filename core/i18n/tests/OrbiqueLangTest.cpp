// The device-type and device-class name tables: the fixed code lists and their order, the
// two-step look-up by language name and code with no fallback, duplicates refused, the
// start-up and shut-down of the globals, and the completeness of the built-in texts.

#include "core/i18n/Orbique.Lang.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::core {
namespace {

// Written out in full rather than taken from the code under test, so that a code added, dropped or
// moved there fails the comparison. Its 107 entries match the count expected by the completeness
// test.
const std::vector<std::string_view> kTypeCodes{
    "ROUTER", "WIFI", "WIFI_EXTENDER", "NAS_STORAGE", "MODEM", "SWITCH", "GATEWAY", "FIREWALL",
    "VPN", "POE_PLUG", "USB", "SMALL_CELL", "CLOUD", "BATTERY", "NETWORK_APPLIANCE", "GENERIC",
    "MOBILE", "TABLET", "IPOD", "EREADER", "WATCH", "WEARABLE", "CAR", "MEDIA_PLAYER",
    "TELEVISION", "GAME_CONSOLE", "STREAMING_DONGLE", "LOUDSPEAKER", "SOUND_SYSTEM", "STB",
    "DISC_PLAYER", "SATELLITE", "MUSIC", "REMOTE_CONTROL", "RADIO", "PHOTO_CAMERA", "PHOTOS",
    "MICROPHONE", "PROJECTOR", "SURVEILLANCE_CAMERA", "SMART_HOME", "SMART_PLUG", "LIGHT",
    "VOICE_CONTROL", "THERMOSTAT", "POWER_SYSTEM", "SOLAR_PANEL", "SMART_METER", "HEATING",
    "APPLIANCE", "WASHER", "FRIDGE", "CLEANER", "SLEEP", "FITNESS", "GARAGE", "POOL",
    "SPRINKLER", "BELL", "KEY_LOCK", "CONTROL_PANEL", "SMART_CONTROLLER", "SCALE", "TOY",
    "ROBOT", "WEATHER", "HEALTH_MONITOR", "BABY_MONITOR", "PET_MONITOR", "ALARM",
    "MOTION_DETECTOR", "SECURITY_SYSTEM", "SMOKE", "HUMIDITY", "SENSOR", "NETWORK_MONITOR",
    "MONITORING_HUB", "VIRTUAL_MACHINE", "SERVER", "TERMINAL", "MAIL_SERVER", "FILE_SERVER",
    "PROXY_SERVER", "WEB_SERVER", "DOMAIN_SERVER", "COMMUNICATION", "DATABASE", "INDUSTRIAL",
    "MEDICAL", "AUTOMOTIVE", "ENERGY", "RASPBERRY", "ARDUINO", "PROCESSOR", "CIRCUIT_CARD",
    "RFID", "COMPUTER", "LAPTOP", "DESKTOP", "PRINTER", "PHONE", "VOIP", "CONFERENCING",
    "SCANNER", "POS", "CLOCK", "BARCODE"};

// UNKNOWN_DEVICE must stay last: the completeness test reads it by position, as entry 8 of 9.
const std::vector<std::string_view> kClassCodes{
    "NETWORKING_INFRASTRUCTURE", "SERVERS_STORAGE", "PERSONAL_COMPUTING", "MOBILE_WEARABLES",
    "HOME_ENTERTAINMENT", "SMART_HOME_IOT", "SECURITY_MONITORING", "SPECIALIZED_DIY",
    "UNKNOWN_DEVICE"};

// Holds 33 names, the number of tables expected in each set. Tests also loop over it, so a
// language missing here would escape their per-language checks.
const std::vector<std::string_view> kRegistrationOrder{
    "English", "Russian", "French", "German", "Chinese (Simplified)", "Chinese (Traditional)",
    "Polish", "Italian", "Portuguese", "Swedish", "Spanish", "Korean", "Finnish", "Czech",
    "Dutch", "Japanese", "Norwegian", "Danish", "Greek", "Ukrainian", "Turkish", "Hungarian",
    "Romanian", "Bulgarian", "Slovak", "Slovenian", "Croatian", "Indonesian", "Thai",
    "Vietnamese", "Lithuanian", "Latvian", "Estonian"};

// Collects the codes in the order of the table's entries. The views do not own their characters,
// so the result must not be used after the table is gone or changed.
std::vector<std::string_view> CodesOf(const TNameTable& table) {
    std::vector<std::string_view> codes;
    for (const auto& [code, text] : table.Entries()) codes.push_back(code);
    return codes;
}

// Counts the code points of a UTF-8 text (the texts are checked as valid UTF-8 first).
size_t CodePoints(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx and are skipped, leaving one counted byte per code
    // point. "Gerät" takes 6 bytes, of which the second byte of "ä" is skipped, giving 5.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Walks the text one sequence at a time: the lead byte tells how many continuation bytes must
// follow, and the index then jumps past them. An empty text is valid.
bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        // C0 and C1 could only start overlong forms and F5 upwards would exceed the Unicode range,
        // so they drop through to the refusal, as does a continuation byte with no lead. Plain
        // ASCII matches no branch and keeps extra at 0.
        if (lead >= 0xC2 && lead < 0xE0) extra = 1;
        else if (lead >= 0xE0 && lead < 0xF0) extra = 2;
        else if (lead >= 0xF0 && lead < 0xF5) extra = 3;
        else if (lead >= 0x80) return false;
        // The remaining length includes the lead byte, so it must exceed extra. A three-byte lead
        // with just 2 bytes left gives 2 <= 2 and is refused before the loop could read past the
        // end.
        if (text.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Builds the table sets without starting the dictionary, so these tests name each language
// themselves. TearDown matters beyond this fixture: the lifecycle test expects both globals to be
// null when it begins.
class OrbiqueLangTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeOrbiqueLang(); }
    void TearDown() override { FinalizeOrbiqueLang(); }
};

TEST_F(OrbiqueLangTest, CodeListsAndLanguagesKeepTheirFixedOrder) {
    // Copied into vectors so the whole lists, order included, are compared in one step with the
    // expected ones.
    EXPECT_EQ(std::vector<std::string_view>(TOrbiqueLang::Codes().begin(), TOrbiqueLang::Codes().end()), kTypeCodes);
    EXPECT_EQ(std::vector<std::string_view>(TDeviceClassLang::Codes().begin(), TDeviceClassLang::Codes().end()),
              kClassCodes);
    EXPECT_EQ(std::vector<std::string_view>(NameTableLanguages().begin(), NameTableLanguages().end()),
              kRegistrationOrder);

    // LanguageNames is compared as owned strings, hence the conversion from views.
    const std::vector<std::string> expectedNames(kRegistrationOrder.begin(), kRegistrationOrder.end());
    EXPECT_EQ(OrbiqueLang->LanguageNames(), expectedNames);
    EXPECT_EQ(DeviceClassLang->LanguageNames(), expectedNames);
    // Every language's table adds the same codes in the same order.
    for (std::string_view language : kRegistrationOrder) {
        SCOPED_TRACE(std::string(language));
        // These two must be ASSERT, because the lines below dereference the result.
        ASSERT_NE(OrbiqueLang->FindLanguage(language), nullptr);
        ASSERT_NE(DeviceClassLang->FindLanguage(language), nullptr);
        EXPECT_EQ(CodesOf(*OrbiqueLang->FindLanguage(language)), kTypeCodes);
        EXPECT_EQ(CodesOf(*DeviceClassLang->FindLanguage(language)), kClassCodes);
    }
}

TEST_F(OrbiqueLangTest, LooksUpByLanguageThenCode) {
    struct Case {
        // The common base type lets one list of cases cover both the type and the class tables.
        const TCustomLang* set;
        std::string_view language;
        std::string_view code;
        std::string_view text;
    };
    // The list is local because it copies the global pointers, which are set only once SetUp has
    // run. Pairs such as BATTERY and "UPS" show that a text cannot be derived from its code.
    const Case cases[] = {
        {OrbiqueLang, "English", "ROUTER", "Router"},
        {OrbiqueLang, "English", "SMART_PLUG", "Smart Plug"},
        {OrbiqueLang, "English", "BARCODE", "Barcode Scanner"},
        {OrbiqueLang, "English", "BATTERY", "UPS"},
        {OrbiqueLang, "German", "PRINTER", "Drucker"},
        {OrbiqueLang, "French", "ROUTER", "Routeur"},
        {OrbiqueLang, "Russian", "PRINTER", "Принтер"},
        {OrbiqueLang, "Chinese (Simplified)", "ROUTER", "路由器"},
        {OrbiqueLang, "Chinese (Traditional)", "PRINTER", "印表機"},
        {OrbiqueLang, "Latvian", "VPN", "VPN"},
        {DeviceClassLang, "English", "NETWORKING_INFRASTRUCTURE", "Networking Equipment"},
        {DeviceClassLang, "English", "SERVERS_STORAGE", "Servers & Storage"},
        {DeviceClassLang, "English", "UNKNOWN_DEVICE", "Unidentified Device"},
        {DeviceClassLang, "German", "UNKNOWN_DEVICE", "Unbekanntes Gerät"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::string(c.code));
        // The same entry is fetched in three ways, by Find, by Text and by the two TryGetValue
        // steps, which must all agree.
        const std::string* found = c.set->Find(c.language, c.code);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, c.text);
        EXPECT_EQ(c.set->Text(c.language, c.code), c.text);
        const TNameTable* table = nullptr;
        // First step: the language selects a table. The second step then looks for the code in
        // that table alone.
        ASSERT_TRUE(c.set->TryGetValue(c.language, table));
        std::string text;
        ASSERT_TRUE(table->TryGetValue(c.code, text));
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(OrbiqueLangTest, UnknownLanguageOrCodeFindsNothingAndNeverFallsBack) {
    struct Case {
        const TCustomLang* set;
        std::string_view language;
        std::string_view code;
    };
    const Case cases[] = {
        {OrbiqueLang, "English", "router"},              // codes compare case-sensitively
        {OrbiqueLang, "English", "UNKNOWN_DEVICE"},      // a class code is not a type code
        {DeviceClassLang, "English", "ROUTER"},          // and the other way round
        {OrbiqueLang, "English", ""},
        {OrbiqueLang, "English", "ROUTER "},
        {OrbiqueLang, "english", "ROUTER"},              // language names too
        {OrbiqueLang, "Klingon", "ROUTER"},              // no English table as a fallback
        {OrbiqueLang, "", "ROUTER"},                     // no language selected yet
        {OrbiqueLang, "Chinese", "ROUTER"},
        {DeviceClassLang, "Serbian", "UNKNOWN_DEVICE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + "/" + std::string(c.code));
        // A miss shows as null from Find but as an empty text from Text. The completeness test
        // rules out empty built-in texts, so for these tables the empty result still means a miss.
        EXPECT_EQ(c.set->Find(c.language, c.code), nullptr);
        EXPECT_EQ(c.set->Text(c.language, c.code), "");
    }
    const TNameTable* table = OrbiqueLang->FindLanguage("English");  // non-null, to see it cleared
    // A miss must overwrite the caller's pointer, or code that reuses the variable would go on
    // reading the previous language's table.
    EXPECT_FALSE(OrbiqueLang->TryGetValue("Klingon", table));
    EXPECT_EQ(table, nullptr);
    EXPECT_FALSE(OrbiqueLang->ContainsKey("Klingon"));
}

TEST_F(OrbiqueLangTest, EveryLanguageHasANonEmptyTextForEveryCode) {
    ASSERT_EQ(OrbiqueLang->Count(), 33u);
    ASSERT_EQ(DeviceClassLang->Count(), 33u);
    struct Set {
        const TCustomLang* set;
        size_t codes;
        size_t longest;  // in code points: what the lists and hints leave room for
    };
    // Each row gives the set, its number of codes and its length limit: 107 and 9 are the sizes of
    // the two code lists above.
    for (const Set& s : {Set{OrbiqueLang, 107, 28}, Set{DeviceClassLang, 9, 42}}) {
        for (std::string_view language : kRegistrationOrder) {
            const TNameTable* table = s.set->FindLanguage(language);
            ASSERT_NE(table, nullptr) << language;
            EXPECT_EQ(table->Count(), s.codes) << language;
            for (const auto& [code, text] : table->Entries()) {
                SCOPED_TRACE(std::string(language) + " " + code);
                EXPECT_FALSE(text.empty());
                EXPECT_TRUE(IsValidUtf8(text));
                // Measured in code points, not bytes, so that Cyrillic or Chinese texts are not
                // charged two or three times for each character.
                EXPECT_LE(CodePoints(text), s.longest) << text;
            }
        }
    }
    // Abbreviations the whole world writes the same way.
    for (std::string_view language : kRegistrationOrder) {
        EXPECT_EQ(OrbiqueLang->Text(language, "VPN"), "VPN") << language;
        EXPECT_EQ(OrbiqueLang->Text(language, "USB"), "USB") << language;
    }
    // A table that merely repeats the English one is a language left untranslated.
    const TNameTable& english = *OrbiqueLang->FindLanguage("English");
    for (std::string_view language : kRegistrationOrder) {
        if (language == "English") continue;
        const TNameTable& table = *OrbiqueLang->FindLanguage(language);
        size_t same = 0;
        // Compares texts by position, which is sound only because each table has the same codes in
        // the same order, as checked in the order test. Each match adds 1.
        for (size_t i = 0; i < table.Count(); ++i) same += table.Entries()[i].second == english.Entries()[i].second;
        // Some equal texts are expected, VPN and USB among them, so just under half is tolerated:
        // 107 / 2 is 53 in whole numbers, so 52 equal texts pass and 53 fail.
        EXPECT_LT(same, table.Count() / 2) << language;
        const TNameTable& classes = *DeviceClassLang->FindLanguage(language);
        // Entry 8 is UNKNOWN_DEVICE. With only 9 class texts, one telling entry is checked instead
        // of a share.
        EXPECT_NE(classes.Entries()[8].second, "Unidentified Device") << language;
    }
}

// Uses no fixture, since it must see the globals before the first start-up and after the last
// shut-down.
TEST(OrbiqueLangLifecycle, StartUpCreatesBothAndShutDownClearsThem) {
    // Holds only if earlier tests in the same process have shut the tables down again.
    ASSERT_EQ(OrbiqueLang, nullptr);
    ASSERT_EQ(DeviceClassLang, nullptr);
    InitializeOrbiqueLang();
    // Kept to tell a start-up that leaves the object alone from one that replaces it; a null check
    // would pass in both cases.
    TOrbiqueLang* const first = OrbiqueLang;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(DeviceClassLang, nullptr);
    InitializeOrbiqueLang();  // a second start-up keeps what is there
    EXPECT_EQ(OrbiqueLang, first);
    FinalizeOrbiqueLang();
    EXPECT_EQ(OrbiqueLang, nullptr);
    EXPECT_EQ(DeviceClassLang, nullptr);
    FinalizeOrbiqueLang();  // and a second shut-down is harmless
}

// Works on a table of its own, so neither the globals nor the built-in texts are involved.
TEST(NameTable, RefusesADuplicateCodeAndKeepsTheOrderOfAdding) {
    TNameTable table;
    table.Add("B", "bee");
    table.Add("A", "ay");
    table.Add("b", "small bee");  // another letter case is another code
    EXPECT_THROW(table.Add("A", "again"), EDuplicateName);
    // Three entries, not four: the refused Add must not leave a half-added entry behind. The order
    // stays B, A, b, as added and not sorted.
    ASSERT_EQ(table.Count(), 3u);
    EXPECT_EQ(CodesOf(table), (std::vector<std::string_view>{"B", "A", "b"}));
    EXPECT_EQ(*table.Find("A"), "ay");  // the refused entry changed nothing
    EXPECT_EQ(*table.Find("b"), "small bee");
    EXPECT_EQ(table.Find("a"), nullptr);
    // Many entries: the look-up still finds each after the storage has grown.
    for (int i = 0; i < 200; ++i) table.Add("K" + std::to_string(i), std::to_string(i));
    // Runs only after K0 to K199 have all joined the first three entries. A look-up that still
    // referred to storage from before the growth would fail here, which checking each entry right
    // after adding it could miss.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(*table.Find("K" + std::to_string(i)), std::to_string(i));
}

}  // namespace
}  // namespace quenvail::core
