// The keyring store against the buses it may meet where no keyring answers: no bus at all,
// a bus without a Secret Service, and one whose Secret Service has hung. A real keyring's
// answers are met by the main window's settings tests.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/widgets/Widgets.SecretStore.h"
#include "tests/desktop/SessionBusServices.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::widgets {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Far above what a refusal by the bus takes, so that a call that waited for it shows.
constexpr auto kLongTimeout = 20s;

TEST(SecretStore, WithoutASecretServiceEveryCallAnswersNoKeyringAtOnce) {
    testsupport::TempFolder folder("qv-secret-none");
    testsupport::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    // First a bus address where nothing listens, then a bus that has no Secret Service and
    // starts none on demand.
    for (const bool withBus : {false, true}) {
        testsupport::ScopedEnv nowhere("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "nobus"));
        std::unique_ptr<testsupport::PrivateBus> bus;
        if (withBus) {
            bus = std::make_unique<testsupport::PrivateBus>(folder.Path());
            ASSERT_TRUE(bus->Ready());
        }
        TSecretStore store(kLongTimeout);
        const auto started = Clock::now();
        const TSecretLookup found = store.Lookup("mail.lan", "me");
        EXPECT_FALSE(found.Answered) << withBus;
        EXPECT_FALSE(found.Password.has_value()) << withBus;
        EXPECT_FALSE(store.Store("mail.lan", "me", "secret")) << withBus;
        EXPECT_FALSE(store.Clear("mail.lan", "me")) << withBus;
        EXPECT_LT(Clock::now() - started, kLongTimeout) << "the refusal came from the bus, not the time-out";
    }
}

TEST(SecretStore, AHungKeyringCostsOneBoundedWaitAnswersAtOnceAfterAndEndsWithTheStore) {
    testsupport::TempFolder folder("qv-secret-hung");
    testsupport::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    testsupport::PrivateBus bus(folder.Path());
    ASSERT_TRUE(bus.Ready());
    testsupport::SilentBusName service("org.freedesktop.secrets");
    ASSERT_TRUE(service.Owned()) << service.Failure();

    constexpr auto kTimeout = 1s;
    auto store = std::make_unique<TSecretStore>(kTimeout);
    auto started = Clock::now();
    EXPECT_FALSE(store->Lookup("mail.lan", "me").Answered);
    const auto waited = Clock::now() - started;
    EXPECT_GE(waited, kTimeout);
    // The bus's own time-out for an unanswered call is 25 s.
    EXPECT_LT(waited, kLongTimeout);
    EXPECT_GE(service.Calls(), 1) << "the call reached the hung service";

    // The first call still runs: the next ones do not wait for it again.
    started = Clock::now();
    EXPECT_FALSE(store->Store("mail.lan", "me", "secret"));
    EXPECT_FALSE(store->Clear("mail.lan", "me"));
    EXPECT_LT(Clock::now() - started, kTimeout);

    // Its end cancels the call still waiting (a store that waited it out would take 25 s).
    started = Clock::now();
    store.reset();
    EXPECT_LT(Clock::now() - started, kTimeout);
}

}  // namespace
}  // namespace quenvail::widgets
