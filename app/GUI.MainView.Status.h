#pragma once
// The main window's status line: one HTML line under the device list with the scan state as
// a chip (idle, stopping, or scanning with its progress), the known and unknown device
// counts, a notice, the time to the next scheduled scan and the network adapter. An adapter
// that is gone shows in red as a link that opens the settings; the line's hint then says why.
// A notice (a problem nobody needs to answer at once) stays in red until it is cleared; it
// is a "qvl:notices" link that opens it.
//
// The form rebuilds it every 500 ms while it is shown; a line whose parts did not change
// touches nothing, and one whose texts changed replaces only those parts in place.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/views/GUI.FormHtmlView.h"
#include "app/views/GUI.SharedStyle.h"
#include "platform/rtl/Rtl.DateTime.h"

namespace quenvail::app {

enum class TStatusSlot : uint8_t {
    ssState = 0, ssKnown = 1, ssUnknown = 2, ssNotice = 3, ssGrow = 4, ssNext = 5, ssAdapter = 6
};
inline constexpr size_t kStatusSlotCount = 7;
using TStatusSlots = std::array<std::string, kStatusSlotCount>;
// The parts' element ids: "state", "known", "unknown", "notice", "grow", "next", "adapter".
extern const TStatusSlots StatusSlotNames;

// The line's style sheet.
extern const char* const kStatusCss;

enum class TScanPhase : uint8_t { spIdle = 0, spScanning = 1, spStopping = 2 };

// What the line shows, as the form reads it from the list, the settings and the scan.
struct TStatusInput {
    int32_t Known = 0;
    int32_t Unknown = 0;
    std::string AdapterName;        // the chosen adapter; empty: none chosen
    bool AdapterAvailable = false;  // chosen and present
    TScanPhase Phase = TScanPhase::spIdle;
    int64_t Scanned = 0;            // addresses probed in this scan
    int64_t Queued = 0;             // addresses waiting
    int64_t Running = 0;            // workers probing
    bool Scheduled = false;         // a next scan is planned at NextScan
    rtl::TDateTime NextScan = 0;
    rtl::TDateTime Now = 0;
    std::string Notice;             // empty: the notice part is hidden
};

// Whole per cent of the scan done: scanned × 100 / max(1, scanned + queued + running).
[[nodiscard]] int32_t ScanProgress(int64_t scanned, int64_t queued, int64_t running);
// The minutes to the next scan, rounded up and at least 1, as "%dm" below an hour, else
// "%dh %dm", or "%dh" on a whole hour (translated).
[[nodiscard]] std::string NextScanText(rtl::TDateTime now, rtl::TDateTime next);
// The seven parts in slot order, the state part as its chip.
[[nodiscard]] std::vector<TStatusPart> BuildStatusParts(const TStatusInput& input);
class TMainDeviceList;
class TMainScanDriver;
struct TMainSettings;
// The input as the window reads it: the list's counts, the settings' adapter and schedule,
// the driver's state and progress (queued and running from the probing side), at now;
// whether the chosen adapter is there comes from the caller, who reads the adapters at a
// bounded rate.
[[nodiscard]] TStatusInput ReadStatusInput(TMainDeviceList& list, const TMainSettings& settings,
                                           const TMainScanDriver& driver, bool adapterAvailable, int64_t queued,
                                           int64_t running, rtl::TDateTime now);
// The line's hint: why the chosen adapter is not used; empty when it is, or none is chosen.
[[nodiscard]] std::string StatusHint(const TStatusInput& input);

class TMainStatusLine {
public:
    TMainStatusLine();
    ~TMainStatusLine();
    TMainStatusLine(const TMainStatusLine&) = delete;
    TMainStatusLine& operator=(const TMainStatusLine&) = delete;

    // The view (insert hvStatus().Control() into the form).
    TGlimmetHtmlView& hvStatus() { return *hvStatus_; }

    // The "qvl:settings" link was clicked: the form runs its Settings action.
    std::function<void()> OnSettingsClick;
    // The notice ("qvl:notices") was clicked: the form shows what it says.
    std::function<void()> OnNoticeClick;

    // Shows the parts of the input; parts equal to the ones shown are left alone.
    void UpdateStatus(const TStatusInput& input);
    // The hint last set.
    [[nodiscard]] const std::string& Hint() const { return hint_; }
    // hvStatus's OnAnchorClick: "qvl:settings" runs OnSettingsClick, "qvl:notices"
    // OnNoticeClick, any other is ignored.
    void hvStatusAnchorClick(const std::string& target);

private:
    std::unique_ptr<TGlimmetHtmlView> hvStatus_;
    std::string hint_;
};

}  // namespace quenvail::app
