// The settings dialog's page texts, checks and rewrites.

#include "app/views/GUI.Settings.h"

#include <array>
#include <charconv>
#include <exception>

#include "app/views/GUI.Common.h"
#include "app/views/GUI.SharedStyle.h"
#include "core/probe/Core.HtmlText.h"
#include "net/addr/Core.CustomRange.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::app {

using core::HtmlEscape;

// The "on" class is put on the current page's link by BuildSettingsNavHtml. It shares its
// background with the hover state, and the bold text tells the two apart.
const std::string_view SettingsNavCss =
    "body{margin:0}.nav a{display:flex;align-items:center;gap:10px;padding:7px 10px;border-radius:5px;"
    "color:inherit;text-decoration:none}.nav a svg{display:block;width:16px;height:16px;flex:none}"
    ".nav a:hover,.nav a.on{background:var(--chip)}.nav a.on{font-weight:600}";

// ShowPage appends this to the shared sheet. Coming last, these rules win over shared ones of
// equal weight, which is how the title loses its bottom margin here.
const std::string_view SettingsHeaderCss =
    ".head{gap:12px}.tile{width:32px;height:32px;flex:none;display:flex;align-items:center;"
    "justify-content:center;border-radius:8px;background:var(--plain-bg);border:1px solid var(--plain-bd)}"
    ".tile svg{display:block;width:18px;height:18px}.head .title{margin-bottom:0}";

namespace {

// Icon is a resource name; Title and Description are the English texts. They are translated when
// the HTML is built, which lets the table be a compile-time constant.
struct TPageText {
    const char* Icon;
    const char* Title;
    const char* Description;
};

// The index is the page number, in the order in which CreateControls adds the notebook pages.
constexpr std::array<TPageText, kSettingsPageCount> kPages{{
    {"PAGE_GENERAL_SVG", "General", "The network adapter, start-up and how long data is kept"},
    {"PAGE_SCANNING_SVG", "Scanning", "How often and how widely the network is scanned"},
    {"PAGE_NOTIFY_SVG", "Notifications", "A sound or a command when an unknown device is detected"},
    {"PAGE_EMAIL_SVG", "Email", "An email when an unknown device is detected"},
    {"PAGE_WHITELIST_SVG", "Whitelisting", "Devices treated as known without marking each one"},
}};

// A number outside the table gives the first page, so the bounds check of at() cannot throw.
const TPageText& PageText(int32_t page) {
    return kPages.at(static_cast<size_t>(page >= 0 && page < kSettingsPageCount ? page : 0));
}

}  // namespace

// The links carry the page number, "page:3" for the email page, and PageFromLink reads it back
// after a click. Translated titles are escaped; the icon is SVG markup and goes in as it is.
std::string BuildSettingsNavHtml(int32_t current) {
    std::string html = "<div class=\"nav\">";
    for (int32_t i = 0; i < kSettingsPageCount; ++i) {
        html += "<a href=\"page:" + std::to_string(i) + "\"";
        if (i == current) html += " class=\"on\"";
        html += ">" + CachedResourceText(PageText(i).Icon) + "<span>" + HtmlEscape(TranslateText(PageText(i).Title)) +
                "</span></a>";
    }
    return html + "</div>";
}

std::string BuildSettingsHeaderHtml(int32_t page) {
    const TPageText& text = PageText(page);
    return "<div class=\"head\"><div class=\"tile\">" + CachedResourceText(text.Icon) +
           "</div><div><div class=\"title\">" + HtmlEscape(TranslateText(text.Title)) + "</div><div class=\"dim\">" +
           HtmlEscape(TranslateText(text.Description)) + "</div></div></div>";
}

// Accepts exactly "page:" and the number of an existing page. "page:3" gives 3; "page:", "page:3x"
// and "page:9" give -1, which the caller takes as a link to ignore.
int32_t PageFromLink(std::string_view url) {
    constexpr std::string_view prefix = "page:";
    if (!url.starts_with(prefix)) return -1;
    const std::string_view digits = url.substr(prefix.size());
    int32_t page = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), page);
    // Reading must succeed and use up the whole text. Without the second test "3x" would pass as
    // 3.
    if (error != std::errc() || end != digits.data() + digits.size()) return -1;
    return page >= 0 && page < kSettingsPageCount ? page : -1;
}

int32_t PageForKey(int32_t current, guint key, GdkModifierType shift) {
    // Keeps only Ctrl, Shift and Alt, so Caps Lock or Num Lock does not get in the way. Alt is
    // kept in order to be refused: Ctrl+Alt+Tab matches none of the cases.
    const auto mods = static_cast<unsigned>(shift) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
    int32_t step = 0;
    if (mods == GDK_CONTROL_MASK && (key == GDK_KEY_Tab || key == GDK_KEY_Page_Down))
        step = 1;
    else if (mods == GDK_CONTROL_MASK && key == GDK_KEY_Page_Up)
        step = -1;
    // With Shift the toolkit reports Tab as ISO_Left_Tab.
    else if (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && (key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab))
        step = -1;
    if (step == 0) return -1;
    // The page count is added so that the remainder is not negative. With five pages, going back
    // from page 0 gives (0 - 1 + 5) % 5 = 4, and going on from page 4 gives (4 + 1 + 5) % 5 = 0.
    return (current + step + kSettingsPageCount) % kSettingsPageCount;
}

