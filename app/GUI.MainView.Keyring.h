#pragma once
// The mail password between the window's settings and the desktop's keyring. Nothing here
// waits: the keyring is asked on the main loop and its answers are taken whenever they
// come, a locked keyring's minutes later. Until the start's lookup has answered, the
// password is not known (TMainSettings::MailPasswordPending) rather than empty.
//
// With a Secret Service on the bus the password never goes into the database; one that is
// there from a session without a keyring stays until the keyring holds it. A store the
// keyring refuses keeps the password for this session only and is not asked again until
// the password, server or user changes (or the next start). A clear that fails is asked
// again at the next save. An entry of an older server or user is cleared once the
// database names the new ones and the keyring holds the new entry. Without a Secret
// Service the password stays in the database, as the notice says.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/GUI.MainView.Settings.h"
#include "platform/widgets/Widgets.SecretStore.h"

namespace quenvail::app {

class TMailPasswordKeeper {
public:
    // settings: the window's, which the lookup's answer fills; keyring: none keeps the
    // password in the database and says nothing; profile: what tells this data folder's
    // entries from another's.
    TMailPasswordKeeper(TMainSettings& settings, widgets::TSecretStore* keyring, std::string profile);

    // An answer changed what the window should do: save (SaveDue), tell (NoticeText) or
    // send the e-mails that waited for the password.
    std::function<void()> OnChange;

    // The settings as loaded: asks the keyring for the password.
    void Start();

    // The password the database is to hold for the settings now.
    [[nodiscard]] std::string DatabasePassword() const;
    // Before the save's transaction: asks the keyring to hold the settings' entry.
    void BeforeCommit();
    // The transaction committed with that password for the settings' server and user.
    void Committed(const std::string& written);
    // The database holds another password than it should.
    [[nodiscard]] bool SaveDue() const;

    // What the status line is to say about the password (empty: nothing).
    [[nodiscard]] std::string NoticeText() const;

private:
    struct TEntry {
        widgets::TSecretKey Key;
        std::string Password;  // empty: the keyring holds none for the key
        bool operator==(const TEntry&) const = default;
    };
    enum class TService : uint8_t { Unknown, Present, Absent };

    [[nodiscard]] widgets::TSecretKey CurrentKey() const;
    [[nodiscard]] TEntry Current() const { return {CurrentKey(), settings_.AdvMailPassword}; }
    [[nodiscard]] bool PasswordUnknown() const { return lookupPending_ && settings_.AdvMailPassword.empty(); }
    [[nodiscard]] bool StoreDue() const;
    void Answered(const widgets::TSecretKey& key, const widgets::TSecretLookup& found);
    void StoreAnswered(const TEntry& entry, widgets::TSecretOutcome outcome);
    void ClearAnswered(const TEntry& entry, widgets::TSecretOutcome outcome);
    void ClearOldEntries();
    void Changed();
    // The callbacks' guard: an answer after the keeper is gone is dropped.
    template <class TCall>
    auto Guarded(TCall call) {
        return [alive = std::weak_ptr<bool>(alive_), call](auto&&... args) {
            if (!alive.expired()) call(std::forward<decltype(args)>(args)...);
        };
    }

    TMainSettings& settings_;
    widgets::TSecretStore* keyring_;
    std::string profile_;
    TService service_ = TService::Unknown;
    bool lookupPending_ = false;
    std::string databasePassword_;                     // what the database holds
    std::optional<widgets::TSecretKey> committedKey_;  // what the database names
    std::optional<widgets::TSecretKey> lastKey_;       // where the keyring may hold the entry
    std::optional<TEntry> held_;                       // what the keyring is known to hold
    std::optional<TEntry> asked_;                      // the store or clear on its way
    std::optional<TEntry> refused_;                    // a store the keyring would not take
    std::vector<widgets::TSecretKey> old_;             // keys that may still hold an older entry
    std::vector<widgets::TSecretKey> clearing_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quenvail::app
