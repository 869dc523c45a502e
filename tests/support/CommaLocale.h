#pragma once
// Switches the process to a locale whose decimal point is "," (an installed German or French
// one, else the de_DE.UTF-8 that the build compiles for the tests, else a minimal one
// compiled with localedef into a temporary folder) and back to "C" at the end of the scope,
// for tests of number texts that must not follow the locale.
//
//   CommaLocale locale;
//   if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";

#include <optional>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::testsupport {

class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // False when no such locale could be had; the process locale is then unchanged.
    bool Active() const { return active_; }

private:
    bool Use(const char* name);

    std::optional<TempFolder> folder_;
    std::optional<ScopedEnv> locpath_;  // declared after folder_: gone before the folder is
    bool active_ = false;
};

}  // namespace quenvail::testsupport
