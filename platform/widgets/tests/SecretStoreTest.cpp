// The keyring store against the buses it may meet: no bus at all, a bus without a Secret
// Service, a Secret Service of the test's own that holds its prompts until the test
// answers them (a locked keyring and its user), one that has hung, and gnome-keyring's.

#include <gtest/gtest.h>
#include <gio/gio.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/widgets/Widgets.SecretStore.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tests/desktop/SessionBusServices.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::widgets {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing::RunUntil;

// libsecret talks over the shared session connection, which by default ends the process
// when its bus goes, and each test's bus goes at the test's end. Held from the bus's start
// to its end so that libsecret gets this one. (libsecret's own objects may keep a closed
// connection as the shared one after the test: like every test here, each runs in a
// process of its own.)
class TSharedConnection {
public:
    TSharedConnection() : connection_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        if (connection_ != nullptr) g_dbus_connection_set_exit_on_close(connection_, FALSE);
    }
    ~TSharedConnection() {
        if (connection_ != nullptr) g_object_unref(connection_);
    }
    TSharedConnection(const TSharedConnection&) = delete;
    TSharedConnection& operator=(const TSharedConnection&) = delete;

private:
    GDBusConnection* connection_;
};

// A bus of the test's own in a folder of its own, without a display.
struct TPrivateSession {
    explicit TPrivateSession(const char* name) : folder(name) {}
    testsupport::TempFolder folder;
    testsupport::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    testsupport::PrivateBus bus{folder.Path()};
    const TSharedConnection shared;
};

// The calls' answers as they come.
struct TAnswers {
    std::optional<TSecretOutcome> stored, cleared;
    std::optional<TSecretLookup> found;
    void Store(TSecretStore& store, const TSecretKey& key, const std::string& password) {
        stored.reset();
        store.Store(key, password, [this](TSecretOutcome outcome) { stored = outcome; });
    }
    void Lookup(TSecretStore& store, const TSecretKey& key) {
        found.reset();
        store.Lookup(key, [this](const TSecretLookup& answer) { found = answer; });
    }
    void Clear(TSecretStore& store, const TSecretKey& key) {
        cleared.reset();
        store.Clear(key, [this](TSecretOutcome outcome) { cleared = outcome; });
    }
};

const TSecretKey kKey{"mail.lan", "me", "/data/one"};

