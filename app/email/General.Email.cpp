/*
 * Turns the mail setup into settings and sends messages through one of two transports, the HTTPS
 * relay or SMTP. SendAsync hands copies of both to a thread of its own, which calls the blocking
 * Send and then passes the result to the callback on the main thread. Send counts the attempt
 * against the hourly limit before it picks the transport. The sender owns its threads, and they
 * refer back to it, so Shutdown has to wait for them before the sender goes away.
 */
#include "app/email/General.Email.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/i18n/Core.Lang.h"
#include "crypto/tls/Wirelo.Tls.TrustStore.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.IntParse.h"
#include "platform/rtl/Rtl.Text.h"
#include "platform/rtl/Rtl.Threads.h"

namespace quenvail::app {

// "mail.example:2525" gives the server and port 2525. Port 0 means "not given": a port that can't
// be parsed ends there, and EmailPort then takes the default of the connection type. Without a
// colon the port is left as it was.
void SetServer(TEmailSettings& settings, const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        settings.Server = text;
        return;
    }
    settings.Server = text.substr(0, colon);
    int32_t port = 0;
    settings.Port = rtl::TryStrToInt(std::string_view(text).substr(colon + 1), port) ? port : 0;
}

TEmailSettings EmailSettingsFor(const TEmailSetup& setup) {
    TEmailSettings email;
    email.AutoSmtp = setup.AutoSmtp;
    SetServer(email, setup.ServerText);
    // Must be set, like the server and port, before the key is looked up below: EmailPort derives
    // a missing port from it, and keys are stored per port.
    email.ConnectionType = static_cast<uint8_t>(setup.ConnectionType);
    email.UserName = setup.UserName;
    email.Password = setup.Password;
    email.CaFile = setup.CaFile;
    // A key was confirmed for the SMTP server typed; the relay is another server.
    if (!setup.AutoSmtp) email.Pin = FindCertificatePin(setup.CertificatePins, email.Server, EmailPort(email));
    email.RelayUrl = setup.RelayUrl;
    email.RelaySender = setup.RelaySender;
    return email;
}

crypto::tls::TWireloTlsServerTrust EmailServerTrust(const TEmailSettings& settings) {
    using crypto::tls::TWireloTlsTrustStore;
    // A confirmed key takes precedence: the CA file is then not consulted.
    if (settings.Pin) return {TWireloTlsTrustStore::Load({}), settings.Pin, std::nullopt};
    return EmailAnchorTrust(settings.CaFile);
}

crypto::tls::TWireloTlsServerTrust EmailAnchorTrust(const std::string& caFile) {
    using crypto::tls::TWireloTlsTrustStore;
    if (caFile.empty()) return {TWireloTlsTrustStore::Default(), std::nullopt, std::nullopt};
    return {TWireloTlsTrustStore::Load(TWireloTlsTrustStore::SettingsFromEnvironment(caFile)), std::nullopt,
            std::nullopt};
}

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // The year is counted from March, so that the leap day comes last; January and February belong
    // to the year before.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // March 1 is day 0 and January 1 day 306. For 1970-01-01 that gives year 1969, era 4, year of
    // era 369 and day of era 135080; 4 * 146097 + 135080 - 719468 = 0.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The date and hour of a local time as one number, never 0 (the counter's "no hour yet").
uint32_t HourKey(const std::tm& local) {
    const int64_t hours = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * 24 + local.tm_hour;
    // The top bit keeps the key from being 0, whatever the clock says.
    return static_cast<uint32_t>(hours) | 0x80000000u;
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form fills the caller's own struct; sends on several threads may ask for the
    // time at once.
    localtime_r(&now, &local);
    return local;
}

}  // namespace

