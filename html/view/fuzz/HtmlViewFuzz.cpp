// Drives a view core on a fake window and clock with a fuzz-chosen stream of events: page
// loads, presses, moves, releases, leaving, wheels (with and without Control), keys and
// characters, resizes, scales, zooms, bar modes, paints, anchor jumps and timer ticks. A
// link's click may load another page from inside its own handler.
//
// Input: steps of four bytes (operation, three arguments); a load step is followed by its
// page, as many bytes as its two first arguments say (at most kMaxPage).
// Checks after every step, each an outermost call into the view: no handler is counted as
// running, no released document or renderer waits to be freed, and ScrollTop lies within
// 0..max(0, DocumentHeight - the view height) whenever the layout is current.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "html/base/Glimmet.Utils.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "html/dom/Glimmet.ElBeforeAfter.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/tests/FakeViewHost.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace HtmlViewFuzz {

constexpr size_t kMaxPage = 8192;
constexpr size_t kMaxSteps = 300;
constexpr uint64_t kMsPerTickUnit = 5;

// The page a link's click may load, and fragments an anchor jump may name.
constexpr std::string_view kNextPage =
    "<p id=a>next <a href='#a'>self</a> <a href='http://dev.lan/x'>away</a></p><div style='height:900px'></div>";
constexpr std::string_view kFragments[] = {"#a", "#top", "#x%20y", "#x+y", "#", "#%", "#%zz"};
// The keys the view and its controls know, and one of each other kind.
constexpr uint16_t kKeys[] = {9, 33, 34, 35, 36, 38, 40, 37, 39, 8, 13, 46, '0', 'A', 'C', 'X', 112};

using quenvail::fuzzing::Require;

void CheckSettled(const TGlimmetHtmlViewCore& view) {
    Require(view.Nesting == 0);
    Require(view.DeferredObjects.Empty());
    Require(view.ScrollTop >= 0);
    // Until the next paint lays the page out, the height may still be the old page's.
    if (!view.NeedsLayout) Require(view.ScrollTop <= std::max(0.0f, view.DocumentHeight - view.ViewHeight()));
}

// A device coordinate from a byte: a little beyond the view on each side.
float Coordinate(uint8_t value) { return static_cast<float>(value) * 4 - 64; }

void Load(TGlimmetHtmlViewCore& view, std::string_view page) {
    try {
        view.LoadHtml(page, "");
    } catch (const EGlimmetBinaryContent&) {
        // Binary text loads nothing; the view stays empty.
    }
}

}  // namespace HtmlViewFuzz

QUENVAIL_FUZZ_TARGET(HtmlViewFuzz) {
    RegisterGeneratedContent();
    RegisterLayoutClasses();
    quenvail::html::canvastest::TRecordingCanvas canvas;
    viewtest::FakeViewHost host;
    auto view = std::make_unique<TGlimmetHtmlViewCore>(&canvas);
    host.Attach(*view);
    bool reloadOnClick = false;
    view->OnAnchorClick = [&](TGlimmetControlBase*, TGlimmetElement*, const std::string&) {
        if (reloadOnClick) Load(*view, kNextPage);
    };
    view->Resize();

    size_t at = 0;
    for (size_t steps = 0; steps < kMaxSteps && at + 4 <= size; ++steps) {
        const uint8_t operation = data[at], a = data[at + 1], b = data[at + 2], c = data[at + 3];
        at += 4;
        switch (operation % 16) {
            case 0: {
                const size_t length = std::min({static_cast<size_t>(a | b << 8), size - at, kMaxPage});
                Load(*view, std::string_view(reinterpret_cast<const char*>(data) + at, length));
                at += length;
                break;
            }
            case 1: view->MouseDown((c & 1) == 0, (c & 2) != 0, Coordinate(a), Coordinate(b)); break;
            case 2: view->MouseMove(Coordinate(a), Coordinate(b)); break;
            case 3: view->MouseUp((c & 1) == 0, Coordinate(a), Coordinate(b)); break;
            case 4: view->MouseLeave(); break;
            case 5:
                // Whole notches, fine touchpad steps, zero and the extremes.
                (void)view->MouseWheel(static_cast<int8_t>(a) * ((c & 2) ? 1 : 120), (c & 1) != 0, Coordinate(b),
                                       Coordinate(c));
                break;
            case 6: (void)view->KeyDown(kKeys[a % std::size(kKeys)], b & 7, (c & 1) != 0); break;
            case 7: {
                const std::string text = a < 0x80 ? std::string(1, static_cast<char>(a)) : "\xE2\x82\xAC";
                (void)view->KeyPress(c & 1 ? std::string_view() : std::string_view(text));
                break;
            }
            case 8:
                host.clientWidth = static_cast<float>(a) * 4;
                host.clientHeight = static_cast<float>(b) * 4;
                view->Resize();
                break;
            case 9:
                // A new DPI scale reaches the view as a resize, as from the window.
                host.dpiScale = (c & 3) == 0 ? 1.0f : (c & 3) == 1 ? 1.5f : (c & 3) == 2 ? 2.0f : 3.0f;
                view->Resize();
                break;
            case 10: view->SetZoom(static_cast<double>(a) / 32.0); break;
            case 11:
                // In short steps, so that the checks follow nearly every tick.
                for (uint8_t i = 0; i < a; ++i) {
                    host.Advance(kMsPerTickUnit);
                    CheckSettled(*view);
                }
                break;
            case 12:
                view->Paint(nullptr, MakePosition(0, 0, host.clientWidth, host.clientHeight));
                break;
            case 13:
                view->ScrollbarSettings->Mode = static_cast<TGlimmetScrollbarMode>(a % 4);
                view->SetClickTrigger((b & 1) ? TGlimmetClickTrigger::pctMouseDown : TGlimmetClickTrigger::pctMouseUp);
                reloadOnClick = (c & 1) != 0;
                break;
            case 14: view->HandleAnchorClick(nullptr, std::string(kFragments[a % std::size(kFragments)])); break;
            default:
                if (c % 3 == 0) view->CaretBlink();
                if (c % 3 == 1) view->PauseAnimations();
                if (c % 3 == 2) view->ResumeAnimations();
                break;
        }
        CheckSettled(*view);
    }
    view.reset();
    // No timer of the freed view is left with the host.
    Require(host.timers.empty());
    return 0;
}
