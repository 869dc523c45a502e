// Typing into a text area: 20,000 characters (words, blanks and a line break after every 60
// characters) one at a time through OnChar (Enter for the line breaks), each followed by
// what the next paint does first, keeping the caret in view, measured with the cairo
// canvas's text widths. Beside it, in the same run, GtkTextBuffer takes the same characters
// through gtk_text_buffer_insert_interactive_at_cursor (no display needed). Figures are
// characters per second of the thread's processor time (both sides run on this thread, and
// time the loaded machine gives other work does not count), the median of the runs; the goal
// is at least GTK's rate. The second
// benchmark times HitTestText on a line of 200 characters at points along it.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/benchmarks/CairoBenchSurface.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

constexpr int kCharacters = 20000;
constexpr int kLineLength = 60;
constexpr int kTextFieldRuns = 3;
constexpr double kTextFieldGoal = 1;

// The typed characters: "\n" stands for Enter.
std::vector<std::string> TypedCharacters() {
    const std::string words = "scan 192.168.1.0/24 router printer camera nas ";
    std::vector<std::string> characters;
    characters.reserve(kCharacters);
    for (int i = 0; i < kCharacters; ++i)
        characters.push_back(i % kLineLength == kLineLength - 1 ? "\n" : std::string(1, words[i % words.size()]));
    return characters;
}

struct TTextAreaPage {
    TGlimmetCairoCanvas canvas;
    TGlimmetNativeContainer container{&canvas};
    std::unique_ptr<TGlimmetDocument> document;
    TGlimmetElTextBase* field = nullptr;

    explicit TTextAreaPage(const std::string& html) {
        RegisterLayoutClasses();
        container.ViewportWidth = 800;
        document = TGlimmetDocument::CreateFromString(html, &container, "", "textarea { font: 13px sans-serif }");
        document->Render(800);
        field = dynamic_cast<TGlimmetElTextBase*>(document->GetElementById("f"));
        if (!field || !field->FirstRenderItem()) throw std::runtime_error("the text area has no box");
        document->SetFocus(field);
    }
};

double OursPerSecond(const std::vector<std::string>& characters) {
    TTextAreaPage page("<textarea id=f cols=60 rows=20></textarea>");
    TGlimmetElTextBase& field = *page.field;
    const TGlimmetPosition box = field.FirstRenderItem()->Pos;
    const double start = html::bench::ThreadSeconds();
    for (const std::string& c : characters) {
        if (c == "\n")
            field.OnKeyDown(static_cast<uint16_t>(TGlimmetFieldKey::Enter), 0);
        else
            field.OnChar(c);
        if (field.CaretMoved) {
            field.EnsureCaretVisible(box.width, box.height);
            field.CaretMoved = false;
        }
    }
    const double seconds = html::bench::ThreadSeconds() - start;
    if (field.FieldValue.size() != characters.size()) throw std::runtime_error("characters were lost");
    return static_cast<double>(characters.size()) / seconds;
}

double GtkPerSecond(const std::vector<std::string>& characters) {
    GtkTextBuffer* buffer = gtk_text_buffer_new(nullptr);
    const double start = html::bench::ThreadSeconds();
    for (const std::string& c : characters)
        gtk_text_buffer_insert_interactive_at_cursor(buffer, c.data(), static_cast<gint>(c.size()), TRUE);
    const double seconds = html::bench::ThreadSeconds() - start;
    const bool complete = gtk_text_buffer_get_char_count(buffer) == static_cast<gint>(characters.size());
    g_object_unref(buffer);
    if (!complete) throw std::runtime_error("GTK lost characters");
    return static_cast<double>(characters.size()) / seconds;
}

void BM_TextAreaTypingBesideGtkTextBuffer(benchmark::State& state) {
    const std::vector<std::string> characters = TypedCharacters();
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int run = 0; run < kTextFieldRuns; ++run) {
            ours.push_back(OursPerSecond(characters));
            theirs.push_back(GtkPerSecond(characters));
        }
        state.SetIterationTime(testsupport::SecondsSince(start));
    }
    state.counters["characters"] = kCharacters;
    state.counters["ours chars/s"] = testsupport::Median(ours);
    testsupport::ReportBesidePeer(state, testsupport::Median(ours), testsupport::Median(theirs),
                                  "GtkTextBuffer chars/s", "GtkTextBuffer", kTextFieldGoal);
}
BENCHMARK(BM_TextAreaTypingBesideGtkTextBuffer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HitTestTextOn200Characters(benchmark::State& state) {
    TTextAreaPage page("<textarea id=f cols=60 rows=20></textarea>");
    std::string line;
    for (int i = 0; i < 200; ++i) line.push_back(static_cast<char>('a' + i % 26));
    float x = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(page.field->HitTestText(line, x));
        x = x > 1500 ? 0 : x + 7.3f;
        ++calls;
    }
    state.counters["line characters"] = 200;
    state.counters["hit tests/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HitTestTextOn200Characters)->Unit(benchmark::kMicrosecond);

}  // namespace