// Exceptions from the work end here as false with their text in error. When the work itself
// returns false, the error it set is kept.
bool GuardSend(std::string& error, const std::function<bool()>& work) {
    error.clear();
    try {
        return work();
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    return false;
}

// The attachment that can stand in for the message body, or null. The type must match as a whole,
// so "text/plain; charset=utf-8" doesn't qualify. The pointer refers into the message and is good
// only while its attachments stay unchanged.
const TEmailAttachment* SingleTextAttachment(const TEmailMessage& message) {
    if (message.Attachments.size() != 1) return nullptr;
    const TEmailAttachment& only = message.Attachments.front();
    if (only.Data.empty()) return nullptr;
    if (!rtl::SameText(only.ContentType, "text/plain") && !rtl::SameText(only.ContentType, "text/html")) return nullptr;
    return &only;
}

// One message sent on its own thread. The callback runs on the main thread only while the
// sender has not been shut down; the check is made there, where Shutdown runs.
class TEmailSendThread : public rtl::TThread {
public:
    TEmailSendThread(TEmailSender& sender, TEmailSettings settings, TEmailMessage message,
                     TEmailSendCallback callback, std::shared_ptr<void> tag,
                     std::shared_ptr<std::atomic<bool>> detached)
        : sender_(sender),
          settings_(std::move(settings)),
          message_(std::move(message)),
          callback_(std::move(callback)),
          tag_(std::move(tag)),
          detached_(std::move(detached)) {}
    ~TEmailSendThread() override {
        // Execute uses the members below, so the thread must have ended before they are destroyed.
        // A thread that was never started has nothing to wait for.
        if (Started()) WaitFor();
    }

protected:
    void Execute() override {
        std::string error;
        const bool success = sender_.Send(settings_, std::move(message_), error);
        if (!callback_) return;
        try {
            Synchronize([&] {
                if (!detached_->load()) callback_(success, error, std::move(tag_));
            });
        } catch (const rtl::EThreadError&) {
            // The dispatcher is gone: the program is ending and nobody waits for the result.
        }
    }

private:
    TEmailSender& sender_;
    TEmailSettings settings_;
    TEmailMessage message_;
    TEmailSendCallback callback_;
    std::shared_ptr<void> tag_;
    // Shared with the sender and all its threads; Shutdown sets it.
    std::shared_ptr<std::atomic<bool>> detached_;
};

TEmailSender::TEmailSender() : LocalClock(LocalNow), detached_(std::make_shared<std::atomic<bool>>(false)) {}

TEmailSender::~TEmailSender() { Shutdown(); }

// Hour and count share one atomic word, the hour key in the upper 32 bits and the count in the
// lower, so both change in one step. A new hour starts again at 1. With a limit of 2 the third
// attempt counts 3 and is refused; refused attempts are counted too.
bool TEmailSender::CountAttempt() {
    const uint64_t hour = HourKey(LocalClock());
    uint64_t seen = hourCount_.load();
    for (;;) {
        const uint64_t before = (seen >> 32) == hour ? (seen & 0xffffffffu) : 0;
        // Stops at the largest 32-bit value, since a carry would run into the hour.
        const uint64_t count = std::min<uint64_t>(before + 1, 0xffffffffu);
        // On failure the exchange reloads seen, and the next round works out the count afresh; no
        // concurrent attempt is lost.
        if (hourCount_.compare_exchange_weak(seen, (hour << 32) | count))
            return count <= static_cast<uint64_t>(HourlyLimit);
    }
}

bool TEmailSender::Send(const TEmailSettings& settings, TEmailMessage message, std::string& error,
                        std::optional<crypto::tls::TWireloTlsCertificateVerdict>* refusedCertificate) {
    error.clear();
    if (refusedCertificate) refusedCertificate->reset();
    try {
        // A limit of 0 or less switches the counting off. The attempt is counted before anything
        // is sent, so a failed delivery uses up the allowance as well.
        if (HourlyLimit > 0 && !CountAttempt()) {
            error = rtl::Format(core::Translate("Too many emails sent per hour (%d max)"), HourlyLimit);
            return false;
        }
        if (message.FromName.empty()) message.FromName = SenderName;
        if (settings.AutoSmtp) {
            THttpEmailSender transport;
            transport.TotalTimeout = SendTimeout;
            return transport.Send(settings, message, error);
        }
        TSmtpEmailSender transport;
        transport.TotalTimeout = SendTimeout;
        const bool sent = transport.Send(settings, message, error);
        // Taken over whether or not the send succeeded, as the verdict matters most after a
        // failure. The relay path leaves it empty.
        if (refusedCertificate) *refusedCertificate = std::move(transport.RefusedCertificate);
        return sent;
    } catch (const std::exception& e) {
        error = e.what();
    }
    return false;
}

void TEmailSender::SendAsync(const TEmailSettings& settings, TEmailMessage message, TEmailSendCallback callback,
                             std::shared_ptr<void> tag) {
    // Finished threads are released here and in RunningThreads, so they don't pile up between
    // sends.
    ReapFinished();
    auto thread = std::make_unique<TEmailSendThread>(*this, settings, std::move(message), std::move(callback),
                                                     std::move(tag), detached_);
    thread->Start();
    const std::lock_guard<std::mutex> guard(threadsLock_);
    threads_.push_back(std::move(thread));
}

void TEmailSender::Shutdown() {
    // Set before the waiting starts, so that results still to be delivered skip their callback. It
    // is never cleared: a send started after Shutdown reports to nobody.
    detached_->store(true);
    std::vector<std::unique_ptr<TEmailSendThread>> threads;
    {
        const std::lock_guard<std::mutex> guard(threadsLock_);
        // The list is emptied under the lock but the threads are waited for outside it, so a long
        // send doesn't block other users of the list. A second call finds nothing to do.
        threads.swap(threads_);
    }
    threads.clear();  // each waits for its thread
}

size_t TEmailSender::RunningThreads() {
    ReapFinished();
    const std::lock_guard<std::mutex> guard(threadsLock_);
    return threads_.size();
}

void TEmailSender::ReapFinished() {
    // Declared outside the locked block, so the finished threads are destroyed after the lock is
    // released.
    std::vector<std::unique_ptr<TEmailSendThread>> finished;
    {
        const std::lock_guard<std::mutex> guard(threadsLock_);
        const auto done = std::stable_partition(threads_.begin(), threads_.end(),
                                                [](const auto& t) { return !t->Finished(); });
        std::move(done, threads_.end(), std::back_inserter(finished));
        threads_.erase(done, threads_.end());
    }
}

TEmailSender& GetEmailSender() {
    // Built on first use; its destructor runs Shutdown when the program exits.
    static TEmailSender sender;
    return sender;
}

}  // namespace quenvail::app
