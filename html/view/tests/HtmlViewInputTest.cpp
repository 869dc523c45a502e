// The view core's input with a fake window and clock: presses, drags and hovering on the
// overlay scroll bar and its fade, selecting (a drag, a double click, autoscroll at the
// edges) and the click a selecting drag withholds, cursors, the wheel with its zoom, and the
// keys: Tab between controls, keys for the focused control, copying, zoom and scrolling.
// The recording canvas measures 1.5 pixels a byte, so the test pages place words exactly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/base/Glimmet.Utils.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/tests/FieldContainer.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/layout/Glimmet.ScrollView.h"
#include "html/layout/tests/LayoutPage.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "html/view/tests/FakeViewHost.h"

namespace quenvail::html {
namespace {

using canvastest::TRecordingCanvas;
using viewtest::FakeViewHost;
using Kind = TGlimmetViewTimerKind;

constexpr uint16_t kTab = 9, kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36, kUp = 38, kDown = 40;
constexpr uint32_t kShift = 1;

// A page 1000 CSS pixels high without margins; `before` comes ahead of the filler block.
std::string TallPage(const std::string& before = "") {
    return "<!DOCTYPE html><html><body style='margin:0'>" + before +
           "<div style='height:1000px'></div></body></html>";
}

// Two words of 20 bytes (30 CSS pixels each, a blank of 1.5 between) in a link on the
// first line (0..19.2).
const std::string kWordA(20, 'a');
const std::string kWordB(20, 'b');
const std::string kLinkLine =
    "<p style='margin:0'><a href='http://dev.lan/next'>" + kWordA + " " + kWordB + "</a></p>";

// Text down the whole page, so that a selection drag finds text at every height.
std::string TextLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "<p style='margin:0;height:20px'>line " + std::to_string(i) + "</p>";
    return "<!DOCTYPE html><html><body style='margin:0'>" + lines + "</body></html>";
}

// A native container that also makes the tests' focusable "field" elements.
class FieldNativeContainer : public TGlimmetNativeContainer {
public:
    FieldNativeContainer(TGlimmetCanvas* canvas, std::vector<std::string>& log)
        : TGlimmetNativeContainer(canvas), log_(log) {}
    std::unique_ptr<TGlimmetElement> CreateElement(std::string_view tagName, const TGlimmetHtmlAttributes& attributes,
                                                   TGlimmetDocument* document) override {
        if (tagName == "field") return std::make_unique<testing::FieldElement>(document, log_);
        return TGlimmetNativeContainer::CreateElement(tagName, attributes, document);
    }

private:
    std::vector<std::string>& log_;
};

class HtmlViewInput : public ::testing::Test {
protected:
    void SetUp() override {
        host.clientWidth = 400;
        host.clientHeight = 400;
        host.Attach(*view);
        view->OnAnchorClick = [this](TGlimmetControlBase*, TGlimmetElement*, const std::string& url) {
            anchorClicks.push_back(url);
        };
    }
    void PaintAll() { view->Paint(nullptr, MakePosition(0, 0, host.clientWidth, host.clientHeight)); }
    // Loads the page and lays it out at the host's size.
    void Show(const std::string& html) {
        view->Resize();
        view->LoadHtml(html, "");
        PaintAll();
    }
    // The view's container, with the core's events kept, replaced by one that makes fields.
    void UseFieldContainer() {
        auto fields = std::make_unique<FieldNativeContainer>(&canvas, fieldLog);
        TGlimmetNativeContainer& old = *view->Container;
        fields->OnAnchorClickEvent = old.OnAnchorClickEvent;
        fields->OnElementClickEvent = old.OnElementClickEvent;
        fields->OnFetchUrl = old.OnFetchUrl;
        fields->OnAnimationInUse = old.OnAnimationInUse;
        fields->OnStartImageAnimation = old.OnStartImageAnimation;
        fields->OnStopAnimation = old.OnStopAnimation;
        fields->OnStartSvgAnimation = old.OnStartSvgAnimation;
        view->Container = std::move(fields);
    }
    void AlwaysShowBar() { view->ScrollbarSettings->Mode = TGlimmetScrollbarMode::smAlways; }
    void Click(float x, float y) {
        view->MouseDown(true, false, x, y);
        view->MouseUp(true, x, y);
    }
    // The handler count is back at 0 and nothing waits to be freed.
    void ExpectSettled() const {
        EXPECT_EQ(view->Nesting, 0);
        EXPECT_TRUE(view->DeferredObjects.Empty());
    }

