// The activity window on a database seeded by the sqlite3 program at a fixed today: the
// first day against python's datetime, the heat levels and colours of the painted cells in
// the light and dark look, a Monday's last row, the month labels, the legend, the selected
// day's outline, hover and click on past days only, the hour list, the head's title rules
// and a window too small for cells.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/views/GUI.Activity.h"
#include "app/views/GUI.Properties.h"
#include "app/views/GUI.SharedStyle.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "net/addr/NetUtil.h"
#include "platform/widgets/Widgets.Palette.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"

namespace quenvail::app {
namespace {

using core::testing::Cli;
using core::testing::DateTimeOf;

// Keeps what the heat map paints: fills, outlines and texts with their colours.
class THeatCanvas : public html::canvastest::TRecordingCanvas {
public:
    struct TFill {
        uint32_t rgb;
        float x, y, w;
    };
    struct TStroke {
        uint32_t rgb;
        uint8_t alpha;
        float width;
    };
    struct TText {
        std::string text;
        uint32_t rgb;
        uint8_t alpha;
        float x, y;
    };
    std::vector<TFill> fills;
    std::vector<TStroke> strokes;
    std::vector<TText> texts;

    void FillRoundRect(const html::TGlimmetBorderRadii& r, const html::TGlimmetWebColor& c, float x, float y, float w,
                       float h) override {
        fills.push_back({Rgb(c), x, y, w});
        TRecordingCanvas::FillRoundRect(r, c, x, y, w, h);
    }
    void StrokePath(const html::TGlimmetWebColor& c, float width) override {
        strokes.push_back({Rgb(c), c.alpha, width});
    }
    void DrawText(std::string_view text, html::TGlimmetFont font, const html::TGlimmetWebColor& c, float x, float y,
                  float w, float h) override {
        texts.push_back({std::string(text), Rgb(c), c.alpha, x, y});
        TRecordingCanvas::DrawText(text, font, c, x, y, w, h);
    }
    const TText* Text(const std::string& text) const {
        for (const TText& t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }
    static uint32_t Rgb(const html::TGlimmetWebColor& c) {
        return (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
    }
};

const net::THWAddr kDevice = net::StrToHWAddrValue("00:1A:2B:3C:4D:5E");
const net::THWAddr kOther = net::StrToHWAddrValue("00:1A:2B:3C:4D:5F");

// Today in the tests: Monday 13 January 2025; the map starts on Monday 25 November 2024.
rtl::TDateTime TestToday() { return DateTimeOf(2025, 1, 13); }

std::string Hours(const std::string& mac, const std::string& day, int count, int first = 0) {
    std::string sql;
    for (int h = first; h < first + count; ++h)
        sql += "INSERT OR IGNORE INTO ACTIVITY (HWADDR, DAY, HOUR, IPADDR) VALUES ('" + mac + "', '" + day + "', " +
               std::to_string(h) + ", '10.0.0." + std::to_string(h + 1) + "');";
    return sql;
}

// A database with the device's days: 16 hours before the map, 1, 0, 8, 16, 3 hours on the
// map, and today 5 hours of which hour 14 also under a second address; another device on
// the days the test's device has none.
struct TSeededDatabase {
    core::testing::TempDir folder{"qv-activity"};
    std::string file = folder / "Quenvail.DB";
    std::unique_ptr<core::TDatabase> db;

    TSeededDatabase() {
        { core::TDatabase create(file); }
        const std::string mac = "00:1A:2B:3C:4D:5E", other = "00:1A:2B:3C:4D:5F";
        Cli(file, "INSERT INTO DEVICE (HWADDR, KNOWN, INFO, LAST_SEEN) VALUES ('" + mac +
                      "', 1, 'x', '2025-01-13 10:00:00'), ('" + other + "', 0, 'y', '2025-01-13 10:00:00');" +
                      Hours(mac, "2024-11-24", 16) + Hours(mac, "2024-12-02", 1) + Hours(mac, "2024-12-10", 8) +
                      Hours(mac, "2024-12-20", 16) + Hours(mac, "2025-01-05", 3) + Hours(mac, "2025-01-10", 1, 14) +
                      Hours(mac, "2025-01-13", 4, 10) + Hours(mac, "2025-01-13", 1, 14) +
                      "INSERT OR IGNORE INTO ACTIVITY (HWADDR, DAY, HOUR, IPADDR) VALUES ('" + mac +
                      "', '2025-01-13', 14, '10.0.0.99');" + Hours(other, "2024-12-03", 20) +
                      Hours(other, "2025-01-13", 24));
        db = std::make_unique<core::TDatabase>(file);
    }
};

struct TShownActivity {
    TSeededDatabase seeded;
    TfmActivity form{nullptr, kDevice, "00:1A:2B:3C:4D:5E", "Vendor", "printer", 2, true,
                     TActivitySource{seeded.db.get(), TestToday()}};
    THeatCanvas engine;
    html::TGlimmetDrawingCanvas canvas;

    TShownActivity() { form.FormShow(); }
    void Paint(float width = 500, float height = 400) {
        engine.fills.clear();
        engine.strokes.clear();
        engine.texts.clear();
        canvas.SetTargetEx(&engine, width, height, 1.0f);
        form.pbHeatMapPaint(canvas);
        canvas.ClearTarget();
    }
    // The painted cell of the day, or null.
    const THeatCanvas::TFill* CellOf(rtl::TDateTime day) const {
        const int offset = static_cast<int>(day - form.StartDate);
        const float x = form.GridLeft + (offset % 7) * (form.CellSize + 2);
        const float y = kHeatGridTop + static_cast<float>(offset / 7) * (form.CellSize + 2);
        for (const auto& fill : engine.fills)
            if (fill.x == x && fill.y == y && fill.w == form.CellSize) return &fill;
        return nullptr;
    }
    // The middle of the day's cell in client pixels.
    std::pair<int, int> PointOf(rtl::TDateTime day) const {
        const int offset = static_cast<int>(day - form.StartDate);
        return {static_cast<int>(form.GridLeft + (offset % 7) * (form.CellSize + 2) + form.CellSize / 2),
                static_cast<int>(kHeatGridTop + (offset / 7) * (form.CellSize + 2) + form.CellSize / 2)};
    }
};

TEST(Activity, TheMapStartsOnTheMondaySevenWeeksBeforeThisWeeksAsPythonCountsIt) {
    // Every weekday, a month and a year boundary and a leap day.
    const std::vector<rtl::TDateTime> todays = {
        DateTimeOf(2025, 1, 13), DateTimeOf(2025, 1, 19), DateTimeOf(2025, 1, 15, 23, 59), DateTimeOf(2024, 3, 1),
        DateTimeOf(2024, 2, 29), DateTimeOf(2023, 12, 31), DateTimeOf(2026, 12, 15), DateTimeOf(2025, 1, 4)};
    std::string script = "import datetime\nfor d in [";
    for (const rtl::TDateTime today : todays) script += "'" + core::DateToText(today, false) + "',";
    script +=
        "]:\n    t = datetime.date.fromisoformat(d)\n"
        "    print(t - datetime.timedelta(days=t.isoweekday() - 1 + 49))\n";
    const auto python = testsupport::RunProcess({testsupport::kPython3, "-c", script});
    ASSERT_TRUE(python.Ok()) << python.Describe();
    std::istringstream lines(python.out);
    for (const rtl::TDateTime today : todays) {
        std::string expected;
        std::getline(lines, expected);
        EXPECT_EQ(core::DateToText(ActivityStartDate(today), false), expected) << core::DateToText(today, true);
        EXPECT_EQ(IsoDayOfWeek(ActivityStartDate(today)), 1);
    }
}

TEST(Activity, LevelsAndTitles) {
    const std::map<int, int> levels = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 3}, {15, 3}, {16, 4}, {24, 4}};
    for (const auto& [count, level] : levels) EXPECT_EQ(HeatLevel(count), level) << count;
    EXPECT_EQ(HeatRgb(2, false), 0x6BB6FFu);
    EXPECT_EQ(HeatRgb(2, true), 0x2E7FD4u);

