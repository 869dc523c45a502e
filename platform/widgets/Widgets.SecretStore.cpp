#include "platform/widgets/Widgets.SecretStore.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <set>
#include <utility>

namespace quenvail::widgets {

namespace {

const SecretSchema& MailPasswordSchema() {
    static const SecretSchema schema = {"org.quenvail.MailPassword",
                                        SECRET_SCHEMA_NONE,
                                        {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, {}}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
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

// Whether an error says that nobody serves the keyring: no bus to reach, or no owner of
// the service's name and none to start. Anything else is a keyring that failed.
bool NoServiceError(const GError* error) {
    if (error->domain == G_DBUS_ERROR)
        return error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
               error->code == G_DBUS_ERROR_NO_SERVER || error->code == G_DBUS_ERROR_FILE_NOT_FOUND ||
               error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND;
    // Connecting to a bus address where nothing listens.
    if (error->domain == G_IO_ERROR)
        return error->code == G_IO_ERROR_NOT_FOUND || error->code == G_IO_ERROR_CONNECTION_REFUSED ||
               error->code == G_IO_ERROR_CLOSED;
    return false;
}

TSecretOutcome OutcomeOf(bool done, const GError* error) {
    if (error != nullptr) return NoServiceError(error) ? TSecretOutcome::NoService : TSecretOutcome::Failed;
    return done ? TSecretOutcome::Done : TSecretOutcome::Failed;
}

}  // namespace

struct TSecretStore::TCalls {
    std::set<TCall*> waiting;
};

// One call on its way, in one or more steps: owned by libsecret's callback of the step
// under way, which frees it after the last.
struct TSecretStore::TCall {
    using TStep = std::function<void(TCall&, GObject*, GAsyncResult*)>;

    TCall(TSecretStore& store, TStep first) : Owner(&store), Step(std::move(first)), Cancellable(g_cancellable_new()) {
        Owner->calls_->waiting.insert(this);
    }
    ~TCall() { g_object_unref(Cancellable); }
    TCall(const TCall&) = delete;
    TCall& operator=(const TCall&) = delete;

    static void Finished(GObject* source, GAsyncResult* result, gpointer data) {
        auto* call = static_cast<TCall*>(data);
        // Cancelled only by the store's end: the store is gone, and so is whoever asked.
        if (g_cancellable_is_cancelled(call->Cancellable)) {
            delete call;
            return;
        }
        TStep step = std::move(call->Step);
        call->Step = nullptr;
        step(*call, source, result);
        if (call->Step) return;  // a next step is under way
        call->Owner->calls_->waiting.erase(call);
        const std::function<void()> deliver = std::move(call->Deliver);
        delete call;
        if (deliver) deliver();
    }

    TSecretStore* Owner;
    TStep Step;                     // what the answer of the step under way goes to
    std::function<void()> Deliver;  // the caller's callback, run once the call is over
    GCancellable* Cancellable;
};

TSecretStore::TSecretStore() : calls_(std::make_unique<TCalls>()) {}

size_t TSecretStore::Waiting() const { return calls_->waiting.size(); }

TSecretStore::~TSecretStore() {
    // Nothing is waited for: each call's callback ends it on the main loop, or the program
    // ends first.
    for (TCall* call : calls_->waiting) g_cancellable_cancel(call->Cancellable);
    // libsecret keeps its connection to the service for the next caller; the next store may
    // meet another session bus (tests start one each).
    secret_service_disconnect();
}

namespace {

GHashTable* Attributes(const TSecretKey& key) {
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    g_hash_table_insert(attributes, const_cast<char*>("server"), g_strdup(key.Server.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("user"), g_strdup(key.User.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("profile"), g_strdup(key.Profile.c_str()));
    return attributes;
}

}  // namespace

// Through the item itself rather than the password calls: those report a prompt the user
// dismissed as a success, and the item's creation reports it as no item.
void TSecretStore::Store(const TSecretKey& key, std::string_view password, TDone done) {
    const std::string label = "Quenvail mail password for " + key.User + "@" + key.Server;
    auto fail = [done](TCall& call, const GError* error) {
        call.Deliver = [done, outcome = OutcomeOf(false, error)] { done(outcome); };
    };
    auto created = [done, fail](TCall& call, GObject*, GAsyncResult* result) {
        TErrorHolder holder;
        SecretItem* item = secret_item_create_finish(result, &holder.error);
        if (item == nullptr) return fail(call, holder.error);
        g_object_unref(item);
        call.Deliver = [done] { done(TSecretOutcome::Done); };
    };
    auto collection = [key, label, value = std::string(password), created, fail](TCall& call, GObject*,
                                                                                 GAsyncResult* result) {
        TErrorHolder holder;
        SecretCollection* found = secret_collection_for_alias_finish(result, &holder.error);
        // No default collection: nowhere to keep it without asking the user to make one.
        if (found == nullptr) return fail(call, holder.error);
        GHashTable* attributes = Attributes(key);
        SecretValue* secret = secret_value_new(value.c_str(), -1, "text/plain");
        call.Step = created;
        secret_item_create(found, &MailPasswordSchema(), attributes, label.c_str(), secret, SECRET_ITEM_CREATE_REPLACE,
                           call.Cancellable, &TCall::Finished, &call);
        secret_value_unref(secret);
        g_hash_table_unref(attributes);
        g_object_unref(found);
    };
    auto service = [collection, fail](TCall& call, GObject*, GAsyncResult* result) {
        TErrorHolder holder;
        SecretService* got = secret_service_get_finish(result, &holder.error);
        if (got == nullptr) return fail(call, holder.error);
        call.Step = collection;
        secret_collection_for_alias(got, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call.Cancellable,
                                    &TCall::Finished, &call);
        g_object_unref(got);
    };
    auto* call = new TCall(*this, service);
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, call->Cancellable, &TCall::Finished, call);
}

void TSecretStore::Lookup(const TSecretKey& key, TFound found) {
    auto* call = new TCall(*this, [found](TCall& call, GObject*, GAsyncResult* result) {
        TErrorHolder holder;
        gchar* text = secret_password_lookup_finish(result, &holder.error);
        TSecretLookup answer;
        answer.Outcome = OutcomeOf(true, holder.error);
        if (text != nullptr) {
            answer.Password = std::string(text);
            secret_password_free(text);
        }
        call.Deliver = [found, answer] { found(answer); };
    });
    secret_password_lookup(&MailPasswordSchema(), call->Cancellable, &TCall::Finished, call, "server",
                           key.Server.c_str(), "user", key.User.c_str(), "profile", key.Profile.c_str(), nullptr);
}

void TSecretStore::Clear(const TSecretKey& key, TDone done) {
    auto* call = new TCall(*this, [done](TCall& call, GObject*, GAsyncResult* result) {
        TErrorHolder holder;
        // False without an error: there was nothing to remove.
        static_cast<void>(secret_password_clear_finish(result, &holder.error));
        call.Deliver = [done, outcome = OutcomeOf(true, holder.error)] { done(outcome); };
    });
    secret_password_clear(&MailPasswordSchema(), call->Cancellable, &TCall::Finished, call, "server",
                          key.Server.c_str(), "user", key.User.c_str(), "profile", key.Profile.c_str(), nullptr);
}

}  // namespace quenvail::widgets
