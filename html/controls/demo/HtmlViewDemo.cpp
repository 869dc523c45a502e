// A window with one HTML view showing a page file, driven by the view's desktop test.
// Reports are "demo: ..." lines on standard output:
//   size <width> <height>     the view's client size, once shown
//   ready <document height>   the page is laid out and painted
//   scroll <ScrollTop>        the scroll position changed
//   zoom <Zoom>               a paint at a new zoom
//   anchor <URL>              a link outside the page was clicked
//   key <text>                a typed character reached the view
//   value <id> <text>         a key or typed text changed the focused text field's value
//                             (line feeds written as \n)
//
//   html_view_demo PAGE [WIDTH HEIGHT [SCROLLTOP]]
//
// WIDTH x HEIGHT is the view's size in the toolkit's pixels (400 x 300 by default);
// SCROLLTOP scrolls the page that far (CSS pixels) once it is laid out, before "ready".

#include <charconv>
#include <stdexcept>
#include <cstdio>
#include <string>
#include <string_view>

#include "html/controls/Glimmet.HtmlView.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "platform/rtl/Rtl.Streams.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/demo/DemoOutput.h"

namespace {

using namespace quenvail;
using namespace quenvail::html;
using namespace quenvail::widgets;

constexpr int64_t kMaxPageBytes = 16 * 1024 * 1024;

using quenvail::widgets::demos::Say;

std::string Number(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool ParseInt(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 100000;
}

std::string ReadPage(const std::string& fileName) {
    rtl::TFileStream file(fileName, rtl::TFileStream::TMode::fmOpenRead);
    const int64_t size = file.Size();
    if (size < 0 || size > kMaxPageBytes) throw std::runtime_error(fileName + ": too large");
    std::string text(static_cast<size_t>(size), '\0');
    if (size > 0) file.ReadBuffer(text.data(), text.size());
    return text;
}

// The view with every typed character reported before the view takes it, and the focused
// text field's value after every change.
class TDemoView : public TGlimmetHtmlView {
public:
    void KeyPress(const std::string& utf8) override {
        Say("key " + utf8);
        TGlimmetHtmlView::KeyPress(utf8);
        ReportValue();
    }
    bool KeyDown(uint16_t key, TShiftState shift) override {
        const bool handled = TGlimmetHtmlView::KeyDown(key, shift);
        ReportValue();
        return handled;
    }

private:
    void ReportValue() {
        TGlimmetDocument* document = GetDocument();
        const auto* field = document ? dynamic_cast<const TGlimmetElTextBase*>(document->FocusedElement) : nullptr;
        if (!field || (field == lastField_ && field->FieldValue == lastValue_)) return;
        lastField_ = field;
        lastValue_ = field->FieldValue;
        // One report line: a text area's line feeds are written as \n.
        std::string shown;
        for (const char c : lastValue_) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
        Say("value " + field->GetAttribute("id", "") + " " + shown);
    }

    const TGlimmetElTextBase* lastField_ = nullptr;
    std::string lastValue_;
};

}  // namespace

int main(int argc, char** argv) {
    int width = 400, height = 300, scrollTop = 0;
    if (argc < 2 || (argc > 2 && (argc < 4 || !ParseInt(argv[2], width) || !ParseInt(argv[3], height))) ||
        (argc > 4 && !ParseInt(argv[4], scrollTop)) || argc > 5) {
        std::fprintf(stderr, "usage: html_view_demo PAGE [WIDTH HEIGHT [SCROLLTOP]]\n");
        return 2;
    }
    std::string page;
    try {
        page = ReadPage(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "html_view_demo: %s\n", e.what());
        return 2;
    }
    std::string failure;
    if (!Application().Initialize(&argc, &argv, &failure)) {
        Say("no display: " + failure);
        return 2;
    }
    {
        TForm form;
        form.SetCaption("Quenvail HTML view demo");
        TDemoView view;
        view.Drawn().SetSize(width, height);
        view.Drawn().SetAccessibleName("page");
        bool ready = false;
        double zoom = view.Zoom();
        view.SetOnScrollChanged([&](TGlimmetControlBase*) {
            if (ready) Say("scroll " + Number(view.ScrollTop()));
        });
        view.SetOnAnchorClick([](TGlimmetControlBase*, TGlimmetElement*, const std::string& url) { Say("anchor " + url); });
        view.SetOnAfterPaint([&](TGlimmetControlBase*) {
            if (!ready && view.Core().DocumentHeight > 0) {
                if (scrollTop > 0 && view.ScrollTop() != static_cast<float>(scrollTop)) {
                    view.SetScrollTop(static_cast<float>(scrollTop));
                    return;  // ready after the paint at that position
                }
                ready = true;
                Say("size " + std::to_string(view.ClientWidth()) + " " + std::to_string(view.ClientHeight()));
                Say("ready " + Number(view.Core().DocumentHeight));
            }
            if (view.Zoom() != zoom) {
                zoom = view.Zoom();
                Say("zoom " + Number(zoom));
            }
        });
        form.Client().Insert(view.Control());
        form.Show();
        view.LoadHtml(page, "");
        view.Drawn().SetFocus();
        Application().Run();
    }
    Application().Shutdown();
    return 0;
}
