/*
 * Opens the database on a second thread while the calling thread waits, and shows a notice window
 * with a modal loop if that takes longer than the quiet time. The outcome travels through a
 * promise: the opener stores success or an exception, and the caller polls the future and finally
 * takes the outcome with get. An empty queued call wakes the loop.
 */
#include "app/GUI.DatabaseWait.h"

#include <exception>
#include <future>
#include <memory>
#include <thread>

#include "core/catalog/Core.Database.h"
#include "core/i18n/Core.Lang.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.Placement.h"

namespace quenvail::app {

namespace {

constexpr int kMargin = 16;
constexpr int kWidth = 460;
constexpr int kHeight = 110;

// The small window shown while the open waits.
class TfmDatabaseWait final : public widgets::TForm {
public:
    explicit TfmDatabaseWait(const std::string& text) {
        SetCaption("Quenvail");
        SetBorderStyle(widgets::TFormBorderStyle::bsDialog);
        SetPosition(widgets::TPosition::poScreenCenter);
        SetSize(kWidth, kHeight);
        widgets::TLabel& label = Client().Add<widgets::TLabel>(text);
        label.Name = "lbWaiting";
        label.SetWordWrap(true);
        widgets::SetMargins(label, kMargin, kMargin, kMargin, kMargin);
        // Closing it cannot stop the open: the box stays until the open has ended.
        OnCloseQuery = [](widgets::TForm&, bool& canClose) { canClose = false; };
    }
};

}  // namespace

std::string WaitingText(const std::string& fileName) {
    return rtl::Format(core::Translate("Waiting for the database %s: another program is using it"), fileName);
}

core::TDatabase& OpenDatabaseShowingWait(std::chrono::milliseconds quiet) {
    std::promise<void> opened;
    std::future<void> done = opened.get_future();
    // The loop below sleeps until an event: the opener's end is one.
    const void* const wakeTag = &done;
    std::thread opener([&opened, wakeTag] {
        try {
            core::GetDatabase();
            opened.set_value();
        } catch (...) {
            // An exception leaving the thread's function would end the program, so the promise
            // carries it over to the caller.
            opened.set_exception(std::current_exception());
        }
        // Queued after the promise is set, so the loop finds done ready when it wakes; the other
        // way round it could go back to sleep.
        rtl::MainDispatcher().Queue([] {}, wakeTag);
    });
    if (done.wait_for(quiet) != std::future_status::ready) {
        TfmDatabaseWait window(WaitingText(core::TDatabase::DefaultFileName()));
        window.Show();
        widgets::Application().RunModalLoop(
            [&done] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        window.Hide();
    }
    // The thread uses the promise on this stack, so it must have ended before this function
    // returns.
    opener.join();
    // After the join no more wake calls can come. This drops one that no loop has taken, as after
    // a quick open.
    rtl::MainDispatcher().RemoveQueued(wakeTag);
    done.get();  // raises what the open raised
    return core::GetDatabase();
}

}  // namespace quenvail::app
