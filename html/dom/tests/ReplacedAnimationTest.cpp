// Animated pictures of replaced elements drawn at their timeline's time, on a fake clock:
// an inline svg with animations starts its timeline once, when it is built, shows the
// picture at the cursor's time and stops the timeline when it goes; an img whose picture
// has a timeline hands the cursor's time to the container's drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "html/base/Glimmet.SvgAnimTimeline.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElImage.h"
#include "html/dom/Glimmet.ElSvg.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/media/Glimmet.AnimatedImage.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html {
namespace {

constexpr uint64_t kStart = 50000;  // the fake clock's tick when a timeline starts

// Keeps the colour of each fill, as red, green, blue.
class FrameFillCanvas : public canvastest::TRecordingCanvas {
public:
    std::vector<std::vector<int>> fills;
    void FillPath(const TGlimmetWebColor& colour, bool) override {
        fills.push_back({colour.red, colour.green, colour.blue});
    }
};

// The view's part: timed cursors made for the elements and kept until they are stopped.
struct TTimelinePlayer {
    std::vector<std::unique_ptr<TGlimmetTimedAnimationCursor>> cursors;
    int starts = 0, stops = 0;

    void Attach(TGlimmetNativeContainer& container) {
        container.OnStartSvgAnimation = [this](TGlimmetNativeContainer&, TGlimmetElement* element,
                                               std::unique_ptr<TGlimmetSvgAnimTimeline> timeline) {
            ++starts;
            cursors.push_back(std::make_unique<TGlimmetTimedAnimationCursor>(element, kStart, std::move(timeline)));
            return cursors.back().get();
        };
        container.OnStopAnimation = [this](TGlimmetNativeContainer&, TGlimmetAnimationCursorBase* cursor) {
            ++stops;
            std::erase_if(cursors, [cursor](const auto& running) { return running.get() == cursor; });
        };
    }
};

TEST(ReplacedAnimation, AnInlineSvgPlaysItsTimelineFromItsBuildingUntilItGoes) {
    FrameFillCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    TTimelinePlayer player;
    player.Attach(container);
    auto document = TGlimmetDocument::CreateFromString(
        "<svg id=s width=10 height=10><rect width=10 height=10 fill=red>"
        "<animate attributeName=fill from=red to=blue begin=1s dur=2s fill=freeze></animate></rect></svg>"
        "<svg id=still width=10 height=10><rect width=10 height=10 fill=lime></rect></svg>",
        &container, "", "");
    auto* svg = dynamic_cast<TGlimmetElSvg*>(document->GetElementById("s"));
    auto* still = dynamic_cast<TGlimmetElSvg*>(document->GetElementById("still"));
    ASSERT_TRUE(svg && still);
    EXPECT_EQ(player.starts, 0);  // nothing before the element is built

    TGlimmetSize size;
    svg->GetContentSize(size, 500);
    svg->GetContentSize(size, 500);
    still->GetContentSize(size, 500);
    ASSERT_TRUE(svg->HasRenderer());
    EXPECT_EQ(player.starts, 1);
    ASSERT_EQ(player.cursors.size(), 1u);
    EXPECT_EQ(svg->Animation(), player.cursors.front().get());
    EXPECT_EQ(still->Animation(), nullptr);

    TGlimmetRenderItem item(svg);
    item.Pos = MakePosition(0, 0, 10, 10);
    const auto fillAt = [&](uint64_t tick) {
        player.cursors.front()->Advance(tick);
        canvas.fills.clear();
        svg->Draw(nullptr, 0, 0, TGlimmetPosition(), &item);
        return canvas.fills;
    };
    EXPECT_EQ(fillAt(kStart), (std::vector<std::vector<int>>{{255, 0, 0}}));
    EXPECT_EQ(fillAt(kStart + 2000), (std::vector<std::vector<int>>{{128, 0, 128}}));
    EXPECT_EQ(fillAt(kStart + 5000), (std::vector<std::vector<int>>{{0, 0, 255}}));
    EXPECT_EQ(player.stops, 0);

    document.reset();
    EXPECT_EQ(player.stops, 1);
    EXPECT_TRUE(player.cursors.empty());
}

// Every picture has a timeline of one animation running 10 s from time 0, played by a timed
// cursor; the container keeps the time each picture is drawn at.
class TimedContainer : public testing::RecordingContainer {
public:
    std::vector<double> drawnAt;
    std::unique_ptr<TGlimmetSvgAnimTimeline> CreateImageTimeline(std::string_view, std::string_view) override {
        auto timeline = std::make_unique<TGlimmetSvgAnimTimeline>();
        TGlimmetSvgAnimTiming timing;
        timing.Begins = {0};
        timing.ActiveDurs = {10};
        timing.SimpleDur = 10;
        timeline->Timings.push_back(timing);
        return timeline;
    }
    TGlimmetAnimationCursorBase* StartSvgAnimation(TGlimmetElement* element,
                                                   std::unique_ptr<TGlimmetSvgAnimTimeline> timeline) override {
        Cursors.push_back(std::make_unique<TGlimmetTimedAnimationCursor>(element, kStart, std::move(timeline)));
        return Cursors.back().get();
    }
    void DrawBackgroundImage(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&, std::string_view, std::string_view,
                             TGlimmetImageHandle, double animationTime) override {
        drawnAt.push_back(animationTime);
    }
};

TEST(ReplacedAnimation, AnImageWithATimelineIsDrawnAtItsCursorsTime) {
    TimedContainer container;
    container.ImageSizes["b.svg"] = {10, 10};
    const auto document = TGlimmetDocument::CreateFromString("<img id=i src=b.svg>", &container, "", "");
    auto* image = dynamic_cast<TGlimmetElImage*>(document->GetElementById("i"));
    ASSERT_TRUE(image);
    auto* cursor = dynamic_cast<TGlimmetTimedAnimationCursor*>(image->Animation());
    ASSERT_NE(cursor, nullptr);
    TGlimmetRenderItem item(image);
    item.Pos = MakePosition(0, 0, 10, 10);
    image->Draw(nullptr, 0, 0, TGlimmetPosition(), &item);
    cursor->Advance(kStart + 1500);
    image->Draw(nullptr, 0, 0, TGlimmetPosition(), &item);
    EXPECT_EQ(container.drawnAt, (std::vector<double>{0, 1.5}));
}

}  // namespace
}  // namespace quenvail::html
