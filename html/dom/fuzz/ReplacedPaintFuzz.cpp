// Builds a page of img, video and svg elements whose attributes and content come from fuzz
// bytes, lays it out and paints it through a quiet recording container, changes the first
// picture's source and paints again, and checks the markup every svg element writes back.
//
// Input: a set-up byte (bit 0: pictures animate), then pieces separated by NUL bytes; each
// piece opens an element chosen by its first byte (img, video, svg, an svg child, or a
// closing svg tag) and the rest of the piece follows the tag name as its attributes and
// content.
// Checks: the written-back markup of each svg element, its namespace inserted, is
// well-formed XML.

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElSvg.h"
#include "html/dom/Glimmet.SvgWriteBack.h"
#include "html/dom/tests/RecordingContainer.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace ReplacedPaintFuzz {

using quenvail::fuzzing::Require;

constexpr std::string_view kOpenings[] = {"<img ", "<video ", "<svg ", "<rect ", "</svg><p "};

constexpr std::string_view kUserSheet =
    "img { border: 2px solid; border-radius: 4px; outline: 1px solid } svg { fill: red; stroke-width: 2px } "
    "video { max-width: 100px } rect { fill-rule: evenodd }";

bool WellFormed(const std::string& markup) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    const bool ok = XML_Parse(parser, markup.data(), static_cast<int>(markup.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

}  // namespace ReplacedPaintFuzz

QUENVAIL_FUZZ_TARGET(ReplacedPaintFuzz) {
    if (size == 0 || size > 4096) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string page = "<!DOCTYPE html><body>";
    for (size_t start = 0; start <= input.size();) {
        const size_t end = std::min(input.find('\0', start), input.size());
        const std::string_view piece = input.substr(start, end - start);
        if (!piece.empty()) {
            page += kOpenings[static_cast<uint8_t>(piece[0]) % std::size(kOpenings)];
            page += piece.substr(1);
        }
        start = end + 1;
    }

    testing::RecordingContainer container;
    container.Quiet = true;
    container.Animates = (data[0] & 1) != 0;
    container.ImageSizes["a.png"] = TGlimmetSize{20, 10};
    container.ImageSizes["b.png"] = TGlimmetSize{300, 5};
    container.TimelineUrls.insert("t.svg");
    auto document = TGlimmetDocument::CreateFromString(page, &container, "", kUserSheet);
    document->Restyle();
    document->Render(400);
    document->Draw(nullptr, 0, 0, MakePosition(0, 0, 400, 300));

    std::vector<TGlimmetElement*> pictures;
    document->ForEachElement([&](TGlimmetElement* element) {
        if (element->GetTagName() == "img" || element->GetTagName() == "video") pictures.push_back(element);
        if (!dynamic_cast<TGlimmetElSvg*>(element)) return;
        std::string markup = WriteSvgMarkup(*element);
        InsertSvgNamespace(markup);
        Require(WellFormed(markup));
    });
    if (!pictures.empty()) {
        pictures.front()->SetAttribute("src", (data[0] & 2) ? "t.svg" : "");
        document->Restyle();
        document->Render(200);
        document->Draw(nullptr, 0, 0, MakePosition(0, 0, 200, 300));
    }
    document.reset();
    return 0;
}