    layouttest::LayoutClassesScope classes;
    TRecordingCanvas canvas;
    FakeViewHost host;
    std::vector<std::string> fieldLog;
    std::unique_ptr<TGlimmetHtmlViewCore> view = std::make_unique<TGlimmetHtmlViewCore>(&canvas);
    std::vector<std::string> anchorClicks;
};

// ---- The scroll bar

TEST_F(HtmlViewInput, PressesAboveAndBelowTheThumbPageByOneViewHeightWithinTheDocument) {
    // Track 396, thumb 158.4 long; its top is 2 + ScrollTop / 600 * 237.6.
    struct Case {
        float from;
        float y;  // the press, in the bar's zone
        float expected;
    };
    const Case cases[] = {
        {0, 390, 400},    // below the thumb (2..160.4)
        {400, 390, 600},  // below (160.4..318.8): limited to H - vh
        {600, 399, 600},  // below (239.6..398) at the end: stays
        {400, 10, 0},     // above
        {200, 10, 0},     // above (81.2..239.6): limited to 0
    };
    Show(TallPage());
    AlwaysShowBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from << " at y " << c.y);
        view->SetScrollTop(c.from);
        view->MouseDown(true, false, 395, c.y);
        view->MouseUp(true, 395, c.y);
        EXPECT_EQ(view->ScrollTop, c.expected);
        EXPECT_FALSE(view->ThumbDragging);
        EXPECT_FALSE(view->Selecting);
    }
    // Left of the bar's zone (x < 400 - 4 - 4) the press is the page's.
    view->SetScrollTop(0);
    view->MouseDown(true, false, 391, 390);
    EXPECT_EQ(view->ScrollTop, 0);
    EXPECT_TRUE(view->Selecting);
    view->MouseUp(true, 391, 390);
    ExpectSettled();
}

TEST_F(HtmlViewInput, DraggingTheThumbToTheEndsShowsTheFirstAndTheLastViewHeight) {
    // Device pixels at scale 2: the view is 400 x 400 CSS pixels.
    host.clientWidth = 800;
    host.clientHeight = 800;
    host.dpiScale = 2;
    Show(TallPage());
    AlwaysShowBar();
    view->MouseDown(true, false, 790, 100);  // CSS (395, 50): on the thumb (2..160.4)
    ASSERT_TRUE(view->ThumbDragging);
    EXPECT_EQ(view->ThumbGrabOffset, 48);
    EXPECT_EQ(view->ScrollTop, 0);

    view->MouseMove(0, 2000);  // far below the track, and off the bar: the drag holds
    EXPECT_EQ(view->ScrollTop, view->DocumentHeight - view->ViewHeight());
    EXPECT_EQ(view->ScrollTop, 600);
    // The thumb half way down its travel of 237.6: top 2 + 118.8 at CSS y 168.8 + 48.
    view->MouseMove(0, 2 * (120.8f + 48));
    EXPECT_NEAR(view->ScrollTop, 300, 2);
    view->MouseMove(0, -500);
    EXPECT_EQ(view->ScrollTop, 0);

    view->MouseUp(true, 0, -500);
    EXPECT_FALSE(view->ThumbDragging);
    view->MouseMove(0, 2000);  // no longer dragging
    EXPECT_EQ(view->ScrollTop, 0);
    ExpectSettled();
}

