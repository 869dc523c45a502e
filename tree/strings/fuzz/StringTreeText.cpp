// Feeds arbitrary cell texts and widths through the string tree's measuring, shortening and
// painting of a row's cells: the main column's width is cached and stays what a fresh
// measurement gives, a shortened text is the text itself or a leading piece ending in "…"
// that fits, painting a cell of any width draws without fault, and a whole paint of the row
// leaves no painting state behind.
//
// Input: a three-byte header, then the texts separated by NUL bytes (main column, second
// column, static text; missing ones are empty).
//   0  the column width: below 200 in pixels, else one of the special widths
//   1  bits 0..1 alignment, bit 2 right to left, bit 3 static text shown, bit 4 no columns,
//      bit 5 multi-line node, bit 6 the row painted at device scale 1.5
//   2  font size in quarter pixels

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "html/canvas/Glimmet.Bitmap.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tree/core/tests/FakeTreeHost.h"
#include "tree/strings/Ramulet.Core.StringTree.h"
#include "tree/tools/TreeRenderSurface.h"

using namespace quenvail;
using namespace quenvail::tree;

namespace StringTreeText {

constexpr size_t kHeaderBytes = 3;
constexpr size_t kMaxTextBytes = 4096 + 512;  // beyond the shortening's search bound
const std::string kEllipsis = "\xE2\x80\xA6";
constexpr std::array<int32_t, 8> kSpecialWidths{0, -1, -100000, 1, 2, 100000, INT32_MAX / 4, 7};

void Require(bool condition, const char* rule) {
    if (condition) return;
    std::fprintf(stderr, "rule broken: %s\n", rule);
    std::abort();
}

class TFuzzTree : public TRamulStringTree {
public:
    using TRamulStringTree::TRamulStringTree;
};

}  // namespace StringTreeText

QUENVAIL_FUZZ_TARGET(StringTreeText) {
    if (size < kHeaderBytes) return 0;
    const int32_t width = data[0] < 200 ? data[0] : kSpecialWidths[data[0] % kSpecialWidths.size()];
    const uint8_t flags = data[1];
    std::vector<std::string> texts(3);
    {
        const std::string_view rest(reinterpret_cast<const char*>(data + kHeaderBytes),
                                    std::min(size - kHeaderBytes, kMaxTextBytes));
        size_t start = 0;
        for (std::string& text : texts) {
            if (start > rest.size()) break;
            const size_t stop = std::min(rest.find('\0', start), rest.size());
            text = rest.substr(start, stop - start);
            start = stop + 1;
        }
    }

    testing::FakeTreeHost host;
    TFuzzTree tree(host);
    auto font = tree.Font();
    font.Size = std::max(1.0f, data[2] / 4.0f);
    tree.SetFont(font);
    tree.SetAlignment(static_cast<TAlignment>((flags & 3) % 3));
    tree.SetBiDiMode((flags & 4) ? TBiDiMode::bdRightToLeft : TBiDiMode::bdLeftToRight);
    tree.TreeOptions().SetStringOptions((flags & 8) ? TRTStringOptions{TRTStringOption::toShowStaticText}
                                                    : TRTStringOptions{});
    const bool columns = (flags & 16) == 0;
    if (columns)
        for (int i = 0; i < 2; ++i) tree.Header().Columns().Add().SetWidth(std::max(width, 0));
    tree.OnGetText = [&](TBaseRamulTree*, PRamulNode, TColumnIndex column, TRSTTextType type, std::string& text) {
        text = type == TRSTTextType::ttStatic ? texts[2] : texts[column == 1 ? 1 : 0];
    };
    const PRamulNode node = tree.AddChildNode(nullptr);
    tree.InitNode(node);
    if (flags & 32) node->States.Include(TRamulNodeState::vsMultiline);

    // Measuring: the cache keeps what a fresh measurement gives.
    html::TGlimmetDrawingCanvas& measuring = tree.DrawingCanvas();
    const TColumnIndex main = columns ? 0 : NoColumn;
    const int32_t measured = tree.GetNodeWidth(node, main, nullptr);
    Require(measured >= 0, "a width is not negative");
    tree.ClearTextWidthCache();
    Require(tree.GetNodeWidth(node, main, nullptr) == measured, "the cache holds the measured width");
    if (columns) tree.GetNodeWidth(node, 1, nullptr);

    // Shortening.
    const std::string shortened = tree.ShortenCellText(&measuring, node, main, texts[0], width);
    if (shortened != texts[0]) {
        Require(shortened.size() >= kEllipsis.size() &&
                    shortened.compare(shortened.size() - kEllipsis.size(), kEllipsis.size(), kEllipsis) == 0,
                "a shortened text ends in the ellipsis");
        const std::string_view lead(shortened.data(), shortened.size() - kEllipsis.size());
        Require(std::string_view(texts[0]).starts_with(lead), "a shortened text keeps a leading piece of the text");
        // Control characters measure as the canvas shows them, alone or in a run.
        const bool plain = std::none_of(texts[0].begin(), texts[0].end(),
                                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        if (plain && shortened != kEllipsis && width > 0)
            Require(measuring.TextWidth(shortened) <= static_cast<float>(width) + 0.5f, "a shortened text fits");
    }

    // Painting the row's cells into a bitmap.
    html::TGlimmetBitmap bitmap;
    bitmap.SetSize(64, 20);
    html::TGlimmetDrawingCanvas* canvas = bitmap.BeginDrawClear({255, 255, 255, 255});
    if (canvas) {
        TCellPaintRecord record;
        record.Canvas = canvas;
        record.Node = node;
        record.PaintFlags = {TCellPaintFlag::cpfSelection};
        record.Alignment = tree.Alignment();
        record.BiDiMode = tree.BiDiMode();
        const TColumnIndex cells[] = {main, 1};
        for (const TColumnIndex column : cells) {
            if (column == 1 && !columns) break;
            record.Column = column;
            record.CellRect = record.ContentRect = {0, 0, width, 20};
            tree.PaintCellText(record);
        }
        bitmap.EndDraw();
    }

    // The whole row painted as a window paint does, at the scale the flags pick.
    host.clientSize = {64, 20};
    render::TRenderSurface surface(64, 20, (flags & 64) ? 1.5 : 1.0);
    surface.Paint(tree);
    Require(!tree.HasTreeState(TRamulTreeState::tsPainting), "a paint leaves the painting state");
    return 0;
}
