#pragma once
// Passwords kept in the desktop's keyring (the Secret Service on the session bus), each
// keyed by a server and a user name. Every call is synchronous and answers whether a
// keyring took part; the caller keeps the password elsewhere when none did. A password
// never appears in an error text or a log line here.

#include <optional>
#include <string>
#include <string_view>

namespace quenvail::widgets {

class TSecretStore {
public:
    virtual ~TSecretStore() = default;
    // True when a keyring stored the password.
    virtual bool Store(std::string_view server, std::string_view user, std::string_view password);
    // The stored password; nothing when there is none or no keyring answered.
    virtual std::optional<std::string> Lookup(std::string_view server, std::string_view user);
    // True when a keyring answered (whether or not it held a password).
    virtual bool Clear(std::string_view server, std::string_view user);
};

}  // namespace quenvail::widgets