    using TTitles = std::pair<std::string, std::string>;
    EXPECT_EQ(ActivityHeadTitles("00:1A", "Acme", ""), TTitles("00:1A", "Acme"));
    EXPECT_EQ(ActivityHeadTitles("00:1A", "", "nas"), TTitles("nas", "00:1A"));
    EXPECT_EQ(ActivityHeadTitles("00:1A", "Acme", "nas"), TTitles("nas", "Acme \xC2\xB7 00:1A"));
    EXPECT_EQ(ActivityHeadTitles("00:1A", "", ""), TTitles("00:1A", ""));
}

TEST(Activity, CellsTakeTheDaysLevelsInTheLightAndTheDarkLook) {
    QUENVAIL_REQUIRE_GTK();
    TShownActivity shown;
    // Only the device's rows on the map: the day before the start and the other device's
    // rows are not counted.
    const std::vector<std::pair<std::string, int32_t>> counts = {
        {"2024-12-02", 1}, {"2024-12-10", 8}, {"2024-12-20", 16}, {"2025-01-05", 3}, {"2025-01-10", 1}, {"2025-01-13", 5}};
    EXPECT_EQ(shown.form.DayCounts, counts);

    const std::map<std::string, int> levelOf = {{"2024-11-25", 0}, {"2024-12-02", 1}, {"2024-12-03", 0},
                                                {"2024-12-10", 3}, {"2024-12-20", 4}, {"2025-01-05", 1},
                                                {"2025-01-13", 2}};
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        widgets::SetDarkPalette(dark);
        shown.Paint();
        ASSERT_GT(shown.form.CellSize, 12);
        for (const auto& [day, level] : levelOf) {
            const auto* cell = shown.CellOf(core::TextToDate(day));
            ASSERT_NE(cell, nullptr) << day;
            EXPECT_EQ(cell->rgb, HeatRgb(level, dark)) << day;
        }
        // Seven full rows and today alone on the last: a Monday.
        size_t cells = 0;
        for (const auto& fill : shown.engine.fills) cells += fill.w == shown.form.CellSize ? 1 : 0;
        EXPECT_EQ(cells, 7u * 7u + 1u);
        EXPECT_EQ(shown.CellOf(TestToday() + 1), nullptr);
        // The frame in the plain border token, the selected day (today) in the highlight
        // colour 2 units wide, the other cells in the edge colour.
        ASSERT_FALSE(shown.engine.strokes.empty());
        EXPECT_EQ(shown.engine.strokes.front().rgb, GetTokenRgb(TStyleToken::stPlainBd, dark));
        size_t highlighted = 0;
        for (const auto& stroke : shown.engine.strokes)
            if (stroke.width == 2) {
                ++highlighted;
                EXPECT_EQ(stroke.rgb, THeatCanvas::Rgb(MakeWebColorFromColor(widgets::clHighlight, 255)));
            } else if (&stroke != &shown.engine.strokes.front()) {
                EXPECT_EQ(stroke.rgb, dark ? 0x404040u : 0xE0E0E0u);
            }
        EXPECT_EQ(highlighted, 1u);
        // The legend: five swatches of the five levels, its texts at alpha 179.
        std::vector<uint32_t> swatches;
        for (const auto& fill : shown.engine.fills)
            if (fill.w == 12) swatches.push_back(fill.rgb);
        EXPECT_EQ(swatches, (std::vector<uint32_t>{HeatRgb(0, dark), HeatRgb(1, dark), HeatRgb(2, dark),
                                                   HeatRgb(3, dark), HeatRgb(4, dark)}));
        for (const char* text : {"Less", "More"}) {
            const auto* t = shown.engine.Text(text);
            ASSERT_NE(t, nullptr) << text;
            EXPECT_EQ(t->alpha, 179);
            EXPECT_EQ(t->rgb, dark ? 0xFFFFFFu : 0u);
        }
    }
    widgets::SetDarkPalette(false);
}

TEST(Activity, MonthLabelsStandOnTheRowWhoseMondayIsInTheFirstWeekOfTheMonth) {
    QUENVAIL_REQUIRE_GTK();
    TShownActivity shown;
    shown.Paint();
    // Rows begin 25 Nov (no label: its first Monday is before the map), 2 Dec, ..., 30 Dec,
    // 6 Jan, 13 Jan.
    std::vector<std::pair<std::string, float>> labels;
    for (const auto& text : shown.engine.texts)
        if (text.x == 16) labels.emplace_back(text.text, text.y);
    const float step = shown.form.CellSize + 2;
    const std::vector<std::pair<std::string, float>> expected = {{"Dec", kHeatGridTop + step + 2},
                                                                 {"Jan", kHeatGridTop + 6 * step + 2}};
    EXPECT_EQ(labels, expected);
    for (const char* day : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}) {
        const auto* t = shown.engine.Text(day);
        ASSERT_NE(t, nullptr) << day;
        EXPECT_EQ(t->y, 16);
    }
}

