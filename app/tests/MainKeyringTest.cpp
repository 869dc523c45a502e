// The mail password between the settings and a keyring whose answers the test holds and
// gives when it likes, as a locked keyring does once its user unlocks it: what the
// database gets meanwhile, which calls the keyring gets (and which it does not get
// again), old entries cleared only after the commit that names the new ones, a failed
// save that leaves the password findable, and the notices while they are true.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/GUI.MainView.Keyring.h"
#include "app/GUI.MainView.Settings.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "core/db/tests/SQLiteFaultVfs.h"

namespace quenvail::app {
namespace {

using widgets::TSecretKey;
using widgets::TSecretOutcome;

// A keyring of the test's own: every call waits in line until the test answers it, and
// one answered Done does what it asked.
class THeldKeyring : public widgets::TSecretStore {
public:
    struct TCall {
        std::string Kind;  // "lookup", "store" or "clear"
        TSecretKey Key;
        std::string Password;
        TDone Done;
        TFound Found;
    };
    std::deque<TCall> waiting;
    std::map<std::string, std::string> held;  // by "server/user/profile"
    std::map<std::string, int> calls;         // by kind

    static std::string Name(const TSecretKey& key) { return key.Server + "/" + key.User + "/" + key.Profile; }

    void Store(const TSecretKey& key, std::string_view password, TDone done) override {
        Add({"store", key, std::string(password), std::move(done), {}});
    }
    void Lookup(const TSecretKey& key, TFound found) override { Add({"lookup", key, {}, {}, std::move(found)}); }
    void Clear(const TSecretKey& key, TDone done) override { Add({"clear", key, {}, std::move(done), {}}); }

    // Answers the oldest call.
    void AnswerOne(TSecretOutcome outcome = TSecretOutcome::Done) {
        ASSERT_FALSE(waiting.empty());
        TCall call = std::move(waiting.front());
        waiting.pop_front();
        const std::string name = Name(call.Key);
        if (call.Kind == "lookup") {
            widgets::TSecretLookup answer{outcome, {}};
            if (outcome == TSecretOutcome::Done && held.contains(name)) answer.Password = held[name];
            call.Found(answer);
            return;
        }
        if (outcome == TSecretOutcome::Done) {
            if (call.Kind == "store")
                held[name] = call.Password;
            else
                held.erase(name);
        }
        call.Done(outcome);
    }
    // Answers every call, also those the answers bring.
    void AnswerAll(TSecretOutcome outcome = TSecretOutcome::Done) {
        while (!waiting.empty()) AnswerOne(outcome);
    }

private:
    void Add(TCall call) {
        ++calls[call.Kind];
        waiting.push_back(std::move(call));
    }
};

// One data folder's window as far as the password goes: its database, its settings and
// the keeper, which saves as the window does when an answer makes a save due.
struct TProfile {
    TProfile(THeldKeyring& keyring, std::string profile, const std::string& file = ":memory:")
        : db(std::make_unique<core::TDatabase>(file)), keyring(keyring), name(std::move(profile)) {}

    // The settings of a session before (without a keyring), with that password.
    void Seed(const std::string& password) {
        TMainSettings s;
        s.AdvMailServer = "mail.example";
        s.AdvMailUserName = "me";
        s.AdvMailPassword = password;
        SaveSettings(*db, s, nullptr);
    }
    void SeedAndStart(const std::string& password) {
        Seed(password);
        Start();
    }
    void Start() {
        TLoadReport report;
        settings = LoadSettings(*db, {}, report);
        keeper = std::make_unique<TMailPasswordKeeper>(settings, &keyring, name);
        keeper->OnChange = [this] {
            if (keeper->SaveDue()) Save();
        };
        keeper->Start();
    }
    void Save() { SaveSettings(*db, settings, keeper.get()); }
    std::string Stored() { return db->GetConfigText("AdvMailPassword", "?"); }
    std::string Held(const std::string& server = "mail.example", const std::string& user = "me") {
        const auto it = keyring.held.find(server + "/" + user + "/" + name);
        return it == keyring.held.end() ? "(none)" : it->second;
    }

