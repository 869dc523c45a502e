/*
 * Builds the text of the About box as HTML and shows it in a dialog that fits itself to the
 * result. ReadAboutStats takes the figures from the database, and BuildAboutBody turns them, a
 * given time and a language into the page without needing a dialog. TfmAbout puts that page into
 * its HTML view and measures it afterwards. The page's links carry only internal names, which the
 * click handler maps to the addresses passed to the constructor.
 */
#include "app/views/GUI.About.h"

#include <algorithm>

#include <cmath>
#include <utility>

#include "app/update/General.OnlineUpdate.h"
#include "core/catalog/Core.Database.h"
#include "core/i18n/Core.Lang.h"
#include "core/probe/Core.HtmlText.h"
#include "app/views/GUI.Common.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/widgets/Widgets.Placement.h"
#include "app/GUI.ProductName.h"

namespace quenvail::app {

namespace {

constexpr const char* kNotice = "A watch on the devices of your local network";

// Accepts null and then returns the empty dictionary. That one is static, so the reference stays
// valid after the call.
const core::TLanguage& Dictionary(const core::TLanguage* lang) {
    static const core::TLanguage english;   // no tables: every text stays English
    return lang ? *lang : english;
}

}  // namespace

TAboutStats ReadAboutStats(core::TDatabase& database) {
    return {database.GetDeviceCount(), database.GetFirstActivityDay(), database.GetLastSeen()};
}

// The leading space lets the tag follow the version directly, as in "1.0 [x86_64]". On any other
// processor the build stops.
std::string ProcessorTag() {
#if defined(__aarch64__)
    return " [aarch64]";
#elif defined(__x86_64__)
    return " [x86_64]";
#else
#error "the About box names the processor the program is built for"
#endif
}

// Texts are translated and filled in first and escaped last, so characters such as < in a
// translation can't become markup.
std::string BuildAboutBody(const TAboutStats& stats, rtl::TDateTime now, const core::TLanguage* lang) {
    const core::TLanguage& dict = Dictionary(lang);
    std::string body = "<div class=\"head\"><img src=\"@ICON_COLOR_SVG\" alt=\"\"><div><div class=\"name\">";
    body += core::HtmlEscape(kProductName);
    body += "</div><div class=\"dim\">";
    body += core::HtmlEscape(rtl::Format(dict.Translate("Version %s"), GetProductVersion() + ProcessorTag()));
    body += "</div><div class=\"dim\">";
    body += core::HtmlEscape(dict.Translate(kNotice));
    // Both links always: one whose address is not set says so when clicked.
    body += "</div><div class=\"links\"><a href=\"qvl:website\">" + core::HtmlEscape(dict.Translate("Website")) +
            "</a><a href=\"qvl:contact\">" + core::HtmlEscape(dict.Translate("Contact us")) + "</a></div></div></div>";

    body += "<div class=\"note plain\"><b>" + core::HtmlEscape(dict.Translate("Since installation Quenvail has:")) +
            "</b>";
    body += StatHtml("STATS_DEVICES_SVG",
                     core::TextToHtml(dict.FormatPlural("Tracked %d device", "Tracked %d devices", stats.DeviceCount)));
    // Without a first day the line is left out.
    if (stats.FirstActivityDay > 0) {
        // Both sides are cut to whole days first, so this counts dates: from 45999.9 to 46000.1 is
        // 1 day, though less than five hours passed. A first day in the future gives a negative
        // number and reads as today.
        const auto days = static_cast<int64_t>(std::floor(now) - std::floor(stats.FirstActivityDay));
        const std::string text =
            days < 1 ? dict.Translate("Started watching your network today")
                     : dict.FormatPlural("Watched your network for %d day", "Watched your network for %d days", days);
        body += StatHtml("STATS_WATCHED_SVG", core::TextToHtml(text));
    }
    if (stats.LastSeen > 0) {
        // Whole minutes, counted from milliseconds so that an hour stored as a fraction of a
        // day is not a minute short.
        const auto minutes = static_cast<int64_t>(std::floor(std::round((now - stats.LastSeen) * 86400000.0) / 60000.0));
        std::string text;
        // Divisions drop the remainder: 59 seconds is 0 minutes and reads "just now", 90 minutes
        // is 1 hour, 1439 is 23 hours and 1500 is 1 day. A time ahead of now is negative and also
        // reads "just now".
        if (minutes < 1)
            text = dict.Translate("Last scan: just now");
        else if (minutes < 60)
            text = dict.FormatPlural("Last scan: %d minute ago", "Last scan: %d minutes ago", minutes);
        else if (minutes < 1440)
            text = dict.FormatPlural("Last scan: %d hour ago", "Last scan: %d hours ago", minutes / 60);
        else
            text = dict.FormatPlural("Last scan: %d day ago", "Last scan: %d days ago", minutes / 1440);
        body += StatHtml("STATUS_CLOCK_SVG", core::TextToHtml(text));
    }
    body += "</div>";
    return body;
}

TfmAbout::TfmAbout(widgets::TComponent* owner, const TAboutStats& stats, TAboutLinks links, rtl::TDateTime now)
    : TfmBaseDialog(owner), links_(std::move(links)) {
    const core::TLanguage& dict = Dictionary(core::Lang);
    SetCaption(rtl::Format(dict.Translate("About %s"), kProductName));
    SetSize(625, 375);
    SetBorderWidth(20);
    hvAbout_ = std::make_unique<TGlimmetHtmlView>();
    hvAbout_->Control().Name = "hvAbout";
    hvAbout_->SetWidth(575);
    hvAbout_->SetHeight(275);
    Client().Insert(hvAbout_->Control());
    hvAbout_->SetOnAnchorClick(
        [this](html::TGlimmetControlBase*, html::TGlimmetElement*, const std::string& url) { hvAboutAnchorClick(url); });
    btOk_ = &Client().Add<widgets::TButton>(dict.Translate("OK"), widgets::mrOk);
    // Default and cancel together let both Enter and Escape close the box through its only button.
    btOk_->SetDefault(true);
    btOk_->SetCancel(true);
    widgets::SetMinSize(*btOk_, 110, -1);
    widgets::SetMargins(*btOk_, 0, 20, 0, 0);
    widgets::AlignToEnd(*btOk_);
    // Has to come before the measuring below, which would otherwise fit the box to an empty view.
    hvAbout_->ShowBody(BuildAboutBody(stats, now, core::Lang), GetSharedCss());
    // The box sizes itself to its content (the view fitted to the page, OK 20 below it), no
    // narrower than designed: no blank band under OK.
    const int designedWidth = Width();
    SetSize(designedWidth, 1);  // measured without the designed height's request
    const widgets::TPoint natural = widgets::PreferredFormSize(*this);
    SetSize(std::max(designedWidth, natural.X), natural.Y);
}

TfmAbout::~TfmAbout() = default;

void TfmAbout::hvAboutAnchorClick(const std::string& link) {
    // Looks for the names that BuildAboutBody writes into its links. A link with neither gives
    // null and the click does nothing.
    const std::string* page = link.find("qvl:website") != std::string::npos   ? &links_.Website
                              : link.find("qvl:contact") != std::string::npos ? &links_.Support
                                                                              : nullptr;
    if (page == nullptr) return;
    if (page->empty())
        ShowInfo(Dictionary(core::Lang).Translate("The address of this page is not configured"));
    else
        OpenWithDesktop(*page);
}

}  // namespace quenvail::app
