// The interface language from the POSIX locale variables.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/i18n/Core.Lang.h"
#include "tests/support/ScopedEnv.h"

namespace quenvail::core {
namespace {

// Hands the map to DetectUILanguage as its lookup callback, so a case sees just the variables it
// lists and not those of the machine the test runs on.
std::string Detect(const std::map<std::string, std::string>& env) {
    return DetectUILanguage([&](const char* name) -> const char* {
        auto it = env.find(name);
        // A name missing from the map gives nullptr while a name set to "" gives a pointer to an
        // empty string, so unset and empty stay two different cases. The pointer leads into env,
        // which outlives the call.
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

// Each row is a whole environment, and the result falls back to English where nothing fits. For
// LANGUAGE=eo:xx:fr_CA:de the list is walked from the left: eo and xx have no shipped language,
// fr_CA gives French, and de is not reached.
TEST(LangDetect, EnvironmentTable) {
    struct Case {
        // A map sorts its keys, so the order in which a row writes its variables means nothing.
        // Precedence has to come from the detection itself.
        std::map<std::string, std::string> env;
        const char* expected;
    };
    const Case cases[] = {
        {{{"LANG", "pt_BR.UTF-8"}}, "Portuguese"},
        {{{"LANG", "pt_PT.UTF-8"}}, "Portuguese"},
        {{{"LANG", "zh_HK.UTF-8"}}, "Chinese (Traditional)"},
        {{{"LANG", "zh_TW.UTF-8"}}, "Chinese (Traditional)"},
        {{{"LANG", "zh_MO"}}, "Chinese (Traditional)"},
        {{{"LANG", "zh_SG.UTF-8"}}, "Chinese (Simplified)"},
        {{{"LANG", "zh_CN.GB18030"}}, "Chinese (Simplified)"},
        {{{"LANG", "sr_RS@latin"}}, "Croatian"},
        {{{"LANG", "sr_RS"}}, "English"},
        {{{"LANG", "sr_ME.UTF-8"}}, "English"},
        {{{"LANG", "bs_BA.UTF-8"}}, "Croatian"},
        {{{"LANG", "hr_HR.UTF-8"}}, "Croatian"},
        {{{"LANG", "nb_NO"}}, "Norwegian"},
        {{{"LANG", "nn_NO.UTF-8"}}, "Norwegian"},
        {{{"LANG", "no_NO"}}, "Norwegian"},
        {{{"LANG", "de_AT.ISO-8859-1@euro"}}, "German"},
        {{{"LANG", "ca_ES.UTF-8"}}, "English"},
        {{{"LANG", "C"}}, "English"},
        {{{"LANG", "C.UTF-8"}}, "English"},
        {{{"LANG", "POSIX"}}, "English"},
        {{}, "English"},
        // gettext's order: LANGUAGE first, then LC_ALL, LC_MESSAGES, LANG.
        {{{"LANGUAGE", "de:fr"}, {"LANG", "en_US.UTF-8"}}, "German"},
        {{{"LANGUAGE", "eo:xx:fr_CA:de"}, {"LANG", "en_US.UTF-8"}}, "French"},
        {{{"LANGUAGE", "sr:it"}, {"LANG", "en_US.UTF-8"}}, "Italian"},
        {{{"LANGUAGE", "eo"}, {"LANG", "fi_FI.UTF-8"}}, "Finnish"},
        {{{"LANGUAGE", ""}, {"LANG", "fi_FI.UTF-8"}}, "Finnish"},
        {{{"LC_ALL", "C"}, {"LANGUAGE", "de"}}, "English"},
        {{{"LANGUAGE", "de"}}, "English"},  // no messages locale: C
        {{{"LANG", "POSIX"}, {"LANGUAGE", "de"}}, "English"},
        // Only the plain C locale turns LANGUAGE off; C.UTF-8 does not.
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, "German"},
        {{{"LC_ALL", "C.utf8"}, {"LANGUAGE", "eo:fr:de"}}, "French"},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "eo"}}, "English"},
        {{{"LC_ALL", "pl_PL.UTF-8"}, {"LC_MESSAGES", "cs_CZ.UTF-8"}, {"LANG", "sk_SK.UTF-8"}}, "Polish"},
        {{{"LC_MESSAGES", "cs_CZ.UTF-8"}, {"LANG", "sk_SK.UTF-8"}}, "Czech"},
        {{{"LC_ALL", ""}, {"LANG", "sk_SK.UTF-8"}}, "Slovak"},
        {{{"LC_MESSAGES", "C"}, {"LANG", "sk_SK.UTF-8"}, {"LANGUAGE", "de"}}, "English"},
        // An unknown messages locale is not passed over for LANG.
        {{{"LC_ALL", "eo.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "English"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& [k, v] : c.env) trace += k + "=" + v + " ";
        // Puts the row's variables into the failure message, since the rows have no names of their
        // own.
        SCOPED_TRACE(trace);
        EXPECT_EQ(Detect(c.env), c.expected);
    }
}

// LanguageOfLocale judges a single locale name and has no English fallback: "C" gives no value
// here, although LANG=C gives English above. A script in the name outweighs the region, so
// zh-Hans-HK is Simplified while zh_HK is Traditional.
TEST(LangDetect, LocaleNames) {
    struct Case {
        const char* locale;
        const char* expected;  // null: no shipped language
    };
    const Case cases[] = {
        {"zh-Hant", "Chinese (Traditional)"}, {"zh_Hant_CN", "Chinese (Traditional)"},
        {"zh-Hans-HK", "Chinese (Simplified)"}, {"zh", "Chinese (Simplified)"},
        {"sr-Latn-RS", "Croatian"}, {"sr_RS@latin", "Croatian"}, {"sr-Cyrl", nullptr},
        {"bs_BA@cyrillic", nullptr}, {"bs-Cyrl-BA", nullptr}, {"bs", "Croatian"},
        {"EN_us", "English"}, {"ja_JP.eucJP", "Japanese"}, {"ko_KR", "Korean"},
        {"id_ID", "Indonesian"}, {"in_ID", "Indonesian"}, {"th_TH", "Thai"}, {"vi_VN", "Vietnamese"},
        {"lt_LT", "Lithuanian"}, {"lv_LV", "Latvian"}, {"et_EE", "Estonian"}, {"sl_SI", "Slovenian"},
        {"uk_UA", "Ukrainian"}, {"el_GR", "Greek"}, {"tr_TR", "Turkish"}, {"ro_RO", "Romanian"},
        {"hu_HU", "Hungarian"}, {"bg_BG", "Bulgarian"}, {"da_DK", "Danish"}, {"sv_SE", "Swedish"},
        {"nl_BE", "Dutch"}, {"it_CH", "Italian"}, {"es_MX", "Spanish"}, {"ru_RU", "Russian"},
        {"", nullptr}, {"C", nullptr}, {"POSIX", nullptr}, {"C.UTF-8", nullptr}, {"be_BY", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const auto name = LanguageOfLocale(c.locale);
        // A null expectation needs its own branch, because comparing a std::string with a null
        // char pointer is undefined. The *name in the message is evaluated just when the check
        // fails, which is when there is a value.
        if (c.expected == nullptr)
            EXPECT_FALSE(name.has_value()) << *name;
        else
            EXPECT_EQ(name.value_or("(none)"), c.expected);
    }
}

// Detection and the rule table must spell the names alike, since the name is what selects a
// section and a plural rule. "xx" covers the fallback name.
TEST(LangDetect, EveryResultIsAShippedName) {
    for (const char* locale : {"pt_BR", "zh_HK", "zh_CN", "sr@latin", "nb", "de", "xx"}) {
        const std::string name = Detect({{"LANG", locale}});
        bool shipped = false;
        for (const TLanguageRule& r : LanguageRules) shipped = shipped || r.Name == name;
        EXPECT_TRUE(shipped) << locale << " -> " << name;
    }
}

// The call without a lookup reads the real environment. All four variables are pinned, as one left
// over from the machine could win. LC_MESSAGES outranks LANG, hence Norwegian and not German.
TEST(LangDetect, ReadsTheProcessEnvironment) {
    // The guards need names: an unnamed temporary would be destroyed at the end of its own
    // statement, before the detection runs.
    testsupport::ScopedEnv language("LANGUAGE", std::nullopt);
    testsupport::ScopedEnv all("LC_ALL", std::nullopt);
    testsupport::ScopedEnv messages("LC_MESSAGES", "nn_NO.UTF-8");
    testsupport::ScopedEnv lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(DetectUILanguage(), "Norwegian");
}

}  // namespace
}  // namespace quenvail::core
