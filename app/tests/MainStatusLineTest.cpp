// The main window's status line: the scan chip's progress and states, the time to the next
// scan, the adapter (one that is gone as a red link to the settings, with the hint saying
// why), read as the view's accessible text; and a line refreshed again and again without a
// change builds no page and replaces no part.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/GUI.MainView.Status.h"
#include "app/views/GUI.SharedStyle.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/tests/AccessibleProbe.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::app {
namespace {

constexpr double kMinute = 1.0 / 1440;

TStatusInput IdleInput() {
    TStatusInput input;
    input.Known = 4;
    input.Unknown = 2;
    input.AdapterName = "eth0";
    input.AdapterAvailable = true;
    input.Scheduled = true;
    input.Now = 46000.25;
    input.NextScan = input.Now + 30 * kMinute;
    return input;
}

const TStatusPart& Part(const std::vector<TStatusPart>& parts, TStatusSlot slot) {
    return parts.at(static_cast<size_t>(slot));
}

// The view's text puts each flex item (a bold count too) on a line of its own.
bool HasAcrossLines(std::string text, const std::string& part) {
    std::erase(text, '\n');
    return text.find(part) != std::string::npos;
}

TEST(MainStatusLine, ProgressAndNextScanTexts) {
    struct TProgress {
        int64_t scanned, queued, running;
        int32_t percent;
    };
    const TProgress progress[] = {
        {60, 30, 10, 60}, {0, 0, 0, 0}, {0, 254, 0, 0}, {1, 2, 0, 33}, {254, 0, 0, 100}, {199, 0, 1, 99},
    };
    for (const TProgress& p : progress)
        EXPECT_EQ(ScanProgress(p.scanned, p.queued, p.running), p.percent)
            << p.scanned << " of " << p.scanned << " + " << p.queued << " + " << p.running;

    struct TNext {
        double minutes;
        const char* text;
    };
    // Rounded up, at least a minute; whole hours alone.
    const TNext next[] = {
        {120, "2h"}, {61, "1h 1m"}, {0.5, "1m"}, {59.01, "1h"}, {59, "59m"},
        {60, "1h"},  {0, "1m"},     {-5, "1m"},  {1439.5, "24h"}, {90, "1h 30m"},
    };
    for (const TNext& n : next) {
        const double now = 46000.25;
        EXPECT_EQ(NextScanText(now, now + n.minutes * kMinute), n.text) << n.minutes << " minutes";
    }
}

TEST(MainStatusLine, PartsFollowTheScanAndTheAdapter) {
    TStatusInput input = IdleInput();
    std::vector<TStatusPart> parts = BuildStatusParts(input);
    ASSERT_EQ(parts.size(), 7u);
    std::vector<std::string> ids, classes;
    for (const TStatusPart& part : parts) {
        ids.push_back(part.Id);
        classes.push_back(part.CssClass);
        EXPECT_TRUE(part.KeepsHeight) << part.Id;
        EXPECT_TRUE(part.Href.empty()) << part.Id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"state", "known", "unknown", "notice", "grow", "next", "adapter"}));
    EXPECT_EQ(classes, (std::vector<std::string>{"chip", "item dot", "item dot", "item hide", "grow", "item",
                                                 "item end"}));
    EXPECT_EQ(Part(parts, TStatusSlot::ssState).Html, "Idle") << "no picture while idle";
    EXPECT_EQ(Part(parts, TStatusSlot::ssKnown).Html,
              CachedResourceText("STATUS_KNOWN_SVG") + "Known devices: <b>4</b>");
    EXPECT_EQ(Part(parts, TStatusSlot::ssUnknown).Html,
              CachedResourceText("STATUS_UNKNOWN_SVG") + "Unknown devices: <b>2</b>");
    EXPECT_EQ(Part(parts, TStatusSlot::ssNotice).Html, "");
    EXPECT_EQ(Part(parts, TStatusSlot::ssGrow).Html, "");
    EXPECT_EQ(Part(parts, TStatusSlot::ssNext).Html,
              CachedResourceText("STATUS_CLOCK_SVG") + "Next scan in <b>30m</b>");
    EXPECT_EQ(Part(parts, TStatusSlot::ssAdapter).Html, CachedResourceText("STATUS_ADAPTER_SVG") + "eth0");
    EXPECT_EQ(StatusHint(input), "");

    input.Scheduled = false;
    EXPECT_EQ(Part(BuildStatusParts(input), TStatusSlot::ssNext).Html,
              CachedResourceText("STATUS_CLOCK_SVG") + "Not scheduled");

    // Scanning: 60 of 30 queued + 10 running + 60 done; the next scan hidden and empty.
    input.Phase = TScanPhase::spScanning;
    input.Scanned = 60;
    input.Queued = 30;
    input.Running = 10;
    parts = BuildStatusParts(input);
    EXPECT_EQ(Part(parts, TStatusSlot::ssState).CssClass, "chip scan");
    EXPECT_EQ(Part(parts, TStatusSlot::ssState).Html,
              CachedResourceText("STATUS_SCAN_SVG") + "Scanning the network: 60%");
    EXPECT_EQ(Part(parts, TStatusSlot::ssNext).CssClass, "item hide");
    EXPECT_EQ(Part(parts, TStatusSlot::ssNext).Html, CachedResourceText("STATUS_CLOCK_SVG"));
    input.Phase = TScanPhase::spStopping;
    parts = BuildStatusParts(input);
    EXPECT_EQ(Part(parts, TStatusSlot::ssState).CssClass, "chip stop");
    EXPECT_EQ(Part(parts, TStatusSlot::ssState).Html, CachedResourceText("STATUS_STOP_SVG") + "Stopping scan...");

    // An adapter that is gone: its escaped name as a link to the settings, in red.
    input = IdleInput();
    input.AdapterName = "eth<1>";
    input.AdapterAvailable = false;
    parts = BuildStatusParts(input);
    EXPECT_EQ(Part(parts, TStatusSlot::ssAdapter).CssClass, "item end bad");
    EXPECT_EQ(Part(parts, TStatusSlot::ssAdapter).Html,
              CachedResourceText("STATUS_NO_ADAPTER_SVG") + "<a href=\"qvl:settings\">eth&lt;1&gt;</a>");
    EXPECT_EQ(Part(parts, TStatusSlot::ssNext).CssClass, "item hide");
    EXPECT_EQ(StatusHint(input), "The selected network adapter is unavailable: eth<1>");

    // None chosen: said so, also as a link, and no hint.
    input.AdapterName.clear();
    parts = BuildStatusParts(input);
    EXPECT_EQ(Part(parts, TStatusSlot::ssAdapter).Html,
              CachedResourceText("STATUS_NO_ADAPTER_SVG") + "<a href=\"qvl:settings\">No network adapter selected</a>");
    EXPECT_EQ(StatusHint(input), "");
}

