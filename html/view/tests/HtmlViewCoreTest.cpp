// The view core with a fake window: loading (empty text, binary text, standalone SVG, a
// reload from the parse event), zoom, resizing, the scroll position and the scroll bar's
// geometry and painting, in-page anchors, partial invalidation, animations on the host's
// clock, the caret blink, and the lifetime rules: a document replaced from its own click
// handler lives until the handler returns, and no timer reaches a destroyed view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/base/Glimmet.Utils.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/layout/tests/LayoutPage.h"
#include "html/media/Glimmet.AnimatedImage.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "html/view/tests/FakeViewHost.h"

namespace quenvail::html {
namespace {

using canvastest::TRecordingCanvas;
using viewtest::FakeViewHost;

// The size check is an ASSERT, so a call with too few arguments leaves this helper before the loop
// can index past its end. It ends only the helper; the calling test goes on. Values compare with
// float tolerance because expected ones such as 81.2 come out of arithmetic.
void ExpectArgs(const canvastest::TRecordedCall& call, const std::vector<float>& args) {
    ASSERT_EQ(call.args.size(), args.size()) << call.name;
    for (size_t i = 0; i < args.size(); ++i) EXPECT_FLOAT_EQ(call.args[i], args[i]) << call.name << " " << i;
}

// A page of one block of the height, without margins.
std::string PageOfHeight(int height, const std::string& more = "") {
    // With the doctype and a zero body margin, heights translate directly into document positions:
    // PageOfHeight(500) gives a DocumentHeight of 500, and whatever more adds starts right below
    // the block.
    return "<!DOCTYPE html><html><body style='margin:0'><div style='height:" + std::to_string(height) +
           "px'></div>" + more + "</body></html>";
}

// The animation repeats without end, so its timer stays running however far a test advances the
// clock.
const char* const kAnimatedSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
    "<rect width='10' height='10' fill='red'><animate attributeName='x' from='0' to='10' dur='1s' "
    "repeatCount='indefinite'/></rect></svg>";

// Joins one view core to a recording canvas and a fake window. Tests change the host's fields,
// drive the view, then read back canvas.calls and the host's records. Both logs pile up from the
// start of the test, so a test clears them just before the step it wants to measure.
class HtmlViewCore : public ::testing::Test {
protected:
    // Attach installs callbacks that read the host's fields at call time, so a test may still
    // change the size or the scale afterwards without attaching again.
    void SetUp() override {
        host.clientWidth = 400;
        host.clientHeight = 400;
        host.Attach(*view);
    }
    // The rectangle is the whole client area in device pixels. Painting also performs a pending
    // layout: NeedsLayout is set before such a call and clear after it, which is why tests paint
    // before they look at boxes or heights.
    void PaintAll() { view->Paint(nullptr, MakePosition(0, 0, host.clientWidth, host.clientHeight)); }
    // Loads and lays the page out.
    void Show(const std::string& html) {
        view->LoadHtml(html, "");
        PaintAll();
    }
    size_t Calls(std::string_view name) const { return canvas.Count(name); }
    // Returns copies, so the result stays valid after canvas.calls is cleared for the next step.
    std::vector<canvastest::TRecordedCall> CallsNamed(std::string_view name) const {
        std::vector<canvastest::TRecordedCall> found;
        for (const auto& call : canvas.calls)
            if (call.name == name) found.push_back(call);
        return found;
    }