    std::unique_ptr<core::TDatabase> db;
    THeldKeyring& keyring;
    std::string name;
    TMainSettings settings;
    std::unique_ptr<TMailPasswordKeeper> keeper;
};

TEST(MainKeyring, APasswordFromTheDatabaseMovesToTheKeyringOnceAndThenFollowsTheSettings) {
    THeldKeyring keyring;
    TProfile p(keyring, "/data/one");
    p.SeedAndStart("pw-db");
    EXPECT_FALSE(p.settings.MailPasswordPending) << "the database's password is known";
    keyring.AnswerOne();  // the lookup: nothing there
    ASSERT_EQ(keyring.calls["store"], 1);
    EXPECT_EQ(p.Stored(), "pw-db") << "kept until the keyring holds it";
    keyring.AnswerAll();
    EXPECT_EQ(p.Held(), "pw-db");
    EXPECT_EQ(p.Stored(), "") << "the save that followed the answer took it out";
    EXPECT_EQ(p.keeper->NoticeText(), "");

    // Saves that change nothing of it leave the keyring alone (every scan ends with one).
    p.Save();
    p.Save();
    EXPECT_TRUE(keyring.waiting.empty());
    p.settings.AdvMailPassword = "pw-new";
    p.Save();
    keyring.AnswerAll();
    EXPECT_EQ(keyring.calls["store"], 2);
    EXPECT_EQ(p.Held(), "pw-new");
    p.settings.AdvMailPassword.clear();
    p.Save();
    keyring.AnswerAll();
    EXPECT_EQ(p.Held(), "(none)") << "a cleared password leaves the keyring too";
    EXPECT_EQ(p.Stored(), "");
}

TEST(MainKeyring, UntilTheLookupAnswersThePasswordIsPendingAndNothingStoresOrClearsIt) {
    THeldKeyring keyring;
    TProfile p(keyring, "/data/one");
    keyring.held["mail.example/me//data/one"] = "pw-k";
    p.SeedAndStart("");
    EXPECT_TRUE(p.settings.MailPasswordPending);
    EXPECT_EQ(p.settings.AdvMailPassword, "");
    p.Save();
    p.Save();
    EXPECT_EQ(keyring.waiting.size(), 1u) << "only the lookup";
    EXPECT_EQ(p.Stored(), "");
    keyring.AnswerAll();
    EXPECT_FALSE(p.settings.MailPasswordPending);
    EXPECT_EQ(p.settings.AdvMailPassword, "pw-k") << "the late answer is the session's password";
    EXPECT_EQ(keyring.calls["store"] + keyring.calls["clear"], 0);
    EXPECT_EQ(p.Stored(), "");
}

TEST(MainKeyring, ARefusedStoreKeepsThePasswordForTheSessionAndIsAskedAgainOnlyWhenItChanges) {
    THeldKeyring keyring;
    TProfile p(keyring, "/data/one");
    p.SeedAndStart("");
    keyring.AnswerAll();
    p.settings.AdvMailPassword = "pw-typed";
    p.Save();
    keyring.AnswerOne(TSecretOutcome::Failed);  // the prompt dismissed
    EXPECT_EQ(p.settings.AdvMailPassword, "pw-typed");
    EXPECT_EQ(p.Stored(), "") << "never in the clear while a keyring is there";
    EXPECT_EQ(p.keeper->NoticeText(), KeptForTheSessionNotice());
    p.Save();
    p.Save();
    EXPECT_EQ(keyring.calls["store"], 1) << "no prompt at every save";
    p.settings.AdvMailServer = "mail2.example";
    p.Save();
    EXPECT_EQ(keyring.calls["store"], 2) << "asked again for the new server";
    keyring.AnswerAll();
    EXPECT_EQ(p.Held("mail2.example"), "pw-typed");
    EXPECT_EQ(p.keeper->NoticeText(), "") << "withdrawn once no longer true";
}

TEST(MainKeyring, AClearIsAskedAgainUntilTheKeyringDoesItAndALateAnswerStillCounts) {
    THeldKeyring keyring;
    TProfile p(keyring, "/data/one");
    keyring.held["mail.example/me//data/one"] = "pw-k";
    p.SeedAndStart("");
    keyring.AnswerAll();
    p.settings.AdvMailPassword.clear();
    p.Save();
    p.Save();
    EXPECT_EQ(keyring.calls["clear"], 1) << "one clear on its way at a time";
    keyring.AnswerOne(TSecretOutcome::Failed);
    EXPECT_EQ(p.Held(), "pw-k");
    EXPECT_EQ(keyring.calls["clear"], 1) << "not again at once";
    p.Save();
    EXPECT_EQ(keyring.calls["clear"], 2) << "again at the next save";
    p.Save();
    keyring.AnswerOne();  // late, after saves that did not wait for it
    EXPECT_EQ(p.Held(), "(none)");
    p.Save();
    EXPECT_EQ(keyring.calls["clear"], 2);
}

TEST(MainKeyring, AnOldEntryGoesOnlyAfterTheCommitOfTheNewServerAlsoUnderALateLookup) {
    THeldKeyring keyring;
    TProfile p(keyring, "/data/one");
    keyring.held["mail.example/me//data/one"] = "pw-k";
    p.SeedAndStart("");
    // The user moves to another server before the keyring has answered.
    p.settings.AdvMailServer = "mail2.example";
    p.Save();
    EXPECT_EQ(p.db->GetConfigText("AdvMailServer", ""), "mail2.example");
    keyring.AnswerOne();  // the lookup, under the start's server
    EXPECT_EQ(p.settings.AdvMailPassword, "pw-k");
    ASSERT_EQ(keyring.waiting.size(), 1u);
    EXPECT_EQ(keyring.waiting.front().Kind, "store");
    EXPECT_EQ(p.Held(), "pw-k") << "the old entry stays until the new one is held";
    keyring.AnswerAll();
    EXPECT_EQ(p.Held("mail2.example"), "pw-k");
    EXPECT_EQ(p.Held(), "(none)") << "found by its attributes and cleared";
    EXPECT_EQ(p.Stored(), "");
}

TEST(MainKeyring, TwoProfilesKeepTwoEntries) {
    THeldKeyring keyring;
    TProfile one(keyring, "/data/one"), two(keyring, "/data/two");
    for (TProfile* p : {&one, &two}) {
        p->SeedAndStart("pw-" + p->name);
    }
    keyring.AnswerAll();
    EXPECT_EQ(one.Held(), "pw-/data/one");
    EXPECT_EQ(two.Held(), "pw-/data/two");
    one.settings.AdvMailPassword.clear();
    one.Save();
    keyring.AnswerAll();
    EXPECT_EQ(one.Held(), "(none)");
    EXPECT_EQ(two.Held(), "pw-/data/two");
}

TEST(MainKeyring, WithoutASecretServiceThePasswordStaysInTheDatabaseAndTheNoticeSaysSoWhileTrue) {
    THeldKeyring keyring;
    TProfile p(keyring, "/data/one");
    p.SeedAndStart("pw-db");
    keyring.AnswerAll(TSecretOutcome::NoService);
    EXPECT_EQ(p.keeper->NoticeText(), PasswordInDatabaseNotice());
    p.settings.AdvMailPassword = "pw-new";
    p.Save();
    EXPECT_EQ(p.Stored(), "pw-new");
    EXPECT_TRUE(keyring.waiting.empty()) << "not asked again";
    p.settings.AdvMailPassword.clear();
    p.Save();
    EXPECT_EQ(p.Stored(), "");
    EXPECT_EQ(p.keeper->NoticeText(), "");
}

// A save of a new server and user that fails part way leaves the password where a restart
// looks for it: under whichever server and user the database names.
TEST(MainKeyring, AFailedSaveOfANewServerLeavesThePasswordFindable) {
    core::testing::TempDir dir;
    const std::string pristine = dir.Path() + "/pristine.db";
    const std::string file = dir.Path() + "/q.db";
    THeldKeyring keyring;
    {
        TProfile seed(keyring, "/data/one", pristine);
        seed.SeedAndStart("pw-1");
        keyring.AnswerAll();
        ASSERT_EQ(seed.Stored(), "");
    }
    const std::map<std::string, std::string> heldBefore = keyring.held;
    core::testing::TFaultVfs vfs;
    std::unique_ptr<TProfile> p;
    const core::testing::TFaultSummary summary = core::testing::RunUnderEveryFault(
        vfs,
        [&] {
            std::filesystem::copy_file(pristine, file, std::filesystem::copy_options::overwrite_existing);
            keyring.held = heldBefore;
            keyring.waiting.clear();
            p = std::make_unique<TProfile>(keyring, "/data/one", file);
            p->Start();
            keyring.AnswerAll();
            p->settings.AdvMailServer = "mail2.example";
            p->settings.AdvMailUserName = "user2";
        },
        [&] { p->Save(); },
        [&] {
            // The keyring answers whether or not the save went through.
            keyring.AnswerAll();
            p.reset();
        },
        [&](bool) {
            core::TDatabase reopened(file);
            const std::string key = reopened.GetConfigText("AdvMailServer", "") + "/" +
                                    reopened.GetConfigText("AdvMailUserName", "") + "//data/one";
            EXPECT_EQ(keyring.held[key], "pw-1") << key;
        });
    EXPECT_GT(summary.Fired, 0);
}

}  // namespace
}  // namespace quenvail::app
