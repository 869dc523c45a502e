/*
 * Turns the state of the list, the settings and the scan into the HTML parts of the status line.
 * ReadStatusInput gathers the values into a TStatusInput, BuildStatusParts makes the parts from it
 * in the order of TStatusSlot, and TMainStatusLine hands them to its view and sets the hint.
 * Clicks come back from the view as qvl: targets and go to the callbacks its owner has set.
 */
#include "app/GUI.MainView.Status.h"

#include <algorithm>
#include <cmath>

#include "app/GUI.MainView.List.h"
#include "app/GUI.MainView.Scan.h"
#include "app/views/GUI.Common.h"
#include "core/probe/Core.HtmlText.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::app {

// The order has to follow TStatusSlot, because BuildStatusParts pairs names, classes and texts by
// index.
const TStatusSlots StatusSlotNames = {"state", "known", "unknown", "notice", "grow", "next", "adapter"};

// Rule order matters: hide comes last because it has the same specificity as item, whose
// display:flex would otherwise win and keep a hidden part visible. The grow part takes the free
// width and so pushes the next scan and the adapter to the right end.
const char* const kStatusCss =
    "body{margin:0}.line{display:flex;align-items:center;gap:16px;padding:8px 16px 11px;white-space:nowrap;"
    "overflow:hidden}.item,.chip{display:flex;flex:none;align-items:center;gap:6px}.end{flex:0 1 auto;min-width:0;"
    "overflow:hidden}.chip{gap:5px;padding:2px 10px;border-radius:10px;background:var(--chip)}svg{display:block;"
    "flex:none;width:16px;height:16px}.dot svg{width:10px;height:10px}.chip svg{width:14px;height:14px}.scan{"
    "background:var(--fill-info);color:#ffffff}.stop{background:var(--fill-bad);color:#ffffff}.grow{flex:1}.bad{"
    "color:var(--red)}.note{flex:0 1 auto;min-width:0;overflow:hidden;text-overflow:ellipsis}a{color:inherit}"
    ".hide{display:none}";

namespace {

constexpr int64_t kMillisecondsPerDay = 86400000;
constexpr int64_t kMillisecondsPerMinute = 60000;

// The texts and classes of the seven slots, before they become parts.
struct TSlotTexts {
    TStatusSlots Html;
    TStatusSlots Classes;
    TStatusSlots Icons;
};

std::string NextText(const TStatusInput& input) {
    // The opposite of showNext in SlotTexts, which decides whether the part is hidden; change both
    // together.
    if (!input.AdapterAvailable || input.Phase != TScanPhase::spIdle) return {};
    if (!input.Scheduled) return core::HtmlEscape(TranslateText("Not scheduled"));
    return core::FormatHtml(TranslateText("Next scan in %s"), NextScanText(input.Now, input.NextScan));
}

std::string AdapterText(const TStatusInput& input) {
    std::string text = core::HtmlEscape(input.AdapterName.empty() ? TranslateText("No network adapter selected")
                                                                  : input.AdapterName);
    // The name is escaped before the link is put round it, so markup characters in an adapter's
    // name show as text while the link stays a link.
    if (!input.AdapterAvailable) text = "<a href=\"qvl:settings\">" + text + "</a>";
    return text;
}

TSlotTexts SlotTexts(const TStatusInput& input) {
    TSlotTexts slots;
    const auto at = [](TStatusSlot slot) { return static_cast<size_t>(slot); };
    slots.Html[at(TStatusSlot::ssKnown)] = core::FormatHtml(TranslateText("Known devices") + ": %d", input.Known);
    slots.Html[at(TStatusSlot::ssUnknown)] =
        core::FormatHtml(TranslateText("Unknown devices") + ": %d", input.Unknown);
    slots.Html[at(TStatusSlot::ssNotice)] = core::HtmlEscape(input.Notice);
    slots.Html[at(TStatusSlot::ssNext)] = NextText(input);
    slots.Html[at(TStatusSlot::ssAdapter)] = AdapterText(input);

    const bool showNext = input.AdapterAvailable && input.Phase == TScanPhase::spIdle;
    slots.Classes[at(TStatusSlot::ssKnown)] = "item dot";
    slots.Classes[at(TStatusSlot::ssUnknown)] = "item dot";
    slots.Classes[at(TStatusSlot::ssNotice)] = input.Notice.empty() ? "item hide" : "item note bad";
    slots.Classes[at(TStatusSlot::ssGrow)] = "grow";
    slots.Classes[at(TStatusSlot::ssNext)] = showNext ? "item" : "item hide";
    slots.Classes[at(TStatusSlot::ssAdapter)] = input.AdapterAvailable ? "item end" : "item end bad";

    slots.Icons[at(TStatusSlot::ssKnown)] = "STATUS_KNOWN_SVG";
    slots.Icons[at(TStatusSlot::ssUnknown)] = "STATUS_UNKNOWN_SVG";
    slots.Icons[at(TStatusSlot::ssNext)] = "STATUS_CLOCK_SVG";
    slots.Icons[at(TStatusSlot::ssAdapter)] = input.AdapterAvailable ? "STATUS_ADAPTER_SVG" : "STATUS_NO_ADAPTER_SVG";
    return slots;
}

void MakeStateChip(TStatusPart& part, const TStatusInput& input) {
    switch (input.Phase) {
        case TScanPhase::spIdle: MakeChipPart(part, "", "", TranslateText("Idle")); break;
        case TScanPhase::spStopping:
            MakeChipPart(part, "stop", "STATUS_STOP_SVG", TranslateText("Stopping scan..."));
            break;
        case TScanPhase::spScanning:
            MakeChipPart(part, "scan", "STATUS_SCAN_SVG",
                         rtl::Format("%s: %d%%", TranslateText("Scanning the network"),
                                     ScanProgress(input.Scanned, input.Queued, input.Running)));
            break;
    }
    part.KeepsHeight = true;
}

}  // namespace