TEST_F(HtmlViewInput, AutoHidingBarFadesAfterAScrollUnlessThePointerRestsOnIt) {
    Show(TallPage());
    ASSERT_EQ(view->ScrollbarSettings->Mode, TGlimmetScrollbarMode::smAutoHide);
    EXPECT_EQ(view->ScrollbarOpacity, 0);
    // Hidden, the bar takes no press: this one is the page's.
    view->MouseDown(true, false, 395, 390);
    view->MouseUp(true, 395, 390);
    EXPECT_EQ(view->ScrollTop, 0);

    EXPECT_TRUE(view->MouseWheel(-120, false, 100, 100));
    EXPECT_EQ(view->ScrollbarOpacity, 1);
    ASSERT_TRUE(host.Running(Kind::vtFade));
    EXPECT_EQ(host.Interval(Kind::vtFade), 50);
    host.Advance(50);
    EXPECT_FLOAT_EQ(view->ScrollbarOpacity, 0.9f);
    host.Advance(450);  // ten steps of 0.1 in all
    EXPECT_EQ(view->ScrollbarOpacity, 0);
    EXPECT_FALSE(host.Running(Kind::vtFade));
    EXPECT_FALSE(host.invalidatedRects.empty());  // the bar area alone

    // The pointer in the bar's zone (16 CSS pixels wide here) shows it and holds it.
    view->MouseMove(384, 100);
    EXPECT_TRUE(view->ScrollbarHover);
    EXPECT_EQ(view->ScrollbarOpacity, 1);
    view->MouseWheel(-120, false, 384, 100);
    host.Advance(200);
    EXPECT_EQ(view->ScrollbarOpacity, 1);
    // Leaving the zone lets it fade; so does leaving the view.
    view->MouseMove(300, 100);
    EXPECT_FALSE(view->ScrollbarHover);
    host.Advance(500);
    EXPECT_EQ(view->ScrollbarOpacity, 0);
    view->MouseMove(384, 100);
    view->MouseLeave();
    EXPECT_FALSE(view->ScrollbarHover);
    host.Advance(500);
    EXPECT_EQ(view->ScrollbarOpacity, 0);
    ExpectSettled();
}

// ---- Selecting and clicking

TEST_F(HtmlViewInput, ADragThatSelectedDeliversNoClickAPlainClickDoes) {
    Show(TallPage(kLinkLine));
    Click(5, 8);
    EXPECT_EQ(anchorClicks, std::vector<std::string>{"http://dev.lan/next"});
    EXPECT_FALSE(view->Document->HasSelection());

    anchorClicks.clear();
    view->MouseDown(true, false, 5, 8);
    EXPECT_TRUE(view->Selecting);
    view->MouseMove(50, 8);
    view->MouseUp(true, 50, 8);
    EXPECT_TRUE(anchorClicks.empty());
    EXPECT_FALSE(view->Selecting);
    ASSERT_TRUE(view->Document->HasSelection());
    EXPECT_EQ(view->Document->GetSelectedText().substr(0, 5), "aaaaa");

    // The next press clears the selection; released in place, it clicks again.
    Click(5, 8);
    EXPECT_FALSE(view->Document->HasSelection());
    EXPECT_EQ(anchorClicks.size(), 1u);
    ExpectSettled();
}

TEST_F(HtmlViewInput, ADoubleClickSelectsTheWordThatCtrlCCopies) {
    Show(TallPage(kLinkLine));
    // Without a selection Ctrl+C copies nothing but is still the view's.
    EXPECT_TRUE(view->KeyDown('C', 0, true));
    EXPECT_TRUE(host.clipboard.empty());

    Click(45, 8);
    view->MouseDown(true, true, 45, 8);
    EXPECT_TRUE(view->WordSelection);
    EXPECT_TRUE(view->Selecting);
    view->MouseUp(true, 45, 8);
    EXPECT_FALSE(view->WordSelection);
    EXPECT_EQ(anchorClicks.size(), 1u);  // the first press's click only
    EXPECT_TRUE(view->KeyDown('C', 0, true));
    EXPECT_EQ(host.clipboard, std::vector<std::string>{kWordB});

    EXPECT_TRUE(view->KeyDown('A', 0, true));
    EXPECT_TRUE(view->KeyDown('C', 0, true));
    ASSERT_EQ(host.clipboard.size(), 2u);
    EXPECT_EQ(host.clipboard[1], kWordA + " " + kWordB);
    ExpectSettled();
}

