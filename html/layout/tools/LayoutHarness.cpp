// layout_harness WIDTH HEIGHT PAGE...
// layout_harness paint WIDTH HEIGHT SCALE SCROLLY STEP OUTDIR [--zoom=Z] [--scrollbar] PAGE...
// layout_harness hit WIDTH HEIGHT PAGE X,Y... [PAGE X,Y...]...
//
// Lays each page out with the native container on the cairo canvas at a viewport of
// WIDTH x HEIGHT CSS pixels and writes one JSON object to standard output: per page (by
// file name) the document height (the root's margin box) and, for every element with an
// id, its border box in document coordinates and its inline fragments:
//   {"page.html": {"height": H, "boxes": {"id": [x, y, w, h], ...},
//                  "fragments": {"id": [[x, y, w, h], ...], ...}}, ...}
// The paint form shows each page in a view core, as a view window of WIDTH x HEIGHT CSS
// pixels at SCALE device pixels per CSS pixel shows it (zoomed by Z: the viewport is then
// WIDTH / Z x HEIGHT / Z CSS pixels; the overlay scroll bar only with --scrollbar),
// scrolled down by SCROLLY (limited as the view limits it), and writes the window's picture
// to OUTDIR/PAGE.png; its JSON gives per page the element each point
// of a grid of STEP CSS pixels over the view answers to the hit test (the id of the
// element, "" for one without an id, null for none) and the canvas's layer depth after
// the paint:
//   {"page.html": {"hits": [[x, y, "id"], ...], "depth": 0}, ...}
// The hit form asks each page (an argument ending in ".html") at the points after it, in
// document coordinates, for the text run under the point and the nearest one, and writes a
// line per point: PAGE X Y AT OFFSET NEAREST OFFSET, the runs' texts quoted, a missing run
// null with offset -1, each offset the byte offset of the character boundary nearest X.
// The fragments are the boxes an inline element occupies, one per line it reaches (a table
// row has none: its box is the row's, where hit tests use its cells' boxes). Pictures
// are read from the page's own folder. Fonts come from the fontconfig set in force
// (FONTCONFIG_FILE). Exit status 2 on bad arguments or an unreadable page.

#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/layout/tools/HarnessJson.h"
#include "html/layout/tools/HitTextPage.h"
#include "html/layout/tools/PaintPage.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "platform/rtl/Rtl.Streams.h"

