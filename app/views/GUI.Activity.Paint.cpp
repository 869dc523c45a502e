// The activity window's heat map: frame, day and month names, one cell per day up to today,
// the chosen day outlined in the highlight colour, and the legend.

#include <algorithm>
#include <cmath>

#include "app/views/GUI.Activity.h"
#include "app/views/GUI.Common.h"
#include "app/views/GUI.Properties.h"
#include "app/views/GUI.SharedStyle.h"
#include "platform/widgets/Widgets.Palette.h"

namespace quenvail::app {

namespace {

html::TGlimmetWebColor WebRgb(uint32_t rgb, uint8_t alpha = 255) {
    html::TGlimmetWebColor colour;
    colour.red = static_cast<uint8_t>(rgb >> 16);
    colour.green = static_cast<uint8_t>(rgb >> 8);
    colour.blue = static_cast<uint8_t>(rgb);
    colour.alpha = alpha;
    return colour;
}

constexpr float kMargin = 14;
constexpr float kLegendSwatch = 12;
constexpr float kLegendStep = 15;
constexpr int32_t kLegendCounts[5] = {0, 1, 4, 8, 16};

// A rounded square filled and outlined.
void Cell(html::TGlimmetDrawingCanvas& canvas, float x, float y, float size, const html::TGlimmetWebColor& fill,
          const html::TGlimmetWebColor& edge, float edgeWidth) {
    // A brush and an outline pen exclude each other on the canvas: two passes.
    canvas.SetSolidBrush(fill);
    canvas.RoundRect(x, y, size, size, 2);
    canvas.SetOutlinePen(edge, html::TGlimmetPenStyle::psSolid, edgeWidth);
    canvas.RoundRect(x, y, size, size, 2);
}

}  // namespace

void TfmActivity::pbHeatMapPaint(html::TGlimmetDrawingCanvas& canvas) {
    if (canvas.Target == nullptr) return;
    const bool dark = IsDarkColors();
    const float width = canvas.Width, height = canvas.Height;
    const html::TGlimmetWebColor edge = WebRgb(dark ? 0x404040 : 0xE0E0E0);
    const uint32_t textRgb = dark ? 0xFFFFFF : 0x000000;

    canvas.SaveState();
    // The frame.
    canvas.Brush.Style = html::TGlimmetBrushStyle::bsClear;
    canvas.SetOutlinePen(MakeWebColorFromColor(GetTokenColor(TStyleToken::stPlainBd, dark), 255),
                         html::TGlimmetPenStyle::psSolid, 1);
    canvas.RoundRect(0.5f, 0.5f, width - 1, height - 1, 8);

    // The canvas's default family at 12 units: the window has no font of its own.
    canvas.SetFont("", 12, WebRgb(textRgb), false);

    float widestMonth = 0;
    for (const std::string& name : MonthNames) widestMonth = std::max(widestMonth, canvas.TextWidth(name));
    GridLeft = kMargin + widestMonth + 8;
    const float fit = std::min((width - GridLeft - kMargin - 12) / kHeatDays,
                               (height - kHeatGridTop - kMargin - 26 - kMargin) / kHeatWeeks);
    CellSize = std::max(0.0f, std::floor(fit));
    const float step = CellSize + kHeatCellGap;

    for (int32_t i = 0; i < kHeatDays; ++i) {
        const std::string& name = DayNames[static_cast<size_t>(i)];
        const float centre = GridLeft + i * step + CellSize / 2;
        canvas.TextOut(name, centre - canvas.TextWidth(name) / 2, 16);
    }

    const html::TGlimmetWebColor highlight = MakeWebColorFromColor(widgets::clHighlight, 255);
    bool pastToday = false;
    for (int32_t row = 0; row < kHeatWeeks && !pastToday; ++row) {
        const rtl::TDateTime monday = StartDate + kHeatDays * row;
        const rtl::TDateTimeParts parts = rtl::DecodeDateTime(monday);
        // One label per month: on the row whose Monday is among its first seven days.
        if (parts.Day <= 7)
            canvas.TextOut(MonthNames[static_cast<size_t>(parts.Month - 1)], 16, kHeatGridTop + row * step + 2);
        for (int32_t column = 0; column < kHeatDays; ++column) {
            const rtl::TDateTime day = monday + column;
            if (day > Today()) {
                pastToday = true;
                break;
            }
            const bool selected = day == SelectedDay;
            Cell(canvas, GridLeft + column * step, kHeatGridTop + row * step, CellSize,
                 WebRgb(HeatRgb(HeatLevel(DayCount(day)), dark)), selected ? highlight : edge, selected ? 2.0f : 1.0f);
        }
    }

    // The legend under the grid, its right end at the grid's right edge.
    const float legendY = kHeatGridTop + kHeatWeeks * step + 6;
    canvas.SetFont("", 12, WebRgb(textRgb, 179), false);
    const std::string less = TranslateText("Less"), more = TranslateText("More");
    const float lessWidth = canvas.TextWidth(less);
    const float gridRight = GridLeft + kHeatDays * step - kHeatCellGap;
    const float left = std::max(kMargin, gridRight - lessWidth - canvas.TextWidth(more) - 84);
    canvas.TextOut(less, left, legendY - 2);
    float x = left + lessWidth + 6;
    for (const int32_t count : kLegendCounts) {
        Cell(canvas, x, legendY, kLegendSwatch, WebRgb(HeatRgb(HeatLevel(count), dark)), edge, 1);
        x += kLegendStep;
    }
    canvas.TextOut(more, x - kLegendStep + kLegendSwatch + 6, legendY - 2);
    canvas.RestoreState();
}

}  // namespace quenvail::app
