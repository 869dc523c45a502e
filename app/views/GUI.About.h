#pragma once
// The About box: the product, its version and processor, links to the maker's pages, and
// how long the program has watched the network, from the database. The whole content is
// one HTML page in the application's HTML view; the box is shown modally and freed by the
// main window's About action.

#include <cstdint>
#include <memory>
#include <string>

#include "app/views/GUI.BaseDialog.h"
#include "app/views/GUI.FormHtmlView.h"
#include "platform/rtl/Rtl.DateTime.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"

namespace quenvail::core {
class TDatabase;
class TLanguage;
}  // namespace quenvail::core

namespace quenvail::app {

// What the page tells of the database; zero values are left out (the device count always
// shows).
struct TAboutStats {
    int32_t DeviceCount = 0;
    rtl::TDateTime FirstActivityDay = 0;   // the earliest day of activity
    rtl::TDateTime LastSeen = 0;           // the latest sighting of any device
};
[[nodiscard]] TAboutStats ReadAboutStats(core::TDatabase& database);

// The maker's pages; a link whose address is empty says, when clicked, that it is not
// configured.
struct TAboutLinks {
    std::string Website;
    std::string Support;
};

// " [x86_64]" or " [aarch64]": the processor the program was built for.
[[nodiscard]] std::string ProcessorTag();

// The page's body in the dictionary's language (null: English) at the local time now.
[[nodiscard]] std::string BuildAboutBody(const TAboutStats& stats, rtl::TDateTime now, const core::TLanguage* lang);

class TfmAbout : public TfmBaseDialog {
public:
    // Builds the page once, from these statistics at this time, in the program's language.
    TfmAbout(widgets::TComponent* owner, const TAboutStats& stats, TAboutLinks links, rtl::TDateTime now);
    ~TfmAbout() override;

    TGlimmetHtmlView& hvAbout() { return *hvAbout_; }
    widgets::TButton& btOk() { return *btOk_; }

    // "qvl:website" and "qvl:contact" open the maker's pages (or say that the page's address
    // is not configured); other links do nothing.
    void hvAboutAnchorClick(const std::string& link);

private:
    TAboutLinks links_;
    std::unique_ptr<TGlimmetHtmlView> hvAbout_;
    widgets::TButton* btOk_ = nullptr;
};

}  // namespace quenvail::app