TEST_F(HtmlViewInput, PressesThatStartNoSelection) {
    Show(TallPage(kLinkLine + "<img src='#none' style='display:block;width:50px;height:50px'>"));
    // A press on a picture.
    view->MouseDown(true, false, 20, 40);
    EXPECT_FALSE(view->Selecting);
    view->MouseUp(true, 20, 40);
    // Other buttons only take the focus.
    view->MouseDown(false, false, 5, 8);
    EXPECT_FALSE(view->Selecting);
    EXPECT_EQ(host.focusRequests, 2);
    // With clicks on the press, the click comes at once and no selection starts.
    view->SetClickTrigger(TGlimmetClickTrigger::pctMouseDown);
    view->MouseDown(true, false, 5, 8);
    EXPECT_EQ(anchorClicks.size(), 1u);
    EXPECT_FALSE(view->Selecting);
    view->MouseUp(true, 5, 8);
    EXPECT_EQ(anchorClicks.size(), 1u);
    ExpectSettled();
}

TEST_F(HtmlViewInput, APageLoadedFromAClickOnThePressEndsThePressAndTheOldPageIsFreedAfterIt) {
    Show(TallPage(kLinkLine));
    view->SetClickTrigger(TGlimmetClickTrigger::pctMouseDown);
    view->OnAnchorClick = [this](TGlimmetControlBase*, TGlimmetElement*, const std::string&) {
        view->LoadHtml(TallPage("<p>next page</p>"), "");
        EXPECT_FALSE(view->DeferredObjects.Empty());
    };
    const TGlimmetDocument* old = view->Document.get();
    view->MouseDown(true, false, 5, 8);
    EXPECT_NE(view->Document.get(), old);
    EXPECT_FALSE(view->Selecting);
    EXPECT_FALSE(view->SelectionPending);
    ExpectSettled();
    // The same on the release.
    view->SetClickTrigger(TGlimmetClickTrigger::pctMouseUp);
    Show(TallPage(kLinkLine));
    old = view->Document.get();
    Click(5, 8);
    EXPECT_NE(view->Document.get(), old);
    ExpectSettled();
}

TEST_F(HtmlViewInput, AutoscrollStepsGrowWithSidewaysMovesAndFallBackEveryTick) {
    Show(TextLines(100));  // 2000 CSS pixels of text
    view->MouseDown(true, false, 10, 100);
    view->MouseMove(10, 200);  // inside: nothing runs
    EXPECT_FALSE(host.Running(Kind::vtAutoscroll));

    // In the bottom edge zone (y > 390): 20 pixels every 50 ms; each sideways move of 3 or
    // more raises the level (at most 3), each tick lowers it.
    struct Step {
        int wiggles;  // sideways moves of 3 pixels before the tick
        float scrolled;
    };
    const Step steps[] = {{0, 20}, {0, 20}, {1, 40}, {0, 20}, {2, 60}, {0, 40}, {0, 20},
                          {5, 80}, {0, 60}, {2, 80}, {0, 60}, {0, 40}, {0, 20}};
    int x = 10;
    view->MouseMove(static_cast<float>(x), 395);
    ASSERT_TRUE(host.Running(Kind::vtAutoscroll));
    EXPECT_EQ(host.Interval(Kind::vtAutoscroll), 50);
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "at " << view->ScrollTop);
        for (int i = 0; i < step.wiggles; ++i) {
            x += 3;
            view->MouseMove(static_cast<float>(x), 395);
        }
        const float before = view->ScrollTop;
        host.Advance(50);
        EXPECT_EQ(view->ScrollTop - before, step.scrolled);
    }
    EXPECT_TRUE(view->Document->HasSelection());
    // The top edge zone scrolls back up.
    view->MouseMove(static_cast<float>(x), 5);
    const float before = view->ScrollTop;
    host.Advance(50);
    EXPECT_EQ(view->ScrollTop, before - 20);
    // Back inside, out of the view, or released, it stops.
    view->MouseMove(static_cast<float>(x), 200);
    EXPECT_FALSE(host.Running(Kind::vtAutoscroll));
    view->MouseMove(static_cast<float>(x), 395);
    view->MouseLeave();
    EXPECT_FALSE(host.Running(Kind::vtAutoscroll));
    view->MouseMove(static_cast<float>(x), 395);
    view->MouseUp(true, static_cast<float>(x), 395);
    EXPECT_FALSE(host.Running(Kind::vtAutoscroll));
    EXPECT_EQ(view->AutoscrollLevel, 0);
    ExpectSettled();
}

