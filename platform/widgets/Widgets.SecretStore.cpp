#include "platform/widgets/Widgets.SecretStore.h"

#include <libsecret/secret.h>

#include <memory>

namespace quenvail::widgets {

namespace {

const SecretSchema& MailPasswordSchema() {
    static const SecretSchema schema = {
        "org.quenvail.MailPassword",
        SECRET_SCHEMA_NONE,
        {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return schema;
}

// The error says why the keyring did not answer; its text is dropped unread, since the
// password must not reach a log through it.
struct TErrorHolder {
    GError* error = nullptr;
    ~TErrorHolder() {
        if (error) g_error_free(error);
    }
};

}  // namespace

bool TSecretStore::Store(std::string_view server, std::string_view user, std::string_view password) {
    const std::string serverText(server), userText(user), passwordText(password);
    const std::string label = "Quenvail mail password for " + userText + "@" + serverText;
    TErrorHolder holder;
    const gboolean stored =
        secret_password_store_sync(&MailPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   passwordText.c_str(), nullptr, &holder.error, "server", serverText.c_str(),
                                   "user", userText.c_str(), nullptr);
    return stored && holder.error == nullptr;
}

std::optional<std::string> TSecretStore::Lookup(std::string_view server, std::string_view user) {
    const std::string serverText(server), userText(user);
    TErrorHolder holder;
    gchar* found = secret_password_lookup_sync(&MailPasswordSchema(), nullptr, &holder.error, "server",
                                               serverText.c_str(), "user", userText.c_str(), nullptr);
    if (found == nullptr) return std::nullopt;
    std::string password(found);
    secret_password_free(found);
    return password;
}

bool TSecretStore::Clear(std::string_view server, std::string_view user) {
    const std::string serverText(server), userText(user);
    TErrorHolder holder;
    secret_password_clear_sync(&MailPasswordSchema(), nullptr, &holder.error, "server", serverText.c_str(), "user",
                               userText.c_str(), nullptr);
    return holder.error == nullptr;
}

}  // namespace quenvail::widgets