TEST(Activity, HoverAndClickTakePastDaysOnly) {
    QUENVAIL_REQUIRE_GTK();
    testsupport::ScopedEnv time("LC_ALL", std::string("C.UTF-8"));
    TShownActivity shown;
    shown.Paint();

    // Today at start: five rows by hour, hour 14 under the address seen first.
    ASSERT_EQ(shown.form.Hours.size(), 5u);
    EXPECT_EQ(shown.form.stReport->RootNodeCount(), 5u);
    EXPECT_EQ(shown.form.ReportText(4, 0), "14:00");
    EXPECT_EQ(shown.form.ReportText(4, 1), "10.0.0.15");
    EXPECT_EQ(shown.form.ReportText(0, 0), "10:00");
    EXPECT_EQ(shown.form.ReportText(5, 0), "");

    const auto [hx, hy] = shown.PointOf(DateTimeOf(2025, 1, 5));
    shown.form.pbHeatMapMouseMove(hx, hy);
    EXPECT_EQ(shown.form.lbHoverInfo->Caption(), "5 January 2025, Detections: 3");
    shown.form.pbHeatMapMouseMove(2, 2);
    EXPECT_EQ(shown.form.lbHoverInfo->Caption(), " ");

    // A future cell of the last row: nothing.
    const auto [fx, fy] = shown.PointOf(TestToday() + 3);
    shown.form.pbHeatMapMouseMove(fx, fy);
    EXPECT_EQ(shown.form.lbHoverInfo->Caption(), " ");
    shown.form.pbHeatMapMouseDown(widgets::TMouseButton::mbLeft, fx, fy);
    EXPECT_EQ(shown.form.SelectedDay, TestToday());
    EXPECT_EQ(shown.form.Hours.size(), 5u);

    // A past day: its hours; the right button does nothing.
    const auto [px, py] = shown.PointOf(DateTimeOf(2025, 1, 10));
    shown.form.pbHeatMapMouseDown(widgets::TMouseButton::mbRight, px, py);
    EXPECT_EQ(shown.form.SelectedDay, TestToday());
    shown.form.pbHeatMapMouseDown(widgets::TMouseButton::mbLeft, px, py);
    EXPECT_EQ(shown.form.SelectedDay, DateTimeOf(2025, 1, 10));
    ASSERT_EQ(shown.form.Hours.size(), 1u);
    EXPECT_EQ(shown.form.ReportText(0, 0), "14:00");
    EXPECT_EQ(shown.form.stReport->RootNodeCount(), 1u);

    // The point in the gap after a cell belongs to that cell.
    rtl::TDateTime day = 0;
    const float gapX = shown.form.GridLeft + shown.form.CellSize + 1;
    ASSERT_TRUE(shown.form.DayAt(gapX, kHeatGridTop + 1, day));
    EXPECT_EQ(day, shown.form.StartDate);
    EXPECT_FALSE(shown.form.DayAt(shown.form.GridLeft - 1, kHeatGridTop + 1, day));
    EXPECT_FALSE(shown.form.DayAt(shown.form.GridLeft + 1, kHeatGridTop - 1, day));
}