TEST_F(HtmlViewInput, AutoscrollNeedsAViewTallerThanItsTwoEdgeZones) {
    struct Case {
        float height;
        float y;
        bool runs;
    };
    for (const Case c : {Case{20, 15, false}, Case{20, 2, false}, Case{21, 15, true}, Case{21, 11, false},
                         Case{21, 9, true}}) {
        SCOPED_TRACE(::testing::Message() << "view " << c.height << " at y " << c.y);
        host.clientHeight = c.height;
        Show(TextLines(20));
        view->SetScrollTop(100);
        view->MouseDown(true, false, 10, 10);
        view->MouseMove(10, c.y);
        EXPECT_EQ(host.Running(Kind::vtAutoscroll), c.runs);
        view->MouseUp(true, 10, c.y);
    }
}

TEST_F(HtmlViewInput, AutoscrollStopsAtTheEndOfTheDocument) {
    Show(TextLines(21));  // 420 in 400: 20 to go
    view->MouseDown(true, false, 10, 100);
    view->MouseMove(10, 395);
    host.Advance(50);
    EXPECT_EQ(view->ScrollTop, 20);
    host.Advance(50);
    EXPECT_FALSE(host.Running(Kind::vtAutoscroll));
    view->MouseUp(true, 10, 395);
}

// ---- Hover and cursors

TEST_F(HtmlViewInput, TheCursorFollowsTheElementUnderThePointer) {
    std::string blocks;
    for (const char* cursor : {"pointer", "text", "crosshair", "move", "wait", "auto"})
        blocks += std::string("<div style='height:20px;cursor:") + cursor + "'></div>";
    Show(TallPage(blocks));
    for (int i = 0; i < 6; ++i) view->MouseMove(100, 10 + 20 * static_cast<float>(i));
    using C = TGlimmetViewCursorKind;
    EXPECT_EQ(host.cursorKinds, (std::vector<C>{C::vcHand, C::vcTextBeam, C::vcCross, C::vcMove, C::vcDefault,
                                                C::vcDefault}));
    view->MouseLeave();
    EXPECT_EQ(host.cursorKinds.back(), C::vcDefault);
}

// ---- The wheel

TEST_F(HtmlViewInput, WheelNotchesScroll40PixelsWithinTheDocument) {
    Show(TallPage());
    EXPECT_TRUE(view->MouseWheel(-120, false, 100, 100));
    EXPECT_EQ(view->ScrollTop, 40);
    EXPECT_TRUE(view->MouseWheel(-360, false, 100, 100));
    EXPECT_EQ(view->ScrollTop, 160);
    EXPECT_TRUE(view->MouseWheel(240, false, 100, 100));
    EXPECT_EQ(view->ScrollTop, 80);
    EXPECT_TRUE(view->MouseWheel(1200, false, 100, 100));
    EXPECT_EQ(view->ScrollTop, 0);
    EXPECT_TRUE(view->MouseWheel(-120 * 100, false, 100, 100));
    EXPECT_EQ(view->ScrollTop, 600);
    ExpectSettled();
}

TEST_F(HtmlViewInput, AScrollingBoxUnderThePointerTakesTheWheelUntilItsEnd) {
    // A box 100 high showing 300 of content: 200 to scroll, five notches.
    Show(TallPage("<div id='box' style='height:100px;overflow:auto'><div style='height:300px'></div></div>"));
    const TGlimmetRenderItem* box = view->Document->GetElementById("box")->FirstRenderItem();
    ASSERT_TRUE(box && box->ScrollView);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(view->MouseWheel(-120, false, 50, 50));
    EXPECT_EQ(box->ScrollView->ScrollY(), 200);
    EXPECT_EQ(view->ScrollTop, 0);
    // At its end the notch goes on to the view; off the box, the view scrolls at once.
    EXPECT_TRUE(view->MouseWheel(-120, false, 50, 50));
    EXPECT_EQ(view->ScrollTop, 40);
    EXPECT_TRUE(view->MouseWheel(-120, false, 50, 300));
    EXPECT_EQ(view->ScrollTop, 80);
    EXPECT_EQ(box->ScrollView->ScrollY(), 200);
}

