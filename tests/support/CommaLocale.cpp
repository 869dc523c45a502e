#include "tests/support/CommaLocale.h"

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/netns/NetnsError.h"
#include "tests/netns/Process.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUENVAIL_COMMA_LOCALE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENVAIL_COMMA_LOCALE_LSAN 1
#endif
#endif
#ifdef QUENVAIL_COMMA_LOCALE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace quenvail::testsupport {

namespace {

// The C library keeps a small allocation for good when a locale is loaded.
template <class F>
void IgnoringLibcLeaks(F call) {
#ifdef QUENVAIL_COMMA_LOCALE_LSAN
    __lsan_disable();
    struct Enable {
        ~Enable() { __lsan_enable(); }
    } enable;
#endif
    call();
}

}  // namespace

CommaLocale::CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"})
        if (Use(name)) return;
    // The German locale the build compiled for the tests, when the system has none.
    if (std::filesystem::exists(std::string(QUENVAIL_TEST_LOCALES_DIR) + "/de_DE.UTF-8/LC_NUMERIC")) {
        locpath_.emplace("LOCPATH", QUENVAIL_TEST_LOCALES_DIR);
        if (Use("de_DE.UTF-8")) return;
        locpath_.reset();
    }
    try {
        folder_.emplace("qv-locale");
        const std::string source = *folder_ / "comma.src";
        std::ofstream(source) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3\nEND LC_NUMERIC\n";
        // "-c" writes the locale in spite of the categories it lacks (its warnings about them
        // and its exit code are of no interest).
        RunProcess({"localedef", "-c", "-i", source, *folder_ / "xx_COMMA"});
    } catch (const NetnsError&) {
        return;  // no localedef
    } catch (const std::runtime_error&) {
        return;  // no temporary folder
    }
    locpath_.emplace("LOCPATH", folder_->Path());
    Use("xx_COMMA");
}

CommaLocale::~CommaLocale() {
    IgnoringLibcLeaks([] {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    });
}

bool CommaLocale::Use(const char* name) {
    IgnoringLibcLeaks([&] {
        if (std::setlocale(LC_ALL, name) == nullptr) return;
        if (std::string_view(std::localeconv()->decimal_point) != ",") return;
        try {
            std::locale::global(std::locale(name));
        } catch (const std::runtime_error&) {
            // The C library's locale alone is the one printf-style conversions follow.
        }
        active_ = true;
    });
    return active_;
}

}  // namespace quenvail::testsupport