TEST(Activity, AWindowTooSmallHasNoCellsButItsNamesAndLegend) {
    QUENVAIL_REQUIRE_GTK();
    TShownActivity shown;
    shown.Paint(120, 90);
    EXPECT_EQ(shown.form.CellSize, 0);
    EXPECT_NE(shown.engine.Text("Mon"), nullptr);
    EXPECT_NE(shown.engine.Text("Dec"), nullptr);
    EXPECT_NE(shown.engine.Text("More"), nullptr);
    rtl::TDateTime day = 0;
    EXPECT_FALSE(shown.form.DayAt(shown.form.GridLeft, kHeatGridTop, day));
    shown.form.pbHeatMapMouseDown(widgets::TMouseButton::mbLeft, static_cast<int>(shown.form.GridLeft) + 1, 40);
    EXPECT_EQ(shown.form.SelectedDay, TestToday());
}

TEST(Activity, ADeviceWithoutRowsShowsAnEmptyMapAndTheDarkListWhenShownDark) {
    QUENVAIL_REQUIRE_GTK();
    TSeededDatabase seeded;
    widgets::SetDarkPalette(true);
    TfmActivity form(nullptr, net::StrToHWAddrValue("02:00:00:00:00:01"), "02:00:00:00:00:01", "", "", -1, false,
                     TActivitySource{seeded.db.get(), TestToday()});
    form.FormShow();
    widgets::SetDarkPalette(false);
    EXPECT_TRUE(form.DayCounts.empty());
    EXPECT_TRUE(form.Hours.empty());
    EXPECT_TRUE(form.stReport->DarkBackground);
    EXPECT_EQ(form.stReport->Font().Color.red, 255);
    EXPECT_NE(form.HeadHtml.find("<div class=\"title\">02:00:00:00:00:01</div>"), std::string::npos);
}

}  // namespace
}  // namespace quenvail::app