TEST_F(HtmlViewInput, AWheelDeltaOfZeroNeitherZoomsNorScrolls) {
    Show(TallPage());
    view->SetScrollTop(100);
    host.ResetRecords();
    EXPECT_FALSE(view->MouseWheel(0, true, 100, 100));
    EXPECT_FALSE(view->MouseWheel(0, false, 100, 100));
    EXPECT_EQ(view->Zoom, 1.0);
    EXPECT_EQ(view->ScrollTop, 100);
    EXPECT_EQ(host.invalidations, 0);
    ExpectSettled();
}

TEST_F(HtmlViewInput, CtrlWheelZoomsBy1Point1AndSnapsTo1) {
    Show(TallPage());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(view->MouseWheel(-120, true, 100, 100));
    EXPECT_NEAR(view->Zoom, 0.751, 0.0005);
    EXPECT_EQ(view->ScrollTop, 0);

    view->SetZoom(0.9);
    EXPECT_TRUE(view->MouseWheel(120, true, 100, 100));
    EXPECT_EQ(view->Zoom, 1.0);
    view->SetZoom(1.0 / 1.1);  // 1 exactly back up
    view->MouseWheel(120, true, 100, 100);
    EXPECT_EQ(view->Zoom, 1.0);
    view->MouseWheel(120, true, 100, 100);
    EXPECT_DOUBLE_EQ(view->Zoom, 1.1);
    // Clamped to 4.
    for (int i = 0; i < 30; ++i) view->MouseWheel(120, true, 100, 100);
    EXPECT_EQ(view->Zoom, 4.0);
    EXPECT_TRUE(view->KeyDown('0', 0, true));
    EXPECT_EQ(view->Zoom, 1.0);
}

TEST_F(HtmlViewInput, TheWheelIsIgnoredFor200MsAfterAnAnchorJump) {
    Show(TallPage("<div style='height:300px'></div><p id='target' style='margin:0'>x</p>"));
    view->HandleAnchorClick(nullptr, "#target");
    ASSERT_EQ(view->ScrollTop, 300);
    host.Advance(199);
    EXPECT_TRUE(view->MouseWheel(-120, false, 100, 100));
    EXPECT_EQ(view->ScrollTop, 300);
    host.Advance(1);
    EXPECT_TRUE(view->MouseWheel(-120, false, 100, 100));
    EXPECT_EQ(view->ScrollTop, 340);
    EXPECT_EQ(view->AnchorJumpTime, 0u);
}

// ---- Keys

TEST_F(HtmlViewInput, ScrollingKeysStayWithinTheDocument) {
    struct Case {
        float from;
        uint16_t key;
        float expected;
    };
    const Case cases[] = {
        {0, kEnd, 600},      {600, kHome, 0},   {0, kPageDown, 400}, {400, kPageDown, 600},
        {600, kPageUp, 200}, {200, kPageUp, 0}, {0, kDown, 40},      {600, kDown, 600},
        {40, kUp, 0},        {0, kUp, 0},
    };
    Show(TallPage());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " from " << c.from);
        view->SetScrollTop(c.from);
        EXPECT_TRUE(view->KeyDown(c.key, 0, false));
        EXPECT_EQ(view->ScrollTop, c.expected);
    }
    // A move shows the auto-hiding bar, which then fades.
    EXPECT_EQ(view->ScrollbarOpacity, 1);
    EXPECT_TRUE(host.Running(Kind::vtFade));
    // Keys of no meaning to the view are left to the window.
    EXPECT_FALSE(view->KeyDown('C', 0, false));
    EXPECT_FALSE(view->KeyDown(112, 0, false));
    EXPECT_FALSE(view->KeyPress("x"));
    ExpectSettled();
}