TEST(SecretStore, WithoutASecretServiceEveryCallAnswersNoServiceAtOnce) {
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
        const TSharedConnection shared;
        TSecretStore store;
        TAnswers answers;
        answers.Lookup(store, kKey);
        answers.Store(store, kKey, "secret");
        answers.Clear(store, kKey);
        EXPECT_EQ(store.Waiting(), 3u);
        ASSERT_TRUE(RunUntil([&] { return store.Waiting() == 0; }, 10s)) << withBus;
        EXPECT_EQ(answers.found->Outcome, TSecretOutcome::NoService) << withBus;
        EXPECT_FALSE(answers.found->Password.has_value());
        EXPECT_EQ(answers.stored, TSecretOutcome::NoService) << withBus;
        EXPECT_EQ(answers.cleared, TSecretOutcome::NoService) << withBus;
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A locked keyring: the lookup waits on the unlock prompt without holding the loop, and
// the answer after the user unlocked is the password; a store whose prompt is dismissed
// fails; entries of two profiles are two entries.
TEST(SecretStore, ALockedKeyringAnswersWhenUnlockedAndADismissedStoreFails) {
    TPrivateSession session("qv-secret-peer");
    ASSERT_TRUE(session.bus.Ready());
    testsupport::SecretServicePeer peer(
        session.folder / "state.json", {"--locked", "--hold", "unlock,create"},
        {{testsupport::MailPasswordItem(kKey.Server, kKey.User, kKey.Profile), "pw-one"}});
    ASSERT_TRUE(peer.Ready()) << peer.Failure();

    TSecretStore store;
    TAnswers answers;
    answers.Lookup(store, kKey);
    ASSERT_TRUE(RunUntil([&] { return peer.Take("held unlock"); })) << peer.Log();
    // The prompt stays up: the loop turns, the call waits.
    testing::DrainEvents();
    EXPECT_FALSE(answers.found.has_value());
    EXPECT_EQ(store.Waiting(), 1u);
    peer.Complete();
    ASSERT_TRUE(RunUntil([&] { return answers.found.has_value(); })) << peer.Log();
    EXPECT_EQ(answers.found->Outcome, TSecretOutcome::Done);
    EXPECT_EQ(answers.found->Password, std::optional<std::string>("pw-one"));

    // The other profile has no entry; its store asks, and the user dismisses the prompt.
    const TSecretKey other{kKey.Server, kKey.User, "/data/two"};
    answers.Lookup(store, other);
    ASSERT_TRUE(RunUntil([&] { return answers.found.has_value(); }));
    EXPECT_FALSE(answers.found->Password.has_value());
    answers.Store(store, other, "pw-two");
    ASSERT_TRUE(RunUntil([&] { return peer.Take("held create"); })) << peer.Log();
    peer.Dismiss();
    ASSERT_TRUE(RunUntil([&] { return answers.stored.has_value(); })) << peer.Log();
    EXPECT_EQ(answers.stored, TSecretOutcome::Failed);
    // Asked again and allowed.
    answers.Store(store, other, "pw-two");
    ASSERT_TRUE(RunUntil([&] { return peer.Take("held create"); })) << peer.Log();
    peer.Complete();
    ASSERT_TRUE(RunUntil([&] { return answers.stored.has_value(); })) << peer.Log();
    EXPECT_EQ(answers.stored, TSecretOutcome::Done);
    answers.Clear(store, kKey);
    ASSERT_TRUE(RunUntil([&] { return answers.cleared.has_value(); })) << peer.Log();
    EXPECT_EQ(answers.cleared, TSecretOutcome::Done);
    const std::string state = ReadAll(session.folder / "state.json");
    EXPECT_EQ(state.find("pw-one"), std::string::npos) << state;
    EXPECT_NE(state.find("\"pw-two\""), std::string::npos) << state;
    EXPECT_NE(state.find("/data/two"), std::string::npos) << state;
}

TEST(SecretStore, AHungKeyringHoldsNothingAndItsCallsEndWithTheStore) {
    TPrivateSession session("qv-secret-hung");
    ASSERT_TRUE(session.bus.Ready());
    testsupport::SilentBusName service("org.freedesktop.secrets");
    ASSERT_TRUE(service.Owned()) << service.Failure();

    auto store = std::make_unique<TSecretStore>();
    bool answered = false;
    auto started = Clock::now();
    store->Lookup(kKey, [&](const TSecretLookup&) { answered = true; });
    store->Store(kKey, "secret", [&](TSecretOutcome) { answered = true; });
    EXPECT_LT(Clock::now() - started, 1s) << "the calls return at once";
    EXPECT_TRUE(RunUntil([&] { return service.Calls() >= 1; })) << "a call reached the hung service";
    EXPECT_EQ(store->Waiting(), 2u);

    // Its end cancels the calls still waiting without waiting for them; they never answer.
    started = Clock::now();
    store.reset();
    EXPECT_LT(Clock::now() - started, 1s);
    testing::DrainEvents();
    EXPECT_FALSE(answered);
}

TEST(SecretStore, WithGnomeKeyringAnEntryIsStoredFoundAndCleared) {
    TPrivateSession session("qv-secret-gnome");
    ASSERT_TRUE(session.bus.Ready());
    testsupport::KeyringDaemon keyring(session.folder / "keyring");
    if (!keyring.SkipReason().empty()) GTEST_SKIP() << keyring.SkipReason();
    ASSERT_EQ(keyring.Failure(), "");

    TSecretStore store;
    TAnswers answers;
    const std::string password = "s3cret \"quoted\" ü";
    answers.Store(store, kKey, password);
    ASSERT_TRUE(RunUntil([&] { return answers.stored.has_value(); }));
    EXPECT_EQ(answers.stored, TSecretOutcome::Done);
    EXPECT_EQ(testsupport::KeyringDaemon::Lookup(kKey.Server, kKey.User), password);
    answers.Lookup(store, kKey);
    ASSERT_TRUE(RunUntil([&] { return answers.found.has_value(); }));
    EXPECT_EQ(answers.found->Password, std::optional<std::string>(password));
    answers.Clear(store, kKey);
    ASSERT_TRUE(RunUntil([&] { return answers.cleared.has_value(); }));
    EXPECT_EQ(answers.cleared, TSecretOutcome::Done);
    EXPECT_EQ(testsupport::KeyringDaemon::Lookup(kKey.Server, kKey.User), "");
}

}  // namespace
}  // namespace quenvail::widgets