TEST(MainStatusLine, TheViewShowsTheLineAndASteadyLineParsesNothing) {
    QUENVAIL_REQUIRE_GTK();
    widgets::TForm form;
    TMainStatusLine status;
    int settingsClicks = 0;
    status.OnSettingsClick = [&settingsClicks] { ++settingsClicks; };
    status.hvStatus().SetWidth(900);
    form.Client().Insert(status.hvStatus().Control());
    form.Show();
    widgets::testing::DrainEvents();

    TStatusInput input = IdleInput();
    status.UpdateStatus(input);
    TGlimmetHtmlView& view = status.hvStatus();
    const std::string text = view.PlainText();
    for (const char* expected : {"Idle", "Known devices: 4", "Unknown devices: 2", "Next scan in 30m", "eth0"})
        EXPECT_TRUE(HasAcrossLines(text, expected)) << expected << " in " << text;
    EXPECT_EQ(view.PageLoads, 1u);

    // Every 500 ms with nothing changed: no page, no part.
    const uint64_t loads = view.PageLoads, updates = view.PartUpdates;
    for (int tick = 0; tick < 20; ++tick) status.UpdateStatus(input);
    EXPECT_EQ(view.PageLoads, loads);
    EXPECT_EQ(view.PartUpdates, updates);

    // A count that changes replaces its part alone, in place.
    input.Unknown = 3;
    status.UpdateStatus(input);
    EXPECT_EQ(view.PageLoads, loads);
    EXPECT_EQ(view.PartUpdates, updates + 1);
    EXPECT_TRUE(HasAcrossLines(view.PlainText(), "Unknown devices: 3")) << view.PlainText();
    // A screen reader reads the same text as the status bar's name, kept up with the change.
    const widgets::testing::TAccessibleRead read = widgets::testing::ReadAccessible(view.Control());
    EXPECT_EQ(read.Role, "statusbar");
    EXPECT_EQ(read.Name, view.PlainText());

    // The adapter gone: the line and its hint say so; the link opens the settings.
    input.AdapterAvailable = false;
    status.UpdateStatus(input);
    EXPECT_TRUE(HasAcrossLines(view.PlainText(), "eth0"));
    EXPECT_FALSE(HasAcrossLines(view.PlainText(), "Next scan")) << "hidden while the adapter is gone";
    EXPECT_EQ(status.Hint(), "The selected network adapter is unavailable: eth0");
    EXPECT_EQ(view.Control().Hint(), status.Hint());
    status.hvStatusAnchorClick("https://example.org/");
    EXPECT_EQ(settingsClicks, 0) << "any other link is ignored";
    status.hvStatusAnchorClick("qvl:settings");
    EXPECT_EQ(settingsClicks, 1);
    input.AdapterAvailable = true;
    status.UpdateStatus(input);
    EXPECT_EQ(view.Control().Hint(), "");

    // A notice shows, escaped and in red, through every later refresh until it is cleared.
    input.Notice = "Unable to run <cmd> & co";
    status.UpdateStatus(input);
    const TStatusPart notice = Part(BuildStatusParts(input), TStatusSlot::ssNotice);
    EXPECT_EQ(notice.CssClass, "item note bad");
    EXPECT_EQ(notice.Html, "Unable to run &lt;cmd&gt; &amp; co");
    const uint64_t noticeLoads = view.PageLoads;
    for (int tick = 0; tick < 3; ++tick) status.UpdateStatus(input);
    EXPECT_TRUE(HasAcrossLines(view.PlainText(), "Unable to run <cmd> & co")) << view.PlainText();
    EXPECT_TRUE(HasAcrossLines(view.PlainText(), "Unknown devices: 3")) << "the other parts stay";
    EXPECT_EQ(view.PageLoads, noticeLoads) << "a steady notice builds no page";
    input.Notice.clear();
    status.UpdateStatus(input);
    EXPECT_FALSE(HasAcrossLines(view.PlainText(), "Unable to run")) << view.PlainText();
}

}  // namespace
}  // namespace quenvail::app