TEST_F(HtmlViewInput, TabMovesTheFocusAndLeavesTheViewAfterTheLastControl) {
    UseFieldContainer();
    Show(TallPage("<field id='f1'>one</field> <field id='f2'>two</field>"));
    EXPECT_TRUE(view->KeyDown(kTab, 0, false));
    EXPECT_EQ(view->Document->FocusedElement, view->Document->GetElementById("f1"));
    EXPECT_TRUE(view->KeyDown(kTab, 0, false));
    EXPECT_EQ(view->Document->FocusedElement, view->Document->GetElementById("f2"));
    EXPECT_EQ(host.caretRestarts, 2);
    // No wrap: the window moves the focus on.
    EXPECT_FALSE(view->KeyDown(kTab, 0, false));
    EXPECT_EQ(view->Document->FocusedElement, view->Document->GetElementById("f2"));
    EXPECT_TRUE(view->KeyDown(kTab, kShift, false));
    EXPECT_EQ(view->Document->FocusedElement, view->Document->GetElementById("f1"));
    EXPECT_FALSE(view->KeyDown(kTab, kShift, false));
    ExpectSettled();
}

TEST_F(HtmlViewInput, KeysAndCharactersGoToTheFocusedControlFirst) {
    UseFieldContainer();
    Show(TallPage("<field id='f1'>one</field>"));
    ASSERT_TRUE(view->KeyDown(kTab, 0, false));
    fieldLog.clear();
    host.imeUpdates = 0;
    // The field takes even the view's keys.
    EXPECT_TRUE(view->KeyDown(kEnd, 0, false));
    EXPECT_EQ(view->ScrollTop, 0);
    EXPECT_TRUE(view->KeyDown('X', kShift, false));
    EXPECT_TRUE(view->KeyPress("\xE2\x82\xAC"));
    EXPECT_FALSE(view->KeyPress(""));
    EXPECT_EQ(fieldLog, (std::vector<std::string>{"OnKeyDown 35 0", "OnKeyDown 88 1", "OnChar \xE2\x82\xAC"}));
    EXPECT_EQ(host.imeUpdates, 3);
    ExpectSettled();
}

TEST_F(HtmlViewInput, WithoutADocumentOnlyTheViewsOwnKeysAnswer) {
    EXPECT_TRUE(view->KeyDown('A', 0, true));
    EXPECT_TRUE(view->KeyDown('C', 0, true));
    EXPECT_FALSE(view->KeyDown(kTab, 0, false));
    EXPECT_TRUE(view->KeyDown(kEnd, 0, false));
    EXPECT_EQ(view->ScrollTop, 0);
    EXPECT_FALSE(view->KeyPress("x"));
    view->MouseDown(true, false, 10, 10);
    view->MouseMove(10, 10);
    view->MouseUp(true, 10, 10);
    view->MouseLeave();
    EXPECT_TRUE(view->MouseWheel(-120, false, 10, 10));
    EXPECT_EQ(view->ScrollTop, 0);
    EXPECT_TRUE(host.clipboard.empty());
    ExpectSettled();
}

}  // namespace
}  // namespace quenvail::html

namespace quenvail::html {
namespace {

// A text field of the page takes typed text and uses the window's clipboard for its own
// copy and paste; its caret is the document's caret rectangle.
TEST_F(HtmlViewInput, FormTextFieldTypesCopiesAndPastesThroughTheHost) {
    std::string pasted = "x\r\ny";
    view->Host.PasteFromClipboard = [&pasted] { return pasted; };
    Show("<!DOCTYPE html><html><body style='margin:0'><input id=f style='width:200px'></body></html>");
    auto* field = dynamic_cast<TGlimmetElTextBase*>(view->Document->GetElementById("f"));
    ASSERT_NE(field, nullptr);
    Click(5, 5);
    EXPECT_EQ(view->Document->FocusedElement, field);
    EXPECT_TRUE(view->KeyPress("ab"));
    EXPECT_EQ(field->FieldValue, "ab");
    constexpr uint32_t kCtrl = kFieldCtrlKey;
    EXPECT_TRUE(view->KeyDown('A', kCtrl, true));
    EXPECT_TRUE(view->KeyDown('C', kCtrl, true));
    EXPECT_EQ(host.clipboard, std::vector<std::string>{"ab"});
    EXPECT_TRUE(view->KeyDown('V', kCtrl, true));
    EXPECT_EQ(field->FieldValue, "x y");
    float x = 0, y = 0, height = 0;
    EXPECT_TRUE(view->Document->GetCaretRect(x, y, height));
    EXPECT_GT(x, 0);
    ExpectSettled();
}

}  // namespace
}  // namespace quenvail::html
