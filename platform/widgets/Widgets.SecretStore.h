#pragma once
// Passwords kept in the desktop's keyring (the Secret Service on the session bus), each
// keyed by a server, a user name and the profile (the data folder) that keeps it, so that
// two profiles keep two entries. A password never appears in an error text or a log line
// here.
//
// Every call is asynchronous on the toolkit's main loop and never waits: a keyring that is
// locked answers once the user has unlocked it, minutes later perhaps, and that answer is
// delivered then. Destroying the store cancels the calls still waiting; their callbacks
// never run. Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quenvail::widgets {

// How a keyring call ended.
enum class TSecretOutcome : uint8_t {
    Done,       // the keyring did it
    Failed,     // a keyring is there but did not do it (a prompt dismissed, an error)
    NoService,  // no Secret Service on the session bus (or no bus)
};

// What a keyring said to a lookup.
struct TSecretLookup {
    TSecretOutcome Outcome = TSecretOutcome::NoService;
    std::optional<std::string> Password;  // what it holds for the key, when anything
};

// The attributes an entry is found by.
struct TSecretKey {
    std::string Server, User, Profile;
    bool operator==(const TSecretKey&) const = default;
};

class TSecretStore {
public:
    using TDone = std::function<void(TSecretOutcome)>;
    using TFound = std::function<void(const TSecretLookup&)>;

    TSecretStore();
    virtual ~TSecretStore();
    TSecretStore(const TSecretStore&) = delete;
    TSecretStore& operator=(const TSecretStore&) = delete;

    // Each starts the call and returns at once; the callback runs on the main loop when the
    // keyring has answered.
    virtual void Store(const TSecretKey& key, std::string_view password, TDone done);
    virtual void Lookup(const TSecretKey& key, TFound found);
    // Removes the entry; Done also when there was none.
    virtual void Clear(const TSecretKey& key, TDone done);

    // The calls started and not answered yet.
    [[nodiscard]] size_t Waiting() const;

private:
    struct TCall;
    friend struct TCall;
    struct TCalls;  // the calls waiting, cancelled when the store goes
    std::unique_ptr<TCalls> calls_;
};

}  // namespace quenvail::widgets
