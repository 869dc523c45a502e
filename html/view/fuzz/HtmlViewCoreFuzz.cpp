// Drives a view core with a fake window and clock through a byte-coded stream of steps:
// loads (built-in pages with links and anchors, a standalone and an animated SVG, or bytes
// of the input as a page), resizes, DPI scales, zooms, scroll positions, paints, clock
// advances with their timer ticks, link activations (some load another page from the
// handler), presses, moves, releases, wheels, keys, typed text, pauses and resumes, caret
// blinks and colour schemes. After every step: no handler is still counted, nothing waits
// to be freed, and once laid out the scroll position lies within 0 .. max(0, H - vh).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/base/Glimmet.Utils.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "html/view/tests/FakeViewHost.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail;
using namespace quenvail::html;

namespace HtmlViewCoreFuzz {

// Caps the work one input can cause; bytes left after the 64th step are ignored.
constexpr size_t kMaxSteps = 64;

using quenvail::fuzzing::Require;

// The row heights run 10, 15 .. 40 px and repeat every seven rows, so the 60 rows add up to 1470
// px: eight full cycles of 175 and a last 70. The id with a space can only be reached by a link
// that encodes it.
std::string LongPage() {
    std::string page = "<!DOCTYPE html><html><body style='margin:0'><p><a href='#end'>to the end</a> "
                       "<a href='#two%20words'>encoded</a> <a href='http://dev.lan/next'>next</a></p>";
    for (int i = 0; i < 60; ++i)
        page += "<div style='height:" + std::to_string(10 + i % 7 * 5) + "px'>row " + std::to_string(i) + "</div>";
    return page + "<h2 id='two words'>two</h2><a name=end>end</a><p style='display:none' id=gone>x</p></body></html>";
}

const std::string kPages[] = {
    LongPage(),
    "<p>short <b>page</b></p>",
    "\xEF\xBB\xBF<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><rect width='5' height='5'/></svg>",
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10'>"
    "<animate attributeName='width' from='0' to='10' dur='0.5s' repeatCount='3'/></rect></svg>",
    "",
    "<style>@media (prefers-color-scheme: dark) { p { display: none } }</style><p>dark hides me</p>" + LongPage(),
};
// Besides the targets LongPage has, these name a hidden element, an id that no built-in page holds
// and an empty fragment.
const char* const kLinks[] = {"#end", "#two%20words", "#two+words", "#gone", "#missing", "#", "http://dev.lan/next"};

// Reads the input front to back. Running out is no error: numbers become 0 and texts get shorter,
// so a step cut off by the end of the input still runs.
class TReader {
public:
    TReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int16_t Short() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }
    // The length is clipped to the bytes left, so at_ never passes size_. The result points into
    // the input and is not a copy.
    std::string_view Text(size_t length) {
        length = std::min(length, size_ - std::min(at_, size_));
        const std::string_view text(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void Load(TGlimmetHtmlViewCore& view, std::string_view text) {
    try {
        view.LoadHtml(text, "");
    } catch (const EGlimmetBinaryContent&) {
        // A refused load must leave the view empty, with neither the old page nor a half-built
        // one. Other exceptions are not caught here.
        Require(!view.Document && !view.SvgRenderer);
    }
}

void CheckQuiet(const TGlimmetHtmlViewCore& view) {
    Require(view.Nesting == 0);
    Require(view.DeferredObjects.Empty());
    // The scroll range is only checked against a current layout, and a standalone SVG has no
    // Document to measure.
    if (view.NeedsLayout || !view.Document) return;
    // A 1470 px document in a 1080 px view may scroll to 390; one shorter than the view only to 0.
    // The 0.01 below allows for float rounding.
    const float limit = std::max(0.0f, view.DocumentHeight - view.ViewHeight());
    Require(view.ScrollTop >= 0 && view.ScrollTop <= limit + 0.01f);
}

void Step(TReader& in, TGlimmetHtmlViewCore& view, viewtest::FakeViewHost& host) {
    // Each call uses up one input byte and gives 0 to 1020 in steps of 4.
    const auto x = [&] { return static_cast<float>(in.Byte()) * 4; };
    switch (in.Byte() % 20) {
        case 0: Load(view, kPages[in.Byte() % std::size(kPages)]); break;
        // The length byte is read before the text it measures, which gives pages of up to 2040
        // bytes.
        case 1: Load(view, in.Text(in.Byte() * 8u)); break;
        case 2:
            // The mask keeps sizes within 0 to 2047 even for negative values: -1 becomes 2047.
            // Zero is a possible size.
            host.clientWidth = static_cast<float>(in.Short() & 2047);
            host.clientHeight = static_cast<float>(in.Short() & 2047);
            view.Resize();
            break;
        case 3: {
            static const float kScales[] = {1, 1.25f, 1.5f, 2, 3, 0.5f};
            host.dpiScale = kScales[in.Byte() % std::size(kScales)];
            view.Resize();
            break;
        }
        // Zooms run from 0 to 6.375, zero included.
        case 4: view.SetZoom(in.Byte() / 40.0); break;
        // Positions may be negative or far past the end; CheckQuiet expects the view to have
        // clamped them.
        case 5: view.SetScrollTop(static_cast<float>(in.Short())); break;
        case 6:
            if (in.Byte() % 2 == 0)
                view.Paint(nullptr, MakePosition(0, 0, host.clientWidth, host.clientHeight));
            else
                view.Paint(nullptr, MakePosition(x(), x(), x(), x()));
            break;
        case 7: host.Advance(in.Byte() * 4u); break;
        case 8: view.Container->OnAnchorClick(kLinks[in.Byte() % std::size(kLinks)], nullptr); break;
        case 9: {
            const uint8_t flags = in.Byte();
            view.MouseDown(flags & 1, flags & 2, x(), x());
            break;
        }
        case 10: view.MouseMove(x(), x()); break;
        case 11: view.MouseUp(in.Byte() & 1, x(), x()); break;
        case 12: view.MouseLeave(); break;
        case 13: {
            // The signed byte gives -5120 to 5080: 3 makes a whole notch of 120, 1 a third of one.
            const int32_t delta = static_cast<int8_t>(in.Byte()) * 40;
            view.MouseWheel(delta, in.Byte() & 1, x(), x());
            break;
        }
        case 14: {
            const uint8_t key = in.Byte();
            const uint8_t shift = in.Byte();
            view.KeyDown(key, shift & 7, shift & 4);
            break;
        }
        // Up to four bytes, which may be empty or end inside a UTF-8 character.
        case 15: view.KeyPress(in.Text(in.Byte() % 5)); break;
        case 16:
            if (in.Byte() % 2 == 0)
                view.PauseAnimations();
            else
                view.ResumeAnimations();
            break;
        case 17: view.CaretBlink(); break;
        case 18: view.SetColorScheme(static_cast<TGlimmetColorScheme>(in.Byte() % 3)); break;
        default: view.ScrollbarSettings->Mode = static_cast<TGlimmetScrollbarMode>(in.Byte() % 4); break;
    }
}

}  // namespace HtmlViewCoreFuzz

QUENVAIL_FUZZ_TARGET(HtmlViewCoreFuzz) {
    // The target runs many times in one process, but the static makes the registration happen
    // once.
    static const bool registered = [] {
        RegisterLayoutClasses();
        return true;
    }();
    (void)registered;
    canvastest::TRecordingCanvas canvas;
    viewtest::FakeViewHost host;
    // Declared after the canvas and the host, so it is destroyed before both.
    TGlimmetHtmlViewCore view(&canvas);
    host.Attach(view);
    int reloads = 0;
    // A link that loads another page from its own event, as the program's windows do.
    view.OnAnchorClick = [&](TGlimmetControlBase*, TGlimmetElement*, const std::string&) {
        // Only the first four clicks load, taking kPages[1] to kPages[4] in turn, which bounds the
        // reloads of one input.
        if (++reloads <= 4) Load(view, kPages[reloads % std::size(kPages)]);
    };
    TReader in(data, size);
    for (size_t steps = 0; steps < kMaxSteps && !in.Empty(); ++steps) {
        Step(in, view, host);
        // Runs after Step has returned, when no handler can still be on the stack.
        CheckQuiet(view);
    }
    return 0;
}