int32_t ScanProgress(int64_t scanned, int64_t queued, int64_t running) {
    // The floor of 1 avoids a division by zero when nothing is counted yet, and the result is then
    // 0. With 50 scanned, 130 queued and 20 running it is 5000 / 200 = 25. The division truncates,
    // so 100 appears only when nothing is queued or running.
    const int64_t total = std::max<int64_t>(1, scanned + queued + running);
    return static_cast<int32_t>(scanned * 100 / total);
}

std::string NextScanText(rtl::TDateTime now, rtl::TDateTime next) {
    // Whole milliseconds first, so that an exact number of minutes stays exact.
    const double days = next - now;
    // Stays 1 when the next scan is due now, already past, or the difference is not a finite
    // number.
    int64_t minutes = 1;
    if (std::isfinite(days) && days > 0) {
        // The cap of 1e9 days gives 8.64e16 milliseconds, which fits in int64_t; an unbounded
        // difference could go beyond its range.
        const auto milliseconds = static_cast<int64_t>(std::llround(std::min(days, 1e9) * kMillisecondsPerDay));
        // Adding one millisecond less than a minute rounds up: 60000 gives 1 and 60001 gives 2.
        minutes = std::max<int64_t>(1, (milliseconds + kMillisecondsPerMinute - 1) / kMillisecondsPerMinute);
    }
    if (minutes < 60) return rtl::Format(TranslateText("%dm"), minutes);
    // 90 minutes read as 1h 30m; 120 leave no remainder and fall through to 2h.
    if (minutes % 60 != 0) return rtl::Format(TranslateText("%dh %dm"), minutes / 60, minutes % 60);
    return rtl::Format(TranslateText("%dh"), minutes / 60);
}

std::vector<TStatusPart> BuildStatusParts(const TStatusInput& input) {
    const TSlotTexts slots = SlotTexts(input);
    std::vector<TStatusPart> parts(kStatusSlotCount);
    for (size_t slot = 0; slot < kStatusSlotCount; ++slot) {
        TStatusPart& part = parts[slot];
        part.Id = StatusSlotNames[slot];
        part.CssClass = slots.Classes[slot];
        part.Html = CachedResourceText(slots.Icons[slot]) + slots.Html[slot];
        part.KeepsHeight = true;
    }
    // Comes after the loop, which writes to every part and would overwrite the chip's class and
    // text.
    MakeStateChip(parts[static_cast<size_t>(TStatusSlot::ssState)], input);
    if (!input.Notice.empty()) parts[static_cast<size_t>(TStatusSlot::ssNotice)].Href = "qvl:notices";
    return parts;
}

TStatusInput ReadStatusInput(TMainDeviceList& list, const TMainSettings& settings, const TMainScanDriver& driver,
                             bool adapterAvailable, int64_t queued, int64_t running, rtl::TDateTime now) {
    // Notice is not filled here and stays empty, which hides its part unless the caller sets it.
    TStatusInput input;
    list.CountKnownUnknown(input.Known, input.Unknown);
    input.AdapterName = settings.GenIfName;
    // The caller's flag does not count without a chosen name, so the line then offers the settings
    // link.
    input.AdapterAvailable = !settings.GenIfName.empty() && adapterAvailable;
    // Stopping matters only while a scan runs; a driver that is not scanning counts as idle
    // whatever Stopping says.
    input.Phase = !driver.IsScanning() ? TScanPhase::spIdle
                  : driver.Stopping()  ? TScanPhase::spStopping
                                       : TScanPhase::spScanning;
    input.Scanned = driver.ScannedCount();
    input.Queued = queued;
    input.Running = running;
    input.Scheduled = driver.IsScheduled();
    input.NextScan = settings.GenNextRescan;
    input.Now = now;
    return input;
}

std::string StatusHint(const TStatusInput& input) {
    if (input.AdapterAvailable || input.AdapterName.empty()) return {};
    return rtl::Format(TranslateText("The selected network adapter is unavailable: %s"), input.AdapterName);
}

TMainStatusLine::TMainStatusLine() : hvStatus_(std::make_unique<TGlimmetHtmlView>()) {
    hvStatus_->Control().Name = "hvStatus";
    // A screen reader reads the line as a status bar whose name is the text it shows, kept up
    // with every change of a part.
    hvStatus_->Drawn().SetAccessibleRole(widgets::TDrawnRole::StatusBar);
    hvStatus_->TextAsName = true;
    // The handler captures this, so the object has to stay at one address; its copy operations are
    // deleted.
    hvStatus_->SetOnAnchorClick([this](html::TGlimmetControlBase*, html::TGlimmetElement*, const std::string& url) {
        hvStatusAnchorClick(url);
    });
}

TMainStatusLine::~TMainStatusLine() = default;

void TMainStatusLine::UpdateStatus(const TStatusInput& input) {
    hvStatus_->ShowStatusParts(kStatusCss, BuildStatusParts(input));
    std::string hint = StatusHint(input);
    // SetHint runs only on a change. The stored hint starts empty, so a line that never had a hint
    // sets none.
    if (hint != hint_) {
        hint_ = std::move(hint);
        hvStatus_->Control().SetHint(hint_);
    }
}

void TMainStatusLine::hvStatusAnchorClick(const std::string& target) {
    // Either callback may be unset; the click then does nothing.
    if (target == "qvl:settings" && OnSettingsClick) OnSettingsClick();
    if (target == "qvl:notices" && OnNoticeClick) OnNoticeClick();
}

}  // namespace quenvail::app
