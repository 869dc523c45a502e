#include "platform/widgets/Widgets.SecretStore.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace quenvail::widgets {

namespace {

const SecretSchema& MailPasswordSchema() {
    static const SecretSchema schema = {
        "org.quenvail.MailPassword",
        SECRET_SCHEMA_NONE,
        {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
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

// How long a store being destroyed waits for its cancelled call to end.
constexpr std::chrono::seconds kCancelGrace{2};

}  // namespace

struct TSecretStore::TCall {
    explicit TCall(std::function<TSecretLookup(GCancellable*)> work)
        : Work(std::move(work)), Cancellable(g_cancellable_new()) {}
    ~TCall() { g_object_unref(Cancellable); }
    TCall(const TCall&) = delete;
    TCall& operator=(const TCall&) = delete;

    void Run() {
        TSecretLookup answer = Work(Cancellable);
        const std::lock_guard lock(Mutex);
        Answer = std::move(answer);
        Done = true;
        Finished.notify_all();
    }
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock lock(Mutex);
        return Finished.wait_for(lock, timeout, [this] { return Done; });
    }

    std::function<TSecretLookup(GCancellable*)> Work;
    GCancellable* Cancellable;
    std::mutex Mutex;
    std::condition_variable Finished;
    bool Done = false;
    TSecretLookup Answer;
};

TSecretStore::TSecretStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

TSecretStore::~TSecretStore() {
    if (!outstandingThread_.joinable()) return;
    g_cancellable_cancel(outstanding_->Cancellable);
    // The call holds its own share of what it uses: one that ignores the cancellation may
    // run on after the store is gone.
    if (outstanding_->WaitFor(kCancelGrace))
        outstandingThread_.join();
    else
        outstandingThread_.detach();
}

TSecretLookup TSecretStore::Ask(std::shared_ptr<TCall> call) {
    if (outstandingThread_.joinable()) {
        // The keyring has not answered the last call yet: no second wait.
        if (!outstanding_->WaitFor(std::chrono::milliseconds(0))) return {};
        outstandingThread_.join();
        outstanding_.reset();
    }
    std::thread thread([call] { call->Run(); });
    if (call->WaitFor(timeout_)) {
        thread.join();
        return call->Answer;
    }
    outstanding_ = std::move(call);
    outstandingThread_ = std::move(thread);
    return {};
}

bool TSecretStore::Store(std::string_view server, std::string_view user, std::string_view password) {
    const std::string label = "Quenvail mail password for " + std::string(user) + "@" + std::string(server);
    auto call = std::make_shared<TCall>([serverText = std::string(server), userText = std::string(user),
                                         passwordText = std::string(password), label](GCancellable* cancellable) {
        TErrorHolder holder;
        const gboolean stored = secret_password_store_sync(
            &MailPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), passwordText.c_str(), cancellable,
            &holder.error, "server", serverText.c_str(), "user", userText.c_str(), nullptr);
        TSecretLookup answer;
        answer.Answered = stored && holder.error == nullptr;
        return answer;
    });
    return Ask(std::move(call)).Answered;
}

TSecretLookup TSecretStore::Lookup(std::string_view server, std::string_view user) {
    auto call = std::make_shared<TCall>(
        [serverText = std::string(server), userText = std::string(user)](GCancellable* cancellable) {
            TErrorHolder holder;
            gchar* found = secret_password_lookup_sync(&MailPasswordSchema(), cancellable, &holder.error, "server",
                                                       serverText.c_str(), "user", userText.c_str(), nullptr);
            TSecretLookup answer;
            answer.Answered = holder.error == nullptr;
            if (found != nullptr) {
                answer.Password = std::string(found);
                secret_password_free(found);
            }
            return answer;
        });
    return Ask(std::move(call));
}

bool TSecretStore::Clear(std::string_view server, std::string_view user) {
    auto call = std::make_shared<TCall>(
        [serverText = std::string(server), userText = std::string(user)](GCancellable* cancellable) {
            TErrorHolder holder;
            secret_password_clear_sync(&MailPasswordSchema(), cancellable, &holder.error, "server", serverText.c_str(),
                                       "user", userText.c_str(), nullptr);
            TSecretLookup answer;
            answer.Answered = holder.error == nullptr;
            return answer;
        });
    return Ask(std::move(call)).Answered;
}

}  // namespace quenvail::widgets