    layouttest::LayoutClassesScope classes;
    TRecordingCanvas canvas;
    FakeViewHost host;
    // Declared last so that it is destroyed first: the core holds a pointer to the canvas and
    // callbacks into the host, and both must still exist while it shuts down. Moving it above them
    // would break that.
    std::unique_ptr<TGlimmetHtmlViewCore> view = std::make_unique<TGlimmetHtmlViewCore>(&canvas);
};

// Loading empty text must drop the document and go from position 100 to 0 with exactly one scroll
// event. The single FillRect afterwards is the background; no text and no scroll bar thumb may
// follow it.
TEST_F(HtmlViewCore, EmptyLinesReleaseTheDocumentResetTheScrollAndPaintOnlyTheBackground) {
    Show(PageOfHeight(1000, "<p>text</p>"));
    view->SetScrollTop(100);
    int scrollEvents = 0;
    view->OnScrollChanged = [&](TGlimmetControlBase*) { ++scrollEvents; };
    ASSERT_TRUE(view->Document);

    view->LoadHtml("", "");
    EXPECT_FALSE(view->Document);
    EXPECT_FALSE(view->SvgRenderer);
    EXPECT_EQ(view->ScrollTop, 0);
    EXPECT_EQ(view->DocumentHeight, 0);
    EXPECT_EQ(scrollEvents, 1);

    canvas.calls.clear();
    PaintAll();
    EXPECT_EQ(Calls("FillRect"), 1u);
    EXPECT_EQ(Calls("DrawText") + Calls("FillRoundRect"), 0u);
    EXPECT_EQ(Calls("BeginPaint"), 1u);
    EXPECT_EQ(Calls("EndPaint"), 1u);
}

// Each text must end up as either an SvgRenderer or a Document, with the other one null. The parse
// counter tells the paths apart too: an HTML load raises the before and after events, giving 2,
// while an SVG load raises neither.
TEST_F(HtmlViewCore, StandaloneSvgTextsLoadAsSvgWithoutTheParseEvents) {
    struct Case {
        const char* name;
        std::string text;
        bool svg;
    };
    // The SVG root may follow a byte-order mark, an XML declaration, comments and a doctype, and
    // its tag name matches in any case. An svg element inside an html page does not count, and
    // neither does the bare word.
    const std::vector<Case> cases = {
        {"byte-order mark", "\xEF\xBB\xBF<svg xmlns='http://www.w3.org/2000/svg' width='5' height='5'/>", true},
        {"declarations and comments",
         "<?xml version='1.0'?>\n<!-- icon -->\n<!DOCTYPE svg>\n<SVG xmlns='http://www.w3.org/2000/svg'/>", true},
        {"html around an svg", "<html><body><svg xmlns='http://www.w3.org/2000/svg'/></body></html>", false},
        {"plain text", "svg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int parses = 0;
        view->OnBeforeParse = [&](TGlimmetControlBase*) { ++parses; };
        view->OnAfterParse = [&](TGlimmetControlBase*) { ++parses; };
        view->LoadHtml(c.text, "");
        EXPECT_EQ(view->SvgRenderer != nullptr, c.svg);
        EXPECT_EQ(view->Document != nullptr, !c.svg);
        EXPECT_EQ(parses, c.svg ? 0 : 2);
    }
    // A standalone SVG fills the view: its background over the whole view, then the picture.
    view->LoadHtml(cases[0].text, "");
    canvas.calls.clear();
    view->Paint(nullptr, MakePosition(0, 0, 10, 10));
    const auto fills = CallsNamed("FillRect");
    ASSERT_FALSE(fills.empty());
    // The dirty rectangle was only 10 by 10, yet the first fill covers the full 400 by 400 client
    // area.
    ExpectArgs(fills[0], {0, 0, 400, 400});
}

TEST_F(HtmlViewCore, BinaryContentRaisesAfterTheOldDocumentIsReleased) {
    Show(PageOfHeight(100));
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared as well.
    try {
        // The hex escape ends at the z because z is no hex digit; a letter from a to f there would
        // be read as part of the escape.
        view->LoadHtml(std::string("<p>a\x01z</p>"), "");
        FAIL() << "no exception";
    } catch (const EGlimmetBinaryContent& error) {
        EXPECT_STREQ(error.what(), "Binary content");
    }
    EXPECT_FALSE(view->Document);
    // A control character past the first 4096 bytes is no sign of binary content.
    view->LoadHtml(std::string(4096, ' ') + "\x01", "");
    EXPECT_TRUE(view->Document);
}

// The inner load runs while the outer one is still in its before-parse event. The outer load must
// then give up: its text never becomes the document and it raises no after-parse event, so that
// count is 1 although LoadCounter has counted both loads.
TEST_F(HtmlViewCore, AReloadFromOnBeforeParseIsTheOnlyDocumentMade) {
    int afterParse = 0;
    bool reloaded = false;
    view->OnBeforeParse = [&](TGlimmetControlBase*) {
        // The inner LoadHtml raises this same event again; without the flag the handler would
        // reload forever.
        if (reloaded) return;
        reloaded = true;
        view->LoadHtml("<p id=inner>inner</p>", "");
    };
    view->OnAfterParse = [&](TGlimmetControlBase*) { ++afterParse; };
    view->LoadHtml("<p id=outer>outer</p>", "");
    ASSERT_TRUE(view->Document);
    EXPECT_NE(view->Document->GetElementById("inner"), nullptr);
    EXPECT_EQ(view->Document->GetElementById("outer"), nullptr);
    EXPECT_EQ(afterParse, 1);
    EXPECT_EQ(view->LoadCounter, 2);
}

// Zoom is kept within 0.25 to 4, so 5 is stored as 4 and 0.1 as 0.25. The stored values can be
// compared exactly because binary floating point represents each of them without rounding.
TEST_F(HtmlViewCore, ZoomIsClampedAndTheSameZoomDoesNotLayOutAgain) {
    struct Case {
        double asked, stored;
    };
    for (const Case c : {Case{5, 4}, Case{0.1, 0.25}, Case{1.5, 1.5}, Case{4, 4}, Case{0.25, 0.25}}) {
        view->SetZoom(c.asked);
        EXPECT_EQ(view->Zoom, c.stored) << c.asked;
    }
    Show(PageOfHeight(100));
    view->SetZoom(2);
    EXPECT_TRUE(view->NeedsLayout);
    EXPECT_FLOAT_EQ(canvas.Scale(), 2);
    PaintAll();
    EXPECT_FALSE(view->NeedsLayout);
    // Remembers the count so that the second SetZoom(2) can be shown to request neither a repaint
    // nor a layout.
    const int invalidations = host.invalidations;
    view->SetZoom(2);
    EXPECT_FALSE(view->NeedsLayout);
    EXPECT_EQ(host.invalidations, invalidations);
    // The view is 200 CSS pixels wide at zoom 2: the document is laid out that wide.
    EXPECT_FLOAT_EQ(view->Document->RootRenderItem()->GetBorderBoxPlacement().width, 200);
}

// The track is the view height less 2 at each end: 400 gives 396. The thumb takes the visible
// share of it, 396 * 400 / 500 = 316.8, but at least 16 where the track has room. Its top is 2
// plus the free track times the scrolled share: at 100 of 100 scrollable pixels, 2 + (396 - 316.8)
// = 81.2.
TEST_F(HtmlViewCore, ScrollbarGeometryFollowsTheDocumentAndTheView) {
    struct Case {
        const char* name;
        float documentHeight, viewHeight, scrollTop;
        float track, thumb, thumbTop;
    };
    const std::vector<Case> cases = {
        {"500 in 400 at the top", 500, 400, 0, 396, 316.8f, 2},
        {"500 in 400 at 100", 500, 400, 100, 396, 316.8f, 81.2f},
        {"long document: the smallest thumb", 100000, 400, 0, 396, 16, 2},
        {"long document at the end", 100000, 400, 99600, 396, 16, 382},
        {"no overflow", 300, 400, 0, 396, 396, 2},
        // A view shorter than the smallest thumb keeps the thumb inside its track.
        {"a 12-pixel view", 1000, 12, 0, 8, 8, 2},
        {"a 12-pixel view at the end", 1000, 12, 988, 8, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are set directly, with no document loaded, so the geometry is tested apart
        // from layout and from the limits of SetScrollTop.
        view->DocumentHeight = c.documentHeight;
        view->ScrollTop = c.scrollTop;
        const TGlimmetScrollbarGeometry g = view->ScrollbarGeometry(300, c.viewHeight);
        EXPECT_FLOAT_EQ(g.TrackLength, c.track);
        EXPECT_FLOAT_EQ(g.ThumbLength, c.thumb);
        EXPECT_FLOAT_EQ(g.ThumbTop, c.thumbTop);
        EXPECT_FLOAT_EQ(g.ThumbLeft, 300 - 6);
        EXPECT_FLOAT_EQ(g.BarArea.x, 300 - 8);
        EXPECT_FLOAT_EQ(g.BarArea.width, 8);
        EXPECT_FLOAT_EQ(g.BarArea.height, c.viewHeight);
    }
}

// The document is 500 high in a view of 400, so position 100 is the very end and the thumb sits at
// the bottom of its track.
TEST_F(HtmlViewCore, PaintDrawsTheThumbByModeOverTheDocument) {
    Show(PageOfHeight(500));
    ASSERT_FLOAT_EQ(view->DocumentHeight, 500);
    view->SetScrollTop(100);
    EXPECT_FLOAT_EQ(view->ScrollTop, 100);

    struct Case {
        TGlimmetScrollbarMode mode;
        float opacity;
        bool drawn;
    };
    // The opacity matters only in the auto-hide mode: smAlways draws the thumb even at 0, smNever
    // draws none even at 1, and smAutoHide draws it as soon as the opacity is above 0.
    for (const Case c : {Case{TGlimmetScrollbarMode::smAlways, 0, true}, Case{TGlimmetScrollbarMode::smNever, 1, false},
                         Case{TGlimmetScrollbarMode::smAutoHide, 0, false},
                         Case{TGlimmetScrollbarMode::smAutoHide, 0.5f, true}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        view->ScrollbarSettings->Mode = c.mode;
        view->ScrollbarOpacity = c.opacity;
        canvas.calls.clear();
        PaintAll();
        const auto thumbs = CallsNamed("FillRoundRect");
        ASSERT_EQ(thumbs.size(), c.drawn ? 1u : 0u);
        // The first four values are the box: x is 400 - 6, then the top 81.2, width 4 and height
        // 316.8. The other eight are corner radii, half the width each.
        if (c.drawn) ExpectArgs(thumbs[0], {394, 81.2f, 4, 316.8f, 2, 2, 2, 2, 2, 2, 2, 2});
    }
    // A track colour with alpha draws the track; a dirty rectangle away from the bar draws
    // no bar at all.
    view->ScrollbarSettings->Mode = TGlimmetScrollbarMode::smAlways;
    view->ScrollbarSettings->TrackColor = MakeWebColor(0, 0, 0, 40);
    canvas.calls.clear();
    PaintAll();
    // The track has to be the last FillRect of the paint, after the background and over the
    // document. It spans the same column as the thumb, from 2 to 398.
    ExpectArgs(CallsNamed("FillRect").back(), {394, 2, 4, 396});
    canvas.calls.clear();
    // This rectangle ends at x 100, while the bar's area starts at 392.
    view->Paint(nullptr, MakePosition(0, 0, 100, 100));
    EXPECT_EQ(Calls("FillRoundRect"), 0u);
    // The background covers the dirty rectangle in CSS pixels.
    host.dpiScale = 2;
    canvas.calls.clear();
    view->Paint(nullptr, MakePosition(10, 20, 100, 60));
    // At scale 2 each device value is halved: 10, 20, 100, 60 becomes 5, 10, 50, 30.
    ExpectArgs(CallsNamed("FillRect").front(), {5, 10, 50, 30});
}

// The furthest position is 1000 - 400 = 600, so 5000 is stored as 600 and -20 as 0. Asking for 100
// a second time changes nothing and must cause neither a repaint nor an event, which leaves three
// events for four calls.
TEST_F(HtmlViewCore, SetScrollTopIsLimitedToTheDocumentAndReportsChanges) {
    Show(PageOfHeight(1000));
    int events = 0;
    view->OnScrollChanged = [&](TGlimmetControlBase*) { ++events; };
    struct Case {
        float asked, stored;
    };
    for (const Case c : {Case{100, 100}, Case{100, 100}, Case{5000, 600}, Case{-20, 0}}) {
        // Clears the host's invalidation count for each case; the events counter is left to add up
        // over all of them.
        host.ResetRecords();
        const float before = view->ScrollTop;
        view->SetScrollTop(c.asked);
        EXPECT_FLOAT_EQ(view->ScrollTop, c.stored) << c.asked;
        EXPECT_EQ(host.invalidations, before == c.stored ? 0 : 1) << c.asked;
    }
    EXPECT_EQ(events, 3);
    // Every load starts at the top.
    view->LoadHtml(PageOfHeight(1000), "");
    EXPECT_EQ(view->ScrollTop, 0);
    // The position was already 0 after the last case, so the fourth event comes from the load
    // itself and not from a change of position.
    EXPECT_EQ(events, 4);
}

TEST_F(HtmlViewCore, FragmentLinksScrollToTheirTargetOnlyWhenItIsShown) {
    // The extra blocks follow the closing html tag, and HTML parsing still places them in the
    // body. That puts the first target at 300 and the second at 300 + 40 = 340. The last block of
    // 2000 makes the document long enough to scroll that far; without it everything would fit into
    // the view of 400.
    Show(PageOfHeight(300) + "<div id=plain style='height:40px'></div>" +
         "<div id='two words' style='height:40px'></div>" +
         "<div id=hidden style='display:none'></div><div style='height:2000px'></div>");
    std::vector<std::string> anchorEvents;
    view->OnAnchorClick = [&](TGlimmetControlBase*, TGlimmetElement*, const std::string& url) {
        anchorEvents.push_back(url);
    };
    struct Case {
        const char* url;
        float scrollTop;  // -1: unchanged
    };
    // A fragment is decoded before the id is looked up, so both %20 and + match the space in "two
    // words". A missing id and a target with display:none leave the position alone.
    const std::vector<Case> cases = {
        {"#plain", 300}, {"#two%20words", 340}, {"#two+words", 340}, {"#missing", -1}, {"#hidden", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Position 7 belongs to no target, and the host clock never reads 0, so a jump and the
        // absence of one can be told apart by both fields.
        view->SetScrollTop(7);
        view->AnchorJumpTime = 0;
        view->Container->OnAnchorClick(c.url, nullptr);
        EXPECT_FLOAT_EQ(view->ScrollTop, c.scrollTop < 0 ? 7 : c.scrollTop);
        EXPECT_EQ(view->AnchorJumpTime, c.scrollTop < 0 ? 0 : host.now);
    }
    // Fragment links are consumed by the view even when their target is missing or hidden, so none
    // of the five cases may reach the event.
    EXPECT_TRUE(anchorEvents.empty());
    // Every other link goes to the view's event.
    view->Container->OnAnchorClick("#", nullptr);
    view->Container->OnAnchorClick("http://dev.lan/#plain", nullptr);
    EXPECT_EQ(anchorEvents, (std::vector<std::string>{"#", "http://dev.lan/#plain"}));
}

// Layout depends on the width in rounded CSS pixels. At scale 3, 600, 601 and 601.4 device pixels
// all round to 200 and keep the layout, while 660 gives 220 and needs a new one.
TEST_F(HtmlViewCore, AResizeThatKeepsTheCssSizeKeepsTheLayout) {
    host.dpiScale = 3;
    host.clientWidth = 600;
    host.clientHeight = 600;
    Show(PageOfHeight(1000));
    view->Resize();
    PaintAll();
    // The last reachable position: 1000 less the view's height of 600 / 3 = 200.
    view->SetScrollTop(800);
    ASSERT_FALSE(view->NeedsLayout);
    // 601 device pixels are still 200 CSS pixels: no new layout.
    host.clientWidth = 601;
    host.clientHeight = 601;
    view->Resize();
    EXPECT_FALSE(view->NeedsLayout);
    // A taller window of the same rounded width only clamps the position.
    host.clientHeight = 601.4f;
    view->Resize();
    EXPECT_FALSE(view->NeedsLayout);
    host.clientWidth = 660;
    view->Resize();
    EXPECT_TRUE(view->NeedsLayout);
    PaintAll();
    EXPECT_FALSE(view->NeedsLayout);
    EXPECT_FLOAT_EQ(view->Document->RootRenderItem()->GetBorderBoxPlacement().width, 220);
}

// LoadHtml called inside a handler must not free the document whose code is still on the stack.
// While a nesting scope is open, the replaced document moves to DeferredObjects, and closing the
// last scope frees it.
TEST_F(HtmlViewCore, ADocumentReplacedFromItsOwnClickHandlerIsFreedAfterTheHandlerReturns) {
    Show("<!DOCTYPE html><html><body style='margin:0'><a id=link href='http://dev.lan/next'>next page</a>"
         "</body></html>");
    // A raw pointer does not keep the document alive; it stays usable after the reload only
    // because the nesting scope below defers the release.
    TGlimmetDocument* first = view->Document.get();
    const TGlimmetPosition box = first->GetElementById("link")->FirstRenderItem()->GetBorderBoxPlacement();
    // Press and release both hit the middle of the link's box, which makes them one click on it.
    const float x = box.x + box.width / 2, y = box.y + box.height / 2;
    int clicks = 0;
    view->OnAnchorClick = [&](TGlimmetControlBase*, TGlimmetElement* element, const std::string& url) {
        ++clicks;
        EXPECT_EQ(url, "http://dev.lan/next");
        view->LoadHtml("<p id=next>next</p>", "");
        // The element that raised the event is still readable.
        EXPECT_EQ(element->GetAttribute("id", ""), "link");
    };
    {
        // What the view's press and release entries do around the document's handlers.
        TGlimmetHtmlViewCore::TNestingScope handler(*view);
        std::vector<TGlimmetPosition> redraw;
        first->OnLButtonDown(redraw, false, x, y, x, y);
        first->OnLButtonUp(redraw, x, y, x, y);
        ASSERT_EQ(clicks, 1);
        ASSERT_EQ(view->DeferredObjects.Documents.size(), 1u);
        EXPECT_EQ(view->DeferredObjects.Documents[0].get(), first);
        EXPECT_NE(first->Root(), nullptr);
        EXPECT_NE(view->Document->GetElementById("next"), nullptr);
    }
    EXPECT_EQ(view->Nesting, 0);
    EXPECT_TRUE(view->DeferredObjects.Empty());
    // Without a running handler the old document goes at once.
    view->LoadHtml("<p>third</p>", "");
    EXPECT_TRUE(view->DeferredObjects.Empty());
}

// Three timers run at once: loading the animated picture starts the animation timer, and the other
// two are started by hand. Destroying the view must stop them all, because the host keeps a plain
// pointer to the core and would tick through it.
TEST_F(HtmlViewCore, AViewDestroyedWithRunningTimersGetsNoTick) {
    view->LoadHtml(kAnimatedSvg, "");
    ASSERT_TRUE(view->SvgAnimation);
    view->AutoscrollTimer.Start();
    view->FadeTimer.Start();
    ASSERT_EQ(host.timers.size(), 3u);
    host.Advance(100);
    EXPECT_FALSE(host.ticks.empty());
    view.reset();
    // Every timer was stopped with the view: a tick now would reach freed memory.
    EXPECT_TRUE(host.timers.empty());
    // Drops the ticks delivered while the view was alive, so that the last check sees only later
    // ones.
    host.ticks.clear();
    host.Advance(1000);
    EXPECT_TRUE(host.ticks.empty());
}

// The cursor follows the host's clock: 200 ms of it read as 0.2 s. The 5000 ms spent paused are
// left out, so another 100 ms after resuming give 0.3 and not 5.3.
TEST_F(HtmlViewCore, AnimatedSvgRunsOnTheHostClockAndPausesWhileHidden) {
    view->LoadHtml(kAnimatedSvg, "");
    ASSERT_TRUE(view->SvgAnimation);
    EXPECT_TRUE(host.Running(TGlimmetViewTimerKind::vtAnimation));
    EXPECT_GE(host.Interval(TGlimmetViewTimerKind::vtAnimation), 15);
    host.ResetRecords();
    host.Advance(200);
    EXPECT_GT(host.invalidations, 0);  // a cursor without element repaints the whole view
    // The view holds its cursors by their base type; the current time is read through the timed
    // kind.
    const auto* cursor = dynamic_cast<TGlimmetTimedAnimationCursor*>(view->SvgAnimation);
    ASSERT_NE(cursor, nullptr);
    EXPECT_NEAR(cursor->CurrentTime(), 0.2, 0.02);

    view->PauseAnimations();
    EXPECT_FALSE(host.Running(TGlimmetViewTimerKind::vtAnimation));
    host.Advance(5000);
    view->ResumeAnimations();
    EXPECT_TRUE(host.Running(TGlimmetViewTimerKind::vtAnimation));
    host.Advance(100);
    // The paused time does not count.
    EXPECT_NEAR(cursor->CurrentTime(), 0.3, 0.02);
    // A new load stops the picture's animation with it.
    view->LoadHtml("<p>text</p>", "");
    EXPECT_EQ(view->SvgAnimation, nullptr);
    EXPECT_TRUE(view->AnimationCursors.empty());
    EXPECT_FALSE(host.Running(TGlimmetViewTimerKind::vtAnimation));
}

// In CSS pixels the view shows 20 to 220 of the document. The near element starts at 50 and is
// visible; the far one starts at 50 + 30 + 1000 = 1080, so its frame change must not repaint
// anything.
TEST_F(HtmlViewCore, ImageCursorsRepaintTheirElementWhenVisibleAndRescheduleAtLeast15msAhead) {
    host.dpiScale = 2;
    host.clientWidth = 800;
    host.clientHeight = 400;  // 400 x 200 CSS pixels
    Show(PageOfHeight(50, "<div id=near style='height:30px;width:60px'></div><div style='height:1000px'></div>"
                          "<div id=far style='height:30px'></div>"));
    view->SetScrollTop(20);
    // This image is a local and goes away before the fixture's view does, so both cursors on it
    // have to be stopped before the test ends.
    TGlimmetAnimatedImage image;
    image.AddFrame(0, 100);
    image.AddFrame(0, 100);
    TGlimmetElement* near = view->Document->GetElementById("near");
    TGlimmetElement* far = view->Document->GetElementById("far");
    TGlimmetAnimationCursorBase* nearCursor = view->StartImageAnimation(near, &image);
    TGlimmetAnimationCursorBase* farCursor = view->StartImageAnimation(far, &image);
    EXPECT_TRUE(view->AnimationInUse(image));
    EXPECT_EQ(host.Interval(TGlimmetViewTimerKind::vtAnimation), 100);

    host.ResetRecords();
    host.Advance(100);
    // Only the visible element's box, moved up by the scroll position, at the scale.
    ASSERT_EQ(host.invalidatedRects.size(), 1u);
    const TGlimmetPosition rect = host.invalidatedRects[0];
    EXPECT_FLOAT_EQ(rect.x, 0);
    EXPECT_FLOAT_EQ(rect.y, (50 - 20) * 2);
    EXPECT_FLOAT_EQ(rect.width, 60 * 2);
    EXPECT_FLOAT_EQ(rect.height, 30 * 2);
    EXPECT_EQ(host.invalidations, 0);

    // A tick that comes 5 ms before the next frame waits at least 15 ms for it.
    host.now += 95;
    view->TimerTick(TGlimmetViewTimerKind::vtAnimation);
    EXPECT_EQ(host.Interval(TGlimmetViewTimerKind::vtAnimation), 15);

    // The timer is shared by all cursors: it keeps running while one is left and stops with the
    // last.
    view->StopAnimation(farCursor);
    EXPECT_TRUE(host.Running(TGlimmetViewTimerKind::vtAnimation));
    view->StopAnimation(nearCursor);
    EXPECT_FALSE(host.Running(TGlimmetViewTimerKind::vtAnimation));
    EXPECT_FALSE(view->AnimationInUse(image));
    // Pausing without a running timer keeps nothing to resume.
    view->PauseAnimations();
    view->ResumeAnimations();
    EXPECT_FALSE(host.Running(TGlimmetViewTimerKind::vtAnimation));
}

// No field has the focus here, so a blink flips CaretVisible but asks for no repaint. ShowCaret
// makes the caret visible at once and restarts the blink period.
TEST_F(HtmlViewCore, CaretBlinkTogglesTheCaretAndRepaintsOnlyForAFocusedField) {
    Show(PageOfHeight(100));
    const bool before = view->Container->CaretVisible;
    view->CaretBlink();
    EXPECT_NE(view->Container->CaretVisible, before);
    EXPECT_FALSE(view->FocusedTakesCaret());
    host.ResetRecords();
    view->CaretBlink();
    EXPECT_EQ(host.invalidations, 0);
    view->Container->CaretVisible = false;
    view->ShowCaret();
    EXPECT_TRUE(view->Container->CaretVisible);
    // ResetRecords does not clear this counter, so the 1 covers the whole test: neither loading
    // nor blinking may restart the blink.
    EXPECT_EQ(host.caretRestarts, 1);
}

// Painting asks the host for its background colour after BeginPaint. An exception from there must
// still reach the caller, but only after EndPaint has been called and the nesting count is back at
// 0; otherwise the canvas would stay in a paint and replaced documents would stay deferred.
TEST_F(HtmlViewCore, PaintEndsTheCanvasPaintAndTheNestingWhenAHandlerRaises) {
    Show(PageOfHeight(100));
    host.background = WhiteColor;
    // Replaces the callback that Attach installed, since the fake host's own one only returns a
    // field and cannot raise.
    view->Host.GetBackgroundColor = []() -> TGlimmetWebColor { throw std::runtime_error("host gone"); };
    canvas.calls.clear();
    EXPECT_THROW(PaintAll(), std::runtime_error);
    EXPECT_EQ(Calls("BeginPaint"), 1u);
    EXPECT_EQ(Calls("EndPaint"), 1u);
    EXPECT_EQ(view->Nesting, 0);
}

}  // namespace
}  // namespace quenvail::html
