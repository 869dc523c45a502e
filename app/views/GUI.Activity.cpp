// The activity window: its head, its two queries, the hour list and the day under the pointer.
// The heat map's painting is in GUI.Activity.Paint.cpp.

#include "app/views/GUI.Activity.h"

#include <algorithm>
#include <cmath>

#include "app/GUI.ColumnSamples.h"
#include "app/views/GUI.Common.h"
#include "app/views/GUI.Properties.h"
#include "app/views/GUI.SharedStyle.h"
#include "core/catalog/Core.Database.h"
#include "platform/os/OSUtil.ShortTime.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/widgets/Widgets.Palette.h"
#include "tree/host/Ramulet.DrawnTreeHost.h"
#include "tree/host/Ramulet.StringTreeTable.h"

namespace quenvail::app {

namespace {

// Monday comes first because StartDate is a Monday, so the index is also the column of the map.
// The English words serve as dictionary keys, which FormCreate translates into DayNames.
constexpr const char* kDayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// One whole pattern per month, indexed by month minus 1. HoverText passes the day and then the
// year: 5 January 2025 takes entry 0 and fills in 5 and 2025.
constexpr const char* kDayFormats[12] = {
    "%d January %d", "%d February %d", "%d March %d",     "%d April %d",   "%d May %d",      "%d June %d",
    "%d July %d",    "%d August %d",   "%d September %d", "%d October %d", "%d November %d", "%d December %d"};

// Light, then dark, by level.
constexpr uint32_t kHeatColors[5][2] = {
    {0xF0F0F0, 0x2D2D2D}, {0xC6E5FF, 0x1A4D7A}, {0x6BB6FF, 0x2E7FD4}, {0x2E7FD4, 0x4A9FDB}, {0x1B5A9C, 0x6BB6FF}};

}  // namespace

// The thresholds are tested from the highest down, so the first match decides: 5 fails 16 and 8,
// passes 4 and gives level 2. The order of the tests must stay descending.
int32_t HeatLevel(int32_t detections) {
    if (detections >= 16) return 4;
    if (detections >= 8) return 3;
    if (detections >= 4) return 2;
    if (detections >= 1) return 1;
    return 0;
}

// The level is clamped first, so the table index stays within 0 to 4 whatever the caller passes; 7
// gives the colour of level 4.
uint32_t HeatRgb(int32_t level, bool dark) {
    if (level < 0) level = 0;
    if (level > 4) level = 4;
    return kHeatColors[level][dark ? 1 : 0];
}

// DecodeDateTime counts from Sunday as 0; moving Sunday to 7 makes it the last day of its week,
// which ActivityStartDate relies on.
int32_t IsoDayOfWeek(rtl::TDateTime day) {
    const int32_t dayOfWeek = rtl::DecodeDateTime(day).DayOfWeek;  // 0 Sunday
    return dayOfWeek == 0 ? 7 : dayOfWeek;
}

// The time of day is dropped first so that the map's days are whole numbers. For Wednesday 15
// January 2025 the weekday is 3, so 2 days go back to Monday the 13th and 49 more to 25 November
// 2024. The 49 is seven weeks and belongs with kHeatWeeks = 8: today's week then falls in the last
// row.
rtl::TDateTime ActivityStartDate(rtl::TDateTime today) {
    const rtl::TDateTime day = std::floor(today);
    return day - (IsoDayOfWeek(day) - 1) - 49;
}

// With neither a name nor a vendor the subtitle is empty. The escaped bytes are the middle dot in
// UTF-8.
std::pair<std::string, std::string> ActivityHeadTitles(const std::string& macText, const std::string& vendor,
                                                       const std::string& deviceName) {
    if (deviceName.empty()) return {macText, vendor};
    if (vendor.empty()) return {deviceName, macText};
    return {deviceName, vendor + " \xC2\xB7 " + macText};
}

std::string ActivityHourText(int32_t hour) { return os::FormatShortTime(hour, 0); }

// Asked through the base class; FormShow sets the flag, and until then the tree's own background
// applies.
tree::TColumnColor TActivityList::BackgroundColor() const {
    if (DarkBackground) return static_cast<tree::TColumnColor>(widgets::RGBToColor(0x1E, 0x1E, 0x1E));
    return TRamulStringTree::BackgroundColor();
}

// ---- The window --------------------------------------------------------------------------

TfmActivity::TfmActivity(widgets::TComponent* owner, const net::THWAddr& mac, const std::string& macText,
                         const std::string& vendor, const std::string& deviceName, int32_t classIndex, bool known,
                         TActivitySource source)
    : TfmBaseDialog(owner),
      MAC(mac),
      database_(source.Database != nullptr ? *source.Database : core::GetDatabase()),
      today_(source.Today > 0 ? std::floor(source.Today) : rtl::Today()) {
    const auto [title, subtitle] = ActivityHeadTitles(macText, vendor, deviceName);
    HeadHtml = BuildDeviceHead(classIndex, title, subtitle, known);
    // Made with new and freed when closed, it also closes with the window that opened it.
    SetFreedWithOwner(true);
    // CreateControls has to come first, because FormCreate sets up the list made there, and the
    // card can be filled only once hvCard exists.
    CreateControls();
    FormCreate();
    hvCard->ShowBody("<div class=\"card\">" + HeadHtml + "</div>", GetSharedCss() + std::string(CardCss));
}

TfmActivity::~TfmActivity() {
    // The table goes before its list, the list leaves its host before the host goes.
    reportTable_.reset();
    stReport.reset();
    reportHost_.reset();
}

// Builds the controls and connects their handlers, without reading the database. The form owns the
// controls held in unique_ptr members; those made with Add are kept only as plain pointers.
void TfmActivity::CreateControls() {
    SetName("fmActivity");
    SetCaption(TranslateText("Activity"));
    SetSize(700, 700);

    hvCard = std::make_unique<TGlimmetHtmlView>();
    hvCard->Control().Name = "hvCard";
    hvCard->SetWidth(660);
    hvCard->Control().SetBorderSpacing(20);
    Client().Insert(hvCard->Control());

    pnInfo = &Client().Add<widgets::TPanel>(widgets::TOrientation::Horizontal);
    pnInfo->Name = "pnInfo";
    pnInfo->SetExpand(true);

    auto& mapColumn = pnInfo->Add<widgets::TPanel>();
    mapColumn.SetExpand(true);
    pbHeatMap = std::make_unique<html::TGlimmetPaintBox>();
    pbHeatMap->Control().Name = "pbHeatMap";
    pbHeatMap->Control().SetExpand(true);
    pbHeatMap->SetColor(widgets::clDefault);
    pbHeatMap->OnPaint = [this](html::TGlimmetPaintBox&, html::TGlimmetDrawingCanvas& canvas) {
        pbHeatMapPaint(canvas);
    };
    pbHeatMap->OnMouseDown = [this](html::TGlimmetControlBase&, widgets::TMouseButton button, widgets::TShiftState,
                                    int x, int y) { pbHeatMapMouseDown(button, x, y); };
    pbHeatMap->OnMouseMove = [this](html::TGlimmetControlBase&, widgets::TShiftState, int x, int y) {
        pbHeatMapMouseMove(x, y);
    };
    mapColumn.Insert(pbHeatMap->Control());
    // The single space is the caption for no day; pbHeatMapMouseMove puts it back when the pointer
    // leaves the days.
    lbHoverInfo = &mapColumn.Add<widgets::TLabel>(" ");
    lbHoverInfo->Name = "lbHoverInfo";

    // The list is built on the host and the table on the list, so the destructor takes them down
    // in the reverse order.
    reportHost_ = std::make_unique<tree::TDrawnTreeHost>();
    stReport = std::make_unique<TActivityList>(*reportHost_);
    reportHost_->Attach(stReport.get());
    reportTable_ = std::make_unique<tree::TStringTreeTable>(*stReport);
    reportHost_->SetTable(reportTable_.get());
    reportHost_->Control().Control().Name = "stReport";
    reportHost_->Control().SetSize(220, 300);
    // The hour list keeps its own width (FormCreate fits it to its columns); the heat map
    // takes the rest of the panel.
    reportHost_->Control().Control().SetExpand(false, true);
    reportHost_->Control().SetAccessibleName(TranslateText("Activity"));
    pnInfo->Insert(reportHost_->Control().Control());
    stReport->Header().Columns().Add().SetText(TranslateText("Time"));
    stReport->Header().Columns().Add().SetText(TranslateText("IP address"));
    stReport->SetOwnerForm(this);
    // The list stores no texts of its own here: a node's index is the row in Hours, so the node
    // count has to follow the size of Hours.
    stReport->OnGetText = [this](tree::TBaseRamulTree*, tree::TRamulNode* node, tree::TColumnIndex column,
                                 tree::TRSTTextType, std::string& text) {
        text = node != nullptr ? ReportText(node->Index, column) : std::string();
    };

    OnShow = [this](widgets::TForm&) { FormShow(); };
    OnClose = [this](widgets::TForm&, widgets::TCloseAction& action) { FormClose(action); };
}

// Runs after CreateControls and before the window is shown. It fixes the list's width, the first
// day of the map and the translated names that painting and HoverText use.
void TfmActivity::FormCreate() {
    stReport->SetupTree({TCommonTreeOption::ctoCopy, TCommonTreeOption::ctoSave, TCommonTreeOption::ctoHeader});
    // Both columns show whole: any hour in the user's time format, any IPv4 address.
    stReport->SetColumnSampleText(0, HourSampleText());
    stReport->SetColumnSampleText(1, IPv4SampleText());
    const tree::TRamulTreeColumns& columns = stReport->Header().Columns();
    // The sum starts with the scroll bar so that it takes no room from the columns. With a bar of
    // 14 and columns of 90 and 130 the list is 234 wide; a sum below 220 is raised to 220.
    int32_t listWidth = stReport->Host().VerticalScrollBarWidth();
    for (tree::TColumnIndex column = 0; column < columns.Count(); ++column) listWidth += columns[column].Width();
    reportHost_->Control().SetSize(std::max(220, listWidth), 300);
    StartDate = ActivityStartDate(today_);
    SelectedDay = today_;
    for (size_t i = 0; i < DayNames.size(); ++i) DayNames[i] = TranslateText(kDayNames[i]);
    for (size_t i = 0; i < MonthNames.size(); ++i) MonthNames[i] = TranslateText(kMonthNames[i]);
    for (size_t i = 0; i < DayFormats.size(); ++i) DayFormats[i] = TranslateText(kDayFormats[i]);
}

// SelectedDay is set before LoadHours, which queries that day, and the map is repainted only after
// its counts are loaded.
void TfmActivity::FormShow() {
    if (IsDarkColors()) {
        stReport->DarkBackground = true;
        html::TGlimmetDrawingFont font = stReport->Font();
        font.Color = {255, 255, 255, 255};
        stReport->SetFont(font);
    }
    LoadDayCounts();
    SelectedDay = today_;
    LoadHours();
    pbHeatMap->Invalidate();
}

// The window was made with new, so caFree is what releases it; a pointer to it must not be used
// after closing.
void TfmActivity::FormClose(widgets::TCloseAction& action) { action = widgets::TCloseAction::caFree; }

// ACTIVITY holds one row per address, day and hour, so COUNT(*) is the number of distinct hours.
// Days without rows get no entry, and DayCount answers 0 for them.
void TfmActivity::LoadDayCounts() {
    DayCounts.clear();
    core::TSQLiteStatement statement(
        database_,
        "SELECT DAY, COUNT(*) as CNT FROM ACTIVITY WHERE HWADDR = :HWADDR AND DAY >= :STARTDATE GROUP BY DAY "
        "ORDER BY DAY");
    database_.BindHWAddr("HWADDR", MAC);
    database_.BindDate("STARTDATE", StartDate);
    // The date is stored as text made by the same DateToText call that DayCount uses for its
    // search; the two must stay alike or no day would match.
    while (database_.Step())
        DayCounts.emplace_back(core::DateToText(database_.ColumnAsDate(0), false), database_.ColumnAsInteger(1));
}

// Replaces the previous day's rows. The inner block ends the statement before the list is
// refreshed.
void TfmActivity::LoadHours() {
    Hours.clear();
    {
        // The key (address, day, hour) gives the rows by hour.
        core::TSQLiteStatement statement(
            database_, "SELECT HOUR, IPADDR FROM ACTIVITY WHERE HWADDR = :HWADDR AND DAY = :DAY ORDER BY HOUR");
        database_.BindHWAddr("HWADDR", MAC);
        database_.BindDate("DAY", SelectedDay);
        while (database_.Step()) Hours.emplace_back(database_.ColumnAsInteger(0), database_.ColumnAsString(1));
    }
    // Set only after Hours is filled, since the list fetches its texts from Hours by row.
    stReport->SetRootNodeCount(static_cast<uint32_t>(Hours.size()));
    // Two days can have equally many rows with different texts, so the table is invalidated even
    // when the count stays the same.
    if (reportTable_) reportTable_->Invalidate();
}

int32_t TfmActivity::DayCount(rtl::TDateTime day) const {
    const std::string text = core::DateToText(day, false);
    for (const auto& entry : DayCounts)
        if (entry.first == text) return entry.second;
    return 0;
}

// The row is checked against Hours, so a request for a row that is gone yields an empty text.
std::string TfmActivity::ReportText(size_t row, int32_t column) const {
    if (row >= Hours.size()) return {};
    if (column == 0) return ActivityHourText(Hours[row].first);
    if (column == 1) return Hours[row].second;
    return {};
}

// Reverses the layout of pbHeatMapPaint, which sets CellSize and GridLeft; before the first
// painting CellSize is 0 and no day is found. On false, day is left unchanged.
bool TfmActivity::DayAt(float x, float y, rtl::TDateTime& day) const {
    // Points left of or above the grid are refused before the casts, which round toward zero and
    // would turn -0.5 into column 0.
    if (!(CellSize > 0) || x < GridLeft || y < kHeatGridTop) return false;
    // The step includes the gap, so a gap counts with the cell before it. With GridLeft 50 and
    // CellSize 40, the point (140, 100) gives column 90 / 42 = 2 and row 61 / 42 = 1, which is
    // StartDate + 9, a Wednesday.
    const auto column = static_cast<int32_t>((x - GridLeft) / (CellSize + kHeatCellGap));
    const auto row = static_cast<int32_t>((y - kHeatGridTop) / (CellSize + kHeatCellGap));
    if (column >= kHeatDays || row >= kHeatWeeks) return false;
    const rtl::TDateTime candidate = StartDate + kHeatDays * row + column;
    if (candidate > today_) return false;
    day = candidate;
    return true;
}

std::string TfmActivity::HoverText(rtl::TDateTime day) const {
    const rtl::TDateTimeParts parts = rtl::DecodeDateTime(day);
    const std::string dayText =
        rtl::Format(DayFormats[static_cast<size_t>(parts.Month - 1)], parts.Day, parts.Year);
    return rtl::Format(TranslateText("%s, Detections: %d"), dayText, DayCount(day));
}

// Mouse positions are divided by this to get drawing units: at scale 2, x = 280 becomes 140.
// Falling back to 1 avoids a division by zero.
float TfmActivity::PaintScale() const {
    const float scale = pbHeatMap->GetScale();
    return scale > 0 ? scale : 1.0f;
}

// A click beside the days or with another button keeps the chosen day. Otherwise the map is
// repainted to move the outline and only the hours are read again, not the day counts.
void TfmActivity::pbHeatMapMouseDown(widgets::TMouseButton button, int x, int y) {
    rtl::TDateTime day = 0;
    if (button != widgets::TMouseButton::mbLeft) return;
    if (!DayAt(static_cast<float>(x) / PaintScale(), static_cast<float>(y) / PaintScale(), day)) return;
    SelectedDay = day;
    pbHeatMap->Invalidate();
    LoadHours();
}

// Runs on each pointer movement and makes no query: the count comes from the loaded DayCounts.
void TfmActivity::pbHeatMapMouseMove(int x, int y) {
    rtl::TDateTime day = 0;
    const bool onDay = DayAt(static_cast<float>(x) / PaintScale(), static_cast<float>(y) / PaintScale(), day);
    lbHoverInfo->SetCaption(onDay ? HoverText(day) : std::string(" "));
}

// The dialog becomes the owner, so the window cannot outlive it. The returned reference is valid
// only until the window closes. The known state is the check box's at this moment.
TfmActivity& ShowActivityOf(TfmProperties& dialog, TActivitySource source) {
    const TDeviceCard& card = dialog.Card();
    auto* window = new TfmActivity(&dialog, dialog.MAC(), card.MACText, card.Subtitle, card.DeviceName,
                                   dialog.IconIndex(), dialog.cbKnownDevice->Checked(), source);
    window->Show();
    return *window;
}

}  // namespace quenvail::app