namespace {

using namespace quenvail::html;
using namespace quenvail::html::harness;

constexpr int64_t kMaxPageBytes = 16 * 1024 * 1024;

bool ParseFloat(std::string_view text, float& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0 && value <= 100000;
}

bool ParseOffset(std::string_view text, float& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 100000;
}

std::string ReadPage(const std::string& fileName) {
    quenvail::rtl::TFileStream file(fileName, quenvail::rtl::TFileStream::TMode::fmOpenRead);
    const int64_t size = file.Size();
    if (size < 0 || size > kMaxPageBytes) throw std::runtime_error(fileName + ": too large");
    std::string text(static_cast<size_t>(size), '\0');
    if (size > 0) file.ReadBuffer(text.data(), text.size());
    return text;
}

std::string Rect(const TGlimmetPosition& box) {
    return "[" + Number(box.x) + ", " + Number(box.y) + ", " + Number(box.width) + ", " + Number(box.height) + "]";
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

bool ParsePoint(std::string_view text, TPagePoint& point) {
    const size_t comma = text.find(',');
    return comma != std::string_view::npos && ParseOffset(text.substr(0, comma), point.x) &&
           ParseOffset(text.substr(comma + 1), point.y);
}

bool IsPage(std::string_view argument) { return argument.ends_with(".html"); }

// The hit form's output: the pages in order, each followed by its points.
bool HitPages(TGlimmetCairoCanvas& canvas, float width, float height, int argc, char** argv, std::string& out) {
    for (int i = 4; i < argc;) {
        if (!IsPage(argv[i])) return false;
        const std::string page = argv[i++];
        std::vector<TPagePoint> points;
        for (; i < argc && !IsPage(argv[i]); ++i) {
            if (!ParsePoint(argv[i], points.emplace_back())) return false;
        }
        std::istringstream lines(HitTextPage(canvas, ReadPage(page), width, height, points));
        for (std::string line; std::getline(lines, line);) out += BaseName(page) + " " + line + "\n";
    }
    return true;
}

// The border boxes of an inline item's fragments in document coordinates. Each recorded
// box reaches out to the margin on the side where the box starts (its first line) and
// where it ends (its last line).
void AddFragments(const TGlimmetRenderItem& part, std::vector<TGlimmetPosition>& out) {
    // A table row's line boxes are its cells' boxes, which hit tests use; its own box is the
    // row's.
    if (part.Element() && part.Element()->Css().display == TGlimmetDisplay::TableRow) return;
    std::vector<TGlimmetPosition> inlineBoxes;
    part.GetInlineBoxes(inlineBoxes);
    const TGlimmetPosition origin = part.Parent() ? part.Parent()->GetPlacement() : MakePosition(0, 0, 0, 0);
    for (size_t i = 0; i < inlineBoxes.size(); ++i) {
        TGlimmetPosition box = inlineBoxes[i];
        box.x += origin.x;
        box.y += origin.y;
        if (i == 0) {
            box.x += part.Margins.left;
            box.width -= part.Margins.left;
        }
        if (i + 1 == inlineBoxes.size()) box.width -= part.Margins.right;
        out.push_back(box);
    }
}

// One page's JSON value.
std::string LayOutPage(TGlimmetCanvas& canvas, const std::string& fileName, float width, float height) {
    TGlimmetNativeContainer container(&canvas);
    container.ViewportWidth = width;
    container.ViewportHeight = height;
    container.SetResourceFolder(FolderOf(fileName));
    const std::unique_ptr<TGlimmetDocument> document =
        TGlimmetDocument::CreateFromString(ReadPage(fileName), &container, "", "");
    document->Render(width);

    std::string boxes, fragments;
    std::vector<TGlimmetElement*> pending;
    if (document->Root()) pending.push_back(document->Root());
    while (!pending.empty()) {
        TGlimmetElement* element = pending.back();
        pending.pop_back();
        const auto& children = element->Children();
        pending.insert(pending.end(), children.rbegin(), children.rend());
        const std::string id = element->GetAttribute("id", "");
        const TGlimmetRenderItem* item = element->FirstRenderItem();
        if (id.empty() || !item) continue;
        std::vector<TGlimmetPosition> borderBoxes;
        for (const TGlimmetRenderItem* part : element->RenderItems()) AddFragments(*part, borderBoxes);
        // An inline box's own box is its first fragment.
        const TGlimmetPosition box = borderBoxes.empty() ? item->GetBorderBoxPlacement() : borderBoxes.front();
        boxes += (boxes.empty() ? "" : ", ") + Quote(id) + ": " + Rect(box);
        std::string lines;
        for (const TGlimmetPosition& fragment : borderBoxes) lines += (lines.empty() ? "" : ", ") + Rect(fragment);
        fragments += (fragments.empty() ? "" : ", ") + Quote(id) + ": [" + lines + "]";
    }
    const TGlimmetRenderItem* root = document->RootRenderItem();
    const float documentHeight = root ? root->OuterHeight() : 0;
    return "{\"height\": " + Number(documentHeight) + ", \"boxes\": {" + boxes + "}, \"fragments\": {" + fragments +
           "}}";
}

}  // namespace

// fontconfig keeps a pattern's elements through offsets, which the leak checker of the
// sanitizer build takes for lost memory; every frame of those reports is inside fontconfig.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The hit form, written out whole or not at all; false on bad arguments.
static bool HitMain(int argc, char** argv) {
    float width = 0, height = 0;
    if (argc < 5 || !ParseFloat(argv[2], width) || !ParseFloat(argv[3], height)) return false;
    RegisterLayoutClasses();
    RegisterEngineDecoders();
    TGlimmetCairoCanvas canvas;
    std::string out;
    if (!HitPages(canvas, width, height, argc, argv, out)) return false;
    std::cout << out;
    return true;
}

int main(int argc, char** argv) {
    const bool hit = argc > 1 && std::string_view(argv[1]) == "hit";
    const bool paint = argc > 1 && std::string_view(argv[1]) == "paint";
    float width = 0, height = 0, scale = 0, scrollY = 0, step = 0;
    const bool valid = paint ? argc >= 9 && ParseFloat(argv[2], width) && ParseFloat(argv[3], height) &&
                                   ParseFloat(argv[4], scale) && ParseOffset(argv[5], scrollY) &&
                                   ParseFloat(argv[6], step)
                             : argc >= 4 && ParseFloat(argv[1], width) && ParseFloat(argv[2], height);
    const char* usage = "usage: layout_harness WIDTH HEIGHT PAGE...\n"
                        "       layout_harness paint WIDTH HEIGHT SCALE SCROLLY STEP OUTDIR [--zoom=Z] "
                        "[--scrollbar] PAGE...\n"
                        "       layout_harness hit WIDTH HEIGHT PAGE X,Y... [PAGE X,Y...]...\n";
    if (!hit && !valid) {
        std::cerr << usage;
        return 2;
    }
    try {
        if (hit) {
            if (HitMain(argc, argv)) return 0;
            std::cerr << usage;
            return 2;
        }
        RegisterLayoutClasses();
        RegisterEngineDecoders();
        THarnessCanvas canvas;
        int pages = paint ? 8 : 3;
        TPaintSettings settings{width, height, scale, scrollY, step};
        for (; paint && pages < argc && std::string_view(argv[pages]).starts_with("--"); ++pages) {
            const std::string_view option = argv[pages];
            float zoom = 0;
            if (option == "--scrollbar")
                settings.showScrollbar = true;
            else if (option.starts_with("--zoom=") && ParseFloat(option.substr(7), zoom))
                settings.zoom = zoom;
            else {
                std::cerr << usage;
                return 2;
            }
        }
        std::string out = "{";
        for (int i = pages; i < argc; ++i) {
            const std::string name = BaseName(argv[i]);
            const std::string value = paint ? PaintPage(canvas, ReadPage(argv[i]), settings,
                                                        std::string(argv[7]) + "/" + name + ".png")
                                            : LayOutPage(canvas, argv[i], width, height);
            out += std::string(i > pages ? ",\n " : "") + Quote(name) + ": " + value;
        }
        std::cout << out << "}\n";
    } catch (const std::exception& error) {
        std::cerr << "layout_harness: " << error.what() << "\n";
        return 2;
    }
    return 0;
}
