#pragma once
// The activity window: when one device was on the network over the last eight weeks. A heat
// map with one cell per day (its colour says in how many distinct hours the device was seen
// that day), the hours and addresses of the chosen day, and the device's head card. It reads
// ACTIVITY once when shown and again for each chosen day; it frees itself when closed
// and is freed with the window that owns it when that goes first.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/GUI.CommonTree.h"
#include "app/views/GUI.BaseDialog.h"
#include "app/views/GUI.FormHtmlView.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/controls/Glimmet.PaintBox.h"
#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.DateTime.h"
#include "platform/widgets/Widgets.Controls.Containers.h"

namespace quenvail::core {
class TDatabase;
}
namespace quenvail::tree {
class TDrawnTreeHost;
class TStringTreeTable;
}

namespace quenvail::app {

// ---- The heat map's geometry, in drawing units.
inline constexpr float kHeatGridTop = 39;
inline constexpr float kHeatCellGap = 2;
inline constexpr int32_t kHeatWeeks = 8;
inline constexpr int32_t kHeatDays = 7;

// The level 0 to 4 of a day with that many detections (distinct hours).
[[nodiscard]] int32_t HeatLevel(int32_t detections);
// The level's colour (0xRRGGBB) in the light or the dark look.
[[nodiscard]] uint32_t HeatRgb(int32_t level, bool dark);
// 1 Monday .. 7 Sunday.
[[nodiscard]] int32_t IsoDayOfWeek(rtl::TDateTime day);
// The Monday seven weeks before the Monday of today's week: the first day of the map.
[[nodiscard]] rtl::TDateTime ActivityStartDate(rtl::TDateTime today);
// The head's title and subtitle: the MAC text and the vendor without a name; the name and
// the MAC text without a vendor; else the name, and the vendor and MAC text joined by " · ".
[[nodiscard]] std::pair<std::string, std::string> ActivityHeadTitles(const std::string& macText,
                                                                     const std::string& vendor,
                                                                     const std::string& deviceName);
// The hour's time of day in the user's short time format.
[[nodiscard]] std::string ActivityHourText(int32_t hour);

// Where the window reads from and which day is today; the program leaves both unset (the
// program's database, the computer's date).
struct TActivitySource {
    core::TDatabase* Database = nullptr;
    rtl::TDateTime Today = 0;
};

// The hour list: the application's string tree with the dark background in the dark look.
class TActivityList : public TRamulStringTree {
public:
    using TRamulStringTree::TRamulStringTree;
    bool DarkBackground = false;
    tree::TColumnColor BackgroundColor() const override;
};

class TfmActivity : public TfmBaseDialog {
public:
    // classIndex: 0 to 8, or -1 for none.
    TfmActivity(widgets::TComponent* owner, const net::THWAddr& mac, const std::string& macText,
                const std::string& vendor, const std::string& deviceName, int32_t classIndex, bool known,
                TActivitySource source = {});
    ~TfmActivity() override;

    // ---- Controls, in the form's order.
    std::unique_ptr<TGlimmetHtmlView> hvCard;
    widgets::TLabel* lbHoverInfo = nullptr;
    std::unique_ptr<html::TGlimmetPaintBox> pbHeatMap;
    widgets::TPanel* pnInfo = nullptr;
    std::unique_ptr<TActivityList> stReport;

    // ---- State.
    net::THWAddr MAC;
    std::string HeadHtml;
    // The chosen day's rows in the order read: the hour and the address first seen in it.
    std::vector<std::pair<int32_t, std::string>> Hours;
    // The days with detections, "yyyy-mm-dd", in date order, with their count.
    std::vector<std::pair<std::string, int32_t>> DayCounts;
    rtl::TDateTime SelectedDay = 0;
    rtl::TDateTime StartDate = 0;
    std::array<std::string, 7> DayNames;
    std::array<std::string, 12> MonthNames;
    std::array<std::string, 12> DayFormats;
    float CellSize = 0;
    float GridLeft = 0;

    rtl::TDateTime Today() const { return today_; }
    // The detections of that day (0 without a row).
    [[nodiscard]] int32_t DayCount(rtl::TDateTime day) const;
    // The day under a point in drawing units: false outside the grid, on a future day and
    // while no cell fits.
    [[nodiscard]] bool DayAt(float x, float y, rtl::TDateTime& day) const;
    // "5 January 2025, Detections: 3" in the interface language.
    [[nodiscard]] std::string HoverText(rtl::TDateTime day) const;
    // The hour list's cell text; empty outside the list.
    [[nodiscard]] std::string ReportText(size_t row, int32_t column) const;

    // ---- Event handlers of the form.
    void FormCreate();
    void FormShow();
    void FormClose(widgets::TCloseAction& action);
    void pbHeatMapPaint(html::TGlimmetDrawingCanvas& canvas);
    void pbHeatMapMouseDown(widgets::TMouseButton button, int x, int y);
    void pbHeatMapMouseMove(int x, int y);

    // Loads the hours of SelectedDay into the list.
    void LoadHours();

private:
    void CreateControls();
    void LoadDayCounts();
    float PaintScale() const;

    core::TDatabase& database_;
    rtl::TDateTime today_ = 0;
    std::unique_ptr<tree::TDrawnTreeHost> reportHost_;
    // The hour list as assistive technology reads it: a table of its rows.
    std::unique_ptr<tree::TStringTreeTable> reportTable_;
};

class TfmProperties;
// Opens the activity window of the properties dialog's device without waiting (the
// dialog's OnShowActivity); the window frees itself when closed.
TfmActivity& ShowActivityOf(TfmProperties& dialog, TActivitySource source = {});

}  // namespace quenvail::app