// An adapter counts only with at least one non-zero address and one non-zero mask; empty lists
// fail as well, which AdapterLine relies on.
bool IsListedAdapter(const net::TIfItem& item) {
    auto nonZero = [](const std::vector<uint32_t>& values) {
        for (const uint32_t value : values)
            if (value != 0) return true;
        return false;
    };
    return nonZero(item.IPv4Addrs) && nonZero(item.IPv4Masks);
}

// Needs an address and a mask, since at(0) throws on an empty list. Adapters that passed
// IsListedAdapter have both.
std::string AdapterLine(const net::TIfItem& item) {
    return item.GetDisplayName() + " (" + net::IPv4ToStr(item.IPv4Addrs.at(0)) + " / " +
           net::IPv4ToStr(item.IPv4Masks.at(0)) + ")";
}

// The pointers refer into the caller's list and are valid only as long as it is. The order is
// kept, and a null list gives an empty result.
std::vector<const net::TIfItem*> ListedAdapters(const net::TIfList* adapters) {
    std::vector<const net::TIfItem*> listed;
    if (adapters == nullptr) return listed;
    for (const auto& item : *adapters)
        if (IsListedAdapter(*item)) listed.push_back(item.get());
    return listed;
}

// With a name, picks the adapter whose display name equals it, ignoring case; without one, an
// adapter whose first gateway is set. The loop does not stop at a hit, so the last match counts:
// with gateways on rows 0 and 2, row 2 is chosen.
int32_t PreselectedAdapter(const std::vector<const net::TIfItem*>& listed, std::string_view name) {
    int32_t chosen = -1;
    for (size_t i = 0; i < listed.size(); ++i) {
        const net::TIfItem& item = *listed[i];
        const bool match = name.empty()
                               ? !item.Gateways.empty() && !net::IsUnspecifiedAddr(item.Gateways.front())
                               : rtl::SameText(item.GetDisplayName(), name);
        if (match) chosen = static_cast<int32_t>(i);
    }
    return chosen;
}

// Replaces whatever follows the first colon with the usual port of the connection type, or adds
// it: "mail.example.org" with type 2 becomes "mail.example.org:465". A type outside 0 to 2, such
// as -1 for nothing chosen, counts as 0 and gives port 25.
std::string ServerWithPort(std::string_view server, int32_t connectionType) {
    static constexpr std::array<std::string_view, 3> ports{"25", "587", "465"};
    const size_t type = connectionType >= 0 && connectionType < 3 ? static_cast<size_t>(connectionType) : 0;
    const std::string_view port = ports.at(type);
    const size_t colon = server.find(':');
    // When there is no colon, find returns npos and substr keeps the whole text.
    return std::string(server.substr(0, colon)) + ":" + std::string(port);
}

// A light test for the button only: an "@" somewhere in the recipients is enough, and the sending
// itself shows whether the address works.
bool CanTestEmail(bool enableEmail, bool autoSmtp, std::string_view server, std::string_view recipients) {
    return enableEmail && (!server.empty() || autoSmtp) && recipients.find('@') != std::string_view::npos;
}

// Reports the first problem only, in the order adapter, email, ranges, with the page and field to
// show. Texts are returned in English for the caller to translate; Argument fills the %s where
// there is one.
TSettingsCheck CheckSettingsInput(const TSettingsInput& input) {
    if (input.AdapterName.empty() && input.AdapterIndex < 0)
        return {TSettingsField::IfList, static_cast<int32_t>(TSettingsPage::General),
                "You must select a network adapter", {}};
    // One message serves both gaps, so the field tells them apart. If recipients and server are
    // both missing, the recipients come first. Automatic settings need no server.
    if (input.EnableEmail && (input.Recipients.empty() || (input.MailServer.empty() && !input.AutoSmtp)))
        return {input.Recipients.empty() ? TSettingsField::Recipients : TSettingsField::MailServer,
                static_cast<int32_t>(TSettingsPage::Email), "Please enter your SMTP server and a recipient", {}};
    // An empty text is valid and means no custom ranges. Otherwise the bad part is tested first,
    // so that the message can name it, then an empty result, then the total size.
    if (!input.CustomRange.empty()) {
        // The window reads the text the same way: a part that is not a range would leave it
        // scanning less than the user wrote.
        const TRangeReading reading = ReadRangeText(input.CustomRange);
        const net::TCustomRange& ranges = reading.Ranges;
        if (!reading.BadPart.empty())
            return {TSettingsField::CustomRange, static_cast<int32_t>(TSettingsPage::Scanning),
                    "%s is not a valid range", reading.BadPart};
        if (ranges.empty())
            return {TSettingsField::CustomRange, static_cast<int32_t>(TSettingsPage::Scanning),
                    "No valid custom IP address ranges were found", {}};
        if (ranges.TotalCount() > kMaxCustomRangeAddresses)
            return {TSettingsField::CustomRange, static_cast<int32_t>(TSettingsPage::Scanning),
                    "The IP address range is too large", {}};
    }
    // The default result stands for no error; btOKClick recognises it by the field being None.
    return {};
}

}  // namespace quenvail::app
