#pragma once
// Passwords kept in the desktop's keyring (the Secret Service on the session bus), each
// keyed by a server and a user name. Every call answers whether a keyring took part; the
// caller keeps the password elsewhere when none did. A password never appears in an error
// text or a log line here.
//
// A keyring that is locked (showing its unlock prompt) or hung must not hold the caller
// without end: each call runs on a thread of its own and is waited for at most the store's
// time-out. A call not answered by then counts as no answer and is left to finish on its
// own, so that a prompt stays up for the user; until it has finished, further calls answer
// "no answer" at once instead of waiting again. Destroying the store cancels it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace quenvail::widgets {

// What a keyring said to a lookup.
struct TSecretLookup {
    bool Answered = false;                // false: no keyring answered in time
    std::optional<std::string> Password;  // what it holds for the key, when anything
};

class TSecretStore {
public:
    // Far above what an unlocked keyring takes (a few milliseconds; its first start well
    // under a second), and short enough for a window that waits on it.
    static constexpr std::chrono::milliseconds kDefaultTimeout{4000};

    explicit TSecretStore(std::chrono::milliseconds timeout = kDefaultTimeout);
    virtual ~TSecretStore();
    TSecretStore(const TSecretStore&) = delete;
    TSecretStore& operator=(const TSecretStore&) = delete;

    // True when a keyring stored the password.
    virtual bool Store(std::string_view server, std::string_view user, std::string_view password);
    // The stored password, and whether a keyring answered at all.
    virtual TSecretLookup Lookup(std::string_view server, std::string_view user);
    // True when a keyring answered (whether or not it held a password).
    virtual bool Clear(std::string_view server, std::string_view user);

private:
    struct TCall;  // one call on its thread
    TSecretLookup Ask(std::shared_ptr<TCall> call);

    std::chrono::milliseconds timeout_;
    // The call not answered in time, while it runs on.
    std::shared_ptr<TCall> outstanding_;
    std::thread outstandingThread_;
};

}  // namespace quenvail::widgets
