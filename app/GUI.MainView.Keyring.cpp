#include "app/GUI.MainView.Keyring.h"

#include <algorithm>
#include <utility>

#include "core/i18n/Core.Lang.h"

namespace quenvail::app {

namespace {

using widgets::TSecretKey;
using widgets::TSecretOutcome;

void Remove(std::vector<TSecretKey>& keys, const TSecretKey& key) { std::erase(keys, key); }

bool Holds(const std::vector<TSecretKey>& keys, const TSecretKey& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

TMailPasswordKeeper::TMailPasswordKeeper(TMainSettings& settings, widgets::TSecretStore* keyring, std::string profile)
    : settings_(settings), keyring_(keyring), profile_(std::move(profile)) {}

TSecretKey TMailPasswordKeeper::CurrentKey() const {
    return {settings_.AdvMailServer, settings_.AdvMailUserName, profile_};
}

void TMailPasswordKeeper::Start() {
    databasePassword_ = settings_.AdvMailPassword;
    committedKey_ = CurrentKey();
    lastKey_ = CurrentKey();
    if (keyring_ == nullptr) {
        service_ = TService::Absent;
        return;
    }
    // Asked also when the database holds a password: the answer says whether a keyring is
    // there to take it.
    lookupPending_ = true;
    settings_.MailPasswordPending = settings_.AdvMailPassword.empty();
    const TSecretKey key = CurrentKey();
    keyring_->Lookup(key, Guarded([this, key](const widgets::TSecretLookup& found) { Answered(key, found); }));
}

void TMailPasswordKeeper::Answered(const TSecretKey& key, const widgets::TSecretLookup& found) {
    lookupPending_ = false;
    settings_.MailPasswordPending = false;
    switch (found.Outcome) {
        case TSecretOutcome::NoService: service_ = TService::Absent; break;
        case TSecretOutcome::Failed: service_ = TService::Present; break;
        case TSecretOutcome::Done:
            service_ = TService::Present;
            held_ = TEntry{key, found.Password.value_or("")};
            // A password in the database is newer: no keyring took it when it was saved.
            // The server or user changed meanwhile: the password goes with them.
            if (settings_.AdvMailPassword.empty()) settings_.AdvMailPassword = held_->Password;
            break;
    }
    Changed();
}

bool TMailPasswordKeeper::StoreDue() const {
    if (keyring_ == nullptr || service_ == TService::Absent || PasswordUnknown()) return false;
    const TEntry entry = Current();
    if (held_ == entry || asked_ == entry || refused_ == entry) return false;
    // An empty password clears only an entry known to be there: a keyring that was not
    // read may hold one this session never saw.
    return !entry.Password.empty() || (held_ && held_->Key == entry.Key);
}

std::string TMailPasswordKeeper::DatabasePassword() const {
    if (keyring_ == nullptr || service_ == TService::Absent) return settings_.AdvMailPassword;
    // From a session without a keyring: it stays until the keyring holds it.
    if (!databasePassword_.empty() && settings_.AdvMailPassword == databasePassword_ && held_ != Current())
        return databasePassword_;
    return {};
}

bool TMailPasswordKeeper::SaveDue() const { return DatabasePassword() != databasePassword_ || StoreDue(); }

void TMailPasswordKeeper::BeforeCommit() {
    if (keyring_ == nullptr) return;
    const TEntry entry = Current();
    // The entry under the key before may outlive the move: cleared once the move is done.
    if (lastKey_ && *lastKey_ != entry.Key && !Holds(old_, *lastKey_)) old_.push_back(*lastKey_);
    lastKey_ = entry.Key;
    Remove(old_, entry.Key);
    if (!StoreDue()) return;
    asked_ = entry;
    if (entry.Password.empty())
        keyring_->Clear(entry.Key, Guarded([this, entry](TSecretOutcome outcome) { ClearAnswered(entry, outcome); }));
    else
        keyring_->Store(entry.Key, entry.Password,
                        Guarded([this, entry](TSecretOutcome outcome) { StoreAnswered(entry, outcome); }));
}

void TMailPasswordKeeper::Committed(const std::string& written) {
    databasePassword_ = written;
    committedKey_ = CurrentKey();
    ClearOldEntries();
}

void TMailPasswordKeeper::StoreAnswered(const TEntry& entry, TSecretOutcome outcome) {
    if (asked_ == entry) asked_.reset();
    switch (outcome) {
        case TSecretOutcome::Done:
            held_ = entry;
            refused_.reset();
            ClearOldEntries();
            break;
        case TSecretOutcome::Failed:
            // Not asked again until the entry changes: a locked keyring would prompt at
            // every save.
            refused_ = entry;
            break;
        case TSecretOutcome::NoService: service_ = TService::Absent; break;
    }
    Changed();
}

void TMailPasswordKeeper::ClearAnswered(const TEntry& entry, TSecretOutcome outcome) {
    if (asked_ == entry) asked_.reset();
    switch (outcome) {
        case TSecretOutcome::Done:
            held_ = entry;
            ClearOldEntries();
            break;
        case TSecretOutcome::Failed:
            // Asked again at the next save, not at once.
            return;
        case TSecretOutcome::NoService: service_ = TService::Absent; break;
    }
    Changed();
}

void TMailPasswordKeeper::ClearOldEntries() {
    // Only once the database names the new key and the keyring holds the new entry: until
    // then a restart would look under an old key.
    if (keyring_ == nullptr || !held_ || !committedKey_ || held_->Key != *committedKey_) return;
    for (const TSecretKey& key : std::vector<TSecretKey>(old_)) {
        if (key == *committedKey_ || Holds(clearing_, key)) continue;
        clearing_.push_back(key);
        keyring_->Clear(key, Guarded([this, key](TSecretOutcome outcome) {
                            Remove(clearing_, key);
                            // One that failed is asked again after the next save.
                            if (outcome == TSecretOutcome::Done) Remove(old_, key);
                        }));
    }
}

std::string TMailPasswordKeeper::NoticeText() const {
    if (keyring_ != nullptr && service_ == TService::Absent && !settings_.AdvMailPassword.empty())
        return PasswordInDatabaseNotice();
    if (refused_ && *refused_ == Current()) return KeptForTheSessionNotice();
    return {};
}

void TMailPasswordKeeper::Changed() {
    if (OnChange) OnChange();
}

}  // namespace quenvail::app
